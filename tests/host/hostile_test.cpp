// The link against an appliance that does not play fair: replies and listings without end,
// over-long lines, cut transfers and completion replies that lie. Every one fails with a clear
// error within its budget, drops the connection so that nothing left on it answers a later
// command, and costs the user no file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "host/link/serverlogfolder.h"
#include "host/link/serverlogon.h"
#include "tests/host/linkfixture.h"
#include "tests/host/queuefixture.h"
#include "tests/peers/peerfixtures.h"
#include "tests/support/listingline.h"
#include "tests/support/testfiles.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr int kReplyMs = 300;

enum class Call { Noop, JobParams, List, Status };

struct HostileCase {
    const char* name;
    const char* hostile;  // the scenario's "hostile" list
    Call call;
    long errNum;
    const char* reason;   // part of the error text; empty: the socket error alone
    bool endless = true;  // the appliance sends until the client goes away
    int replyMs = kReplyMs;
};

const HostileCase kHostileCases[] = {
    {"EndlessPreliminaryReplies",
     R"([{"regex": "NOOP", "mode": "lines", "first": "100 Working.", "line": "110 Still.",
         "interval": 0.01, "times": 1}])",
     Call::Noop, FaxErrorHelper::FAX_FAILED_REPLYERROR, "did not end in time"},
    {"OverLongReplyLine",
     R"([{"regex": "NOOP", "mode": "long_line", "fill": "200 x", "length": 5000,
         "after": ["200 Command okay."], "times": 1}])",
     Call::Noop, FaxErrorHelper::FAX_FAILED_REPLYERROR, "longer than 1024 bytes", false},
    {"EndlessMultiLineReply",
     R"([{"regex": "JPARM", "mode": "lines", "first": "217-Job state: jobid 1",
         "line": "217-JOBID: 1", "times": 1}])",
     Call::JobParams, FaxErrorHelper::FAX_FAILED_REPLYERROR, "longer than", true, 30000},
    {"TricklingMultiLineReply",
     R"([{"regex": "JPARM", "mode": "lines", "first": "217-Job state: jobid 1",
         "line": "217-JOBID: 1", "interval": 0.05, "times": 1}])",
     Call::JobParams, FaxErrorHelper::FAX_FAILED_REPLYERROR, "did not end in time"},
    // The size bounds must trip before the time bound, however slowly the peer fills them.
    {"EndlessListing",
     R"([{"regex": "LIST .*", "mode": "listing", "line": "a\tb\tc\td", "times": 1}])", Call::List,
     FaxErrorHelper::FAX_FAILED_REPLYERROR, "longer than", true, 1000},
    {"TricklingListing",
     R"([{"regex": "LIST .*", "mode": "listing", "line": "a\tb", "interval": 0.05,
         "times": 1}])",
     Call::List, FaxErrorHelper::FAX_FAILED_REPLYERROR, "did not end in time"},
    {"EndlessStatusListing",
     R"([{"regex": "LIST status", "mode": "listing", "line": "Modem ttyM0 (): Idle",
         "times": 1}])",
     Call::Status, FaxErrorHelper::FAX_FAILED_REPLYERROR, "longer than", true, 1000},
    // The rest of the line after the zero byte would answer the next command.
    {"ZeroByteInReplyLine",
     R"([{"regex": "NOOP", "mode": "raw", "lines": ["500 x\u0000200 Command okay."],
         "times": 1}])",
     Call::Noop, FaxErrorHelper::FAX_FAILED_REPLYERROR, "zero byte", false},
    {"ReplyLineWithoutACode",
     R"([{"regex": "NOOP", "mode": "raw", "lines": ["Command okay.", "200 Command okay."],
         "times": 1}])",
     Call::Noop, FaxErrorHelper::FAX_FAILED_REPLYERROR, "without a code", false},
    {"CodeOfTwoDigits",
     R"([{"regex": "NOOP", "mode": "raw", "lines": ["20 Command okay.", "200 Command okay."],
         "times": 1}])",
     Call::Noop, FaxErrorHelper::FAX_FAILED_REPLYERROR, "without a code", false},
    // A continuation line where one line is expected: its last line would answer the next
    // command.
    {"ContinuationLineOfASingleLineReply",
     R"([{"regex": "NOOP", "mode": "raw", "lines": ["200-first", "200 second"], "times": 1}])",
     Call::Noop, FaxErrorHelper::FAX_FAILED_REPLYERROR, "without a code", false},
    {"ListingClosedWithoutACode",
     R"([{"regex": "LIST .*", "mode": "listing", "line": "a\tb", "count": 1,
         "closing": ["Transfer complete.", "226 Transfer complete."], "times": 1}])",
     Call::List, FaxErrorHelper::FAX_FAILED_REPLYERROR, "without a code", false},
};

