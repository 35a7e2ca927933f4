#pragma once
// One open compound file in memory: header, FAT, DIFAT, mini FAT and directory are held here
// and written back by flush(); stream bytes go to the file as they are written. Nothing that the
// file's header reaches is overwritten before a commit: changed stream sectors and table sectors
// go to sectors that are free in the committed file, and the commit makes them the file's with
// one write of the header. A commit that fails puts the tables back as the file holds them.
// Used by the storage and stream handles of compoundfile.cpp only.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/compoundfile/compoundfile.h"
#include "platform/compoundfile/fileio.h"

namespace fax::cfb::detail {

constexpr std::uint32_t MAXREGSECT = 0xFFFFFFFA;
constexpr std::uint32_t DIFSECT = 0xFFFFFFFC;
constexpr std::uint32_t FATSECT = 0xFFFFFFFD;
constexpr std::uint32_t ENDOFCHAIN = 0xFFFFFFFE;
constexpr std::uint32_t FREESECT = 0xFFFFFFFF;
constexpr std::uint32_t NOSTREAM = 0xFFFFFFFF;

constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint64_t kMiniCutoff = 4096;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint32_t kDirGrowth = 32;  // entries added to a full directory at once
constexpr std::size_t kHeaderDifat = 109;

constexpr std::uint8_t kRed = 0;
constexpr std::uint8_t kBlack = 1;

struct DirEntry {
    std::u16string name;
    std::uint8_t type = 0;  // 0 free, STGTY_STORAGE, STGTY_STREAM, STGTY_ROOT
    std::uint8_t color = kBlack;
    std::uint32_t left = NOSTREAM;
    std::uint32_t right = NOSTREAM;
    std::uint32_t child = NOSTREAM;
    unsigned char clsid[16] = {};
    std::uint32_t stateBits = 0;
    std::uint64_t ctime = 0;
    std::uint64_t mtime = 0;
    std::uint32_t start = ENDOFCHAIN;
    std::uint64_t size = 0;
};

// Name rules of the format: UTF-8 <-> UTF-16, order (length first, then upper-cased units).
bool toElementName(const std::string& utf8, std::u16string* out);
std::string fromElementName(const std::u16string& name);
int compareNames(const std::u16string& a, const std::u16string& b);

class Image {
public:
    // Reads and checks the tables of an open file; nothing is written. Damaged files fail with
    // STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT.
    static HResult load(std::unique_ptr<FileIo> io, bool writable, std::shared_ptr<Image>* out);
    // Writes an empty version 3 file into io (which must be empty).
    static HResult create(std::unique_ptr<FileIo> io, std::shared_ptr<Image>* out);
    ~Image();  // flushes when writable; errors there are lost (commit reports them)

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool writable() const { return writable_; }
    // Whether an element that a handle took with this generation is still the one at index:
    // an element made after the last commit is gone when a commit fails.
    std::uint64_t generation(std::uint32_t index) const {
        const auto it = generations_.find(index);
        return it == generations_.end() ? 0 : it->second;
    }
    bool alive(std::uint32_t index, std::uint64_t generation) const {
        return !failed_ && index < dir_.size() && this->generation(index) == generation;
    }
    DirEntry& entry(std::uint32_t index) { return dir_[index]; }
    std::uint32_t entryCount() const { return static_cast<std::uint32_t>(dir_.size()); }
    void touchEntry(std::uint32_t index);

    // Directory. Names are already checked.
    std::uint32_t find(std::uint32_t storage, const std::u16string& name);
    HResult children(std::uint32_t storage, std::vector<std::uint32_t>* out);
    HResult addEntry(std::uint32_t storage, const std::u16string& name, int type,
                     std::uint32_t* index);
    // Unlinks the element from its storage and frees it with everything below it.
    HResult removeEntry(std::uint32_t storage, std::uint32_t index);
    // Unlinks from one storage's tree / links into another's (the entry keeps its data).
    HResult unlink(std::uint32_t storage, std::uint32_t index);
    HResult link(std::uint32_t storage, std::uint32_t index);
    // True when `inner` is `outer` or lies below it.
    bool isWithin(std::uint32_t inner, std::uint32_t outer);

