#pragma once
// Helpers of the import and export tests: a private directory per test, and the independent
// spreadsheet tool (tests/dial/sheettool.py under Debian's /usr/bin/python3).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace dialio {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs the program with the arguments (no shell) and collects its standard output.
inline ToolRun Run(const std::vector<std::string>& argv) {
    ToolRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        run.out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::string SheetTool() {
    const char* src = std::getenv("FAX_SOURCE_DIR");
    return std::string(src ? src : ".") + "/tests/dial/sheettool.py";
}

// True when the independent writers and reader are installed (xlwt and openpyxl).
inline bool HaveSheetTool() {
    static const bool have = Run({"/usr/bin/python3", "-c", "import xlwt, openpyxl"}).status == 0;
    return have;
}

#define REQUIRE_SHEET_TOOL()                                                     \
    do {                                                                         \
        if (!dialio::HaveSheetTool())                                            \
            GTEST_SKIP() << "python3-xlwt or python3-openpyxl is not installed"; \
    } while (0)

// Writes a workbook with the independent tool: format "xls" or "xlsx", rows as JSON.
inline void MakeSheet(const std::string& format, const std::string& path, const std::string& rows) {
    const ToolRun run = Run({"/usr/bin/python3", SheetTool(), format, path, rows});
    ASSERT_EQ(run.status, 0) << "sheettool " << format << " failed";
}

// A fresh directory for each test under the process's private working directory.
class DirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_dir = std::filesystem::current_path() / name;
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    std::string Path(const std::string& file) const { return (m_dir / file).string(); }

    std::filesystem::path m_dir;
};

}  // namespace dialio
