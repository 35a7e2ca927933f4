/*
 * Holds a compound file's allocation tables and directory in memory and moves stream bytes between
 * callers and sectors. load or create builds the image. Stream writes reach the file at once, in
 * sectors not held for the committed file, while table changes only mark parts as dirty. flush
 * then moves dirty held table sectors to free places, writes them, and writes the header that
 * names them last. Each storage's entries form a red-black tree linked by directory index. A
 * failed write or commit ends in rollback, which drops the uncommitted changes and reads the
 * tables again from the file.
 */
#include "platform/compoundfile/cfbimage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "platform/littleendian.h"

namespace fax::cfb::detail {

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

using namespace fax::le;

// Bytes gathered so far; writeTables compares the end of a run with the next sector's offset to
// see whether the two touch.
std::uint64_t runSize(const std::vector<FileIo::Piece>& pieces) {
    std::uint64_t size = 0;
    for (const FileIo::Piece& piece : pieces)
        size += piece.size;
    return size;
}

}  // namespace

// --- loading ------------------------------------------------------------------------------

HResult Image::load(std::unique_ptr<FileIo> io, bool writable, std::shared_ptr<Image>* out) {
    // The image is handed out only after its tables have loaded; on an error *out stays as the
    // caller had it.
    std::shared_ptr<Image> image(new Image(std::move(io)));
    image->writable_ = writable;
    // Counts as failed while loading, so that an early return destroys the image without ~Image
    // flushing half-read tables.
    image->failed_ = true;
    if (const HResult hr = image->loadTables(); hr != S_OK)
        return hr;
    // Marks each sector the file uses as held, so later writes go elsewhere and the tables on the
    // medium stay readable until the header changes.
    image->holdCommitted(true);
    image->failed_ = false;
    *out = std::move(image);
    return S_OK;
}

// The buffer must have room for a whole sector, whatever is left of the file.
HResult Image::readSector(std::uint32_t sector, unsigned char* buffer) {
    std::size_t got = 0;
    if (!io_->readAt(sectorOffset(sector), buffer, sectorSize_, &got))
        return STG_E_READFAULT;
    // The last sector of a file may be cut short; its missing bytes read as zero.
    std::memset(buffer + got, 0, sectorSize_ - got);
    return S_OK;
}

// Follows a chain from start to ENDOFCHAIN and lists its sectors in order; a start of ENDOFCHAIN
// gives an empty list and S_OK.
HResult Image::walk(const std::vector<std::uint32_t>& table, std::uint32_t start,
                    std::uint32_t limit, std::vector<std::uint32_t>* out) {
    out->clear();
    std::uint32_t s = start;
    while (s != ENDOFCHAIN) {
        // A chain cannot have more links than the table has entries, so the last test catches
        // loops: with table {1, 0} and start 0, the third round finds two sectors listed and
        // stops. The marks for free and table sectors are larger than any sector number and fail
        // the limit.
        if (s >= table.size() || s >= limit || out->size() >= table.size())
            return STG_E_DOCFILECORRUPT;
        out->push_back(s);
        s = table[s];
    }
    return S_OK;
}

// Reads header, DIFAT, FAT, directory and mini FAT in that order, as each one is found through
// those before it, then hands over to loadTrees. Several lists are appended to and free directory
// slots are skipped, so the members must be empty on entry; rollback clears them first.
HResult Image::loadTables() {
    unsigned char h[512];
    std::size_t got = 0;
    if (!io_->readAt(0, h, sizeof h, &got))
        return STG_E_READFAULT;
    if (got < sizeof h || std::memcmp(h, kSignature, 8) != 0)
        return STG_E_INVALIDHEADER;
    // Kept as it stands on the medium: writeTables compares its new header with this copy and puts
    // the copy back when the header write fails.
    writtenHeader_.assign(h, h + sizeof h);
    minor_ = get16(h + 24);
    major_ = get16(h + 26);
    const std::uint16_t shift = get16(h + 30);
    // A mini sector shift of 6 means 1 << 6 = 64 bytes. Both this and the cut-off must match,
    // because the code below works with constants and not with the header's values.
    if (get16(h + 28) != 0xFFFE || get16(h + 32) != 6 || get32(h + 56) != kMiniCutoff)
        return STG_E_INVALIDHEADER;
    // The shift must fit the version: 1 << 9 = 512 bytes for version 3, 1 << 12 = 4096 for version
    // 4.
    if (major_ == 3 && shift == 9)
        sectorSize_ = 512;
    else if (major_ == 4 && shift == 12)
        sectorSize_ = 4096;
    else
        return STG_E_INVALIDHEADER;

    // The smallest length accepted is the header's sector and one more.
    const std::uint64_t length = io_->length();
    if (length < 2ull * sectorSize_)
        return STG_E_DOCFILECORRUPT;
    // The header takes up one sector; the rest is rounded up so that a cut last sector counts.
    // With 512-byte sectors, 1300 bytes give 1299 / 512 = 2 sectors.
    const std::uint64_t sectors = (length - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    fileSectors_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, MAXREGSECT));

    const std::uint32_t numFat = get32(h + 44);
    const std::uint32_t firstDir = get32(h + 48);
    const std::uint32_t firstMiniFat = get32(h + 60);
    const std::uint32_t numMiniFat = get32(h + 64);
    const std::uint32_t firstDifat = get32(h + 68);
    const std::uint32_t numDifat = get32(h + 72);
    // Counts larger than the file are refused before they size a table or drive a loop. numMiniFat
    // serves only this check; the length of the mini FAT comes from its chain.
    if (numFat == 0 || numFat > fileSectors_ || numDifat > fileSectors_ ||
        numMiniFat > fileSectors_)
        return STG_E_DOCFILECORRUPT;

    // The header itself lists the first FAT sectors; a larger file continues the list in the DIFAT
    // sectors read next.
    for (std::size_t i = 0; i < kHeaderDifat && difat_.size() < numFat; ++i)
        difat_.push_back(get32(h + 76 + 4 * i));
    std::vector<unsigned char> sector(sectorSize_);
    std::set<std::uint32_t> seen;
    std::uint32_t next = firstDifat;
    for (std::uint32_t k = 0; k < numDifat; ++k) {
        // The set catches a DIFAT chain that comes back to a sector already read.
        if (next >= fileSectors_ || !seen.insert(next).second)
            return STG_E_DOCFILECORRUPT;
        if (const HResult hr = readSector(next, sector.data()); hr != S_OK)
            return hr;
        difatSectors_.push_back(next);
        // The last word of a DIFAT sector is the link to the next one, so a 512-byte sector
        // carries 127 entries and not 128.
        for (std::uint32_t j = 0; j + 1 < perSector() && difat_.size() < numFat; ++j)
            difat_.push_back(get32(sector.data() + 4 * j));
        next = get32(sector.data() + sectorSize_ - 4);
    }
    if (difat_.size() < numFat)
        return STG_E_DOCFILECORRUPT;

    // Sized by the number of FAT sectors, so the table may describe sectors past the file's end;
    // fileSectors_ is the limit for what can be read.
    fat_.assign(static_cast<std::size_t>(numFat) * perSector(), FREESECT);
    for (std::uint32_t k = 0; k < numFat; ++k) {
        if (difat_[k] >= fileSectors_)
            return STG_E_DOCFILECORRUPT;
        if (const HResult hr = readSector(difat_[k], sector.data()); hr != S_OK)
            return hr;
        for (std::uint32_t j = 0; j < perSector(); ++j)
            fat_[k * perSector() + j] = get32(sector.data() + 4 * j);
    }
    // Writers that left their own table sectors unmarked must not have them handed out again.
    for (const std::uint32_t s : difat_)
        if (s < fat_.size())
            fat_[s] = FATSECT;
    for (const std::uint32_t s : difatSectors_)
        if (s < fat_.size())
            fat_[s] = DIFSECT;

    if (const HResult hr = walk(fat_, firstDir, fileSectors_, &dirChain_); hr != S_OK)
        return hr;
    if (dirChain_.empty())
        return STG_E_DOCFILECORRUPT;
    const std::uint32_t perDirSector = sectorSize_ / kEntrySize;
    // An entry's index is its position in the chained directory sectors, and links, caches and
    // dirty marks all use that index.
    dir_.resize(dirChain_.size() * perDirSector);
    for (std::size_t k = 0; k < dirChain_.size(); ++k) {
        if (const HResult hr = readSector(dirChain_[k], sector.data()); hr != S_OK)
            return hr;
        for (std::uint32_t j = 0; j < perDirSector; ++j) {
            const unsigned char* p = sector.data() + j * kEntrySize;
            DirEntry& e = dir_[k * perDirSector + j];
            const std::uint8_t type = p[66];
            // A free slot stays a default entry and keeps its index, so newDirEntry can hand it
            // out later.
            if (type == 0)
                continue;
            if (type != STGTY_STORAGE && type != STGTY_STREAM && type != STGTY_ROOT)
                return STG_E_DOCFILECORRUPT;
            const std::uint16_t nameLength = get16(p + 64);
            if (nameLength > 64 || nameLength % 2 != 0)
                return STG_E_DOCFILECORRUPT;
            // The length counts bytes including the closing zero: a length of 6 reads the units at
            // 0 and 2, a two-letter name. At most 31 units fit.
            for (unsigned u = 0; u + 2 < nameLength; u += 2)
                e.name.push_back(static_cast<char16_t>(get16(p + u)));
            e.type = type;
            // Any value other than red counts as black; treeIsValid later decides whether the
            // colours fit together.
            e.color = p[67] == kRed ? kRed : kBlack;
            e.left = get32(p + 68);
            e.right = get32(p + 72);
            e.child = get32(p + 76);
            std::memcpy(e.clsid, p + 80, 16);
            e.stateBits = get32(p + 96);
            e.ctime = get64(p + 100);
            e.mtime = get64(p + 108);
            e.start = get32(p + 116);
            e.size = get64(p + 120);
            if (major_ == 3)
                e.size &= 0xFFFFFFFFull;  // older writers left the high half unset
            // A storage has no bytes of its own, so a size left in its entry must not be taken for
            // a chain.
            if (type == STGTY_STORAGE)
                e.size = 0;
        }
    }
    // Index 0 is used as the root throughout, and no other entry may have that type.
    if (dir_[0].type != STGTY_ROOT)
        return STG_E_DOCFILECORRUPT;
    for (std::size_t i = 1; i < dir_.size(); ++i)
        if (dir_[i].type == STGTY_ROOT)
            return STG_E_DOCFILECORRUPT;

    // Both marks are accepted as "no mini FAT", which leaves the chain and the table empty.
    if (firstMiniFat != ENDOFCHAIN && firstMiniFat != FREESECT) {
        if (const HResult hr = walk(fat_, firstMiniFat, fileSectors_, &miniFatChain_); hr != S_OK)
            return hr;
    }
    miniFat_.assign(miniFatChain_.size() * perSector(), FREESECT);
    for (std::size_t k = 0; k < miniFatChain_.size(); ++k) {
        if (const HResult hr = readSector(miniFatChain_[k], sector.data()); hr != S_OK)
            return hr;
        for (std::uint32_t j = 0; j < perSector(); ++j)
            miniFat_[k * perSector() + j] = get32(sector.data() + 4 * j);
    }
    return loadTrees();
}

