// Send-and-receive runs of the server root with the library's own folders against a real hfaxd
// with its scheduler: a job waiting in the local outbox lands in the server's send queue, and
// later runs look its state up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "host/link/faxhost.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/queuefixture.h"
#include "tests/host/rootfixture.h"
#include "tests/peers/peerfixtures.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kSendWithStatus = 0x3000;  // send and check, reading the status listing

class HfaxdRefresh : public LibraryRootAppliance {
protected:
    void SetUp() override {
        LibraryRootAppliance::SetUp();
        SKIP_WITHOUT_PEER(faxtest::HfaxdServer::unavailableReason());
        ASSERT_EQ(server.start(), "");
        ASSERT_EQ(server.startScheduler(), "");
    }
    void TearDown() override {
        LibraryRootAppliance::TearDown();
        server.stop();
    }

    // Runs one send-and-receive request to its end.
    void refresh(unsigned flags) {
        ++runs;
        ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, static_cast<int>(flags), "",
                                       nullptr));
        ASSERT_TRUE(waitForIdle(runs, 30)) << server.log();
    }
    // The ids the folder lists.
    std::vector<std::string> listed(IFaxFolder* folder) {
        std::vector<std::string> ids;
        Records records;
        EXPECT_TRUE(folder->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
            << FaxErrorHelper::getErrorMessage();
        for (IFaxFile* record : records.items)
            ids.push_back(record->getServerId());
        return ids;
    }
    // The notification of the last run.
    std::vector<std::int32_t> lastCounters() {
        const auto all = local.notifications();
        return all.empty() ? std::vector<std::int32_t>{} : all.back();
    }

    faxtest::HfaxdServer server;
    std::size_t runs = 0;
};

TEST_F(HfaxdRefresh, WaitingJobLandsInTheSendQueueAndLaterRunsCheckIt) {
    CFaxHost* node = addServer("127.0.0.1", server.port(), "faxuser", "userpw");
    ASSERT_TRUE(node);
    const std::string page = writeFaxPage();
    std::vector<std::string> waiting;  // job ids the local outbox lists as sent earlier
    bool newJobListed = false;
    local.outbox.makeRecords = [&] {
        std::vector<IFaxFile*> records;
        if (!newJobListed) {
            newJobListed = true;
            auto record = newSendRecord({"5551234"}, page);
            FaxFileHelper::changeSendServer(record.get(), node->getAccount());
            records.push_back(record.release());
        }
        for (const std::string& id : waiting)
            records.push_back(
                FaxFileHelper::parseServerJobLine(node->getOutbox(), node->getAccount(), nullptr,
                                                  TestFolderFactory::jobLine(id, 3, "faxuser")));
        return records;
    };

    refresh(kSendWithStatus);
    EXPECT_EQ(shell.progressTexts().back().text, refreshResults()[0])
        << FaxErrorHelper::getErrorMessage() << "\n"
        << server.log();
    EXPECT_EQ(lastCounters(), (std::vector<std::int32_t>{0, 1, 0, 0, 0, 0, 0, 0}));
    ASSERT_FALSE(local.outbox.actions().empty());
    EXPECT_EQ(local.outbox.actions()[0].action, IFaxFolder::FILE_DELETE_PERMANENT);
    // The server holds the job: its description file and the queue listing.
    const std::vector<std::string> queued = listed(node->getOutbox());
    ASSERT_EQ(queued.size(), 1u) << server.log();
    const std::string job = queued[0];
    EXPECT_TRUE(fs::exists(server.spool() / "sendq" / ("q" + job)));

    // A later run finds the queued job and hands it to the local outbox with the server's record;
    // a job the server no longer has counts as failed.
    waiting = {job, "9999"};
    refresh(kSendWithStatus);
    EXPECT_EQ(lastCounters(), (std::vector<std::int32_t>{0, 0, -1, 0, 1, 0, 0, 0}));
    const auto actions = local.outbox.actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].action, IFaxFolder::FILE_UPDATE_LOCAL);
    EXPECT_EQ(actions[1].ids, (std::vector<std::string>{job, "9999"}));
    // Paired by index: the job the server no longer has comes with no server record.
    EXPECT_EQ(actions[1].serverRecords, 2u);
    const auto statuses = shell.statusTexts();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(),
                         FakeShell::StatusText{
                             IFaxShell::STATUS_POPUP,
                             fax::platform::formatString(fax::strid::SENT_RESULTS, {"0", "1"})}),
              1);

    // Once the job has ended on the server, the next run counts it.
    std::vector<std::string> results;
    ASSERT_TRUE(
        node->getOutbox()->handleFiles({job}, nullptr, IFaxFolder::FILE_KILL, 0, "", &results));
    for (int i = 0; i < 100 && !listed(node->getOutbox()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(listed(node->getOutbox()).empty()) << server.log();
    waiting = {job};
    refresh(kSendWithStatus);
    const auto counters = lastCounters();
    ASSERT_EQ(counters.size(), 8u);
    EXPECT_EQ(counters[2], -1);
    EXPECT_EQ(counters[3] + counters[4], 1) << "the ended job counts as sent or failed";
}

}  // namespace
}  // namespace fax::test
