// Server accounts: stored password format, account changes, greetings, rights and version gates.
#include "settings/faxconnectconfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/xml.h"
#include "resources/stringids.h"
#include "settings/passwordscrambler.h"
#include "settings/settingsenv.h"
#include "settingstestsupport.h"
#include "tests/support/fakeshell.h"

using namespace fax::test;
using fax::settings::passwordKey;
using fax::settings::scramblePassword;
using fax::settings::unscramblePassword;

namespace {

// Puts every callback into one list of short words, so a test can compare the order and number of
// notifications of different kinds in a single check.
class RecordingListener : public IFaxConnectConfig::IStatusListener {
public:
    void stateChanged(bool loggedIn) override { calls.push_back(loggedIn ? "in" : "out"); }
    void accountChanged() override { calls.push_back("account"); }
    void rightsChanged() override { calls.push_back("rights"); }
    std::vector<std::string> calls;
};

// Each test gets its own directory, document and element. Accounts receive plain pointers to shell
// and saver, so they must be gone before the fixture is; the tests keep them as locals for that
// reason. saver is declared after xml because it is built from the document's address, and members
// are destroyed in reverse order.
class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        // For parameterised tests the name carries the case suffix, for example
        // FieldsOfTheGreeting/AllFields, so every case works in a directory of its own.
        dir =
            freshDir("account-" +
                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        registry = std::make_unique<PrivateRegistry>(dir);
        xml.Open((dir / "config.xml").string());
        saver = std::make_unique<CountingSaver>(&xml);
        element = xml.GetRoot()->GetChild("connect", true)->GetChild("config0", true);
    }

    // Builds the account from data and saves it at once, so the element already holds the fields
    // when reload() reads them. Because of that first save, tests that count saves take
    // saver->saves as a baseline after this call. Fields without a parameter, such as the port,
    // keep the defaults of ACCOUNT_DATA.
    std::unique_ptr<CFaxConnectConfig> makeAccount(const std::string& host = "fax.local",
                                                   const std::string& login = "alice",
                                                   bool remember = false,
                                                   const std::string& password = "") {
        IFaxConnectConfig::ACCOUNT_DATA data;
        data.host = host;
        data.login = login;
        data.password = password;
        data.remember = remember;
        auto account = std::make_unique<CFaxConnectConfig>(element, &shell, saver.get(), &data);
        account->save();
        return account;
    }

    // An account read back from the element as it now stands.
    std::unique_ptr<CFaxConnectConfig> reload() {
        // The null data pointer makes the constructor take its fields from the element. Nothing is
        // saved here, so a reload leaves the stored values as the test put them.
        return std::make_unique<CFaxConnectConfig>(element, &shell, saver.get(), nullptr);
    }

    std::filesystem::path dir;
    std::unique_ptr<PrivateRegistry> registry;
    CXml xml;
    std::unique_ptr<CountingSaver> saver;
    CXmlNodePtr element;
    FakeShell shell;
};

TEST_F(AccountTest, RememberedPasswordIsStoredScrambledAndReadBack) {
    // Each character is stored as three decimal digits, so 46 characters give 138. That length is
    // also one more than the 45-character key used further down, so the password is not limited to
    // the length of such a key.
    const std::string password(46, 'p');
    auto account = makeAccount("fax.local", "alice", true, password);
    const std::string stored = element->GetChild("PassWord")->GetValue("");
    EXPECT_EQ(stored.size(), 138u);
    EXPECT_EQ(stored.find_first_not_of("0123456789"), std::string::npos);
    // Walks down from the root again instead of using the element handle, which shows that the
    // document itself holds the scrambled value and not just the node the account was given.
    EXPECT_EQ(xml.GetRoot()
                  ->GetChild("connect")
                  ->GetChild("config0")
                  ->GetChild("PassWord")
                  ->GetValue("")
                  .find('p'),
              std::string::npos);

    IFaxConnectConfig::ACCOUNT_DATA back;
    reload()->getAccountData(back);
    EXPECT_EQ(back.password, password);
    EXPECT_TRUE(back.remember);
}

