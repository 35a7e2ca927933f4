// The inbox, flow and archive folders against the scripted appliance, command by command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "common/internal/faxsendfiledata.h"
#include "ifaxnormalfiledata.h"
#include "ifaxrecvfiledata.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/inboxfixture.h"
#include "tests/peers/peerfixtures.h"
#include "tests/support/listingline.h"
#include "tests/support/testfiles.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// One line of the receive listing; its receiving field is "*" while the fax is being received.
std::string recvLine(const std::string& name, bool receiving = false) {
    // Only the name and the receiving flag are given here; a test that needs the other columns
    // builds its line by hand.
    return fax::test::jsonListingLine(CFaxRecvFileData::getListFormat(),
                                      {{'f', name}, {'z', receiving ? "*" : ""}});
}

// One line of the flow listing (the job format): job number, tagline and the owner clerk.
std::string flowLine(int job, const std::string& tagline) {
    // The tagline goes in unparsed, so a test can pass both a well-formed one and plain text such
    // as "old note".
    return fax::test::jsonListingLine(CFaxSendFileData::getListFormat(),
                                      {{'j', std::to_string(job)}, {'F', tagline}, {'o', "clerk"}});
}

// The login and the shown name are separate on purpose: an older server is addressed by login
// ("^ann"), while the forward text on a record uses the display name ("Ann").
IFaxUser::USER_DATA user(int id, const std::string& login, const std::string& name) {
    IFaxUser::USER_DATA data;
    data.kind = IFaxUser::USER_DATA::KIND_USER;
    data.id = id;
    data.name = login;
    data.displayName = name;
    return data;
}

// The appliance's user directory as the connection caches it.
class UserDirectory final : public IFaxUser {
public:
    // Holds borrowed pointers, and getUserList hands out the address of this very vector. The
    // picker test compares that address, so returning a copy would break it.
    std::vector<USER_DATA*> list;
    bool selectUsers(SELECT_PARAM*, CWnd*) override { return false; }
    bool getUserByName(const std::string&, USER_DATA*) override { return false; }
    bool getUserById(int, USER_DATA*) override { return false; }
    bool findUser(const std::string&, USER_DATA*) override { return false; }
    std::vector<USER_DATA*>* getUserList(bool) override { return &list; }
    bool refreshLogonUser() override { return false; }
};

// Base for the folder tests. Each test scripts the appliance with start, lists a folder into
// Records, acts on those records and then compares the commands the appliance logged. The link is
// rebuilt by every start, while localInbox and the two users live as long as the test.
class InboxTest : public faxtest::ApplianceTest {
protected:
    // Succeeds as well when the directory is already there, so the tests can run in any order.
    void SetUp() override { fs::create_directories(CFaxAppUtils::getLocalTempDir()); }
    // Extra is pasted into the JSON object right behind the clerk account, so a non-empty value
    // has to begin with a comma. The function set stands for what the server can do, and an empty
    // one plays the older server. On false the tests return at once, because link may be null or
    // belong to an earlier start.
    bool start(const std::string& extra = "", std::set<unsigned> functions = {}) {
        if (!startAppliance("{" + std::string(faxtest::kClerkAccount) + extra + "}"))
            return false;
        // The link needs the port of the running appliance, so it can only be built after the
        // start. Assigning it destroys the link of an earlier start, along with the texts and
        // events recorded there.
        link = std::make_unique<NodeLink>(appliance_.port(), "clerk", "pw");
        link->account.functions = std::move(functions);
        link->local.inbox = &localInbox;
        return true;
    }
    // A fresh appliance whose inbox holds fax1.tif.
    bool startWithOneFax(std::set<unsigned> functions) {
        // Stopping first lets a loop call this once per case, each time with an empty command log.
        appliance_.stop();
        if (!start(R"(, "listings": {"/recvq/": ")" + recvLine("fax1.tif") + "\"}",
                   std::move(functions)))
            return false;
        writeFile(appliance_.root() / "recvq/fax1.tif", "II*");
        return true;
    }
    // The inbox's records, listed afresh.
    void listInbox(Records& records) {
        // A failing ASSERT leaves only this helper and not the calling test, which is why callers
        // check the number of records again before they index into them.
        ASSERT_TRUE(link->inbox->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
            << FaxErrorHelper::getErrorMessage();
    }
    // Works on the filtered log, so expectations need not name the commands that belong to the
    // logon.
    std::vector<std::string> jobs() const { return jobCommands(appliance_.commands()); }
    // Job commands after the listing's two.
    std::vector<std::string> afterListing() const {
        // A listing costs two commands, the format and the LIST. This fits only tests that list
        // exactly once, before the actions they check.
        auto commands = jobs();
        // The minimum keeps the erase inside the vector when fewer than two commands were logged;
        // the result is then empty.
        commands.erase(commands.begin(),
                       commands.begin() + std::min<std::size_t>(2, commands.size()));
        return commands;
    }

    std::unique_ptr<NodeLink> link;
    LocalOutbox localInbox{nullptr};
    // The ids 7 and 9 reappear in the expected commands, joined as "7,9" for a server that takes
    // ids and one at a time as commit text for internal forwards.
    IFaxUser::USER_DATA ann = user(7, "ann", "Ann");
    IFaxUser::USER_DATA bob = user(9, "bob", "Bob");
};

