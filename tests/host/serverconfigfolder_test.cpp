// The configuration folder of appliances from server version 010401 on, against the scripted
// appliance: the exact commands of a load, a save, a restart, a line test and the shared address
// book, and the folder actions that refuse before anything is sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "host/config/serverconfigfactory.h"
#include "host/config/serverconfigfolder010401.h"
#include "host/link/serverconnection.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/configfolderfixture.h"
#include "tests/peers/scriptedappliance.h"
#include "tests/support/fakeshell.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using fax::test::ConfigFolderTest;
using fax::test::readFile;

using fax::test::text;

// One load seen from both sides: the parsed settings, which leave out what they cannot place, and
// the raw lines, which leave out nothing.
TEST_F(ConfigFolderTest, LoadReadsKeysOfKnownPortsAndJoinsContinuedLines) {
    // With "listing" the appliance sends exactly these lines, so broken or odd ones can be
    // scripted; "keys" in the tests below gives it values that a save can change.
    START_OR_SKIP(R"({"listing": ["g_HOSTNAME:fax", "g_NOTIFY_SENDER:\"done\"",
        "M0_RingsBeforeAnswer:2", "x0_ModemName:T38", "x3_FAXNumber:1",
        "g_MAILFROM:\"fax@example.com\" \\", "more",
        "g_destctrls_0:\"user-port:ALL EXCEPT 3:M0\"", "g_destctrls_1:\"\""]})");
    IFaxHost::GLOBAL_PARAM* settings = nullptr;
    ASSERT_TRUE(folder->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 0, "", &settings))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getHostName(), "fax");
    // The setting is a number in the parsed form: the word "done" is read as 2.
    EXPECT_EQ(settings->getNotifySender(), 2);
    EXPECT_EQ(settings->getMailFrom(), "fax@example.com");
    // Port 0 comes from the M0 keys and is the modem; port 1 comes from the x0 keys and is the IP
    // port.
    ASSERT_EQ(settings->ports.size(), 2u);
    EXPECT_EQ(settings->ports[0]->getRingsBeforeAnswer(), "2");
    EXPECT_FALSE(settings->ports[1]->isModemPort());
    // The appliance has one IP port: x3 names none, its key is skipped.
    EXPECT_EQ(settings->ports[1]->getFaxNumber(), "");
    // Two destctrls keys were listed, but the empty one makes no rule.
    ASSERT_EQ(settings->userPortRules.size(), 1u);
    EXPECT_EQ(settings->userPortRules[0]->allExcept, 1);

    std::vector<std::string> lines;
    // Nine listed lines give eight here: the line that ends in a backslash is joined with "more"
    // by a blank and keeps the backslash. The x3 key, which the settings passed over, is still
    // present.
    ASSERT_TRUE(folder->getConfigParam(lines));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "g_HOSTNAME:fax", "g_NOTIFY_SENDER:\"done\"", "M0_RingsBeforeAnswer:2",
                  "x0_ModemName:T38", "x3_FAXNumber:1", "g_MAILFROM:\"fax@example.com\" \\ more",
                  "g_destctrls_0:\"user-port:ALL EXCEPT 3:M0\"", "g_destctrls_1:\"\""}));
    // A single session in all: getConfigParam was answered from what the load had read and did not
    // ask the appliance again.
    EXPECT_EQ(sessions(), (std::vector<std::vector<std::string>>{{"SITE CONFIG", "QUIT"}}));
}

// One bad line spoils the whole load: the result is null and not a partly filled object, although
// the lines before and after it are good. The message ends with the line in question.
TEST_F(ConfigFolderTest, LineWithoutPrefixFailsTheLoad) {
    START_OR_SKIP(R"({"listing": ["g_HOSTNAME:fax", "HOSTNAME:other", "g_LANG:en"]})");
    IFaxHost::GLOBAL_PARAM* settings = folder->load();
    EXPECT_EQ(settings, nullptr);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SYSTEM);
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "invalid config\nHOSTNAME:other");
}

