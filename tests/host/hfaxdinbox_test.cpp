// The inbox, sent and archive folders on a real hfaxd spool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "tests/host/inboxfixture.h"
#include "tests/peers/peerfixtures.h"
#include "tests/support/testfiles.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Checks the inbox, sent and archive folders of a client link against a real hfaxd, comparing what
// the folders report with the files in the server's spool directory. Each test first puts faxes,
// jobs or archive files on the server through server_, then lists, fetches, deletes or kills them
// through link. The fixture connects as an ordinary user; the first test replaces that link for
// every case, because accounts and rights differ there. Jobs seeded into the done queue need no
// scheduler, while a killed job reaches it only with the scheduler running.
class HfaxdInboxTest : public faxtest::HfaxdTest {
protected:
    void SetUp() override {
        faxtest::HfaxdTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns only from that function, so it has
        // to be checked here before server_ is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // create_directories accepts a directory that already exists, so tests can share this one.
        fs::create_directories(CFaxAppUtils::getLocalTempDir());
        link = std::make_unique<NodeLink>(server_.port(), "faxuser", "userpw",
                                          FakeConnectConfig::stockServer());
    }
    // Null when SetUp returned early. Assigning a new link builds it first and destroys the old
    // one afterwards.
    std::unique_ptr<NodeLink> link;
};

// A received fax is fetched and deleted by its file name. Whether the session may delete it
// follows the server's rights: the file's group is its owner's uid and the group bits are the
// owner's rights; an administrator (the link sends ADMIN with the login's password to servers
// before 010300) may delete any fax.
TEST_F(HfaxdInboxTest, ReceivedFaxIsDownloadedAndDeletedWhereTheSessionMay) {
    faxtest::FakeFax own;
    own.ghostscript = true;
    // The middle digit is the one that counts: 6 gives the fax's owner read and write, while the 4
    // of 0640 below gives read only.
    own.mode = 0660;
    faxtest::FakeFax readOnly = own;
    readOnly.mode = 0640;
    faxtest::FakeFax foreign = own;
    foreign.ownerUid = 101;
    // With 0600 the group digit is 0, so the mode grants even the owner nothing and only
    // administrator rights can let the delete through.
    foreign.mode = 0600;
    auto accounts = faxtest::HfaxdServer::defaultAccounts();
    auto admins = accounts;
    // Changed in a copy, so the first two cases keep the default accounts.
    admins[0].adminPassword = admins[0].password;
    struct Case {
        const char* name;
        std::vector<faxtest::HfaxdAccount> accounts;
        faxtest::FakeFax fax;
        std::set<int>
            rights;          // an administrator's configure the server, so every login sends ADMIN
        // Either exactly "ok" or the end of the error text, since the text before the server's
        // message is not compared.
        std::string result;  // of the delete
    } cases[] = {
        {"the user's fax, writable for its owner", accounts, own, {}, "ok"},
        {"the user's fax, read only", accounts, readOnly, {}, "Operation not permitted."},
        {"another user's fax, administrator session",
         admins,
         foreign,
         {IFaxConnectConfig::RIGHT_CONFIGURE_SERVER},
         "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Accounts are given at start, so each case starts the server with its own. An ASSERT that
        // fails in here ends the whole test, not just the case.
        ASSERT_EQ(server_.start(c.accounts), "");
        // The 3 becomes the zero-padded number in the file name, fax00000003.tif, on which the
        // paths below rely.
        ASSERT_EQ(server_.addReceivedFaxes(3, 1, c.fax), "");
        link = std::make_unique<NodeLink>(server_.port(), "faxuser", "userpw",
                                          FakeConnectConfig::stockServer());
        // Set on a link made for this case alone, so administrator rights cannot carry over into
        // another case.
        link->account.rights = c.rights;
        const fs::path spoolFile = server_.spool() / "recvq" / "fax00000003.tif";
        // Read before the delete, which may remove the file.
        const std::string original = readFile(spoolFile);
        // "II" is the byte order mark of a little-endian TIFF. Checking it keeps two empty reads
        // from passing as equal contents further down.
        ASSERT_EQ(original.substr(0, 2), "II");
        const fs::path target = fs::current_path() / "in";
        fs::create_directories(target);
        // All cases fetch the same name into the same folder, so a copy left by an earlier one
        // could otherwise pass for a new download.
        fs::remove(target / "fax00000003.tif");

        std::vector<std::string> results;
        // For FILE_OPEN the result entry is the path of the local copy, here inside the given
        // target folder.
        ASSERT_TRUE(link->inbox->handleFiles({"fax00000003.tif"}, nullptr, IFaxFolder::FILE_OPEN, 0,
                                             target.string() + "/", &results))
            << FaxErrorHelper::getErrorMessage();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], (target / "fax00000003.tif").string());
        EXPECT_EQ(readFile(results[0]), original);

        const bool deleted = c.result == "ok";
        EXPECT_EQ(link->inbox->handleFiles({"fax00000003.tif"}, nullptr,
                                           IFaxFolder::FILE_DELETE_PERMANENT, 0, "", &results),
                  deleted ? 1 : 0);
        // The vector still held the download path before this call, so a size of 1 also shows that
        // results are replaced and not appended.
        ASSERT_EQ(results.size(), 1u);
        if (deleted)
            EXPECT_EQ(results[0], "ok");
        else
            EXPECT_THAT(results[0], ::testing::EndsWith(c.result));
        // The spool has the last word: a refused delete must leave the file, whatever the returned
        // text says.
        EXPECT_EQ(fs::exists(spoolFile), !deleted);
    }
}

