// The archive library against archive files written by the test tree's writer: the four
// folders, their records and page files, the transfer log, and damaged or hostile archives.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/workstop.h"
#include "desk/viewer/fax/ledger/faxledgerhelper.h"
#include "desk/viewer/fax/ledger/ledgerzip.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "tests/common/pagetools.h"
#include "tests/ledger/ledgerwriter.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::test::LedgerContent;

namespace {

using Records = std::vector<std::unique_ptr<IFaxFile>>;

// Each test describes an archive in a LedgerContent, has open() write it to m_zip and read it back
// as a folder tree, then uses list() and pageFile() on the children. All paths lie below the
// working directory, which lets writtenFiles() find whatever the library leaves there.
class Ledger : public ::testing::Test {
protected:
    void SetUp() override {
        // Files taken out of an archive go below TMPDIR: here, so that the test sees them all.
        fs::create_directories(m_tmp);
        // The last argument makes setenv() replace a TMPDIR that is already set. This has to
        // happen before a test takes its first page file out.
        setenv("TMPDIR", m_tmp.c_str(), 1);
        // One two-page TIFF serves as the content of every genuine page file, so tests can compare
        // extracted bytes with m_pages directly.
        pagetools::writeTiff(m_pages, {pagetools::FixturePage(), pagetools::FixturePage()});
    }
    void TearDown() override { unsetenv("TMPDIR"); }

    // The caller owns the returned root, and destroying it also removes the files taken out
    // through it. A null root means the archive was refused, so tests assert on it before using
    // it. A failed write is only recorded here, because ASSERT macros cannot be used in a function
    // that returns a value.
    std::unique_ptr<IFaxFolder> open(const LedgerContent& content) {
        EXPECT_TRUE(fax::test::writeLedger(m_zip, content));
        return std::unique_ptr<IFaxFolder>(FaxLedgerHelper::getFaxLedger(m_zip));
    }

    // The folder fills the vector with raw pointers that the caller must delete, so they are moved
    // into unique_ptrs at once. The vector's element type goes with the action: ACTION_LIST_FILES
    // takes IFaxFile pointers, while ACTION_SERVER_LOG takes LOG_DATA.
    static Records list(IFaxFolder* folder) {
        std::vector<IFaxFile*> listed;
        EXPECT_TRUE(folder->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &listed));
        Records records;
        for (IFaxFile* record : listed)
            records.emplace_back(record);
        return records;
    }

    // An empty string means the open was refused. A success with any number of paths but one gives
    // a marker such as "<0 paths>" or "<2 paths>", so it can't pass for either a failure or a real
    // file.
    static std::string pageFile(IFaxFile* record) {
        std::vector<std::string> paths;
        if (!FaxFileHelper::handleFile(record, IFaxFolder::FILE_OPEN, -1, "", &paths))
            return {};
        return paths.size() == 1 ? paths.front() : "<" + std::to_string(paths.size()) + " paths>";
    }

    // Every regular file below the working directory but the test's own inputs.
    std::vector<std::string> writtenFiles() const {
        std::vector<std::string> files;
        // The walk starts at the absolute current_path(), from which m_zip and m_pages are also
        // built, so comparing the paths is enough to leave these two out. Results are made
        // relative, so callers can test for prefixes such as "tmp/".
        for (const auto& entry : fs::recursive_directory_iterator(fs::current_path()))
            if (entry.is_regular_file() && entry.path() != m_zip && entry.path() != m_pages)
                files.push_back(fs::relative(entry.path()).string());
        return files;
    }

    // Absolute paths, fixed when the fixture is constructed. m_zip is the same for every open()
    // within a test, so a second call replaces the first archive file.
    const std::string m_zip = (fs::current_path() / "archive.zip").string();
    const std::string m_pages = (fs::current_path() / "pages.tif").string();
    const std::string m_tmp = (fs::current_path() / "tmp").string();
};