TEST_F(AccountTest, PasswordWrittenByEarlierInstallationsStillLoads) {
    // "secret" as files of earlier installations hold it (default key).
    element->GetChild("Hostname")->SetValue("fax.local");
    element->GetChild("Login")->SetValue("alice");
    // Eighteen digits are six groups of three, one for each letter of "secret". No separate
    // remember flag is written here, yet remember comes back true: it follows from a password
    // value being present.
    element->GetChild("PassWord")->SetValue("065019055075021056");
    IFaxConnectConfig::ACCOUNT_DATA back;
    reload()->getAccountData(back);
    EXPECT_EQ(back.password, "secret");
    EXPECT_TRUE(back.remember);
}

TEST_F(AccountTest, PasswordKeyComesFromTheMachineSetting) {
    const std::string other(45, 'Z');
    ASSERT_TRUE(fax::platform::registry().setString(fax::platform::RegRoot::LocalMachine,
                                                    fax::settings::kFaxDeskKey,
                                                    fax::settings::kPasswordKeyValue, other));
    // The key is looked up on each call and not kept from an earlier one: this call returns the
    // new setting, and the call at the end of the test is back on the default after the setting
    // has changed again.
    EXPECT_EQ(passwordKey(), other);
    EXPECT_EQ(unscramblePassword(scramblePassword("pw", other), other), "pw");
    // Only a difference is required: whichever key the second call ends up using, the same text
    // must not give the same digits as under the machine key.
    EXPECT_NE(scramblePassword("pw", other), scramblePassword("pw", "bad key falls back"));

    // A malformed setting keeps the default, so stored passwords stay readable.
    fax::platform::registry().setString(fax::platform::RegRoot::LocalMachine,
                                        fax::settings::kFaxDeskKey,
                                        fax::settings::kPasswordKeyValue, "short");
    EXPECT_EQ(unscramblePassword("065019055075021056", passwordKey()), "secret");
}

TEST_F(AccountTest, DamagedStoredPasswordGivesEmptyPasswordButKeepsTheFlag) {
    // The first text has the right length of 18 but a letter as its last digit; the second is two
    // full groups with the letter in the first. In both cases the whole password is dropped, so
    // the five good groups of the first text do not come back as a shortened password. The
    // remember flag stays, since it depends on a value being stored, not on whether it can be
    // read.
    for (const char* stored : {"06501905507502105x", "12a456"}) {
        SCOPED_TRACE(stored);
        element->GetChild("Hostname")->SetValue("fax.local");
        element->GetChild("Login")->SetValue("alice");
        element->GetChild("PassWord")->SetValue(stored);
        IFaxConnectConfig::ACCOUNT_DATA back;
        reload()->getAccountData(back);
        EXPECT_EQ(back.password, "");
        EXPECT_TRUE(back.remember);
    }
}

TEST_F(AccountTest, ForgottenPasswordLeavesNoTrace) {
    // The account is given a real password, but with remember off save() leaves the stored value
    // empty. A reload then finds nothing and reports remember as false, the counterpart of the
    // damaged case above.
    auto account = makeAccount("fax.local", "alice", false, "secret");
    EXPECT_EQ(element->GetChild("PassWord")->GetValue(""), "");
    IFaxConnectConfig::ACCOUNT_DATA back;
    reload()->getAccountData(back);
    EXPECT_EQ(back.password, "");
    EXPECT_FALSE(back.remember);
}

TEST_F(AccountTest, PortZeroBecomesTheDefaultPort) {
    IFaxConnectConfig::ACCOUNT_DATA data;
    data.host = "h";
    data.login = "l";
    data.port = 0;
    CFaxConnectConfig account(element, &shell, saver.get(), &data);
    account.save();
    IFaxConnectConfig::ACCOUNT_DATA back;
    account.getAccountData(back);
    EXPECT_EQ(back.port, 4559);
    // GetValue(0) would give 0 if the port had not been written, so 4559 here proves that the
    // replaced value went into the element and not only into the account's own record.
    EXPECT_EQ(element->GetChild("Port")->GetValue(0), 4559);
}

