#include "print/render/spooltotiff.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/faxraster/faxtiff.h"
#include "platform/paths.h"
#include "print/render/emfpagefile.h"
#include "print/render/faxpagelayout.h"
#include "print/render/faxpagewriter.h"
#include "tests/common/pagetools.h"
#include "tests/render/emfspool.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using emfspool::EmfPage;
using fax::render::FaxPageLayout;

namespace {

// Letter paper at 200 dots per inch: 1700 x 2200 device pixels.
constexpr int kLetterW = 21590, kLetterH = 27940;

// A box in canvas pixels, right and bottom exclusive.
struct Box {
    int x0, y0, x1, y1;
    long area() const { return static_cast<long>(x1 - x0) * (y1 - y0); }
};

class SpoolTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string writeSpool(const std::string& name, const std::string& bytes) const {
        pagetools::writeFile(path(name), bytes);
        return path(name);
    }

    fs::path dir_ = fs::current_path() / "spooltotiff";
};

// What tiffinfo and tiffdump must say of every page the conversion writes.
void expectFaxPages(const std::string& tiff, int pages, int yres) {
    const auto dumped = pagetools::tiffdump(tiff);
    ASSERT_EQ(static_cast<int>(dumped.size()), pages) << tiff;
    for (const auto& p : dumped) {
        EXPECT_EQ(p.compression, 3);
        EXPECT_EQ(p.fillOrder, 2);
        EXPECT_EQ(p.bitsPerSample, 1);
        EXPECT_DOUBLE_EQ(p.xres, 204);
        EXPECT_DOUBLE_EQ(p.yres, yres);
    }
    const std::string info = pagetools::tiffinfo(tiff);
    EXPECT_NE(info.find("Photometric Interpretation: min-is-white"), std::string::npos) << info;
    EXPECT_NE(info.find("FillOrder: lsb-to-msb"), std::string::npos);
    EXPECT_NE(info.find("Software: FaxDesk Tiff Printer..."), std::string::npos);
    EXPECT_NE(info.find("Subfile Type: multi-page document"), std::string::npos);
    // Every page carries its own index and the total, in order.
    std::vector<std::string> numbers, expected;
    for (size_t at = info.find("Page Number: "); at != std::string::npos;
         at = info.find("Page Number: ", at + 1))
        numbers.push_back(info.substr(at + 13, info.find('\n', at) - at - 13));
    for (int k = 0; k < pages; ++k)
        expected.push_back(std::to_string(k) + "-" + std::to_string(pages));
    EXPECT_EQ(numbers, expected) << info;
    EXPECT_EQ(info.find("Group 3 Options: 2-d"), std::string::npos);
}

// The box is solid ink and the page has no ink outside `outer`.
void expectInk(const std::string& tiff, int page, const Box& inner, const Box& outer) {
    EXPECT_EQ(pagetools::countInk(tiff, page, inner.x0, inner.y0, inner.x1, inner.y1),
              inner.area());
    EXPECT_EQ(pagetools::countInk(tiff, page, 0, 0, 100000, 100000),
              pagetools::countInk(tiff, page, outer.x0, outer.y0, outer.x1, outer.y1));
}