// A save writes the complete configuration and not just the changed value, and commits it with one
// command at the end.
TEST_F(ConfigFolderTest, SaveQuotesValuesSendsEveryKeyAndSubmitsLast) {
    START_OR_SKIP(R"({"keys": {"g_HOSTNAME": "fax", "g_SMTPPASSWORD": "pa\"ss\\",
        "g_ETHIP": "127.0.0.1"}, "refuse_keys": ["g_LANG"]})");
    IFaxHost::GLOBAL_PARAM* settings = folder->load();
    ASSERT_NE(settings, nullptr) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(settings->getSmtpPassword(), "pa\"ss\\");
    // The object belongs to the folder, so a change made through this pointer is what the save
    // sends; the save action gets no data of its own.
    settings->setHostName("fax two");
    ASSERT_TRUE(folder->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 1, "", nullptr))
        << FaxErrorHelper::getErrorMessage();

    // The first session is the load and the second the save, which is why index 1 is looked at.
    ASSERT_EQ(sessions().size(), 2u);
    const auto sent = sessions()[1];
    // Keeps size() - 2 below from wrapping round, should the save have sent almost nothing.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[sent.size() - 2], "SITE CSUBMIT");
    EXPECT_EQ(sent.back(), "QUIT");
    EXPECT_EQ(countOf(R"(SITE CONFIG g_SMTPPASSWORD "pa\"ss\\")"), 1);
    EXPECT_EQ(countOf(R"(SITE CONFIG g_HOSTNAME "fax two")"), 1);
    // The refused key did not stop the ones after it; unread keys go out empty.
    EXPECT_EQ(countOf(R"(SITE CONFIG g_LANG "")"), 1);
    EXPECT_EQ(countOf(R"(SITE CONFIG g_IPPPRoute_0 "")"), 1);
    EXPECT_EQ(countOf(R"(SITE CONFIG M0_FAXNumber "")"), 1);
    // Just the notice that the settings were changed; this scenario does not set "reboot", and no
    // restart question appears.
    ASSERT_EQ(shell.messages().size(), 1u);
    EXPECT_EQ(shell.messages()[0].text, text(fax::strid::SERVER_SETTINGS_CHANGED));

    // The appliance took the keys: a new load reads them back.
    settings = folder->load();
    // The settings are taken again from the new load, so the checks do not read the object that
    // was edited above.
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getHostName(), "fax two");
    EXPECT_EQ(settings->getSmtpPassword(), "pa\"ss\\");
}

// A command is one line, so a break inside a value would end it early and the rest would go out as
// a command of its own. The save has to fail before it connects.
TEST_F(ConfigFolderTest, LineBreakInAValueIsRefusedBeforeAnythingIsSent) {
    START_OR_SKIP(R"({"keys": {"g_HOSTNAME": "fax"}})");
    IFaxHost::GLOBAL_PARAM* settings = folder->load();
    ASSERT_NE(settings, nullptr);
    // Taken after the load, whose own connection must not count against the save.
    const int connections = appliance.connectionCount();
    settings->setMailFrom("fax@example.com\nSITE REBOOT SERVER");
    EXPECT_FALSE(folder->save());
    EXPECT_EQ(appliance.connectionCount(), connections);
    // The second line of the message names the key, so the user can find the value to correct.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              text(fax::strid::LINE_BREAK_IN_COMMAND) + "\ng_MAILFROM");
}

// What a save does when the appliance wants a restart. The defaults describe a save that succeeds
// and does nothing more; a case sets only what differs. result is the return value of save(), and
// waits is the number of pauses between logons.
struct RebootCase {
    const char* name;
    int answer;             // to the restart question
    int refusedLogons = 0;  // while the appliance restarts
    bool movePort = false;  // ControlPort names another port than the account's
    bool result = true;
    int rebootCommands = 0;
    int waits = 0;
    unsigned lastProgress = 0;  // string of the last progress text, 0 for none
};

class ConfigFolderReboot : public ConfigFolderTest,
                           public testing::WithParamInterface<RebootCase> {};

