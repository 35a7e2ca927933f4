/*
 * Serves storage and stream handles from one Image that the handles of a file share, so a change
 * made through one is seen by the others, and a commit or revert from any of them covers the whole
 * file. The open and create functions check the mode, lock the file where they are given a path,
 * and hand back a handle on the root, directory index 0. Handles reach elements by index, and
 * operations on an element first call check(), because a failed commit can take the element away.
 * The image's openElements set is what refuses a second handle, or the removal of an element still
 * in use.
 */
#include "platform/compoundfile/compoundfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/compoundfile/cfbimage.h"
#include "platform/compoundfile/fileio.h"

namespace fax::cfb {

using detail::DirEntry;
using detail::Image;
using detail::NOSTREAM;

namespace {

// The access bits (0x3) and the sharing bits (0x70), plus two flags; a mode with a bit outside
// these is refused.
constexpr unsigned kKnownModeBits = 0x3 | 0x70 | STGM_CREATE | STGM_TRANSACTED;

// Lets through just two combinations, reading or reading and writing, both with exclusive sharing.
// *writable is set only on S_OK, so callers must not use it after a failure.
HResult checkMode(unsigned mode, bool* writable) {
    if ((mode & ~kKnownModeBits) != 0 || (mode & STGM_TRANSACTED) != 0)
        return STG_E_INVALIDFLAG;
    const unsigned access = mode & 0x3;
    if (access == STGM_WRITE || access == 0x3 || (mode & 0x70) != STGM_SHARE_EXCLUSIVE)
        return STG_E_INVALIDFLAG;
    *writable = access == STGM_READWRITE;
    return S_OK;
}

// Counts a handle on the element itself too, since isWithin() holds for equal indexes. Callers use
// it before an element is freed together with everything below it.
bool anyOpenWithin(Image& image, std::uint32_t index) {
    for (const std::uint32_t open : image.openElements)
        if (image.isWithin(open, index))
            return true;
    return false;
}

// Takes the element out of one storage's children and links it, under the name, into another
// (or the same) storage of the file.
HResult relink(Image& image, std::uint32_t from, std::uint32_t index, const std::u16string& name,
               std::uint32_t to) {
    // The tree is ordered by name, so the entry has to leave it before the name changes; renamed
    // in place, it could no longer be found on its path. If unlinking fails, the old name stays.
    if (const HResult hr = image.unlink(from, index); hr != S_OK)
        return hr;
    image.entry(index).name = name;
    return image.link(to, index);
}

ElementStat statOf(Image& image, std::uint32_t index) {
    const DirEntry& e = image.entry(index);
    ElementStat s;
    s.name = detail::fromElementName(e.name);
    s.type = e.type;
    // Only streams report a size: the root's chain holds the mini stream, whose length is not the
    // size of an element a caller could read.
    s.size = e.type == STGTY_STREAM ? e.size : 0;
    s.stateBits = e.stateBits;
    return s;
}

// An open stream or storage: counted in the image's open elements while its element lives.
class ElementHandle {
public:
    // A copied handle would take its index out of openElements a second time when destroyed,
    // although it was counted once.
    ElementHandle(const ElementHandle&) = delete;
    ElementHandle& operator=(const ElementHandle&) = delete;

protected:
    // Reads the generation through image_, not the parameter, which has been moved from by then.
    // This relies on image_ being declared before generation_, as members are initialized in order
    // of declaration.
    ElementHandle(std::shared_ptr<Image> image, std::uint32_t index, bool writable)
        : image_(std::move(image)),
          index_(index),
          generation_(image_->generation(index)),
          writable_(writable) {
        image_->openElements.insert(index_);
    }
    ~ElementHandle() {
        // A handle whose element went with a failed commit is no longer counted.
        if (!image_->alive(index_, generation_))
            return;
        // Erasing by iterator removes one registration; erasing by value would remove those of all
        // handles on the same index.
        if (const auto it = image_->openElements.find(index_); it != image_->openElements.end())
            image_->openElements.erase(it);
    }

    // STG_E_REVERTED once the element went with a failed commit.
    HResult check() const { return image_->alive(index_, generation_) ? S_OK : STG_E_REVERTED; }

