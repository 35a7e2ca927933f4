// Opening and saving a large address book, and the key transformation behind every open and save.
#include "dial/faxdialconfig.h"
#include "dial/faxdialphysics.h"
#include "dial/keytransform.h"

#include <benchmark/benchmark.h>

#include "bench/processrun.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr int kGroups = 500;
constexpr int kContacts = 10000;

// The book files' base path; a fresh-process child is given its parent's.
std::string g_bookBase;

std::string BookPath() {
    if (g_bookBase.empty())
        g_bookBase = (std::filesystem::temp_directory_path() /
                      ("faxdial-bench-" + std::to_string(getpid()) + ".fad"))
                         .string();
    return g_bookBase;
}

void FillBook(CFaxDialPhysics& store, int contacts = kContacts) {
    store.SetBookPassword();
    for (int g = 0; g < kGroups; ++g) {
        CFaxDialPhysics::GROUP_DATA group;
        group.name = "客户组 " + std::to_string(g);
        group.text = "category " + std::to_string(g % 7);
        group.level = static_cast<std::uint16_t>(g % 3);
        store.InsertGroup(&group);
    }
    for (int c = 0; c < contacts; ++c) {
        const std::uint32_t groupId = store.GetGroup(static_cast<std::uint32_t>(c % kGroups))->id;
        CFaxDialPhysics::ENTRY_DATA e;
        e.groupId = groupId;
        e.image = 1;
        e.name = "联系人" + std::to_string(c);
        e.nickname = "nick" + std::to_string(c);
        e.fax = "010-6" + std::to_string(1000000 + c);
        e.phone = "010-8" + std::to_string(1000000 + c);
        e.mobile = "139" + std::to_string(10000000 + c);
        e.company = "北京某某科技有限公司";
        e.address = "北京市海淀区中关村大街" + std::to_string(c % 300) + "号";
        e.email = "contact" + std::to_string(c) + "@example.com";
        e.notes = "notes for contact " + std::to_string(c);
        e.memberGroups[0] = groupId;
        e.memberGroups[1] = store.GetGroup(static_cast<std::uint32_t>((c + 1) % kGroups))->id;
        store.InsertEntry(&e);
    }
}

void BM_SaveBook(benchmark::State& state) {
    CFaxDialPhysics store;
    FillBook(store);
    for (auto _ : state) {
        if (store.SaveBook(BookPath().c_str(), nullptr) != CFaxDialPhysics::BOOK_SUCCESS)
            state.SkipWithError("save failed");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(BookPath()));
}

void BM_OpenBook(benchmark::State& state) {
    {
        CFaxDialPhysics writer;
        FillBook(writer);
        writer.SaveBook(BookPath().c_str(), nullptr);
    }
    CFaxDialPhysics store;
    store.SetBookPassword();
    for (auto _ : state) {
        if (store.OpenBook(BookPath().c_str()) != CFaxDialPhysics::BOOK_SUCCESS)
            state.SkipWithError("open failed");
    }
    state.counters["contacts"] = store.GetEntryCount();
}

std::string BookPathFor(int contacts) {
    return BookPath() + "." + std::to_string(contacts);
}

void WriteBook(int contacts) {
    CFaxDialPhysics writer;
    FillBook(writer, contacts);
    writer.SaveBook(BookPathFor(contacts).c_str(), nullptr);
}