// Walks down from the root with explicit stacks, so a very deep tree in the file does not use up
// the call stack. The file stores only the links to left, right and child, so parent_ (the node
// above in the same tree) and owner_ (the storage holding the entry) are worked out here.
HResult Image::loadTrees() {
    // A link to no entry, to a free one or to one already reached is cut: what lies behind it
    // cannot be reached, and everything else stays. The tree is sorted again when it changes.
    parent_.assign(dir_.size(), NOSTREAM);
    owner_.assign(dir_.size(), NOSTREAM);
    std::vector<bool> seen(dir_.size(), false);
    seen[0] = true;
    // Takes the link by reference, so that cutting it changes the entry itself; from names the
    // entry whose directory sector must then be rewritten. True means that the target was reached
    // for the first time.
    auto follow = [&](std::uint32_t& link, std::uint32_t from, std::uint32_t storage) {
        if (link == NOSTREAM)
            return false;
        const bool good = link < dir_.size() && !seen[link] &&
                          (dir_[link].type == STGTY_STORAGE || dir_[link].type == STGTY_STREAM);
        if (!good) {
            link = NOSTREAM;
            touchEntry(from);
            unsortedTrees_.insert(storage);
            ++cutLinks_;
            return false;
        }
        seen[link] = true;
        owner_[link] = storage;
        return true;
    };
    // Holds storages whose trees are still to be walked; the inner stack holds nodes of the
    // current tree.
    std::vector<std::uint32_t> storages{0};
    while (!storages.empty()) {
        const std::uint32_t storage = storages.back();
        storages.pop_back();
        if (!follow(dir_[storage].child, storage, storage))
            continue;
        const std::uint32_t top = dir_[storage].child;
        std::vector<std::uint32_t> stack{top};
        while (!stack.empty()) {
            const std::uint32_t n = stack.back();
            stack.pop_back();
            for (std::uint32_t* side : {&dir_[n].left, &dir_[n].right})
                if (follow(*side, n, storage)) {
                    // The top of a tree keeps NOSTREAM as its parent; transplant recognises the
                    // top by that.
                    parent_[*side] = n;
                    stack.push_back(*side);
                }
            if (dir_[n].type == STGTY_STORAGE)
                storages.push_back(n);
        }
        std::vector<std::uint32_t> order;
        collect(top, &order);
        // Names must rise strictly from left to right. Equal or falling neighbours mark the
        // storage as unsorted, and find then compares every name until the tree is rebuilt.
        for (std::size_t i = 1; i < order.size(); ++i)
            if (compareNames(dir_[order[i - 1]].name, dir_[order[i]].name) >= 0) {
                unsortedTrees_.insert(storage);
                break;
            }
    }
    // Entries that no link reached are reported by name. Their type stays set, so newDirEntry does
    // not reuse their slots.
    for (std::uint32_t i = 1; i < dir_.size(); ++i)
        if (dir_[i].type != 0 && !seen[i])
            leftOut_.push_back(pathOf(i));
    return checkChains();
}

// Climbs the owners and stops before the root, whose name is left out: "c" in "b" in "a" gives
// "a/b/c". An entry that was never reached has no owner and gives its bare name.
std::string Image::pathOf(std::uint32_t index) const {
    std::string path = fromElementName(dir_[index].name);
    for (std::uint32_t s = index < owner_.size() ? owner_[index] : NOSTREAM;
         s != NOSTREAM && s != 0 && s < owner_.size(); s = owner_[s])
        path = fromElementName(dir_[s].name) + "/" + path;
    return path;
}

HResult Image::checkChains() {
    // Each sector belongs to one table or one stream. The tables' own sectors must not meet;
    // a stream whose chain is broken, or meets a table or a stream before it, is left out (its
    // sectors stay taken until the file is copied clean).
    std::vector<bool> taken(fileSectors_, false);
    // Claims sectors one after another and fails at the first that is out of range or already
    // claimed. Marks made before a failure remain, which does no harm here because each failure
    // refuses the file.
    auto takeAll = [&](const std::vector<std::uint32_t>& sectors) {
        for (const std::uint32_t s : sectors) {
            if (s >= taken.size() || taken[s])
                return false;
            taken[s] = true;
        }
        return true;
    };
    if (!takeAll(difat_) || !takeAll(difatSectors_) || !takeAll(dirChain_) ||
        !takeAll(miniFatChain_))
        return STG_E_DOCFILECORRUPT;
    std::vector<std::uint32_t> container;
    // The root entry's chain is the container that holds the bytes of all mini sectors. A broken
    // container would affect every small stream, so the file is refused instead of dropping one
    // entry.
    if (dir_[0].size > 0) {
        if (walk(fat_, dir_[0].start, fileSectors_, &container) != S_OK ||
            container.size() < (dir_[0].size + sectorSize_ - 1) / sectorSize_ ||
            !takeAll(container))
            return STG_E_DOCFILECORRUPT;
    }
    std::vector<bool> miniTaken(miniFat_.size(), false);
    // A mini sector must be described by the mini FAT and also lie inside the container: 640
    // container bytes allow 10 mini sectors of 64 bytes, even if the table has 128 entries.
    const std::uint64_t miniCount =
        std::min<std::uint64_t>(miniFat_.size(), dir_[0].size / kMiniSectorSize);
    std::vector<std::uint32_t> dropped;
    std::vector<std::uint32_t> chain;
    for (std::uint32_t i = 1; i < dir_.size(); ++i) {
        const DirEntry& e = dir_[i];
        // Empty streams own no sectors, so their start value is not looked at.
        if (e.type != STGTY_STREAM || owner_[i] == NOSTREAM || e.size == 0)
            continue;
        const bool mini = isMini(e);
        const std::vector<std::uint32_t>& table = mini ? miniFat_ : fat_;
        const std::uint64_t unit = mini ? kMiniSectorSize : sectorSize_;
        std::vector<bool>& marks = mini ? miniTaken : taken;
        const auto limit = static_cast<std::uint32_t>(mini ? miniCount : fileSectors_);
        // The size is rounded up to whole units: 5000 bytes in 512-byte sectors need 10. A longer
        // chain is accepted.
        bool good = walk(table, e.start, limit, &chain) == S_OK &&
                    chain.size() >= (e.size + unit - 1) / unit;
        // The whole chain is tested before a sector of it is marked, so a dropped stream claims
        // nothing and cannot cause later streams to be dropped as well.
        for (std::size_t k = 0; good && k < chain.size(); ++k)
            good = chain[k] < marks.size() && !marks[chain[k]];
        if (!good) {
            dropped.push_back(i);
            continue;
        }
        for (const std::uint32_t s : chain)
            marks[s] = true;
    }
    // Only the tree link goes. The entry keeps its type and its sectors keep their FAT values, so
    // neither is handed out again.
    for (const std::uint32_t i : dropped) {
        leftOut_.push_back(pathOf(i));
        if (const HResult hr = unlink(owner_[i], i); hr != S_OK)
            return hr;
    }
    // The repair is written with the first commit that changes something: opening a file
    // writes nothing.
    repairedDir_.insert(dirtyDir_.begin(), dirtyDir_.end());
    dirtyDir_.clear();
    return S_OK;
}

// --- creating -----------------------------------------------------------------------------