// The same two users are forwarded to on both kinds of server. With FUNCTION_OWNER_IDS all ids go
// out in one quoted list; without it only the first user's login is sent, so the owner text names
// Ann alone although Bob was given too.
TEST_F(InboxTest, ForwardChangesTheOwnerOnBothServerGenerations) {
    struct Case {
        const char* name;
        std::set<unsigned> functions;
        std::string command;
        std::string owner;
    } cases[] = {
        {"newer server: ids quoted",
         {IFaxConnectConfig::FUNCTION_OWNER_IDS},
         "CHOWN recvq/fax1.tif \"7,9\"",
         "Ann,Bob"},
        {"older server: first login", {}, "CHOWN recvq/fax1.tif  ^ann", "Ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!startWithOneFax(c.functions))
            return;
        Records records;
        listInbox(records);
        ASSERT_EQ(records.items.size(), 1u);
        std::vector<IFaxUser::USER_DATA*> users{&ann, &bob};
        EXPECT_TRUE(
            link->inbox->handleFiles(&records.items, IFaxFolder::FILE_FORWARD_USERS, 0, "", &users))
            << FaxErrorHelper::getErrorMessage();
        // Exactly one command, so the new owner is not read back from the appliance.
        EXPECT_THAT(afterListing(), ElementsAre(c.command));
        // The text is set on the record already in hand, without listing the inbox again.
        EXPECT_EQ(FaxFileHelper::getRecvFileProperty(records.items[0])->getForwardText(), c.owner);
        ASSERT_EQ(localInbox.updates.size(), 1u);
        EXPECT_EQ(localInbox.updates[0].action, IFaxFolder::FILE_UPDATE_LOCAL);
        const auto texts = link->shell.progressTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back().text, "内部分发成功");
        // The local inbox outlives the link of this round. Without the clear, the second case
        // would count two updates instead of one.
        localInbox.updates.clear();
    }
}

// The scripted 550 answer refuses every CHOWN, so the outcome depends on the sub-code alone: 0
// gives up, while 2 sends the fax to each user as an internal forward through the server root.
TEST_F(InboxTest, RefusedOwnerChangeFallsBackToInternalForwards) {
    if (!start(R"(, "rules": [{"command": "CHOWN", "reply": ["550 Not owner."]}], )"
               R"("listings": {"/recvq/": ")" +
                   recvLine("fax1.tif") + "\"}",
               {0}))
        return;
    // copy_file does not create missing parent directories, so the folder has to exist first.
    fs::create_directories(appliance_.root() / "recvq");
    fs::copy_file(writeFaxPage(), appliance_.root() / "recvq/fax1.tif");
    Records records;
    listInbox(records);
    ASSERT_EQ(records.items.size(), 1u);
    std::vector<IFaxUser::USER_DATA*> users{&ann, &bob};
    // Content changes raised on folders (logons raise events of their own).
    auto events = [this] {
        // Collected anew on each call, so clearing the listener also resets what this returns.
        std::vector<FakeStatusListener::FolderEvent> changes;
        for (const auto& event : link->shell.listener().folderEvents())
            if (event.code == 5)
                changes.push_back(event);
        return changes;
    };

    // Without the fallback the forwarding fails.
    EXPECT_FALSE(
        link->inbox->handleFiles(&records.items, IFaxFolder::FILE_FORWARD_USERS, 0, "", &users));
    // Sub-code 0 must leave no trace: nothing handed to the root and no content change raised.
    EXPECT_TRUE(link->root->sends.empty());
    EXPECT_TRUE(events().empty());

    // The same call with sub-code 2 succeeds although the owner change is refused again.
    EXPECT_TRUE(
        link->inbox->handleFiles(&records.items, IFaxFolder::FILE_FORWARD_USERS, 2, "", &users))
        << FaxErrorHelper::getErrorMessage();
    // One send per user, in the order of the list: sends[0] is for Ann and sends[1] for Bob.
    ASSERT_EQ(link->root->sends.size(), 2u);
    // Each user gets a new send record through this node, without send sheet or job numbers.
    for (const SendRoot::Send& send : link->root->sends) {
        EXPECT_EQ(send.node, link->node);
        EXPECT_FALSE(send.jobIds);
        EXPECT_EQ(send.showSheet, 0);
        EXPECT_EQ(send.cancelResult, 0);
        EXPECT_EQ(send.origin, IFaxFile::ORIGIN_NEW_SEND);
        EXPECT_TRUE(send.forward);
    }
    const IFaxFlowFileData::DEST_DATA& first = link->root->sends[0].dest;
    // The commit text is the user's id written as a number, the receiver id is the login and the
    // receiver name is the display name.
    EXPECT_EQ(first.commitText, "7");
    EXPECT_EQ(first.receiverId, "ann");
    EXPECT_EQ(first.receiverName, "Ann");
    // The call passed an empty text, and the note becomes a single blank rather than an empty
    // string.
    EXPECT_EQ(first.note, " ");
    EXPECT_EQ(link->root->sends[1].dest.commitText, "9");
    EXPECT_EQ(link->root->sends[1].dest.receiverId, "bob");
    // Every internal forward tells the views that the inbox changed.
    const FakeStatusListener::FolderEvent changed{5, link->inbox};
    // Two forwards raise two events, one each, and not a single one at the end.
    EXPECT_THAT(events(), ElementsAre(changed, changed));
    EXPECT_EQ(link->shell.progressTexts().back().text, "内部分发成功");

    // A failing internal forward fails the whole forwarding and changes nothing.
    link->root->sendResult = 0;
    // Drops the two events of the successful round, so the check below sees only what the failing
    // round raises.
    link->shell.listener().clear();
    const std::size_t texts = link->shell.progressTexts().size();
    EXPECT_FALSE(
        link->inbox->handleFiles(&records.items, IFaxFolder::FILE_FORWARD_USERS, 2, "", &users));
    // Two earlier sends plus two new ones: Bob is still tried after Ann's forward has failed.
    EXPECT_EQ(link->root->sends.size(), 4u);
    EXPECT_TRUE(events().empty());
    // An unchanged count means that no success text was shown for the failed round.
    EXPECT_EQ(link->shell.progressTexts().size(), texts);

    // Nobody given: the fallback would forward nothing, so the forwarding fails.
    link->root->sendResult = 1;
    const std::size_t before = appliance_.commands().size();
    // An empty list is an error, whereas a null pointer in the same place opens the user picker.
    std::vector<IFaxUser::USER_DATA*> nobody;
    EXPECT_FALSE(
        link->inbox->handleFiles(&records.items, IFaxFolder::FILE_FORWARD_USERS, 2, "", &nobody));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              platform::loadString(fax::strid::BAD_FILE_ARGUMENT));
    EXPECT_EQ(link->root->sends.size(), 4u);
    // Counts the raw log, so not even a CHOWN was tried before the argument was refused.
    EXPECT_EQ(appliance_.commands().size(), before);
}