TEST(FaxPageLayoutTest, WidthClassLinesAndTurning) {
    // A page of w x h pixels at xres dpi, fine unless said, and the layout it should get.
    struct Row {
        const char* name;
        double w, h, xres = 200;
        bool fine = true, rotate = false;
        bool turned = false;
        int width, lines, yDpi = 196;
    };
    const Row rows[] = {
        {.name = "a4_8.27in", .w = 1654, .h = 2339, .width = 1728, .lines = 2291},
        {.name = "a3_11.69in", .w = 2338, .h = 3307, .width = 2432, .lines = 3225},
        {.name = "b4_10.12in", .w = 2024, .h = 2800, .width = 2048, .lines = 2656},
        {.name = "a5_7.15in", .w = 1430, .h = 2000, .width = 1216, .lines = 1594},
        {.name = "letter_m1700", .w = 1700, .h = 2200, .width = 1728, .lines = 2096},
        {.name = "standard_half_lines",
         .w = 1654,
         .h = 2339,
         .fine = false,
         .width = 1728,
         .lines = 1145,
         .yDpi = 98},
        {.name = "landscape_turned_measured_by_height",
         .w = 2339,
         .h = 1654,
         .turned = true,
         .width = 1728,
         .lines = 2291},
        {.name = "rotate_flag_turns_portrait",
         .w = 1654,
         .h = 2339,
         .rotate = true,
         .turned = true,
         .width = 2432,
         .lines = 1612},
        {.name = "rotate_flag_keeps_landscape",
         .w = 2339,
         .h = 1654,
         .rotate = true,
         .width = 2432,
         .lines = 1612},
        {.name = "square_is_portrait", .w = 1654, .h = 1654, .width = 1728, .lines = 1620},
        {.name = "class_bound_1410", .w = 1410, .h = 2000, .width = 1216, .lines = 1617},
        {.name = "class_bound_1450", .w = 1450, .h = 2000, .width = 1216, .lines = 1572},
        {.name = "outside_bounds_1409", .w = 1409, .h = 2000, .width = 1728, .lines = 2300},
        {.name = "class_bound_2004", .w = 2004, .h = 2800, .width = 2048, .lines = 2683},
        {.name = "class_bound_2359", .w = 2359, .h = 3307, .width = 2432, .lines = 3197},
        {.name = "class_bound_1634", .w = 1634, .h = 2339, .width = 1728, .lines = 2319},
        {.name = "class_bound_1674", .w = 1674, .h = 2339, .width = 1728, .lines = 2264},
        {.name = "class_bound_2319", .w = 2319, .h = 3307, .width = 2432, .lines = 3252},
        {.name = "outside_bounds_2318", .w = 2318, .h = 3307, .width = 1728, .lines = 2311},
        {.name = "outside_bounds_2360", .w = 2360, .h = 3307, .width = 1728, .lines = 2270},
        {.name = "class_bound_2044", .w = 2044, .h = 2800, .width = 2048, .lines = 2630},
        {.name = "outside_bounds_2003", .w = 2003, .h = 2800, .width = 1728, .lines = 2265},
        {.name = "outside_bounds_2045", .w = 2045, .h = 2800, .width = 1728, .lines = 2218},
        {.name = "outside_bounds_1451", .w = 1451, .h = 2000, .width = 1728, .lines = 2233},
        {.name = "printer_600dpi", .w = 4961, .h = 7016, .xres = 600, .width = 1728, .lines = 2291},
        {.name = "pdf_points", .w = 595.276, .h = 841.89, .xres = 72, .width = 1728, .lines = 2291},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FaxPageLayout l;
        ASSERT_TRUE(fax::render::faxPageLayout(r.w, r.h, r.xres, r.xres, r.fine, r.rotate, l));
        EXPECT_EQ(l.turned, r.turned);
        EXPECT_EQ(l.width, r.width);
        EXPECT_EQ(l.lines, r.lines);
        EXPECT_EQ(l.yDpi, r.yDpi);
        EXPECT_EQ(l.fineLines, r.fine ? r.lines : l.fineLines);
    }
    FaxPageLayout l;
    EXPECT_FALSE(fax::render::faxPageLayout(0, 2200, 200, 200, true, false, l));
    EXPECT_FALSE(fax::render::faxPageLayout(1700, 2200, 0, 200, true, false, l));
    EXPECT_FALSE(fax::render::faxPageLayout(1700, 1e9, 200, 200, true, false, l))
        << "a page hundreds of metres long is not drawn";
}

