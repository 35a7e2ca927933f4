// Fax-number OCR: the page set's calls into glyphread and what it makes of the statuses, the
// library's loading by full path only, and our Tesseract glyphread on fax pages.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "desk/viewer/pages/ocrclipdlg.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "tests/desk/pagesfixture.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using namespace pagesfixture;

namespace {

// A page file of two fax pages with the number typeset on the first, loaded into the set with
// the second current.
struct OcrPages : PageDocument, ::testing::Test {
    void SetUp() override {
        ::setenv("FAX_GLYPH_LOG", log.c_str(), 1);
        ::unsetenv("FAX_GLYPH_SCRIPT");
    }
    void TearDown() override {
        ::unsetenv("FAX_GLYPH_LOG");
        ::unsetenv("FAX_GLYPH_SCRIPT");
    }
    // A fine (196 dpi) or normal (98 dpi) page showing `number` at (200, 300) of a fine page.
    static std::unique_ptr<CTIFFPageSet::PAGE_DATA> typeset(const QString& number, bool fine) {
        QImage fineImage(1728, 2292, QImage::Format_RGB32);
        fineImage.fill(Qt::white);
        {
            QPainter p(&fineImage);
            QFont font("DejaVu Sans");
            font.setPixelSize(40);  // about 14 point at 204 dpi
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRect(200, 300, 1200, 80), Qt::AlignLeft | Qt::AlignVCenter, number);
        }
        const QImage image = fine ? fineImage : fineImage.scaled(1728, 1146);
        auto page = std::make_unique<CxImage>(
            image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither), 204, fine ? 196 : 98,
            CXIMAGE_FORMAT_TIF);
        return std::make_unique<CTIFFPageSet::PAGE_DATA>(std::move(page));
    }
    void makeFile(const QString& number, bool fine) {
        pages.insertPage(typeset(number, fine), -1, false);
        pages.insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(whitePage(1728, 400)), 0, false);
        ASSERT_TRUE(pages.saveFile(file, CXIMAGE_FORMAT_TIF));
        ASSERT_TRUE(pages.loadFile(file));
        pages.setCurrentPage(nullptr, 1);
    }
    std::string calls() { return fax::test::readFile(log); }

    fax::test::TestDirectory dir;
    std::string log = (dir / "calls.log").string();
    std::string file = (dir / "number.tif").string();
};