// With a null user list the inbox asks the shell to pick from the connection's cached directory.
// Each case makes three picks: cancelled, confirmed with nobody chosen, and confirmed with one
// user.
TEST_F(InboxTest, PickerOffersTheCachedDirectory) {
    struct Case {
        const char* name;
        std::set<unsigned> functions;
        int mode;  // entry kinds offered, plus 1 where several users may be chosen
        std::string command;
    } cases[] = {
        {"newer server: several users",
         {IFaxConnectConfig::FUNCTION_OWNER_IDS},
         0xF01,
         "CHOWN recvq/fax1.tif \"9\""},
        {"older server: one user", {}, 0xF00, "CHOWN recvq/fax1.tif  ^bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!startWithOneFax(c.functions))
            return;
        // Lives for one round only, while the connection keeps a plain pointer to it; hence the
        // reset at the end of the loop body.
        UserDirectory directory;
        directory.list = {&ann, &bob};
        link->connection.setUserAccess(&directory);
        Records records;
        listInbox(records);
        ASSERT_EQ(records.items.size(), 1u);

        // A cancelled pick, or a confirmed one with nobody chosen, sends nothing and succeeds.
        EXPECT_TRUE(link->inbox->handleFiles(&records.items, IFaxFolder::FILE_FORWARD_USERS, 0, "",
                                             nullptr));
        // A scripted pick is the confirmation followed by the chosen positions. The call before
        // this one had no script and counts as cancelled.
        link->shell.scriptPick({true, {}});
        EXPECT_TRUE(link->inbox->handleFiles(&records.items, IFaxFolder::FILE_FORWARD_USERS, 2, "",
                                             nullptr));
        // Sub-code 2 allows the fallback, yet an empty pick neither sends a command nor fails,
        // unlike an empty list passed by the caller.
        EXPECT_THAT(afterListing(), IsEmpty());

        // Positions count from 0, so 1 is Bob. That gives the quoted id "9" on the newer server
        // and "^bob" on the older one.
        link->shell.scriptPick({true, {1}});
        EXPECT_TRUE(link->inbox->handleFiles(&records.items, IFaxFolder::FILE_FORWARD_USERS, 0, "",
                                             nullptr))
            << FaxErrorHelper::getErrorMessage();
        EXPECT_THAT(afterListing(), ElementsAre(c.command));

        const auto picks = link->shell.userPicks();
        // Each of the three calls opened the picker once, including those that sent nothing.
        ASSERT_EQ(picks.size(), 3u);
        for (const FakeShell::UserPick& pick : picks) {
            EXPECT_EQ(pick.mode, c.mode);
            // The same vector object is expected, which shows that the cached list is offered
            // without a copy.
            EXPECT_EQ(pick.directory, &directory.list);
            EXPECT_EQ(pick.parent, nullptr);
        }
        // Must happen before directory goes out of scope, or the connection would be left with a
        // dangling pointer.
        link->connection.setUserAccess(nullptr);
    }
}

// These actions do not talk to the appliance. The inbox picks a link name from the action and
// sub-code and passes the record ids and the text on to the server root.
TEST_F(InboxTest, ResendReplyAndMailGoToTheServerRoot) {
    if (!start(R"(, "listings": {"/recvq/": ")" + recvLine("fax1.tif") + recvLine("fax2.tif") +
               "\"}"))
        return;
    Records records;
    listInbox(records);
    ASSERT_EQ(records.items.size(), 2u);
    // The member named link is the expected link name, not the fixture's connection. Resend and
    // reply share one action and differ only in the sub-code, 0 or 1.
    struct Case {
        unsigned action;
        int subCode;
        const char* link;
    } cases[] = {
        {IFaxFolder::FILE_RESEND_EDITED, 0, "resend"},
        {IFaxFolder::FILE_RESEND_EDITED, 1, "reply"},
        {IFaxFolder::FILE_MAIL, 0, "mail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " " + std::to_string(c.subCode));
        link->root->handed.clear();
        // Runs each action with the root accepting and then refusing, to show that its answer is
        // passed through as the result.
        for (int result : {1, 0}) {
            link->root->handResult = result;
            EXPECT_EQ(
                link->inbox->handleFiles(&records.items, c.action, c.subCode, "note", nullptr),
                result);
        }
        // Both runs reach the root, so a refused hand-over is recorded as well. The first of the
        // two is examined.
        ASSERT_EQ(link->root->handed.size(), 2u);
        const SendRoot::Handed& call = link->root->handed[0];
        EXPECT_EQ(call.link, c.link);
        EXPECT_EQ(call.folder, link->inbox);
        EXPECT_THAT(call.ids, ElementsAre("fax1.tif", "fax2.tif"));
        EXPECT_EQ(call.text, "note");
    }

    // Another sub-code of 2048 is no action of a received fax.
    link->root->handed.clear();
    EXPECT_FALSE(link->inbox->handleFiles(&records.items, IFaxFolder::FILE_RESEND_EDITED, 2, "note",
                                          nullptr));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              platform::loadString(fax::strid::UNSUPPORTED_FILE_ACTION));
    EXPECT_TRUE(link->root->handed.empty());
    // Covers the whole test: none of the actions, supported or not, sent a command.
    EXPECT_THAT(afterListing(), IsEmpty());
}

