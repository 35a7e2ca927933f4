#pragma once
// The one class that touches a store file: every folder of the local store holds one accessor
// for its own storage (the whole file for a store-file folder, a sub-storage for the folders
// inside it) and reads and writes records and values through it.
//
// A record is one stream: a 4-byte record mask, the header blocks the mask selects (server
// identity text 1024 bytes, listing line 4096, offline block, description 512, note 1024; texts
// in the system code page, zero-filled, cut at the block's size), then the document bytes.
// Folder counters live in the storages' state bits (bits 0-15 records, 16-31 unread).
//
// Every operation returns false (or null) on failure with the reason in FaxErrorHelper's last
// error; storage results become texts through FaxErrorHelper::setIStorageException. Names are
// UTF-8. An accessor and the streams taken from it are used by one thread at a time; there is
// no lock (the file's exclusive open is the only guard against a second user).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/compoundfile/compoundfile.h"

class CStorageFileProperty;
namespace fax::platform {
class PendingFile;
}

class CStorageAccess {
public:
    using Storage = fax::cfb::Storage;
    using Stream = fax::cfb::Stream;

    // The person's temporary directory, where records are exported, with a trailing "/"; made
    // when missing.
    static std::string tempDir();

    // Open modes of the store: read/write exclusive; create-or-replace; read-only exclusive.
    static constexpr unsigned MODE_OPEN = 0x12;
    static constexpr unsigned MODE_CREATE = 0x1012;
    static constexpr unsigned MODE_READ = 0x10;

    // Name of the stream a record is written under before it replaces the record of its name;
    // never listed, and refused as a record's name (in any case).
    static constexpr const char* TEMP_RECORD_NAME = "~$record.tmp";

    virtual ~CStorageAccess();  // releases the storage
    CStorageAccess(const CStorageAccess&) = delete;
    CStorageAccess& operator=(const CStorageAccess&) = delete;

    // A root accessor on the compound file at the path (opened exclusively), or null.
    static std::unique_ptr<CStorageAccess> openFile(const std::string& path);
    // Creates the file, replacing one of that name; null when it cannot.
    static std::unique_ptr<CStorageAccess> createFile(const std::string& path);

    // Releases the storage (a root accessor closes its file once nothing taken from it is
    // open). Followed by reopen or by a move or rename of the element that re-points it.
    void close();
    // Opens the file at the path into this accessor.
    bool reopen(const std::string& path);
    // The held storage (owned by the accessor); null after close.
    Storage* getStorage() const { return m_storage.get(); }

    bool openFolderStorage(const std::string& name, std::unique_ptr<Storage>* out);
    // A new accessor on the named sub-storage, or null.
    std::unique_ptr<CStorageAccess> openFolder(const std::string& name);
    enum class Commit { Now, Later };
    // Creates the sub-storage (an existing name fails) and commits this storage, unless the
    // caller commits later.
    std::unique_ptr<CStorageAccess> createFolder(const std::string& name,
                                                 Commit when = Commit::Now);
    // Commits this storage.
    [[nodiscard]] bool commit();
    // The streams belong to the caller.
    bool openRecordStream(const std::string& name, std::unique_ptr<Stream>* out);
    bool createRecordStream(const std::string& name, std::unique_ptr<Stream>* out);
    // Destroys a stream, or a sub-storage with everything in it, and commits.
    bool destroyElement(const std::string& name);
    // Moves the child's sub-storage from here into the target under newName and commits the
    // target, then this storage; the child's accessor follows it (or keeps the old one when
    // the move fails). A failed commit is reported, with the accessor where the folder now is.
    [[nodiscard]] bool moveFolder(CStorageAccess* child, CStorageAccess* target,
                                  const std::string& oldName, const std::string& newName);
    // Renames the child's sub-storage here and commits; the child's accessor follows it, and a
    // failed commit is reported as moveFolder does. Refused when the new name is taken by
    // another element.
    [[nodiscard]] bool renameFolder(CStorageAccess* child, const std::string& oldName,
                                    const std::string& newName);
    // Sets the state bits under the mask and commits.
    bool setStateBits(std::uint32_t bits, std::uint32_t mask);
    // value = state bits & mask. False without an error when no storage is held.
    bool getStateBits(std::uint32_t* value, std::uint32_t mask);

    // The streams' names, but TEMP_RECORD_NAME.
    bool listRecordNames(std::vector<std::string>* names);
    bool listFolderNames(std::vector<std::string>* names);
    // One new property (owned by the caller) per readable record stream; streams named "trash"
    // (any case) or TEMP_RECORD_NAME and records with a damaged header are left out, and the
    // last error stays as it was.
    bool listRecords(std::vector<CStorageFileProperty*>* records);

    // Moves or copies the named record stream into the target under the same name, replacing
    // the target's stream of that name, whose mask becomes *oldMask (0 when there is none).
    [[nodiscard]] bool moveRecordTo(const std::string& name, CStorageAccess* target,
                                    std::uint32_t* oldMask);
    [[nodiscard]] bool copyRecordTo(const std::string& name, CStorageAccess* target,
                                    std::uint32_t* oldMask);

