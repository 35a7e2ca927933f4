// The steps of one node's send-and-receive run with the library's own folders against the
// scripted appliance: which faxes, sent faxes and internal forwards reach the local store, what
// is deleted on the appliance, how sent jobs are settled and what the run reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/faxdatafolder.h"
#include "common/faxfilehelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "common/internal/faxsendfiledata.h"
#include "host/link/faxhost.h"
#include "host/link/thtargetsuper.h"
#include "ifaxruleconfig.h"
#include "ifaxuser.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/common/recordfakes.h"
#include "tests/host/rootfixture.h"
#include "tests/support/listingline.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;

// Used both in the scenario and as the prefix of the store's key for sent faxes; the two must
// agree or the run would not find that list.
constexpr const char* kMac = "00E0F4000001";
// Ends with a comma so that a case can append its own: with "4-52," the account gets
// ",8-40,8-31,8-51,4-52,".
constexpr const char* kBaseRights = ",8-40,8-31,8-51,";
// A forward can name its receiver by this number as well: flow 32 has the owner "5".
constexpr int kUserId = 5;

// A done job-queue line of the appliance's listing: job id, owner and tagline.
std::string jobLine(int id, const std::string& owner, const std::string& tagline = "") {
    // The line is laid out by the library's own list format, so it follows the order and
    // separators the client expects if that format changes.
    return jsonListingLine(CFaxSendFileData::getListFormat(),
                           {{'j', std::to_string(id)}, {'o', owner}, {'F', tagline}, {'a', "D"}});
}

// The user directory of the appliance: the account itself, a department and another user.
class Directory final : public FakeUsers {
public:
    // "dave" is a known user who is not the account. The owner "nobody" of flow 35 is left out on
    // purpose, to give a receiver the directory cannot resolve.
    Directory() {
        add(kUserId, USER_DATA::KIND_USER, "alice");
        add(60, USER_DATA::KIND_DEPARTMENT, "sales");
        add(7, USER_DATA::KIND_USER, "dave");
    }

private:
    void add(int id, int kind, const std::string& name) {
        USER_DATA entry;
        entry.id = id;
        entry.kind = kind;
        entry.name = name;
        entry.displayName = name;
        users.push_back(entry);
    }
};

// The library's folders plus a users folder that answers from the directory.
class FoldersWithDirectory final : public CConfigFolderFactory {
public:
    // Replaces the users slot and leaves the other slots to the library, so the steps under test
    // run on real folders.
    IFaxFolder* makeFolder(int slot, CFaxHost* node, CServerConnection* connection) override {
        if (slot == SLOT_USERS)
            return new CFaxDataFolder(nullptr, node, IFaxFolder::TYPE_SERVER_USERS, "users",
                                      "users");
        return CConfigFolderFactory::makeFolder(slot, node, connection);
    }
    // Answers for whatever folder is passed. The caller gets the address of a member, so this
    // factory must outlive the runs that use it.
    IFaxUser* getUserAccess(IFaxFolder*) override { return &directory; }

    Directory directory;
};

// The cases use designated initializers, which must follow the order of these members; what a case
// leaves out takes the default given here.
struct StepCase {
    const char* name = "";
    unsigned flags = 0;
    std::string rights = {};        // added to the base rights
    std::string ruleServer = {};    // caption a receive rule names; empty: no rule, "*": this node
    std::vector<int> waiting = {};  // jobs the local outbox lists as sent earlier
    // Ids in the order they reach the store: file names for faxes, job numbers for sent faxes and
    // forwards.
    std::vector<std::string> kept = {};
    std::vector<std::string> deletes = {};  // delete commands the appliance got
    struct Shown {
        int kind;
        unsigned id;
        std::vector<std::string> args;
    } status;  // shown by the run
    // The whole notification. In the cases below index 0 counts received faxes, 2 the settled jobs
    // as a negative number, 3 and 4 their successes and failures, 6 the forwards and 7 the copied
    // sent faxes.
    std::vector<std::int32_t> counters;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* out) {
    *out << c.name;
}

StepCase::Shown shown(int kind, unsigned id, std::vector<std::string> args = {}) {
    return {kind, id, std::move(args)};
}

