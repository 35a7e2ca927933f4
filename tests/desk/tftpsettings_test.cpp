// The TFTP server's settings file: defaults, whole values, rules, and an independent reader.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "common/faxerrorhelper.h"
#include "desk/appliance/tftp/tftpserversettings.h"
#include "platform/process.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a temporary folder of its own. The settings file sits one level down, in
// "data", so that logs, scripts and served roots can be placed beside it without mixing with what
// load() and save() create there.
class TftpSettingsFile : public ::testing::Test {
protected:
    // The closing slash is part of the value: the first test appends "tftp/" to it directly to get
    // the expected root.
    std::string dataDir() const { return (dir / "data").string() + "/"; }
    fs::path iniPath() const { return dir / "data" / "tftpserver.ini"; }
    void writeIni(const std::string& text) const { fax::test::writeFile(iniPath(), text); }

    fax::test::TestDirectory dir;
};

TEST_F(TftpSettingsFile, WithoutRootTheDataFolderServesAndExists) {
    writeIni("[TFTPSettings]\r\nListenPort=6969\r\n");
    CTFTPServerSettings settings(dataDir());
    settings.load();
    // The file names no root, so load() falls back to the data folder plus "tftp/". The test never
    // makes that folder, so finding it afterwards shows that loading creates it.
    EXPECT_EQ(settings.rootDir, dataDir() + "tftp/");
    EXPECT_TRUE(fs::is_directory(dir / "data" / "tftp"));
    EXPECT_EQ(settings.listenPort, 6969);
    // Keys the file lacks keep their defaults.
    EXPECT_EQ(settings.blockSize, 40960);
    EXPECT_EQ(settings.transferTimeout, 30);
    EXPECT_EQ(settings.visible, 1);
    EXPECT_EQ(settings.rules.count(), 0);
}

TEST_F(TftpSettingsFile, RulesRoundTripAndInvalidOnesAreDropped) {
    // Target 3 is accepted with op 2 (rule 0) and refused with op 1 (rule 1), so a target can only
    // be judged together with its operation.
    writeIni(
        "[ACL]\r\nrules=6\r\n"
        "op_0=2\r\naddr_0=10.0.0.0\r\nmask_0=255.0.0.0\r\ntarget_0=3\r\n"
        "op_1=1\r\naddr_1=1.2.3.4\r\nmask_1=255.255.255.255\r\ntarget_1=3\r\n"  // download, 3
        "op_2=3\r\naddr_2=1.2.3.4\r\nmask_2=255.255.255.255\r\ntarget_2=0\r\n"  // no such op
        "op_3=1\r\naddr_3=1.2.x\r\nmask_3=255.255.255.255\r\ntarget_3=0\r\n"    // bad address
        "op_4=1\r\naddr_4=127.1\r\nmask_4=255.255.255.255\r\ntarget_4=2\r\n"    // short form
        "op_5=2\r\naddr_5=0.0.0.0\r\nmask_5=0.0.0.0\r\n\r\n");  // target missing: -1
    CTFTPServerSettings settings(dataDir());
    settings.load();
    // File rules 0, 4 and 5 survive and close up to positions 0, 1 and 2. The gaps left by dropped
    // rules are not kept.
    ASSERT_EQ(settings.rules.count(), 3);
    EXPECT_EQ(settings.rules[0].op, 2);
    EXPECT_EQ(settings.rules[0].target, 3);
    EXPECT_EQ(fax::tftp::dottedAddress(settings.rules[0].address), "10.0.0.0");
    EXPECT_EQ(fax::tftp::dottedAddress(settings.rules[1].address), "127.0.0.1");
    EXPECT_EQ(settings.rules[2].target, -1);

    ASSERT_TRUE(settings.save());
    // A second object reads the file afresh, so the comparison covers what reached the disk and
    // not just what the first object still holds.
    CTFTPServerSettings again(dataDir());
    again.load();
    EXPECT_EQ(again.rules, settings.rules);
    const std::string text = fax::test::readFile(iniPath());
    EXPECT_NE(text.find("rules=3\r\n"), std::string::npos);
    EXPECT_NE(text.find("addr_1=127.0.0.1\r\n"), std::string::npos);
    // Keys of rules beyond the count stay in the file, and are not read.
    EXPECT_NE(text.find("op_5=2\r\n"), std::string::npos);
}

TEST_F(TftpSettingsFile, ACountBeyondTheRulesHeldReadsTheRulesThere) {
    // Only the indices the file holds are read: a huge count neither hangs the load nor makes
    // rules of keys that are not there.
    writeIni(
        "[ACL]\r\nrules=2000000000\r\n"
        "op_7=1\r\naddr_7=10.0.0.7\r\nmask_7=255.255.255.255\r\ntarget_7=2\r\n"
        "op_01=2\r\naddr_01=10.0.0.1\r\nmask_01=255.0.0.0\r\ntarget_01=0\r\n"  // not rule 1
        "OP_3=2\r\nAddr_3=10.0.0.3\r\nmask_3=255.0.0.0\r\n"  // any case; target missing: -1
        "op_3=1\r\n");                                       // a second entry of a key is not read
    CTFTPServerSettings settings(dataDir());
    settings.load();
    // Indices 3 and 7 give the two rules, in the order of their numbers and not of the file, where
    // 7 comes first.
    ASSERT_EQ(settings.rules.count(), 2);
    // Addresses and masks are held in network byte order, hence htonl: 0x0a000003 is 10.0.0.3. The
    // op is 2, from the first entry "OP_3=2", not 1 from the later "op_3=1". A mask of all ones
    // reads the same in either order and needs no conversion.
    EXPECT_EQ(settings.rules[0], (acl_rule{2, htonl(0x0a000003), htonl(0xff000000), -1}));
    EXPECT_EQ(settings.rules[1], (acl_rule{1, htonl(0x0a000007), 0xffffffff, 2}));
}

