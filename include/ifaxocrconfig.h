#pragma once
// OCR dictionaries and OCR options (section "OCR" of the client configuration), used when the
// client recognises fax numbers on pages.

#include "faxrect.h"
#include "ifaxconfiglist.h"

#include <string>

class IFaxOCRDictConfig {
public:
    class CONFIG_DATA {
    public:
        CONFIG_DATA() = default;
        virtual ~CONFIG_DATA() = default;

        std::string name;
        std::string dictPath;
        std::string sourcePath;  // the source image
        std::string rect;        // "left,top,right,bottom"
        int underline = 0;
    };

    // Every setter writes the entry into the document at once.
    virtual ~IFaxOCRDictConfig() = default;
    virtual bool getUnderline() = 0;
    virtual void setUnderline(bool on) = 0;
    virtual std::string getName() = 0;
    virtual void setName(const std::string& name) = 0;
    virtual std::string getDictPath() = 0;
    virtual void setDictPath(const std::string& path) = 0;
    virtual std::string getSourcePath() = 0;
    virtual void setSourcePath(const std::string& path) = 0;
    virtual void setRect(const RECT* rect) = 0;
    // Leaves rect unchanged unless the stored text has exactly four numbers.
    virtual void getRect(RECT* rect) = 0;
};

class IFaxOCRDictConfigVector
    : public IFaxConfigList<IFaxOCRDictConfig, IFaxOCRDictConfig::CONFIG_DATA> {};

// Setters change memory only.
class IFaxOCROptionConfig {
public:
    virtual ~IFaxOCROptionConfig() = default;
    virtual bool getAutoSend() = 0;
    virtual void setAutoSend(bool on) = 0;
    virtual std::string getAutoSendDictName() = 0;
    virtual void setAutoSendDictName(const std::string& name) = 0;
    virtual int getCurrentOCRStatus() = 0;
    virtual void setCurrentOCRStatus(int status) = 0;
    virtual void setUseTrainA(bool on) = 0;
    virtual bool getUseTrainA() = 0;
    virtual void setCancelTrainA(bool on) = 0;
    virtual bool getCancelTrainA() = 0;
};