TEST_F(AccountTest, BlankLoginOrHostIsNotAValidAccount) {
    EXPECT_FALSE(makeAccount("  ", "alice")->isValid());
    EXPECT_FALSE(makeAccount("fax.local", " \t")->isValid());
    // Blanks around a host do not make it invalid; only a text with nothing else in it does, as in
    // the two cases before.
    EXPECT_TRUE(makeAccount(" fax.local ", "alice")->isValid());
}

// The host is compared trimmed and without regard to case, so "Fax.Local" and " fax.LOCAL " are
// the same server and what was learned from it is kept. A different login counts as a different
// account, and its compatibility text is cleared.
TEST_F(AccountTest, ChangingHostOrLoginClearsTheServerIdentity) {
    auto account = makeAccount("Fax.Local", "alice");
    RecordingListener listener;
    account->setStatusListener(&listener);
    account->onServerReply(IFaxConnectConfig::REPLY_COMPATIBILITY, "0102030001:10401:30100");
    account->setState(2);

    IFaxConnectConfig::ACCOUNT_DATA data;
    account->getAccountData(data);
    data.host = " fax.LOCAL ";
    account->setAccountData(data);
    EXPECT_EQ(account->record().compatibility, "0102030001:10401:30100");
    EXPECT_EQ(account->record().host, "fax.LOCAL");
    // Any edit through setAccountData puts the login state back to unknown, even when server and
    // login are the same. The listener hears only "account" for this; the list at the end of the
    // test has no "out".
    EXPECT_TRUE(account->isStateUnknown());

    data.login = "bob";
    // Taken after the first edit, so that only the login change is counted. Clearing the identity
    // and storing the new login must together cost exactly one save.
    const int saves = saver->saves;
    account->setAccountData(data);
    EXPECT_EQ(account->record().compatibility, "");
    EXPECT_EQ(saver->saves, saves + 1);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"in", "account", "account"}));
}

TEST_F(AccountTest, StateChangesReachTheListenerOnce) {
    auto account = makeAccount();
    RecordingListener listener;
    account->setStatusListener(&listener);
    account->setState(0);
    account->setState(1);
    account->setState(1);
    account->setState(2);
    // Four calls give two callbacks. The calls with 0, 1 and 1 produce a single "out" between
    // them, so repeating a state is silent, and 2 is the value that counts as logged in.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"out", "in"}));
    EXPECT_TRUE(account->isLoggedIn());
}

TEST_F(AccountTest, DisplayNameFallsBackToTheLogin) {
    auto account = makeAccount();
    IFaxUser::USER_DATA user;
    user.id = 1001;
    // The role arrives as text in detail and is kept as a number: "3" becomes roleId 3.
    user.parentId = 7;
    user.detail = "3";
    user.displayName = "   ";
    user.email = "a@example.org";
    account->setUserInfo(&user, 5, ",1,", ",7,1001,", ",sales,alice,");
    EXPECT_EQ(account->getDisplayName(), "alice");
    EXPECT_EQ(account->getUserId(), 1001);
    EXPECT_EQ(account->record().roleId, 3);
    EXPECT_EQ(account->getMailAddress(), "a@example.org");
    user.displayName = " Alice A. ";
    // A second call replaces the first one's data, and a name with real text wins over the login
    // once the blanks around it are removed.
    account->setUserInfo(&user, 5, "", "", "");
    EXPECT_EQ(account->getDisplayName(), "Alice A.");
}

// Expected record after one greeting. name becomes part of the test name, so it must be unique and
// made of letters and digits. An empty model also means that the compatibility text is not checked
// for that case.
struct GreetingCase {
    const char* name;
    const char* greeting;
    const char* mac;
    int version;
    int clientVersion;
    const char* model;
    const char* authType;
    const char* serverInfo;
};

