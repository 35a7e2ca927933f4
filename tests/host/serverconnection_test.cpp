// The control connection: reply reading, command writing, quoting and local target names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "host/link/hosttext.h"
#include "host/link/serverlogon.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/linkfixture.h"
#include "tests/peers/peerfixtures.h"

namespace fax::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Escapes only the double quote, the backslash, CR and LF; other bytes are copied as they are, so
// a text with a tab or another control character would not give valid JSON.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // The backslash goes in first and the character itself follows at the end of the loop. CR
        // and LF skip that last step, because their letter takes the place of the raw byte.
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// The appliance answers "NOOP" with these raw lines, each followed by lineEnd.
std::string noopScenario(const std::vector<std::string>& lines, const std::string& lineEnd) {
    // An empty reply marks the first line. This holds even for an empty line, since jsonString
    // returns at least its two quotes.
    std::string reply;
    for (const auto& line : lines)
        reply += (reply.empty() ? "" : ",") + jsonString(line);
    return R"({"accounts": {"clerk": {"password": "pw"}}, "rules": [{"command": "NOOP", "reply": [)" +
           reply + R"(], "line_end": )" + jsonString(lineEnd) + "}]}";
}

struct ReplyRead {
    int code;
    std::string text;
};

struct ReaderCase {
    const char* name;
    std::vector<std::string> lines;
    std::string lineEnd;
    // Applies to the first read of a row only; later reads are made in single-line mode.
    bool multiLine;
    std::vector<ReplyRead> expected;  // successive reads after "NOOP"
    bool opensTransfer = false;       // the reads wait for the start of a transfer
};

// Sized for the 1024-byte row: "200 " is 4 bytes, substr(2) leaves 1018 and CR LF adds 2. It must
// be defined above the table, which calls substr on it during initialization.
const std::string kLong(1020, 'x');

// Each row holds what the appliance sends for one NOOP and what successive reads must return. In
// the last row the lines take 11, 1016 and 11 bytes, so byte 1024 of the batch falls inside the
// second line, and a reader that keeps only one such block would lose or split it.
const ReaderCase kReaderCases[] = {
    {"ContinuationLineCountsInMultiMode",
     {"220-first", "220 second"},
     "\r\n",
     true,
     {{220, "first"}, {220, "second"}}},
    {"PreliminaryRepliesAreSkipped",
     {"125 wait", "100 more", "200 done"},
     "\r\n",
     false,
     {{200, "done"}}},
    {"DataStartIsReturned",
     {"150 opening", "226 done"},
     "\r\n",
     false,
     {{150, "opening"}, {226, "done"}},
     true},
    // Where no transfer starts, 150 is one more preliminary reply: the final one answers.
    {"DataStartIsPreliminaryToOtherCommands",
     {"150 opening", "226 done"},
     "\r\n",
     false,
     {{226, "done"}}},
    {"TextWithoutCarriageReturnIsKeptWhole", {"200 kept"}, "\n", false, {{200, "kept\n"}}},
    {"CodeAloneGivesEmptyText", {"200 "}, "\r\n", false, {{200, ""}}},
    {"LineOf1024BytesIsWhole", {"200 " + kLong.substr(2)}, "\r\n", false, {{200, kLong.substr(2)}}},
    // Lines that arrive together are handed out one reply at a time.
    {"RepliesArrivingTogetherAreReadInTurn",
     {"200 first", "201 " + kLong.substr(10), "202 third"},
     "\r\n",
     false,
     {{200, "first"}, {201, kLong.substr(10)}, {202, "third"}}},
};

class ReplyReaderTest : public faxtest::ApplianceTest,
                        public ::testing::WithParamInterface<ReaderCase> {};