class HostileReplyTest : public faxtest::ApplianceTest,
                         public ::testing::WithParamInterface<HostileCase> {};

bool call(LinkSession& link, Call what) {
    std::string text;
    switch (what) {
        case Call::Noop:
            return link.connection.sendCommand("NOOP", 200, &text);
        case Call::JobParams:
            return link.connection.sendCommandLines("JPARM", 217, 217, text, false);
        case Call::List:
            return link.connection.list("JOBFMT \"%j\"", "/sendq/", "", text);
        case Call::Status:
            return link.connection.readServerStatus();
    }
    return false;
}

TEST_P(HostileReplyTest, FailsWithinItsBudgetAndDropsTheConnection) {
    const HostileCase& c = GetParam();
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "pw"}}, "hostile": )" +
                        std::string(c.hostile) + "}"))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    link.connection.setTimeouts(5000, c.replyMs);
    {
        CServerLogon scope(link.connection, CServerConnection::LOGON_MAY_ASK);
        ASSERT_TRUE(scope.isOpen()) << FaxErrorHelper::getErrorMessage();
        const auto began = std::chrono::steady_clock::now();
        EXPECT_FALSE(call(link, c.call));
        // Far below the appliance's own limit.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
        EXPECT_EQ(FaxErrorHelper::getErrNum(), c.errNum) << FaxErrorHelper::getErrorMessage();
        EXPECT_THAT(FaxErrorHelper::getErrorMessage(), HasSubstr(c.reason));
        EXPECT_FALSE(link.connection.isConnected());
    }
    // The client went away: the appliance stopped sending because its peer closed.
    if (c.endless) {
        // Connection 1 was the probe.
        EXPECT_TRUE(appliance_.waitForEvent(2, "hostile closed")) << appliance_.log();
    }
    // A new session gets its own replies.
    CServerLogon scope(link.connection, CServerConnection::LOGON_MAY_ASK);
    ASSERT_TRUE(scope.isOpen()) << FaxErrorHelper::getErrorMessage();
    std::string text;
    EXPECT_TRUE(link.connection.sendCommand("NOOP", 200, &text));
    EXPECT_EQ(text, "Command okay.");
}

INSTANTIATE_TEST_SUITE_P(Appliance, HostileReplyTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct StepCase {
    const char* name;
    const char* hostile;
    Call call;
    bool succeeds;
};

// Replies the client reads to their end, keeping the connection.
const StepCase kStepCases[] = {
    {"MultiLineErrorReply",
     R"([{"regex": "JPARM", "mode": "raw", "lines": ["500-x", "500 y"], "times": 1}])",
     Call::JobParams, false},
    {"MultiLineErrorReplyWithABody",
     R"([{"regex": "JPARM", "mode": "raw", "lines": ["500-x", "body", "217 z", "500 y"],
         "times": 1}])",
     Call::JobParams, false},
    {"PreliminaryReplyBeforeTheFinalOne",
     R"([{"regex": "NOOP", "mode": "raw", "lines": ["150 a", "200 b"], "times": 1}])", Call::Noop,
     true},
    {"PreliminaryReplyBeforeAnError",
     R"([{"regex": "NOOP", "mode": "raw", "lines": ["150 a", "500 b"], "times": 1}])", Call::Noop,
     false},
    {"PreliminaryReplyBeforeALinesReply",
     R"([{"regex": "JPARM", "mode": "raw", "lines": ["150 a", "217-x", "y", "217 z"],
         "times": 1}])",
     Call::JobParams, true},
};

