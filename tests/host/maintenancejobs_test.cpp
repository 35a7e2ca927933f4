// Maintenance jobs of the configuration folders against the scripted appliance: backups and
// upgrades with their exact commands and polls, the voice-prompt package read back with unzip,
// and the client update fetched from a real TFTP server and checked with gpgv.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "framework.h"
#include "platform/process.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"
#include "tests/host/configfolderfixture.h"
#include "tests/peers/peerprocess.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using fax::test::ConfigFolderTest;
using fax::test::readFile;
using fax::test::writeFile;
using Commands = std::vector<std::string>;

// Every folder job here goes through handleFolder with this action; the second argument picks the
// job: 3 backup, 4 upgrade or voice package, 5 client update, 8 abort.
constexpr unsigned kSettings = IFaxFolder::ACTION_SERVER_SETTINGS;

using fax::test::text;

// What the program wrote; nullopt when it could not run or did not end with status 0.
std::optional<std::string> run(const std::vector<std::string>& argv) {
    // The call blocks until the program ends, for at most 60000 ms, so the output can be read as
    // soon as it returns.
    fax::platform::SpawnOptions options;
    options.wait = true;
    options.timeoutMs = 60000;
    std::string output;
    options.output = &output;
    const fax::platform::SpawnResult result = fax::platform::startProcess(argv, options);
    // Output of a failed program is dropped. Since nullopt equals no string, comparing the result
    // directly with an expected text also fails when the program did.
    if (!result.exited || result.exitCode != 0)
        return std::nullopt;
    return output;
}

