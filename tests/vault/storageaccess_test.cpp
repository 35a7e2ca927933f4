/*
 * Exercises CStorageAccess and CStorageFileProperty against real store files in the current
 * directory. Tests on the fixture start with an open store and an "inbox" folder, write records
 * through property objects, then read them back as raw stream bytes, through the store's own
 * readers or, where Python's olefile is present, through an outside checker. Handles have to be
 * closed before whole-file calls and before another open of the same path, so the order of the
 * resets matters throughout. Failures are provoked by a write budget under the store, a limit on
 * file size or edited bytes, and the checks afterwards cover the last error, the bytes on disk and
 * whether the accessors still work. The last error is shared state, which tests clear before a
 * call that is expected to leave none.
 */
#include "vault/storageaccess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "platform/compoundfile/fileio.h"
#include "tests/platform/cfbtestutil.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testfiles.h"
#include "vault/storagefileproperty.h"

namespace fs = std::filesystem;
using fax::test::FileSizeLimit;
using fax::test::readFile;
using fax::test::writeFile;
using faxtest::cfb::checksum;
using faxtest::cfb::pattern;

namespace {

// Record masks by the blocks a record holds.
constexpr std::uint32_t kUnread = CStorageFileProperty::MASK_UNREAD;
// The bits decide the header's length: a mask of 4 bytes, then 1024 for the server text, 4096 for
// the line, 31192 for the offline block, 512 for the extra text and 1024 for the note, as far as
// their bits are set. A line-only record thus has its document at 4 + 4096 = 4100.
constexpr std::uint32_t kLineOnly =
    CStorageFileProperty::MASK_RECORD | CStorageFileProperty::MASK_LINE;
constexpr std::uint32_t kServerLine = kLineOnly | CStorageFileProperty::MASK_SERVER_TEXT;
constexpr std::uint32_t kOffline = CStorageFileProperty::MASK_RECORD |
                                   CStorageFileProperty::MASK_SERVER_TEXT |
                                   CStorageFileProperty::MASK_OFFLINE;
// With server text, line and extra text the header is 4 + 1024 + 4096 + 512 = 5636 bytes; the note
// below adds 1024 and moves the document to 6660. Those two offsets recur in the substr calls of
// the tests.
constexpr std::uint32_t kReceived = kServerLine | CStorageFileProperty::MASK_RECV_EXTRA;
constexpr std::uint32_t kReceivedNoted = kReceived | CStorageFileProperty::MASK_RECV_NOTE;

using Stream = CStorageAccess::Stream;

// The checker is a separate process that reads the file from disk, so callers close their store
// first. Its output is compared as text; a run that fails leaves a mark beginning with "<exit" in
// it, which the test of damaged stores looks for.
std::string storeCheck(const std::string& file, const std::string& storage) {
    return faxtest::cfb::runTool({faxtest::cfb::kPython,
                                  faxtest::cfb::sourcePath("tests/vault/storecheck.py"), file,
                                  storage});
}

// Gives a document as length and checksum, the form the checker prints, so that a mismatch over
// thousands of bytes stays readable in the test output.
std::string doc(const std::string& data) {
    return std::to_string(data.size()) + ":" + std::to_string(checksum(data));
}

// Files beside the path whose names extend its name (temporary copies and backups of it).
std::vector<std::string> copiesBeside(const std::string& path) {
    // The added dot keeps the file itself out and also neighbours that merely share its beginning:
    // for person.fsd, "person.fsd.old" is found and "person.fsd" is not.
    const std::string prefix = fs::path(path).filename().string() + ".";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        if (entry.path().filename().string().starts_with(prefix))
            names.push_back(entry.path().filename().string());
    // A directory is iterated in no fixed order; sorting lets callers compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Owns one store file with one open folder. The members are destroyed in reverse order of
// declaration, so inbox is closed before the store it belongs to; tests that close them by hand
// keep the same order.
class StorageAccess : public ::testing::Test {
protected:
    void SetUp() override {
        // The last error outlives a test within one process, so it is cleared before anything is
        // opened.
        FaxErrorHelper::setException(0, std::string(), std::string());
        // Creation has to begin with an empty file even where an earlier test left one at this
        // path, as createFolder fails on a name that exists.
        store = CStorageAccess::createFile(file);
        ASSERT_TRUE(store);
        inbox = store->createFolder("inbox");
        ASSERT_TRUE(inbox);
    }

    // A property for a record written from a document file with these bytes.
    std::unique_ptr<CStorageFileProperty> record(const std::string& name, std::uint32_t mask,
                                                 const std::string& bytes) {
        // Every text is filled in whatever the mask says. The mask alone selects what is stored,
        // so the tests can tell a block that was left out from one that was empty, and can add a
        // block later by changing only the mask.
        auto p = std::make_unique<CStorageFileProperty>();
        p->setName(name);
        p->setMask(mask);
        p->setServerText("1\n001122334455\nfax.example\nuser\nFax\nowner");
        p->setLine("line of " + name);
        p->setRecvExtra("说明");
        p->setRecvNote("alice,bob");
        // The document goes to a file named after the record, so two records of the same name in
        // one test share that path and the later call overwrites the earlier bytes. The property
        // holds only the path; the bytes are read when the record is written.
        const std::string path = (fs::current_path() / ("doc-" + name)).string();
        writeFile(path, bytes);
        p->setFilePath(path);
        return p;
    }

    std::string streamBytes(CStorageAccess& folder, const std::string& name) {
        std::unique_ptr<Stream> s;
        // The marker stands for a stream that cannot be opened. It is shorter than any header, so
        // callers that cut off the header first need a record that exists.
        if (!folder.openRecordStream(name, &s))
            return "<missing>";
        // Returns the whole stream, header included; the document starts at the header length that
        // belongs to the record's mask.
        return faxtest::cfb::readRest(*s);
    }

    const std::string file = (fs::current_path() / "person.fsd").string();
    std::unique_ptr<CStorageAccess> store;
    std::unique_ptr<CStorageAccess> inbox;
};

// --- record layout ------------------------------------------------------------------------

struct Layout {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::uint32_t mask;
    // Bytes before the document, the mask's own 4 included. For server text and line: 4 + 1024 +
    // 4096 = 5124.
    std::size_t header;
    const char* blocks;  // what storecheck.py shows between the mask and the document
};

// GoogleTest finds this overload by argument type and prints the row's name on a failure; without
// it the struct would be shown as raw bytes.
void PrintTo(const Layout& row, std::ostream* os) {
    *os << row.name;
}

// Joins the fixture with the parameter, so that each row of the table runs on a new store of its
// own.
class RecordLayouts : public StorageAccess, public ::testing::WithParamInterface<Layout> {};

// Takes one mask through the whole life of a record: write, listing, export, then the outside
// checker. A text whose bit is clear must come back empty although the property written had it
// set.
TEST_P(RecordLayouts, WriteReadListAndExport) {
    const Layout& c = GetParam();
    const std::string bytes = pattern(9000, 5);
    auto p = record("fax1", c.mask, bytes);
    std::unique_ptr<IFaxSendFileData::IOfflineFile> offline(FaxFileHelper::createOffline());
    if (c.mask & CStorageFileProperty::MASK_OFFLINE) {
        // The cast keeps the low 8 bits, so the values run 0, 13, 26 and on to 247, then 260 - 256
        // = 4. The varied bytes reveal a block that is shifted or cut, which a constant fill would
        // hide.
        for (unsigned i = 0; i < offline->getSize(); ++i)
            offline->getData()[i] = static_cast<unsigned char>(i * 13);
        // The property deletes the block it holds when it goes, so the smart pointer has to give
        // it up here or it would be deleted twice.
        p->setOffline(offline.release());
    }
    std::unique_ptr<Stream> stream;
    // Starts at a value that is no answer, so the 0 expected below proves that the call reports
    // "nothing was replaced" itself.
    std::uint32_t oldMask = 99;
    ASSERT_TRUE(inbox->writeRecord(inbox.get(), p.get(), &stream, nullptr, &oldMask));
    EXPECT_EQ(oldMask, 0u);
    ASSERT_TRUE(stream);
    fax::cfb::ElementStat stat;
    ASSERT_EQ(stream->stat(&stat), fax::cfb::S_OK);
    // The returned stream already holds header and document. For the plain line row that is 4100 +
    // 9000 = 13100 bytes.
    EXPECT_EQ(stat.size, c.header + bytes.size());
    // The record's stream is given up before the record is read again by name.
    stream.reset();

    // Read back through the listing and through the header reader.
    std::vector<CStorageFileProperty*> listed;
    ASSERT_TRUE(inbox->listRecords(&listed));
    ASSERT_EQ(listed.size(), 1u);
    // The listing hands out raw pointers that the caller must delete; the size check before this
    // makes the index valid.
    std::unique_ptr<CStorageFileProperty> back(listed[0]);
    EXPECT_EQ(back->getName(), "fax1");
    EXPECT_EQ(back->getMask(), c.mask);
    EXPECT_EQ(back->isUnread(), (c.mask & kUnread) != 0);
    // Expects the written text where the bit is set and an empty string where it is not. The bit
    // is printed on a failure, as the four calls would otherwise look alike.
    auto expectText = [&](std::uint32_t bit, const std::string& got, const std::string& want) {
        EXPECT_EQ(got, (c.mask & bit) ? want : std::string()) << bit;
    };
    expectText(CStorageFileProperty::MASK_SERVER_TEXT, back->getServerText(), p->getServerText());
    expectText(CStorageFileProperty::MASK_LINE, back->getLine(), p->getLine());
    expectText(CStorageFileProperty::MASK_RECV_EXTRA, back->getRecvExtra(), p->getRecvExtra());
    expectText(CStorageFileProperty::MASK_RECV_NOTE, back->getRecvNote(), p->getRecvNote());
    EXPECT_EQ(back->getOffline() != nullptr, (c.mask & CStorageFileProperty::MASK_OFFLINE) != 0);
    if (back->getOffline()) {
        ASSERT_EQ(back->getOffline()->getSize(), FaxFileHelper::getOfflineSizeof());
        // Built with an explicit length because the block contains zero bytes, the first among
        // them, at which a plain C string would end. The size check above guarantees that 31192
        // bytes can be read.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back->getOffline()->getData()), 31192),
                  std::string(reinterpret_cast<char*>(p->getOffline()->getData()), 31192));
    }
    std::uint32_t mask = 0;
    const std::string out = (fs::current_path() / "exported").string();
    // The export has to strip a header whose length depends on the mask, so the file equals the
    // document only if that length was worked out rightly for this row.
    ASSERT_TRUE(inbox->exportRecord(out, "fax1", &mask));
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(readFile(out), bytes);

    // Folder first, then store: the file must be written out and released before the other process
    // reads it.
    inbox.reset();
    store.reset();
    // Placed after the other checks, so that a machine without the peer still runs those and skips
    // just the outside comparison.
    SKIP_WITHOUT_PEER(faxtest::cfb::whyNoOlefile());
    EXPECT_EQ(storeCheck(file, "inbox"),
              std::string("fax1 mask=") + c.blocks + " doc=" + doc(bytes) + "\n");
}

// Blocks as storecheck.py prints them; the offline block is 31192 bytes of i * 13.
#define SERVER "server=1\n001122334455\nfax.example\nuser\nFax\nowner"
// Length and checksum in the same form as a document. The literals join at compile time with the
// text around them, so the separating spaces have to stand in the rows.
#define OFFLINE "offline=31192:1906449240"
// The rows cover the block sets with and without the unread bit. That bit changes the mask but no
// length: 0x5 and 0x10005 both have the document at 4100.
INSTANTIATE_TEST_SUITE_P(
    Masks, RecordLayouts,
    ::testing::Values(
        Layout{"line", kLineOnly, 4100, "0x5 line=line of fax1"},
        Layout{"line_unread", kLineOnly | kUnread, 4100, "0x10005 line=line of fax1"},
        Layout{"server_line", kServerLine, 5124, "0x7 " SERVER " line=line of fax1"},
        Layout{"offline", kOffline, 32220, "0xb " SERVER " " OFFLINE},
        Layout{"offline_unread", kOffline | kUnread, 32220, "0x1000b " SERVER " " OFFLINE},
        Layout{"received", kReceived, 5636, "0x17 " SERVER " line=line of fax1 extra=说明"},
        Layout{"received_noted", kReceivedNoted, 6660,
               "0x37 " SERVER " line=line of fax1 extra=说明 note=alice,bob"},
        Layout{"received_noted_unread", kReceivedNoted | kUnread, 6660,
               "0x10037 " SERVER " line=line of fax1 extra=说明 note=alice,bob"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the property ------------------------------------------------------------------------

TEST(StorageFileProperty, UnreadIsBitSixteenAlone) {
    // The mixed rows matter most: 0xFFFEFFFF has every bit but 16 and must read as not unread,
    // while 0x10037 has block bits beside it and must read as unread.
    const std::pair<std::uint32_t, bool> rows[] = {
        {0x10000, true}, {0xFFFF, false}, {0x10037, true}, {0xFFFEFFFF, false}, {0, false}};
    for (const auto& [mask, unread] : rows) {
        SCOPED_TRACE(mask);
        CStorageFileProperty p;
        p.setMask(mask);
        EXPECT_EQ(p.isUnread(), unread);
    }
}

// Fixes who deletes an offline block: the property deletes the one it holds at its end, and
// setOffline does not delete the one it replaces.
TEST(StorageFileProperty, TheHeldOfflineBlockGoesWithTheProperty) {
    struct Counted final : IFaxSendFileData::IOfflineFile {
        explicit Counted(int* deleted) : deleted(deleted) {}
        ~Counted() override { ++*deleted; }
        unsigned getSize() override { return 0; }
        unsigned char* getData() override { return nullptr; }
        int* deleted;
    };
    int first = 0;
    int second = 0;
    auto* kept = new Counted(&first);
    {
        CStorageFileProperty p;
        p.setOffline(kept);
        // A block handed over earlier is left to whoever holds it.
        p.setOffline(new Counted(&second));
        // Checked while the property is still alive, so the replaced block is known to have
        // survived the replacement itself and not just the destructor.
        EXPECT_EQ(first, 0);
    }
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 0);
    // The block replaced above belongs to the test again, so it is deleted by hand; the counter
    // then reads 1 and would read 2 had the property deleted it as well.
    delete kept;
    {
        CStorageFileProperty none;  // deletes nothing
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// The server text block has a fixed 1024 bytes. Text that fills it has no terminating zero, so a
// reader must also stop at the block's end or it would run on into the line.
TEST_F(StorageAccess, TextBlocksAreCutToTheirSize) {
    struct Case {
        const char* name;
        std::string text;
        std::string back;
    };
    std::string wide;
    for (int i = 0; i < 400; ++i)
        wide += "传";  // 2 bytes each in the file
    // In the third case "x" takes 1 byte and 511 characters take 1022, together 1023. The next
    // character would need bytes 1024 and 1025, so it is dropped whole and one byte of the block
    // stays unused.
    const Case cases[] = {
        {"exactly the block, no terminating zero", std::string(1024, 'a'), std::string(1024, 'a')},
        {"longer than the block", std::string(1500, 'b'), std::string(1024, 'b')},
        {"cut on a character boundary", "x" + wide + wide,
         "x" +
             [&] {
                 std::string s;
                 for (int i = 0; i < 511; ++i)
                     s += "传";
                 return s;
             }()},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = record("r", kServerLine, "doc");
        p->setServerText(c.text);
        p->setLine("");
        // Each round writes over the same record, so a longer text from the round before must not
        // shine through; the empty text comes last for that reason.
        ASSERT_TRUE(inbox->addRecord(p.get()));
        CStorageFileProperty back;
        back.setName("r");
        ASSERT_TRUE(inbox->readRecordHeader(&back));
        EXPECT_EQ(back.getServerText(), c.back);
        EXPECT_EQ(back.getLine(), "");
        std::uint32_t mask = 0;
        const std::string out = (fs::current_path() / "doc-out").string();
        // Text that is too long may not push the document away: it must still begin right behind
        // the header, whatever the text's length.
        ASSERT_TRUE(inbox->exportRecord(out, "r", &mask));
        EXPECT_EQ(readFile(out), "doc");
    }
}

// An update has two ways. With the same block set the header keeps its length and is overwritten;
// with another set the document has to move, so it is saved to a temporary file and the stream is
// written anew.
TEST_F(StorageAccess, UpdateRewritesTheHeaderInPlaceOrRebuildsTheStream) {
    const std::string bytes = pattern(7000, 1);
    auto p = record("fax", kReceived | kUnread, bytes);
    ASSERT_TRUE(inbox->addRecord(p.get()));

    // Clearing the unread mark keeps the block set: the header is rewritten in place.
    p->setMask(kReceived);
    p->setRecvExtra("changed");
    std::uint32_t stored = 0;
    ASSERT_TRUE(inbox->updateRecord(p.get(), &stored));
    // The call reports the mask that was stored before the update, here still with the unread bit
    // that the new mask has dropped.
    EXPECT_EQ(stored, kReceived | kUnread);
    // An unchanged path is the sign that the document was not taken out of the store.
    EXPECT_EQ(p->getFilePath(), (fs::current_path() / "doc-fax").string());
    const std::string inPlace = streamBytes(*inbox, "fax");
    EXPECT_EQ(inPlace.size(), 5636 + bytes.size());
    EXPECT_EQ(inPlace.substr(5636), bytes);

    // Adding the note block rebuilds the stream through the temporary directory.
    p->setMask(kReceivedNoted | kUnread);
    // The note's text was in the property from the start but was not stored, as its bit was clear.
    // Setting the bit lengthens the header from 5636 to 6660, so the 7000 document bytes must move
    // by 1024.
    ASSERT_TRUE(inbox->updateRecord(p.get(), &stored));
    EXPECT_EQ(stored, kReceived);
    // The property now points at the temporary copy, which the rebuilt record was written from and
    // which is still there after the call.
    EXPECT_EQ(p->getFilePath(), CFaxAppUtils::getLocalTempDir() + "fax");
    EXPECT_EQ(readFile(p->getFilePath()), bytes);
    CStorageFileProperty back;
    back.setName("fax");
    ASSERT_TRUE(inbox->readRecordHeader(&back));
    EXPECT_EQ(back.getMask(), kReceivedNoted | kUnread);
    EXPECT_EQ(back.getRecvExtra(), "changed");
    EXPECT_EQ(back.getRecvNote(), "alice,bob");
    EXPECT_EQ(streamBytes(*inbox, "fax").substr(6660), bytes);

    // Only the mask.
    ASSERT_TRUE(inbox->writeRecordMask("fax", kReceivedNoted));
    std::uint32_t mask = 0;
    ASSERT_TRUE(inbox->readRecordMask("fax", &mask));
    EXPECT_EQ(mask, kReceivedNoted);
}

// --- a failed write keeps the old record --------------------------------------------------

class FailingWrites final : public fax::cfb::FileIo {
public:
    FailingWrites(std::unique_ptr<FileIo> inner, long* budget)
        : inner_(std::move(inner)), budget_(budget) {}
    bool readAt(std::uint64_t o, void* b, std::size_t n, std::size_t* got) override {
        return inner_->readAt(o, b, n, got);
    }
    // The size is taken off before the check, so a write that passes the limit is refused whole.
    // With 20000 and writes of 4096, four pass and leave 3616, and the fifth fails. The budget is
    // then negative and later writes fail too until the test sets it again.
    bool writeAt(std::uint64_t o, const void* d, std::size_t n) override {
        *budget_ -= static_cast<long>(n);
        return *budget_ >= 0 && inner_->writeAt(o, d, n);
    }
    // Changes of length are passed on and cost nothing; just the writing of data uses up the
    // budget.
    bool setLength(std::uint64_t l) override { return inner_->setLength(l); }
    std::uint64_t length() override { return inner_->length(); }

private:
    std::unique_ptr<FileIo> inner_;
    // Not owned. It must outlive every store opened while the wrapper is set, so tests close their
    // stores and remove the wrapper before the variable goes.
    long* budget_;
};

// Replacing a record must leave the old one intact if the new one cannot be written completely.
// The old record is line-only and the new one has a longer header, so any mixture of the two would
// show at once.
TEST_F(StorageAccess, FailedWritesLeaveTheOldRecordWhole) {
    const std::string oldBytes = pattern(30000, 1);
    auto old = record("fax", kLineOnly, oldBytes);
    ASSERT_TRUE(inbox->addRecord(old.get()));
    // The wrapper applies to files opened after it is set, so the fixture's store is closed first
    // and opened again in the loop.
    inbox.reset();
    store.reset();

    struct Case {
        const char* name;
        long budget;      // bytes the disk takes before it fails
        bool missingDoc;  // the new record's document file is gone
        const char* message;
    };
    // The stream to be written has 6660 + 50000 = 56660 bytes. A budget of 20000 is more than the
    // header and less than the whole, so that failure falls within the document.
    const Case cases[] = {
        {"document file missing", 1L << 30, true, "无法打开文件"},
        {"disk fails at once", 0, false, "写入磁盘时出错。"},
        {"disk fails in the document", 20000, false, "写入磁盘时出错。"},
    };
    long budget = 0;
    fax::cfb::setFileIoWrapper([&](std::unique_ptr<fax::cfb::FileIo> io) {
        return std::unique_ptr<fax::cfb::FileIo>(new FailingWrites(std::move(io), &budget));
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening gets ample room; the case's budget applies from just before the write under
        // test.
        budget = 1L << 30;
        store = CStorageAccess::openFile(file);
        ASSERT_TRUE(store);
        inbox = store->openFolder("inbox");
        ASSERT_TRUE(inbox);
        auto next = record("fax", kReceivedNoted, pattern(50000, 2));
        if (c.missingDoc)
            next->setFilePath((fs::current_path() / "gone").string());
        // Set as late as possible, so that the failure falls in writeRecord and not in opening the
        // store or preparing the property.
        budget = c.budget;
        std::unique_ptr<Stream> stream;
        std::uint32_t oldMask = 0;
        EXPECT_FALSE(inbox->writeRecord(inbox.get(), next.get(), &stream, nullptr, &oldMask));
        // Only a part is compared, as a message may go on with the name of the file concerned.
        EXPECT_NE(FaxErrorHelper::getErrorMessage().find(c.message), std::string::npos)
            << FaxErrorHelper::getErrorMessage();
        budget = 1L << 30;
        inbox.reset();
        store.reset();
        // The store is closed and opened again so that the checks see what reached the file, not
        // what the accessor still has in memory.
        store = CStorageAccess::openFile(file);
        ASSERT_TRUE(store);
        inbox = store->openFolder("inbox");
        ASSERT_TRUE(inbox);
        EXPECT_EQ(streamBytes(*inbox, "fax").substr(4100), oldBytes);
        std::vector<std::string> names;
        ASSERT_TRUE(inbox->listRecordNames(&names));
        EXPECT_EQ(names, std::vector<std::string>{"fax"});
        inbox.reset();
        store.reset();
    }
    // The wrapper refers to this test's local budget; left in place it would be called by later
    // tests with a dangling reference.
    fax::cfb::setFileIoWrapper({});
}

// --- names, listing, values, counters -----------------------------------------------------

TEST_F(StorageAccess, UniqueNamesSkipTakenAndOpenStreams) {
    for (const char* name : {"fax", "fax0", "fax1"}) {
        auto p = record(name, kLineOnly, "x");
        ASSERT_TRUE(inbox->addRecord(p.get()));
    }
    std::string name;
    ASSERT_TRUE(inbox->getUniqueName("fax", &name));
    EXPECT_EQ(name, "fax2");
    ASSERT_TRUE(inbox->getUniqueName("other", &name));
    EXPECT_EQ(name, "other");
    // A record that is open at the moment is taken all the same.
    std::unique_ptr<Stream> held;
    ASSERT_TRUE(inbox->openRecordStream("fax0", &held));
    ASSERT_TRUE(inbox->getUniqueName("fax", &name));
    EXPECT_EQ(name, "fax2");
}

TEST_F(StorageAccess, ListingLeavesOutTrashTemporaryAndDamagedStreams) {
    for (const char* name : {"a", "b"}) {
        auto p = record(name, kLineOnly, "x");
        ASSERT_TRUE(inbox->addRecord(p.get()));
    }
    // The mask's zero bytes need the explicit length of 4, as a literal alone would end at the
    // first zero. Trash is a complete line-only record and is left out by its name; "short" has
    // too few bytes for a mask, and "cut header" has 11 of the 4096 bytes its line block needs.
    const std::pair<const char*, std::string> others[] = {
        {"Trash", std::string("\x05\0\0\0", 4) + std::string(4096, '\0')},
        {CStorageAccess::TEMP_RECORD_NAME, std::string("\x05\0\0\0", 4)},
        {"short", "\x05\0"},
        {"cut header", std::string("\x05\0\0\0", 4) + "half a line"},
    };
    for (const auto& [name, bytes] : others) {
        std::unique_ptr<Stream> s;
        // Streams are created directly here, past the checks of addRecord, which is the only way
        // to get such contents and such a name into the folder.
        ASSERT_TRUE(inbox->createRecordStream(name, &s));
        ASSERT_EQ(faxtest::cfb::writeAll(*s, bytes), fax::cfb::S_OK);
    }
    std::unique_ptr<CStorageAccess> sub(inbox->createFolder("sub"));
    ASSERT_TRUE(sub);
    // The raw writes above may have left an error; it is cleared so that the checks below speak of
    // the listing alone.
    FaxErrorHelper::setException(0, std::string(), std::string());
    std::vector<CStorageFileProperty*> listed;
    ASSERT_TRUE(inbox->listRecords(&listed));
    // The damaged records left out leave no error behind a listing that succeeded.
    EXPECT_EQ(FaxErrorHelper::getErrNum(), 0);
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "");
    std::vector<std::string> names;
    for (CStorageFileProperty* p : listed) {
        names.push_back(p->getName());
        delete p;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    // A temporary stream left by a crash is not counted among the record names either.
    std::vector<std::string> streams;
    ASSERT_TRUE(inbox->listRecordNames(&streams));
    // The names are a, b, Trash, short and cut header. This list goes by name without opening the
    // records, so damaged ones are included, while the temporary stream and the sub-folder are
    // not.
    EXPECT_EQ(streams.size(), 5u);
    EXPECT_EQ(std::count(streams.begin(), streams.end(), CStorageAccess::TEMP_RECORD_NAME), 0);
    std::vector<std::string> folders;
    ASSERT_TRUE(inbox->listFolderNames(&folders));
    EXPECT_EQ(folders, std::vector<std::string>{"sub"});
}

// Records are written by way of a temporary stream with a reserved name. The name is refused in
// any letter case and on each route a record can take in or out, and a refusal changes neither the
// leftover nor the other record.
TEST_F(StorageAccess, TheTemporaryStreamsNameIsRefusedAsARecordName) {
    auto kept = record("fax", kLineOnly, "kept");
    ASSERT_TRUE(inbox->addRecord(kept.get()));
    std::unique_ptr<CStorageAccess> sent(store->createFolder("sent"));
    ASSERT_TRUE(sent);
    // A leftover of a crash, which a record of that name would write over and then destroy.
    {
        std::unique_ptr<Stream> s;
        ASSERT_TRUE(inbox->createRecordStream(CStorageAccess::TEMP_RECORD_NAME, &s));
        ASSERT_EQ(faxtest::cfb::writeAll(*s, "left over"), fax::cfb::S_OK);
    }
    std::uint32_t mask = 0;
    std::uint32_t oldMask = 0;
    struct Case {
        const char* name;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"new record",
         [&] {
             auto p = record(CStorageAccess::TEMP_RECORD_NAME, kLineOnly, "new");
             return inbox->addRecord(p.get());
         }},
        {"new record, other case",
         [&] {
             auto p = record("~$RECORD.TMP", kLineOnly, "new");
             return inbox->addRecord(p.get());
         }},
        {"restored record",
         [&] {
             // The source is a well-formed record, mask 5 with a full line block and one document
             // byte, so that nothing but its name can be the reason for the refusal.
             std::unique_ptr<Stream> w;
             EXPECT_TRUE(sent->createRecordStream("~$Record.Tmp", &w));
             EXPECT_EQ(faxtest::cfb::writeAll(
                           *w, std::string("\x05\0\0\0", 4) + std::string(4096, '\0') + "x"),
                       fax::cfb::S_OK);
             w.reset();
             return inbox->unwrapRecordFrom(sent.get(), "~$Record.Tmp", &mask, &oldMask);
         }},
        {"moved in", [&] { return sent->moveRecordTo("~$Record.Tmp", inbox.get(), &oldMask); }},
        {"moved out",
         [&] {
             return inbox->moveRecordTo(CStorageAccess::TEMP_RECORD_NAME, sent.get(), &oldMask);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "名称无效。");
        // Checked after each case, since several of them would write the temporary stream on their
        // way if the name were let through.
        EXPECT_EQ(streamBytes(*inbox, CStorageAccess::TEMP_RECORD_NAME), "left over");
        EXPECT_EQ(streamBytes(*inbox, "fax").substr(4100), "kept");
    }
}

TEST_F(StorageAccess, TextValuesAndCounters) {
    std::string value = "stale";
    // A failed read must also clear the output, or the caller would go on with a value from an
    // earlier call.
    EXPECT_FALSE(store->readValue("missing", &value));
    EXPECT_EQ(value, "");
    ASSERT_TRUE(store->writeValue("v", "sixsix"));
    ASSERT_TRUE(store->writeValue("v", "x"));
    // The shorter value truncates the stream: one character and its terminating zero make 2 bytes,
    // with nothing of the 7 bytes of "sixsix" behind them.
    EXPECT_EQ(streamBytes(*store, "v"), std::string("x\0", 2));
    ASSERT_TRUE(store->writeValue("cn", "接收"));
    // Values are stored in a two-byte Chinese encoding, not in UTF-8: 4 bytes for two characters,
    // plus the zero. Reading converts them back.
    EXPECT_EQ(streamBytes(*store, "cn"), std::string("\xBD\xD3\xCA\xD5\0", 5));
    ASSERT_TRUE(store->readValue("cn", &value));
    EXPECT_EQ(value, "接收");
    const std::string longValue = pattern(10000, 1).replace(0, 1, "A");
    std::string printable;
    // Folds each byte onto a letter from a to z. That removes zeros, which would end the text, and
    // bytes outside ASCII, which would be changed by the conversion.
    for (char ch : longValue)
        printable += static_cast<char>('a' + static_cast<unsigned char>(ch) % 26);
    ASSERT_TRUE(store->writeValue("long", printable));
    ASSERT_TRUE(store->readValue("long", &value));
    EXPECT_EQ(value, printable);

    // The two counters change under their own masks.
    ASSERT_TRUE(inbox->setStateBits(12, 0x0000FFFF));
    ASSERT_TRUE(inbox->setStateBits(3u << 16, 0xFFFF0000));
    ASSERT_TRUE(inbox->setStateBits(13, 0x0000FFFF));
    std::uint32_t bits = 0;
    ASSERT_TRUE(inbox->getStateBits(&bits, 0xFFFFFFFF));
    EXPECT_EQ(bits, (3u << 16) | 13u);
    ASSERT_TRUE(inbox->getStateBits(&bits, 0xFFFF0000));
    EXPECT_EQ(bits, 3u << 16);
    inbox->close();
    FaxErrorHelper::setException(0, std::string(), std::string());
    // On a closed accessor the call fails quietly: it returns false and sets no error, so callers
    // cannot rely on the last error here.
    EXPECT_FALSE(inbox->getStateBits(&bits, 0xFFFF));
    EXPECT_EQ(FaxErrorHelper::getErrNum(), 0);
}

// --- moving records and folders -----------------------------------------------------------

TEST_F(StorageAccess, WrapAndUnwrapGiveBackTheSameStream) {
    std::unique_ptr<CStorageAccess> trash(store->createFolder("trash"));
    ASSERT_TRUE(trash);
    auto p = record("fax", kReceivedNoted | kUnread, pattern(12000, 3));
    ASSERT_TRUE(inbox->addRecord(p.get()));
    const std::string original = streamBytes(*inbox, "fax");

    std::uint32_t mask = 0, oldMask = 0;
    // The mask returned is that of the record wrapped. The wrapper takes over only its unread bit
    // and has a block set of its own, hence line-only and unread below.
    ASSERT_TRUE(inbox->wrapRecordTo(trash.get(), "inbox\\", "fax", "fax", &mask, &oldMask));
    EXPECT_EQ(mask, kReceivedNoted | kUnread);
    CStorageFileProperty wrapper;
    wrapper.setName("fax");
    ASSERT_TRUE(trash->readRecordHeader(&wrapper));
    EXPECT_EQ(wrapper.getMask(), kLineOnly | kUnread);
    EXPECT_TRUE(wrapper.getLine().starts_with("inbox\\fax\t\t\t\t20")) << wrapper.getLine();
    // The outer header ends at 4100 and the original follows with its own: 4100 + 6660 + 12000 =
    // 22760 bytes in all.
    EXPECT_EQ(streamBytes(*trash, "fax").substr(4100), original);
    // Wrapping copies and leaves the source in place. It is removed here so that the way back
    // finds the name free and reports an old mask of 0.
    ASSERT_TRUE(inbox->destroyElement("fax"));

    ASSERT_TRUE(inbox->unwrapRecordFrom(trash.get(), "fax", &mask, &oldMask));
    // Here the mask is the wrapper's, unlike the one wrapRecordTo returns; the original's mask has
    // to be read from the restored record.
    EXPECT_EQ(mask, kLineOnly | kUnread);
    EXPECT_EQ(oldMask, 0u);
    EXPECT_EQ(streamBytes(*inbox, "fax"), original);
}

// Copy and move replace a record of the same name in the target and report the mask it had. The
// second store is used through its root, which takes records as a folder does.
TEST_F(StorageAccess, RecordsMoveAndCopyWithinAndAcrossFiles) {
    std::unique_ptr<CStorageAccess> sent(store->createFolder("sent"));
    auto other = CStorageAccess::createFile((fs::current_path() / "other.fsd").string());
    ASSERT_TRUE(sent && other);
    auto p = record("fax", kLineOnly | kUnread, pattern(5000, 1));
    ASSERT_TRUE(inbox->addRecord(p.get()));
    auto q = record("fax", kServerLine, "older");
    ASSERT_TRUE(sent->addRecord(q.get()));
    std::uint32_t oldMask = 0;
    ASSERT_TRUE(inbox->copyRecordTo("fax", sent.get(), &oldMask));
    // The mask of the replaced record, which had a server text, and not that of the copied one;
    // callers can adjust the target's counters with it.
    EXPECT_EQ(oldMask, kServerLine);
    EXPECT_EQ(streamBytes(*sent, "fax"), streamBytes(*inbox, "fax"));
    ASSERT_TRUE(inbox->moveRecordTo("fax", other.get(), &oldMask));
    EXPECT_EQ(oldMask, 0u);
    EXPECT_EQ(streamBytes(*inbox, "fax"), "<missing>");
    EXPECT_EQ(streamBytes(*other, "fax"), streamBytes(*sent, "fax"));
    // The first move took the source away, so the same call now has nothing to move and must say
    // so.
    EXPECT_FALSE(inbox->moveRecordTo("fax", other.get(), &oldMask));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "找不到文件。");
}

// An accessor that is open on a folder has to go along when the folder is renamed or moved, and so
// must one on a folder below it.
TEST_F(StorageAccess, FoldersRenameAndMoveWithTheirAccessors) {
    std::unique_ptr<CStorageAccess> archive(store->createFolder("archive"));
    std::unique_ptr<CStorageAccess> child(inbox->createFolder("2024"));
    std::unique_ptr<CStorageAccess> grandchild(child->createFolder("june"));
    ASSERT_TRUE(archive && child && grandchild);
    auto p = record("fax", kLineOnly, "x");
    ASSERT_TRUE(grandchild->addRecord(p.get()));
    EXPECT_EQ(store->createFolder("archive"), nullptr);
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "文件已存在。");

    // A rename onto a taken name fails and leaves the child where it was.
    std::unique_ptr<CStorageAccess> taken(inbox->createFolder("taken"));
    // Names are compared without regard to case, so TAKEN collides with "taken".
    EXPECT_FALSE(inbox->renameFolder(child.get(), "2024", "TAKEN"));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "文件已存在。");
    ASSERT_TRUE(child->getStorage());
    // The counter set here is the mark by which the folder is recognised again after the rename
    // and the move.
    EXPECT_TRUE(child->setStateBits(1, 0xFFFF));
    // The open sub-folder below does not stop a rename or a move within the file.
    ASSERT_TRUE(inbox->renameFolder(child.get(), "2024", "year"));
    // The last two arguments are the present name and the new one, so one call moves and renames
    // at once.
    ASSERT_TRUE(inbox->moveFolder(child.get(), archive.get(), "year", "2024"));
    std::vector<std::string> names;
    ASSERT_TRUE(archive->listFolderNames(&names));
    EXPECT_EQ(names, std::vector<std::string>{"2024"});
    std::uint32_t bits = 0;
    ASSERT_TRUE(child->getStateBits(&bits, 0xFFFF));
    EXPECT_EQ(bits, 1u);
    // Opened before both changes and not opened again, this accessor still reads its record at the
    // new place.
    EXPECT_EQ(streamBytes(*grandchild, "fax").substr(4100), "x");
}

// A move has to let go of the child's storage for a time. If it fails, the accessor must be given
// the storage back, or the caller would hold an object that no longer works.
TEST_F(StorageAccess, AFailedFolderMoveLeavesTheChildWhereItWas) {
    const std::string otherFile = (fs::current_path() / "other.fsd").string();
    auto other = CStorageAccess::createFile(otherFile);
    ASSERT_TRUE(other);
    std::unique_ptr<CStorageAccess> archive(store->createFolder("archive"));
    std::unique_ptr<CStorageAccess> child(inbox->createFolder("2024"));
    std::unique_ptr<CStorageAccess> grandchild(child->createFolder("june"));
    ASSERT_TRUE(archive && child && grandchild);
    auto p = record("fax", kLineOnly, "x");
    // This record lies in the child itself, so its content can be checked through the restored
    // accessor.
    ASSERT_TRUE(child->addRecord(p.get()));
    struct Case {
        const char* name;
        CStorageAccess* target;
        const char* newName;
        const char* message;
    };
    const Case cases[] = {
        {"invalid new name", archive.get(), "a/b", "名称无效。"},
        // Across files the folder is copied and then destroyed: its open sub-folder stops it.
        {"to another file with a sub-folder open", other.get(), "2024", "拒绝访问。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(inbox->moveFolder(child.get(), c.target, "2024", c.newName));
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), c.message);
        // The child's accessor holds its storage again, under the old name.
        ASSERT_TRUE(child->getStorage());
        EXPECT_TRUE(child->setStateBits(7, 0xFFFF));
        EXPECT_EQ(streamBytes(*child, "fax").substr(4100), "x");
        std::vector<std::string> names;
        ASSERT_TRUE(inbox->listFolderNames(&names));
        EXPECT_EQ(names, std::vector<std::string>{"2024"});
        names.clear();
        // The target must be empty as well: a copy that was begun across files may not stay behind
        // when the move fails.
        ASSERT_TRUE(c.target->listFolderNames(&names));
        EXPECT_TRUE(names.empty());
    }
}

// Store files built alike hold a folder's records and sub-folders at the same places; moving or
// copying one into the other store must still replace what is there under that name.
TEST_F(StorageAccess, RecordsAndFoldersReachAnotherStoreOverItsSameNamedElements) {
    SKIP_WITHOUT_PEER(faxtest::cfb::whyNoOlefile());
    inbox.reset();
    store.reset();
    // The same elements in the same order, with other contents and counters.
    auto build = [&](const std::string& path, std::uint32_t mask, const std::string& bytes,
                     std::uint32_t bits) {
        auto root = CStorageAccess::createFile(path);
        ASSERT_TRUE(root);
        auto folder = root->createFolder("inbox");
        ASSERT_TRUE(folder);
        auto p = record("fax", mask, bytes);
        ASSERT_TRUE(folder->addRecord(p.get()));
        auto year = folder->createFolder("2024");
        ASSERT_TRUE(year);
        auto q = record("in", mask, bytes.substr(0, 3000));
        ASSERT_TRUE(year->addRecord(q.get()));
        ASSERT_TRUE(year->setStateBits(bits, 0xFFFFFFFF));
    };
    struct Store {
        // Declared from the outside in, so that destruction closes the folders before their root.
        std::unique_ptr<CStorageAccess> root, inbox, year;
    };
    // Leaves inbox empty if either step fails, which the caller checks. The year folder is opened
    // only by the case that moves it, as moveFolder needs its accessor.
    auto open = [](const std::string& path) {
        Store opened;
        opened.root = CStorageAccess::openFile(path);
        if (opened.root)
            opened.inbox = opened.root->openFolder("inbox");
        return opened;
    };
    struct Case {
        const char* name;
        std::function<bool(Store&, Store&, std::uint32_t*)> run;
        bool moved;     // the source loses what it had
        bool folder;    // a folder moves, else the record
        bool diskFull;  // the target file cannot grow
    };
    auto copyRecord = [](Store& a, Store& b, std::uint32_t* old) {
        return a.inbox->copyRecordTo("fax", b.inbox.get(), old);
    };
    auto moveRecord = [](Store& a, Store& b, std::uint32_t* old) {
        return a.inbox->moveRecordTo("fax", b.inbox.get(), old);
    };
    const Case cases[] = {
        {"copy a record", copyRecord, false, false, false},
        {"move a record", moveRecord, true, false, false},
        {"move a folder",
         [](Store& a, Store& b, std::uint32_t*) {
             a.year = a.inbox->openFolder("2024");
             return a.year && a.inbox->moveFolder(a.year.get(), b.inbox.get(), "2024", "2024");
         },
         true, true, false},
        {"copy a record onto a full disk", copyRecord, false, false, true},
        {"move a record onto a full disk", moveRecord, true, false, true},
    };
    const std::string from = (fs::current_path() / "from.fsd").string();
    const std::string to = (fs::current_path() / "to.fsd").string();
    // What the outside checker sees of a store: the records of inbox, those of inbox/2024, and the
    // counters of the folders.
    struct Listing {
        std::string records, folder, bits;
    };
    // Runs three processes on the path, so the store must be closed when it is called.
    auto listing = [&](const std::string& path) {
        return Listing{storeCheck(path, "inbox"), storeCheck(path, "inbox/2024"),
                       faxtest::cfb::runTool({faxtest::cfb::kPython,
                                              faxtest::cfb::sourcePath("tests/vault/storecheck.py"),
                                              path, "--bits"})};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both stores are made anew for each case. The first has 200000 bytes and counters 2 and
        // 1, the second has 5 bytes and counters 9 and 5, so each later value tells which store it
        // came from.
        build(from, 0x10005, pattern(200000, 1), 0x00010002);
        build(to, 7, "older", 0x00050009);
        const Listing fromBefore = listing(from);
        const Listing toBefore = listing(to);
        // The comparisons below prove something only if the two sides differ to begin with.
        ASSERT_NE(fromBefore.records, toBefore.records);
        ASSERT_NE(fromBefore.folder, toBefore.folder);
        std::uint32_t oldMask = 99;
        {
            Store a = open(from);
            Store b = open(to);
            ASSERT_TRUE(a.inbox && b.inbox);
            std::unique_ptr<FileSizeLimit> limit;
            if (c.diskFull)
                limit = std::make_unique<FileSizeLimit>(fs::file_size(to));
            const bool ok = c.run(a, b, &oldMask);
            // Lifted before the stores are closed, so that the limit bears on the call under test
            // alone.
            limit.reset();
            EXPECT_EQ(ok, !c.diskFull) << FaxErrorHelper::getErrorMessage();
            if (c.folder) {
                // The moved folder's accessor follows it, counters and all.
                std::uint32_t bits = 0;
                ASSERT_TRUE(a.year->getStateBits(&bits, 0xFFFFFFFF));
                EXPECT_EQ(bits, 0x00010002u);
            }
        }
        const Listing fromAfter = listing(from);
        const Listing toAfter = listing(to);
        if (c.diskFull) {
            // On a full disk both sides keep their record, for a move too: the source may be
            // removed only after the target is complete.
            EXPECT_EQ(toAfter.records, toBefore.records);
            EXPECT_EQ(fromAfter.records, fromBefore.records);
            continue;
        }
        if (!c.folder) {
            // The replaced record in the target had mask 7. For a folder there is no such value
            // and the variable keeps its 99.
            EXPECT_EQ(oldMask, 7u);
        }
        // What was transferred, as the source showed it beforehand. The target must show exactly
        // this now, and so must the source after a copy, while after a move it shows nothing.
        const std::string& moving = c.folder ? fromBefore.folder : fromBefore.records;
        EXPECT_EQ(c.folder ? toAfter.folder : toAfter.records, moving);
        EXPECT_EQ(c.folder ? fromAfter.folder : fromAfter.records, c.moved ? "" : moving);
        // What did not move stays as it was on both sides.
        EXPECT_EQ(c.folder ? toAfter.records : toAfter.folder,
                  c.folder ? toBefore.records : toBefore.folder);
        EXPECT_EQ(c.folder ? fromAfter.records : fromAfter.folder,
                  c.folder ? fromBefore.records : fromBefore.folder);
        // The checker prints the low half as records and the high half as unread: 0x00010002 gives
        // 2 and 1, and 0x00050009 gives 9 and 5. The target has the first pair only if the folder
        // came over.
        const bool folderMoved = c.folder;
        EXPECT_NE(toAfter.bits.find(folderMoved ? "inbox/2024 records=2 unread=1"
                                                : "inbox/2024 records=9 unread=5"),
                  std::string::npos)
            << toAfter.bits;
        EXPECT_EQ(fromAfter.bits.find("inbox/2024 records=2 unread=1") == std::string::npos,
                  folderMoved)
            << fromAfter.bits;
    }
}

// A move or rename that the disk does not take when the tables are written is reported.
TEST_F(StorageAccess, FolderMovesReportAFailedCommit) {
    inbox.reset();
    store.reset();
    // Declared before the wrapper that refers to it and alive until the wrapper is removed at the
    // end.
    long budget = 1L << 30;
    fax::cfb::setFileIoWrapper([&](std::unique_ptr<fax::cfb::FileIo> io) {
        return std::unique_ptr<fax::cfb::FileIo>(new FailingWrites(std::move(io), &budget));
    });
    struct Case {
        const char* name;
        std::function<bool(CStorageAccess&, CStorageAccess&, CStorageAccess&)> run;
        // The folder that holds it afterwards, and its name: a failed commit changed nothing.
        const char* holder;
        const char* newName;
    };
    const Case cases[] = {
        {"rename",
         [](CStorageAccess& in, CStorageAccess& child, CStorageAccess&) {
             return in.renameFolder(&child, "2024", "year");
         },
         "inbox", "2024"},
        {"move",
         [](CStorageAccess& in, CStorageAccess& child, CStorageAccess& archive) {
             return in.moveFolder(&child, &archive, "2024", "2024");
         },
         "inbox", "2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        budget = 1L << 30;
        // The path still has the store of the round before; creation must empty it, or
        // createFolder would find its names taken.
        store = CStorageAccess::createFile(file);
        ASSERT_TRUE(store);
        inbox = store->createFolder("inbox");
        auto archive = store->createFolder("archive");
        auto child = inbox ? inbox->createFolder("2024") : nullptr;
        ASSERT_TRUE(inbox && archive && child);
        // From here no write succeeds, so the change can be made in memory but its tables cannot
        // be written. Success must not be reported on the strength of the change in memory.
        budget = 0;
        EXPECT_FALSE(c.run(*inbox, *child, *archive));
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SYSTEM);
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "写入磁盘时出错。");
        budget = 1L << 30;
        // The child's accessor holds the folder where it is.
        ASSERT_TRUE(child->getStorage());
        // With writes possible again, the accessor is used to set a counter. It is read after
        // reopening, under the old name, which proves that it was still tied to the folder in the
        // file.
        EXPECT_TRUE(child->setStateBits(4, 0xFFFF));
        child.reset();
        archive.reset();
        inbox.reset();
        store.reset();
        store = CStorageAccess::openFile(file);
        ASSERT_TRUE(store);
        auto holder = store->openFolder(c.holder);
        ASSERT_TRUE(holder);
        auto moved = holder->openFolder(c.newName);
        ASSERT_TRUE(moved);
        std::uint32_t bits = 0;
        ASSERT_TRUE(moved->getStateBits(&bits, 0xFFFF));
        EXPECT_EQ(bits, 4u);
        moved.reset();
        holder.reset();
        store.reset();
    }
    fax::cfb::setFileIoWrapper({});
}

// --- whole files --------------------------------------------------------------------------

std::uint32_t get32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The offset of the directory entry of that name in a store file's bytes (a file of less than
// 109 FAT sectors), found along the directory's chain.
std::size_t entryAt(const std::string& bytes, const std::string& name) {
    std::string wide;
    // Entry names are stored as UTF-16 with the low byte first, so an ASCII letter is followed by
    // a zero byte.
    for (const char ch : name)
        wide += std::string{ch, '\0'};
    auto next = [&](std::uint32_t s) {
        // A FAT sector holds 128 entries, and the list of FAT sectors starts at byte 76 of the
        // header. For sector 200 that is 200 / 128 = 1, the list entry at 80, and within that FAT
        // sector entry 72 at byte 288.
        const std::uint32_t fatSector = get32(bytes, 76 + 4 * (s / 128));
        return get32(bytes, 512 * (static_cast<std::size_t>(fatSector) + 1) + 4 * (s % 128));
    };
    // The header names the first directory sector at byte 48. Values from 0xFFFFFFFA on are no
    // sectors but marks such as the end of a chain, so they end the walk.
    for (std::uint32_t s = get32(bytes, 48); s < 0xFFFFFFFA; s = next(s))
        for (std::size_t e = 512 * (static_cast<std::size_t>(s) + 1), end = e + 512; e < end;
             e += 128)
            if (bytes.compare(e, wide.size(), wide) == 0 &&
                static_cast<unsigned char>(bytes[e + 64]) == (name.size() + 1) * 2)
                return e;
    // The test is marked as failed but goes on, and the offset returned then lies in the file's
    // header.
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

// The counterpart of get32, low byte first: 9999 is 0x270F and is written as 0F 27 00 00.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

TEST_F(StorageAccess, ADamagedStoreOpensWithoutWhatIsLostAndSaysWhat) {
    // A broken link of the directory, or two records on the same sectors: the store opens, the
    // other records read, the last error names what was left out, and the compaction writes a
    // clean copy.
    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
        std::vector<std::string> kept;
        std::string leftOut;
    };
    // Offset 72 of an entry is its link to the right sibling, through which fax3 was reached, and
    // no entry 9999 exists. Offset 116 is the first sector of the stream; with fax1's value there,
    // both records claim the same sectors and only the first keeps them.
    const Damage cases[] = {
        {"link into nothing",
         [](std::string& b) { put32(b, entryAt(b, "fax2") + 72, 9999); },
         {"fax1", "fax2"},
         "fax3"},
        {"two records on the same sectors",
         [](std::string& b) {
             const std::string start = b.substr(entryAt(b, "fax1") + 116, 4);
             b.replace(entryAt(b, "fax2") + 116, 4, start);
         },
         {"fax1", "fax3"},
         "inbox/fax2"},
    };
    for (int i = 1; i <= 3; ++i) {
        // At 4100 + 20000 bytes the streams are above the 4096-byte limit for small streams, so
        // their start is an ordinary sector and can be exchanged as the second case does.
        auto p = record("fax" + std::to_string(i), kLineOnly, pattern(20000, i));
        ASSERT_TRUE(inbox->addRecord(p.get()));
    }
    // The full streams before any damage, against which the surviving ones are compared.
    std::map<std::string, std::string> whole;
    for (int i = 1; i <= 3; ++i)
        whole["fax" + std::to_string(i)] = streamBytes(*inbox, "fax" + std::to_string(i));
    inbox.reset();
    store.reset();
    const std::string good = readFile(file);
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = good;
        c.apply(damaged);
        writeFile(file, damaged);
        // openFile succeeds here and still sets an error; clearing first makes sure that the
        // message read below comes from this open.
        FaxErrorHelper::setException(0, std::string(), std::string());
        store = CStorageAccess::openFile(file);
        ASSERT_TRUE(store);
        EXPECT_NE(FaxErrorHelper::getErrorMessage().find(c.leftOut), std::string::npos)
            << FaxErrorHelper::getErrorMessage();
        // Returns the record names, or a marker if the folder cannot be read or a record's bytes
        // differ. Its folder accessor closes on return, which the compaction after it needs, as a
        // store with open handles is not replaced.
        auto kept = [&] {
            std::unique_ptr<CStorageAccess> folder = store->openFolder("inbox");
            std::vector<std::string> names;
            if (!folder || !folder->listRecordNames(&names))
                return std::vector<std::string>{"<no inbox>"};
            for (const std::string& name : names)
                if (streamBytes(*folder, name) != whole[name])
                    return std::vector<std::string>{"<" + name + " changed>"};
            return names;
        };
        EXPECT_EQ(kept(), c.kept);
        ASSERT_TRUE(store->compact(file));
        store.reset();
        FaxErrorHelper::setException(0, std::string(), std::string());
        store = CStorageAccess::openFile(file);
        ASSERT_TRUE(store);
        // The compacted copy opens without an error, so the damage is gone from it and not just
        // passed over once more.
        EXPECT_EQ(FaxErrorHelper::getErrNum(), 0) << FaxErrorHelper::getErrorMessage();
        EXPECT_EQ(kept(), c.kept);
        store.reset();
        if (faxtest::cfb::whyNoOlefile().empty()) {
            EXPECT_EQ(storeCheck(file, "inbox").find("<exit"), std::string::npos);
        }
    }
}

