// The key tables of appliances from server version 010401 on: which keys are taken, which are
// sent for a given appliance, and how each operation reads and writes its key.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/config/configkeytables.h"
#include "host/config/portconfigdata010401.h"
#include "host/config/serverconfigdata010401.h"
#include "tests/host/configaccount.h"

namespace {

using fax::test::ConfigAccount;
using fax::test::kAllPlugins;
using fax::test::sentKeys;

// --- keys sent by the global object ---------------------------------------------------------

struct SentCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores only; GoogleTest refuses other names.
    const char* name;
    // Server version as a plain number: 010401 is written 10401, since a leading zero would make
    // the literal octal.
    int version;
    // Bit mask of the plug-ins the account reports; 0 means none and kAllPlugins sets all eleven
    // bits.
    int plugins;
    // Full names as sent, prefix included. Each has to go out exactly once and with an empty
    // value.
    std::vector<std::string> sent;
    // Names that must be missing altogether; an empty value under one of them would already fail
    // the row.
    std::vector<std::string> notSent;
};

// The settings objects of these rows are never loaded, so a control file has no lines and its end
// mark takes the first number. That is why files are listed with "_0": "g_ModemGroup_0" is the end
// mark of an empty file, not a first line. When a key is tied to another plug-in or version, its
// name moves between the two lists of the rows concerned.
const SentCase kSentCases[] = {
    {"NoPlugins010401",
     10401,
     0,
     {"g_CountryCode", "g_PHONELEN", "g_HOSTNAME", "g_NOTIFY_SENDER", "g_SendRoute",
      "g_IPIgnoreNumberTime", "g_ModemGroup_0", "g_destctrls_0", "g_recvctrls_0",
      "g_RecvRejectPortTime_0", "g_SendControlNumberTime_0", "g_Recv2Send_0", "g_IPPPRoute_0"},
     {"g_FAXCAPLANG",     "g_SendRouteCap",      "g_Recv2SendTagline", "g_AuthType",
      "g_IPRoutePort",    "g_IPIgnoreDialRight", "g_accountserver",    "g_ScanSendUser",
      "g_TriggerTracing", "g_MFPSubaddrSep",     "g_MailPOPServer",    "g_time",
      "g_passctrls_0",    "g_PrinterURI_0",      "g_printctrls_0",     "g_ScanSendSDNumber_0",
      "g_EventOutput_0",  "g_AuthLDAPCustom_0",  "g_StoreURI_0",       "g_StoreCtrl_0",
      "g_MFPDevice_0"}},
    {"AllPlugins010401",
     10401,
     kAllPlugins,
     {"g_AuthType", "g_AuthMemberMax", "g_IPRoutePort", "g_accountport", "g_ScanSendSubaddr",
      "g_TriggerTracing", "g_MFPDirLSCount", "g_MailPOPTimer", "g_passctrls_0", "g_PrinterURI_0",
      "g_printctrls_0", "g_ScanSendSDNumber_0", "g_EventOutput_0", "g_AuthLDAPCustom_0",
      "g_StoreURI_0", "g_StoreCtrl_0", "g_MFPDevice_0"},
     {"g_FAXCAPLANG", "g_SendRouteCap", "g_Recv2SendTagline", "g_ScanSendTagline",
      "g_MailPOPIdentify"}},
    {"AllPlugins010402",
     10402,
     kAllPlugins,
     {"g_Recv2SendTagline", "g_ScanSendTagline", "g_MailPOPIdentify"},
     {"g_FAXCAPLANG", "g_SendRouteCap"}},
    // Each plug-in opens its own rows only.
    {"SecureFaxOnly", 10402, 1, {"g_passctrls_0"}, {"g_AuthType", "g_PrinterURI_0"}},
    {"IpRoutingOnly", 10402, 2, {"g_IPIgnoreDialRight", "g_IPIgnoreMaxDials"}, {"g_passctrls_0"}},
    {"AccountingOnly", 10402, 4, {"g_accountserver"}, {"g_IPRoutePort"}},
    {"PrintingOnly", 10402, 16, {"g_PrinterURI_0", "g_printctrls_0"}, {"g_ScanSendUser"}},
    {"ScanOnly", 10402, 32, {"g_ScanSendUser", "g_ScanSendSDNumber_0"}, {"g_PrinterURI_0"}},
    {"AuthOnly", 10402, 64, {"g_AuthSyncStart", "g_AuthLDAPCustom_0"}, {"g_TriggerTracing"}},
    {"EventsOnly", 10402, 128, {"g_TriggerTracing", "g_EventOutput_0"}, {"g_StoreURI_0"}},
    {"StoreOnly", 10402, 256, {"g_StoreURI_0", "g_StoreCtrl_0"}, {"g_MFPDevice_0"}},
    {"MfpOnly", 10402, 512, {"g_MFPSubaddrSep", "g_MFPDevice_0"}, {"g_MailPOPUser"}},
    {"MailPopOnly", 10402, 1024, {"g_MailPOPEnable", "g_MailPOPIdentify"}, {"g_MFPDevice_0"}},
    // An appliance older than the table sends nothing.
    {"Version010400", 10400, kAllPlugins, {}, {"g_CountryCode", "g_ModemGroup_0"}},
};