HResult Image::create(std::unique_ptr<FileIo> io, std::shared_ptr<Image>* out) {
    // Builds the smallest file by hand: sector 0 is the FAT, which describes itself, and sector 1
    // is the directory with the root entry.
    std::shared_ptr<Image> image(new Image(std::move(io)));
    image->writable_ = true;
    image->fat_.assign(image->perSector(), FREESECT);
    image->fat_[0] = FATSECT;
    image->fat_[1] = ENDOFCHAIN;
    image->difat_ = {0};
    image->dirChain_ = {1};
    image->dir_.resize(image->sectorSize_ / kEntrySize);
    image->parent_.assign(image->dir_.size(), NOSTREAM);
    DirEntry& root = image->dir_[0];
    root.name = u"Root Entry";
    root.type = STGTY_ROOT;
    image->fileSectors_ = 2;
    image->freeHint_ = 2;
    // The dirty sets hold positions within a table and not sector numbers: this 0 is the first FAT
    // sector, the next one the first directory sector.
    image->dirtyFat_.insert(0);
    image->dirtyDir_.insert(0);
    image->dirtyHeader_ = true;
    if (const HResult hr = image->flush(); hr != S_OK) {
        // Set whatever the rollback inside flush achieved, so that ~Image does not try to write
        // the new file again.
        image->failed_ = true;
        return hr;
    }
    *out = std::move(image);
    return S_OK;
}

// Commits what is left when the image goes. The result is lost here, so a caller that has to know
// whether the commit worked must call flush first.
Image::~Image() {
    if (writable_ && !failed_)
        flush();
}

// --- tables -------------------------------------------------------------------------------

void Image::touchEntry(std::uint32_t index) {
    // Marks a position in dirChain_: with 512-byte sectors and 128-byte entries, entry 9 is in the
    // directory sector at position 2.
    dirtyDir_.insert(index / (sectorSize_ / kEntrySize));
}

// Brings the held marks in line with the FAT just read or just committed. The full form looks at
// the whole table; the short form trusts changed_, which setFat has filled since the last call.
void Image::holdCommitted(bool all) {
    if (all) {
        held_.assign(fat_.size(), false);
        for (std::size_t i = 0; i < fat_.size(); ++i)
            held_[i] = fat_[i] != FREESECT;
        changed_.clear();
        return;
    }
    held_.resize(fat_.size(), false);
    for (const std::uint32_t s : changed_) {
        held_[s] = fat_[s] != FREESECT;
        if (!held_[s])
            freeHint_ = std::min(freeHint_, s);  // freed by the commit: free from now on
    }
    changed_.clear();
}

// Changes to a loaded FAT must go through here: changed_ feeds holdCommitted, the dirty mark gets
// the sector written, and the hint keeps allocSector from missing a freed sector. Writing to fat_
// directly would skip all three.
void Image::setFat(std::uint32_t sector, std::uint32_t value) {
    if (fat_[sector] != value)
        changed_.push_back(sector);
    fat_[sector] = value;
    dirtyFat_.insert(sector / perSector());
    if (value == FREESECT && sector < freeHint_)
        freeHint_ = sector;
}

// Mini sectors have no held marks and can be reused at once after being freed: chainIo moves a
// held container sector elsewhere before it writes into it.
void Image::setMiniFat(std::uint32_t mini, std::uint32_t value) {
    miniFat_[mini] = value;
    dirtyMiniFat_.insert(mini / perSector());
    if (value == FREESECT && mini < miniFreeHint_)
        miniFreeHint_ = mini;
}

// Appends one FAT sector, which sits in the first of the sectors it describes: with 128 entries
// per sector and 256 described so far, it becomes sector 256 and covers 256 to 383.
HResult Image::addFatSector() {
    const auto s = static_cast<std::uint32_t>(fat_.size());
    if (s + perSector() > MAXREGSECT)
        return STG_E_MEDIUMFULL;
    // The table must grow first, since setFat writes to the entry of the new sector itself.
    fat_.resize(fat_.size() + perSector(), FREESECT);
    difat_.push_back(s);
    setFat(s, FATSECT);
    fileSectors_ = std::max(fileSectors_, s + 1);
    dirtyHeader_ = true;
    // The header lists 109 FAT sectors and each 512-byte DIFAT sector 127 more, so the 110th FAT
    // sector brings the first DIFAT sector and the 237th the second.
    if (difat_.size() > kHeaderDifat + difatSectors_.size() * (perSector() - 1)) {
        const std::uint32_t d = s + 1;  // free: the new FAT sector covers it
        setFat(d, DIFSECT);
        difatSectors_.push_back(d);
        fileSectors_ = std::max(fileSectors_, d + 1);
        if (difatSectors_.size() > 1)  // its link to the new one
            dirtyDifat_.insert(static_cast<std::uint32_t>(difatSectors_.size() - 2));
    }
    // The DIFAT sector that lists the new FAT sector changes too: for the 237th, (237 - 1 - 109) /
    // 127 = 1, the second one.
    if (difat_.size() > kHeaderDifat)
        dirtyDifat_.insert(
            static_cast<std::uint32_t>((difat_.size() - 1 - kHeaderDifat) / (perSector() - 1)));
    return S_OK;
}

// Finds the lowest free sector from the hint on, or extends the FAT and searches again. The sector
// comes back already marked as the end of a chain, so the caller must link it or set it free.
HResult Image::allocSector(std::uint32_t* sector) {
    for (;;) {
        for (std::uint32_t i = freeHint_; i < fat_.size(); ++i) {
            // A sector freed since the last commit is still held and is passed over, since the
            // file on the medium uses it. The hint moves past it; holdCommitted lowers the hint
            // again after the commit.
            if (fat_[i] == FREESECT && !held(i)) {
                setFat(i, ENDOFCHAIN);
                freeHint_ = i + 1;
                // fileSectors_ limits the chain walks, so it has to follow when a sector past the
                // present end is taken.
                fileSectors_ = std::max(fileSectors_, i + 1);
                *sector = i;
                return S_OK;
            }
        }
        freeHint_ = static_cast<std::uint32_t>(fat_.size());
        if (const HResult hr = addFatSector(); hr != S_OK)
            return hr;
    }
}

// Extends the container until it has the given number of bytes, and never shrinks it.
HResult Image::growMiniContainer(std::uint64_t bytes) {
    DirEntry& root = dir_[0];
    if (root.size >= bytes)
        return S_OK;
    const std::vector<std::uint32_t>* chain = nullptr;
    // Called for its effect on the cache: resizeChain works on the cached chain and would take a
    // missing one for empty.
    if (const HResult hr = chainOf(0, &chain); hr != S_OK)
        return hr;
    if (const HResult hr = resizeChain(0, false, bytes); hr != S_OK)
        return hr;
    root.size = bytes;
    touchEntry(0);
    return S_OK;
}

// Finds a free mini sector, adding a sector to the mini FAT when there is none, and makes sure
// that the container reaches far enough to hold its bytes.
HResult Image::allocMini(std::uint32_t* mini) {
    std::uint32_t found = NOSTREAM;
    for (std::uint32_t i = miniFreeHint_; i < miniFat_.size(); ++i)
        if (miniFat_[i] == FREESECT) {
            found = i;
            break;
        }
    if (found == NOSTREAM) {
        std::uint32_t s = 0;
        if (const HResult hr = allocSector(&s); hr != S_OK)
            return hr;
        // The mini FAT is itself a chain in the FAT; its first sector and its length are in the
        // header, which therefore becomes dirty as well.
        if (!miniFatChain_.empty())
            setFat(miniFatChain_.back(), s);
        miniFatChain_.push_back(s);
        found = static_cast<std::uint32_t>(miniFat_.size());
        miniFat_.resize(miniFat_.size() + perSector(), FREESECT);
        dirtyMiniFat_.insert(static_cast<std::uint32_t>(miniFatChain_.size() - 1));
        dirtyHeader_ = true;
    }
    // Mini sector 9 needs (9 + 1) * 64 = 640 container bytes. It is marked as used only after the
    // container has grown.
    if (const HResult hr =
            growMiniContainer((static_cast<std::uint64_t>(found) + 1) * kMiniSectorSize);
        hr != S_OK)
        return hr;
    setMiniFat(found, ENDOFCHAIN);
    miniFreeHint_ = found + 1;
    *mini = found;
    return S_OK;
}

// Frees a chain directly from the table, without the chain cache, and tolerates damage: it ends at
// a mark or an index outside the table, and leaves FAT and DIFAT sectors alone.
void Image::freeChain(std::uint32_t start, bool mini) {
    std::vector<std::uint32_t>& table = mini ? miniFat_ : fat_;
    std::uint32_t s = start;
    for (std::size_t guard = 0; s < table.size() && guard < table.size(); ++guard) {
        // The link must be read before the entry is overwritten with the free mark.
        const std::uint32_t next = table[s];
        if (next == FREESECT || next == FATSECT || next == DIFSECT)
            break;
        if (mini)
            setMiniFat(s, FREESECT);
        else
            setFat(s, FREESECT);
        s = next;
    }
}

