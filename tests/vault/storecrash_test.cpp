#include "tests/vault/storecrash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/platform/cfbtestutil.h"

namespace fs = std::filesystem;

namespace {

// Opens every file named in the list with olefile and reads all its streams; one line per file
// it refuses.
constexpr const char* kOlefileReadsAll = R"(
import sys, olefile
for name in open(sys.argv[1]).read().split():
    try:
        ole = olefile.OleFileIO(name)
        for path in ole.listdir():
            ole.openstream(path).read()
    except Exception as e:
        print(name, e)
)";

std::string dump(const std::vector<std::string>& failures) {
    std::string out;
    for (std::size_t i = 0; i < failures.size() && i < 12; ++i)
        out += failures[i] + "\n";
    return out;
}

// Cut at every write of a run of adds, replacements, updates and deletes, and at half of each
// write: the file opens, every record committed before the cut is as it was, the record in
// flight is as before or as after, and olefile reads every cut file.
TEST(StoreCrash, EveryCutKeepsTheCommittedRecords) {
    const std::string dir = fs::current_path().string();
    const std::string keep = dir + "/cuts";
    fs::create_directories(keep);
    const auto run = faxtest::store::makeRun(16, 7, 5);
    const faxtest::store::CrashCounts counts = faxtest::store::crashRun(dir, run, 5, keep);
    EXPECT_GT(counts.points, 100);
    EXPECT_EQ(counts.unopenable, 0) << dump(counts.failures);
    EXPECT_EQ(counts.lostCommitted, 0) << dump(counts.failures);
    EXPECT_EQ(counts.tornInFlight, 0) << dump(counts.failures);
    SKIP_WITHOUT_PEER(faxtest::cfb::whyNoOlefile());
    EXPECT_EQ(
        faxtest::cfb::runTool({faxtest::cfb::kPython, "-c", kOlefileReadsAll, keep + "/files"}),
        "");
}

// The same run on a disk that fills up: failed operations change nothing, on disk or in the
// writer's view, and the writer goes on.
TEST(StoreCrash, AFullDiskLosesNothing) {
    const std::string dir = fs::current_path().string();
    const auto run = faxtest::store::makeRun(40, 11, 5);
    for (const std::uint64_t room : {0u, 20000u, 60000u, 150000u}) {
        SCOPED_TRACE(room);
        const faxtest::store::FullDiskCounts counts =
            faxtest::store::fullDiskRun(dir, run, 5, room);
        EXPECT_EQ(counts.operations, 40);
        EXPECT_GT(counts.failed, 0);
        EXPECT_EQ(counts.unopenable, 0) << dump(counts.failures);
        EXPECT_EQ(counts.wrongOnDisk, 0) << dump(counts.failures);
        EXPECT_EQ(counts.wrongInMemory, 0) << dump(counts.failures);
        EXPECT_EQ(counts.wrongAtEnd, 0) << dump(counts.failures);
    }
}

}  // namespace
