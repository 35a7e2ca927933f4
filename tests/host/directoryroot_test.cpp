// A server node's user directory and shared contacts through the library's own folders: the
// logon hands the own entry to the account, and the node's entry points and action 0x4000 reach
// the users and contacts folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/faxhosthelper.h"
#include "ifaxdiallogic.h"
#include "ifaxuser.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/rootfixture.h"
#include "tests/support/testfiles.h"

namespace fax::test {
namespace {

// Feeds both tests below the same small directory, so the ids they expect can be traced to the
// entries in the scenario.
class DirectoryThroughNode : public LibraryRootAppliance {
protected:
    // The entries form a tree through their third and fourth fields: acme has id 2, sales is 40
    // under 2, and admin (812) and bob (813) are under 40. The contacts are keyed by 812, admin's
    // own id, so Ann is found only when the login has resolved that id. The version goes into the
    // JSON as it stands and needs its leading zero, as in 010402.
    static std::string scenario(const std::string& version) {
        return R"({"srvver": ")" + version + R"(", "model": "0102010000",
            "accounts": {"admin": {"password": "pw", "rights": ",4-10,8-11,8-60,8-61,"}},
            "directory": {"users": ["acme:c:2:0::company name:::", "sales:d:40:2:::::",
                                    "admin:u:812:40:3:Chief:c@x:10:", "bob:u:813:40:3:Bob:::"],
                          "contacts": {"812": ["1:Ann:8001::::::"]}}})";
    }
};

// The session is opened first, and the checks then go from the account to the users folder, an
// added user and the contacts, each building on the id or list obtained before.
TEST_F(DirectoryThroughNode, LogonFillsTheAccountAndTheNodeReachesBothFolders) {
    START_OR_RETURN(appliance, scenario("010402"));
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "admin", "pw");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->handleFolder(IFaxFolder::ACTION_OPEN_SESSION, 0, "", nullptr))
        << FaxErrorHelper::getErrorMessage();
    IFaxConnectConfig* account = node->getAccount();
    // Neither value was given to addServer: 812 and Chief come from the directory line whose name
    // matches the login admin.
    EXPECT_EQ(account->getUserId(), 812);
    EXPECT_EQ(account->getDisplayName(), "Chief");
    // Tested as a bit, because the action mask may carry other actions next to user
    // administration.
    EXPECT_NE(node->getAction() & IFaxFolder::ACTION_USER_ADMIN, 0u);

    IFaxUser* users = FaxHostHelper::getUserAccess(node);
    ASSERT_NE(users, nullptr);
    // Company and department count as entries too: acme, sales, admin and bob make 4.
    EXPECT_EQ(users->getUserList(false)->size(), 4u);

    // The id is left alone because the appliance assigns it. Parent 40 puts carol into sales, and
    // detail supplies the 3 that follows the parent in the command checked below.
    IFaxUser::USER_DATA entry;
    entry.kind = IFaxUser::USER_DATA::KIND_USER;
    entry.name = "carol";
    entry.password = "pw2";
    entry.parentId = 40;
    entry.detail = "3";
    // The entry travels through the untyped last argument, so for this action it must point to a
    // USER_DATA. It is also the way back for the result.
    ASSERT_TRUE(node->handleFolder(IFaxFolder::ACTION_USER_ADMIN, 0, "", &entry))
        << FaxErrorHelper::getErrorMessage();
    // Nothing in the test sets this id; the handler wrote it into the caller's entry after the
    // add.
    EXPECT_EQ(entry.id, 1000);
    // The accessor obtained before the add must show the new user as well: 4 + 1 = 5.
    EXPECT_EQ(users->getUserList(false)->size(), 5u);

    IFaxDialLogic* contacts = FaxHostHelper::getContactAccess(node);
    ASSERT_NE(contacts, nullptr);
    // The owner passed here is 812, which becomes the argument of SITE CLIST and selects Ann's
    // list.
    std::vector<IFaxDialData*>* book = contacts->loadServerItems(0, account->getUserId());
    ASSERT_EQ(book->size(), 1u);
    EXPECT_EQ((*book)[0]->getName(), "Ann");

    // Each command is searched for on its own, so other commands and their order don't matter
    // here. In the SITE UADD line the 0 after the password stands where the existing entries have
    // their id.
    const auto commands = appliance->commands();
    for (const char* command :
         {"SITE ULIST", R"(SITE UADD "carol:pw2:0:40:3::::")", "SITE CLIST 812"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end()) << command;
}