TEST_F(SpoolTest, PageStartsAreFoundOnceAcrossChunks) {
    const std::string page = EmfPage(kLetterW, kLetterH, 200).fillRect(10, 10, 20, 20).bytes();
    const size_t first = emfspool::pageOffset({page}, 0);
    // Page 2 placed so that the gap before it makes its start land at `at`.
    auto placed = [&](size_t at) {
        const size_t gap = at - (first + page.size() + 16 + 8);
        return emfspool::spoolFile({page, page, page}, {0, gap});
    };
    struct Row {
        const char* name;
        std::string spool;
        std::vector<int64_t> starts;
        int count;
    };
    const int64_t second = static_cast<int64_t>(first + page.size() + 16 + 8);
    const int64_t third = second + static_cast<int64_t>(page.size() + 16 + 8);
    const Row rows[] = {
        {"one_start_one_page", emfspool::spoolFile({page}), {int64_t(first)}, 1},
        {"three_starts_two_pages",
         emfspool::spoolFile({page, page, page}),
         {int64_t(first), second, third},
         2},
        // Read whole in the first chunk and again among the 50 bytes carried into the second.
        {"start_inside_carried_bytes",
         placed(204752),
         {int64_t(first), 204752, 204752 + int64_t(page.size() + 24)},
         2},
        // Its 44 bytes end past the first chunk: seen only in the second.
        {"start_spanning_chunk_end",
         placed(204780),
         {int64_t(first), 204780, 204780 + int64_t(page.size() + 24)},
         2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SPOOL_PAGE_TABLE table;
        ASSERT_TRUE(readSpoolPageTable(writeSpool("job.spl", r.spool), table));
        EXPECT_EQ(table.starts, r.starts);
        EXPECT_EQ(table.count, r.count);
    }
}

TEST_F(SpoolTest, PagesAreCutAtTheNextStartAndTheLastRunsToTheEnd) {
    const std::string a = EmfPage(kLetterW, kLetterH, 200).fillRect(10, 10, 20, 20).bytes();
    const std::string b = EmfPage(kLetterW, kLetterH, 200).fillRect(30, 30, 90, 90).bytes();
    const std::string spool = emfspool::spoolFile({a, b, a});
    const std::string spl = writeSpool("job.spl", spool);
    SPOOL_PAGE_TABLE table;
    ASSERT_TRUE(readSpoolPageTable(spl, table));
    ASSERT_EQ(table.count, 2);
    const std::string one = path("page1.emf"), two = path("page2.emf");
    ASSERT_TRUE(extractSpoolPage(spl, one, 1, table));
    ASSERT_TRUE(extractSpoolPage(spl, two, 2, table));
    EXPECT_EQ(table.path, two);
    EXPECT_EQ(pagetools::readFile(one),
              spool.substr(table.starts[0], table.starts[1] - table.starts[0]));
    EXPECT_EQ(pagetools::readFile(two), spool.substr(table.starts[1]));
    // A destination that holds more is replaced whole, with no temporary file left beside it.
    pagetools::writeFile(one, std::string(200000, 'x'));
    ASSERT_TRUE(extractSpoolPage(spl, one, 1, table));
    EXPECT_EQ(pagetools::readFile(one),
              spool.substr(table.starts[0], table.starts[1] - table.starts[0]));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
    EXPECT_FALSE(extractSpoolPage(spl, one, 3, table));
    EXPECT_FALSE(extractSpoolPage(spl, one, 0, table));
    EXPECT_FALSE(extractSpoolPage(spl, path("missing/dir/p.emf"), 1, table));
}

TEST_F(SpoolTest, TableHoldsAtMost4999Starts) {
    const std::string page = EmfPage(kLetterW, kLetterH, 200).bytes();
    SPOOL_PAGE_TABLE table;
    ASSERT_TRUE(readSpoolPageTable(
        writeSpool("big.spl", emfspool::spoolFile(std::vector<std::string>(5001, page))), table));
    EXPECT_EQ(table.starts.size(), 4999u);
    EXPECT_EQ(table.count, 4998);
}

// Letter pages with a box 1 to 3 inches from the left and 1 to 2 inches from the top, drawn
// at each resolution, turned or not.
TEST_F(SpoolTest, EmfPagesAreDrawnIntoFaxPages) {
    struct Row {
        const char* name;
        bool landscape, fine, rotate;
        int width, lines, yres;
        Box inner, outer;
    };
    const Row rows[] = {
        {"portrait_fine",
         false,
         true,
         false,
         1728,
         2096,
         196,
         {215, 200, 600, 372},
         {200, 186, 616, 386}},
        {"portrait_standard",
         false,
         false,
         false,
         1728,
         1048,
         98,
         {215, 100, 600, 186},
         {200, 92, 616, 194}},
        // Turned a quarter clockwise: the page's top edge lies along the right edge.
        {"landscape_turned",
         true,
         true,
         false,
         1728,
         2096,
         196,
         {1335, 200, 1515, 560},
         {1318, 186, 1530, 576}},
        {"landscape_kept_with_rotate",
         true,
         true,
         true,
         1728,
         1252,
         196,
         {165, 155, 465, 290},
         {152, 142, 476, 300}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EmfPage page(r.landscape ? kLetterH : kLetterW, r.landscape ? kLetterW : kLetterH, 200);
        page.fillRect(200, 200, 600, 400);
        const std::string spl = writeSpool("job.spl", emfspool::spoolFile({page.bytes()}));
        const std::string tif = path("job.tif");
        int pages = -1;
        ASSERT_TRUE(convertSpoolToTiff(spl, tif, r.fine, r.rotate, pages));
        EXPECT_EQ(pages, 1);
        expectFaxPages(tif, 1, r.yres);
        const auto dumped = pagetools::tiffdump(tif);
        ASSERT_EQ(dumped.size(), 1u);
        EXPECT_EQ(dumped[0].width, r.width);
        EXPECT_EQ(dumped[0].height, r.lines);
        expectInk(tif, 0, r.inner, r.outer);
    }
}

// Grey is reduced to one bit by error diffusion: an area's ink density follows its darkness,
// and ink is a 1 bit of a min-is-white page (levels 1 and 254 are not taken as pure).
TEST_F(SpoolTest, GreyAreasGetInkInProportionToTheirDarkness) {
    struct Row {
        const char* name;
        uint8_t level;          // 0 black .. 255 white
        double minInk, maxInk;  // share of the area inked, about (255 - level) / 255
    };
    const Row rows[] = {
        {"black", 0, 1.0, 1.0},
        {"nearly_black", 1, 0.993, 0.998},    // 0.996
        {"dark_grey", 48, 0.79, 0.83},        // 0.812
        {"mid_grey", 128, 0.48, 0.52},        // 0.498
        {"light_grey", 208, 0.17, 0.20},      // 0.184
        {"nearly_white", 254, 0.002, 0.006},  // 0.004
        {"white", 255, 0.0, 0.0},
    };
    constexpr int kWidth = 1728, kLines = 120;
    FaxPageLayout layout;
    layout.width = kWidth;
    layout.fineLines = kLines;
    layout.lines = kLines;
    layout.yDpi = 196;
    const std::string tif = path("grey.tif");
    std::string errors;
    TIFF* out = CFaxTiff::open(tif, "w", errors);
    ASSERT_NE(out, nullptr);
    const int count = static_cast<int>(std::size(rows));
    for (int k = 0; k < count; ++k) {
        const std::vector<uint8_t> grey(static_cast<size_t>(kWidth) * kLines, rows[k].level);
        const fax::render::FaxGreyPage page{grey.data(), kWidth, false};
        ASSERT_TRUE(fax::render::writeFaxPage(out, layout, &page, k, count, errors)) << errors;
    }
    TIFFClose(out);
    TIFF* in = TIFFOpen(tif.c_str(), "r");
    ASSERT_NE(in, nullptr);
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE(rows[k].name);
        uint16_t photometric = 0;
        ASSERT_TRUE(TIFFSetDirectory(in, static_cast<tdir_t>(k)));
        ASSERT_TRUE(TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric));
        EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
        const double ink = static_cast<double>(pagetools::countInk(tif, k, 0, 0, kWidth, kLines)) /
                           (static_cast<double>(kWidth) * kLines);
        EXPECT_GE(ink, rows[k].minInk);
        EXPECT_LE(ink, rows[k].maxInk);
    }
    TIFFClose(in);
}

