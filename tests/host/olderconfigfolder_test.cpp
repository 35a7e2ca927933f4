// The configuration folder of appliances before 010401 against the scripted appliance's file
// tree: the exact transfers of a load and a save, the clock, the restart question, and the
// refusals that write nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "host/config/olderkeys.h"
#include "host/config/serverconfigfactory.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/configfolderfixture.h"

namespace {

namespace fs = std::filesystem;
namespace older = fax::config::older;
using fax::test::ConfigFolderTest;
using fax::test::readFile;
using fax::test::writeFile;

using fax::test::text;

// The local copies that a refused save must leave as they were. The list includes names that the
// appliance in these tests does not offer, so that a file written by mistake would be noticed too.
const char* const kLocalFiles[] = {"config",       "fax.conf",     "hfaxd.conf", "config.ttyS0",
                                   "config.ttyS1", "config.ttyM0", "passctrls",  "printctrls",
                                   "recvctrls",    "destctrls"};

// Puts a complete set of settings files on the scripted appliance and reads back both what arrived
// there and which commands were sent. Tests call START_OR_SKIP first, then putFiles(), then load
// and save through older.
class OlderConfigFolder : public ConfigFolderTest {
protected:
    // The directories of this test's accounts: every one ends in the appliance's port.
    void TearDown() override {
        // Without the folder object there is no local directory to ask for, and nothing has been
        // copied.
        if (!older)
            return;
        const std::string tail = "_" + std::to_string(appliance.port());
        // With an error code the file operations report failure without throwing, so a directory
        // that cannot be listed or removed does not fail the test during its clean-up.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(local().parent_path().parent_path(), ec))
            if (entry.path().filename().string().ends_with(tail))
                fs::remove_all(entry.path(), ec);
    }

    // The account's directory for the local copies.
    fs::path local() const { return older->localDirectory(); }

    // Every key of the file with its default, ETHIP and ControlPort naming the appliance.
    std::string keyFile(int file) const {
        // Built like the key files of the appliance: the row's separator, and quotes where the row
        // asks for them. A key left out here would be appended by the save and make an unchanged
        // save look like a change.
        const char sep = older::kSeparators[file];
        std::string data = "# kept\n";
        for (const auto& k : older::kGlobalKeys) {
            if (k.file != file)
                continue;
            std::string value = k.value;
            // The address and the port in the settings have to match the account in use. With the
            // table's defaults, a restart after some other change could look like a move of the
            // appliance to a new address.
            if (std::string(k.key) == "ETHIP")
                value = "127.0.0.1";
            if (std::string(k.key) == "ControlPort")
                value = std::to_string(appliance.port());
            data += std::string(k.key) + sep + (k.quoted ? "\"" + value + "\"" : value) + "\n";
        }
        return data;
    }

    // Every key of a CONEXANT port with its default, the fax number 8001.
    static std::string portFile() {
        std::string data;
        for (const auto& k : older::kPortKeys) {
            // The lowest bit of types stands for CONEXANT ports. Keys of other types are left out,
            // as a save does not write them for this port.
            if ((k.types & 1) == 0)
                continue;
            const std::string value = std::string(k.key) == "FAXNumber" ? "8001" : k.value;
            data += std::string(k.key) + ":" + (k.quoted ? "\"" + value + "\"" : value) + "\n";
        }
        return data;
    }

    // The appliance's files: complete key files, one port, rule files.
    void putFiles(bool withHfaxd) {
        // The files go straight into the appliance's directory without a transfer, so they leave
        // no trace in the recorded commands.
        put("config", keyFile(older::CONFIG));
        put("fax.conf", keyFile(older::FAX_CONF));
        if (withHfaxd)
            put("hfaxd.conf", keyFile(older::HFAXD_CONF));
        // This name has the prefix of the port files but no port behind it. The load has to ignore
        // it in the listing and take config.ttyS0 alone as a port.
        put("config.tty", "ModemName:\"CONEXANT\"\n");
        put("config.ttyS0", portFile());
        put("recvctrls", "1234:cidnumber:alice\n");
        put("destctrls", "number-port:8002:M0\n");
    }
    // The root of the scripted appliance is a local directory, so what a command calls
    // /custom/config is the file custom/config below it.
    void put(const std::string& name, const std::string& data) {
        writeFile(appliance.root() / "custom" / name, data);
    }
    std::string onAppliance(const std::string& name) const {
        return readFile(appliance.root() / "custom" / name);
    }

