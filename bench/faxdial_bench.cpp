// Opening and saving a large address book, and the key transformation behind every open and save.
#include "dial/faxdialconfig.h"
#include "dial/faxdialphysics.h"
#include "dial/keytransform.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>

namespace {

constexpr int kGroups = 500;
constexpr int kContacts = 10000;

std::string BookPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("faxdial-bench-" + std::to_string(getpid()) + ".fad"))
                                        .string();
    return path;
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

// Ten times the contacts, alternated with the small book in one run: the ratio of the times
// shows whether open and save stay linear (10 when they do).
void BM_OpenAndSaveGrowth(benchmark::State& state) {
    constexpr int kSmall = 10000, kLarge = 100000;
    WriteBook(kSmall);
    WriteBook(kLarge);
    double small = 0, large = 0;
    for (auto _ : state) {
        const double s = OpenAndSave(kSmall), l = OpenAndSave(kLarge);
        if (s < 0 || l < 0) {
            state.SkipWithError("open or save failed");
            break;
        }
        small += s;
        large += l;
    }
    state.counters["ratio_100k_to_10k"] = large / small;
    state.counters["seconds_10k"] = small / static_cast<double>(state.iterations());
    state.counters["seconds_100k"] = large / static_cast<double>(state.iterations());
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
BENCHMARK(BM_OpenAndSaveGrowth)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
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

BENCHMARK_MAIN();