// A row changing colour at every pixel from a black first pixel has more runs than libtiff's
// decoder takes; it loses its first pixel and the page stays readable, however it was drawn.
TEST_F(SpoolTest, RowsChangingColourAtEveryPixelStayReadable) {
    constexpr int kWidth = 1728, kFine = 40;
    const size_t rowBytes = fax::render::faxRowBytes(kWidth);
    std::vector<uint8_t> grey(static_cast<size_t>(kWidth) * kFine, 255);
    for (size_t i = 0; i < grey.size(); i += 2)
        grey[i] = 0;
    const std::vector<uint8_t> bits(rowBytes * kFine, 0xaa);
    const auto bitStride = static_cast<std::ptrdiff_t>(rowBytes);
    struct Row {
        const char* name;
        fax::render::FaxGreyPage page;
        bool fine;
    };
    const Row rows[] = {
        {"grey_fine", {grey.data(), kWidth, false}, true},
        {"grey_standard", {grey.data(), kWidth, false}, false},
        {"bits_fine_written_as_drawn", {bits.data(), bitStride, true}, true},
        {"bits_standard", {bits.data(), bitStride, true}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FaxPageLayout layout;
        layout.width = kWidth;
        layout.fineLines = kFine;
        layout.lines = r.fine ? kFine : kFine / 2;
        layout.yDpi = r.fine ? 196 : 98;
        const std::string tif = path(std::string(r.name) + ".tif");
        std::string errors;
        TIFF* out = CFaxTiff::open(tif, "w", errors);
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(fax::render::writeFaxPage(out, layout, &r.page, 0, 1, errors)) << errors;
        TIFFClose(out);
        EXPECT_EQ(pagetools::countInk(tif, 0, 0, 0, kWidth, layout.lines),
                  static_cast<long>(layout.lines) * (kWidth / 2 - 1));
        EXPECT_EQ(pagetools::countInk(tif, 0, 0, 0, 1, layout.lines), 0);
    }
}

// Halving the lines at standard resolution keeps ink that lies on either line of a pair, for
// drawn (grey) and one-bit pages alike.
// Each written line takes the ink of its two drawn lines, the last one also that of an odd last
// drawn line.
TEST_F(SpoolTest, StandardResolutionKeepsInkOfEitherLine) {
    FaxPageLayout layout;
    layout.width = 1728;
    layout.fineLines = 21;
    layout.lines = 10;
    layout.yDpi = 98;
    std::vector<uint8_t> grey(1728 * 21, 255);
    std::vector<uint8_t> bits(fax::render::faxRowBytes(1728) * 21, 0);
    for (int row : {3, 10, 20}) {  // one odd, one even fine line, and the odd last one
        std::fill_n(grey.begin() + row * 1728 + 100, 500, 0);
        std::fill_n(bits.begin() + row * 216 + 20, 50, 0xff);
    }
    const std::string tif = path("halves.tif");
    std::string errors;
    TIFF* out = CFaxTiff::open(tif, "w", errors);
    ASSERT_NE(out, nullptr);
    const fax::render::FaxGreyPage greyPage{grey.data(), 1728, false};
    const fax::render::FaxGreyPage bitPage{bits.data(), 216, true};
    ASSERT_TRUE(fax::render::writeFaxPage(out, layout, &greyPage, 0, 2, errors));
    ASSERT_TRUE(fax::render::writeFaxPage(out, layout, &bitPage, 1, 2, errors));
    TIFFClose(out);
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        long inked = 0;
        for (int line : {1, 5, 9}) {
            SCOPED_TRACE(line);
            EXPECT_GE(pagetools::countInk(tif, page, 0, line, 1728, line + 1), 400);
            inked += pagetools::countInk(tif, page, 0, line, 1728, line + 1);
        }
        EXPECT_EQ(pagetools::countInk(tif, page, 0, 0, 1728, 10), inked);
    }
}