TEST_F(StorageAccess, CompactionKeepsRecordsAndCountersAndShrinksTheFile) {
    ASSERT_TRUE(store->setStateBits(0x00020005, 0xFFFFFFFF));
    ASSERT_TRUE(inbox->setStateBits(0x00010003, 0xFFFFFFFF));
    for (int i = 0; i < 10; ++i) {
        auto p = record("fax" + std::to_string(i), kReceived, pattern(100000, i));
        ASSERT_TRUE(inbox->addRecord(p.get()));
    }
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(inbox->destroyElement("fax" + std::to_string(i)));
    inbox.reset();
    // Measured after the nine records are destroyed: their space is free within the file, but the
    // file shrinks only by compaction. One record of ten remains, about a tenth of the data, well
    // below the quarter allowed.
    const auto before = fs::file_size(file);
    // Compaction puts a new file in the place of the old; unusual permission bits show whether
    // they were carried over.
    fs::permissions(file, fs::perms(0640), fs::perm_options::replace);
    ASSERT_TRUE(store->compact(file));
    EXPECT_LT(fs::file_size(file), before / 4);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    std::uint32_t bits = 0;
    // The same accessor goes on working after compaction, now on the new file, and the root's
    // counters came along.
    ASSERT_TRUE(store->getStateBits(&bits, 0xFFFFFFFF));
    EXPECT_EQ(bits, 0x00020005u);
    inbox = store->openFolder("inbox");
    ASSERT_TRUE(inbox);
    ASSERT_TRUE(inbox->getStateBits(&bits, 0xFFFFFFFF));
    EXPECT_EQ(bits, 0x00010003u);
    EXPECT_EQ(streamBytes(*inbox, "fax9").substr(5636), pattern(100000, 9));
    // Neither the copy nor the backup is left behind, here or in the temporary directory.
    EXPECT_EQ(copiesBeside(file), std::vector<std::string>{});
    // The error code keeps a missing temporary directory from throwing; there is then nothing to
    // iterate.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(CFaxAppUtils::getLocalTempDir(), ec))
        EXPECT_FALSE(entry.path().filename().string().starts_with("storage")) << entry.path();

    // The copy is made beside the store: the temporary directory is not needed.
    inbox.reset();
    fs::remove_all(CFaxAppUtils::getLocalTempDir());
    // The path ends in a slash, so parent_path gives the directory itself without it. A plain file
    // under that name makes it impossible to use or recreate the directory.
    writeFile(fs::path(CFaxAppUtils::getLocalTempDir()).parent_path(), "not a directory");
    EXPECT_TRUE(store->compact(file));
    fs::remove(fs::path(CFaxAppUtils::getLocalTempDir()).parent_path());
    EXPECT_TRUE(store->openFolder("inbox"));
}