TEST_F(InboxTest, MemoIsQuotedAndEndsWithABlank) {
    if (!start(R"(, "listings": {"/recvq/": ")" + recvLine("fax1.tif") + "\"}"))
        return;
    writeFile(appliance_.root() / "recvq/fax1.tif", "II*");
    Records records;
    listInbox(records);
    ASSERT_EQ(records.items.size(), 1u);
    // What handleFiles expects behind its last pointer depends on the action: here a string, for
    // forwarding a list of users and for opening a list that receives paths.
    std::string memo = R"(call "Li" \ back)";
    EXPECT_TRUE(link->inbox->handleFiles(&records.items, IFaxFolder::FILE_SET_MEMO, 0, "", &memo));
    EXPECT_THAT(afterListing(),
                ElementsAre(R"(site rparm /recvq/fax1.tif memo "call \"Li\" \\ back" )"));

    // A line break would end the command early: refused before anything is sent.
    std::string broken = "one\r\nDELE /recvq/fax1.tif";
    EXPECT_FALSE(
        link->inbox->handleFiles(&records.items, IFaxFolder::FILE_SET_MEMO, 0, "", &broken));
    // The one command left is the accepted memo from above, so no part of the broken one was sent.
    EXPECT_EQ(afterListing().size(), 1u);
    // The second line of the text names this very file; had it been run as a command of its own,
    // the fax would be gone.
    EXPECT_TRUE(fs::exists(appliance_.root() / "recvq/fax1.tif"));
}

// Pins how the columns of a listing line map to the getters of a received fax. The sample values
// follow the order of the RCVFMT string, so a change of the format needs the same change in the
// fields here and in the getter list below.
TEST_F(InboxTest, ListingLinesBecomeReceivedFaxes) {
    // Lines as the appliance answers the receive format: the fields that a stock server also
    // fills as it does, then caller id, protection flags and memo; the second fax is still
    // coming in.
    const std::vector<std::string> fields = {
        "fax00000003.tif", "12",      "14400",   "1-D MH", "",
        "0:01:07",         "LI MING", "5550199", "280",    "-rw-r--",
        "60616",           "faxuser", "2",       "0640",   "98",
        "5550199",         "04:38",   "1728",    " ",      "call back"};
    // The doubled backslash keeps \t as an escape within the JSON text, and the appliance's parser
    // turns it into a real tab. Each field is followed by a tab, the last one too.
    std::string first;
    for (const std::string& field : fields)
        first += field + "\\t";
    // Leaves several columns empty, so a parser that merged neighbouring tabs would shift every
    // later value.
    const std::string second =
        "fax00000004.tif\\t\\t9600\\t2-D MR\\t\\t0:00:31\\t\\t\\t297\\t"
        "-rw----\\t0\\tfaxuser\\t1\\t0600\\t196\\t+86 10 5550\\t04:39\\t"
        "1728\\t*\\t\\t";
    if (!start(R"(, "listings": {"/recvq/": ")" + first + "\\n" + second + "\\n\"}"))
        return;
    // Listing has to work without a local store as well.
    link->root->local = nullptr;
    Records records;
    listInbox(records);
    // The format ends with a tab, matching the tab after the memo in the lines above.
    EXPECT_THAT(jobs(), ElementsAre("RCVFMT \"%f\t%a\t%b\t%d\t%e\t%h\t%i\t%j\t%l\t%m\t%n\t%o\t%p\t"
                                    "%q\t%r\t%s\t%t\t%w\t%z\t%x\t\"",
                                    "LIST /recvq/"));
    ASSERT_EQ(records.items.size(), 2u);

    IFaxRecvFileData* fax = FaxFileHelper::getRecvFileProperty(records.items[0]);
    ASSERT_NE(fax, nullptr);
    EXPECT_EQ(records.items[0]->getServerId(), "fax00000003.tif");
    EXPECT_EQ(records.items[0]->getOrigin(), IFaxFile::ORIGIN_RECEIVED);
    // Eighteen getters in column order. The remaining two columns are checked separately through
    // isReceiving and getMemo.
    const std::vector<std::string> read = {
        fax->getFileName(),       fax->getSubAddress(),   fax->getSignalRate(),
        fax->getDataFormat(),     fax->getErrorText(),    fax->getRecvDuration(),
        fax->getCallerName(),     fax->getCallerNumber(), fax->getPageLength(),
        fax->getProtectionMode(), fax->getFileSize(),     fax->getOwner(),
        fax->getPages(),          fax->getProtection(),   fax->getResolution(),
        fax->getSender(),         fax->getRecvTime(),     fax->getPageWidth()};
    EXPECT_EQ(read, std::vector<std::string>(fields.begin(), fields.begin() + 18));
    // The column holds a blank, which is not empty but still does not count as receiving; the
    // second fax has "*" there.
    EXPECT_EQ(fax->isReceiving(), 0);
    EXPECT_EQ(fax->getMemo(), "call back");

    IFaxRecvFileData* coming = FaxFileHelper::getRecvFileProperty(records.items[1]);
    ASSERT_NE(coming, nullptr);
    EXPECT_EQ(records.items[1]->getServerId(), "fax00000004.tif");
    EXPECT_EQ(coming->isReceiving(), 1);
    EXPECT_EQ(coming->getSender(), "+86 10 5550");
    EXPECT_EQ(coming->getResolution(), "196");
    EXPECT_EQ(coming->getMemo(), "");
}

