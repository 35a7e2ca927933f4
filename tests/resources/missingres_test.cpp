// Programs on a system without the resource library: the reason is said once on stderr and
// reaches the last error; the client refuses to start instead of showing empty texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/testfiles.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;  // exit code, or -1 when it did not end normally
    std::string out;
    std::string err;
};

// Runs the program with the resource library hidden (LD_PRELOAD) and the extra variables.
ProgramRun runWithoutResources(const std::string& program,
                               const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (!var.starts_with("LD_PRELOAD=") && !var.starts_with("ASAN_OPTIONS="))
            env.push_back(var);
    }
    env.push_back(std::string("LD_PRELOAD=") + FAX_HIDE_ORVEXRES);
    // The sanitizer runtime would insist on coming first.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "verify_asan_link_order=0");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& var : env)
        envp.push_back(var.data());
    envp.push_back(nullptr);

    const fs::path out = fs::current_path() / "probe.out";
    const fs::path err = fs::current_path() / "probe.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    ProgramRun run;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = fax::test::readFile(out);
    run.err = fax::test::readFile(err);
    return run;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

const std::string kSaid = "the resource library OrvexRes could not be loaded: ";

TEST(MissingResources, LibrariesSayWhyOnceAndInTheLastError) {
    const ProgramRun run = runWithoutResources(FAX_PROBE_PROGRAM, {});
    ASSERT_EQ(run.status, 0) << run.err;
    // Forty lookups on four threads, one line; the loader's own reason for the places tried.
    EXPECT_EQ(count(run.err, kSaid), 1u) << run.err;
    EXPECT_NE(run.err.find("libOrvexRes.so.missing: cannot open shared object file"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("title=\npath=\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("error=" + kSaid), std::string::npos) << run.out;
    // A failure reported by string id names the missing library instead of an empty message.
    EXPECT_NE(run.out.find("last=" + kSaid), std::string::npos) << run.out;
}

#ifdef FAX_DESK_PROGRAM
TEST(MissingResources, ClientDoesNotStart) {
    const ProgramRun run = runWithoutResources(FAX_DESK_PROGRAM, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(count(run.err, kSaid), 1u) << run.err;
    // It never became the user's running instance.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    EXPECT_FALSE(fs::exists(fs::path(runtime) / "OrvexDeskApp"));
}
#endif

}  // namespace