TEST_F(Ledger, RootHasTheFourArchiveFolders) {
    LedgerContent content;
    // Only a received fax is added, yet the root must still show all four folders.
    content.addReceived("fax000000001.tif", "Beijing Trading", "+86 10 6521 3300", 2, m_pages);
    std::unique_ptr<IFaxFolder> root = open(content);
    ASSERT_TRUE(root) << FaxErrorHelper::getErrorMessage();

    ASSERT_EQ(root->getChildCount(), 4);
    // The order matters as well as the set: the other tests reach the folders by index, with 0
    // received, 1 outbox, 2 done and 3 the log.
    const IFaxFolder::ENUM_TYPE types[] = {
        IFaxFolder::TYPE_ARCHIVE_RECEIVED, IFaxFolder::TYPE_ARCHIVE_OUTBOX,
        IFaxFolder::TYPE_ARCHIVE_DONE, IFaxFolder::TYPE_ARCHIVE_LOG};
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        IFaxFolder* folder = root->getChild(i);
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->getType(), types[i]);
        EXPECT_EQ(folder->getParent(), root.get());
        EXPECT_FALSE(folder->getCaption().empty());
        EXPECT_TRUE(folder->isCatgory(IFaxFolder::CATGORY_ARCHIVE));
        EXPECT_FALSE(folder->isCatgory(IFaxFolder::CATGORY_SERVER));
        // The log folder is the exception in both checks below. For i = 3 the action must be
        // ACTION_SERVER_LOG and the query format empty; for 0 to 2 it is ACTION_LIST_FILES with a
        // format that is not empty.
        const bool log = types[i] == IFaxFolder::TYPE_ARCHIVE_LOG;
        EXPECT_EQ(folder->getAction(),
                  log ? IFaxFolder::ACTION_SERVER_LOG : IFaxFolder::ACTION_LIST_FILES);
        // The writer and the reader agree on the listing format through the record model.
        EXPECT_EQ(FaxFileHelper::getServerQueryFullFmt(folder).empty(), log);
    }
    // One past the last index gives null.
    EXPECT_FALSE(root->getChild(4));
}

TEST_F(Ledger, ListsRecordsAndHandsOutTheirPages) {
    LedgerContent content;
    content.addReceived("fax000000001.tif", "Beijing Trading", "+86 10 6521 3300", 2, m_pages);
    content.addReceived("fax000000002.tif", "No Pages Ltd", "+86 21 1", 1);  // listed, no file
    content.addJob("outbox", 201, "Li Wei", "0105551234", "S", m_pages);
    content.addJob("done", 181, "Zhang Min", "075588990011", "D", m_pages);
    content.addJob("done", 182, "Chen Jie", "01066667777", "D", m_pages);
    std::unique_ptr<IFaxFolder> root = open(content);
    ASSERT_TRUE(root) << FaxErrorHelper::getErrorMessage();
    const std::string pages = fax::test::readFile(m_pages);

    Records received = list(root->getChild(0));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(root->getChild(0)->getFileCount(), 2);
    EXPECT_EQ(received[0]->getOrigin(), IFaxFile::ORIGIN_RECEIVED);
    EXPECT_EQ(received[0]->getServerId(), "fax000000001.tif");
    EXPECT_EQ(received[0]->getFolderType(), IFaxFolder::TYPE_ARCHIVE_RECEIVED);
    EXPECT_TRUE(received[0]->isFolderCategory(IFaxFolder::CATGORY_ARCHIVE));
    // getAction() is a set of bits, so FILE_OPEN is tested with a mask and not by equality.
    EXPECT_TRUE(received[0]->getAction() & IFaxFolder::FILE_OPEN);

    const std::string first = pageFile(received[0].get());
    ASSERT_FALSE(first.empty()) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(fax::test::readFile(first), pages);
    EXPECT_EQ(fs::path(first).parent_path().parent_path(), fs::path(m_tmp));
    // Asked again, the same file; no second copy.
    EXPECT_EQ(pageFile(received[0].get()), first);

    // A listed fax whose pages the archive lacks: a clear error, nothing written.
    FaxErrorHelper::setException(0, "", "");
    // The last error was cleared just before, so a message naming this fax can only come from this
    // call.
    EXPECT_EQ(pageFile(received[1].get()), "");
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find("fax000000002.tif"), std::string::npos);

    Records outbox = list(root->getChild(1));
    ASSERT_EQ(outbox.size(), 1u);
    // Job numbers come back as text: 201 in the listing is "201" as the server id.
    EXPECT_EQ(outbox[0]->getServerId(), "201");
    EXPECT_EQ(fax::test::readFile(pageFile(outbox[0].get())), pages);
    Records done = list(root->getChild(2));
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1]->getServerId(), "182");
    EXPECT_EQ(fax::test::readFile(pageFile(done[1].get())), pages);

    // Other file actions are refused.
    EXPECT_FALSE(
        FaxFileHelper::handleFile(received[0].get(), IFaxFolder::FILE_DELETE, -1, "", nullptr));

    // The files taken out go with the root.
    const fs::path taken = fs::path(first).parent_path();
    // The records are released before the root that listed them. The check after root.reset() is
    // on the directory, so the whole extraction folder has to go, not only the files in it.
    received.clear();
    outbox.clear();
    done.clear();
    root.reset();
    EXPECT_FALSE(fs::exists(taken));
}