// Gives the list of sectors of an entry, walked once and then cached by index. The pointer leads
// into the cache, so a caller holding it sees sectors that moveStreamSector replaces. An empty
// stream has an empty list.
HResult Image::chainOf(std::uint32_t index, const std::vector<std::uint32_t>** out) {
    if (auto found = chains_.find(index); found != chains_.end()) {
        *out = &found->second;
        return S_OK;
    }
    const DirEntry& e = dir_[index];
    std::vector<std::uint32_t> chain;
    if (e.size > 0) {
        const bool mini = isMini(e);
        const std::vector<std::uint32_t>& table = mini ? miniFat_ : fat_;
        const std::uint32_t limit = mini ? static_cast<std::uint32_t>(table.size()) : fileSectors_;
        if (const HResult hr = walk(table, e.start, limit, &chain); hr != S_OK)
            return hr;
        const std::uint64_t unit = mini ? kMiniSectorSize : sectorSize_;
        // A chain shorter than the size demands is refused here, before reads or writes run off
        // its end.
        if (chain.size() < (e.size + unit - 1) / unit)
            return STG_E_DOCFILECORRUPT;
    }
    *out = &(chains_[index] = std::move(chain));
    return S_OK;
}

// Makes the cached chain and the table fit the number of bytes, rounded up to whole units. It sets
// the entry's start but not its size, which stays with the caller, and new sectors keep their old
// contents.
HResult Image::resizeChain(std::uint32_t index, bool mini, std::uint64_t bytes) {
    // Creates an empty list for an index not yet cached, so chainOf has to run before this for an
    // entry that has sectors.
    std::vector<std::uint32_t>& chain = chains_[index];
    DirEntry& e = dir_[index];
    const std::uint64_t unit = mini ? kMiniSectorSize : sectorSize_;
    const std::uint64_t need = (bytes + unit - 1) / unit;
    if (need < chain.size()) {
        // The tail is freed first, and then the new last sector gets the end mark in place of its
        // link to a freed one.
        for (std::size_t i = need; i < chain.size(); ++i)
            mini ? setMiniFat(chain[i], FREESECT) : setFat(chain[i], FREESECT);
        chain.resize(need);
        if (chain.empty())
            e.start = ENDOFCHAIN;
        else
            mini ? setMiniFat(chain.back(), ENDOFCHAIN) : setFat(chain.back(), ENDOFCHAIN);
        touchEntry(index);
    }
    while (chain.size() < need) {
        std::uint32_t s = 0;
        // Each new sector is linked as soon as it is allocated. On an error the chain stays at the
        // length reached, and undoing it is left to the rollback further up.
        if (const HResult hr = mini ? allocMini(&s) : allocSector(&s); hr != S_OK)
            return hr;
        if (chain.empty()) {
            e.start = s;
            touchEntry(index);
        } else {
            mini ? setMiniFat(chain.back(), s) : setFat(chain.back(), s);
        }
        chain.push_back(s);
    }
    return S_OK;
}

// Hands out a free slot, growing the directory when none is left. The search starts at 1 because
// slot 0 is the root.
HResult Image::newDirEntry(std::uint32_t* index) {
    for (std::uint32_t i = std::max<std::uint32_t>(dirFreeHint_, 1); i < dir_.size(); ++i)
        if (dir_[i].type == 0 && parent_[i] == NOSTREAM) {
            *index = dirFreeHint_ = i;
            return S_OK;
        }
    dirFreeHint_ = static_cast<std::uint32_t>(dir_.size());
    // The directory grows by room for 32 entries at a time: in a growing file its sectors then
    // lie side by side, and entries made one after another are written in one call.
    const std::uint32_t perDirSector = sectorSize_ / kEntrySize;
    // With 4 entries in a 512-byte sector this adds 8 sectors; a 4096-byte sector holds 32
    // entries, so one is enough.
    const std::uint32_t grow = std::max<std::uint32_t>(1, kDirGrowth / perDirSector);
    *index = static_cast<std::uint32_t>(dir_.size());
    for (std::uint32_t k = 0; k < grow; ++k) {
        std::uint32_t s = 0;
        if (const HResult hr = allocSector(&s); hr != S_OK) {
            if (k > 0)
                break;  // fewer entries still serve
            return hr;
        }
        setFat(dirChain_.back(), s);
        dirChain_.push_back(s);
        const auto first = static_cast<std::uint32_t>(dir_.size());
        dir_.resize(dir_.size() + perDirSector);
        parent_.resize(dir_.size(), NOSTREAM);
        // New sectors are dirty even while their slots are free, because free entries must be
        // written with NOSTREAM links.
        touchEntry(first);
    }
    dirtyHeader_ = true;
    return S_OK;
}

// --- stream bytes -------------------------------------------------------------------------

std::uint64_t Image::maxStreamSize() const {
    // 2 GB for version 3, whose sizes loadTables cuts to 32 bits, and 16 TB for version 4.
    return major_ == 3 ? 0x80000000ull : (1ull << 44);
}

// Replaces sector k of a chain by a new one, leaving the old sector's bytes untouched for the
// committed file. With keep set the old bytes are copied; without it the caller is about to
// overwrite the whole sector.
HResult Image::moveStreamSector(std::uint32_t owner, std::size_t k, bool keep) {
    std::vector<std::uint32_t>& chain = chains_[owner];
    const std::uint32_t old = chain[k];
    std::uint32_t s = 0;
    if (const HResult hr = allocSector(&s); hr != S_OK)
        return hr;
    if (keep) {
        std::vector<unsigned char> bytes(sectorSize_);
        HResult hr = readSector(old, bytes.data());
        if (hr == S_OK && !io_->writeAt(sectorOffset(s), bytes.data(), bytes.size()))
            hr = STG_E_WRITEFAULT;
        if (hr != S_OK) {
            // The new sector is given back and the chain is still as it was.
            setFat(s, FREESECT);
            return hr;
        }
    }
    // The new sector takes over the old one's link before the old one is freed, or the rest of the
    // chain would be lost.
    setFat(s, fat_[old]);
    setFat(old, FREESECT);
    // Whatever pointed to the old sector must now name the new one: the directory entry for the
    // first sector, the sector before it for the others.
    if (k == 0) {
        dir_[owner].start = s;
        touchEntry(owner);
    } else {
        setFat(chain[k - 1], s);
    }
    chain[k] = s;
    return S_OK;
}

// Reads or writes a byte range of a chain of ordinary sectors. For a write, chain must be the
// owner's cached list itself and not a copy: moveStreamSector changes that list, and the loop
// further down then finds the new sectors in it.
HResult Image::chainIo(std::uint32_t owner, const std::vector<std::uint32_t>& chain,
                       std::uint64_t pos, void* buffer, std::uint64_t n, bool write) {
    if (write && n > 0) {
        // Sectors the committed file uses are written elsewhere (their other bytes along).
        const std::uint64_t last = std::min<std::uint64_t>((pos + n - 1) / sectorSize_,
                                                           chain.empty() ? 0 : chain.size() - 1);
        for (std::uint64_t k = pos / sectorSize_; k < chain.size() && k <= last; ++k) {
            if (!held(chain[k]))
                continue;
            // With 512-byte sectors, 1000 bytes from position 100 touch sectors 0 to 2; only
            // sector 1 is covered whole and needs no copy of its old bytes.
            const bool whole = pos <= k * sectorSize_ && pos + n >= (k + 1) * sectorSize_;
            if (const HResult hr = moveStreamSector(owner, k, !whole); hr != S_OK)
                return hr;
        }
    }
    auto* p = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        const std::uint64_t k = pos / sectorSize_;
        const std::uint64_t offset = pos % sectorSize_;
        if (k >= chain.size())
            return STG_E_DOCFILECORRUPT;
        // Runs of consecutive sectors go in one call.
        std::uint64_t run = 1;
        // Chain 7, 8, 9, 20 with 2048 bytes wanted from the start: the first call takes three
        // sectors (1536 bytes), the second takes 512 bytes from sector 20.
        while (k + run < chain.size() && chain[k + run] == chain[k + run - 1] + 1 &&
               run * sectorSize_ - offset < n)
            ++run;
        const std::uint64_t piece = std::min<std::uint64_t>(n, run * sectorSize_ - offset);
        const std::uint64_t at = sectorOffset(chain[k]) + offset;
        if (write) {
            // A write that ends the file inside a sector fills that sector with zeros in the
            // same call (the bytes past the file's end read as zeros anyway), so the file keeps
            // whole sectors without being resized on flush.
            static const std::vector<unsigned char> zeros(4096, 0);
            const std::uint64_t tail = (at + piece) % sectorSize_;
            // The padding is less than one sector, and sectors have at most 4096 bytes, so the
            // zeros above are enough.
            const std::size_t pad =
                tail != 0 && at + piece >= io_->length() ? sectorSize_ - tail : 0;
            const FileIo::Piece pieces[2] = {{p, piece}, {zeros.data(), pad}};
            if (!io_->writeGather(at, pieces, 2))
                return STG_E_WRITEFAULT;
        } else {
            std::size_t got = 0;
            if (!io_->readAt(at, p, piece, &got))
                return STG_E_READFAULT;
            // Sectors allocated but not yet written may lie past the file's end; their bytes read
            // as zero.
            std::memset(p + got, 0, piece - got);
        }
        p += piece;
        pos += piece;
        n -= piece;
    }
    return S_OK;
}