    // Stream bytes. A write or resize that the file refuses (a full disk) puts the tables back
    // as the last commit left them, as a failed commit does.
    HResult readStream(std::uint32_t index, std::uint64_t pos, void* buffer, std::uint32_t n,
                       std::uint32_t* got);
    HResult writeStream(std::uint32_t index, std::uint64_t pos, const void* data, std::uint32_t n);
    HResult resizeStream(std::uint32_t index, std::uint64_t size);
    std::uint64_t maxStreamSize() const;

    HResult flush();
    // Drops the changes since the last commit (STG_E_READFAULT when the tables cannot be read
    // again: the file is closed to every handle then).
    HResult revert() {
        rollback();
        return failed_ ? STG_E_READFAULT : S_OK;
    }

    // Handles open on elements of this file (directory indexes).
    std::multiset<std::uint32_t> openElements;

    // What the load left out of a damaged file: the paths of elements it could not reach or
    // read whole, and whether it cut tree links.
    const std::vector<std::string>& leftOut() const { return leftOut_; }
    bool repaired() const { return cutLinks_ > 0 || !leftOut_.empty(); }

private:
    explicit Image(std::unique_ptr<FileIo> io) : io_(std::move(io)) {}

    std::uint64_t sectorOffset(std::uint32_t sector) const {
        return (static_cast<std::uint64_t>(sector) + 1) * sectorSize_;
    }
    std::uint32_t perSector() const { return sectorSize_ / 4; }
    bool isMini(const DirEntry& e) const { return e.type == STGTY_STREAM && e.size < kMiniCutoff; }

    HResult loadTables();
    // After a failed commit: the tables again as the file holds them.
    void rollback();
    // Rolls back after a write the file refused; returns hr.
    HResult dropIfFailed(HResult hr);
    // Sectors the committed file uses: they are not written before the next commit.
    bool held(std::uint32_t sector) const { return sector < held_.size() && held_[sector]; }
    // all: from the whole FAT (after a load); else from the sectors the commit changed.
    void holdCommitted(bool all);
    // Moves sector k of the chain of entry `owner` (the root: the mini stream) to a sector the
    // committed file does not use, with its bytes unless `keep` is false.
    HResult moveStreamSector(std::uint32_t owner, std::size_t k, bool keep);
    // Moves the changed table sectors that the committed file uses to free sectors.
    HResult moveTables();
    // Writes the sectors and the header of a commit.
    HResult writeTables();
    // The file's length up to its last used sector.
    std::uint64_t usedLength() const;
    HResult walk(const std::vector<std::uint32_t>& table, std::uint32_t start, std::uint32_t limit,
                 std::vector<std::uint32_t>* out);
    HResult readSector(std::uint32_t sector, unsigned char* buffer);
    HResult loadTrees();
    HResult checkChains();
    // The element's path below the root, "/" between levels.
    std::string pathOf(std::uint32_t index) const;

    // Chains of regular (FAT) and mini (mini FAT) streams, cached per directory entry.
    HResult chainOf(std::uint32_t index, const std::vector<std::uint32_t>** out);
    void dropChain(std::uint32_t index) { chains_.erase(index); }
    HResult allocSector(std::uint32_t* sector);
    HResult addFatSector();
    HResult allocMini(std::uint32_t* mini);
    void setFat(std::uint32_t sector, std::uint32_t value);
    void setMiniFat(std::uint32_t mini, std::uint32_t value);
    // Resizes the chain of a regular or mini stream to cover `bytes` bytes.
    HResult resizeChain(std::uint32_t index, bool mini, std::uint64_t bytes);
    void freeChain(std::uint32_t start, bool mini);
    HResult growMiniContainer(std::uint64_t bytes);
    HResult newDirEntry(std::uint32_t* index);

