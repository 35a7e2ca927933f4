// Job submission and job control of the server outbox against the scripted appliance, command
// by command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/registry.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "host/link/dialprefixconfig.h"
#include "platform/paths.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/queuefixture.h"
#include "tests/peers/peerfixtures.h"
#include "tests/support/apputilsaccess.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Gives the time in the form JPARM SENDTIME uses: UTC, year to minute, no seconds. Time 0 becomes
// "197001010000".
std::string sendTimeText(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M", &tm);
    return text;
}

// The commands from `first` on.
std::vector<std::string> from(const std::vector<std::string>& commands, const std::string& first) {
    // When the command is absent the iterator is the end and the result is empty, so callers check
    // the size before they index it.
    auto it = std::find(commands.begin(), commands.end(), first);
    return {it, commands.end()};
}

// Each test starts the appliance through start(), submits through the link's outbox and compares
// jobs() with the expected commands. The link holds the fake shell and the local stores whose
// records the tests inspect.
class OutboxTest : public faxtest::ApplianceTest {
protected:
    // The local copy of a submitted fax is written into this directory, so it has to exist before
    // the first submission.
    void SetUp() override { fs::create_directories(CFaxAppUtils::getLocalTempDir()); }

    // The extra text is spliced in right after the account member of the JSON object, so it must
    // begin with a comma, as in `, "rules": [...]`. On false the link is not replaced and the
    // caller has to return.
    bool start(const std::string& extra = "") {
        if (!startAppliance("{" + std::string(faxtest::kClerkAccount) + extra + "}"))
            return false;
        // Assigning a new link discards the one of an earlier start, which the tests that loop
        // over cases rely on.
        link = std::make_unique<QueueLink>(appliance_.port(), "clerk", "pw");
        return true;
    }
    // Reduced to the job commands: the exact lists below begin with STOT, JNEW or JOB and contain
    // no USER or PASS.
    std::vector<std::string> jobs() const { return jobCommands(appliance_.commands()); }

    std::unique_ptr<QueueLink> link;
};

// The lines every first job of a new record carries for the destination "5551234" to Bob.
std::vector<std::string> firstJobLines(const std::string& document) {
    // There is no GROUPID line, since a record with a single destination needs no group; with two
    // destinations a bare JPARM GROUPID follows JNEW. From MODEM on, the lines up to CHOPTHRESHOLD
    // are settings of the whole record, which later jobs do not repeat.
    return {"JNEW", "JPARM FROMUSER \"Clerk One\"", "JPARM DIALSTRING \"5551234\"",
            "JPARM SUBADDR \"\"", "JPARM TOUSER \"Bob\"",
            // A destination without an external form dials its number.
            "JPARM EXTERNAL \"5551234\"", "JPARM SENDTIME NOW", "JPARM LASTTIME 000300",
            "JPARM MODEM any", "JPARM NOTIFY \"NONE\"", "JPARM PAGEWIDTH 215", "JPARM VRES 98",
            "JPARM PAGECHOP \"DEFAULT\"", "JPARM CHOPTHRESHOLD 3",
            "JPARM DOCUMENT \"" + document + "\"", "JSUBM"};
}

