// Send-and-receive runs of the server root on its pool, against scripted appliances: what a run
// moves between the appliances and the local store, which appliances it talks to, how it
// reports, and how the pool holds up against an appliance that stalls.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "host/faxhosthelper.h"
#include "host/link/faxhost.h"
#include "host/link/serverfactory.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/rootfixture.h"
#include "tests/support/listingline.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 0x26000 is 0x2000 (send) + 0x4000 (receive) + 0x20000 (forwards); the tests below pass the first
// two bits on their own as well.
constexpr unsigned kTimerFlags = 0x26000;  // send, receive, forwards

// The inbox text is pasted into the JSON as it is, so its line ends and tabs must already be JSON
// escapes. The password is fixed to "pw"; a test that wants a refused logon gives addServer
// another one.
std::string scenario(const std::string& login, const std::string& mac, const std::string& inbox) {
    return R"({"mac": ")" + mac + R"(", "accounts": {")" + login +
           R"(": {"password": "pw", "rights": ",8-40,8-31,8-51,"}}, "listings": {"recvq": ")" +
           inbox + R"(", "flowq": ""}})";
}

// The path is relative to the appliance's root directory.
void putFile(faxtest::ScriptedAppliance* appliance, const std::string& path,
             const std::string& content) {
    // An ofstream creates no directories, so the parent must exist before the file is opened. The
    // temporary stream closes at the end of its statement, which leaves the content on disk before
    // the next step.
    fs::create_directories((appliance->root() / path).parent_path());
    std::ofstream(appliance->root() / path, std::ios::binary) << content;
}

class RefreshRun : public ServerRootAppliance {
protected:
    // Builds an unsent job with one destination and binds it to the node's account, which is how a
    // run over several nodes can tell whose job it is. Nothing here deletes the job; the pointer
    // goes to the code that asked the outbox for its records.
    IFaxFile* newJob(CFaxHost* node, const std::string& number) {
        IFaxOptionConfig::CFaxSendOptionData options;
        IFaxFile* job = FaxFileHelper::initToSend(&options);
        IFaxSendFileData::DEST_DATA dest;
        dest.number = number;
        FaxFileHelper::getSendFileProperty(job)->addDest(dest);
        FaxFileHelper::changeSendServer(job, node->getAccount());
        return job;
    }
};

