// The page preview in its scroll area on an offscreen display: the bars follow the geometry
// after every operation, the scroll codes that draw nothing, resizing, a fit that would flip a
// bar, what a turned page looks like, paging a three-page fax TIFF and damaged files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "desk/viewer/preview/faxrasterg.h"
#include "desk/viewer/preview/previewarea.h"
#include "tests/common/pagetools.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using G = CPreviewGeometry;

QApplication& previewApp() {
    static int argc = 1;
    static char name[] = "preview_test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// Makes the application before the widgets of a fixture.
struct AppFirst {
    AppFirst() { previewApp(); }
};

// A one-bit page (white) with a black block of markW x markH pixels at its top-left corner.
void writeMarkedPage(const std::string& path, int width, int height, float xres, float yres,
                     int markW, int markH) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, xres);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, yres);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<unsigned char> row((width + 7) / 8);
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; y < markH && x < markW; ++x)
            row[x / 8] |= 0x80 >> (x % 8);
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
}

// Counts the paints of the widget it filters.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    // Paints that follow `action` once the pending events are handled.
    int after(const std::function<void()>& action) {
        QCoreApplication::processEvents();
        count = 0;
        action();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return count;
    }
    int count = 0;
};

// An area on the offscreen display with a square page of 1000 x 1000 pixels loaded.
class PreviewAreaTest : public testing::Test {
protected:
    void SetUp() override {
        previewApp();
        m_page = (m_dir / "square.tif").string();
        pagetools::writeTiff(m_page, {pagetools::FixturePage(1000, 1000, 200, 200)});
        m_area.resize(400, 300);
        m_area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_area));
        raster().setPrompt([this](const std::string& text) { m_prompts.push_back(text); });
        ASSERT_TRUE(raster().loadImage(m_page));
        m_area.viewport()->installEventFilter(&m_paints);
    }

    CFaxRasterG& raster() { return *m_area.raster(); }
    const G& geometry() { return raster().geometry(); }

    // The bars as the area shows them equal what the geometry says, and the viewport has the
    // room the shown bars leave.
    void expectBarsFollow(const char* step) {
        SCOPED_TRACE(step);
        for (G::Bar which : {G::Horizontal, G::Vertical}) {
            SCOPED_TRACE(which == G::Horizontal ? "horizontal" : "vertical");
            const PreviewBar& expected = geometry().bar(which);
            const QScrollBar* bar = m_area.barOf(which);
            EXPECT_EQ(bar->isVisible(), expected.shown);
            if (!expected.shown)
                continue;
            EXPECT_EQ(bar->minimum(), 0);
            EXPECT_EQ(bar->maximum(), std::max(0, expected.extent - expected.page + 1));
            EXPECT_EQ(bar->pageStep(), expected.page);
            EXPECT_EQ(bar->value(), expected.pos);
        }
        const PreviewFrame frame = m_area.frame();
        EXPECT_EQ(m_area.viewport()->width(), frame.clientWidth(geometry().bar(G::Vertical).shown));
        EXPECT_EQ(m_area.viewport()->height(),
                  frame.clientHeight(geometry().bar(G::Horizontal).shown));
    }

    // Viewport paints that follow `action`.
    int paintsAfter(const std::function<void()>& action) { return m_paints.after(action); }

    AppFirst m_app;
    fax::test::TestDirectory m_dir;
    std::string m_page;
    CPreviewArea m_area;
    PaintCounter m_paints;
    std::vector<std::string> m_prompts;
};

TEST_F(PreviewAreaTest, BarsFollowTheGeometryAfterEveryOperation) {
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"fitPage", [&] { raster().fitPage(); }},
        {"fitWidth", [&] { raster().fitWidth(); }},
        {"line down",
         [&] { m_area.verticalScrollBar()->triggerAction(QScrollBar::SliderSingleStepAdd); }},
        {"fitHeight", [&] { raster().fitHeight(); }},
        {"actualSize", [&] { raster().actualSize(); }},
        {"page down",
         [&] { m_area.verticalScrollBar()->triggerAction(QScrollBar::SliderPageStepAdd); }},
        {"page right",
         [&] { m_area.horizontalScrollBar()->triggerAction(QScrollBar::SliderPageStepAdd); }},
        {"zoomIn", [&] { raster().zoomIn(); }},
        {"rotateRight", [&] { raster().rotateRight(); }},
        {"thumb beyond the end", [&] { m_area.verticalScrollBar()->setSliderPosition(100000); }},
        {"zoomOut", [&] { raster().zoomOut(); }},
        {"resize", [&] { m_area.resize(500, 200); }},
        {"rotateLeft", [&] { raster().rotateLeft(); }},
        {"rotateLeft again", [&] { raster().rotateLeft(); }},
        {"line left",
         [&] { m_area.horizontalScrollBar()->triggerAction(QScrollBar::SliderSingleStepSub); }},
        {"fitPage after all", [&] { raster().fitPage(); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        expectBarsFollow(name);
    }
    // The walk went through both bars shown and both hidden.
    EXPECT_FALSE(m_area.verticalScrollBar()->isVisible());
    EXPECT_EQ(geometry().rotation(), 270.0f);
}

