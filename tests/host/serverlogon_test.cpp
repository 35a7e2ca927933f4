// Logon scopes on the scripted appliance, checked by the exact commands it received.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxtranslatemsg.h"
#include "host/link/serverlogon.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/linkfixture.h"
#include "tests/peers/peerfixtures.h"

namespace fax::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The rights text comes back inside the login reply: NestedScopesLogInAndQuitOnce expects "User
// clerk logged in. [,1-30,]", so a change here must be repeated there.
constexpr const char* kClerk = R"({"accounts": {"clerk": {"password": "pw", "rights": ",1-30,"}}})";

class LogonTest : public faxtest::ApplianceTest {};

// One session serves all nesting levels. Only the outermost logon sends USER and PASS, deeper ones
// just raise the nesting count, and QUIT goes out when the count falls back to 0.
TEST_F(LogonTest, NestedScopesLogInAndQuitOnce) {
    if (!startAppliance(kClerk))
        return;
    // The port belongs to the running appliance, so the link can only be built once startAppliance
    // has succeeded.
    LinkSession link(appliance_.port(), "clerk", "pw");
    {
        auto outer = link.access.logon(CServerConnection::LOGON_MAY_ASK);
        ASSERT_TRUE(outer->isOpen()) << FaxErrorHelper::getErrorMessage();
        {
            auto inner = link.access.logon(CServerConnection::LOGON_MAY_ASK);
            EXPECT_TRUE(inner->isOpen());
            EXPECT_EQ(link.connection.getNestingCount(), 2);
            EXPECT_TRUE(link.access.execute("NOOP", 200));  // a third level of its own
        }
        // Still answered after the inner scope and the level of execute have ended: neither of
        // them may close the session the outer scope uses.
        EXPECT_TRUE(link.access.sendCommand("NOOP", 200));
    }
    EXPECT_EQ(link.connection.getNestingCount(), 0);
    EXPECT_FALSE(link.connection.isConnected());
    // Read after the outer scope has ended, otherwise QUIT would not be in the list yet.
    EXPECT_THAT(appliance_.commands(),
                ElementsAre("USER clerk", "PASS \"pw\"", "NOOP", "NOOP", "QUIT"));
    // The state outlives the session: 2 after a login that worked, even once QUIT is sent.
    // Elsewhere in these tests a failed logon leaves 1 and dropSession leaves 0.
    EXPECT_EQ(link.config.state(), 2);
    EXPECT_THAT(link.config.repliesOf(IFaxConnectConfig::REPLY_LOGIN),
                ElementsAre("User clerk logged in. [,1-30,]"));
    EXPECT_EQ(link.shell.waitsOpen(), 0);
}

// The features are what the fake configuration claims for the server; the commands are the whole
// conversation expected from them, from USER to QUIT.
struct DialectCase {
    const char* name;
    std::set<unsigned> features;
    std::vector<std::string> commands;
};

// The order within a row matters, as the lists are compared element by element. The second row
// differs from the first only by the absent SITE COMPATIBILITY, and the third goes from the login
// straight to the status listing.
const DialectCase kDialects[] = {
    {"OldServer",
     FakeConnectConfig::oldServer(),
     {"USER clerk", "PASS \"pw\"", "ADMIN \"pw\"", "SITE VERSION", "SITE COMPATIBILITY",
      "TZONE LOCAL", "TYPE I", "MODE S", "PASV", "LIST status", "QUIT"}},
    {"Version0102",
     {IFaxConnectConfig::FEATURE_ALWAYS, IFaxConnectConfig::FEATURE_ADMIN_COMMAND,
      IFaxConnectConfig::FEATURE_SITE_VERSION, IFaxConnectConfig::FEATURE_TIME_ZONE,
      IFaxConnectConfig::FEATURE_BINARY_MODE, IFaxConnectConfig::FEATURE_UPDATE_OFFER_ON_SERVER},
     {"USER clerk", "PASS \"pw\"", "ADMIN \"pw\"", "SITE VERSION", "TZONE LOCAL", "TYPE I",
      "MODE S", "PASV", "LIST status", "QUIT"}},
    {"NewServer",
     FakeConnectConfig::newServer(),
     {"USER clerk", "PASS \"pw\"", "PASV", "LIST status", "QUIT"}},
};

