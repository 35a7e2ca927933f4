/*
 * Runs FaxCreate on documents built on the spot and checks the pages it writes, its error codes
 * and the files it leaves behind. One fixture supplies a scratch directory and a subscribed
 * handle, and a parameterised one on top of it converts one kind of source per run. The later
 * tests assemble image bytes by hand and also call CFaxTiff and CFaxImage directly, since their
 * error text tells a refused size from missing data.
 */
#include "platform/faxman/faxman.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "pagetools.h"
#include "platform/faxraster/faximage.h"
#include "platform/faxraster/faxtiff.h"

namespace fs = std::filesystem;

namespace {

// The file counts in the tests hold only because TearDown deletes the directory with everything in
// it. The path is the same for all tests, so two of them must not run at once from one working
// directory.
class FaxCreateTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_);
        app_ = FaxRegisterApp(nullptr, nullptr);
        // A fatal failure here makes gtest skip the test body, so no body runs without a
        // registered handle; TearDown still runs.
        ASSERT_NE(app_, 0);
        ASSERT_EQ(FaxSubscribe(app_, 255), 0);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_ = fs::current_path() / "faxman";
    long app_ = 0;
};

TEST_F(FaxCreateTest, HandlesAndArguments) {
    const long other = FaxRegisterApp("printer", nullptr);
    EXPECT_NE(other, app_);
    EXPECT_EQ(FaxSubscribe(other + 1000, 255), FAXMAN_E_HANDLE);
    const std::string src = path("in.tif");
    pagetools::writeTiff(src, {{}});
    // Each call spoils one argument and keeps the others valid, so the code can be blamed on that
    // argument alone: a zero handle, a null source, an empty target, a nonzero last argument.
    EXPECT_EQ(FaxCreate(0, src.c_str(), path("out.tif").c_str(), 0), FAXMAN_E_HANDLE);
    EXPECT_EQ(FaxCreate(app_, nullptr, path("out.tif").c_str(), 0), FAXMAN_E_ARGS);
    EXPECT_EQ(FaxCreate(app_, src.c_str(), "", 0), FAXMAN_E_ARGS);
    EXPECT_EQ(FaxCreate(app_, src.c_str(), path("out.tif").c_str(), 1), FAXMAN_E_ARGS);
    EXPECT_FALSE(pagetools::exists(path("out.tif")));
}

struct Source {
    const char* name;
    std::function<void(const std::string&)> make;
    int pages;
    double yres;  // expected vertical resolution of every page
};

// A page at 204 by 98 keeps its 98, but the second page of the last source, at 200 by 100, is
// expected at 196 like the 200 by 200 page before it.
const Source kSources[] = {
    {"pdf_a4", [](const std::string& p) { pagetools::makePdf(p, 2, "a4"); }, 2, 196},
    {"pdf_letter", [](const std::string& p) { pagetools::makePdf(p, 1, "letter"); }, 1, 196},
    {"pdf_landscape", [](const std::string& p) { pagetools::makePdf(p, 1, "a4-landscape"); }, 1,
     196},
    {"postscript", [](const std::string& p) { pagetools::makePostScript(p, 3); }, 3, 196},
    {"png_colour", [](const std::string& p) { pagetools::makeImage(p, "png16m", 100); }, 1, 196},
    {"jpeg", [](const std::string& p) { pagetools::makeImage(p, "jpeg", 150); }, 1, 196},
    {"tiff_300_grey",
     [](const std::string& p) {
         pagetools::writeTiff(p, {{2550, 600, 300, 300, 8, 5}});
     },
     1, 196},
    {"tiff_fax_normal_kept",
     [](const std::string& p) {
         pagetools::writeTiff(p, {{1728, 500, 204, 98, 1, 4}});
     },
     1, 98},
    {"tiff_uncompressed_200",
     [](const std::string& p) {
         pagetools::writeTiff(p, {{1700, 300, 200, 200, 1, 1}, {1700, 300, 200, 100, 1, 1}});
     },
     2, 196},
};