TEST_P(ConfigFolderReboot, FollowsTheAnswerAndTheAppliance) {
    const RebootCase& c = GetParam();
    // The number is put into the JSON as text: the second case sends "refused_logons": 3.
    START_OR_SKIP(R"({"keys": {"g_ETHIP": "127.0.0.1"}, "reboot": true, "refused_logons": )" +
                  std::to_string(c.refusedLogons) + "}");
    IFaxHost::GLOBAL_PARAM* settings = folder->load();
    ASSERT_NE(settings, nullptr);
    // An unused port when the appliance is to move, else the account's own.
    const int port = c.movePort ? 1 : appliance.port();
    settings->setControlPort(std::to_string(port));
    // The answer has to be in place before the save, because the question is asked during that
    // call.
    shell.scriptMessage(c.answer);
    EXPECT_EQ(folder->save(), c.result) << FaxErrorHelper::getErrorMessage();

    ASSERT_GE(shell.messages().size(), 1u);
    EXPECT_EQ(shell.messages()[0].text, text(fax::strid::RESTART_QUESTION));
    // The low four bits of a message box style hold its set of buttons; icon and default button
    // lie above them and are not compared.
    EXPECT_EQ(shell.messages()[0].style & 0xF, MB_YESNO);
    EXPECT_EQ(countOf("SITE REBOOT SERVER"), c.rebootCommands);
    // The list of sessions is only fixed when the appliance was restarted and came back; in the
    // other cases there is no final logon to find.
    if (c.rebootCommands == 1 && c.result) {
        // Load, save, restart; the refused logons send nothing after USER; then the logon that
        // finds the appliance back.
        const auto s = sessions();
        ASSERT_EQ(s.size(), 4u);
        EXPECT_EQ(s[1].back(), "QUIT");
        EXPECT_EQ(s[1][s[1].size() - 2], "SITE CSUBMIT");
        EXPECT_EQ(s[2], (std::vector<std::string>{"SITE REBOOT SERVER", "QUIT"}));
        EXPECT_EQ(s[3], std::vector<std::string>{"QUIT"});
        EXPECT_EQ(eventCount("refused"), c.refusedLogons);
    }
    // One wait comes before each logon: three refusals and the successful fourth make 4 waits, or
    // 24 seconds. Sixteen vain attempts and the first wait make 17, or 102 seconds.
    EXPECT_EQ(waits.count, c.waits);
    EXPECT_EQ(waits.seconds, 6 * c.waits);
    // The account has to follow the appliance to the new control port, and is changed once for
    // that; with an equal port it is left alone.
    EXPECT_EQ(account->account().port, port);
    EXPECT_EQ(account->accountChanges, c.movePort ? 1 : 0);
    const auto progress = shell.progress();
    if (c.lastProgress == 0) {
        EXPECT_TRUE(progress.empty());
    } else {
        // At least the opening text and the final one. The final text stays on screen after a
        // failure only, where the user still has something to do.
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(progress.front().caption, text(fax::strid::RESTART_SERVER_CAPTION));
        EXPECT_EQ(progress.front().text, text(fax::strid::RESTARTING_SERVER));
        EXPECT_EQ(progress.back().text, text(c.lastProgress));
        EXPECT_EQ(progress.back().keepShown, c.result ? 0 : 1);
    }
}

