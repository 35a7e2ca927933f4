// Annotation kinds: hit tests, reshaping under the tracker, tracker styles, drawing into pages,
// stamps and the edge-seal strips.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "desk/viewer/pages/faxpostil.h"
#include "desk/viewer/pages/imagememdc.h"
#include "tests/desk/pagesfixture.h"

using namespace pagesfixture;

namespace {

std::unique_ptr<IFaxPostil> pen(std::initializer_list<CPoint> points) {
    auto stroke = std::make_unique<CFaxPenPostil>();
    for (CPoint p : points)
        stroke->addPoint(p);
    return stroke;
}

// A stamp of w x h pixels at 100 dpi, centred on (cx, cy) of a 100 dpi page.
std::unique_ptr<IFaxPostil> stamp(int w, int h, int cx, int cy) {
    // The page serves only to give a resolution. It equals the stamp's, so one stamp pixel covers
    // one page pixel. Both images end with this function, so the returned stamp has to hold
    // whatever it needs of them.
    CxImage page(200, 200, 24, CXIMAGE_FORMAT_BMP);
    page.SetXDPI(100);
    page.SetYDPI(100);
    CxImage image(w, h, 24, CXIMAGE_FORMAT_GIF);
    image.SetXDPI(100);
    image.SetYDPI(100);
    return std::make_unique<CFaxStampPostil>(cx, cy, nullptr, &page, &image);
}

struct HitCase {
    const char* name;
    // A function that makes the annotation, not the annotation itself: ValuesIn copies the rows,
    // and a unique_ptr cannot be copied.
    std::function<std::unique_ptr<IFaxPostil>()> make;
    int x, y;
    bool hit;
};

// Flat lines are hit up to three pixels to either side: the one at y = 20 takes 17 to 23 and
// misses 24, with no tolerance past its ends. Slanted lines, rectangles and pen strokes go by
// their exact box with its edges, stamps by their box without them.
const HitCase kHitCases[] = {
    // A slanted line is hit anywhere in its box, even far from the line itself.
    {"SlantedFarCorner", [] { return std::make_unique<CFaxLinePostil>(10, 10, 50, 40); }, 48, 12,
     true},
    {"SlantedBesideBox", [] { return std::make_unique<CFaxLinePostil>(10, 10, 50, 40); }, 51, 12,
     false},
    {"SlantedNoTolerance", [] { return std::make_unique<CFaxLinePostil>(10, 10, 50, 40); }, 30, 8,
     false},
    {"HorizontalThreeBelow", [] { return std::make_unique<CFaxLinePostil>(10, 20, 50, 20); }, 30,
     23, true},
    {"HorizontalThreeAbove", [] { return std::make_unique<CFaxLinePostil>(10, 20, 50, 20); }, 30,
     17, true},
    {"HorizontalFourBelow", [] { return std::make_unique<CFaxLinePostil>(10, 20, 50, 20); }, 30, 24,
     false},
    {"HorizontalPastEnd", [] { return std::make_unique<CFaxLinePostil>(10, 20, 50, 20); }, 51, 21,
     false},
    {"VerticalThreeRight", [] { return std::make_unique<CFaxLinePostil>(20, 10, 20, 50); }, 23, 30,
     true},
    {"VerticalFourLeft", [] { return std::make_unique<CFaxLinePostil>(20, 10, 20, 50); }, 16, 30,
     false},
    {"RectEdgeIncluded", [] { return std::make_unique<CFaxRectPostil>(10, 10, 30, 30, 0); }, 30, 30,
     true},
    {"RectJustOutside", [] { return std::make_unique<CFaxRectPostil>(10, 10, 30, 30, 0); }, 31, 30,
     false},
    {"RectNoTolerance", [] { return std::make_unique<CFaxRectPostil>(10, 10, 30, 10, 0); }, 20, 12,
     false},
    {"PenEdgeIncluded",
     [] {
         // The box of these two points is (5, 5)-(15, 25), so the point tested is its very corner.
         return pen({{5, 5}, {15, 25}});
     },
     15, 25, true},
    {"PenOutside",
     [] {
         // The same box again, tested one pixel to the right of its edge.
         return pen({{5, 5}, {15, 25}});
     },
     16, 25, false},
    // A stamp of 20 x 10 around (50, 50) spans (40, 45)-(60, 55), its edges excluded.
    {"StampLeftEdge", [] { return stamp(20, 10, 50, 50); }, 40, 50, false},
    {"StampInside", [] { return stamp(20, 10, 50, 50); }, 41, 46, true},
    {"StampBottomEdge", [] { return stamp(20, 10, 50, 50); }, 50, 55, false},
};

class PostilHitTest : public testing::TestWithParam<HitCase> {};

TEST_P(PostilHitTest, HitsWhereTheKindSays) {
    const HitCase& row = GetParam();
    EXPECT_EQ(row.make()->hitTest(row.x, row.y), row.hit);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Kinds, PostilHitTest, testing::ValuesIn(kHitCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LineRectCase {
    const char* name;
    CPoint start, end;
    CRect rect;
    CPoint newStart, newEnd;
};

// The corner that an end of the line sits on decides what happens. With the start at (10, 40) on
// the bottom-left of (10, 5, 60, 40), the end takes the opposite corner, (60, 5). In the last row
// the start is ten pixels from the new top-left, no corner matches, and both ends move by (10,
// 10).
const LineRectCase kLineRectCases[] = {
    // The start sits on the new rectangle's top-left: only the end follows the resize.
    {"StartOnTopLeftResizes", {10, 10}, {50, 40}, {10, 10, 70, 60}, {10, 10}, {70, 60}},
    // A rectangle given inside out is normalised before the corners are compared.
    {"InvertedRectNormalised", {10, 10}, {50, 40}, {70, 60, 10, 10}, {10, 10}, {70, 60}},
    {"StartOnBottomLeft", {10, 40}, {50, 10}, {10, 5, 60, 40}, {10, 40}, {60, 5}},
    // The end matches the bottom-right corner: the start takes the top-left one.
    {"EndOnBottomRight", {10, 10}, {50, 40}, {0, 0, 50, 40}, {0, 0}, {50, 40}},
    // Within three pixels still counts as the corner: a tiny drag resizes.
    {"NearCornerResizes", {10, 10}, {50, 40}, {12, 12, 52, 42}, {10, 10}, {52, 42}},
    // Farther than three pixels: both points move with the box.
    {"MoveTranslates", {10, 10}, {50, 40}, {20, 20, 60, 50}, {20, 20}, {60, 50}},
};

class LineTrackerRect : public testing::TestWithParam<LineRectCase> {};

TEST_P(LineTrackerRect, FollowsTheCornerRules) {
    const LineRectCase& row = GetParam();
    CFaxLinePostil line(row.start.x, row.start.y, row.end.x, row.end.y);
    // The line is reshaped here with neither of the two objects that setRect can be given.
    line.setRect(row.rect, nullptr, nullptr);
    EXPECT_EQ(line.start(), row.newStart);
    EXPECT_EQ(line.end(), row.newEnd);
    CRect bounds;
    line.getRect(&bounds);
    // Built from the ends as they stand, this may be inside out: start (10, 40) and end (60, 5)
    // give a top below the bottom. Normalising yields (10, 5, 60, 40), the form in which getRect
    // must answer.
    CRect expected{row.newStart.x, row.newStart.y, row.newEnd.x, row.newEnd.y};
    expected.NormalizeRect();
    EXPECT_EQ(bounds, expected);
}

INSTANTIATE_TEST_SUITE_P(Corners, LineTrackerRect, testing::ValuesIn(kLineRectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PostilTracker, StyleAndHandlesByKind) {
    struct Row {
        const char* name;
        std::unique_ptr<IFaxPostil> postil;
        unsigned mask, style;
        CSize minimum;
    };
    // A line's mask depends on its slope and not on which end was drawn first: both falling lines
    // give 5, the rising and the flat one 10. These two masks have no bit in common. The other
    // kinds set all eight bits.
    Row rows[] = {
        {"LineFalling", std::make_unique<CFaxLinePostil>(10, 10, 50, 40), 5, 16, {0, 0}},
        {"LineFallingReversed", std::make_unique<CFaxLinePostil>(50, 40, 10, 10), 5, 16, {0, 0}},
        {"LineRising", std::make_unique<CFaxLinePostil>(10, 40, 50, 10), 10, 16, {0, 0}},
        {"LineHorizontal", std::make_unique<CFaxLinePostil>(10, 20, 50, 20), 10, 16, {0, 0}},
        {"Rect", std::make_unique<CFaxRectPostil>(1, 2, 3, 4, 1), 255, 22, {7, 9}},
        {"Pen", pen({{1, 1}, {5, 5}}), 255, 22, {7, 9}},
        {"Stamp", stamp(4, 4, 10, 10), 255, 22, {7, 9}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPostilTracker tracker;
        tracker.m_nHandleMask = 0;
        // A recognisable minimum size set beforehand: lines must reset it to zero, while the other
        // kinds must leave 7 x 9 as it is.
        tracker.m_sizeMin = {7, 9};
        row.postil->setTrackerStyle(&tracker);
        EXPECT_EQ(tracker.GetHandleMask(), row.mask);
        EXPECT_EQ(tracker.m_nStyle, row.style);
        EXPECT_EQ(tracker.m_sizeMin, row.minimum);
    }
}

// The box stays empty after one point and then spans all points so far: (40, 30) and (20, 50) give
// (20, 30, 40, 50), and (60, 10) widens it to (20, 10, 60, 50).
TEST(FaxPenPostil, BoundsGrowFromTheSecondPointAndMovesNeverScale) {
    CFaxPenPostil stroke;
    stroke.addPoint({40, 30});
    CRect bounds;
    stroke.getRect(&bounds);
    EXPECT_EQ(bounds, (CRect{0, 0, 0, 0}));
    stroke.addPoint({20, 50});
    stroke.getRect(&bounds);
    EXPECT_EQ(bounds, (CRect{20, 30, 40, 50}));
    stroke.addPoint({60, 10});
    stroke.addPoint({30, 40});  // inside: changes nothing
    stroke.getRect(&bounds);
    EXPECT_EQ(bounds, (CRect{20, 10, 60, 50}));

    // Only the left and top of the new rectangle count. The box moves by (5, 5) and stays 40 x 40
    // although 175 x 185 was asked for, and the points move with it, the first from (40, 30) to
    // (45, 35).
    stroke.setRect({25, 15, 200, 200}, nullptr, nullptr);
    stroke.getRect(&bounds);
    EXPECT_EQ(bounds, (CRect{25, 15, 65, 55}));
    EXPECT_EQ(stroke.points().front(), (CPoint{45, 35}));

    // For a stroke the position given is the top-left of its box, whereas a stamp takes it as its
    // centre.
    stroke.moveTo(nullptr, 0, 0);
    stroke.getRect(&bounds);
    EXPECT_EQ(bounds, (CRect{0, 0, 40, 40}));
}

TEST(FaxPostilDrawing, StrokesAndLinesAreOnePixelWithBothEnds) {
    auto page = whitePage(40, 30);
    CFaxPenPostil single;
    single.addPoint({5, 5});
    single.drawTo(page.get());
    EXPECT_EQ(blackCount(*page), 0) << "a single point draws nothing";

    CFaxLinePostil line(2, 3, 12, 3);
    line.drawTo(page.get());
    // Columns 2 to 12 with both ends make 11 pixels. The single point before it drew nothing, so
    // all of them belong to the line.
    EXPECT_EQ(blackCount(*page), 11);
    EXPECT_TRUE(isBlack(*page, 2, 3));
    EXPECT_TRUE(isBlack(*page, 12, 3));
    // Rows count from the top: the line is not on the mirrored row.
    EXPECT_FALSE(isBlack(*page, 2, page->GetHeight() - 1 - 3));

    auto strokePage = whitePage(40, 30);
    CFaxPenPostil stroke;
    stroke.addPoint({1, 1});
    stroke.addPoint({1, 5});
    stroke.addPoint({6, 5});
    stroke.drawTo(strokePage.get());
    // Five pixels down and six across, less the corner counted twice: 5 + 6 - 1 = 10.
    EXPECT_EQ(blackCount(*strokePage), 10);  // the shared corner once
}

TEST(FaxRectPostil, ModesDrawTheirShapes) {
    struct Row {
        const char* name;
        CRect rect;
        int mode;
        int black;  // black pixels on a white page afterwards
    };
    // The frame takes in the right and bottom edges, so (2, 2, 12, 8) is 11 columns by 7 rows. The
    // hollow form has two full rows and five more pixels on each side, 32 in all. The solid fill
    // leaves out the bottom row, 11 x 6 = 66, which is why a flat one draws nothing.
    const Row rows[] = {
        {"Hollow", {2, 2, 12, 8}, CFaxRectPostil::RECT_HOLLOW, 2 * 11 + 2 * 5},
        {"HollowFlatIsOneLine", {2, 4, 12, 4}, CFaxRectPostil::RECT_HOLLOW, 11},
        {"Solid", {2, 2, 12, 8}, CFaxRectPostil::RECT_SOLID, 11 * 6},
        {"SolidFlatDrawsNothing", {2, 4, 12, 4}, CFaxRectPostil::RECT_SOLID, 0},
        // On white, the inside turns black and the frame is black.
        {"Highlight", {2, 2, 12, 8}, CFaxRectPostil::RECT_HIGHLIGHT, 11 * 7},
        {"Erase", {2, 2, 12, 8}, CFaxRectPostil::RECT_ERASE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto page = whitePage(20, 12);
        CFaxRectPostil(row.rect.left, row.rect.top, row.rect.right, row.rect.bottom, row.mode)
            .drawTo(page.get());
        EXPECT_EQ(blackCount(*page), row.black);
    }

    // On a white page the eraser leaves no trace, so it is tried again on a black one.
    auto black = whitePage(20, 12);
    // The bottom row of a solid fill is left out, so a bottom of 12 is needed to blacken rows 0 to
    // 11.
    CFaxRectPostil(0, 0, 20, 12, CFaxRectPostil::RECT_SOLID).drawTo(black.get());
    CFaxRectPostil(2, 2, 12, 8, CFaxRectPostil::RECT_ERASE).drawTo(black.get());
    // Of 240 black pixels the eraser takes 11 x 7 = 77, frame included, leaving 163.
    EXPECT_EQ(blackCount(*black), 20 * 12 - 11 * 7) << "the eraser whitens its frame too";
}

TEST(FaxRectPostil, HighlightTwiceRestoresTheInside) {
    auto page = whitePage(30, 20);
    // Stripes in every third column put both black and white inside the marker, so the inversion
    // is tested both ways.
    for (int x = 0; x < 30; x += 3)
        CFaxLinePostil(x, 0, x, 19).drawTo(page.get());
    // A copy taken before the marker is drawn, to compare against pixel by pixel.
    const CxImage before(*page);
    const CFaxRectPostil marker(4, 4, 20, 14, CFaxRectPostil::RECT_HIGHLIGHT);
    marker.drawTo(page.get());
    // Column 6 carries a stripe, so this pixel was black and has turned white.
    EXPECT_NE(isBlack(*page, 6, 6), isBlack(before, 6, 6));
    marker.drawTo(page.get());
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool frame = (x >= 4 && x <= 20 && (y == 4 || y == 14)) ||
                               (y >= 4 && y <= 14 && (x == 4 || x == 20));
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The second pass inverts the inside back to what it was, but the frame is drawn black
            // both times and stays.
            EXPECT_EQ(isBlack(*page, x, y), frame || isBlack(before, x, y));
        }
    }
}

// An RGB page filled with one colour at 100 dpi.
std::unique_ptr<CxImage> rgbPage(int w, int h, QRgb colour) {
    auto page = std::make_unique<CxImage>(w, h, 24, CXIMAGE_FORMAT_BMP);
    page->SetXDPI(100);
    page->SetYDPI(100);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            page->SetPixelColor(x, y, colour);
    return page;
}

TEST(FaxStampPostil, TransparentColourLeavesThePageVisible) {
    // A 4 x 4 palette stamp: the left half index 1 (red), the right half index 0 (transparent).
    QImage pixels(4, 4, QImage::Format_Indexed8);
    // The transparent colour is green, which occurs nowhere else here, so drawing it by mistake
    // would show at once.
    pixels.setColorTable({qRgb(0, 255, 0), qRgb(255, 0, 0)});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.setPixel(x, y, x < 2 ? 1 : 0);
    CxImage image(pixels, 100, 100, CXIMAGE_FORMAT_GIF);
    image.SetTransIndex(0);
    auto page = rgbPage(10, 10, qRgb(0, 0, 255));
    CFaxStampPostil mark(5, 5, nullptr, page.get(), &image);
    CRect r;
    mark.getRect(&r);
    // Four pixels centred on 5 run from 3 up to, but not including, 7.
    EXPECT_EQ(r, (CRect{3, 3, 7, 7}));
    mark.drawTo(page.get());
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Only the stamp's left half, columns 3 and 4, covers the page. Columns 5 and 6 lie
            // under its transparent half and stay blue.
            const bool red = x >= 3 && x < 5 && y >= 3 && y < 7;
            EXPECT_EQ(page->GetPixelColor(x, page->flipRow(y)) & 0xffffff,
                      red ? 0xff0000u : 0x0000ffu);
        }
    }
    // A transparent palette colour only skips pixels; unlike a stamp with an alpha channel, it
    // gives the page none.
    EXPECT_FALSE(page->AlphaIsValid());
}

TEST(FaxStampPostil, AlphaBlendsAndGivesThePageAnAlphaChannel) {
    QImage pixels(2, 2, QImage::Format_ARGB32);
    pixels.fill(qRgba(200, 100, 0, 128));
    pixels.setPixel(0, 0, qRgba(200, 100, 0, 0));  // fully transparent: the page shows
    CxImage image(pixels, 100, 100, CXIMAGE_FORMAT_PNG);
    ASSERT_TRUE(image.AlphaIsValid());
    auto page = rgbPage(4, 4, qRgb(0, 0, 100));
    // Centred on (2, 2), the stamp covers (1, 1) to (2, 2): its clear pixel falls on (1, 1), a
    // half transparent one on (2, 2), and (0, 0) is outside it.
    blendStamp(page.get(), &image, 2, 2);
    ASSERT_TRUE(page->AlphaIsValid());
    // Weight 128 * (255 + 1) / 256 = 128; channel = (page * 127 + stamp * 128) / 256.
    const QRgb blended = page->GetPixelColor(2, page->flipRow(2));
    // With integer division the four channels come to 100, 50, 49 and 128.
    EXPECT_EQ(qRed(blended), 200 * 128 / 256);
    EXPECT_EQ(qGreen(blended), 100 * 128 / 256);
    EXPECT_EQ(qBlue(blended), 100 * 127 / 256);
    EXPECT_EQ(qAlpha(blended), 256 * 128 / 256);
    // Where the stamp is clear or absent, the page keeps its colour and its new alpha channel
    // reads 255.
    const QRgb clear = page->GetPixelColor(1, page->flipRow(1));
    EXPECT_EQ(clear, qRgba(0, 0, 100, 255));
    EXPECT_EQ(page->GetPixelColor(0, page->flipRow(0)), qRgba(0, 0, 100, 255));

    // The overall alpha scales the weight.
    image.AlphaSetMax(63);
    auto dimmed = rgbPage(4, 4, qRgb(0, 0, 0));
    blendStamp(dimmed.get(), &image, 2, 2);
    EXPECT_EQ(qRed(dimmed->GetPixelColor(2, dimmed->flipRow(2))), 200 * (128 * 64 / 256) / 256);
}

TEST(FaxStampPostil, HalfOffThePageKeepsWhatFallsOnIt) {
    CxImage image(10, 10, 24, CXIMAGE_FORMAT_GIF);  // black
    image.SetXDPI(100);
    image.SetYDPI(100);
    auto page = rgbPage(20, 20, qRgb(255, 255, 255));
    // The stamp would span columns -5 to 4 and rows 14 to 23. What falls on the 20 x 20 page is
    // five columns by six rows.
    CFaxStampPostil mark(0, 19, nullptr, page.get(), &image);
    mark.drawTo(page.get());
    EXPECT_EQ(blackCount(*page), 5 * 6);  // columns 0-4, rows 14-19
    EXPECT_TRUE(isBlack(*page, 4, 19));
    EXPECT_FALSE(isBlack(*page, 5, 19));
    EXPECT_FALSE(isBlack(*page, 0, 13));
}

TEST(FaxStampPostil, ScalesByResolutionAndTrackerOnlyMovesIt) {
    CxImage image(10, 6, 24, CXIMAGE_FORMAT_GIF);
    image.SetXDPI(100);
    image.SetYDPI(50);
    auto page = rgbPage(100, 100, qRgb(255, 255, 255));
    page->SetXDPI(200);
    page->SetYDPI(200);
    CFaxStampPostil mark(50, 50, nullptr, page.get(), &image);
    CRect r;
    mark.getRect(&r);
    // The width is 10 * 200 / 100 = 20 and the height 6 * 200 / 50 = 24, both laid evenly around
    // the centre (50, 50).
    EXPECT_EQ(r, (CRect{40, 38, 60, 62}));  // twice as wide, four times as high
    mark.drawTo(page.get());
    EXPECT_EQ(blackCount(*page), 20 * 24);

    // Only the left and top are taken: the box moves to (5, 7) and keeps its 20 x 24.
    mark.setRect({5, 7, 90, 90}, nullptr, page.get());
    mark.getRect(&r);
    EXPECT_EQ(r, (CRect{5, 7, 25, 31}));

    // A copy owns its own image; placing it recomputes the scale from the target page.
    std::unique_ptr<IFaxPostil> copy = copyPostil(mark);
    ASSERT_NE(copy, nullptr);
    // Two stamps sharing one image would both answer for it, so the copy must have an image object
    // of its own.
    EXPECT_NE(static_cast<CFaxStampPostil&>(*copy).image(), mark.image());
    page->SetXDPI(100);
    page->SetYDPI(50);
    // The page now has the stamp's own resolution, so the size falls back to 10 x 6. Centred on
    // (10, 10), that is (5, 7, 15, 13).
    copy->moveTo(page.get(), 10, 10);
    copy->getRect(&r);
    EXPECT_EQ(r, (CRect{5, 7, 15, 13}));
}

// The stamp's rectangle (what is hit and framed) is where its pixels land, also when the
// resolutions do not divide evenly: a 96 dpi stamp on 200 dpi or fax pages.
TEST(FaxStampPostil, RectangleCoversWhatIsDrawn) {
    struct Row {
        const char* name;
        int stampDpi;
        int pageXDpi, pageYDpi;
        CRect expected;
    };
    // At 96 dpi the 96 pixels are one inch, so the drawn size equals the page's resolution: 200 x
    // 200, 204 x 98 and so on, around (150, 150). For the normal fax page the width runs from 150
    // - 102 = 48 to 252 and the height from 150 - 49 = 101 to 199.
    const Row rows[] = {
        {"To200", 96, 200, 200, {50, 50, 250, 250}},
        {"ToFaxNormal", 96, 204, 98, {48, 101, 252, 199}},
        {"ToFaxFine", 96, 204, 196, {48, 52, 252, 248}},
        {"Same", 96, 96, 96, {102, 102, 198, 198}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CxImage image(96, 96, 24, CXIMAGE_FORMAT_GIF);  // black
        image.SetXDPI(row.stampDpi);
        image.SetYDPI(row.stampDpi);
        auto page = rgbPage(300, 300, qRgb(255, 255, 255));
        page->SetXDPI(row.pageXDpi);
        page->SetYDPI(row.pageYDpi);
        CFaxStampPostil mark(150, 150, nullptr, page.get(), &image);
        CRect r;
        mark.getRect(&r);
        EXPECT_EQ(r, row.expected);
        mark.drawTo(page.get());
        // As many black pixels as the rectangle has, with both extreme corners among them. The
        // right and bottom edges lie just outside, hence the - 1 below.
        EXPECT_EQ(blackCount(*page), r.Width() * r.Height());
        EXPECT_TRUE(isBlack(*page, r.left, r.top));
        EXPECT_TRUE(isBlack(*page, r.right - 1, r.bottom - 1));

        // A move keeps the size.
        mark.setRect({10, 20, 11, 21}, nullptr, page.get());
        mark.getRect(&r);
        EXPECT_EQ(r, (CRect{10, 20, 10 + row.expected.Width(), 20 + row.expected.Height()}));
    }
}

TEST(FaxStampPostil, EscapeStopsTheBlend) {
    CxImage image(10, 10, 24, CXIMAGE_FORMAT_GIF);
    image.SetXDPI(100);
    image.SetYDPI(100);
    auto page = rgbPage(20, 20, qRgb(255, 255, 255));
    // The flag is up before the blend begins, so not one of the stamp's 100 black pixels may reach
    // the page.
    page->SetEscape(1);
    blendStamp(page.get(), &image, 10, 10);
    EXPECT_EQ(blackCount(*page), 0);
}

TEST(EdgeSealStrips, CutsRowsOrColumnsAndDropsTheRest) {
    const std::string path = (std::filesystem::current_path() / "seal.PNG").string();
    // Red holds the row and green the column, so the colour of a strip's pixel tells where in the
    // seal it was cut.
    QImage seal(40, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 40; ++x)
            seal.setPixel(x, y, qRgb(y, x, 0));
    ASSERT_TRUE(seal.save(QString::fromStdString(path), "png"));

    std::vector<std::unique_ptr<CxImage>> rows;
    // 100 rows in three strips give 33 each; the one row left over, the last, belongs to no strip.
    EXPECT_TRUE(CTIFFPageSet::splitStampImage(path, 3, 0, rows));
    ASSERT_EQ(rows.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rows[k]->GetWidth(), 40);
        EXPECT_EQ(rows[k]->GetHeight(), 33);
        EXPECT_EQ(rows[k]->GetType(), CXIMAGE_FORMAT_GIF);
        // The strip's top row is row k * 33 of the seal.
        EXPECT_EQ(qRed(rows[k]->GetPixelColor(0, rows[k]->flipRow(0))), k * 33);
    }

    std::vector<std::unique_ptr<CxImage>> columns;
    // Cut the other way, 40 columns give strips of 13, and the last column is dropped.
    EXPECT_TRUE(CTIFFPageSet::splitStampImage(path, 3, 1, columns));
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[2]->GetWidth(), 13);
    EXPECT_EQ(columns[2]->GetHeight(), 100);
    // The third strip begins at column 2 * 13 = 26. Green is the same in every row, so it does not
    // matter which one is read.
    EXPECT_EQ(qGreen(columns[2]->GetPixelColor(0, 0)), 26);

    std::vector<std::unique_ptr<CxImage>> none;
    // A direction other than 0 or 1 is no failure: the call succeeds and yields no strips.
    EXPECT_TRUE(CTIFFPageSet::splitStampImage(path, 3, 2, none));
    EXPECT_TRUE(none.empty());
}

// The page is drawn off screen over the target's clip box, which starts in the target's
// background; nothing reaches the target before the surface goes, and then only the clip box.
TEST(ImageMemDC, DrawsOffScreenAndCopiesTheClipBoxBack) {
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    QImage target(40, 30, QImage::Format_RGB32);
    target.fill(red);
    QPainter painter(&target);
    painter.translate(5, 5);
    painter.setClipRect(10, 5, 20, 10);  // device columns 15 to 34, rows 10 to 19
    painter.setBackground(Qt::white);
    {
        // The block ends the surface's life while the painter is still active, as the copy back to
        // the target happens at that moment.
        CimageMemDC dc(&painter);
        // The rectangle is in the painter's own coordinates, before the shift by (5, 5).
        EXPECT_EQ(dc.rect(), QRect(10, 5, 20, 10));
        dc.painter()->setPen(Qt::black);
        // The line is longer than the clip box on both sides, so the check below also shows that
        // its ends are cut off.
        dc.painter()->drawLine(-5, 8, 34, 8);  // logical row 8: device row 13, across
        EXPECT_EQ(target.pixel(20, 13), red) << "nothing is drawn on the target yet";
    }
    painter.end();
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inClip = x >= 15 && x < 35 && y >= 10 && y < 20;
            // Outside the box the target stays red; inside it is the white background, with the
            // line on row 8 + 5 = 13.
            const QRgb expected = !inClip ? red : y == 13 ? black : white;
            ASSERT_EQ(target.pixel(x, y), expected) << x << "," << y;
        }
    }
}