void PrintTo(const Source& s, std::ostream* os) {
    *os << s.name;
}

// FaxCreateTest already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FaxCreateSourceTest : public FaxCreateTest, public ::testing::WithParamInterface<Source> {};

TEST_P(FaxCreateSourceTest, GivesGroup3FaxPages) {
    const Source& s = GetParam();
    // The name has no extension, so the kind of document has to be found from its contents.
    const std::string src = path(std::string("source-") + s.name);
    s.make(src);
    const std::string before = pagetools::readFile(src);
    // "%" and a leading "-" in names must reach the file system as they are.
    const std::string target = path("-out %d %s.tif");
    ASSERT_EQ(FaxCreate(app_, src.c_str(), target.c_str(), 0), 0);
    const auto pages = pagetools::tiffdump(target);
    ASSERT_EQ(static_cast<int>(pages.size()), s.pages);
    for (const auto& p : pages) {
        // The width is 1728 whatever the source measured. In TIFF, compression 3 is Group 3 coding
        // and fill order 1 puts the leftmost dot in the highest bit.
        EXPECT_EQ(p.width, 1728);
        EXPECT_EQ(p.xres, 204);
        EXPECT_EQ(p.yres, s.yres);
        EXPECT_EQ(p.bitsPerSample, 1);
        EXPECT_EQ(p.compression, 3);
        EXPECT_EQ(p.fillOrder, 1);
    }
    // A blank page would meet every check above, so some ink must be found on the first page.
    EXPECT_GT(pagetools::countInk(target, 0, 0, 0, 1728, static_cast<int>(pages[0].height)), 0);
    EXPECT_EQ(pagetools::readFile(src), before);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2u) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Sources, FaxCreateSourceTest, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxCreateTest, BadSourcesFailAndKeepAnExistingTarget) {
    const std::string good = path("good.tif");
    pagetools::writeTiff(good, {{}});
    const std::string tiffBytes = pagetools::readFile(good);
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    };
    // The code depends on how far a source gets. Bytes of no known kind, or none at all, give
    // FAXMAN_E_FORMAT; the first third of a real TIFF still starts like one and gives
    // FAXMAN_E_DAMAGED; the last two carry a PDF or PostScript signature and fail in the engine.
    const Case cases[] = {
        {"text", "plain words\n", FAXMAN_E_FORMAT},
        {"empty", "", FAXMAN_E_FORMAT},
        {"truncated_tiff", tiffBytes.substr(0, tiffBytes.size() / 3), FAXMAN_E_DAMAGED},
        {"broken_pdf", "%PDF-1.4\nthis is not a pdf\n", FAXMAN_E_ENGINE},
        {"postscript_error", "%!PS\nundefinedoperator\n", FAXMAN_E_ENGINE},
    };
    const std::string target = path("target.tif");
    pagetools::writeFile(target, "previous");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = path(c.name);
        pagetools::writeFile(src, c.bytes);
        EXPECT_EQ(FaxCreate(app_, src.c_str(), target.c_str(), 0), c.code);
        // All cases share this target, so the old text survives only if no failed conversion
        // replaces or truncates it.
        EXPECT_EQ(pagetools::readFile(target), "previous");
    }
    EXPECT_EQ(FaxCreate(app_, path("missing.pdf").c_str(), target.c_str(), 0), FAXMAN_E_OPEN);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2u + std::size(cases)) << "no temporary file is left";
}

// Highest byte first, as PNG stores sizes: 20000 is 0x4E20 and becomes 00 00 4E 20.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
// Lowest byte first, as GIF and little-endian TIFF need: 60000 is 0xEA60 and becomes 60 EA. Only
// the low 16 bits survive, so larger values go through le32.
std::string le16(unsigned v) {
    return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}
