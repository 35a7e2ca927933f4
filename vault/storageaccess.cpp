/*
 * Keeps fax records, folders and text values in a compound file, turning storage errors into the
 * application's last error. A record is one stream: a four-byte mask, the fixed-size blocks that
 * the mask names, then the document bytes. Added, rebuilt, wrapped and unwrapped records are
 * filled into a temporary stream and take their final name only when complete. Moving or renaming
 * a folder closes the child's handle and opens it again at the place where the folder ends up.
 * Compacting, replacing or renaming the file needs the root to be the only open handle, since the
 * store is closed and reopened on the way.
 */
#include "vault/storageaccess.h"

#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "platform/littleendian.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "platform/textcodec.h"
#include "resources/stringids.h"
#include "vault/storagefileproperty.h"

using fax::cfb::HResult;
using fax::cfb::S_OK;

namespace {

constexpr std::size_t kChunk = 4096;
// Record bytes are copied in pieces this large: a usual document goes in one write.
constexpr std::size_t kCopyChunk = 64 * 1024;

// Returns false in every case, so a bool method can set the last error and leave in one statement.
bool failed(HResult hr) {
    FaxErrorHelper::setIStorageException(hr);
    return false;
}

// Text is UTF-8 in memory and GBK in the file; this and fromSystem are the two directions for
// blocks.
std::string toSystem(const std::string& utf8) {
    return fax::platform::utf8ToCodePage(utf8, fax::platform::CodePage::Gbk);
}

// Stops at the first zero byte, so a block's filling never becomes text. A block filled to its
// last byte has no zero and is taken whole.
std::string fromSystem(const char* bytes, std::size_t size) {
    return fax::platform::codePageToUtf8(std::string_view(bytes, strnlen(bytes, size)),
                                         fax::platform::CodePage::Gbk);
}

// A write can report success and still store fewer bytes; that counts as a write fault here, so
// callers need to test the result alone.
HResult writeExact(CStorageAccess::Stream* stream, const void* data, std::size_t size) {
    std::uint32_t written = 0;
    const HResult hr = stream->write(data, static_cast<std::uint32_t>(size), &written);
    if (hr != S_OK)
        return hr;
    return written == size ? S_OK : fax::cfb::STG_E_WRITEFAULT;
}

// A stream that ends inside its header is a damaged record.
HResult readExact(CStorageAccess::Stream* stream, void* buffer, std::size_t size) {
    // One read may deliver less than asked, so the rest is requested until the size is reached.
    // Zero bytes mean the end: a 3-byte stream asked for a 4-byte mask gives 3, then 0, and is
    // reported as corrupt.
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        std::uint32_t got = 0;
        if (const HResult hr =
                stream->read(p + done, static_cast<std::uint32_t>(size - done), &got);
            hr != S_OK)
            return hr;
        if (got == 0)
            return fax::cfb::STG_E_DOCFILECORRUPT;
        done += got;
    }
    return S_OK;
}

// A text block: the text in the system code page, cut at the block's size on a character
// boundary, zero-filled; appended to the header being built.
void appendTextBlock(std::string* header, const std::string& text, std::size_t size) {
    const std::string bytes = toSystem(text);
    // The header must grow by exactly the block size or all later offsets shift. Three two-byte
    // characters in a block of 5 are cut to 4 bytes and followed by one zero.
    const std::string_view cut = fax::platform::cutGbk(bytes, size);
    header->append(cut);
    header->append(size - cut.size(), '\0');
}

// The text is set only once the whole block has been read; a failure leaves it as it was.
HResult readTextBlock(CStorageAccess::Stream* stream, std::size_t size, std::string* text) {
    std::vector<char> block(size + 1, '\0');
    if (const HResult hr = readExact(stream, block.data(), size); hr != S_OK)
        return hr;
    *text = fromSystem(block.data(), size);
    return S_OK;
}

struct Block {
    std::uint32_t bit;
    std::size_t size;  // 0: the offline block
};
// The order here is the order of the blocks in the stream, and readHeader and writeHeader both
// walk it. With the server text and line bits set, the line block starts at 4 + SERVER_TEXT_SIZE.
// Changing the order or a size would make stored records unreadable.
constexpr Block kBlocks[] = {
    {CStorageFileProperty::MASK_SERVER_TEXT, CStorageFileProperty::SERVER_TEXT_SIZE},
    {CStorageFileProperty::MASK_LINE, CStorageFileProperty::LINE_SIZE},
    {CStorageFileProperty::MASK_OFFLINE, 0},
    {CStorageFileProperty::MASK_RECV_EXTRA, CStorageFileProperty::RECV_EXTRA_SIZE},
    {CStorageFileProperty::MASK_RECV_NOTE, CStorageFileProperty::RECV_NOTE_SIZE},
};

// Copies a stream from its current position to its end into another.
HResult copyRest(CStorageAccess::Stream* from, CStorageAccess::Stream* to) {
    // A successful read of zero bytes is the end of the source. On an error the target keeps what
    // was written so far; the callers work on the temporary stream, which replaceStream then
    // removes.
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        std::uint32_t got = 0;
        if (const HResult hr = from->read(buffer.data(), kCopyChunk, &got); hr != S_OK)
            return hr;
        if (got == 0)
            return S_OK;
        if (const HResult hr = writeExact(to, buffer.data(), got); hr != S_OK)
            return hr;
    }
}

