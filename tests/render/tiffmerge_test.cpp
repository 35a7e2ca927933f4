/*
 * Tests merging TIFF pages into one Group 3 file, and waiting for inputs that another writer has
 * not finished. A shared fixture writes two multi-page inputs into a scratch folder. Tests pass
 * input paths followed by the output path to the merge, then check its return code and decode the
 * result with libtiff, in one test beside tiffcp's output. Failure cases compare the output's
 * bytes with a copy read beforehand. For the waiting tests, a helper leaves a file half written
 * and completes it on a thread or on destruction, so it must be joined or destroyed before its
 * file is removed.
 */
#include "print/render/tiffmerge.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/workstop.h"
#include "print/render/faxrenderhelper.h"
#include "tests/common/pagetools.h"
#include "tests/support/skipwithout.h"

namespace fs = std::filesystem;
using pagetools::FixturePage;

namespace {

// A page as libtiff decodes it.
struct Decoded {
    uint32_t width = 0, height = 0, compression = 0, group3 = 0;
    std::vector<uint8_t> rows;
};

// Returns one entry per directory in file order, or an empty vector when the file cannot be
// opened, so a missing output shows up as a wrong page count in the callers.
std::vector<Decoded> decode(const std::string& path) {
    std::vector<Decoded> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return pages;
    do {
        Decoded d;
        // libtiff stores this tag through a 16-bit pointer, so it is read into a local of that
        // size and widened afterwards.
        uint16_t compression = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        d.compression = compression;
        // The field exists only for Group 3 pages; for other codings the call fails and the value
        // stays 0.
        TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &d.group3);
        // Rows are packed bits: a page 1728 pixels wide at 1 bit takes 216 bytes a row, so 400
        // rows need 86400 bytes.
        const tmsize_t row = TIFFScanlineSize(tif);
        d.rows.resize(static_cast<size_t>(row) * d.height);
        for (uint32_t y = 0; y < d.height; ++y)
            TIFFReadScanline(tif, d.rows.data() + static_cast<size_t>(row) * y, y, 0);
        pages.push_back(std::move(d));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

// The page sizes double as identity marks: height 300 is the second page of a.tif, and widths 2048
// and 2432 are the two pages of b.tif. Changing them breaks tests that recognise pages by size.
class TiffMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_);
        // Three pages in three codings, then two more of other widths and codings.
        pagetools::writeTiff(path("a.tif"), {FixturePage(1728, 400, 204, 196, 1, 3),
                                             FixturePage(1728, 300, 204, 98, 1, 4),
                                             FixturePage(1216, 200, 204, 196, 1, 1)});
        pagetools::writeTiff(path("b.tif"), {FixturePage(2048, 100, 204, 196, 1, 5),
                                             FixturePage(2432, 150, 204, 196, 1, 4)});
    }
    // Runs after each test, so an out.tif does not carry over; tests that need an earlier output
    // make their own.
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_ = fs::current_path() / "tiffmerge";
};

// Ours and tiffcp -c g3:2d:fill, given the same arguments, give the same pages.
TEST_F(TiffMergeTest, SamePagesAsTiffcp) {
    SKIP_WITHOUT_PEER(pagetools::run({"which", "tiffcp"}) == 0 ? "" : "tiffcp is missing");
    struct Row {
        const char* name;
        std::vector<std::string> inputs;
        size_t pages;
    };
    // The numbers after a comma are directories counted from 0: ",0,2" takes the first and third
    // pages of a.tif, which with both pages of b.tif makes 4.
    const Row rows[] = {
        {"three_then_two", {path("a.tif"), path("b.tif")}, 5},
        {"second_directory_only", {path("a.tif") + ",1"}, 1},
        {"listed_directories", {path("a.tif") + ",0,2", path("b.tif")}, 4},
        {"one_file_whole", {path("b.tif")}, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> args = r.inputs;
        args.push_back(path("ours.tif"));
        ASSERT_EQ(fax::render::mergeTiffFiles(args, 0), fax::render::kMergeOk);
        std::vector<std::string> tiffcp = {"tiffcp", "-c", "g3:2d:fill"};
        tiffcp.insert(tiffcp.end(), r.inputs.begin(), r.inputs.end());
        tiffcp.push_back(path("theirs.tif"));
        // Removed so that pages from the previous row cannot be taken for this run's result.
        fs::remove(path("theirs.tif"));
        ASSERT_EQ(pagetools::run(tiffcp), 0);

        const auto ours = decode(path("ours.tif"));
        const auto theirs = decode(path("theirs.tif"));
        ASSERT_EQ(ours.size(), r.pages);
        ASSERT_EQ(theirs.size(), r.pages);
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i));
            EXPECT_EQ(ours[i].width, theirs[i].width);
            EXPECT_EQ(ours[i].height, theirs[i].height);
            EXPECT_EQ(ours[i].compression, 3u);
            // Comparing the whole value also rules out extra option bits: 1 for two-dimensional
            // coding plus 4 for fill bits gives 5.
            EXPECT_EQ(ours[i].group3,
                      static_cast<uint32_t>(GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS));
            EXPECT_TRUE(ours[i].rows == theirs[i].rows) << "decoded pixels differ";
        }
        const auto dumped = pagetools::tiffdump(path("ours.tif"));
        ASSERT_EQ(dumped.size(), r.pages);
        const auto dumpedTheirs = pagetools::tiffdump(path("theirs.tif"));
        for (size_t i = 0; i < dumped.size(); ++i) {
            EXPECT_EQ(dumped[i].compression, 3);
            EXPECT_EQ(dumped[i].photometric, 0) << "pages are min-is-white";
            EXPECT_DOUBLE_EQ(dumped[i].xres, 204);
            // Compared with tiffcp's value because it varies by page: the second page of a.tif has
            // 98, the others 196.
            EXPECT_DOUBLE_EQ(dumped[i].yres, dumpedTheirs[i].yres);
            EXPECT_EQ(dumped[i].fillOrder, dumpedTheirs[i].fillOrder);
        }
    }
}