// Both appliances have waiting faxes and one new job each, and the first also has a job sent
// earlier, so one run passes through receiving, sending and settling.
TEST_F(RefreshRun, FullRunOfTwoAccountsFillsTheLocalStoreAndSendsWaitingJobs) {
    START_OR_RETURN(first, scenario("alice", "00E0F4000001",
                                    recvLine("fax1.tif", "alice") + recvLine("fax2.tif", "alice")));
    START_OR_RETURN(second, scenario("bob", "00E0F4000002", recvLine("fax3.tif", "bob")));
    putFile(first, "recvq/fax1.tif", "page one");
    putFile(first, "recvq/fax2.tif", "page two");
    putFile(second, "recvq/fax3.tif", "page three");
    CFaxHost* a = addServer("127.0.0.1", first->port(), "alice", "pw");
    CFaxHost* b = addServer("127.0.0.1", second->port(), "bob", "pw");
    ASSERT_TRUE(a && b);
    // The server side reports job 7 as finished, while the local record built below comes from a
    // line made with 2. That difference is what the run has to settle.
    folders.jobStates["7"] = 7;  // done
    // The records are built anew on each call. The lambda holds a and b by reference, so it must
    // not be called once the test body has returned.
    local.outbox.makeRecords = [&] {
        return std::vector<IFaxFile*>{
            newJob(a, "111"), newJob(b, "222"),
            FaxFileHelper::parseServerJobLine(a->getOutbox(), a->getAccount(), nullptr,
                                              TestFolderFactory::jobLine("7", 2))};
    };

    // A true result means the request was taken, not that the run is over; hence the wait for the
    // idle status before anything is checked.
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, kTimerFlags, "", nullptr));
    ASSERT_TRUE(waitForIdle(1));

    std::vector<std::pair<std::string, std::string>> kept;
    for (const auto& k : local.kept()) {
        kept.emplace_back(k.serverId, k.content);
        EXPECT_EQ(k.folderKind, IStorageFolderAccess::KEEP_BY_RULES);
    }
    // The order counts too: the first server's two faxes come before the second's, so the nodes
    // are worked through in the order they were added.
    EXPECT_EQ(kept,
              (std::vector<std::pair<std::string, std::string>>{
                  {"fax1.tif", "page one"}, {"fax2.tif", "page two"}, {"fax3.tif", "page three"}}));
    std::vector<std::vector<std::string>> sent;
    for (const auto& s : folders.submissions())
        sent.push_back(s.numbers);
    // One inner list per submitted job. Job 7 is missing from it because it was sent before and
    // must not be submitted again.
    EXPECT_EQ(sent, (std::vector<std::vector<std::string>>{{"111"}, {"222"}}));

    // Each sent job leaves the local outbox; the finished job brings its local record up to
    // date with the server's.
    std::vector<std::pair<unsigned, std::size_t>> outboxActions;
    for (const auto& action : local.outbox.actions())
        outboxActions.emplace_back(action.action, action.serverRecords);
    // Read in order, the first node's new job leaves the outbox, job 7 is settled with one server
    // record, and then the second node's new job leaves.
    EXPECT_EQ(outboxActions, (std::vector<std::pair<unsigned, std::size_t>>{
                                 {0x10000, 0}, {0x100, 1}, {0x10000, 0}}));
    // One notification covers both nodes: 3 faxes kept (2 + 1), 2 jobs submitted, -1 for the one
    // waiting job that was settled, and 1 for its success.
    EXPECT_EQ(local.notifications(),
              (std::vector<std::vector<std::int32_t>>{{3, 2, -1, 1, 0, 0, 0, 0}}));

    const auto statuses = shell.statusTexts();
    // Compares kind and text together, so the right words under the wrong kind of status do not
    // count.
    auto shown = [&](int kind, const std::string& t) {
        return std::find(statuses.begin(), statuses.end(), FakeShell::StatusText{kind, t}) !=
               statuses.end();
    };
    // New faxes are announced per node: "2" for the first and "1" for the second, not one message
    // with 3.
    EXPECT_TRUE(shown(IFaxShell::STATUS_NEW_FAX,
                      fax::platform::formatString(fax::strid::NEW_FAXES_RECEIVED, {"2"})));
    EXPECT_TRUE(shown(IFaxShell::STATUS_NEW_FAX,
                      fax::platform::formatString(fax::strid::NEW_FAXES_RECEIVED, {"1"})));
    // The two arguments are successes and failures: job 7 finished well, so "1" and "0".
    EXPECT_TRUE(shown(IFaxShell::STATUS_POPUP,
                      fax::platform::formatString(fax::strid::SENT_RESULTS, {"1", "0"})));
    const auto progress = shell.progressTexts();
    ASSERT_FALSE(progress.empty());
    // refreshResults() holds the closing texts of a run: index 0 for success, index 1 for failure.
    EXPECT_EQ(progress.back().text, refreshResults()[0]);
    // Each node adds 50 to the total, so two nodes end at 100 of 100; the test with three nodes
    // ends at 150.
    EXPECT_EQ(progress.back().current, 100);
    EXPECT_EQ(progress.back().total, 100);

    // One session per appliance for the whole run.
    for (auto* appliance : {first, second}) {
        const auto commands = appliance->commands();
        // Each appliance knows one of the two logins, so adding both counts gives its number of
        // logons whichever appliance it is.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER alice") +
                      std::count(commands.begin(), commands.end(), "USER bob"),
                  1);
        EXPECT_EQ(commands.back(), "QUIT");
    }
}