// A stock server ends its session process on the receive listing's protection field ("%q"):
// after the 150 reply it aborts, closing the data and the control connection without a reply.
// The listing fails, and the next request starts a new session.
TEST_F(HfaxdInboxTest, StockServerEndsTheSessionOnTheReceiveListing) {
    // With a fax present, an empty list below comes from the failed listing and not from an empty
    // folder.
    ASSERT_EQ(server_.addReceivedFaxes(3, 1), "");
    Records records;
    EXPECT_FALSE(link->inbox->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items));
    EXPECT_TRUE(records.items.empty());
    EXPECT_NE(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_OK);

    std::vector<std::string> results;
    // The test does nothing to reconnect; the same link has to recover by itself. The empty target
    // leaves the place of the copy to the folder, so its path is taken from the result.
    EXPECT_TRUE(link->inbox->handleFiles({"fax00000003.tif"}, nullptr, IFaxFolder::FILE_OPEN, 0, "",
                                         &results))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(readFile(results[0]), readFile(server_.spool() / "recvq" / "fax00000003.tif"));
}

TEST_F(HfaxdInboxTest, DoneQueueListsAFinishedJob) {
    // Job number 40 comes back as the server id "40".
    ASSERT_EQ(server_.addJobs(faxtest::JobQueue::Done, 40, 1), "");
    Records records;
    ASSERT_TRUE(link->sent->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(records.items.size(), 1u);
    EXPECT_EQ(records.items[0]->getServerId(), "40");
}

TEST_F(HfaxdInboxTest, DoneQueueListsAKilledJob) {
    // Without the scheduler nothing would move the killed job out of the send queue, and the wait
    // below would run out.
    ASSERT_EQ(server_.startScheduler(), "");
    auto record = newSendRecord({"5551234"}, writeFaxPage());
    // Far enough ahead that the scheduler does not dial before the kill.
    FaxFileHelper::getSendFileProperty(record.get())
        ->setSendTime(std::time(nullptr) / 60 * 60 + 2 * 86400);
    std::vector<std::string> ids;
    // submitJob reports success as 0, whereas handleFiles and handleFolder return nonzero for it.
    ASSERT_EQ(link->outbox->submitJob(record.get(), 0, &ids, 50, 10), 0)
        << FaxErrorHelper::getErrorMessage() << "\n"
        << server_.log();
    ASSERT_EQ(ids.size(), 1u);
    std::vector<std::string> results;
    ASSERT_TRUE(
        link->outbox->handleFiles({ids[0]}, nullptr, IFaxFolder::FILE_KILL, 0, "", &results))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(results, std::vector<std::string>{"ok"});

    // The scheduler moves the killed job into the done queue.
    Records records;
    // Borrowed from records.items. The loop deletes a round's records only while this is still
    // null, so it stays valid after the loop.
    IFaxFile* done = nullptr;
    // The steady clock keeps the limit at ten seconds even if the system time is changed. With 50
    // ms pauses that allows at most about 200 listings.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // The vector holds plain pointers, so clearing it alone would leak the previous round's
        // records.
        for (IFaxFile* item : records.items)
            delete item;
        records.items.clear();
        ASSERT_TRUE(link->sent->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
            << FaxErrorHelper::getErrorMessage();
        for (IFaxFile* item : records.items)
            if (item->getServerId() == ids[0])
                done = item;
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(done, nullptr) << server_.log();
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(done);
    ASSERT_NE(data, nullptr);
    IFaxSendFileData::DEST_DATA dest;
    data->getDest(0, &dest);
    EXPECT_EQ(dest.number, "5551234");
    EXPECT_EQ(data->getState(), 8) << data->getRawText();  // failed
    // The job's file is named "q" plus its id, so job 12 would be doneq/q12.
    EXPECT_TRUE(fs::exists(server_.spool() / "doneq" / ("q" + ids[0])));
}

// The archive as the server lists it, before the zip filter.
class UnfilteredArchive final : public CServerArchFolder {
public:
    using CServerArchFolder::CServerArchFolder;

protected:
    // Leaves the vector untouched and reports success, so each listed entry gets through. In the
    // base class this step is where the names without a zip ending are dropped.
    int afterList(std::vector<IFaxFile*>*) override { return 1; }
};

// Both folders list over the same connection. The unfiltered one proves that the server does send
// notes.txt, so the empty list of the normal archive is the filter's work.
TEST_F(HfaxdInboxTest, StockArchiveListsOnlyZipFiles) {
    // Uses EXPECT because ASSERT can only return from a void function. The ids are copied out
    // before the local records go away.
    auto names = [](CServerArchFolder& folder) {
        Records records;
        EXPECT_TRUE(folder.handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
            << FaxErrorHelper::getErrorMessage();
        std::vector<std::string> listed;
        for (IFaxFile* record : records.items)
            listed.push_back(record->getServerId());
        return listed;
    };
    auto* unfiltered = link->node->adopt(new UnfilteredArchive(link->node, &link->connection));
    ASSERT_EQ(server_.addSpoolFile("archive/notes.txt", "text"), "");
    EXPECT_THAT(names(*unfiltered), ElementsAre("notes.txt"));
    EXPECT_THAT(names(*link->archive), IsEmpty());

    // The upper-case ending shows that the filter ignores case, and the two-byte content that it
    // goes by name alone.
    ASSERT_EQ(server_.addSpoolFile("archive/old.ZIP", "PK"), "");
    // Unordered, because the order in which a directory is listed is not fixed.
    EXPECT_THAT(names(*unfiltered), UnorderedElementsAre("notes.txt", "old.ZIP"));
    EXPECT_THAT(names(*link->archive), ElementsAre("old.ZIP"));

    Records records;
    ASSERT_TRUE(link->archive->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items));
    ASSERT_EQ(records.items.size(), 1u);
    std::vector<std::string> paths;
    // This overload takes the listed records instead of file names and puts one local path per
    // record into paths.
    ASSERT_TRUE(link->archive->handleFiles(&records.items, IFaxFolder::FILE_OPEN, 0, "", &paths))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(readFile(paths[0]), "PK");
}

}  // namespace
}  // namespace fax::test