TEST_F(StorageAccess, WithoutRoomForACopyBesideItTheStoreIsNotReplaced) {
    // A name at the length limit leaves no room for a second name beside it.
    const fs::path dir = fs::current_path() / "long";
    fs::create_directory(dir);
    // 250 letters and ".fsd" make 254 characters. With the usual limit of 255 for a file name, no
    // suffix of two characters or more fits behind it.
    const std::string longFile = (dir / (std::string(250, 'n') + ".fsd")).string();
    auto longStore = CStorageAccess::createFile(longFile);
    ASSERT_TRUE(longStore);
    ASSERT_TRUE(longStore->setStateBits(3, 0xFFFF));
    const std::string bytes = readFile(longFile);
    // Closes the fixture's store, whose file serves as the new content in the second case.
    store.reset();
    struct Case {
        const char* name;
        std::function<bool()> call;
        const char* message;
    };
    const Case cases[] = {
        {"compact", [&] { return longStore->compact(longFile); },
         "压缩数据文件失败\n无法创建临时文件"},
        {"replace", [&] { return longStore->replaceFile(longFile, file, true); },
         "无法创建临时文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), c.message);
        EXPECT_EQ(readFile(longFile), bytes);
        EXPECT_EQ(copiesBeside(longFile), std::vector<std::string>{});
        // The replacement was to drop the old content, but after a failure the file with the new
        // content must still be there.
        EXPECT_TRUE(fs::exists(file));
        std::uint32_t bits = 0;
        // Both calls have to let go of the file for a time; the counter shows that the store is
        // open again on the old content.
        ASSERT_TRUE(longStore->getStateBits(&bits, 0xFFFF));
        EXPECT_EQ(bits, 3u);
    }
}

// Follows one store through a copy, an exchange of files and a rename. The accessor stays the same
// object throughout and afterwards stands for whatever file is at its path.
TEST_F(StorageAccess, ReplaceRenameAndSaveAsWholeFiles) {
    auto p = record("fax", kLineOnly, "old");
    ASSERT_TRUE(inbox->addRecord(p.get()));
    // Whole-file calls fail while a folder's accessor is open, so inbox is closed before each of
    // them and opened again to look inside.
    inbox.reset();
    const std::string copy = (fs::current_path() / "copy.fsd").string();
    ASSERT_TRUE(store->saveAs(copy));
    {
        auto other = CStorageAccess::openFile(copy);
        ASSERT_TRUE(other);
        auto inboxCopy = other->openFolder("inbox");
        ASSERT_TRUE(inboxCopy);
        auto q = record("fax", kLineOnly, "new");
        ASSERT_TRUE(inboxCopy->addRecord(q.get()));
    }
    // Without dropping, the old content ends up where the new file was.
    ASSERT_TRUE(store->replaceFile(file, copy, false));
    inbox = store->openFolder("inbox");
    EXPECT_EQ(streamBytes(*inbox, "fax").substr(4100), "new");
    inbox.reset();
    {
        auto old = CStorageAccess::openFile(copy);
        ASSERT_TRUE(old);
        auto oldInbox = old->openFolder("inbox");
        EXPECT_EQ(streamBytes(*oldInbox, "fax").substr(4100), "old");
    }
    // A rename onto an existing file or into a missing folder fails; the store stays open.
    EXPECT_FALSE(store->renameFile(file, copy));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "无法拷贝压缩文件");
    // The accessor returned is a temporary and closes at the end of the statement, so it does not
    // stand in the way of the renames that follow.
    EXPECT_TRUE(store->openFolder("inbox"));
    EXPECT_FALSE(store->renameFile(file, (fs::current_path() / "no/x.fsd").string()));
    EXPECT_TRUE(fs::exists(file));
    const std::string moved = (fs::current_path() / "moved.fsd").string();
    ASSERT_TRUE(store->renameFile(file, moved));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(store->openFolder("inbox"));
    // The store still has the file open under its new name, and a second open of the same file is
    // refused. This shows that the store followed the rename.
    EXPECT_FALSE(CStorageAccess::openFile(moved));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "发生共享冲突，文件正被使用。");
}

