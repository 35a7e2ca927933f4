// The sent folder against the scripted appliance: done jobs sent again by number, directly or
// through the send sheet, and deleted by number, command by command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/internal/faxsendfiledata.h"
#include "faxsettingshelper.h"
#include "iconfigfactory.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/inboxfixture.h"
#include "tests/peers/peerfixtures.h"
#include "tests/peers/rawcontrolclient.h"
#include "tests/support/listingline.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Lines = std::vector<std::string>;

// A line of the done queue's listing: a done job alone in its group (group and job number the
// same), with its owner, number, receiver and sender.
std::string doneLine(const std::string& id, const std::string& owner) {
    // For id 40 the last value is 5550040, the same number that doneJobs gives the job as its
    // DIALSTRING.
    return fax::test::jsonListingLine(CFaxSendFileData::getListFormat(), {{'g', id},
                                                                          {'j', id},
                                                                          {'R', "Ann"},
                                                                          {'S', "Old Sender"},
                                                                          {'a', "D"},
                                                                          {'o', owner},
                                                                          {'v', "55500" + id}});
}

// Two done jobs of the account, each alone in its group with a document of its own, one of
// another user and one listed by the owner's user id; new jobs are numbered from 50.
std::string doneJobs(const std::string& extra = "") {
    std::string jobs;
    // Only these two exist as jobs on the appliance. Numbers 42 and 43 stand in the listing alone,
    // which is enough for tests that list and mark.
    for (const char* id : {"40", "41"})
        jobs += std::string(jobs.empty() ? "" : ", ") + "\"" + id +
                R"(": {"STATE": "DONE", "OWNER": "clerk", "FROMUSER": "Old Sender", )"
                R"("DIALSTRING": "55500)" +
                id +
                R"(", "TOUSER": "Ann", "VRES": "196", "PAGECHOP": "NONE", "PAGEWIDTH": "209", )"
                R"("DOCUMENT": ["TIFF docq/doc)" +
                id + R"(.ps"]})";
    const std::string listing = doneLine("40", "clerk") + doneLine("41", "clerk") +
                                doneLine("42", "ann") + doneLine("43", "7");
    // The extra text lands just before the closing brace, so it must begin with a comma.
    return R"({"accounts": {"clerk": {"password": "pw"}}, "job_start": 50, "jobs": {)" + jobs +
           R"(}, "listings": {"/doneq/": ")" + listing + "\"}" + extra + "}";
}

// The commands that send done job `id` again as a new job in its group, read first; `upTo`
// cuts the sequence after that command.
Lines resendOf(const std::string& id, const std::string& upTo = "") {
    // JOB and the bare JPARM read the old job. JNEW then makes a new current job, and the JPARM
    // lines after it apply to that one. DOCLINK ties it to the document already on the server, so
    // nothing is uploaded, and JOB DEFAULT at the end takes the session off the new job.
    Lines lines = {"JOB " + id,
                   "JPARM",
                   "JNEW",
                   "JPARM GROUPID " + id,
                   "JPARM FROMUSER \"Old Sender\"",
                   "JPARM DIALSTRING \"55500" + id + "\"",
                   "JPARM SUBADDR \"\"",
                   "JPARM TOUSER \"Ann\"",
                   "JPARM EXTERNAL \"55500" + id + "\"",
                   "JPARM SENDTIME NOW",
                   "JPARM LASTTIME 000200",  // the client's kill time of 2 hours
                   "JPARM NOTIFY \"NONE\"",
                   "JPARM PAGEWIDTH 209",
                   "JPARM VRES 196",
                   "JPARM PAGECHOP \"NONE\"",
                   "JPARM CHOPTHRESHOLD 3",
                   "JPARM DOCLINK \"/docq/doc" + id + ".ps\"",
                   "JSUBM",
                   "JOB DEFAULT"};
    if (!upTo.empty())
        lines.erase(std::find(lines.begin(), lines.end(), upTo) + 1, lines.end());
    return lines;
}