class HostileStepTest : public faxtest::ApplianceTest,
                        public ::testing::WithParamInterface<StepCase> {};

// Whatever a command got, the next one gets its own reply.
TEST_P(HostileStepTest, TheNextCommandGetsItsOwnReply) {
    const StepCase& c = GetParam();
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "pw"}}, "hostile": )" +
                        std::string(c.hostile) + "}"))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    link.connection.setTimeouts(5000, kReplyMs);
    CServerLogon scope(link.connection, CServerConnection::LOGON_MAY_ASK);
    ASSERT_TRUE(scope.isOpen()) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(call(link, c.call), c.succeeds) << FaxErrorHelper::getErrorMessage();
    if (!c.succeeds) {
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    }
    std::string text;
    EXPECT_TRUE(link.connection.sendCommand("NOOP", 200, &text))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(text, "Command okay.");
    EXPECT_TRUE(link.connection.isConnected());
}

INSTANTIATE_TEST_SUITE_P(Appliance, HostileStepTest, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

class HostileListingTest : public faxtest::ApplianceTest {};

// A listing cut short cannot be told from a whole one when the server closes it with 226: it
// is taken as it came, its last line cut short too, and the connection stays in step.
TEST_F(HostileListingTest, CutListingClosedAsCompleteIsTakenAsItCame) {
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "pw"}},
        "hostile": [{"regex": "LIST .*", "mode": "listing", "line": "a\tb\tc", "count": 2,
                     "tail": "a\tb", "times": 1}]})"))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    CServerLogon scope(link.connection, CServerConnection::LOGON_MAY_ASK);
    ASSERT_TRUE(scope.isOpen()) << FaxErrorHelper::getErrorMessage();
    std::string text;
    ASSERT_TRUE(link.connection.list("JOBFMT \"%j\"", "/sendq/", "", text))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(text, "a\tb\tc\na\tb\tc\na\tb");
    EXPECT_TRUE(link.connection.sendCommand("NOOP", 200, &text));
    EXPECT_EQ(text, "Command okay.");
}

// Lines are handed on while the listing arrives, split as the whole text is: carriage returns,
// lines joined by a trailing "\\", empty and non-ASCII lines, over many pieces of the transfer.
TEST_F(HostileListingTest, LinesAsTheyArriveMatchTheWholeListing) {
    // "%" takes a padding of varying length, so that the pieces of the transfer end anywhere.
    const std::vector<std::string> kinds = {
        "17\tMüller & Söhne GmbH\t张伟\t%",
        "18\tcarriage return%\r",
        "19\tjoined %\\",  // joins the next
        "\tcontinued%",
        "",
        "\r\r20\tcarriage returns around%\r\r",
    };
    std::string listing;
    for (int i = 0; listing.size() < 200000; ++i) {
        std::string line = kinds[i % kinds.size()];
        if (const auto at = line.find('%'); at != std::string::npos)
            line.replace(at, 1, std::string(i % 97, 'x'));
        listing += line + "\n";
    }
    listing += "21\tlast line without its end \\";
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "pw"}}, "listings": {"/sendq/": ")" +
                        jsonText(listing) + R"("}})"))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    std::vector<std::string> lines;
    ASSERT_TRUE(link.access.listLines("JOBFMT \"%j\"", "/sendq/", "", [&](std::string& line) {
        lines.push_back(line);
    })) << FaxErrorHelper::getErrorMessage();
    std::vector<std::string> whole;
    CServerAccess::splitListing(listing, whole);
    EXPECT_EQ(lines, whole);
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[2], "19\tjoined xx\\ \tcontinuedxxx");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "20\tcarriage returns aroundxxxxx");
    EXPECT_EQ(lines.back(), "21\tlast line without its end \\");
}