TEST_F(TiffMergeTest, FailuresLeaveTheEarlierOutputAlone) {
    pagetools::writeTiff(path("grey.tif"), {FixturePage(300, 200, 100, 100, 8, 1)});
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int code;
    };
    // 4294967296 is 2^32, so cut to 32 bits it would become directory 0, which exists, and the row
    // would wrongly succeed. The grey row fails only after the pages of a.tif have been accepted,
    // which exercises a failure part-way through the output.
    const Row rows[] = {
        {"missing_input",
         {path("a.tif"), path("nope.tif"), path("out.tif")},
         fax::render::kMergeCannotOpen},
        {"first_listed_directory_missing",
         {path("a.tif") + ",7", path("out.tif")},
         fax::render::kMergeCannotOpen},
        {"first_listed_directory_beyond_any_file",
         {path("a.tif") + ",4294967296", path("out.tif")},
         fax::render::kMergeCannotOpen},
        {"malformed_list", {path("a.tif") + ",x", path("out.tif")}, fax::render::kMergeCannotOpen},
        {"sign_in_list", {path("a.tif") + ",0,-1", path("out.tif")}, fax::render::kMergeCannotOpen},
        {"empty_list_item",
         {path("a.tif") + ",0,,1", path("out.tif")},
         fax::render::kMergeCannotOpen},
        {"not_a_tiff", {path("text.tif"), path("out.tif")}, fax::render::kMergeCannotOpen},
        {"grey_page_cannot_be_group3",
         {path("a.tif"), path("grey.tif"), path("out.tif")},
         fax::render::kMergeCopyFailed},
        {"output_folder_missing",
         {path("a.tif"), path("no/dir/out.tif")},
         fax::render::kMergeCannotCreate},
        {"no_output", {path("a.tif")}, fax::render::kMergeCannotOpen},
    };
    pagetools::writeFile(path("text.tif"), "plain words, not an image");
    pagetools::writeTiff(path("out.tif"), {{}});
    // Every row must leave these exact bytes, so one copy taken before the loop serves them all.
    const std::string earlier = pagetools::readFile(path("out.tif"));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(fax::render::mergeTiffFiles(r.args, 0), r.code);
        EXPECT_EQ(pagetools::readFile(path("out.tif")), earlier);
    }
    // The trailing dot in the pattern keeps out.tif itself from matching; only names that extend
    // it count as leftovers.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find("out.tif."), std::string::npos)
            << "temporary file left: " << entry.path();
}

// A listed directory the file lacks, however large its number, ends that input only.
TEST_F(TiffMergeTest, ListedDirectoryMissingLaterEndsOnlyThatInput) {
    // Each list starts with directory 1, which exists, then names one that does not, then 0. The 0
    // must not be copied, so the result is 1 page from a.tif plus 2 from b.tif. The numbers go
    // past 16 bits, to the 32-bit maximum and past 64 bits. A missing directory in first place
    // fails the merge instead, as the failure table above shows.
    const char* const lists[] = {",1,9,0", ",1,70000,0", ",1,4294967295,0",
                                 ",1,123456789012345678901234567890,0"};
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        ASSERT_EQ(
            fax::render::mergeTiffFiles({path("a.tif") + list, path("b.tif"), path("out.tif")}, 0),
            fax::render::kMergeOk);
        const auto pages = decode(path("out.tif"));
        ASSERT_EQ(pages.size(), 3u);
        // The width would not tell the first two pages of a.tif apart, as both are 1728; the
        // height does.
        EXPECT_EQ(pages[0].height, 300u);
        EXPECT_EQ(pages[1].width, 2048u);
        EXPECT_EQ(pages[2].width, 2432u);
    }
}

