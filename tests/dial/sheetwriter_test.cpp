#include "dial/sheetwriter.h"

#include <gtest/gtest.h>

#include "dial/sheetreader.h"
#include "dialiotestutil.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// What sheettool.py read prints (Python's json.dumps with ensure_ascii off).
std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

std::string JsonSheet(const std::vector<std::string>& sheets, const Rows& rows) {
    auto list = [](const std::vector<std::string>& items) {
        std::string out = "[";
        for (std::size_t i = 0; i < items.size(); ++i)
            out += (i ? ", " : "") + JsonText(items[i]);
        return out + "]";
    };
    std::string out = "{\"sheets\": " + list(sheets) + ", \"rows\": [";
    for (std::size_t i = 0; i < rows.size(); ++i)
        out += (i ? ", " : "") + list(rows[i]);
    return out + "]}\n";
}

class SheetWriter : public dialio::DirTest {};

TEST_F(SheetWriter, WritesSheet1ThatAnIndependentReaderReadsBack) {
    REQUIRE_SHEET_TOOL();
    const std::vector<std::string> titles = {"姓名", "公司", "备注"};
    const Rows rows = {
        {"张三", "Acme, Inc.", "O'Brien's \"notes\"\nsecond line"},
        {"", "", "only notes"},
        {"13800138000", "0012", "=1+1"},  // texts that look like numbers or formulas stay texts
    };
    // The name says ".xls"; the content is a package workbook all the same.
    const std::string path = Path("Book.xls");
    std::string error;
    ASSERT_TRUE(CSheetWriter::Write(path, titles, rows, error)) << error;

    const dialio::ToolRun run =
        dialio::Run({"/usr/bin/python3", dialio::SheetTool(), "read", path});
    ASSERT_EQ(run.status, 0);
    Rows expected = {titles};
    expected.insert(expected.end(), rows.begin(), rows.end());
    EXPECT_EQ(run.out, JsonSheet({"Sheet1"}, expected));

    // Our own reader takes it back as well, whatever its name.
    CSheetReader reader;
    ASSERT_TRUE(reader.Open(path, 10)) << reader.GetError();
    EXPECT_EQ(reader.GetCell(1, 2).text, rows[0][2]);
    EXPECT_EQ(reader.GetCell(3, 0).kind, CSheetReader::CELL_TEXT);
    EXPECT_EQ(reader.GetCell(3, 0).text, "13800138000");
}

TEST_F(SheetWriter, FailureLeavesNoFileAndSaysWhy) {
    std::string error;
    EXPECT_FALSE(CSheetWriter::Write(Path("no/such/dir/book.xlsx"), {"a"}, {}, error));
    EXPECT_FALSE(error.empty());

    // A text longer than a cell can hold fails the write instead of being cut.
    error.clear();
    EXPECT_FALSE(CSheetWriter::Write(Path("long.xlsx"), {"a"}, {{std::string(40000, 'x')}}, error));
    EXPECT_NE(error.find("row 2, column 1"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(Path("long.xlsx")));
}

}  // namespace
