#pragma once
// Helpers of the import and export tests: file texts, and the independent
// spreadsheet tool (tests/dial/sheettool.py under Debian's /usr/bin/python3).

#include "dialtestutil.h"
#include "tests/support/testfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dialio {

using ToolRun = dialtest::ProgramRun;

// Runs the program with the arguments (no shell) and collects its standard output.
inline ToolRun Run(const std::vector<std::string>& argv) {
    return dialtest::RunProgram(argv, false);
}

inline std::string SheetTool() {
    return dialtest::SourceFile("tests/dial/sheettool.py");
}

// True when the independent writers and reader are installed (xlwt and openpyxl).
inline bool HaveSheetTool() {
    static const bool have = Run({"/usr/bin/python3", "-c", "import xlwt, openpyxl"}).status == 0;
    return have;
}

#define REQUIRE_SHEET_TOOL()                  \
    SKIP_WITHOUT_PEER(dialio::HaveSheetTool() \
                          ? std::string()     \
                          : std::string("python3-xlwt or python3-openpyxl is not installed"))

// Writes a workbook with the independent tool: format "xls" or "xlsx", rows as JSON.
inline void MakeSheet(const std::string& format, const std::string& path, const std::string& rows) {
    const ToolRun run = Run({"/usr/bin/python3", SheetTool(), format, path, rows});
    ASSERT_EQ(run.status, 0) << "sheettool " << format << " failed";
}

// Writes a zip package with the independent tool; parts as JSON, name to content (a text, or
// {"head", "repeat", "times", "tail"} for a repeated middle).
inline void MakeZip(const std::string& path, const std::string& parts) {
    const ToolRun run = Run({"/usr/bin/python3", SheetTool(), "zip", path, parts});
    ASSERT_EQ(run.status, 0) << "sheettool zip failed";
}

// Parts of hand-made ".xlsx" packages.
inline const char* const kRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Target="worksheets/sheet1.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"/>)"
    R"(<Relationship Id="rId2" Target="/xl/sharedStrings.xml" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"/>)"
    R"(</Relationships>)";
inline const char* const kWorkbook =
    R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<x:sheets><x:sheet name="S" sheetId="1" r:id="rId1"/></x:sheets></x:workbook>)";

// The text as a JSON string (the XML holds no backslashes or control characters).
inline std::string Quote(const std::string& xml) {
    std::string out = "\"";
    for (char c : xml)
        out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
}

// A package whose sheet data holds `firstRows`, then `row` `rows` times, and whose shared
// strings hold `item` `items` times.
inline std::string RepeatedPackage(const std::string& row, int rows, const std::string& item,
                                   int items, const std::string& firstRows = "") {
    auto repeated = [](const std::string& head, const std::string& repeat, int times,
                       const std::string& tail) {
        return "{\"head\":" + Quote(head) + ",\"repeat\":" + Quote(repeat) +
               ",\"times\":" + std::to_string(times) + ",\"tail\":" + Quote(tail) + "}";
    };
    return "{\"xl/workbook.xml\":" + Quote(kWorkbook) +
           ",\"xl/_rels/workbook.xml.rels\":" + Quote(kRels) + ",\"xl/worksheets/sheet1.xml\":" +
           repeated(
               "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/"
               "2006/main\"><x:sheetData>" +
                   firstRows,
               row, rows, "</x:sheetData></x:worksheet>") +
           ",\"xl/sharedStrings.xml\":" +
           repeated("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">",
                    item, items, "</sst>") +
           "}";
}

// A fresh directory for each test under the process's private working directory.
using DirTest = dialtest::DialDirTest;

}  // namespace dialio