    // Shared ownership keeps the file open while any handle lives, even after the root handle is
    // gone. When the last one goes, the Image's destructor flushes a writable file but cannot
    // report errors, so callers who need the result must commit first.
    std::shared_ptr<Image> image_;
    std::uint32_t index_;
    // Tells this element from another that later sits at the same index; the index alone is not
    // proof of identity.
    std::uint64_t generation_;
    // The right of this handle, which can be narrower than the file's: a stream opened for reading
    // in a writable file still refuses writes.
    bool writable_;
};

// Adds a position to the handle and leaves the bytes to the Image. The position belongs to the
// handle and is not stored in the file.
class StreamImpl final : public Stream, private ElementHandle {
public:
    StreamImpl(std::shared_ptr<Image> image, std::uint32_t index, bool writable)
        : ElementHandle(std::move(image), index, writable) {}

    HResult read(void* buffer, std::uint32_t count, std::uint32_t* read) override {
        if (read)
            *read = 0;
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        std::uint32_t got = 0;
        const HResult hr = image_->readStream(index_, pos_, buffer, count, &got);
        // Added even when the read failed, so the position and *read agree on how many bytes were
        // delivered.
        pos_ += got;
        if (read)
            *read = got;
        return hr;
    }

    HResult write(const void* data, std::uint32_t count, std::uint32_t* written) override {
        if (written)
            *written = 0;
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        if (!writable_)
            return STG_E_ACCESSDENIED;
        // Counts as all or nothing for the caller: on failure the position stays and *written
        // remains 0.
        if (const HResult hr = image_->writeStream(index_, pos_, data, count); hr != S_OK)
            return hr;
        pos_ += count;
        if (written)
            *written = count;
        return S_OK;
    }

    // Moves the position without touching the stream, and going past the end is allowed. A refused
    // seek leaves the position as it was.
    HResult seek(std::int64_t offset, int origin, std::uint64_t* newPosition) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        std::int64_t base = 0;
        if (origin == STREAM_SEEK_CUR)
            base = static_cast<std::int64_t>(pos_);
        else if (origin == STREAM_SEEK_END)
            base = static_cast<std::int64_t>(image_->entry(index_).size);
        else if (origin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        // Tests the sum before it is stored: from base 100, an offset of -101 would give -1 and is
        // refused. For positive offsets the limit is subtracted instead of added, because the
        // addition itself could overflow.
        if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
            return STG_E_INVALIDFUNCTION;
        pos_ = static_cast<std::uint64_t>(base + offset);
        if (newPosition)
            *newPosition = pos_;
        return S_OK;
    }

    // Leaves the position alone, so after shrinking it may lie beyond the new end.
    HResult setSize(std::uint64_t size) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        if (!writable_)
            return STG_E_ACCESSDENIED;
        return image_->resizeStream(index_, size);
    }

    // Commits the whole file, including changes made through other handles, not this stream alone;
    // the flags are ignored.
    HResult commit(unsigned) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        return image_->flush();
    }

    HResult stat(ElementStat* out) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        *out = statOf(*image_, index_);
        return S_OK;
    }

private:
    std::uint64_t pos_ = 0;
};

// Finds, makes, moves and removes the children of one directory entry. Its writable_ governs
// changes to this storage, while each child handle gets its own right from the mode it was opened
// with.
class StorageImpl final : public Storage, private ElementHandle {
public:
    StorageImpl(std::shared_ptr<Image> image, std::uint32_t index, bool writable)
        : ElementHandle(std::move(image), index, writable) {}

    HResult createStream(const std::string& name, unsigned mode,
                         std::unique_ptr<Stream>* out) override {
        out->reset();
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        std::u16string wide;
        bool writable = false;
        if (const HResult hr = prepare(name, mode, true, &wide, &writable); hr != S_OK)
            return hr;
        // Names compare without regard to case, so asking for "data" finds an existing "DATA".
        std::uint32_t index = image_->find(index_, wide);
        if (index != NOSTREAM) {
            // STGM_CREATE replaces a stream but not a storage of that name, so a whole subtree is
            // never lost to a call that makes a stream.
            if ((mode & STGM_CREATE) == 0 || image_->entry(index).type != STGTY_STREAM)
                return STG_E_FILEALREADYEXISTS;
            // An open stream must not be emptied under the handle that reads or writes it.
            if (image_->openElements.count(index))
                return STG_E_ACCESSDENIED;
            // The existing entry is reused and only its bytes go, so its state bits and class id
            // stay.
            if (const HResult hr = image_->resizeStream(index, 0); hr != S_OK)
                return hr;
        } else if (const HResult hr = image_->addEntry(index_, wide, STGTY_STREAM, &index);
                   hr != S_OK) {
            return hr;
        }
        out->reset(new StreamImpl(image_, index, writable));
        return S_OK;
    }