    // The transfers and site commands sent, in order.
    std::vector<std::string> transfers() const {
        // Logon details such as PASV, PWD and QUIT are dropped, so a test can compare the order of
        // the transfers without repeating each session.
        std::vector<std::string> out;
        for (const std::string& c : allCommands())
            if (c.starts_with("RETR ") || c.starts_with("STOR ") || c.starts_with("LIST ") ||
                c.starts_with("SITE "))
                out.push_back(c);
        return out;
    }
    // The first five characters are "STOR " with its blank; what remains is the path, as in
    // /custom/config. Like transfers(), the list covers the whole test, not just the last save.
    std::vector<std::string> stored() const {
        std::vector<std::string> out;
        for (const std::string& c : transfers())
            if (c.starts_with("STOR "))
                out.push_back(c.substr(5));
        return out;
    }
};

using Commands = std::vector<std::string>;

// A server of this version has no hfaxd.conf to offer. The test follows a full load command by
// command, and then checks that neither the load nor the save touches a copy of that file lying in
// the local directory.
TEST_F(OlderConfigFolder, ServerOf010300IsLoadedWithoutHfaxdConf) {
    START_OR_SKIP(R"({"time": "2026.12.17 9:05:03"})", 10300, "", 0x240);
    putFiles(false);
    // Left by another server: its tables must not show up here.
    writeFile(local() / "hfaxd.conf",
              "MFPDevice:\"SN1:local:u:p\"\nAuthLDAPCustom:\"user:a:b:\"\n");

    IFaxHost::GLOBAL_PARAM* settings = nullptr;
    ASSERT_TRUE(older->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 0, "", &settings))
        << FaxErrorHelper::getErrorMessage();
    // The caller gets a pointer to the folder's own data, not a copy. Changes made through it are
    // what the next save() writes.
    ASSERT_EQ(settings, &older->data());
    // Each transfer in a logon of its own.
    const auto fetch = [](const std::string& file) {
        // The four commands of one download, from opening the data connection to leaving. A
        // session that stayed open for a second file would not match.
        return Commands{"PASV", "RETR /custom/" + file, "PWD", "QUIT"};
    };
    // The order is that of the load: the key files first, then the clock, the listing that reveals
    // the ports, the files of those ports, and the rule files last.
    EXPECT_EQ(sessions(), (std::vector<Commands>{fetch("config"),
                                                 fetch("fax.conf"),
                                                 {"SITE TIME", "QUIT"},
                                                 {"FileFmt %f", "PASV", "LIST /custom", "QUIT"},
                                                 fetch("config.ttyS0"),
                                                 fetch("recvctrls"),
                                                 fetch("destctrls")}));
    // "config.tty" alone names no port.
    ASSERT_EQ(settings->ports.size(), 1u);
    EXPECT_EQ(settings->ports[0]->getFaxNumber(), "8001");
    EXPECT_EQ(settings->ports[0]->getPortCaption(), text(fax::strid::PHONE_PORT_NAME) + "1");
    // The reply 2026.12.17 9:05:03 is split into a date and a time. The hour and the day need no
    // leading zeros.
    EXPECT_EQ(settings->getServerDate().GetYear(), 2026);
    EXPECT_EQ(settings->getServerTime().GetMinute(), 5);
    ASSERT_EQ(settings->recvCidNumberRules.size(), 1u);
    ASSERT_EQ(settings->numberPortRules.size(), 1u);
    EXPECT_TRUE(settings->plugins.mfpDevices.empty());
    EXPECT_TRUE(settings->plugins.ldapMappings.empty());

