// The local store with 10,000 records of 20 KB in one store file: writing them (beside writing
// the same bytes to a plain file), listing them (beside olefile listing the same file), reading
// them back and deleting half.
//   FaxVaultBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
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

void BM_WriteStore(benchmark::State& state) {
    const std::string file = (workDir() / "written.fsd").string();
    documentFile();
    for (auto _ : state) {
        if (!writeStore(file))
            state.SkipWithError("a record could not be written");
    }
    state.SetBytesProcessed(state.iterations() * kRecords * (4100 + kRecordSize));
}

// The same bytes (each record's header and document) to one plain file, read from the
// document file the same way.
void BM_WritePlainFile(benchmark::State& state) {
    const std::string file = (workDir() / "plain.bin").string();
    const std::string doc = documentFile();
    const std::string header(4100, 'h');
    for (auto _ : state) {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        for (int i = 0; i < kRecords; ++i) {
            std::fwrite(header.data(), 1, header.size(), out);
            std::FILE* in = std::fopen(doc.c_str(), "rb");
            char buffer[4096];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                std::fwrite(buffer, 1, got, out);
            std::fclose(in);
        }
        std::fclose(out);
    }
    state.SetBytesProcessed(state.iterations() * kRecords * (4100 + kRecordSize));
}

void BM_ListStore(benchmark::State& state) {
    const std::string& file = sharedStore();
    for (auto _ : state) {
        auto store = CStorageAccess::openFile(file);
        auto inbox = store ? store->openFolder("inbox") : nullptr;
        std::vector<CStorageFileProperty*> records;
        if (!inbox || !inbox->listRecords(&records) || records.size() != kRecords)
            state.SkipWithError("listing failed");
        for (CStorageFileProperty* p : records)
            delete p;
    }
}

// olefile (Debian's python3-olefile) listing the same file's streams.
void BM_ListOlefile(benchmark::State& state) {
    const std::string& file = sharedStore();
    for (auto _ : state) {
        std::string out;
        fax::platform::SpawnOptions options;
        options.wait = true;
        options.output = &out;
        const auto result = fax::platform::startProcess(
            {"/usr/bin/python3", "-c",
             "import olefile, sys\n"
             "print(len(olefile.OleFileIO(sys.argv[1]).listdir(streams=True)))",
             file},
            options);
        if (!result.exited || result.exitCode != 0 || out != std::to_string(kRecords) + "\n")
            state.SkipWithError("olefile could not list the store (python3-olefile missing?)");
    }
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

BENCHMARK(BM_WriteStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WritePlainFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ListStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ListOlefile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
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