// Members that are not named keep their defaults, so "AnsweredNo" expects a successful save with
// no restart command, no wait and no progress text.
const RebootCase kRebootCases[] = {
    {.name = "AnsweredNo", .answer = IDNO},
    // The appliance refuses three logons while it restarts.
    {.name = "RestartsAfterRefusedLogons",
     .answer = IDYES,
     .refusedLogons = 3,
     .rebootCommands = 1,
     .waits = 4,
     .lastProgress = fax::strid::RESTART_DONE},
    // The account follows the appliance to its new port, where nothing ever answers: sixteen
    // attempts, 6 seconds apart after a first wait, then the message to restart by hand.
    {.name = "NeverComesBack",
     .answer = IDYES,
     .movePort = true,
     .result = false,
     .rebootCommands = 1,
     .waits = 17,
     .lastProgress = fax::strid::RESTART_FAILED},
};

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigFolderReboot, testing::ValuesIn(kRebootCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The restart called directly, without a save before it. Two refused logons and the one that
// succeeds make three waits, and the account stays unchanged.
TEST_F(ConfigFolderTest, RestartWaitsOutRefusedLogonsOnTheSameAccount) {
    START_OR_SKIP(R"({"keys": {}, "refused_logons": 2})");
    ASSERT_TRUE(folder->rebootServer(nullptr, "", 0));
    EXPECT_EQ(eventCount("reboot"), 1);
    EXPECT_EQ(eventCount("refused"), 2);
    EXPECT_EQ(account->accountChanges, 0);
    EXPECT_EQ(waits.count, 3);
}

// The three vectors are read in step: "M0", "FAXNumber" and "8001" at one index make the command
// for M0_FAXNumber. "x9" fits no port here, yet the call as a whole succeeds.
TEST_F(ConfigFolderTest, SetConfigParamWritesTheGivenKeysAndAChangedTime) {
    START_OR_SKIP(R"({"keys": {}})");
    std::vector<std::string> targets = {"g", "M0", "x9", "g", "g"};
    std::vector<std::string> keys = {"HOSTNAME", "FAXNumber", "FAXNumber", "time", "LANG"};
    // One value fewer than there are targets and keys, to show how the unpaired last entry is
    // treated.
    std::vector<std::string> values = {"fax", "8001", "9", "2026.12.17 9:05:03"};
    ASSERT_TRUE(folder->setConfigParam(targets, keys, values)) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(countOf(R"(SITE CONFIG g_HOSTNAME "fax")"), 1);
    EXPECT_EQ(countOf(R"(SITE CONFIG M0_FAXNumber "8001")"), 1);
    EXPECT_EQ(countOf(R"(SITE CONFIG g_time "2026.12.17 9:05:03")"), 1);
    // The fifth entry has no value: not used, the key goes out empty like every key not given.
    EXPECT_EQ(countOf(R"(SITE CONFIG g_LANG "")"), 1);
    EXPECT_EQ(allCommands().back(), "QUIT");
}

// A scripted log and whether its last line is one that ends the test. The check below expects
// exactly three lines, with the password in the second.
struct LineTestCase {
    const char* name;
    std::vector<std::string> log;
    bool complete;
};

class ConfigFolderLineTest : public ConfigFolderTest,
                             public testing::WithParamInterface<LineTestCase> {};

// The log is fetched again and again until its end appears or the attempts run out; either way the
// local copy stays, with the password masked.
TEST_P(ConfigFolderLineTest, KeepsTheLogWithThePasswordMasked) {
    const LineTestCase& c = GetParam();
    std::string log = "[";
    // Builds the JSON array by hand. The lines are not escaped, so a case must not use quotes or
    // backslashes.
    for (std::size_t i = 0; i < c.log.size(); ++i)
        log += (i ? ", \"" : "\"") + c.log[i] + "\"";
    START_OR_SKIP(R"({"test_log": )" + log + "]}");
    const std::string local = CFaxAppUtils::getLocalTempDir() + "linetest.log";
    fs::create_directories(CFaxAppUtils::getLocalTempDir());
    // The folder takes its argument as void*, so the const of the path has to be cast away.
    EXPECT_EQ(folder->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 2, "",
                                   const_cast<std::string*>(&local)) != 0,
              c.complete);
    // Both spellings, "SMTPPASSWORD=s3cret" and "  SMTPPASSWORD: x", end as the same line. The
    // mask has ten stars whatever the password's length, so it does not tell that either.
    EXPECT_EQ(readFile(local), "modem ttyS0 ok\nSMTPPASSWORD==**********\n" + c.log.back() + "\n");
    // A complete log is found after the first wait. One that never ends is given up after 59 waits
    // of 5 seconds, 295 in all.
    EXPECT_EQ(waits.count, c.complete ? 1 : 59);
    EXPECT_EQ(waits.seconds, 5 * waits.count);
    // The appliance's copy is deleted once the end has been read; an unfinished log is left there.
    EXPECT_EQ(countOf("DELE /tmp/test.log"), c.complete ? 1 : 0);
    EXPECT_EQ(fs::exists(appliance.root() / "tmp/test.log"), !c.complete);
}

// Two different last lines count as an end: the one of the fax test and the one of a gateway.
// "NeverEnds" has neither.
const LineTestCase kLineTests[] = {
    {"Complete", {"modem ttyS0 ok", "SMTPPASSWORD=s3cret", "===fax test end"}, true},
    {"CompleteAfterGateway", {"modem ttyS0 ok", "  SMTPPASSWORD: x", "===GE[0] done"}, true},
    {"NeverEnds", {"modem ttyS0 ok", "SMTPPASSWORD=s3cret", "still testing"}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFolderLineTest, testing::ValuesIn(kLineTests),
                         [](const auto& info) { return std::string(info.param.name); });

// Nor is a log whose password could not be masked: the disk has room for the log as it came,
// not for its longer masked form.
TEST_F(ConfigFolderTest, LineTestLogThatCannotBeMaskedIsRemoved) {
    // With one byte for each line end the three lines take 15 + 15 + 16 = 46 bytes and fit the
    // limit of 50. Masking turns the 14 characters of the password line into 24, which makes 56
    // and does not fit.
    START_OR_SKIP(R"({"test_log": ["modem ttyS0 ok", "SMTPPASSWORD=x", "===fax test end"]})");
    const std::string local = CFaxAppUtils::getLocalTempDir() + "linetest.log";
    fs::create_directories(CFaxAppUtils::getLocalTempDir());
    int result = 0;
    {
        // The limit holds for this block only, so that the checks after it and other tests can
        // write files again.
        fax::test::FileSizeLimit full(50);
        result = folder->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 2, "",
                                      const_cast<std::string*>(&local));
    }
    EXPECT_EQ(result, 0);
    // The message has to name the local file, as that is where the writing failed.
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find(local), std::string::npos)
        << FaxErrorHelper::getErrorMessage();
    EXPECT_FALSE(fs::exists(local));
}