// Turns log lines into a JSON array for the scripted appliance's settings: the lines a and b give
// ["a", "b"], no lines give []. Only tab, quote and backslash are escaped, so a line holding
// another control character would break the JSON.
std::string jsonLines(const std::vector<std::string>& lines) {
    std::string out = "[";
    for (const std::string& line : lines) {
        // The size exceeds 1 as soon as one line is in, even an empty one, because that already
        // added its two quotes.
        if (out.size() > 1)
            out += ", ";
        out += '"';
        for (char c : line) {
            if (c == '\t') {
                out += "\\t";
                continue;
            }
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

// Creates the directory the jobs themselves use for setup.exe and waveupgrade.zip, so tests can
// write into it first and look there afterwards.
fs::path tempDir() {
    const fs::path temp = CFaxAppUtils::getLocalTempDir();
    fs::create_directories(temp);
    return temp;
}

// The commands of one transfer, each in a logon of its own.
Commands fetch(const std::string& path) {
    return {"PASV", "RETR " + path, "PWD", "QUIT"};
}
// One backup poll that only looks. Finding the files ends this logon, and the fetches and
// deletions follow in others, unlike the upgrade poll, which does it all in one.
const Commands kListTmp = {"FileFmt %f", "PASV", "LIST /tmp/", "QUIT"};
Commands remove(const std::string& path) {
    return {"DELE " + path, "QUIT"};
}

// Backups, upgrades and aborts on one appliance account.
class MaintenanceJobs : public ConfigFolderTest {};

// One kind of backup: kind is the number given to the job, word the argument expected after "site
// backup", log the lines the appliance writes, and succeeds the verdict the job must draw from
// them.
struct BackupCase {
    const char* name;
    int kind;
    const char* word;
    std::vector<std::string> log;
    bool succeeds;
};

class BackupJob : public ConfigFolderTest, public testing::WithParamInterface<BackupCase> {};

TEST_P(BackupJob, FetchesAndDeletesArchiveAndLogAndJudgesTheLastLineWithText) {
    const BackupCase& c = GetParam();
    // With ready_after at 2 the files show up on the second poll, which is why the expected
    // sessions hold two listings.
    START_OR_SKIP("{}", 10401,
                  R"(, "maintenance": {"ready_after": 2, "backup_log": )" + jsonLines(c.log) + "}");
    // Kind 2 is refused without this function, as the refusal test shows; setting it for all kinds
    // keeps the cases alike.
    account->functions.insert(IFaxConnectConfig::FUNCTION_DISK_SPACE);
    IFaxHost::BACKUP_PARAM job;
    job.kind = c.kind;
    job.archivePath = (tempDir() / "archive.zip").string();
    job.logPath = (tempDir() / "archive.log").string();
    // Files left by an earlier case would satisfy the reads below, so both targets must be gone
    // before the job runs.
    fs::remove(job.archivePath);
    fs::remove(job.logPath);

    // A nonzero result means success. The checks that follow hold for failed backups too: archive
    // and log are still fetched and deleted when the log reports a failure.
    EXPECT_EQ(folder->handleFolder(kSettings, 3, "", &job) != 0, c.succeeds)
        << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(readFile(job.archivePath), std::string("backup ") + c.word);
    std::string log;
    for (const std::string& line : c.log)
        log += line + "\n";
    EXPECT_EQ(readFile(job.logPath), log);
    // The order matters: each file is deleted only after its own fetch, and the archive is
    // finished before the log is touched.
    EXPECT_EQ(sessions(), (std::vector<Commands>{{std::string("site backup ") + c.word, "QUIT"},
                                                 kListTmp,
                                                 kListTmp,
                                                 fetch("/tmp/backup.zip"),
                                                 remove("/tmp/backup.zip"),
                                                 fetch("/tmp/backup.log"),
                                                 remove("/tmp/backup.log")}));
    EXPECT_FALSE(fs::exists(appliance.root() / "tmp/backup.zip"));
    EXPECT_FALSE(fs::exists(appliance.root() / "tmp/backup.log"));
    // One second before the command, five before each poll.
    EXPECT_EQ(waits.count, 3);
    // Two polls make 1 + 2 * 5 = 11 seconds.
    EXPECT_EQ(waits.seconds, 11);
}

// The verdict comes from the last line that holds more than blanks. In the second case that is
// "retried", so the earlier "step 1 failed" does not count; in the third it is "backup failed",
// behind two blank lines. A log without any such line counts as success.
const BackupCase kBackups[] = {
    {"Configuration", 0, "config", {"saving settings", "backup done"}, true},
    {"UsersAfterAnEarlierFailure", 1, "user", {"step 1 failed", "retried", "", "  \t"}, true},
    {"FaxDataFailedBeforeBlankLines", 2, "data", {"copying", "backup failed", "", " "}, false},
    {"LogsWithAnEmptyLog", 3, "LOG", {}, true},
};

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Kinds, BackupJob, testing::ValuesIn(kBackups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintenanceJobs, BackupRefusesBeforeContactingTheAppliance) {
    START_OR_SKIP("{}");
    struct Case {
        const char* name;
        int kind;
        bool diskSpace;
        bool waitGoesOn;
        long error;
        std::string message;
    };
    // Put in place as the current error before each case. Where a case expects it back, the job
    // returned 0 without setting an error of its own.
    const std::string sentinel = "earlier";
    // Kinds 4 and -1 lie just outside the valid range 0 to 3. A cut wait is the one refusal here
    // that reports an error, made of two texts joined by a line break.
    const Case cases[] = {
        {"UnknownKind", 4, true, true, FaxErrorHelper::FAX_FAILED, sentinel},
        {"NegativeKind", -1, true, true, FaxErrorHelper::FAX_FAILED, sentinel},
        {"FaxDataOnAFullDisk", 2, false, true, FaxErrorHelper::FAX_FAILED, sentinel},
        {"QuitDuringTheFirstWait", 0, true, false, FaxErrorHelper::FAX_FAILED_UPGRADE,
         text(fax::strid::BACKUP_FAILED) + "\n" + text(fax::strid::TIMED_PROCESSING_FAILED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The account is shared by all rounds, so a function set for one case must not carry over
        // to the next.
        account->functions.clear();
        if (c.diskSpace)
            account->functions.insert(IFaxConnectConfig::FUNCTION_DISK_SPACE);
        // A wait that returns false tells the job to stop.
        folder->setWait([&c](int) { return c.waitGoesOn; });
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, sentinel, "");
        IFaxHost::BACKUP_PARAM job;
        job.kind = c.kind;
        job.archivePath = (tempDir() / "never.zip").string();
        job.logPath = (tempDir() / "never.log").string();
        EXPECT_EQ(folder->handleFolder(kSettings, 3, "", &job), 0);
        EXPECT_EQ(FaxErrorHelper::getErrNum(), c.error);
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), c.message);
    }
    // This covers the cut wait as well: the first wait comes before the backup command, so no
    // logon has been made by then.
    EXPECT_EQ(appliance.connectionCount(), 0);
}

TEST_F(MaintenanceJobs, BackupGivesUpAfterFiftyNinePolls) {
    // The scripted appliance never produces the files, so the job runs until its own limit.
    START_OR_SKIP("{}", 10401, R"(, "maintenance": {"never": true})");
    IFaxHost::BACKUP_PARAM job;
    job.kind = 0;
    job.archivePath = (tempDir() / "late.zip").string();
    job.logPath = (tempDir() / "late.log").string();
    EXPECT_EQ(folder->handleFolder(kSettings, 3, "", &job), 0);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_UPGRADE);
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              text(fax::strid::BACKUP_FAILED) + "\n" + text(fax::strid::BACKUP_TIMED_OUT));
    EXPECT_EQ(countOf("LIST /tmp/"), 59);
    // One wait before the command and one before each of the 59 polls make 60, or 1 + 295 = 296
    // seconds.
    EXPECT_EQ(waits.count, 60);
    EXPECT_EQ(waits.seconds, 1 + 59 * 5);
}

