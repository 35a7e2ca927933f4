// The operations of a port whose behaviour goes beyond reading and writing one key: the port's
// kind, its caption and the keys that hold words, switches or rates.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/config/portconfigdata010401.h"
#include "tests/host/configaccount.h"

namespace {

using fax::test::ConfigAccount;
using fax::test::kAllPlugins;

// One modem name with the answers a port must give for it. In the table only kind 2 is not a modem
// port, and only kinds 4 and 8 have caller id.
struct KindCase {
    const char* modemName;
    int kind;
    bool modemPort;
    bool callerId;
    bool orvx34;
};

// A name outside the known ones falls back to kind 1, so "USR56K" and the empty name are expected
// to behave like "CONEXANT". The row "t38" guards the exact comparison: if case were ignored it
// would give 2 instead of 1.
TEST(PortKind, FollowsTheModemName) {
    const KindCase cases[] = {
        {"T38", 2, false, false, false},      {"CONEXANT", 1, true, false, false},
        {"CONEXANTV3", 4, true, true, false}, {"ORVX34", 8, true, true, true},
        {"USR56K", 1, true, false, false},    {"", 1, true, false, false},
        {"t38", 1, true, false, false},  // the names are compared exactly
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.modemName);
        // A new port for each row keeps one row's key from reaching the next. The account is null,
        // so the kind has to come from the key alone.
        CPortConfigData010401 port("M0", nullptr);
        // The key is in capitals here and spelt "ModemName" in the other tests, yet both must
        // select the kind. Key names therefore have to match without regard to case, while their
        // values do not.
        port.setKey("MODEMNAME", c.modemName);
        // Reading through a const reference to the interface also makes the build fail if one of
        // these four queries stops being const.
        const IFaxHost::PORT_PARAM& p = port;
        EXPECT_EQ(p.getModemType(), c.kind);
        EXPECT_EQ(p.isModemPort(), c.modemPort);
        EXPECT_EQ(p.hasCallerId(), c.callerId);
        EXPECT_EQ(p.isOrvx34(), c.orvx34);
    }
}

// The caption adds one to the number at the end of the name, so "fport0" becomes port 1 and
// "iport2" becomes port 3. A name with another prefix, a prefix without a number and an empty name
// come back unchanged.
TEST(PortCaption, NumbersPortsFromOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"fport0", "电话传真端口1"}, {"fport3", "电话传真端口4"}, {"iport2", "IP传真端口3"},
        {"ttyS0", "ttyS0"},          {"fport", "fport"},          {"", ""},
    };
    for (const auto& [modemPort, caption] : cases) {
        SCOPED_TRACE(modemPort);
        CPortConfigData010401 port("M0", nullptr);
        port.setKey("ModemPort", modemPort);
        EXPECT_EQ(static_cast<IFaxHost::PORT_PARAM&>(port).getPortCaption(), caption);
    }
}

// One operation on a port made from a few received keys, then what the port sends under one
// key and what a test operation answers.
struct SpecialCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    // Set in the order listed, before the change runs. Each row gives a ModemName, because the
    // port's kind decides how several of the operations behave.
    std::vector<std::pair<const char*, const char*>> received;
    std::function<void(IFaxHost::PORT_PARAM&)> change;  // may be empty
    const char* key;                                    // sent under "M0_" + key
    // An empty string means that the key is sent with an empty value; the word "absent" means that
    // it is not sent at all.
    const char* sent;
    std::function<bool(IFaxHost::PORT_PARAM&)> test;  // may be empty
    // Ignored when test is empty.
    bool answer;
};

