#pragma once
// Compound files (structured storage): a file system of storages and streams inside one file,
// in the published compound-file binary format. Versions 3 and 4 are read and updated in place;
// new files are version 3 (512-byte sectors). Direct mode only: every change goes to the file
// as it is made, into sectors the last commit left unused, and commit writes the file's tables
// (FAT, DIFAT, directory, mini FAT) there too and then switches to them with one write of the
// header: a file stopped at any point holds its last commit whole. A commit, or a write of
// stream bytes, that the file refuses (a full disk) puts everything back as the last commit
// left it; handles on elements made since then fail with STG_E_REVERTED.
//
// Results are the storage layer's codes (S_OK, STG_E_...); FaxErrorHelper::setIStorageException
// turns them into texts. Element names are UTF-8 here and UTF-16 in the file: at most 31 UTF-16
// units, without "/", "\", ":" or "!", compared without regard to case as the format defines.
//
// Handles are exclusive within the process and towards other processes: an open file, or an
// open element of it, cannot be opened a second time until its handle is released. A file
// stays open while any handle taken from it lives. Handles of one file are used by one thread
// at a time (no lock is taken); different files are independent.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fax::cfb {

using HResult = long;

constexpr HResult S_OK = 0;
constexpr HResult S_FALSE = 1;
constexpr HResult STG_E_INVALIDFUNCTION = static_cast<HResult>(0x80030001L);
constexpr HResult STG_E_FILENOTFOUND = static_cast<HResult>(0x80030002L);
constexpr HResult STG_E_PATHNOTFOUND = static_cast<HResult>(0x80030003L);
constexpr HResult STG_E_ACCESSDENIED = static_cast<HResult>(0x80030005L);
constexpr HResult STG_E_INSUFFICIENTMEMORY = static_cast<HResult>(0x80030008L);
constexpr HResult STG_E_INVALIDPOINTER = static_cast<HResult>(0x80030009L);
constexpr HResult STG_E_SEEKERROR = static_cast<HResult>(0x80030019L);
constexpr HResult STG_E_WRITEFAULT = static_cast<HResult>(0x8003001DL);
constexpr HResult STG_E_READFAULT = static_cast<HResult>(0x8003001EL);
constexpr HResult STG_E_SHAREVIOLATION = static_cast<HResult>(0x80030020L);
constexpr HResult STG_E_FILEALREADYEXISTS = static_cast<HResult>(0x80030050L);
constexpr HResult STG_E_INVALIDPARAMETER = static_cast<HResult>(0x80030057L);
constexpr HResult STG_E_MEDIUMFULL = static_cast<HResult>(0x80030070L);
constexpr HResult STG_E_INVALIDHEADER = static_cast<HResult>(0x800300FBL);
constexpr HResult STG_E_INVALIDNAME = static_cast<HResult>(0x800300FCL);
constexpr HResult STG_E_INVALIDFLAG = static_cast<HResult>(0x800300FFL);
constexpr HResult STG_E_REVERTED = static_cast<HResult>(0x80030102L);
constexpr HResult STG_E_OLDFORMAT = static_cast<HResult>(0x80030104L);
constexpr HResult STG_E_DOCFILECORRUPT = static_cast<HResult>(0x80030109L);

// Open modes (bit values of the storage layer's STGM flags).
constexpr unsigned STGM_READ = 0x0;
constexpr unsigned STGM_WRITE = 0x1;
constexpr unsigned STGM_READWRITE = 0x2;
constexpr unsigned STGM_SHARE_EXCLUSIVE = 0x10;
constexpr unsigned STGM_CREATE = 0x1000;
constexpr unsigned STGM_TRANSACTED = 0x10000;

// Commit flags; both are accepted, and in direct mode both write the tables.
constexpr unsigned STGC_DEFAULT = 0;
constexpr unsigned STGC_ONLYIFCURRENT = 2;

// Element kinds.
constexpr int STGTY_STORAGE = 1;
constexpr int STGTY_STREAM = 2;
constexpr int STGTY_ROOT = 5;

// Seek origins.
constexpr int STREAM_SEEK_SET = 0;
constexpr int STREAM_SEEK_CUR = 1;
constexpr int STREAM_SEEK_END = 2;

// moveElementTo flags.
constexpr unsigned STGMOVE_MOVE = 0;
constexpr unsigned STGMOVE_COPY = 1;

struct ElementStat {
    std::string name;        // UTF-8
    int type = 0;            // STGTY_...
    std::uint64_t size = 0;  // streams: their length; storages: 0
    std::uint32_t stateBits = 0;
};