// Paths longer than the 259 characters that fixed buffers would hold.
TEST_F(TiffMergeTest, LongPathsAreHeld) {
    // The length is spread over several folders because file systems commonly limit a single name
    // to 255 bytes. The output path comes to 349 characters beyond the scratch folder's own.
    const fs::path deep = dir_ / std::string(120, 'a') / std::string(120, 'b') / "c";
    fs::create_directories(deep);
    const std::string input = (deep / "in, with a comma.tif").string();
    fs::copy_file(path("a.tif"), input);
    const std::string output = (deep / std::string(100, 'o')).string() + ".tif";
    ASSERT_GT(output.size(), 300u);
    ASSERT_EQ(fax::render::mergeTiffFiles({path("b.tif"), path("a.tif") + ",2", output}, 0),
              fax::render::kMergeOk);
    EXPECT_EQ(decode(output).size(), 3u);
    // The first comma starts the directory list: this names the file "in" with a bad list.
    EXPECT_EQ(fax::render::mergeTiffFiles({input, output}, 0), fax::render::kMergeCannotOpen);
}

TEST_F(TiffMergeTest, MergeTiffJoinsTheInputsAndKeepsAnEarlierOutputOnFailure) {
    EXPECT_EQ(FaxRenderHelper::MergeTiff({path("a.tif"), path("b.tif")}, path("out.tif")), 1);
    EXPECT_EQ(decode(path("out.tif")).size(), 5u);
    // The count of 5 after this failed call can only come from the successful merge before it.
    EXPECT_EQ(FaxRenderHelper::MergeTiff({path("a.tif"), path("gone.tif")}, path("out.tif")), 0);
    EXPECT_EQ(decode(path("out.tif")).size(), 5u);
}

