/*
 * Holds one received fax as separate strings plus an integer receiving flag. A static parser makes
 * the object from a listing line, and the getters then hand out copies. Only the memo, forward
 * text and raw line have setters, and each changes its own member alone.
 */
#pragma once
// The data of a received fax, parsed from a line of the server's receive listing.

#include <string>

#include "common/internal/listingmemory.h"
#include "ifaxrecvfiledata.h"

// Inside a ListingScope the object itself is cut from the thread's listing block, and it keeps
// that block held until it is deleted, from whatever thread. Its strings use the standard
// allocator, so longer texts have heap buffers of their own.
class CFaxRecvFileData : public IFaxRecvFileData, public fax::records::ListingAllocated {
public:
    // A new data object from a receive listing line (fields in the listing format's order).
    static CFaxRecvFileData* parseListLine(const std::string& line);
    // The receive listing format.
    static const std::string& getListFormat();

    std::string getSubAddress() override { return m_subaddress; }
    std::string getSignalRate() override { return m_signalRate; }
    std::string getDataFormat() override { return m_dataFormat; }
    std::string getErrorText() override { return m_errorText; }
    std::string getFileName() override { return m_fileName; }
    std::string getRecvDuration() override { return m_recvDuration; }
    std::string getPageLength() override { return m_pageLength; }
    std::string getProtectionMode() override { return m_protectionMode; }
    // Handed out as text, like the page count and the dimensions; a caller that calculates with it
    // must convert it and cope with an empty string.
    std::string getFileSize() override { return m_fileSize; }
    std::string getOwner() override { return m_owner; }
    std::string getPages() override { return m_pages; }
    std::string getProtection() override { return m_protection; }
    std::string getResolution() override { return m_resolution; }
    std::string getSender() override { return m_sender; }
    std::string getRecvTime() override { return m_recvTime; }
    std::string getPageWidth() override { return m_pageWidth; }
    std::string getReceivingText() override { return m_receivingText; }
    int isReceiving() override { return m_receiving; }
    std::string getCallerName() override { return m_callerName; }
    std::string getCallerNumber() override { return m_callerNumber; }
    std::string getForwardText() override { return m_forwardText; }
    std::string getMemo() override { return m_memo; }
    void setMemo(const std::string& memo) override { m_memo = memo; }
    void setForwardText(const std::string& text) override { m_forwardText = text; }
    std::string getRawLine() override { return m_rawLine; }
    // Stores the text without parsing it, so the other getters keep answering from the earlier
    // values.
    void setRawLine(const std::string& line) override { m_rawLine = line; }

private:
    std::string m_forwardText;
    std::string m_subaddress, m_signalRate, m_dataFormat, m_errorText, m_fileName, m_recvDuration,
        m_callerName, m_callerNumber, m_pageLength, m_protectionMode, m_fileSize, m_owner, m_pages,
        m_protection, m_resolution, m_sender, m_recvTime, m_pageWidth, m_receivingText;
    // An int, so it cannot be among the members readTabFields fills, which are all std::string; it
    // stays 0 until set separately.
    int m_receiving = 0;
    std::string m_memo;
    std::string m_rawLine;
};