class DialectTest : public faxtest::ApplianceTest,
                    public ::testing::WithParamInterface<DialectCase> {};

TEST_P(DialectTest, SessionStartFollowsTheServerGeneration) {
    if (!startAppliance(kClerk))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw", GetParam().features);
    {
        // LOGON_READ_STATUS is what adds PASV and LIST status after the login; the scopes opened
        // without it show no such pair.
        auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK |
                                       CServerConnection::LOGON_READ_STATUS);
        ASSERT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
    }
    EXPECT_THAT(appliance_.commands(), ElementsAreArray(GetParam().commands));
    const auto status = link.config.repliesOf(IFaxConnectConfig::REPLY_STATUS);
    // An ASSERT, because the next check indexes the first element.
    ASSERT_EQ(status.size(), 1u);
    EXPECT_THAT(status[0], HasSubstr("Orvex scheduler on appliance: Running"));
    // The count is 1 for the NewServer row too, although no SITE VERSION is sent there, so it
    // counts checks made through the configuration and not commands.
    EXPECT_EQ(link.config.versionChecks, 1);

    // Server information is asked once per connection object, not once per session.
    link.access.execute("NOOP", 200);
    EXPECT_EQ(link.config.versionChecks, 1);
}

// The row's name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Generations, DialectTest, ::testing::ValuesIn(kDialects),
                         [](const auto& info) { return std::string(info.param.name); });

// Quotes and backslashes inside a password get a backslash in front on the wire: pa"ss\w is sent
// as "pa\"ss\\w". The first password is refused, the prompt supplies the second, and the login
// starts again with USER.
TEST_F(LogonTest, PasswordsAreQuotedAndRetriedAfterAPrompt) {
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "right\"pw\\"}}})"))
        return;
    LinkSession link(appliance_.port(), "clerk", R"(pa"ss\w)");
    // Must be scripted before the logon, since the prompt comes up in the middle of it. The final
    // 1 is the remember answer, which ends up in the account as remember == true.
    link.shell.scriptLogin({true, "clerk", R"(right"pw\)", 1});
    {
        auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK);
        ASSERT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
    }
    EXPECT_THAT(appliance_.commands(), ElementsAre("USER clerk", R"(PASS "pa\"ss\\w")",
                                                   "USER clerk", R"(PASS "right\"pw\\")", "QUIT"));
    ASSERT_EQ(link.shell.logins().size(), 1u);
    // Credentials from the prompt are written back to the configuration, once, so a later logon
    // can use them.
    EXPECT_EQ(link.config.accountChanges, 1);
    EXPECT_EQ(link.config.account().password, R"(right"pw\)");
    EXPECT_TRUE(link.config.account().remember);
}

// Two kinds of refusal are tried. In round 0 the rule answers with a syntax error that repeats the
// whole PASS command, and in round 1 the rule is used up and the appliance refuses the password
// itself. The server's words must reach the error text, the password must not.
TEST_F(LogonTest, RefusedLoginsFailWithoutLeakingThePassword) {
    const std::string secret = "s3cr:et";
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "other"}}, "rules": [
        {"command": "PASS", "times": 1, "reply": ["500 'PASS \"s3cr:et\"': Syntax error"]}]})"))
        return;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The link is new in each round but the appliance is the same one, which is why the rule's
        // single use is already spent in round 1.
        LinkSession link(appliance_.port(), "clerk", secret);
        auto scope = link.access.logon(0);  // no prompt: the refusal ends the scope
        EXPECT_FALSE(scope->isOpen());
        EXPECT_EQ(link.config.state(), 1);
        const std::string error = FaxErrorHelper::getErrorMessage();
        EXPECT_THAT(error, HasSubstr(fax::platform::loadString(fax::strid::SERVER_ERROR)));
        // Looks for the part before the colon only, so a text that hides just what follows the
        // colon would fail as well.
        EXPECT_THAT(error, Not(HasSubstr("s3cr")));
        EXPECT_THAT(error, HasSubstr(round == 0 ? "Syntax error" : "Login incorrect."));
        EXPECT_TRUE(link.shell.logins().empty());
    }
    // No scope that failed its login says goodbye.
    EXPECT_THAT(appliance_.commands(), Not(::testing::Contains("QUIT")));
}