// Paths longer than the 255 characters of a fixed page-table buffer.
TEST_F(SpoolTest, LongPathsAreHeld) {
    const fs::path deep = dir_ / std::string(120, 's') / std::string(120, 't');
    fs::create_directories(deep);
    const std::string spl = (deep / "job.spl").string();
    const std::string tif = (deep / std::string(60, 'x')).string() + ".tif";
    pagetools::writeFile(spl, emfspool::spoolFile({EmfPage(kLetterW, kLetterH, 200).bytes()}));
    int pages = 0;
    ASSERT_TRUE(convertSpoolToTiff(spl, tif, true, false, pages));
    expectFaxPages(tif, 1, 196);
    SPOOL_PAGE_TABLE table;
    ASSERT_TRUE(readSpoolPageTable(spl, table));
    const std::string page = (deep / std::string(40, 'p')).string() + ".emf";
    ASSERT_TRUE(extractSpoolPage(spl, page, 1, table));
    EXPECT_EQ(table.path, page);
}

// Text records are drawn with a matching font, within the line's height.
TEST_F(SpoolTest, EmfTextIsDrawn) {
    EmfPage page(kLetterW, kLetterH, 200);
    page.text(200, 500, u"Fax 0123456789", 40);
    const std::string spl = writeSpool("text.spl", emfspool::spoolFile({page.bytes()}));
    const std::string tif = path("text.tif");
    int pages = 0;
    ASSERT_TRUE(convertSpoolToTiff(spl, tif, true, false, pages));
    expectFaxPages(tif, 1, 196);
    // 500 to 540 device pixels down are lines 476 to 515.
    const long line = pagetools::countInk(tif, 0, 190, 470, 1200, 522);
    EXPECT_GT(line, 2000);
    EXPECT_EQ(pagetools::countInk(tif, 0, 0, 0, 100000, 100000), line);
}

TEST_F(SpoolTest, DamagedOrUnknownSpoolLeavesTheTiffAndCountAlone) {
    const std::string good =
        emfspool::spoolFile({EmfPage(kLetterW, kLetterH, 200).fillRect(1, 1, 9, 9).bytes()});
    auto patched = [&](size_t at, uint32_t v) {
        emfspool::Bytes b;
        b.raw(good).patch32(at, v);
        return b.str();
    };
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"empty", ""},
        {"text", "not a spool file, just words and more words to fill the header"},
        {"wrong_version", patched(0, 0x00020000)},
        {"header_size_past_end", patched(4, 0x7fff0000)},
        {"first_record_not_a_page", patched(36, 13)},
        {"first_record_size_zero", patched(40, 0)},
        {"first_record_size_negative", patched(40, 0x80000000)},
        {"cut_inside_signature", good.substr(0, 47)},
        {"no_emf_signature", patched(44 + 40, 0x464D4521)},
        {"damaged_pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> garbage\n%%EOF\n"},
    };
    const std::string tif = path("earlier.tif");
    pagetools::writeTiff(tif, {{}});
    const std::string earlier = pagetools::readFile(tif);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        int pages = -7;
        EXPECT_FALSE(convertSpoolToTiff(writeSpool("bad.spl", r.bytes), tif, true, false, pages));
        EXPECT_EQ(pages, -7);
        EXPECT_EQ(pagetools::readFile(tif), earlier);
    }
    int pages = -7;
    EXPECT_FALSE(convertSpoolToTiff(path("missing.spl"), tif, true, false, pages));
    EXPECT_EQ(pages, -7);
    EXPECT_EQ(pagetools::readFile(tif), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
        << "no temporary file is left behind";
}

