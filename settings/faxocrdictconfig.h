#pragma once
// One OCR dictionary of the client configuration ("OCR" / "dict").

#include "ifaxocrconfig.h"
#include "settings/faxsettingsbaseclass.h"
#include "settings/faxsettingsbaseclassvector.h"

#include <memory>
#include <string>

class IFaxShell;

class CFaxOCRDictConfig : public IFaxOCRDictConfig, public CFaxSettingsBaseClass {
public:
    // Takes data over; without data the entry reads itself from the element.
    CFaxOCRDictConfig(CXmlNodePtr element, IFaxShell* shell, IFaxSettingsHelper* helper,
                      CONFIG_DATA* data);

    void load() override;
    void save() override;

    bool getUnderline() override;
    void setUnderline(bool on) override;
    std::string getName() override;
    void setName(const std::string& name) override;
    std::string getDictPath() override;
    void setDictPath(const std::string& path) override;
    std::string getSourcePath() override;
    void setSourcePath(const std::string& path) override;
    void setRect(const RECT* rect) override;
    void getRect(RECT* rect) override;

    const CONFIG_DATA& data() const { return *m_data; }
    // The stored form of a rectangle: "left,top,right,bottom".
    static std::string rectText(const RECT& rect);

private:
    std::unique_ptr<CONFIG_DATA> m_data;
};

using CFaxOCRDictConfigVector =
    CFaxSettingsBaseClassVector<IFaxOCRDictConfig, IFaxOCRDictConfigVector, CFaxOCRDictConfig,
                                IFaxOCRDictConfig::CONFIG_DATA>;