// Sends a single NOOP and then reads once per expected entry, so the later reads must be served by
// lines the appliance sent for that same command.
TEST_P(ReplyReaderTest, ReadsReplies) {
    const ReaderCase& c = GetParam();
    // When the appliance does not start, the body ends here and adds no failure of its own.
    if (!startAppliance(noopScenario(c.lines, c.lineEnd)))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    // Named so that it lives until the end of the test; an unnamed temporary would be destroyed at
    // the end of this statement.
    CServerLogon scope(link.connection, CServerConnection::LOGON_NO_LOGIN);
    ASSERT_TRUE(scope.isOpen()) << FaxErrorHelper::getErrorMessage();
    ASSERT_TRUE(link.connection.writeCommand("NOOP", true));
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        SCOPED_TRACE(i);
        // No row expects -5, so a read that returns true without setting the code fails the
        // comparison.
        int code = -5;
        std::string text;
        ASSERT_TRUE(link.connection.readReply(code, text, c.multiLine && i == 0, c.opensTransfer));
        EXPECT_EQ(code, c.expected[i].code);
        EXPECT_EQ(text, c.expected[i].text);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds the name column of the table.
INSTANTIATE_TEST_SUITE_P(Lines, ReplyReaderTest, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

class CommandTest : public faxtest::ApplianceTest {};

// What was received but not read on a dropped connection never answers on the next one.
TEST_F(CommandTest, UnreadRepliesDieWithTheirConnection) {
    // Each NOOP is answered by two lines and each round reads just the first. If "299 stale"
    // outlived its connection, it would turn up in the second round ahead of that round's own
    // replies.
    if (!startAppliance(noopScenario({"200 first", "299 stale"}, "\r\n")))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    // Both rounds use the same connection object with a new logon scope, so any buffer left over
    // inside it would be carried along.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CServerLogon scope(link.connection, CServerConnection::LOGON_NO_LOGIN);
        ASSERT_TRUE(scope.isOpen()) << FaxErrorHelper::getErrorMessage();
        int code = 0;
        std::string text;
        ASSERT_TRUE(link.connection.writeCommand("NOOP", true));
        ASSERT_TRUE(link.connection.readReply(code, text, false));
        EXPECT_EQ(code, 200);
        // Dropped while the second line is still unread, and before the scope ends.
        link.connection.disconnect();
    }
}

TEST_F(CommandTest, ExpectedCodesDecideTheResult) {
    if (!startAppliance(R"({"accounts": {"clerk": {}}})"))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    CServerLogon scope(link.connection, CServerConnection::LOGON_MAY_ASK);
    ASSERT_TRUE(scope.isOpen()) << FaxErrorHelper::getErrorMessage();

    int code = 0;
    std::string text;
    // Any code is accepted with -1, and the reply is consumed either way.
    EXPECT_TRUE(link.access.sendCommand("BOGUS", CServerConnection::ANY_CODE, &text, &code));
    EXPECT_EQ(code, 502);
    // Same command and same 502 reply as before; only the expected code differs, so it is the
    // comparison that fails the call.
    EXPECT_FALSE(link.access.sendCommand("BOGUS", 200, &text, &code));
    EXPECT_EQ(code, 502);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    // The message is the general server error text, a line feed, and the reply text without its
    // code.
    EXPECT_EQ(
        FaxErrorHelper::getErrorMessage(),
        fax::platform::loadString(fax::strid::SERVER_ERROR) + "\nBOGUS command not implemented.");
    // Had either BOGUS reply been left unread, this call would get its 502 instead of 200 and
    // "Command okay."
    EXPECT_TRUE(link.access.sendCommand("NOOP", 200, &text));
    EXPECT_EQ(text, "Command okay.");
}

TEST_F(CommandTest, MultiLineReplyGathersTheLinesBetween) {
    // The third line carries no code and is indented; only "214 Done", with a space after the
    // code, ends the reply. The closing line's text is not part of the result.
    if (!startAppliance(R"({"accounts": {"clerk": {}}, "rules": [{"command": "SITE HELP",
        "reply": ["214-The following commands", "214-VERSION", "    COMPATIBILITY", "214 Done"]}]})"))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    CServerLogon scope(link.connection, CServerConnection::LOGON_MAY_ASK);
    ASSERT_TRUE(scope.isOpen()) << FaxErrorHelper::getErrorMessage();
    // With true, the first line's text opens the result. With false, that text is dropped and the
    // lines between are appended to what the caller passed in, giving "caller", then VERSION and
    // COMPATIBILITY.
    for (bool keepFirst : {true, false}) {
        SCOPED_TRACE(keepFirst);
        std::string text = keepFirst ? "" : "caller";
        ASSERT_TRUE(link.access.sendCommandLines("SITE HELP", 214, 214, text, keepFirst));
        EXPECT_EQ(text, std::string(keepFirst ? "The following commands" : "caller") +
                            "\nVERSION\nCOMPATIBILITY");
    }
}

TEST_F(CommandTest, LineBreaksNeverReachTheWire) {
    if (!startAppliance(R"({"accounts": {"clerk": {}}})"))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    CServerLogon scope(link.connection, CServerConnection::LOGON_MAY_ASK);
    ASSERT_TRUE(scope.isOpen()) << FaxErrorHelper::getErrorMessage();
    EXPECT_FALSE(link.access.sendCommand("NOOP\r\nDELE /recvq/fax1.tif", 200));
    // The refusal leaves the connection usable: the next command still gets its own reply.
    EXPECT_TRUE(link.access.sendCommand("NOOP", 200));
    // Checked after the NOOP was answered, so anything written before it on this connection would
    // have reached the appliance first.
    EXPECT_THAT(appliance_.commands(), Not(::testing::Contains(HasSubstr("DELE"))));
}