// Moves the file at `from` to `base`, or to "<base>-1", "<base>-2"... when that is taken; the
// name it now has.
std::string keepAside(const std::string& from, const std::string& base) {
    // Existing files are not overwritten: with "a.old" and "a.old-1" taken, the result is
    // "a.old-2". An error other than a taken name ends the search at once, and then, as after 100
    // taken names, the file stays where it is and its present name is returned.
    for (int n = 0; n < 100; ++n) {
        const std::string name = n == 0 ? base : base + "-" + std::to_string(n);
        const fax::platform::SaveResult moved = fax::platform::moveFile(from, name, false);
        if (moved)
            return name;
        if (moved.error != EEXIST)
            break;
    }
    return from;
}

// Appends the bytes of the file at the path to the pending file.
bool copyInto(const std::string& path, fax::platform::PendingFile* pending) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // A read interrupted by a signal delivered nothing and is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and the only good way out; a negative count is an error. The
        // pending file then holds a part only, so the caller must not commit it.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!pending->write(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    return ok;
}

// Like failed, but for file operations that have no storage error code to report.
bool copyFailed() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::CANNOT_COPY_STORE_FILE,
                                 "");
    return false;
}

// Inside a deleted folder this stream stands beside the records and holds the folder's former
// place, so a record listing has to pass over it.
bool isTrashName(const std::string& name) {
    return fax::text::equalsNoCase(name, "trash");
}

// Names compare without regard to case in the file, so any spelling of the name is the stream.
bool isTempName(const std::string& name) {
    return fax::text::equalsNoCase(name, CStorageAccess::TEMP_RECORD_NAME);
}

// A damaged store file opens without what could not be read: the last error names it.
void tellLeftOut(const fax::cfb::Storage& storage) {
    const std::vector<std::string> parts = storage.leftOut();
    if (parts.empty())
        return;
    std::string names;
    for (const std::string& part : parts)
        names += (names.empty() ? "" : ", ") + part;
    // The store is open and usable all the same. A last error set after a successful open is
    // therefore a notice, and callers must go by the return value.
    FaxErrorHelper::setException(
        FaxErrorHelper::FAX_FAILED,
        fax::platform::formatString(fax::strid::STORE_PARTS_LEFT_OUT, {names}), "");
}

}  // namespace

