// The store's crash run, long: a writer of store records cut at every write of a run of
// operations (and at half of each write), then the same run on disks that fill up. Prints what
// was found; run by hand:
//   FaxStoreCrashRun [OPERATIONS [SEED [DIR]]]
// Exits 1 when any cut lost the file or a committed record.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/vault/storecrash.h"

int main(int argc, char** argv) {
    const std::size_t operations = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 40;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1;
    const std::string dir = argc > 3 ? argv[3]
                                     : (std::filesystem::temp_directory_path() /
                                        ("storecrash-" + std::to_string(::getpid())))
                                           .string();
    std::filesystem::create_directories(dir);
    constexpr std::size_t kStart = 8;
    const auto run = faxtest::store::makeRun(operations, seed, kStart);
    const faxtest::store::CrashCounts crash = faxtest::store::crashRun(dir, run, kStart);
    std::printf(
        "cut points tried: %ld\nfile unopenable: %ld\ncommitted records lost: %ld\n"
        "record in flight torn: %ld\n",
        crash.points, crash.unopenable, crash.lostCommitted, crash.tornInFlight);
    for (std::size_t i = 0; i < crash.failures.size() && i < 20; ++i)
        std::printf("  %s\n", crash.failures[i].c_str());
    long bad = crash.unopenable + crash.lostCommitted + crash.tornInFlight;
    for (const std::uint64_t room : {0u, 5000u, 20000u, 60000u, 150000u, 400000u}) {
        const faxtest::store::FullDiskCounts full =
            faxtest::store::fullDiskRun(dir, run, kStart, room);
        std::printf(
            "full disk, room %llu bytes: %ld operations, %ld failed; file unopenable %ld, "
            "wrong on disk %ld, wrong in memory %ld, wrong at the end %ld\n",
            static_cast<unsigned long long>(room), full.operations, full.failed, full.unopenable,
            full.wrongOnDisk, full.wrongInMemory, full.wrongAtEnd);
        for (std::size_t i = 0; i < full.failures.size() && i < 5; ++i)
            std::printf("  %s\n", full.failures[i].c_str());
        bad += full.unopenable + full.wrongOnDisk + full.wrongInMemory + full.wrongAtEnd;
    }
    std::filesystem::remove_all(dir);
    return bad == 0 ? 0 : 1;
}
