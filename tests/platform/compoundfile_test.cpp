/*
 * Tests the compound-file library by building files through Storage and Stream handles and
 * checking them through the library itself, through olefile and gsf, and as raw bytes. A file
 * opened here is exclusive, so handles are released before it is opened again or listed with
 * listFile; releasing them also leaves uncommitted changes in the file. The damage tests patch
 * fields of the format by offset. The fault tests install a FileIo wrapper, which has to be in
 * place before the file is opened and stays with that open file.
 */
#include "platform/compoundfile/compoundfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/compoundfile/fileio.h"
#include "tests/platform/cfbtestutil.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using namespace faxtest::cfb;
using fax::test::readFile;
using fax::test::writeFile;

namespace {

// Each mode holds the exclusive flag, because an open without it is refused with
// STG_E_INVALIDFLAG. kNew also allows an existing file or stream to be replaced.
constexpr unsigned kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr unsigned kRO = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr unsigned kNew = kRW | STGM_CREATE;

// memcpy allows unaligned offsets. The value comes out in the host's byte order, which matches the
// little-endian file on a little-endian machine. The caller makes sure that four bytes exist at
// the offset.
std::uint32_t get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void set32(std::string& b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
void set16(std::string& b, std::size_t at, std::uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}

// Every element below a storage, streams read whole: "path=size:checksum" or "path/".
HResult listTree(Storage& storage, const std::string& prefix, std::vector<std::string>* out) {
    std::vector<ElementStat> kids;
    if (const HResult hr = storage.enumElements(&kids); hr != S_OK)
        return hr;
    for (const ElementStat& kid : kids) {
        const std::string path = prefix + kid.name;
        if (kid.type == STGTY_STORAGE) {
            std::unique_ptr<Storage> sub;
            if (const HResult hr = storage.openStorage(kid.name, kRO, &sub); hr != S_OK)
                return hr;
            // A storage's own line goes in before the lines of its children, so a listing shows
            // the tree from the top down, in the order enumElements gives.
            out->push_back(path + "/ bits=" + std::to_string(kid.stateBits));
            if (const HResult hr = listTree(*sub, path + "/", out); hr != S_OK)
                return hr;
        } else {
            std::unique_ptr<Stream> s;
            if (const HResult hr = storage.openStream(kid.name, kRO, &s); hr != S_OK)
                return hr;
            std::string data;
            char buffer[4096];
            for (;;) {
                std::uint32_t got = 0;
                // A read error is passed on with its code. readRest would end quietly at it and
                // hide it behind a short string.
                if (const HResult hr = s->read(buffer, sizeof buffer, &got); hr != S_OK)
                    return hr;
                if (got == 0)
                    break;
                data.append(buffer, got);
            }
            // The directory's size and the bytes that could be read must agree, or the stream
            // counts as damaged even though no read failed.
            if (data.size() != kid.size)
                return STG_E_READFAULT;
            out->push_back(path + "=" + std::to_string(data.size()) + ":" +
                           std::to_string(checksum(data)));
        }
    }
    return S_OK;
}

// Opens the file read-only and lets go of it on return. It must not be called while the test still
// holds the file, as the second open would be a share violation. A failed open adds a test failure
// and gives an empty list.
std::vector<std::string> listFile(const std::string& path) {
    std::vector<std::string> out;
    auto root = openFile(path, false);
    if (root) {
        EXPECT_EQ(listTree(*root, "", &out), S_OK);
    }
    return out;
}

class CompoundFile : public ::testing::Test {
protected:
    // Files lie in the working directory and are replaced when a test makes them again. The name
    // full.cfb is used by two tests, so tests that run at the same time need directories of their
    // own.
    std::string path(const std::string& name) { return (fs::current_path() / name).string(); }
};

// --- streams ------------------------------------------------------------------------------

TEST_F(CompoundFile, StreamsOfEverySizeReadBackInNestedStorages) {
    // Sizes on both sides of the mini-stream cut-off and of sector boundaries.
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 511, 512, 4095, 4096, 4097, 70000};
    const std::string file = path("sizes.cfb");
    {
        auto root = makeFile(file);
        std::unique_ptr<Storage> a, b;
        ASSERT_EQ(root->createStorage("a", kRW, &a), S_OK);
        ASSERT_EQ(a->createStorage("b", kRW, &b), S_OK);
        // Each stream gets its own seed, so two streams of the same size hold different bytes and
        // a mix-up between root and b shows. The reading loop below must count in the same order:
        // size 0 has seeds 1 and 2, size 63 has 5 and 6.
        unsigned seed = 0;
        for (const std::size_t size : sizes) {
            ASSERT_EQ(putStream(*root, "s" + std::to_string(size), pattern(size, ++seed)), S_OK);
            ASSERT_EQ(putStream(*b, "deep" + std::to_string(size), pattern(size, ++seed)), S_OK);
        }
        ASSERT_EQ(root->commit(STGC_DEFAULT), S_OK);
    }
    auto root = openFile(file, false);
    ASSERT_TRUE(root);
    std::unique_ptr<Storage> a, b;
    ASSERT_EQ(root->openStorage("a", kRO, &a), S_OK);
    ASSERT_EQ(a->openStorage("b", kRO, &b), S_OK);
    unsigned seed = 0;
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        EXPECT_EQ(getStream(*root, "s" + std::to_string(size)), pattern(size, ++seed));
        EXPECT_EQ(getStream(*b, "deep" + std::to_string(size)), pattern(size, ++seed));
        std::unique_ptr<Stream> s;
        ASSERT_EQ(root->openStream("s" + std::to_string(size), kRO, &s), S_OK);
        // The size is also asked from stat, which must agree without the stream being read.
        ElementStat st;
        ASSERT_EQ(s->stat(&st), S_OK);
        EXPECT_EQ(st.size, size);
        EXPECT_EQ(st.type, STGTY_STREAM);
    }
}

// The cut-off is 4096 bytes: a shorter stream lives in 64-byte mini sectors inside the mini
// stream, one of 4096 or more in sectors of its own. Crossing it either way means that the library
// has to move the bytes.
TEST_F(CompoundFile, StreamsMoveAcrossTheCutOffAndKeepTheirBytes) {
    // Each step changes one stream; its expected content follows every step, and the file is
    // reopened and read by olefile at the end.
    struct Step {
        const char* name;
        std::function<void(Stream&, std::string&)> apply;
    };
    // Gives back a step that writes to the stream and does the same to the model string. Both
    // values are captured by copy, since the step runs long after this call has returned.
    auto writeAt = [](std::uint64_t at, std::string bytes) {
        return [=](Stream& s, std::string& model) {
            ASSERT_EQ(s.seek(static_cast<std::int64_t>(at), STREAM_SEEK_SET, nullptr), S_OK);
            ASSERT_EQ(writeAll(s, bytes), S_OK);
            // Bytes between the old end and the write position must read as zeros. With 9000 bytes
            // in the stream, writing 10 at 12000 gives 12010 bytes, of which 3000 are the gap.
            if (model.size() < at + bytes.size())
                model.resize(at + bytes.size(), '\0');
            model.replace(at, bytes.size(), bytes);
        };
    };
    auto setSize = [](std::uint64_t size) {
        return [=](Stream& s, std::string& model) {
            ASSERT_EQ(s.setSize(size), S_OK);
            // Growing must show zeros and not bytes from before an earlier shrink: going from 300
            // to 9000 has to give 8700 zeros, although 5100 bytes were stored there once.
            model.resize(size, '\0');
        };
    };
    // The steps build on each other, so their order matters. The sizes after them are 100, 5100,
    // 5100, 300, 9000, 12010, 4096, 4095, 0 and 4200.
    const Step steps[] = {
        {"small write", writeAt(0, pattern(100, 1))},
        {"grow past the cut-off by writing", writeAt(100, pattern(5000, 2))},
        {"overwrite in place", writeAt(10, pattern(30, 3))},
        {"shrink below the cut-off", setSize(300)},
        {"grow by set-size with zeros", setSize(9000)},
        {"write after a gap", writeAt(12000, pattern(10, 4))},
        {"shrink to exactly the cut-off", setSize(4096)},
        {"one below the cut-off", setSize(4095)},
        {"empty", setSize(0)},
        {"grow from empty", writeAt(0, pattern(4200, 5))},
    };
    const std::string file = path("cutoff.cfb");
    auto root = makeFile(file);
    // A neighbour in the mini stream must not be touched by the moves.
    ASSERT_EQ(putStream(*root, "neighbour", pattern(200, 9)), S_OK);
    std::unique_ptr<Stream> s;
    ASSERT_EQ(root->createStream("moving", kNew, &s), S_OK);
    std::string model;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply(*s, model);
        ASSERT_EQ(s->seek(0, STREAM_SEEK_SET, nullptr), S_OK);
        EXPECT_EQ(readRest(*s), model);
        EXPECT_EQ(getStream(*root, "neighbour"), pattern(200, 9));
    }
    s.reset();
    root.reset();
    root = openFile(file);
    EXPECT_EQ(getStream(*root, "moving"), model);
    root.reset();
    SKIP_WITHOUT_PEER(whyNoOlefile());
    // The format orders names by length first, so "moving" comes before "neighbour". The 4200
    // bytes are what the last step left.
    EXPECT_EQ(olefileDump(file), "version 3 difat 0\n/ storage 0\nmoving stream 4200 " +
                                     std::to_string(checksum(model)) + "\nneighbour stream 200 " +
                                     std::to_string(checksum(pattern(200, 9))) + "\ntrees ok\n");
}