// An open folder or stream refers to the present file. Were the file exchanged underneath, later
// writes would go to a file that is no longer at the path, so such calls are refused before
// anything is touched.
TEST_F(StorageAccess, AStoreFileWithHandlesOpenIsNeitherReplacedNorMoved) {
    auto p = record("fax", kLineOnly, "old");
    ASSERT_TRUE(inbox->addRecord(p.get()));
    ASSERT_TRUE(store->writeValue("value", "v"));
    const std::string copy = (fs::current_path() / "copy.fsd").string();
    const std::string moved = (fs::current_path() / "moved.fsd").string();
    // Removes what an earlier run may have left, as a rename onto an existing file fails for
    // another reason.
    fs::remove(moved);
    struct Holder {
        const char* name;
        bool folder;  // a folder's accessor, else a stream of the root
    };
    struct Call {
        const char* name;
        std::function<bool()> run;
    };
    const Call calls[] = {
        {"compact", [&] { return store->compact(file); }},
        {"replace, dropping the old content", [&] { return store->replaceFile(file, copy, true); }},
        {"replace, keeping the old content", [&] { return store->replaceFile(file, copy, false); }},
        {"rename", [&] { return store->renameFile(file, moved); }},
    };
    // Two holders and four calls make eight rounds, each starting with the handles closed and a
    // new copy of the store.
    for (const Holder holder : {Holder{"folder", true}, Holder{"stream", false}}) {
        for (const Call& call : calls) {
            SCOPED_TRACE(std::string(holder.name) + ": " + call.name);
            inbox.reset();
            // Done before the handle under test is opened, and read back below so that the copy
            // can be proved unchanged as well.
            ASSERT_TRUE(store->saveAs(copy));
            const std::string bytes = readFile(file);
            const std::string copyBytes = readFile(copy);
            std::unique_ptr<Stream> value;
            if (holder.folder)
                inbox = store->openFolder("inbox");
            else
                ASSERT_TRUE(store->openRecordStream("value", &value));
            EXPECT_FALSE(call.run());
            EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
            EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
                      "无法拷贝压缩文件\n发生共享冲突，文件正被使用。");
            EXPECT_EQ(readFile(file), bytes);
            EXPECT_EQ(readFile(copy), copyBytes);
            EXPECT_FALSE(fs::exists(moved));
            EXPECT_EQ(copiesBeside(file), std::vector<std::string>{});
            // What the holder writes now still reaches the store file at its path.
            if (holder.folder) {
                auto q = record("later", kLineOnly, "later");
                ASSERT_TRUE(inbox->addRecord(q.get()));
            } else {
                ASSERT_TRUE(store->writeText(value.get(), "w"));
            }
            // Handles first, then the store: the file is released only when the store itself is
            // closed, as the failed open in between shows.
            value.reset();
            inbox.reset();
            auto again = CStorageAccess::openFile(file);
            EXPECT_FALSE(again);  // still held by the store
            store.reset();
            again = CStorageAccess::openFile(file);
            ASSERT_TRUE(again);
            if (holder.folder) {
                auto folder = again->openFolder("inbox");
                ASSERT_TRUE(folder);
                EXPECT_EQ(streamBytes(*folder, "later").substr(4100), "later");
            } else {
                std::string text;
                ASSERT_TRUE(again->readValue("value", &text));
                EXPECT_EQ(text, "w");
            }
            // The reopened store takes over for the next round, so the test goes on with the state
            // that was really on disk.
            store = std::move(again);
        }
    }
    // Once the handles are gone the same calls go through.
    inbox.reset();
    ASSERT_TRUE(store->compact(file));
    ASSERT_TRUE(store->renameFile(file, moved));
}

