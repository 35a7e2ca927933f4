/*
 * Runs the fax message translators on sample input and compares each result with the string loaded
 * for an expected resource id, so the checks follow the resources instead of fixed wording. The
 * five translators that rewrite a string in place share one table, one parameterised test and a
 * dispatcher that picks the call from the row. Send states and network errors are looked up by
 * number, so they have tests of their own. Those also cover numbers outside the tables.
 */
#include "common/faxtranslatemsg.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

enum class Op { Reason, JobType, RecvState, ServerStatus, PortStatus };

struct TextCase {
    const char* name;
    // Selects the translator in translate(), so rows for all five can sit in one table.
    Op op;
    std::string input;
    unsigned id;  // resource string expected; 0: the text stays as `unchanged`
    std::string unchanged;
    // GoogleTest finds this friend by argument-dependent lookup and prints the row's name on
    // failure instead of the raw bytes of the struct.
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

// Works on the caller's string in place. The switch has no default, so an Op added without a case
// here would leave the text as it was.
void translate(Op op, std::string& text) {
    switch (op) {
        case Op::Reason:
            return CFaxTranslateMsg::TranslateSendFaxReason(text);
        case Op::JobType:
            return CFaxTranslateMsg::TranslateJobtype(text);
        case Op::RecvState:
            return CFaxTranslateMsg::TranslateRecvFaxState(text);
        case Op::ServerStatus:
            return CFaxTranslateMsg::TranslateServerStatus(text);
        case Op::PortStatus:
            return CFaxTranslateMsg::TranslatePortStatus(text);
    }
}

class TranslateTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TranslateTextTest, ReplacesOrTrims) {
    const auto& c = GetParam();
    std::string text = c.input;
    translate(c.op, text);
    // An id of 0 selects the literal text, so the row for "\t Modem exploded  " expects "Modem
    // exploded": an unknown text is still trimmed. Rows with an id leave `unchanged` empty because
    // it is not read.
    EXPECT_EQ(text, c.id ? fax::platform::loadString(c.id) : c.unchanged);
}

