/*
 * Writes text onto pages of generated TIFF faxes and checks the outcome by counting black pixels
 * in chosen areas, so neither the exact glyph shapes nor the font version matter. Each test builds
 * its fax in a directory of its own, calls WriteTextToTIF, and then looks at the ink, the page
 * tags or the raw bytes. Page numbers passed to the call start at 1, with 0 for all pages and
 * negative numbers counted from the end, whereas the helpers that inspect a page count from 0. On
 * failure the call must return 0, store an error and leave the file byte for byte as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "pagetools.h"

namespace fs = std::filesystem;
using pagetools::FixturePage;

namespace {

class WriteTextTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    // Removing the directory after every test matters to the last test, which counts the files in
    // it.
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Pages 1728 x 600 with a bar across rows 0-59; text is looked for below the bar.
    std::string threePages() const {
        const std::string f = path("three.tif");
        // The numbers are width, height and the horizontal and vertical resolution; the tests read
        // them back from the tags after writing.
        FixturePage p{1728, 600, 204, 196};
        p.description = "sender id";
        p.dateTime = "2024:03:05 09:07:30";
        pagetools::writeTiff(f, {p, p, p});
        return f;
    }
    // Starts at row 60 because the bar above it is black before any text is drawn and would hide a
    // missing text.
    static long inkBelowBar(const std::string& f, int page) {
        return pagetools::countInk(f, page, 0, 60, 1728, 600);
    }

    fs::path dir_ = fs::current_path() / "text";
};

TEST_F(WriteTextTest, ChineseTextLandsOnTheChosenPagesAndTheFormatIsKept) {
    struct Case {
        const char* name;
        // With three pages, -1 is page 3 and -3 is page 1.
        int page;
        bool ink[3];
    };
    const Case cases[] = {
        {"every_page", 0, {true, true, true}},
        {"second_page", 2, {false, true, false}},
        {"last_page", -1, {false, false, true}},
        {"first_from_end", -3, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file for each case, so text from the case before can't be counted again.
        const std::string f = threePages();
        ASSERT_EQ(FaxFileHelper::WriteTextToTIF(f, c.page, 100, 200, "传真 Fax 测试", "SimSun", 40),
                  1)
            << FaxErrorHelper::getErrorMessage();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(inkBelowBar(f, i) > 0, c.ink[i]) << "page " << i;
        // Text top at y = 200, baseline at y + size: ink stays between.
        EXPECT_EQ(
            pagetools::countInk(f, c.page > 0 ? c.page - 1 : (3 + c.page) % 3, 0, 60, 1728, 190),
            0);
        const auto pages = pagetools::tiffdump(f);
        ASSERT_EQ(pages.size(), 3u);
        for (const auto& p : pages) {
            EXPECT_EQ(p.width, 1728);
            // Value 3 is CCITT Group 3 in TIFF; the page must be encoded again in the format it
            // came in.
            EXPECT_EQ(p.compression, 3);
            EXPECT_EQ(p.fillOrder, 1);
            EXPECT_EQ(p.xres, 204);
            EXPECT_EQ(p.yres, 196);
        }
        const std::string info = pagetools::tiffinfo(f);
        // Rewriting a page must carry its descriptive tags along, not just its pixels.
        EXPECT_NE(info.find("sender id"), std::string::npos);
        EXPECT_NE(info.find("2024:03:05 09:07:30"), std::string::npos);
    }
}

TEST_F(WriteTextTest, CjkGlyphsAreDrawnNotPlaceholders) {
    // Two different characters give two different pictures only when the font has them.
    long ink[2];
    const char* texts[2] = {"传", "真"};
    for (int i = 0; i < 2; ++i) {
        const std::string f = path("glyph.tif");
        pagetools::writeTiff(f, {{1728, 600, 204, 196}});
        ASSERT_EQ(FaxFileHelper::WriteTextToTIF(f, 1, 100, 100, texts[i], "", 64), 1);
        ink[i] = inkBelowBar(f, 0);
        // A blank drawing or a few stray pixels could pass the comparison below, so each picture
        // must hold a fair amount of ink first.
        EXPECT_GT(ink[i], 200);
    }
    EXPECT_NE(ink[0], ink[1]);
}

TEST_F(WriteTextTest, CoordinatesBelowOneCountFromTheFarEdges) {
    const std::string f = path("edge.tif");
    pagetools::writeTiff(f, {{1728, 600, 204, 196}});
    // Counted from the far edges, -400 is column 1728 - 400 = 1328 and -100 is row 600 - 100 =
    // 500. The checks want ink right of and below that point and none to the left or above, with
    // ten rows of tolerance.
    ASSERT_EQ(FaxFileHelper::WriteTextToTIF(f, 1, -400, -100, "ABC", "DejaVu Sans", 40), 1);
    EXPECT_GT(pagetools::countInk(f, 0, 1728 - 400, 500, 1728, 600), 100);
    EXPECT_EQ(pagetools::countInk(f, 0, 0, 60, 1728 - 400, 600), 0);
    EXPECT_EQ(pagetools::countInk(f, 0, 0, 60, 1728, 490), 0);
}

TEST_F(WriteTextTest, EveryPageOfALongFaxIsWrittenBack) {
    const std::string f = path("long.tif");
    pagetools::writeTiff(f, std::vector<FixturePage>(105, FixturePage{1728, 100, 204, 98}));
    ASSERT_EQ(FaxFileHelper::WriteTextToTIF(f, -1, 10, 20, "end", "", 30), 1);
    // Only the last page, index 104, gets text, but the 104 pages before it have to be in the new
    // file as well.
    EXPECT_EQ(pagetools::tiffdump(f).size(), 105u);
    EXPECT_GT(pagetools::countInk(f, 104, 0, 20, 1728, 100), 0);
}

TEST_F(WriteTextTest, FailuresLeaveTheFileAsItWas) {
    const std::string good = threePages();
    const std::string bytes = pagetools::readFile(good);
    const std::string damaged = path("damaged.tif");
    // Cuts the fax in half, so it begins as a TIFF but can't be read to the end.
    pagetools::writeFile(damaged, bytes.substr(0, bytes.size() / 2));
    const std::string damagedBytes = pagetools::readFile(damaged);
    const std::string text = path("text.txt");
    pagetools::writeFile(text, "hello");

    struct Case {
        const char* name;
        std::string file;
        int page;
        int size;
    };
    // With three pages, 4 and -4 are the first numbers out of range on either side.
    const Case cases[] = {
        {"page_past_the_end", good, 4, 20}, {"page_before_the_start", good, -4, 20},
        {"zero_size", good, 1, 0},          {"damaged_tiff", damaged, 0, 20},
        {"not_a_tiff", text, 0, 20},        {"missing", path("missing.tif"), 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = pagetools::readFile(c.file);
        // Clears the store so that the error found below must come from this call and not from the
        // case before.
        FaxErrorHelper::setException(0, "", "");
        EXPECT_EQ(FaxFileHelper::WriteTextToTIF(c.file, c.page, 10, 100, "x", "", c.size), 0);
        EXPECT_NE(FaxErrorHelper::getErrNum(), 0);
        EXPECT_NE(FaxErrorHelper::getErrorMessage(), "");
        EXPECT_EQ(pagetools::readFile(c.file), before);
    }
    // No temporary file is left beside them.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_))
        files += e.is_regular_file();
    // The three are the good fax, its damaged half and the text file; the missing one must not
    // have been created by the attempt.
    EXPECT_EQ(files, 3u);
}

}  // namespace