// If a replacement fails, the store must be open afterwards and no content may be lost. In the
// last case the new content is already in place and the failure concerns only where the old
// content goes.
TEST_F(StorageAccess, AFailedReplacementKeepsTheOldContentOpen) {
    auto p = record("fax", kLineOnly, "old");
    ASSERT_TRUE(inbox->addRecord(p.get()));
    // A large record makes the old content much larger than the new.
    auto big = record("big", kLineOnly, pattern(200000, 3));
    ASSERT_TRUE(inbox->addRecord(big.get()));
    inbox.reset();
    const std::string newFile = (fs::current_path() / "new.fsd").string();
    // Opens the folder just for the reading; its accessor closes on return, so it does not block
    // the next replacement.
    auto contentOf = [&](CStorageAccess& root) {
        auto folder = root.openFolder("inbox");
        return folder ? streamBytes(*folder, "fax").substr(4100) : std::string("<no inbox>");
    };
    auto writeNew = [&](const std::string& path) {
        auto made = CStorageAccess::createFile(path);
        ASSERT_TRUE(made);
        auto folder = made->createFolder("inbox");
        ASSERT_TRUE(folder);
        auto q = record("fax", kLineOnly, "new");
        ASSERT_TRUE(folder->addRecord(q.get()));
    };
    // Another file system for the new file, where there is one.
    const fs::path shm = "/dev/shm";
    struct ::stat here {
    }, there{};
    // A file cannot be renamed from one file system to another and has to be copied, which is the
    // path the last case needs. Different device numbers prove that there are two file systems.
    const bool otherFileSystem = ::stat(".", &here) == 0 && ::stat(shm.c_str(), &there) == 0 &&
                                 here.st_dev != there.st_dev && ::access(shm.c_str(), W_OK) == 0;
    // The directory is shared by the whole machine, so the process number keeps runs at the same
    // time apart.
    const std::string remoteNew = (shm / ("faxvault-test-" + std::to_string(::getpid()))).string();

    struct Case {
        const char* name;
        std::function<std::string()> prepare;  // the new file's path
        bool dropOld;
        // With 1000 bytes the new store, whose one record alone has 4103, cannot be copied. With
        // 100000 the new store fits and the old one with its 200000-byte record does not.
        rlim_t limit;  // largest file this process may write, 0: none
        bool replaced;
    };
    const Case cases[] = {
        {"new file missing", [&] { return (fs::current_path() / "missing.fsd").string(); }, true, 0,
         false},
        {"new file no store file",
         [&] {
             writeFile(newFile, std::string(4096, 'x'));
             return newFile;
         },
         true, 0, false},
        {"new file larger than the disk takes",
         [&] {
             writeNew(newFile);
             return newFile;
         },
         true, 1000, false},
        // The old content cannot be copied to the other file system: the new content stays. Last,
        // as it is skipped where there is no such file system.
        {"old content kept nowhere",
         [&] {
             // The user's file takes the first name for a backup, so the old content must move on
             // to ".old-1" and leave that file alone.
             writeNew(remoteNew);
             writeFile(file + ".old", "a file of the user's");
             return remoteNew;
         },
         false, 100000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.replaced && !otherFileSystem)
            GTEST_SKIP() << "no writable /dev/shm on another file system";
        const std::string newPath = c.prepare();
        const std::string before = readFile(file);
        // Compared afterwards, as a failed call may not use up the new file; the marker covers the
        // case in which there was none.
        const std::string newBefore = fs::exists(newPath) ? readFile(newPath) : "<none>";
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.limit)
                limit = std::make_unique<FileSizeLimit>(c.limit);
            // False also when the new content is in place, since the old content did not end up
            // where it was asked to go. Callers have to read the message to tell the two apart.
            EXPECT_FALSE(store->replaceFile(file, newPath, c.dropOld));
        }
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
        // Old content that could not go where it was asked to stays beside the store under a
        // name of its own, which the error gives; a file already there is left alone.
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
                  c.replaced ? "无法拷贝压缩文件\n原文件内容已保留为" + file + ".old-1"
                             : std::string("无法拷贝压缩文件"));
        ASSERT_TRUE(store->getStorage());
        EXPECT_EQ(contentOf(*store), c.replaced ? "new" : "old");
        // Nothing is lost: the new file is still there, and so is the old content.
        EXPECT_EQ(fs::exists(newPath) ? readFile(newPath) : "<none>", newBefore);
        const std::vector<std::string> kept = copiesBeside(file);
        if (!c.replaced) {
            EXPECT_EQ(readFile(file), before);
            EXPECT_EQ(kept, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(kept, (std::vector<std::string>{"person.fsd.old", "person.fsd.old-1"}));
        EXPECT_EQ(readFile(file + ".old"), "a file of the user's");
        // The old file is kept byte for byte, not rebuilt.
        EXPECT_EQ(readFile(file + ".old-1"), before);
        fs::remove(remoteNew);
    }
}