// Page files are taken out beside the thread that lists: the work keeps no record, and one
// stopped before it ends leaves no file behind.
TEST_F(Ledger, PageFileWorkRunsBesideTheListing) {
    LedgerContent content;
    content.addReceived("fax000000001.tif", "Beijing Trading", "+86 10 6521 3300", 2, m_pages);
    content.addJob("done", 181, "Zhang Min", "075588990011", "D", m_pages);
    content.setLog({});
    std::unique_ptr<IFaxFolder> root = open(content);
    ASSERT_TRUE(root) << FaxErrorHelper::getErrorMessage();
    const std::string pages = fax::test::readFile(m_pages);

    // Declared outside the block so that it outlives the record it was made from. The records are
    // destroyed before work() runs, which shows that the callable carries all it needs; it still
    // relies on the root, which stays alive here.
    std::function<std::string()> work;
    {
        Records received = list(root->getChild(0));
        ASSERT_EQ(received.size(), 1u);
        work = FaxLedgerHelper::pageFileWork(root.get(), received[0].get());
        ASSERT_TRUE(work);
    }
    std::string taken;
    std::thread beside([&] { taken = work(); });
    // Repeated listings give the two threads a chance to use the same archive at once. The string
    // written by the other thread is read only after join(), so the test itself has no data race.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(list(root->getChild(2)).size(), 1u);
    beside.join();
    ASSERT_FALSE(taken.empty()) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(fax::test::readFile(taken), pages);
    // Running the same work again returns the path of the file already taken out.
    EXPECT_EQ(work(), taken);

    // Stopped: no file, the reason in the last error.
    Records done = list(root->getChild(2));
    std::function<std::string()> stopped = FaxLedgerHelper::pageFileWork(root.get(), done[0].get());
    ASSERT_TRUE(stopped);
    // The stop is requested before the thread starts, so the outcome does not depend on timing.
    // The work takes no token as an argument; it finds the one that Scope sets up on the thread
    // that runs it.
    std::stop_source stop;
    stop.request_stop();
    // A start value other than "" tells a work that returned an empty path from one that never
    // assigned a result.
    std::string result = "unset";
    std::thread asked([&] {
        fax::workstop::Scope scope(stop.get_token());
        result = stopped();
    });
    asked.join();
    EXPECT_EQ(result, "");
    // The error arose on the other thread and is read on this one, so the last error has to be
    // visible across threads.
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find("stopped"), std::string::npos)
        << FaxErrorHelper::getErrorMessage();
    // Exactly one file is left in the root's folder, the fax taken out earlier; the stopped work
    // has left not even a partial one.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(taken).parent_path()),
                            fs::directory_iterator()),
              1);

    // No work without a record or an archive root.
    EXPECT_FALSE(FaxLedgerHelper::pageFileWork(root.get(), nullptr));
    // A child folder is not an archive root, so the result is an empty function even though the
    // record is valid.
    EXPECT_FALSE(FaxLedgerHelper::pageFileWork(root->getChild(0), done[0].get()));
}