TEST_F(CompoundFile, SeekIsSixtyFourBitAndRefusesNegativePositions) {
    auto root = makeFile(path("seek.cfb"));
    std::unique_ptr<Stream> s;
    ASSERT_EQ(root->createStream("s", kNew, &s), S_OK);
    ASSERT_EQ(writeAll(*s, pattern(1000, 1)), S_OK);
    struct Case {
        const char* name;
        std::int64_t offset;
        int origin;
        HResult result;
        std::uint64_t position;
    };
    // The cases share one stream and its position, so each starts where the one before ended: 10,
    // then 15, then 0, then 999. The two refused seeks must leave the position of the case before
    // them.
    const Case cases[] = {
        {"from the start", 10, STREAM_SEEK_SET, S_OK, 10},
        {"from here", 5, STREAM_SEEK_CUR, S_OK, 15},
        {"back from here", -15, STREAM_SEEK_CUR, S_OK, 0},
        {"from the end", -1, STREAM_SEEK_END, S_OK, 999},
        {"past 4 GiB", 0x100000005LL, STREAM_SEEK_SET, S_OK, 0x100000005ULL},
        {"before the start", -1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 0x100000005ULL},
        {"bad origin", 0, 7, STG_E_INVALIDFUNCTION, 0x100000005ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t at = 12345;
        EXPECT_EQ(s->seek(c.offset, c.origin, &at), c.result);
        std::uint64_t now = 0;
        // Seeking by zero from the current position reads the position without moving it, so it
        // also shows what a refused seek left behind.
        ASSERT_EQ(s->seek(0, STREAM_SEEK_CUR, &now), S_OK);
        EXPECT_EQ(now, c.position);
    }
    // Reading past the end gives nothing; a version 3 stream cannot grow to 4 GiB.
    char byte = 0;
    // Starts at 1 so that the check below proves that read set it to 0.
    std::uint32_t got = 1;
    EXPECT_EQ(s->read(&byte, 1, &got), S_OK);
    EXPECT_EQ(got, 0u);
    // The position is still 5 bytes past 4 GiB after the last case, so a single byte would already
    // make the stream too long. The refused calls must not change the size of 1000.
    EXPECT_EQ(s->write("x", 1, nullptr), STG_E_MEDIUMFULL);
    EXPECT_EQ(s->setSize(0x100000000ULL), STG_E_MEDIUMFULL);
    ElementStat st;
    ASSERT_EQ(s->stat(&st), S_OK);
    EXPECT_EQ(st.size, 1000u);
}

// --- names and modes ----------------------------------------------------------------------

TEST_F(CompoundFile, ElementNamesFollowTheFormatsRules) {
    struct Case {
        const char* name;
        std::string element;
        HResult result;
    };
    // The limit is 31 UTF-16 units, not bytes. 31 Chinese characters take 93 bytes in UTF-8 and
    // pass; 30 letters and one character stored as a surrogate pair make 32 units and fail.
    const Case cases[] = {
        {"plain", "inbox", S_OK},
        {"empty", "", S_OK},
        {"31 units", std::string(31, 'x'), S_OK},
        {"32 units", std::string(32, 'x'), STG_E_INVALIDNAME},
        {"31 Chinese characters",
         [] {
             std::string s;
             for (int i = 0; i < 31; ++i)
                 s += "传";
             return s;
         }(),
         S_OK},
        {"a character outside the BMP takes two units", std::string(30, 'x') + "\xF0\x9F\x93\xA0",
         STG_E_INVALIDNAME},
        {"slash", "a/b", STG_E_INVALIDNAME},
        {"backslash", "a\\b", STG_E_INVALIDNAME},
        {"colon", "a:b", STG_E_INVALIDNAME},
        {"exclamation mark", "a!", STG_E_INVALIDNAME},
        {"broken UTF-8", "a\xC3", STG_E_INVALIDNAME},
    };
    auto root = makeFile(path("names.cfb"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(putStream(*root, c.element, "x"), c.result);
        std::unique_ptr<Storage> sub;
        // The added underscore makes the name one unit longer, so the two names of exactly 31
        // units are valid for the stream above but too long here. Comparing the byte size with 31
        // is enough for these cases, as the Chinese name has 93 bytes.
        EXPECT_EQ(root->createStorage(c.element + "_", kRW, &sub),
                  c.result == S_OK && c.element.size() < 31 ? S_OK : STG_E_INVALIDNAME);
        EXPECT_EQ(isValidElementName(c.element), c.result == S_OK);
    }
    // Names compare without regard to case, also beyond ASCII.
    ASSERT_EQ(putStream(*root, "Größe", "1"), S_OK);
    EXPECT_EQ(getStream(*root, "GRÖSSE"), "<missing>");  // not a simple case mapping
    EXPECT_EQ(getStream(*root, "GRÖßE"), "1");
    EXPECT_EQ(getStream(*root, "INBOX"), "x");
    std::unique_ptr<Storage> dup;
    // Storages and streams share one set of names: the stream "inbox" blocks a storage whose name
    // differs from it only in case.
    EXPECT_EQ(root->createStorage("INBOX", kRW, &dup), STG_E_FILEALREADYEXISTS);
}

TEST_F(CompoundFile, OpenModesAndExclusiveHandles) {
    const std::string file = path("modes.cfb");
    auto root = makeFile(file);
    ASSERT_EQ(putStream(*root, "stream", "old content"), S_OK);
    std::unique_ptr<Storage> folder;
    ASSERT_EQ(root->createStorage("folder", kRW, &folder), S_OK);
    std::unique_ptr<Stream> held;
    // root, folder and held stay open through the whole table. The refusals for open elements
    // depend on them, and they are the three handles counted after it.
    ASSERT_EQ(root->openStream("stream", kRW, &held), S_OK);

    struct Case {
        const char* name;
        std::function<HResult()> call;
        HResult result;
    };
    std::unique_ptr<Storage> st;
    std::unique_ptr<Stream> sm;
    // The order counts in one place: the case without replace creates "x" in folder, and the check
    // after the loop expects to find that name taken.
    const Case cases[] = {
        {"the file a second time", [&] { return openStorageFile(file, kRW, &st); },
         STG_E_SHAREVIOLATION},
        {"the file read-only a second time", [&] { return openStorageFile(file, kRO, &st); },
         STG_E_SHAREVIOLATION},
        {"replacing the open file", [&] { return createStorageFile(file, kNew, &st); },
         STG_E_SHAREVIOLATION},
        {"an open stream again", [&] { return root->openStream("stream", kRO, &sm); },
         STG_E_ACCESSDENIED},
        {"an open storage again", [&] { return root->openStorage("folder", kRW, &st); },
         STG_E_ACCESSDENIED},
        {"replacing an open stream", [&] { return root->createStream("stream", kNew, &sm); },
         STG_E_ACCESSDENIED},
        {"a new storage on a taken name", [&] { return root->createStorage("folder", kRW, &st); },
         STG_E_FILEALREADYEXISTS},
        {"a new stream without replace", [&] { return folder->createStream("x", kRW, &sm); }, S_OK},
        {"a stream over a storage", [&] { return root->createStream("folder", kNew, &sm); },
         STG_E_FILEALREADYEXISTS},
        {"a storage as a stream", [&] { return root->openStream("folder", kRO, &sm); },
         STG_E_FILENOTFOUND},
        {"a missing stream", [&] { return root->openStream("nothing", kRO, &sm); },
         STG_E_FILENOTFOUND},
        {"transacted", [&] { return root->openStorage("folder", kRW | STGM_TRANSACTED, &st); },
         STG_E_INVALIDFLAG},
        {"not exclusive", [&] { return root->openStream("stream", STGM_READ, &sm); },
         STG_E_INVALIDFLAG},
        {"a missing file", [&] { return openStorageFile(path("missing.cfb"), kRW, &st); },
         STG_E_FILENOTFOUND},
        {"a new file in a missing folder",
         [&] { return createStorageFile(path("no/such.cfb"), kNew, &st); }, STG_E_PATHNOTFOUND},
        {"a new file over an existing one without replace",
         [&] { return createStorageFile(file, kRW, &st); }, STG_E_FILEALREADYEXISTS},
        {"a file that is no compound file",
         [&] {
             // 2048 bytes are more than a whole 512-byte header, so the file is refused for what
             // it contains and not for being too short.
             writeFile(path("plain.txt"), std::string(2048, 'x'));
             return openStorageFile(path("plain.txt"), kRW, &st);
         },
         STG_E_INVALIDHEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
        // A case that succeeds leaves a handle here. Releasing it keeps it from blocking a later
        // case and from raising the handle count.
        sm.reset();
        st.reset();
    }
    EXPECT_EQ(folder->createStream("x", kRW, &sm), STG_E_FILEALREADYEXISTS);
    // Every handle of the file counts, from whichever storage it is asked.
    EXPECT_EQ(root->openHandles(), 3u);
    EXPECT_EQ(folder->openHandles(), 3u);

    // Replacing a stream empties it; a read-only stream or storage refuses changes.
    held.reset();
    // The same call was refused in the table while held was open; with held released it succeeds.
    ASSERT_EQ(root->createStream("stream", kNew, &sm), S_OK);
    ElementStat info;
    ASSERT_EQ(sm->stat(&info), S_OK);
    EXPECT_EQ(info.size, 0u);
    sm.reset();
    ASSERT_EQ(root->openStream("stream", kRO, &sm), S_OK);
    EXPECT_EQ(sm->write("x", 1, nullptr), STG_E_ACCESSDENIED);
    EXPECT_EQ(sm->setSize(5), STG_E_ACCESSDENIED);
    sm.reset();
    folder.reset();
    // Read-only access reaches down: through this handle no element can be made, no state bits
    // changed, and no stream below it opened for writing.
    ASSERT_EQ(root->openStorage("folder", kRO, &st), S_OK);
    EXPECT_EQ(st->createStream("y", kNew, &sm), STG_E_ACCESSDENIED);
    EXPECT_EQ(st->setStateBits(1, 1), STG_E_ACCESSDENIED);
    EXPECT_EQ(st->openStream("x", kRW, &sm), STG_E_ACCESSDENIED);
    st.reset();
    EXPECT_EQ(root->openHandles(), 1u);

    // Released handles free the file for the next holder.
    root.reset();
    ASSERT_EQ(openStorageFile(file, kRO, &st), S_OK);
    EXPECT_EQ(st->destroyElement("stream"), STG_E_ACCESSDENIED);
    st.reset();

    // Replacing a closed file leaves nothing of it: a new file of header, FAT and directory.
    ASSERT_EQ(createStorageFile(file, kNew, &st), S_OK);
    std::vector<ElementStat> kids;
    ASSERT_EQ(st->enumElements(&kids), S_OK);
    EXPECT_TRUE(kids.empty());
    st.reset();
    // Three sectors of 512 bytes. A larger size would mean that sectors of the old file were kept.
    EXPECT_EQ(fs::file_size(file), 1536u);
}

// --- element operations -------------------------------------------------------------------

TEST_F(CompoundFile, DestroyRenameMoveAndCopyElements) {
    const std::string file = path("ops.cfb");
    const std::string other = path("other.cfb");
    auto root = makeFile(file);
    auto second = makeFile(other);
    {
        std::unique_ptr<Storage> a, b;
        ASSERT_EQ(root->createStorage("a", kRW, &a), S_OK);
        // The second argument is the mask of the bits to change. All ones sets the whole value,
        // 0x00050003, which the listing at the end shows as 327683.
        ASSERT_EQ(a->setStateBits(0x00050003, 0xFFFFFFFF), S_OK);
        ASSERT_EQ(putStream(*a, "big", pattern(9000, 1)), S_OK);
        ASSERT_EQ(a->createStorage("b", kRW, &b), S_OK);
        ASSERT_EQ(b->setStateBits(7, 0xFFFF), S_OK);
        ASSERT_EQ(putStream(*b, "small", pattern(30, 2)), S_OK);
        ASSERT_EQ(putStream(*root, "top", pattern(5, 3)), S_OK);
    }
    std::unique_ptr<Stream> held;
    std::unique_ptr<Storage> a;
    // Held open on purpose: the rename of "a" below has to be refused because of this handle.
    ASSERT_EQ(root->openStorage("a", kRW, &a), S_OK);

    // Rename: refused onto a taken name or while open; a change of case is allowed.
    EXPECT_EQ(root->renameElement("top", "a"), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->renameElement("a", "c"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->renameElement("missing", "c"), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->renameElement("top", "bad/name"), STG_E_INVALIDNAME);
    ASSERT_EQ(root->renameElement("top", "TOP"), S_OK);
    ASSERT_EQ(root->renameElement("TOP", "renamed"), S_OK);
    EXPECT_EQ(getStream(*root, "renamed"), pattern(5, 3));
    EXPECT_EQ(getStream(*root, "top"), "<missing>");

    // Copy within the file, then across files; a copy keeps state bits below it.
    ASSERT_EQ(root->moveElementTo("renamed", a.get(), "copied", STGMOVE_COPY), S_OK);
    EXPECT_EQ(getStream(*a, "copied"), pattern(5, 3));
    EXPECT_EQ(getStream(*root, "renamed"), pattern(5, 3));
    a.reset();
    // The copy is taken now, with "copied", "big" and "b/small" in it. What happens to the
    // original later does not change a2, which is why the last listing still shows all three.
    ASSERT_EQ(root->moveElementTo("a", second.get(), "a2", STGMOVE_COPY), S_OK);
    // Moving a storage into itself is refused.
    ASSERT_EQ(root->openStorage("a", kRW, &a), S_OK);
    std::unique_ptr<Storage> b;
    ASSERT_EQ(a->openStorage("b", kRW, &b), S_OK);
    // With a released, only b is open. The move two lines down succeeds in that same state, so the
    // refusal here comes from the target lying inside the moved storage and not from an open
    // handle.
    a.reset();
    EXPECT_EQ(root->moveElementTo("a", b.get(), "loop", STGMOVE_MOVE), STG_E_ACCESSDENIED);
    // Within the file a move relinks the element: a handle below it stays usable, but the
    // element itself cannot move while it is open.
    ASSERT_EQ(root->moveElementTo("a", root.get(), "a3", STGMOVE_MOVE), S_OK);
    // b was opened as a/b and is now a3/b. Using it as the source proves that the handle survived
    // the move of its parent.
    ASSERT_EQ(b->moveElementTo("small", root.get(), "moved", STGMOVE_MOVE), S_OK);
    b.reset();
    EXPECT_EQ(getStream(*root, "moved"), pattern(30, 2));
    ASSERT_EQ(root->openStorage("a3", kRW, &a), S_OK);
    // A move to another file has to copy the element and delete the original, and it is refused
    // while the element is open.
    EXPECT_EQ(root->moveElementTo("a3", second.get(), "a4", STGMOVE_MOVE), STG_E_ACCESSDENIED);
    a.reset();
    // Moving across files replaces the target's element of that name.
    ASSERT_EQ(putStream(*second, "moved", "old"), S_OK);
    ASSERT_EQ(root->moveElementTo("moved", second.get(), "moved", STGMOVE_MOVE), S_OK);
    EXPECT_EQ(getStream(*second, "moved"), pattern(30, 2));
    EXPECT_EQ(getStream(*root, "moved"), "<missing>");

    // Destroy is recursive and refused while something below is open.
    ASSERT_EQ(root->openStorage("a3", kRW, &a), S_OK);
    ASSERT_EQ(a->openStream("big", kRO, &held), S_OK);
    // Only the stream "big" is open now, so the refusal comes from a handle below the storage and
    // not from one on the storage itself.
    a.reset();
    EXPECT_EQ(root->destroyElement("a3"), STG_E_ACCESSDENIED);
    held.reset();
    ASSERT_EQ(root->destroyElement("a3"), S_OK);
    EXPECT_EQ(root->destroyElement("a3"), STG_E_FILENOTFOUND);
    root.reset();
    second.reset();

    // "moved" went to the other file and a3 was destroyed with all it held, so the stream first
    // called "top" is the only one left.
    EXPECT_EQ(listFile(file),
              (std::vector<std::string>{"renamed=5:" + std::to_string(checksum(pattern(5, 3)))}));
    EXPECT_EQ(listFile(other), (std::vector<std::string>{
                                   "a2/ bits=327683",
                                   "a2/b/ bits=7",
                                   "a2/b/small=30:" + std::to_string(checksum(pattern(30, 2))),
                                   "a2/big=9000:" + std::to_string(checksum(pattern(9000, 1))),
                                   "a2/copied=5:" + std::to_string(checksum(pattern(5, 3))),
                                   "moved=30:" + std::to_string(checksum(pattern(30, 2))),
                               }));
}

// Two files built alike hold their elements at the same directory indexes; a copy or a move
// from one into the other must still replace the target's element of that name, and a copy that
// the disk cannot take must leave that element as it was.
TEST_F(CompoundFile, CopyAndMoveIntoAnotherFileOverItsSameNamedElement) {
    // The skip stands at the start here, because the comparisons in this test are made on
    // olefile's listings.
    SKIP_WITHOUT_PEER(whyNoOlefile());
    struct Case {
        const char* name;
        const char* element;
        unsigned flags;
        bool diskFull;
    };
    const Case cases[] = {
        {"copy a stream", "doc", STGMOVE_COPY, false},
        {"move a stream", "doc", STGMOVE_MOVE, false},
        {"copy a storage", "box", STGMOVE_COPY, false},
        {"move a storage", "box", STGMOVE_MOVE, false},
        {"copy a stream onto a full disk", "doc", STGMOVE_COPY, true},
        {"move a storage onto a full disk", "box", STGMOVE_MOVE, true},
    };
    // The same elements in the same order, with other contents and state bits.
    auto build = [&](const std::string& file, unsigned seed, std::size_t size) {
        // The seed goes into contents and state bits alike: seed 1 gives "doc" pattern 1, "in"
        // pattern 2 and bits 0x00010001, while seed 7 gives 7, 8 and 0x00010007. The two files
        // therefore differ wherever an element could be mistaken for its twin.
        auto root = makeFile(file);
        ASSERT_TRUE(root);
        ASSERT_EQ(putStream(*root, "doc", pattern(size, seed)), S_OK);
        std::unique_ptr<Storage> box;
        ASSERT_EQ(root->createStorage("box", kRW, &box), S_OK);
        ASSERT_EQ(box->setStateBits(0x00010000 | seed, 0xFFFFFFFF), S_OK);
        ASSERT_EQ(putStream(*box, "in", pattern(size, seed + 1)), S_OK);
    };
    // cfbdump.py's lines of one element and everything below it.
    auto linesOf = [](const std::string& dump, const std::string& element) {
        // The space or slash after the name keeps an element whose name merely starts the same way
        // from matching.
        std::vector<std::string> lines;
        std::istringstream in(dump);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(element + " ") || line.starts_with(element + "/"))
                lines.push_back(line);
        return lines;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = path("from.cfb");
        const std::string to = path("to.cfb");
        // The source's streams are far larger than the target's, so the copy cannot fit into the
        // space of the element it replaces. The target has to grow, and that is what the full-disk
        // cases prevent.
        build(from, 1, 200000);
        build(to, 7, 5000);
        const std::string fromBefore = olefileDump(from);
        const std::string toBefore = olefileDump(to);
        // If the two files already agreed on the element, the comparisons after the copy would
        // prove nothing.
        ASSERT_NE(linesOf(fromBefore, c.element), linesOf(toBefore, c.element));
        {
            auto source = openFile(from);
            auto target = openFile(to);
            ASSERT_TRUE(source && target);
            std::unique_ptr<fax::test::FileSizeLimit> limit;
            // The limit is the target's present size, so the first write past its end fails. It is
            // set after both files are open, and only for the cases that need it.
            if (c.diskFull)
                limit = std::make_unique<fax::test::FileSizeLimit>(fs::file_size(to));
            const HResult hr = source->moveElementTo(c.element, target.get(), c.element, c.flags);
            // Lifted before the handles are released. That release could now write freely, so the
            // comparison below also shows that nothing of the failed copy is still waiting to be
            // written.
            limit.reset();
            if (c.diskFull)
                EXPECT_NE(hr, S_OK);
            else
                EXPECT_EQ(hr, S_OK);
        }
        const std::string fromAfter = olefileDump(from);
        const std::string toAfter = olefileDump(to);
        EXPECT_TRUE(toAfter.ends_with("trees ok\n")) << toAfter;
        EXPECT_TRUE(fromAfter.ends_with("trees ok\n")) << fromAfter;
        if (c.diskFull) {
            // Both files must be as before: a failed move may not have removed its source either.
            EXPECT_EQ(toAfter, toBefore);
            EXPECT_EQ(fromAfter, fromBefore);
            continue;
        }
        EXPECT_EQ(linesOf(toAfter, c.element), linesOf(fromBefore, c.element));
        const bool moved = c.flags == STGMOVE_MOVE;
        // After a move the source has no line of the element left; after a copy its lines are
        // unchanged.
        EXPECT_EQ(linesOf(fromAfter, c.element),
                  moved ? std::vector<std::string>{} : linesOf(fromBefore, c.element));
        // The other element of each file is untouched.
        const std::string other = std::string(c.element) == "doc" ? "box" : "doc";
        EXPECT_EQ(linesOf(toAfter, other), linesOf(toBefore, other));
        EXPECT_EQ(linesOf(fromAfter, other), linesOf(fromBefore, other));
    }
}

TEST_F(CompoundFile, WholeFileCopyKeepsEveryStateBitAndFreesSpace) {
    const std::string file = path("full.cfb");
    const std::string copy = path("copy.cfb");
    {
        auto root = makeFile(file);
        ASSERT_EQ(root->setStateBits(0x00020005, 0xFFFFFFFF), S_OK);
        // The mask touches only the upper 16 bits, so 0x00020005 becomes 0x00090005, which is
        // 589829 in olefile's listing.
        ASSERT_EQ(root->setStateBits(0x00090000, 0xFFFF0000), S_OK);  // one counter only
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<Storage> f, g;
            ASSERT_EQ(root->createStorage("f" + std::to_string(i), kRW, &f), S_OK);
            ASSERT_EQ(f->setStateBits(static_cast<std::uint32_t>(i + 1), 0x0000FFFF), S_OK);
            ASSERT_EQ(f->createStorage("g", kRW, &g), S_OK);
            ASSERT_EQ(g->setStateBits(0xABCD0000, 0xFFFF0000), S_OK);
            ASSERT_EQ(putStream(*g, "doc", pattern(20000, static_cast<unsigned>(i))), S_OK);
            // Written and destroyed to leave the source with free sectors. The copy takes only
            // live elements, so it has to come out smaller.
            ASSERT_EQ(putStream(*f, "junk", pattern(200000, 1)), S_OK);
            ASSERT_EQ(f->destroyElement("junk"), S_OK);
        }
        auto target = makeFile(copy);
        ASSERT_EQ(root->copyTo(target.get()), S_OK);
        ASSERT_EQ(target->commit(STGC_DEFAULT), S_OK);
        ElementStat st;
        ASSERT_EQ(target->stat(&st), S_OK);
        EXPECT_EQ(st.stateBits, 0x00090005u);
    }
    // The listing starts below the root, so it cannot show the root's own state bits. These are
    // checked by stat above and by the "/" line of the dump.
    EXPECT_EQ(listFile(copy), listFile(file));
    EXPECT_LT(fs::file_size(copy), fs::file_size(file));
    SKIP_WITHOUT_PEER(whyNoOlefile());
    const std::string dump = olefileDump(copy);
    EXPECT_NE(dump.find("/ storage 589829\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("f1 storage 2\nf1/g storage 2882338816\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("trees ok"), std::string::npos) << dump;
}

// Inserts several hundred names in random order, deletes about half of them and inserts more, so
// that the directory tree is rebalanced in many shapes. Lookups through the library and olefile's
// tree check then judge the result.
TEST_F(CompoundFile, ManyInsertsAndDeletesKeepAValidRedBlackTree) {
    const std::string file = path("tree.cfb");
    // The seed is fixed, so a failure comes back with the same names in the same order.
    std::mt19937 random(7);
    std::set<std::string> names;
    {
        auto root = makeFile(file);
        std::vector<std::string> all;
        for (int i = 0; i < 600; ++i)
            all.push_back("r" + std::to_string(random() % 100000) + (i % 3 ? "x" : "AbC"));
        // The random numbers can repeat. The set lets each name through once, and from here on it
        // holds what the file should contain.
        for (const std::string& n : all)
            if (names.insert(n).second) {
                // Each stream holds its own name, so a lookup that ends at the wrong entry gives
                // the wrong text.
                ASSERT_EQ(putStream(*root, n, n), S_OK) << n;
            }
        std::shuffle(all.begin(), all.end(), random);
        // A repeated name can come up twice in the shuffled list. erase gives 0 the second time,
        // so the element is not destroyed again.
        for (std::size_t i = 0; i < all.size() / 2; ++i)
            if (names.erase(all[i])) {
                ASSERT_EQ(root->destroyElement(all[i]), S_OK) << all[i];
            }
        for (int i = 0; i < 100; ++i) {
            const std::string n = "late" + std::to_string(i);
            names.insert(n);
            ASSERT_EQ(putStream(*root, n, n), S_OK);
        }
        // Directory entries (and mini sectors) of deleted elements are taken again: a second
        // round of the same inserts and deletes does not grow the file. A commit writes the
        // tables it changes beside the file's and frees those after it, so a table sector that
        // every commit rewrites takes turns between two places: rounds are compared two apart,
        // after a first round that sets that room aside.
        std::uintmax_t rounds[4] = {};
        for (std::uintmax_t& size : rounds) {
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ(putStream(*root, "short lived " + std::to_string(i), "x"), S_OK);
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ(root->destroyElement("short lived " + std::to_string(i)), S_OK);
            ASSERT_EQ(root->commit(STGC_DEFAULT), S_OK);
            size = std::filesystem::file_size(file);
        }
        const std::uintmax_t sizes[2] = {rounds[1], rounds[3]};
        EXPECT_EQ(sizes[1], sizes[0]);
    }
    auto root = openFile(file, false);
    for (const std::string& n : names)
        ASSERT_EQ(getStream(*root, n), n);
    std::vector<ElementStat> listed;
    ASSERT_EQ(root->enumElements(&listed), S_OK);
    // Looking up the expected names cannot reveal an element that should be gone; the count can.
    EXPECT_EQ(listed.size(), names.size());
    root.reset();
    SKIP_WITHOUT_PEER(whyNoOlefile());
    const std::string dump = olefileDump(file);
    EXPECT_TRUE(dump.ends_with("trees ok\n")) << dump.substr(dump.size() - 200);
}

TEST_F(CompoundFile, LargeStoresUseTheDifatAndReuseFreedSectors) {
    // More than 109 FAT sectors (about 6.8 MiB) need DIFAT sectors.
    const std::string file = path("large.cfb");
    // 9 MiB are 18432 sectors of 512 bytes. One FAT sector describes 128 of them, so the data
    // alone needs 144 FAT sectors, more than the 109 that the header can list.
    const std::string big = pattern(9 * 1024 * 1024, 3);
    {
        auto root = makeFile(file);
        ASSERT_EQ(putStream(*root, "big", big), S_OK);
        ASSERT_EQ(putStream(*root, "after", pattern(5000, 4)), S_OK);
        ASSERT_EQ(root->commit(STGC_DEFAULT), S_OK);
    }
    const std::string header = readFile(file).substr(0, 512);
    EXPECT_GT(get32(header, 44), 109u);  // FAT sectors
    // One DIFAT sector is enough: it lists 127 more FAT sectors, and about 35 are needed.
    EXPECT_EQ(get32(header, 72), 1u);    // DIFAT sectors
    const auto size = fs::file_size(file);
    {
        auto root = openFile(file);
        ASSERT_EQ(root->destroyElement("big"), S_OK);
        // Sectors freed by a commit are free after it.
        ASSERT_EQ(root->commit(STGC_DEFAULT), S_OK);
        // 4096 bytes shorter than "big", so it fits into the sectors that "big" gave back.
        ASSERT_EQ(putStream(*root, "again", pattern(9 * 1024 * 1024 - 4096, 5)), S_OK);
    }
    // Each commit writes the FAT and DIFAT sectors it changed beside the old ones: the file
    // keeps room for them twice, and nothing more.
    const std::uintmax_t tables = (get32(header, 44) + get32(header, 72)) * 512ull;
    // One set of tables is about 75 KB, so the allowance is about 150 KB. If the freed sectors
    // were not reused, the file would grow by some 9 MiB and fail this clearly.
    EXPECT_LE(fs::file_size(file), size + 2 * tables);
    {
        auto root = openFile(file, false);
        EXPECT_EQ(getStream(*root, "after"), pattern(5000, 4));
        EXPECT_EQ(getStream(*root, "again"), pattern(9 * 1024 * 1024 - 4096, 5));
    }
    SKIP_WITHOUT_PEER(whyNoOlefile());
    // Both names have five letters, so the alphabet decides and "after" comes first. The destroyed
    // "big" must not appear.
    EXPECT_EQ(olefileDump(file),
              "version 3 difat 1\n/ storage 0\nafter stream 5000 " +
                  std::to_string(checksum(pattern(5000, 4))) + "\nagain stream " +
                  std::to_string(9 * 1024 * 1024 - 4096) + " " +
                  std::to_string(checksum(pattern(9 * 1024 * 1024 - 4096, 5))) + "\ntrees ok\n");
    // gsf is asked last, so a machine that has only olefile still runs the check above.
    SKIP_WITHOUT_PEER(whyNoGsf());
    EXPECT_EQ(runTool({"/usr/bin/gsf", "cat", file, "after"}), pattern(5000, 4));
}

// --- independent readers and writers ------------------------------------------------------

TEST_F(CompoundFile, OlefileAndGsfReadWhatWeWrite) {
    const std::string file = path("readers.cfb");
    {
        auto root = makeFile(file);
        std::unique_ptr<Storage> inbox, sub;
        ASSERT_EQ(root->setStateBits(0x00010002, 0xFFFFFFFF), S_OK);
        ASSERT_EQ(root->createStorage("inbox", kRW, &inbox), S_OK);
        ASSERT_EQ(inbox->setStateBits(0x00030004, 0xFFFFFFFF), S_OK);
        // An empty name is valid. In olefile's listing the storage therefore appears as "inbox/"
        // and its stream as "inbox//note".
        ASSERT_EQ(inbox->createStorage("", kRW, &sub), S_OK);
        ASSERT_EQ(putStream(*inbox, "传真1", pattern(20000, 1)), S_OK);
        ASSERT_EQ(putStream(*sub, "note", pattern(10, 2)), S_OK);
        ASSERT_EQ(putStream(*root, "personal", pattern(700, 3)), S_OK);
    }
    SKIP_WITHOUT_PEER(whyNoOlefile());
    // 65538 is 0x00010002 and 196612 is 0x00030004, the state bits set above. Within inbox the
    // empty name comes first, as it is the shortest.
    EXPECT_EQ(olefileDump(file),
              "version 3 difat 0\n/ storage 65538\ninbox storage 196612\n"
              "inbox/ storage 0\ninbox//note stream 10 " +
                  std::to_string(checksum(pattern(10, 2))) + "\ninbox/传真1 stream 20000 " +
                  std::to_string(checksum(pattern(20000, 1))) + "\npersonal stream 700 " +
                  std::to_string(checksum(pattern(700, 3))) + "\ntrees ok\n");
    SKIP_WITHOUT_PEER(whyNoGsf());
    const std::string listing = runTool({"/usr/bin/gsf", "list", file});
    EXPECT_NE(listing.find("20000 inbox/传真1"), std::string::npos) << listing;
    EXPECT_NE(listing.find("700 personal"), std::string::npos) << listing;
    EXPECT_EQ(runTool({"/usr/bin/gsf", "cat", file, "inbox/传真1"}), pattern(20000, 1));
}

// Starts from files that another library wrote, once with 512-byte sectors and once with 4096-byte
// ones, checks that they are read correctly, and then changes them in place.
TEST_F(CompoundFile, FilesWrittenByLibgsfAreReadAndUpdated) {
    struct Case {
        const char* name;
        const char* sectorSize;
        const char* version;
    };
    const Case cases[] = {{"version 3", "512", "version 3"}, {"version 4", "4096", "version 4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(std::string("gsf") + c.sectorSize + ".cfb");
        // runTool adds an exit mark when a program fails, so an empty result means that the writer
        // succeeded and printed nothing.
        ASSERT_EQ(runTool({FAX_GSFWRITER_PATH, file, c.sectorSize}), "");
        // In the format's order: shorter names first.
        const std::vector<std::string> expected = {
            "中文名=3:" + std::to_string(checksum(pattern(3, 3))),
            "large=10000:" + std::to_string(checksum(pattern(10000, 2))),
            "small=100:" + std::to_string(checksum(pattern(100, 1))),
            "folder/ bits=0",
            "folder/sub/ bits=0",
            "folder/sub/deep=10:" + std::to_string(checksum(pattern(10, 5))),
            "folder/sub/empty=0:0",
            "folder/inner=5000:" + std::to_string(checksum(pattern(5000, 4))),
        };
        EXPECT_EQ(listFile(file), expected);
        // libgsf's trees are not balanced: a change rebuilds the storage's tree.
        {
            auto root = openFile(file);
            ASSERT_EQ(putStream(*root, "added", pattern(6000, 6)), S_OK);
            ASSERT_EQ(root->destroyElement("small"), S_OK);
            // The name was destroyed one line above and is used again with other contents. The
            // check below would show the old 100 bytes if they came back.
            ASSERT_EQ(putStream(*root, "small", pattern(50, 7)), S_OK);
            std::unique_ptr<Storage> folder, sub;
            ASSERT_EQ(root->openStorage("folder", kRW, &folder), S_OK);
            ASSERT_EQ(folder->renameElement("inner", "outer"), S_OK);
            ASSERT_EQ(folder->openStorage("sub", kRW, &sub), S_OK);
            ASSERT_EQ(sub->destroyElement("empty"), S_OK);
        }
        auto root = openFile(file, false);
        EXPECT_EQ(getStream(*root, "large"), pattern(10000, 2));
        EXPECT_EQ(getStream(*root, "added"), pattern(6000, 6));
        EXPECT_EQ(getStream(*root, "small"), pattern(50, 7));
        root.reset();
        // Goes on instead of skipping, so the version 4 file is still checked through the library
        // on a machine without olefile. The skip after the loop then reports that part of the test
        // did not run.
        if (!whyNoOlefile().empty())
            continue;
        const std::string dump = olefileDump(file);
        EXPECT_TRUE(dump.starts_with(c.version)) << dump;
        EXPECT_NE(dump.find("\nadded stream 6000 "), std::string::npos) << dump;
        EXPECT_TRUE(dump.ends_with("trees ok\n")) << dump;
    }
    SKIP_WITHOUT_PEER(whyNoOlefile());
}

// --- damaged files ------------------------------------------------------------------------

// Offset of the directory entry with that name (ASCII) in a file of one directory sector run.
std::size_t fatOffset(const std::string& bytes, std::uint32_t sector) {
    // The header takes the first 512 bytes, so sector n starts at 512 * (n + 1). Header offset 76
    // holds the number of the first FAT sector, and an entry has four bytes. With the FAT in
    // sector 0, the entry of sector 3 lies at 512 + 12 = 524.
    return 512 * (static_cast<std::size_t>(get32(bytes, 76)) + 1) + 4 * sector;
}

// The directory's sectors (of a file with one FAT sector), in order.
std::vector<std::uint32_t> dirSectors(const std::string& bytes) {
    std::vector<std::uint32_t> sectors;
    // Header offset 48 holds the first directory sector, and values from 0xFFFFFFFA up are marks
    // and not sectors. The limit of 128, the number of entries in one FAT sector, ends the walk if
    // a chain runs in a circle.
    for (std::uint32_t s = get32(bytes, 48); s < 0xFFFFFFFA && sectors.size() < 128;
         s = get32(bytes, fatOffset(bytes, s)))
        sectors.push_back(s);
    return sectors;
}

// Names are stored as UTF-16, and the field at 64 holds their length in bytes with the terminator:
// 12 for "inner". Comparing the length as well keeps "small" from matching the entry of "small2".
// Widening each character by a zero byte works for ASCII names only.
std::size_t entryOffset(const std::string& bytes, const std::string& name) {
    std::string wide;
    for (char ch : name) {
        wide.push_back(ch);
        wide.push_back('\0');
    }
    for (const std::uint32_t s : dirSectors(bytes)) {
        const std::size_t base = 512 * (static_cast<std::size_t>(s) + 1);
        for (std::size_t e = base; e + 128 <= bytes.size() && e < base + 512; e += 128)
            if (bytes.compare(e, wide.size(), wide) == 0 &&
                bytes[e + 64] == static_cast<char>((name.size() + 1) * 2))
                return e;
    }
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

// The directory index of the entry at that offset.
std::uint32_t entryIndex(const std::string& bytes, std::size_t offset) {
    // A directory sector holds four entries of 128 bytes. An entry 256 bytes into the second
    // sector of the chain has index 1 * 4 + 2 = 6.
    const std::vector<std::uint32_t> sectors = dirSectors(bytes);
    for (std::size_t k = 0; k < sectors.size(); ++k) {
        const std::size_t base = 512 * (static_cast<std::size_t>(sectors[k]) + 1);
        if (offset >= base && offset < base + 512)
            return static_cast<std::uint32_t>(k * 4 + (offset - base) / 128);
    }
    ADD_FAILURE() << "no entry at " << offset;
    return 0;
}

// Damages one good file in many ways and checks three things: what opening reports, what can still
// be read, and that a file opened for writing but not changed keeps its bytes exactly.
TEST_F(CompoundFile, DamagedFilesFailCleanlyAndStayUntouched) {
    const std::string good = path("good.cfb");
    {
        auto root = makeFile(good);
        std::unique_ptr<Storage> folder;
        // The regular stream last, so that its sectors end the file.
        ASSERT_EQ(putStream(*root, "small", pattern(100, 2)), S_OK);
        ASSERT_EQ(putStream(*root, "small2", pattern(100, 3)), S_OK);
        ASSERT_EQ(root->createStorage("folder", kRW, &folder), S_OK);
        ASSERT_EQ(putStream(*folder, "inner", pattern(5000, 1)), S_OK);
    }
    const std::string bytes = readFile(good);
    // Whole sectors are needed for the cut below: taking 2048 bytes off then removes exactly four
    // of the ten sectors that the 5000 bytes of "inner" fill.
    ASSERT_EQ(bytes.size() % 512, 0u);
    const std::uint32_t firstDir = get32(bytes, 48);
    const std::size_t inner = entryOffset(bytes, "inner");
    const std::size_t small = entryOffset(bytes, "small");
    const std::size_t small2 = entryOffset(bytes, "small2");
    const std::size_t folder = entryOffset(bytes, "folder");
    const std::size_t rootEntry = entryOffset(bytes, "Root Entry");
    // Fields of a directory entry used in the table: name length at 64, type at 66, the two
    // siblings at 68 and 72, the child at 76, the first sector at 116 and the size at 120, with
    // its high half at 124.
    const std::uint32_t innerStart = get32(bytes, inner + 116);
    const std::uint32_t smallStart = get32(bytes, small + 116);

    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
        HResult open;                           // result of opening the file
        HResult walk;                           // then of reading every element
        std::vector<std::string> leftOut = {};  // what the open left out
    };
    // Damage to the header, to the tables or to the form of a directory entry fails the open; a
    // broken tree link or stream chain costs only the elements it concerns. Where the open fails,
    // the walk result is not looked at.
    const Damage cases[] = {
        {"intact", [](std::string&) {}, S_OK, S_OK},
        {"empty file", [](std::string& b) { b.clear(); }, STG_E_INVALIDHEADER, S_OK},
        {"cut inside the header", [](std::string& b) { b.resize(300); }, STG_E_INVALIDHEADER, S_OK},
        {"header only", [](std::string& b) { b.resize(512); }, STG_E_DOCFILECORRUPT, S_OK},
        {"cut in the middle of a stream",
         [](std::string& b) { b.resize(b.size() - 2048); },
         S_OK,
         S_OK,
         {"folder/inner"}},
        {"signature", [](std::string& b) { b[3] ^= 1; }, STG_E_INVALIDHEADER, S_OK},
        {"byte order", [](std::string& b) { set16(b, 28, 0xFEFF); }, STG_E_INVALIDHEADER, S_OK},
        {"sector shift", [](std::string& b) { set16(b, 30, 10); }, STG_E_INVALIDHEADER, S_OK},
        {"version 4 with small sectors", [](std::string& b) { set16(b, 26, 4); },
         STG_E_INVALIDHEADER, S_OK},
        {"mini cut-off", [](std::string& b) { set32(b, 56, 8192); }, STG_E_INVALIDHEADER, S_OK},
        {"FAT count beyond the file", [](std::string& b) { set32(b, 44, 100000); },
         STG_E_DOCFILECORRUPT, S_OK},
        {"no FAT", [](std::string& b) { set32(b, 44, 0); }, STG_E_DOCFILECORRUPT, S_OK},
        {"FAT sector outside the file", [](std::string& b) { set32(b, 76, 5000); },
         STG_E_DOCFILECORRUPT, S_OK},
        {"DIFAT sector outside the file",
         [](std::string& b) {
             // Header offset 68 names the first DIFAT sector and 72 their number. The good file
             // has none, so both fields have to be set to send the reader out of the file.
             set32(b, 68, 9999);
             set32(b, 72, 1);
         },
         STG_E_DOCFILECORRUPT, S_OK},
        {"DIFAT chain in a loop",
         [](std::string& b) {
             // The last four bytes of a DIFAT sector name the next one. Sector 0 starts at 512, so
             // this makes it its own successor, and the count of 2 makes the reader follow that
             // link.
             set32(b, 68, 0);
             set32(b, 72, 2);
             set32(b, 512 + 508, 0);
         },
         STG_E_DOCFILECORRUPT, S_OK},
        {"directory outside the file", [](std::string& b) { set32(b, 48, 100000); },
         STG_E_DOCFILECORRUPT, S_OK},
        {"directory chain in a loop",
         [=](std::string& b) { set32(b, fatOffset(b, firstDir), firstDir); }, STG_E_DOCFILECORRUPT,
         S_OK},
        {"directory chain into a free sector",
         [=](std::string& b) { set32(b, fatOffset(b, firstDir), 0xFFFFFFFF); },
         STG_E_DOCFILECORRUPT, S_OK},
        {"mini FAT outside the file", [](std::string& b) { set32(b, 60, 77777); },
         STG_E_DOCFILECORRUPT, S_OK},
        {"root entry is a stream", [=](std::string& b) { b[rootEntry + 66] = 2; },
         STG_E_DOCFILECORRUPT, S_OK},
        {"unknown entry type", [=](std::string& b) { b[small + 66] = 9; }, STG_E_DOCFILECORRUPT,
         S_OK},
        {"odd name length", [=](std::string& b) { set16(b, small + 64, 11); }, STG_E_DOCFILECORRUPT,
         S_OK},
        {"name length over 64", [=](std::string& b) { set16(b, small + 64, 66); },
         STG_E_DOCFILECORRUPT, S_OK},
        // A broken link is cut: what lies behind it is left out, everything else reads.
        {"sibling outside the directory", [=](std::string& b) { set32(b, inner + 68, 500); }, S_OK,
         S_OK},
        {"child pointing at the root", [=](std::string& b) { set32(b, inner + 72, 0); }, S_OK,
         S_OK},
        {"sibling pointing at itself",
         [=](std::string& b) { set32(b, inner + 72, entryIndex(b, inner)); }, S_OK, S_OK},
        {"sibling pointing at its storage",
         [=](std::string& b) { set32(b, inner + 68, entryIndex(b, entryOffset(b, "folder"))); },
         S_OK, S_OK},
        {"storage's child outside the directory",
         [=](std::string& b) { set32(b, folder + 76, 700); },
         S_OK,
         S_OK,
         {"inner"}},
        {"storage's child pointing at a free entry",
         [=](std::string& b) { set32(b, folder + 76, entryIndex(b, inner) + 1); },
         S_OK,
         S_OK,
         {"inner"}},
        // A stream whose chain is broken, or meets a table or a stream before it, is left out.
        {"stream chain in a loop",
         [=](std::string& b) { set32(b, fatOffset(b, innerStart), innerStart); },
         S_OK,
         S_OK,
         {"folder/inner"}},
        {"stream chain outside the file",
         [=](std::string& b) { set32(b, inner + 116, 90000); },
         S_OK,
         S_OK,
         {"folder/inner"}},
        {"stream longer than its chain",
         [=](std::string& b) { set32(b, inner + 120, 100000); },
         S_OK,
         S_OK,
         {"folder/inner"}},
        {"mini stream outside the mini FAT",
         [=](std::string& b) { set32(b, small + 116, 1000); },
         S_OK,
         S_OK,
         {"small"}},
        {"mini stream beyond its container",
         [=](std::string& b) { set32(b, rootEntry + 120, 64); },
         S_OK,
         S_OK,
         {"small", "small2"}},
        {"stream over the directory",
         [=](std::string& b) {
             set32(b, inner + 116, firstDir);
             set32(b, inner + 120, 512);
         },
         S_OK,
         S_OK,
         {"folder/inner"}},
        {"stream over another stream",
         [=](std::string& b) {
             // A size of 5000 is above the cut-off, so "small" now claims regular sectors, the
             // very ones of "inner". The stream met first keeps them, so "inner" is left out
             // although its own entry is intact.
             set32(b, small + 116, innerStart);
             set32(b, small + 120, 5000);
         },
         S_OK,
         S_OK,
         {"folder/inner"}},
        {"mini streams over each other",
         [=](std::string& b) { set32(b, small2 + 116, smallStart); },
         S_OK,
         S_OK,
         {"small2"}},
        // Older writers left the high half of a version 3 size unset.
        {"high size bits of version 3", [=](std::string& b) { set32(b, inner + 124, 1); }, S_OK,
         S_OK},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = bytes;
        c.apply(damaged);
        const std::string file = path("damaged.cfb");
        writeFile(file, damaged);
        std::unique_ptr<Storage> root;
        // Opened for writing on purpose, as a read-only open could not show that the library
        // leaves a damaged file alone.
        ASSERT_EQ(openStorageFile(file, kRW, &root), c.open);
        if (root) {
            EXPECT_EQ(root->leftOut(), c.leftOut);
            std::vector<std::string> listing;
            EXPECT_EQ(listTree(*root, "", &listing), c.walk);
            // Released before the bytes are compared, so that anything written on release would be
            // seen as well.
            root.reset();
        }
        EXPECT_EQ(readFile(file), damaged) << "a damaged file was written to";
    }
}

// --- failing storage ----------------------------------------------------------------------

TEST_F(CompoundFile, AFullDiskFailsTheCallAndTheFileRecoversOnceThereIsRoom) {
    // Stream bytes reach the file in runs of neighbouring sectors, the last one filled up to a
    // whole sector, and the tables in runs written at commit. The disk fills inside such runs;
    // the call that hit it fails, and with room again the same handles finish the work.
    struct Case {
        const char* name;
        std::function<HResult(Storage&)> fill;
    };
    const std::vector<Case> cases = {
        {"one large stream",
         [](Storage& root) { return putStream(root, "added", pattern(70000, 2)); }},
        {"many directory sectors",
         [](Storage& root) {
             // Empty streams take no data sectors, only directory entries. At four entries to a
             // sector, 40 of them need ten directory sectors, so the disk fills up while the
             // directory is being written.
             for (int i = 0; i < 40; ++i)
                 if (const HResult hr = putStream(root, "e" + std::to_string(i), ""); hr != S_OK)
                     return hr;
             return S_OK;
         }},
    };
    auto start = [](const std::string& file) {
        auto root = makeFile(file);
        ASSERT_EQ(putStream(*root, "kept", pattern(30000, 1)), S_OK);
        ASSERT_EQ(root->commit(STGC_DEFAULT), S_OK);
    };
    for (const Case& c : cases) {
        // The reference goes through the same steps without a limit. The file that met the full
        // disk must end with the same elements.
        const std::string reference = path("reference.cfb");
        start(reference);
        {
            auto root = openFile(reference);
            ASSERT_EQ(c.fill(*root), S_OK);
            ASSERT_EQ(root->commit(STGC_DEFAULT), S_OK);
        }
        // The room ends at a sector boundary or inside a sector: 700 is one sector and 188 bytes,
        // 3000 is five sectors and 440 bytes.
        for (const std::uintmax_t room : {0u, 700u, 3000u}) {
            SCOPED_TRACE(std::string(c.name) + ", room " + std::to_string(room));
            const std::string file = path("full.cfb");
            start(file);
            auto root = openFile(file);
            {
                fax::test::FileSizeLimit limit(fs::file_size(file) + room);
                HResult hr = c.fill(*root);
                // Tables are written at commit, so a change that needs little or no stream data
                // may seem to succeed first. The error has to come up by the commit at the latest.
                if (hr == S_OK)
                    hr = root->commit(STGC_DEFAULT);
                EXPECT_EQ(hr, STG_E_WRITEFAULT);
            }
            // Repeats the whole change on the same handles. putStream replaces existing streams,
            // so what the first attempt left behind does not get in the way.
            ASSERT_EQ(c.fill(*root), S_OK);
            ASSERT_EQ(root->commit(STGC_DEFAULT), S_OK);
            root.reset();
            EXPECT_EQ(listFile(file), listFile(reference));
            if (whyNoOlefile().empty()) {
                // Listings are compared and not bytes, because the failed attempt may have led to
                // another placement of the sectors.
                EXPECT_EQ(olefileDump(file), olefileDump(reference));
            }
        }
    }
}

// Passes calls through until `budget` bytes have been written, then fails every write.
class FailingIo final : public FileIo {
public:
    FailingIo(std::unique_ptr<FileIo> inner, long budget, bool failReads)
        : inner_(std::move(inner)), budget_(budget), failReads_(failReads) {}
    bool readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override {
        return !failReads_ && inner_->readAt(offset, buffer, n, got);
    }
    bool writeAt(std::uint64_t offset, const void* data, std::size_t n) override {
        // The budget is charged before the check, also for a write that then fails, so once it is
        // below zero it stays there. With 1000 bytes, a write of 512 leaves 488; the next one of
        // 512 gives -24 and fails whole.
        budget_ -= static_cast<long>(n);
        return budget_ >= 0 && inner_->writeAt(offset, data, n);
    }
    bool setLength(std::uint64_t length) override { return inner_->setLength(length); }
    std::uint64_t length() override { return inner_->length(); }

private:
    std::unique_ptr<FileIo> inner_;
    long budget_;
    bool failReads_;
};

class CompoundFileFaults : public CompoundFile {
protected:
    // The wrapper is not tied to a file or a test. It is cleared here even when an assertion ended
    // the test early, or later tests would open their files through it.
    void TearDown() override { setFileIoWrapper({}); }
    // The budget is copied into the wrapper, so each file opened from now on starts with the full
    // amount.
    void failAfter(long budget, bool reads = false) {
        setFileIoWrapper([=](std::unique_ptr<FileIo> io) -> std::unique_ptr<FileIo> {
            return std::make_unique<FailingIo>(std::move(io), budget, reads);
        });
    }
};

TEST_F(CompoundFileFaults, FailedWritesAreReportedAtTheCallThatMadeThem) {
    // A new file takes three sectors (header, FAT, directory): 1536 bytes.
    for (const long budget : {0L, 1000L, 3000L, 12000L, 30000L}) {
        SCOPED_TRACE(budget);
        failAfter(budget);
        std::unique_ptr<Storage> root;
        const HResult made = createStorageFile(path("faults.cfb"), kNew, &root);
        // Budgets of 0 and 1000 cannot even pay for the three sectors of a new file, so the
        // creation itself has to fail.
        if (budget < 1536) {
            EXPECT_EQ(made, STG_E_WRITEFAULT);
            continue;
        }
        ASSERT_EQ(made, S_OK);
        HResult first = S_OK;
        // Four streams of 9000 bytes are 36000 bytes, more than the largest budget, so an error
        // must come up in one of the writes or at the commit.
        for (int i = 0; i < 4 && first == S_OK; ++i)
            first = putStream(*root, "s" + std::to_string(i), pattern(9000, 1));
        if (first == S_OK)
            first = root->commit(STGC_DEFAULT);
        EXPECT_EQ(first, STG_E_WRITEFAULT);
        root.reset();
        // Without this the file would be opened again through a wrapper with a new budget.
        setFileIoWrapper({});
        // What reached the disk opens or fails cleanly.
        if (openStorageFile(path("faults.cfb"), kRW, &root) == S_OK) {
            std::vector<std::string> listing;
            // The result is not checked, because how much reached the disk depends on the budget.
            // The walk only has to come to an end.
            listTree(*root, "", &listing);
        }
    }
    failAfter(0, true);
    writeFile(path("plain.cfb"), readFile(path("faults.cfb")));
    std::unique_ptr<Storage> root;
    // When no byte can be read, the error must be the read fault and not a bad header, as nothing
    // is known about the contents.
    EXPECT_EQ(openStorageFile(path("plain.cfb"), kRW, &root), STG_E_READFAULT);
}

// Fails every write while *full is set (a full disk that gets room again).
class FullDiskIo final : public FileIo {
public:
    // The flag is shared by pointer, so the test can fill and free the disk while the library owns
    // this object. The bool has to outlive the open file.
    FullDiskIo(std::unique_ptr<FileIo> inner, const bool* full)
        : inner_(std::move(inner)), full_(full) {}
    bool readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override {
        return inner_->readAt(offset, buffer, n, got);
    }
    bool writeAt(std::uint64_t offset, const void* data, std::size_t n) override {
        return !*full_ && inner_->writeAt(offset, data, n);
    }
    bool setLength(std::uint64_t length) override {
        // Only growth fails. A full disk can still shorten a file, so a library that wants to cut
        // off what a failed commit added is able to.
        return (!*full_ || length <= inner_->length()) && inner_->setLength(length);
    }
    std::uint64_t length() override { return inner_->length(); }

private:
    std::unique_ptr<FileIo> inner_;
    const bool* full_;
};

TEST_F(CompoundFileFaults, AFailedCommitPutsTheFileAndTheHandlesBack) {
    // Each change is made and committed on a full disk: the commit fails, and the file and
    // what the handles see are as the last commit left them. With room again, the next commit
    // writes nothing of the failed change.
    struct Case {
        const char* name;
        std::function<void(Storage&)> change;
    };
    // The cases that write stream bytes do not check every result, since such a write may already
    // fail on the full disk before the commit does. The other cases change only the directory in
    // memory and have to succeed.
    const std::vector<Case> cases = {
        {"destroy", [](Storage& root) { EXPECT_EQ(root.destroyElement("a"), S_OK); }},
        {"rename", [](Storage& root) { EXPECT_EQ(root.renameElement("a", "z"), S_OK); }},
        {"new stream", [](Storage& root) { putStream(root, "new", pattern(70000, 3)); }},
        {"new storage",
         [](Storage& root) {
             std::unique_ptr<Storage> sub;
             EXPECT_EQ(root.createStorage("sub", kRW, &sub), S_OK);
         }},
        {"rewrite in place",
         [](Storage& root) {
             std::unique_ptr<Stream> s;
             ASSERT_EQ(root.openStream("b", kRW, &s), S_OK);
             writeAll(*s, pattern(9000, 9));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("rollback.cfb");
        {
            auto root = makeFile(file);
            ASSERT_EQ(putStream(*root, "a", pattern(100, 1)), S_OK);
            ASSERT_EQ(putStream(*root, "b", pattern(9000, 2)), S_OK);
            ASSERT_EQ(root->commit(STGC_DEFAULT), S_OK);
        }
        const std::vector<std::string> before = listFile(file);
        const std::string bytes = readFile(file);
        bool full = false;
        setFileIoWrapper([&full](std::unique_ptr<FileIo> io) -> std::unique_ptr<FileIo> {
            return std::make_unique<FullDiskIo>(std::move(io), &full);
        });
        auto root = openFile(file);
        // The open file keeps the wrapper it was given. Clearing it here leaves later opens, such
        // as the listing at the end, on the plain file.
        setFileIoWrapper({});
        // Set only now, so that opening the file is not affected by the full disk.
        full = true;
        c.change(*root);
        // A handle on an element made since the last commit is gone with it.
        std::unique_ptr<Stream> made;
        root->createStream("made", kNew, &made);
        EXPECT_NE(root->commit(STGC_DEFAULT), S_OK);
        full = false;
        // Compared byte by byte while root is still open: nothing may be left over, not even
        // behind the end of the committed file.
        EXPECT_EQ(readFile(file), bytes);
        std::vector<std::string> seen;
        EXPECT_EQ(listTree(*root, "", &seen), S_OK);
        EXPECT_EQ(seen, before);
        ASSERT_TRUE(made);
        // The handle object still exists, but its element was undone with the failed commit. It
        // has to answer with its own error and not touch a sector that may belong to something
        // else by then.
        EXPECT_EQ(made->write("x", 1, nullptr), STG_E_REVERTED);
        // Only root counts. The undone handle is no longer counted, although it is released one
        // line later.
        EXPECT_EQ(root->openHandles(), 1u);
        made.reset();
        ASSERT_EQ(putStream(*root, "c", "later"), S_OK);
        ASSERT_EQ(root->commit(STGC_DEFAULT), S_OK);
        root.reset();
        std::vector<std::string> after = before;
        // The listing before was "a" and "b", so "c" comes third. Any trace of the failed change
        // would make the lists differ.
        after.insert(after.begin() + 2, "c=5:" + std::to_string(checksum("later")));
        EXPECT_EQ(listFile(file), after);
    }
}

// Writes and syncs in the order they reach the file.
class RecordingIo final : public FileIo {
public:
    RecordingIo(std::unique_ptr<FileIo> inner, std::vector<std::string>* log)
        : inner_(std::move(inner)), log_(log) {}
    bool readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override {
        return inner_->readAt(offset, buffer, n, got);
    }
    // The entry is made before the write is passed on, so the log shows the order of the calls
    // whether or not they succeed. setLength leaves no entry.
    bool writeAt(std::uint64_t offset, const void* data, std::size_t n) override {
        log_->push_back("write " + std::to_string(offset) + " " + std::to_string(n));
        return inner_->writeAt(offset, data, n);
    }
    bool setLength(std::uint64_t length) override { return inner_->setLength(length); }
    std::uint64_t length() override { return inner_->length(); }
    bool sync() override {
        log_->push_back("sync");
        return inner_->sync();
    }

private:
    std::unique_ptr<FileIo> inner_;
    std::vector<std::string>* log_;
};

// Protects the rule that makes a commit all or nothing: until the single header write, the sectors
// of the last committed state must stay as they are, so that an interruption at any earlier moment
// leaves that state readable.
TEST_F(CompoundFileFaults, ACommitWritesBesideTheFileAndSwitchesWithTheHeaderAlone) {
    // Whatever a commit changes (streams rewritten in place, deleted, added, renamed, the
    // directory and the FAT) goes to sectors the committed file does not use; then, after a
    // sync, one write of the header alone makes them the file's, and a sync again.
    const std::string file = path("switch.cfb");
    {
        auto root = makeFile(file);
        ASSERT_EQ(putStream(*root, "gone", pattern(9000, 1)), S_OK);
        ASSERT_EQ(putStream(*root, "kept", pattern(9000, 2)), S_OK);
        ASSERT_EQ(putStream(*root, "small", pattern(300, 3)), S_OK);
        ASSERT_EQ(root->commit(STGC_DEFAULT), S_OK);
    }
    const std::string before = readFile(file);
    // The used check below reads one FAT sector only, so the file must not have more than one.
    ASSERT_EQ(get32(before, 44), 1u);  // one FAT sector
    const std::size_t fat = 512 * (static_cast<std::size_t>(get32(before, 76)) + 1);
    // A FAT entry of 0xFFFFFFFF marks a free sector; anything else is in use, also the sectors of
    // the FAT itself. Numbers from 128 up lie beyond what this one FAT sector describes, so the
    // committed file cannot have used them.
    auto used = [&](std::uint64_t sector) {
        return sector < 128 && get32(before, fat + 4 * sector) != 0xFFFFFFFF;
    };
    std::vector<std::string> log;
    setFileIoWrapper([&log](std::unique_ptr<FileIo> io) -> std::unique_ptr<FileIo> {
        return std::make_unique<RecordingIo>(std::move(io), &log);
    });
    // The file was built before the wrapper was installed, so the log holds only the writes of
    // this session.
    auto root = openFile(file);
    setFileIoWrapper({});
    ASSERT_EQ(root->destroyElement("gone"), S_OK);
    {
        std::unique_ptr<Stream> s;
        ASSERT_EQ(root->openStream("kept", kRW, &s), S_OK);
        ASSERT_EQ(s->seek(100, STREAM_SEEK_SET, nullptr), S_OK);
        ASSERT_EQ(writeAll(*s, "changed in place"), S_OK);
        ASSERT_EQ(root->openStream("small", kRW, &s), S_OK);
        ASSERT_EQ(writeAll(*s, "new small bytes"), S_OK);
    }
    ASSERT_EQ(putStream(*root, "added", pattern(20000, 4)), S_OK);
    ASSERT_EQ(root->renameElement("kept", "renamed"), S_OK);
    ASSERT_EQ(root->commit(STGC_DEFAULT), S_OK);
    // The three last entries are indexed from the end, and at least one data write has to come
    // before them.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 3], "sync");
    EXPECT_EQ(log[log.size() - 2], "write 0 512");
    EXPECT_EQ(log[log.size() - 1], "sync");
    // Stops before the last three entries, sync, header, sync, which are the switch itself and
    // were checked above.
    for (std::size_t i = 0; i + 3 < log.size(); ++i) {
        if (log[i] == "sync")
            continue;
        std::uint64_t at = 0;
        std::uint64_t n = 0;
        ASSERT_EQ(std::sscanf(log[i].c_str(), "write %" SCNu64 " %" SCNu64, &at, &n), 2) << log[i];
        // Counts in blocks of 512 from the start of the file: block 0 is the header and block s is
        // sector s - 1. A write of 1024 bytes at 1536 covers blocks 3 and 4, so sectors 2 and 3
        // must have been free.
        for (std::uint64_t s = at / 512; s * 512 < at + n; ++s)
            EXPECT_FALSE(s == 0 || used(s - 1)) << log[i] << " writes into sector " << s - 1;
    }
    root.reset();
    // The order is by length and then by letter, which puts "renamed" last. Only the first 15
    // bytes of "small" were overwritten, so its old bytes follow from 15 on and the size stays
    // 300.
    std::vector<std::string> want = {
        "added=20000:" + std::to_string(checksum(pattern(20000, 4))),
        "small=300:" + std::to_string(checksum("new small bytes" + pattern(300, 3).substr(15))),
    };
    std::string kept = pattern(9000, 2);
    // The same 16 bytes at offset 100 that were written through the stream. The rename afterwards
    // must not lose them.
    kept.replace(100, 16, "changed in place");
    want.push_back("renamed=9000:" + std::to_string(checksum(kept)));
    EXPECT_EQ(listFile(file), want);
}

}  // namespace