    HResult openStream(const std::string& name, unsigned mode,
                       std::unique_ptr<Stream>* out) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        return openAs<StreamImpl>(name, mode, STGTY_STREAM, out);
    }

    HResult createStorage(const std::string& name, unsigned mode,
                          std::unique_ptr<Storage>* out) override {
        out->reset();
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        std::u16string wide;
        bool writable = false;
        if (const HResult hr = prepare(name, mode, true, &wide, &writable); hr != S_OK)
            return hr;
        std::uint32_t index = image_->find(index_, wide);
        if (index != NOSTREAM) {
            if ((mode & STGM_CREATE) == 0)
                return STG_E_FILEALREADYEXISTS;
            // Checks the whole subtree, since removeEntry() frees everything below the element; a
            // handle deep inside would be left on a freed entry.
            if (anyOpenWithin(*image_, index))
                return STG_E_ACCESSDENIED;
            // Unlike createStream(), this removes the old element, stream or storage, so the new
            // storage starts with no children and with fresh fields.
            if (const HResult hr = image_->removeEntry(index_, index); hr != S_OK)
                return hr;
        }
        if (const HResult hr = image_->addEntry(index_, wide, STGTY_STORAGE, &index); hr != S_OK)
            return hr;
        out->reset(new StorageImpl(image_, index, writable));
        return S_OK;
    }

    HResult openStorage(const std::string& name, unsigned mode,
                        std::unique_ptr<Storage>* out) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        return openAs<StorageImpl>(name, mode, STGTY_STORAGE, out);
    }

    HResult destroyElement(const std::string& name) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        std::uint32_t index = NOSTREAM;
        if (const HResult hr = findForChange(name, &index); hr != S_OK)
            return hr;
        // An open handle anywhere below the element blocks the removal as well.
        if (anyOpenWithin(*image_, index))
            return STG_E_ACCESSDENIED;
        return image_->removeEntry(index_, index);
    }

    HResult renameElement(const std::string& oldName, const std::string& newName) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        std::uint32_t index = NOSTREAM;
        if (const HResult hr = findForChange(oldName, &index); hr != S_OK)
            return hr;
        std::u16string wide;
        if (!detail::toElementName(newName, &wide))
            return STG_E_INVALIDNAME;
        const std::uint32_t taken = image_->find(index_, wide);
        // Finding the element itself is no clash: renaming "data" to "DATA" gets its own index
        // back and goes on.
        if (taken != NOSTREAM && taken != index)
            return STG_E_FILEALREADYEXISTS;
        // Handles below the element stay valid: only its own name changes.
        if (image_->openElements.count(index))
            return STG_E_ACCESSDENIED;
        return relink(*image_, index_, index, wide, index_);
    }

    // Checks everything that can be refused up front, then takes one of three ways: a rename when
    // source and target are the same element, a relink for a move within one file, or a copy
    // followed, for a move, by removing the source. An element that already has the wanted name is
    // replaced.
    HResult moveElementTo(const std::string& name, Storage* target, const std::string& newName,
                          unsigned flags) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        // Gives null for a null target and for a Storage of another class, whose Image could not
        // be reached.
        auto* to = dynamic_cast<StorageImpl*>(target);
        if (!to)
            return STG_E_INVALIDPOINTER;
        if (const HResult hr = to->check(); hr != S_OK)
            return hr;
        if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY)
            return STG_E_INVALIDFLAG;
        const bool move = flags == STGMOVE_MOVE;
        std::u16string source;
        std::u16string wide;
        if (!detail::toElementName(name, &source) || !detail::toElementName(newName, &wide))
            return STG_E_INVALIDNAME;
        // A copy changes only the target, so the source storage may be open for reading alone.
        if ((move && !writable_) || !to->writable_)
            return STG_E_ACCESSDENIED;
        const std::uint32_t index = image_->find(index_, source);
        if (index == NOSTREAM)
            return STG_E_FILENOTFOUND;
        const bool sameFile = image_ == to->image_;
        // A storage moved below itself would be cut off from the root, and a copy could go on
        // meeting the elements it has just made.
        if (sameFile && image_->isWithin(to->index_, index))
            return STG_E_ACCESSDENIED;  // into itself
        // Within one file a move relinks the element, so handles below it stay valid; across
        // files it is a copy and a destroy.
        if (move &&
            (sameFile ? image_->openElements.count(index) > 0 : anyOpenWithin(*image_, index)))
            return STG_E_ACCESSDENIED;
        const std::uint32_t existing = to->image_->find(to->index_, wide);
        // Indexes name the same element only within one file.
        if (sameFile && existing == index)  // onto itself: at most a change of case
            return move ? renameElement(name, newName) : S_OK;
        // This also covers a same-file target that contains the source, such as moving a/b to the
        // root as "a": this storage is open and lies within "a", so removing "a" with the source
        // inside is refused.
        if (existing != NOSTREAM && anyOpenWithin(*to->image_, existing))
            return STG_E_ACCESSDENIED;
        // No bytes are copied: the entry keeps its index and data and only changes trees, whatever
        // its size.
        if (sameFile && move) {
            if (existing != NOSTREAM)
                if (const HResult hr = image_->removeEntry(to->index_, existing); hr != S_OK)
                    return hr;
            return relink(*image_, index_, index, wide, to->index_);
        }
        // The copy is made under a free name and takes the wanted one only when complete: a
        // copy that fails (a full disk) leaves the target's element of that name as it was.
        const std::u16string spare = freeName(*to->image_, to->index_);
        if (const HResult hr = copyElement(*image_, index, *to->image_, to->index_, spare);
            hr != S_OK) {
            // A write the file refused has put the target back already (and may have taken
            // the target storage with it).
            if (to->check() != S_OK)
                return hr;
            if (const std::uint32_t partial = to->image_->find(to->index_, spare);
                partial != NOSTREAM)
                to->image_->removeEntry(to->index_, partial);
            return hr;
        }
        // copyElement() does not report the index it made, so the copy is looked up by its spare
        // name.
        const std::uint32_t made = to->image_->find(to->index_, spare);
        if (existing != NOSTREAM)
            if (const HResult hr = to->image_->removeEntry(to->index_, existing); hr != S_OK) {
                // The old element could not be removed and keeps its name, so the finished copy is
                // dropped instead of staying behind under the spare one.
                to->image_->removeEntry(to->index_, made);
                return hr;
            }
        // Takes the wanted name only now that the old element has given it up; two entries of
        // equal name cannot be told apart in one tree.
        if (const HResult hr = relink(*to->image_, to->index_, made, wide, to->index_); hr != S_OK)
            return hr;
        // The source goes last, so a failure in an earlier step leaves it in place.
        return move ? image_->removeEntry(index_, index) : S_OK;
    }

    // Merges into the target: a child replaces the target's element of the same name, and the
    // target's other elements stay. The storage's own state bits and class id are copied too, but
    // not its name.
    HResult copyTo(Storage* target) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        auto* to = dynamic_cast<StorageImpl*>(target);
        if (!to)
            return STG_E_INVALIDPOINTER;
        if (const HResult hr = to->check(); hr != S_OK)
            return hr;
        if (!to->writable_)
            return STG_E_ACCESSDENIED;
        // Also refuses copying a storage onto itself, where each child would be removed as its own
        // predecessor before being copied.
        if (image_ == to->image_ && image_->isWithin(to->index_, index_))
            return STG_E_ACCESSDENIED;
        std::vector<std::uint32_t> kids;
        image_->children(index_, &kids);
        for (const std::uint32_t kid : kids) {
            // Held by value, because adding entries to the same file may move the directory that
            // entry() refers into.
            const std::u16string name = image_->entry(kid).name;
            const std::uint32_t existing = to->image_->find(to->index_, name);
            if (existing != NOSTREAM) {
                if (anyOpenWithin(*to->image_, existing))
                    return STG_E_ACCESSDENIED;
                if (const HResult hr = to->image_->removeEntry(to->index_, existing); hr != S_OK)
                    return hr;
            }
            if (const HResult hr = copyElement(*image_, kid, *to->image_, to->index_, name);
                hr != S_OK)
                return hr;
        }
        // Both references are taken after the last copy: they point into the directory vector,
        // which addEntry() may enlarge and so move.
        DirEntry& mine = image_->entry(index_);
        DirEntry& theirs = to->image_->entry(to->index_);
        theirs.stateBits = mine.stateBits;
        std::copy(std::begin(mine.clsid), std::end(mine.clsid), std::begin(theirs.clsid));
        to->image_->touchEntry(to->index_);
        return S_OK;
    }

    // Appends to *out without clearing it, so results already there are kept.
    HResult enumElements(std::vector<ElementStat>* out) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        std::vector<std::uint32_t> kids;
        image_->children(index_, &kids);
        for (const std::uint32_t kid : kids)
            out->push_back(statOf(*image_, kid));
        return S_OK;
    }

    HResult setStateBits(std::uint32_t bits, std::uint32_t mask) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        if (!writable_)
            return STG_E_ACCESSDENIED;
        DirEntry& e = image_->entry(index_);
        // Changes only the bits set in mask: old 0xF2 with bits 0x01 and mask 0x03 keeps 0xF0 and
        // becomes 0xF1.
        e.stateBits = (e.stateBits & ~mask) | (bits & mask);
        image_->touchEntry(index_);
        return S_OK;
    }

    HResult stat(ElementStat* out) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        *out = statOf(*image_, index_);
        return S_OK;
    }

    HResult commit(unsigned) override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        return image_->flush();
    }

    // Drops the uncommitted changes of the whole file, whichever handle made them. Handles on
    // elements made since the last commit answer STG_E_REVERTED from then on.
    HResult revert() override {
        if (const HResult hr = check(); hr != S_OK)
            return hr;
        return image_->revert();
    }

    // Like openHandles(), asks the image and not the element, so it needs no check() and still
    // answers after this storage has been reverted.
    std::vector<std::string> leftOut() const override { return image_->leftOut(); }

    std::size_t openHandles() const override { return image_->openElements.size(); }