// An export writes beside the target and replaces it only when complete, so a failure halfway
// leaves the earlier file, its permissions and no remains.
TEST_F(StorageAccess, AFailedExportLeavesTheTargetAsItWas) {
    auto p = record("fax", kLineOnly, pattern(50000, 7));
    ASSERT_TRUE(inbox->addRecord(p.get()));
    {
        std::unique_ptr<Stream> s;
        ASSERT_TRUE(inbox->createRecordStream("cut", &s));
        // Two bytes are fewer than the 4 of the mask, so this record fails before its document can
        // be located.
        ASSERT_EQ(faxtest::cfb::writeAll(*s, std::string("\x05\0", 2)), fax::cfb::S_OK);
    }
    const fs::path dir = fs::current_path() / "exports";
    fs::create_directory(dir);
    const std::string target = (dir / "fax.tif").string();
    struct Case {
        const char* name;
        const char* record;
        std::string path;
        rlim_t limit;
        long code;
        std::string message;
    };
    // The limit of 20000 falls within the document's 50000 bytes, so part of it is written before
    // the failure.
    const Case cases[] = {
        {"record shorter than its mask", "cut", target, 0, FaxErrorHelper::FAX_FAILED_SYSTEM,
         "复合文件已损坏。"},
        {"disk takes only part", "fax", target, 20000, FaxErrorHelper::FAX_FAILED_SYSTEM,
         "无法写入文件"},
        {"target is a folder", "fax", dir.string(), 0, FaxErrorHelper::FAX_FAILED_SYSTEM,
         "无法打开文件" + dir.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Renewed in each round, so that the content checked below is known to be from before the
        // call under test.
        writeFile(target, "earlier export");
        fs::permissions(target, fs::perms(0640), fs::perm_options::replace);
        std::uint32_t mask = 0;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (c.limit)
                limit = std::make_unique<FileSizeLimit>(c.limit);
            EXPECT_FALSE(inbox->exportRecord(c.path, c.record, &mask));
        }
        EXPECT_EQ(FaxErrorHelper::getErrNum(), c.code);
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), c.message);
        EXPECT_EQ(readFile(target), "earlier export");
        EXPECT_EQ(copiesBeside(target), std::vector<std::string>{});
    }
    // A complete export replaces the target and keeps its permission bits; a new one is 0644.
    std::uint32_t mask = 0;
    ASSERT_TRUE(inbox->exportRecord(target, "fax", &mask));
    EXPECT_EQ(readFile(target), pattern(50000, 7));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    const std::string fresh = (dir / "new.tif").string();
    ASSERT_TRUE(inbox->exportRecord(fresh, "fax", &mask));
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0644));
}

