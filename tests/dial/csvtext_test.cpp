/*
 * Checks CCsvText in both directions: text parsed into records, cells formatted into a line, and
 * files read through the system code page. Two tables drive the parameterized suites, one of texts
 * with their records and one of bad texts with a piece of the expected error. Parse and ReadFile
 * take a record limit, where 0 reads everything, and report failure by their return value plus an
 * error text. Inputs for the cell-size, total-cell and file-size limits are built from the class's
 * own constants, so they follow a change of those limits.
 */
#include "dial/csvtext.h"

#include <gtest/gtest.h>

#include "dialiotestutil.h"
#include "platform/textcodec.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

struct ParseCase {
    const char* name;
    std::string text;
    Records expected;
};

// Each name becomes part of a test name, so it must be unique and hold just letters, digits or
// underscores. An empty line gives a record with one empty cell, but an empty text gives no
// record. A quote opens a quoted cell only as the first character after blanks; later in a cell,
// as in 5'10", it is plain text.
const ParseCase kParseCases[] = {
    {"TrailingCommaGivesEmptyColumn", "姓名,\r\n", {{"姓名", ""}}},
    {"BlanksAroundCellsTrimmed", "  a , b\t,c  \n", {{"a", "b", "c"}}},
    {"EmptyLineIsARecordOfOneEmptyCell", "a,b\r\n\r\nc,d\r\n", {{"a", "b"}, {""}, {"c", "d"}}},
    {"LastLineWithoutLineEnd", "a,b\nc", {{"a", "b"}, {"c"}}},
    {"NoRecordAfterTheFinalLineEnd", "a\r\n", {{"a"}}},
    {"QuotedCellKeepsCommaQuoteAndLineBreak",
     "\"Wang, Li\",\"say \"\"hi\"\"\",\"line1\r\nline2\"\r\nnext\r\n",
     {{"Wang, Li", "say \"hi\"", "line1\r\nline2"}, {"next"}}},
    {"QuotedCellKeepsItsBlanks", " \" x \" ,y", {{" x ", "y"}}},
    {"QuoteInsideAnUnquotedCellIsText", "5'10\",b", {{"5'10\"", "b"}}},
    {"EmptyQuotedCell", "\"\",a", {{"", "a"}}},
    {"EmptyText", "", {}},
};

class CsvParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CsvParse, GivesTheRecords) {
    Records records;
    std::string error;
    ASSERT_TRUE(CCsvText::Parse(GetParam().text, 0, records, error)) << error;
    EXPECT_EQ(records, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    std::string text;
    const char* reason;  // part of the error text
};

// Lines of empty cells, each line within its own limit, past the limit of the whole file.
std::string emptyCellsPastTheTotal() {
    // One comma fewer than MAX_CELLS gives exactly MAX_CELLS empty cells, so the limit per line is
    // met but not passed.
    const std::string line = std::string(CCsvText::MAX_CELLS - 1, ',') + "\r\n";
    std::string text;
    // The <= adds one line beyond the rounded-down quotient, which passes the total even when the
    // division leaves a remainder. With a total of 10 and 4 cells a line, 10 / 4 is 2, so three
    // lines give 12 cells.
    for (std::size_t n = 0; n <= CCsvText::MAX_TOTAL_CELLS / CCsvText::MAX_CELLS; ++n)
        text += line;
    return text;
}

const BadCase kBadCases[] = {
    {"UnterminatedQuote", "a,b\r\n\"open,\r\nnever closed\r\n", "line 2"},
    {"TextAfterClosingQuote", "\"a\"b,c", "after a quoted cell"},
    {"HugeCell", "a," + std::string(CCsvText::MAX_CELL_BYTES + 1, 'x'), "longer than"},
    {"HugeQuotedCell", "\"" + std::string(CCsvText::MAX_CELL_BYTES + 1, 'x') + "\"", "longer than"},
    {"ThousandsOfColumns", "ok\r\n" + std::string(5000, ','), "line 2: more than"},
    {"EmptyCellsPastTheTotal", emptyCellsPastTheTotal(), "the file holds more than"},
};

class CsvBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(CsvBadInput, FailsWithAReasonAndNoRecords) {
    // Starts with a record in place, so the test shows that a failed parse clears the caller's
    // list.
    Records records{{"stale"}};
    std::string error;
    EXPECT_FALSE(CCsvText::Parse(GetParam().text, 0, records, error));
    EXPECT_TRUE(records.empty());
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvBadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CsvText, EveryWrittenTextReadsBackUnchanged) {
    const std::vector<std::string> cells = {
        "plain",
        "北京市, 海淀区",
        "O'Brien \"Bob\"",
        "line1\r\nline2",
        "lf\nonly",
        " lead",
        "trail ",
        "",
        ",",
        "\"",
    };
    const std::string line = CCsvText::FormatLine(cells);
    EXPECT_EQ(line.substr(0, 6), "plain,");  // a cell that needs nothing is written as it is
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    Records records;
    std::string error;
    // Parsing the line twice over proves that its end closes the record although some cells hold
    // line breaks themselves. The cells " lead" and "trail " come back whole only if they were
    // quoted, since blanks around unquoted cells are trimmed.
    ASSERT_TRUE(CCsvText::Parse(line + line, 0, records, error)) << error;
    EXPECT_EQ(records, (Records{cells, cells}));
}

TEST(CsvText, StopsAfterTheRecordsAskedFor) {
    Records records;
    std::string error;
    // Whatever follows the first record is not looked at.
    ASSERT_TRUE(CCsvText::Parse("a,b\r\n\"broken", 1, records, error));
    EXPECT_EQ(records, (Records{{"a", "b"}}));
}

class CsvFile : public dialio::DirTest {};

TEST_F(CsvFile, ReadsTheSystemCodePage) {
    fax::test::writeFile(
        Path("gbk.csv"),
        fax::platform::utf8ToCodePage("姓名,电话\r\n张三,010\r\n", fax::platform::CodePage::Gbk));
    Records records;
    std::string error;
    ASSERT_TRUE(CCsvText::ReadFile(Path("gbk.csv"), 0, records, error)) << error;
    EXPECT_EQ(records, (Records{{"姓名", "电话"}, {"张三", "010"}}));
}

TEST_F(CsvFile, RefusesMissingAndOversizedFiles) {
    Records records;
    std::string error;
    EXPECT_FALSE(CCsvText::ReadFile(Path("missing.csv"), 0, records, error));
    EXPECT_FALSE(CCsvText::ReadFile(m_dir.string(), 0, records, error));
    fax::test::writeFile(Path("big.csv"), "a,b");
    // Growing the file leaves "a,b" at its start and puts it one byte over the limit. The call
    // below asks for one record, so the size must be refused even when little of the file is
    // wanted.
    std::filesystem::resize_file(Path("big.csv"), CCsvText::MAX_FILE_BYTES + 1);
    EXPECT_FALSE(CCsvText::ReadFile(Path("big.csv"), 1, records, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

}  // namespace
