#pragma once
// A record kept in a store file as its stream describes it: the record mask, the texts of the
// fixed header blocks, the stream name, the document file it is written from and, for an
// offline send job, the offline block. The record factories read it through
// IFaxFile::IStorageProperty; the store's accessor fills it (readHeader) and writes it
// (writeHeader, writeRecord).

#include <cstdint>
#include <memory>
#include <string>

#include "ifaxfile.h"
#include "ifaxsendfiledata.h"

class CStorageFileProperty : public IFaxFile::IStorageProperty {
public:
    // Record mask bits: 0x1 set by every writer; 0x2, 0x4, 0x8, 0x10, 0x20 select the header
    // blocks; 0x10000 is the unread mark.
    static constexpr std::uint32_t MASK_RECORD = 0x1;
    static constexpr std::uint32_t MASK_SERVER_TEXT = 0x2;
    static constexpr std::uint32_t MASK_LINE = 0x4;
    static constexpr std::uint32_t MASK_OFFLINE = 0x8;
    static constexpr std::uint32_t MASK_RECV_EXTRA = 0x10;
    static constexpr std::uint32_t MASK_RECV_NOTE = 0x20;
    static constexpr std::uint32_t MASK_UNREAD = 0x10000;

    // Sizes of the text blocks in bytes.
    static constexpr std::size_t SERVER_TEXT_SIZE = 1024;
    static constexpr std::size_t LINE_SIZE = 4096;
    static constexpr std::size_t RECV_EXTRA_SIZE = 512;
    static constexpr std::size_t RECV_NOTE_SIZE = 1024;

    CStorageFileProperty() = default;
    // Deletes the offline block it holds.
    ~CStorageFileProperty() override;
    CStorageFileProperty(const CStorageFileProperty&) = delete;
    CStorageFileProperty& operator=(const CStorageFileProperty&) = delete;

    bool isUnread() override { return (m_mask & MASK_UNREAD) != 0; }
    std::string getRecvExtra() override { return m_recvExtra; }
    std::string getName() override { return m_name; }
    std::string getServerText() override { return m_serverText; }
    std::string getLine() override { return m_line; }
    std::string getRecvNote() override { return m_recvNote; }

    std::uint32_t getMask() const { return m_mask; }
    void setMask(std::uint32_t mask) { m_mask = mask; }
    std::string getFilePath() const { return m_filePath; }
    void setFilePath(const std::string& path) { m_filePath = path; }
    void setName(const std::string& name) { m_name = name; }
    void setServerText(const std::string& text) { m_serverText = text; }
    void setLine(const std::string& line) { m_line = line; }
    void setRecvExtra(const std::string& text) { m_recvExtra = text; }
    void setRecvNote(const std::string& text) { m_recvNote = text; }
    // Takes ownership of the block. A block held before is released to whoever kept a pointer
    // to it (the property no longer deletes it).
    void setOffline(IFaxSendFileData::IOfflineFile* block);
    // The held block (still owned by the property), or null.
    IFaxSendFileData::IOfflineFile* getOffline() const { return m_offline; }

private:
    std::uint32_t m_mask = 0;
    std::string m_recvExtra;
    std::string m_filePath;
    std::string m_name;
    std::string m_serverText;
    std::string m_line;
    std::string m_recvNote;
    IFaxSendFileData::IOfflineFile* m_offline = nullptr;
};
