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

// A fresh directory for each test under the process's private working directory.
using DirTest = dialtest::DialDirTest;

}  // namespace dialio