// Several rows work as pairs. A high rate is 57600 on ORVX34 but 19200 on CONEXANT, where 57600
// does not count as high: the text must equal the high rate of the port's own kind, not merely
// reach it. The unset rows fix the defaults: empty RingsBeforeAnswer reads as auto answer, empty
// CIDType as DTMF. For the NAT type, number 4 leaves "stun" in place, which reads as 3, while the
// unknown word "Static" reads as 0 but is still sent as received.
const SpecialCase kSpecialCases[] = {
    {"RecvFileModeIsFixed",
     {{"ModemName", "CONEXANT"}},
     [](auto& p) { p.setRecvFileMode("0600"); },
     "FAXNumber",
     "",
     [](auto& p) { return p.getRecvFileMode() == "0"; },
     true},
    {"DialRotaryOn",
     {{"ModemName", "CONEXANT"}},
     [](auto& p) { p.setDialRotary(true); },
     "DialRotary",
     "extern",
     [](auto& p) { return p.isDialRotary(); },
     true},
    {"AnswerRotaryOff",
     {{"ModemName", "CONEXANT"}, {"AnswerRotary", "extern"}},
     [](auto& p) { p.setAnswerRotary(false); },
     "AnswerRotary",
     "",
     [](auto& p) { return p.isAnswerRotary(); },
     false},
    {"ServiceDataOnFirstFaxPort",
     {{"ModemName", "CONEXANT"}, {"ModemPort", "fport0"}},
     [](auto& p) { p.setAnswerServiceData(true); },
     "AnswerServiceData",
     "yes",
     [](auto& p) { return p.isAnswerServiceData(); },
     true},
    {"ServiceDataOnSecondFaxPort",
     {{"ModemName", "CONEXANT"}, {"ModemPort", "fport1"}},
     [](auto& p) { p.setAnswerServiceData(true); },
     "AnswerServiceData",
     "no",
     nullptr,
     false},
    {"ServiceDataReadOnlyOnFirstPort",
     {{"ModemName", "CONEXANT"}, {"ModemPort", "fport1"}, {"AnswerServiceData", "yes"}},
     nullptr,
     "AnswerServiceData",
     "yes",
     [](auto& p) { return p.isAnswerServiceData(); },
     false},
    {"HighRateOrvx34",
     {{"ModemName", "ORVX34"}},
     [](auto& p) { p.setModemRateHigh(true); },
     "ModemRate",
     "57600",
     [](auto& p) { return p.isModemRateHigh(); },
     true},
    {"LowRateOrvx34",
     {{"ModemName", "ORVX34"}},
     [](auto& p) { p.setModemRateHigh(false); },
     "ModemRate",
     "19200",
     [](auto& p) { return p.isModemRateHigh(); },
     false},
    {"HighRateConexant",
     {{"ModemName", "CONEXANT"}},
     [](auto& p) { p.setModemRateHigh(true); },
     "ModemRate",
     "19200",
     [](auto& p) { return p.isModemRateHigh(); },
     true},
    {"LowRateConexant",
     {{"ModemName", "CONEXANT"}},
     [](auto& p) { p.setModemRateHigh(false); },
     "ModemRate",
     "9600",
     nullptr,
     false},
    {"OrvxRateOnConexantIsNotHigh",
     {{"ModemName", "CONEXANT"}, {"ModemRate", "57600"}},
     nullptr,
     "ModemRate",
     "57600",
     [](auto& p) { return p.isModemRateHigh(); },
     false},
    {"ModemDown",
     {{"ModemName", "CONEXANT"}},
     [](auto& p) { p.setModemReady(false); },
     "ModemReadyState",
     "D",
     [](auto& p) { return p.isModemReady(); },
     false},
    {"ModemReady",
     {{"ModemName", "T38"}},
     [](auto& p) { p.setModemReady(true); },
     "ModemReadyState",
     "R",
     [](auto& p) { return p.isModemReady(); },
     true},
    {"AutoAnswerOn",
     {{"ModemName", "CONEXANT"}},
     [](auto& p) { p.setAutoAnswer(true); },
     "RingsBeforeAnswer",
     "2",
     [](auto& p) { return p.isAutoAnswer(); },
     true},
    {"AutoAnswerOff",
     {{"ModemName", "CONEXANT"}},
     [](auto& p) { p.setAutoAnswer(false); },
     "RingsBeforeAnswer",
     "0",
     [](auto& p) { return p.isAutoAnswer(); },
     false},
    {"UnsetRingsAnswer",
     {{"ModemName", "CONEXANT"}},
     nullptr,
     "RingsBeforeAnswer",
     "",
     [](auto& p) { return p.isAutoAnswer(); },
     true},
    {"PasswordCheckOn",
     {{"ModemName", "T38"}},
     [](auto& p) { p.setQualifyPWD(true); },
     "QualifyPWD",
     "custom/passctrls",
     [](auto& p) { return p.isQualifyPWD(); },
     true},
    {"PasswordCheckOff",
     {{"ModemName", "T38"}, {"QualifyPWD", "custom/passctrls"}},
     [](auto& p) { p.setQualifyPWD(false); },
     "QualifyPWD",
     "",
     [](auto& p) { return p.isQualifyPWD(); },
     false},
    {"VoiceModeOn",
     {{"ModemName", "CONEXANT"}},
     [](auto& p) { p.setAnswerVoiceMode(true); },
     "AnswerVoiceMode",
     "0x0004",
     [](auto& p) { return p.isAnswerVoiceMode(); },
     true},
    {"VoiceModeOff",
     {{"ModemName", "CONEXANT"}},
     [](auto& p) { p.setAnswerVoiceMode(false); },
     "AnswerVoiceMode",
     "0x0000",
     [](auto& p) { return p.isAnswerVoiceMode(); },
     false},
    {"PulseDialOnModem",
     {{"ModemName", "CONEXANT"}, {"ModemToneCmd", "T"}},
     [](auto& p) { p.setToneDial(false); },
     "ModemToneCmd",
     "",
     [](auto& p) { return p.isToneDial(); },
     false},
    // An IP port always dials by tone and keeps whatever ModemToneCmd holds.
    {"ToneDialOnIpPort",
     {{"ModemName", "T38"}, {"ModemToneCmd", "P"}},
     [](auto& p) { p.setToneDial(false); },
     "ModemToneCmd",
     "absent",
     [](auto& p) { return p.isToneDial(); },
     true},
    {"TonePrefixPulse",
     {{"ModemName", "CONEXANT"}},
     [](auto& p) { p.setTonePrefix(1); },
     "ModemTonePrefix",
     "P",
     [](auto& p) { return p.isTonePrefix(); },
     true},
    {"TonePrefixTone",
     {{"ModemName", "CONEXANT"}, {"ModemTonePrefix", "P"}},
     [](auto& p) { p.setTonePrefix(5); },
     "ModemTonePrefix",
     "T",
     [](auto& p) { return p.isTonePrefix(); },
     false},
    {"CallerIdDtmf",
     {{"ModemName", "CONEXANTV3"}},
     [](auto& p) { p.setCIDTypeDTMF(true); },
     "CIDType",
     "DTMF",
     [](auto& p) { return p.isCIDTypeDTMF(); },
     true},
    {"CallerIdFsk",
     {{"ModemName", "ORVX34"}, {"CIDType", "DTMF"}},
     [](auto& p) { p.setCIDTypeDTMF(false); },
     "CIDType",
     "FSK",
     [](auto& p) { return p.isCIDTypeDTMF(); },
     false},
    {"UnsetCallerIdIsDtmf",
     {{"ModemName", "ORVX34"}},
     nullptr,
     "CIDType",
     "",
     [](auto& p) { return p.isCIDTypeDTMF(); },
     true},
    {"NatStatic",
     {{"ModemName", "T38"}},
     [](auto& p) { p.setModemNatType(1); },
     "ModemNatType",
     "static",
     [](auto& p) { return p.getModemNatType() == 1; },
     true},
    {"NatUpnp",
     {{"ModemName", "T38"}},
     [](auto& p) { p.setModemNatType(2); },
     "ModemNatType",
     "upnp",
     [](auto& p) { return p.getModemNatType() == 2; },
     true},
    {"NatDirect",
     {{"ModemName", "T38"}, {"ModemNatType", "stun"}},
     [](auto& p) { p.setModemNatType(0); },
     "ModemNatType",
     "direct",
     [](auto& p) { return p.getModemNatType() == 0; },
     true},
    {"NatUnknownNumberKeepsText",
     {{"ModemName", "T38"}, {"ModemNatType", "stun"}},
     [](auto& p) { p.setModemNatType(4); },
     "ModemNatType",
     "stun",
     [](auto& p) { return p.getModemNatType() == 3; },
     true},
    {"NatUnknownWord",
     {{"ModemName", "T38"}, {"ModemNatType", "Static"}},
     nullptr,
     "ModemNatType",
     "Static",
     [](auto& p) { return p.getModemNatType() == 0; },
     true},
};