// Values are read from the brackets. A field that is absent keeps its default, such as "local" for
// the authentication type, while an empty pair of brackets reads as "c", which gives 0 where a
// number is wanted. A greeting that begins with a bracket yields no fields at all, even though its
// brackets are well formed.
const GreetingCase kGreetings[] = {
    {"AllFields",
     "220 fax [00AABBCCDDEE] model [0102030001] srvver [10401] cliver [30000] clitftp [c] "
     "srvtype [std] authtype [ldap] srvinfo [head office]",
     "00AABBCCDDEE", 10401, 30000, "0102030001", "ldap", "head office"},
    {"SevenFields",
     "220 fax [00AA] model [01] srvver [10300] cliver [1] clitftp [x] srvtype [s] authtype [local]",
     "00AA", 10300, 1, "01", "local", ""},
    {"EmptyVersionReadsAsZero",
     "220 fax [00AA] model [01] srvver [] cliver [] clitftp [] srvtype [] authtype []", "00AA", 0,
     0, "01", "c", ""},
    {"MacOnly", "220 fax server [00AABBCCDDEE] ready", "00AABBCCDDEE", 0, 0, "", "local", ""},
    {"NotADescription", "220 welcome", "", 0, 0, "", "local", ""},
    {"StartsWithBracket", "[00AA] model [01]", "", 0, 0, "", "local", ""},
};

class GreetingTest : public AccountTest, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(GreetingTest, FieldsOfTheGreeting) {
    const GreetingCase& c = GetParam();
    auto account = makeAccount();
    // The baseline for the save check below: a greeting costs one save, including one such as "220
    // welcome" that brings no fields.
    const int saves = saver->saves;
    account->onServerReply(IFaxConnectConfig::REPLY_GREETING, c.greeting);
    const auto& r = account->record();
    EXPECT_EQ(r.serverMac, c.mac);
    EXPECT_EQ(r.serverVersion, c.version);
    EXPECT_EQ(r.requiredClientVersion, c.clientVersion);
    EXPECT_EQ(r.model, c.model);
    EXPECT_EQ(r.authType, c.authType);
    EXPECT_EQ(r.serverInfo, c.serverInfo);
    EXPECT_EQ(saver->saves, saves + 1);
    // With a model present, the three parts are joined as model, server version and client
    // version, with "c" in place of a version of 0. AllFields gives "0102030001:10401:30000" and
    // EmptyVersionReadsAsZero gives "01:c:c".
    if (*c.model) {
        EXPECT_EQ(r.compatibility, std::string(c.model) + ":" +
                                       (c.version ? std::to_string(c.version) : "c") + ":" +
                                       (c.clientVersion ? std::to_string(c.clientVersion) : "c"));
    }
}

INSTANTIATE_TEST_SUITE_P(Greetings, GreetingTest, ::testing::ValuesIn(kGreetings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountTest, CompatibilityTextSetsModelPortsAndPlugins) {
    auto account = makeAccount();
    // The first part is read as hexadecimal pairs: 0A is model 10, 02 and 04 are the two line
    // counts, and the closing 0B gives the plug-in flags. The blanks around the text do no harm.
    account->onServerReply(IFaxConnectConfig::REPLY_COMPATIBILITY, " 0A0204000B:10312:30100 ");
    int first = 0, second = 0;
    account->getLineCounts(first, second);
    EXPECT_EQ(account->getModelCode(), 10);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 4);
    EXPECT_EQ(account->getPluginFlags(), 0xB);
    // Every bit of the mask must be set. 0xB is binary 1011, so 0x3 (0011) is covered, while 0x5
    // (0101) shares only its lowest bit and is refused.
    EXPECT_TRUE(account->hasPlugin(0x3));
    EXPECT_FALSE(account->hasPlugin(0x5));
    EXPECT_EQ(account->getServerVersion(), 10312);
    // A text with missing parts leaves the versions as they were.
    account->onServerReply(IFaxConnectConfig::REPLY_COMPATIBILITY, "0B:99999");
    EXPECT_EQ(account->getServerVersion(), 10312);
    // 0B would be model 11, so the unchanged 10 shows that the model part of an incomplete text is
    // ignored along with the version.
    EXPECT_EQ(account->getModelCode(), 10);
}