    // Raw I/O on a regular chain (the root's chain holds the mini stream).
    HResult chainIo(std::uint32_t owner, const std::vector<std::uint32_t>& chain, std::uint64_t pos,
                    void* buffer, std::uint64_t n, bool write);
    HResult miniIo(const std::vector<std::uint32_t>& chain, std::uint64_t pos, void* buffer,
                   std::uint64_t n, bool write);
    HResult streamIo(std::uint32_t index, std::uint64_t pos, void* buffer, std::uint64_t n,
                     bool write);
    // Resizes a stream; the new bytes below zeroUpTo are zeroed.
    HResult resize(std::uint32_t index, std::uint64_t size, std::uint64_t zeroUpTo);
    HResult zeroRange(std::uint32_t index, std::uint64_t from, std::uint64_t to);

    // Red-black tree of a storage's children.
    std::uint32_t& rootOf(std::uint32_t storage) { return dir_[storage].child; }
    std::uint8_t colorOf(std::uint32_t n) const { return n == NOSTREAM ? kBlack : dir_[n].color; }
    // Turns x down to the left (toLeft) or the right: its child on the other side takes its place.
    void rotate(std::uint32_t storage, std::uint32_t x, bool toLeft);
    void insertFixup(std::uint32_t storage, std::uint32_t z);
    void eraseFixup(std::uint32_t storage, std::uint32_t x, std::uint32_t xParent);
    void transplant(std::uint32_t storage, std::uint32_t u, std::uint32_t v);
    bool treeIsValid(std::uint32_t storage);
    void rebuildTree(std::uint32_t storage);
    HResult ensureTree(std::uint32_t storage);
    void collect(std::uint32_t node, std::vector<std::uint32_t>* out);

    std::unique_ptr<FileIo> io_;
    bool writable_ = false;
    bool failed_ = false;  // a load that failed, or tables that could not be read again

    std::uint16_t major_ = 3;
    std::uint16_t minor_ = 0x3E;
    std::uint32_t sectorSize_ = 512;
    std::uint32_t fileSectors_ = 0;  // sectors present in the file when it was loaded

    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> difat_;         // FAT sector locations
    std::vector<std::uint32_t> difatSectors_;  // DIFAT sector locations
    std::vector<std::uint32_t> miniFat_;
    std::vector<std::uint32_t> miniFatChain_;
    std::vector<std::uint32_t> dirChain_;
    std::vector<DirEntry> dir_;
    std::vector<std::uint32_t> parent_;    // tree parent of each entry (NOSTREAM: tree root)
    std::vector<std::uint32_t> owner_;     // storage each entry was reached in at load
    std::vector<std::string> leftOut_;     // elements the load left out (paths)
    std::size_t cutLinks_ = 0;             // tree links the load cut
    std::set<std::uint32_t> repairedDir_;  // directory sectors the load's repair changed
    std::set<std::uint32_t> checkedTrees_;
    std::set<std::uint32_t> unsortedTrees_;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> chains_;

    std::uint32_t freeHint_ = 0;
    std::uint32_t miniFreeHint_ = 0;
    std::uint32_t dirFreeHint_ = 1;  // no directory entry below it is free
    std::set<std::uint32_t> dirtyFat_;
    std::set<std::uint32_t> dirtyMiniFat_;
    std::set<std::uint32_t> dirtyDir_;
    std::set<std::uint32_t> dirtyDifat_;  // indexes into difatSectors_
    bool dirtyHeader_ = false;
    std::vector<unsigned char> writtenHeader_;  // the header as the file holds it
    std::vector<bool> held_;                    // sectors in use in the committed file
    std::vector<std::uint32_t> changed_;        // sectors whose FAT entry changed since then
    std::set<std::uint32_t> born_;              // entries made since the last commit
    std::unordered_map<std::uint32_t, std::uint64_t> generations_;
};

}  // namespace fax::cfb::detail