// A log of endless lines is refused unread, and the unmasked copy is not left behind.
TEST_F(ConfigFolderTest, LineTestLogOfTooManyLinesIsRefused) {
    std::string log = R"(["SMTPPASSWORD=s3cret")";
    // With the password line before them these make 100001 lines, one more than the limit named in
    // the message.
    for (int i = 0; i < 100000; ++i)
        log += R"(, "x")";
    START_OR_SKIP(R"({"test_log": )" + log + "]}");
    const std::string local = CFaxAppUtils::getLocalTempDir() + "linetest.log";
    fs::create_directories(CFaxAppUtils::getLocalTempDir());
    EXPECT_EQ(folder->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 2, "",
                                   const_cast<std::string*>(&local)),
              0);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_REPLYERROR);
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find("more than 100000 lines"), std::string::npos)
        << FaxErrorHelper::getErrorMessage();
    EXPECT_FALSE(fs::exists(local));
    // The refusal ends the test at the first look; the folder does not keep polling a log it has
    // turned down.
    EXPECT_EQ(waits.count, 1);
}

// Sub code 6 fetches the appliance's book and 7 stores the local one. The steps build on each
// other: each starts from the files that the one before it left.
TEST_F(ConfigFolderTest, SharedAddressBookIsFetchedOverTheLocalOneAndStoredBack) {
    START_OR_SKIP(R"({"keys": {}})");
    const fs::path person = CFaxAppUtils::getLocalPersonDir("");
    fs::create_directories(person);
    const fs::path book = person / "FaxDialCommon.fad";
    // The directory outlives a test run, so a book or a kept copy from an earlier one is removed
    // first.
    fs::remove(book);
    fs::remove(person / "FaxDialCommon.fad.bak");
    fs::create_directories(appliance.root() / "custom");
    std::ofstream(appliance.root() / "custom/FaxDialCommon.fad") << "server book";

    // Storing needs a local book.
    EXPECT_FALSE(folder->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 7, "", nullptr));
    // The missing local book is noticed before any connection is made.
    EXPECT_EQ(appliance.connectionCount(), 0);

    // Without a local book the fetch still fetches.
    ASSERT_TRUE(folder->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 6, "", nullptr));
    EXPECT_EQ(readFile(book), "server book");

    // A read-only local book is kept aside and replaced.
    std::ofstream(book) << "local book";
    // Replacing the permissions takes the write right away, so the fetch cannot simply write over
    // the file.
    fs::permissions(book, fs::perms::owner_read, fs::perm_options::replace);
    ASSERT_TRUE(folder->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 6, "", nullptr));
    EXPECT_EQ(readFile(book), "server book");
    EXPECT_EQ(readFile(person / "FaxDialCommon.fad.bak"), "local book");

    // A failed fetch leaves the local book as it was.
    fs::remove(appliance.root() / "custom/FaxDialCommon.fad");
    // This write also needs the fetched book to be writable again; if it were still read-only, the
    // old content would stay and the check below would fail.
    std::ofstream(book) << "edited book";
    EXPECT_FALSE(folder->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 6, "", nullptr));
    EXPECT_EQ(readFile(book), "edited book");

    ASSERT_TRUE(folder->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 7, "", nullptr))
        << FaxErrorHelper::getErrorMessage();
    // The appliance's file was removed above, so the store creates it anew.
    EXPECT_EQ(readFile(appliance.root() / "custom/FaxDialCommon.fad"), "edited book");
    // One command for two store actions: the first, without a local book, sent nothing.
    EXPECT_EQ(countOf("STOR /custom/FaxDialCommon.fad"), 1);

    // A local book that cannot be kept aside is not given up for the appliance's.
    const fs::path kept = person / "FaxDialCommon.fad.bak";
    fs::remove(kept);
    // A directory in the place of the kept copy makes the copying fail.
    fs::create_directory(kept);
    // Earlier steps have fetched already, so the count is compared before and after: an equal
    // number shows that the folder stopped before asking for the file.
    const int fetches = countOf("RETR /custom/FaxDialCommon.fad");
    EXPECT_FALSE(folder->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 6, "", nullptr));
    // Only the beginning is compared, because details may follow the text.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind(text(fax::strid::CANNOT_COPY_FILE), 0), 0u)
        << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(readFile(book), "edited book");
    EXPECT_EQ(countOf("RETR /custom/FaxDialCommon.fad"), fetches);
    fs::remove(kept);
}