// Both lists are complete for their row: an id that is not listed must come back false.
struct GateCase {
    int version;
    std::vector<unsigned> features;   // ids 0..15 that are true
    std::vector<unsigned> functions;  // ids 0..13 that are true (disk empty, no plug-in)
};

// The neighbours 10299 and 10300 fix one limit exactly: there features 3, 4, 5, 6, 8 and 9 and
// function 2 go away, and functions 0, 1, 8, 9 and 10 appear. The other rows only narrow a limit
// down; feature 10, for example, starts somewhere above 10300 and no later than 10308. A new gate
// needs its id added to each row where it is open.
const GateCase kGates[] = {
    {10199, {0, 1, 3, 4, 6, 8, 9, 14}, {2, 7}},
    {10299, {0, 1, 3, 4, 5, 6, 8, 9, 14}, {2, 3, 4, 5, 7, 11}},
    {10300, {0, 1, 14}, {0, 1, 3, 4, 5, 7, 8, 9, 10, 11}},
    {10308, {0, 1, 10, 14}, {0, 1, 3, 4, 5, 7, 8, 9, 10, 11}},
    {10312, {0, 1, 10, 13, 14}, {0, 1, 3, 4, 5, 7, 8, 9, 10, 11}},
    {10400, {0, 1, 10, 12, 13, 14}, {0, 1, 3, 4, 5, 7, 8, 9, 10, 11, 12}},
};

class VersionGateTest : public AccountTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(VersionGateTest, FeaturesAndFunctionsByVersion) {
    const GateCase& c = GetParam();
    auto account = makeAccount();
    // Only the version is reported, so the account has no server MAC, ports or plug-ins from the
    // server. Gates that depend on those are covered by the next test.
    account->onServerReply(IFaxConnectConfig::REPLY_SERVER_VERSION, std::to_string(c.version));
    // Goes through the whole id range and not just the listed ids, so a gate that opens too early
    // fails as well as one that stays shut.
    for (unsigned id = 0; id < 16; ++id) {
        const bool want = std::find(c.features.begin(), c.features.end(), id) != c.features.end();
        EXPECT_EQ(account->hasFeature(id), want) << "feature " << id;
    }
    for (unsigned id = 0; id < 14; ++id) {
        const bool want =
            std::find(c.functions.begin(), c.functions.end(), id) != c.functions.end();
        EXPECT_EQ(account->supportsFunction(id), want) << "function " << id;
    }
}

// The version alone names the case, so no two rows of kGates may have the same one.
INSTANTIATE_TEST_SUITE_P(Versions, VersionGateTest, ::testing::ValuesIn(kGates),
                         [](const auto& info) { return std::to_string(info.param.version); });

TEST_F(AccountTest, GatesThatDependOnMoreThanTheVersion) {
    auto account = makeAccount();
    account->onServerReply(IFaxConnectConfig::REPLY_SERVER_MAC, "00AA");
    account->onServerReply(IFaxConnectConfig::REPLY_AUTH_TYPE, "ldap");
    // Line counts 01 and 00 make one port in all, and the last pair 00 means no plug-in. The
    // second text below changes just these two values and keeps version 10308, so the version
    // cannot be what opens the gates.
    account->onServerReply(IFaxConnectConfig::REPLY_COMPATIBILITY, "0101000000:10308:30100");
    EXPECT_FALSE(account->hasFeature(IFaxConnectConfig::FEATURE_NO_SERVER_MAC));
    EXPECT_FALSE(account->hasFeature(IFaxConnectConfig::FEATURE_LOCAL_USERS));
    EXPECT_FALSE(account->hasFeature(IFaxConnectConfig::FEATURE_SEVERAL_PORTS));  // one port in all
    EXPECT_FALSE(account->supportsFunction(IFaxConnectConfig::FUNCTION_SENDER_PASSWORDS));
    account->onServerReply(IFaxConnectConfig::REPLY_COMPATIBILITY, "0101010001:10308:30100");
    EXPECT_TRUE(account->hasFeature(IFaxConnectConfig::FEATURE_SEVERAL_PORTS));
    EXPECT_TRUE(account->supportsFunction(IFaxConnectConfig::FUNCTION_SENDER_PASSWORDS));
}