// A stream handle. Released by deleting it.
class Stream {
public:
    virtual ~Stream() = default;
    // Reads up to `count` bytes at the current position; *read gets the number read (0 at the
    // end). S_OK also for a short read.
    virtual HResult read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
    // Writes at the current position, growing the stream as needed; *written may be null.
    virtual HResult write(const void* data, std::uint32_t count, std::uint32_t* written) = 0;
    // 64-bit seek; a position before 0 fails with STG_E_INVALIDFUNCTION. newPosition may be null.
    virtual HResult seek(std::int64_t offset, int origin, std::uint64_t* newPosition) = 0;
    // Grows (with zero bytes) or cuts the stream; the position is kept.
    virtual HResult setSize(std::uint64_t size) = 0;
    // Writes the file's tables.
    virtual HResult commit(unsigned flags) = 0;
    virtual HResult stat(ElementStat* out) = 0;
};

// A storage handle (the root storage of a file, or a storage inside it). Released by deleting
// it. Operations that return a handle through `out` leave it null on failure.
class Storage {
public:
    virtual ~Storage() = default;

    // STGM_CREATE replaces an existing stream (an existing storage of that name fails with
    // STG_E_FILEALREADYEXISTS); without it an existing name fails with STG_E_FILEALREADYEXISTS.
    virtual HResult createStream(const std::string& name, unsigned mode,
                                 std::unique_ptr<Stream>* out) = 0;
    virtual HResult openStream(const std::string& name, unsigned mode,
                               std::unique_ptr<Stream>* out) = 0;
    // As createStream; STGM_CREATE replaces an existing element and all it holds.
    virtual HResult createStorage(const std::string& name, unsigned mode,
                                  std::unique_ptr<Storage>* out) = 0;
    virtual HResult openStorage(const std::string& name, unsigned mode,
                                std::unique_ptr<Storage>* out) = 0;

    // Removes a stream, or a storage with everything below it. STG_E_ACCESSDENIED when the
    // element, or anything below it, is open.
    virtual HResult destroyElement(const std::string& name) = 0;
    // STG_E_FILEALREADYEXISTS when newName is taken; STG_E_ACCESSDENIED when the element itself
    // is open (handles of elements below it stay valid).
    virtual HResult renameElement(const std::string& oldName, const std::string& newName) = 0;
    // Moves (STGMOVE_MOVE) or copies (STGMOVE_COPY) an element into `target`, which may belong
    // to another file, under newName, replacing the target's element of that name. A move
    // within the file is refused while the element is open; across files (copy, then destroy)
    // also while anything below it is open. A copy replaces the target's element only once it
    // is complete: a failed one leaves that element as it was.
    virtual HResult moveElementTo(const std::string& name, Storage* target,
                                  const std::string& newName, unsigned flags) = 0;
    // Copies every element of this storage, and its state bits, into `target`.
    virtual HResult copyTo(Storage* target) = 0;
    // The direct children of this storage, in the format's name order.
    virtual HResult enumElements(std::vector<ElementStat>* out) = 0;
    // stateBits = (stateBits & ~mask) | (bits & mask).
    virtual HResult setStateBits(std::uint32_t bits, std::uint32_t mask) = 0;
    virtual HResult stat(ElementStat* out) = 0;
    // Writes the file's tables.
    virtual HResult commit(unsigned flags) = 0;
    // Drops every change since the file's last commit, as a failed commit does: the file's
    // tables are read again, and handles on elements made since then fail with STG_E_REVERTED.
    virtual HResult revert() = 0;
    // What opening the file left out because it was damaged: the paths ("/" between levels) of
    // the elements behind a broken link of the directory or whose sectors are broken or used
    // twice. Empty for a sound file. Everything else reads as usual; a copy of the file is
    // clean.
    virtual std::vector<std::string> leftOut() const = 0;
    // The number of handles open on this storage's file, this one included. A file whose
    // root is the only handle left closes when the root is released; otherwise the file
    // stays open under its old name, whatever happens to the path.
    virtual std::size_t openHandles() const = 0;
};

// Opens an existing compound file. Mode: STGM_SHARE_EXCLUSIVE with STGM_READ or
// STGM_READWRITE; STGM_TRANSACTED fails with STG_E_INVALIDFLAG. A file whose header or tables
// are damaged fails with STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT and nothing is written to
// it; one with broken directory links or stream chains opens without what they reach (see
// Storage::leftOut), and the first commit writes the directory without them.
HResult openStorageFile(const std::string& path, unsigned mode, std::unique_ptr<Storage>* out);
// Creates a new version 3 compound file. With STGM_CREATE an existing file is replaced,
// without it an existing file fails with STG_E_FILEALREADYEXISTS.
HResult createStorageFile(const std::string& path, unsigned mode, std::unique_ptr<Storage>* out);

class FileIo;
// Opens a compound file held by `io` (tests, fuzzing: bytes in memory). No lock is taken.
HResult openStorageIo(std::unique_ptr<FileIo> io, unsigned mode, std::unique_ptr<Storage>* out);

// Whether a name can be an element name (see above).
bool isValidElementName(const std::string& name);

}  // namespace fax::cfb
