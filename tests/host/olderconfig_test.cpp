// The settings objects of appliances before 010401 on their local files, without a server: key
// files rewritten line by line, port files by the port's type, the rule files and the table
// lines of config and hfaxd.conf read and written back.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "host/config/olderkeys.h"
#include "host/config/portconfigdata.h"
#include "host/config/serverconfigdata.h"
#include "platform/resourcechain.h"
#include "platform/textcodec.h"
#include "resources/stringids.h"
#include "tests/host/configaccount.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
namespace older = fax::config::older;
using fax::test::ConfigAccount;
using fax::test::readFile;
using fax::test::writeFile;

// A directory of its own for each test.
class OlderFiles : public testing::Test {
protected:
    // The directory is named after the running test. A value-parameterised test has a name with a
    // slash, such as "RoundTripKeepsTheBytes/passctrls", so the path can be two levels deep, which
    // is why create_directories is used and not create_directory.
    void SetUp() override {
        dir = fs::path(testing::TempDir()) /
              ("olderconfig-" +
               std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // An aborted run can leave files behind. They have to go first, because one test counts
        // the entries of the directory and others start from a file that must not exist yet.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Every key of the file with its default, as a site would write it: comments and an
    // unknown key between them, quoting as the file has it.
    static std::string completeKeyFile(int file) {
        // The file constant indexes the separators: the tests below pass ':' for config and '='
        // for fax.conf, and a line written with the wrong one would not be found as a key.
        const char sep = older::kSeparators[file];
        std::string text = "# settings of the fax service\nUnknownKey" + std::string(1, sep) +
                           "\"kept as it is\"\n";
        // Lines come in the order of the key table, filtered by file. A quoted row such as
        // HOSTNAME with the default fax becomes HOSTNAME="fax"; an unquoted one has the bare value
        // after the separator. Values are written without escaping.
        for (const auto& k : older::kGlobalKeys)
            if (k.file == file)
                text += std::string(k.key) + sep + (k.quoted ? "\"" : "") + k.value +
                        (k.quoted ? "\"" : "") + "\n";
        return text;
    }

    fs::path dir;
};

// One settings file of the parameterised test. The name becomes the suffix of the test's name, and
// file is both the key table's filter and the index of the separator.
struct KeyFileCase {
    const char* name;
    int file;
};

class OlderKeyFile : public OlderFiles, public testing::WithParamInterface<KeyFileCase> {};

// After reset() the object holds the defaults, and the file holds the same defaults, so the load
// changes nothing and the save has no key to replace or append. Any difference in the bytes would
// then come from the rewriting itself.
TEST_P(OlderKeyFile, CompleteFileIsRewrittenByteForByteWithoutChange) {
    const int file = GetParam().file;
    const std::string original = completeKeyFile(file);
    writeFile(path("f"), original);
    CServerConfigData data(nullptr);
    data.reset();
    // The last argument tells how text is stored: true for UTF-8, false for the system code page,
    // as in SystemCodePageFilesKeepTheirBytes. Load and save of one file have to agree on it.
    ASSERT_TRUE(data.loadKeyFile(file, path("f"), older::kSeparators[file], true));
    // Both flags are passed by reference and start as false, so the expectations below prove that
    // the save did not raise them.
    bool changed = false;
    bool restart = false;
    ASSERT_TRUE(
        data.saveKeyFile(file, path("f"), older::kSeparators[file], true, changed, restart));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(restart);
    EXPECT_EQ(readFile(dir / "f"), original);
    // Only the file itself, no scratch file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

const KeyFileCase kKeyFiles[] = {
    {"config", older::CONFIG}, {"faxconf", older::FAX_CONF}, {"hfaxdconf", older::HFAXD_CONF}};
// Names of parameterised tests may hold only letters, digits and underscores and must be unique,
// which is why the cases are called "faxconf" and "hfaxdconf" without the dot.
INSTANTIATE_TEST_SUITE_P(Files, OlderKeyFile, testing::ValuesIn(kKeyFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Two parts: a complete fax.conf in which one key changes and its line alone is replaced where it
// stands, then a sparse config whose missing keys are added behind the lines it already has.
TEST_F(OlderFiles, ChangedKeysAreReplacedInPlaceAndMissingOnesAppended) {
    struct Case {
        const char* name;
        void (*change)(CServerConfigData&);
        std::string line;  // the key's line after the save
        bool restart;
    };
    const Case cases[] = {
        {"Language", [](CServerConfigData& d) { d.setLang("en_US"); }, "LANG=\"en_US\"", false},
        {"HostName", [](CServerConfigData& d) { d.setHostName("fax2"); }, "HOSTNAME=\"fax2\"",
         true},
        {"UnquotedPort", [](CServerConfigData& d) { d.setHttpPort("8080"); }, "HttpPort=8080",
         true},
        {"QuoteEscaped", [](CServerConfigData& d) { d.setMailFrom("a\"b\\"); },
         "MAILFROM=\"a\\\"b\\\\\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = completeKeyFile(older::FAX_CONF);
        writeFile(path("fax.conf"), original);
        // A new object for each case, so that the key changed by the case before cannot show up as
        // a second difference.
        CServerConfigData data(nullptr);
        data.reset();
        data.loadKeyFile(older::FAX_CONF, path("fax.conf"), '=', true);
        c.change(data);
        bool changed = false;
        bool restart = false;
        ASSERT_TRUE(
            data.saveKeyFile(older::FAX_CONF, path("fax.conf"), '=', true, changed, restart));
        EXPECT_TRUE(changed);
        EXPECT_EQ(restart, c.restart);
        // The key is the text before the first '=': LANG="en_US" gives LANG. Comparing with the
        // '=' added keeps a longer key that begins with the same letters from being taken for it.
        const std::string key = c.line.substr(0, c.line.find('='));
        std::string expected;
        // The expected file is the original with one line exchanged, so the comparison also checks
        // that the order, the comment and the unknown key survive.
        std::istringstream lines(original);
        for (std::string line; std::getline(lines, line);)
            expected += (line.starts_with(key + "=") ? c.line : line) + "\n";
        EXPECT_EQ(readFile(dir / "fax.conf"), expected);
    }

    // A key missing from the file goes after the last line, quoted as its row says; blank
    // lines vanish, comments and unknown keys stay.
    writeFile(path("config"), "# head\n\nUnknown:1\r\nCountryCode:\"86\"\n");
    // CountryCode is in the file with the value 86, which is also the default, so whatever changes
    // in this part comes from keys that are missing.
    CServerConfigData data(nullptr);
    data.reset();
    data.loadKeyFile(older::CONFIG, path("config"), ':', true);
    bool changed = false;
    bool restart = false;
    ASSERT_TRUE(data.saveKeyFile(older::CONFIG, path("config"), ':', true, changed, restart));
    EXPECT_TRUE(changed);
    // No existing key changed its value here, so the restart is asked for by keys that were
    // appended: a missing key counts like a changed one.
    EXPECT_TRUE(restart);
    const std::string text = readFile(dir / "config");
    // The line that ended in "\r\n" comes back with "\n" alone. AreaCode is the first missing key
    // to be appended, directly behind the last line of the old file.
    EXPECT_TRUE(text.starts_with("# head\nUnknown:1\nCountryCode:\"86\"\nAreaCode:\"\"\n")) << text;
    EXPECT_NE(text.find("\nIPIgnoreDialRight:yes\n"), std::string::npos);
    EXPECT_NE(text.find("\nScanSendTimer:30\n"), std::string::npos);
    EXPECT_EQ(text.find("HOSTNAME"), std::string::npos);  // a fax.conf key
}

TEST_F(OlderFiles, TableLinesGiveWayOnlyToTheTablesThisSaveAppends) {
    const std::string original =
        "# StoreCtrl lines follow\nPrinterURI:\"p1:ipp:host\"\nStoreURI:\"s:ftp:h\"\n"
        "RecvRejectPortTime:\"M0:Mo0800-1200\"\nCountryCode:\"86\"\n";
    // Printing reported, storage not: the printers and the time switches are appended afresh,
    // the stores stay where they are; the comment that names a table stays too.
    ConfigAccount account(10300, 0x10);
    // The account is what the save consults to decide which tables it would append. The plug-in
    // bits given above stand for printing without storage.
    CServerConfigData data(&account);
    data.reset();
    writeFile(path("config"), original);
    bool changed = false;
    bool restart = false;
    // The object has loaded no printers and no time switches, and none of the append methods is
    // called. The lines are therefore simply gone after saveKeyFile, which shows that removing old
    // table lines and writing new ones are separate steps.
    ASSERT_TRUE(data.saveKeyFile(older::CONFIG, path("config"), ':', true, changed, restart));
    const std::string text = readFile(dir / "config");
    // StoreURI moves up directly below the comment because the PrinterURI line between them was
    // dropped; the order of the remaining lines does not change.
    EXPECT_TRUE(
        text.starts_with("# StoreCtrl lines follow\nStoreURI:\"s:ftp:h\"\n"
                         "CountryCode:\"86\"\n"))
        << text;
    EXPECT_EQ(text.find("PrinterURI"), std::string::npos);
    EXPECT_EQ(text.find("RecvRejectPortTime"), std::string::npos);
}

TEST_F(OlderFiles, QuotedFaxConfValuesReadBackAsTheyWere) {
    // Each pair is a value and its form between the quotes. A backslash is doubled and a quote
    // gets a backslash: a\"b becomes a\\\"b. For a value that ends in a backslash the doubling
    // matters most, since a single one would escape the closing quote.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},   {"a\"b", "a\\\"b"},       {"a\\\"b", "a\\\\\\\"b"},
        {"end\\", "end\\\\"}, {"C:\\new", "C:\\\\new"},  // read back, "\n" would be a line feed
    };
    for (const auto& [value, written] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(CServerConfigData::escapeQuoted(value), written);
        CServerConfigData data(nullptr);
        data.reset();
        data.setMailFrom(value);
        // The file starts empty, so MAILFROM is written as an appended line. Replacement of an
        // existing line with escaping is covered by the QuoteEscaped case above.
        writeFile(path("fax.conf"), "");
        bool changed = false;
        bool restart = false;
        ASSERT_TRUE(
            data.saveKeyFile(older::FAX_CONF, path("fax.conf"), '=', true, changed, restart));
        // The reset clears the value that was set, so what the getter returns next can only have
        // been read from the file.
        data.reset();
        data.loadKeyFile(older::FAX_CONF, path("fax.conf"), '=', true);
        EXPECT_EQ(data.getMailFrom(), value);
    }
}

// checkValues() runs before anything is written and refuses a value that would break the line
// format. On refusal it leaves the message in FaxErrorHelper: the text of the reason, a line feed,
// and the key or file concerned.
TEST_F(OlderFiles, ValuesThatWouldLeaveTheirLineAreRefused) {
    struct Case {
        const char* name;
        void (*change)(CServerConfigData&);
        unsigned error;  // 0: accepted
        const char* detail;
    };
    // In the first case the host name a, line feed, LANG=x would put a LANG line of its own into
    // fax.conf. A quote is refused in config and hfaxd.conf but accepted for fax.conf, where it is
    // escaped on writing.
    const Case cases[] = {
        {"LineFeedInFaxConf", [](CServerConfigData& d) { d.setHostName("a\nLANG=x"); },
         fax::strid::LINE_BREAK_IN_SETTING, "HOSTNAME"},
        {"CarriageReturnInConfig", [](CServerConfigData& d) { d.setSendRoute("a\rb"); },
         fax::strid::LINE_BREAK_IN_SETTING, "SendRoute"},
        {"QuoteInConfig", [](CServerConfigData& d) { d.setSendRoute("a\"b"); },
         fax::strid::QUOTE_IN_SETTING, "SendRoute"},
        {"QuoteInHfaxdConf", [](CServerConfigData& d) { d.setAuthLDAPBase("o=\"x\""); },
         fax::strid::QUOTE_IN_SETTING, "AuthLDAPBase"},
        {"QuoteInFaxConfIsEscaped", [](CServerConfigData& d) { d.setMailFrom("a\"b"); }, 0, ""},
        {"QuoteInPrinterLine",
         [](CServerConfigData& d) {
             // Table entries are checked as well as plain keys: the name p"1 would end the quoted
             // text of its PrinterURI line too early. The message names the key of the table line,
             // not the field.
             auto* p = new IFaxHost::PRINT_PLUGIN_CONFIG_PARAM;
             p->name = "p\"1";
             d.plugins.printers.push_back(p);
         },
         fax::strid::QUOTE_IN_SETTING, "PrinterURI"},
        {"LineFeedInRule",
         [](CServerConfigData& d) {
             // Written out, this key would turn one number-port rule into two lines. For rules the
             // message gives the name of the rule file, destctrls, as there is no key to name.
             auto* r = new IFaxHost::CTRLS_PARAM;
             r->key = "8001\nnumber-port:1";
             d.numberPortRules.push_back(r);
         },
         fax::strid::LINE_BREAK_IN_SETTING, "destctrls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CServerConfigData data(nullptr);
        data.reset();
        c.change(data);
        // An error number of 0 stands for an accepted value, so one expectation serves both kinds
        // of case.
        EXPECT_EQ(data.checkValues(), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
                      fax::platform::loadString(c.error) + "\n" + c.detail);
        }
    }

    // A port object checks its own values. Several port files can hold the same key, so its
    // message puts the file name before the key, as in config.ttyS0:LocalIdentifier.
    CPortConfigData port(nullptr);
    writeFile(path("config.ttyS0"), "ModemName:\"CONEXANT\"\n");
    // The directory is passed with its trailing slash and apart from the file name; the name alone
    // is what the error message shows.
    ASSERT_TRUE(port.load(dir.string() + "/", "config.ttyS0", true));
    port.setLocalIdentifier("x\"y");
    EXPECT_FALSE(port.checkValues());
    EXPECT_EQ(
        FaxErrorHelper::getErrorMessage(),
        fax::platform::loadString(fax::strid::QUOTE_IN_SETTING) + "\nconfig.ttyS0:LocalIdentifier");
}

TEST_F(OlderFiles, EscapesAsTheFileHoldsThemAreNoRefusal) {
    // Escapes the appliance wrote itself read as a line feed and a quote; unchanged, their lines
    // stay as they stand.
    const std::string original = completeKeyFile(older::CONFIG);
    // The 12 characters replaced are SendRoute:"" in full. The new line holds a backslash and an
    // n, not a real line feed, so it is still a single line on disk.
    std::string escaped = original;
    escaped.replace(escaped.find("SendRoute:\"\""), 12, "SendRoute:\"a\\nb\\\"c\"");
    writeFile(path("config"), escaped);
    CServerConfigData data(nullptr);
    data.reset();
    data.loadKeyFile(older::CONFIG, path("config"), ':', true);
    EXPECT_EQ(data.getSendRoute(), "a\nb\"c");
    // The same characters set through a setter would be refused, as the cases above show. Here the
    // value is still the one that was read, so its line will not be rewritten and nothing can
    // break.
    EXPECT_TRUE(data.checkValues()) << FaxErrorHelper::getErrorMessage();
    bool changed = false;
    bool restart = false;
    ASSERT_TRUE(data.saveKeyFile(older::CONFIG, path("config"), ':', true, changed, restart));
    // The comparison is made on the value and not on its spelling: escapes that the save would not
    // write itself do not count as a change.
    EXPECT_FALSE(changed);
    EXPECT_EQ(readFile(dir / "config"), escaped);

    // A key given twice: the second value is kept, and the first line would take it with its
    // line feed. The rewrite refuses and leaves the file as it was.
    const std::string twice = original + "SendRoute:\"x\\ny\"\n";
    writeFile(path("config"), twice);
    // The same object is used again, so the values of the first file have to be cleared before the
    // second is read.
    data.reset();
    data.loadKeyFile(older::CONFIG, path("config"), ':', true);
    // The value equals the last one read, so checkValues() has nothing to object to. The conflict
    // appears only during the rewrite, when the first SendRoute line, which is empty, is compared
    // with the value from the second.
    EXPECT_TRUE(data.checkValues());
    EXPECT_FALSE(data.saveKeyFile(older::CONFIG, path("config"), ':', true, changed, restart));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              fax::platform::loadString(fax::strid::LINE_BREAK_IN_SETTING) + "\nSendRoute");
    EXPECT_EQ(readFile(dir / "config"), twice);
}

// Some operations of the settings object have no key in this generation. Their getters give a
// fixed answer and their setters have no effect; others translate between a number or a flag and
// the text of an older key.
TEST_F(OlderFiles, OperationsThatTheOlderGenerationAnswersItself) {
    CServerConfigData data(nullptr);
    data.reset();
    EXPECT_EQ(data.getKilltime(), 5);
    EXPECT_EQ(data.getMaxDials(), 2);
    EXPECT_EQ(data.getMaxTries(), 3);
    // None of the three setters is kept: the tries remain at 3, the mail format stays empty and
    // POP stays off.
    data.setMaxTries(9);
    data.setMailFmt("html");
    data.setMailPOPEnable(true);
    EXPECT_EQ(data.getMaxTries(), 3);
    EXPECT_EQ(data.getMailFmt(), "");
    EXPECT_FALSE(data.isMailPOPEnable());

    // The one text "errors" answers getNotifyRecvMaster() with 1, while getNotifyFaxMaster() stays
    // 0 and its setter leaves the text as it was. Changing this key goes through setText().
    data.setText("NOTIFY_FAXMASTER", "errors");
    EXPECT_EQ(data.getNotifyRecvMaster(), 1);
    EXPECT_EQ(data.getNotifyFaxMaster(), 0);
    data.setNotifyFaxMaster(3);
    EXPECT_EQ(data.getText("NOTIFY_FAXMASTER"), "errors");
    EXPECT_EQ(data.getNotifySender(), 0);

    // An empty NOTIFY_WEDGED reads as switched on. Switching it off therefore has to write the
    // word "no"; clearing the text would switch it on again.
    EXPECT_TRUE(data.isNotifyWedged());  // empty by default
    data.setNotifyWedged(false);
    EXPECT_EQ(data.getText("NOTIFY_WEDGED"), "no");
    EXPECT_FALSE(data.isNotifyWedged());

    // Defaults of a reset, through the operations.
    EXPECT_EQ(data.getCountryCode(), "86");
    EXPECT_EQ(data.getIPIgnoreNumberTime(), ",,,,,,,,");
    EXPECT_TRUE(data.isIPIgnoreDialRight());
    EXPECT_EQ(data.getAuthLDAPType(), "ADS");
}

TEST_F(OlderFiles, SystemCodePageFilesKeepTheirBytes) {
    // An account without UTF-8: lines are in the system code page on disk.
    ConfigAccount account(10300);
    // This feature flag alone marks the account as one whose files are not UTF-8. The load and
    // save calls below pass false to match it.
    account.features.erase(IFaxConnectConfig::FEATURE_UTF8);
    // Turns the UTF-8 text of this source into the bytes the file would have on such an appliance,
    // so files can be compared byte by byte. ASCII characters are the same in both encodings.
    const auto gbk = [](const std::string& text) {
        return fax::platform::utf8ToCodePage(text, fax::platform::CodePage::Gbk);
    };
    std::string original = completeKeyFile(older::FAX_CONF);
    // HOSTNAME="fax" is 14 characters long. The whole line content is exchanged for one whose
    // value is three Chinese characters, six bytes in GBK.
    original.replace(original.find("HOSTNAME=\"fax\""), 14, gbk("HOSTNAME=\"传真机\""));
    writeFile(path("fax.conf"), original);
    CServerConfigData data(&account);
    data.reset();
    data.loadKeyFile(older::FAX_CONF, path("fax.conf"), '=', false);
    // The object holds UTF-8 whatever the file's encoding is: the conversion takes place while
    // reading and is reversed while writing.
    EXPECT_EQ(data.getHostName(), "传真机");
    bool changed = false;
    bool restart = false;
    ASSERT_TRUE(data.saveKeyFile(older::FAX_CONF, path("fax.conf"), '=', false, changed, restart));
    EXPECT_FALSE(changed);
    EXPECT_EQ(readFile(dir / "fax.conf"), original);

    // A changed value shows the writing direction, which the unchanged save above did not need:
    // the new LANG line must reach the file in GBK.
    data.setLang("中文");
    ASSERT_TRUE(data.saveKeyFile(older::FAX_CONF, path("fax.conf"), '=', false, changed, restart));
    EXPECT_NE(readFile(dir / "fax.conf").find(gbk("LANG=\"中文\"\n")), std::string::npos);
}

// --- port files -----------------------------------------------------------------------------

TEST_F(OlderFiles, PortFilesCarryTheKeysOfTheirType) {
    struct Case {
        const char* name;
        const char* modem;
        std::vector<std::string> written;  // keys that the save appends
        std::vector<std::string> never;    // keys that it never writes
    };
    // Each port type has its own set of keys. CIDType, for example, is written for CONEXANTV3 but
    // for neither of the other two, and ModemNatType is written for T38 alone.
    const Case cases[] = {
        {"T38",
         "T38",
         {"ModemNatType:\"direct\"", "ModemControlPort:5060"},
         {"DialRotary", "CIDType", "InternalDigit"}},
        {"Conexant",
         "CONEXANT",
         {"AnswerRotary:\"extern\"", "InternalDigit:0"},
         {"CIDType", "ModemNatType"}},
        {"ConexantV3",
         "CONEXANTV3",
         {"CIDType:\"FSK\"", "AnswerRotary:\"extern\""},
         {"ModemNatType"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A T38 port's file may hold keys of other types: they are read, and kept unchanged.
        writeFile(path("config.ttyS0"),
                  std::string("ModemName:\"") + c.modem + "\"\nDialRotary:\"\"\n");
        // No account is needed to tell the type: it follows from the ModemName read from the file.
        CPortConfigData port(nullptr);
        ASSERT_TRUE(port.load(dir.string() + "/", "config.ttyS0", true));
        EXPECT_FALSE(port.isDialRotary());
        bool changed = false;
        bool restart = false;
        ASSERT_TRUE(port.save(true, changed, restart));
        // The file held two keys, so the change consists of the keys of this type that were
        // missing and are now appended.
        EXPECT_TRUE(changed);
        const std::string text = readFile(dir / "config.ttyS0");
        EXPECT_TRUE(
            text.starts_with(std::string("ModemName:\"") + c.modem + "\"\nDialRotary:\"\"\n"))
            << text;
        // The line feeds on both sides make this a search for a whole line, so a longer key or
        // value that contains the text does not count.
        for (const std::string& line : c.written)
            EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
        // Only the line that was there already.
        for (const std::string& key : c.never) {
            // Starting at a line feed keeps the search from matching the end of a longer key. The
            // first line of the file has none before it, but that is ModemName, which no case
            // looks for.
            const std::string line = "\n" + key + ":";
            std::size_t count = 0;
            for (std::size_t at = text.find(line); at != std::string::npos;
                 at = text.find(line, at + 1))
                ++count;
            // For T38 the DialRotary line from the input must be there exactly once: kept, though
            // the type does not write it, and not added a second time. The other listed keys must
            // be absent.
            EXPECT_EQ(count, key == "DialRotary" ? 1u : 0u) << key;
        }

        // Saved again without a change: nothing counts, the bytes stay.
        changed = restart = false;
        // A new object reads the file just written. This shows that the first save left a complete
        // file, in which a second one finds no key to append.
        CPortConfigData again(nullptr);
        ASSERT_TRUE(again.load(dir.string() + "/", "config.ttyS0", true));
        ASSERT_TRUE(again.save(true, changed, restart));
        EXPECT_FALSE(changed);
        EXPECT_EQ(readFile(dir / "config.ttyS0"), text);
    }
}

// The getters and setters of a port that do more than copy a text: captions built from the port
// name, a rate switch that sets several keys, and setters whose value is not kept.
TEST_F(OlderFiles, PortOperationsOnTheirKeys) {
    writeFile(path("config.ttyS1"),
              "ModemName:\"CONEXANT\"\nModemPort:\"iport0\"\nModemRate:19200\n");
    CPortConfigData port(nullptr);
    ASSERT_TRUE(port.load(dir.string() + "/", "config.ttyS1", true));
    // The port iport0 is shown as number 1, so the caption counts from one where the name counts
    // from zero.
    EXPECT_EQ(port.getPortCaption(), fax::platform::loadString(fax::strid::IP_PORT_NAME) + "1");
    EXPECT_TRUE(port.isModemRateHigh());
    EXPECT_EQ(port.getRecvFileMode(), "0660");
    // One switch changes three keys together: ModemRate goes from 19200 to 9600, and both query
    // commands get the list that belongs to the lower rate. Setting ModemRate alone would leave
    // the commands behind.
    port.setModemRateHigh(false);
    EXPECT_EQ(port.getText("ModemRate"), "9600");
    EXPECT_EQ(port.getText("Class1RMQueryCmd"), "!24,48,72,96");
    EXPECT_EQ(port.getText("Class1TMQueryCmd"), "!24,48,72,96");
    port.setAnswerServiceData(true);  // not the first fax port
    EXPECT_EQ(port.getText("AnswerServiceData"), "no");
    port.setModemManualWait(7);  // not kept by this generation
    EXPECT_EQ(port.getModemManualWait(), 0);

    bool changed = false;
    bool restart = false;
    ASSERT_TRUE(port.save(true, changed, restart));
    const std::string text = readFile(dir / "config.ttyS1");
    // The changed rate replaces its line in place, while the query commands, which the file did
    // not have, are appended further down.
    EXPECT_TRUE(text.starts_with("ModemName:\"CONEXANT\"\nModemPort:\"iport0\"\nModemRate:9600\n"))
        << text;
    EXPECT_NE(text.find("\nClass1RMQueryCmd:\"!24,48,72,96\"\n"), std::string::npos);
    EXPECT_TRUE(restart);

    // A file that is missing fails the load.
    CPortConfigData missing(nullptr);
    EXPECT_FALSE(missing.load(dir.string() + "/", "config.ttyS9", true));
}

// --- rule files and table lines -----------------------------------------------------------------

struct RuleFileCase {
    // A rule file with the pair of methods that read and write it. The text has to be in exactly
    // the form the save produces, because input and output are compared byte by byte.
    const char* name;
    std::string text;  // as written by this system: read and written back unchanged
    bool (CServerConfigData::*load)(const std::string&, bool);
    bool (CServerConfigData::*save)(const std::string&, bool);
};

class OlderRuleFile : public OlderFiles, public testing::WithParamInterface<RuleFileCase> {};

TEST_P(OlderRuleFile, RoundTripKeepsTheBytes) {
    const RuleFileCase& c = GetParam();
    // An account with all plug-ins, so that no kind of rule is left out for want of one.
    ConfigAccount account(10400, fax::test::kAllPlugins);
    CServerConfigData data(&account);
    data.reset();
    writeFile(path("in"), c.text);
    // The parentheses around data.*c.load are needed because a call binds more tightly than the
    // pointer-to-member operator.
    ASSERT_TRUE((data.*c.load)(path("in"), true));
    // The output goes to a second file that does not exist yet. Had the save done nothing, reading
    // "in" again would have looked like success.
    ASSERT_TRUE((data.*c.save)(path("out"), true));
    EXPECT_EQ(readFile(dir / "out"), c.text);
}

// The lines cover a password with a space, all users, all users but some, a single user, and
// states joined with '|'. Weekdays are written out one by one, while the whole week has the short
// form Al.
const RuleFileCase kRuleFiles[] = {
    {"passctrls", "8001:1234\n8002:abc def\n", &CServerConfigData::loadPassRules,
     &CServerConfigData::savePassRules},
    {"printctrls",
     "recv-print:recv|disp:ALL:MoTuWeThFr0800-1800:lp0\n"
     "recv-print:recv:ALL EXCEPT 3,4:Al0000-2400:lp1\n"
     "send-print:done|failed|timedout:5:Al0000-2400:lp0\n",
     &CServerConfigData::loadPrintRules, &CServerConfigData::savePrintRules},
};
INSTANTIATE_TEST_SUITE_P(Files, OlderRuleFile, testing::ValuesIn(kRuleFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Destination and receive rules share one file per direction but go into separate lists by kind.
// The account passed to the load and save methods decides whether the kinds that need the
// secure-fax plug-in take part.
TEST_F(OlderFiles, DestinationAndReceiveRules) {
    ConfigAccount secure(10400, 0x1);
    ConfigAccount plain(10400, 0);
    // The rules stand here in the order in which the save writes the kinds, so the result can be
    // compared with this text after the unknown line has been dropped.
    const std::string dest =
        "number-passwd:8001:pw\nnumber-port:8002:M1\nuser-port:ALL EXCEPT 7:M0\n"
        "user-port:3:x0\nnumber-user:8003:ALL EXCEPT 4,5\nnumber-user:8004:6\n";
    const std::string recv =
        "1234:cidnumber:alice\nBob:cidname:bob\nCSID1:csid:carol\n555:reject:any text\n";
    writeFile(path("destctrls"), dest + "unknown:a:b\n");
    writeFile(path("recvctrls"), recv + "9:other:x\n");

    CServerConfigData data(&secure);
    data.reset();
    ASSERT_TRUE(data.loadDestRules(path("destctrls"), &secure));
    ASSERT_TRUE(data.loadRecvRules(path("recvctrls"), &secure));
    ASSERT_EQ(data.numberUserRules.size(), 2u);
    // "ALL EXCEPT 4,5" is split into the flag allExcept and the bare list "4,5". On saving, the
    // words come back from the flag.
    EXPECT_EQ(data.numberUserRules[0]->key, "8003");
    EXPECT_EQ(data.numberUserRules[0]->value, "4,5");
    EXPECT_EQ(data.numberUserRules[0]->allExcept, 1);
    ASSERT_EQ(data.userPortRules.size(), 2u);
    // In a user-port line the users stand first, so here the exception ends up in key and the port
    // in value; in a number-user line it is the other way round.
    EXPECT_EQ(data.userPortRules[0]->key, "7");
    EXPECT_EQ(data.userPortRules[0]->value, "M0");
    EXPECT_EQ(data.userPortRules[0]->allExcept, 1);
    ASSERT_EQ(data.recvCidNumberRules.size(), 1u);
    EXPECT_EQ(data.recvCidNumberRules[0]->key, "1234");
    EXPECT_EQ(data.recvCidNumberRules[0]->value, "alice");
    ASSERT_EQ(data.recvRejectRules.size(), 1u);
    EXPECT_EQ(data.numberPasswdRules.size(), 1u);
    EXPECT_EQ(data.numberPortRules[0]->allExcept, 0);

    // Written back in the files' order; lines of unknown kinds are gone.
    ASSERT_TRUE(data.saveDestRules(path("destctrls"), &secure));
    ASSERT_TRUE(data.saveRecvRules(path("recvctrls"), &secure));
    EXPECT_EQ(readFile(dir / "destctrls"), dest);
    EXPECT_EQ(readFile(dir / "recvctrls"), recv);

    // Without the secure-fax plug-in the password and reject rules are neither read nor written.
    CServerConfigData other(&plain);
    other.reset();
    // The rule files were just saved with the password and reject lines in them, so the empty
    // lists below come from the account and not from the input.
    other.loadDestRules(path("destctrls"), &plain);
    other.loadRecvRules(path("recvctrls"), &plain);
    EXPECT_TRUE(other.numberPasswdRules.empty());
    EXPECT_TRUE(other.recvRejectRules.empty());
    // This object still holds the password rule it loaded before. It is left out because of the
    // account passed with the call, not because the list is empty.
    ASSERT_TRUE(data.saveDestRules(path("destctrls"), &plain));
    EXPECT_EQ(readFile(dir / "destctrls").find("number-passwd"), std::string::npos);
}

TEST_F(OlderFiles, PrintRuleFields) {
    writeFile(path("printctrls"),
              "recv-print:recv|disp:ALL:MoTuWeThFr0800-1800:lp0\n"
              "send-print:failed:1,2:Sa0900-1000:lp1\nsend-print:done:1\n");
    CServerConfigData data(nullptr);
    data.reset();
    ASSERT_TRUE(data.loadPrintRules(path("printctrls"), true));
    ASSERT_EQ(data.plugins.recvPrintRules.size(), 1u);
    const auto* recv = data.plugins.recvPrintRules[0];
    // Each state has a bit of its own: recv and disp together give 3. The days work the same way,
    // Monday in the lowest bit, so Monday to Friday is 0x1f and everyDay stays 0.
    EXPECT_EQ(recv->states, 3);
    EXPECT_EQ(recv->allUsers, 1);
    EXPECT_EQ(recv->days, 0x1f);
    EXPECT_EQ(recv->everyDay, 0);
    EXPECT_EQ(recv->startTime.GetHour(), 8);
    EXPECT_EQ(recv->endTime.GetHour(), 18);
    EXPECT_EQ(recv->target, "lp0");
    // The four-field line is dropped; a send rule's schedule is always the whole week.
    ASSERT_EQ(data.plugins.sendPrintRules.size(), 1u);
    // The user list becomes numbers. When this rule is saved again its Sa0900-1000 turns into
    // Al0000-2400, as the expected text below shows, while the receive rule keeps its own times.
    EXPECT_EQ(data.plugins.sendPrintRules[0]->users, (std::vector<int>{1, 2}));
    ASSERT_TRUE(data.savePrintRules(path("printctrls"), true));
    EXPECT_EQ(readFile(dir / "printctrls"),
              "recv-print:recv|disp:ALL:MoTuWeThFr0800-1800:lp0\n"
              "send-print:failed:1,2:Al0000-2400:lp1\n");
}

// A table line of config or hfaxd.conf with its loader and its append method. Where reading and
// writing are not mirror images, readFrom holds the input and line the form expected back.
struct TableCase {
    const char* name;
    std::string line;      // as this system writes it
    std::string readFrom;  // a line in another hand that reads the same; empty: `line`
    bool (CServerConfigData::*load)(const std::string&, bool);
    bool (CServerConfigData::*append)(const std::string&, bool);
};

class OlderTableLine : public OlderFiles, public testing::WithParamInterface<TableCase> {};

TEST_P(OlderTableLine, ReadAndAppendedAgain) {
    const TableCase& c = GetParam();
    CServerConfigData data(nullptr);
    data.reset();
    const std::string input = c.readFrom.empty() ? c.line : c.readFrom;
    // The line before and the line after belong to no table. The loader has to pass over them, and
    // they must not turn up in the output.
    writeFile(path("in"), "CountryCode:\"86\"\n" + input + "\nShort:\"x\"\n");
    ASSERT_TRUE((data.*c.load)(path("in"), true));
    // The append method must keep what the file already holds, so it starts with one line and is
    // expected to end with exactly one more.
    writeFile(path("out"), "CountryCode:\"86\"\n");
    ASSERT_TRUE((data.*c.append)(path("out"), true));
    EXPECT_EQ(readFile(dir / "out"), "CountryCode:\"86\"\n" + c.line + "\n");
}

// Where the last field may contain colons it takes the rest of the line: the password pa:ss stays
// whole. RecvRejectPortTime reads Al2200-0000 as every day from 22:00 to midnight and writes the
// seven days out with 2400 as the end. A send-store rule loses the state killed and gets the full
// week as its times.
const TableCase kTables[] = {
    {"Printer", "PrinterURI:\"p1:ipp:192.168.1.9\"", "", &CServerConfigData::loadPrinters,
     &CServerConfigData::appendPrinters},
    {"PrinterWithPort", "PrinterURI:\"p1:ipp:host:631\"", "", &CServerConfigData::loadPrinters,
     &CServerConfigData::appendPrinters},
    {"SpeedDial", "ScanSendSDNumber:\"scan1:0,,8001*2:front desk\"", "",
     &CServerConfigData::loadScanSpeedDials, &CServerConfigData::appendScanSpeedDials},
    {"StoreWithColons", "StoreURI:\"arch:ftp:host:21:user:pass:/fax\"", "",
     &CServerConfigData::loadStores, &CServerConfigData::appendStores},
    {"StoreRule", "StoreCtrl:\"recv-store:recv:ALL:Al0000-2400:arch\"", "",
     &CServerConfigData::loadStores, &CServerConfigData::appendStores},
    {"SendStoreRuleKeepsDoneAndFailed", "StoreCtrl:\"send-store:done|failed:3:Al0000-2400:arch\"",
     "StoreCtrl:\"send-store:done|failed|killed:3:Mo0100-0200:arch\"",
     &CServerConfigData::loadStores, &CServerConfigData::appendStores},
    {"LdapUser", "AuthLDAPCustom:\t\t\"auser:uid:cn:\"", "", &CServerConfigData::loadLdapMappings,
     &CServerConfigData::appendLdapMappings},
    {"LdapRole", "AuthLDAPCustom:\t\t\"drole:a:b:c\"", "", &CServerConfigData::loadLdapMappings,
     &CServerConfigData::appendLdapMappings},
    {"MfpDevicePasswordWithColon", "MFPDevice:\"SN1:local:scan:pa:ss\"", "",
     &CServerConfigData::loadMfpDevices, &CServerConfigData::appendMfpDevices},
    {"EventOutput", "EventOutput:\"syslog:192.168.1.2\"", "", &CServerConfigData::loadEventOutputs,
     &CServerConfigData::appendEventOutputs},
    {"RejectTimeEveryDay", "RecvRejectPortTime:\"M0:MoTuWeThFrSaSu2200-2400\"",
     "RecvRejectPortTime:\"M0:Al2200-0000\"", &CServerConfigData::loadSwitchTimes,
     &CServerConfigData::appendRecvRejectTimes},
    {"SendControlTime", "SendControlNumberTime:\"8001:Sa0800-1200\"", "",
     &CServerConfigData::loadSwitchTimes, &CServerConfigData::appendSendControlTimes},
};
INSTANTIATE_TEST_SUITE_P(Tables, OlderTableLine, testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

// A line with too few fields must not produce a half-filled entry or stop the loader. "only" has
// one field and is dropped, while "a:1" already suffices for a speed dial, so the description
// after it may be missing.
TEST_F(OlderFiles, MalformedTableLinesAreSkipped) {
    writeFile(path("config"),
              "ScanSendSDNumber:\"only\"\nScanSendSDNumber:\"a:1\"\nPrinterURI:\"x\"\n"
              "AuthLDAPCustom:\"user:a\"\nRecvRejectPortTime:\"M0\"\n");
    CServerConfigData data(nullptr);
    data.reset();
    data.loadScanSpeedDials(path("config"), true);
    data.loadPrinters(path("config"), true);
    data.loadLdapMappings(path("config"), true);
    data.loadSwitchTimes(path("config"), true);
    ASSERT_EQ(data.plugins.scanSpeedDials.size(), 1u);
    EXPECT_EQ(data.plugins.scanSpeedDials[0]->directory, "a");
    EXPECT_TRUE(data.plugins.printers.empty());
    EXPECT_TRUE(data.plugins.ldapMappings.empty());
    EXPECT_TRUE(data.switchTimes.recvRejectTimes.empty());
}

}  // namespace