    // Saved unchanged: no hfaxd.conf is written or sent for it either.
    const std::string leftover = readFile(local() / "hfaxd.conf");
    // Even without a change the two rule files and config are sent. The other key files and the
    // port files go out only when something in them changed.
    ASSERT_TRUE(older->save()) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(stored(), (Commands{"/custom/destctrls", "/custom/recvctrls", "/custom/config"}));
    EXPECT_EQ(readFile(local() / "hfaxd.conf"), leftover);
    EXPECT_TRUE(shell.messages().empty());

    // The raw key lines belong to the newer generation.
    std::vector<std::string> lines;
    // Refused by this folder itself: the message names the lowest version that supports the
    // operation.
    EXPECT_FALSE(older->getConfigParam(lines));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "not support\nserver version must >= 010401");
}

// The account has three plug-ins, so all four rule files and several tables take part. What is
// sent differs from a save without plug-ins, yet every file compared below has to arrive as it
// was.
TEST_F(OlderConfigFolder, UnchangedSaveSendsTheRuleFilesAndConfigOnly) {
    START_OR_SKIP(R"({})", 10400, "", 0x1 | 0x10 | 0x100);
    putFiles(true);
    put("passctrls", "8001:1234\n");
    // Only the window from 00:00 to 00:00 ends "2400".
    const std::string printRules =
        "recv-print:recv:ALL:Al0000-2400:lp0\nrecv-print:disp:ALL:Sa2200-0000:lp1\n";
    put("printctrls", printRules);
    // Taken before the load. The settings are compared with this text after the save has removed
    // and appended table lines.
    const std::string config = onAppliance("config");
    ASSERT_NE(older->load(), nullptr) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(transfers(),
              (Commands{"RETR /custom/config", "RETR /custom/fax.conf", "RETR /custom/hfaxd.conf",
                        "SITE TIME", "LIST /custom", "RETR /custom/config.ttyS0",
                        "RETR /custom/passctrls", "RETR /custom/printctrls",
                        "RETR /custom/recvctrls", "RETR /custom/destctrls"}));
    // The list of commands keeps growing during the test. Its length at this point marks where the
    // commands of the save begin.
    const std::size_t before = transfers().size();
    ASSERT_TRUE(older->save()) << FaxErrorHelper::getErrorMessage();
    const Commands all = transfers();
    const Commands sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // config goes out three times with these plug-ins, against once in the tests without any. The
    // sends follow one another at the very end, after all the rule files.
    EXPECT_EQ(sent,
              (Commands{"STOR /custom/destctrls", "STOR /custom/recvctrls",
                        "STOR /custom/passctrls", "STOR /custom/printctrls", "STOR /custom/config",
                        "STOR /custom/config", "STOR /custom/config"}));
    EXPECT_TRUE(shell.messages().empty());
    // The files came back as they went.
    EXPECT_EQ(onAppliance("config"), config);
    EXPECT_EQ(onAppliance("printctrls"), printRules);
    EXPECT_EQ(onAppliance("passctrls"), "8001:1234\n");
}

// One change to the settings and everything that should follow from it: the files sent before and
// after the rule files, the message shown, and the restarts. answer is what the user is made to
// reply, and reboots counts the restart commands expected.
struct ChangeCase {
    const char* name;
    void (*change)(IFaxHost::GLOBAL_PARAM&);
    Commands keyFiles;   // sent before the rule files
    Commands portFiles;  // sent after them
    unsigned message;
    int answer;
    int reboots;
    const char* host = "127.0.0.1";  // of the account afterwards
};

class OlderConfigChange : public OlderConfigFolder,
                          public testing::WithParamInterface<ChangeCase> {};