TEST_F(Ledger, FaxStillBeingReceivedOffersNoPages) {
    LedgerContent content;
    content.addReceived("fax000000003.tif", "Partial", "1", 1, m_pages);
    // The receiving mark of the listing (field z).
    std::string& line = content.listings[0].second[0];
    // Splits the listing line at its tabs, keeping only fields that a tab ends. "a<tab>b<tab>"
    // gives "a" and "b", and the loop further down adds a tab after each field, which restores the
    // same layout. As `line` is a reference, the edit lands in `content` before it is written.
    std::vector<std::string> fields;
    for (std::size_t start = 0, tab; (tab = line.find('\t', start)) != std::string::npos;
         start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    ASSERT_GE(fields.size(), 19u);
    // Index 18 is the nineteenth field, hence the check for at least 19 fields before it.
    fields[18] = "*";
    line.clear();
    for (const std::string& field : fields)
        line += field + "\t";
    std::unique_ptr<IFaxFolder> root = open(content);
    ASSERT_TRUE(root);
    Records received = list(root->getChild(0));
    ASSERT_EQ(received.size(), 1u);
    // The fax stays in the listing; only the FILE_OPEN bit is missing from its actions.
    EXPECT_FALSE(received[0]->getAction() & IFaxFolder::FILE_OPEN);
}

TEST_F(Ledger, ReadsTheTransferLog) {
    LedgerContent content;
    // Each log line has 19 fields. Those not set below stay empty, so the reader must keep their
    // positions for fields 1 and 13 to come out right.
    std::vector<std::string> first(19, ""), second(19, "");
    first[0] = "12/18/26 09:30";
    first[1] = "SEND";
    first[13] = "Busy signal detected";
    second[0] = "12/18/26 09:45";
    second[1] = "RECV";
    content.setLog({fax::test::logLine(first), fax::test::logLine(second)});
    std::unique_ptr<IFaxFolder> root = open(content);
    ASSERT_TRUE(root) << FaxErrorHelper::getErrorMessage();

    std::vector<FaxFileHelper::LOG_DATA> log;
    ASSERT_TRUE(root->getChild(3)->handleFolder(IFaxFolder::ACTION_SERVER_LOG, -1, "", &log));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].fields[1], "SEND");
    EXPECT_FALSE(log[0].fields[13].empty());
    EXPECT_EQ(log[0].fields[13].find('"'), std::string::npos);  // unquoted
    EXPECT_EQ(log[1].fields[1], "RECV");

    // An archive without a log has an empty one; fax folders have none to read.
    std::unique_ptr<IFaxFolder> other;
    {
        LedgerContent plain;
        plain.addReceived("fax1.tif", "A", "1", 1, m_pages);
        // This overwrites m_zip while the first root still exists, so everything needed from that
        // root has been read by now.
        other = open(plain);
    }
    ASSERT_TRUE(other);
    // Three blank entries are put in first, so an empty vector afterwards proves that the call
    // clears old content and does not just append nothing.
    log.assign(3, {});
    EXPECT_TRUE(other->getChild(3)->handleFolder(IFaxFolder::ACTION_SERVER_LOG, -1, "", &log));
    EXPECT_TRUE(log.empty());
    // A missing log is a success with no entries, whereas asking a fax folder for a log is a
    // failure.
    EXPECT_FALSE(other->getChild(0)->handleFolder(IFaxFolder::ACTION_SERVER_LOG, -1, "", &log));
}