// Seconds for one open and save of the book of that many contacts; -1 when either fails.
double OpenAndSave(int contacts) {
    const auto start = std::chrono::steady_clock::now();
    CFaxDialPhysics store;
    store.SetBookPassword();
    const std::string path = BookPathFor(contacts);
    if (store.OpenBook(path.c_str()) != CFaxDialPhysics::BOOK_SUCCESS ||
        store.GetEntryCount() != static_cast<std::uint32_t>(contacts) ||
        store.SaveBook(path.c_str(), nullptr) != CFaxDialPhysics::BOOK_SUCCESS)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The book logic's round trip: open the book, then save it back.
void BM_OpenAndSaveBook(benchmark::State& state) {
    const int contacts = static_cast<int>(state.range(0));
    WriteBook(contacts);
    for (auto _ : state) {
        if (OpenAndSave(contacts) < 0)
            state.SkipWithError("open or save failed");
    }
    state.counters["contacts"] = contacts;
    std::filesystem::remove(BookPathFor(contacts));
}

// One open and save in a process of its own (this program with --open-save): its seconds.
double OpenAndSaveFresh(int contacts) {
    const auto run = fax::bench::runProcess({std::filesystem::canonical("/proc/self/exe").string(),
                                             "--open-save", std::to_string(contacts), BookPath()});
    return run.seconds < 0 ? -1 : std::strtod(run.output.c_str(), nullptr);
}

// Ten times the contacts beside the small book in one run, in pairs with the first side
// alternating: the median of the pairs' ratios shows whether open and save stay linear (10 when
// they do; goal at most 12). Range 0: both in this process, again and again (warm); range 1:
// each open and save in a fresh process, as a user's first open.
void BM_OpenAndSaveGrowth(benchmark::State& state) {
    constexpr int kSmall = 10000, kLarge = 100000;
    constexpr double kGoal = 12;
    const bool fresh = state.range(0) != 0;
    WriteBook(kSmall);
    WriteBook(kLarge);
    const auto once = [fresh](int contacts) {
        return fresh ? OpenAndSaveFresh(contacts) : OpenAndSave(contacts);
    };
    std::vector<double> small, large, ratios;
    for (auto _ : state) {
        double s = 0, l = 0;
        if (ratios.size() % 2) {
            l = once(kLarge);
            s = once(kSmall);
        } else {
            s = once(kSmall);
            l = once(kLarge);
        }
        if (s <= 0 || l <= 0) {
            state.SkipWithError("open or save failed");
            return;
        }
        small.push_back(s);
        large.push_back(l);
        ratios.push_back(l / s);
    }
    const double ratio = fax::bench::median(ratios);
    state.counters["ratio_100k_to_10k"] = ratio;
    state.counters["seconds_10k"] = fax::bench::median(small);
    state.counters["seconds_100k"] = fax::bench::median(large);
    std::printf(
        "FaxDialBench open and save, %s: 100,000 contacts %.3f s against 10,000 "
        "contacts %.3f s, ratio %.1f (median of %zu pairs), goal at most %.0f\n",
        fresh ? "each in a fresh process" : "warm, again in one process", fax::bench::median(large),
        fax::bench::median(small), ratio, ratios.size(), kGoal);
    std::filesystem::remove(BookPathFor(kSmall));
    std::filesystem::remove(BookPathFor(kLarge));
}

// Both halves of the key, the first on a worker thread.
void BM_KeyTransformParallel(benchmark::State& state) {
    std::array<unsigned char, 32> key{}, seed{};
    seed.fill(7);
    for (auto _ : state) {
        CKeyTransform::TransformKey(key.data(), seed.data(),
                                    static_cast<std::uint64_t>(state.range(0)));
        benchmark::DoNotOptimize(key);
    }
}

// Both halves one after the other on the calling thread.
void BM_KeyTransformSerial(benchmark::State& state) {
    std::array<unsigned char, 32> key{}, seed{};
    seed.fill(7);
    bool first = false, second = false;
    for (auto _ : state) {
        CKeyTransform(static_cast<std::uint64_t>(state.range(0)), key.data(), seed.data(),
                      &first)();
        CKeyTransform(static_cast<std::uint64_t>(state.range(0)), key.data() + 16, seed.data(),
                      &second)();
        benchmark::DoNotOptimize(key);
    }
}

BENCHMARK(BM_SaveBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndSaveBook)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndSaveGrowth)
    ->ArgName("fresh")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(6)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyTransformParallel)
    ->Arg(6000)
    ->Arg(600000)
    ->Arg(6000000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyTransformSerial)
    ->Arg(6000)
    ->Arg(600000)
    ->Arg(6000000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The child of a fresh-process measurement: one open and save of the book written for that
    // many contacts beside the given base path, its seconds printed.
    if (argc == 4 && std::strcmp(argv[1], "--open-save") == 0) {
        g_bookBase = argv[3];
        const double seconds = OpenAndSave(std::atoi(argv[2]));
        std::printf("%.6f\n", seconds);
        return seconds < 0 ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