class PortSpecial : public testing::TestWithParam<SpecialCase> {};

// Each row goes through the same steps: received keys, parseTables, the change, the text that is
// sent, then the query. A setter is thus checked both by what goes out and by what its getter
// reads back.
TEST_P(PortSpecial, StoresAndReadsItsWords) {
    const SpecialCase& c = GetParam();
    // Declared before the port, which is given its address, so that it is destroyed after it.
    ConfigAccount account(10402, kAllPlugins);
    // The tone prefix rows need this function; without it setTonePrefix leaves the key as it was,
    // as the last test shows.
    account.functions = {IFaxConnectConfig::FUNCTION_TONE_PREFIX};
    CPortConfigData010401 port("M0", &account);
    for (const auto& [key, value] : c.received)
        port.setKey(key, value);
    port.parseTables();
    // Calling an empty std::function throws, so rows that only read received keys skip this step.
    if (c.change)
        c.change(port);
    // The prefix repeats the id the port was built with. The fallback tells a missing key from an
    // empty one: ToneDialOnIpPort receives "P" for ModemToneCmd and still expects "absent".
    EXPECT_EQ(fax::test::sentKeys(port).value(std::string("M0_") + c.key).value_or("absent"),
              c.sent);
    if (c.test) {
        EXPECT_EQ(c.test(port), c.answer);
    }
}