// A GIF whose screen and single frame claim the given sizes, with an empty frame.
std::string gif(unsigned screenW, unsigned screenH, unsigned frameW, unsigned frameH) {
    return "GIF89a" + le16(screenW) + le16(screenH) + std::string("\0\0\0", 3) + "," + le16(0) +
           le16(0) + le16(frameW) + le16(frameH) + std::string("\0\2\0;", 4);
}

std::string le32(uint32_t v) {
    return le16(v & 0xffff) + le16(v >> 16);
}
// A little-endian one-page TIFF of one uncompressed strip whose directory claims the given
// size, bits and samples, followed by 64 bytes of pixel data.
std::string claimingTiff(uint32_t w, uint32_t h, unsigned bps, unsigned spp) {
    struct Entry {
        unsigned tag, type;
        uint32_t value;
    };
    // Tags stand in ascending order, as TIFF requires. The strip offset (273) is 8, right behind
    // the header, and the byte count (279) stays 64 whatever size is claimed, while rows per strip
    // (278) equals the height so that one strip covers the page.
    const Entry entries[] = {{256, 4, w}, {257, 4, h},   {258, 3, bps}, {259, 3, 1},  {262, 3, 1},
                             {273, 4, 8}, {277, 3, spp}, {278, 4, h},   {279, 4, 64}, {284, 3, 1}};
    const uint32_t ifd = 8 + 64;
    std::string out = "II" + le16(42) + le32(ifd) + std::string(64, '\x55');
    out += le16(std::size(entries));
    // Each entry holds one value in a four-byte field; a 16-bit value (type 3) fills the first two
    // bytes and zeros pad the rest.
    for (const Entry& e : entries)
        out += le16(e.tag) + le16(e.type) + le32(1) +
               (e.type == 3 ? le16(e.value) + le16(0) : le32(e.value));
    return out + le32(0);
}