private:
    // Checks a name and an open mode for a new element of this storage.
    HResult prepare(const std::string& name, unsigned mode, bool creating, std::u16string* wide,
                    bool* writable) {
        // The mode is judged first, then the right to change, then the name, so a call with
        // several errors reports them in that order.
        if (const HResult hr = checkMode(mode, writable); hr != S_OK)
            return hr;
        // Making an element changes this storage even if the new handle is to be read-only, hence
        // the separate test for creating. A read-only storage can still open its children for
        // reading.
        if ((*writable || creating) && !writable_)
            return STG_E_ACCESSDENIED;
        if (!detail::toElementName(name, wide))
            return STG_E_INVALIDNAME;
        return S_OK;
    }

    // Opens the existing child of that type as an Impl handle in *out.
    template <class Impl, class Handle>
    HResult openAs(const std::string& name, unsigned mode, int type, std::unique_ptr<Handle>* out) {
        out->reset();
        std::u16string wide;
        bool writable = false;
        if ((mode & STGM_CREATE) != 0)
            return STG_E_INVALIDFLAG;
        if (const HResult hr = prepare(name, mode, false, &wide, &writable); hr != S_OK)
            return hr;
        const std::uint32_t index = image_->find(index_, wide);
        // An element of the other type is reported as not found, so a stream is never wrapped in a
        // storage handle or the reverse.
        if (index == NOSTREAM || image_->entry(index).type != type)
            return STG_E_FILENOTFOUND;
        // Handles are exclusive: a second one is refused even when both would only read.
        if (image_->openElements.count(index))
            return STG_E_ACCESSDENIED;
        out->reset(new Impl(image_, index, writable));
        return S_OK;
    }

    // Shared start of destroying and renaming: needs a writable storage and leaves NOSTREAM in
    // *index when no child has the name. Whether the element is open is left to the callers, whose
    // rules differ.
    HResult findForChange(const std::string& name, std::uint32_t* index) {
        if (!writable_)
            return STG_E_ACCESSDENIED;
        std::u16string wide;
        if (!detail::toElementName(name, &wide))
            return STG_E_INVALIDNAME;
        *index = image_->find(index_, wide);
        return *index == NOSTREAM ? STG_E_FILENOTFOUND : S_OK;
    }

    // A name that no element of the storage has.
    static std::u16string freeName(Image& image, std::uint32_t storage) {
        // Tries ~copy0, ~copy1 and so on; it ends because a storage holds a finite number of
        // elements. The name is not reserved, so it must be used before another element is added.
        for (unsigned n = 0;; ++n) {
            std::u16string name = u"~copy";
            for (const char ch : std::to_string(n))
                name += static_cast<char16_t>(ch);
            if (image.find(storage, name) == NOSTREAM)
                return name;
        }
    }

    // Copies an element (with everything below it) into a storage of the same or another file.
    static HResult copyElement(Image& from, std::uint32_t index, Image& to, std::uint32_t parent,
                               const std::u16string& name) {
        // One element still to copy and the index of the storage it goes into. An explicit stack
        // replaces recursion, so deeply nested storages do not use up the call stack.
        struct Step {
            std::uint32_t source;
            std::uint32_t parent;
            std::u16string name;
        };
        std::vector<Step> steps{{index, parent, name}};
        std::vector<unsigned char> buffer(65536);
        while (!steps.empty()) {
            const Step step = steps.back();
            steps.pop_back();
            // A copy of the entry, not a reference: when both images are the same, the addEntry()
            // below may move the directory.
            const DirEntry source = from.entry(step.source);
            std::uint32_t made = NOSTREAM;
            if (const HResult hr = to.addEntry(step.parent, step.name, source.type, &made);
                hr != S_OK)
                return hr;
            // Valid only until the next entry is added, so the fields are set at once.
            DirEntry& copy = to.entry(made);
            copy.stateBits = source.stateBits;
            std::copy(std::begin(source.clsid), std::end(source.clsid), std::begin(copy.clsid));
            to.touchEntry(made);
            if (source.type == STGTY_STORAGE) {
                std::vector<std::uint32_t> kids;
                from.children(step.source, &kids);
                // The new storage already exists when its children are queued, so each step has a
                // valid parent index. The order in which children are made does not matter, as the
                // tree sorts them by name.
                for (const std::uint32_t kid : kids)
                    steps.push_back({kid, made, from.entry(kid).name});
                continue;
            }
            // A stream of 150000 bytes goes in pieces of 65536, 65536 and 18928. It advances by
            // what was read, not by what was asked for, so a short read leaves no gap.
            for (std::uint64_t pos = 0; pos < source.size;) {
                std::uint32_t got = 0;
                const auto want = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(buffer.size(), source.size - pos));
                if (const HResult hr = from.readStream(step.source, pos, buffer.data(), want, &got);
                    hr != S_OK)
                    return hr;
                // Without progress the loop would never end, so a read that gives nothing stops
                // it.
                if (got == 0)
                    break;
                if (const HResult hr = to.writeStream(made, pos, buffer.data(), got); hr != S_OK)
                    return hr;
                pos += got;
            }
        }
        return S_OK;
    }
};