// Each case makes one change after a load and compares the whole list of stored files, so a file
// sent without need fails the test like one that was forgotten.
TEST_P(OlderConfigChange, SendsTheChangedFilesAndAsksAsTheKeysNeed) {
    const ChangeCase& c = GetParam();
    START_OR_SKIP(R"({})", 10400);
    putFiles(true);
    IFaxHost::GLOBAL_PARAM* settings = older->load();
    ASSERT_NE(settings, nullptr) << FaxErrorHelper::getErrorMessage();
    c.change(*settings);
    // The reply has to be in place before save(), because the question is asked while that call is
    // running.
    shell.scriptMessage(c.answer);
    ASSERT_TRUE(older->save()) << FaxErrorHelper::getErrorMessage();
    // Key files come first, then the two rule files, then port files, and config once more at the
    // end. When config itself changed, as in the AreaCode case, it therefore appears twice.
    Commands expected = c.keyFiles;
    expected.insert(expected.end(), {"/custom/destctrls", "/custom/recvctrls"});
    expected.insert(expected.end(), c.portFiles.begin(), c.portFiles.end());
    expected.push_back("/custom/config");
    EXPECT_EQ(stored(), expected);
    ASSERT_EQ(shell.messages().size(), 1u);
    // There is exactly one message: the notice that settings changed when no restart is needed, or
    // the question when one is. A save never shows both here.
    EXPECT_EQ(shell.messages()[0].text, text(c.message));
    EXPECT_EQ(countOf("SITE REBOOT SERVER"), c.reboots);
    // The account is touched only when the appliance moved and the restart was accepted. A single
    // change of address must be recorded once, and in the other cases not at all.
    EXPECT_EQ(account->account().host, c.host);
    EXPECT_EQ(account->accountChanges, std::string(c.host) == "127.0.0.1" ? 0 : 1);
}

// The pairs to compare are the host name answered with no and yes, where just the restart differs,
// and the host name against the address, where the account follows. Answering no still leaves the
// files sent.
const ChangeCase kChanges[] = {
    {"Language",
     [](IFaxHost::GLOBAL_PARAM& s) { s.setLang("en_US"); },
     {"/custom/fax.conf"},
     {},
     fax::strid::SERVER_SETTINGS_CHANGED,
     IDOK,
     0},
    {"HostNameAnsweredNo",
     [](IFaxHost::GLOBAL_PARAM& s) { s.setHostName("fax2"); },
     {"/custom/fax.conf"},
     {},
     fax::strid::RESTART_QUESTION,
     IDNO,
     0},
    // The appliance keeps its address: the account stays where it is.
    {"HostNameAnsweredYes",
     [](IFaxHost::GLOBAL_PARAM& s) { s.setHostName("fax2"); },
     {"/custom/fax.conf"},
     {},
     fax::strid::RESTART_QUESTION,
     IDYES,
     1},
    // The ports take the area code from the global settings.
    {"AreaCode",
     [](IFaxHost::GLOBAL_PARAM& s) { s.setAreaCode("010"); },
     {"/custom/config"},
     {"/custom/config.ttyS0"},
     fax::strid::RESTART_QUESTION,
     IDNO,
     0},
    {"PortOnly",
     [](IFaxHost::GLOBAL_PARAM& s) { s.ports[0]->setFaxNumber("8009"); },
     {},
     {"/custom/config.ttyS0"},
     fax::strid::RESTART_QUESTION,
     IDNO,
     0},
    // A new address: the account follows the appliance to it.
    {"AddressAnsweredYes",
     [](IFaxHost::GLOBAL_PARAM& s) { s.setEthIP("localhost"); },
     {"/custom/fax.conf"},
     {},
     fax::strid::RESTART_QUESTION,
     IDYES,
     1,
     "localhost"},
};
INSTANTIATE_TEST_SUITE_P(Cases, OlderConfigChange, testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Marks the clock changed to 2027-01-02 10:30:00: the next save sets the appliance's clock.
void setClock(IFaxHost::GLOBAL_PARAM& settings) {
    // The date is taken from the first value and the time of day from the second. The day
    // 2000-01-01 in the second is only a filler and does not reach the command.
    settings.setServerDate(COleDateTime(2027, 1, 2, 0, 0, 0));
    settings.setServerTime(COleDateTime(2000, 1, 1, 10, 30, 0));
    // Without this mark the save would leave the appliance's clock alone, whatever date and time
    // the settings hold.
    settings.setTimeChanged(1);
}

TEST_F(OlderConfigFolder, ClockIsSetAfterATimeChange) {
    START_OR_SKIP(R"({"time": "2026.12.17 9:05:03"})", 10400);
    putFiles(true);
    IFaxHost::GLOBAL_PARAM* settings = older->load();
    ASSERT_NE(settings, nullptr) << FaxErrorHelper::getErrorMessage();
    setClock(*settings);
    ASSERT_TRUE(older->save()) << FaxErrorHelper::getErrorMessage();
    // The clock is set as the last step, after the files. The numbers are sent without leading
    // zeros: 2027-01-02 10:30:00 becomes 2027 1 2 10 30 0.
    EXPECT_EQ(transfers().back(), "SITE TIME 2027 1 2 10 30 0");
    EXPECT_TRUE(shell.messages().empty());  // no key changed

    // Read back on the next load.
    settings = older->load();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getServerDate().GetYear(), 2027);
    EXPECT_EQ(settings->getServerTime().GetHour(), 10);
}

