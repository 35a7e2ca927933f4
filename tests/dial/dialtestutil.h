/*
 * Gives the dial tests their shared tools. A fixture derived from DialDirTest gets an emptied
 * directory of its own before its body runs, and Path builds file names inside it. Book files are
 * read, patched at little-endian offsets and written back as byte vectors. The Python peer is
 * started through RunFadBook, which completes the command line for RunProgram and returns exit
 * status and output; Lines then picks the output records of one kind. Tests that need the peer
 * name REQUIRE_PYTHON first.
 */
#pragma once
// Helpers of the FaxDial tests: a private directory per test, file bytes, the independent
// Python reader and writer of book files, and small record builders.

#include "dial/faxdialphysics.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dialtest {

using Bytes = std::vector<unsigned char>;
using Physics = CFaxDialPhysics;

inline Bytes ReadBytes(const std::filesystem::path& path) {
    const std::string bytes = fax::test::readFile(path);
    return Bytes(bytes.begin(), bytes.end());
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    fax::test::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// Little-endian: the bytes 78 56 34 12 give 0x12345678. The caller makes sure that off + 3 is
// inside b. The top byte is widened first, so its shift by 24 does not go through a signed int.
inline std::uint32_t GetU32(const Bytes& b, std::size_t off) {
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) |
           (static_cast<std::uint32_t>(b[off + 3]) << 24);
}

inline void SetU32(Bytes& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[off + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A fresh directory for each test under the process's private working directory.
class DialDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Names of parameterised tests contain slashes, which would otherwise become nested
        // directories.
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        m_dir = std::filesystem::current_path() / name;
        // Clears what an earlier run of the same test left behind.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    std::string Path(const std::string& file) const { return (m_dir / file).string(); }

    std::filesystem::path m_dir;
};

struct ProgramRun {
    int status = -1;
    std::string out;
};
using PythonRun = ProgramRun;

// A file of the source tree, by its path below the top.
inline std::string SourceFile(const std::string& relative) {
    const char* src = std::getenv("FAX_SOURCE_DIR");
    return std::string(src ? src : ".") + "/" + relative;
}

// Runs the program with the arguments (no shell) and collects its standard output; with
// quiet, its standard error goes to /dev/null.
inline ProgramRun RunProgram(const std::vector<std::string>& argv, bool quiet) {
    std::vector<char*> cargs;
    for (const std::string& a : argv)
        cargs.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null. The other pointers borrow from argv,
    // which outlives the call.
    cargs.push_back(nullptr);

    // A failed pipe returns this as it is: status -1 and no output.
    ProgramRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, 2);
        }
        close(fds[0]);
        close(fds[1]);
        execv(cargs[0], cargs.data());
        // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from
        // the test process; 127 is the shell's code for a command that was not found.
        _exit(127);
    }
    // While the parent held a write end, read would never report the end of the output.
    close(fds[1]);
    char buf[4096];
    // The pipe is emptied before waitpid, as a child with more output than the pipe holds would
    // block and never exit.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        run.out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal counts as -1, so it differs from each exit code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::string FadBookScript() {
    return SourceFile("tests/dial/fadbook.py");
}

inline bool HavePython() {
    // Static, so the interpreter is probed once per process.
    static const bool have = [] {
        if (access("/usr/bin/python3", X_OK) != 0)
            return false;
        return std::system("/usr/bin/python3 -c 'import cryptography' >/dev/null 2>&1") == 0;
    }();
    return have;
}

#define REQUIRE_PYTHON()       \
    SKIP_WITHOUT_PEER(         \
        dialtest::HavePython() \
            ? std::string()    \
            : std::string("/usr/bin/python3 with python3-cryptography is not installed"))

// Runs the independent implementation with the arguments; captures its standard output.
inline PythonRun RunFadBook(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/python3", FadBookScript()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Quiet, because some tests expect the script to fail.
    return RunProgram(argv, true);
}

inline std::vector<std::string> Lines(const std::string& text, char kind) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Looks at the first character only and skips empty lines; a last line without a newline
        // still counts.
        if (end > start && text[start] == kind)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline Physics::GROUP_DATA Group(std::uint32_t id, const std::string& name,
                                 std::uint16_t level = 0) {
    Physics::GROUP_DATA g;
    g.id = id;
    g.name = name;
    g.level = level;
    return g;
}

inline Physics::ENTRY_DATA Contact(std::uint32_t groupId, const std::string& name) {
    Physics::ENTRY_DATA e;
    e.groupId = groupId;
    e.image = 1;
    e.name = name;
    return e;
}

inline std::vector<std::string> EntryNames(const Physics& store) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < store.GetEntryCount(); ++i)
        names.push_back(store.GetEntry(i)->name);
    return names;
}

}  // namespace dialtest