HResult openError(int error, bool creating) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            // When creating, a missing file is no error to open(), so ENOENT means that a
            // directory on the path is missing.
            return creating ? STG_E_PATHNOTFOUND : STG_E_FILENOTFOUND;
        case EEXIST:
            return STG_E_FILEALREADYEXISTS;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return STG_E_ACCESSDENIED;
        case ENOSPC:
            return STG_E_MEDIUMFULL;
        default:
            return creating ? STG_E_WRITEFAULT : STG_E_READFAULT;
    }
}

// Takes the file's exclusive lock: held for as long as the descriptor stays open, and refused
// to a second descriptor of the same file, in this process or another.
bool lockExclusive(int fd) {
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for its holder. Closing
    // the descriptor releases the lock, so there is no unlock call.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Opens a regular file with the flags and takes its exclusive lock; the descriptor in *fd is
// the caller's on success only.
HResult openLocked(const std::string& path, int flags, bool creating, int* fd) {
    *fd = ::open(path.c_str(), flags, 0666);
    if (*fd < 0)
        return openError(errno, creating);
    struct stat st {};
    HResult hr = S_OK;
    // A directory opened for reading gets past open(), so the type is checked on the descriptor.
    // Checking the open file instead of the path also leaves no moment for the path to change in
    // between.
    if (::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode))
        hr = STG_E_ACCESSDENIED;
    else if (!lockExclusive(*fd))
        hr = STG_E_SHAREVIOLATION;
    if (hr != S_OK) {
        ::close(*fd);
        *fd = -1;
    }
    return hr;
}

}  // namespace

