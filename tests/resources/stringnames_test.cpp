/*
 * Runs the table generator as a separate process on small hand-written tables and checks that it
 * either writes the expected header or refuses. One set of rows drives its --names mode, which
 * checks names against a string table, the other its --ids mode, which reads a single table with a
 * kind column. Both go through expectHeader, which judges the exit code first and then the text of
 * the header. Each row works in its own folder below the current directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

struct NamesCase {
    const char* name;
    const char* names;     // the names table given to the tool
    const char* expected;  // a line the header holds, or null when the tool must refuse
};

// The rows of --names are checked against the ids 1001, 1002 and 57344; the case for a missing id
// therefore uses 1003. The columns are separated by tabs.
const char kTable[] = "# id origin text\n1001\tgiven\tA\n1002\tauthored\tB %s\n57344\tgiven\tC\n";

// Each refused row breaks one rule: known id, unique name, unique id, rising order, upper-case
// name, name present, numeric id.
const NamesCase kCases[] = {
    {"NamesEveryListedId", "# comment\n1001\tFIRST_TEXT\n57344\tAPP_TITLE\n",
     "inline constexpr unsigned APP_TITLE = 57344u;"},
    {"IdMissingFromTable", "1001\tFIRST_TEXT\n1003\tNO_SUCH_TEXT\n", nullptr},
    {"NameGivenTwice", "1001\tSAME\n1002\tSAME\n", nullptr},
    {"IdGivenTwice", "1001\tFIRST\n1001\tAGAIN\n", nullptr},
    {"IdsOutOfOrder", "1002\tSECOND\n1001\tFIRST\n", nullptr},
    {"LowerCaseName", "1001\tfirstText\n", nullptr},
    {"NameMissing", "1001\t\n", nullptr},
    {"IdNotANumber", "10x1\tFIRST\n", nullptr},
};

// Runs the tool; a row with an expected line wants the header to hold it, any other a refusal.
void expectHeader(const NamesCase& row, const std::vector<std::string>& args,
                  const fs::path& header) {
    // Waits for the end of the tool for at most 30 seconds; a start that fails or a run that does
    // not finish stops here with the reason. The assertion leaves only this helper, so callers
    // must not rely on it to end their test.
    const auto run = fax::platform::startProcess(args, {.wait = true, .timeoutMs = 30000});
    ASSERT_TRUE(run.exited) << run.error;
    if (!row.expected) {
        // A refusal is any non-zero exit code; whether a header was left behind is not checked.
        EXPECT_NE(run.exitCode, 0);
    } else {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(fax::test::readFile(header).find(row.expected), std::string::npos)
            << fax::test::readFile(header);
    }
}

class StringNames : public testing::TestWithParam<NamesCase> {};

// A name that points at no text would compile and show an empty string: the build must stop.
TEST_P(StringNames, HeaderOnlyForAConsistentTable) {
    const NamesCase& row = GetParam();
    const fs::path dir = fs::current_path() / row.name;  // the run's private directory
    fax::test::writeFile(dir / "strings.tsv", kTable);
    fax::test::writeFile(dir / "names.tsv", row.names);
    const fs::path header = dir / "stringids.h";

    // The order of the arguments matters: mode, string table, names table, then the header to
    // write.
    expectHeader(row,
                 {FAX_STRINGTABLE_GEN, "--names", (dir / "strings.tsv").string(),
                  (dir / "names.tsv").string(), header.string()},
                 header);
}

INSTANTIATE_TEST_SUITE_P(Tables, StringNames, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The command, pane, toolbar and menu ids: one name per value within a kind, a namespace a kind.
const NamesCase kIdCases[] = {
    {"CommandNamed", "# comment\ncommand\t32824\tNEW_FAX\ncommand\t57665\tAPP_EXIT\n",
     "namespace fax::cmdid {\ninline constexpr unsigned NEW_FAX = 32824u;\n"
     "inline constexpr unsigned APP_EXIT = 57665u;\n}"},
    {"PaneNamed", "pane\t2128\tSERVERS\n",
     "namespace fax::paneid {\ninline constexpr unsigned SERVERS = 2128u;\n}"},
    {"OneValueInTwoKinds", "toolbar\t2115\tSTANDARD\nmenu\t2115\tMAIN_FRAME\n",
     "namespace fax::menuid {\ninline constexpr unsigned MAIN_FRAME = 2115u;\n}"},
    {"SameNameInTwoKinds", "command\t2111\tSEND_RECEIVE\nmenu\t2111\tSEND_RECEIVE\n",
     "namespace fax::menuid {\ninline constexpr unsigned SEND_RECEIVE = 2111u;\n}"},
    {"ValueUnderTwoNames", "command\t32984\tREFRESH\ncommand\t32984\tREFRESH_SERVER\n", nullptr},
    {"NameGivenTwice", "command\t32866\tREFRESH\ncommand\t32984\tREFRESH\n", nullptr},
    {"IdsOutOfOrder", "command\t32984\tREFRESH_SERVER\ncommand\t32866\tREFRESH\n", nullptr},
    {"UnknownKind", "dialog\t122\tFIND_BAR\n", nullptr},
    {"KindMissing", "32866\tREFRESH\n", nullptr},
    {"LowerCaseName", "command\t32866\trefresh\n", nullptr},
    {"IdNotANumber", "command\t3286x\tREFRESH\n", nullptr},
};

class CommandIds : public testing::TestWithParam<NamesCase> {};

// This mode takes no string table, so an id is judged only against the other rows. The expected
// text in the rows includes the namespace lines, which proves that a name landed under its own
// kind.
TEST_P(CommandIds, HeaderOnlyForAConsistentTable) {
    const NamesCase& row = GetParam();
    // The prefix keeps the folders apart from those of the other suite, which has rows of the same
    // names, for example NameGivenTwice and IdsOutOfOrder.
    const fs::path dir = fs::current_path() / (std::string("ids-") + row.name);
    fax::test::writeFile(dir / "commandids.tsv", row.names);
    const fs::path header = dir / "commandids.h";

    expectHeader(row,
                 {FAX_STRINGTABLE_GEN, "--ids", (dir / "commandids.tsv").string(), header.string()},
                 header);
}

INSTANTIATE_TEST_SUITE_P(Tables, CommandIds, testing::ValuesIn(kIdCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