// Resource strings are loaded here, when a test runs, so the static table holds ids and arguments
// alone. Handles none, one or two arguments; further ones would be ignored.
FakeShell::StatusText expected(const StepCase::Shown& s) {
    const auto& a = s.args;
    return {s.kind, a.empty()       ? text(s.id)
                    : a.size() == 1 ? fax::platform::formatString(s.id, {a[0]})
                                    : fax::platform::formatString(s.id, {a[0], a[1]})};
}

using Flags = CThTargetSuper;

// The scenario is the same for all cases apart from the rights: fax1.tif belongs to alice and
// fax2.tif to carol, so a run limited to own faxes keeps the first. Of the forwards, 31, 32 and 33
// name alice, her id and "sales"; the right "1-52" drops 33, and neither right brings 34 or 35. Of
// the waiting jobs, 41 is done on the appliance and 77 is unknown there, which gives one success
// and one failure.
const StepCase kCases[] = {
    {.name = "NewFaxesAreKept",
     .flags = Flags::RECEIVE,
     .kept = {"fax1.tif", "fax2.tif"},
     .status = shown(IFaxShell::STATUS_NEW_FAX, fax::strid::NEW_FAXES_RECEIVED, {"2"}),
     .counters = {2, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "OnlyOwnByFlag",
     .flags = Flags::RECEIVE | Flags::ONLY_OWN,
     .kept = {"fax1.tif"},
     .status = shown(IFaxShell::STATUS_NEW_FAX, fax::strid::NEW_FAXES_RECEIVED, {"1"}),
     .counters = {1, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "OnlyOwnByRuleForThisServer",
     .flags = Flags::RECEIVE,
     .ruleServer = "*",
     .kept = {"fax1.tif"},
     .status = shown(IFaxShell::STATUS_NEW_FAX, fax::strid::NEW_FAXES_RECEIVED, {"1"}),
     .counters = {1, 0, 0, 0, 0, 0, 0, 0}},
    {.name = "RuleForAnotherServerKeepsAll",
     .flags = Flags::RECEIVE,
     .ruleServer = "10.0.0.9(alice)",
     .kept = {"fax1.tif", "fax2.tif"},
     .status = shown(IFaxShell::STATUS_NEW_FAX, fax::strid::NEW_FAXES_RECEIVED, {"2"}),
     .counters = {2, 0, 0, 0, 0, 0, 0, 0}},
    // Only the fax kept is deleted; the other one's owner is not the account.
    {.name = "DeleteAfterCopy",
     .flags = Flags::RECEIVE | Flags::ONLY_OWN | Flags::DELETE_AFTER_COPY,
     .kept = {"fax1.tif"},
     .deletes = {"DELE /recvq/fax1.tif"},
     .status = shown(IFaxShell::STATUS_NEW_FAX, fax::strid::NEW_FAXES_RECEIVED, {"1"}),
     .counters = {1, 0, 0, 0, 0, 0, 0, 0}},
    // Copying sent faxes alone opens no session: it comes with receiving.
    {.name = "OwnSentFaxesNotSeenBefore",
     .flags = Flags::RECEIVE | Flags::ONLY_OWN | Flags::OWN_SENT,
     .kept = {"fax1.tif", "21"},
     .status = shown(IFaxShell::STATUS_POPUP_ALT, fax::strid::OWN_SENT_COPIED),
     .counters = {1, 0, 0, 0, 0, 0, 0, 1}},
    // Forwarding right over every receiver: the directory decides for receivers other than the
    // account.
    {.name = "ForwardsToTheAccountAndItsDepartment",
     .flags = Flags::FORWARDS,
     .rights = "4-52,",
     .kept = {"31", "32", "33"},
     .deletes = {"FDELE 31", "FDELE 32", "FDELE 33"},
     .status = shown(IFaxShell::STATUS_NEW_FAX_ALT, fax::strid::FORWARDS_RECEIVED, {"3"}),
     .counters = {0, 0, 0, 0, 0, 0, 3, 0}},
    {.name = "ForwardsWithRightOnOwnItemsOnly",
     .flags = Flags::FORWARDS,
     .rights = "1-52,",
     .kept = {"31", "32"},
     .deletes = {"FDELE 31", "FDELE 32"},
     .status = shown(IFaxShell::STATUS_NEW_FAX_ALT, fax::strid::FORWARDS_RECEIVED, {"2"}),
     .counters = {0, 0, 0, 0, 0, 0, 2, 0}},
    {.name = "SentJobGoneCountsAsFailed",
     .flags = Flags::SEND,
     .waiting = {41, 77},
     .status = shown(IFaxShell::STATUS_POPUP, fax::strid::SENT_RESULTS, {"1", "1"}),
     .counters = {0, 0, -2, 1, 1, 0, 0, 0}},
};

// Each case starts its own appliance and runs the root once.
class RefreshSteps : public LibraryRootAppliance, public ::testing::WithParamInterface<StepCase> {
protected:
    // Gives the root the factory with the user directory, so receivers of forwards can be looked
    // up.
    CServerFolderFactory* ownFolders() override { return &withDirectory; }

    static std::string scenario(const std::string& rights) {
        // Five fields parted by semicolons; the listing lines and the job data of the forwards
        // carry the same text.
        const std::string tagline = "v1;Bob;Alice;2024-05-06 10:00;see page 2";
        std::string flows;
        // Five kinds of receiver: the account by name, the account by id, a department, another
        // user and an unknown name.
        for (auto [id, owner] : {std::pair{31, "alice"}, std::pair{32, "5"}, std::pair{33, "sales"},
                                 std::pair{34, "dave"}, std::pair{35, "nobody"}})
            flows += jobLine(id, owner, tagline);
        std::string flowJobs;
        // Only the three forwards that a case may fetch get job data and a document; 34 and 35
        // appear in the listing alone.
        for (int id : {31, 32, 33})
            flowJobs += (flowJobs.empty() ? "" : ", ") + ("\"" + std::to_string(id)) +
                        R"(": {"OWNER": "alice", "TAGLINE": ")" + tagline +
                        R"(", "DOCUMENT": "TIFF docq/flow)" + std::to_string(id) + R"(.tif"})";
        // The jobs section decides how the waiting jobs end: 41 is there as DONE, 77 is not. Job
        // 22 is listed as sent but has no document, as the run should skip it.
        return std::string(R"({"mac": ")") + kMac +
               R"(", "accounts": {"alice": {"password": "pw", "rights": ")" + kBaseRights + rights +
               R"("}}, "listings": {"/recvq/": ")" + recvLine("fax1.tif", "alice") +
               recvLine("fax2.tif", "carol") + R"(", "/doneq/": ")" + jobLine(21, "alice") +
               jobLine(22, "alice") + R"(", "/flowq/": ")" + flows +
               R"("}, "jobs": {"21": {"OWNER": "alice", "STATE": "DONE", "DOCUMENT": ["TIFF docq/doc21.tif"]},
                 "41": {"OWNER": "alice", "STATE": "DONE"}}, "flows": {)" +
               flowJobs + "}}";
    }
    // The content names its own path, and the test looks for the words "content of" in what the
    // store received.
    static void putFile(faxtest::ScriptedAppliance* appliance, const std::string& path) {
        fs::create_directories((appliance->root() / path).parent_path());
        std::ofstream(appliance->root() / path, std::ios::binary) << "content of " << path;
    }

    FoldersWithDirectory withDirectory;
};

TEST_P(RefreshSteps, RunMovesWhatItsFlagsAsk) {
    const StepCase& c = GetParam();
    START_OR_RETURN(appliance, scenario(c.rights));
    // The files are put in place for every case, so what is not kept was left out by the run and
    // not for want of a file.
    for (const char* path : {"recvq/fax1.tif", "recvq/fax2.tif", "docq/doc21.tif",
                             "docq/flow31.tif", "docq/flow32.tif", "docq/flow33.tif"})
        putFile(appliance, path);
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "alice", "pw");
    ASSERT_TRUE(node);
    // Tells the account who it is before the run; without the id, an owner given as "5" could not
    // be matched to it.
    IFaxUser::USER_DATA self;
    self.id = kUserId;
    self.name = "alice";
    node->getAccount()->setUserInfo(&self, 0, "", "", "");
    // Job 22 counts as copied already, so the case that copies own sent faxes brings 21 alone
    // although the listing shows both.
    local.values[std::string(kMac) + "sent"] = ":22";  // copied by an earlier run
    // Called during the run; c and node are held by reference and stay valid because the test
    // waits for the run to end.
    local.outbox.makeRecords = [&] {
        std::vector<IFaxFile*> records;
        for (int id : c.waiting)
            records.push_back(FaxFileHelper::parseServerJobLine(
                node->getOutbox(), node->getAccount(), nullptr,
                TestFolderFactory::jobLine(std::to_string(id), 3)));
        return records;
    };
    // With no caption given, no rule is made, and the flags alone decide which faxes are taken.
    if (!c.ruleServer.empty()) {
        IFaxRuleConfig* rule = config->newRule();
        ASSERT_NE(rule, nullptr);
        // "*" is replaced here because the node's caption is known only after addServer; the table
        // is built long before that.
        rule->getConditions()->add(new IFaxRuleConditonConfig::CONFIG_DATA(
            0, c.ruleServer == "*" ? node->getCaption() : c.ruleServer));
        rule->getActions()->add(new IFaxRuleActionConfig::CONFIG_DATA(
            IFaxRuleActionConfig::ACTION_RECV_DISTRIBUTED, "TRUE"));
    }

    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, static_cast<int>(c.flags), "",
                                   config->getRules()));
    ASSERT_TRUE(waitForIdle(1));

    std::vector<std::string> kept;
    for (const auto& k : local.kept()) {
        kept.push_back(k.serverId);
        EXPECT_EQ(k.folderKind, IStorageFolderAccess::KEEP_BY_RULES);
        // Shows that the document itself was transferred and not just its id recorded.
        EXPECT_NE(k.content.find("content of"), std::string::npos) << k.serverId;
    }
    EXPECT_EQ(kept, c.kept) << testing::PrintToString(appliance->commands());
    std::vector<std::string> deletes;
    // rfind with position 0 tests for a prefix. "FDELE 31" does not begin with "DELE ", so the two
    // commands need a test each.
    for (const std::string& command : appliance->commands())
        if (command.rfind("DELE ", 0) == 0 || command.rfind("FDELE ", 0) == 0)
            deletes.push_back(command);
    // Compares the whole list, so cases without deletes also prove that the run removed nothing.
    EXPECT_EQ(deletes, c.deletes);
    const auto statuses = shell.statusTexts();
    // Exactly one: a message shown twice fails as much as a missing one.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), expected(c.status)), 1);
    ASSERT_EQ(local.notifications().size(), 1u);
    EXPECT_EQ(local.notifications()[0], c.counters);
    EXPECT_EQ(shell.progressTexts().back().text, refreshResults()[0]);
    if (!c.waiting.empty()) {
        // The found job and the gone one are settled together, paired by index with the
        // server's record and with none for the gone one.
        const auto actions = local.outbox.actions();
        // One call for both jobs: ids holds 41 and 77, and the list of server records has the same
        // length, so the entries stay paired.
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].action, IFaxFolder::FILE_UPDATE_LOCAL);
        EXPECT_EQ(actions[0].ids, (std::vector<std::string>{"41", "77"}));
        EXPECT_EQ(actions[0].serverRecords, 2u);
    }
}

// The session ends while the inbox is listed: the run says it failed, not that it is done.
class RefreshFailure : public LibraryRootAppliance {};

// The password is right and the rule matches the inbox listing, so the logon succeeds and the
// connection is dropped in the receive step. The closing text must be the same as for a failed
// logon.
TEST_F(RefreshFailure, AStepThatFailsFailsTheRun) {
    START_OR_RETURN(appliance, R"({"accounts": {"alice": {"password": "pw", "rights": ")" +
                                   std::string(kBaseRights) + R"("}},
        "rules": [{"regex": "LIST.*recvq.*", "action": "drop"}]})");
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "alice", "pw");
    ASSERT_TRUE(node);
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE,
                                   static_cast<int>(Flags::RECEIVE), "", config->getRules()));
    ASSERT_TRUE(waitForIdle(1));
    ASSERT_FALSE(shell.progressTexts().empty());
    EXPECT_EQ(shell.progressTexts().back().text, refreshResults()[1] + "(alert)")
        << testing::PrintToString(appliance->commands());
}

// The case names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Steps, RefreshSteps, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fax::test