// An appliance that rejects the clock makes the whole save fail. The message starts with the
// general text and goes on with what the appliance replied.
TEST_F(OlderConfigFolder, RefusedClockFailsTheSaveWithTheReply) {
    START_OR_SKIP(R"({"refuse_time": true})", 10400);
    putFiles(true);
    IFaxHost::GLOBAL_PARAM* settings = older->load();
    ASSERT_NE(settings, nullptr) << FaxErrorHelper::getErrorMessage();
    setClock(*settings);
    EXPECT_FALSE(older->save());
    // rfind() with position 0 can match at the very start alone, so this checks for a beginning;
    // the reply behind it is looked for separately.
    EXPECT_EQ(
        FaxErrorHelper::getErrorMessage().rfind(text(fax::strid::SERVER_TIME_NOT_SET) + "\n", 0),
        0u)
        << FaxErrorHelper::getErrorMessage();
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find("bad time"), std::string::npos);
}

// The check of all values, those of the ports included, comes before the first write. One bad
// value therefore holds back the good changes made with it, locally as well as on the appliance.
TEST_F(OlderConfigFolder, ValueThatWouldLeaveItsLineWritesNothing) {
    START_OR_SKIP(R"({})", 10400);
    putFiles(true);
    struct Case {
        const char* name;
        void (*change)(IFaxHost::GLOBAL_PARAM&);
        unsigned error;
        const char* detail;
    };
    // The first value would end the MAILFROM line and start a HOSTNAME line of its own. The second
    // sits in a port file, so the message names that file before the key.
    const Case cases[] = {
        {"LineFeed", [](IFaxHost::GLOBAL_PARAM& s) { s.setMailFrom("a@b\nHOSTNAME=\"x\""); },
         fax::strid::LINE_BREAK_IN_SETTING, "MAILFROM"},
        {"QuoteInPortFile",
         [](IFaxHost::GLOBAL_PARAM& s) { s.ports[0]->setLocalIdentifier("x\" y"); },
         fax::strid::QUOTE_IN_SETTING, "config.ttyS0:LocalIdentifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading again replaces the bad value of the case before, which would otherwise be
        // refused first and hide the one under test.
        IFaxHost::GLOBAL_PARAM* settings = older->load();
        ASSERT_NE(settings, nullptr) << FaxErrorHelper::getErrorMessage();
        ASSERT_EQ(settings->ports.size(), 1u);
        std::vector<std::string> before;
        for (const char* name : kLocalFiles)
            before.push_back(readFile(local() / name));
        // Counted after the load, which makes connections of its own. An equal number after the
        // save means that it did not even log on.
        const int connections = appliance.connectionCount();
        settings->setLang("en_US");  // a change that would be written
        c.change(*settings);
        EXPECT_FALSE(older->save());
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(c.error) + "\n" + c.detail);
        EXPECT_EQ(appliance.connectionCount(), connections);
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(readFile(local() / kLocalFiles[i]), before[i]) << kLocalFiles[i];
    }
}