// Maps a position twice: first to a mini sector, then to a place in the root's container, where
// chainIo does the transfer. If chain[1] is 5, position 70 is byte 6 of that mini sector and byte
// 5 * 64 + 6 = 326 of the container.
HResult Image::miniIo(const std::vector<std::uint32_t>& chain, std::uint64_t pos, void* buffer,
                      std::uint64_t n, bool write) {
    const std::vector<std::uint32_t>* container = nullptr;
    if (const HResult hr = chainOf(0, &container); hr != S_OK)
        return hr;
    const std::uint64_t containerSize = dir_[0].size;
    auto* p = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        const std::uint64_t k = pos / kMiniSectorSize;
        const std::uint64_t offset = pos % kMiniSectorSize;
        if (k >= chain.size())
            return STG_E_DOCFILECORRUPT;
        std::uint64_t run = 1;
        while (k + run < chain.size() && chain[k + run] == chain[k + run - 1] + 1 &&
               run * kMiniSectorSize - offset < n)
            ++run;
        const std::uint64_t piece = std::min<std::uint64_t>(n, run * kMiniSectorSize - offset);
        const std::uint64_t at = static_cast<std::uint64_t>(chain[k]) * kMiniSectorSize + offset;
        // The mini FAT may describe more mini sectors than the container holds, so the end is
        // checked before each transfer.
        if (at + piece > containerSize)
            return STG_E_DOCFILECORRUPT;
        if (const HResult hr = chainIo(0, *container, at, p, piece, write); hr != S_OK)
            return hr;
        p += piece;
        pos += piece;
        n -= piece;
    }
    return S_OK;
}

// Picks the table by the entry's present size, so resize must have set the new size before it
// writes through here.
HResult Image::streamIo(std::uint32_t index, std::uint64_t pos, void* buffer, std::uint64_t n,
                        bool write) {
    const std::vector<std::uint32_t>* chain = nullptr;
    if (const HResult hr = chainOf(index, &chain); hr != S_OK)
        return hr;
    return isMini(dir_[index]) ? miniIo(*chain, pos, buffer, n, write)
                               : chainIo(index, *chain, pos, buffer, n, write);
}

HResult Image::readStream(std::uint32_t index, std::uint64_t pos, void* buffer, std::uint32_t n,
                          std::uint32_t* got) {
    *got = 0;
    const std::uint64_t size = dir_[index].size;
    // Reading at or past the end is no error: the answer is S_OK with 0 bytes.
    if (pos >= size || n == 0)
        return S_OK;
    // Cut to what the stream has left: 50 bytes asked at position 90 of a 100-byte stream give 10.
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, size - pos));
    if (const HResult hr = streamIo(index, pos, buffer, count, false); hr != S_OK)
        return hr;
    *got = count;
    return S_OK;
}

// Writes zeros in pieces of at most 65536 bytes. The cast drops const only to fit the shared
// buffer parameter; with write set the buffer is just read from.
HResult Image::zeroRange(std::uint32_t index, std::uint64_t from, std::uint64_t to) {
    static const std::vector<unsigned char> zeros(65536, 0);
    while (from < to) {
        const std::uint64_t piece = std::min<std::uint64_t>(to - from, zeros.size());
        if (const HResult hr =
                streamIo(index, from, const_cast<unsigned char*>(zeros.data()), piece, true);
            hr != S_OK)
            return hr;
        from += piece;
    }
    return S_OK;
}

HResult Image::writeStream(std::uint32_t index, std::uint64_t pos, const void* data,
                           std::uint32_t n) {
    if (n == 0)
        return S_OK;
    const std::uint64_t end = pos + n;
    if (end > maxStreamSize())
        return STG_E_MEDIUMFULL;
    // Grows first and has only the gap zeroed: a stream of 100 bytes written at 300 with 50 bytes
    // becomes 350 long, bytes 100 to 299 are zeroed and the caller's data follows.
    HResult hr = end > dir_[index].size ? resize(index, end, pos) : S_OK;
    if (hr == S_OK)
        hr = streamIo(index, pos, const_cast<void*>(data), n, true);
    return dropIfFailed(hr);
}

HResult Image::resizeStream(std::uint32_t index, std::uint64_t size) {
    if (size > maxStreamSize())
        return STG_E_MEDIUMFULL;  // refused before anything changed
    // Passing the size twice has the whole added range zeroed, since no data of the caller
    // follows.
    return dropIfFailed(resize(index, size, size));
}

// After a write error or a full medium the tables in memory may be half changed, so everything
// since the last commit is dropped, including earlier successful changes to other streams. Other
// errors pass through without a rollback.
HResult Image::dropIfFailed(HResult hr) {
    if (hr == STG_E_WRITEFAULT || hr == STG_E_MEDIUMFULL)
        rollback();
    return hr;
}

HResult Image::resize(std::uint32_t index, std::uint64_t size, std::uint64_t zeroUpTo) {
    DirEntry& e = dir_[index];
    const std::uint64_t old = e.size;
    if (size == old)
        return S_OK;
    if (size > maxStreamSize())
        return STG_E_MEDIUMFULL;
    const std::vector<std::uint32_t>* chain = nullptr;
    // Loads the chain into the cache, where resizeChain expects it.
    if (const HResult hr = chainOf(index, &chain); hr != S_OK)
        return hr;
    const bool wasMini = isMini(e);
    const bool willMini = size < kMiniCutoff;
    if (wasMini == willMini) {
        if (const HResult hr = resizeChain(index, wasMini, size); hr != S_OK)
            return hr;
        e.size = size;
        touchEntry(index);
    } else {
        // Across the cut-off: the kept bytes (fewer than 4096) move to the other table.
        std::vector<unsigned char> kept(std::min(old, size));
        // The kept bytes must be read before the old chain is given up. Growing from 4000 to 5000
        // bytes frees 63 mini sectors and takes 10 sectors of 512 bytes.
        if (!kept.empty())
            if (const HResult hr = streamIo(index, 0, kept.data(), kept.size(), false); hr != S_OK)
                return hr;
        if (const HResult hr = resizeChain(index, wasMini, 0); hr != S_OK)
            return hr;
        // Set between the two calls: the old chain is already empty, and streamIo will choose the
        // new table by this size when the kept bytes are written back.
        e.size = size;
        if (const HResult hr = resizeChain(index, willMini, size); hr != S_OK)
            return hr;
        touchEntry(index);
        if (!kept.empty())
            if (const HResult hr = streamIo(index, 0, kept.data(), kept.size(), true); hr != S_OK)
                return hr;
    }
    // Reused sectors hold old bytes: a stream grows with zero bytes (up to where the caller
    // writes its own).
    return zeroUpTo > old ? zeroRange(index, old, std::min(size, zeroUpTo)) : S_OK;
}

// --- directory ----------------------------------------------------------------------------

void Image::collect(std::uint32_t node, std::vector<std::uint32_t>* out) {
    // Lists a tree from left to right, which is name order in a sorted tree, and appends to what
    // the list already holds. An explicit stack takes the place of recursion, and the guard ends
    // the walk even if the links run in circles.
    std::vector<std::uint32_t> stack;
    std::uint32_t n = node;
    std::size_t guard = 0;
    while ((n != NOSTREAM || !stack.empty()) && guard++ < 2 * dir_.size() + 2) {
        while (n != NOSTREAM && n < dir_.size() && stack.size() <= dir_.size()) {
            stack.push_back(n);
            n = dir_[n].left;
        }
        if (stack.empty())
            break;
        n = stack.back();
        stack.pop_back();
        out->push_back(n);
        n = dir_[n].right;
    }
}

// Looks a name up in one storage and answers NOSTREAM when it is not there.
std::uint32_t Image::find(std::uint32_t storage, const std::u16string& name) {
    // In an unsorted tree a descent could turn away from the name, so all entries are compared.
    if (unsortedTrees_.count(storage)) {
        std::vector<std::uint32_t> all;
        collect(dir_[storage].child, &all);
        for (const std::uint32_t n : all)
            if (compareNames(name, dir_[n].name) == 0)
                return n;
        return NOSTREAM;
    }
    std::uint32_t n = dir_[storage].child;
    // A descent cannot visit more nodes than there are entries; the guard ends it if the links
    // form a loop.
    for (std::size_t guard = 0; n != NOSTREAM && guard < dir_.size(); ++guard) {
        const int c = compareNames(name, dir_[n].name);
        if (c == 0)
            return n;
        n = c < 0 ? dir_[n].left : dir_[n].right;
    }
    return NOSTREAM;
}

// Appends the entries of a storage in name order. Only the added part is sorted, and only while
// the tree itself is not yet in order.
HResult Image::children(std::uint32_t storage, std::vector<std::uint32_t>* out) {
    const std::size_t first = out->size();
    collect(dir_[storage].child, out);
    if (unsortedTrees_.count(storage))
        std::stable_sort(out->begin() + static_cast<std::ptrdiff_t>(first), out->end(),
                         [&](std::uint32_t a, std::uint32_t b) {
                             return compareNames(dir_[a].name, dir_[b].name) < 0;
                         });
    return S_OK;
}

// True when inner is outer itself or lies at any depth below it.
bool Image::isWithin(std::uint32_t inner, std::uint32_t outer) {
    std::vector<std::uint32_t> storages{outer};
    while (!storages.empty()) {
        const std::uint32_t s = storages.back();
        storages.pop_back();
        if (s == inner)
            return true;
        // Streams have no tree below them, so their child link is not followed.
        if (dir_[s].type == STGTY_STREAM)
            continue;
        std::vector<std::uint32_t> kids;
        collect(dir_[s].child, &kids);
        storages.insert(storages.end(), kids.begin(), kids.end());
    }
    return false;
}