// A widget inside its window paints through a painter that the window's backing store moves to
// the widget's place; the surface goes back to the widget itself, not that far again.
TEST(ImageMemDC, ChildWidgetsGetTheirOwnPlace) {
    // Widgets can be made only once the application object exists.
    pagesfixture::app();
    class Filled : public QWidget {
    public:
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setBackground(Qt::white);
            // Declared after the painter and so destroyed before it, which lets the surface copy
            // itself back through a painter still in use.
            CimageMemDC dc(&painter);
            dc.painter()->fillRect(QRect(0, 0, 10, 10), Qt::black);
        }
    };
    QWidget window;
    window.resize(120, 90);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::red);
    window.setPalette(palette);
    auto* child = new Filled(&window);
    child->setGeometry(40, 30, 40, 30);
    // Grabbing the window paints the child along with it, through the shifted painter that this
    // test is about.
    const QImage shot = window.grab().toImage();
    // The child's black square starts at its own corner, (40, 30) of the window, and (55, 45) is
    // its white background.
    EXPECT_EQ(shot.pixel(40, 30), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(55, 45), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(39, 29), qRgb(255, 0, 0));
    // Just outside the child, and inside the place where the square would land if the child's
    // offset were applied twice, (80, 60).
    EXPECT_EQ(shot.pixel(81, 61), qRgb(255, 0, 0));
}

}  // namespace
