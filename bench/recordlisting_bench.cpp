// Parsing a server's outbox listing into records, against awk printing every field of the same
// file. Both sides run as whole processes on the same file, one after the other in each pair,
// the first side changing from pair to pair; the ratio is the median of the pairs' ratios. The
// parse is this program started again with --parse (it reads the file, makes a record of every
// line the way the client does, keeps them all and prints the count and the bytes they hold).
// The listing is shaped like an office's: jobs over six weeks, names and numbers of many
// senders and receivers, some of them not ASCII, and the usual states and reasons.
//   taskset -c N FaxRecordsBench   (one free core: both sides and their children stay on it)
//   FaxRecordsBench --listing LINES   (writes a listing, prints its path: to profile --parse)

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/processrun.h"
#include "common/faxfilehelper.h"
#include "common/internal/listingmemory.h"
#include "tests/common/recordfakes.h"

namespace {

namespace fs = std::filesystem;
using fax::bench::median;
using fax::bench::ProcessRun;
using fax::bench::runProcess;

constexpr double kGoalRatio = 2.0;        // time against awk's
constexpr double kGoalPeakToListing = 4;  // peak memory over the listing's size

std::string g_self;

template <std::size_t N>
const char* pick(std::mt19937& random, const char* const (&table)[N]) {
    return table[random() % N];
}

std::string digits(std::mt19937& random, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += static_cast<char>('0' + random() % 10);
    return text;
}

// "YYYY.MM.DD hh:mm:ss" of a calendar time given as seconds since 1970 (read as UTC).
std::string dotted(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// An outbox listing as the server sends it for the client's job format: 44 tab-terminated
// fields per job. Send times spread over 45 days (two daylight-saving changes of common zones
// fall inside), kill times hours to a day later.
fs::path listingFile(int lines) {
    fs::path file = fs::temp_directory_path() /
                    ("faxbench-listing-" + std::to_string(getpid()) + "-" + std::to_string(lines));
    if (fs::exists(file))
        return file;
    static const char* const kReceivers[] = {"Bob Builder",
                                             "Müller & Söhne GmbH, Einkauf",
                                             "张伟",
                                             "Ólafur Jónsson",
                                             "Sales",
                                             "Dr. Anna-Lena Weiß",
                                             "O'Connor Logistics",
                                             "王秀英",
                                             "",
                                             "Accounts Payable",
                                             "Jean-François Lefèvre",
                                             "佐藤 花子"};
    static const char* const kSenders[] = {"李娜",        "Zoë Çelik",   "Jürgen Groß",
                                           "Alice Smith", "Иван Петров", "Søren Østergaard",
                                           "田中 太郎",   "Front desk"};
    static const char* const kOwners[] = {"alice", "bob", "li.na", "jgross", "frontdesk"};
    static const char* const kCompanies[] = {"ACME Ltd",         "北京某某科技有限公司",
                                             "Société Générale", "",
                                             "Müller GmbH",      "Globex Corporation"};
    static const char* const kLocations[] = {"Berlin", "上海市浦东新区", "São Paulo",
                                             "",       "New York, NY",   "München"};
    static const char* const kStates[] = {"S", "P", "D", "D", "D", "F", "T", "B", "R", "W"};
    static const char* const kReasons[] = {"",
                                           "",
                                           "Busy signal detected",
                                           "No carrier detected",
                                           "No answer from remote",
                                           "Kill time expired",
                                           "Job interrupted by user",
                                           "Blocked by concurrent calls",
                                           "Delayed by time-of-day restrictions"};
    static const char* const kNumbers[] = {"+49 30 ", "010-6", "+1 212 ", "0755-8", "+33 1 "};
    std::mt19937 random(20261010);
    const std::int64_t firstDay = 1791590400;  // 2026-10-10
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < lines; ++i) {
        const std::int64_t send = firstDay + random() % (45 * 86400);
        const std::int64_t kill = send + 3 * 3600 + random() % (21 * 3600);
        const int pages = 1 + static_cast<int>(random() % 12);
        const int tries = static_cast<int>(random() % 4);
        const std::string number = std::string(pick(random, kNumbers)) + digits(random, 7);
        const std::string receiver = pick(random, kReceivers);
        // E G K Q b d f g i j l p q t u w x y
        out << "-1\t-1\t1\t0\t" << tries << "\t" << tries + random() % 2 << "\t" << tries << "\t"
            << 1000 + i << "\t" << (random() % 3 ? 127 : 110) << "\t" << 1000 + i << "\t297\t"
            << pages - (random() % 2) << "\t" << random() % 300 << "\t" << tries << "\t3\t215\t12\t"
            << pages << "\t";
        // A B C F J L M O R S U V W X a c e h k m n o r v z s
        out << "\t\t" << pick(random, kCompanies) << "\t\t"
            << (random() % 4 ? "" : "ref " + digits(random, 6)) << "\t" << pick(random, kLocations)
            << "\t" << pick(random, kOwners) << "@example.com\t" << (random() % 2 ? "YES" : "NO")
            << "\t" << receiver << "\t" << pick(random, kSenders) << "\t3\tdefault\tc"
            << digits(random, 8) << "\tfacsimile\t" << pick(random, kStates) << "\tws-"
            << random() % 40 << ".office.example\t" << (random() % 5 ? "" : number) << "\tNONE\t"
            << dotted(kill) << "\tany\t" << (random() % 3 ? "DONE" : "DONE+REQUEUE") << "\t"
            << pick(random, kOwners) << "\t" << (random() % 2 ? 196 : 98) << "\t" << number << "\t"
            << dotted(send) << "\t" << pick(random, kReasons) << "\t\n";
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
    // The heap's bytes and the listing blocks' (which the heap's count leaves out).
    std::printf("%zu %zu\n", made,
                mallinfo2().uordblks - before + fax::records::listingBlockBytes());
    return 0;
}

// Pairs of runs, the first side alternating. The parse must make exactly one record per line.
void BM_ParseAgainstAwk(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string file = listingFile(lines).string();
    const double listingBytes = static_cast<double>(fs::file_size(file));
    std::vector<double> ratios, parseTimes, awkTimes;
    long parsePeakKb = 0, awkPeakKb = 0;
    double heldPerRecord = 0;
    // The process's own size without records, taken off its peak below.
    const std::string empty = listingFile(0).string();
    const long baseKb = runProcess({g_self, "--parse", empty}).peakKb;
    int pair = 0;
    for (auto _ : state) {
        ProcessRun parse, awk;
        if (++pair % 2) {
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
            return;
        }
        if (awk.seconds < 0 || std::strtol(awk.output.c_str(), nullptr, 10) != lines) {
            state.SkipWithError("awk did not read every line");
            return;
        }
        ratios.push_back(parse.seconds / awk.seconds);
        parseTimes.push_back(parse.seconds);
        awkTimes.push_back(awk.seconds);
        parsePeakKb = std::max(parsePeakKb, parse.peakKb);
        awkPeakKb = std::max(awkPeakKb, awk.peakKb);
        heldPerRecord = static_cast<double>(held) / lines;
    }
    const double ratio = median(ratios);
    const double peakToListing = parsePeakKb * 1024.0 / listingBytes;
    const double peakLessEmpty = (parsePeakKb - baseKb) * 1024.0 / listingBytes;
    state.counters["rows"] = lines;
    state.counters["parse_ms"] = 1000 * median(parseTimes);
    state.counters["awk_ms"] = 1000 * median(awkTimes);
    state.counters["ratio"] = ratio;
    state.counters["held_bytes_per_record"] = heldPerRecord;
    state.counters["listing_bytes_per_record"] = listingBytes / lines;
    // The parse's peak resident size over the listing's size: the whole process's, and the same
    // less the peak of this program run over an empty listing (what the records and the reading
    // add).
    state.counters["peak_whole_process_to_listing"] = peakToListing;
    state.counters["peak_less_empty_run_to_listing"] = peakLessEmpty;
    state.counters["empty_run_peak_kb"] = static_cast<double>(baseKb);
    state.counters["awk_peak_to_listing"] = awkPeakKb * 1024.0 / listingBytes;
    std::printf(
        "FaxRecordsBench %d lines: parse %.0f ms against awk printing all 44 fields "
        "%.0f ms, ratio %.2f (median of %zu pairs), goal at most %.1f; peak memory "
        "%.1fx the listing (%.1fx less the empty run), goal at most %.0fx\n",
        lines, 1000 * median(parseTimes), 1000 * median(awkTimes), ratio, ratios.size(), kGoalRatio,
        peakToListing, peakLessEmpty, kGoalPeakToListing);
    std::error_code error;
    fs::remove(file, error);
    fs::remove(empty, error);
}
BENCHMARK(BM_ParseAgainstAwk)
    ->Arg(5000)
    ->Arg(50000)
    ->Arg(200000)
    ->Iterations(8)  // as many pairs with either side first
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--parse") == 0)
        return parseListing(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--listing") == 0) {
        std::printf("%s\n", listingFile(std::atoi(argv[2])).c_str());
        return 0;
    }
    g_self = fs::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