// One upgrade: package is the local file name, serverName the name it must get under /tmp on the
// appliance, log the lines written there, and succeeds the verdict expected from them.
struct UpgradeCase {
    const char* name;
    const char* package;
    const char* serverName;
    std::vector<std::string> log;
    bool succeeds;
};

class UpgradeJob : public ConfigFolderTest, public testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeJob, StoresThePackageUnderItsNameAndJudgesTheLog) {
    const UpgradeCase& c = GetParam();
    // With ready_after at 1 the first poll already finds the log, so one polling logon is
    // expected.
    START_OR_SKIP(
        "{}", 10401,
        R"(, "maintenance": {"ready_after": 1, "upgrade_log": )" + jsonLines(c.log) + "}");
    IFaxHost::UPGRADE_PARAM job;
    job.packagePath = (tempDir() / c.package).string();
    job.logPath = (tempDir() / "upgrade.log").string();
    // The length is given because the text has a zero byte after its first eight characters;
    // without it the string would end there and the test would not notice a transfer that stops at
    // a zero.
    writeFile(job.packagePath, std::string("package \0 bytes", 15));

    EXPECT_EQ(folder->handleFolder(kSettings, 4, "", &job) != 0, c.succeeds)
        << FaxErrorHelper::getErrorMessage();
    const std::string serverPath = std::string("/tmp/") + c.serverName;
    // The leading slash is cut off because joining an absolute path with operator/ would discard
    // the appliance's root.
    EXPECT_EQ(readFile(appliance.root() / serverPath.substr(1)),
              std::string("package \0 bytes", 15));
    std::string log;
    for (const std::string& line : c.log)
        log += line + "\n";
    EXPECT_EQ(readFile(job.logPath), log);
    // Three logons in this order: the package must be stored before the command that names it, and
    // the log is looked for only after that command.
    const std::vector<Commands> expected = {
        {"PASV", "STOR " + serverPath, "QUIT"},
        {std::string("site upgrade ") + c.serverName, "QUIT"},
        // Each poll holds one logon for the look, the fetch and the deletion.
        {"FileFmt %f", "PASV", "LIST /tmp/", "PASV", "RETR /tmp/upgrade.log", "PWD",
         "DELE /tmp/upgrade.log", "QUIT"},
    };
    EXPECT_EQ(sessions(), expected);
    EXPECT_FALSE(fs::exists(appliance.root() / "tmp/upgrade.log"));
    EXPECT_EQ(waits.count, 2);
    // One second for the first wait and five for the single poll.
    EXPECT_EQ(waits.seconds, 6);
}

// Only the ending decides the server name, and its case matters: system.cyt becomes
// upgrade.zip.cyt, while system.CYT is stored as upgrade.zip. The verdict ignores blank lines at
// the end, as for backups.
const UpgradeCase kUpgrades[] = {
    {"Encrypted", "system.cyt", "upgrade.zip.cyt", {"unpacking", "upgrade done"}, true},
    {"UpperCaseEndingIsNotEncrypted", "system.CYT", "upgrade.zip", {"upgrade done"}, true},
    {"PlainPackageThatFailed", "system.zip", "upgrade.zip", {"upgrade failed", "", "\t"}, false},
};

INSTANTIATE_TEST_SUITE_P(Packages, UpgradeJob, testing::ValuesIn(kUpgrades),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintenanceJobs, UpgradePollsPastARestartingAppliance) {
    // The first two logons of the polling phase are turned away, like those to an appliance that
    // is still starting up.
    START_OR_SKIP("{}", 10401, R"(, "maintenance": {"refused_logons": 2})");
    IFaxHost::UPGRADE_PARAM job;
    job.packagePath = (tempDir() / "system.zip").string();
    job.logPath = (tempDir() / "upgrade.log").string();
    writeFile(job.packagePath, "package");
    EXPECT_TRUE(folder->handleFolder(kSettings, 4, "", &job)) << FaxErrorHelper::getErrorMessage();
    // Confirms that the job really met the refusals, so the success above is not that of an
    // undisturbed upgrade.
    EXPECT_EQ(eventCount("refused"), 2);
    // The refused logons end their polls; the third poll finds the log.
    EXPECT_EQ(waits.count, 4);
    // No log is scripted in this test, so the text is the one the appliance peer writes by
    // default.
    EXPECT_EQ(readFile(job.logPath), "upgrade done\n");
}