// The listing's \\t and \\n reach the appliance as JSON escapes, which give one line per archive
// with empty fields after the name.
TEST_F(RefreshRun, ArchiveRunCopiesFilesNotKeptBeforeAndDeletesThem) {
    // The store lists "11.zip" as kept: "1.zip", whose name occurs inside it, is still new.
    const std::string listing =
        "1.zip\\t\\t\\t\\t\\t\\n11.zip\\t\\t\\t\\t\\t\\n2.zip\\t\\t\\t\\t\\t\\n";
    START_OR_RETURN(appliance, R"({"mac": "00E0F4000001", "accounts": {"alice": {"password": "pw",
        "rights": ",8-13,"}}, "listings": {"archive": ")" +
                                   listing + "\"}}");
    for (const char* name : {"1.zip", "11.zip", "2.zip"})
        putFile(appliance, std::string("archive/") + name, std::string("zip ") + name);
    ASSERT_TRUE(addServer("127.0.0.1", appliance->port(), "alice", "pw"));
    // The store's list of archives already copied is keyed by the server's mac plus "archive",
    // with a colon before each entry. The entry "2" tests the other direction: it is the start of
    // "2.zip" but not that name, so "2.zip" counts as new.
    local.values["00E0F4000001archive"] = ":11.zip:2";

    // 0x18000 joins the bits 0x10000 and 0x8000; with both set the run copies the archives and
    // deletes them on the appliance.
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x18000, "", nullptr));
    ASSERT_TRUE(waitForIdle(1));

    std::vector<std::pair<std::string, std::string>> kept;
    for (const auto& k : local.kept())
        kept.emplace_back(k.serverId, k.content);
    EXPECT_EQ(kept, (std::vector<std::pair<std::string, std::string>>{{"1.zip", "zip 1.zip"},
                                                                      {"2.zip", "zip 2.zip"}}));
    // Deletion follows this run's copies: the two files just kept are gone, while 11.zip, which
    // the run skipped, stays on the appliance.
    EXPECT_FALSE(fs::exists(appliance->root() / "archive/1.zip"));
    EXPECT_FALSE(fs::exists(appliance->root() / "archive/2.zip"));
    EXPECT_TRUE(fs::exists(appliance->root() / "archive/11.zip"));
    ASSERT_EQ(local.notifications().size(), 1u);
    // Index 5 of the notification counts the archives copied, here 1.zip and 2.zip.
    EXPECT_EQ(local.notifications()[0][5], 2);
}

// Three nodes are needed so that picking the middle one can be told from picking the first or the
// last.
TEST_F(RefreshRun, NothingToDoOpensNoConnectionAndSelectorPicksOneNode) {
    std::vector<faxtest::ScriptedAppliance*> three;
    for (int i = 0; i < 3; ++i) {
        START_OR_RETURN(appliance, scenario("alice", "00E0F400000" + std::to_string(i), ""));
        three.push_back(appliance);
        ASSERT_TRUE(addServer("127.0.0.1", appliance->port(), "alice", "pw"));
    }
    // Sending alone with no waiting job: no appliance is called.
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x2000, "", nullptr));
    // The run still reports idle when it has called no appliance, so waiting for it works in this
    // case too.
    ASSERT_TRUE(waitForIdle(1));
    for (auto* appliance : three)
        EXPECT_EQ(appliance->connectionCount(), 0);
    EXPECT_EQ(shell.progressTexts().back().text, refreshResults()[0]);

    // Receiving from the second node only; progress still runs to the total.
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x4000 | 2, "", nullptr));
    // The count runs over the life of the shell, so the second run is awaited as 2, not as a fresh
    // 1.
    ASSERT_TRUE(waitForIdle(2));
    EXPECT_EQ(three[0]->connectionCount(), 0);
    // The low part of the flags picks a node counted from 1: 0x4000 | 2 means three[1].
    EXPECT_GT(three[1]->connectionCount(), 0);
    EXPECT_EQ(three[2]->connectionCount(), 0);
    // The nodes passed over still count as done: 3 nodes at 50 each give 150 of 150 although one
    // was called.
    EXPECT_EQ(shell.progressTexts().back().current, 150);
    EXPECT_EQ(shell.progressTexts().back().total, 150);
}