// The account has no password, so USER alone completes the login. Had PASS been sent with the
// configured password, the exact list below would show it.
TEST_F(LogonTest, UserAnsweredWith230SendsNoPassword) {
    if (!startAppliance(R"({"accounts": {"guest": {}}})"))
        return;
    LinkSession link(appliance_.port(), "guest", "unused");
    { auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK); }
    EXPECT_THAT(appliance_.commands(), ElementsAre("USER guest", "QUIT"));
}

TEST_F(LogonTest, MissingPasswordWithoutPromptSendsNothing) {
    if (!startAppliance(kClerk))
        return;
    LinkSession link(appliance_.port(), "clerk", "");
    {
        // With flags 0 the shell may not be asked, so the logon has to give up before it sends a
        // command.
        auto scope = link.access.logon(0);
        EXPECT_FALSE(scope->isOpen());
    }
    EXPECT_EQ(link.config.state(), 1);
    EXPECT_TRUE(link.shell.logins().empty());
    EXPECT_THAT(appliance_.commands(), IsEmpty());

    // With a prompt that is cancelled the scope stays closed too.
    {
        auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK);
        EXPECT_FALSE(scope->isOpen());
    }
    // Exactly one prompt in total, and it belongs to the second attempt. Nothing was scripted for
    // it, which the fake shell treats as a cancelled dialog.
    EXPECT_EQ(link.shell.logins().size(), 1u);
    EXPECT_THAT(appliance_.commands(), IsEmpty());
}

// The rule refuses the listing three times, so the fourth attempt succeeds. Each attempt needs a
// PASV of its own, which gives four PASV and LIST pairs; a retry limit below four attempts would
// break this test.
TEST_F(LogonTest, StatusListingIsRetriedAfter425) {
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "pw"}}, "rules": [
        {"command": "LIST status", "times": 3, "reply": ["425 Cannot open data connection."]}]})"))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    {
        auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK |
                                       CServerConnection::LOGON_READ_STATUS);
        ASSERT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
    }
    EXPECT_THAT(appliance_.commands(),
                ElementsAre("USER clerk", "PASS \"pw\"", "PASV", "LIST status", "PASV",
                            "LIST status", "PASV", "LIST status", "PASV", "LIST status", "QUIT"));
    // Refused attempts are not reported as status; only the listing that arrived is.
    EXPECT_EQ(link.config.repliesOf(IFaxConnectConfig::REPLY_STATUS).size(), 1u);
}

// The scenario is the complete appliance script, and the last two fields are the error number and
// the message string the failed logon must leave behind.
struct GreetingCase {
    const char* name;
    const char* scenario;
    long errorCode;
    unsigned messageId;
};

const GreetingCase kGreetings[] = {
    {"ServiceUnavailable", R"({"greeting": ["421 Service not available."]})",
     FaxErrorHelper::FAX_FAILED, fax::strid::CONNECT_FAILED},
    {"DroppedAtOnce", R"({"greeting_action": "drop"})", FaxErrorHelper::FAX_FAILED,
     fax::strid::CONNECT_FAILED},
    {"NeverGreets", R"({"greeting_action": "silent"})", FaxErrorHelper::FAX_FAILED,
     fax::strid::CONNECT_FAILED},
};

class GreetingTest : public faxtest::ApplianceTest,
                     public ::testing::WithParamInterface<GreetingCase> {};