// Lines of a listing without end are handed on before it fails at its bound.
TEST_F(HostileListingTest, LinesGoOnBeforeAListingWithoutEndFails) {
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "pw"}},
        "hostile": [{"regex": "LIST .*", "mode": "listing", "line": "a\tb", "times": 1}]})"))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    std::size_t handed = 0;
    bool same = true;
    EXPECT_FALSE(link.access.listLines("JOBFMT \"%j\"", "/sendq/", "", [&](std::string& line) {
        ++handed;
        same = same && line == "a\tb";
    }));
    EXPECT_THAT(FaxErrorHelper::getErrorMessage(), HasSubstr("longer than"));
    EXPECT_FALSE(link.connection.isConnected());
    EXPECT_GT(handed, 1000u);
    EXPECT_TRUE(same);
}

// A listing of more records than a folder takes fails as a whole; the caller's records stay.
TEST_F(HostileListingTest, RecordsPastTheBoundFailAndLeaveTheCallersRecords) {
    // The smallest job line: eighteen numbers, the tenth the job number, and empty texts.
    std::string line;
    for (int i = 0; i < 18; ++i)
        line += i == 9 ? "12\\t" : "0\\t";
    for (int i = 0; i < 26; ++i)
        line += "\\t";
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "pw"}},
        "listings": {"/sendq/": ")" +
                        line + R"(\n"},
        "hostile": [{"regex": "LIST /sendq/", "mode": "listing", "skip": 1, "count": 100001,
                     "line": ")" +
                        line + R"("}]})"))
        return;
    QueueLink link(appliance_.port(), "clerk", "pw");
    Records records;
    ASSERT_TRUE(link.outbox.handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(records.items.size(), 1u);
    const IFaxFile* kept = records.items[0];
    EXPECT_FALSE(link.outbox.handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items));
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_REPLYERROR);
    EXPECT_THAT(FaxErrorHelper::getErrorMessage(), HasSubstr("more than 100000 records"));
    ASSERT_EQ(records.items.size(), 1u);
    EXPECT_EQ(records.items[0], kept);
}

struct DownloadCase {
    const char* name;
    const char* scenario;     // "rules" and "hostile" entries for RETR
    const char* reason = "";  // part of the error text, when it matters
    int replyMs = kReplyMs;
};

const DownloadCase kDownloadCases[] = {
    {"Refused", R"("rules": [{"command": "RETR", "times": 1,
        "reply": ["550 /recvq/fax1.tif: No such file or directory."]}])"},
    {"Stalled", R"("rules": [{"command": "RETR", "times": 1,
        "reply": ["150 Opening data connection."]}])"},
    {"CutAndAborted", R"("hostile": [{"regex": "RETR .*", "mode": "transfer", "bytes": 10,
        "closing": ["426 Transfer aborted."], "times": 1}])"},
    {"WholeButFailed", R"("hostile": [{"regex": "RETR .*", "mode": "transfer",
        "closing": ["451 Local error in processing."], "times": 1}])"},
    {"CutWithoutAClosingReply", R"("hostile": [{"regex": "RETR .*", "mode": "transfer",
        "bytes": 10, "closing": [], "times": 1}])"},
    {"CutButClosedAsComplete", R"("hostile": [{"regex": "RETR .*", "mode": "transfer",
        "bytes": 10, "times": 1}])",
     "received 10 of the 100000 bytes announced"},
    // 8 bytes every 20 ms keep each wait short; the download as a whole takes too long.
    {"Trickling", R"("hostile": [{"regex": "RETR .*", "mode": "listing", "line": "fffffff",
        "interval": 0.02, "times": 1}])",
     "did not end in time", 150},
};

class HostileDownloadTest : public faxtest::ApplianceTest,
                            public ::testing::WithParamInterface<DownloadCase> {};

