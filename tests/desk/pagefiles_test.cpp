// Fax TIFFs and GIFs through the page set: loads and saves checked with libtiff's own tools,
// damaged files, and saves that fail without touching the old file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/faxerrorhelper.h"
#include "platform/faxraster/faxtiff.h"
#include "tests/common/pagetools.h"
#include "tests/desk/pagesfixture.h"
#include "tests/support/filesizelimit.h"

using namespace pagesfixture;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder named after it under the working directory, where file() builds its
// paths. Sources are compressed and results unpacked by tiffcp, so the page set's reader and
// writer are not checked against each other alone.
class PageFiles : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::current_path() / testing::UnitTest::GetInstance()->current_test_info()->name();
        // Leftovers of an earlier run go first; they would upset the tests that count the entries
        // of a folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }

    // A fixture of `count` pages (a black bar over the top tenth), compressed by tiffcp.
    std::string fixture(const std::string& name, int count, int yDpi, const char* compression) {
        // The uncompressed source stays in the folder next to the compressed file, under the name
        // with .raw.tif added.
        const std::string raw = file(name + ".raw.tif");
        pagetools::writeTiff(raw, std::vector<pagetools::FixturePage>(
                                      count, pagetools::FixturePage(1728, 400, 204, yDpi, 1, 1)));
        const std::string path = file(name);
        // This check does not stop the helper: after a failed conversion the path is still
        // returned, and the test's own load then fails too.
        EXPECT_EQ(pagetools::run({"tiffcp", "-c", compression, raw, path}), 0);
        return path;
    }

    // Black pixels of a saved page in a box, read after tiffcp unpacked the file.
    long ink(const std::string& path, int page, int x0, int y0, int x1, int y1) {
        const std::string plain = path + ".none.tif";
        // Several calls unpack the same file to the same name. Removing the old copy keeps its
        // pixels from being counted if this tiffcp run fails.
        fs::remove(plain);
        EXPECT_EQ(pagetools::run({"tiffcp", "-c", "none", path, plain}), 0);
        return pagetools::countInk(plain, page, x0, y0, x1, y1);
    }

    fs::path dir;
};