// Applies the same conversion that the storage methods use, so its answer cannot differ from
// theirs.
bool isValidElementName(const std::string& name) {
    std::u16string wide;
    return detail::toElementName(name, &wide);
}

HResult openStorageFile(const std::string& path, unsigned mode, std::unique_ptr<Storage>* out) {
    out->reset();
    bool writable = false;
    if ((mode & STGM_CREATE) != 0)
        return STG_E_INVALIDFLAG;
    if (const HResult hr = checkMode(mode, &writable); hr != S_OK)
        return hr;
    int fd = -1;
    // O_CLOEXEC keeps the descriptor, and with it the lock, from passing to programs this process
    // starts.
    if (const HResult hr = openLocked(path, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, false, &fd);
        hr != S_OK)
        return hr;
    // The descriptor is handed over here and not closed by this function afterwards, even if
    // loading fails.
    return openStorageIo(wrapFileIo(makePosixFileIo(fd)), mode, out);
}

// Also the entry for a FileIo from elsewhere, which is why the mode is checked again here. It
// takes io over in every case: after a failure the caller does not get it back.
HResult openStorageIo(std::unique_ptr<FileIo> io, unsigned mode, std::unique_ptr<Storage>* out) {
    out->reset();
    bool writable = false;
    if ((mode & STGM_CREATE) != 0)
        return STG_E_INVALIDFLAG;
    if (const HResult hr = checkMode(mode, &writable); hr != S_OK)
        return hr;
    std::shared_ptr<Image> image;
    if (const HResult hr = Image::load(std::move(io), writable, &image); hr != S_OK)
        return hr;
    // Index 0 is the root entry, so this handle is the top storage of the file.
    out->reset(new StorageImpl(std::move(image), 0, writable));
    return S_OK;
}