// Status bit 2 marks a new fax. It is set only for one that is missing from the stored names and
// is no longer being received.
TEST_F(InboxTest, OnlyUnseenFinishedFaxesAreMarkedNew) {
    const std::string listing =
        recvLine("fax1.tif") + recvLine("fax2.tif") + recvLine("fax3.tif", true);
    if (!start(R"(, "listings": {"/recvq/": ")" + listing + "\"}"))
        return;
    // The stored names are found under the server's MAC followed by "receive", each name led by a
    // colon. Only fax1.tif is listed as seen, so fax2.tif should come out as new.
    link->local.values[link->account.getServerMac() + "receive"] = ":fax1.tif";
    Records records;
    listInbox(records);
    ASSERT_EQ(records.items.size(), 3u);
    EXPECT_EQ(records.items[0]->getStatus() & 2, 0);
    EXPECT_EQ(records.items[1]->getStatus() & 2, 2);
    EXPECT_EQ(records.items[2]->getStatus() & 2, 0);  // still being received

    // Without a local store there is nothing to compare with, so no fax is marked, not even
    // fax2.tif.
    link->root->local = nullptr;
    Records unmarked;
    listInbox(unmarked);
    for (IFaxFile* record : unmarked.items)
        EXPECT_EQ(record->getStatus() & 2, 0) << record->getServerId();
}

// Uses the overload that takes names instead of records, with null in the record argument. It
// fills one result per name, in the order given, so a caller can tell which name failed.
TEST_F(InboxTest, NamesAreDeletedAndDownloadedInsideTheTarget) {
    if (!start())
        return;
    writeFile(appliance_.root() / "recvq/fax1.tif", "one");
    writeFile(appliance_.root() / "recvq/fax2.tif", "two");
    // One level above recvq, so "../secret.tif" would really reach this file if the name were
    // followed.
    writeFile(appliance_.root() / "secret.tif", "outside");
    const fs::path target = fs::current_path() / "in";
    fs::create_directories(target);

    std::vector<std::string> results;
    // The call returns true although the second name is refused. That refusal shows only as an
    // empty string in the results.
    EXPECT_TRUE(link->inbox->handleFiles({"fax2.tif", "../secret.tif"}, nullptr,
                                         IFaxFolder::FILE_OPEN, 0, target.string() + "/",
                                         &results));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (target / "fax2.tif").string());
    EXPECT_EQ(readFile(target / "fax2.tif"), "two");
    EXPECT_EQ(results[1], "");
    // The parent of the target is where the file would have landed with the name simply appended
    // to the path.
    EXPECT_FALSE(fs::exists(target.parent_path() / "secret.tif"));

    // Deleting is stricter: one failure makes the whole call false, but fax1.tif is deleted all
    // the same.
    EXPECT_FALSE(link->inbox->handleFiles({"fax1.tif", "missing.tif"}, nullptr,
                                          IFaxFolder::FILE_DELETE_PERMANENT, 0, "", &results));
    // Still two entries in the reused vector, so old results are replaced and not added to.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], "ok");
    EXPECT_THAT(results[1], StartsWith(platform::loadString(fax::strid::CANNOT_DELETE_FAX)));
    EXPECT_FALSE(fs::exists(appliance_.root() / "recvq/fax1.tif"));
    EXPECT_THAT(jobs(), Contains("DELE /recvq/fax1.tif"));
}

// The ending is compared without regard to case, so OLD.ZIP and new.Zip stay. The entry "zip" has
// no dot and is dropped like notes.txt.
TEST_F(InboxTest, ArchiveKeepsZipFilesInListedOrder) {
    const std::string listing =
        "OLD.ZIP\\t\\t\\t\\t\\t\\nnotes.txt\\t\\t\\t\\t\\t\\n"
        "new.Zip\\t\\t\\t\\t\\t\\nzip\\t\\t\\t\\t\\t\\n";
    if (!start(R"(, "listings": {"/archive/": ")" + listing + "\"}"))
        return;
    Records records;
    ASSERT_TRUE(link->archive->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items));
    ASSERT_EQ(records.items.size(), 2u);
    EXPECT_EQ(records.items[0]->getServerId(), "OLD.ZIP");
    EXPECT_EQ(records.items[1]->getServerId(), "new.Zip");
    // Asks for the expected format from the same helper the folder is meant to use, so the test
    // does not fix the columns themselves.
    EXPECT_EQ(jobs()[0], "FILEFMT \"" + FaxFileHelper::getServerQueryFullFmt(link->archive) + "\"");

    // Only OLD.ZIP gets a real file. The other record exists in the listing alone, which is what
    // makes its delete fail further down.
    writeFile(appliance_.root() / "archive/OLD.ZIP", "PK");
    std::vector<std::string> paths;
    std::vector<IFaxFile*> old{records.items[0]};
    // No target directory is given here, so only the file name of the resulting path is checked
    // and not its folder.
    EXPECT_TRUE(link->archive->handleFiles(&old, IFaxFolder::FILE_OPEN, 0, "", &paths));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(fs::path(paths[0]).filename(), "OLD.ZIP");
    EXPECT_TRUE(
        link->archive->handleFiles(&old, IFaxFolder::FILE_DELETE_PERMANENT, 0, "", nullptr));
    std::vector<IFaxFile*> missing{records.items[1]};
    EXPECT_FALSE(
        link->archive->handleFiles(&missing, IFaxFolder::FILE_DELETE_PERMANENT, 0, "", nullptr));
    EXPECT_THAT(FaxErrorHelper::getErrorMessage(),
                StartsWith(platform::loadString(fax::strid::CANNOT_DELETE_FAX)));
    // The delete of new.Zip does reach the appliance; the failure is the appliance's answer and
    // not a check made beforehand.
    EXPECT_THAT(afterListing(), ElementsAre("RETR /archive/OLD.ZIP", "DELE /archive/OLD.ZIP",
                                            "DELE /archive/new.Zip"));
}