// Rows differ in how a key must match: "Running since 10:00" is found by its beginning, while
// "facsimile2" and "!x" fail because those tables compare the whole text. The lambda at the end
// turns the row name into the test name, so names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Tables, TranslateTextTest,
    ::testing::ValuesIn(std::vector<TextCase>{
        // job status reasons: the first key that begins the text wins
        {"ReasonWithBlanksAndMoreWords", Op::Reason, "  Busy signal detected twice \r\n", 1074, ""},
        {"ReasonShorterKeyWins", Op::Reason,
         "Communication failure during Phase B/C (modem protocol botch)", 1085, ""},
        {"ReasonRow51", Op::Reason, "Failure to train at 9600", 1003, ""},
        {"ReasonRow52", Op::Reason, "Failure to train modems", 1120, ""},
        {"ReasonLastRow", Op::Reason, "Unspecified Transmit Phase D", 1222, ""},
        {"ReasonNoAnswer", Op::Reason, "No answer from remote", 1151, ""},
        {"ReasonDialtone", Op::Reason, "No local dialtone", 1154, ""},
        {"ReasonFromMessageTable", Op::Reason, "Blocked by another job", 1232, ""},
        {"ReasonMessageTableLast", Op::Reason,
         "Send program terminated abnormally; unable to exec faxsend", 1236, ""},
        {"ReasonUnknownStaysTrimmed", Op::Reason, "\t Modem exploded  ", 0, "Modem exploded"},
        {"ReasonCaseSensitive", Op::Reason, "busy signal", 0, "busy signal"},
        {"ReasonKeyNotAtStart", Op::Reason, "Error: Busy signal", 0, "Error: Busy signal"},
        {"ReasonBlank", Op::Reason, "   ", 0, ""},
        // job types: lower-cased, then whole text
        {"JobTypeCapitals", Op::JobType, " FACSIMILE ", 1339, ""},
        {"JobTypePager", Op::JobType, "pager", 1340, ""},
        {"JobTypeFlow", Op::JobType, "Flow", 1341, ""},
        {"JobTypeUnknownLowered", Op::JobType, " Voice ", 0, "voice"},
        {"JobTypePrefixIsNotEnough", Op::JobType, "facsimile2", 0, "facsimile2"},
        // receive state marks: whole text
        {"RecvReceiving", Op::RecvState, "*", 1342, ""},
        {"RecvDoneTrimmed", Op::RecvState, " ! ", 1343, ""},
        {"RecvMarkWithMore", Op::RecvState, "!x", 0, "!x"},
        // server status: by beginning, table order
        {"ServerNotRunning", Op::ServerStatus, "Not running", 1064, ""},
        {"ServerRunningSince", Op::ServerStatus, "Running since 10:00", 1065, ""},
        {"ServerUnknown", Op::ServerStatus, " Stopped ", 0, "Stopped"},
        // port status: by beginning
        {"PortIdle", Op::PortStatus, "Running and idle", 1053, ""},
        {"PortReceivingFrom", Op::PortStatus, "Receiving from +86 10 5555", 1068, ""},
        {"PortNoStatusCannot", Op::PortStatus, "No status (cannot open FIFO)", 1326, ""},
        {"PortNoStatusEmpty", Op::PortStatus, "No status (empty)", 1327, ""},
        {"PortSendingJob", Op::PortStatus, "Sending job 42", 1067, ""},
        {"PortUnknown", Op::PortStatus, "Down", 0, "Down"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The ids do not rise with the state (3 gives 1224, 4 gives 1229, 5 gives 1385), so each state is
// listed with its own id rather than computed.
TEST(TranslateSendFaxState, RowByStateNumber) {
    const std::vector<std::pair<int, unsigned>> rows = {{0, 1069}, {1, 1223}, {2, 1226},
                                                        {3, 1224}, {4, 1229}, {5, 1385},
                                                        {6, 1225}, {7, 1228}, {8, 1227}};
    for (const auto& [state, id] : rows) {
        SCOPED_TRACE(state);
        // Starts non-empty to show that the old content is replaced, not appended to.
        std::string text = "old";
        CFaxTranslateMsg::TranslateSendFaxState(state, text);
        EXPECT_EQ(text, fax::platform::loadString(id));
    }
    // One state below the range, the first one past it and one far beyond. Here the output must be
    // cleared, unlike the text translators, which keep unknown input.
    for (int state : {-1, 9, 100}) {
        SCOPED_TRACE(state);
        std::string text = "old";
        CFaxTranslateMsg::TranslateSendFaxState(state, text);
        EXPECT_EQ(text, "");
    }
}

// Samples from several runs of the table. Ids follow row order, not numeric order: 10101 gives
// 1287, after 11004 with 1286 and before 11005 with 1299.
TEST(TranslateNetErr, KnownNumbersByRow) {
    const std::vector<std::pair<int, unsigned>> rows = {
        {10004, 1237}, {10024, 1242}, {10035, 1243}, {10060, 1268}, {10061, 1269},
        {10071, 1279}, {10093, 1282}, {11001, 1283}, {11004, 1286}, {10101, 1287},
        {10112, 1298}, {11005, 1299}, {11015, 1309}, {6, 1310},     {997, 1316}};
    for (const auto& [error, id] : rows) {
        SCOPED_TRACE(error);
        EXPECT_EQ(CFaxTranslateMsg::TranslateNetErr(error), fax::platform::loadString(id));
    }
}

// Zero means no error and gives an empty text, whereas a number missing from the table gives a
// general message that includes it.
TEST(TranslateNetErr, ZeroIsEmptyAndUnknownNumbersAreNamed) {
    EXPECT_EQ(CFaxTranslateMsg::TranslateNetErr(0), "");
    for (int error : {12345, 10000, -1}) {
        SCOPED_TRACE(error);
        std::string expected = fax::platform::loadString(fax::strid::UNKNOWN_NET_ERROR);
        // Fills the placeholder by hand, so -1 must appear with its sign. If the loaded string has
        // no %d, it is expected as it stands.
        if (auto at = expected.find("%d"); at != std::string::npos)
            expected.replace(at, 2, std::to_string(error));
        EXPECT_EQ(CFaxTranslateMsg::TranslateNetErr(error), expected);
    }
}

}  // namespace