TEST_F(SpoolTest, DamagedPageBecomesBlankAndTheOthersAreDrawn) {
    const std::string ink = EmfPage(kLetterW, kLetterH, 200).fillRect(200, 200, 600, 400).bytes();
    struct Row {
        const char* name;
        std::function<void(emfspool::Bytes&)> damage;  // applied to the first page's EMF
    };
    const Row rows[] = {
        {"record_past_page_end", [](emfspool::Bytes& b) { b.patch32(108 + 4, 0x10000); }},
        {"record_size_zero", [](emfspool::Bytes& b) { b.patch32(108 + 4, 0); }},
        {"bytes_field_past_end", [](emfspool::Bytes& b) { b.patch32(48, 0x100000); }},
        {"no_page_size", [](emfspool::Bytes& b) { b.patch32(32, 0); }},
        {"no_device_size", [](emfspool::Bytes& b) { b.patch32(72, 0); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        emfspool::Bytes first;
        first.raw(ink);
        r.damage(first);
        const std::string spl = writeSpool("job.spl", emfspool::spoolFile({first.str(), ink, ink}));
        const std::string tif = path("job.tif");
        int pages = 0;
        ASSERT_TRUE(convertSpoolToTiff(spl, tif, true, false, pages));
        EXPECT_EQ(pages, 2);
        expectFaxPages(tif, 2, 196);
        EXPECT_EQ(pagetools::countInk(tif, 0, 0, 0, 100000, 100000), 0);
        expectInk(tif, 1, {215, 200, 600, 372}, {200, 186, 616, 386});
    }
}

// The drawing libraries abort on some pages (here a font millions of pixels high): the page
// program dies, that page is left blank, the others are drawn and no page file is left behind.
TEST_F(SpoolTest, APageThatCrashesTheDrawingCostsOnlyThatPage) {
    emfspool::Bytes crash;
    crash.raw(EmfPage(kLetterW, kLetterH, 200).text(100, 200, u"Fax", 40).bytes());
    crash.patch32(144, 0xff36ffd8);  // the font's height
    const std::string crashPage = path("crash.emf");
    pagetools::writeFile(crashPage, crash.str());
    fax::render::FaxPageLayout layout;
    std::vector<uint8_t> canvas;
    std::string error;
    EXPECT_FALSE(fax::render::drawEmfPageFile(crashPage, true, false, layout, canvas, error));
    EXPECT_NE(error.find("crashed"), std::string::npos) << error;

    const fs::path temp = dir_ / "temp";
    fs::create_directories(temp);
    const char* oldTemp = std::getenv("TMPDIR");
    const std::string keep = oldTemp ? oldTemp : "";
    setenv("TMPDIR", temp.c_str(), 1);
    const std::string ink = EmfPage(kLetterW, kLetterH, 200).fillRect(200, 200, 600, 400).bytes();
    const std::string tif = path("job.tif");
    int pages = 0;
    const bool ok =
        convertSpoolToTiff(writeSpool("job.spl", emfspool::spoolFile({crash.str(), ink, ink})), tif,
                           true, false, pages);
    if (oldTemp)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(ok);
    EXPECT_EQ(pages, 2);
    expectFaxPages(tif, 2, 196);
    EXPECT_EQ(pagetools::countInk(tif, 0, 0, 0, 100000, 100000), 0);
    expectInk(tif, 1, {215, 200, 600, 372}, {200, 186, 616, 386});
    EXPECT_TRUE(fs::is_empty(temp)) << "the page file is removed";
}

// One deadline for the whole job: with pages that each take long to draw, the conversion ends
// when the deadline passes, starts no later page and leaves no TIFF.
TEST_F(SpoolTest, AJobEndsAtItsWholeDeadline) {
    const fs::path root = dir_ / "slowroot";
    const fs::path starts = dir_ / "starts";
    fs::create_directories(root / "bin");
    pagetools::writeFile((root / "bin/FaxEmfPage").string(),
                         "#!/bin/sh\necho page >> '" + starts.string() + "'\nexec sleep 30\n");
    fs::permissions(root / "bin/FaxEmfPage", fs::perms::owner_all);
    const std::string ink = EmfPage(kLetterW, kLetterH, 200).fillRect(200, 200, 600, 400).bytes();
    const std::string spool = writeSpool("slow.spl", emfspool::spoolFile({ink, ink, ink, ink}));
    const std::string tif = path("slow.tif");
    fax::platform::setInstallRootOverride(root.string());
    int pages = -1;
    const bool ok = convertSpoolToTiff(spool, tif, true, false, pages, 1000);
    fax::platform::setInstallRootOverride("");
    EXPECT_FALSE(ok);
    EXPECT_EQ(pages, -1);
    EXPECT_FALSE(fs::exists(tif));
    EXPECT_EQ(fax::test::readFile(starts), "page\n");

    // The printed job's page file is not made, and the reason names the job.
    fax::platform::setInstallRootOverride(root.string());
    std::string error;
    EXPECT_EQ(printedJobPageFile(spool, error, 500), "");
    fax::platform::setInstallRootOverride("");
    EXPECT_NE(error.find(spool), std::string::npos) << error;
}

// Records whose counts or offsets point outside themselves: the page is drawn or left blank,
// never read out of bounds (the sanitizer build runs this too).
TEST_F(SpoolTest, RecordsPointingOutsideThemselvesAreSurvived) {
    using emfspool::Bytes;
    struct Row {
        const char* name;
        Bytes record;
    };
    std::vector<Row> rows(6);
    rows[0].name = "polygon_count_past_record";
    rows[0].record.u32(86).u32(36).i32(0).i32(0).i32(10).i32(10).u32(100000).u32(0x10001).u32(
        0x50005);
    rows[1].name = "text_string_offset_past_record";
    rows[1].record.u32(84).u32(80).i32(0).i32(0).i32(10).i32(10).u32(1).u32(0).u32(0).i32(0).i32(0);
    rows[1].record.u32(1000).u32(60000).u32(0).i32(0).i32(0).i32(0).i32(0).u32(70000).u32(0);
    rows[2].name = "font_record_cut_short";
    rows[2].record.u32(82).u32(16).u32(1).u32(0);
    rows[3].name = "bitmap_offsets_past_record";
    rows[3].record.u32(81).u32(84).i32(0).i32(0).i32(10).i32(10).i32(0).i32(0).i32(10).i32(10);
    rows[3].record.i32(0).i32(0).i32(100).i32(100).u32(0xCC0020).u32(76).u32(40).u32(200000);
    rows[3].record.u32(50000).u32(0).u32(0);
    rows[4].name = "unknown_object_selected";
    rows[4].record.u32(37).u32(12).u32(77);
    rows[5].name = "bezier_count_past_record";
    rows[5].record.u32(85).u32(28).i32(0).i32(0).i32(10).i32(10).u32(0xFFFFFFF);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EmfPage page(kLetterW, kLetterH, 200);
        page.fillRect(200, 200, 600, 400).record(r.record.str());
        const std::string tif = path("job.tif");
        int pages = 0;
        ASSERT_TRUE(convertSpoolToTiff(writeSpool("job.spl", emfspool::spoolFile({page.bytes()})),
                                       tif, true, false, pages));
        expectFaxPages(tif, 1, 196);
    }
}

// Ghostscript's PDF of the PostScript file, on pages `w` x `h` points; its exit status.
int psToPdf(const std::string& ps, const std::string& pdf, double w, double h) {
    return pagetools::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                           "-dDEVICEWIDTHPOINTS=" + std::to_string(w),
                           "-dDEVICEHEIGHTPOINTS=" + std::to_string(h), "-dFIXEDMEDIA",
                           "-sOutputFile=" + pdf, ps});
}