// The client has to receive a good greeting before it says anything, so the command list stays
// empty in all three cases.
TEST_P(GreetingTest, BadGreetingLeavesTheScopeClosed) {
    if (!startAppliance(GetParam().scenario))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    // The silent server never ends the wait by itself; the short time-out does, and keeps the test
    // quick.
    link.connection.setTimeouts(2000, 300);
    {
        auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK);
        EXPECT_FALSE(scope->isOpen());
        EXPECT_EQ(FaxErrorHelper::getErrNum(), GetParam().errorCode);
        EXPECT_THAT(FaxErrorHelper::getErrorMessage(),
                    HasSubstr(fax::platform::loadString(GetParam().messageId)));
    }
    EXPECT_THAT(appliance_.commands(), IsEmpty());
    // A logon that failed must not leave a level behind, or later scopes would take the session
    // for an open one.
    EXPECT_EQ(link.connection.getNestingCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Greetings, GreetingTest, ::testing::ValuesIn(kGreetings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogonTest, ReplyTimeOutClosesTheConnection) {
    // The first NOOP is answered late: that answer must never be taken for a later command's.
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "pw"}}, "rules": [
        {"command": "NOOP", "times": 1, "delay": 1.0, "reply": ["200 late answer"]}]})"))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    // The rule's delay of 1.0 outlasts the 300 but would fit into the 2000, so it is the second
    // value that ends the wait for the reply.
    link.connection.setTimeouts(2000, 300);
    {
        auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK);
        ASSERT_TRUE(scope->isOpen());
        EXPECT_FALSE(link.access.sendCommand("NOOP", 200));
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SOCKET);
        // 10060 is the Winsock code for a connection that timed out, WSAETIMEDOUT.
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), CFaxTranslateMsg::TranslateNetErr(10060));
        EXPECT_FALSE(link.connection.isConnected());
        std::string text;
        // Inside the same scope there is no silent reconnect: this command fails without being
        // sent, so the list at the end shows a single NOOP before the second USER.
        EXPECT_FALSE(link.access.sendCommand("NOOP", 200, &text));
        EXPECT_EQ(text, "");
        // Ending the scope keeps the reason of the failure.
        const std::string reason = FaxErrorHelper::getErrorMessage();
        // Ended by hand so that the error can be compared afterwards. No QUIT is sent, as the
        // connection is already closed.
        scope.reset();
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), reason);
    }
    // The next operation starts a session of its own and gets its own answer.
    std::string text;
    // The rule applied once only, so this NOOP gets the appliance's normal reply. Reading "late
    // answer" here would mean the old connection was reused.
    EXPECT_TRUE(link.access.execute("NOOP", 200, &text));
    EXPECT_EQ(text, "Command okay.");
    EXPECT_THAT(appliance_.commands(), ElementsAre("USER clerk", "PASS \"pw\"", "NOOP",
                                                   "USER clerk", "PASS \"pw\"", "NOOP", "QUIT"));
}

