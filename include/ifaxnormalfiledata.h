#pragma once
// The data of a plain file record: an entry of a server archive or contact listing, or a
// document of a local folder. Owned by its record.

#include <string>

class IFaxNormalFileData {
public:
    virtual ~IFaxNormalFileData() = default;
    virtual std::string getFileName() = 0;
    virtual std::string getModifyTime() = 0;
    virtual std::string getOwner() = 0;
    virtual std::string getProtection() = 0;
    virtual std::string getFileSize() = 0;
    virtual std::string getRawLine() = 0;
};