// When the header or the directory cannot be followed, the open fails altogether, unlike the
// damage to single records that is left out. The file must stay as it was, since it may be all the
// user has.
TEST_F(StorageAccess, DamagedStoreFilesOpenWithAClearError) {
    inbox.reset();
    store.reset();
    const std::string good = readFile(file);
    struct Case {
        const char* name;
        std::function<void(std::string&)> apply;
        const char* message;
    };
    // 700 bytes leave the 512-byte header and a part of the first sector. The low byte at 48 makes
    // the directory start at sector 127, at 512 * 128 = 65536, beyond the end of this small file.
    const Case cases[] = {
        {"truncated", [](std::string& b) { b.resize(700); }, "复合文件已损坏。"},
        {"not a store file", [](std::string& b) { b.assign(4096, 'x'); },
         "文件不是有效的复合文件。"},
        {"directory outside the file", [](std::string& b) { b[48] = 0x7F; }, "复合文件已损坏。"},
        {"directory chain in a loop",
         [](std::string& b) {
             // The FAT entry of the first directory sector names that sector again.
             auto get32 = [&](std::size_t at) {
                 std::uint32_t v = 0;
                 std::memcpy(&v, b.data() + at, 4);
                 return v;
             };
             const std::uint32_t dir = get32(48);
             // Byte 76 names the first FAT sector, which covers sectors 0 to 127. With that sector
             // at 0 and the directory at 1, the entry is at 512 + 4 = 516. Pointing it at itself
             // makes a chain without end, which a reader must notice to stop.
             const std::size_t entry = (get32(76) + 1) * 512 + dir * 4;
             ASSERT_LT(entry + 4, b.size());
             std::memcpy(b.data() + entry, &dir, 4);
         },
         "复合文件已损坏。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.apply(bytes);
        writeFile(file, bytes);
        EXPECT_FALSE(CStorageAccess::openFile(file));
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SYSTEM);
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), c.message);
        // The failed open may not try to repair or truncate the file.
        EXPECT_EQ(readFile(file), bytes);
    }
}