// Writes a page file the way a slow writer does: the first part, then (when told) the rest,
// holding the file open for writing throughout unless `reopen` closes it between the parts.
class SlowWriter {
public:
    SlowWriter(const std::string& from, const std::string& to, bool reopen)
        : bytes_(pagetools::readFile(from)), to_(to), reopen_(reopen) {
        fs::remove(to_);
        fd_ = ::open(to_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // finish() computes the same half again as its starting offset, so the two parts meet
        // without a gap or overlap, also for an odd size.
        const size_t half = bytes_.size() / 2;
        EXPECT_EQ(::write(fd_, bytes_.data(), half), static_cast<ssize_t>(half));
        if (reopen_)
            ::close(fd_);
    }
    // A writer never told to finish still completes and closes its file here. The join comes first
    // because destroying a joinable std::thread ends the program.
    ~SlowWriter() {
        join();
        finish();
    }
    // The rest of the file, in small parts a few milliseconds apart.
    void finishSoon() {
        // The 100 ms pause lets the caller begin waiting while the file is still half written.
        // Call this once per writer, since assigning over a joinable thread ends the program.
        thread_ = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finish();
        });
    }
    void finish() {
        // Held for the whole write, so a second caller returns only once the file is complete, and
        // then does nothing.
        std::lock_guard lock(mutex_);
        if (done_)
            return;
        done_ = true;
        // Appending continues after the first half; truncating here would lose it.
        if (reopen_)
            fd_ = ::open(to_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (size_t at = bytes_.size() / 2; at < bytes_.size(); at += 64) {
            const size_t n = std::min<size_t>(64, bytes_.size() - at);
            EXPECT_EQ(::write(fd_, bytes_.data() + at, n), static_cast<ssize_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(fd_);
    }
    void join() {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::string bytes_, to_;
    bool reopen_;
    int fd_ = -1;
    std::mutex mutex_;
    bool done_ = false;
    std::thread thread_;
};

// An input still being written is waited for, not read half-way: while its writer holds it open,
// or (where the system is not asked) while its size and time change. One never finished fails
// the merge after the wait's limit as an input that cannot be opened.
TEST_F(TiffMergeTest, InputsStillBeingWrittenAreWaitedFor) {
    using std::chrono::milliseconds;
    // Written files, asked or settled, and a path that is not there (the merge reports it).
    EXPECT_TRUE(fax::render::waitUntilWritten(path("a.tif"), milliseconds(0), milliseconds(0)));
    EXPECT_TRUE(
        fax::render::waitUntilWritten(path("a.tif"), milliseconds(20000), milliseconds(50), false));
    EXPECT_TRUE(fax::render::waitUntilWritten(path("none.tif"), milliseconds(0), milliseconds(0)));
    struct Row {
        const char* name;
        bool askWriters;
        bool finishes;
    };
    const Row rows[] = {
        {"writer_closes_the_file", true, true},
        {"size_settles", false, true},
        {"writer_never_closes", true, false},
        {"size_never_settles", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string growing = path("growing.tif");
        {
            // When writers are asked about, the file must stay open for writing; otherwise it is
            // closed between the parts, so only its size and time give the writer away.
            SlowWriter writer(path("b.tif"), growing, !r.askWriters);
            const auto limit = std::chrono::milliseconds(r.finishes ? 20000 : 400);
            // The 1000 ms must exceed the writer's 100 ms pause, or the half-written file would
            // pass as settled.
            const auto settle = std::chrono::milliseconds(r.askWriters ? 0 : 1000);
            if (r.finishes) {
                writer.finishSoon();
                EXPECT_TRUE(fax::render::waitUntilWritten(growing, limit, settle, r.askWriters));
                // Read before joining the writer, so a wait that returned too early shows as
                // missing bytes.
                EXPECT_EQ(pagetools::readFile(growing), pagetools::readFile(path("b.tif")));
            } else if (r.askWriters) {
                const auto start = std::chrono::steady_clock::now();
                EXPECT_FALSE(fax::render::waitUntilWritten(growing, limit, settle, true));
                EXPECT_GE(std::chrono::steady_clock::now() - start, limit);
            } else {
                // A writer that keeps adding to the file after each check.
                std::atomic<bool> stop{false};
                // Each pass opens, appends one byte and closes, so the size keeps changing. The
                // settle time of 5000 ms passed below is longer than the 400 ms limit, so even a
                // stalled thread cannot let the file settle in time.
                std::thread touch([&] {
                    for (int i = 0; !stop; ++i) {
                        std::ofstream(growing, std::ios::app) << char(i);
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                });
                EXPECT_FALSE(fax::render::waitUntilWritten(growing, limit,
                                                           std::chrono::milliseconds(5000), false));
                // The checks above are EXPECT, not ASSERT, so this point is reached and the thread
                // is joined before the locals it refers to go away.
                stop = true;
                touch.join();
            }
            writer.join();
        }
        // Comes after the inner block because the writer's destructor may still have to reopen the
        // file, and it does so without creating it.
        fs::remove(growing);
    }
}

// Work asked to stop ends the wait for a writer that never finishes, so that whoever stops a
// merge beside the user interface and joins it does not sit out the wait's limit.
TEST_F(TiffMergeTest, AStoppedMergeEndsItsWait) {
    SlowWriter writer(path("b.tif"), path("late.tif"), false);
    std::stop_source stop;
    // Starts as success so that the check for failure passes only if the merge really stored its
    // result.
    std::atomic<int> result{fax::render::kMergeOk};
    std::thread merge([&] {
        // The scope is opened on the thread that runs the merge. A stop requested before this line
        // still counts, since a stop token stays stopped.
        fax::workstop::Scope scope(stop.get_token());
        result =
            fax::render::mergeTiffFiles({path("a.tif"), path("late.tif"), path("out.tif")}, 600000);
    });
    const auto start = std::chrono::steady_clock::now();
    stop.request_stop();
    merge.join();
    // The merge is given 600000 ms, ten minutes, so finishing within 30 seconds shows that the
    // stop ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(result, fax::render::kMergeCannotOpen);
    EXPECT_FALSE(fs::exists(path("out.tif")));
}

// Through the merge: complete inputs go at once, a page file finished while the merge waits is
// joined whole, one never finished makes the merge fail and leaves the earlier output.
TEST_F(TiffMergeTest, MergeWaitsForPageFilesBeingWritten) {
    pagetools::writeTiff(path("out.tif"), {{}});
    const std::string earlier = pagetools::readFile(path("out.tif"));
    {
        SlowWriter writer(path("b.tif"), path("late.tif"), false);
        EXPECT_EQ(
            fax::render::mergeTiffFiles({path("a.tif"), path("late.tif"), path("out.tif")}, 300),
            fax::render::kMergeCannotOpen);
        EXPECT_EQ(pagetools::readFile(path("out.tif")), earlier);
        // The same writer has held the file open through the failed merge; only now does it go on,
        // so the second call differs in the file's state and its longer limit.
        writer.finishSoon();
        ASSERT_EQ(
            fax::render::mergeTiffFiles({path("a.tif"), path("late.tif"), path("out.tif")}, 20000),
            fax::render::kMergeOk);
        writer.join();
    }
    const auto pages = decode(path("out.tif"));
    ASSERT_EQ(pages.size(), 5u);
    // Indexes 3 and 4 follow the three pages of a.tif. The last page's full height of 150 shows
    // that the late file was not cut short.
    EXPECT_EQ(pages[3].width, 2048u);
    EXPECT_EQ(pages[4].width, 2432u);
    EXPECT_EQ(pages[4].height, 150u);
}

}  // namespace