// The thread calls dropSession while this thread holds a scope and must be blocked until that
// scope ends.
TEST_F(LogonTest, DropSessionWaitsForTheScopeOfAnotherThread) {
    if (!startAppliance(kClerk))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    std::atomic<bool> scopeEnded{false};
    std::atomic<bool> dropped{false};
    // Declared outside the block because it may only be joined after the scope has ended; joining
    // inside would wait for a thread that waits for the scope.
    std::thread other;
    {
        auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK);
        // The last ASSERT before the thread starts. From there to the join only EXPECT is used,
        // since an early return would destroy a joinable std::thread and terminate the program.
        ASSERT_TRUE(scope->isOpen());
        other = std::thread([&] {
            EXPECT_TRUE(link.connection.dropSession());
            EXPECT_TRUE(scopeEnded.load());
            dropped = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(dropped.load());
        EXPECT_TRUE(link.access.sendCommand("NOOP", 200));
        // Set before the closing brace releases the scope, so a dropSession that really waited
        // finds it true.
        scopeEnded = true;
    }
    other.join();
    EXPECT_TRUE(dropped.load());
    EXPECT_EQ(link.config.state(), 0);
    EXPECT_THAT(appliance_.commands(), ElementsAre("USER clerk", "PASS \"pw\"", "NOOP", "QUIT"));
}

// A shell whose credentials prompt changes the account, as the user would in another window.
class DroppingShell final : public IFaxShell {
public:
    // Keeps a reference only, so the inner shell must outlive this one.
    explicit DroppingShell(FakeShell& inner) : m_inner(inner) {}
    // Filled in after construction, because the connection itself needs the shell's address first.
    // It must be set before a prompt can appear.
    CServerConnection* connection = nullptr;
    std::vector<bool> dropResults;

    // Runs on the thread that is logging in, so dropSession is called from within the login. Its
    // answer is recorded before the scripted credentials are handed on; the remaining methods only
    // forward.
    int askLogin(std::string* user, std::string* password, int* remember,
                 const std::string& message) override {
        dropResults.push_back(connection->dropSession());
        return m_inner.askLogin(user, password, remember, message);
    }
    void onProgress(int c, int t, const std::string& a, const std::string& b, int k) override {
        m_inner.onProgress(c, t, a, b, k);
    }
    int selectUsers(IFaxUser::SELECT_PARAM* p, CWnd* w) override {
        return m_inner.selectUsers(p, w);
    }
    CWaitCursor* beginWait() override { return m_inner.beginWait(); }
    IFaxStatusListener* getStatusListener() override { return m_inner.getStatusListener(); }
    int showStatusText(int kind, const std::string& text) override {
        return m_inner.showStatusText(kind, text);
    }
    int showMessage(const char* text, int delay, unsigned style, int help) override {
        return m_inner.showMessage(text, delay, style, help);
    }
    int askText(const std::string& c, const std::string& p, std::string* v) override {
        return m_inner.askText(c, p, v);
    }
    int openSendSheet(IFaxFile* f, IFaxFlowFileData::DEST_DATA* d, IFaxFolder** s, int u) override {
        return m_inner.openSendSheet(f, d, s, u);
    }
    void showProgressText(int c, int t, const std::string& text) override {
        m_inner.showProgressText(c, t, text);
    }

private:
    FakeShell& m_inner;
};

TEST_F(LogonTest, DropSessionDuringTheCredentialsPromptChangesNothing) {
    if (!startAppliance(kClerk))
        return;
    FakeShell inner;
    inner.scriptLogin({true, "clerk", "pw", 0});
    DroppingShell shell(inner);
    // The wrong password gets the first PASS refused, which is what brings up the prompt.
    FakeConnectConfig config("127.0.0.1", appliance_.port(), "clerk", "wrong");
    CServerConnection connection(&shell, &config);
    shell.connection = &connection;
    CServerAccess access(&connection);
    {
        auto scope = access.logon(CServerConnection::LOGON_MAY_ASK);
        EXPECT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
        // The refused drop must not reset the count of the scope being opened.
        EXPECT_EQ(connection.getNestingCount(), 1);
    }
    EXPECT_THAT(shell.dropResults, ElementsAre(false));
    EXPECT_EQ(config.state(), 2);
    EXPECT_THAT(appliance_.commands(),
                ElementsAre("USER clerk", "PASS \"wrong\"", "USER clerk", "PASS \"pw\"", "QUIT"));
    // Outside a login the same call forgets the session.
    EXPECT_TRUE(connection.dropSession());
    EXPECT_EQ(config.state(), 0);
}

// Called by the thread that owns the scope, dropSession does not wait: it succeeds at once and
// sets the count to 0 while the scope object still exists.
TEST_F(LogonTest, DropSessionInsideAScopeForgetsTheSession) {
    if (!startAppliance(kClerk))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw", FakeConnectConfig::oldServer());
    auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK);
    ASSERT_TRUE(scope->isOpen());
    ASSERT_TRUE(link.connection.dropSession());
    EXPECT_EQ(link.config.state(), 0);
    EXPECT_EQ(link.connection.getNestingCount(), 0);
    // The scope ends after its session is gone and must not lower the count again.
    scope.reset();
    // The next session starts afresh and reads the server information again.
    EXPECT_TRUE(link.access.execute("NOOP", 200));
    // Dropping also forgets the server information, so it is read a second time. An ordinary QUIT
    // keeps it, as DialectTest shows with its count of 1.
    EXPECT_EQ(link.config.versionChecks, 2);
}

}  // namespace
}  // namespace fax::test