TEST_F(TftpSettingsFile, SaveKeepsWholeValuesAndWhatItDoesNotKnow) {
    writeIni("[Mine]\r\nColour=blue\r\n[TFTPSettings]\r\nExtra=1\r\n");
    CTFTPServerSettings settings(dataDir());
    settings.load();
    // Longer than the 79 characters an 80-byte buffer would keep.
    const std::string longRoot = dataDir() + std::string(90, 'r') + "/served";
    settings.rootDir = longRoot;
    // The blank in the folder name makes this a value that has to come back whole from between its
    // quotes.
    settings.logFile = (dir / "my logs" / "xferd.log").string();
    settings.uploadMode = 3;
    settings.requestSound = "ding.wav";
    ASSERT_TRUE(settings.save());

    CTFTPServerSettings again(dataDir());
    again.load();
    EXPECT_EQ(again.rootDir, longRoot);
    EXPECT_EQ(again.logFile, settings.logFile);  // the quotes it was written with are not kept
    EXPECT_EQ(again.uploadMode, 3);
    EXPECT_EQ(again.requestSound, "ding.wav");
    const std::string text = fax::test::readFile(iniPath());
    // The foreign section is compared as one piece, so a change to its line ends, its order or the
    // case of its names would fail here.
    EXPECT_NE(text.find("[Mine]\r\nColour=blue\r\n"), std::string::npos);
    EXPECT_NE(text.find("Extra=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("LogFile=\"" + settings.logFile + "\"\r\n"), std::string::npos);
}

TEST_F(TftpSettingsFile, UnwritableFileIsReported) {
    // A folder in the file's place cannot be replaced, not even by root.
    fs::create_directories(iniPath());
    CTFTPServerSettings settings(dataDir());
    // Loading has to get past a folder where the file should be, so that the failure under test
    // comes from save().
    settings.load();
    settings.listenPort = 7000;
    // The error state is shared and outlives a call. Clearing it first makes sure that the number
    // and message checked below were set by this save().
    FaxErrorHelper::setException(0, "", "");
    EXPECT_FALSE(settings.save());
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SYSTEM);
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find(iniPath().string()), std::string::npos);
    EXPECT_TRUE(fs::is_directory(iniPath()));
}

TEST_F(TftpSettingsFile, AFileThatCannotTakeTheSettingsKeepsWhatItHeld) {
    const std::string before = "[TFTPSettings]\r\nListenPort=6969\r\n";
    writeIni(before);
    CTFTPServerSettings settings(dataDir());
    settings.load();
    settings.listenPort = 7000;
    // Room for a few bytes more only: the first values would fit, the whole settings do not.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // The text held is 33 bytes long, so a file may grow to 73 bytes. Only the soft limit is
    // lowered, which lets the process raise it again without privileges.
    small.rlim_cur = before.size() + 40;
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that save() can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    FaxErrorHelper::setException(0, "", "");
    // The result is kept and checked later because the limit holds for the whole process: a failed
    // expectation could itself write to a log file before the limit is lifted.
    const bool saved = settings.save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SYSTEM);
    // The old text must be there to the byte. Overwriting the file in place would have left it cut
    // short or half new.
    EXPECT_EQ(fax::test::readFile(iniPath()), before);
}

TEST_F(TftpSettingsFile, IndependentReaderAgrees) {
    const char* python = "/usr/bin/python3";
    SKIP_WITHOUT_PEER(fs::exists(python) ? std::string()
                                         : std::string("Debian's /usr/bin/python3 is missing"));
    CTFTPServerSettings settings(dataDir());
    settings.load();
    // The blank and the percent sign test the plain form of the value. The script turns
    // interpolation off, as configparser would otherwise take "%" for syntax of its own.
    settings.rootDir = (dir / "root 100%").string();
    settings.listenPort = 6900;
    settings.rules.add({acl_rule::OpUpload, 0x0100007f, 0xffffffff, 3});
    ASSERT_TRUE(settings.save());
    const fs::path script = dir / "read.py";
    fax::test::writeFile(script, R"(import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.read(sys.argv[1])
t = c['TFTPSettings']
print(t['TFTPRoot'], t['ListenPort'], t['RRQMode'], t['TFTPBlockSize'], c['UISettings']['Visble'],
      c['General']['LogFile'], c['ACL']['rules'], c['ACL']['op_0'], c['ACL']['addr_0'],
      c['ACL']['mask_0'], c['ACL']['target_0'], sep='|')
)");
    std::string out;
    fax::platform::SpawnOptions options;
    // The output is compared as a whole, so the call waits for the script to end, for at most 30
    // seconds.
    options.wait = true;
    options.timeoutMs = 30000;
    options.output = &out;
    const auto run =
        fax::platform::startProcess({python, script.string(), iniPath().string()}, options);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    // configparser does not strip quotes, so the LogFile field prints as the two quote characters
    // themselves. The upload operation appears as 2.
    EXPECT_EQ(out, settings.rootDir + "|6900|0|40960|1|\"\"|1|2|127.0.0.1|255.255.255.255|3\n");
}

}  // namespace
