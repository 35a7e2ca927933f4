#pragma once
// The data of a plain file record, parsed from a line of the server's file listing.

#include <string>

#include "common/internal/listingmemory.h"
#include "ifaxnormalfiledata.h"

class CFaxNormalFileData : public IFaxNormalFileData, public fax::records::ListingAllocated {
public:
    // A new data object from a file listing line; for ORIGIN_ARCHIVE_FILE the modification time is
    // rewritten as "YYYY.MM.DD hh:mm:ss".
    static CFaxNormalFileData* parseListLine(const std::string& line, int origin);
    // The file listing format.
    static const std::string& getListFormat();
    // "Mon DD hh:mm:ss YYYY" as "YYYY.MM.DD hh:mm:ss"; a dotted time or a text that does not
    // read as a date stays as it is.
    static std::string normaliseTime(const std::string& text);

    std::string getFileName() override { return m_fileName; }
    std::string getModifyTime() override { return m_modifyTime; }
    std::string getOwner() override { return m_owner; }
    std::string getProtection() override { return m_protection; }
    std::string getFileSize() override { return m_size; }
    std::string getRawLine() override { return m_rawLine; }
    std::string getMemo() const { return m_memo; }
    void setMemo(const std::string& memo) { m_memo = memo; }

private:
    std::string m_fileName, m_modifyTime, m_owner, m_protection, m_size;
    std::string m_memo;
    std::string m_rawLine;
};