// The full path of a new fax: upload, one job, then reading the job back to store a local copy.
TEST_F(OutboxTest, NewRecordUploadsOnceSubmitsAndKeepsALocalCopy) {
    if (!start())
        return;
    // The blanks around the number must be gone by the time it reaches DIALSTRING.
    auto record = newSendRecord({" 5551234 "}, writeFaxPage());
    // Filled beforehand to show that submitJob appends to the list and does not clear it.
    std::vector<std::string> ids{"earlier"};
    ASSERT_EQ(link->outbox.submitJob(record.get(), 0, &ids, 50, 10), 0)
        << FaxErrorHelper::getErrorMessage();

    // STOT comes first because the server names the uploaded file in its answer, and the job can
    // only refer to the document by that name.
    std::vector<std::string> expected = {"STOT"};
    for (const std::string& line : firstJobLines("/tmp/doc1.tif"))
        expected.push_back(line);
    // Then the local copy: the job is read back and its document fetched.
    for (const char* line :
         {"JOB DEFAULT", "JOB 1", "JPARM", "JOB 1", "JPARM DOCUMENT", "RETR tmp/doc1.tif"})
        expected.push_back(line);
    EXPECT_THAT(jobs(), ElementsAreArray(expected));
    EXPECT_THAT(ids, ElementsAre("earlier", "1"));
    EXPECT_THAT(link->shell.statusTexts(),
                ElementsAre(FakeShell::StatusText{1, "传真已发送到传真服务器，文档ID:1"}));
    ASSERT_EQ(link->local.kept.size(), 1u);
    EXPECT_EQ(link->local.kept[0].serverId, "1");
    EXPECT_EQ(link->local.kept[0].folderKind, IStorageFolderAccess::KEEP_BY_RULES);
    // The file name is taken from the server's path: tmp/doc1.tif becomes doc1.tif in the local
    // temporary directory.
    EXPECT_EQ(link->local.kept[0].localPath, CFaxAppUtils::getLocalTempDir() + "doc1.tif");
    EXPECT_TRUE(fs::exists(link->local.kept[0].localPath));
    EXPECT_EQ(link->shell.waitsOpen(), 0);
    // Progress of the one destination, in hundredths of the whole.
    const auto progress = link->shell.progress();
    // At least seven, because further progress may follow the submission; only the first seven
    // steps are compared.
    ASSERT_GE(progress.size(), 7u);
    std::vector<std::pair<int, int>> steps;
    for (std::size_t i = 0; i < 7; ++i)
        steps.emplace_back(progress[i].current, progress[i].total);
    // The first and last steps carry the total of 100. The ones between pass -1 and only move the
    // current value.
    EXPECT_THAT(steps, ElementsAre(std::pair(0, 100), std::pair(10, -1), std::pair(20, -1),
                                   std::pair(80, -1), std::pair(90, -1), std::pair(100, -1),
                                   std::pair(100, 100)));
    EXPECT_EQ(progress[1].text, "发送传真到:5551234");
}