TEST_F(MaintenanceJobs, UpgradeFailsWhenTheWaitIsCutOrTheLogNeverComes) {
    START_OR_SKIP("{}", 10401, R"(, "maintenance": {"never": true})");
    IFaxHost::UPGRADE_PARAM job;
    job.packagePath = (tempDir() / "system.zip").string();
    job.logPath = (tempDir() / "upgrade.log").string();
    writeFile(job.packagePath, "package");
    EXPECT_EQ(folder->handleFolder(kSettings, 4, "", &job), 0);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_UPGRADE);
    // Unlike a backup, an upgrade that runs out of polls gives only the general text, with no
    // second line for the reason.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(fax::strid::UPGRADE_FAILED));
    EXPECT_EQ(countOf("LIST /tmp/"), 59);

    // The first half has already made connections, so the second half can only be judged by
    // whether the number grows.
    const int before = appliance.connectionCount();
    folder->setWait([](int) { return false; });
    // The first half left the very error expected below; replacing it shows that the second call
    // sets it again.
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "earlier", "");
    EXPECT_EQ(folder->handleFolder(kSettings, 4, "", &job), 0);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_UPGRADE);
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(fax::strid::UPGRADE_FAILED));
    // The cut wait comes before even the package is stored, so the appliance is not contacted at
    // all.
    EXPECT_EQ(appliance.connectionCount(), before);
}

// One voice package: each voice gives a prompt number, a source file and a port. fileList, script
// and entries are the expected upgrade/files, upgrade/upgrade and order of names in the archive.
struct VoiceCase {
    const char* name;
    bool fineVoice;  // appliance from 010212 on
    std::vector<IFaxHost::VOICE_FILE_DATA> voices;
    std::string fileList;
    std::string script;
    std::vector<std::string> entries;
};

class VoicePackage : public ConfigFolderTest, public testing::WithParamInterface<VoiceCase> {};

TEST_P(VoicePackage, HoldsTheScriptForTheServerAndIsSentAsUpgrade) {
    const VoiceCase& c = GetParam();
    START_OR_SKIP("{}");
    // With this function the expected script converts at speed 8000 to Rockwell 8, without it at
    // 7200 to Rockwell 4.
    if (c.fineVoice)
        account->functions.insert(11);
    const fs::path wave = tempDir() / "recorded.wav";
    // Ten bytes with two zeros in the middle, so that copying or packing the recording as text
    // would show.
    writeFile(wave, std::string("RIFF\0\0wave", 10));
    IFaxHost::UPGRADE_PARAM job;
    job.logPath = (tempDir() / "upgrade.log").string();
    // Each voice is copied because the table's word "wave" has to be replaced by a real path,
    // known only at run time. An empty source stays empty and asks for the prompt's removal.
    for (IFaxHost::VOICE_FILE_DATA voice : c.voices) {
        if (voice.source == "wave")
            voice.source = wave.string();
        job.voiceFiles.push_back(voice);
    }
    // packagePath is left empty here; the job packs the voices itself and fills it in, as the
    // check below expects.
    ASSERT_TRUE(folder->handleFolder(kSettings, 4, "", &job)) << FaxErrorHelper::getErrorMessage();
    const fs::path package = tempDir() / "waveupgrade.zip";
    EXPECT_EQ(job.packagePath, package.string());
    // The folder "upgrade" must not remain beside the finished archive.
    EXPECT_FALSE(fs::exists(tempDir() / "upgrade"));
    EXPECT_EQ(readFile(appliance.root() / "tmp/upgrade.zip"), readFile(package));
    EXPECT_EQ(countOf("site upgrade upgrade.zip"), 1);

    // The -Z1 option prints bare entry names, one on each line, in archive order, so the order is
    // checked as well.
    const std::optional<std::string> listing = run({"unzip", "-Z1", package.string()});
    ASSERT_TRUE(listing.has_value()) << "unzip cannot read " << package;
    std::vector<std::string> entries;
    CServerAccess::splitListing(*listing, entries);
    // The line break after the last name leaves empty pieces at the end, which are not entries.
    while (!entries.empty() && entries.back().empty())
        entries.pop_back();
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(run({"unzip", "-p", package.string(), "upgrade/files"}), c.fileList);
    EXPECT_EQ(run({"unzip", "-p", package.string(), "upgrade/upgrade"}), c.script);
    EXPECT_EQ(run({"unzip", "-p", package.string(), "upgrade/version"}), "fromver=*\ntover=*\n");
    // The recordings must be packed byte for byte, since the script converts them only on the
    // appliance. A package of removals has no such entries and passes this loop untested.
    for (const std::string& entry : c.entries)
        if (entry.starts_with("upgrade/voice/")) {
            EXPECT_EQ(run({"unzip", "-p", package.string(), entry}),
                      std::string("RIFF\0\0wave", 10));
        }
}