// Checks that the login itself reads the directory, whichever kind of work opens the first
// session.
TEST_F(DirectoryThroughNode, FirstScopeKnowsTheOwnEntryAndReadsTheDirectoryOnce) {
    START_OR_RETURN(appliance, scenario("010402"));
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "admin", "pw");
    ASSERT_NE(node, nullptr);
    IFaxConnectConfig* account = node->getAccount();
    {
        // A worker's first scope: its listings resolve owners with the account's context.
        auto scope = node->logon(CServerConnection::LOGON_MAY_ASK);
        ASSERT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
        // No folder has been touched yet, so the id can come only from what the logon did.
        EXPECT_EQ(account->getUserId(), 812);
        EXPECT_EQ(account->getDisplayName(), "Chief");
        // NOOP marks the scope's own work in the transcript: SITE ULIST has to stand before it.
        ASSERT_TRUE(node->sendCommand("NOOP", 200));
    }
    // Taken after the block, since the scope's end is what sends QUIT.
    std::vector<std::string> commands = appliance->commands();
    // The whole list is compared, so a second SITE ULIST or any extra command fails the test.
    EXPECT_EQ(commands, (std::vector<std::string>{"USER admin", "PASS \"pw\"", "SITE ULIST", "NOOP",
                                                  "QUIT"}));

    // When the first scope is the directory's own read, the login's read serves it.
    START_OR_RETURN(other, scenario("010402"));
    // A new appliance and node start with an empty transcript and no directory read so far, so the
    // count below covers this case alone.
    CFaxHost* second = addServer("127.0.0.1", other->port(), "admin", "pw");
    ASSERT_NE(second, nullptr);
    IFaxUser* users = FaxHostHelper::getUserAccess(second);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->getUserList(false)->size(), 4u);
    commands = other->commands();
    // The login and the folder both want the list; a count of 2 would mean that the folder asked
    // again after the login had it.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "SITE ULIST"), 1);
    EXPECT_EQ(second->getAccount()->getUserId(), 812);
}

// Appliances before 010300 keep their users in a file that the login fetches.
class OlderDirectoryThroughNode : public LibraryRootAppliance {
protected:
    // There is no directory in this scenario: the users come from the file that putUserFile
    // writes, or from nowhere in the test that leaves it out.
    static constexpr const char* kScenario = R"({"srvver": "010200", "model": "0102010000",
        "accounts": {"bob": {"password": "pw", "rights": ",1-10,"}}})";
    // One user per line, fields parted by ^. For bob the tests read b@x back as the mail address
    // and Bob as the display name.
    static constexpr const char* kUserFile = "admin^100^null^Chief\nbob^11^b@x^Bob\n";

    // The appliance's root stands for the server's /, so this file is what RETR
    // /custom/FaxDial.conf delivers. It has to be written before the first login, which is when it
    // is fetched.
    static void putUserFile(faxtest::ScriptedAppliance* appliance) {
        writeFile(appliance->root() / "custom" / "FaxDial.conf", kUserFile);
    }
    // The commands of a session of bob: the login exchange of these appliances, then the rest.
    static std::vector<std::string> withLogin(const std::vector<std::string>& rest) {
        // The tests compare the full list, so a command added to, dropped from or moved within the
        // login has to be changed here too.
        std::vector<std::string> commands{
            "USER bob",           "PASS \"pw\"", "ADMIN \"pw\"", "SITE VERSION",
            "SITE COMPATIBILITY", "TZONE LOCAL", "TYPE I",       "MODE S"};
        commands.insert(commands.end(), rest.begin(), rest.end());
        return commands;
    }
    // Counts whole-line matches, so a command with other arguments is not included.
    static long count(const std::vector<std::string>& commands, const std::string& command) {
        return std::count(commands.begin(), commands.end(), command);
    }
};