// Each case passes a null data pointer. An action that needs a place for its result or a job must
// notice this by itself, and with the right message.
TEST_F(ConfigFolderTest, FolderActionsRefuseBeforeContactingTheAppliance) {
    START_OR_SKIP(R"({"keys": {}})");
    struct Case {
        const char* name;
        unsigned action;
        int subCode;
        unsigned error;
    };
    const Case cases[] = {
        {"LoadWithoutPlace", IFaxFolder::ACTION_SERVER_SETTINGS, 0,
         fax::strid::BAD_FOLDER_ARGUMENT},
        {"LineTestWithoutFile", IFaxFolder::ACTION_SERVER_SETTINGS, 2,
         fax::strid::BAD_FOLDER_ARGUMENT},
        {"BackupWithoutJob", IFaxFolder::ACTION_SERVER_SETTINGS, 3,
         fax::strid::BAD_FOLDER_ARGUMENT},
        {"UpgradeWithoutJob", IFaxFolder::ACTION_SERVER_SETTINGS, 4,
         fax::strid::BAD_FOLDER_ARGUMENT},
        {"UnknownSubCode", IFaxFolder::ACTION_SERVER_SETTINGS, 9,
         fax::strid::UNSUPPORTED_FOLDER_ACTION},
        {"OtherAction", IFaxFolder::ACTION_ADD, 0, fax::strid::UNSUPPORTED_FOLDER_ACTION},
    };
    // Both generations refuse alike.
    const std::pair<const char*, IFaxFolder*> folders[] = {{"newer", folder.get()},
                                                           {"older", older.get()}};
    for (const auto& [generation, target] : folders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(generation) + " " + c.name);
            // The last error outlives the call that set it. Without this reset a case could pass
            // on the message left by the one before it.
            FaxErrorHelper::setException(FaxErrorHelper::FAX_OK, "", "");
            EXPECT_EQ(target->handleFolder(c.action, c.subCode, "", nullptr), 0);
            EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(c.error));
        }
    }
    EXPECT_EQ(appliance.connectionCount(), 0);

    // Actions offered: none while logged out, the settings with right 11 once logged in.
    for (const auto& [generation, target] : folders) {
        SCOPED_TRACE(generation);
        // State 0 is logged out and 2 logged in. Being logged in is not enough: the action stays
        // away until right 11 is there as well.
        account->setState(0);
        account->rights.clear();
        EXPECT_EQ(target->getAction(), 0u);
        account->setState(2);
        EXPECT_EQ(target->getAction(), 0u);
        account->rights = {11};
        EXPECT_EQ(target->getAction(), IFaxFolder::ACTION_SERVER_SETTINGS);
    }
}

// The factory picks the folder by the account's version at each call, so an upgrade takes effect
// without building a new factory. Version 10400 is just below the first one that the newer folder
// serves.
TEST_F(ConfigFolderTest, GenerationFollowsTheServerVersionAtEachCall) {
    START_OR_SKIP(R"({"keys": {"g_HOSTNAME": "fax"}})", 10400);
    CServerConfigFactory factory(nullptr, connection.get());
    std::vector<std::string> targets = {"g"}, keys = {"HOSTNAME"}, values = {"x"}, lines;
    EXPECT_FALSE(factory.setConfigParam(targets, keys, values));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "not support\nserver version must >= 010401");
    EXPECT_FALSE(factory.getConfigParam(lines));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "not support\nserver version must >= 010401");
    EXPECT_EQ(appliance.connectionCount(), 0);

    // Upgraded: the next call is served by the newer generation.
    account->version = 10401;
    IFaxHost::GLOBAL_PARAM* settings = nullptr;
    ASSERT_TRUE(factory.handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 0, "", &settings));
    EXPECT_EQ(settings->getHostName(), "fax");
    // The same pointer: the settings belong to the newer folder, and the factory passes its object
    // on without copying it.
    EXPECT_EQ(settings, factory.getNewerFolder()->load());
    EXPECT_TRUE(factory.getConfigParam(lines));
    // The raw line keeps the quotes that the appliance writes around the value, whereas
    // getHostName() above returned it without them.
    EXPECT_EQ(lines, std::vector<std::string>{"g_HOSTNAME:\"fax\""});
}

}  // namespace