// Stops right after TO_FILES= so that each case can add its own quoted list.
const std::string kHead = "#! /bin/sh\n#\nTO_DIR=/var/spool\nTO_FILES=";
const std::string kScript = "#! /bin/sh\n\ncd /var/spool/voice/messages\n";

// Prompts 0 to 3 give the stems fax, dial, record and pass. A port other than "any" is added
// behind the ending, so prompt 1 on ttyS1 becomes dial_zh.wav.ttyS1. A prompt with a source is
// listed, converted and its wav removed; one without is missing from the list and only has its rmd
// removed, so removals alone leave the list as "".
const VoiceCase kVoices[] = {
    {"NewServer",
     true,
     {{0, "wave", "any"}, {1, "wave", "ttyS1"}, {3, "", "any"}},
     kHead + "\"voice/messages/fax_zh.wav voice/messages/dial_zh.wav.ttyS1\"\n",
     kScript + "/usr/local/bin/wavtopvf fax_zh.wav | /usr/local/bin/pvfspeed -s 8000 | "
               "/usr/local/bin/pvftormd Rockwell 8 > fax_zh.rmd\nrm -f fax_zh.wav\n"
               "/usr/local/bin/wavtopvf dial_zh.wav.ttyS1 | /usr/local/bin/pvfspeed -s 8000 | "
               "/usr/local/bin/pvftormd Rockwell 8 > dial_zh.rmd.ttyS1\nrm -f dial_zh.wav.ttyS1\n"
               "rm -f pass_zh.rmd\n",
     {"upgrade/voice/messages/fax_zh.wav", "upgrade/voice/messages/dial_zh.wav.ttyS1",
      "upgrade/files", "upgrade/upgrade", "upgrade/version"}},
    {"ServerBefore010212",
     false,
     {{2, "wave", "any"}},
     kHead + "\"voice/messages/record_zh.wav\"\n",
     kScript + "/usr/local/bin/wavtopvf record_zh.wav | /usr/local/bin/pvfspeed -s 7200 | "
               "/usr/local/bin/pvftormd Rockwell 4 > record_zh.rmd\nrm -f record_zh.wav\n",
     {"upgrade/voice/messages/record_zh.wav", "upgrade/files", "upgrade/upgrade",
      "upgrade/version"}},
    {"RemovalsOnly",
     true,
     {{0, "", "any"}, {1, "", "M0"}},
     kHead + "\"\"\n",
     kScript + "rm -f fax_zh.rmd\nrm -f dial_zh.rmd.M0\n",
     {"upgrade/files", "upgrade/upgrade", "upgrade/version"}},
};

INSTANTIATE_TEST_SUITE_P(Prompts, VoicePackage, testing::ValuesIn(kVoices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintenanceJobs, VoicePackageRefusesWhatCannotGoIntoItsScript) {
    START_OR_SKIP("{}");
    const fs::path wave = tempDir() / "recorded.wav";
    writeFile(wave, "RIFF");
    const std::string missing = (tempDir() / "no such.wav").string();
    struct Case {
        const char* name;
        IFaxHost::VOICE_FILE_DATA voice;
        std::string message;
    };
    // The port ends up in file names and in shell lines. "M0; reboot" would turn one rm line into
    // two commands, and "../x" would name a path outside the messages directory. The prompt number
    // must be one of 0 to 3.
    const Case cases[] = {
        {"PortThatEndsTheCommand",
         {1, "", "M0; reboot"},
         text(fax::strid::BAD_FOLDER_ARGUMENT) + "\nM0; reboot"},
        {"PortWithAPath",
         {1, wave.string(), "../x"},
         text(fax::strid::BAD_FOLDER_ARGUMENT) + "\n../x"},
        {"UnknownPrompt",
         {4, wave.string(), "any"},
         text(fax::strid::BAD_FOLDER_ARGUMENT) + "\nany"},
        {"MissingSource", {0, missing, "any"}, text(fax::strid::CANNOT_COPY_FILE) + missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFaxHost::UPGRADE_PARAM job;
        // A valid voice comes first, so the test shows that one bad voice refuses the whole
        // package.
        job.voiceFiles = {{0, wave.string(), "any"}, c.voice};
        EXPECT_EQ(folder->handleFolder(kSettings, 4, "", &job), 0);
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), c.message);
    }
    EXPECT_EQ(appliance.connectionCount(), 0);
}