// Creates an entry and hangs it into the storage's tree. The name must be new to the storage:
// nothing here looks for an equal one, and link would put it to the right of the other.
HResult Image::addEntry(std::uint32_t storage, const std::u16string& name, int type,
                        std::uint32_t* index) {
    if (const HResult hr = ensureTree(storage); hr != S_OK)
        return hr;
    std::uint32_t i = 0;
    if (const HResult hr = newDirEntry(&i); hr != S_OK)
        return hr;
    // The reference is taken only now, because newDirEntry may enlarge dir_ and move its entries.
    DirEntry& e = dir_[i];
    e = DirEntry();
    // The name has to be in place before link runs, which finds the position by comparing names.
    e.name = name;
    e.type = static_cast<std::uint8_t>(type);
    touchEntry(i);
    // Remembers entries made since the last commit, since a rollback takes their slots away again.
    born_.insert(i);
    if (const HResult hr = link(storage, i); hr != S_OK)
        return hr;
    *index = i;
    return S_OK;
}

// Takes the entry out of its tree, then clears it and everything below. The trees further down
// need no rebalancing, because they vanish as a whole.
HResult Image::removeEntry(std::uint32_t storage, std::uint32_t index) {
    if (const HResult hr = unlink(storage, index); hr != S_OK)
        return hr;
    std::vector<std::uint32_t> doomed{index};
    while (!doomed.empty()) {
        const std::uint32_t n = doomed.back();
        doomed.pop_back();
        DirEntry& e = dir_[n];
        if (e.type == STGTY_STORAGE) {
            // The children are listed before the entry is reset, which would lose the link to
            // them.
            collect(e.child, &doomed);
        } else if (e.size > 0) {
            freeChain(e.start, isMini(e));
        }
        // The slot may soon belong to another entry, so a chain or tree mark left under this index
        // would be applied to the wrong one.
        dropChain(n);
        checkedTrees_.erase(n);
        unsortedTrees_.erase(n);
        e = DirEntry();
        parent_[n] = NOSTREAM;
        dirFreeHint_ = std::min(dirFreeHint_, n);
        touchEntry(n);
    }
    return S_OK;
}

// Inserts at the empty link that a name search ends at. The new node is red, which leaves the
// black count of each path alone; insertFixup then only has to mend a red node under a red parent.
HResult Image::link(std::uint32_t storage, std::uint32_t z) {
    if (const HResult hr = ensureTree(storage); hr != S_OK)
        return hr;
    std::uint32_t y = NOSTREAM;
    std::uint32_t x = rootOf(storage);
    bool leftSide = false;
    while (x != NOSTREAM) {
        y = x;
        leftSide = compareNames(dir_[z].name, dir_[x].name) < 0;
        x = leftSide ? dir_[x].left : dir_[x].right;
    }
    parent_[z] = y;
    dir_[z].left = dir_[z].right = NOSTREAM;
    dir_[z].color = kRed;
    touchEntry(z);
    if (y == NOSTREAM) {
        rootOf(storage) = z;
        touchEntry(storage);
    } else {
        (leftSide ? dir_[y].left : dir_[y].right) = z;
        touchEntry(y);
    }
    insertFixup(storage, z);
    return S_OK;
}

// Takes a node out by changing links and never by copying entries, since caches and open elements
// refer to entries by index. z keeps its child link, so a storage taken out still has its
// contents.
HResult Image::unlink(std::uint32_t storage, std::uint32_t z) {
    if (const HResult hr = ensureTree(storage); hr != S_OK)
        return hr;
    std::uint32_t y = z;
    std::uint8_t yColor = dir_[y].color;
    std::uint32_t x = NOSTREAM;
    // x may be NOSTREAM, which has no parent_ slot to look up, so the node above it is tracked
    // separately.
    std::uint32_t xParent = NOSTREAM;
    if (dir_[z].left == NOSTREAM) {
        x = dir_[z].right;
        xParent = parent_[z];
        transplant(storage, z, x);
    } else if (dir_[z].right == NOSTREAM) {
        x = dir_[z].left;
        xParent = parent_[z];
        transplant(storage, z, x);
    } else {
        // With two children, z is replaced by its successor, the leftmost node of the right side,
        // which has no left child.
        y = dir_[z].right;
        while (dir_[y].left != NOSTREAM)
            y = dir_[y].left;
        yColor = dir_[y].color;
        x = dir_[y].right;
        if (parent_[y] == z) {
            // The successor moves up with its right side still attached, so x stays directly below
            // it.
            xParent = y;
        } else {
            xParent = parent_[y];
            transplant(storage, y, x);
            dir_[y].right = dir_[z].right;
            parent_[dir_[y].right] = y;
        }
        transplant(storage, z, y);
        dir_[y].left = dir_[z].left;
        parent_[dir_[y].left] = y;
        // y takes over z's colour, so a black node can be missing only at the place y came from;
        // yColor tells whether it is.
        dir_[y].color = dir_[z].color;
        touchEntry(y);
    }
    if (yColor == kBlack)
        eraseFixup(storage, x, xParent);
    dir_[z].left = dir_[z].right = NOSTREAM;
    parent_[z] = NOSTREAM;
    touchEntry(z);
    return S_OK;
}

// Puts v, which may be NOSTREAM, in u's place below u's parent or at the top of the storage. The
// children of both nodes are left to the caller.
void Image::transplant(std::uint32_t storage, std::uint32_t u, std::uint32_t v) {
    const std::uint32_t p = parent_[u];
    if (p == NOSTREAM) {
        rootOf(storage) = v;
        touchEntry(storage);
    } else {
        (dir_[p].left == u ? dir_[p].left : dir_[p].right) = v;
        touchEntry(p);
    }
    if (v != NOSTREAM)
        parent_[v] = p;
}

// Serves both directions: with toLeft the right child y rises and x becomes its left child. The
// child that is to rise must exist. Name order is kept, as y's inner side moves over to x.
void Image::rotate(std::uint32_t storage, std::uint32_t x, bool toLeft) {
    auto rising = [toLeft](DirEntry& e) -> std::uint32_t& { return toLeft ? e.right : e.left; };
    auto sinking = [toLeft](DirEntry& e) -> std::uint32_t& { return toLeft ? e.left : e.right; };
    const std::uint32_t y = rising(dir_[x]);
    rising(dir_[x]) = sinking(dir_[y]);
    if (sinking(dir_[y]) != NOSTREAM)
        parent_[sinking(dir_[y])] = x;
    // Must run before parent_[x] changes, because transplant finds the place above through it.
    transplant(storage, x, y);
    sinking(dir_[y]) = x;
    parent_[x] = y;
    touchEntry(x);
    touchEntry(y);
}

// Repairs a red node under a red parent, moving up until the rules hold again.
void Image::insertFixup(std::uint32_t storage, std::uint32_t z) {
    while (parent_[z] != NOSTREAM && colorOf(parent_[z]) == kRed) {
        std::uint32_t p = parent_[z];
        const std::uint32_t g = parent_[p];
        if (g == NOSTREAM)
            break;
        const bool onLeft = dir_[g].left == p;
        const std::uint32_t uncle = onLeft ? dir_[g].right : dir_[g].left;
        // With a red uncle, recolouring is enough at this level: the black counts stay equal, but
        // the grandparent is now red and may clash with its own parent.
        if (colorOf(uncle) == kRed) {
            dir_[p].color = kBlack;
            dir_[uncle].color = kBlack;
            dir_[g].color = kRed;
            touchEntry(p);
            touchEntry(uncle);
            touchEntry(g);
            z = g;
            continue;
        }
        // A node on the inner side is first turned to the outer side, so the one rotation below
        // settles the case and the loop ends.
        if (z == (onLeft ? dir_[p].right : dir_[p].left)) {
            z = p;
            rotate(storage, z, onLeft);
            p = parent_[z];
        }
        dir_[p].color = kBlack;
        dir_[g].color = kRed;
        touchEntry(p);
        touchEntry(g);
        rotate(storage, g, !onLeft);
    }
    const std::uint32_t root = rootOf(storage);
    // Blackening the root adds one to every path alike, so the counts stay equal.
    if (root != NOSTREAM && dir_[root].color != kBlack) {
        dir_[root].color = kBlack;
        touchEntry(root);
    }
}