// Deleting done job `id` on an older server, which asks whether its group still uses the
// document. A resent job joined the group, so the document stays.
Lines deleteOf(const std::string& id, bool documentShared) {
    if (documentShared)
        return {"JOB " + id, "JGRP " + id, "JDELE " + id};
    // The path is asked for before JDELE, since it can only be read while the job exists, and the
    // file itself goes last.
    return {"JOB " + id,      "JGRP " + id,  "JOB " + id,
            "JPARM DOCUMENT", "JDELE " + id, "DELE docq/doc" + id + ".ps"};
}

// Strings the command lists of several jobs together in the order given, as the folder finishes
// one job before it starts the next.
Lines join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::string reason(unsigned id, const std::string& detail) {
    // The caption stands on the first line and the detail below it. Calls can be nested: a reason
    // inside a reason gives three lines, with the server's own words last.
    return platform::loadString(id) + "\n" + detail;
}

// SetUp prepares the client's settings, start() brings up the appliance and the client's tree, and
// list() fills the records and sets the mark from which sinceListing() counts. A test may call
// start() again for each case and then gets fresh jobs.
class SentTest : public faxtest::ApplianceTest {
protected:
    void SetUp() override {
        fs::create_directories(CFaxAppUtils::getLocalTempDir());
        config =
            FaxSettingsHelper::getConfigFactory(nullptr, fs::current_path().string(), "sent.xml");
        ASSERT_NE(config, nullptr);
        // The options are read, changed in one field and written back, so the other send options
        // keep their values. The 2 shows up later as LASTTIME 000200 and as 7200 seconds in the
        // send sheet.
        IFaxOptionConfig::CFaxSendOptionData options;
        config->getOptionConfig()->getSendOptionData(options);
        options.killTime = 2;
        config->getOptionConfig()->setSendOptionData(options);
    }
    void TearDown() override {
        // The root inside link points to the option settings of the factory, so link has to go
        // before the factory is cleared.
        link.reset();
        FaxSettingsHelper::clearFactory();
        faxtest::ApplianceTest::TearDown();
    }
    bool start(const std::string& extra = "") {
        // The client is dropped before the appliance it is connected to. On the first call both
        // steps find no earlier link of this test.
        link.reset();
        appliance_.stop();
        if (!startAppliance(doneJobs(extra)))
            return false;
        fs::create_directories(appliance_.root() / "docq");
        // Jobs 40 and 41 each get a real page as their document. Without overwrite_existing the
        // copy would throw when an earlier start in the same test has left the file there.
        for (const char* id : {"40", "41"})
            fs::copy_file(writeFaxPage(),
                          appliance_.root() / ("docq/doc" + std::string(id) + ".ps"),
                          fs::copy_options::overwrite_existing);
        link = std::make_unique<NodeLink>(appliance_.port(), "clerk", "pw");
        // This lets the folder see the kill time set in SetUp; the pointer is borrowed from the
        // factory.
        link->root->options = config->getOptionConfig();
        link->root->local = nullptr;  // no local copies: the transcript is the sent folder's
        return true;
    }
    // The done queue as the sent folder lists it: jobs 40 and 41 of the account, 42 of another,
    // 43 listed by an owner's user id.
    void list(Records& records) {
        // The helper returns void because the ASSERT macros need that. The four records come in
        // listing order, so index 0 is job 40 and index 3 is job 43.
        ASSERT_TRUE(link->sent->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
            << FaxErrorHelper::getErrorMessage();
        ASSERT_EQ(records.items.size(), 4u);
        // Taken after the listing, so that its own commands are left out of what sinceListing()
        // returns.
        mark = jobs().size();
    }
    Lines jobs() const { return jobCommands(appliance_.commands()); }
    // Job commands since the listing.
    Lines sinceListing() const {
        // The smaller of the two values keeps the start inside the transcript even if that is
        // shorter than the mark.
        Lines all = jobs();
        return Lines(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }
    // The jobs of groups 40 and 41 on the appliance (resent jobs join their old job's group),
    // asked on a connection of its own.
    Lines existing() const {
        faxtest::RawControlClient client;
        // The codes are the usual FTP ones: 220 greets, 331 asks for the password and 230 confirms
        // the login. If one of them is not met, the returned text matches no expected list, so the
        // comparison fails visibly.
        if (!client.connect(appliance_.port()) || client.readReply().code != 220 ||
            client.command("USER clerk").code != 331 || client.command("PASS pw").code != 230)
            return {"no session"};
        Lines found;
        for (const char* group : {"JGRP 40", "JGRP 41"}) {
            std::string ids = client.command(group).text;
            // Splits the reply at the colons: "40:50" gives 40 and then 50. After the last number
            // no colon is found, and the minimum takes the end of the text instead. An empty reply
            // adds nothing.
            for (std::size_t start = 0; start < ids.size();) {
                const std::size_t colon = std::min(ids.find(':', start), ids.size());
                found.push_back(ids.substr(start, colon - start));
                start = colon + 1;
            }
        }
        // Group 40 answers with 40 and 50, group 41 with 41 and 51. Sorting brings them to 40, 41,
        // 50, 51, the order in which the expectations are written.
        std::sort(found.begin(), found.end());
        return found;
    }
    bool hasFile(const std::string& path) const { return fs::exists(appliance_.root() / path); }

    // The fixture does not delete this; TearDown ends its use by clearing the factory.
    IConfigFactory* config = nullptr;
    std::unique_ptr<NodeLink> link;
    // The number of job commands in the transcript when list() last finished.
    std::size_t mark = 0;
};

TEST_F(SentTest, ResendByNumbersGivesEachNumberItsNewJob) {
    if (!start())
        return;
    // The old entry shows that the vector is emptied first and not just added to.
    std::vector<std::string> results{"stale"};
    // The call succeeds although job 99 fails; the caller learns of the failure from the empty
    // string at its position.
    EXPECT_TRUE(link->sent->handleFiles({"40", "99", "41"}, nullptr, IFaxFolder::FILE_RESEND, 0, "",
                                        &results))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_THAT(results, ElementsAre("50", "", "51"));  // job 99 does not exist
    // Job 99 costs a single command, because the refused JOB ends its turn before JNEW. That is
    // also why job 41 becomes 51 and no number is skipped.
    EXPECT_EQ(jobs(), join({resendOf("40"), {"JOB 99"}, resendOf("41")}));
    EXPECT_EQ(existing(), Lines({"40", "41", "50", "51"}));

    // Without a vector for the numbers nothing is sent.
    const std::size_t before = jobs().size();
    EXPECT_FALSE(link->sent->handleFiles({"40"}, nullptr, IFaxFolder::FILE_RESEND, 0, "", nullptr));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              platform::loadString(fax::strid::BAD_FILE_ARGUMENT));
    // The missing vector is noticed before the server is asked for anything.
    EXPECT_EQ(jobs().size(), before);
}

// One selected job opens the send sheet and leaves it to the user to send, so no new job appears.
// Several jobs are submitted again at once without a sheet.
TEST_F(SentTest, SelectedJobsAreResentThroughTheSendSheetOrDirectly) {
    struct Case {
        const char* name;
        std::size_t records;  // the first n listed jobs are selected
        // In these cases 0 leaves the old jobs in place and 4 deletes each of them after its
        // resend.
        int subCode;
        // When old jobs are deleted, each one goes straight after its own resend and before the
        // next job is read.
        Lines commands;
        std::size_t sheets;
        Lines left;  // jobs on the appliance afterwards
    } cases[] = {
        {"one job: the send sheet",
         1,
         0,
         {"JOB 40", "JPARM", "JOB 40", "JPARM", "JOB 40", "JPARM DOCUMENT", "RETR docq/doc40.ps"},
         1,
         {"40", "41"}},
        {"several jobs: submitted again",
         2,
         0,
         join({resendOf("40"), resendOf("41")}),
         0,
         {"40", "41", "50", "51"}},
        {"several jobs, old ones deleted",
         2,
         4,
         join({resendOf("40"), deleteOf("40", true), resendOf("41"), deleteOf("41", true)}),
         0,
         {"50", "51"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start())
            return;
        Records records;
        list(records);
        // With a count of 2 the selection is jobs 40 and 41, the account's own jobs at the front
        // of the listing.
        std::vector<IFaxFile*> selected(records.items.begin(),
                                        records.items.begin() + static_cast<long>(c.records));
        EXPECT_TRUE(
            link->sent->handleFiles(&selected, IFaxFolder::FILE_RESEND, c.subCode, "", nullptr))
            << FaxErrorHelper::getErrorMessage();
        EXPECT_EQ(sinceListing(), c.commands);
        EXPECT_EQ(link->root->sheets.size(), c.sheets);
        // In the deleting case group 40 still exists and answers with 50 alone, since the new job
        // had joined it before the old one went.
        EXPECT_EQ(existing(), c.left);
        // The new jobs link the old documents: none is deleted with the old jobs.
        EXPECT_TRUE(hasFile("docq/doc40.ps") && hasFile("docq/doc41.ps"));
    }
    // The send sheet got a new send of the done job's document to its number, from this node,
    // with the client's kill time.
    ASSERT_EQ(link->root->sheets.size(), 0u);
    // The last case opened no sheet, so a single job is resent once more on a fresh appliance to
    // look into the sheet itself.
    if (!start())
        return;
    Records records;
    list(records);
    std::vector<IFaxFile*> one{records.items[0]};
    ASSERT_TRUE(link->sent->handleFiles(&one, IFaxFolder::FILE_RESEND, 0, "", nullptr));
    ASSERT_EQ(link->root->sheets.size(), 1u);
    const SendRoot::Sheet& sheet = link->root->sheets[0];
    EXPECT_EQ(sheet.node, link->node);
    EXPECT_TRUE(sheet.jobIds);
    EXPECT_EQ(sheet.ask, 1);
    EXPECT_EQ(sheet.cancelResult, 1);
    EXPECT_FALSE(sheet.forward);
    EXPECT_EQ(sheet.origin, IFaxFile::ORIGIN_NEW_SEND);
    EXPECT_THAT(sheet.numbers, ElementsAre("5550040"));
    // The document doc40.ps was fetched before the sheet opened and carries its local name, with
    // .Tif at the end.
    EXPECT_EQ(sheet.files, Lines({CFaxAppUtils::getLocalTempDir() + "doc40.Tif"}));
    // The settings hold hours and the sheet gets seconds: 2 becomes 7200.
    EXPECT_EQ(sheet.killTime, 2 * 3600);
}

// A refusal ends the turn of one job only. The next selected job is still tried, and an old job is
// deleted only after its resend has been submitted.
TEST_F(SentTest, RefusedCommandsFailWithTheServersReasonAndLoseNothing) {
    // Makes a rule that answers a command with a fixed reply. A command without its argument
    // covers all its uses: JDELE is refused for job 40 and for job 41.
    auto refuse = [](const std::string& command, const std::string& reply) {
        return R"(, "rules": [{"command": ")" + command + R"(", "reply": [")" + reply + "\"]}]";
    };
    struct Case {
        const char* name;
        std::string rules;
        std::size_t records;
        int subCode;
        // True in one case only: a refused delete does not undo the resend, so the call succeeds
        // while the error stays set for the caller to read.
        bool result;
        Lines commands;
        // The message left at the end. In the case where job 40 is gone it still names that job,
        // although job 41 went through after it. Empty means that only the server's own words are
        // looked for.
        std::string error;
        // When the submission is refused, 50 and 51 are still there: JNEW had created them before
        // JSUBM failed.
        Lines left;
    } cases[] = {
        {"new job refused",
         refuse("JNEW", "503 Too many jobs."),
         2,
         4,
         false,
         join({resendOf("40", "JNEW"), resendOf("41", "JNEW")}),
         reason(fax::strid::SERVER_ERROR, "Too many jobs."),
         {"40", "41"}},
        {"submission refused",
         refuse("JSUBM", "504 Queue closed."),
         2,
         4,
         false,
         join({resendOf("40", "JSUBM"), resendOf("41", "JSUBM")}),
         reason(fax::strid::SERVER_ERROR, "Queue closed."),
         {"40", "41", "50", "51"}},
        {"one done job gone",
         refuse("JOB 40", "500 Cannot set job 40; job does not exist."),
         2,
         4,
         false,
         join({{"JOB 40"}, resendOf("41"), deleteOf("41", true)}),
         reason(fax::strid::SERVER_FAX_NOT_FOUND,
                reason(fax::strid::SERVER_ERROR, "Cannot set job 40; job does not exist.")),
         {"40", "50"}},
        {"old job's delete refused: the resend stands",
         refuse("JDELE", "504 Job busy."),
         2,
         4,
         true,
         join({resendOf("40"), deleteOf("40", true), resendOf("41"), deleteOf("41", true)}),
         reason(fax::strid::CANNOT_DELETE_FAX, reason(fax::strid::SERVER_ERROR, "Job busy.")),
         {"40", "41", "50", "51"}},
        {"send sheet: done job gone",
         refuse("JOB 40", "500 Cannot set job 40; job does not exist."),
         1,
         0,
         false,
         {"JOB 40"},
         reason(fax::strid::SERVER_FAX_NOT_FOUND,
                reason(fax::strid::SERVER_ERROR, "Cannot set job 40; job does not exist.")),
         {"40", "41"}},
        {"send sheet: document refused",
         refuse("RETR docq/doc40.ps", "550 No such file."),
         1,
         0,
         false,
         {"JOB 40", "JPARM", "JOB 40", "JPARM", "JOB 40", "JPARM DOCUMENT", "RETR docq/doc40.ps"},
         "",
         {"40", "41"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start(c.rules))
            return;
        Records records;
        list(records);
        std::vector<IFaxFile*> selected(records.items.begin(),
                                        records.items.begin() + static_cast<long>(c.records));
        // The error state outlives a case. Without this reset the check for an error below could
        // pass on what the case before had left.
        FaxErrorHelper::setException(FaxErrorHelper::FAX_OK, "", "");
        EXPECT_EQ(
            link->sent->handleFiles(&selected, IFaxFolder::FILE_RESEND, c.subCode, "", nullptr),
            c.result ? 1 : 0);
        EXPECT_EQ(sinceListing(), c.commands);
        EXPECT_NE(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_OK);
        if (!c.error.empty())
            EXPECT_EQ(FaxErrorHelper::getErrorMessage(), c.error);
        else
            EXPECT_THAT(FaxErrorHelper::getErrorMessage(), ::testing::HasSubstr("No such file."));
        // This holds for the two send sheet cases as well: the sheet opens only once the job has
        // been read and its document fetched.
        EXPECT_TRUE(link->root->sheets.empty());
        EXPECT_EQ(existing(), c.left);
        EXPECT_TRUE(hasFile("docq/doc40.ps") && hasFile("docq/doc41.ps"));
    }
}

TEST_F(SentTest, DeleteByNumbersReportsEveryNumber) {
    struct Case {
        const char* name;
        std::string rules;
        // One entry for each number in the order given, either "ok" or the full reason of the
        // failure.
        Lines results;
        // Only a number is given, so JOB 40 and JPARM first read the job into a record. The delete
        // then chooses the job again for its own questions. For job 99 the refused JOB is the only
        // command.
        Lines commands;
        Lines left;
        bool documentLeft;
    } cases[] = {
        {"deleted with its document; a missing job named",
         "",
         {"ok", reason(fax::strid::SERVER_FAX_NOT_FOUND,
                       reason(fax::strid::SERVER_ERROR, "Cannot set job 99; job does not exist."))},
         join({{"JOB 40", "JPARM"}, deleteOf("40", false), {"JOB 99"}}),
         {"41"},
         false},
        {"delete refused",
         R"(, "rules": [{"command": "JDELE", "reply": ["504 Job busy."]}])",
         {reason(fax::strid::CANNOT_DELETE_FAX, reason(fax::strid::SERVER_ERROR, "Job busy.")),
          reason(fax::strid::SERVER_FAX_NOT_FOUND,
                 reason(fax::strid::SERVER_ERROR, "Cannot set job 99; job does not exist."))},
         {"JOB 40", "JPARM", "JOB 40", "JGRP 40", "JOB 40", "JPARM DOCUMENT", "JDELE 40", "JOB 99"},
         {"40", "41"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!start(c.rules))
            return;
        std::vector<std::string> results;
        // The call returns true even when no job could be deleted; success and failure are told by
        // the entries in results.
        EXPECT_TRUE(link->sent->handleFiles({"40", "99"}, nullptr,
                                            IFaxFolder::FILE_DELETE_PERMANENT, 0, "", &results));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(jobs(), c.commands);
        EXPECT_EQ(existing(), c.left);
        // DELE is sent only after JDELE has succeeded, so a refused delete leaves the document
        // along with its job.
        EXPECT_EQ(hasFile("docq/doc40.ps"), c.documentLeft);
    }
}

TEST_F(SentTest, OnlyUnseenJobsAreMarkedNew) {
    if (!start())
        return;
    Records records;
    list(records);
    // The listing ran without a local store. It is put in place now, because releasing the records
    // looks up there which jobs were already seen.
    link->root->local = &link->local;
    // The key is the server's address text followed by the folder's name, and the value lists seen
    // job numbers, each behind a colon.
    link->local.values[link->account.getServerMac() + "sent"] = ":41";
    EXPECT_TRUE(link->sent->handleFiles(&records.items, IFaxFolder::FILE_RELEASE, 0, "", nullptr));
    std::vector<int> marks;
    // Only the bit with value 2 marks a job as new; the other status bits are masked out.
    for (IFaxFile* record : records.items)
        marks.push_back(record->getStatus() & 2);
    // 41 was seen; 42 is another user's; 43 is listed by the owner's id, unknown here.
    EXPECT_THAT(marks, ElementsAre(2, 0, 0, 0));

    // An account that knows its user id takes the job listed by that id as its own.
    link->account.userId = 7;
    // The records are listed afresh, so the marks set by the first release cannot influence this
    // one.
    Records byId;
    list(byId);
    EXPECT_TRUE(link->sent->handleFiles(&byId.items, IFaxFolder::FILE_RELEASE, 0, "", nullptr));
    ASSERT_EQ(byId.items.size(), 4u);
    // Job 43 has the owner "7" in the listing, which now equals the account's user id, so it is
    // marked like the account's other unseen jobs.
    EXPECT_EQ(byId.items[3]->getStatus() & 2, 2);

    Records unmarked;
    list(unmarked);
    // With no store it cannot be told which jobs were seen. The release still succeeds but marks
    // none of them.
    link->root->local = nullptr;
    EXPECT_TRUE(link->sent->handleFiles(&unmarked.items, IFaxFolder::FILE_RELEASE, 0, "", nullptr));
    for (IFaxFile* record : unmarked.items)
        EXPECT_EQ(record->getStatus() & 2, 0) << record->getServerId();
    // The last list() has moved the mark, so this covers the release just before: marking is done
    // on the client, without a job command to the server.
    EXPECT_EQ(sinceListing(), Lines{});
}

}  // namespace
}  // namespace fax::test