TEST_F(PageFiles, FaxTiffsLoadAndSaveWithTheirAttributes) {
    struct Row {
        const char* name;
        const char* compression;
        int yDpi;
        long code;  // TIFF compression code
    };
    const Row rows[] = {
        {"G3Normal", "g3", 98, 3},
        {"G3Fine", "g3", 196, 3},
        {"G4Normal", "g4", 98, 4},
        {"G4Fine", "g4", 196, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string source =
            fixture(std::string(row.name) + ".TIF", 3, row.yDpi, row.compression);
        PageDocument doc;
        ASSERT_TRUE(doc.pages.loadFile(source));
        ASSERT_EQ(doc.pages.getPageCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const CxImage& page = *doc.pages.getPageImage(i);
            EXPECT_EQ(page.GetWidth(), 1728);
            EXPECT_EQ(page.GetHeight(), 400);
            EXPECT_EQ(page.GetBpp(), 1);
            EXPECT_EQ(page.GetXDPI(), 204);
            EXPECT_EQ(page.GetYDPI(), row.yDpi);
            // The bar covers a tenth of 400 rows, that is rows 0 to 39, so row 39 is its last
            // black row and row 40 the first white one.
            EXPECT_TRUE(isBlack(page, 5, 39));
            EXPECT_FALSE(isBlack(page, 5, 40));
        }

        // A line burnt into the middle page changes exactly its own pixels.
        ShiftedView view;
        doc.pages.setCurrentPage(nullptr, 1);
        // The end points are both drawn: columns 100 to 199 of row 300 make 100 pixels. The row is
        // in the white part of the page, so all of them add to the ink count.
        doc.pages.createLine(&view, {100, 300}, {199, 300});
        const std::string saved = file(std::string(row.name) + ".saved.tif");
        ASSERT_TRUE(doc.pages.saveFile(saved, CXIMAGE_FORMAT_TIF));
        // A successful TIFF save burns the annotations into the pages, empties their lists, clears
        // the modified flag and makes the target the set's own path.
        EXPECT_FALSE(doc.pages.isModified());
        EXPECT_TRUE(doc.pages.getPageData(1)->postils.empty());
        EXPECT_EQ(doc.pages.getFilePath(), saved);

        const std::vector<pagetools::DumpedPage> dumped = pagetools::tiffdump(saved);
        ASSERT_EQ(dumped.size(), 3u);
        for (const auto& page : dumped) {
            EXPECT_EQ(page.width, 1728);
            EXPECT_EQ(page.height, 400);
            EXPECT_EQ(page.compression, row.code);
            EXPECT_DOUBLE_EQ(page.xres, 204);
            EXPECT_DOUBLE_EQ(page.yres, row.yDpi);
        }
        EXPECT_NE(pagetools::tiffinfo(saved).find("Bits/Sample: 1"), std::string::npos);
        for (int page = 0; page < 3; ++page) {
            SCOPED_TRACE(page);
            // Only page 1 carries the line. The boxes exclude their right and bottom edges, so 100
            // to 200 by 300 to 301 holds exactly the line's 100 pixels, and the two boxes around
            // row 300 must stay white.
            const long line = page == 1 ? 100 : 0;
            EXPECT_EQ(ink(saved, page, 0, 0, 1728, 400), ink(source, page, 0, 0, 1728, 400) + line);
            EXPECT_EQ(ink(saved, page, 100, 300, 200, 301), line);
            EXPECT_EQ(ink(saved, page, 0, 40, 1728, 300), 0);
            EXPECT_EQ(ink(saved, page, 0, 301, 1728, 400), 0);
        }
    }
}

TEST_F(PageFiles, EveryPageIsSavedBeyondAHundred) {
    PageDocument doc;
    // The pages are all blank, so the position the index -1 gives them makes no difference here.
    for (int i = 0; i < 150; ++i)
        doc.pages.addBlankPage(-1, false);
    const std::string saved = file("many.tif");
    ASSERT_TRUE(doc.pages.saveFile(saved, CXIMAGE_FORMAT_TIF));
    EXPECT_EQ(pagetools::tiffdump(saved).size(), 150u);

    PageDocument reloaded;
    ASSERT_TRUE(reloaded.pages.loadFile(saved));
    EXPECT_EQ(reloaded.pages.getPageCount(), 150);
    EXPECT_EQ(blackCount(*reloaded.pages.getPageImage(149)), 0) << "blank pages stay white";
}

TEST_F(PageFiles, SavePagesAsWritesBurntCopiesAndLeavesTheSet) {
    const std::string source = fixture("four.tif", 4, 98, "g4");
    PageDocument doc;
    ASSERT_TRUE(doc.pages.loadFile(source));
    ShiftedView view;
    doc.pages.setCurrentPage(nullptr, 2);
    // The solid rectangle lies below the 40-row bar, so its ink can be counted apart from the
    // bar's.
    doc.pages.createRect(&view, 10, 100, 20, 110, CFaxRectPostil::RECT_SOLID);
    const std::string part = file("part.tif");
    // Page 2 of the set becomes page 1 of the new file. The ink box there spans columns 10 to 20
    // and rows 100 to 109, 11 by 10, which gives the 110 expected black pixels.
    ASSERT_TRUE(doc.pages.savePagesAs({0, 2}, part));
    ASSERT_EQ(pagetools::tiffdump(part).size(), 2u);
    EXPECT_EQ(ink(part, 1, 10, 100, 21, 110), 110);
    EXPECT_EQ(doc.pages.getPageData(2)->postils.size(), 1u);
    EXPECT_TRUE(doc.pages.isModified()) << "the annotations are still unsaved";
    // 1728 by 40 is the bar alone: the rectangle was burnt into a copy and the page in memory kept
    // its pixels.
    EXPECT_EQ(blackCount(*doc.pages.getPageImage(2)), 1728 * 40) << "the page is not drawn on";

    // Inserting a file's pages after the current page keeps their order.
    doc.pages.setCurrentPage(nullptr, 0);
    // The two pages go in behind page 0, at indices 1 and 2, and the last one inserted becomes
    // current. The rectangle was on the file's second page, so it must show at index 2 and not at
    // index 1.
    ASSERT_TRUE(doc.pages.insertPagesFromFile(part));
    EXPECT_EQ(doc.pages.getPageCount(), 6);
    EXPECT_EQ(doc.pages.getCurrentPage(), 2);
    EXPECT_TRUE(isBlack(*doc.pages.getPageImage(2), 15, 105));
    EXPECT_FALSE(isBlack(*doc.pages.getPageImage(1), 15, 105));
    // A failed insert leaves the page count alone.
    EXPECT_FALSE(doc.pages.insertPagesFromFile(file("missing.tif")));
    EXPECT_EQ(doc.pages.getPageCount(), 6);
}

TEST_F(PageFiles, GifSavesTheFirstPageAndBurnsEveryPage) {
    PageDocument doc;
    doc.pages.addBlankPage(-1, false);
    doc.pages.addBlankPage(-1, false);
    ShiftedView view;
    for (int i = 0; i < 2; ++i) {
        doc.pages.setCurrentPage(nullptr, i);
        // The rectangle from (0, 0) to (9, 9) covers 90 pixels, 10 columns by 9 rows. That is the
        // count expected below, in memory and after reloading.
        doc.pages.createRect(&view, 0, 0, 9, 9, CFaxRectPostil::RECT_SOLID);
    }
    const std::string gif = file("stamp.gif");
    ASSERT_TRUE(doc.pages.saveFile(gif, CXIMAGE_FORMAT_GIF));
    EXPECT_TRUE(doc.pages.isModified()) << "the GIF form leaves the modified flag";
    EXPECT_EQ(blackCount(*doc.pages.getPageImage(1)), 90) << "every page is burnt in";

    PageDocument reloaded;
    ASSERT_TRUE(reloaded.pages.loadFile(gif));
    // The GIF holds one page, although the second page in memory was burnt in as well.
    ASSERT_EQ(reloaded.pages.getPageCount(), 1);
    EXPECT_EQ(reloaded.pages.getCurrentImage()->GetWidth(), 1728);
    EXPECT_EQ(blackCount(*reloaded.pages.getCurrentImage()), 90);
}

// A stamp's transparent colour is part of its GIF: written, and found again on loading, for an
// eight-bit and a one-bit stamp; a stamp without one gets none.
TEST_F(PageFiles, GifKeepsTheTransparentColour) {
    // The colour column is what the palette holds at the transparent index for that depth: entry 0
    // is white in both, entry 1 is red with eight bits and black with one.
    const struct {
        const char* name;
        int bpp;
        int transparent;  // palette index, -1 none
        QRgb colour;
    } rows[] = {
        {"eight bits, red", 8, 1, qRgb(255, 0, 0)},
        {"eight bits, white", 8, 0, qRgb(255, 255, 255)},
        {"one bit, white", 1, 0, qRgb(255, 255, 255)},
        {"one bit, black", 1, 1, qRgb(0, 0, 0)},
        {"none", 8, -1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto image = std::make_unique<CxImage>(12, 8, row.bpp, CXIMAGE_FORMAT_GIF);
        image->SetPaletteColor(0, qRgb(255, 255, 255));
        image->SetPaletteColor(1, row.bpp == 8 ? qRgb(255, 0, 0) : qRgb(0, 0, 0));
        image->Clear(0);
        // Four pixels of row 0 get the colour of entry 1 and the rest stay at entry 0. So (0, 0)
        // stands for entry 1 and (8, 0) for entry 0 in the transparency checks below.
        for (int x = 0; x < 4; ++x)
            image->SetPixelColor(x, 0, row.bpp == 8 ? qRgb(255, 0, 0) : qRgb(0, 0, 0));
        image->SetTransIndex(row.transparent);
        PageDocument doc;
        doc.pages.replaceWithImage(std::move(image));
        const std::string gif = file("transparent.gif");
        ASSERT_TRUE(doc.pages.saveFile(gif, CXIMAGE_FORMAT_GIF));
        // GIF87a and GIF89a share these four characters, so either version of the format passes.
        EXPECT_EQ(pagetools::readFile(gif).substr(0, 4), "GIF8");

        PageDocument reloaded;
        ASSERT_TRUE(reloaded.pages.loadFile(gif));
        const CxImage* read = reloaded.pages.getCurrentImage();
        ASSERT_NE(read, nullptr);
        if (row.transparent < 0) {
            EXPECT_EQ(read->GetTransIndex(), -1);
            continue;
        }
        // The index may differ after reloading, so it only has to exist; it is the colour that
        // must match.
        ASSERT_GE(read->GetTransIndex(), 0);
        EXPECT_EQ(read->GetTransColor(), row.colour | 0xff000000u);
        // The pixels of that colour, and only they, are transparent (row 0 is the bottom one).
        EXPECT_EQ(read->IsTransparent(0, 0), row.transparent == 1);
        EXPECT_EQ(read->IsTransparent(8, 0), row.transparent == 0);
    }
}

TEST_F(PageFiles, DamagedTiffsGiveAnEmptySet) {
    const std::string good = file("good.tif");
    pagetools::writeTiff(good, {pagetools::FixturePage(1728, 400, 204, 196, 1, 1),
                                pagetools::FixturePage(1728, 400, 204, 196, 1, 1)});
    // The rows that cut or alter a file start from these bytes of a readable TIFF, so the damage
    // is the only reason for the load to fail.
    const std::string bytes = pagetools::readFile(good);
    struct Row {
        const char* name;
        std::function<void(const std::string&)> damage;
    };
    const Row rows[] = {
        {"Empty", [](const std::string& p) { pagetools::writeFile(p, ""); }},
        {"HeaderOnly", [&](const std::string& p) { pagetools::writeFile(p, bytes.substr(0, 8)); }},
        {"TruncatedHalf",
         [&](const std::string& p) { pagetools::writeFile(p, bytes.substr(0, bytes.size() / 2)); }},
        {"FlippedHeader",
         [&](const std::string& p) {
             std::string b = bytes;
             // Bytes 2 and 3 hold the TIFF number 42 after the byte-order mark. In a little-endian
             // file byte 2 turns from 0x2a into 0xd5, and the header is no longer one of a TIFF.
             b[2] = static_cast<char>(b[2] ^ 0xff);
             pagetools::writeFile(p, b);
         }},
        {"WiderThanAFaxPage",
         [](const std::string& p) {
             // This file and the next are well formed; their size alone makes the load refuse
             // them.
             pagetools::writeTiff(p, {pagetools::FixturePage(6000, 100, 204, 196, 1, 1)});
         }},
        {"LongerThanAFaxPage",
         [](const std::string& p) {
             pagetools::writeTiff(p, {pagetools::FixturePage(1728, 45000, 204, 196, 1, 4)});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = file(std::string(row.name) + ".tif");
        row.damage(path);
        PageDocument doc;
        // The error is cleared first, so a message found afterwards belongs to this load.
        FaxErrorHelper::setException(0, "", "");
        EXPECT_FALSE(doc.pages.loadFile(path));
        EXPECT_EQ(doc.pages.getPageCount(), 0);
        EXPECT_EQ(doc.pages.getCurrentImage(), nullptr);
        // A failed load also replaces the pages, and views are told so with exactly one hint.
        EXPECT_EQ(doc.takeHints(), (std::vector<Hint>{{PAGE_HINT_ALL_REPLACED, -1}}));
        EXPECT_NE(FaxErrorHelper::getErrorMessage(), "");
    }
}

TEST_F(PageFiles, TheTiffWriterTakesPagesOneAtATime) {
    const std::string target = file("one-at-a-time.tif");
    pagetools::writeFile(target, "old");
    const CxImage page = *whitePage(1728, 100);
    int made = 0;
    // Counts how often the writer asks for a page. Index 2 gives an empty image: with four pages
    // wanted the writer asks for 0, 1 and 2, fails there and never asks for 3.
    auto pageAt = [&](int i) {
        ++made;
        return i == 2 ? CFaxImage() : page.toFaxImage();
    };
    std::string error;
    EXPECT_FALSE(CFaxTiff::writePages(target, 4, pageAt, error)) << "the third page is empty";
    EXPECT_EQ(made, 3) << "no page is made after the failure";
    EXPECT_NE(error, "");
    EXPECT_EQ(pagetools::readFile(target), "old");
    // The target is the only entry, so the failed write left no other file in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    made = 0;
    // With two pages index 2 is not reached, so the same callback succeeds and the old content is
    // replaced.
    ASSERT_TRUE(CFaxTiff::writePages(target, 2, pageAt, error)) << error;
    EXPECT_EQ(made, 2);
    EXPECT_EQ(pagetools::tiffdump(target).size(), 2u);
}

TEST_F(PageFiles, FailedSavesLeaveTheOldFileAsItWas) {
    struct Row {
        const char* name;
        int format;
        bool readOnlyFolder;  // otherwise the writes fail past a file size
    };
    const Row rows[] = {
        {"TiffReadOnlyFolder", CXIMAGE_FORMAT_TIF, true},
        {"TiffWriteFault", CXIMAGE_FORMAT_TIF, false},
        {"GifReadOnlyFolder", CXIMAGE_FORMAT_GIF, true},
        {"GifWriteFault", CXIMAGE_FORMAT_GIF, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Directory permissions do not bind root.
        if (row.readOnlyFolder && geteuid() == 0)
            continue;
        // Each row has its own folder, so the entry count below concerns that row alone.
        const fs::path folder = dir / row.name;
        fs::create_directories(folder);
        const std::string target =
            (folder / (row.format == CXIMAGE_FORMAT_GIF ? "old.gif" : "old.tif")).string();
        // Far longer than the 100-byte limit below, so a target that was truncated or partly
        // overwritten would differ from it.
        const std::string old(5000, 'x');
        pagetools::writeFile(target, old);

        PageDocument doc;
        doc.pages.addBlankPage(-1, false);
        ShiftedView view;
        doc.pages.createRect(&view, 0, 0, 1727, 1145, CFaxRectPostil::RECT_HIGHLIGHT);
        FaxErrorHelper::setException(0, "", "");
        bool saved;
        if (row.readOnlyFolder) {
            // Without write permission on the folder no file can be created or renamed in it. The
            // permission comes back right after the save, or the next run could not clear the
            // folder.
            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
            saved = doc.pages.saveFile(target, row.format);
            fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
        } else {
            // The limit lives only for this block, so it does not affect the checks after it or
            // the files of the next row.
            fax::test::FileSizeLimit limit(100);
            saved = doc.pages.saveFile(target, row.format);
        }
        EXPECT_FALSE(saved);
        EXPECT_NE(FaxErrorHelper::getErrorMessage(), "");
        EXPECT_EQ(pagetools::readFile(target), old);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << "no temporary file is left";
        // The set does not take over the name of a file it failed to write, and it stays modified.
        EXPECT_NE(doc.pages.getFilePath(), target);
        EXPECT_TRUE(doc.pages.isModified());
    }
}

}  // namespace