// Called when a black node has left: paths through x are one black node short. Each round either
// mends that by colours and rotations or passes the shortage to the parent.
void Image::eraseFixup(std::uint32_t storage, std::uint32_t x, std::uint32_t xParent) {
    auto paint = [&](std::uint32_t n, std::uint8_t color) {
        if (n != NOSTREAM) {
            dir_[n].color = color;
            touchEntry(n);
        }
    };
    while (x != rootOf(storage) && colorOf(x) == kBlack && xParent != NOSTREAM) {
        // Works for an empty x too: in a valid tree the sibling of a short side is not empty, so
        // only one side can match.
        const bool onLeft = dir_[xParent].left == x;
        std::uint32_t w = onLeft ? dir_[xParent].right : dir_[xParent].left;
        if (w == NOSTREAM)
            break;  // cannot happen in a valid tree
        // A red sibling is rotated upwards, which gives x a black sibling and leads to one of the
        // cases below.
        if (colorOf(w) == kRed) {
            paint(w, kBlack);
            paint(xParent, kRed);
            rotate(storage, xParent, onLeft);
            w = onLeft ? dir_[xParent].right : dir_[xParent].left;
            if (w == NOSTREAM)
                break;
        }
        const std::uint32_t nearChild = onLeft ? dir_[w].left : dir_[w].right;
        const std::uint32_t farChild = onLeft ? dir_[w].right : dir_[w].left;
        if (colorOf(nearChild) == kBlack && colorOf(farChild) == kBlack) {
            // Painting the sibling red makes both sides equally short, so the shortage moves up to
            // the parent. If that is red, the loop ends and the last line paints it black.
            paint(w, kRed);
            x = xParent;
            xParent = parent_[x];
            continue;
        }
        // Only the near child is red: a rotation brings a red node to the far side, where the
        // final step needs it.
        if (colorOf(farChild) == kBlack) {
            paint(nearChild, kBlack);
            paint(w, kRed);
            rotate(storage, w, !onLeft);
            w = onLeft ? dir_[xParent].right : dir_[xParent].left;
        }
        paint(w, dir_[xParent].color);
        paint(xParent, kBlack);
        paint(onLeft ? dir_[w].right : dir_[w].left, kBlack);
        rotate(storage, xParent, onLeft);
        // The tree is mended; setting x to the root ends the loop.
        x = rootOf(storage);
        xParent = NOSTREAM;
    }
    paint(x, kBlack);
}

// Checks colours and black counts of a tree from the file. Name order is not compared again:
// loadTrees has recorded it in unsortedTrees_. An empty tree is valid.
bool Image::treeIsValid(std::uint32_t storage) {
    const std::uint32_t root = rootOf(storage);
    if (root == NOSTREAM)
        return true;
    if (unsortedTrees_.count(storage) || dir_[root].color != kBlack)
        return false;
    std::vector<std::uint32_t> order;
    collect(root, &order);
    // Black heights bottom-up: children come before parents in reverse breadth-first order.
    std::vector<std::uint32_t> bfs{root};
    for (std::size_t i = 0; i < bfs.size(); ++i)
        for (const std::uint32_t c : {dir_[bfs[i]].left, dir_[bfs[i]].right})
            if (c != NOSTREAM)
                bfs.push_back(c);
    if (bfs.size() != order.size())
        return false;
    std::unordered_map<std::uint32_t, int> height;
    // An empty link counts as height 1, so a lone black node has height 2.
    auto heightOf = [&](std::uint32_t n) { return n == NOSTREAM ? 1 : height[n]; };
    for (auto it = bfs.rbegin(); it != bfs.rend(); ++it) {
        const DirEntry& e = dir_[*it];
        // A red node must not have a red child, and the two sides of each node must have equal
        // black heights.
        if (e.color == kRed && (colorOf(e.left) == kRed || colorOf(e.right) == kRed))
            return false;
        const int l = heightOf(e.left);
        if (l != heightOf(e.right))
            return false;
        height[*it] = l + (e.color == kBlack ? 1 : 0);
    }
    return true;
}

// Links the entries of a storage anew as a balanced tree in name order. The entries keep their
// indices; only links and colours change.
void Image::rebuildTree(std::uint32_t storage) {
    std::vector<std::uint32_t> nodes;
    collect(rootOf(storage), &nodes);
    std::stable_sort(nodes.begin(), nodes.end(), [&](std::uint32_t a, std::uint32_t b) {
        return compareNames(dir_[a].name, dir_[b].name) < 0;
    });
    std::vector<int> depth(nodes.size(), 0);
    int deepest = 0;
    // Middle-split build: all empty links end up on the two lowest levels.
    std::function<std::uint32_t(int, int, std::uint32_t, int)> build =
        [&](int lo, int hi, std::uint32_t parent, int level) -> std::uint32_t {
        if (lo > hi)
            return NOSTREAM;
        // Five nodes: the third becomes the root, the first and fourth come below it, and the
        // second and fifth end up on level 2.
        const int mid = lo + (hi - lo) / 2;
        const std::uint32_t n = nodes[mid];
        depth[mid] = level;
        deepest = std::max(deepest, level);
        parent_[n] = parent;
        dir_[n].left = build(lo, mid - 1, n, level + 1);
        dir_[n].right = build(mid + 1, hi, n, level + 1);
        touchEntry(n);
        return n;
    };
    rootOf(storage) = build(0, static_cast<int>(nodes.size()) - 1, NOSTREAM, 0);
    touchEntry(storage);
    // Only the deepest level is red, so each path has the same number of black nodes even if that
    // level is not full. A lone root stays black.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        dir_[nodes[i]].color = (depth[i] == deepest && deepest > 0) ? kRed : kBlack;
    unsortedTrees_.erase(storage);
}

// Must run before a tree is changed, as the fix-ups rely on the red-black rules. The check is made
// once per storage, since link and unlink keep the rules from then on.
HResult Image::ensureTree(std::uint32_t storage) {
    if (checkedTrees_.count(storage))
        return S_OK;
    if (!treeIsValid(storage))
        rebuildTree(storage);
    checkedTrees_.insert(storage);
    return S_OK;
}

// --- writing the tables -------------------------------------------------------------------

HResult Image::flush() {
    // Commits the pending changes. A read-only image has none to write and reports success.
    if (!writable_)
        return S_OK;
    if (failed_)
        return STG_E_WRITEFAULT;
    if (dirtyDir_.empty() && dirtyFat_.empty() && dirtyMiniFat_.empty() && dirtyDifat_.empty() &&
        !dirtyHeader_)
        return S_OK;
    // Repairs made while loading join before moveTables, so that their sectors are moved off held
    // places as well.
    dirtyDir_.insert(repairedDir_.begin(), repairedDir_.end());
    HResult hr = moveTables();
    if (hr == S_OK)
        hr = writeTables();
    // The lists may already name new sectors that the file does not know, so memory is read back
    // from the file.
    if (hr != S_OK)
        rollback();
    return hr;
}

// Gives each dirty table sector that is still held a new place, changing only the tables in
// memory; writeTables does the writing.
HResult Image::moveTables() {
    // Directory and mini FAT sectors are chains of the FAT: a moved one is linked from the one
    // before it, or from the header.
    auto moveChained = [&](std::vector<std::uint32_t>& chain,
                           const std::set<std::uint32_t>& dirty) -> HResult {
        for (const std::uint32_t k : dirty) {
            const std::uint32_t old = chain[k];
            if (!held(old))
                continue;
            std::uint32_t s = 0;
            if (const HResult hr = allocSector(&s); hr != S_OK)
                return hr;
            // Copies the link first and frees the old sector second, as in moveStreamSector.
            setFat(s, fat_[old]);
            setFat(old, FREESECT);
            if (k > 0)
                setFat(chain[k - 1], s);
            else
                dirtyHeader_ = true;
            chain[k] = s;
        }
        return S_OK;
    };
    // Directory and mini FAT go first because their moves change the FAT, whose dirty sectors the
    // loop below then deals with.
    if (const HResult hr = moveChained(dirChain_, dirtyDir_); hr != S_OK)
        return hr;
    if (const HResult hr = moveChained(miniFatChain_, dirtyMiniFat_); hr != S_OK)
        return hr;
    // A moved FAT sector changes the FAT (and its DIFAT entry), a moved DIFAT sector the link
    // in the one before it: until nothing changed is left where the committed file has it.
    for (bool moved = true; moved;) {
        moved = false;
        // A copy, because setFat adds to dirtyFat_ while the loop runs. What is added is picked up
        // in the next round. The rounds come to an end since a moved sector is no longer held.
        const std::set<std::uint32_t> fatSectors = dirtyFat_;
        for (const std::uint32_t k : fatSectors) {
            const std::uint32_t old = difat_[k];
            if (!held(old))
                continue;
            std::uint32_t s = 0;
            if (const HResult hr = allocSector(&s); hr != S_OK)
                return hr;
            setFat(s, FATSECT);
            setFat(old, FREESECT);
            difat_[k] = s;
            // FAT sectors 0 to 108 are listed in the header; number 109 is the first one in DIFAT
            // sector 0.
            if (k < kHeaderDifat)
                dirtyHeader_ = true;
            else
                dirtyDifat_.insert(
                    static_cast<std::uint32_t>((k - kHeaderDifat) / (perSector() - 1)));
            moved = true;
        }
        const std::set<std::uint32_t> difatSectors = dirtyDifat_;
        // Runs from the back because moving one DIFAT sector changes the link in the one before
        // it.
        for (auto it = difatSectors.rbegin(); it != difatSectors.rend(); ++it) {
            const std::uint32_t d = *it;
            const std::uint32_t old = difatSectors_[d];
            if (!held(old))
                continue;
            std::uint32_t s = 0;
            if (const HResult hr = allocSector(&s); hr != S_OK)
                return hr;
            setFat(s, DIFSECT);
            setFat(old, FREESECT);
            difatSectors_[d] = s;
            if (d > 0)
                dirtyDifat_.insert(d - 1);
            else
                dirtyHeader_ = true;
            moved = true;
        }
    }
    return S_OK;
}