TEST_F(AccountTest, FullDiskWarnsAndRefusesWork) {
    auto account = makeAccount();
    account->onServerReply(IFaxConnectConfig::REPLY_COMPATIBILITY, "01:10300:1");
    // The 10/100 figures stay fixed while the number in parentheses varies, so the usage of 95
    // read back below can only come from the parentheses.
    const auto listing = [](int percent) {
        return "Orvex scheduler on h: Running\nOrvex disk usage : 10/100(" +
               std::to_string(percent) + "%)\n";
    };
    account->onServerReply(IFaxConnectConfig::REPLY_STATUS, listing(75));
    EXPECT_TRUE(shell.messages().empty());
    // Asking has a side effect: a refusal for lack of space also shows the warning. At 75 percent
    // the status reply alone was silent, and the message appears only with this question.
    EXPECT_FALSE(account->supportsFunction(IFaxConnectConfig::FUNCTION_DISK_SPACE));
    ASSERT_EQ(shell.messages().size(), 1u);
    EXPECT_EQ(shell.messages()[0].delaySeconds, 10);
    EXPECT_EQ(shell.messages()[0].text, fax::settings::loadString(fax::strid::SERVER_DISK_FULL));

    // At 95 percent the status reply itself warns, before anyone asks. The reply thus has a higher
    // limit than the question: above 75 for the one, above 70 and at most 75 for the other.
    account->onServerReply(IFaxConnectConfig::REPLY_STATUS, listing(95));
    EXPECT_EQ(account->getDiskUsage(), 95);
    EXPECT_EQ(shell.messages().size(), 2u);
    account->onServerReply(IFaxConnectConfig::REPLY_STATUS, listing(70));
    EXPECT_TRUE(account->supportsFunction(IFaxConnectConfig::FUNCTION_DISK_SPACE));
    EXPECT_EQ(shell.messages().size(), 2u);
}

struct RightCase {
    const char* name;
    const char* rights;
    int right;
    bool any;  // hasRight
};

// Each entry is scope-right between commas, and both commas matter in the search. Without the
// leading one, "8-13" would be found inside ",18-13,"; without the trailing one, "4-32" would be
// found inside ",4-321,".
const RightCase kRights[] = {
    {"Global", ",8-13,", 13, true},
    {"ScopeEighteenIsNotGlobal", ",18-13,", 13, false},
    {"Own", ",1-30,", 30, true},
    {"Department", ",2-31,", 31, true},
    {"Unit", ",4-32,", 32, true},
    {"OtherRight", ",4-32,", 33, false},
    {"RightNumberPrefix", ",4-321,", 32, false},
    {"Empty", "", 10, false},
};

class RightTest : public AccountTest, public ::testing::WithParamInterface<RightCase> {};

TEST_P(RightTest, RightInAnyScope) {
    auto account = makeAccount();
    // The version has to come before the login reply, since rights in a login reply count only
    // from a new enough server; LoginRightsNeedANewerServer shows the other side.
    account->onServerReply(IFaxConnectConfig::REPLY_SERVER_VERSION, "10300");
    account->onServerReply(IFaxConnectConfig::REPLY_LOGIN,
                           std::string("230 ok [") + GetParam().rights + "]");
    // For empty brackets the stored text is left open; what counts is that no right results from
    // it.
    if (*GetParam().rights) {
        EXPECT_EQ(account->record().rights, GetParam().rights);
    }
    EXPECT_EQ(account->hasRight(GetParam().right), GetParam().any);
}

INSTANTIATE_TEST_SUITE_P(Rights, RightTest, ::testing::ValuesIn(kRights),
                         [](const auto& info) { return std::string(info.param.name); });

