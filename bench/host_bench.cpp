// A full server-link session against a real hfaxd (connect, log in, list a 5,000-job send queue
// with a job format, quit), side by side with the stock client listing the same queue.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "host/link/serveraccess.h"
#include "host/link/serverconnection.h"
#include "tests/peers/hfaxdserver.h"
#include "tests/support/fakeconnectconfig.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kJobs = 5000;
constexpr const char* kJobFormat = "%-4j %3i %1a %6.6o %-12.12e %5P %5D %7z %.25s";

faxtest::HfaxdServer* g_server = nullptr;
fs::path g_clientHome;

// The session the server link runs against a stock server.
std::size_t linkSession() {
    auto features = fax::test::FakeConnectConfig::oldServer();
    features.insert(IFaxConnectConfig::FEATURE_NO_SERVER_MAC);
    fax::test::FakeConnectConfig config("127.0.0.1", g_server->port(), "guest", "unused", features);
    CServerConnection connection(nullptr, &config);
    CServerAccess access(&connection);
    std::string text;
    if (!access.listFiles(std::string("JOBFMT \"") + kJobFormat + "\"", "sendq", "", text)) {
        std::cerr << "listing failed: " << FaxErrorHelper::getErrorMessage() << "\n";
        return 0;
    }
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// faxstat -s -d against the same server, its output counted.
std::size_t faxstatSession() {
    int out[2];
    if (pipe(out) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string home = "HOME=" + g_clientHome.string();
    std::vector<std::string> env = {home, "FAXUSER=guest", "PATH=/usr/bin:/bin", "LANG=C"};
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {"faxstat", "-s", "-d", "-h", "127.0.0.1", nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/usr/bin/faxstat", &actions, nullptr,
                               const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::size_t lines = 0;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        lines += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
    close(out[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return 0;
    return lines;
}

void BM_LinkSessionListing(benchmark::State& state) {
    for (auto _ : state) {
        if (linkSession() != kJobs) {
            state.SkipWithError("the listing is incomplete");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_LinkSessionListing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FaxstatListing(benchmark::State& state) {
    for (auto _ : state) {
        if (faxstatSession() < kJobs) {
            state.SkipWithError("faxstat failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_FaxstatListing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (std::string reason = faxtest::HfaxdServer::unavailableReason(); !reason.empty()) {
        std::cerr << "hfaxd cannot run here: " << reason << "\n";
        return 0;
    }
    faxtest::HfaxdServer server;
    if (std::string reason = server.start(); !reason.empty()) {
        std::cerr << "hfaxd did not start: " << reason << "\n";
        return 1;
    }
    if (std::string reason = server.addJobs(faxtest::JobQueue::Send, 1, kJobs); !reason.empty()) {
        std::cerr << "cannot queue the jobs: " << reason << "\n";
        return 1;
    }
    g_server = &server;
    char tmpl[] = "/tmp/faxbench-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    g_clientHome = tmpl;
    std::ofstream(g_clientHome / ".hylarc")
        << "Port: " << server.port() << "\nPassiveMode: true\nJobFmt: \"" << kJobFormat << "\"\n";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.stop();
    fs::remove_all(g_clientHome);
    return 0;
}
