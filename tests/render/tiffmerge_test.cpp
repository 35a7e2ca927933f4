#include "print/render/tiffmerge.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <chrono>
#include <filesystem>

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

std::vector<Decoded> decode(const std::string& path) {
    std::vector<Decoded> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return pages;
    do {
        Decoded d;
        uint16_t compression = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        d.compression = compression;
        TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &d.group3);
        const tmsize_t row = TIFFScanlineSize(tif);
        d.rows.resize(static_cast<size_t>(row) * d.height);
        for (uint32_t y = 0; y < d.height; ++y)
            TIFFReadScanline(tif, d.rows.data() + static_cast<size_t>(row) * y, y, 0);
        pages.push_back(std::move(d));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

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
    const std::string earlier = pagetools::readFile(path("out.tif"));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(fax::render::mergeTiffFiles(r.args, 0), r.code);
        EXPECT_EQ(pagetools::readFile(path("out.tif")), earlier);
    }
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find("out.tif."), std::string::npos)
            << "temporary file left: " << entry.path();
}

// A listed directory the file lacks, however large its number, ends that input only.
TEST_F(TiffMergeTest, ListedDirectoryMissingLaterEndsOnlyThatInput) {
    const char* const lists[] = {",1,9,0", ",1,70000,0", ",1,4294967295,0",
                                 ",1,123456789012345678901234567890,0"};
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        ASSERT_EQ(
            fax::render::mergeTiffFiles({path("a.tif") + list, path("b.tif"), path("out.tif")}, 0),
            fax::render::kMergeOk);
        const auto pages = decode(path("out.tif"));
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_EQ(pages[0].height, 300u);
        EXPECT_EQ(pages[1].width, 2048u);
        EXPECT_EQ(pages[2].width, 2432u);
    }
}

// Paths longer than the 259 characters that fixed buffers would hold.
TEST_F(TiffMergeTest, LongPathsAreHeld) {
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

TEST_F(TiffMergeTest, MergeTiffPausesBeforeEachInput) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FaxRenderHelper::MergeTiff({path("a.tif"), path("b.tif")}, path("out.tif")), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_EQ(decode(path("out.tif")).size(), 5u);
    EXPECT_EQ(FaxRenderHelper::MergeTiff({path("a.tif"), path("gone.tif")}, path("out.tif")), 0);
    EXPECT_EQ(decode(path("out.tif")).size(), 5u);
}

}  // namespace
