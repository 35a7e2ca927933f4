/*
 * Checks what CSheetReader makes of good, unusual and damaged workbooks. One group of tests runs
 * once for "xls" and once for "xlsx" on files made from JSON rows; a second builds packages part
 * by part to reach XML that ordinary writers seldom produce; a last test opens a stored damaged
 * file. Each test writes or finds a file, calls Open with a row limit, and then reads cells
 * through GetCell or the reason through GetError. Rows and columns count from 0 in GetCell, but
 * from 1 in the sheet's own references.
 */
#include "dial/sheetreader.h"

#include <gtest/gtest.h>

#include "dialiotestutil.h"

namespace {

using Kind = CSheetReader::CELL_KIND;

// Workbooks written by independent tools: the binary format by xlwt, the package by openpyxl.
class SheetFormats : public dialio::DirTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter serves as both the file extension and the format asked of the tool, so the
    // same rows are tested in each format.
    std::string Make(const std::string& rows) {
        const std::string path = Path(std::string("book.") + GetParam());
        dialio::MakeSheet(GetParam(), path, rows);
        return path;
    }
};

TEST_P(SheetFormats, ReadsTheFirstSheetsCells) {
    REQUIRE_SHEET_TOOL();
    // Row 1 has a gap in B and a cell beyond Z (column 27); sheet row 41 lies far below.
    std::string rows = R"([["姓名",null,"电话",12.7,-3.5,{"date":"2024-01-05"}],)"
                       R"(["张三","O'Brien",13800138000,0.5)";
    // The row already has columns 0 to 3. These 21 nulls fill 4 to 24, which puts "Z" at index 25
    // and the next text at 26.
    for (int column = 4; column < 25; ++column)
        rows += ",null";
    rows += R"(,"Z","beyond Z"])";
    // The 38 empty rows take indexes 2 to 39, so "far" lands at index 40, which is sheet row 41.
    for (int i = 2; i < 40; ++i)
        rows += ",[]";
    rows += R"(,["far"]])";
    const std::string path = Make(rows);

    CSheetReader reader;
    ASSERT_TRUE(reader.Open(path, CSheetReader::MAX_ROWS)) << reader.GetError();
    struct Expect {
        unsigned row, column;
        Kind kind;
        const char* text;  // CellText
    };
    // Gaps are listed as well as values, since a reader that closed up empty cells would shift all
    // later columns to the left.
    const Expect expected[] = {
        {0, 0, Kind::CELL_TEXT, "姓名"},
        {0, 1, Kind::CELL_EMPTY, ""},
        {0, 2, Kind::CELL_TEXT, "电话"},
        {0, 3, Kind::CELL_NUMBER, "12.7"},
        {0, 4, Kind::CELL_NUMBER, "-3.5"},
        {0, 5, Kind::CELL_DATE, "2024-01-05"},
        {1, 0, Kind::CELL_TEXT, "张三"},
        {1, 1, Kind::CELL_TEXT, "O'Brien"},
        {1, 2, Kind::CELL_NUMBER, "13800138000"},  // a phone number stored as a number
        {1, 3, Kind::CELL_NUMBER, "0.5"},
        {1, 25, Kind::CELL_TEXT, "Z"},
        {1, 26, Kind::CELL_EMPTY, ""},  // beyond column Z nothing is kept
        {40, 0, Kind::CELL_TEXT, "far"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(std::to_string(e.row) + "," + std::to_string(e.column));
        const CSheetReader::CELL& cell = reader.GetCell(e.row, e.column);
        EXPECT_EQ(cell.kind, e.kind);
        // Numbers and dates are compared in their text form, which must not gain decimals or an
        // exponent: 13800138000 has to come out digit for digit.
        EXPECT_EQ(CSheetReader::CellText(cell), e.text);
    }

    // Only the rows asked for are kept.
    ASSERT_TRUE(reader.Open(path, 1)) << reader.GetError();
    EXPECT_EQ(reader.GetCell(0, 0).text, "姓名");
    // The same reader held "张三" here after the first Open, so an empty cell also shows that a
    // second Open drops the earlier contents.
    EXPECT_EQ(reader.GetCell(1, 0).kind, Kind::CELL_EMPTY);
}

TEST_P(SheetFormats, TruncatedFileFailsCleanly) {
    REQUIRE_SHEET_TOOL();
    std::string rows = "[";
    // Numbering the names keeps the 300 texts distinct, so the file cannot shrink to a single
    // stored string.
    for (int i = 0; i < 300; ++i)
        rows += std::string(i ? "," : "") + R"(["name )" + std::to_string(i) + R"(","0123456789"])";
    const std::string path = Make(rows + "]");
    const std::string bytes = fax::test::readFile(path);
    // The cuts run from a bare 8-byte signature to a file that lacks only its last 40 bytes. In a
    // package, that tail holds the end record of the zip directory.
    for (std::size_t cut :
         {std::size_t{8}, std::size_t{600}, bytes.size() / 2, bytes.size() - 40}) {
        SCOPED_TRACE(cut);
        // Each cut is taken from the complete bytes read earlier, so the cuts do not build on one
        // another.
        fax::test::writeFile(path, bytes.substr(0, cut));
        CSheetReader reader;
        EXPECT_FALSE(reader.Open(path, CSheetReader::MAX_ROWS));
        EXPECT_FALSE(reader.GetError().empty());
    }
}

// The lambda ends the test names in the format, as in ReadsTheFirstSheetsCells/xls, instead of a
// running number.
INSTANTIATE_TEST_SUITE_P(Formats, SheetFormats, ::testing::Values("xls", "xlsx"),
                         [](const auto& info) { return std::string(info.param); });

// Hand-made packages: the variants other writers produce, and damaged ones.
using dialio::kRels;
using dialio::kWorkbook;
using dialio::Quote;
using dialio::RepeatedPackage;

// Builds the JSON object, part name to content, that MakeZip takes. The sheet binds its namespace
// to the prefix x while the shared strings use it as the default, so callers write x:row and x:c
// but plain si and t. Both arguments are inserted unchecked, which lets a test pass in broken XML.
std::string Package(const std::string& sheetData, const std::string& strings) {
    const auto quote = Quote;
    return "{\"xl/workbook.xml\":" + quote(kWorkbook) +
           ",\"xl/_rels/workbook.xml.rels\":" + quote(kRels) + ",\"xl/worksheets/sheet1.xml\":" +
           quote(
               "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
               "main\"><x:sheetData>" +
               sheetData + "</x:sheetData></x:worksheet>") +
           ",\"xl/sharedStrings.xml\":" +
           quote("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                 strings + "</sst>") +
           "}";
}

class SheetPackage : public dialio::DirTest {
protected:
    // The file name is fixed, so each call within a test reuses the same path; open one package
    // before making the next.
    std::string MakeZip(const std::string& parts) {
        const std::string path = Path("hand.xlsx");
        dialio::MakeZip(path, parts);
        return path;
    }
};

TEST_F(SheetPackage, ReadsPrefixedElementsRichTextAndCellsWithoutReferences) {
    REQUIRE_SHEET_TOOL();
    const std::string path = MakeZip(Package(
        // Row 3 has no r attribute (follows row 2); its cells have none either (A, B, C).
        R"(<x:row r="2"><x:c r="B2" t="s"><x:v>1</x:v></x:c></x:row>)"
        R"(<x:row><x:c t="inlineStr"><x:is><x:t>in_x000D_line</x:t></x:is></x:c>)"
        R"(<x:c t="str"><x:v>formula text</x:v></x:c><x:c t="b"><x:v>1</x:v></x:c>)"
        // A lone surrogate escape cannot be UTF-8: it reads as U+FFFD.
        R"(<x:c t="inlineStr"><x:is><x:t>a_xD83D_b</x:t></x:is></x:c></x:row>)",
        R"(<si><t>zero</t></si><si><r><t>ri</t></r><r><t>ch</t></r>)"
        R"(<rPh><t>phonetic</t></rPh></si>)"));
    CSheetReader reader;
    ASSERT_TRUE(reader.Open(path, 10)) << reader.GetError();
    // Cell B2 names shared string 1, the second one counting from 0. Its runs "ri" and "ch" are
    // joined, and the phonetic text in rPh is left out.
    EXPECT_EQ(reader.GetCell(1, 1).text, "rich");
    // _x000D_ is the workbook escape for the character with code 0D, a carriage return.
    EXPECT_EQ(reader.GetCell(2, 0).text, "in\rline");
    EXPECT_EQ(reader.GetCell(2, 1).text, "formula text");
    EXPECT_EQ(CSheetReader::CellText(reader.GetCell(2, 2)), "TRUE");
    // The literal is split because b is a hex digit: written together, \xbd would swallow it and
    // make an escape too large for a char.
    EXPECT_EQ(reader.GetCell(2, 3).text, std::string("a\xef\xbf\xbd") + "b");
}

// A long shared string named by every cell is held once, not once per cell; texts are bounded
// in total, each shared string counted once.
TEST_F(SheetPackage, SharedStringsAreHeldOnceAndTextsAreBoundedInTotal) {
    REQUIRE_SHEET_TOOL();
    std::string row = "<x:row>";
    // Every kept column names shared string 0. Over 1000 rows, separate copies would take 30 MB
    // for each column.
    for (unsigned c = 0; c < CSheetReader::MAX_COLUMNS; ++c)
        row += R"(<x:c t="s"><x:v>0</x:v></x:c>)";
    row += "</x:row>";
    const std::string text(30000, 'x');
    CSheetReader reader;
    ASSERT_TRUE(reader.Open(MakeZip(RepeatedPackage(row, 1000, "<si><t>" + text + "</t></si>", 1)),
                            CSheetReader::MAX_ROWS))
        << reader.GetError();
    const CSheetReader::CELL& last = reader.GetCell(999, CSheetReader::MAX_COLUMNS - 1);
    EXPECT_EQ(last.text, text);
    // Equal contents would not prove sharing, so the first and the last cell are asked whether
    // they use the same storage.
    EXPECT_TRUE(reader.GetCell(0, 0).text.shares(last.text));

    // Distinct texts past the total: shared strings and inline cells, each part within its
    // own limit.
    const int each = static_cast<int>(CSheetReader::MAX_TEXT_BYTES / text.size() / 2) + 50;
    const std::string inlineRow =
        R"(<x:row><x:c t="inlineStr"><x:is><x:t>)" + text + "</x:t></x:is></x:c></x:row>";
    // No cell names the shared strings here, yet they have to count, because the inline cells
    // alone stay below the total.
    EXPECT_FALSE(
        reader.Open(MakeZip(RepeatedPackage(inlineRow, each, "<si><t>" + text + "</t></si>", each)),
                    CSheetReader::MAX_ROWS));
    EXPECT_NE(reader.GetError().find("MiB of text"), std::string::npos) << reader.GetError();
}

TEST_F(SheetPackage, DamagedPackagesFailWithAReason) {
    REQUIRE_SHEET_TOOL();
    // One character over the limit, the smallest text that has to be refused.
    const std::string huge(CSheetReader::MAX_CELL_CHARS + 1, 'x');
    // Each reason is a fragment of the expected message, which ties a case to its own check: index
    // 7 in a table of one string, for example, must not be reported as bad XML.
    const struct {
        const char* name;
        std::string parts;
        const char* reason;
    } cases[] = {
        {"no workbook", R"({"a.txt":"hello"})", "no part"},
        {"sheet not XML", Package("<x:row><x:c", ""), "not well-formed"},
        {"missing shared string",
         Package(R"(<x:row r="1"><x:c r="A1" t="s"><x:v>7</x:v></x:c></x:row>)",
                 "<si><t>a</t></si>"),
         "shared string"},
        {"bad reference",
         Package(R"(<x:row r="1"><x:c r="A!" t="str"><x:v>a</x:v></x:c></x:row>)", ""),
         "invalid reference"},
        {"huge cell",
         Package(R"(<x:row r="1"><x:c r="B1" t="str"><x:v>)" + huge + "</x:v></x:c></x:row>", ""),
         "cell B1 holds more than"},
        {"part past the limit",
         R"({"xl/workbook.xml":{"zeros":)" + std::to_string(CSheetReader::MAX_PART_BYTES + 1) +
             "}}",
         "larger than the limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeZip(c.parts);
        CSheetReader reader;
        EXPECT_FALSE(reader.Open(path, CSheetReader::MAX_ROWS));
        EXPECT_NE(reader.GetError().find(c.reason), std::string::npos) << reader.GetError();
        // A failed Open must leave no half-read cells behind, so A1 reads as empty.
        EXPECT_EQ(reader.GetCell(0, 0).kind, Kind::CELL_EMPTY);
    }
}

TEST_F(SheetPackage, OtherFilesAreNoWorkbook) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "姓名,电话\r\n"},
        {"compound header only",
         std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\xFF')},
    };
    // The name ends in .xls throughout, so only the contents can tell the reader that these are no
    // workbooks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fax::test::writeFile(Path("file.xls"), c.bytes);
        CSheetReader reader;
        EXPECT_FALSE(reader.Open(Path("file.xls"), 1));
        EXPECT_FALSE(reader.GetError().empty());
    }
    CSheetReader reader;
    EXPECT_FALSE(reader.Open(Path("missing.xls"), 1));
}

}  // namespace

namespace {

// A workbook written by xlwt with a few bytes overwritten; the binary workbook library crashes
// on it, which must cost the caller nothing but an error.
TEST(SheetBinary, DamagedWorkbookThatCrashesItsReaderGivesAnError) {
    const char* src = std::getenv("FAX_SOURCE_DIR");
    const std::string path = std::string(src ? src : ".") + "/tests/dial/data/damaged.xls";
    // A missing file makes Open fail as well, so the file's presence is established before the
    // failure is taken as a result.
    ASSERT_TRUE(std::filesystem::exists(path));
    CSheetReader reader;
    // Getting past this call is part of the check, since a crash inside the test's own process
    // would end the whole run.
    EXPECT_FALSE(reader.Open(path, CSheetReader::MAX_ROWS));
    EXPECT_NE(reader.GetError().find("damaged"), std::string::npos) << reader.GetError();
}

}  // namespace