// The header has room for 109 FAT sectors, enough for 109 * 128 * 512 = 7143424 bytes. Beyond that
// the list goes on in sectors of its own, and this test needs a store that large.
TEST_F(StorageAccess, AStoreOverTwentyMegabytesUsesTheDifat) {
    const std::string bytes = pattern(20 * 1024, 4);
    const std::string path = (fs::current_path() / "doc").string();
    writeFile(path, bytes);
    // Each stream has 4100 + 20480 = 24580 bytes and takes 49 sectors; 1100 of them take 53900,
    // which needs more than 421 FAT sectors. The records share one document file, so that is
    // written just once.
    for (int i = 0; i < 1100; ++i) {
        CStorageFileProperty p;
        p.setName("fax" + std::to_string(i));
        p.setMask(kLineOnly);
        p.setLine("line " + std::to_string(i));
        p.setFilePath(path);
        ASSERT_TRUE(inbox->addRecord(&p)) << i;
    }
    inbox.reset();
    store.reset();
    EXPECT_GT(fs::file_size(file), 20u * 1024 * 1024);
    SKIP_WITHOUT_PEER(faxtest::cfb::whyNoOlefile());
    const std::string listing = storeCheck(file, "inbox");
    // The last record is found and read by following the extended list, and the count of lines
    // shows that none was lost on the way.
    EXPECT_NE(listing.find("fax1099 mask=0x5 line=line 1099 doc=" + doc(bytes) + "\n"),
              std::string::npos);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1100);
    const std::string dump = faxtest::cfb::olefileDump(file);
    EXPECT_TRUE(dump.starts_with("version 3 difat ")) << dump.substr(0, 100);
    // The prefix check alone would also accept a count of 0; this one requires that the list
    // really reaches beyond the header.
    EXPECT_FALSE(dump.starts_with("version 3 difat 0")) << dump.substr(0, 100);
}

}  // namespace