// A PDF made by Ghostscript from PostScript: each page `w` x `h` points with a box 1 to 3 inches
// from the left and 1 to 2 inches from the top.
void makeBoxPdf(const std::string& pdf, double w, double h, int pages) {
    const std::string ps = pdf + ".ps";
    std::string text = "%!PS\n";
    for (int i = 0; i < pages; ++i)
        text += "0 setgray 72 " + std::to_string(h - 144) + " 144 72 rectfill showpage\n";
    pagetools::writeFile(ps, text);
    ASSERT_EQ(psToPdf(ps, pdf, w, h), 0);
}

TEST_F(SpoolTest, PdfJobsGetTheSameWidthsLinesAndFields) {
    SKIP_WITHOUT_PEER(pagetools::run({"gs", "--version"}) == 0 ? "" : "Ghostscript is missing");
    struct Row {
        const char* name;
        double w, h;
        int pages;
        bool fine, rotate;
        int width, lines, yres;
        Box inner, outer;
    };
    // clang-format off
    const Row rows[] = {
        // name, width x height in points, pages, fine, rotate; pixels across, lines, y dpi;
        // the inner and outer boxes of the ink
        {"letter_fine",             612,    792,     3, true, false, 1728, 2096, 196,
         {215, 200, 600, 372}, {200, 186, 616, 386}},
        {"letter_standard",         612,    792,     1, false, false, 1728, 1048, 98,
         {215, 100, 600, 186}, {200, 92, 616, 194}},
        {"letter_landscape_turned", 792,    612,     1, true, false, 1728, 2096, 196,
         {1335, 200, 1515, 560}, {1318, 186, 1530, 576}},
        {"a3_wide",                 841.89, 1190.55, 1, true, false, 2432, 3225, 196,
         {220, 205, 610, 380}, {195, 180, 640, 400}},
    };
    // clang-format on
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string pdf = path(std::string(r.name) + ".pdf");
        makeBoxPdf(pdf, r.w, r.h, r.pages);
        const std::string tif = path("job.tif");
        int pages = 0;
        ASSERT_TRUE(convertSpoolToTiff(pdf, tif, r.fine, r.rotate, pages));
        EXPECT_EQ(pages, r.pages);
        expectFaxPages(tif, r.pages, r.yres);
        for (const auto& p : pagetools::tiffdump(tif)) {
            EXPECT_EQ(p.width, r.width);
            EXPECT_EQ(p.height, r.lines);
        }
        for (int i = 0; i < r.pages; ++i)
            expectInk(tif, i, r.inner, r.outer);
    }
}

