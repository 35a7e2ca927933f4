// Send job data: the job listing line, the parameter text, the queue file and the fields
// derived from them.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/internal/faxsendfiledata.h"
#include "platform/text.h"

namespace {

// Reads the fields as local time, so the expected values follow the time zone of the machine that
// runs the tests. The month is the calendar number, 5 for May. mktime needs a variable because it
// normalises the structure in place.
std::int64_t localTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm = fax::text::localTm(y, mo, d, h, mi, s);
    return std::mktime(&tm);
}

// A job listing line from its 18 numeric and 26 text fields.
std::string listLine(const std::vector<std::string>& numbers,
                     const std::vector<std::string>& texts) {
    // A TAB follows each field, the last one included, so an empty field at the end still takes up
    // its place.
    std::string line;
    for (const std::string& n : numbers)
        line += n + '\t';
    for (const std::string& t : texts)
        line += t + '\t';
    return line;
}

// The fields joined by TABs, without one at the end.
std::string joined(const std::vector<std::string>& fields) {
    // The separator is left out while the line is still empty, so the first field must not be
    // empty or its TAB would be lost. The callers begin with kNumbers, whose first field is "-1".
    std::string line;
    for (const std::string& field : fields)
        line += (line.empty() ? "" : "\t") + field;
    return line;
}

// Tests change these by index: 9 is the job number. The 127 at index 8 comes back as the
// scheduling priority, 297 at index 10 as the page length and 215 at index 15 as the page width.
const std::vector<std::string> kNumbers = {"-1", "-1",  "1", "0", "2", "3", "1",   "14", "127",
                                           "14", "297", "3", "0", "2", "5", "215", "4",  "3"};

// The 26 texts in the order of the letters below. Index 8 is the receiver, 14 the state letter, 16
// the external dial form, left empty on purpose, and 23 the number. The default kill time lies
// exactly three hours after the send time, which the test of derived fields relies on.
std::vector<std::string> texts(char state, const std::string& tts = "2024.05.06 07:08:09",
                               const std::string& killtime = "2024.05.06 10:08:09") {
    // A B C F J L M O R S U V W X a c e h k m n o r v z s
    return {"12",
            "pw",
            "ACME",
            "tag line",
            "job tag",
            "Berlin",
            "me@x",
            "YES",
            "Bob",
            "Alice",
            "3.5",
            "default",
            "c0001",
            "facsimile",
            std::string(1, state),
            "host",
            "",
            "LAST",
            killtime,
            "any",
            "DONE",
            "^alice",
            "196",
            "5551234",
            tts,
            "Busy signal on line"};
}

// The defaults describe a line without texts: state 0, an empty number and an empty owner, but
// still one destination.
struct ListCase {
    const char* name;
    std::string line;
    int jobId;
    int state = 0;
    unsigned dests = 1;
    std::string number = "";
    std::string owner = "";
};

// The parameterised tests run under the name Lines/JobListLine, so the plain tests further down
// can use JobListLine as their suite name without a clash.
class JobListLine : public ::testing::TestWithParam<ListCase> {};

TEST_P(JobListLine, ParsesFieldsInFormatOrder) {
    const ListCase& c = GetParam();
    // Given nullptr, the parser creates the record and the caller owns it.
    std::unique_ptr<CFaxSendFileData> data(CFaxSendFileData::parseListLine(nullptr, c.line));
    EXPECT_EQ(data->getJobId(), c.jobId);
    EXPECT_EQ(data->getState(), c.state);
    EXPECT_EQ(data->getDestCount(), c.dests);
    EXPECT_EQ(data->getOwner(), c.owner);
    IFaxSendFileData::DEST_DATA dest;
    data->getDest(0, &dest);
    EXPECT_EQ(dest.number, c.number);
    // Form 0 marks a record read from a listing line; the parameter text tests expect 1.
    EXPECT_EQ(data->getForm(), 0);
    // The raw text comes back byte for byte, blanks and closing TABs included, even where numbers
    // were trimmed or could not be read.
    EXPECT_EQ(data->getRawText(), c.line);
}