// Adds the two ways to get a flow record: forward builds one to be submitted, and listedFlow reads
// one back from the appliance.
class FlowTest : public InboxTest {
protected:
    // Builds a send record first and derives the flow record from it. The send record stays in the
    // fixture until the next call replaces it; the caller owns the returned record.
    std::unique_ptr<IFaxFile> forward(const std::string& receiverName) {
        send = newSendRecord({"5551234"}, writeFaxPage());
        IFaxFlowFileData::DEST_DATA dest;
        dest.commitText = "7";
        dest.receiverId = "ann";
        dest.receiverName = receiverName;
        dest.note = "see page 2";
        return std::unique_ptr<IFaxFile>(FaxFileHelper::initToSend(send.get(), &dest));
    }
    // The flow job `number` as the appliance describes it.
    std::unique_ptr<IFaxFile> listedFlow(int number) {
        // Reading the job costs two job commands, which the tests using this helper cut off before
        // they compare.
        CServerJobAccess access(link->flow, link->flow);
        return std::unique_ptr<IFaxFile>(access.fetchJob(nullptr, std::to_string(number)));
    }
    std::unique_ptr<IFaxFile> send;
};

// Submitting a forward creates one job, commits it to the user id and reads it back to keep a
// local copy. The cases vary the commit answer, the number of destinations and whether the
// read-back works; the submit returns 0 in all of them.
TEST_F(FlowTest, ForwardIsCommittedAndKeptLocally) {
    struct Case {
        const char* name;
        std::string rules;
        bool secondDestination;
        bool errorCleared;  // by the 250 answer to the commit
        bool readBack;      // the new job could be read back
    } cases[] = {
        {"commit answered with 200", "", false, false, true},
        {"commit answered with 250 and a further reply",
         R"(, "rules": [{"command": "FCOMMIT", "reply": ["250 Commit queued.", "200 Done."]}])",
         false, true, true},
        {"two destinations: one job for the first", "", true, false, true},
        {"new job not read back: nothing kept",
         R"(, "rules": [{"command": "FLOW 1", "reply": ["500 Cannot set flow 1."]}])", false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appliance_.stop();
        if (!start(c.rules))
            return;
        auto record = forward("Ann");
        ASSERT_NE(record, nullptr);
        // A second number must not change the commands: the expected list still dials 5551234
        // only.
        if (c.secondDestination)
            FaxFileHelper::getFlowFileSendProperty(record.get())
                ->addDest(destination("5559876", "Carl"));
        // Plants an old error, so that the 250 case can show the commit clearing it.
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "earlier", "");
        EXPECT_EQ(link->flow->submitFlow(record.get()), 0) << FaxErrorHelper::getErrorMessage();
        // The other cases make no claim about the error number; it is checked only where the 250
        // answer is expected to reset it.
        if (c.errorCleared) {
            EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_OK);
        }
        // The forward time differs from run to run, so it is taken from the record after the
        // submit and put into the expected tagline.
        const std::string time =
            FaxFileHelper::getFlowFileFlowProperty(record.get())->getForwardTime();
        // The tagline reads v1, forwarder, receiver, time and note, split by semicolons. The "7"
        // after FCOMMIT is the commit text set in forward.
        std::vector<std::string> expected = {
            "STOT",
            "FNEW",
            "FPARM FROMUSER \"Clerk One\"",
            "FPARM DIALSTRING \"5551234\"",
            "FPARM SUBADDR \"\"",
            "FPARM TOUSER \"Bob\"",
            "FPARM EXTERNAL \"5551234\"",
            "FPARM SENDTIME NOW",
            "FPARM LASTTIME 000300",
            "FPARM MODEM any",
            "FPARM NOTIFY \"NONE\"",
            "FPARM PAGEWIDTH 215",
            "FPARM TAGLINE v1;Clerk One;Ann;" + time + ";see page 2",
            "FPARM VRES 98",
            "FPARM PAGECHOP \"DEFAULT\"",
            "FPARM CHOPTHRESHOLD 3",
            "FPARM DOCUMENT \"/tmp/doc1.tif\"",
            "FSUBM",
            "FCOMMIT 1 \"7\"",
            "FLOW 1",  // read back for the local copy
            "FPARM",
            "FLOW DEFAULT",
        };
        // Removes the bare FPARM, second from the end. When FLOW 1 is refused the parameters are
        // not asked for, but FLOW DEFAULT is still sent.
        if (!c.readBack)
            expected.erase(expected.end() - 2);
        EXPECT_THAT(jobs(), ElementsAreArray(expected));
        // A failed read-back costs only the local copy; the submit has already counted as a
        // success.
        ASSERT_EQ(link->local.kept.size(), c.readBack ? 1u : 0u);
        if (c.readBack) {
            EXPECT_EQ(link->local.kept[0].serverId, "1");
            EXPECT_EQ(link->local.kept[0].folderKind, IStorageFolderAccess::KEEP_FLOW_COPY);
        }
        // The status text is expected in every case, including the one where nothing was kept. The
        // 1 in the text is the new job's number.
        EXPECT_THAT(
            link->shell.statusTexts(),
            Contains(FakeShell::StatusText{1, "传真已内部转发到传真服务器，文档ID:1,接收者:Ann"}));
    }
}