// The user has id 42 and login "1001", with ",7,43," as ids and ",sales,bob," as names of the
// wider group. Scope 1 accepts the user's own id or login as owner, scope 2 an entry in either
// list, and scope 4 any owner.
TEST_F(AccountTest, RightOnAnItemDependsOnItsOwner) {
    auto account = makeAccount("fax.local", "1001");
    IFaxUser::USER_DATA user;
    user.id = 42;
    account->setUserInfo(&user, 1, "", ",7,43,", ",sales,bob,");
    // Sends version and login again for each check, so that the rights under test replace those of
    // the check before.
    const auto check = [&](const char* rights, const char* owner) {
        account->onServerReply(IFaxConnectConfig::REPLY_SERVER_VERSION, "10300");
        account->onServerReply(IFaxConnectConfig::REPLY_LOGIN, std::string("x [") + rights + "]");
        return account->hasRightOn(IFaxConnectConfig::RIGHT_DELETE_SEND, owner);
    };
    EXPECT_TRUE(check(",1-32,", "42"));
    EXPECT_TRUE(check(",1-32,", "1001"));  // the login
    EXPECT_FALSE(check(",1-32,", "43"));
    EXPECT_TRUE(check(",2-32,", "43"));
    EXPECT_TRUE(check(",2-32,", "bob"));
    EXPECT_FALSE(check(",2-32,", "carol"));
    EXPECT_TRUE(check(",4-32,", "anyone"));
    EXPECT_FALSE(check(",8-32,", "anyone"));  // global rights are not consulted
}

TEST_F(AccountTest, AdministratorCommandSetsDefaultRightsAndLogsIn) {
    auto account = makeAccount();
    RecordingListener listener;
    account->setStatusListener(&listener);
    // This reply and the one further down differ only in the closing full stop. With it the
    // administrator rights are set, without it the user rights, so the text must be compared to
    // its very end.
    account->onServerReply(IFaxConnectConfig::REPLY_ADMIN,
                           "Administrative privileges established.");
    EXPECT_EQ(account->record().rights, CFaxConnectConfig::kAdminRights);
    EXPECT_TRUE(
        account->hasAdminRight(IFaxConnectConfig::ADMIN_ANY_SCOPE | IFaxConnectConfig::ADMIN_UNIT));
    EXPECT_FALSE(account->hasAdminRight(IFaxConnectConfig::ADMIN_DEPARTMENT));
    // Rights are announced before the login, so a listener that acts on "in" already finds the new
    // rights in the record.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"rights", "in"}));

    account->onServerReply(IFaxConnectConfig::REPLY_ADMIN, "Administrative privileges established");
    EXPECT_EQ(account->record().rights, CFaxConnectConfig::kUserRights);
    EXPECT_FALSE(account->hasAdminRight(IFaxConnectConfig::ADMIN_ANY_SCOPE));
    // A mask without bits asks for nothing and is therefore met even by the plain user rights.
    EXPECT_TRUE(account->hasAdminRight(0));
    EXPECT_TRUE(account->hasRight(54));
}

TEST_F(AccountTest, LoginRightsNeedANewerServer) {
    auto account = makeAccount();
    // One below the 10300 used in RightTest: a login reply of the same form gives no right here.
    account->onServerReply(IFaxConnectConfig::REPLY_SERVER_VERSION, "10299");
    account->onServerReply(IFaxConnectConfig::REPLY_LOGIN, "230 ok [,8-13,]");
    EXPECT_FALSE(account->hasRight(IFaxConnectConfig::RIGHT_ARCHIVE));
}

struct UpgradeCase {
    const char* current;
    const char* offer;
    bool offered;
};

