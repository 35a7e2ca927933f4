// The server root with the library's own outbox: a job waiting in the local outbox is sent by a
// send-and-receive run, and a send record goes out through the entry point, both against the
// scripted appliance.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "host/faxhosthelper.h"
#include "host/link/faxhost.h"
#include "tests/host/queuefixture.h"
#include "tests/host/rootfixture.h"
#include "tests/support/listingline.h"

namespace fax::test {
namespace {

// Adds nothing to the fixture. The name becomes the suite name, which also begins the names of the
// configuration files.
class RootWithOutbox : public LibraryRootAppliance {};

// The whole way of a waiting job: the run lists the local outbox, submits the record over the node
// of its account, removes it locally and reports one job sent.
TEST_F(RootWithOutbox, RefreshSendsTheJobWaitingInTheLocalOutbox) {
    START_OR_RETURN(appliance, R"({"accounts": {"clerk": {"password": "pw",
        "rights": ",8-31,"}}})");
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "clerk", "pw");
    ASSERT_TRUE(node);
    ASSERT_NE(node->getOutbox(), nullptr);
    const std::string page = writeFaxPage();
    bool listed = false;
    // The lambda refers to locals of this test, so it may only be called while the body is still
    // running.
    local.outbox.makeRecords = [&] {
        std::vector<IFaxFile*> records;
        if (!listed) {  // listed once: the run hands it over when it is sent
            listed = true;
            auto record = newSendRecord({"5551234"}, page);
            // Ties the record to the node's account; the test with two accounts below shows that
            // this decides which appliance gets the job.
            FaxFileHelper::changeSendServer(record.get(), node->getAccount());
            // The record is given away with the listing, because the folder and the test keep no
            // owner for it.
            records.push_back(record.release());
        }
        return records;
    };
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x2000, "", nullptr));
    // The action only starts the run. The commands, recordings and counts below are complete once
    // the idle status has come.
    ASSERT_TRUE(waitForIdle(1));

    const auto jobs = jobCommands(appliance->commands());
    EXPECT_EQ(std::count(jobs.begin(), jobs.end(), "JSUBM"), 1)
        << FaxErrorHelper::getErrorMessage();
    const auto actions = local.outbox.actions();
    // Checked with ASSERT, since the next line would index an empty vector.
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions[0].action, IFaxFolder::FILE_DELETE_PERMANENT);
    ASSERT_EQ(local.notifications().size(), 1u);
    EXPECT_EQ(local.notifications()[0][1], 1) << "one job sent";
    // Other events may arrive around this one, so it is looked up and not expected at a fixed
    // place.
    const auto events = shell.listener().folderEvents();
    EXPECT_NE(std::find(events.begin(), events.end(),
                        FakeStatusListener::FolderEvent{5, node->getOutbox()}),
              events.end());
    EXPECT_EQ(shell.progressTexts().back().text, refreshResults()[0]);
}

// sendFile does the submission within the call, so unlike a run it needs no wait for idle. The
// record stays with the test, which then reads the sender that the call filled in.
TEST_F(RootWithOutbox, SendRecordGoesThroughTheChosenServer) {
    START_OR_RETURN(appliance, R"({"accounts": {"clerk": {"password": "pw",
        "rights": ",8-31,"}}})");
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "clerk", "pw");
    ASSERT_TRUE(node);
    auto record = newSendRecord({"5551234"}, writeFaxPage());
    std::vector<std::string> ids;
    ASSERT_TRUE(root->sendFile(record.get(), node, &ids, 0, 1, nullptr))
        << FaxErrorHelper::getErrorMessage();
    // This is the appliance's own numbering, which starts at 1 here; ids made by the test folder
    // factory would start at 101.
    EXPECT_EQ(ids, std::vector<std::string>{"1"});
    EXPECT_EQ(FaxFileHelper::getSendFileProperty(record.get())->getSender(),
              node->getAccount()->getDisplayName());
}