// Writes the dirty tables, then the header, and only then updates the bookkeeping. It expects
// moveTables to have run.
HResult Image::writeTables() {
    // Every dirty sector is laid out first, keyed by its place in the file; sectors that follow
    // one another then go in one write. None of them is a sector the committed file uses.
    std::map<std::uint64_t, std::vector<unsigned char>> out;
    auto sectorAt = [&](std::uint32_t sector) -> unsigned char* {
        std::vector<unsigned char>& bytes = out[sectorOffset(sector)];
        bytes.assign(sectorSize_, 0);
        return bytes.data();
    };
    const std::uint32_t perDirSector = sectorSize_ / kEntrySize;

    for (const std::uint32_t k : dirtyDir_) {
        unsigned char* buffer = sectorAt(dirChain_[k]);
        for (std::uint32_t j = 0; j < perDirSector; ++j) {
            const DirEntry& e = dir_[k * perDirSector + j];
            unsigned char* p = buffer + j * kEntrySize;
            // A free slot is written as zeros except for its three links, which must say NOSTREAM
            // because 0 would name the root.
            put32(p + 68, e.type ? e.left : NOSTREAM);
            put32(p + 72, e.type ? e.right : NOSTREAM);
            put32(p + 76, e.type ? e.child : NOSTREAM);
            if (e.type == 0)
                continue;
            for (std::size_t u = 0; u < e.name.size() && u < 31; ++u)
                put16(p + 2 * u, static_cast<std::uint16_t>(e.name[u]));
            // The length is in bytes and includes the closing zero: "Root Entry" has 10 units and
            // gives 22.
            put16(p + 64, static_cast<std::uint16_t>((e.name.size() + 1) * 2));
            p[66] = e.type;
            p[67] = e.color;
            std::memcpy(p + 80, e.clsid, 16);
            put32(p + 96, e.stateBits);
            put64(p + 100, e.ctime);
            put64(p + 108, e.mtime);
            if (e.type == STGTY_STORAGE) {
                put32(p + 116, 0);
                put64(p + 120, 0);
            } else {
                // An empty stream is written with ENDOFCHAIN as its start, whatever value the
                // entry still carries.
                put32(p + 116, e.size == 0 && e.type == STGTY_STREAM ? ENDOFCHAIN : e.start);
                put64(p + 120, e.size);
            }
        }
    }

    auto putTable = [&](const std::vector<std::uint32_t>& table, std::uint32_t k,
                        std::uint32_t sector) {
        unsigned char* buffer = sectorAt(sector);
        for (std::uint32_t j = 0; j < perSector(); ++j)
            put32(buffer + 4 * j, table[k * perSector() + j]);
    };
    for (const std::uint32_t k : dirtyMiniFat_)
        putTable(miniFat_, k, miniFatChain_[k]);
    for (const std::uint32_t k : dirtyFat_)
        putTable(fat_, k, difat_[k]);
    for (const std::uint32_t d : dirtyDifat_) {
        unsigned char* buffer = sectorAt(difatSectors_[d]);
        for (std::uint32_t j = 0; j + 1 < perSector(); ++j) {
            // Entry 0 of the second DIFAT sector is FAT sector 109 + 127 = 236 when sectors have
            // 512 bytes.
            const std::size_t i = kHeaderDifat + d * (perSector() - 1) + j;
            put32(buffer + 4 * j, i < difat_.size() ? difat_[i] : FREESECT);
        }
        put32(buffer + sectorSize_ - 4,
              d + 1 < difatSectors_.size() ? difatSectors_[d + 1] : ENDOFCHAIN);
    }

    // The header is rebuilt from the tables each time, so its counts and first sectors cannot
    // differ from the lists in memory.
    std::vector<unsigned char> header(512, 0);
    unsigned char* h = header.data();
    std::memcpy(h, kSignature, 8);
    put16(h + 24, minor_);
    put16(h + 26, major_);
    put16(h + 28, 0xFFFE);
    put16(h + 30, sectorSize_ == 512 ? 9 : 12);
    put16(h + 32, 6);
    put32(h + 40, major_ == 3 ? 0 : static_cast<std::uint32_t>(dirChain_.size()));
    put32(h + 44, static_cast<std::uint32_t>(difat_.size()));
    put32(h + 48, dirChain_.front());
    put32(h + 56, kMiniCutoff);
    put32(h + 60, miniFatChain_.empty() ? ENDOFCHAIN : miniFatChain_.front());
    put32(h + 64, static_cast<std::uint32_t>(miniFatChain_.size()));
    put32(h + 68, difatSectors_.empty() ? ENDOFCHAIN : difatSectors_.front());
    put32(h + 72, static_cast<std::uint32_t>(difatSectors_.size()));
    for (std::size_t i = 0; i < kHeaderDifat; ++i)
        put32(h + 76 + 4 * i, i < difat_.size() ? difat_[i] : FREESECT);

    // A stretch of the file without gaps. The pieces point into the buffers in out, which must
    // therefore live until the writes are done.
    struct Run {
        std::uint64_t at;
        std::vector<FileIo::Piece> pieces;
    };
    std::vector<Run> runs;
    // The map is ordered by offset, so touching sectors come one after another: 512-byte sectors
    // at 1024, 1536 and 4096 make two runs.
    for (const auto& [at, bytes] : out) {
        if (runs.empty() || runs.back().at + runSize(runs.back().pieces) != at)
            runs.push_back({at, {}});
        runs.back().pieces.push_back({bytes.data(), bytes.size()});
    }
    for (const Run& r : runs)
        if (!io_->writeGather(r.at, r.pieces.data(), r.pieces.size()))
            return STG_E_WRITEFAULT;
    // Sectors that were allocated but never written are there too.
    const std::uint64_t want = usedLength();
    if (io_->length() < want && !io_->setLength(want))
        return STG_E_WRITEFAULT;
    // The new tables are on the medium before the header names them; the header is one write
    // of one sector, so the file names either all old tables or all new ones.
    if (!io_->sync())
        return STG_E_WRITEFAULT;
    if (header != writtenHeader_) {
        if (!io_->writeAt(0, header.data(), header.size()) || !io_->sync()) {
            // Whether the new header landed is not known: the old one goes back.
            if (io_->writeAt(0, writtenHeader_.data(), writtenHeader_.size()))
                io_->sync();
            return STG_E_WRITEFAULT;
        }
        writtenHeader_ = std::move(header);
    }
    // From here on the commit has succeeded: the marks are dropped, and holdCommitted then
    // protects the new table sectors and releases the ones they replaced.
    dirtyDir_.clear();
    dirtyMiniFat_.clear();
    dirtyFat_.clear();
    dirtyDifat_.clear();
    dirtyHeader_ = false;
    repairedDir_.clear();
    born_.clear();
    holdCommitted(false);

    // The file ends after its last used sector; a file left longer is still whole.
    if (io_->length() > want)
        io_->setLength(want);
    // The header's sector is not counted: 5120 bytes with 512-byte sectors are 9 sectors.
    fileSectors_ = static_cast<std::uint32_t>(want / sectorSize_ - 1);
    return S_OK;
}

// Gives the file length up to the end of the highest sector in use, and at least the header's
// sector and one more.
std::uint64_t Image::usedLength() const {
    for (std::size_t i = fat_.size(); i-- > 0;)
        if (fat_[i] != FREESECT)
            return sectorOffset(static_cast<std::uint32_t>(i)) + sectorSize_;
    return 2ull * sectorSize_;
}

// Returns to the state of the last commit by clearing the tables and reading them again, so
// uncommitted changes to any stream or entry are lost.
void Image::rollback() {
    // Entries made since the last commit may not exist in the directory read back, so they are no
    // longer listed as open and their slots get a new generation.
    for (const std::uint32_t i : born_) {
        openElements.erase(i);
        ++generations_[i];
    }
    born_.clear();
    // loadTables appends to several of these, and cached chains or tree marks would describe
    // tables that no longer exist.
    fat_.clear();
    difat_.clear();
    difatSectors_.clear();
    miniFat_.clear();
    miniFatChain_.clear();
    dirChain_.clear();
    dir_.clear();
    parent_.clear();
    checkedTrees_.clear();
    unsortedTrees_.clear();
    chains_.clear();
    freeHint_ = 0;
    miniFreeHint_ = 0;
    dirFreeHint_ = 1;
    dirtyFat_.clear();
    dirtyMiniFat_.clear();
    dirtyDir_.clear();
    dirtyDifat_.clear();
    dirtyHeader_ = false;
    leftOut_.clear();
    repairedDir_.clear();
    cutLinks_ = 0;
    if (loadTables() != S_OK) {
        // The file cannot be read back: every handle on it fails from now on.
        failed_ = true;
        // One empty entry remains, so that index 0 still exists for code that looks at the root.
        dir_.assign(1, DirEntry());
        parent_.assign(1, NOSTREAM);
        return;
    }
    // The held marks are taken afresh from the table just read, which also empties changed_.
    holdCommitted(true);
    // What the failed commit wrote past the file's end goes again (a full disk gets it back).
    const std::uint64_t want = usedLength();
    if (io_->length() > want && io_->setLength(want))
        fileSectors_ = std::min(fileSectors_, static_cast<std::uint32_t>(want / sectorSize_ - 1));
}

}  // namespace fax::cfb::detail