// Checks both sides of the limit: 50 records give no warning, 51 give exactly one.
TEST_F(RefreshRun, LocalOutboxOfMoreThanFiftyRecordsWarnsOncePerRun) {
    std::size_t records = 0;
    // The lambda reads records when it is called, so the loop below changes the size of the outbox
    // without setting a new function.
    local.outbox.makeRecords = [&] {
        std::vector<IFaxFile*> out;
        IFaxOptionConfig::CFaxSendOptionData options;
        // These jobs get neither a destination nor a server; they are there to be counted.
        for (std::size_t i = 0; i < records; ++i)
            out.push_back(FaxFileHelper::initToSend(&options));
        return out;
    };
    const FakeShell::StatusText warning{IFaxShell::STATUS_POPUP, text(fax::strid::OUTBOX_TOO_FULL)};
    std::size_t runs = 0;
    for (auto [count, warnings] : {std::pair{50u, 0}, std::pair{51u, 1}}) {
        SCOPED_TRACE(count);
        records = count;
        // The shell keeps the statuses of earlier runs, so the warnings of this run are the
        // difference between the counts after and before it.
        const auto before = shell.statusTexts();
        ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x2000, "", nullptr));
        ASSERT_TRUE(waitForIdle(++runs));
        const auto after = shell.statusTexts();
        EXPECT_EQ(std::count(after.begin(), after.end(), warning) -
                      std::count(before.begin(), before.end(), warning),
                  warnings);
    }
}

// The scenario accepts "pw" while the node logs on with "wrong". The run must still come to idle
// and close with the failure text, followed by the shell's "(alert)".
TEST_F(RefreshRun, FailedLogonEndsWithTheAlertText) {
    START_OR_RETURN(appliance, scenario("alice", "00E0F4000001", ""));
    ASSERT_TRUE(addServer("127.0.0.1", appliance->port(), "alice", "wrong"));
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x4000, "", nullptr));
    ASSERT_TRUE(waitForIdle(1));
    EXPECT_EQ(shell.progressTexts().back().text, refreshResults()[1] + "(alert)");
    EXPECT_TRUE(local.kept().empty());
}

// The appliance holds its answer to USER until the gate file exists, so a test can keep a run in
// mid-logon for as long as it needs and then release it.
class RefreshStalling : public RefreshRun {
protected:
    // The test's name is part of the file name, so one test's gate cannot release another's
    // appliance when they share a working directory.
    std::string gate() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return (fs::current_path() / (std::string("gate-") + info->name())).string();
    }
    std::string stallingScenario() {
        // A gate left by an earlier execution would let the logon through at once and the stall
        // would not happen, so it is removed before the appliance starts.
        fs::remove(gate());
        return std::string(R"({"accounts": {"alice": {"password": "pw", "rights": ",8-40,"}},
            "listings": {"recvq": ""}, "stall": {"regex": "USER .*", "gate": ")") +
               gate() + R"("}})";
    }
    void openGate() { std::ofstream(gate()) << "go"; }
    // Waits until a command stalls on any connection (the first may be the reachability probe).
    static bool waitForStall(faxtest::ScriptedAppliance* appliance) {
        // Polls the transcript every 5 ms for at most 10 s; a run that gets no further then fails
        // the test instead of hanging it.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& line : appliance->transcript())
                if (line.isEvent && line.text == "stall")
                    return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Each finished run shows one idle status, so this is the number of runs completed so far.
    std::size_t idleCount() {
        std::size_t idle = 0;
        for (const auto& s : shell.statusTexts())
            idle += s.kind == IFaxShell::STATUS_IDLE ? 1 : 0;
        return idle;
    }
};