// The result is wrapped in double quotes, with a backslash before each inner quote or backslash.
// Without that, the trailing backslash of the fourth row would escape the closing quote.
// Multi-byte UTF-8 passes through unchanged.
TEST(QuoteArgument, EscapesQuotesAndBackslashesAndRefusesLineBreaks) {
    struct Case {
        const char* text;
        bool ok;
        const char* quoted;
    } cases[] = {
        {"plain", true, R"("plain")"},
        {"", true, R"("")"},
        {R"(pa"ss)", true, R"("pa\"ss")"},
        {R"(back\slash\)", true, R"("back\\slash\\")"},
        {"\xe4\xb8\xad\xe6\x96\x87", true, "\"\xe4\xb8\xad\xe6\x96\x87\""},
        {"two\r\nlines", false, ""},
        {"feed\n", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts filled to show that a successful call replaces the content and does not append to
        // it.
        std::string quoted = "old";
        EXPECT_EQ(CServerConnection::quoteArgument(c.text, quoted), c.ok);
        // After a refusal only the return value is checked, so callers should not rely on the
        // output text.
        if (c.ok) {
            EXPECT_EQ(quoted, c.quoted);
        }
    }
}

// A name is accepted only as a single path component: empty, "." and "..", a slash or a backslash
// anywhere, and even two dots inside a name such as "x..tif" are refused. Spaces are fine.
TEST(LocalTargetPath, KeepsServerNamesInsideTheDirectory) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"fax00001.tif", true}, {"doc 7.ps", true},  {"", false},        {".", false},
        {"..", false},          {"../x.tif", false}, {"a/b.tif", false}, {"/etc/passwd", false},
        {"a\\b.tif", false},    {"x..tif", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "unchanged";
        EXPECT_EQ(CServerConnection::localTargetPath("/tmp/in", c.name, path), c.ok);
        // The function adds the separator itself, and on refusal it leaves the caller's path
        // untouched.
        EXPECT_EQ(path, c.ok ? std::string("/tmp/in/") + c.name : "unchanged");
    }
}

TEST(HostTexts, KeptListsAndSubmissionRepliesAreReadWhole) {
    // Entries are compared whole between colons: "4" is not found in ":14:40", nor "1.zip" in
    // ":11.zip:2". The leading colon is optional, and an empty id counts as present in an empty
    // list.
    const struct {
        const char* list;
        const char* id;
        bool has;
    } lists[] = {
        {":11.zip:2", "1.zip", false},
        {":11.zip:2", "11.zip", true},
        {":11.zip:2", "2", true},
        {":4:14", "4", true},
        {":14:40", "4", false},
        {"", "4", false},
        {"", "", true},
        {"fax1.tif", "fax1.tif", true},
    };
    for (const auto& c : lists)
        EXPECT_EQ(fax::host::recordListHas(c.list, c.id), c.has) << c.list << " / " << c.id;

    // The number must stand between "Job" and "submitted"; the final period is optional. Anything
    // else gives 0, which therefore means that no job was recognized.
    const std::pair<const char*, int> replies[] = {
        {"Job 12 submitted.", 12},
        {"Job 12 submitted", 12},
        {"Job 12 queued.", 0},
        {"Job x submitted", 0},
        {"", 0},
    };
    for (const auto& [reply, job] : replies)
        EXPECT_EQ(fax::host::submittedJob(reply), job) << reply;

    // The size is taken from the last parenthesis, so a file named "(3 bytes)" does not hide the
    // real 0. The value -1 means no usable size and stays distinct from an empty file. The longer
    // run of nines does not fit a long long and gives -1 instead of wrapping.
    const std::pair<const char*, long long> openings[] = {
        {"Opening new data connection for /recvq/fax1.tif (12345 bytes).", 12345},
        {"Opening new data connection for \"(3 bytes)\" (0 bytes).", 0},
        {"Opening new data connection.", -1},
        {"Opening new data connection for x ( bytes).", -1},
        {"Opening new data connection for x (12a bytes).", -1},
        {"Opening (99999999999999999999 bytes).", -1},
        {"Opening (999999999999999999 bytes).", 999999999999999999},
    };
    for (const auto& [reply, size] : openings)
        EXPECT_EQ(fax::host::announcedBytes(reply), size) << reply;
}

TEST(SplitListing, JoinsContinuedLinesAndDropsCarriageReturns) {
    std::vector<std::string> lines;
    // For a continued line the backslash stays and the line break becomes one space, so "two \"
    // and "three" give one entry.
    CServerAccess::splitListing("one\r\ntwo \\\nthree\nfour\n", lines);
    EXPECT_THAT(lines, ElementsAre("one", "two \\ three", "four"));
    // The vector still holds three entries here; each call clears it first, even for empty text.
    CServerAccess::splitListing("", lines);
    EXPECT_TRUE(lines.empty());
    CServerAccess::splitListing("last without end", lines);
    EXPECT_THAT(lines, ElementsAre("last without end"));
}

TEST(Connect, UnreachableAndUnknownHostsFailWithSocketErrors) {
    FakeShell shell;
    FakeConnectConfig config("127.0.0.1", 1, "clerk", "pw");
    // The connection gets plain pointers to the shell and the config, so both are declared before
    // it and outlive it.
    CServerConnection connection(&shell, &config);
    EXPECT_FALSE(connection.connect("127.0.0.1", 1));
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SOCKET);
    // The reserved .invalid domain does not resolve, so this fails at name lookup, while the call
    // above fails at connecting to a loopback port with no listener. Both are reported as the same
    // socket error.
    EXPECT_FALSE(connection.connect("no-such-host.invalid", 4559));
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SOCKET);
    EXPECT_FALSE(connection.isConnected());
}

}  // namespace
}  // namespace fax::test