// The folder's save changes the rules it holds and leaves other lines where they are: comments,
// kinds it does not know, and rules that belong to an absent plug-in. Writing a rule file afresh,
// as saveDestRules() does for a new file, would lose them.
TEST_F(OlderConfigFolder, RuleFilesKeepTheLinesTheSaveDoesNotHold) {
    // Without the secure-fax plug-in the password and reject rules are not the folder's.
    START_OR_SKIP(R"({})", 10400);
    putFiles(true);
    put("destctrls", "# routes\nnumber-passwd:8001:pw\nnumber-port:8002:M0\nfuture:x:y\n");
    put("recvctrls", "555:reject:any\n1234:cidnumber:alice\n# end\n");
    IFaxHost::GLOBAL_PARAM* settings = older->load();
    ASSERT_NE(settings, nullptr) << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(settings->numberPortRules.size(), 1u);
    // Changed in place through the loaded rule, so the number of rules stays the same and the new
    // line takes the position of the old one.
    settings->numberPortRules[0]->value = "M1";
    ASSERT_TRUE(older->save()) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(stored(), (Commands{"/custom/destctrls", "/custom/recvctrls", "/custom/config"}));
    // M0 became M1 on the third line and nothing else moved. The receive rules were not changed at
    // all, yet their file was sent and came back identical.
    EXPECT_EQ(onAppliance("destctrls"),
              "# routes\nnumber-passwd:8001:pw\nnumber-port:8002:M1\nfuture:x:y\n");
    EXPECT_EQ(onAppliance("recvctrls"), "555:reject:any\n1234:cidnumber:alice\n# end\n");
}

// Follows backslashes through the whole path: set, escaped into the local file, sent, loaded again
// and compared. Both a key of config and one of a port file are covered.
TEST_F(OlderConfigFolder, BackslashesReachTheApplianceAndReadBack) {
    START_OR_SKIP(R"({})", 10400);
    putFiles(true);
    IFaxHost::GLOBAL_PARAM* settings = older->load();
    ASSERT_NE(settings, nullptr) << FaxErrorHelper::getErrorMessage();
    settings->setSendRoute("C:\\new\\");
    settings->ports[0]->setLocalIdentifier("\\\\fax\\101");
    ASSERT_TRUE(older->save()) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(stored(), (Commands{"/custom/config", "/custom/destctrls", "/custom/recvctrls",
                                  "/custom/config.ttyS0", "/custom/config"}));
    EXPECT_NE(onAppliance("config").find("\nSendRoute:\"C:\\\\new\\\\\"\n"), std::string::npos);
    EXPECT_NE(onAppliance("config.ttyS0").find("\nLocalIdentifier:\"\\\\\\\\fax\\\\101\"\n"),
              std::string::npos);

    // Loaded again, the values are as they were set, and an unchanged save sends no key or
    // port file.
    settings = older->load();
    ASSERT_NE(settings, nullptr) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(settings->getSendRoute(), "C:\\new\\");
    EXPECT_EQ(settings->ports[0]->getLocalIdentifier(), "\\\\fax\\101");
    // Files and messages are counted from here, because the first save has already added some of
    // both.
    const std::size_t before = stored().size();
    const std::size_t messages = shell.messages().size();
    ASSERT_TRUE(older->save()) << FaxErrorHelper::getErrorMessage();
    const Commands all = stored();
    EXPECT_EQ(Commands(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              (Commands{"/custom/destctrls", "/custom/recvctrls", "/custom/config"}));
    EXPECT_EQ(shell.messages().size(), messages);
}

// A save rewrites the local copies made by the load. If one of them cannot be read, the lines it
// held would be lost, so the save has to stop before it sends anything.
TEST_F(OlderConfigFolder, UnreadableLocalCopyRefusesTheSave) {
    START_OR_SKIP(R"({})", 10400);
    putFiles(true);
    const struct {
        const char* name;
        const char* file;
        std::string data;  // empty: the copy is removed
    } cases[] = {
        {"ConfigMissing", "config", ""},
        {"ConfigLargerThanAnySettingsFile", "config", std::string((4 << 20) + 1, '#')},
        {"RuleFileMissing", "destctrls", ""},
    };
    const std::string config = onAppliance("config");
    const std::string destctrls = onAppliance("destctrls");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The load restores the copy that the case before removed or overwrote, so each case has
        // one damaged file.
        IFaxHost::GLOBAL_PARAM* settings = older->load();
        ASSERT_NE(settings, nullptr) << FaxErrorHelper::getErrorMessage();
        settings->setAreaCode("010");  // a change that would be written
        const fs::path copy = local() / c.file;
        if (c.data.empty())
            fs::remove(copy);
        else
            writeFile(copy, c.data);
        const int connections = appliance.connectionCount();
        EXPECT_FALSE(older->save());
        // The message gives the full local path of the copy, not the name of the file on the
        // appliance.
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
                  fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {copy.string()}));
        EXPECT_EQ(appliance.connectionCount(), connections);
        // The rule file case matters here: config is intact and has a change waiting, yet it must
        // not be sent ahead of the failure.
        EXPECT_EQ(onAppliance("config"), config);
        EXPECT_EQ(onAppliance("destctrls"), destctrls);
    }
}