// Two appliances with one account each, in one run. Names and job ids repeat between them on
// purpose, so a mix-up of local files, stored values or jobs would show.
TEST_F(RootWithOutbox, FullRunOfTwoAccountsKeepsNewFaxesAndSubmitsWaitingJobs) {
    auto scenario = [](const std::string& login, const std::string& mac,
                       const std::vector<std::string>& files) {
        // The listing lines are joined with nothing between them and placed in the "/recvq/"
        // string of the scenario: for "alice" two lines, for "bob" one.
        std::string listing;
        for (const std::string& file : files)
            listing += fax::test::jsonListingLine(CFaxRecvFileData::getListFormat(),
                                                  {{'f', file}, {'o', login}});
        return R"({"mac": ")" + mac + R"(", "accounts": {")" + login +
               R"(": {"password": "pw", "rights": ",8-40,8-31,8-51,"}}, "listings": {"/recvq/": ")" +
               listing + R"(", "/flowq/": ""}})";
    };
    START_OR_RETURN(first, scenario("alice", "00E0F4000001", {"fax1.tif", "fax2.tif"}));
    // Faxes of the same name on two appliances must not land on one local file.
    START_OR_RETURN(second, scenario("bob", "00E0F4000002", {"fax2.tif"}));
    for (auto [appliance, file] : {std::pair{first, "fax1.tif"}, std::pair{first, "fax2.tif"},
                                   std::pair{second, "fax2.tif"}}) {
        // The scenario only makes the names appear in the listing; the files to fetch must exist
        // below the appliance's root, and an ofstream does not create their directory. The content
        // names the appliance, so the two fax2.tif can be told apart.
        std::filesystem::create_directories(appliance->root() / "recvq");
        std::ofstream(appliance->root() / "recvq" / file)
            << "content of " << file << " on " << (appliance == first ? "first" : "second");
    }
    // The first fax was copied by an earlier run.
    local.values["00E0F4000001receive"] = ":fax1.tif";
    CFaxHost* a = addServer("127.0.0.1", first->port(), "alice", "pw");
    CFaxHost* b = addServer("127.0.0.1", second->port(), "bob", "pw");
    ASSERT_TRUE(a && b);
    // One job waits for each account; the local outbox lists them once.
    const std::string page = writeFaxPage();
    bool listed = false;
    local.outbox.makeRecords = [&] {
        std::vector<IFaxFile*> records;
        for (auto [node, number] : {std::pair{a, "5551111"}, std::pair{b, "5552222"}}) {
            // The flag is set after the loop, so the first listing returns both records and a
            // later one leaves at the first step with none.
            if (listed)
                break;
            auto record = newSendRecord({number}, page);
            FaxFileHelper::changeSendServer(record.get(), node->getAccount());
            records.push_back(record.release());
        }
        listed = true;
        return records;
    };

    // The sub code holds the 0x2000 of the sending test above and further bits; this run receives
    // as well.
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x26000, "", nullptr));
    ASSERT_TRUE(waitForIdle(1));
    // The new faxes are kept, and so is a copy of each submitted job (job 1 on each appliance).
    std::vector<std::pair<std::string, std::string>> faxes;
    std::vector<std::string> faxPaths;
    std::vector<std::string> jobCopies;
    // Received faxes and copies of submitted jobs arrive through the same keepServerRecord call,
    // so the origin separates them.
    for (const auto& k : local.kept()) {
        if (k.origin == IFaxFile::ORIGIN_RECEIVED) {
            faxes.emplace_back(k.serverId, k.content);
            faxPaths.push_back(k.localPath);
        } else {
            jobCopies.push_back(k.serverId);
        }
    }
    // fax1.tif is absent because the stored value of the first mac names it. fax2.tif is there
    // twice, since each appliance has its own value and the second had none.
    EXPECT_EQ(faxes, (std::vector<std::pair<std::string, std::string>>{
                         {"fax2.tif", "content of fax2.tif on first"},
                         {"fax2.tif", "content of fax2.tif on second"}}))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(faxPaths.size(), 2u);
    EXPECT_NE(faxPaths[0], faxPaths[1]);
    EXPECT_EQ(jobCopies, (std::vector<std::string>{"1", "1"}));
    // Each appliance got its own job, in the run's one session there.
    for (auto [appliance, number] : {std::pair{first, "5551111"}, std::pair{second, "5552222"}}) {
        const auto commands = appliance->commands();
        const auto jobs = jobCommands(commands);
        EXPECT_EQ(std::count(jobs.begin(), jobs.end(), "JSUBM"), 1);
        EXPECT_EQ(std::count(jobs.begin(), jobs.end(),
                             "JPARM DIALSTRING \"" + std::string(number) + "\""),
                  1);
        // A single USER command means a single logon: listing, fetching and submitting all shared
        // it.
        EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                                [](const std::string& c) { return c.rfind("USER ", 0) == 0; }),
                  1);
        EXPECT_EQ(commands.back(), "QUIT");
    }
    // One removal for each submitted job, and nothing else was done to the local outbox.
    std::vector<unsigned> outboxActions;
    for (const auto& action : local.outbox.actions())
        outboxActions.push_back(action.action);
    EXPECT_EQ(outboxActions, (std::vector<unsigned>{IFaxFolder::FILE_DELETE_PERMANENT,
                                                    IFaxFolder::FILE_DELETE_PERMANENT}));
    // One notification covers the whole run and both accounts, with the totals: two faxes
    // received, two jobs sent.
    EXPECT_EQ(local.notifications(),
              (std::vector<std::vector<std::int32_t>>{{2, 2, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(shell.progressTexts().back().text, refreshResults()[0]);
}

}  // namespace
}  // namespace fax::test
