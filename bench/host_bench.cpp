// A full server-link session against a real hfaxd (connect, log in, list a 20,000-job send queue
// with a job format, quit), side by side with the stock client listing the same queue
// (faxstat -s -d). Both run as whole processes in pairs, the first side alternating; the ratio
// is the median of the pairs' ratios. The link session is FaxHostListRun, which links the server
// link and what it needs, as a user's listing does; this program only serves and compares. The
// headline is "full": the client's own job format, every line made into a record (goal: at most
// as long as faxstat). "raw" lists with the client's format and drops the lines: what the server
// and the link take before any record is made. "short" lists with a short format and makes no
// records.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/processrun.h"
#include "tests/peers/hfaxdserver.h"

namespace {

namespace fs = std::filesystem;
using fax::bench::median;
using fax::bench::ProcessRun;
using fax::bench::runProcess;

constexpr int kJobs = 20000;
constexpr double kGoal = 1.0;
constexpr const char* kJobFormat = "%-4j %3i %1a %6.6o %-12.12e %5P %5D %7z %.25s";

faxtest::HfaxdServer* g_server = nullptr;
fs::path g_clientHome;

enum class Listing { Full, Raw, Short };

// One program with its output's lines counted; the link session prints its own count instead.
ProcessRun runSide(const std::vector<std::string>& args, bool countOutputLines) {
    const std::string home = "HOME=" + g_clientHome.string();
    ProcessRun run = runProcess(args, {home, "FAXUSER=guest", "PATH=/usr/bin:/bin", "LANG=C"},
                                !countOutputLines);
    if (!countOutputLines)
        run.lines = std::strtoull(run.output.c_str(), nullptr, 10);
    return run;
}

constexpr const char* kListingNames[] = {"full", "raw", "short"};

// The link session (range: a Listing) against faxstat -s -d, in pairs. The link must list exactly
// the jobs queued; faxstat adds its status lines.
void BM_LinkAgainstFaxstat(benchmark::State& state) {
    const auto kind = static_cast<Listing>(state.range(0));
    const std::vector<std::string> link = {FAX_HOSTLIST_PROGRAM, std::to_string(g_server->port()),
                                           kListingNames[state.range(0)]};
    const std::vector<std::string> faxstat = {"/usr/bin/faxstat", "-s", "-d", "-h", "127.0.0.1"};
    std::vector<double> linkTimes, faxstatTimes, ratios;
    long linkPeakKb = 0;
    for (auto _ : state) {
        ProcessRun ours, peer;
        if (ratios.size() % 2) {
            peer = runSide(faxstat, true);
            ours = runSide(link, false);
        } else {
            ours = runSide(link, false);
            peer = runSide(faxstat, true);
        }
        if (ours.seconds < 0 || ours.lines != static_cast<std::size_t>(kJobs)) {
            state.SkipWithError("the link's listing is incomplete");
            return;
        }
        if (peer.seconds < 0 || peer.lines < static_cast<std::size_t>(kJobs)) {
            state.SkipWithError("faxstat failed");
            return;
        }
        linkTimes.push_back(ours.seconds);
        faxstatTimes.push_back(peer.seconds);
        ratios.push_back(ours.seconds / peer.seconds);
        linkPeakKb = std::max(linkPeakKb, ours.peakKb);
    }
    const double ratio = median(ratios);
    state.counters["rows"] = kJobs;
    state.counters["link_ms"] = 1000 * median(linkTimes);
    state.counters["faxstat_ms"] = 1000 * median(faxstatTimes);
    state.counters["ratio"] = ratio;
    // The whole process's peak, its libraries and hfaxd-facing buffers included, per row.
    state.counters["link_peak_bytes_per_row"] = linkPeakKb * 1024.0 / kJobs;
    if (kind == Listing::Full)
        std::printf(
            "FaxHostBench %d jobs in the client's own job format into records: %.0f ms "
            "against faxstat -s -d %.0f ms, ratio %.2f (median of %zu pairs), goal at "
            "most %.1f\n",
            kJobs, 1000 * median(linkTimes), 1000 * median(faxstatTimes), ratio, ratios.size(),
            kGoal);
    else
        std::printf(
            "FaxHostBench %d jobs in %s, no records: %.0f ms against faxstat -s -d %.0f ms, "
            "ratio %.2f (median of %zu pairs)\n",
            kJobs, kind == Listing::Raw ? "the client's own job format" : "a short format",
            1000 * median(linkTimes), 1000 * median(faxstatTimes), ratio, ratios.size());
}
BENCHMARK(BM_LinkAgainstFaxstat)
    ->ArgName("listing")
    ->Arg(static_cast<int>(Listing::Full))
    ->Arg(static_cast<int>(Listing::Raw))
    ->Arg(static_cast<int>(Listing::Short))
    ->Iterations(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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