HResult createStorageFile(const std::string& path, unsigned mode, std::unique_ptr<Storage>* out) {
    out->reset();
    bool writable = false;
    if (const HResult hr = checkMode(mode, &writable); hr != S_OK)
        return hr;
    // A new file has to be written at once, so a read-only mode makes no sense here.
    if (!writable)
        return STG_E_INVALIDFLAG;
    // Without STGM_CREATE, O_EXCL makes an existing file fail with STG_E_FILEALREADYEXISTS. With
    // it, an existing file is opened as it is and emptied below, not by O_TRUNC, which would act
    // before the lock is held.
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | ((mode & STGM_CREATE) ? 0 : O_EXCL);
    // The lock comes before the truncation: a file another holder has open stays untouched.
    int fd = -1;
    if (const HResult hr = openLocked(path, flags, true, &fd); hr != S_OK)
        return hr;
    struct stat st {};
    // An empty file is left alone: truncating it changes nothing, yet makes ext4 write the
    // whole file back when it is closed.
    if ((::fstat(fd, &st) != 0 || st.st_size != 0) && ::ftruncate(fd, 0) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return openError(error, true);
    }
    std::shared_ptr<Image> image;
    // Image::create() requires an empty file, which the truncation above has ensured.
    if (const HResult hr = Image::create(wrapFileIo(makePosixFileIo(fd)), &image); hr != S_OK)
        return hr;
    out->reset(new StorageImpl(std::move(image), 0, true));
    return S_OK;
}

}  // namespace fax::cfb