TEST_F(FlowTest, UnreachableApplianceGivesThreeAndKeepsNothing) {
    if (!start())
        return;
    // Stopped only after the link was built, so the link points to a port where the appliance no
    // longer answers.
    appliance_.stop();
    auto record = forward("Ann");
    ASSERT_NE(record, nullptr);
    // The flow tests pin four results of submitFlow: 0 for success, 1 for a refused tagline, 3 for
    // an unreachable appliance and 4 for a missing receiver.
    EXPECT_EQ(link->flow->submitFlow(record.get()), 3);
    // The forward is not put aside for a later try either.
    EXPECT_THAT(link->local.parked, IsEmpty());
    EXPECT_THAT(link->local.kept, IsEmpty());
    EXPECT_THAT(link->shell.statusTexts(), IsEmpty());
}

// Takes two listed flow jobs through opening, resending and deleting, all in one session, so each
// step compares only the commands added since the one before.
TEST_F(FlowTest, QueueIsListedFetchedResentAndDeleted) {
    const std::string flows =
        R"(, "flows": {"5": {"OWNER": "clerk", "DOCUMENT": "TIFF docq/doc5.tif"}, )"
        R"("6": {"OWNER": "clerk", "DOCUMENT": "TIFF docq/doc6.tif"}})";
    // The second tagline does not have the v1 form, yet its job must still show up as a record.
    const std::string listing =
        flowLine(5, "v1;Ann;Clerk One;2024.01.02 03:04;see page 2") + flowLine(6, "old note");
    if (!start(flows + R"(, "listings": {"/flowq/": ")" + listing + "\"}"))
        return;
    writeFile(appliance_.root() / "docq/doc5.tif", "five");
    Records records;
    ASSERT_TRUE(link->flow->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_THAT(jobs(),
                ElementsAre("FLOWFMT \"" + FaxFileHelper::getServerQueryFullFmt(link->flow) + "\"",
                            "LIST /flowq/"));
    ASSERT_EQ(records.items.size(), 2u);
    EXPECT_EQ(records.items[0]->getServerId(), "5");
    EXPECT_EQ(records.items[0]->getOrigin(), IFaxFile::ORIGIN_FLOW);
    IFaxFlowFileData* flow = FaxFileHelper::getFlowFileFlowProperty(records.items[0]);
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->getForwarder(), "Ann");
    EXPECT_EQ(flow->getNote(), "see page 2");
    EXPECT_EQ(records.items[1]->getServerId(), "6");

    // The document is named by the job's one-line parameter answer (213).
    const fs::path target = fs::current_path() / "flows";
    fs::create_directories(target);
    std::vector<IFaxFile*> five{records.items[0]};
    std::vector<std::string> paths;
    // The answer "TIFF docq/doc5.tif" is split: the path is fetched as it stands, and only its
    // last part, doc5.tif, names the file in the target.
    ASSERT_TRUE(
        link->flow->handleFiles(&five, IFaxFolder::FILE_OPEN, 0, target.string() + "/", &paths))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], (target / "doc5.tif").string());
    EXPECT_EQ(readFile(paths[0]), "five");
    EXPECT_THAT(afterListing(), ElementsAre("FLOW 5", "FPARM DOCUMENT", "RETR docq/doc5.tif"));

    // Resending hands the records to the server root.
    EXPECT_TRUE(
        link->flow->handleFiles(&records.items, IFaxFolder::FILE_RESEND_NEW, 0, "again", nullptr));
    ASSERT_EQ(link->root->handed.size(), 1u);
    EXPECT_EQ(link->root->handed[0].link, "resend");
    EXPECT_EQ(link->root->handed[0].folder, link->flow);
    EXPECT_THAT(link->root->handed[0].ids, ElementsAre("5", "6"));
    EXPECT_EQ(link->root->handed[0].text, "again");

    // Deleting a flow job leaves its document alone; a second delete is refused.
    std::vector<IFaxFile*> six{records.items[1]};
    writeFile(appliance_.root() / "docq/doc6.tif", "six");
    // Remembers how many commands came before, so the list below holds only what the two deletes
    // sent.
    const std::size_t before = afterListing().size();
    EXPECT_TRUE(link->flow->handleFiles(&six, IFaxFolder::FILE_DELETE_PERMANENT, 0, "", nullptr))
        << FaxErrorHelper::getErrorMessage();
    // The job is gone by now, but the command is sent again and the refusal comes from the
    // appliance.
    EXPECT_FALSE(link->flow->handleFiles(&six, IFaxFolder::FILE_DELETE_PERMANENT, 0, "", nullptr));
    EXPECT_THAT(FaxErrorHelper::getErrorMessage(),
                StartsWith(platform::loadString(fax::strid::CANNOT_DELETE_FAX)));
    auto commands = afterListing();
    commands.erase(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_THAT(commands, ElementsAre("FDELE 6", "FDELE 6"));
    EXPECT_TRUE(fs::exists(appliance_.root() / "docq/doc6.tif"));
}

