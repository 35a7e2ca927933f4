#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

struct NamesCase {
    const char* name;
    const char* names;     // the names table given to the tool
    const char* expected;  // a line the header holds, or null when the tool must refuse
};

const char kTable[] = "# id origin text\n1001\tgiven\tA\n1002\tauthored\tB %s\n57344\tgiven\tC\n";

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

class StringNames : public testing::TestWithParam<NamesCase> {};

// A name that points at no text would compile and show an empty string: the build must stop.
TEST_P(StringNames, HeaderOnlyForAConsistentTable) {
    const NamesCase& row = GetParam();
    const fs::path dir = fs::current_path() / row.name;  // the run's private directory
    fax::test::writeFile(dir / "strings.tsv", kTable);
    fax::test::writeFile(dir / "names.tsv", row.names);
    const fs::path header = dir / "stringids.h";

    const auto run =
        fax::platform::startProcess({FAX_STRINGTABLE_GEN, "--names", (dir / "strings.tsv").string(),
                                     (dir / "names.tsv").string(), header.string()},
                                    {.wait = true, .timeoutMs = 30000});
    ASSERT_TRUE(run.exited) << run.error;
    if (!row.expected) {
        EXPECT_NE(run.exitCode, 0);
    } else {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(fax::test::readFile(header).find(row.expected), std::string::npos)
            << fax::test::readFile(header);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, StringNames, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