TEST_F(Ledger, DamagedFilesGiveNoRootAndAClearError) {
    LedgerContent content;
    content.addReceived("fax000000001.tif", "Beijing Trading", "1", 2, m_pages);
    content.setLog({"x"});
    ASSERT_TRUE(fax::test::writeLedger(m_zip, content));
    // The intact bytes, from which the truncated variants below are cut.
    const std::string whole = fax::test::readFile(m_zip);

    LedgerContent foreign;  // a zip, but no archive
    foreign.entries.emplace_back("word/document.xml", "<w/>");
    ASSERT_TRUE(fax::test::writeLedger("foreign.zip", foreign));

    struct Case {
        const char* name;
        std::string path;
    };
    // The end record of a ZIP file without a comment is 22 bytes long. "cut by one byte" damages
    // that record, while "end record only" keeps it whole but drops the directory it refers to.
    const Case cases[] = {
        {"missing file", "missing.zip"},
        {"empty file", fax::test::makeFile("empty.zip", "")},
        {"not a zip", fax::test::makeFile("text.zip", "just some text, no zip at all")},
        {"cut to half", fax::test::makeFile("half.zip", whole.substr(0, whole.size() / 2))},
        {"cut by one byte", fax::test::makeFile("short.zip", whole.substr(0, whole.size() - 1))},
        {"end record only", fax::test::makeFile("tail.zip", whole.substr(whole.size() - 22))},
        {"no archive folders", "foreign.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared in each round so that the message of an earlier case can't satisfy the check for
        // this path.
        FaxErrorHelper::setException(0, "", "");
        std::unique_ptr<IFaxFolder> root(FaxLedgerHelper::getFaxLedger(c.path));
        EXPECT_FALSE(root);
        EXPECT_NE(FaxErrorHelper::getErrorMessage().find(c.path), std::string::npos)
            << FaxErrorHelper::getErrorMessage();
    }
    // Nothing was taken out of any of them.
    for (const std::string& file : writtenFiles())
        EXPECT_NE(file.rfind("tmp/", 0), 0u) << file;
}

TEST_F(Ledger, DamagedEntryFailsItsReadOnly) {
    LedgerContent content;
    content.stored = true;  // the page bytes stand in the file as they are
    content.addReceived("fax000000001.tif", "Beijing Trading", "1", 2, m_pages);
    content.addReceived("fax000000002.tif", "Shanghai Print", "2", 2, m_pages);
    ASSERT_TRUE(fax::test::writeLedger(m_zip, content));
    // One byte inside the second page file flipped: its CRC no longer matches.
    const std::string data = fax::test::readFile(m_pages);
    std::string zip = fax::test::readFile(m_zip);
    // Both page files have the same bytes and are stored uncompressed, so the search from the end
    // finds the copy added last, that of fax000000002.tif.
    const std::size_t at = zip.rfind(data);
    ASSERT_NE(at, std::string::npos);
    // XOR with a nonzero value always changes the byte. The file keeps its length and offsets, so
    // the archive still opens and the damage shows only when this entry is read.
    zip[at + data.size() / 2] = static_cast<char>(zip[at + data.size() / 2] ^ 0x55);
    fax::test::writeFile(m_zip, zip);

    std::unique_ptr<IFaxFolder> root(FaxLedgerHelper::getFaxLedger(m_zip));
    ASSERT_TRUE(root) << FaxErrorHelper::getErrorMessage();
    Records received = list(root->getChild(0));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(fax::test::readFile(pageFile(received[0].get())), data);
    FaxErrorHelper::setException(0, "", "");
    EXPECT_EQ(pageFile(received[1].get()), "");
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find("fax000000002.tif"), std::string::npos);
    // Nothing half-written is left beside the good page file.
    EXPECT_EQ(writtenFiles().size(), 1u);
}

TEST_F(Ledger, OversizedListingIsRefused) {
    LedgerContent content;
    content.addReceived("fax000000001.tif", "Beijing Trading", "1", 2, m_pages);
    // 16u << 20 is 16,777,216, so this one line has 16,777,217 bytes and takes the listing past 16
    // MiB by itself.
    content.listings[0].second.push_back(std::string((16u << 20) + 1, 'a'));
    std::unique_ptr<IFaxFolder> root = open(content);
    // The root still opens; the size counts only once the folder is listed.
    ASSERT_TRUE(root);
    std::vector<IFaxFile*> listed;
    FaxErrorHelper::setException(0, "", "");
    // Called directly because list() expects success. The valid first record must not be handed
    // out either, so the vector stays empty.
    EXPECT_FALSE(root->getChild(0)->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &listed));
    EXPECT_TRUE(listed.empty());
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find("received/listing"), std::string::npos);
}