// A download that does not end well leaves the file already in the folder as it was, and nothing
// beside it; the next good download replaces it.
TEST_P(HostileDownloadTest, KeepsTheFileAlreadyThere) {
    const DownloadCase& c = GetParam();
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "pw"}}, )" +
                        std::string(c.scenario) + "}"))
        return;
    const std::string data(100000, 'f');
    writeFile(appliance_.root() / "recvq/fax1.tif", data);
    const fs::path folder = fs::current_path() / "downloads";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "fax1.tif";
    writeFile(target, "the user's file");
    fs::permissions(target, fs::perms::owner_read);
    auto filesInFolder = [&] {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };

    QueueLink link(appliance_.port(), "clerk", "pw");
    link.connection.setTimeouts(5000, c.replyMs);
    std::string local = folder.string() + "/";
    FaxErrorHelper::setException(0, "", "");
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.outbox.downloadServerFile("/recvq/fax1.tif", local));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    EXPECT_NE(FaxErrorHelper::getErrNum(), 0);
    EXPECT_NE(FaxErrorHelper::getErrorMessage(), "");
    EXPECT_THAT(FaxErrorHelper::getErrorMessage(), HasSubstr(c.reason));
    EXPECT_EQ(readFile(target), "the user's file");
    EXPECT_EQ(filesInFolder(), 1);

    local = folder.string() + "/";
    ASSERT_TRUE(link.outbox.downloadServerFile("/recvq/fax1.tif", local))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(local, target.string());
    EXPECT_EQ(readFile(target), data);
    EXPECT_EQ(filesInFolder(), 1);
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Appliance, HostileDownloadTest, ::testing::ValuesIn(kDownloadCases),
                         [](const auto& info) { return std::string(info.param.name); });

class HostileLogTest : public faxtest::ApplianceTest {
protected:
    void SetUp() override { fs::create_directories(CFaxAppUtils::getLocalTempDir()); }
};

// The transfer log is read whole into memory: an endless one ends at its own, smaller bound
// and gives no lines.
TEST_F(HostileLogTest, EndlessTransferLogEndsAtItsBound) {
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "pw"}},
        "hostile": [{"regex": "RETR /etc/xferfaxlog", "mode": "listing",
                     "line": "f0\tf1\tf2\tf3\tf4\tf5\tf6\tf7\tf8", "times": 1}]})"))
        return;
    QueueLink link(appliance_.port(), "clerk", "pw");
    CServerLogFolder log(&link.root, &link.connection);
    std::vector<FaxFileHelper::LOG_DATA> lines;
    log.handleFolder(IFaxFolder::ACTION_SERVER_LOG, 0, "", &lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_THAT(FaxErrorHelper::getErrorMessage(),
                HasSubstr("a download longer than " +
                          std::to_string(CServerConnection::TEXT_DOWNLOAD_BYTES) + " bytes"));
    EXPECT_TRUE(appliance_.waitForEvent(2, "hostile closed")) << appliance_.log();
}

// A log within the download bound but of many short lines would still take all memory as
// records: it is refused by its line count.
TEST_F(HostileLogTest, TransferLogOfTooManyLinesIsRefused) {
    if (!startAppliance(R"({"accounts": {"clerk": {"password": "pw"}},
        "hostile": [{"regex": "RETR /etc/xferfaxlog", "mode": "listing", "line": "x",
                     "count": )" +
                        std::to_string(FaxFileHelper::LOG_LINES + 1) + R"(, "times": 1}]})"))
        return;
    QueueLink link(appliance_.port(), "clerk", "pw");
    CServerLogFolder log(&link.root, &link.connection);
    std::vector<FaxFileHelper::LOG_DATA> lines(1);
    EXPECT_EQ(log.handleFolder(IFaxFolder::ACTION_SERVER_LOG, 0, "", &lines), 0);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_REPLYERROR);
    EXPECT_THAT(FaxErrorHelper::getErrorMessage(),
                HasSubstr("more than " + std::to_string(FaxFileHelper::LOG_LINES) + " lines"));
}

}  // namespace
}  // namespace fax::test