// Bits and samples count as much as width and height: a few hundred bytes that decode to
// gigabytes are refused before anything is allocated for them.
TEST_F(FaxCreateTest, TiffPagesClaimingHugeDecodedSizesAreRefused) {
    // Decoded sizes: 1000*1000*2*60000 is 120 GB and 4000*4000*100 is 1.6 GB, though neither width
    // nor height is extreme. The third needs just 3 MB, so it passes the size check and fails for
    // want of data.
    const struct {
        const char* name;
        std::string bytes;
        bool tooLarge;
    } cases[] = {
        {"sixteen_bits_sixty_thousand_samples", claimingTiff(1000, 1000, 16, 60000), true},
        {"byte_samples_past_the_bound", claimingTiff(4000, 4000, 8, 100), true},
        {"colour_page_within_limits_but_short", claimingTiff(1000, 1000, 8, 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = path(std::string(c.name) + ".tif");
        pagetools::writeFile(src, c.bytes);
        std::vector<FaxTiffPageInfo> info;
        std::string error;
        EXPECT_FALSE(CFaxTiff::checkPages(src, info, error));
        EXPECT_EQ(error.find("too large") != std::string::npos, c.tooLarge) << error;
        std::vector<CFaxImage> pages;
        EXPECT_FALSE(CFaxTiff::readPages(src, pages, error));
        EXPECT_EQ(error.find("too large") != std::string::npos, c.tooLarge) << error;
    }
}

// Fax pages are bounded by what a fax page can be; a document that is still to be made into fax
// pages only by the image bounds.
TEST_F(FaxCreateTest, TiffPagesLargerThanAFaxPageAreRefusedAsFaxPages) {
    // The first two rows exceed a limit by one and so move with the constants. At four bytes a
    // pixel the last two come to 5000*5000*4 = 100,000,000 and 4864*4000*4 = 77,824,000 bytes.
    const struct {
        const char* name;
        std::string bytes;
        const char* faxFault;  // what refuses it as a fax page
    } cases[] = {
        {"wider_than_any_fax_line", claimingTiff(CFaxTiff::kMaxFaxPageWidth + 1, 100, 1, 1),
         "larger than a fax page"},
        {"longer_than_any_fax_page", claimingTiff(1728, CFaxTiff::kMaxFaxPageLength + 1, 1, 1),
         "larger than a fax page"},
        // Within the width and length, but four bytes a pixel are past the bound.
        {"colour_page_of_fax_size", claimingTiff(5000, 5000, 8, 3), "bad size"},
        {"grey_page_of_fax_size", claimingTiff(4864, 4000, 8, 1), "bad size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = path(std::string(c.name) + ".tif");
        pagetools::writeFile(src, c.bytes);
        std::vector<FaxTiffPageInfo> info;
        std::string error;
        EXPECT_FALSE(CFaxTiff::checkPages(src, info, error));
        EXPECT_NE(error.find(c.faxFault), std::string::npos) << error;
        std::vector<CFaxImage> pages;
        EXPECT_FALSE(CFaxTiff::readPages(src, pages, error));
        EXPECT_NE(error.find(c.faxFault), std::string::npos) << error;
        // As a document the size passes; the 64 bytes of pixels are what is missing.
        EXPECT_FALSE(CFaxTiff::readPages(src, pages, error, false));
        // Before that last read, error held the fax fault, so this passes only if readPages, with
        // false as its last argument, writes a different reason.
        EXPECT_EQ(error.find(c.faxFault), std::string::npos) << error;
        EXPECT_EQ(error.find("too large"), std::string::npos) << error;
    }
}

// Small files whose headers claim pages far beyond what a fax page needs are refused before
// a single pixel is decoded; headers within the limits still load.
TEST_F(FaxCreateTest, ImagesClaimingHugeSizesAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        bool tooLarge;
    };
    // IHDR carries 13 bytes: four each for width and height, and five more that the colour case
    // appends.
    const std::string pngHead = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR";
    // Depth counts as well as pixels: 15000*15000 at one bit is 225 million pixels but about 28 MB
    // and passes, while 12000*12000 grey is 144 MB and is refused. The GIF rows oversize screen
    // and frame separately, so both have to be checked.
    const Case cases[] = {
        {"pbm_bilevel", "P4\n30000 30000\n" + std::string(64, '\0'), true},
        {"pgm_grey", "P5\n12000 12000\n255\n" + std::string(64, '\0'), true},
        {"ppm_colour", "P6\n20000 6000\n255\n" + std::string(64, '\0'), true},
        {"png_colour",
         pngHead + be32(20000) + be32(20000) + std::string("\x08\x02\0\0\0", 5) +
             std::string(64, '\0'),
         true},
        {"gif_screen", gif(60000, 60000, 10, 10), true},
        {"gif_frame", gif(10, 10, 60000, 60000), true},
        {"pbm_within_limits_but_short", "P4\n15000 15000\n" + std::string(64, '\0'), false},
    };
    const std::string target = path("out.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = path(c.name);
        pagetools::writeFile(src, c.bytes);
        CFaxImage image;
        std::string error;
        EXPECT_FALSE(image.load(src, error));
        EXPECT_EQ(error.find("too large") != std::string::npos, c.tooLarge) << error;
        EXPECT_EQ(FaxCreate(app_, src.c_str(), target.c_str(), 0), FAXMAN_E_FORMAT);
    }
    EXPECT_FALSE(pagetools::exists(target));

    // A real bilevel page near fax size loads.
    const std::string pbm = path("page.pbm");
    // PBM packs eight pixels to a byte, so a row takes 1728 / 8 = 216 bytes, times 100 rows.
    pagetools::writeFile(pbm, "P4\n1728 100\n" + std::string(216 * 100, '\0'));
    CFaxImage page;
    std::string error;
    ASSERT_TRUE(page.load(pbm, error)) << error;
    EXPECT_EQ(page.getWidth(), 1728);
    EXPECT_EQ(page.getBpp(), 1);
}

}  // namespace