TEST_F(OcrPages, StatusesDecideTheResult) {
    makeFile("0", true);
    pages.setOcrLibraryPath(FAX_GLYPH_SCRIPTED);
    struct Row {
        const char* name;
        const char* script;
        bool trainA;
        bool ok;
        std::string result;  // "unchanged" when false
        bool secondReading;
    } rows[] = {
        {"read", "0:07551234", true, true, "07551234", false},
        {"fileUnreadable", "1:07551234", true, false, "", false},
        {"boxEmpty", "2:07551234", true, false, "", false},
        {"noEngine", "8:07551234", true, false, "", false},
        {"doubtfulReadAgain", "0:0755?1234|0:0755?123", true, true, "0755?123", true},
        {"doubtfulWithoutTrainA", "0:0755?1234|0:07551234", false, false, "", false},
        {"otherStatusIsDoubtful", "3:07551234|0:07551239", true, true, "07551239", true},
        {"secondReadingFails", "0:?|5:07551234", true, false, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::setenv("FAX_GLYPH_SCRIPT", row.script, 1);
        fs::remove(log);
        pages.setUseTrainA([&] { return row.trainA; });
        std::string result = "unchanged";
        EXPECT_EQ(pages.recognizeBox(CRect{10, 20, 300, 60}, result), row.ok);
        EXPECT_EQ(result, row.ok ? row.result : "unchanged");
        const std::string c = calls();
        EXPECT_EQ(c.rfind("try " + file + " 10,20,300,60 0 1 status 0 text \n", 0), 0u) << c;
        EXPECT_EQ(c.find("regA ") != std::string::npos, row.secondReading) << c;
        if (row.secondReading) {
            // The current page, our template beside the programs, and a cleared buffer.
            EXPECT_NE(c.find("regA " + file + " 10,20,300,60 1 " + CFaxAppUtils::getLocalBinDir() +
                             "origin.character 1 text \n"),
                      std::string::npos)
                << c;
        }
    }
}

TEST_F(OcrPages, LibraryByFullPathOnly) {
    makeFile("0", true);
    std::string result = "unchanged";
    // A missing export or a missing library: nothing is read, and the next call tries again.
    for (const std::string& path :
         {std::string(FAX_GLYPH_MISSING), (dir / "none/libglyphread.so").string()}) {
        SCOPED_TRACE(path);
        pages.setOcrLibraryPath(path);
        EXPECT_FALSE(pages.loadOcrLibrary());
        EXPECT_FALSE(pages.recognizeBox(CRect{0, 0, 10, 10}, result));
    }
    EXPECT_EQ(result, "unchanged");
    EXPECT_EQ(calls(), "");

    // A library of the same name in the working directory is never taken.
    fs::copy_file(FAX_GLYPH_SCRIPTED, dir / "libglyphread.so");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    pages.setOcrLibraryPath("libglyphread.so");
    EXPECT_FALSE(pages.loadOcrLibrary());
    pages.setOcrLibraryPath("./libglyphread.so");
    EXPECT_FALSE(pages.recognizeBox(CRect{0, 0, 10, 10}, result));
    fs::current_path(before);
    EXPECT_EQ(calls(), "");

    // By default the install root's lib/.
    EXPECT_EQ(CTIFFPageSet::defaultOcrLibraryPath(),
              CFaxAppUtils::getLocalRootDir() + "lib/libglyphread.so");
    EXPECT_EQ(fs::canonical(CTIFFPageSet::defaultOcrLibraryPath()), fs::canonical(FAX_GLYPH_REAL));
}

// Our glyphread reads a number typeset on normal and fine fax pages. The glyphread of the first
// reading reads the file's first page.
TEST_F(OcrPages, TesseractReadsTheNumber) {
    for (bool fine : {true, false}) {
        SCOPED_TRACE(fine ? "fine" : "normal");
        pages.clearPages();
        makeFile("0755 8812 3456", fine);
        pages.setOcrLibraryPath(FAX_GLYPH_REAL);
        pages.setUseTrainA([] { return false; });
        std::string result;
        const int top = fine ? 290 : 145, bottom = fine ? 390 : 195;
        ASSERT_TRUE(pages.recognizeBox(CRect{180, top, 1000, bottom}, result));
        EXPECT_EQ(result, "075588123456");
        // A box beside the number reads nothing sure.
        result = "unchanged";
        EXPECT_FALSE(pages.recognizeBox(CRect{1200, top, 1600, bottom}, result));
        EXPECT_EQ(result, "unchanged");
    }
}

// A page file whose resolution claims 1 dpi: scaled for reading, the box would need tens of
// gigabytes. Nothing is read, and nothing is allocated for it.
TEST_F(OcrPages, TinyResolutionReadsNothing) {
    pages.insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(whitePage(800, 400, 1, 1)), -1,
                     false);
    ASSERT_TRUE(pages.saveFile(file, CXIMAGE_FORMAT_TIF));
    ASSERT_TRUE(pages.loadFile(file));
    pages.setOcrLibraryPath(FAX_GLYPH_REAL);
    pages.setUseTrainA([] { return true; });
    std::string result = "unchanged";
    EXPECT_FALSE(pages.recognizeBox(CRect{0, 0, 800, 400}, result));
    EXPECT_EQ(result, "unchanged");
}

TEST(OcrDialog, ShowsOnTopAndCopiesItsText) {
    WithApp app;
    QWidget view;
    CFaxOcrClipDlg clip(&view);
    ASSERT_TRUE(clip.Create());
    QDialog* d = clip.dialog();
    EXPECT_FALSE(d->isModal());
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NEAR(d->windowOpacity(), 240.0 / 255, 0.01);
    d->show();
    for (const char* text : {"07551234", ""}) {
        SCOPED_TRACE(text);
        QGuiApplication::clipboard()->setText("before");
        clip.setResult(text);
        EXPECT_EQ(d->findChild<QLineEdit*>("c5349")->text(), text);
        d->findChild<QPushButton*>("c1")->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
        EXPECT_TRUE(d->isVisible());
    }
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(clip.dialog(), d);  // hidden, kept for the next result
}

}  // namespace