TEST_F(AccountTest, ClientUpgradeOnlyForANewerVersion) {
    const UpgradeCase cases[] = {
        {"2.0.0.0", "1.5.0.0-setup.exe-notes", false}, {"1.5.9.9", "1.6.0.0-setup.exe-notes", true},
        {"1.6.0.0", "1.6.0.0-setup.exe-notes", false}, {"1.6", "1.6.0.1-a-b", true},
        {"1.0.0.0", "1.6.0.0-setup.exe", false},       {"1.0.0.0", "  ", false},
    };
    auto account = makeAccount();
    for (const UpgradeCase& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " / " + c.offer);
        account->onServerReply(IFaxConnectConfig::REPLY_CLIENT_UPDATE, c.offer);
        // Declared inside the loop, so the checks for filled pieces cannot pass on text left over
        // from an earlier case.
        std::string version, second, third;
        EXPECT_EQ(account->getClientUpgrade(c.current, version, second, third), c.offered);
        if (c.offered) {
            EXPECT_EQ(second.empty(), false);
            EXPECT_EQ(third.empty(), false);
        }
    }
}

TEST_F(AccountTest, VersionCheckAsksOnlyWhenVersionsDoNotFit) {
    auto account = makeAccount();
    // Every question would be answered with 6, so the 7 below cannot come from a message: it is
    // the result when nothing is asked.
    shell.setDefaultMessage(6);
    account->onServerReply(IFaxConnectConfig::REPLY_COMPATIBILITY, "01:20100:30100");
    EXPECT_EQ(account->checkVersion(), 7);
    EXPECT_TRUE(shell.messages().empty());

    // 20099 is one below the lowest accepted server version, 20100, and the question names that
    // lowest version as v2.1.0.
    account->onServerReply(IFaxConnectConfig::REPLY_COMPATIBILITY, "01:20099:30100");
    EXPECT_EQ(account->checkVersion(), 6);
    ASSERT_EQ(shell.messages().size(), 1u);
    EXPECT_EQ(shell.messages()[0].style, 4u);
    EXPECT_NE(shell.messages()[0].text.find("v2.1.0"), std::string::npos);

    // The server is new enough, but it wants client 30101 while 30100 was still accepted above.
    // This question names the server's own version, 20400 as v2.4.0.
    account->onServerReply(IFaxConnectConfig::REPLY_COMPATIBILITY, "01:20400:30101");
    EXPECT_EQ(account->checkVersion(), 6);
    ASSERT_EQ(shell.messages().size(), 2u);
    EXPECT_NE(shell.messages()[1].text.find("v2.4.0"), std::string::npos);
}

TEST_F(AccountTest, VersionCheckAsksBothQuestionsAndTheLastAnswerCounts) {
    auto account = makeAccount();
    // Server below the lowest version and this client below the required one.
    account->onServerReply(IFaxConnectConfig::REPLY_COMPATIBILITY, "01:20099:30101");
    // The pairs run in both orders, so returning the first answer or a fixed value would fail in
    // one of them. The second question is asked whatever the first answer was.
    const int answers[][2] = {{6, 7}, {7, 6}};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer[0]);
        // Messages pile up in the shell across both rounds, so each round looks only at those
        // after this position.
        const std::size_t before = shell.messages().size();
        shell.scriptMessage(answer[0]);
        shell.scriptMessage(answer[1]);
        EXPECT_EQ(account->checkVersion(), answer[1]);
        const auto messages = shell.messages();
        ASSERT_EQ(messages.size(), before + 2);
        EXPECT_NE(messages[before].text.find("v2.1.0"), std::string::npos);
        EXPECT_NE(messages[before + 1].text.find("v2.0.99"), std::string::npos);
        EXPECT_EQ(messages[before + 1].style, 4u);
    }
}

TEST(VersionText, SixDigitVersions) {
    // Read from the right, each pair of decimal digits is one part and leading zeros are dropped:
    // 10401 splits into 1, 04 and 01, which gives v1.4.1.
    EXPECT_EQ(versionText(10401), "v1.4.1");
    EXPECT_EQ(versionText(20100), "v2.1.0");
    EXPECT_EQ(versionText(0), "v0.0.0");
    EXPECT_EQ(versionText(123456), "v12.34.56");
}

}  // namespace