TEST_F(OlderDirectoryThroughNode, LoginFetchesTheUserFileBeforeTheScopesOwnWork) {
    START_OR_RETURN(appliance, kScenario);
    putUserFile(appliance);
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "bob", "pw");
    ASSERT_NE(node, nullptr);
    IFaxConnectConfig* account = node->getAccount();
    {
        auto scope = node->logon(CServerConnection::LOGON_MAY_ASK);
        ASSERT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
        // The account was created with just the login bob; the id, name and address below come
        // from bob's line of the fetched file.
        EXPECT_EQ(account->getUserId(), 641);
        EXPECT_EQ(account->getDisplayName(), "Bob");
        EXPECT_EQ(account->getMailAddress(), "b@x");
        ASSERT_TRUE(node->sendCommand("NOOP", 200));
    }
    // The fetch stands between the login exchange and NOOP, which shows that the account was
    // filled before the scope was handed out.
    EXPECT_EQ(appliance->commands(),
              withLogin({"PASV", "RETR /custom/FaxDial.conf", "PWD", "NOOP", "QUIT"}));
    // The login's read serves lookups of later sessions.
    IFaxUser::USER_DATA chief;
    // Looks up admin while bob is logged in, so the other lines of the file must have been kept,
    // not just the own one.
    ASSERT_TRUE(FaxHostHelper::getUserAccess(node)->findUser("admin", &chief));
    EXPECT_EQ(chief.displayName, "Chief");

    // When the first scope is the directory's own read, the login's read serves it.
    START_OR_RETURN(other, kScenario);
    putUserFile(other);
    CFaxHost* second = addServer("127.0.0.1", other->port(), "bob", "pw");
    ASSERT_NE(second, nullptr);
    // The file has two lines, hence two users.
    EXPECT_EQ(FaxHostHelper::getUserAccess(second)->getUserList(false)->size(), 2u);
    EXPECT_EQ(count(other->commands(), "RETR /custom/FaxDial.conf"), 1);
    EXPECT_EQ(second->getAccount()->getUserId(), 641);
}

// No user file is written here, so the appliance refuses the RETR that the login sends.
TEST_F(OlderDirectoryThroughNode, MissingUserFileLeavesTheSessionUsableAndTheContextEmpty) {
    START_OR_RETURN(appliance, kScenario);
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "bob", "pw");
    ASSERT_NE(node, nullptr);
    IFaxConnectConfig* account = node->getAccount();
    TestDirectory work;
    const std::string upload = (work / "upload").string();
    writeFile(upload, "page");
    {
        auto scope = node->logon(CServerConnection::LOGON_MAY_ASK);
        ASSERT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
        // The refused fetch is not an error of the login.
        EXPECT_EQ(FaxErrorHelper::getErrorMessage().find("FaxDial.conf"), std::string::npos)
            << FaxErrorHelper::getErrorMessage();
        EXPECT_EQ(account->getUserId(), 60002);  // no id yet
        // The login name takes the place of the missing display name: lower-case bob, where the
        // file would have given Bob.
        EXPECT_EQ(account->getDisplayName(), "bob");
        EXPECT_EQ(account->getMailAddress(), "");
        // The next transfer of the session goes through.
        std::string serverPath = "/tmp/up.txt";
        // The upload needs a data connection right after the refused one, so a link left out of
        // step by the refusal would fail here.
        ASSERT_TRUE(node->storeFile(upload, serverPath, false, nullptr))
            << FaxErrorHelper::getErrorMessage();
    }
    EXPECT_EQ(readFile(appliance->root() / "tmp" / "up.txt"), "page");
    EXPECT_EQ(appliance->commands(),
              withLogin({"PASV", "RETR /custom/FaxDial.conf", "PWD", "TYPE I", "MODE S", "PASV",
                         "STOR /tmp/up.txt", "QUIT"}));

    // A first scope that is the directory's own read fetches once and says why it failed.
    START_OR_RETURN(other, kScenario);
    CFaxHost* second = addServer("127.0.0.1", other->port(), "bob", "pw");
    ASSERT_NE(second, nullptr);
    // A failed read still gives a list that can be dereferenced, just an empty one; the reason is
    // found in FaxErrorHelper.
    EXPECT_TRUE(FaxHostHelper::getUserAccess(second)->getUserList(false)->empty());
    const std::string message = fax::platform::formatString(fax::strid::SERVER_CONFIG_ACCESS_FAILED,
                                                            {"/custom/FaxDial.conf"});
    // rfind from position 0 is a prefix test: the message must begin with this text, and more
    // detail may follow.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind(message, 0), 0u)
        << FaxErrorHelper::getErrorMessage();
    // A failed fetch counts as done: the folder doesn't try the file a second time after the
    // login's attempt.
    EXPECT_EQ(count(other->commands(), "RETR /custom/FaxDial.conf"), 1);
}

}  // namespace
}  // namespace fax::test