    // Reads 4 bytes at the stream's position.
    bool readMask(Stream* stream, std::uint32_t* mask);
    bool readRecordMask(const std::string& name, std::uint32_t* mask);
    // Reads the header from offset 0: the mask and where the document bytes begin; with a
    // property, also the blocks into it. Without one the position stays after the mask.
    bool readHeader(Stream* stream, std::uint32_t* mask, std::uint64_t* documentOffset,
                    CStorageFileProperty* property);
    bool readRecordHeader(CStorageFileProperty* property);
    // Writes the property's header at offset 0 (not committed).
    [[nodiscard]] bool writeHeader(Stream* stream, CStorageFileProperty* property);
    // Writes a whole record into the target: header from the property, document bytes from
    // the source stream (from its start) or, without one, from the property's file. The
    // record is written under TEMP_RECORD_NAME first and replaces the record of its name only
    // when complete, so a failure leaves the old record as it was. *out gets the new stream.
    [[nodiscard]] bool writeRecord(CStorageAccess* target, CStorageFileProperty* property,
                                   std::unique_ptr<Stream>* out, Stream* source,
                                   std::uint32_t* oldMask);
    // writeRecord into this storage from the property's file.
    bool addRecord(CStorageFileProperty* property);
    // Rewrites a stored record's header: in place when the block set is unchanged, otherwise
    // by rebuilding the stream through a file in the person's temporary directory (the
    // property's file path then names it).
    bool updateRecord(CStorageFileProperty* property, std::uint32_t* storedMask);
    // Writes the record's document bytes to the file, which is replaced only when they are all
    // written (a failure leaves it as it was).
    [[nodiscard]] bool exportRecord(const std::string& path, const std::string& name,
                                    std::uint32_t* mask);
    // Stores the whole named record (header included) as a plain-file record newName in the
    // target; the record itself stays here.
    bool wrapRecordTo(CStorageAccess* target, const std::string& prefix, const std::string& name,
                      const std::string& newName, std::uint32_t* mask, std::uint32_t* oldMask);
    // Rebuilds here, byte for byte, the record wrapped in the source's stream of that name.
    bool unwrapRecordFrom(CStorageAccess* source, const std::string& name, std::uint32_t* mask,
                          std::uint32_t* oldMask);
    // Writes the mask at offset 0 and commits.
    [[nodiscard]] bool writeMask(Stream* stream, std::uint32_t mask);
    [[nodiscard]] bool writeRecordMask(const std::string& name, std::uint32_t mask);

    // Text values: the text's bytes and one zero byte, the stream cut after it.
    bool readText(Stream* stream, std::string* text);
    [[nodiscard]] bool writeText(Stream* stream, const std::string& text);
    // text = empty; false when there is no such stream.
    bool readValue(const std::string& name, std::string* text);
    [[nodiscard]] bool writeValue(const std::string& name, const std::string& text);

    // Copies every element and the state bits into the target, then commits it.
    [[nodiscard]] bool copyTo(CStorageAccess* target);
    // Writes a copy of this storage as a new file at the path (replacing one there).
    [[nodiscard]] bool saveAs(const std::string& path);
    // The wanted name, or the first of name0, name1, ... that names no stream here.
    bool getUniqueName(const std::string& wanted, std::string* name);
    // Rebuilds this store file without free space; the counters and the file's permission bits
    // are kept. Refused (1020) while anything taken from the file besides this root is open.
    bool compact(const std::string& path);
    // Puts the content of the file at newPath in place of the store file at path (which keeps
    // its permission bits) and reopens it. With dropOld the old content and newPath are
    // deleted, else the old content is moved to newPath; when that move fails the old content
    // is kept as "<path>.old" (or "<path>.old-N"), named in the error. Refused as compact is.
    bool replaceFile(const std::string& path, const std::string& newPath, bool dropOld);
    // Closes, renames the store file on disk, reopens it where it now is. Refused as compact is.
    [[nodiscard]] bool renameFile(const std::string& oldPath, const std::string& newPath);
    // A new empty file "storage..." in the person's temporary directory; empty on failure.
    static std::string newTempFile();

private:
    CStorageAccess(std::unique_ptr<Storage> storage, int root);
    // The names of the elements of one STGTY_* type, appended to *names.
    bool listElementNames(int type, std::vector<std::string>* names);
    // moveRecordTo and copyRecordTo by their STGMOVE_* flag.
    bool transferRecordTo(const std::string& name, CStorageAccess* target, std::uint32_t* oldMask,
                          unsigned moveFlags);
    // False (error 1020) when handles taken from this store file besides its root are open.
    bool onlyRootOpen();
    // Closes the store, puts the pending file in its place and reopens it; the old content is
    // deleted, or moved to oldAt when given. On failure the old content stays open at path.
    bool swapIn(const std::string& path, fax::platform::PendingFile* next,
                const std::string& oldAt);
    // Creates TEMP_RECORD_NAME in the target, lets fill write it, then puts it in place of
    // the target's stream `name` (whose mask becomes *oldMask) and opens it into *out.
    bool replaceStream(CStorageAccess* target, const std::string& name, std::uint32_t* oldMask,
                       std::unique_ptr<Stream>* out, const std::function<bool(Stream*)>& fill);

    std::unique_ptr<Storage> m_storage;
    int m_root;  // 1: a whole store file, 0: a sub-storage
};
