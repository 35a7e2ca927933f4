/*
 * Starts real child processes through startProcess and checks the result it returns: whether the
 * program started, exited or timed out, and its exit code, pid or error text. Many cases run short
 * /bin/sh scripts that report what they see into a file or a captured stream, which is then
 * compared as exact text. Where a call returns with the program still running, the test uses the
 * pid to probe it, wait for it or kill it. The last part puts its own script at the front of PATH
 * to see which arguments sendMail passes on.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::platform::SpawnOptions;
using fax::platform::startProcess;

namespace {

using fax::test::readFile;

TEST(StartProcess, ExitCodes) {
    struct Row {
        const char* name;
        std::vector<std::string> argv;
        int exitCode;
    };
    // The shell replaces $$ with its own pid, so the last script kills itself with signal 9. A
    // death by signal still counts as exited and is reported as 128 plus the signal number, here
    // 137.
    const Row rows[] = {
        {"success", {"true"}, 0},
        {"failure", {"false"}, 1},
        {"exitStatus", {"/bin/sh", "-c", "exit 7"}, 7},
        {"killedBySignal", {"/bin/sh", "-c", "kill -9 $$"}, 128 + 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = startProcess(row.argv, {.wait = true});
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.exited);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, row.exitCode);
    }
}

// Arguments reach the program exactly; nothing is interpreted by a shell.
TEST(StartProcess, ArgumentsArePassedVerbatim) {
    const fs::path out = fs::current_path() / "args.txt";
    const std::vector<std::string> args = {"a b", "c;d", "$(touch pwned)", "'q'", "", "中文"};
    // With sh -c the first argument after the script becomes $0 and the rest become "$@", so the
    // output path is not printed among the arguments. printf repeats its format for each argument,
    // so each one ends in a bar and the empty one shows up as two bars in a row.
    std::vector<std::string> argv = {"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = startProcess(argv, {.wait = true});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(readFile(out), "a b|c;d|$(touch pwned)|'q'||中文|");
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// Output larger than a pipe's buffer arrives whole; a program that keeps it open is cut off at
// the time limit.
TEST(StartProcess, CapturesStandardOutput) {
    std::string out;
    // The 200000 bytes exceed the 64 KiB a Linux pipe holds by default. A parent that waited for
    // the exit before reading would leave the writer blocked for good.
    auto r = startProcess({"/bin/sh", "-c", "head -c 200000 /dev/zero | tr '\\0' x; echo"},
                          {.wait = true, .output = &out});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(out, std::string(200000, 'x') + "\n");

    // exec turns the shell into sleep, so r.pid is the process that holds the output open. No end
    // of file comes for 30 seconds; the 300 ms limit ends the call, and what was read before it is
    // kept.
    r = startProcess({"/bin/sh", "-c", "echo early; exec sleep 30"},
                     {.wait = true, .timeoutMs = 300, .output = &out});
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(out, "early\n");
    // kill takes a pid of 0 or below as a group of processes, so it is called just for a program
    // that did start.
    if (r.started)
        kill(r.pid, SIGKILL);  // it would hold the test's stderr open for its whole sleep
}

// A program started apart from its caller: its own environment and session, its standard
// streams on /dev/null and none of the caller's descriptors, not even those open across exec.
TEST(StartProcess, ApartFromTheCaller) {
    const fs::path out = fs::current_path() / "apart.txt";
    // /dev/zero is a target none of the checks below accept, so a leaked descriptor shows up in
    // the listing.
    const int inherited = ::open("/dev/zero", O_RDONLY);  // open across exec
    ASSERT_GE(inherited, 0);
    // HOME is left out on purpose: the script prints "none" for it if nothing of the caller's
    // environment comes through. The options hold a pointer to this vector, so it has to outlive
    // the call.
    const std::vector<std::string> env = {"FAXTEST_ONLY=given"};
    SpawnOptions options;
    options.wait = true;
    options.environment = &env;
    options.newSession = true;
    options.nullStreams = true;
    options.closeOtherFds = true;
    // The script lists /proc/$$/fd, the shell's own descriptors, rather than those of the ls it
    // runs.
    const auto r = startProcess(
        {"/bin/sh", "-c",
         "{ echo \"$FAXTEST_ONLY|${HOME:-none}\"; read -r s < /proc/$$/stat; echo \"$$ $s\";"
         " ls -l /proc/$$/fd; } > \"$0\"",
         out.string()},
        options);
    ::close(inherited);
    ASSERT_TRUE(r.exited);
    std::istringstream lines(readFile(out));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "given|none");
    // The session id (field 6 of the stat line) is the program's own id.
    std::getline(lines, line);
    // The script puts $$ before the stat line, which itself begins with the pid, hence two ids in
    // front. A line such as "812 812 (sh) S 800 812 812" gives session 812, equal to the first
    // word.
    std::istringstream stat(line);
    std::string pid, ownPid, name, state, parent, group, session;
    stat >> pid >> ownPid >> name >> state >> parent >> group >> session;
    EXPECT_EQ(session, pid) << line;
    // Standard output is the shell's redirection; the shell may keep copies of its streams.
    int descriptors = 0;
    for (; std::getline(lines, line);) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        ++descriptors;
        // The arrow match begins at the space after the number, so the search starts on the
        // number's last digit and goes back to the space before it. In "10:02 1 -> /dev/null" this
        // yields 1.
        const std::size_t start = line.rfind(' ', arrow - 1) + 1;
        const int fd = std::atoi(line.c_str() + start);
        const std::string target = line.substr(arrow + 4);
        if (fd == 0 || fd == 2)
            EXPECT_EQ(target, "/dev/null") << line;
        else if (fd == 1)
            EXPECT_EQ(target, out.string()) << line;
        else
            EXPECT_TRUE(target == "/dev/null" || target == out.string()) << line;
    }
    // Without this count an empty listing would pass, as the loop would have checked nothing.
    EXPECT_GE(descriptors, 3);
}

TEST(StartProcess, NotStarted) {
    for (const auto& argv : {std::vector<std::string>{}, std::vector<std::string>{""},
                             std::vector<std::string>{"/nonexistent/program"},
                             std::vector<std::string>{"no-such-program-faxdesk"}}) {
        SCOPED_TRACE(argv.empty() ? "(none)" : argv[0]);
        const auto r = startProcess(argv, {.wait = true});
        EXPECT_FALSE(r.started);
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(StartProcess, TimeOutLeavesTheProgramRunning) {
    const auto begin = std::chrono::steady_clock::now();
    const auto r = startProcess({"sleep", "30"}, {.wait = true, .timeoutMs = 50});
    // Ten seconds is far below the 30 of the sleep yet leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.exited);
    // Signal 0 delivers nothing and just tests that the process exists. The time limit of
    // startProcess does not end the program, so the test has to.
    EXPECT_EQ(kill(r.pid, 0), 0);  // still running
    kill(r.pid, SIGKILL);

    const auto quick = startProcess({"true"}, {.wait = true, .timeoutMs = 5000});
    EXPECT_TRUE(quick.exited);
    EXPECT_EQ(quick.exitCode, 0);
}

TEST(StartProcess, WithoutWaitingReturnsAtOnce) {
    const fs::path marker = fs::current_path() / "marker";
    const auto r = startProcess({"/bin/sh", "-c", "echo done > \"$0\"", marker.string()});
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.exited);
    EXPECT_GT(r.pid, 0);
    // Polls for up to 5 seconds. The whole text is compared because the redirection creates the
    // file before echo writes to it.
    for (int i = 0; i < 500 && readFile(marker) != "done\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(marker), "done\n");
}

// The output is read while the program runs; waitProcess gives its status, and ends a program
// that overruns its limit.
TEST(StartProcess, StreamsOutputUntilWaited) {
    int fd = -1;
    auto r = startProcess({"/bin/sh", "-c", "echo first; sleep 0.2; echo second; exit 3"},
                          {.outputFd = &fd});
    ASSERT_TRUE(r.started);
    ASSERT_GE(fd, 0);
    std::string out;
    char buf[64];
    // read returns 0 once the shell has exited and the pipe's last writing end is closed.
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fd);
    EXPECT_EQ(out, "first\nsecond\n");
    r = fax::platform::waitProcess(r.pid, 5000);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 3);

    r = startProcess({"sleep", "30"}, {.outputFd = &fd});
    ASSERT_TRUE(r.started);
    close(fd);
    const auto begin = std::chrono::steady_clock::now();
    const auto ended = fax::platform::waitProcess(r.pid, 50);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_TRUE(ended.timedOut);
    // A killed child that has not been reaped still answers signal 0, so this loop ends early just
    // when the program is both dead and reaped.
    for (int i = 0; i < 500 && kill(r.pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(kill(r.pid, 0), 0) << "the overrunning program was killed";
}

// A stand-in xdg-email first in PATH records its arguments and answers with a chosen status.
class SendMail : public ::testing::Test {
protected:
    void SetUp() override {
        bin_ = fs::current_path() / "fakebin";
        fs::create_directories(bin_);
        log_ = bin_ / "log";
        // Each run overwrites the log with one argument per line. The temporary stream closes at
        // the end of the statement, so the script is complete before it is run.
        std::ofstream(bin_ / "xdg-email") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log_.string()
                                          << "'\nexit ${FAKE_STATUS:-0}\n";
        fs::permissions(bin_ / "xdg-email", fs::perms::owner_all);
        oldPath_ = std::getenv("PATH");
        setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole test process, so both variables are put back for
        // the tests that follow.
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("FAKE_STATUS");
    }
    fs::path bin_;
    fs::path log_;
    std::string oldPath_;
};

TEST_F(SendMail, AttachesEveryFile) {
    // Each path must follow an --attach of its own and stay one argument, even with a space or a
    // leading dash.
    EXPECT_TRUE(fax::platform::sendMail({"/tmp/a b.tif", "-x.pdf"}));
    EXPECT_EQ(readFile(log_), "--attach\n/tmp/a b.tif\n--attach\n-x.pdf\n");
    setenv("FAKE_STATUS", "4", 1);
    EXPECT_FALSE(fax::platform::sendMail({"/tmp/a.tif"}));
}

}  // namespace
