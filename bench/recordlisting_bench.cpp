// Parsing a server's job listing into records, against awk printing every field of the same
// file. Both sides run as whole processes on the same file, one after the other in each round,
// the first side changing from round to round. The parse is this program started again with
// --parse (it reads the file, makes a record of every line, keeps them all and prints the count
// and the bytes the records hold).

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/processrun.h"
#include "common/faxfilehelper.h"
#include "tests/common/recordfakes.h"

namespace {

namespace fs = std::filesystem;
using fax::bench::ProcessRun;
using fax::bench::runProcess;

std::string g_self;

// A listing as the server sends it for the outbox: 44 tab-terminated fields per job.
fs::path listingFile(int lines) {
    fs::path file = fs::temp_directory_path() /
                    ("faxbench-listing-" + std::to_string(getpid()) + "-" + std::to_string(lines));
    if (fs::exists(file))
        return file;
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < lines; ++i) {
        out << "-1\t-1\t1\t0\t" << i % 3 << "\t" << i % 5 << "\t1\t" << i << "\t127\t" << i
            << "\t297\t" << i % 9 << "\t0\t2\t3\t215\t2\t4\t"
            << "\t\tACME Ltd\tpage tag\t\tBerlin\tme@example.org\tYES\tBob Builder\t"
            << "Alice\t3\tdefault\tc0000" << i << "\tfacsimile\tS\thost.example\t\tNONE\t"
            << "2024.05.06 10:08:09\tany\tDONE\t^alice\t196\t55500" << i
            << "\t2024.05.06 07:08:09\tBusy signal detected\t\n";
    }
    return file;
}

// awk printing all 44 fields of every line, then the line count.
std::string awkProgram() {
    std::string program = "{ print $1";
    for (int field = 2; field <= 44; ++field)
        program += ", $" + std::to_string(field);
    return program + " > \"/dev/null\" } END { print NR }";
}

// The child side: parse the file into records, keep them, print "<records> <bytes held>".
int parseListing(const char* path) {
    FakeFolder outbox(IFaxFolder::TYPE_SERVER_OUTBOX, "outbox");
    FakeAccount account("001122334455", "fax.example", "alice");
    const std::size_t before = mallinfo2().uordblks;
    std::vector<std::unique_ptr<IFaxFile>> records;
    {
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            records.emplace_back(
                FaxFileHelper::parseServerJobLine(&outbox, &account, nullptr, line));
    }
    std::size_t made = 0;
    for (const auto& record : records)
        made += record != nullptr;
    std::printf("%zu %zu\n", made, mallinfo2().uordblks - before);
    return 0;
}

// Both sides alternated, round by round. The parse must make exactly one record per line.
void BM_ParseAgainstAwk(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string file = listingFile(lines).string();
    const double listingBytes = static_cast<double>(fs::file_size(file));
    double parseSeconds = 0, awkSeconds = 0;
    long parsePeakKb = 0, awkPeakKb = 0;
    double heldPerRecord = 0;
    // The process's own size without records, taken off its peak below.
    const std::string empty = listingFile(0).string();
    const long baseKb = runProcess({g_self, "--parse", empty}).peakKb;
    int round = 0;
    for (auto _ : state) {
        // The parse runs first in odd rounds, awk in even ones: neither side gains by its place.
        ProcessRun parse, awk;
        if (++round % 2) {
            parse = runProcess({g_self, "--parse", file});
            awk = runProcess({"awk", "-F\t", awkProgram(), file});
        } else {
            awk = runProcess({"awk", "-F\t", awkProgram(), file});
            parse = runProcess({g_self, "--parse", file});
        }
        std::size_t records = 0, held = 0;
        if (parse.seconds < 0 ||
            std::sscanf(parse.output.c_str(), "%zu %zu", &records, &held) != 2 ||
            records != static_cast<std::size_t>(lines)) {
            state.SkipWithError("the parse did not make one record per line");
            break;
        }
        if (awk.seconds < 0 || std::strtol(awk.output.c_str(), nullptr, 10) != lines) {
            state.SkipWithError("awk did not read every line");
            break;
        }
        parseSeconds += parse.seconds;
        awkSeconds += awk.seconds;
        parsePeakKb = std::max(parsePeakKb, parse.peakKb);
        awkPeakKb = std::max(awkPeakKb, awk.peakKb);
        heldPerRecord = static_cast<double>(held) / lines;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["rows"] = lines;
    state.counters["parse_ms"] = 1000 * parseSeconds / rounds;
    state.counters["awk_ms"] = 1000 * awkSeconds / rounds;
    state.counters["ratio"] = parseSeconds / awkSeconds;
    state.counters["held_bytes_per_record"] = heldPerRecord;
    state.counters["listing_bytes_per_record"] = listingBytes / lines;
    // The parse's peak resident size over the listing's size: the whole process's, and the same
    // less the peak of this program run over an empty listing (what the records and the reading
    // add).
    state.counters["peak_whole_process_to_listing"] = parsePeakKb * 1024.0 / listingBytes;
    state.counters["peak_less_empty_run_to_listing"] =
        (parsePeakKb - baseKb) * 1024.0 / listingBytes;
    state.counters["empty_run_peak_kb"] = static_cast<double>(baseKb);
    state.counters["awk_peak_to_listing"] = awkPeakKb * 1024.0 / listingBytes;
    std::error_code error;
    fs::remove(file, error);
    fs::remove(empty, error);
}
BENCHMARK(BM_ParseAgainstAwk)
    ->Arg(5000)
    ->Arg(50000)
    ->Arg(200000)
    ->Iterations(6)  // as many rounds with either side first
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--parse") == 0)
        return parseListing(argv[2]);
    g_self = fs::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