// A job that came from the server is sent again to three new destinations. The new jobs join the
// old job's group 4 and link to the document it already has there.
TEST_F(OutboxTest, ServerJobIsResentInItsGroupWithADocumentLink) {
    if (!start())
        return;
    // The record is parsed from the text form of a job, and the caller owns the returned pointer.
    // SENDTIME 0 turns into NOW in the commands, and LASTTIME 010000 is passed on as it is.
    std::unique_ptr<IFaxFile> record(FaxFileHelper::paraseServerJobInfo(
        &link->outbox, nullptr, &link->account, nullptr,
        "JOBID: 7\nGROUPID: 4\nSTATE: DONE\nFROMUSER: Ann\nVRES: 196\nLASTTIME: 010000\n"
        "SENDTIME: 0\nPAGECHOP: none\nDOCUMENT: TIFF docq/doc7.ps\n"));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->getOrigin(), IFaxFile::ORIGIN_SERVER_SEND);
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(record.get());
    // The record's own destinations go first, otherwise the number of jobs would not be the three
    // expected.
    data->clearDests();
    for (const char* number : {"5550001", "5550002", "5550003"})
        data->addDest(destination(number, "R"));

    std::vector<std::string> ids;
    ASSERT_EQ(link->outbox.submitJob(record.get(), 2, &ids, 50, 10), 0)
        << FaxErrorHelper::getErrorMessage();
    EXPECT_THAT(ids, ElementsAre("1", "2", "3"));

    const auto commands = jobs();
    // These six lines depend on the destination or the sending time and are repeated for each job.
    auto perJob = [](const std::string& number) {
        return std::vector<std::string>{
            "JPARM DIALSTRING \"" + number + "\"", "JPARM SUBADDR \"\"", "JPARM TOUSER \"R\"",
            "JPARM EXTERNAL \"" + number + "\"",   "JPARM SENDTIME NOW", "JPARM LASTTIME 010000"};
    };
    // The exact tail from the second JNEW to JOB DEFAULT, which is sent once after the last job.
    // The document "TIFF docq/doc7.ps" loses its type word and gains a leading slash to become the
    // DOCLINK path.
    std::vector<std::string> later = {"JNEW", "JPARM GROUPID 4"};
    for (const auto& line : perJob("5550002"))
        later.push_back(line);
    later.push_back("JPARM DOCLINK \"/docq/doc7.ps\"");
    later.push_back("JSUBM");
    later.push_back("JNEW");
    later.push_back("JPARM GROUPID 4");
    for (const auto& line : perJob("5550003"))
        later.push_back(line);
    later.push_back("JPARM DOCLINK \"/docq/doc7.ps\"");
    later.push_back("JSUBM");
    later.push_back("JOB DEFAULT");

    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "JNEW");  // nothing is uploaded: the document is on the server
    EXPECT_EQ(commands[1], "JPARM GROUPID 4");
    EXPECT_EQ(commands[2], "JPARM FROMUSER \"Ann\"");
    EXPECT_THAT(commands, Contains("JPARM VRES 196"));
    // Only the name is compared, so the way the value "none" is written stays open here.
    EXPECT_THAT(commands, Contains(StartsWith("JPARM PAGECHOP ")));
    EXPECT_THAT(commands, Contains("JPARM CHOPTHRESHOLD 3"));
    // The search starts one past the beginning to skip the first job's JNEW at index 0.
    const auto second = std::find(commands.begin() + 1, commands.end(), "JNEW");
    ASSERT_NE(second, commands.end());
    EXPECT_EQ(std::vector<std::string>(second, second + later.size()), later);
}

// The first job asks for a group with a bare GROUPID, and the second names that group by the first
// job's number, 1.
TEST_F(OutboxTest, LaterJobsOfANewRecordJoinTheFirstJobsGroup) {
    if (!start())
        return;
    auto record = newSendRecord({"5550001", "5550002"}, writeFaxPage());
    std::vector<std::string> ids;
    ASSERT_EQ(link->outbox.submitJob(record.get(), 0, &ids, 50, 10), 0)
        << FaxErrorHelper::getErrorMessage();
    EXPECT_THAT(ids, ElementsAre("1", "2"));
    const auto commands = jobs();
    EXPECT_THAT(std::vector<std::string>(commands.begin(), commands.begin() + 4),
                ElementsAre("STOT", "JNEW", "JPARM GROUPID", "JPARM FROMUSER \"Clerk One\""));
    const auto second = from(commands, "JPARM DIALSTRING \"5550002\"");
    // Index 0 is STOT and index 1 the first JNEW, so the search from index 2 finds the second job.
    const auto jnew = std::find(commands.begin() + 2, commands.end(), "JNEW");
    ASSERT_NE(jnew, commands.end());
    EXPECT_EQ(*(jnew + 1), "JPARM GROUPID 1");
    // The sender belongs to the settings given once, and the document is uploaded once however
    // many destinations there are.
    EXPECT_THAT(std::count(commands.begin(), commands.end(), "JPARM FROMUSER \"Clerk One\""), 1);
    EXPECT_THAT(std::count(commands.begin(), commands.end(), "STOT"), 1);
    // A later job of a new record names the uploaded file through DOCUMENT, whereas a resent
    // server job uses DOCLINK.
    EXPECT_THAT(second, Contains("JPARM DOCUMENT \"/tmp/doc1.tif\""));
    EXPECT_THAT(second, Not(Contains("JPARM VRES 98")));
}