// Two appliances on one host, told apart by their port. Loading the second must not overwrite the
// copies of the first, or saving the first would send it the settings of the other.
TEST_F(OlderConfigFolder, EachServerKeepsItsOwnCopies) {
    START_OR_SKIP(R"({})", 10400);
    putFiles(true);
    // A second appliance, with settings of its own.
    faxtest::ScriptedAppliance otherAppliance;
    // start() returns an empty text on success and the reason otherwise, which the assertion then
    // prints.
    ASSERT_EQ(otherAppliance.start(R"({"srvver": "010400", "accounts": {"admin": )"
                                   R"({"password": "secret", "rights": ",8-11,"}}, "config": {}})"),
              "");
    // The second appliance starts with the same files. Then config gets an extra first line and
    // destctrls a different rule, so a mix-up would show in either of them.
    for (const char* name : {"config", "fax.conf", "hfaxd.conf", "config.ttyS0", "recvctrls"})
        writeFile(otherAppliance.root() / "custom" / name, onAppliance(name));
    writeFile(otherAppliance.root() / "custom" / "config",
              "# the other appliance\n" + onAppliance("config"));
    writeFile(otherAppliance.root() / "custom" / "destctrls", "number-port:9999:M9\n");
    fax::test::ConfigAccount otherAccount(10400, fax::test::kNoPlugins, "127.0.0.1",
                                          otherAppliance.port());
    otherAccount.functions.insert(IFaxConnectConfig::FUNCTION_HFAXD_SETTINGS);
    // The connection, the newer folder and the older one refer to each other in this order, so
    // each is declared before the object that uses it and outlives it.
    CServerConnection otherConnection(&shell, &otherAccount);
    otherConnection.setTimeouts(5000, 5000);
    CServerConfigFolder010401 otherNewer(nullptr, &otherConnection);
    CServerConfigFolder010400 other(nullptr, &otherConnection, &otherNewer);

    const std::string config = onAppliance("config");
    const std::string destctrls = onAppliance("destctrls");
    // The order is essential: the first appliance is loaded, then the second, and only then is the
    // first saved. With a shared directory the second load would have replaced its copies by now.
    ASSERT_NE(older->load(), nullptr) << FaxErrorHelper::getErrorMessage();
    ASSERT_NE(other.load(), nullptr) << FaxErrorHelper::getErrorMessage();
    EXPECT_NE(other.localDirectory(), older->localDirectory());
    // Saved after the other appliance was loaded: this appliance gets its own files back.
    ASSERT_TRUE(older->save()) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(stored(), (Commands{"/custom/destctrls", "/custom/recvctrls", "/custom/config"}));
    EXPECT_EQ(onAppliance("config"), config);
    EXPECT_EQ(onAppliance("destctrls"), destctrls);
    // TearDown() looks for directories ending in the port of the fixture's appliance. This one
    // ends in another port and has to be removed here.
    fs::remove_all(other.localDirectory());
}

