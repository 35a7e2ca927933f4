// Jobs submitted to and controlled on a real hfaxd with its scheduler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "host/link/serverlogfolder.h"
#include "tests/host/queuefixture.h"
#include "tests/peers/peerfixtures.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// Submits a job to a real hfaxd, then lists, suspends, releases and kills it, and reads the
// server's transfer log as an administrator. SetUp starts the scheduler before the link is made.
// Tests read the server back in two ways: listed() fetches the whole send queue into the caller's
// records, while state() fetches a single job anew. Since listed() first deletes the records of
// the previous call, a pointer it returned must not be used after the next call.
class HfaxdQueueTest : public faxtest::HfaxdTest {
protected:
    void SetUp() override {
        faxtest::HfaxdTest::SetUp();
        // The base SetUp can skip or fail without ending this function, so it must be checked
        // before the server is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(server_.startScheduler(), "");
        fs::create_directories(CFaxAppUtils::getLocalTempDir());
        link = std::make_unique<QueueLink>(server_.port(), "faxuser", "userpw",
                                           FakeConnectConfig::stockServer());
    }

    // The job `id` as the send queue lists it; null when it is not listed.
    IFaxFile* listed(Records& records, const std::string& id) {
        for (IFaxFile* record : records.items)
            delete record;
        records.items.clear();
        // EXPECT rather than ASSERT, because the function returns a value. The caller then gets
        // null unless the job is among the records.
        EXPECT_TRUE(link->outbox.handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
            << FaxErrorHelper::getErrorMessage();
        for (IFaxFile* record : records.items)
            if (record->getServerId() == id)
                return record;
        return nullptr;
    }
    // The job's state as the server reads it back now.
    int state(IFaxFile* record) {
        // The record lends only its id; its stored state may be older than the last command. The
        // fetched job is owned and freed here, and -1 means that it could not be fetched.
        std::unique_ptr<IFaxFile> job(link->outbox.fetchJob(nullptr, record->getServerId()));
        return job ? FaxFileHelper::getSendFileProperty(job.get())->getState() : -1;
    }

    std::unique_ptr<QueueLink> link;
};

TEST_F(HfaxdQueueTest, SubmittedJobIsListedAndControlled) {
    auto record = newSendRecord({"5551234"}, writeFaxPage("fine.tif", true));
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(record.get());
    // Whole minutes, two days ahead: 1000000030 is cut to 1000000020, and adding 172800 gives
    // 1000172820. Seconds are dropped so that the time read back can be compared exactly, and the
    // distance keeps the job waiting during the test.
    const std::time_t at = std::time(nullptr) / 60 * 60 + 2 * 86400;
    data->setSendTime(at);
    std::vector<std::string> ids;
    ASSERT_EQ(link->outbox.submitJob(record.get(), 0, &ids, 50, 10), 0)
        << FaxErrorHelper::getErrorMessage() << "\n"
        << server_.log();
    ASSERT_THAT(ids, SizeIs(1));
    // Submitting also hands the local side one record that carries the server's id and a file that
    // exists on disk.
    ASSERT_THAT(link->local.kept, SizeIs(1));
    EXPECT_EQ(link->local.kept[0].serverId, ids[0]);
    EXPECT_TRUE(fs::exists(link->local.kept[0].localPath));

    Records records;
    IFaxFile* job = listed(records, ids[0]);
    ASSERT_NE(job, nullptr);
    IFaxSendFileData* queued = FaxFileHelper::getSendFileProperty(job);
    IFaxSendFileData::DEST_DATA dest;
    queued->getDest(0, &dest);
    EXPECT_EQ(dest.number, "5551234");
    // 196 lines per inch is the fine fax resolution, matching the page written above.
    EXPECT_EQ(queued->getResolution(), 196);
    // The stock job format shows the send time to the hour only; the job's parameters give
    // it whole.
    std::unique_ptr<IFaxFile> read(link->outbox.fetchJob(nullptr, ids[0]));
    ASSERT_TRUE(read);
    EXPECT_EQ(FaxFileHelper::getSendFileProperty(read.get())->getSendTime(), at);

    // Holds a borrowed pointer; the record still belongs to records.
    std::vector<IFaxFile*> one{job};
    ASSERT_TRUE(link->outbox.handleFiles(&one, IFaxFolder::FILE_SUSPEND, 0, "", nullptr))
        << FaxErrorHelper::getErrorMessage();
    // State 1 is what a suspended job reads back as.
    EXPECT_EQ(state(job), 1);
    ASSERT_TRUE(link->outbox.handleFiles(&one, IFaxFolder::FILE_RELEASE, 0, "", nullptr))
        << FaxErrorHelper::getErrorMessage();
    // Which state follows a release is up to the scheduler, so the check is only that the job has
    // left the suspended one.
    EXPECT_NE(state(job), 1);
    std::vector<std::string> results;
    // Job 999 does not exist. The call still succeeds because of the first id, and the error left
    // behind tells of the second.
    ASSERT_TRUE(
        link->outbox.handleFiles({ids[0], "999"}, nullptr, IFaxFolder::FILE_KILL, 0, "", &results));
    EXPECT_EQ(results[0], "ok");
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_FILENOTFOUND);
    // A killed job leaves the send queue.
    for (int i = 0; i < 100 && listed(records, ids[0]); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The wait above allows about 100 × 50 ms, or five seconds, plus the listings. Its first
    // listing already deleted the record behind job, so only the id is used from there on.
    EXPECT_EQ(listed(records, ids[0]), nullptr);
}

TEST_F(HfaxdQueueTest, TransferLogIsReadByAnAdministrator) {
    // The server shows its log to administrators only; the link asks with the login password.
    server_.stop();
    // The second "bosspw" is the administrator password, equal to the login's because that is the
    // one the link sends.
    ASSERT_EQ(server_.start({{"boss", "bosspw", "bosspw", 100}}), "");
    link = std::make_unique<QueueLink>(server_.port(), "boss", "bosspw",
                                       FakeConnectConfig::stockServer());
    const fs::path file = server_.spool() / "etc" / "xferfaxlog";
    std::string line;
    // Builds 14 tab-separated fields: thirteen "x" and, at index 13, a quoted reason. The tab goes
    // before each field except the first.
    for (int i = 0; i < 14; ++i)
        line += (i ? "\t" : "") + (i == 13 ? std::string("\"Busy signal detected\"") : "x");
    // The temporary stream closes at the end of this statement, so the line is on disk before the
    // log is read.
    std::ofstream(file) << line << "\n";
    // Giving a file to another user takes root privileges, so the test fails here without them.
    ASSERT_EQ(chown(file.c_str(), 10, 10), 0);
    // Uses the link's root and connection, and as a local it is gone before the fixture destroys
    // the link.
    CServerLogFolder log(&link->root, &link->connection);
    std::vector<FaxFileHelper::LOG_DATA> lines;
    ASSERT_TRUE(log.handleFolder(IFaxFolder::ACTION_SERVER_LOG, 0, "", &lines))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_THAT(lines, SizeIs(1)) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(lines[0].fields[0], "x");
    // Only checked for being filled, so the test does not depend on how the quotes are handled.
    EXPECT_FALSE(lines[0].fields[13].empty());
}

}  // namespace
}  // namespace fax::test