TEST_F(OutboxTest, EveryBatchMovesTheSendTimeLater) {
    if (!start())
        return;
    auto record =
        newSendRecord({"5550001", "5550002", "5550003", "5550004", "5550005"}, writeFaxPage());
    // Rounded down to a full minute because the command carries no seconds. The added day keeps
    // the time in the future while the test runs.
    const std::time_t at = std::time(nullptr) / 60 * 60 + 86400;
    FaxFileHelper::getSendFileProperty(record.get())->setSendTime(at);
    // The last two arguments are the batch size and the minutes between batches. With 2 and 10,
    // jobs 1 and 2 keep the given time, jobs 3 and 4 go 600 seconds later and job 5 goes 1200
    // seconds later. A null id list is accepted.
    ASSERT_EQ(link->outbox.submitJob(record.get(), 0, nullptr, 2, 10), 0)
        << FaxErrorHelper::getErrorMessage();
    std::vector<std::string> times;
    for (const std::string& command : jobs())
        if (command.rfind("JPARM SENDTIME ", 0) == 0)
            times.push_back(command.substr(15));
    EXPECT_THAT(times, ElementsAre(sendTimeText(at), sendTimeText(at), sendTimeText(at + 600),
                                   sendTimeText(at + 600), sendTimeText(at + 1200)));
}