// File names come from the appliance's listing and are used to build local paths. A name with a
// slash or ".." could lead out of the account's directory, so the load fails on it and does not
// skip it.
TEST_F(OlderConfigFolder, ListedNamesMustBePlainFileNames) {
    // The first argument is placed into the appliance's script as text. It closes the object it
    // began and adds the listing as a further entry, which replaces the real content of /custom.
    START_OR_SKIP(R"({}, "listings": {"/custom": "config.tty\nconfig.tty/../../escape\n"})", 10400);
    putFiles(true);
    EXPECT_EQ(older->load(), nullptr);
    EXPECT_EQ(
        FaxErrorHelper::getErrorMessage(),
        fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {"config.tty/../../escape"}));
    // The name must not reach the appliance either: the refusal comes before the download, not
    // after it.
    for (const std::string& c : transfers())
        EXPECT_EQ(c.find("escape"), std::string::npos) << c;
    // The path that the name would have led to: two levels up from its place among the account's
    // files.
    EXPECT_FALSE(fs::exists(local().parent_path().parent_path() / "escape"));
}

TEST_F(OlderConfigFolder, MissingFileFailsTheLoadWithTheTransferError) {
    START_OR_SKIP(R"({})", 10400);
    putFiles(true);
    // The file is taken away after the set was put in place. destctrls is the last one a load
    // fetches, so everything before it succeeds and the load must still fail as a whole.
    fs::remove(appliance.root() / "custom" / "destctrls");
    EXPECT_EQ(older->load(), nullptr);
    // The message has to begin with the text that names the file. What follows depends on the
    // reply to the transfer and is left open.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind(
                  fax::platform::formatString(fax::strid::SERVER_CONFIG_ACCESS_FAILED,
                                              {"/custom/destctrls"}),
                  0),
              0u)
        << FaxErrorHelper::getErrorMessage();
}

// Callers use the factory and not this folder. For a server of this version it has to pass the
// action on and return the data of the older folder.
TEST_F(OlderConfigFolder, FactoryHandsOlderServersToThisFolder) {
    START_OR_SKIP(R"({})", 10400);
    putFiles(true);
    CServerConfigFactory factory(nullptr, connection.get());
    IFaxHost::GLOBAL_PARAM* settings = nullptr;
    ASSERT_TRUE(factory.handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 0, "", &settings))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(settings, &factory.getOlderFolder()->data());
    // The settings come by file transfer alone, and config is fetched once: the request was not
    // tried in the newer way first or carried out twice.
    EXPECT_EQ(countOf("SITE CONFIG"), 0);
    EXPECT_EQ(countOf("RETR /custom/config"), 1);
}

// The action is the same as for the settings but with 7 as its argument, and no settings pointer
// is needed. No key files are put on the appliance, so this path has to work without a load.
TEST_F(OlderConfigFolder, SharedAddressBookMovesAsWithTheNewerGeneration) {
    START_OR_SKIP(R"({})", 10400);
    const fs::path person = CFaxAppUtils::getLocalPersonDir("");
    fs::create_directories(person);
    writeFile(person / "FaxDialCommon.fad", "local book");
    ASSERT_TRUE(older->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 7, "", nullptr))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(onAppliance("FaxDialCommon.fad"), "local book");
}

// The source is joined from version, server and file with hyphens. If one of them is blank the
// caller's text is left as it was, so a value set beforehand survives.
TEST_F(OlderConfigFolder, UpdateSourceNeedsAllThreeTexts) {
    START_OR_SKIP(R"({})", 10400);
    std::string source = "unchanged";
    // UPDATEFILE holds a single space here, not an empty text: blanks alone count as missing.
    put("fax.conf", "UPDATEVERSION=\"3.1\"\nUPDATEFTP=\"ftp.example.com\"\nUPDATEFILE=\" \"\n");
    older->readUpdateSource(source);
    EXPECT_EQ(source, "unchanged");
    put("fax.conf", "UPDATEVERSION=\"3.1\"\nUPDATEFTP=\"ftp.example.com\"\nUPDATEFILE=\"c.exe\"\n");
    // The file was changed after the first call, so the result also shows that each call fetches
    // fax.conf again and needs no load before it.
    older->readUpdateSource(source);
    EXPECT_EQ(source, "3.1-ftp.example.com-c.exe");
}

}  // namespace