std::string CStorageAccess::tempDir() {
    std::string dir = CFaxAppUtils::getLocalTempDir();
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    // The error code form keeps a failure from throwing. The path is returned even if the
    // directory could not be made, so the failure shows when a file is opened there.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// Takes over the storage. The root value is 1 for a whole file and 0 for a folder inside one.
CStorageAccess::CStorageAccess(std::unique_ptr<Storage> storage, int root)
    : m_storage(std::move(storage)), m_root(root) {}

CStorageAccess::~CStorageAccess() = default;

// The caller owns the result; null means the open failed and the last error says why.
std::unique_ptr<CStorageAccess> CStorageAccess::openFile(const std::string& path) {
    std::unique_ptr<Storage> storage;
    if (const HResult hr = fax::cfb::openStorageFile(path, MODE_OPEN, &storage); hr != S_OK) {
        failed(hr);
        return nullptr;
    }
    tellLeftOut(*storage);
    return std::unique_ptr<CStorageAccess>(new CStorageAccess(std::move(storage), 1));
}

std::unique_ptr<CStorageAccess> CStorageAccess::createFile(const std::string& path) {
    std::unique_ptr<Storage> storage;
    if (const HResult hr = fax::cfb::createStorageFile(path, MODE_CREATE, &storage); hr != S_OK) {
        failed(hr);
        return nullptr;
    }
    return std::unique_ptr<CStorageAccess>(new CStorageAccess(std::move(storage), 1));
}

// The object outlives its storage. Methods that work on the storage check for this and fail until
// it is opened again.
void CStorageAccess::close() {
    m_storage.reset();
}

bool CStorageAccess::reopen(const std::string& path) {
    // The old handle goes before the path is opened, because the file there may have just been
    // replaced. After a failure the object does not fall back to the old storage.
    m_storage.reset();
    if (const HResult hr = fax::cfb::openStorageFile(path, MODE_OPEN, &m_storage); hr != S_OK)
        return failed(hr);
    tellLeftOut(*m_storage);
    return true;
}

// Fills a storage pointer given by the caller, so moveFolder and renameFolder can refill an
// existing child object and pointers held to that object stay valid.
bool CStorageAccess::openFolderStorage(const std::string& name, std::unique_ptr<Storage>* out) {
    out->reset();
    if (!m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    if (const HResult hr = m_storage->openStorage(name, MODE_OPEN, out); hr != S_OK)
        return failed(hr);
    return true;
}

std::unique_ptr<CStorageAccess> CStorageAccess::openFolder(const std::string& name) {
    std::unique_ptr<Storage> storage;
    if (!openFolderStorage(name, &storage))
        return nullptr;
    return std::unique_ptr<CStorageAccess>(new CStorageAccess(std::move(storage), 0));
}

std::unique_ptr<CStorageAccess> CStorageAccess::createFolder(const std::string& name, Commit when) {
    if (!m_storage) {
        failed(fax::cfb::STG_E_REVERTED);
        return nullptr;
    }
    std::unique_ptr<Storage> storage;
    if (const HResult hr = m_storage->createStorage(name, MODE_OPEN, &storage); hr != S_OK) {
        failed(hr);
        return nullptr;
    }
    // With the other choice the new folder stays pending until the caller commits this storage.
    if (when == Commit::Now && !commit())
        return nullptr;
    return std::unique_ptr<CStorageAccess>(new CStorageAccess(std::move(storage), 0));
}

bool CStorageAccess::commit() {
    if (!m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    if (const HResult hr = m_storage->commit(fax::cfb::STGC_DEFAULT); hr != S_OK)
        return failed(hr);
    return true;
}

// A stream still held in the out pointer is released before the new one is opened. The stream
// starts at its beginning, which readMask and readText rely on.
bool CStorageAccess::openRecordStream(const std::string& name, std::unique_ptr<Stream>* out) {
    out->reset();
    if (!m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    if (const HResult hr = m_storage->openStream(name, MODE_OPEN, out); hr != S_OK)
        return failed(hr);
    return true;
}

bool CStorageAccess::createRecordStream(const std::string& name, std::unique_ptr<Stream>* out) {
    out->reset();
    if (!m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    if (const HResult hr = m_storage->createStream(name, MODE_CREATE, out); hr != S_OK)
        return failed(hr);
    return true;
}

// Takes a stream or a folder by name and commits at once, so the removal does not wait for some
// later commit.
bool CStorageAccess::destroyElement(const std::string& name) {
    if (!m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    if (const HResult hr = m_storage->destroyElement(name); hr != S_OK)
        return failed(hr);
    if (const HResult hr = m_storage->commit(fax::cfb::STGC_ONLYIFCURRENT); hr != S_OK)
        return failed(hr);
    return true;
}

bool CStorageAccess::moveFolder(CStorageAccess* child, CStorageAccess* target,
                                const std::string& oldName, const std::string& newName) {
    if (!m_storage || !target->m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    // The folder must not be held open while it is moved. The child object has to be the one
    // opened under oldName, since it is refilled from that name if the move fails.
    child->close();
    const HResult hr =
        m_storage->moveElementTo(oldName, target->m_storage.get(), newName, fax::cfb::STGMOVE_MOVE);
    if (hr != S_OK) {
        // Reopened before the error is reported, so an error from the reopening cannot hide the
        // one that stopped the move.
        openFolderStorage(oldName, &child->m_storage);
        return failed(hr);
    }
    // The target first: across files the folder is on disk there before it leaves here. When
    // the target's commit fails, the move is dropped here too and the folder stays where it
    // was.
    HResult committed = target->m_storage->commit(fax::cfb::STGC_DEFAULT);
    const bool arrived = committed == S_OK;
    if (arrived)
        committed = m_storage->commit(fax::cfb::STGC_DEFAULT);
    else
        m_storage->revert();
    // Once the target has committed, the folder counts as arrived: the child is opened there even
    // if the commit on this side failed and the method returns false.
    const bool reopened = arrived ? target->openFolderStorage(newName, &child->m_storage)
                                  : openFolderStorage(oldName, &child->m_storage);
    if (committed != S_OK)
        return failed(committed);
    return reopened;
}

bool CStorageAccess::renameFolder(CStorageAccess* child, const std::string& oldName,
                                  const std::string& newName) {
    if (!m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    child->close();
    HResult hr = m_storage->renameElement(oldName, newName);
    if (hr == fax::cfb::STG_E_ACCESSDENIED) {
        // Taken as done only when a storage of the new name really is there.
        std::unique_ptr<Storage> there;
        // A refused open also proves that the name exists: the storage is there but held by
        // someone else.
        const HResult found = m_storage->openStorage(newName, MODE_READ, &there);
        if (found == S_OK || found == fax::cfb::STG_E_ACCESSDENIED)
            hr = S_OK;
    }
    if (hr != S_OK) {
        openFolderStorage(oldName, &child->m_storage);
        return failed(hr);
    }
    // A failed commit leaves the folder under its old name.
    const HResult committed = m_storage->commit(fax::cfb::STGC_DEFAULT);
    const bool reopened =
        openFolderStorage(committed == S_OK ? newName : oldName, &child->m_storage);
    if (committed != S_OK)
        return failed(committed);
    return reopened;
}

// Only the bits selected by the mask change. With bits 3 and mask 0xFFFF the low half becomes 3
// and the high half stays as it was. The change is committed at once.
bool CStorageAccess::setStateBits(std::uint32_t bits, std::uint32_t mask) {
    if (!m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    if (const HResult hr = m_storage->setStateBits(bits, mask); hr != S_OK)
        return failed(hr);
    if (const HResult hr = m_storage->commit(fax::cfb::STGC_DEFAULT); hr != S_OK)
        return failed(hr);
    return true;
}

// Without a storage this fails and leaves the last error alone. The value is written only on
// success, so a caller must supply its own default.
bool CStorageAccess::getStateBits(std::uint32_t* value, std::uint32_t mask) {
    if (!m_storage)
        return false;
    fax::cfb::ElementStat stat;
    if (const HResult hr = m_storage->stat(&stat); hr != S_OK)
        return failed(hr);
    *value = stat.stateBits & mask;
    return true;
}

// Appends to the list without clearing it. The trash value of a deleted folder is still among the
// names; listRecords is what leaves it out.
bool CStorageAccess::listRecordNames(std::vector<std::string>* names) {
    std::vector<std::string> streams;
    if (!listElementNames(fax::cfb::STGTY_STREAM, &streams))
        return false;
    // A record left half written by a crash is no record.
    for (std::string& name : streams)
        if (!isTempName(name))
            names->push_back(std::move(name));
    return true;
}

bool CStorageAccess::listFolderNames(std::vector<std::string>* names) {
    return listElementNames(fax::cfb::STGTY_STORAGE, names);
}

// The element type separates records and values, which are streams, from folders, which are
// storages. The names are appended to whatever the list holds.
bool CStorageAccess::listElementNames(int type, std::vector<std::string>* names) {
    if (!m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    std::vector<fax::cfb::ElementStat> elements;
    if (const HResult hr = m_storage->enumElements(&elements); hr != S_OK)
        return failed(hr);
    for (const auto& e : elements)
        if (e.type == type)
            names->push_back(e.name);
    return true;
}

// The caller takes ownership of the properties appended to the list.
bool CStorageAccess::listRecords(std::vector<CStorageFileProperty*>* records) {
    std::vector<std::string> names;
    if (!listRecordNames(&names))
        return false;
    // A damaged record is left out; the listing itself succeeds and leaves the last error as
    // it found it.
    const long errorBefore = FaxErrorHelper::getErrNum();
    const std::string messageBefore = FaxErrorHelper::getErrorMessage();
    bool skipped = false;
    for (const std::string& name : names) {
        if (isTrashName(name))
            continue;
        std::unique_ptr<Stream> stream;
        // Opened directly and not through openRecordStream, so a stream that cannot be opened is
        // passed over without touching the last error.
        if (m_storage->openStream(name, MODE_READ, &stream) != S_OK)
            continue;
        // Held by a smart pointer until the header has been read, so the property of a damaged
        // record is freed.
        auto property = std::make_unique<CStorageFileProperty>();
        property->setName(name);
        std::uint32_t mask = 0;
        std::uint64_t offset = 0;
        if (readHeader(stream.get(), &mask, &offset, property.get()))
            records->push_back(property.release());
        else
            skipped = true;
    }
    // Only a failed header read has overwritten the last error, so it is put back only then.
    if (skipped)
        FaxErrorHelper::setException(errorBefore, messageBefore, std::string());
    return true;
}

bool CStorageAccess::moveRecordTo(const std::string& name, CStorageAccess* target,
                                  std::uint32_t* oldMask) {
    return transferRecordTo(name, target, oldMask, fax::cfb::STGMOVE_MOVE);
}

bool CStorageAccess::copyRecordTo(const std::string& name, CStorageAccess* target,
                                  std::uint32_t* oldMask) {
    return transferRecordTo(name, target, oldMask, fax::cfb::STGMOVE_COPY);
}

// Neither side is committed here; the caller has to commit both storages. oldMask receives the
// mask of a record with the same name in the target, or 0 if none could be read, so the caller can
// correct its counts.
bool CStorageAccess::transferRecordTo(const std::string& name, CStorageAccess* target,
                                      std::uint32_t* oldMask, unsigned moveFlags) {
    *oldMask = 0;
    if (!m_storage || !target->m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    // A half-written record must not be passed on as if it were whole.
    if (isTempName(name))
        return failed(fax::cfb::STG_E_INVALIDNAME);
    std::unique_ptr<Stream> existing;
    if (target->m_storage->openStream(name, MODE_READ, &existing) == S_OK)
        readMask(existing.get(), oldMask);
    // The target's stream must be closed before the transfer puts another in its place.
    existing.reset();
    if (const HResult hr = m_storage->moveElementTo(name, target->m_storage.get(), name, moveFlags);
        hr != S_OK)
        return failed(hr);
    return true;
}

// Reads from the current position, so the stream must stand at its start. The mask is stored low
// byte first: 05 00 00 00 is 5.
bool CStorageAccess::readMask(Stream* stream, std::uint32_t* mask) {
    unsigned char bytes[4];
    if (const HResult hr = readExact(stream, bytes, sizeof bytes); hr != S_OK)
        return failed(hr);
    *mask = fax::le::get32(bytes);
    return true;
}

bool CStorageAccess::readRecordMask(const std::string& name, std::uint32_t* mask) {
    std::unique_ptr<Stream> stream;
    return openRecordStream(name, &stream) && readMask(stream.get(), mask);
}

// With a property the blocks are read and the stream ends up at the document. Without one only the
// mask is read and the offset is added up from the block sizes, which leaves the stream at byte 4,
// so the caller must seek to documentOffset. A mask that names the line block alone gives 4 +
// LINE_SIZE.
bool CStorageAccess::readHeader(Stream* stream, std::uint32_t* mask, std::uint64_t* documentOffset,
                                CStorageFileProperty* property) {
    if (const HResult hr = stream->seek(0, fax::cfb::STREAM_SEEK_SET, nullptr); hr != S_OK)
        return failed(hr);
    if (!readMask(stream, mask))
        return false;
    *documentOffset = 4;
    if (property)
        property->setMask(*mask);
    for (const Block& block : kBlocks) {
        if ((*mask & block.bit) == 0)
            continue;
        *documentOffset += block.size ? block.size : FaxFileHelper::getOfflineSizeof();
        if (!property)
            continue;
        if (block.size == 0) {
            // The offset was advanced by getOfflineSizeof, while the read goes by the object's own
            // size; the two must be equal for the next block to be found.
            IFaxSendFileData::IOfflineFile* offline = FaxFileHelper::createOffline();
            property->setOffline(offline);
            if (const HResult hr = readExact(stream, offline->getData(), offline->getSize());
                hr != S_OK)
                return failed(hr);
            continue;
        }
        std::string text;
        if (const HResult hr = readTextBlock(stream, block.size, &text); hr != S_OK)
            return failed(hr);
        switch (block.bit) {
            case CStorageFileProperty::MASK_SERVER_TEXT:
                property->setServerText(text);
                break;
            case CStorageFileProperty::MASK_LINE:
                property->setLine(text);
                break;
            case CStorageFileProperty::MASK_RECV_EXTRA:
                property->setRecvExtra(text);
                break;
            // The offline block has been dealt with above, so the only block left is the receive
            // note.
            default:
                property->setRecvNote(text);
                break;
        }
    }
    return true;
}

// The property's name selects the stream; the mask and the block fields are filled from it.
bool CStorageAccess::readRecordHeader(CStorageFileProperty* property) {
    std::unique_ptr<Stream> stream;
    if (!openRecordStream(property->getName(), &stream))
        return false;
    std::uint32_t mask = 0;
    std::uint64_t offset = 0;
    return readHeader(stream.get(), &mask, &offset, property);
}

// Overwrites the front of the stream and does not change its length. On an existing record this is
// right only if the header keeps its size; otherwise it would run into the document or leave old
// bytes before it.
bool CStorageAccess::writeHeader(Stream* stream, CStorageFileProperty* property) {
    if (const HResult hr = stream->seek(0, fax::cfb::STREAM_SEEK_SET, nullptr); hr != S_OK)
        return failed(hr);
    // Built whole and written in one call: a new stream then goes past the mini stream's
    // cut-off at once instead of moving across it.
    const std::uint32_t mask = property->getMask();
    std::string header;
    // Low byte first, as readMask expects: 0x00010005 is written as 05 00 01 00.
    for (int shift = 0; shift < 32; shift += 8)
        header.push_back(static_cast<char>(mask >> shift));
    for (const Block& block : kBlocks) {
        if ((mask & block.bit) == 0)
            continue;
        switch (block.bit) {
            case CStorageFileProperty::MASK_SERVER_TEXT:
                appendTextBlock(&header, property->getServerText(), block.size);
                break;
            case CStorageFileProperty::MASK_LINE:
                appendTextBlock(&header, property->getLine(), block.size);
                break;
            case CStorageFileProperty::MASK_RECV_EXTRA:
                appendTextBlock(&header, property->getRecvExtra(), block.size);
                break;
            case CStorageFileProperty::MASK_RECV_NOTE:
                appendTextBlock(&header, property->getRecvNote(), block.size);
                break;
            default:
                if (IFaxSendFileData::IOfflineFile* offline = property->getOffline()) {
                    header.append(reinterpret_cast<const char*>(offline->getData()),
                                  offline->getSize());
                } else {
                    // A mask that names an offline block without one: zeros keep the layout.
                    header.append(FaxFileHelper::getOfflineSizeof(), '\0');
                }
                break;
        }
    }
    if (const HResult hr = writeExact(stream, header.data(), header.size()); hr != S_OK)
        return failed(hr);
    return true;
}

// Stores new content under a name without exposing a partial record. The content is written to a
// temporary stream and committed, the old stream is removed, the temporary one takes the name, and
// the storage is committed. If fill returns false, the old record has not been touched. oldMask
// tells the caller what was replaced, with 0 for nothing.
bool CStorageAccess::replaceStream(CStorageAccess* target, const std::string& name,
                                   std::uint32_t* oldMask, std::unique_ptr<Stream>* out,
                                   const std::function<bool(Stream*)>& fill) {
    *oldMask = 0;
    out->reset();
    if (!target->m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    Storage* storage = target->m_storage.get();
    // The temporary stream's own name would have the record replace itself.
    if (!fax::cfb::isValidElementName(name) || isTempName(name))
        return failed(fax::cfb::STG_E_INVALIDNAME);
    bool hadOld = false;
    {
        // The inner scope closes this handle, because the stream is destroyed further down.
        std::unique_ptr<Stream> old;
        const HResult hr = storage->openStream(name, MODE_READ, &old);
        if (hr == S_OK) {
            hadOld = true;
            // The result is not needed: an old record too short to hold a mask leaves oldMask at 0
            // and is replaced like the others.
            readMask(old.get(), oldMask);
        } else if (hr != fax::cfb::STG_E_FILENOTFOUND) {
            return failed(hr);  // open elsewhere, or no stream: left as it is
        }
    }
    std::unique_ptr<Stream> temp;
    if (const HResult hr = storage->createStream(TEMP_RECORD_NAME, MODE_CREATE, &temp); hr != S_OK)
        return failed(hr);
    // fill receives an empty stream at its start and must set the last error itself when it
    // returns false.
    bool ok = fill(temp.get());
    if (ok) {
        if (const HResult hr = temp->commit(fax::cfb::STGC_ONLYIFCURRENT); hr != S_OK)
            ok = failed(hr);
    }
    // The handle is released before the stream is renamed or, after a failure, destroyed.
    temp.reset();
    // The name has to be free for the rename, yet the old record may go only when the new content
    // is complete and committed.
    if (ok && hadOld) {
        if (const HResult hr = storage->destroyElement(name); hr != S_OK)
            ok = failed(hr);
    }
    if (ok) {
        if (const HResult hr = storage->renameElement(TEMP_RECORD_NAME, name); hr != S_OK)
            ok = failed(hr);
    }
    if (!ok) {
        // These calls bypass the methods that set the last error, so the caller still sees the
        // error of the step that failed.
        storage->destroyElement(TEMP_RECORD_NAME);
        storage->commit(fax::cfb::STGC_DEFAULT);
        return false;
    }
    // One commit covers the removal of the old record and the renaming of the new one.
    if (const HResult hr = storage->commit(fax::cfb::STGC_ONLYIFCURRENT); hr != S_OK)
        return failed(hr);
    // The record is already stored at this point. A failure here means only that the caller gets
    // no open stream.
    if (const HResult hr = storage->openStream(name, MODE_OPEN, out); hr != S_OK)
        return failed(hr);
    return true;
}

// The document bytes come from the source stream if there is one, otherwise from the file named by
// the property. A source is copied from its very start, so its own mask and blocks become part of
// the new record's document; this is how a record is wrapped.
bool CStorageAccess::writeRecord(CStorageAccess* target, CStorageFileProperty* property,
                                 std::unique_ptr<Stream>* out, Stream* source,
                                 std::uint32_t* oldMask) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
    if (!source) {
        // Opened before the store is touched, so a missing file leaves the old record in place.
        file.reset(std::fopen(property->getFilePath().c_str(), "rb"));
        if (!file) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM,
                                         fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE,
                                                                     {property->getFilePath()}),
                                         "");
            *oldMask = 0;
            return false;
        }
    }
    return replaceStream(target, property->getName(), oldMask, out, [&](Stream* stream) {
        if (!writeHeader(stream, property))
            return false;
        if (source) {
            // wrapRecordTo has already read the mask from this stream, so it must go back to the
            // start or those four bytes would be lost.
            if (const HResult hr = source->seek(0, fax::cfb::STREAM_SEEK_SET, nullptr); hr != S_OK)
                return failed(hr);
            if (const HResult hr = copyRest(source, stream); hr != S_OK)
                return failed(hr);
            return true;
        }
        std::vector<char> buffer(kCopyChunk);
        for (;;) {
            const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
            if (got > 0)
                if (const HResult hr = writeExact(stream, buffer.data(), got); hr != S_OK)
                    return failed(hr);
            // A short read is either the end or an error, and ferror tells which. A file of
            // exactly 128 KiB gives two full reads, then one of 0 bytes that ends the loop.
            if (got < buffer.size()) {
                if (std::ferror(file.get())) {
                    FaxErrorHelper::setSystemException();
                    return false;
                }
                return true;
            }
        }
    });
}

// The property must carry the name, mask, block fields and file path. A record of the same name is
// replaced, and the caller is not told of it.
bool CStorageAccess::addRecord(CStorageFileProperty* property) {
    std::unique_ptr<Stream> stream;
    std::uint32_t oldMask = 0;
    return writeRecord(this, property, &stream, nullptr, &oldMask);
}

// Chooses between overwriting the header in place and rebuilding the whole stream. storedMask
// returns the mask from before the update, so the caller can work out what changed. The inner
// scope closes the stream before the rebuild opens and destroys it.
bool CStorageAccess::updateRecord(CStorageFileProperty* property, std::uint32_t* storedMask) {
    {
        std::unique_ptr<Stream> stream;
        if (!openRecordStream(property->getName(), &stream) || !readMask(stream.get(), storedMask))
            return false;
        // Equal low halves mean the same blocks and so a header of equal length, which can be
        // overwritten without moving the document. This relies on the block bits lying in the low
        // 16; a difference in the high half alone is also written in place.
        if ((*storedMask & 0xFFFF) == (property->getMask() & 0xFFFF)) {
            if (!writeHeader(stream.get(), property))
                return false;
            if (const HResult hr = stream->commit(fax::cfb::STGC_DEFAULT); hr != S_OK)
                return failed(hr);
            return true;
        }
    }
    // The block set changes: the stream is rebuilt from its exported document bytes.
    const std::string path = CStorageAccess::tempDir() + property->getName();
    // writeRecord takes the document from this path. The property keeps the new path afterwards,
    // so a caller must not expect its former one.
    property->setFilePath(path);
    std::uint32_t mask = 0;
    // The export drops the old header according to the stored mask, which leaves the bare document
    // for the new header to go in front of.
    if (!exportRecord(path, property->getName(), &mask))
        return false;
    std::unique_ptr<Stream> stream;
    std::uint32_t oldMask = 0;
    if (!writeRecord(this, property, &stream, nullptr, &oldMask))
        return false;
    if (const HResult hr = stream->commit(fax::cfb::STGC_DEFAULT); hr != S_OK)
        return failed(hr);
    return true;
}

// Writes the document alone, without mask and blocks, and returns the record's mask to the caller.
bool CStorageAccess::exportRecord(const std::string& path, const std::string& name,
                                  std::uint32_t* mask) {
    std::unique_ptr<Stream> stream;
    if (!openRecordStream(name, &stream))
        return false;
    // The bytes go to a file beside the target, which replaces the target only when complete.
    // A target that is no plain file (a device, a folder) is never replaced.
    struct stat st {};
    const bool special = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    fax::platform::PendingFile file(path, fax::platform::SaveMode{0644});
    if (special || !file.result()) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED_SYSTEM,
            fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {path}), "");
        return false;
    }
    auto writeFailed = [] {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED_SYSTEM,
            fax::platform::formatString(fax::strid::CANNOT_WRITE_FILE, {std::string()}), "");
        return false;
    };
    std::uint64_t offset = 0;
    if (!readHeader(stream.get(), mask, &offset, nullptr))
        return false;
    // readHeader was called without a property and stopped right after the mask, so the blocks
    // still have to be jumped over.
    if (const HResult hr =
            stream->seek(static_cast<std::int64_t>(offset), fax::cfb::STREAM_SEEK_SET, nullptr);
        hr != S_OK)
        return failed(hr);
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        std::uint32_t got = 0;
        if (const HResult hr = stream->read(buffer.data(), kCopyChunk, &got); hr != S_OK)
            return failed(hr);
        if (got == 0)
            break;
        if (!file.write(std::string_view(buffer.data(), got)))
            return writeFailed();
    }
    return file.commit() || writeFailed();
}

// Puts a whole record, header included, into the document part of a new record in the target. mask
// receives the original's mask and oldMask that of a record replaced in the target. The source
// record stays; removing it is left to the caller.
bool CStorageAccess::wrapRecordTo(CStorageAccess* target, const std::string& prefix,
                                  const std::string& name, const std::string& newName,
                                  std::uint32_t* mask, std::uint32_t* oldMask) {
    std::unique_ptr<Stream> source;
    if (!openRecordStream(name, &source))
        return false;
    if (!readMask(source.get(), mask))
        return false;
    char when[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y.%m.%d %H:%M:%S", &local);
    CStorageFileProperty wrapper;
    // The fields are separated by tabs: the former place is the first, the local time of the
    // wrapping the fifth, and the three between are empty.
    wrapper.setLine(prefix + name + "\t\t\t\t" + when);
    wrapper.setName(newName);
    // The unread bit is carried over to the wrapper, so the trash can count unread entries without
    // opening the wrapped record.
    wrapper.setMask(5 | (*mask & CStorageFileProperty::MASK_UNREAD));
    std::unique_ptr<Stream> made;
    return writeRecord(target, &wrapper, &made, source.get(), oldMask);
}

// The reverse of wrapRecordTo, called on the storage that receives the record. mask is the
// wrapper's mask, not that of the record inside. The wrapper stays in the source until the caller
// destroys it.
bool CStorageAccess::unwrapRecordFrom(CStorageAccess* source, const std::string& name,
                                      std::uint32_t* mask, std::uint32_t* oldMask) {
    std::unique_ptr<Stream> wrapped;
    if (!source->openRecordStream(name, &wrapped))
        return false;
    std::uint64_t offset = 0;
    if (!readHeader(wrapped.get(), mask, &offset, nullptr))
        return false;
    std::unique_ptr<Stream> made;
    return replaceStream(this, name, oldMask, &made, [&](Stream* stream) {
        // Past the wrapper's header lies the original stream from its first byte, so the copy
        // starts with the record's own mask and no header needs to be written.
        if (const HResult hr = wrapped->seek(static_cast<std::int64_t>(offset),
                                             fax::cfb::STREAM_SEEK_SET, nullptr);
            hr != S_OK)
            return failed(hr);
        if (const HResult hr = copyRest(wrapped.get(), stream); hr != S_OK)
            return failed(hr);
        return true;
    });
}

// Changes the first four bytes only. Bits that name blocks must stay as they are, because the
// blocks themselves do not move and the document would be looked for at the wrong offset.
bool CStorageAccess::writeMask(Stream* stream, std::uint32_t mask) {
    if (const HResult hr = stream->seek(0, fax::cfb::STREAM_SEEK_SET, nullptr); hr != S_OK)
        return failed(hr);
    unsigned char bytes[4];
    fax::le::put32(bytes, mask);
    if (const HResult hr = writeExact(stream, bytes, sizeof bytes); hr != S_OK)
        return failed(hr);
    if (const HResult hr = stream->commit(fax::cfb::STGC_DEFAULT); hr != S_OK)
        return failed(hr);
    return true;
}

bool CStorageAccess::writeRecordMask(const std::string& name, std::uint32_t mask) {
    std::unique_ptr<Stream> stream;
    return openRecordStream(name, &stream) && writeMask(stream.get(), mask);
}

bool CStorageAccess::readText(Stream* stream, std::string* text) {
    text->clear();
    // The bytes are collected first and converted once at the end, so a two-byte character split
    // between two reads is still decoded whole.
    std::string bytes;
    std::vector<char> buffer(kChunk + 1, '\0');
    for (;;) {
        // Each pass appends what the previous one read; the first finds a zeroed buffer and adds
        // nothing. A value of 5000 bytes arrives as 4096 and 904, and clearing the other 3192
        // keeps old bytes from being added again. Within a piece the text ends at the first zero.
        bytes.append(buffer.data(), strnlen(buffer.data(), kChunk));
        std::uint32_t got = 0;
        if (const HResult hr = stream->read(buffer.data(), kChunk, &got); hr != S_OK)
            return failed(hr);
        if (got == 0)
            break;
        // A short read leaves the rest of the buffer as the previous read left it; only the
        // bytes just read count.
        std::memset(buffer.data() + got, 0, kChunk - got);
    }
    *text = fax::platform::codePageToUtf8(bytes, fax::platform::CodePage::Gbk);
    return true;
}

bool CStorageAccess::writeText(Stream* stream, const std::string& text) {
    const std::string bytes = toSystem(text);
    if (const HResult hr = stream->seek(0, fax::cfb::STREAM_SEEK_SET, nullptr); hr != S_OK)
        return failed(hr);
    // The closing zero is stored too, so an empty text still takes one byte.
    if (const HResult hr = writeExact(stream, bytes.c_str(), bytes.size() + 1); hr != S_OK)
        return failed(hr);
    // Cuts off the tail of a longer former value: replacing 10 bytes with a text of 3 leaves a
    // stream of 4.
    if (const HResult hr = stream->setSize(bytes.size() + 1); hr != S_OK)
        return failed(hr);
    if (const HResult hr = stream->commit(fax::cfb::STGC_DEFAULT); hr != S_OK)
        return failed(hr);
    return true;
}

// A missing value gives false, an empty text and a set last error.
bool CStorageAccess::readValue(const std::string& name, std::string* text) {
    text->clear();
    std::unique_ptr<Stream> stream;
    return openRecordStream(name, &stream) && readText(stream.get(), text);
}

bool CStorageAccess::writeValue(const std::string& name, const std::string& text) {
    std::unique_ptr<Stream> stream;
    if (!m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    // Tried directly, so a value that does not exist yet sets no last error before it is created.
    if (m_storage->openStream(name, MODE_OPEN, &stream) != S_OK &&
        !createRecordStream(name, &stream))
        return false;
    return writeText(stream.get(), text);
}

// Only the target is committed; changes still pending in this storage are left pending.
bool CStorageAccess::copyTo(CStorageAccess* target) {
    if (!m_storage || !target->m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    if (const HResult hr = m_storage->copyTo(target->m_storage.get()); hr != S_OK)
        return failed(hr);
    if (const HResult hr = target->m_storage->commit(fax::cfb::STGC_DEFAULT); hr != S_OK)
        return failed(hr);
    return true;
}

bool CStorageAccess::saveAs(const std::string& path) {
    // The copy's handle is closed on return. compact depends on this, since it renames the
    // finished file into place next.
    std::unique_ptr<CStorageAccess> copy = createFile(path);
    return copy && copyTo(copy.get());
}

// The wanted name is used as it is when free. Otherwise a number is added from 0 upwards: with
// "rec" and "rec0" taken the result is "rec1". The name is not reserved, so the stream should be
// created before another name is asked for.
bool CStorageAccess::getUniqueName(const std::string& wanted, std::string* name) {
    if (!m_storage)
        return failed(fax::cfb::STG_E_REVERTED);
    // A stream that is open here is taken too.
    auto taken = [&](const std::string& candidate) {
        std::unique_ptr<Stream> stream;
        const HResult hr = m_storage->openStream(candidate, MODE_READ, &stream);
        return hr == S_OK || hr == fax::cfb::STG_E_ACCESSDENIED;
    };
    *name = wanted;
    for (int counter = 0; taken(*name); ++counter)
        *name = wanted + std::to_string(counter);
    return true;
}

bool CStorageAccess::compact(const std::string& path) {
    if (!m_storage)
        return false;
    if (!onlyRootOpen())
        return false;
    // The copy is made beside the store: it then takes the store's place by one rename, with
    // the store's permission bits. It is removed again on every failure.
    fax::platform::PendingFile copy(path);
    if (!copy.result()) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED, fax::strid::STORE_COMPACT_FAILED,
            fax::platform::loadString(fax::strid::CANNOT_CREATE_TEMP_FILE));
        return false;
    }
    // Closed because saveAs writes to the file by its path and not through this descriptor.
    copy.close();
    // The empty last argument tells swapIn to drop the old content once the copy is open.
    return saveAs(copy.path()) && swapIn(path, &copy, std::string());
}

// Puts the content of newPath into the store at path. With dropOld the file at newPath is deleted
// afterwards; without it the old store content is moved to newPath, so the two change places.
bool CStorageAccess::replaceFile(const std::string& path, const std::string& newPath,
                                 bool dropOld) {
    if (!onlyRootOpen())
        return false;
    fax::platform::PendingFile next(path);
    if (!next.result()) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                     fax::strid::CANNOT_CREATE_TEMP_FILE, "");
        return false;
    }
    // Copied beside the store first, because the final step is a rename and newPath may lie on
    // another file system, where a rename is impossible.
    if (!copyInto(newPath, &next))
        return copyFailed();
    if (!swapIn(path, &next, dropOld ? std::string() : newPath))
        return false;
    // Removed only after the new content has been opened, so a failed replacement leaves this file
    // in place.
    if (dropOld)
        ::unlink(newPath.c_str());
    return true;
}

// Expects the finished new content in next and no other open handles. Early failures reopen the
// store with its old content, so the object can be used further. oldAt says where the old content
// goes, and empty means it is deleted.
bool CStorageAccess::swapIn(const std::string& path, fax::platform::PendingFile* next,
                            const std::string& oldAt) {
    close();
    // The old content stays reachable under a second name until the new one is open.
    const std::string backup = next->path() + ".old";
    // A hard link costs no copying and keeps the old content alive when the rename replaces the
    // path. Where links cannot be made, a real copy is used.
    if (::link(path.c_str(), backup.c_str()) != 0 && !fax::platform::saveCopy(path, backup)) {
        // Reopened before the error is set, as reopening can itself write the last error.
        reopen(path);
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                     fax::strid::CANNOT_CREATE_TEMP_FILE, "");
        return false;
    }
    if (!next->commit()) {
        ::unlink(backup.c_str());
        reopen(path);
        return copyFailed();
    }
    // The new file is accepted only if it opens as a store; until then the backup is kept.
    if (!reopen(path)) {
        // The old content comes back and stays open.
        std::rename(backup.c_str(), path.c_str());
        reopen(path);
        return copyFailed();
    }
    if (oldAt.empty()) {
        ::unlink(backup.c_str());
        return true;
    }
    // Overwriting is allowed here, since oldAt is the file whose content has just become the
    // store.
    if (fax::platform::moveFile(backup, oldAt, true))
        return true;
    // The old content stays beside the store under a name the user is told.
    const std::string kept = keepAside(backup, path + ".old");
    FaxErrorHelper::setException(
        FaxErrorHelper::FAX_FAILED, fax::strid::CANNOT_COPY_STORE_FILE,
        fax::platform::formatString(fax::strid::OLD_STORE_CONTENT_KEPT, {kept}));
    // False reports only that the old content is not where it was wanted. The new content is in
    // place and open.
    return false;
}

// A file already at newPath is not replaced; the rename then fails and the store is opened again
// under its old path.
bool CStorageAccess::renameFile(const std::string& oldPath, const std::string& newPath) {
    if (!onlyRootOpen())
        return false;
    close();
    if (fax::platform::moveFile(oldPath, newPath, false))
        return reopen(newPath);
    copyFailed();
    reopen(oldPath);
    return false;
}

std::string CStorageAccess::newTempFile() {
    std::string pattern = tempDir();
    if (pattern.empty())
        return {};
    pattern += "storageXXXXXX";
    // mkstemp writes the chosen letters into the pattern and creates the file, so the name is
    // taken from then on. The caller has to remove the file. An empty result means failure, with
    // no last error set here.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return pattern;
}

bool CStorageAccess::onlyRootOpen() {
    // One handle is the root's own, so a second one means an open folder or record. A closed store
    // has no handles and passes.
    if (!m_storage || m_storage->openHandles() <= 1)
        return true;
    // Handles still open would go on writing into the file under its old name: refused, as a
    // file in use.
    FaxErrorHelper::setIStorageException(fax::cfb::STG_E_SHAREVIOLATION);
    // The sharing error is set only to fetch its text, which then becomes the detail of the
    // message the user gets.
    const std::string reason = FaxErrorHelper::getErrorMessage();
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::CANNOT_COPY_STORE_FILE,
                                 reason);
    return false;
}