// A PDF of pages `w` x `h` points ruled with lines one pixel thick at the 204 x 196 dots per inch
// Ghostscript draws at: page k (0 to 7) across on every pixel row k, k + 8, k + 16... counted
// from the bottom, page 8 + k down on every pixel column k, k + 8... from the left. Together the
// pages put a line on every row and every column. The number of lines of each page.
std::vector<int> makeRuledPdf(const std::string& pdf, double w, double h) {
    constexpr int kStep = 8;
    const double dy = 72.0 / 196, dx = 72.0 / 204;
    std::vector<int> counts;
    std::string text = "%!PS\n";
    for (int page = 0; page < 2 * kStep; ++page) {
        text += "0 setgray 0 setlinewidth\n";  // showpage resets both
        const bool across = page < kStep;
        const double step = across ? dy : dx, length = across ? h : w;
        int count = 0;
        for (int k = page % kStep; (k + 1) * step <= length; k += kStep, ++count) {
            const std::string at = std::to_string((k + 0.5) * step);
            text += across ? "0 " + at + " moveto " + std::to_string(w) + " 0 rlineto\n"
                           : at + " 0 moveto 0 " + std::to_string(h) + " rlineto\n";
        }
        text += "stroke showpage\n";
        counts.push_back(count);
    }
    const std::string ps = pdf + ".ps";
    pagetools::writeFile(ps, text);
    EXPECT_EQ(psToPdf(ps, pdf, w, h), 0);
    return counts;
}

// Runs of true: the separate lines seen along one direction of a page.
int runs(const std::vector<bool>& inked) {
    int n = 0;
    for (size_t i = 0; i < inked.size(); ++i)
        n += inked[i] && (i == 0 || !inked[i - 1]);
    return n;
}

// Which rows and which columns of page `page` hold ink, read with libtiff.
void inkedRowsAndColumns(const std::string& tiff, int page, std::vector<bool>& rows,
                         std::vector<bool>& columns) {
    rows.clear();
    columns.clear();
    TIFF* tif = TIFFOpen(tiff.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    ASSERT_TRUE(TIFFSetDirectory(tif, static_cast<tdir_t>(page)));
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
    rows.assign(h, false);
    columns.assign(w, false);
    for (uint32_t y = 0; y < h; ++y) {
        ASSERT_GE(TIFFReadScanline(tif, row.data(), y, 0), 0);
        for (uint32_t x = 0; x < w; ++x) {
            if (row[x / 8] & (0x80u >> (x % 8))) {
                rows[y] = true;
                columns[x] = true;
            }
        }
    }
    TIFFClose(tif);
}

// A line one pixel thick survives the stretching onto the fax page wherever it lies, also where
// several of the drawn rows or columns share one fax line or column.
TEST_F(SpoolTest, PdfHairlinesSurviveOnEveryRowAndColumn) {
    SKIP_WITHOUT_PEER(pagetools::run({"gs", "--version"}) == 0 ? "" : "Ghostscript is missing");
    struct Row {
        const char* name;
        double w, h;
        bool fine, turned;
        int lines, yres;
    };
    const Row rows[] = {
        {"letter_fine", 612, 792, true, false, 2096, 196},
        {"letter_standard", 612, 792, false, false, 1048, 98},
        {"a4_fine", 595.276, 841.89, true, false, 2291, 196},
        {"a4_standard", 595.276, 841.89, false, false, 1145, 98},
        {"letter_turned_fine", 792, 612, true, true, 2096, 196},
        {"letter_turned_standard", 792, 612, false, true, 1048, 98},
        {"a4_turned_fine", 841.89, 595.276, true, true, 2292, 196},
        {"a4_turned_standard", 841.89, 595.276, false, true, 1146, 98},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string pdf = path(std::string(r.name) + ".pdf");
        const std::vector<int> counts = makeRuledPdf(pdf, r.w, r.h);
        const std::string tif = path("ruled.tif");
        int pages = 0;
        ASSERT_TRUE(convertSpoolToTiff(pdf, tif, r.fine, false, pages));
        ASSERT_EQ(pages, static_cast<int>(counts.size()));
        expectFaxPages(tif, pages, r.yres);
        for (const auto& p : pagetools::tiffdump(tif)) {
            EXPECT_EQ(p.width, 1728);
            EXPECT_EQ(p.height, r.lines);
        }
        for (int page = 0; page < pages; ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            std::vector<bool> inkedRows, inkedColumns;
            inkedRowsAndColumns(tif, page, inkedRows, inkedColumns);
            // A page's lines run across the fax page unless one of the page or the turn
            // makes them run down it.
            const bool across = (page < 8) != r.turned;
            EXPECT_EQ(runs(across ? inkedRows : inkedColumns), counts[page]);
        }
    }
}

}  // namespace