// One stalled run plus five more requests make six for a pool that grows to five threads. All of
// them stay held by the gate, so none can finish early and make room for the last.
TEST_F(RefreshStalling, SixRequestsAtOnceRunFiveAndDropTheSixth) {
    START_OR_RETURN(appliance, stallingScenario());
    ASSERT_TRUE(addServer("127.0.0.1", appliance->port(), "alice", "pw"));
    // The pool starts empty; its first thread comes with the first request.
    EXPECT_EQ(root->getSendRecvThreadSize(), 0);
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x4000, "", nullptr));
    ASSERT_TRUE(waitForStall(appliance));
    std::this_thread::sleep_for(50ms);  // the pool's first thread has parked by now
    // The request that gets dropped also returns true: the caller cannot tell from the result that
    // it will not run.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x4000, "", nullptr));
    EXPECT_EQ(root->getSendRecvThreadSize(), 5);

    openGate();
    ASSERT_TRUE(waitForIdle(5));
    // The wait returns at the fifth idle status; the pause gives a sixth run, if there were one,
    // time to show itself.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(idleCount(), 5u) << "the sixth request was dropped";
    const auto end = std::chrono::steady_clock::now() + 5s;
    // After the load the pool shrinks back to two threads. They leave at their own pace, so the
    // size is polled for up to 5 s.
    while (root->getSendRecvThreadSize() != 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(root->getSendRecvThreadSize(), 2);
}

TEST_F(RefreshStalling, DeletingTheRootWaitsForTheRunningRefresh) {
    START_OR_RETURN(appliance, stallingScenario());
    ASSERT_TRUE(addServer("127.0.0.1", appliance->port(), "alice", "pw"));
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x4000, "", nullptr));
    ASSERT_TRUE(waitForStall(appliance));

    // Written by the deleting thread and read by this one, hence atomic.
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        // The reset runs on its own thread because it blocks until the refresh ends, and the
        // refresh waits for a gate that this thread has to open.
        root.reset();
        deleted = true;
    });
    std::this_thread::sleep_for(100ms);
    // EXPECT rather than ASSERT: a fatal check would return with the thread still joinable, and
    // destroying it then ends the program.
    EXPECT_FALSE(deleted) << "the root went away under a running refresh";
    // The gate must open before the join; the other way round, both threads would wait for each
    // other.
    openGate();
    deleter.join();
    EXPECT_EQ(idleCount(), 1u) << "the refresh ended before the root was gone";
    const auto commands = appliance->commands();
    EXPECT_EQ(commands.back(), "QUIT");
}

// Unlike deletion, stopping leaves the root usable, so what it refuses afterwards and what it
// keeps can be checked.
TEST_F(RefreshStalling, StoppedWorkersEndTheRunningRefreshAndRefuseNewOnes) {
    START_OR_RETURN(appliance, stallingScenario());
    ASSERT_TRUE(addServer("127.0.0.1", appliance->port(), "alice", "pw"));
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x4000, "", nullptr));
    ASSERT_TRUE(waitForStall(appliance));

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        root->stopWorkers();
        stopped = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(stopped) << "the workers stopped under a running refresh";
    openGate();
    stopper.join();
    EXPECT_EQ(idleCount(), 1u) << "the refresh ended before the workers were gone";
    // stopWorkers returns after the threads are gone, so zero is expected at once, without
    // polling.
    EXPECT_EQ(root->getSendRecvThreadSize(), 0);
    // Later runs are refused; the nodes are still there.
    EXPECT_FALSE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x4000, "", nullptr));
    // A refused run reports the general "unsupported folder operation" message.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "不支持的文件夹操作");
    // The refused request must not start a new thread either.
    EXPECT_EQ(root->getSendRecvThreadSize(), 0);
    EXPECT_EQ(root->getChildCount(), 1);
}

}  // namespace
}  // namespace fax::test