// A failure stops the submission where it happens, and the ids list then holds the jobs that were
// accepted before it, so the caller knows what is already queued.
TEST_F(OutboxTest, FailuresKeepTheNumbersOfJobsAlreadySubmitted) {
    // The table shows where each check sits. A record without destinations fails before anything
    // is sent, while a letter in the number is found only after the upload, hence STOT as its last
    // command. A line break in the sender is found between JNEW and the FROMUSER line, which is
    // never sent.
    struct Case {
        const char* name;
        std::vector<std::string> numbers;
        std::string sender;
        // Extra scenario text for start(). In the JSUBM rule, "skip": 1 lets the first submission
        // through and refuses the second, so exactly one id remains.
        const char* rules;
        int result;
        // -1 means that the error number is not compared for this case.
        long error;
        // A JSUBM reply without a job number still counts as success and yields the id "0". When
        // JOB DEFAULT is refused both jobs are already queued, so both ids stay although the
        // result is 1.
        std::vector<std::string> ids;
        // Null means that no job command may be sent at all. For a case with result 0 the value is
        // not compared.
        const char* lastCommand;
    } cases[] = {
        // The last error stays what the steps before left.
        {"blank second number", {"5550001", "   "}, "", "", 1, -1, {"1"}, "JSUBM"},
        {"letters in the number",
         {"555O001"},
         "",
         "",
         5,
         FaxErrorHelper::FAX_FAILED_INVALIADNUMBER,
         {},
         "STOT"},
        {"no destination", {}, "", "", 4, FaxErrorHelper::FAX_FAILED_NONUMBER, {}, nullptr},
        {"JSUBM answers without a number",
         {"5550001"},
         "",
         R"(, "rules": [{"command": "JSUBM", "reply": ["200 Queued."]}])",
         0,
         -1,
         {"0"},
         "JOB DEFAULT"},
        {"JOB DEFAULT refused",
         {"5550001", "5550002"},
         "",
         R"(, "rules": [{"command": "JOB DEFAULT", "reply": ["500 No."]}])",
         1,
         FaxErrorHelper::FAX_FAILED,
         {"1", "2"},
         "JOB DEFAULT"},
        {"second JSUBM refused",
         {"5550001", "5550002"},
         "",
         R"(, "rules": [{"command": "JSUBM", "skip": 1, "reply": ["460 Busy."]}])",
         1,
         FaxErrorHelper::FAX_FAILED,
         {"1"},
         "JSUBM"},
        {"line break in the sender",
         {"5550001"},
         "Ann\r\nJKILL 1",
         "",
         1,
         FaxErrorHelper::FAX_FAILED,
         {},
         "JNEW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stopped so that every case begins with its own rules and with job numbers counted from
        // 1.
        appliance_.stop();
        if (!start(c.rules))
            return;
        auto record = newSendRecord(c.numbers, writeFaxPage());
        FaxFileHelper::getSendFileProperty(record.get())->setSender(c.sender);
        // Plants a known error first. Without it, a number left by the case before could satisfy
        // the comparison below.
        FaxErrorHelper::setException(-1, "before", "");
        std::vector<std::string> ids;
        EXPECT_EQ(link->outbox.submitJob(record.get(), 0, &ids, 50, 10), c.result);
        if (c.result != 0 && c.error != -1) {
            EXPECT_EQ(FaxErrorHelper::getErrNum(), c.error) << FaxErrorHelper::getErrorMessage();
        }
        EXPECT_EQ(ids, c.ids);
        const auto commands = jobs();
        // Two things are covered: jobs already accepted are not withdrawn after a failure, and the
        // text behind the sender's line break does not reach the server as a command.
        EXPECT_THAT(commands, Not(Contains(HasSubstr("JKILL"))));
        if (!c.lastCommand) {
            EXPECT_THAT(commands, IsEmpty());
        } else if (c.result != 0) {
            // Nothing follows the failed step.
            ASSERT_FALSE(commands.empty());
            // Compared by its beginning, so that arguments after the command name do not matter.
            EXPECT_THAT(commands.back(), StartsWith(c.lastCommand));
        }
    }
}

// When the server cannot be reached, a new record is offered to the local store to be sent later.
// A record that came from the server is not.
TEST_F(OutboxTest, UnreachableServerParksOnlyNewRecords) {
    if (!start())
        return;
    // Read while the appliance still runs; after the stop the links below are pointed at a port
    // where it no longer answers.
    const int port = appliance_.port();
    appliance_.stop();
    // `parks` is the answer the local store gives, and `parked` says whether the record is offered
    // to it. The middle case is offered and refused.
    struct Case {
        const char* name;
        bool newRecord;
        bool parks;
        bool parked;
    } cases[] = {
        {"new record parked", true, true, true},
        {"new record the store refuses", true, false, true},
        {"server record", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh link for each case keeps the parked records and status texts from adding up.
        QueueLink offline(port, "clerk", "pw");
        offline.local.parkResult = c.parks;
        std::unique_ptr<IFaxFile> record;
        if (c.newRecord) {
            record = newSendRecord({"5550001"}, writeFaxPage());
        } else {
            record.reset(FaxFileHelper::paraseServerJobInfo(&offline.outbox, nullptr,
                                                            &offline.account, nullptr,
                                                            "JOBID: 3\nDIALSTRING: 5550001\n"));
        }
        std::vector<std::string> ids;
        // The result is 3 in every case, also when parking worked, so the caller cannot tell from
        // it whether the fax is waiting locally.
        EXPECT_EQ(offline.outbox.submitJob(record.get(), c.newRecord ? 0 : 2, &ids, 50, 10), 3);
        EXPECT_THAT(ids, IsEmpty());
        EXPECT_EQ(offline.local.parked.size(), c.parked ? 1u : 0u);
        // The user is told that the fax waits locally only when it does.
        const bool told = c.parked && c.parks;
        EXPECT_EQ(offline.shell.statusTexts().size(), told ? 1u : 0u);
        if (told) {
            EXPECT_EQ(offline.shell.statusTexts()[0].text,
                      platform::loadString(fax::strid::PARKED_OFFLINE));
        }
    }
}

// The prefix comes from a file below the install root, so the test puts a root of its own in place
// and removes it again before it looks at the commands.
TEST_F(OutboxTest, DialPrefixFileIsPutBeforeEveryNumber) {
    const fs::path root = fs::current_path() / "install";
    fs::create_directories(root / "bin");
    platform::setInstallRootOverride(root.string() + "/");
    // Needed after each change of the install root, here and when it is taken back below.
    CFaxAppUtilsTestAccess::forget();
    // "9," under the default key: each triple is the key letter XOR the wanted character.
    const std::string key = CDialPrefixConfig::DEFAULT_DIAL_PREFIX_KEY;
    // Decoding starts at the key letter whose index is the number of triples modulo the key
    // length. For two triples and the 43 characters of the default key that is 2.
    const std::size_t first = 2 % key.size();
    char triple[8];
    std::string content;
    for (std::size_t i = 0; i < 2; ++i) {
        // The cast keeps the key letter from being negative. XOR of two characters stays within
        // one byte, so three digits with leading zeros are enough.
        std::snprintf(triple, sizeof triple, "%03d",
                      static_cast<unsigned char>(key[(i + first) % key.size()]) ^ "9,"[i]);
        content += triple;
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the outbox reads it.
    std::ofstream(root / "bin" / "faxnum.pre") << content << "\n";
    // Remembered instead of returning at once, because the install root has to be restored on this
    // way out as well.
    const bool started = start();
    if (started) {
        auto record = newSendRecord({"5550001", "5550002"}, writeFaxPage());
        // An EXPECT and not an ASSERT for the same reason: a return here would leave the changed
        // root to later tests.
        EXPECT_EQ(link->outbox.submitJob(record.get(), 0, nullptr, 50, 10), 0)
            << FaxErrorHelper::getErrorMessage();
    }
    platform::setInstallRootOverride("");
    CFaxAppUtilsTestAccess::forget();
    if (!started)
        return;
    const auto commands = jobs();
    EXPECT_THAT(commands, Contains("JPARM DIALSTRING \"9,5550001\""));
    EXPECT_THAT(commands, Contains("JPARM DIALSTRING \"9,5550002\""));
}

// Digits are read in whole triples, and the triple count also fixes the first key letter. "09107"
// has one whole triple, so it starts at index 1 and the rest "07" changes nothing. A single letter
// makes the entire content void, even the valid triple before it.
TEST(DialPrefixTest, DigitTriplesAgainstTheKey) {
    struct Case {
        const char* name;
        std::string key;
        std::string content;
        std::string prefix;
    } cases[] = {
        // One triple: start index 1 % 3 = 1, 'b' (98) XOR 91 = '9' (57).
        {"one triple", "abc", "091", "9"},
        // Two triples: start 2; 'c' XOR 90 = '9', 'a' XOR 77 = ','.
        {"wraps around the key", "abc", "090077", "9,"},
        {"part triple ignored", "abc", "09107", "9"},
        {"letter inside a triple", "abc", "0900x7", ""},
        {"empty file", "abc", "", ""},
        {"high bits dropped", "abc", "865", std::string(1, static_cast<char>(('b' ^ 865) & 0xFF))},
        {"empty key", "", "091", ""},
    };
    // For "865" the XOR with 'b' gives 0x303, of which only the low byte 0x03 is kept. An empty
    // key yields an empty prefix and must not lead to a modulo by zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is shared by the whole program, so it is reset after the loop.
        CDialPrefixConfig::SetDialPrefixKey(c.key);
        EXPECT_EQ(CServerOutboxFolder::readDialPrefix(c.content), c.prefix);
    }
    CDialPrefixConfig::ResetDialPrefixKey();
    EXPECT_EQ(CDialPrefixConfig::GetDialPrefixKey(), CDialPrefixConfig::DEFAULT_DIAL_PREFIX_KEY);
    EXPECT_EQ(CDialPrefixConfig::GetDialPrefixKey().size(), 43u);

    // The machine setting replaces the built-in key.
    auto machine = fax::platform::makeFileRegistry(testing::TempDir() + "hkcu-prefix.xml",
                                                   testing::TempDir() + "hklm-prefix.xml");
    // Installed only after the reset, since the key set by the loop would otherwise hide whether
    // the machine setting is read.
    fax::platform::setRegistry(machine.get());
    ASSERT_TRUE(machine->setString(fax::platform::RegRoot::LocalMachine,
                                   "Software\\Ternwick\\FaxDesk", "DialPrefixKey", "abc"));
    EXPECT_EQ(CServerOutboxFolder::readDialPrefix("091"), "9");
    // Taken out before `machine` is destroyed at the end of the test, so that no pointer to it
    // stays behind.
    fax::platform::setRegistry(nullptr);
}

TEST_F(OutboxTest, KillByNumbersAnswersForEveryNumber) {
    if (!start(R"(, "jobs": {"5": {"DIALSTRING": "5550005", "OWNER": "clerk"}})"))
        return;
    // The old entry must vanish: unlike the ids of submitJob, this list is replaced and has one
    // answer for each number, in the order asked.
    std::vector<std::string> results{"stale"};
    EXPECT_EQ(
        link->outbox.handleFiles({"9", "5"}, nullptr, IFaxFolder::FILE_KILL, -1, "", &results), 1);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_THAT(results[0], HasSubstr(platform::loadString(fax::strid::SERVER_FAX_NOT_FOUND)));
    EXPECT_EQ(results[1], "ok");
    // The unknown job 9 ends after its lookup and does not stop job 5. Job 5 is read, killed and
    // then read again.
    EXPECT_THAT(jobs(), ElementsAre("JOB 9", "JOB 5", "JPARM", "JKILL 5", "JOB 5", "JPARM"));
    // Only the job that was killed is passed on to the local outbox, not the number that failed.
    ASSERT_EQ(link->localOutbox.updates.size(), 1u);
    EXPECT_EQ(link->localOutbox.updates[0].action, IFaxFolder::FILE_UPDATE_LOCAL);
    EXPECT_FALSE(link->localOutbox.updates[0].localRecord);
    EXPECT_THAT(link->localOutbox.updates[0].jobs, ElementsAre("5"));
}

// All jobs are suspended before the first is changed, so that none starts sending while another is
// being rewritten. Then each is selected, given its parameters again and submitted.
TEST_F(OutboxTest, ModifyOnAnOlderServerSuspendsEveryJobFirst) {
    if (!start(R"(, "jobs": {"5": {"DIALSTRING": "5550005", "DOCUMENT": ["TIFF docq/d5.ps"]},
                             "6": {"DIALSTRING": "5550006", "DOCUMENT": ["TIFF docq/d6.ps"]},
                             "7": {"DIALSTRING": "5550007", "STATE": "DONE"}})"))
        return;
    link->root.local = nullptr;  // no local copies: the transcript shows the modify alone
    Records records;
    // The refresh by numbers fills the list with records, which the modify below works on.
    ASSERT_TRUE(link->outbox.handleFiles({"5", "6"}, &records.items, IFaxFolder::FILE_REFRESH, -1,
                                         "", nullptr));
    ASSERT_EQ(records.items.size(), 2u);
    // Marks the end of the refresh commands, which are cut off so that the indexes below count
    // from the modify.
    const std::size_t before = jobs().size();
    EXPECT_TRUE(link->outbox.handleFiles(&records.items, IFaxFolder::FILE_MODIFY, -1, "", nullptr))
        << FaxErrorHelper::getErrorMessage();
    auto commands = jobs();
    commands.erase(commands.begin(), commands.begin() + static_cast<long>(before));
    ASSERT_GE(commands.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(commands.begin(), commands.begin() + 4),
                ElementsAre("JSUSP 5", "JSUSP 6", "JOB 5", "JPARM"));
    // The suspension at the start is enough; it is not repeated when the job's own turn comes.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "JSUSP 5"), 1);
    const auto resubmit = from(commands, "JPARM");
    ASSERT_GE(resubmit.size(), 3u);
    // JOB 5 stands where a new submission has JNEW: the existing job is selected and keeps its
    // number.
    EXPECT_EQ(resubmit[1], "JOB 5");
    EXPECT_EQ(resubmit[2], "JPARM FROMUSER \"Clerk One\"");
    EXPECT_THAT(resubmit, Contains("JPARM SENDTIME NOW"));
    EXPECT_THAT(resubmit, Contains("JPARM LASTTIME 000500"));  // the default kill time
    EXPECT_THAT(resubmit, Contains("JOB 6"));
    // One bare JSUBM for each job. The form with a number, "JSUBM 5", is the one used to release a
    // job.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "JSUBM"), 2);

    // A finished job is read and left alone.
    Records done;
    ASSERT_TRUE(
        link->outbox.handleFiles({"7"}, &done.items, IFaxFolder::FILE_REFRESH, -1, "", nullptr));
    ASSERT_EQ(done.items.size(), 1u);
    int suspended = 1;
    // A second mark, since the transcript keeps growing. Job 7 is DONE, so after it nothing but
    // its lookup may appear: no JSUSP and no JSUBM.
    const std::size_t mark = jobs().size();
    EXPECT_FALSE(
        link->outbox.handleFiles(&done.items, IFaxFolder::FILE_MODIFY, -1, "", &suspended));
    commands = jobs();
    EXPECT_THAT(
        std::vector<std::string>(commands.begin() + static_cast<long>(mark), commands.end()),
        ElementsAre("JOB 7", "JPARM"));
}

// Each action ends in its own command carrying the job number. The same record is used for all of
// them, so the order counts: release follows suspend, and kill comes last because the job is gone
// afterwards.
TEST_F(OutboxTest, JobControlSendsOneCommandEach) {
    if (!start(R"(, "jobs": {"5": {"DIALSTRING": "5550005"}})"))
        return;
    link->root.local = nullptr;
    Records records;
    ASSERT_TRUE(
        link->outbox.handleFiles({"5"}, &records.items, IFaxFolder::FILE_REFRESH, -1, "", nullptr));
    ASSERT_EQ(records.items.size(), 1u);
    struct Case {
        unsigned action;
        const char* command;
    } cases[] = {{IFaxFolder::FILE_SUSPEND, "JSUSP 5"},
                 {IFaxFolder::FILE_RELEASE, "JSUBM 5"},
                 {IFaxFolder::FILE_INTERRUPT, "JINTR 5"},
                 {IFaxFolder::FILE_KILL, "JKILL 5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(link->outbox.handleFiles(&records.items, c.action, -1, "", nullptr))
            << FaxErrorHelper::getErrorMessage();
        // Only the final command is compared, so lookups before it are allowed.
        EXPECT_EQ(jobs().back(), c.command);
    }
    // A job that is gone cannot be killed: the reason names the failed delete.
    EXPECT_FALSE(
        link->outbox.handleFiles({"8"}, nullptr, IFaxFolder::FILE_RESEND, -1, "", nullptr));
    // The record is made from text alone and the appliance has no job 8, which gives a record
    // whose job no longer exists on the server.
    std::unique_ptr<IFaxFile> gone(FaxFileHelper::paraseServerJobInfo(
        &link->outbox, nullptr, &link->account, nullptr, "JOBID: 8\n"));
    // The list holds plain pointers; `gone` remains the owner and must live until the call
    // returns.
    std::vector<IFaxFile*> one{gone.get()};
    EXPECT_FALSE(link->outbox.handleFiles(&one, IFaxFolder::FILE_KILL, -1, "", nullptr));
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    EXPECT_THAT(FaxErrorHelper::getErrorMessage(),
                HasSubstr(platform::loadString(fax::strid::CANNOT_DELETE_FAX)));
}

}  // namespace
}  // namespace fax::test