TEST_F(MaintenanceJobs, AbortSendsTheTextAndGivesTheReply) {
    // The appliance refuses ABOR, so both calls must return 0.
    START_OR_SKIP("{}", 10401, R"(, "maintenance": {"refuse": ["ABOR"]})");
    // An empty text still leaves the space after ABOR, as the expected session shows.
    EXPECT_EQ(folder->handleFolder(kSettings, 8, "", nullptr), 0);
    EXPECT_EQ(older->handleFolder(kSettings, 8, "backup", nullptr), 0);
    EXPECT_EQ(sessions(), (std::vector<Commands>{{"ABOR ", "QUIT"}, {"ABOR backup", "QUIT"}}));
}

// A client update offered by the account, served by a TFTP server of the test's own and
// signed with keys made for the test.
class ClientUpdate : public ConfigFolderTest {
protected:
    // Makes the keys once for all tests of the suite, as key generation is slow. Any failure
    // leaves keys empty, which startAll turns into a skip.
    static void SetUpTestSuite() {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X characters.
        char pattern[] = "/tmp/fxgpg.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        keys = pattern;
        // Two separate homes: "good" stands for the shipped key, "other" makes signatures that are
        // valid in themselves but come from a key outside the keyring.
        for (const char* who : {"good", "other"}) {
            const std::string home = (keys / who).string();
            fs::create_directories(home);
            // gpg complains about a home directory that other users can access.
            fs::permissions(home, fs::perms::owner_all);
            // Batch mode, loopback and an empty passphrase keep gpg from opening a prompt that
            // nobody would answer.
            if (!run({"gpg", "--batch", "--homedir", home, "--pinentry-mode", "loopback",
                      "--passphrase", "", "--quick-gen-key", std::string(who) + "@example.invalid",
                      "ed25519", "sign", "never"})) {
                keys.clear();
                return;
            }
        }
        // Only the public key of "good" goes into the keyring, which is what makes a signature by
        // "other" fail.
        const auto exported =
            run({"gpg", "--batch", "--homedir", (keys / "good").string(), "--export"});
        if (!exported) {
            keys.clear();
            return;
        }
        writeFile(keys / "keyring.gpg", *exported);
    }
    static void TearDownTestSuite() {
        if (keys.empty())
            return;
        // gpg leaves an agent running for each home; it is ended before its directory is deleted.
        for (const char* who : {"good", "other"})
            run({"gpgconf", "--homedir", (keys / who).string(), "--kill", "gpg-agent"});
        std::error_code ec;
        // The error code form does not throw, so a failed removal cannot disturb the test results.
        fs::remove_all(keys, ec);
    }

    // Starts the appliance and the TFTP server; false (the test then ends) when they cannot run.
    bool startAll(int version = 10401) {
        // The appliance must start first, because the served directory is placed beside its root.
        if (!start("{}", version))
            return false;
        if (keys.empty()) {
            skipReason = "gpg cannot make the test's keys";
            return false;
        }
        if (geteuid() != 0 || !fs::exists("/usr/sbin/in.tftpd")) {
            skipReason = "in.tftpd needs root and tftpd-hpa";
            return false;
        }
        served = appliance.root().parent_path() / "tftp";
        fs::create_directories(served);
        port = freePort();
        const passwd* user = getpwuid(geteuid());
        std::string error;
        // The -L option keeps the server in the foreground, so it stays a child that the test can
        // stop. With -s the served directory becomes its root, so the offered name "client.gpg"
        // needs no path.
        if (!tftpd.start({"/usr/sbin/in.tftpd", "-L", "-a", "127.0.0.1:" + std::to_string(port),
                          "-u", user ? user->pw_name : "root", "-s", served.string()},
                         served.parent_path() / "tftpd.log", &error)) {
            skipReason = "in.tftpd: " + error;
            return false;
        }
        // The update on offer, which the job asks the account for; the server address carries the
        // port chosen above.
        account->offerVersion = "9.9.9.9";
        account->offerServer = "127.0.0.1:" + std::to_string(port);
        account->offerFile = "client.gpg";
        CMaintenanceJobs& jobs = folder->maintenance();
        jobs.setUpdateKeyring((keys / "keyring.gpg").string());
        // Recording stands in for starting the installer and for ending the program. The bytes are
        // read at the moment of launch, so they show what would have run.
        jobs.setLaunch([this](const std::string& installer) {
            launched.push_back(installer);
            launchedBytes = readFile(installer);
            return true;
        });
        jobs.setQuit([this] { ++quits; });
        // An installer left by an earlier test would upset the checks that none was produced.
        fs::remove(tempDir() / "setup.exe");
        return true;
    }