// Holds no state of its own: each row builds a new account and settings object in the test body,
// so no row sees the values of another.
class GlobalKeysSent : public testing::TestWithParam<SentCase> {};

TEST_P(GlobalKeysSent, FollowPluginsAndVersion) {
    const SentCase& c = GetParam();
    // The account only answers questions about its version and plug-ins here. No connection is
    // opened, so the default host and port do not matter.
    ConfigAccount account(c.version, c.plugins);
    CServerConfigData010401 settings("g", &account);
    const auto sent = sentKeys(settings);
    for (const std::string& key : c.sent) {
        // The exact count catches a key that two table rows would both send, which a mere search
        // for the key would let pass.
        EXPECT_EQ(sent.count(key), 1) << key;
        // Nothing was loaded: every key goes out empty, control files as their end mark.
        EXPECT_EQ(sent.value(key).value_or("absent"), "") << key;
    }
    for (const std::string& key : c.notSent)
        EXPECT_EQ(sent.count(key), 0) << key;
}

// Names each instance after its row instead of its index, so a failure shows the case, for example
// "MailPopOnly".
INSTANTIATE_TEST_SUITE_P(Cases, GlobalKeysSent, testing::ValuesIn(kSentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- keys taken by the global object --------------------------------------------------------

struct TakenCase {
    // Used as the test's name, under the same limits as in SentCase.
    const char* name;
    // Plug-in bits of the account. The version is not part of a row, because the test fixes it at
    // 010402.
    int plugins;
    // The name as the appliance sends it, without the object's prefix: "CountryCode" comes in,
    // "g_CountryCode" goes out.
    const char* key;
    // The expected result of setKey: false when the name is unknown or its plug-in is not
    // reported.
    bool taken;
};

// Taking and sending are separate rules: FAXCAPLANG is taken here, although the rows above show
// that it is not sent. Names match without regard to case, for ordinary keys and for control
// files. A control file needs a number after its last underscore, so "destctrls_x" is refused,
// while "NOTIFY_SENDER" is found as an ordinary key.
const TakenCase kTakenCases[] = {
    {"BaseKey", 0, "CountryCode", true},
    {"KeyInOtherCase", 0, "countrycode", true},
    {"ReadOnlyKey", 0, "FAXCAPLANG", true},
    {"AuthKeyWithoutPlugin", 0, "AuthType", false},
    {"AuthKeyWithPlugin", 64, "AuthType", true},
    {"PassLineWithoutPlugin", 0, "passctrls_0", false},
    {"PassLineWithPlugin", 1, "passctrls_0", true},
    {"FileNameInOtherCase", 0, "MODEMGROUP_3", true},
    // "_" followed by no number: an ordinary key.
    {"UnderscoreKey", 0, "NOTIFY_SENDER", true},
    {"FileWithoutNumber", 0, "destctrls_x", false},
    {"UnknownKey", kAllPlugins, "Bogus", false},
    {"UnknownFile", kAllPlugins, "Bogus_1", false},
    {"Time", 0, "TIME", true},
};

class GlobalKeysTaken : public testing::TestWithParam<TakenCase> {};

TEST_P(GlobalKeysTaken, FollowPlugins) {
    const TakenCase& c = GetParam();
    ConfigAccount account(10402, c.plugins);
    CServerConfigData010401 settings("g", &account);
    // Only the return value is checked, so the same "1" can serve text, numbers, control-file
    // lines and even the time.
    EXPECT_EQ(settings.setKey(c.key, "1"), c.taken);
}

INSTANTIATE_TEST_SUITE_P(Cases, GlobalKeysTaken, testing::ValuesIn(kTakenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows values from setKey to the typed getters, which the rows above do not look at.
TEST(GlobalKeys, TakenValuesReachTheirOperations) {
    ConfigAccount account(10402, 0);
    CServerConfigData010401 settings("g", &account);
    // The getters belong to the parameter interface and the keys to the settings object. Both
    // names refer to one object, so what setKey stores is visible here at once.
    IFaxHost::GLOBAL_PARAM& global = settings;
    EXPECT_TRUE(settings.setKey("notify_sender", "done"));
    EXPECT_TRUE(settings.setKey("FAXCAPLANG", "zh_CN"));
    EXPECT_FALSE(settings.setKey("AuthType", "ldap"));
    // The notification text is turned into a number on reading: "done" gives 2.
    EXPECT_EQ(global.getNotifySender(), 2);
    EXPECT_EQ(global.getFaxCapLang(), "zh_CN");
    // A refused key must leave no trace: "ldap" was not taken, so the getter still returns the
    // empty text.
    EXPECT_EQ(global.getAuthType(), "");
}

TEST(GlobalKeys, PluginMaskFollowsTheAccountOnlyWhenEmptied) {
    ConfigAccount account(10402, 0);
    CServerConfigData010401 settings("g", &account);
    // With no plug-ins reported the mask is not zero; the value 2 is there from the start.
    EXPECT_EQ(settings.getPluginMask(), 2);
    account.plugins = 1 | 64 | 1024;
    // With true the mask stays as it was, although the account has changed meanwhile. Only the
    // call with false asks the account again.
    settings.reset(true);
    EXPECT_EQ(settings.getPluginMask(), 2);
    settings.reset(false);
    // The mask has its own numbering, so account bits cannot be compared with it directly: 1, 64
    // and 1024 together give 32, 512 and 4096, besides the 2 that was there before.
    EXPECT_EQ(settings.getPluginMask(), 2 | 32 | 512 | 4096);
}

// --- control-file numbering -----------------------------------------------------------------

TEST(ControlFileKeys, LinesKeepArrivalOrderAndEndWithAnEmptyKey) {
    ConfigAccount account(10401, 0);
    CServerConfigData010401 settings("g", &account);
    // The numbers of received lines are not used: lines keep the order they came in.
    settings.setKey("IPPPRoute_5", "010:192.168.1.20");
    // A lower number arriving later does not move to the front: 5, 1 and 0 are received and go out
    // as 0, 1 and 2.
    settings.setKey("IPPPRoute_1", "020:192.168.1.21");
    // The different case still leads to the same file, and the line goes out under the table's
    // spelling, "g_IPPPRoute_2".
    settings.setKey("ipppRoute_0", "0755:192.168.1.22");
    // Received lines have to be parsed before sentKeys, which formats the tables again for
    // sending.
    ASSERT_TRUE(settings.parseTables());
    const auto sent = sentKeys(settings);
    EXPECT_EQ(sent.value("g_IPPPRoute_0"), "010:192.168.1.20");
    EXPECT_EQ(sent.value("g_IPPPRoute_1"), "020:192.168.1.21");
    EXPECT_EQ(sent.value("g_IPPPRoute_2"), "0755:192.168.1.22");
    // The end mark has to be present and empty. A missing key would give nullopt, which does not
    // equal the empty text, so this line tells the two apart.
    EXPECT_EQ(sent.value("g_IPPPRoute_3"), "");
    EXPECT_EQ(sent.count("g_IPPPRoute_4"), 0);
    // An empty file is only its end mark.
    EXPECT_EQ(sent.value("g_Recv2Send_0"), "");
    // Nothing may follow the end mark, here directly after number 0.
    EXPECT_EQ(sent.count("g_Recv2Send_1"), 0);
}

// --- date and time --------------------------------------------------------------------------

TEST(ServerTime, ReceivedTimeSetsDateAndTimeAndIsSentOnlyWhenChanged) {
    ConfigAccount account(10401, 0);
    CServerConfigData010401 settings("g", &account);
    IFaxHost::GLOBAL_PARAM& global = settings;
    // Marked as changed beforehand, so that the 0 expected below can only come from the received
    // time.
    global.setTimeChanged(1);
    ASSERT_TRUE(settings.setKey("Time", "2026.12.17 9:05:03"));
    // Both getters return the complete value, date and time of day together; the split into two
    // parts matters only on sending.
    EXPECT_EQ(global.getServerDate(), COleDateTime(2026, 12, 17, 9, 5, 3));
    EXPECT_EQ(global.getServerTime(), COleDateTime(2026, 12, 17, 9, 5, 3));
    EXPECT_EQ(global.getTimeChanged(), 0);
    // With no change pending the key is left out entirely, not sent empty.
    EXPECT_EQ(sentKeys(settings).count("g_time"), 0);

    // Without a "." after the first character nothing changes; a value that is no date keeps
    // the date and time, but the appliance has answered: nothing is pending any more.
    global.setTimeChanged(1);
    // The key itself is known, so setKey returns true even though the value is ignored and the
    // change stays pending.
    EXPECT_TRUE(settings.setKey("time", "20261218 10:00:00"));
    EXPECT_EQ(global.getTimeChanged(), 1);
    // Month 13 and day 40 pass the test for a "." but make no valid date. The flag is cleared, and
    // the date from the first value remains.
    EXPECT_TRUE(settings.setKey("time", "2026.13.40 10:00:00"));
    EXPECT_EQ(global.getTimeChanged(), 0);
    EXPECT_EQ(global.getServerDate(), COleDateTime(2026, 12, 17, 9, 5, 3));

    // The date of one value, the time of the other; the hour is not padded. Sent after the
    // keys and before the control files.
    global.setTimeChanged(1);
    // Each setter gets a full value of which one half is unused: 23:59:59 is dropped here, and
    // 1999.05.06 in the next call.
    global.setServerDate(COleDateTime(2027, 1, 2, 23, 59, 59));
    global.setServerTime(COleDateTime(1999, 5, 6, 7, 8, 9));
    const auto sent = sentKeys(settings);
    // Month, day, minutes and seconds have two digits, the hour has as many as it needs: 7:08:09,
    // not 07:08:09.
    EXPECT_EQ(sent.value("g_time"), "2027.01.02 7:08:09");
    // Positions are indexes in the order of sending, so these two checks fix the place of the time
    // between an ordinary key and the first line of a control file.
    EXPECT_GT(sent.position("g_time"), sent.position("g_IPIgnoreNumberTime"));
    EXPECT_LT(sent.position("g_time"), sent.position("g_ModemGroup_0"));
}

// --- keys of a port -------------------------------------------------------------------------

struct PortSentCase {
    const char* name;
    // The value given to the ModemName key, from which parseTables works out the kind of port. T38
    // stands for an IP port in these rows.
    const char* modemName;
    int version;
    // Full name with the prefix "M0", which has to match the prefix of the object built in the
    // test.
    const char* key;
    // How often the key goes out. It is a number and not a flag because some keys have two table
    // rows and can be sent twice.
    int count;
};

// A key goes out when both the port kind and the version of one of its rows fit. ModemManualDial
// shows how this adds up: a modem sends it once at 010401 and twice at 010402, an IP port not at
// all at 010401 and once at 010402. A row counts as 0 for keys that are only read, such as
// ModemName, even though the test itself sets that key.
const PortSentCase kPortSentCases[] = {
    // The two rows of these keys both write one text from 010402 on.
    {"ManualDialModem010402", "CONEXANT", 10402, "M0_ModemManualDial", 2},
    {"ManualWaitModem010402", "ORVX34", 10402, "M0_ModemManualWait", 2},
    {"ManualDialModem010401", "CONEXANT", 10401, "M0_ModemManualDial", 1},
    {"ManualDialIp010402", "T38", 10402, "M0_ModemManualDial", 1},
    {"ManualWaitIp010402", "T38", 10402, "M0_ModemManualWait", 1},
    {"ManualDialIp010401", "T38", 10401, "M0_ModemManualDial", 0},
    {"ManualWaitIp010401", "T38", 10401, "M0_ModemManualWait", 0},
    {"VoicePort010401", "CONEXANT", 10401, "M0_ModemVoicePort", 0},
    {"VoicePort010402", "CONEXANT", 10402, "M0_ModemVoicePort", 1},
    {"CallerIdTypeConexantV3", "CONEXANTV3", 10401, "M0_CIDType", 1},
    {"CallerIdTypeOrvx34", "ORVX34", 10401, "M0_CIDType", 1},
    {"CallerIdTypeConexant", "CONEXANT", 10402, "M0_CIDType", 0},
    {"CallerIdTypeIp", "T38", 10402, "M0_CIDType", 0},
    {"NatOnIp", "T38", 10401, "M0_ModemNatType", 1},
    {"NatOnModem", "CONEXANTV3", 10402, "M0_ModemNatType", 0},
    {"DialPrefixOnIp", "T38", 10402, "M0_ExternalDialPrefix", 0},
    {"FaxNumberOnIp", "T38", 10401, "M0_FAXNumber", 1},
    {"ModemNameIsReadOnly", "CONEXANT", 10402, "M0_ModemName", 0},
    {"ModemPortIsReadOnly", "T38", 10402, "M0_ModemPort", 0},
    {"RouteCapIsReadOnly", "T38", 10402, "M0_RecvRouteCap", 0},
    {"OlderAppliance", "CONEXANT", 10400, "M0_FAXNumber", 0},
};

class PortKeysSent : public testing::TestWithParam<PortSentCase> {};

TEST_P(PortKeysSent, FollowPortKindAndVersion) {
    const PortSentCase& c = GetParam();
    // All plug-ins are reported, so a count of 0 comes from the port kind, the version or a
    // read-only key, not from a missing plug-in.
    ConfigAccount account(c.version, kAllPlugins);
    CPortConfigData010401 port("M0", &account);
    // Has to come before parseTables, which takes the port kind from this name.
    port.setKey("ModemName", c.modemName);
    // Written in lower case on purpose of the lookup: the value has to appear under
    // "M0_ModemManualDial" below.
    port.setKey("modemmanualdial", "yes");
    ASSERT_TRUE(port.parseTables());
    const auto sent = sentKeys(port);
    EXPECT_EQ(sent.count(c.key), c.count);
    // Goes through all sent keys because value() returns only the first match, and both copies of
    // a doubled key must carry the same text.
    for (std::size_t i = 0; i < sent.keys.size(); ++i) {
        if (sent.keys[i] == "M0_ModemManualDial") {
            EXPECT_EQ(sent.values[i], "yes");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PortKeysSent, testing::ValuesIn(kPortSentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortKeys, KindIsTakenWhenTablesAreParsedAndUnknownKeysAreIgnored) {
    ConfigAccount account(10402, 0);
    CPortConfigData010401 port("x1", &account);
    // A port answers true even for a name it does not know, where the global object returns false.
    EXPECT_TRUE(port.setKey("NoSuchKey", "1"));
    port.setKey("ModemName", "T38");
    // Before parseTables the kind mask is empty: nothing to send.
    EXPECT_TRUE(sentKeys(port).keys.empty());
    // From here on the kind is known, and the keys of an IP port go out under this object's own
    // prefix, "x1".
    port.parseTables();
    const auto sent = sentKeys(port);
    EXPECT_EQ(sent.count("x1_ModemRegServer"), 1);
    // The unknown key was accepted without being stored for sending, so it does not come back to
    // the appliance.
    EXPECT_EQ(sent.count("x1_NoSuchKey"), 0);
}

// --- every operation, made from the same table as the classes -------------------------------

// Raw texts and what a getter of each kind reads from them.
struct ReadSample {
    // Text handed to setKey, as an appliance would send it.
    std::string raw;
    std::string read;  // the getter's result as text
};
// Brings getter results and setter arguments to text, so one comparison serves all kinds. bool
// needs its own branch, as std::to_string would turn true into "1".
template <class T>
std::string asText(const T& value) {
    if constexpr (std::is_same_v<T, std::string>)
        return value;
    else if constexpr (std::is_same_v<T, bool>)
        return value ? "true" : "false";
    else
        return std::to_string(value);
}

template <class Kind>
std::vector<ReadSample> readSamples() {
    namespace hp = fax::hostparams;
    // Numbers are read as far as they go: " 7x" gives 7, and text without digits gives 0. Flags
    // compare the exact case and differ in their default: FLAG is true only for "yes",
    // FLAG_UNLESS_NO is false only for "no", so an empty text reads false in one and true in the
    // other. The two notification kinds differ in the word for 1: "errors" reads 0 where "requeue"
    // is expected, and the reverse.
    if constexpr (std::is_same_v<Kind, hp::TEXT>)
        return {{"a b:c", "a b:c"}, {"", ""}};
    else if constexpr (std::is_same_v<Kind, hp::INT>)
        return {{"42", "42"}, {" 7x", "7"}, {"-3", "-3"}, {"", "0"}, {"abc", "0"}};
    else if constexpr (std::is_same_v<Kind, hp::FLAG>)
        return {{"yes", "true"}, {"Yes", "false"}, {"1", "false"}, {"", "false"}};
    else if constexpr (std::is_same_v<Kind, hp::FLAG_UNLESS_NO>)
        return {{"no", "false"}, {"No", "true"}, {"", "true"}, {"yes", "true"}};
    else if constexpr (std::is_same_v<Kind, hp::NOTIFY_REQUEUE>)
        return {{"requeue,done", "1"}, {"none", "0"},   {"always", "3"},
                {"done", "2"},         {"errors", "0"}, {"", "0"}};
    else
        return {{"errors,done", "1"}, {"none", "0"},    {"always", "3"},
                {"done", "2"},        {"requeue", "0"}, {"", "0"}};
}

// (value handed to the setter, text stored); a notification setter given 7 keeps the text.
template <class Kind>
std::vector<std::pair<typename std::decay_t<typename Kind::Set>, std::string>> writeSamples() {
    namespace hp = fax::hostparams;
    // Quotes and backslashes are stored unchanged. Kinds derived from FLAG share one branch,
    // because writing gives "yes" or "no" whatever the default on reading. In the notification
    // lists the order matters: 7 and -1 are outside the range and keep the text before them, so
    // "always" is expected only because 3 comes directly before.
    if constexpr (std::is_same_v<Kind, hp::TEXT>)
        return {{"x\"y\\", "x\"y\\"}, {"", ""}};
    else if constexpr (std::is_same_v<Kind, hp::INT>)
        return {{12, "12"}, {-3, "-3"}, {0, "0"}};
    else if constexpr (std::is_base_of_v<hp::FLAG, Kind>)
        return {{true, "yes"}, {false, "no"}};
    else if constexpr (std::is_same_v<Kind, hp::NOTIFY_REQUEUE>)
        return {{0, "none"}, {1, "requeue"}, {2, "done"}, {3, "always"}, {7, "always"}};
    else
        return {{0, "none"}, {1, "errors"}, {2, "done"}, {3, "always"}, {-1, "always"}};
}

// One operation of the table: a getter checked through setKey, or a setter checked through the
// keys the object sends.
template <class Object>
struct OperationRow {
    // Name of the getter or setter, shown by SCOPED_TRACE when the row fails.
    std::string operation;
    // Key without prefix; the port test also uses it to look up the port kinds of the row.
    std::string key;
    // Returns one text for each failed sample, and an empty list on success. It takes the same
    // object twice, once through the interface with the operations and once through the one with
    // the keys.
    std::function<std::vector<std::string>(Object&, IConfigData010401&)> check;
};

// The pointer type uses Kind::Get, so an operation whose return type differs from its table entry
// does not compile.
template <class Kind, class Object>
OperationRow<Object> getterRow(const char* op, const char* key,
                               typename Kind::Get (Object::*getter)() const) {
    // Captures by value, because the row is run after this function has returned; the key is a
    // string literal and stays valid.
    return {op, key, [=](Object& object, IConfigData010401& data) {
                std::vector<std::string> failures;
                for (const ReadSample& s : readSamples<Kind>()) {
                    // Each sample replaces the one before, so the getter has to read the new text
                    // and not an earlier result.
                    data.setKey(key, s.raw);
                    const std::string got = asText((object.*getter)());
                    if (got != s.read)
                        failures.push_back("\"" + s.raw + "\" read " + got);
                }
                return failures;
            }};
}

template <class Kind, class Object>
OperationRow<Object> setterRow(const char* op, const char* key,
                               void (Object::*setter)(typename Kind::Set),
                               const std::string& prefix) {
    // The prefix is captured as a copy, since the reference would no longer be valid when the row
    // is run.
    return {op, key, [=](Object& object, IConfigData010401& data) {
                std::vector<std::string> failures;
                for (const auto& [value, stored] : writeSamples<Kind>()) {
                    (object.*setter)(value);
                    // The whole object is collected again after each call, so the value has passed
                    // through the same path as on a save.
                    const auto sent = fax::test::sentKeys(data);
                    // "absent" keeps a key that is not sent apart from one sent empty, which is a
                    // correct result for the empty text sample.
                    const std::string wire = sent.value(prefix + "_" + key).value_or("absent");
                    if (wire != stored)
                        failures.push_back(asText(value) + " sent " + wire);
                }
                return failures;
            }};
}

// Builds the rows by including the operation table with its macro defined for this purpose, so an
// operation added there is tested without a change here.
std::vector<OperationRow<IFaxHost::GLOBAL_PARAM>> globalOperations() {
    std::vector<OperationRow<IFaxHost::GLOBAL_PARAM>> rows;
    using G = IFaxHost::GLOBAL_PARAM;
// The names become text for the messages and the key, while the same token forms the pointer to
// the member function.
#define FAX_TEST_ROW_GET(operation, kind, key) \
    rows.push_back(getterRow<kind>(#operation, #key, &G::operation));
#define FAX_TEST_ROW_SET(operation, kind, key) \
    rows.push_back(setterRow<kind>(#operation, #key, &G::operation, "g"));
// The access column, GET or SET, completes the name of one of the two macros above. The key is
// used twice: as a type in fax::hostparams::global, which gives the kind, and as the text of the
// key.
#define FAX_GLOBAL_OP(operation, access, key) \
    FAX_TEST_ROW_##access(operation, fax::hostparams::global::key, key)
#include "ifaxhostparams.h"
#undef FAX_TEST_ROW_GET
#undef FAX_TEST_ROW_SET
    return rows;
}

std::vector<OperationRow<IFaxHost::PORT_PARAM>> portOperations() {
    std::vector<OperationRow<IFaxHost::PORT_PARAM>> rows;
    using P = IFaxHost::PORT_PARAM;
#define FAX_TEST_ROW_GET(operation, kind, key) \
    rows.push_back(getterRow<kind>(#operation, #key, &P::operation));
// The prefix has to be that of the port object in the test below; otherwise each setter would
// report "absent".
#define FAX_TEST_ROW_SET(operation, kind, key) \
    rows.push_back(setterRow<kind>(#operation, #key, &P::operation, "M0"));
// Works like the global macro, but takes the kinds from fax::hostparams::port.
#define FAX_PORT_OP(operation, access, key) \
    FAX_TEST_ROW_##access(operation, fax::hostparams::port::key, key)
#include "ifaxhostparams.h"
#undef FAX_TEST_ROW_GET
#undef FAX_TEST_ROW_SET
    return rows;
}

TEST(SettingsOperations, EveryGlobalOperationReadsAndWritesItsKey) {
    // Newest version used here and all plug-ins, so that keys tied to either are both accepted and
    // sent.
    ConfigAccount account(10402, kAllPlugins);
    CServerConfigData010401 settings("g", &account);
    for (const auto& row : globalOperations()) {
        SCOPED_TRACE(row.operation);
        // Compared with an empty list instead of checking for emptiness, so that a failure prints
        // the samples that went wrong.
        EXPECT_EQ(row.check(settings, settings), std::vector<std::string>());
    }
}

TEST(SettingsOperations, EveryPortOperationReadsAndWritesItsKey) {
    ConfigAccount account(10402, kAllPlugins);
    for (const auto& row : portOperations()) {
        SCOPED_TRACE(row.operation);
        // A port kind for which the key is sent.
        int kinds = 0;
        // Joins the kinds of all rows with this key, because a key can have more than one, as
        // ModemManualDial does.
        for (const fax::config::PortKeyRow& key : fax::config::kPortKeyRows)
            if (row.key == key.key)
                kinds |= key.portKinds;
        // A new port for each operation, since the kind depends on the key under test and is fixed
        // by parseTables.
        CPortConfigData010401 port("M0", &account);
        // With bit 4 set the key is tested on a CONEXANTV3 port, otherwise on T38. CIDType, for
        // instance, is sent for the first and not for the second, and ModemNatType the other way
        // round, so no single port would do for all setters.
        port.setKey("ModemName", (kinds & 4) != 0 ? "CONEXANTV3" : "T38");
        port.parseTables();
        EXPECT_EQ(row.check(port, port), std::vector<std::string>());
    }
}

}  // namespace
