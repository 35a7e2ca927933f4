// The local store with 10,000 records of 20 KB in one store file: writing them (beside writing
// the same bytes to a plain file, ratio at most 2), listing them (beside olefile listing the
// same file, speedup at least 10), reading them back and deleting half.
//   FaxVaultBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "vault/storageaccess.h"
#include "vault/storagefileproperty.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 10000;
constexpr std::size_t kRecordSize = 20 * 1024;

const fs::path& workDir() {
    static const fs::path dir = [] {
        char tmpl[] = "/tmp/faxvault-bench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        return fs::path(made ? made : "/tmp");
    }();
    return dir;
}

std::string documentFile() {
    const fs::path path = workDir() / "document.tif";
    if (!fs::exists(path)) {
        std::string bytes(kRecordSize, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 31 + 7);
        std::ofstream(path, std::ios::binary) << bytes;
    }
    return path.string();
}

// Writes the records into a new store file; false when a write fails.
bool writeStore(const std::string& file) {
    auto store = CStorageAccess::createFile(file);
    if (!store)
        return false;
    auto inbox = store->createFolder("inbox");
    if (!inbox)
        return false;
    const std::string doc = documentFile();
    for (int i = 0; i < kRecords; ++i) {
        CStorageFileProperty p;
        p.setName("fax" + std::to_string(i));
        p.setMask(0x10005);
        p.setLine("fax" + std::to_string(i) + "\t2024.06.01 10:00:00\t1\t20480");
        p.setFilePath(doc);
        if (!inbox->addRecord(&p))
            return false;
    }
    return true;
}

// The store every reading benchmark uses, written once.
const std::string& sharedStore() {
    static const std::string file = [] {
        const std::string path = (workDir() / "shared.fsd").string();
        writeStore(path);
        return path;
    }();
    return file;
}

// The same bytes as a store's records (each record's header and document) to one plain file,
// the document read from its file the same way; false when a call fails.
bool writePlainFile(const std::string& file) {
    const std::string doc = documentFile();
    const std::string header(4100, 'h');
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    bool ok = true;
    for (int i = 0; ok && i < kRecords; ++i) {
        ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
        std::FILE* in = std::fopen(doc.c_str(), "rb");
        if (!in) {
            ok = false;
            break;
        }
        char buffer[4096];
        std::size_t got = 0;
        while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            ok = std::fwrite(buffer, 1, got, out) == got;
        std::fclose(in);
    }
    return std::fclose(out) == 0 && ok;
}

bool listStore(const std::string& file) {
    auto store = CStorageAccess::openFile(file);
    auto inbox = store ? store->openFolder("inbox") : nullptr;
    std::vector<CStorageFileProperty*> records;
    const bool ok = inbox && inbox->listRecords(&records) && records.size() == kRecords;
    for (CStorageFileProperty* p : records)
        delete p;
    return ok;
}

// olefile (Debian's python3-olefile) opening the file and listing its streams; *listMs gets
// the time olefile itself took, without the interpreter's start-up. False when it fails.
bool listWithOlefile(const std::string& file, double* listMs) {
    std::string out;
    fax::platform::SpawnOptions options;
    options.wait = true;
    options.output = &out;
    const auto result = fax::platform::startProcess(
        {"/usr/bin/python3", "-c",
         "import olefile, sys, time\n"
         "t = time.perf_counter()\n"
         "n = len(olefile.OleFileIO(sys.argv[1]).listdir(streams=True))\n"
         "print(n, (time.perf_counter() - t) * 1000)",
         file},
        options);
    const std::string count = std::to_string(kRecords) + " ";
    if (!result.exited || result.exitCode != 0 || !out.starts_with(count))
        return false;
    *listMs = std::strtod(out.c_str() + count.size(), nullptr);
    return true;
}

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Writing the records beside writing the same bytes to a plain file, in turn within each
// iteration so that load on the machine hits both alike (the clock stands while the other's
// file is removed and the disk is synced). ratio = store / plain file.
void BM_WriteBesidePlainFile(benchmark::State& state) {
    const std::string store = (workDir() / "written.fsd").string();
    const std::string plain = (workDir() / "plain.bin").string();
    documentFile();
    double plainMs = 0, storeMs = 0;
    // Each write starts on a new file with nothing of the other's left to write back.
    auto fresh = [](const std::string& file) {
        std::error_code ec;
        fs::remove(file, ec);
        ::sync();
    };
    for (auto _ : state) {
        fresh(plain);
        auto t = Clock::now();
        if (!writePlainFile(plain))
            state.SkipWithError("the plain file could not be written");
        plainMs += msSince(t);
        fresh(store);
        t = Clock::now();
        if (!writeStore(store))
            state.SkipWithError("a record could not be written");
        storeMs += msSince(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plainMs / n;
    state.counters["store_ms"] = storeMs / n;
    state.counters["ratio"] = plainMs > 0 ? storeMs / plainMs : 0;
    state.SetBytesProcessed(state.iterations() * kRecords * (4100 + kRecordSize));
}

// Listing the records (every header read) beside olefile listing the same file's streams.
// speedup = olefile / store; olefile's time is taken within its process (speedup) and with
// the interpreter's start-up (speedup_with_startup).
void BM_ListBesideOlefile(benchmark::State& state) {
    const std::string& file = sharedStore();
    double peerMs = 0, peerListMs = 0, oursMs = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        double listMs = 0;
        if (!listWithOlefile(file, &listMs))
            state.SkipWithError("olefile could not list the store (python3-olefile missing?)");
        peerMs += msSince(t);
        peerListMs += listMs;
        t = Clock::now();
        if (!listStore(file))
            state.SkipWithError("listing failed");
        oursMs += msSince(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["olefile_ms"] = peerListMs / n;
    state.counters["olefile_with_startup_ms"] = peerMs / n;
    state.counters["store_ms"] = oursMs / n;
    state.counters["speedup"] = oursMs > 0 ? peerListMs / oursMs : 0;
    state.counters["speedup_with_startup"] = oursMs > 0 ? peerMs / oursMs : 0;
}

void BM_ReadBack(benchmark::State& state) {
    const std::string& file = sharedStore();
    const std::string out = (workDir() / "exported").string();
    for (auto _ : state) {
        auto store = CStorageAccess::openFile(file);
        auto inbox = store ? store->openFolder("inbox") : nullptr;
        for (int i = 0; inbox && i < kRecords; ++i) {
            std::uint32_t mask = 0;
            if (!inbox->exportRecord(out, "fax" + std::to_string(i), &mask)) {
                state.SkipWithError("a record could not be read");
                break;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kRecords * kRecordSize);
}

void BM_DeleteHalf(benchmark::State& state) {
    const std::string copy = (workDir() / "deleting.fsd").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(sharedStore(), copy, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        auto store = CStorageAccess::openFile(copy);
        auto inbox = store ? store->openFolder("inbox") : nullptr;
        for (int i = 0; inbox && i < kRecords; i += 2)
            if (!inbox->destroyElement("fax" + std::to_string(i))) {
                state.SkipWithError("a record could not be deleted");
                break;
            }
    }
}

BENCHMARK(BM_WriteBesidePlainFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ListBesideOlefile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DeleteHalf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(workDir(), ec);
    return 0;
}
