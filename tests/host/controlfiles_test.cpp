// Control files of appliances from server version 010401 on: each line becomes its record and
// is written back the same, and the records go out only where the appliance's plug-ins allow.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/faxapputils.h"
#include "host/config/serverconfigdata010401.h"
#include "tests/host/configaccount.h"

namespace {

using fax::test::ConfigAccount;
using fax::test::kAllPlugins;
using fax::test::sentKeys;

// Settings loaded with lines of control files, as an appliance with every plug-in sends them.
class Loaded {
public:
    // The settings receive the address of the account, so the account member has to be declared
    // before the settings: members are built in order of declaration and destroyed in reverse.
    explicit Loaded(int plugins = kAllPlugins) : account(10402, plugins), settings("g", &account) {}

    // Stores the text under file_N, without parsing it yet. N comes from one counter shared by all
    // files, so keys stay unique but a file's numbers may start above 0: four destctrls lines
    // followed by a recvctrls line give destctrls_0 to destctrls_3, then recvctrls_4. Returning
    // the object allows chained calls.
    Loaded& line(const std::string& file, const std::string& text) {
        EXPECT_TRUE(settings.setKey(file + "_" + std::to_string(m_next++), text)) << file;
        return *this;
    }
    // Call this after the last line, since records appear in the tables only once parseTables has
    // run. The returned reference is the settings member itself, so it lives as long as this
    // object and changes made through it show up in sent.
    IFaxHost::GLOBAL_PARAM& parsed() {
        EXPECT_TRUE(settings.parseTables());
        return settings;
    }
    // The lines of the file as a save sends them, without the end mark.
    std::vector<std::string> sent(const std::string& file) {
        // Asks for g_file_0, g_file_1 and so on until a key is absent or its value is empty. The
        // empty value is the end mark, so anything numbered after it would not be seen. Numbers in
        // a save start at 0 for each file, whatever numbers the lines were loaded under.
        const auto keys = sentKeys(settings);
        std::vector<std::string> lines;
        for (int i = 0;; ++i) {
            const auto value = keys.value("g_" + file + "_" + std::to_string(i));
            // The test for a missing value has to come first, because the second half dereferences
            // it.
            if (!value || value->empty())
                return lines;
            lines.push_back(*value);
        }
    }

