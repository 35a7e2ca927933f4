// Opening and saving a large address book, and the key transformation behind every open and save.
#include "dial/faxdialconfig.h"
#include "dial/faxdialphysics.h"
#include "dial/keytransform.h"

#include <benchmark/benchmark.h>

#include <array>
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

void FillBook(CFaxDialPhysics& store) {
    store.SetBookPassword();
    for (int g = 0; g < kGroups; ++g) {
        CFaxDialPhysics::GROUP_DATA group;
        group.name = "客户组 " + std::to_string(g);
        group.text = "category " + std::to_string(g % 7);
        group.level = static_cast<std::uint16_t>(g % 3);
        store.InsertGroup(&group);
    }
    for (int c = 0; c < kContacts; ++c) {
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

// The book logic's round trip: open the book, then save it back.
void BM_OpenAndSaveBook(benchmark::State& state) {
    {
        CFaxDialPhysics writer;
        FillBook(writer);
        writer.SaveBook(BookPath().c_str(), nullptr);
    }
    for (auto _ : state) {
        CFaxDialPhysics store;
        store.SetBookPassword();
        if (store.OpenBook(BookPath().c_str()) != CFaxDialPhysics::BOOK_SUCCESS ||
            store.SaveBook(BookPath().c_str(), nullptr) != CFaxDialPhysics::BOOK_SUCCESS)
            state.SkipWithError("open or save failed");
    }
    std::filesystem::remove(BookPath());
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
BENCHMARK(BM_OpenAndSaveBook)->Unit(benchmark::kMillisecond);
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
