#pragma once
// The data of a received fax: the fields of the server's receive listing, the forwarding text
// and the memo. Owned by its record; getters return new strings.

#include <string>

class IFaxRecvFileData {
public:
    virtual ~IFaxRecvFileData() = default;
    virtual std::string getSubAddress() = 0;
    virtual std::string getSignalRate() = 0;
    virtual std::string getDataFormat() = 0;
    virtual std::string getErrorText() = 0;
    virtual std::string getFileName() = 0;
    virtual std::string getRecvDuration() = 0;
    virtual std::string getPageLength() = 0;
    virtual std::string getProtectionMode() = 0;
    virtual std::string getFileSize() = 0;
    virtual std::string getOwner() = 0;
    virtual std::string getPages() = 0;
    virtual std::string getProtection() = 0;
    virtual std::string getResolution() = 0;
    virtual std::string getSender() = 0;
    virtual std::string getRecvTime() = 0;
    virtual std::string getPageWidth() = 0;
    virtual std::string getReceivingText() = 0;
    // 1 while the fax is still being received.
    virtual int isReceiving() = 0;
    virtual std::string getCallerName() = 0;
    virtual std::string getCallerNumber() = 0;
    virtual std::string getForwardText() = 0;
    virtual std::string getMemo() = 0;
    virtual void setMemo(const std::string& memo) = 0;
    virtual void setForwardText(const std::string& text) = 0;
    virtual std::string getRawLine() = 0;
    virtual void setRawLine(const std::string& line) = 0;
};