    // Binds a UDP socket, the protocol of TFTP, to port 0 so that the system picks an unused port,
    // reads that number back with getsockname and releases it for the server.
    static int freePort() {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
        close(s);
        return ntohs(address.sin_port);
    }

    // The payload signed with the test's key ("good" or "other") into the served file.
    static bool serveSigned(const fs::path& target, const char* who, const std::string& payload) {
        // The --sign option puts content and signature into one file, so the client has to unpack
        // the payload and not just check it. With --yes an existing target is replaced.
        const fs::path plain = keys / "payload";
        writeFile(plain, payload);
        return run({"gpg", "--batch", "--yes", "--homedir", (keys / who).string(),
                    "--pinentry-mode", "loopback", "--passphrase", "", "--output", target.string(),
                    "--sign", plain.string()})
            .has_value();
    }

    // Runs after a skipped test too, when the server may not have been started.
    void TearDown() override { tftpd.stop(); }

    // Shared by the suite; an empty path means that no usable keys exist.
    static inline fs::path keys;
    faxtest::PeerProcess tftpd;
    fs::path served;
    int port = 0;
    std::vector<std::string> launched;
    std::string launchedBytes;
    int quits = 0;
};

// A macro and not a function, because the return has to leave the test body itself.
#define START_ALL_OR_SKIP(...)         \
    if (!startAll(__VA_ARGS__)) {      \
        SKIP_WITHOUT_PEER(skipReason); \
        return;                        \
    }