// Uses the row's name instead of its index in the test name. These tests run under
// Cases/PortSpecial, so a filter of PortSpecial.* selects only the plain test below.
INSTANTIATE_TEST_SUITE_P(Cases, PortSpecial, testing::ValuesIn(kSpecialCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks that setters and getters do nothing useful on a port that lacks the feature, even when
// the matching keys were received.
TEST(PortSpecial, ToneDialWordsNeedTheirPortKindOrGate) {
    struct Case {
        const char* name;
        const char* modemName;
        // Whether the account lists FUNCTION_TONE_PREFIX.
        bool gate;
    };
    // The caller-id type only on ports of kinds 4 and 8, the tone prefix only on modem ports of
    // appliances that pass the gate.
    const Case cases[] = {{"IpPort", "T38", true},
                          {"ModemWithoutGate", "CONEXANT", false},
                          {"PlainModem", "CONEXANT", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigAccount account(10402, kAllPlugins);
        if (c.gate)
            account.functions = {IFaxConnectConfig::FUNCTION_TONE_PREFIX};
        CPortConfigData010401 port("M0", &account);
        port.setKey("ModemName", c.modemName);
        // Both keys start with the opposite of what the setters below ask for, so a setter that is
        // ignored can be told from one that worked.
        port.setKey("ModemTonePrefix", "P");
        port.setKey("CIDType", "DTMF");
        IFaxHost::PORT_PARAM& p = port;
        p.setTonePrefix(0);
        p.setCIDTypeDTMF(false);
        // True for PlainModem alone: IpPort has the gate but the wrong kind, ModemWithoutGate the
        // right kind but no gate.
        const bool modemWithGate = c.gate && std::string(c.modemName) != "T38";
        EXPECT_EQ(p.hasTonePrefix(), modemWithGate);
        // False in all three rows for different reasons: PlainModem now holds "T", while the other
        // two lack the feature, whatever the key says.
        EXPECT_EQ(p.isTonePrefix(), false);
        // None of the three names gives kind 4 or 8, so the received "DTMF" must not count.
        EXPECT_FALSE(p.isCIDTypeDTMF());
        port.parseTables();
        const auto sent = fax::test::sentKeys(port);
        // What an IP port sends for the tone prefix is left unchecked.
        if (std::string(c.modemName) != "T38") {
            // With the gate, setTonePrefix(0) turns "P" into "T"; without it the received "P" goes
            // out untouched.
            EXPECT_EQ(sent.value("M0_ModemTonePrefix"), modemWithGate ? "T" : "P");
        }
        // Unlike the tone prefix, a caller-id type the port cannot use is dropped from what is
        // sent, although it was received.
        EXPECT_EQ(sent.count("M0_CIDType"), 0);
    }
}

}  // namespace
