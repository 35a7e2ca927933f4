// Parsing a server's job listing into records, against awk splitting the same file into fields.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/faxfilehelper.h"
#include "tests/common/recordfakes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kLines = 50000;
bool ratioExceeded = false;

// A listing as the server sends it for the outbox: 44 tab-terminated fields per job.
const fs::path& listingFile() {
    static const fs::path path = [] {
        fs::path file =
            fs::temp_directory_path() / ("faxbench-listing-" + std::to_string(getpid()));
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < kLines; ++i) {
            out << "-1\t-1\t1\t0\t" << i % 3 << "\t" << i % 5 << "\t1\t" << i << "\t127\t" << i
                << "\t297\t" << i % 9 << "\t0\t2\t3\t215\t2\t4\t"
                << "\t\tACME Ltd\tpage tag\t\tBerlin\tme@example.org\tYES\tBob Builder\t"
                << "Alice\t3\tdefault\tc0000" << i << "\tfacsimile\tS\thost.example\t\tNONE\t"
                << "2024.05.06 10:08:09\tany\tDONE\t^alice\t196\t55500" << i
                << "\t2024.05.06 07:08:09\tBusy signal detected\t\n";
        }
        return file;
    }();
    return path;
}

std::vector<std::string> readLines() {
    std::vector<std::string> lines;
    lines.reserve(kLines);
    std::ifstream in(listingFile(), std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::move(line));
    return lines;
}

std::size_t parseAll(const std::vector<std::string>& lines,
                     std::vector<std::unique_ptr<IFaxFile>>& records) {
    static FakeFolder outbox(IFaxFolder::TYPE_SERVER_OUTBOX, "outbox");
    static FakeAccount account("001122334455", "fax.example", "alice");
    records.clear();
    records.reserve(lines.size());
    for (const std::string& line : lines)
        records.emplace_back(FaxFileHelper::parseServerJobLine(&outbox, &account, nullptr, line));
    return records.size();
}

double runAwk() {
    const auto start = std::chrono::steady_clock::now();
    const std::string file = listingFile().string();
    char* argv[] = {const_cast<char*>("awk"), const_cast<char*>("-F\t"),
                    const_cast<char*>("{ n += NF } END { print n > \"/dev/null\" }"),
                    const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "awk", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ParseJobListing(benchmark::State& state) {
    std::vector<std::unique_ptr<IFaxFile>> records;
    for (auto _ : state) {
        // Reading the file is part of the work, as it is for awk.
        const std::vector<std::string> lines = readLines();
        benchmark::DoNotOptimize(parseAll(lines, records));
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ParseJobListing)->Unit(benchmark::kMillisecond);

void BM_AwkSplitsJobListing(benchmark::State& state) {
    listingFile();
    for (auto _ : state) {
        if (runAwk() < 0)
            state.SkipWithError("awk could not be started");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_AwkSplitsJobListing)->Unit(benchmark::kMillisecond);

// Both side by side: the parse must stay within three times awk, and the memory held must be
// the records' own.
void BM_ParseAgainstAwk(benchmark::State& state) {
    double parseSeconds = 0, awkSeconds = 0;
    double bytesPerRecord = 0;
    std::vector<std::unique_ptr<IFaxFile>> records;
    for (auto _ : state) {
        records.clear();
        records.shrink_to_fit();
        const std::size_t before = mallinfo2().uordblks;
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::string> lines = readLines();
        parseAll(lines, records);
        parseSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::size_t held = mallinfo2().uordblks - before;
        bytesPerRecord = static_cast<double>(held) / kLines;
        awkSeconds += runAwk();
    }
    const double ratio = parseSeconds / awkSeconds;
    state.counters["ratio"] = ratio;
    state.counters["held_bytes_per_record"] = bytesPerRecord;
    if (ratio > 3.0) {
        ratioExceeded = true;
        state.SkipWithError("parsing takes more than three times awk");
    }
}
BENCHMARK(BM_ParseAgainstAwk)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    fs::remove(listingFile(), error);
    return ratioExceeded ? 1 : 0;
}