// The 217 answer carries the same text as a proper one, so it is the reply code alone that must
// stop the download.
TEST_F(FlowTest, RefusedDocumentAnswerDownloadsNothing) {
    if (!start(R"(, "flows": {"5": {"DOCUMENT": "TIFF docq/doc5.tif"}}, )"
               R"("rules": [{"command": "FPARM DOCUMENT", "reply": ["217 TIFF docq/doc5.tif"]}])"))
        return;
    writeFile(appliance_.root() / "docq/doc5.tif", "five");
    auto record = listedFlow(5);
    ASSERT_NE(record, nullptr);
    std::vector<IFaxFile*> five{record.get()};
    std::vector<std::string> paths;
    EXPECT_FALSE(link->flow->handleFiles(&five, IFaxFolder::FILE_OPEN, 0, "", &paths));
    // A failed open still leaves one entry for the record, an empty path, so results stay lined up
    // with the records.
    EXPECT_THAT(paths, ElementsAre(""));
    auto commands = jobs();
    commands.erase(commands.begin(), commands.begin() + 2);  // the read of the record
    // No RETR follows, so the path in the refused answer was not used.
    EXPECT_THAT(commands, ElementsAre("FLOW 5", "FPARM DOCUMENT"));
}

// Moving a flow job into the local store: the appliance's copy goes only once the local store
// holds the document, and a refused delete does not undo the move.
TEST_F(FlowTest, MoveIntoTheLocalStore) {
    // The columns are the set-up followed by what is expected: the call's result, the commands
    // after the record was read, and the number of records that reached the local store.
    struct Case {
        const char* name;
        std::string rules;
        bool document;    // the appliance has the job's document
        bool localStore;  // the root holds the local store's access
        bool keepResult;
        int result;
        std::vector<std::string> commands;
        // Counts attempts: a record the store refuses is counted too, so the third case has kept 1
        // with result 0.
        std::size_t kept;
    } cases[] = {
        {"kept, then deleted on the appliance",
         "",
         true,
         true,
         true,
         1,
         {"FLOW 5", "FPARM DOCUMENT", "RETR docq/doc5.tif", "FDELE 5"},
         1},
        {"a refused delete still moves",
         R"(, "rules": [{"command": "FDELE", "reply": ["550 Permission denied."]}])",
         true,
         true,
         true,
         1,
         {"FLOW 5", "FPARM DOCUMENT", "RETR docq/doc5.tif", "FDELE 5"},
         1},
        {"refused by the local store: stays on the appliance",
         "",
         true,
         true,
         false,
         0,
         {"FLOW 5", "FPARM DOCUMENT", "RETR docq/doc5.tif"},
         1},
        {"document missing: nothing kept",
         "",
         false,
         true,
         true,
         0,
         {"FLOW 5", "FPARM DOCUMENT", "RETR docq/doc5.tif"},
         0},
        {"no local store", "", true, false, true, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appliance_.stop();
        if (!start(R"(, "flows": {"5": {"DOCUMENT": "TIFF docq/doc5.tif"}})" + c.rules))
            return;
        if (c.document)
            writeFile(appliance_.root() / "docq/doc5.tif", "five");
        auto record = listedFlow(5);
        ASSERT_NE(record, nullptr);
        // Taken away only after the record was read. The case expects no commands at all, so the
        // missing store has to be noticed before anything is downloaded.
        if (!c.localStore)
            link->root->local = nullptr;
        link->local.keepResult = c.keepResult;
        std::vector<IFaxFile*> five{record.get()};
        // FDELE comes last in the expected commands and is absent whenever the document was not
        // stored, so a failed move leaves the job on the appliance.
        EXPECT_EQ(link->flow->handleFiles(&five, IFaxFolder::FILE_KEEP_LOCAL, 0, "", nullptr),
                  c.result);
        auto commands = jobs();
        commands.erase(commands.begin(), commands.begin() + 2);  // the read of the record
        EXPECT_THAT(commands, ElementsAreArray(c.commands));
        ASSERT_EQ(link->local.kept.size(), c.kept);
        if (c.kept) {
            EXPECT_EQ(link->local.kept[0].serverId, "5");
            // A moved job is filed by the rules, unlike the copy kept after a submit, which uses
            // KEEP_FLOW_COPY.
            EXPECT_EQ(link->local.kept[0].folderKind, IStorageFolderAccess::KEEP_BY_RULES);
            EXPECT_EQ(readFile(link->local.kept[0].localPath), "five");
        }
    }
}

// Semicolons separate the tagline's fields, so the receiver "Ann;Bob" would push the time and the
// note one field along. A line break would end the FPARM command and let "FDELE 1" start one of
// its own.
TEST_F(FlowTest, TaglineThatWouldShiftItsFieldsIsRefused) {
    if (!start())
        return;
    for (const std::string name : {"Ann;Bob", "Ann\r\nFDELE 1"}) {
        auto record = forward(name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(link->flow->submitFlow(record.get()), 1);
        EXPECT_NE(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_OK);
    }
    // The check comes before FNEW, so a refused forward leaves no half-built job on the appliance.
    EXPECT_THAT(jobs(), Not(Contains("FNEW")));

    // Called for its side effect: it fills send, from which the record without a receiver is
    // built. The record returned here is not submitted.
    auto nobody = forward("Ann");
    IFaxFlowFileData::DEST_DATA empty;
    std::unique_ptr<IFaxFile> unaddressed(FaxFileHelper::initToSend(send.get(), &empty));
    ASSERT_NE(unaddressed, nullptr);
    // A missing receiver has its own result and error number, distinct from the 1 of a malformed
    // tagline.
    EXPECT_EQ(link->flow->submitFlow(unaddressed.get()), 4);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_NONUMBER);
}

}  // namespace
}  // namespace fax::test