TEST_F(PreviewAreaTest, ScrollCodesThatDrawNothingAndTheThumbPositionRedraw) {
    raster().actualSize();
    QScrollBar* bar = m_area.verticalScrollBar();
    bar->triggerAction(QScrollBar::SliderPageStepAdd);
    const int pos = bar->value();
    const int offset = geometry().scrollY();
    ASSERT_GT(pos, 0);

    struct Row {
        const char* name;
        std::function<void()> action;
        bool paints;
    };
    const Row rows[] = {
        {"to the top (SB_TOP)", [&] { bar->triggerAction(QScrollBar::SliderToMinimum); }, false},
        {"to the bottom (SB_BOTTOM)", [&] { bar->triggerAction(QScrollBar::SliderToMaximum); },
         false},
        {"SB_ENDSCROLL", [&] { raster().onVScroll(G::SB_ENDSCROLL, 0, bar); }, false},
        {"SB_THUMBPOSITION", [&] { raster().onVScroll(G::SB_THUMBPOSITION, 0, bar); }, true},
        {"thumb released", [&] { emit bar->sliderReleased(); }, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int paints = paintsAfter(r.action);
        if (r.paints)
            EXPECT_GT(paints, 0);
        else
            EXPECT_EQ(paints, 0);
        // None of them moves the view or the bar.
        EXPECT_EQ(geometry().scrollY(), offset);
        EXPECT_EQ(bar->value(), pos);
    }
    // A line step does both.
    EXPECT_GT(paintsAfter([&] { bar->triggerAction(QScrollBar::SliderSingleStepAdd); }), 0);
    EXPECT_EQ(bar->value(), pos + G::kLineStep);
}

TEST_F(PreviewAreaTest, ResizeInWholePageModeRefitsAndZeroesTheOffsets) {
    raster().fitPage();
    const double zoom = geometry().zoomPercent();
    m_area.resize(600, 500);
    QTRY_COMPARE(geometry().drawHeight(), 500);
    EXPECT_EQ(geometry().drawWidth(), 500);
    EXPECT_EQ(geometry().drawX(), 50);
    EXPECT_EQ(geometry().scrollX(), 0);
    EXPECT_EQ(geometry().scrollY(), 0);
    EXPECT_EQ(geometry().zoomPercent(), zoom);
    expectBarsFollow("after the resize");

    // Nothing is laid out while nothing is loaded.
    raster().releaseImage();
    m_area.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(geometry().drawHeight(), 500);
}

// Fitted to the width, the square page is 1 pixel taller than the viewport without the
// vertical bar and shorter with it: the fit ends with the bar shown and all of the page in
// view, and so does a resize to that size in fit-width mode.
TEST_F(PreviewAreaTest, FitWidthOnASizeWhereTheBarFlipsEnds) {
    const int bar = m_area.frame().vBarWidth;
    ASSERT_GT(bar, 1);
    m_area.resize(400, 399);
    QCoreApplication::processEvents();
    raster().fitWidth();
    EXPECT_TRUE(m_area.verticalScrollBar()->isVisible());
    EXPECT_EQ(geometry().drawWidth(), 400 - bar);
    EXPECT_LE(geometry().drawHeight(), m_area.viewport()->height());
    expectBarsFollow("fitWidth");

    m_area.resize(500, 400);
    QCoreApplication::processEvents();
    m_area.resize(400, 399);
    QTRY_COMPARE(geometry().drawWidth(), 400 - bar);
    expectBarsFollow("resized back");
}

// A fine page (816 x 800 pixels at 204 x 196 dpi, drawn 784 x 800) with a black block at its
// top-left corner, at actual size turned right: the corner goes to the page's top-right on
// screen, so it shows only when the horizontal bar is at its end.
TEST(PreviewPaint, ATurnedPageShowsItsCornerWhereTheRotationPutsIt) {
    previewApp();
    fax::test::TestDirectory dir;
    const std::string path = (dir / "marked.tif").string();
    writeMarkedPage(path, 816, 800, 204, 196, 100, 100);
    CPreviewArea area;
    area.resize(400, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    CFaxRasterG& raster = *area.raster();
    ASSERT_TRUE(raster.loadImage(path));
    raster.actualSize();
    raster.rotateRight();
    ASSERT_EQ(raster.geometry().drawWidth(), 784);
    ASSERT_TRUE(area.horizontalScrollBar()->isVisible());
    ASSERT_TRUE(area.verticalScrollBar()->isVisible());

    const auto corners = [&](const char* when) {
        SCOPED_TRACE(when);
        const QImage shot = area.viewport()->grab().toImage();
        const int w = shot.width(), h = shot.height();
        struct Probe {
            const char* name;
            int x, y;
        };
        const Probe probes[] = {{"top left", 20, 20},
                                {"top right", w - 20, 20},
                                {"bottom left", 20, h - 20},
                                {"bottom right", w - 20, h - 20},
                                {"left of the block", w - 150, 20},
                                {"below the block", w - 20, 130}};
        std::vector<std::string> black;
        for (const Probe& p : probes) {
            if (qGray(shot.pixel(p.x, p.y)) < 64)
                black.emplace_back(p.name);
            else
                EXPECT_GT(qGray(shot.pixel(p.x, p.y)), 192) << p.name;
        }
        return black;
    };
    EXPECT_EQ(corners("bars at their start"), std::vector<std::string>{});
    QScrollBar* hbar = area.horizontalScrollBar();
    hbar->setSliderPosition(hbar->maximum());
    EXPECT_EQ(corners("horizontal bar at its end"), std::vector<std::string>{"top right"});
}

// A page whose background is transparent (stored as transparent black) with an opaque black
// block at its top-left corner: the page is drawn over the white, so only the block is black.
TEST(PreviewPaint, TransparentPartsOfAPageShowWhite) {
    previewApp();
    fax::test::TestDirectory dir;
    QImage page(200, 150, QImage::Format_ARGB32);
    page.fill(Qt::transparent);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            page.setPixel(x, y, qRgba(0, 0, 0, 255));
    for (const char* name : {"page.png", "page.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        ASSERT_TRUE(page.save(QString::fromStdString(path)));
        CPreviewArea area;
        area.resize(400, 300);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        ASSERT_TRUE(area.raster()->loadImage(path));
        area.raster()->actualSize();
        const QImage shot = area.viewport()->grab().toImage();
        EXPECT_LT(qGray(shot.pixel(10, 10)), 64) << "the block";
        EXPECT_GT(qGray(shot.pixel(100, 100)), 192) << "the page's transparent middle";
        EXPECT_GT(qGray(shot.pixel(300, 250)), 192) << "beside the page";
    }
}

// Pages written one file each and joined with tiffcp, with resolutions of their own.
class PreviewFiles : public testing::Test {
protected:
    void SetUp() override {
        previewApp();
        m_tmp = m_dir / "tmp";
        fs::create_directories(m_tmp);
        const char* old = getenv("TMPDIR");
        m_oldTmp = old ? old : "";
        m_hadTmp = old != nullptr;
        setenv("TMPDIR", m_tmp.c_str(), 1);
        ASSERT_EQ(QDir::tempPath().toStdString(), m_tmp.string());

        const pagetools::FixturePage pages[] = {
            {1728, 400, 204, 196}, {1728, 300, 204, 98}, {864, 500, 200, 200}};
        QStringList args;
        for (int i = 0; i < 3; ++i) {
            const std::string one = (m_dir / ("page" + std::to_string(i) + ".tif")).string();
            pagetools::writeTiff(one, {pages[i]});
            args << QString::fromStdString(one);
        }
        m_fax = (m_dir / "fax.tif").string();
        args << QString::fromStdString(m_fax);
        ASSERT_EQ(QProcess::execute("tiffcp", args), 0);
        ASSERT_EQ(pagetools::tiffdump(m_fax).size(), 3u);

        m_area.resize(400, 300);
        m_area.raster()->setPrompt([this](const std::string& text) { m_prompts.push_back(text); });
    }
    void TearDown() override {
        if (m_hadTmp)
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    PreviewSize imageSize() {
        PreviewSize size;
        EXPECT_TRUE(raster().getImageSize(&size.width, &size.height));
        return size;
    }
    CFaxRasterG& raster() { return *m_area.raster(); }

    AppFirst m_app;
    fax::test::TestDirectory m_dir;
    fs::path m_tmp;
    std::string m_oldTmp;
    bool m_hadTmp = false;
    std::string m_fax;
    CPreviewArea m_area;
    std::vector<std::string> m_prompts;
};

TEST_F(PreviewFiles, ThreePagesPageWithTheirOwnSizesAndLeaveNoTemporaryFile) {
    m_area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_area));
    PaintCounter paints;
    m_area.viewport()->installEventFilter(&paints);
    ASSERT_TRUE(raster().loadImage(m_fax));
    EXPECT_TRUE(raster().isLoaded());
    EXPECT_EQ(raster().getPageCount(), 3u);
    EXPECT_EQ(raster().getCurrentPage(), 0u);
    EXPECT_EQ(imageSize(), (PreviewSize{1660, 400}));
    raster().fitPage();
    const int drawn = raster().geometry().drawHeight();

    struct Step {
        const char* name;
        std::function<void()> action;
        unsigned page;
        PreviewSize size;
        bool paints;  // the frame on show is drawn anew
    };
    const Step steps[] = {
        {"next", [&] { raster().nextPage(); }, 1, {830, 300}, true},
        {"rotate right", [&] { raster().rotateRight(); }, 1, {830, 300}, true},
        {"next to the last", [&] { raster().nextPage(); }, 2, {864, 500}, true},
        {"next on the last", [&] { raster().nextPage(); }, 2, {864, 500}, false},
        {"show beyond the count", [&] { raster().showFrame(3); }, 2, {864, 500}, false},
        {"previous", [&] { raster().prevPage(); }, 1, {830, 300}, true},
        {"first", [&] { raster().firstPage(); }, 0, {1660, 400}, true},
        {"previous on the first", [&] { raster().prevPage(); }, 0, {1660, 400}, false},
        {"rotate left", [&] { raster().rotateLeft(); }, 0, {1660, 400}, true},
        {"last", [&] { raster().lastPage(); }, 2, {864, 500}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int painted = paints.after(s.action);
        if (s.paints)
            EXPECT_GT(painted, 0);
        else
            EXPECT_EQ(painted, 0);
        EXPECT_EQ(raster().getCurrentPage(), s.page);
        EXPECT_EQ(imageSize(), s.size);
        EXPECT_TRUE(raster().isLoaded());
    }
    // A frame change keeps the layout until the next fit.
    EXPECT_EQ(raster().geometry().rotation(), 0.0f);
    raster().fitPage();
    EXPECT_NE(raster().geometry().drawHeight(), drawn);
    EXPECT_TRUE(fs::is_empty(m_tmp));
    EXPECT_TRUE(m_prompts.empty());

    // A single page after it: no paging, and the view starts again (upright, 100 percent,
    // whole page, offsets 0) without a layout: the caller fits it next.
    raster().actualSize();
    raster().zoomIn();
    raster().rotateRight();
    raster().onHScroll(G::SB_LINEDOWN, 0, nullptr);
    const G& g = raster().geometry();
    ASSERT_NE(g.scrollY(), 0);
    const PreviewSize laidOut{g.drawWidth(), g.drawHeight()};
    const std::string single = (m_dir / "page1.tif").string();
    ASSERT_TRUE(raster().loadImage(single));
    EXPECT_EQ(g.rotation(), 0.0f);
    EXPECT_EQ(g.zoomPercent(), 100.0);
    EXPECT_EQ(g.fitMode(), G::WholePage);
    EXPECT_FALSE(g.customZoom());
    EXPECT_EQ(g.scrollX(), 0);
    EXPECT_EQ(g.scrollY(), 0);
    EXPECT_EQ((PreviewSize{g.drawWidth(), g.drawHeight()}), laidOut);
    EXPECT_EQ(raster().getPageCount(), 1u);
    EXPECT_EQ(raster().getCurrentPage(), 0u);
    for (auto page : {&CFaxRasterG::nextPage, &CFaxRasterG::lastPage, &CFaxRasterG::prevPage,
                      &CFaxRasterG::firstPage}) {
        (raster().*page)();
        EXPECT_EQ(raster().getCurrentPage(), 0u);
    }
    raster().showFrame(0);
    EXPECT_EQ(imageSize(), (PreviewSize{830, 300}));
    EXPECT_TRUE(fs::is_empty(m_tmp));
}

// A file whose frames cannot be reached by jumping pages all the same: an animated GIF of two
// 8 x 8 frames, white then black.
TEST_F(PreviewFiles, FramesOfAnAnimationPageInTurn) {
    const std::string gif = (m_dir / "two.gif").string();
    fax::test::writeFile(
        gif, std::string("GIF89a\x08\x00\x08\x00\xf0\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9"
                         "\x04\x00\x00\x00\x00\x00\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
                         "\x2c\x00\x00\x00\x00\x08\x00\x08\x00\x00\x02\x07\x84\x8f\xa9\xcb\xed"
                         "\x5d\x00\x00\x21\xf9\x04\x00\x00\x00\x00\x00\x2c\x00\x00\x00\x00"
                         "\x08\x00\x08\x00\x80\x00\x00\x00\x00\x00\x00\x02\x07\x84\x8f\xa9"
                         "\xcb\xed\x5d\x00\x00\x3b",
                         101));
    m_area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_area));
    ASSERT_TRUE(raster().loadImage(gif));
    ASSERT_EQ(raster().getPageCount(), 2u);
    raster().actualSize();
    const auto corner = [&] { return qGray(m_area.viewport()->grab().toImage().pixel(4, 4)); };
    EXPECT_GT(corner(), 192);
    raster().nextPage();
    EXPECT_TRUE(raster().isLoaded());
    EXPECT_EQ(raster().getCurrentPage(), 1u);
    EXPECT_LT(corner(), 64);
    raster().firstPage();
    EXPECT_GT(corner(), 192);
    EXPECT_TRUE(m_prompts.empty());
}

TEST_F(PreviewFiles, DamagedFilesFailWithTheMessageAndNothingLoaded) {
    const std::string good = fax::test::readFile(m_fax);
    ASSERT_GT(good.size(), 200u);
    struct Damage {
        const char* name;
        std::string bytes;  // empty: no file at all
    };
    const std::string cutPath = (m_dir / "cut.tif").string();
    pagetools::writeTiff(cutPath, {pagetools::FixturePage(1728, 400, 204, 196)});
    pagetools::cutStripShort(cutPath, 0);
    const Damage damages[] = {
        {"page data cut short", fax::test::readFile(cutPath)},
        {"missing file", ""},
        {"not an image", "This is no image, only text.\n"},
        {"header only", good.substr(0, 8)},
        {"header with a bad directory offset",
         good.substr(0, 4) + std::string("\xff\xff\xff\x7f", 4)},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(raster().loadImage(m_fax));
        m_prompts.clear();
        const std::string path = (m_dir / "damaged.tif").string();
        fs::remove(path);
        if (!d.bytes.empty())
            fax::test::writeFile(path, d.bytes);
        FaxErrorHelper::setException(FaxErrorHelper::FAX_OK, "", "");
        EXPECT_FALSE(raster().loadImage(path));
        EXPECT_FALSE(raster().isLoaded());
        EXPECT_EQ(m_prompts, std::vector<std::string>{"Image load failed !"});
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
        EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind("Image load failed !\n" + path, 0), 0u)
            << FaxErrorHelper::getErrorMessage();
        int w = 0, h = 0;
        EXPECT_FALSE(raster().getImageSize(&w, &h));
        // The file is left as it was.
        EXPECT_EQ(fax::test::readFile(path), d.bytes);
    }

    // A page whose data is cut short fails when it is shown.
    const std::string cutPage = (m_dir / "cutpage.tif").string();
    pagetools::writeTiff(cutPage, {{1728, 400, 204, 196}, {1728, 300, 204, 98}});
    pagetools::cutStripShort(cutPage, 1);
    ASSERT_TRUE(raster().loadImage(cutPage));
    m_prompts.clear();
    raster().nextPage();
    EXPECT_FALSE(raster().isLoaded());
    EXPECT_EQ(m_prompts, std::vector<std::string>{"Image load failed !"});

    // A file that goes bad between pages fails at the frame change the same way.
    const std::string changing = (m_dir / "changing.tif").string();
    fax::test::writeFile(changing, good);
    ASSERT_TRUE(raster().loadImage(changing));
    m_prompts.clear();
    fax::test::writeFile(changing, "gone bad");
    raster().nextPage();
    EXPECT_FALSE(raster().isLoaded());
    EXPECT_EQ(m_prompts, std::vector<std::string>{"Image load failed !"});
    EXPECT_TRUE(fs::is_empty(m_tmp));
}

}  // namespace