TEST_F(ClientUpdate, OnlyAFileSignedWithTheShippedKeyIsStarted) {
    START_ALL_OR_SKIP();
    const std::string payload = "#!/bin/sh\necho installing\n";
    struct Case {
        const char* name;
        const char* signer;  // null: the payload unsigned; "": nothing served
        bool started;
    };
    const Case cases[] = {
        {"SignedWithTheShippedKey", "good", true},
        {"Unsigned", nullptr, false},
        {"SignedWithAnotherKey", "other", false},
        {"NothingServed", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one fixture, so the records of the previous launch are cleared first.
        launched.clear();
        quits = 0;
        shell.scriptMessage(IDYES);
        const fs::path file = served / "client.gpg";
        fs::remove(file);
        // The null check must come first, as the next branch reads the first character. An empty
        // signer writes nothing, so the server has no file to give.
        if (c.signer == nullptr)
            writeFile(file, payload);
        else if (*c.signer != '\0') {
            ASSERT_TRUE(serveSigned(file, c.signer, payload));
        }
        // in.tftpd hands out only files that everyone may read, whatever user it runs as.
        if (fs::exists(file))
            fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
        // The progress list grows over all rounds, so each round looks only at what it added.
        const std::size_t progressBefore = shell.progress().size();

        EXPECT_EQ(folder->handleFolder(kSettings, 5, "", nullptr) != 0, c.started);
        EXPECT_EQ(launched.size(), c.started ? 1u : 0u);
        EXPECT_EQ(quits, c.started ? 1 : 0);
        // The signed download is removed whatever the outcome, while setup.exe remains only when
        // it was started.
        EXPECT_FALSE(fs::exists(tempDir() / "setup.exe.gpg"));
        EXPECT_EQ(fs::exists(tempDir() / "setup.exe"), c.started);
        if (c.started) {
            EXPECT_EQ(launched[0], (tempDir() / "setup.exe").string());
            EXPECT_EQ(launchedBytes, payload);
        }
        const auto progress = shell.progress();
        // Exactly two reports are expected: one at the start with current at -1, and one with the
        // outcome, which stays on screen only after a failure.
        ASSERT_EQ(progress.size(), progressBefore + 2);
        EXPECT_EQ(progress[progressBefore].current, -1);
        EXPECT_EQ(progress[progressBefore].caption, text(fax::strid::DOWNLOADING_UPDATE));
        const auto& last = progress.back();
        EXPECT_EQ(last.text, text(c.started ? fax::strid::UPDATE_DOWNLOADED
                                            : fax::strid::UPDATE_DOWNLOAD_FAILED));
        EXPECT_EQ(last.keepShown, c.started ? 0 : 1);
    }
    // The offer comes from the account and the file from the TFTP server, so no logon is needed.
    EXPECT_EQ(appliance.connectionCount(), 0);
}

TEST_F(ClientUpdate, DecliningOrNoOfferDownloadsNothing) {
    START_ALL_OR_SKIP();
    ASSERT_TRUE(serveSigned(served / "client.gpg", "good", "installer"));
    shell.scriptMessage(IDNO);
    // Saying no counts as success, whereas having no offer, tested below, returns 0.
    EXPECT_TRUE(folder->handleFolder(kSettings, 5, "", nullptr));
    ASSERT_EQ(shell.messages().size(), 1u);
    EXPECT_EQ(shell.messages()[0].text,
              fax::text::formatText(text(fax::strid::CLIENT_UPDATE_QUESTION), {"9.9.9.9"}));
    EXPECT_EQ(shell.messages()[0].style, static_cast<unsigned>(MB_YESNO));
    // The account is asked with the version of the running client.
    EXPECT_EQ(account->askedFor, CFaxAppUtils::GetCurrentFileVersion());

    // An empty version means that nothing is offered, so no second question may appear.
    account->offerVersion.clear();
    EXPECT_FALSE(folder->handleFolder(kSettings, 5, "", nullptr));
    EXPECT_EQ(shell.messages().size(), 1u);
    EXPECT_TRUE(shell.progress().empty());
    EXPECT_TRUE(launched.empty());
    EXPECT_FALSE(fs::exists(tempDir() / "setup.exe"));
}

TEST_F(ClientUpdate, QuittingDuringTheDownloadEndsItWithoutStartingAnything) {
    START_ALL_OR_SKIP();
    ASSERT_TRUE(serveSigned(served / "client.gpg", "good", "installer"));
    fs::permissions(served / "client.gpg", fs::perms::others_read, fs::perm_options::add);
    shell.scriptMessage(IDYES);
    // The user agrees to the update, but the first wait then reports that the program is quitting.
    folder->setWait([](int) { return false; });
    EXPECT_FALSE(folder->handleFolder(kSettings, 5, "", nullptr));
    EXPECT_TRUE(launched.empty());
    EXPECT_FALSE(fs::exists(tempDir() / "setup.exe"));
    // Neither the partial download nor an unpacked installer may stay behind.
    EXPECT_FALSE(fs::exists(tempDir() / "setup.exe.gpg"));
}

TEST_F(ClientUpdate, OlderAppliancesOfferTheClientOfTheirFaxConf) {
    START_ALL_OR_SKIP(10300);
    account->features.insert(IFaxConnectConfig::FEATURE_UPDATE_OFFER_ON_SERVER);
    // For this older appliance the offer is read from its own configuration file, with version,
    // server and file as separate settings.
    writeFile(appliance.root() / "custom/fax.conf",
              "UPDATEVERSION=\"9.9.9.9\"\nUPDATEFTP=\"127.0.0.1\"\nUPDATEFILE=\"client.gpg\"\n");
    // Several calls below may ask, so a standing answer is used in place of one for a single
    // question.
    shell.setDefaultMessage(IDNO);
    EXPECT_TRUE(older->handleFolder(kSettings, 5, "", nullptr));
    EXPECT_TRUE(folder->handleFolder(kSettings, 5, "", nullptr));
    // Inside another exchange (the node's login) nothing is fetched and the account's offer is
    // left as it is; the newer generation keeps no offer of its own and hands none either.
    {
        // Keeps a logon open during the call. It ends with the block, which gives the session
        // holding only QUIT.
        auto scope = older->logon(CServerConnection::LOGON_MAY_ASK);
        ASSERT_TRUE(scope->isOpen());
        EXPECT_TRUE(older->handleFolder(kSettings, 5, "", nullptr));
    }
    // One reply for all the calls, joined as version, server and file with hyphens, shows that
    // only the first call of the older generation handed an offer over.
    EXPECT_EQ(account->repliesOf(IFaxConnectConfig::REPLY_CLIENT_UPDATE),
              (std::vector<std::string>{"9.9.9.9-127.0.0.1-client.gpg"}));
    EXPECT_EQ(sessions(), (std::vector<Commands>{fetch("/custom/fax.conf"), {"QUIT"}}));
}

}  // namespace

namespace {

// The libraries a program linking the server link loads with it, as the dynamic loader lists
// them.
std::string loadedWith(const char* library) {
    // ldd also follows the libraries of libraries, so an indirect dependency shows up too. On
    // failure a message takes the place of the listing and appears in the assertion output.
    const std::optional<std::string> listed = run({"/usr/bin/ldd", library});
    return listed.value_or("ldd failed on " + std::string(library));
}

TEST(VoicePackageLibrary, IsLoadedOnlyWhenAPackageIsPacked) {
    // libzip and the crypto library it needs cost every listing process their start-up.
    const std::string loaded = loadedWith(FAX_HOST_LIBRARY);
    // Guards the two checks below, which would pass on any text without the names, even on the
    // message of a failed ldd.
    ASSERT_NE(loaded.find("libFaxCore.so"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("libzip.so"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("libcrypto.so"), std::string::npos) << loaded;
}

}  // namespace