// The state letters map to numbers: T to 1, P to 2, D to 7, and the unknown Z to 0. "12abc" is
// read as 12 and "x" as 0, while a number too large for an int stops at 2147483647. Eighteen
// numeric fields are enough for a job, with or without a TAB after the last one.
INSTANTIATE_TEST_SUITE_P(
    Lines, JobListLine,
    ::testing::ValuesIn(std::vector<ListCase>{
        {.name = "full_suspended",
         .line = listLine(kNumbers, texts('T')),
         .jobId = 14,
         .state = 1,
         .number = "5551234",
         .owner = "^alice"},
        {.name = "full_done",
         .line = listLine(kNumbers, texts('D')),
         .jobId = 14,
         .state = 7,
         .number = "5551234",
         .owner = "^alice"},
        {.name = "unknown_state_letter",
         .line = listLine(kNumbers, texts('Z')),
         .jobId = 14,
         .number = "5551234",
         .owner = "^alice"},
        // Only the numeric fields: every text empty, state 0.
        {.name = "numbers_only", .line = listLine(kNumbers, {}), .jobId = 14},
        {.name = "numbers_without_last_tab", .line = joined(kNumbers), .jobId = 14},
        // Numbers that do not parse count as 0; a number with trailing text keeps its digits.
        {.name = "bad_numbers",
         .line = listLine({"x", "", "", "", "", "", "", "", "", "12abc", "", "", "", "", "", "", "",
                           ""},
                          texts('P')),
         .jobId = 12,
         .state = 2,
         .number = "5551234",
         .owner = "^alice"},
        {.name = "overflowing_number",
         .line = listLine({"0", "0", "0", "0", "0", "0", "0", "0", "0", "99999999999999999999", "0",
                           "0", "0", "0", "0", "0", "0", "0"},
                          {}),
         .jobId = 2147483647},
        {.name = "blanks_around_fields",
         .line = listLine({" 1 ", "2", "3", "4", "5", "6", "7", "8", "9", "  42  ", "", "", "", "",
                           "", "", "", ""},
                          {}),
         .jobId = 42},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Bad numbers are tolerated in the other columns, but a line counts as a job only if it has all 18
// numeric fields and a job number that begins with digits. "x14" is therefore refused, although
// "12abc" passes in the table above.
TEST(JobListLine, LinesThatAreNoJobGiveNothing) {
    // One field short of the minimum, to pin the limit from below.
    const std::vector<std::string> seventeen(kNumbers.begin(), kNumbers.end() - 1);
    std::vector<std::string> noJobId = kNumbers, textJobId = kNumbers;
    noJobId[9] = " ";
    textJobId[9] = "x14";
    const struct {
        const char* name;
        std::string line;
    } rows[] = {
        {"empty", ""},
        {"blanks", "  \t "},
        {"garbage", "garbage"},
        {"three_fields", "7\t8\t9"},
        {"seventeen_numbers", joined(seventeen)},
        {"no_job_number", listLine(noJobId, texts('P'))},
        {"job_number_not_a_number", listLine(textJobId, texts('P'))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A refused line gives nullptr and no empty record, so callers have to test the result
        // before using it.
        EXPECT_EQ(CFaxSendFileData::parseListLine(nullptr, row.line), nullptr);
        // A job handed in keeps what it had.
        std::unique_ptr<CFaxSendFileData> kept(
            CFaxSendFileData::parseListLine(nullptr, listLine(kNumbers, texts('T'))));
        // The record stays owned by kept. On success the parser returns the very pointer it was
        // given, so wrapping that result in a second unique_ptr would free the record twice.
        EXPECT_EQ(CFaxSendFileData::parseListLine(kept.get(), row.line), nullptr);
        EXPECT_EQ(kept->getJobId(), 14);
        EXPECT_EQ(kept->getState(), 1);
        EXPECT_EQ(kept->getRawText(), listLine(kNumbers, texts('T')));
    }
}

// One full line, checked for the values that are worked out from its fields rather than copied.
TEST(JobListLine, DerivedFieldsOfAFullLine) {
    std::unique_ptr<CFaxSendFileData> data(
        CFaxSendFileData::parseListLine(nullptr, listLine(kNumbers, texts('S'))));
    EXPECT_EQ(data->getSchedPri(), 127);
    // 127 is the top of the middle class, which runs from 111 to 127.
    EXPECT_EQ(data->getPriorityClass(), 1);
    EXPECT_TRUE(data->isCover());
    EXPECT_EQ(data->getNotify(), 1);    // DONE
    EXPECT_EQ(data->getPageChop(), 3);  // LAST
    EXPECT_EQ(data->getResolution(), 196);
    EXPECT_FLOAT_EQ(data->getChopThreshold(), 3.5);
    EXPECT_EQ(data->getSendTime(), localTime(2024, 5, 6, 7, 8, 9));
    // The line holds a point in time, the getter gives a span: 10:08:09 less 07:08:09 is three
    // hours, or 10800 seconds.
    EXPECT_EQ(data->getKillTime(), 3 * 3600);
    int length = 0, width = 0;
    data->getAttachFile()->getPageSize(&length, &width);
    EXPECT_EQ(length, 297);
    EXPECT_EQ(width, 215);
    // Status and job type are translated in place.
    EXPECT_EQ(data->getStatus().rfind("SRV_ERR_01_005", 0), 0u) << data->getStatus();
    // The line says "facsimile"; the getter gives the Chinese word for it. For the status above
    // just the leading code is compared, because a text may follow it.
    EXPECT_EQ(data->getJobType(), "传真");
    IFaxSendFileData::DEST_DATA dest;
    data->getDest(0, &dest);
    EXPECT_EQ(dest.receiver, "Bob");
    EXPECT_EQ(dest.company, "ACME");
    EXPECT_EQ(dest.location, "Berlin");
    // An empty external dial form gives the number in its place.
    EXPECT_EQ(dest.external, "5551234");
}

TEST(JobListLine, OverLongLinesAreCutNeverOverrun) {
    // A field far past the line buffer is cut; the line still parses and keeps its raw text.
    const std::string huge(100000, 'x');
    // The oversized text is the company, and "tag" comes right after it, so a cut inside the
    // company loses the tag line as well.
    const std::string line = listLine(kNumbers, {"12", "pw", huge, "tag"});
    std::unique_ptr<CFaxSendFileData> data(CFaxSendFileData::parseListLine(nullptr, line));
    EXPECT_EQ(data->getJobId(), 14);
    IFaxSendFileData::DEST_DATA dest;
    data->getDest(0, &dest);
    // The exact length is left open; what counts is that the field ends within the line limit.
    EXPECT_LT(dest.company.size(), 2048u);
    EXPECT_EQ(data->getTagline(), "");  // beyond the cut
    // The cut affects the parsed fields alone, and the raw text keeps all of its more than 100000
    // bytes.
    EXPECT_EQ(data->getRawText(), line);

    // A cut never splits a UTF-8 character.
    std::string chinese = listLine(kNumbers, {"12"});
    // Builds one long second field, the password, out of three-byte characters until the line
    // reaches 3000 bytes and so runs past the limit.
    while (chinese.size() < 3000)
        chinese += "传";
    std::unique_ptr<CFaxSendFileData> cut(CFaxSendFileData::parseListLine(nullptr, chinese));
    cut->getDest(0, &dest);
    EXPECT_FALSE(dest.password.empty());
    // Each of these characters takes 3 bytes in UTF-8, so a remainder would mean that the cut fell
    // inside one.
    EXPECT_EQ(dest.password.size() % 3, 0u);
}

// The defaults are what a text without the key must give: state 0, both times 0 and job number 0.
struct ParamCase {
    const char* name;
    std::string text;
    int state = 0;
    std::int64_t sendTime = 0;
    std::int64_t killTime = 0;
    int jobId = 0;
};

class JobParamText : public ::testing::TestWithParam<ParamCase> {};

// Each row names just the values it sets, so the checks on the other fields also show that nothing
// else was touched.
TEST_P(JobParamText, ReadsKeysInAnyCase) {
    const ParamCase& c = GetParam();
    std::unique_ptr<CFaxSendFileData> data(CFaxSendFileData::parseParamText(nullptr, c.text));
    EXPECT_EQ(data->getState(), c.state);
    EXPECT_EQ(data->getSendTime(), c.sendTime);
    EXPECT_EQ(data->getKillTime(), c.killTime);
    EXPECT_EQ(data->getJobId(), c.jobId);
    // Records read from parameter text carry form 1, unlike those from a listing line.
    EXPECT_EQ(data->getForm(), 1);
}

// LASTTIME is written as days, hours and minutes: 000130 is 1 h 30 min or 5400 seconds, and 010101
// is 86400 + 3600 + 60. SENDTIME:NOW is stored as 0, and twelve digits mean 0 seconds. In the row
// with the open quote the job number reads as 0, but the quote does not swallow the next line, so
// STATE:DONE still gives 7.
INSTANTIATE_TEST_SUITE_P(
    Texts, JobParamText,
    ::testing::ValuesIn(std::vector<ParamCase>{
        {.name = "state_name_lower_case",
         .text = "STATE:suspended\nJOBID:3",
         .state = 1,
         .jobId = 3},
        {.name = "jobid_key_lower_case", .text = "jobid:7", .jobId = 7},
        {.name = "sendtime_now", .text = "SENDTIME:NOW\nLASTTIME:000130", .killTime = 5400},
        {.name = "sendtime_twelve_digits",
         .text = "SENDTIME:202403041530",
         .sendTime = localTime(2024, 3, 4, 15, 30, 0)},
        {.name = "sendtime_with_seconds",
         .text = "SENDTIME:20240304153045\r\n",
         .sendTime = localTime(2024, 3, 4, 15, 30, 45)},
        {.name = "lasttime_days", .text = "LASTTIME:010101", .killTime = 86400 + 3600 + 60},
        {.name = "garbage_lines_skipped",
         .text = "no separator here\n# comment\n:novalue\nJOBID:9",
         .jobId = 9},
        {.name = "unterminated_quote", .text = "JOBID:\"5\nSTATE:DONE", .state = 7},
        {.name = "unknown_state", .text = "STATE:WAITING"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Follows the resolution and document lines, whose effects meet in the attachment list, and then
// reads one record a second time.
TEST(JobParamText, DocumentLinesAndResolutionOrder) {
    // VRES before the document: the document is fine.
    std::unique_ptr<CFaxSendFileData> fine(
        CFaxSendFileData::parseParamText(nullptr, "VRES:196\nDOCUMENT:TIFF docq/doc12.tif\n"));
    EXPECT_TRUE(fine->getAttachFile()->hasServerDocument());
    // The resolution was read before there was a document, so it has to be remembered until the
    // DOCUMENT line adds one.
    EXPECT_EQ(fine->getAttachFile()->getFine(), 1);

    // A document that is not TIFF adds nothing and is not taken as a table key.
    std::unique_ptr<CFaxSendFileData> ps(
        CFaxSendFileData::parseParamText(nullptr, "DOCUMENT:PS docq/doc1.ps"));
    EXPECT_FALSE(ps->getAttachFile()->hasServerDocument());
    // The attachment is reported as pending although the list received no server document from
    // this line.
    EXPECT_TRUE(ps->isAttachPending());

    // "!tiff" takes the name after the last slash.
    std::unique_ptr<CFaxSendFileData> tiff(
        CFaxSendFileData::parseParamText(nullptr, "!tiff:/var/spool/docq/doc7.tif"));
    EXPECT_TRUE(tiff->getAttachFile()->hasServerDocument());

    // Parsing again into the same data replaces destinations and attachments.
    CFaxSendFileData::parseParamText(tiff.get(), "DIALSTRING:123");
    // The count is 1 because parameter text replaces the destinations. A listing line read into an
    // existing record adds its destination instead.
    EXPECT_EQ(tiff->getDestCount(), 1u);
    EXPECT_FALSE(tiff->getAttachFile()->hasServerDocument());
}

// The queue file has its own set of keys: the state is a number instead of a word, and both times
// are in seconds since 1970.
TEST(JobParamText, QueueFileForm) {
    const std::string text =
        "jobid:31\nstate:8\ntts:1700000000\nkilltime:1700003600\n"
        "useccover:1\nnumber:555\nnotify:REQUEUE\n";
    std::unique_ptr<CFaxSendFileData> data(CFaxSendFileData::parseQueueFile(nullptr, text));
    EXPECT_EQ(data->getJobId(), 31);
    EXPECT_EQ(data->getState(), 8);
    EXPECT_EQ(data->getSendTime(), 1700000000);
    // The kill time is turned into a span after sending: 1700003600 - 1700000000 is 3600 seconds.
    EXPECT_EQ(data->getKillTime(), 3600);
    EXPECT_TRUE(data->isCover());
    // REQUEUE gives 2, where DONE in the listing line gave 1.
    EXPECT_EQ(data->getNotify(), 2);
    // A state number out of range reads as 0; parameter keywords mean nothing in a queue file.
    std::unique_ptr<CFaxSendFileData> bad(
        CFaxSendFileData::parseQueueFile(nullptr, "state:12\nDIALSTRING:4"));
    EXPECT_EQ(bad->getState(), 0);
    IFaxSendFileData::DEST_DATA dest;
    bad->getDest(0, &dest);
    EXPECT_EQ(dest.number, "");
}

// markFailed rewrites the STATE and STATUS lines of the raw text and brings the record in line
// with them. It needs both lines to be there and otherwise returns false.
TEST(JobParamText, MarkFailed) {
    std::unique_ptr<CFaxSendFileData> data(CFaxSendFileData::parseParamText(
        nullptr, "JOBID:5\nSTATE:ACTIVE\nSTATUS:Sending\nDIALSTRING:555"));
    // Confirms that ACTIVE was read as 6, since the later change to 0 would show nothing if the
    // state had been 0 already.
    ASSERT_EQ(data->getState(), 6);
    // A reason of several lines must not smuggle in parameter lines.
    EXPECT_TRUE(data->markFailed("No local dialtone\nJOBID:99"));
    EXPECT_EQ(data->getState(), 0);
    // Still 5: the second line of the reason did not get through as a JOBID line.
    EXPECT_EQ(data->getJobId(), 5);
    // The status begins with the code that belongs to "No local dialtone"; the rest of the
    // translated text is not compared.
    EXPECT_EQ(data->getStatus().rfind("SRV_ERR_01_086", 0), 0u) << data->getStatus();
    EXPECT_NE(data->getRawText().find("STATE: UNDEFINED"), std::string::npos);
    // The destination is neither lost nor doubled by the change.
    EXPECT_EQ(data->getDestCount(), 1u);

    std::unique_ptr<CFaxSendFileData> noStatus(
        CFaxSendFileData::parseParamText(nullptr, "JOBID:5\nSTATE:ACTIVE"));
    // Without a STATUS line nothing may change, neither the raw text nor the state. A text marked
    // halfway would show a failed state without a reason.
    EXPECT_FALSE(noStatus->markFailed("x"));
    EXPECT_EQ(noStatus->getRawText(), "JOBID:5\nSTATE:ACTIVE");
    EXPECT_EQ(noStatus->getState(), 6);
}

// Keys count only at the start of a line: a key inside another line is neither rewritten nor
// taken as present.
TEST(JobParamText, MarkFailedMatchesKeysAtLineStarts) {
    // In the rows that are not marked, after repeats the input, so a refused call has to leave the
    // text byte for byte as it was. The marked rows show that the two keys may come in either
    // order and that a last line without LF does not gain one.
    const struct {
        const char* name;
        const char* text;
        bool marked;
        const char* after;
    } rows[] = {
        {"status only beside the state", "JOBID:5\nSTATE:ACTIVE STATUS:Sending", false,
         "JOBID:5\nSTATE:ACTIVE STATUS:Sending"},
        {"state only inside a comment", "#STATE: kept\nSTATUS:Sending\nJOBID:5", false,
         "#STATE: kept\nSTATUS:Sending\nJOBID:5"},
        {"comments before the keys", "#note STATE: x STATUS: y\nSTATE:ACTIVE\nSTATUS:Sending", true,
         "#note STATE: x STATUS: y\nSTATE: UNDEFINED\nSTATUS: Busy"},
        {"keys on the last line without LF", "STATUS:Sending\nSTATE:ACTIVE", true,
         "STATUS: Busy\nSTATE: UNDEFINED"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh record, because markFailed changes the text it works on.
        std::unique_ptr<CFaxSendFileData> data(CFaxSendFileData::parseParamText(nullptr, row.text));
        EXPECT_EQ(data->markFailed("Busy"), row.marked);
        EXPECT_EQ(data->getRawText(), row.after);
    }
}

// The rows stand on the class limits: up to 110 is class 2, 111 to 127 is class 1, and from 128 on
// it is class 0.
TEST(SendJobFields, PriorityClasses) {
    const struct {
        int schedpri, priorityClass;
    } rows[] = {{110, 2}, {111, 1}, {127, 1}, {128, 0}, {199, 0}, {0, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.schedpri);
        std::unique_ptr<CFaxSendFileData> data(
            CFaxSendFileData::parseParamText(nullptr, "SCHEDPRI:" + std::to_string(row.schedpri)));
        EXPECT_EQ(data->getPriorityClass(), row.priorityClass);
    }
    // The way back from class to number picks one value per class. 199 and 110 fall into classes 0
    // and 2 again in the table above, so setting a class and reading it back agree.
    CFaxSendFileData data;
    data.setPriorityClass(0);
    EXPECT_EQ(data.getSchedPri(), 199);
    data.setPriorityClass(2);
    EXPECT_EQ(data.getSchedPri(), 110);
}

TEST(SendJobFields, TimeTextsAndNotifyAddress) {
    CFaxSendFileData data;
    // A new record has no send time, and that is written as NOW, the same word that parses to 0.
    EXPECT_EQ(data.getSendTimeText(), "NOW");
    // addSendTime counts from the current time, so the clock is read before and after the call and
    // the result has to lie between the two. An exact comparison could fail when the second
    // changes.
    const std::int64_t before = std::time(nullptr);
    data.addSendTime(3600);
    EXPECT_GE(data.getSendTime(), before + 3600);
    EXPECT_LE(data.getSendTime(), std::time(nullptr) + 3600);
    data.setSendTime(1700000000);  // 2023-11-14 22:13:20 UTC
    // The text ends with the minutes, so the 20 seconds are dropped.
    EXPECT_EQ(data.getSendTimeText(), "202311142213");

    // One day, one hour, one minute and one second. The text has two digits each for days, hours
    // and minutes, so the last second is lost.
    data.setKillTime(86400 + 3600 + 60 + 1);
    EXPECT_EQ(data.getKillTimeText(), "010101");

    // The word NULL stands for no address and reads back as an empty text.
    data.setNotifyAddr("NULL");
    EXPECT_EQ(data.getNotifyAddr(), "");
    data.setNotifyAddr("a@b");
    EXPECT_EQ(data.getNotifyAddr(), "a@b");
}

// The number, receiver and external dial form of a destination have to move together when an entry
// is removed or replaced; otherwise one person's name would end up beside another's number.
TEST(SendJobFields, DestinationsStayAligned) {
    CFaxSendFileData data;
    IFaxSendFileData::DEST_DATA a, b;
    a.number = "1";
    a.receiver = "A";
    b.number = "2";
    b.external = "9,2";
    data.addDest(a);
    data.addDest(b);
    // The second destination becomes the first. Its receiver has to be empty, because an "A" there
    // would be left over from the removed entry.
    data.removeDest(0);
    IFaxSendFileData::DEST_DATA out;
    data.getDest(0, &out);
    EXPECT_EQ(out.number, "2");
    EXPECT_EQ(out.receiver, "");
    EXPECT_EQ(out.external, "9,2");
    // Replacing must clear the old "9,2" as well. The new entry has no external form, so its
    // number "1" is given instead.
    data.setDest(0, a);
    data.getDest(0, &out);
    EXPECT_EQ(out.receiver, "A");
    EXPECT_EQ(out.external, "1");
}

// Fixes the column order of the local line. Fields that the text does not set stay as empty
// columns between TABs, so that later columns keep their positions.
TEST(SendJobFields, LocalLine) {
    std::unique_ptr<CFaxSendFileData> data(CFaxSendFileData::parseParamText(
        nullptr,
        "JOBID:5\nGROUPID:6\nNDIALS:1\nTOTDIALS:2\nMAXDIALS:3\nNTRIES:4\n"
        "TOTTRIES:5\nMAXTRIES:6\nNPAGES:7\nTOTPAGES:8\nSCHEDPRI:127\n"
        "PAGEWIDTH:215\nUSEECM:1\nRETRYTIME:30\nTOUSER:Bob\nSTATE:DONE\n"
        "DIALSTRING:555\nSENDTIME:NOW\nVRES:98\nOWNER:alice\n"));
    // The argument fills the column right after the owner, next to the login name "alice".
    const std::string line = data->makeLocalLine("Alice A.");
    EXPECT_EQ(line,
              "5\t6\t1/2/3\t4/5/6\t7/8\t127\t215\t1\t30\t"
              "\t\t\t\t\tBob\t\t\tDONE\t\t\t\t\t\t\talice\tAlice A.\t98\t555\tNOW\t");
}

// Texts changed after a listing line was read: the changed text comes back, every other text
// and the raw line stay as read, and the local line and the offline block carry the change.
struct EditCase {
    const char* name;
    // Plain function pointers, which the lambdas in the table convert to as long as they capture
    // nothing.
    void (*edit)(CFaxSendFileData&);
    std::string (*read)(CFaxSendFileData&);
    std::string expected;
    // When set, the test also looks for the expected text as a whole column of the local line.
    bool localColumn = false;  // the text has a column of the local line
};

class JobEditedAfterListLine : public ::testing::TestWithParam<EditCase> {};

TEST_P(JobEditedAfterListLine, KeepsEveryOtherText) {
    const EditCase& c = GetParam();
    const std::string line = listLine(kNumbers, texts('T'));
    // The same line is parsed twice. This record stays untouched and serves as the reference for
    // whatever the edit should leave alone.
    std::unique_ptr<CFaxSendFileData> read(CFaxSendFileData::parseListLine(nullptr, line));
    std::unique_ptr<CFaxSendFileData> data(CFaxSendFileData::parseListLine(nullptr, line));
    c.edit(*data);
    EXPECT_EQ(c.read(*data), c.expected);
    // The raw text is what was received, so an edit must not show up in it.
    EXPECT_EQ(data->getRawText(), line);
    using Getter = std::string (CFaxSendFileData::*)();
    // Runs through getters that none of the edits touch and compares each with the untouched
    // record. The named pointer type gives the list one element type.
    for (Getter getter : {&CFaxSendFileData::getOwner, &CFaxSendFileData::getStatus,
                          &CFaxSendFileData::getJobType, &CFaxSendFileData::getClient,
                          &CFaxSendFileData::getCommId, &CFaxSendFileData::getResolutionText})
        EXPECT_EQ(((*data).*getter)(), ((*read).*getter)());
    IFaxSendFileData::DEST_DATA was, is;
    read->getDest(0, &was);
    data->getDest(0, &is);
    // This holds for the added destination too, since the new one goes behind the one from the
    // line.
    EXPECT_EQ(is.receiver, was.receiver);
    EXPECT_EQ(is.company, was.company);

    if (c.localColumn) {
        // Searching with a TAB on both sides makes sure that the text fills its column and is not
        // just part of a longer one.
        EXPECT_NE(data->makeLocalLine("o").find('\t' + c.expected + '\t'), std::string::npos);
    }
    // The offline block takes what is read now.
    CFaxSendFileData::CFaxOfflineData block;
    // Nothing below can be compared without a written block, so a failure ends the test here.
    ASSERT_TRUE(data->writeOffline(block.getData(), false));
    CFaxSendFileData restored;
    restored.readOffline(block.getData());
    EXPECT_EQ(restored.getSender(), data->getSender());
    EXPECT_EQ(restored.getJobTag(), data->getJobTag());
    EXPECT_EQ(restored.getNotifyAddr(), data->getNotifyAddr());
    EXPECT_EQ(restored.getModem(), data->getModem());
    // The block's comments field holds 1023 bytes.
    EXPECT_TRUE(restored.getComments() == data->getComments().substr(0, 1023));
    // Checked before destination 0 is read again, so that both records have the same entries to
    // compare.
    ASSERT_EQ(restored.getDestCount(), data->getDestCount());
    restored.getDest(0, &was);
    EXPECT_EQ(was.number, is.number);
}

// Each row gives an edit, a way to read it back and the expected text. The row that builds one
// text from two others checks that the old texts are still readable while the new one is stored:
// "^alice" and "host" give "^alicehost".
INSTANTIATE_TEST_SUITE_P(
    Edits, JobEditedAfterListLine,
    ::testing::ValuesIn(std::vector<EditCase>{
        {"sender_longer", [](CFaxSendFileData& d) { d.setSender("Alice from accounting"); },
         [](CFaxSendFileData& d) { return d.getSender(); }, "Alice from accounting", true},
        {"job_tag_emptied", [](CFaxSendFileData& d) { d.setJobTag(""); },
         [](CFaxSendFileData& d) { return d.getJobTag(); }, ""},
        {"notify_address_null", [](CFaxSendFileData& d) { d.setNotifyAddr("NULL"); },
         [](CFaxSendFileData& d) { return d.getNotifyAddr(); }, ""},
        {"modem_set", [](CFaxSendFileData& d) { d.setModem("ttyS1"); },
         [](CFaxSendFileData& d) { return d.getModem(); }, "ttyS1", true},
        // One text set many times: the buffer keeps only what is still read.
        {"comments_set_often",
         [](CFaxSendFileData& d) {
             // The last round is i = 1999: 1999 % 7 is 4, so the text has 104 characters, and 1999
             // % 26 is 23, the letter x. Over the 2000 rounds more than 200000 bytes are set,
             // though just the last text is still in use.
             for (int i = 0; i < 2000; ++i)
                 d.setComments(std::string(100 + i % 7, static_cast<char>('a' + i % 26)));
         },
         [](CFaxSendFileData& d) { return d.getComments(); }, std::string(100 + 1999 % 7, 'x')},
        // Texts together past 64 KiB.
        {"comments_over_64k",
         [](CFaxSendFileData& d) {
             // Two texts of 40000 bytes make 80000, more than the 65536 that a 16-bit offset could
             // reach. Reading back the last character of the first text shows that the second did
             // not damage it.
             d.setRegarding(std::string(40000, 'r'));
             d.setComments(std::string(40000, 'c'));
         },
         [](CFaxSendFileData& d) { return d.getComments() + d.getRegarding().substr(39999); },
         std::string(40000, 'c') + "r"},
        {"text_from_another",
         [](CFaxSendFileData& d) { d.setFromCompany(d.getOwner() + d.getClient()); },
         [](CFaxSendFileData& d) { return d.getFromCompany(); }, "^alicehost"},
        // The list of destinations is made once one is changed; the first stays the line's.
        {"destination_added",
         [](CFaxSendFileData& d) {
             // Leaves the other fields empty, so the number alone tells the added destination from
             // the one in the line.
             IFaxSendFileData::DEST_DATA dest;
             dest.number = "777";
             d.addDest(dest);
         },
         [](CFaxSendFileData& d) {
             // Packs three checks into one text: the count 2, then 5551234 from the line, then the
             // added 777.
             IFaxSendFileData::DEST_DATA first, second;
             d.getDest(0, &first);
             d.getDest(1, &second);
             return std::to_string(d.getDestCount()) + first.number + second.number;
         },
         "25551234777"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The last text of a line has to be read whether or not a TAB follows it. The second half then
// reads another line into a record that was edited in between.
TEST(JobListLine, LineWithoutFinalTabAndReadAgain) {
    std::vector<std::string> fields = kNumbers;
    for (const std::string& text : texts('T'))
        fields.push_back(text);
    std::unique_ptr<CFaxSendFileData> tabbed(
        CFaxSendFileData::parseListLine(nullptr, listLine(kNumbers, texts('T'))));
    std::unique_ptr<CFaxSendFileData> bare(
        CFaxSendFileData::parseListLine(nullptr, joined(fields)));
    // The status is the last of the 26 texts, so it is the one that a missing final TAB could
    // lose.
    EXPECT_EQ(bare->getStatus(), tabbed->getStatus());
    EXPECT_EQ(bare->getOwner(), "^alice");
    EXPECT_EQ(bare->getRawText(), joined(fields));
    EXPECT_EQ(bare->makeLocalLine("o"), tabbed->makeLocalLine("o"));

    // A line read into a job that was changed: its texts are the new line's, a text set before
    // and not in the new line stays, and the destination read before is kept in front.
    bare->setComments("kept");
    // The new line has a sender of its own, so this value must give way to "Alice". The comments
    // have no column in the line and therefore stay.
    bare->setSender("changed");
    std::vector<std::string> other = texts('D');
    other[8] = "Carol";  // receiver
    other[23] = "999";   // number
    // Success is reported by the returned pointer, which is the record passed in; bare goes on
    // owning it.
    ASSERT_NE(CFaxSendFileData::parseListLine(bare.get(), listLine(kNumbers, other)), nullptr);
    EXPECT_EQ(bare->getSender(), "Alice");
    EXPECT_EQ(bare->getComments(), "kept");
    EXPECT_EQ(bare->getState(), 7);
    // Reading a listing line into a used record adds a destination, whereas parameter text
    // replaces them.
    ASSERT_EQ(bare->getDestCount(), 2u);
    IFaxSendFileData::DEST_DATA first, second;
    bare->getDest(0, &first);
    bare->getDest(1, &second);
    EXPECT_EQ(first.number, "5551234");
    EXPECT_EQ(first.receiver, "Bob");
    EXPECT_EQ(second.number, "999");
    EXPECT_EQ(second.receiver, "Carol");
}

}  // namespace

namespace {

// One record read again and again from listing lines and parameter texts, some past 64 KiB: each
// read gives its own raw text, and texts the new source has not keep their value.
struct ReadStep {
    const char* name;
    // std::function instead of a plain pointer, because these lambdas capture the text they read.
    std::function<void(CFaxSendFileData&)> read;
    // For the step that only sets texts this is the source read before it, since setters do not
    // alter the raw text.
    std::string raw;
    std::string sender, comments, regarding;
};

TEST(JobReadAgain, SourcesPastSixtyFourKiB) {
    // The 70000 extra bytes come after the 26th text and its TAB, so they make the source large
    // without belonging to a field that is read.
    const std::string wideLine = listLine(kNumbers, texts('T')) + std::string(70000, 'w');
    const std::string shortLine = listLine(kNumbers, texts('D'));
    // Past 64 KiB through lines of a key not read (a value is cut at its line's limit).
    std::string wideParam;
    // Each line has 7 + 2000 + 1 = 2008 bytes, so 35 of them make 70280, more than 65536.
    for (int line = 0; line < 35; ++line)
        wideParam += "UNREAD:" + std::string(2000, 'p') + '\n';
    // The quotes around the last value are removed, while the TAB between them is kept.
    wideParam += "FROMUSER:Dave\nCOMMENTS:" + std::string(2000, 'c') + "\nREGARDING:\"r\tq\"\n";
    // Two Chinese characters written as UTF-8 bytes, three bytes each.
    const std::string shortParam = "FROMUSER:\xE4\xBC\xA0\xE7\x9C\x9F\n";
    // The length is passed because a string built from the literal alone would end at the zero
    // byte.
    const std::string zero("z\0z", 3);
    const auto list = [](const std::string& line) {
        return [line](CFaxSendFileData& d) {
            // An ASSERT inside the lambda leaves just the lambda, so the checks after the step
            // still run. It also confirms that the parser returns the record it was given.
            ASSERT_EQ(CFaxSendFileData::parseListLine(&d, line), &d);
        };
    };
    const auto param = [](const std::string& text) {
        return [text](CFaxSendFileData& d) { CFaxSendFileData::parseParamText(&d, text); };
    };
    const std::string manyC(2000, 'c');
    // Wide and short sources alternate, so that a record has to shrink and grow again. Once
    // COMMENTS and REGARDING have been set, they stay through each later source that lacks them.
    const ReadStep steps[] = {
        {"wide_listing_line", list(wideLine), wideLine, "Alice", "", ""},
        {"short_listing_line", list(shortLine), shortLine, "Alice", "", ""},
        {"wide_listing_line_again", list(wideLine), wideLine, "Alice", "", ""},
        {"wide_parameter_text", param(wideParam), wideParam, "Dave", manyC, "r\tq"},
        {"short_parameter_text", param(shortParam), shortParam, "\xE4\xBC\xA0\xE7\x9C\x9F", manyC,
         "r\tq"},
        {"zero_bytes_set",
         [&](CFaxSendFileData& d) {
             // The zero byte has to survive storing and reading. The next call builds its text
             // from the one just stored, so the new text must not be damaged when the stored texts
             // move.
             d.setComments(zero);
             d.setRegarding(d.getComments() + "\xE4\xBC\xA0");
         },
         shortParam, "\xE4\xBC\xA0\xE7\x9C\x9F", zero, zero + "\xE4\xBC\xA0"},
        {"short_listing_line_keeps_comments", list(shortLine), shortLine, "Alice", zero,
         zero + "\xE4\xBC\xA0"},
    };
    // A single record for all steps; a new one per step would hide anything carried over by
    // mistake.
    CFaxSendFileData data;
    for (const ReadStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.read(data);
        EXPECT_EQ(data.getRawText(), step.raw);
        EXPECT_EQ(data.getSender(), step.sender);
        // Compared whole, printed by size: the texts run to 2,000 bytes.
        EXPECT_TRUE(data.getComments() == step.comments) << data.getComments().size();
        EXPECT_EQ(data.getRegarding(), step.regarding);
        EXPECT_EQ(data.getOwner(), "^alice");  // from the listing lines, kept through the others
    }
}

}  // namespace