    // Public because a test changes the plug-in mask after the settings have been built.
    ConfigAccount account;
    CServerConfigData010401 settings;

private:
    // Never goes back, not even when a test resets the settings and loads lines again.
    int m_next = 0;
};

// One case in which reading and writing cancel out, so a single text serves as both input and
// expected output.
struct RoundTrip {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters and
    // digits, as googletest requires.
    const char* name;
    const char* file;
    const char* lines;  // one or more, separated by LF
};

// A row belongs here only if its text is already in the form that a save writes. A send rule
// therefore ends its schedule in a bare Al, a receive rule carries hours as in Al0800-2400, and
// the end of the day is 2400. Lines that come back changed go into kParsed below.
const RoundTrip kRoundTrips[] = {
    // An appliance with IP routing lists its built-in groups first.
    {"PortGroups", "ModemGroup", "pbx:M.*\nip:x.*\nsales:M[01]\nfront:x0"},
    {"PasswordLine", "passctrls", "8001:Op3n-Sesame"},
    {"CallerNumber", "recvctrls", "13800138000:cidnumber:1001"},
    {"CallerName", "recvctrls", "ACME Trading:cidname:1002"},
    {"StationId", "recvctrls", "+86 10 6552 1234:csid:1003"},
    {"Reject", "recvctrls", "4008001234:reject:"},
    {"NumberPassword", "destctrls", "number-passwd:8001:s3cret"},
    {"NumberPort", "destctrls", "number-port:8002:M1"},
    {"NumberUsers", "destctrls", "number-user:8003:1001,1002"},
    {"NumberAllBut", "destctrls", "number-user:8004:ALL EXCEPT 1001,1002"},
    {"UserPortAllBut", "destctrls", "user-port:ALL EXCEPT 3:M0"},
    {"UserPort", "destctrls", "user-port:1005:x0"},
    {"Forwarding", "Recv2Send", "M0:8005:1001"},
    {"IpRoute", "IPPPRoute", "010:192.168.1.20:5060"},
    {"Printer", "PrinterURI", "hp4250:ipp:http:192.168.1.50:631/printers/hp"},
    {"SendPrint", "printctrls", "send-print:done|failed:ALL:Al:hp4250"},
    {"ReceivePrintWeekdays", "printctrls",
     "recv-print:recv|disp:1001,1002:MoTuWeThFr0800-1800:hp4250"},
    {"ReceivePrintAllBut", "printctrls", "recv-print:recv:ALL EXCEPT 1003:Al0800-2400:lobby"},
    {"SendPrintEveryState", "printctrls",
     "send-print:done|failed|rejected|blocked|requeued|removed|killed|timedout:1001:Al:hp"},
    {"SpeedDial", "ScanSendSDNumber", "scans:9,,01062551234*:Head office:3rd floor"},
    {"SpeedDialWithoutText", "ScanSendSDNumber", "scans:8007"},
    {"EventSyslog", "EventOutput", "syslog:192.168.1.9"},
    {"LdapUser", "AuthLDAPCustom", "user:uid:cn:"},
    {"LdapRole", "AuthLDAPCustom", "role:memberOf:cn=faxadmin:2"},
    {"FtpStore", "StoreURI", "archive:ftp:192.168.1.8:21:fax:pw:/store/in"},
    {"SendStore", "StoreCtrl", "send-store:done:ALL:Al:archive"},
    {"ReceiveStoreWeekend", "StoreCtrl", "recv-store:recv:1001:SaSu0000-2400:archive"},
    {"Mfp", "MFPDevice", "SN12345:pin:scanner:pw0rd"},
    {"RejectAtNight", "RecvRejectPortTime", "M0:MoTuWeThFrSaSu2200-0600"},
    {"SendControlSaturday", "SendControlNumberTime", "0085:Sa0000-2400"},
};

class ControlLineRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(ControlLineRoundTrip, ParsedThenFormattedGivesTheSameLine) {
    const RoundTrip& c = GetParam();
    // Built anew for each row, so no record or line number carries over between cases.
    Loaded loaded;
    std::vector<std::string> lines;
    // Most rows give one line, but PortGroups gives four, which have to be loaded separately
    // because each is a control line of its own.
    CFaxAppUtils::convertStringToList(c.lines, '\n', &lines);
    for (const std::string& line : lines)
        loaded.line(c.file, line);
    loaded.parsed();
    // Compares whole lists, so a lost, added or reordered line fails as well as a changed one.
    EXPECT_EQ(loaded.sent(c.file), lines);
}

// The lambda names each test after its row instead of its index, so a failure points straight to
// the line concerned.
INSTANTIATE_TEST_SUITE_P(Lines, ControlLineRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// A line and what it becomes: the record checked, and the lines written back.
struct Parsed {
    const char* name;
    const char* file;
    // A std::string rather than a plain pointer, because one row builds its line by appending 40
    // repeated letters.
    std::string line;
    // Runs on the tables after parsing and before anything is written. A failed ASSERT inside it
    // leaves just this function, so the comparison of the written lines still takes place.
    std::function<void(IFaxHost::GLOBAL_PARAM&)> check;
    // Stays empty where the line is not accepted and a save must therefore hold nothing for the
    // file.
    std::vector<std::string> written;
};

// Formats the time of day alone, which keeps the date part out of the comparison. Five characters
// and the terminator fit the buffer: 8 hours and 0 minutes give "08:00".
std::string hhmm(const COleDateTime& t) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", t.GetHour(), t.GetMinute());
    return text;
}

// Holds lines that are rejected or come back altered, and lines whose separate fields need a look.
// A round trip alone would miss a field stored in the wrong member if the writer made the same
// mistake.
const Parsed kParsed[] = {
    {"UserPortAllBut",
     "destctrls",
     "user-port:ALL EXCEPT 3:M0",
     [](auto& s) {
         ASSERT_EQ(s.userPortRules.size(), 1u);
         // For user-port the users are the first field, so ALL EXCEPT is taken off the key and
         // kept as the flag; the writer puts it back in front.
         EXPECT_EQ(s.userPortRules[0]->key, "3");
         EXPECT_EQ(s.userPortRules[0]->value, "M0");
         EXPECT_EQ(s.userPortRules[0]->allExcept, 1);
     },
     {"user-port:ALL EXCEPT 3:M0"}},
    {"NumberUserAllBut",
     "destctrls",
     "number-user:8004:ALL EXCEPT 1001,1002",
     [](auto& s) {
         ASSERT_EQ(s.numberUserRules.size(), 1u);
         EXPECT_EQ(s.numberUserRules[0]->key, "8004");
         // For number-user the users are the second field, so here the prefix comes off the value
         // while the key stays the plain number.
         EXPECT_EQ(s.numberUserRules[0]->value, "1001,1002");
         EXPECT_EQ(s.numberUserRules[0]->allExcept, 1);
     },
     {"number-user:8004:ALL EXCEPT 1001,1002"}},
    {"NumberPortNeverNegated",
     "destctrls",
     "number-port:ALL EXCEPT 8:M0",
     [](auto& s) {
         ASSERT_EQ(s.numberPortRules.size(), 1u);
         // The first field of number-port is a number and not a list of users, so the prefix stays
         // part of the key and the flag remains 0.
         EXPECT_EQ(s.numberPortRules[0]->key, "ALL EXCEPT 8");
         EXPECT_EQ(s.numberPortRules[0]->allExcept, 0);
     },
     {"number-port:ALL EXCEPT 8:M0"}},
    {"UnknownDestKind",
     "destctrls",
     "number-fax:8001:M0",
     [](auto& s) { EXPECT_TRUE(s.numberPortRules.empty() && s.numberUserRules.empty()); },
     {}},
    {"RecvKindWithoutCase",
     "recvctrls",
     "13800138000:CIDNumber:1001",
     [](auto& s) {
         // The kind is matched without regard to case, but the writer uses its own lower-case
         // spelling, so CIDNumber comes back as cidnumber.
         ASSERT_EQ(s.recvCidNumberRules.size(), 1u);
         EXPECT_EQ(s.recvCidNumberRules[0]->value, "1001");
     },
     {"13800138000:cidnumber:1001"}},
    {"RecvLineTooShort",
     "recvctrls",
     "13800138000:cidnumber",
     [](auto& s) { EXPECT_TRUE(s.recvCidNumberRules.empty()); },
     {}},
    {"SendPrintRule",
     "printctrls",
     "send-print:done|failed:ALL:Al:hp4250",
     [](auto& s) {
         ASSERT_EQ(s.plugins.sendPrintRules.size(), 1u);
         const auto& r = *s.plugins.sendPrintRules[0];
         // States are bits joined by OR: done and failed together give 3. The receive rule further
         // down also gives 3, there for recv and disp, so a value has meaning only along with its
         // direction.
         EXPECT_EQ(r.states, 3);
         EXPECT_EQ(r.allUsers, 1);
         EXPECT_EQ(r.target, "hp4250");
     },
     {"send-print:done|failed:ALL:Al:hp4250"}},
    {"SendPrintWithFourFields",
     "printctrls",
     "send-print:done|failed:ALL:hp4250",
     [](auto& s) { EXPECT_TRUE(s.plugins.sendPrintRules.empty()); },
     {}},
    {"PrintRuleOfOtherKind",
     "printctrls",
     "send-store:done:ALL:Al:hp4250",
     [](auto& s) { EXPECT_TRUE(s.plugins.sendPrintRules.empty()); },
     {}},
    // A send rule is written for every day, whatever its line said.
    {"SendPrintSchedule",
     "printctrls",
     "send-print:done:1001,1002:Mo0800-1200:hp4250",
     [](auto& s) {
         ASSERT_EQ(s.plugins.sendPrintRules.size(), 1u);
         // The user field is split at the comma into numbers and joined again on writing, while
         // the Mo0800-1200 part is replaced by Al.
         EXPECT_EQ(s.plugins.sendPrintRules[0]->users, (std::vector<int>{1001, 1002}));
     },
     {"send-print:done:1001,1002:Al:hp4250"}},
    {"ReceiveRuleWindow",
     "printctrls",
     "recv-print:recv|disp:ALL:MoTuWeThFr0800-1800:hp4250",
     [](auto& s) {
         ASSERT_EQ(s.plugins.recvPrintRules.size(), 1u);
         const auto& r = *s.plugins.recvPrintRules[0];
         EXPECT_EQ(r.states, 3);
         // Monday is the lowest bit, so Monday to Friday fill the five lowest bits: 1 + 2 + 4 + 8
         // + 16 = 31, or 0x1f. Naming days leaves everyDay at 0.
         EXPECT_EQ(r.days, 0x1f);
         EXPECT_EQ(r.everyDay, 0);
         EXPECT_EQ(hhmm(r.startTime), "08:00");
         EXPECT_EQ(hhmm(r.endTime), "18:00");
     },
     {"recv-print:recv|disp:ALL:MoTuWeThFr0800-1800:hp4250"}},
    {"ReceiveRuleWholeDay",
     "StoreCtrl",
     "recv-store:disp:ALL:Al0000-0000:archive",
     [](auto& s) {
         ASSERT_EQ(s.plugins.recvStoreRules.size(), 1u);
         const auto& r = *s.plugins.recvStoreRules[0];
         EXPECT_EQ(r.everyDay, 1);
         EXPECT_EQ(hhmm(r.startTime), "00:00");
         // An end of 0000 is kept as 00:00 but written as 2400, since midnight at the end of a
         // window means the end of the day. The start keeps 0000, which turns Al0000-0000 into
         // Al0000-2400.
         EXPECT_EQ(hhmm(r.endTime), "00:00");
     },
     {"recv-store:disp:ALL:Al0000-2400:archive"}},
    // Times that are not four digits, or no time of day, count as 00:00.
    {"ReceiveRuleOddWindow",
     "printctrls",
     "recv-print:recv:ALL:Tu830-2599:hp",
     [](auto& s) { ASSERT_EQ(s.plugins.recvPrintRules.size(), 1u); },
     {"recv-print:recv:ALL:Tu0000-2400:hp"}},
    {"SwitchDropsAl",
     "RecvRejectPortTime",
     "M1:Al0800-2400",
     [](auto& s) {
         ASSERT_EQ(s.switchTimes.recvRejectTimes.size(), 1u);
         // The switch tables have no everyDay flag set from Al: no day bit is set either, so the
         // line comes back with its hours and no day names.
         EXPECT_EQ(s.switchTimes.recvRejectTimes[0]->days, 0);
         EXPECT_EQ(s.switchTimes.recvRejectTimes[0]->value, "M1");
     },
     {"M1:0800-2400"}},
    {"SwitchWithThreeFields",
     "SendControlNumberTime",
     "0085:Sa:0000-2400",
     [](auto& s) { EXPECT_TRUE(s.switchTimes.sendControlTimes.empty()); },
     {}},
    {"LdapQuoted",
     "AuthLDAPCustom",
     "\"drole:departmentNumber:ou:3\"",
     [](auto& s) {
         // The quotes around the whole line are gone before the fields are split; otherwise kind
         // would start with a quote and third would end with one.
         ASSERT_EQ(s.plugins.ldapMappings.size(), 1u);
         EXPECT_EQ(s.plugins.ldapMappings[0]->kind, "drole");
         EXPECT_EQ(s.plugins.ldapMappings[0]->third, "3");
     },
     {"drole:departmentNumber:ou:3"}},
    {"LdapThreeFields",
     "AuthLDAPCustom",
     "user:uid:cn",
     [](auto& s) { EXPECT_TRUE(s.plugins.ldapMappings.empty()); },
     {}},
    {"EventFieldCut",
     "EventOutput",
     "snmptrap:" + std::string(40, 'h'),
     [](auto& s) {
         ASSERT_EQ(s.plugins.eventOutputs.size(), 1u);
         // The address keeps its first 31 characters of 40 and the rest is dropped without
         // rejecting the line, so the save holds the short form too.
         EXPECT_EQ(s.plugins.eventOutputs[0]->outputAddress, std::string(31, 'h'));
     },
     {"snmptrap:" + std::string(31, 'h')}},
    {"PrinterFieldsSwapped",
     "PrinterURI",
     "lobby:lpd:raw:10.0.0.7:\"queue=fax\"",
     [](auto& s) {
         ASSERT_EQ(s.plugins.printers.size(), 1u);
         const auto& p = *s.plugins.printers[0];
         // The fields are not stored in the order their names suggest: the fourth field is the
         // address and the third is the protocol. The last field loses its quotes.
         EXPECT_EQ(p.address, "10.0.0.7");
         EXPECT_EQ(p.protocol, "raw");
         EXPECT_EQ(p.options, "queue=fax");
     },
     {"lobby:lpd:raw:10.0.0.7:queue=fax"}},
    // Too few fields still give a record, with empty texts.
    {"PrinterTooShort",
     "PrinterURI",
     "lobby:lpd:raw:10.0.0.7",
     [](auto& s) {
         ASSERT_EQ(s.plugins.printers.size(), 1u);
         // This record is written as four colons, that is, five empty fields. Unlike most short
         // lines, it leaves an entry in the table.
         EXPECT_EQ(s.plugins.printers[0]->name, "");
     },
     {"::::"}},
    {"StoreQuoted",
     "StoreURI",
     "\"nas:smb:\"//10.0.0.5/fax\"",
     [](auto& s) {
         ASSERT_EQ(s.plugins.stores.size(), 1u);
         // The quotes sit at the start of the line, before the address and at the end. All three
         // disappear, and the slashes of the address stay.
         EXPECT_EQ(s.plugins.stores[0]->address, "//10.0.0.5/fax");
     },
     {"nas:smb://10.0.0.5/fax"}},
    {"ForwardingExtraFieldsDropped",
     "Recv2Send",
     "M0:8005:1001:extra",
     [](auto& s) {
         ASSERT_EQ(s.recv2SendRules.size(), 1u);
         // The value keeps the second and third fields joined by their colon, 8005:1001; the
         // fourth field is lost on writing.
         EXPECT_EQ(s.recv2SendRules[0]->value, "8005:1001");
     },
     {"M0:8005:1001"}},
    {"SpeedDialOneField",
     "ScanSendSDNumber",
     "scans",
     [](auto& s) { EXPECT_TRUE(s.plugins.scanSpeedDials.empty()); },
     {}},
    {"BuiltInGroupsAreNotGroups",
     "ModemGroup",
     "pbx:M.*",
     [](auto& s) { EXPECT_TRUE(s.modemGroups.empty()); },
     {"pbx:M.*", "ip:x.*"}},
    {"GroupNamedIp",
     "ModemGroup",
     "IP:x1",
     [](auto& s) {
         ASSERT_EQ(s.modemGroups.size(), 1u);
         // Reading keeps the upper-case name as an ordinary group, yet the save holds just the two
         // built-in lines. Those are written without any record behind them, as the case before
         // shows.
         EXPECT_EQ(s.modemGroups[0]->name, "IP");
     },
     {"pbx:M.*", "ip:x.*"}},
};

class ControlLineParsed : public testing::TestWithParam<Parsed> {};

TEST_P(ControlLineParsed, GivesItsRecordAndItsLines) {
    const Parsed& c = GetParam();
    Loaded loaded;
    // Loading, parsing and checking happen in this one chain, and the lines are written
    // afterwards, so the check sees the records as the parser left them.
    c.check(loaded.line(c.file, c.line).parsed());
    EXPECT_EQ(loaded.sent(c.file), c.written);
}

INSTANTIATE_TEST_SUITE_P(Lines, ControlLineParsed, testing::ValuesIn(kParsed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ControlFiles, RulesAreWrittenInTableOrder) {
    Loaded loaded;
    // Within each file the lines are loaded in exactly the reverse of the expected order, so a
    // writer that merely kept the order of arrival would fail.
    loaded.line("destctrls", "number-user:8003:1001")
        .line("destctrls", "user-port:1005:x0")
        .line("destctrls", "number-port:8002:M1")
        .line("destctrls", "number-passwd:8001:pw")
        .line("recvctrls", "1:reject:")
        .line("recvctrls", "2:csid:1")
        .line("recvctrls", "3:cidname:1")
        .line("recvctrls", "4:cidnumber:1")
        .line("printctrls", "recv-print:recv:ALL:Al0000-2400:a")
        .line("printctrls", "send-print:done:ALL:Al:b")
        .parsed();
    // The kind decides the order, not the number in the key: passwords 8001, ports 8002, user
    // ports 1005, then users 8003.
    EXPECT_EQ(loaded.sent("destctrls"),
              (std::vector<std::string>{"number-passwd:8001:pw", "number-port:8002:M1",
                                        "user-port:1005:x0", "number-user:8003:1001"}));
    EXPECT_EQ(loaded.sent("recvctrls"),
              (std::vector<std::string>{"4:cidnumber:1", "3:cidname:1", "2:csid:1", "1:reject:"}));
    EXPECT_EQ(loaded.sent("printctrls"),
              (std::vector<std::string>{"send-print:done:ALL:Al:b",
                                        "recv-print:recv:ALL:Al0000-2400:a"}));
}

TEST(ControlFiles, RecordsOfPluginsTheApplianceLacksAreNotWritten) {
    // Received from an appliance with every plug-in; written back for one that reports none.
    Loaded loaded;
    loaded.line("ModemGroup", "pbx:M.*")
        .line("ModemGroup", "sales:M0")
        .line("destctrls", "number-passwd:8001:pw")
        .line("destctrls", "number-port:8002:M1")
        .line("recvctrls", "4008001234:reject:")
        .line("recvctrls", "13800138000:cidnumber:1001")
        .line("PrinterURI", "hp:ipp:http:10.0.0.2:x")
        .line("IPPPRoute", "010:10.0.0.3")
        .parsed();
    // Changed through the account that the settings point to, ahead of the reset and the second
    // load, so that the saves checked below all come after it.
    loaded.account.plugins = 0;
    loaded.settings.reset(true);  // keeps the mask; the lines are gone, not the writing rules
    // The reset has deleted the records and the stored lines, so they are loaded again; otherwise
    // an empty result below would prove nothing about the plug-ins.
    loaded.line("ModemGroup", "sales:M0")
        .line("destctrls", "number-passwd:8001:pw")
        .line("destctrls", "number-port:8002:M1")
        .line("recvctrls", "4008001234:reject:")
        .line("recvctrls", "13800138000:cidnumber:1001")
        .line("PrinterURI", "hp:ipp:http:10.0.0.2:x")
        .parsed();
    // The built-in pbx and ip lines disappear too, leaving the ordinary group as the first line.
    EXPECT_EQ(loaded.sent("ModemGroup"), std::vector<std::string>{"sales:M0"});
    // Within one file some kinds go and others stay: number-passwd is left out here and reject
    // below, while number-port and cidnumber are still sent.
    EXPECT_EQ(loaded.sent("destctrls"), std::vector<std::string>{"number-port:8002:M1"});
    EXPECT_EQ(loaded.sent("recvctrls"), std::vector<std::string>{"13800138000:cidnumber:1001"});
    EXPECT_TRUE(loaded.sent("PrinterURI").empty());
}

TEST(ControlFiles, ClientChangesToTheTablesAreWritten) {
    Loaded loaded;
    // The reference reaches the live tables, so the edits below are saved without another parse,
    // which could bring back records from the stored lines.
    IFaxHost::GLOBAL_PARAM& s = loaded.line("destctrls", "number-port:8002:M1").parsed();
    // Must come from new and must not be deleted here: once in the table, it is deleted by the
    // configuration data.
    auto* rule = new IFaxHost::CTRLS_PARAM;
    rule->key = "1001,1002";
    rule->value = "x1";
    rule->allExcept = 1;
    s.userPortRules.push_back(rule);
    // The table holds plain pointers, so clearing it frees no record. Deleting without clearing
    // would leave a dangling pointer for the configuration data to delete a second time.
    delete s.numberPortRules[0];
    s.numberPortRules.clear();
    auto* stop = new IFaxHost::RecvSendSwitchTime_CONFIG_PARAM;
    stop->value = "M0";
    // Bit 0 is Monday and bit 6 is Sunday: 1 + 64 = 65, or 0x41, which is written as MoSu.
    stop->days = 0x41;
    // Just the time is written, as 1230; the date is arbitrary. The end time is left at its
    // initial 00:00, which comes out as 2400.
    stop->startTime = COleDateTime(2000, 1, 1, 12, 30, 0);
    s.switchTimes.recvRejectTimes.push_back(stop);
    EXPECT_EQ(loaded.sent("destctrls"),
              std::vector<std::string>{"user-port:ALL EXCEPT 1001,1002:x1"});
    EXPECT_EQ(loaded.sent("RecvRejectPortTime"), std::vector<std::string>{"M0:MoSu1230-2400"});
}

TEST(ControlFiles, LdapMappingsAreReplacedOnParseAndClearedWithTheirLines) {
    Loaded loaded;
    IFaxHost::GLOBAL_PARAM& s = loaded.line("AuthLDAPCustom", "user:uid:cn:").parsed();
    ASSERT_EQ(s.plugins.ldapMappings.size(), 1u);
    // Parsing again does not double the table.
    loaded.settings.parseTables();
    ASSERT_EQ(s.plugins.ldapMappings.size(), 1u);

    // Removes the stored lines together with the records. Were the lines kept, the parse that
    // follows would fill the table again.
    s.clearAuthLDAPCustom();
    EXPECT_TRUE(s.plugins.ldapMappings.empty());
    loaded.settings.parseTables();
    EXPECT_TRUE(s.plugins.ldapMappings.empty());

    // The third field stays unset, which accounts for the closing colon in group:memberOf:cn:
    // below.
    auto* mapping = new IFaxHost::AUTHLDAPCUSTOM_PLUGIN_CONFIG_PARAM;
    mapping->kind = "group";
    mapping->first = "memberOf";
    mapping->second = "cn";
    s.addAuthLDAPCustom(mapping);
    // A null mapping is ignored, so the table still holds one entry and the writer meets no null
    // pointer.
    s.addAuthLDAPCustom(nullptr);
    ASSERT_EQ(s.plugins.ldapMappings.size(), 1u);
    EXPECT_EQ(loaded.sent("AuthLDAPCustom"), std::vector<std::string>{"group:memberOf:cn:"});
}

}  // namespace