// Entries and records named to reach outside: skipped, and nothing is written anywhere but the
// root's own folder under TMPDIR, whatever is opened.
TEST_F(Ledger, HostileNamesStayInside) {
    const std::string pages = fax::test::readFile(m_pages);
    LedgerContent content;
    content.addReceived("fax000000001.tif", "Good", "1", 2, m_pages);
    content.addReceived("../x", "Up", "2", 1);
    content.addReceived("..", "Dot dot", "3", 1);
    content.addReceived("sub/../../x.tif", "Nested", "4", 1);
    content.addReceived("..\\x.tif", "Backslash", "5", 1);
    // Job 7 has a plain name but no page file of its own. Its bytes are offered only as
    // "done/../7.tif" below, which must not be matched to it.
    content.addJob("done", 7, "Seven", "7", "D");
    content.entries.emplace_back("../x", pages);
    content.entries.emplace_back("received/../x.tif", pages);
    content.entries.emplace_back("received/../../x.tif", pages);
    content.entries.emplace_back("/x.tif", pages);
    content.entries.emplace_back("received\\..\\x.tif", pages);
    content.entries.emplace_back("done/../7.tif", pages);
    // If this name were resolved to the transfer log, the log read further down would have an
    // entry; it must be empty.
    content.entries.emplace_back("log/../../xferfaxlog", "evil\n");
    std::unique_ptr<IFaxFolder> root = open(content);
    ASSERT_TRUE(root) << FaxErrorHelper::getErrorMessage();
    // The names stand in the file as written.
    EXPECT_NE(fax::test::readFile(m_zip).find("received/../../x.tif"), std::string::npos);

    // Opens every record that is listed and ignores the results, since only the files left on disk
    // matter here.
    for (unsigned i = 0; i < 3; ++i)
        for (const auto& record : list(root->getChild(i)))
            pageFile(record.get());
    std::vector<FaxFileHelper::LOG_DATA> log;
    EXPECT_TRUE(root->getChild(3)->handleFolder(IFaxFolder::ACTION_SERVER_LOG, -1, "", &log));
    EXPECT_TRUE(log.empty());

    Records received = list(root->getChild(0));
    ASSERT_EQ(received.size(), 1u);  // only the fax with a plain name
    EXPECT_EQ(received[0]->getServerId(), "fax000000001.tif");
    Records done = list(root->getChild(2));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(pageFile(done[0].get()), "");  // "done/../7.tif" is not its page file

    // rfind() with position 0 can match only at the start, so this is a prefix test: each file
    // must lie in the root's own folder under tmp.
    for (const std::string& file : writtenFiles())
        EXPECT_EQ(file.rfind("tmp/faxledger-", 0), 0u) << file;
    // "../x" resolved from tmp would give "x" in the working directory, and "../x.tif" resolved
    // from the root's folder would give "tmp/x.tif".
    EXPECT_FALSE(fs::exists("x"));
    EXPECT_FALSE(fs::exists("tmp/x.tif"));
}

TEST(LedgerNames, PlainNamesOnly) {
    struct Case {
        const char* name;
        bool plain;
    };
    // The name is judged segment by segment between slashes. "..a" passes because only a whole
    // segment of "." or ".." is refused. An empty segment is allowed only after a closing slash:
    // "received/" passes, but "a//b" and "/etc/passwd" do not. Split at slashes alone, "a\..\x"
    // would be one harmless-looking segment, so backslashes need a check of their own.
    const Case cases[] = {
        {"received/listing", true},
        {"received/", true},
        {"log/xferfaxlog", true},
        {"a/b/c.tif", true},
        {"..a/b", true},
        {"", false},
        {"../x", false},
        {"a/../x", false},
        {"a/./x", false},
        {"..", false},
        {"a//b", false},
        {"/etc/passwd", false},
        {"a\\..\\x", false},
        {"received/..", false},
        {"./a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fax::ledger::LedgerZip::isPlainName(c.name), c.plain) << c.name;
}

TEST(LedgerFactory, RootIsMadeOnceAndCleared) {
    // Held as a raw pointer, unlike the result of getFaxLedger(), because the factory keeps
    // ownership. It must not be used after clearFactory().
    IFaxFolder* root = FaxLedgerHelper::getFactoryFolder(nullptr, nullptr);
    ASSERT_TRUE(root);
    EXPECT_EQ(FaxLedgerHelper::getFactoryFolder(nullptr, nullptr), root);
    EXPECT_EQ(root->getChildCount(), 0);
    FaxLedgerHelper::clearFactory();
    FaxLedgerHelper::clearFactory();  // twice is harmless
}

}  // namespace
