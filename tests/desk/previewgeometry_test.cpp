// The page preview's geometry without a window: corrected sizes, each fit and zoom at the four
// rotations, the scroll codes on upright and reversed axes, offsets turned with the view, the
// relayout after a resize and layouts that would flip a bar for ever.
#include "desk/viewer/preview/previewgeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

// Found by GoogleTest next to PreviewBar.
void PrintTo(const PreviewBar& b, std::ostream* out) {
    *out << (b.shown ? "shown" : "hidden") << " range 0.." << b.extent << " page " << b.page
         << " pos " << b.pos;
}

namespace {

using G = CPreviewGeometry;

// A fine fax page, 1728 x 2200 pixels at 204 x 196 dpi, measured 1660 x 2200.
constexpr int kFineW = 1728, kFineH = 2200, kFineDpiX = 204, kFineDpiY = 196;

TEST(PreviewSizes, CorrectedForUnequalResolutions) {
    struct Row {
        const char* name;
        int w, h, dpiX, dpiY;
        PreviewSize expected;
    };
    const Row rows[] = {
        {"fine fax page", kFineW, kFineH, kFineDpiX, kFineDpiY, {1660, 2200}},
        {"standard fax page", 1728, 1146, 204, 98, {830, 1146}},
        {"equal resolutions", 1000, 500, 200, 200, {1000, 500}},
        {"finer vertically", 1000, 1000, 100, 200, {1000, 500}},
        {"zero width", 0, 500, 200, 200, {1, 1}},
        {"zero height", 500, 0, 200, 200, {1, 1}},
        {"width truncated to 0", 1, 1000, 204, 98, {1, 1000}},
        {"height truncated to 0", 1728, 1, 98, 204, {1728, 1}},
        {"no horizontal resolution", 1728, 1146, 0, 98, {1728, 1146}},
        {"negative resolution", 1728, 1146, 204, -98, {1728, 1146}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(G::correctedSize(r.w, r.h, r.dpiX, r.dpiY), r.expected);
    }
}

enum class Op { FitPage, FitWidth, FitHeight, ActualSize, ZoomIn, ZoomOut };

void run(G& g, Op op, const PreviewFrame& f) {
    switch (op) {
        case Op::FitPage:
            g.fitPage(f);
            break;
        case Op::FitWidth:
            g.fitWidth(f);
            break;
        case Op::FitHeight:
            g.fitHeight(f);
            break;
        case Op::ActualSize:
            g.actualSize(f);
            break;
        case Op::ZoomIn:
            g.zoomIn(f);
            break;
        case Op::ZoomOut:
            g.zoomOut(f);
            break;
    }
}

// A loaded image turned right `turns` times in whole-page mode (no bars), as after a load.
G turned(int w, int h, int dpiX, int dpiY, int turns, const PreviewFrame& f) {
    G g;
    g.setImage(w, h, dpiX, dpiY);
    g.resetView();
    for (int i = 0; i < turns; ++i)
        g.rotateRight(f);
    return g;
}

struct LayoutCase {
    const char* name;
    Op op;
    int turns;
    int imageW, imageH, dpiX, dpiY;
    PreviewFrame frame;
    int w, h, x0, y0;
    double zoom;
    PreviewBar hBar, vBar;
};

constexpr PreviewFrame kWide{600, 400, 16, 16};
constexpr PreviewFrame kSmall{400, 300, 20, 20};
constexpr PreviewBar kHidden{};

// Expected values worked out by hand from the layout rules. The fine page in 600 x 400; a
// landscape page of 1000 x 500 in 400 x 300.
const LayoutCase kLayoutCases[] = {
    {"FitPage0", Op::FitPage, 0, kFineW, kFineH, kFineDpiX, kFineDpiY, kWide, 301, 400, 149, 0,
     18.18, kHidden, kHidden},
    {"FitPage90", Op::FitPage, 1, kFineW, kFineH, kFineDpiX, kFineDpiY, kWide, 400, 530, 0, -565,
     24.09, kHidden, kHidden},
    {"FitPage180", Op::FitPage, 2, kFineW, kFineH, kFineDpiX, kFineDpiY, kWide, 301, 400, -450,
     -400, 18.18, kHidden, kHidden},
    {"FitPage270", Op::FitPage, 3, kFineW, kFineH, kFineDpiX, kFineDpiY, kWide, 400, 530, -400, 35,
     24.09, kHidden, kHidden},
    // The page is centred vertically with the thumb in the middle of the bar.
    {"FitWidth0",
     Op::FitWidth,
     0,
     kFineW,
     kFineH,
     kFineDpiX,
     kFineDpiY,
     kWide,
     584,
     773,
     0,
     -186,
     35.14,
     kHidden,
     {true, 773, 400, 186}},
    {"FitWidth90",
     Op::FitWidth,
     1,
     kFineW,
     kFineH,
     kFineDpiX,
     kFineDpiY,
     kWide,
     440,
     584,
     -20,
     -584,
     26.55,
     kHidden,
     {true, 440, 400, 20}},
    {"FitWidth180",
     Op::FitWidth,
     2,
     kFineW,
     kFineH,
     kFineDpiX,
     kFineDpiY,
     kWide,
     584,
     773,
     -584,
     -587,
     35.14,
     kHidden,
     {true, 773, 400, 186}},
    {"FitWidth270",
     Op::FitWidth,
     3,
     kFineW,
     kFineH,
     kFineDpiX,
     kFineDpiY,
     kWide,
     440,
     584,
     -420,
     0,
     26.55,
     kHidden,
     {true, 440, 400, 20}},
    {"FitHeight0",
     Op::FitHeight,
     0,
     1000,
     500,
     200,
     200,
     kSmall,
     560,
     280,
     -80,
     0,
     56.0,
     {true, 560, 400, 80},
     kHidden},
    {"FitHeight90", Op::FitHeight, 1, 1000, 500, 200, 200, kSmall, 300, 150, 0, -275, 30.0, kHidden,
     kHidden},
    {"FitHeight180",
     Op::FitHeight,
     2,
     1000,
     500,
     200,
     200,
     kSmall,
     560,
     280,
     -480,
     -280,
     56.0,
     {true, 560, 400, 80},
     kHidden},
    {"FitHeight270", Op::FitHeight, 3, 1000, 500, 200, 200, kSmall, 300, 150, -300, 125, 30.0,
     kHidden, kHidden},
    {"ActualSize0",
     Op::ActualSize,
     0,
     1000,
     500,
     200,
     200,
     kSmall,
     1000,
     500,
     0,
     0,
     100.0,
     {true, 1000, 380, 0},
     {true, 500, 280, 0}},
    {"ActualSize90",
     Op::ActualSize,
     1,
     1000,
     500,
     200,
     200,
     kSmall,
     1000,
     500,
     0,
     -500,
     100.0,
     {true, 500, 380, 0},
     {true, 1000, 280, 0}},
    {"ActualSize180",
     Op::ActualSize,
     2,
     1000,
     500,
     200,
     200,
     kSmall,
     1000,
     500,
     -1000,
     -500,
     100.0,
     {true, 1000, 380, 0},
     {true, 500, 280, 0}},
    {"ActualSize270",
     Op::ActualSize,
     3,
     1000,
     500,
     200,
     200,
     kSmall,
     1000,
     500,
     -1000,
     0,
     100.0,
     {true, 500, 380, 0},
     {true, 1000, 280, 0}},
    // From the load's 100 percent in whole-page mode: centred, both bars at the middle.
    {"ZoomIn0",
     Op::ZoomIn,
     0,
     1000,
     500,
     200,
     200,
     kSmall,
     1100,
     550,
     -360,
     -135,
     110.0,
     {true, 1100, 380, 360},
     {true, 550, 280, 135}},
    {"ZoomIn90",
     Op::ZoomIn,
     1,
     1000,
     500,
     200,
     200,
     kSmall,
     1100,
     550,
     -410,
     -465,
     110.0,
     {true, 550, 380, 85},
     {true, 1100, 280, 410}},
    {"ZoomIn180",
     Op::ZoomIn,
     2,
     1000,
     500,
     200,
     200,
     kSmall,
     1100,
     550,
     -740,
     -415,
     110.0,
     {true, 1100, 380, 360},
     {true, 550, 280, 135}},
    {"ZoomIn270",
     Op::ZoomIn,
     3,
     1000,
     500,
     200,
     200,
     kSmall,
     1100,
     550,
     -690,
     -85,
     110.0,
     {true, 550, 380, 85},
     {true, 1100, 280, 410}},
    // Zoomed out from 100 percent in whole-page mode, a page smaller than the client stays
    // centred.
    {"ZoomOut0", Op::ZoomOut, 0, 400, 300, 96, 96, kWide, 360, 270, 120, 65, 90.0, kHidden,
     kHidden},
    {"ZoomOut90", Op::ZoomOut, 1, 400, 300, 96, 96, kWide, 360, 270, 20, -435, 90.0, kHidden,
     kHidden},
    {"ZoomOut180", Op::ZoomOut, 2, 400, 300, 96, 96, kWide, 360, 270, -480, -335, 90.0, kHidden,
     kHidden},
    {"ZoomOut270", Op::ZoomOut, 3, 400, 300, 96, 96, kWide, 360, 270, -380, 165, 90.0, kHidden,
     kHidden},
    // Extents equal to the client need no bar.
    {"ExtentEqualToClient0", Op::ActualSize, 0, 600, 400, 96, 96, kWide, 600, 400, 0, 0, 100.0,
     kHidden, kHidden},
    {"ExtentEqualToClient90", Op::ActualSize, 1, 400, 600, 96, 96, kWide, 400, 600, 0, -600, 100.0,
     kHidden, kHidden},
    {"ZoomedToClient",
     Op::ZoomIn,
     0,
     500,
     300,
     96,
     96,
     {550, 330, 16, 16},
     550,
     330,
     0,
     0,
     110.0,
     kHidden,
     kHidden},
};

class PreviewLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(PreviewLayout, SizePlacementBarsAndZoom) {
    const LayoutCase& c = GetParam();
    G g = turned(c.imageW, c.imageH, c.dpiX, c.dpiY, c.turns, c.frame);
    run(g, c.op, c.frame);
    EXPECT_EQ(g.rotation(), 90.0f * c.turns);
    EXPECT_EQ(g.drawWidth(), c.w);
    EXPECT_EQ(g.drawHeight(), c.h);
    EXPECT_EQ(g.drawX(), c.x0);
    EXPECT_EQ(g.drawY(), c.y0);
    EXPECT_NEAR(g.zoomPercent(), c.zoom, 0.005);
    EXPECT_EQ(g.customZoom(), c.op == Op::ZoomIn || c.op == Op::ZoomOut);
    EXPECT_EQ(g.bar(G::Horizontal).shown, c.hBar.shown);
    EXPECT_EQ(g.bar(G::Vertical).shown, c.vBar.shown);
    if (c.hBar.shown) {
        EXPECT_EQ(g.bar(G::Horizontal), c.hBar);
    }
    if (c.vBar.shown) {
        EXPECT_EQ(g.bar(G::Vertical), c.vBar);
    }
    // A bar that is not shown leaves its offset at 0.
    const int hOffset = c.turns % 2 ? g.scrollY() : g.scrollX();
    const int vOffset = c.turns % 2 ? g.scrollX() : g.scrollY();
    if (!c.hBar.shown) {
        EXPECT_EQ(hOffset, 0);
    }
    if (!c.vBar.shown) {
        EXPECT_EQ(vOffset, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewLayout, testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// fitPage hides the bars before it measures the window: after actual size with both bars shown
// and scrolled, it gives the layout it gives from a window without bars, at every rotation.
TEST(PreviewFitPage, MeasuresTheWindowWithoutItsBars) {
    for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE(90 * turns);
        G fresh = turned(kFineW, kFineH, kFineDpiX, kFineDpiY, turns, kWide);
        fresh.fitPage(kWide);
        G g = turned(kFineW, kFineH, kFineDpiX, kFineDpiY, turns, kWide);
        g.actualSize(kWide);
        ASSERT_TRUE(g.bar(G::Horizontal).shown && g.bar(G::Vertical).shown);
        g.scroll(G::Horizontal, G::SB_PAGEDOWN, 0, kWide);
        g.scroll(G::Vertical, G::SB_PAGEDOWN, 0, kWide);
        g.fitPage(kWide);
        EXPECT_EQ(g.drawWidth(), fresh.drawWidth());
        EXPECT_EQ(g.drawHeight(), fresh.drawHeight());
        EXPECT_EQ(g.drawX(), fresh.drawX());
        EXPECT_EQ(g.drawY(), fresh.drawY());
        EXPECT_EQ(g.scrollX(), 0);
        EXPECT_EQ(g.scrollY(), 0);
        EXPECT_FALSE(g.bar(G::Horizontal).shown);
        EXPECT_FALSE(g.bar(G::Vertical).shown);
        EXPECT_EQ(g.zoomPercent(), fresh.zoomPercent());
    }
}

TEST(PreviewZoom, StepsStayWithinTheirLimitsAndStillLayOut) {
    struct Row {
        const char* name;
        bool in;
        double from, to;
    };
    const Row rows[] = {
        {"in from 480", true, 480, 490},       {"in at 490 stays", true, 490, 490},
        {"out from 30", false, 30, 20},        {"out at 20 stays", false, 20, 20},
        {"in from a fit", true, 18.18, 28.18},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        G g = turned(1000, 500, 200, 200, 0, kSmall);
        g.fitPage(kSmall);
        g.setZoomPercent(r.from);
        r.in ? g.zoomIn(kSmall) : g.zoomOut(kSmall);
        EXPECT_NEAR(g.zoomPercent(), r.to, 1e-9);
        EXPECT_TRUE(g.customZoom());
        EXPECT_EQ(g.fitMode(), G::WholePage);
        // Laid out at the kept zoom.
        EXPECT_EQ(g.drawWidth(), static_cast<int>(1000 * r.to / 100.0));
    }
}

TEST(PreviewZoom, ActualSizeKeepsTheCornerAnchoredAndFitsRecomputeTheZoom) {
    G g = turned(400, 300, 96, 96, 0, kWide);
    g.actualSize(kWide);
    g.zoomIn(kWide);
    EXPECT_EQ(g.fitMode(), G::ActualSize);
    EXPECT_EQ(g.drawWidth(), 440);
    EXPECT_EQ(g.drawX(), 0);
    EXPECT_EQ(g.drawY(), 0);
    g.fitHeight(kWide);
    EXPECT_FALSE(g.customZoom());
    EXPECT_NEAR(g.zoomPercent(), 400 * 100.0 / 300, 1e-9);
}

// Scrolling both bars to their ends at 110 percent, then zooming out to 100: the kept offsets
// lie beyond the new ends and are limited to the highest positions, E - C + 1 on an upright
// axis and E - C - 1 on a reversed one (image 1000 x 1000, client 380 x 280 with both bars).
TEST(PreviewScroll, KeptOffsetsBeyondANewEndAreLimited) {
    struct Row {
        int turns;
        int hPos, vPos;
    };
    const Row rows[] = {{0, 621, 721}, {1, 619, 721}, {2, 619, 719}, {3, 621, 719}};
    for (const Row& r : rows) {
        SCOPED_TRACE(90 * r.turns);
        G g = turned(1000, 1000, 96, 96, r.turns, kSmall);
        g.actualSize(kSmall);
        g.zoomIn(kSmall);
        ASSERT_TRUE(g.scroll(G::Horizontal, G::SB_THUMBTRACK, 1000000, kSmall));
        ASSERT_TRUE(g.scroll(G::Vertical, G::SB_THUMBTRACK, 1000000, kSmall));
        g.zoomOut(kSmall);
        EXPECT_EQ(g.bar(G::Horizontal).pos, r.hPos);
        EXPECT_EQ(g.bar(G::Vertical).pos, r.vPos);
    }
}

struct ScrollStep {
    unsigned code;
    int thumb;
};

struct ScrollCase {
    const char* name;
    int turns;
    G::Bar bar;
    std::vector<ScrollStep> steps;
    int offset;  // of the offset the bar moves
    int pos;
};

// Actual size, image 1000 x 1000, client 380 x 280 with both bars. An upright axis runs its
// offset down from 0 to -(E - C + 1), a reversed one up to E - C - 1; at 90 degrees in actual
// size the vertical bar stops at W - CH - 1.
const ScrollCase kScrollCases[] = {
    {"LineDownUpright", 0, G::Horizontal, {{G::SB_LINEDOWN, 0}}, -30, 30},
    {"LineDownReversed", 2, G::Horizontal, {{G::SB_LINEDOWN, 0}}, 30, 30},
    {"LineUpAtStartUpright", 0, G::Vertical, {{G::SB_LINEUP, 0}}, 0, 0},
    {"LineUpAtStartReversed", 2, G::Vertical, {{G::SB_LINEUP, 0}}, 0, 0},
    {"LineDownThenUp", 3, G::Vertical, {{G::SB_LINEDOWN, 0}, {G::SB_LINEUP, 0}}, 0, 0},
    {"PageDownUpright", 0, G::Vertical, {{G::SB_PAGEDOWN, 0}}, -280, 280},
    {"PageDownReversed", 1, G::Horizontal, {{G::SB_PAGEDOWN, 0}}, 380, 380},
    {"PageUpReversed", 1, G::Horizontal, {{G::SB_PAGEDOWN, 0}, {G::SB_PAGEUP, 0}}, 0, 0},
    {"ThumbUpright", 3, G::Horizontal, {{G::SB_THUMBTRACK, 500}}, -500, 500},
    {"ThumbReversed", 3, G::Vertical, {{G::SB_THUMBTRACK, 500}}, 500, 500},
    {"ThumbBeyondEndUpright", 0, G::Horizontal, {{G::SB_THUMBTRACK, 5000}}, -621, 621},
    {"ThumbBeyondEndReversed", 2, G::Horizontal, {{G::SB_THUMBTRACK, 5000}}, 619, 619},
    {"LineStepNearEndStops",
     0,
     G::Horizontal,
     {{G::SB_THUMBTRACK, 610}, {G::SB_LINEDOWN, 0}},
     -621,
     621},
    {"ActualSizeAt90Vertical", 1, G::Vertical, {{G::SB_THUMBTRACK, 5000}}, -719, 719},
    {"ActualSizeAt90LineStep", 1, G::Vertical, {{G::SB_LINEDOWN, 0}}, -30, 30},
    {"ThumbPositionOnlyRedraws",
     0,
     G::Vertical,
     {{G::SB_THUMBTRACK, 100}, {G::SB_THUMBPOSITION, 400}},
     -100,
     100},
    {"TopBottomEndChangeNothing",
     0,
     G::Vertical,
     {{G::SB_THUMBTRACK, 100}, {G::SB_TOP, 0}, {G::SB_BOTTOM, 0}, {G::SB_ENDSCROLL, 0}},
     -100,
     100},
    {"UnknownCodeChangesNothing", 2, G::Vertical, {{G::SB_THUMBTRACK, 100}, {9, 300}}, 100, 100},
};

class PreviewScrollCodes : public testing::TestWithParam<ScrollCase> {};

TEST_P(PreviewScrollCodes, MoveTheOffsetAndPosition) {
    const ScrollCase& c = GetParam();
    G g = turned(1000, 1000, 96, 96, c.turns, kSmall);
    g.actualSize(kSmall);
    for (const ScrollStep& s : c.steps) {
        const bool redraw = g.scroll(c.bar, s.code, s.thumb, kSmall);
        EXPECT_EQ(redraw, s.code < G::SB_TOP || s.code > G::SB_ENDSCROLL) << s.code;
    }
    const bool movesX = (c.bar == G::Horizontal) == (c.turns % 2 == 0);
    EXPECT_EQ(movesX ? g.scrollX() : g.scrollY(), c.offset);
    EXPECT_EQ(movesX ? g.scrollY() : g.scrollX(), 0);
    EXPECT_EQ(g.bar(c.bar).pos, c.pos);
    // Scrolling changes neither the range nor the visibility.
    EXPECT_TRUE(g.bar(c.bar).shown);
    EXPECT_EQ(g.bar(c.bar).extent, 1000);
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewScrollCodes, testing::ValuesIn(kScrollCases),
                         [](const auto& info) { return std::string(info.param.name); });

// At 90 degrees the vertical bar stops short of the upright end (W - CH - 1) only at actual
// size; zoomed in whole-page mode or fitted to the width it reaches E - C + 1, before and after
// a relayout (image 1000 x 1000 in 400 x 300).
TEST(PreviewScroll, TheVerticalEndAt90DependsOnTheFitMode) {
    struct Row {
        const char* name;
        std::function<void(G&)> op;
        int end;
    };
    const Row rows[] = {
        {"actual size", [](G& g) { g.actualSize(kSmall); }, 1000 - 280 - 1},
        {"zoomed whole page", [](G& g) { g.zoomIn(kSmall); }, 1100 - 280 + 1},
        {"fit width", [](G& g) { g.fitWidth(kSmall); }, 380 - 300 + 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        G g = turned(1000, 1000, 96, 96, 1, kSmall);
        r.op(g);
        ASSERT_TRUE(g.bar(G::Vertical).shown);
        g.scroll(G::Vertical, G::SB_THUMBTRACK, 100000, kSmall);
        EXPECT_EQ(g.bar(G::Vertical).pos, r.end);
        g.relayout(kSmall);
        EXPECT_EQ(g.bar(G::Vertical).pos, r.end);
    }
}

// Valid offsets at each rotation (image 1000 x 1000 at actual size, both bars) turn with the
// view: right (SX, SY) -> (SY, -SX), left -> (-SY, SX), and stay within the new limits.
TEST(PreviewRotation, OffsetsTurnWithTheView) {
    struct Row {
        int turns;
        int sx, sy;
        float right;
        int rightX, rightY;
        float left;
        int leftX, leftY;
    };
    const Row rows[] = {
        {0, -100, -40, 90, -40, 100, 270, 40, -100},
        {1, -40, 100, 180, 100, 40, 0, -100, -40},
        {2, 100, 40, 270, 40, -100, 90, -40, 100},
        {3, 40, -100, 0, -100, -40, 180, 100, 40},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(90 * r.turns);
        for (bool right : {true, false}) {
            G g = turned(1000, 1000, 96, 96, r.turns, kSmall);
            g.actualSize(kSmall);
            g.setScroll(r.sx, r.sy);
            right ? g.rotateRight(kSmall) : g.rotateLeft(kSmall);
            EXPECT_EQ(g.rotation(), right ? r.right : r.left);
            EXPECT_EQ(g.scrollX(), right ? r.rightX : r.leftX);
            EXPECT_EQ(g.scrollY(), right ? r.rightY : r.leftY);
            EXPECT_EQ(g.fitMode(), G::ActualSize);
        }
    }
}

TEST(PreviewRotation, FourTurnsComeBack) {
    G g = turned(1000, 500, 200, 200, 0, kSmall);
    g.rotateLeft(kSmall);
    EXPECT_EQ(g.rotation(), 270.0f);
    for (int i = 0; i < 3; ++i)
        g.rotateLeft(kSmall);
    EXPECT_EQ(g.rotation(), 0.0f);
    g.rotateRight(kSmall);
    g.rotateRight(kSmall);
    g.rotateRight(kSmall);
    EXPECT_EQ(g.rotation(), 270.0f);
    g.rotateRight(kSmall);
    EXPECT_EQ(g.rotation(), 0.0f);
}

TEST(PreviewRelayout, ActualSizeAt90KeepsTheVerticalLimitZoomedOrNot) {
    G g = turned(1000, 1000, 96, 96, 1, kSmall);
    g.actualSize(kSmall);
    g.scroll(G::Vertical, G::SB_THUMBTRACK, 5000, kSmall);
    g.relayout(kSmall);
    EXPECT_EQ(g.bar(G::Vertical).pos, 1000 - 280 - 1);
    g.zoomIn(kSmall);
    g.scroll(G::Vertical, G::SB_THUMBTRACK, 5000, kSmall);
    g.relayout(kSmall);
    EXPECT_EQ(g.bar(G::Vertical).pos, 1100 - 280 - 1);
    EXPECT_EQ(g.scrollX(), -(1100 - 280 - 1));
}

// At actual size, bars at their ends in 400 x 300, then a larger window (580 x 480 with both
// bars): the kept offsets are limited to the new ends; a line step back from there stays.
TEST(PreviewRelayout, ActualSizeKeepsTheOffsetsWithinTheNewEnds) {
    struct Row {
        int turns;
        int hPos, vPos;
    };
    const Row rows[] = {{0, 421, 521}, {1, 419, 519}, {2, 419, 519}, {3, 421, 519}};
    const PreviewFrame larger{600, 500, 20, 20};
    for (const Row& r : rows) {
        SCOPED_TRACE(90 * r.turns);
        G g = turned(1000, 1000, 96, 96, r.turns, kSmall);
        g.actualSize(kSmall);
        g.scroll(G::Horizontal, G::SB_THUMBTRACK, 100000, kSmall);
        g.scroll(G::Vertical, G::SB_THUMBTRACK, 100000, kSmall);
        g.relayout(larger);
        EXPECT_EQ(g.bar(G::Horizontal), (PreviewBar{true, 1000, 580, r.hPos}));
        EXPECT_EQ(g.bar(G::Vertical), (PreviewBar{true, 1000, 480, r.vPos}));
        g.scroll(G::Horizontal, G::SB_LINEUP, 0, larger);
        g.relayout(larger);
        EXPECT_EQ(g.bar(G::Horizontal).pos, r.hPos - G::kLineStep);
    }
}

TEST(PreviewRelayout, WholePageRefitsAndZeroesTheOffsetsKeepingTheZoom) {
    G g = turned(kFineW, kFineH, kFineDpiX, kFineDpiY, 0, kWide);
    g.fitPage(kWide);
    g.setScroll(7, -9);
    const PreviewFrame bigger{800, 600, 16, 16};
    g.relayout(bigger);
    EXPECT_EQ(g.drawHeight(), 600);
    EXPECT_EQ(g.drawWidth(), 452);
    EXPECT_EQ(g.drawX(), 174);
    EXPECT_EQ(g.drawY(), 0);
    EXPECT_EQ(g.scrollX(), 0);
    EXPECT_EQ(g.scrollY(), 0);
    EXPECT_NEAR(g.zoomPercent(), 18.18, 0.005);
    EXPECT_FALSE(g.bar(G::Horizontal).shown);
    EXPECT_FALSE(g.bar(G::Vertical).shown);
}

// Zoomed in whole-page mode, the page stays centred in each new window; the kept offset is
// limited once the window grows past it, and the bars go when the page fits (image
// 1000 x 1000 zoomed to 50 percent).
TEST(PreviewRelayout, ZoomedInAFittedModeStaysCentred) {
    G g = turned(1000, 1000, 96, 96, 0, kSmall);
    g.fitPage(kSmall);
    g.zoomIn(kSmall);
    g.zoomIn(kSmall);
    ASSERT_EQ(g.drawWidth(), 500);
    ASSERT_EQ(g.drawX(), -60);
    g.scroll(G::Horizontal, G::SB_LINEDOWN, 0, kSmall);
    ASSERT_EQ(g.scrollX(), -30);
    struct Row {
        const char* name;
        PreviewFrame frame;
        int x0, y0, scrollX, hPos;
        bool bars;
    };
    const Row rows[] = {
        {"offset kept", {450, 350, 20, 20}, -35, -85, -30, 65, true},
        {"offset limited to the end", {480, 350, 20, 20}, -20, -85, -21, 41, true},
        {"page fits", {700, 600, 20, 20}, 100, 50, 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        g.relayout(r.frame);
        EXPECT_EQ(g.drawWidth(), 500);
        EXPECT_EQ(g.drawX(), r.x0);
        EXPECT_EQ(g.drawY(), r.y0);
        EXPECT_EQ(g.scrollX(), r.scrollX);
        EXPECT_EQ(g.bar(G::Horizontal).shown, r.bars);
        EXPECT_EQ(g.bar(G::Vertical).shown, r.bars);
        if (r.bars) {
            EXPECT_EQ(g.bar(G::Horizontal).pos, r.hPos);
        }
        EXPECT_EQ(g.fitMode(), G::WholePage);
        EXPECT_TRUE(g.customZoom());
        EXPECT_DOUBLE_EQ(g.zoomPercent(), 50.0);
    }
}

TEST(PreviewRelayout, FitWidthKeepsFittingTheNewWidth) {
    G g = turned(kFineW, kFineH, kFineDpiX, kFineDpiY, 0, kWide);
    g.fitWidth(kWide);
    g.relayout({800, 400, 16, 16});
    EXPECT_EQ(g.drawWidth(), 784);
    EXPECT_FALSE(g.bar(G::Horizontal).shown);
    EXPECT_TRUE(g.bar(G::Vertical).shown);
    // The zoom stays what the fit computed.
    EXPECT_NEAR(g.zoomPercent(), 35.14, 0.005);
}

// A square page fitted to the width of 400 x 390 needs the vertical bar (400 > 390) until the
// bar takes 20 pixels of width (380 <= 390): the layout ends with the bar shown and the page
// wholly in view.
TEST(PreviewFlippingBar, FitWidthEndsWithTheBarShown) {
    const PreviewFrame frame{400, 390, 20, 20};
    for (bool relayout : {false, true}) {
        SCOPED_TRACE(relayout ? "relayout" : "fitWidth");
        G g = turned(1000, 1000, 96, 96, 0, frame);
        if (relayout) {
            g.fitWidth({400, 300, 20, 20});
            g.relayout(frame);
        } else {
            g.fitWidth(frame);
        }
        EXPECT_LT(g.passes(), 8);
        EXPECT_EQ(g.drawWidth(), 380);
        EXPECT_EQ(g.drawHeight(), 380);
        EXPECT_EQ(g.drawY(), 5);
        EXPECT_EQ(g.scrollY(), 0);
        EXPECT_EQ(g.bar(G::Vertical), (PreviewBar{true, 380, 390, 0}));
        EXPECT_FALSE(g.bar(G::Horizontal).shown);
        // Nothing to scroll on it.
        g.scroll(G::Vertical, G::SB_THUMBTRACK, 1, frame);
        EXPECT_EQ(g.scrollY(), 0);
        EXPECT_EQ(g.bar(G::Vertical).pos, 0);
    }
}

TEST(PreviewFlippingBar, FitHeightAt90EndsToo) {
    // At 90 degrees the fitted height runs along the window's height and the horizontal bar
    // flips: 1000 x 1000 in 390 x 400.
    const PreviewFrame frame{390, 400, 20, 20};
    G g = turned(1000, 1000, 96, 96, 1, frame);
    g.fitHeight(frame);
    EXPECT_LT(g.passes(), 8);
    EXPECT_TRUE(g.bar(G::Horizontal).shown);
    EXPECT_EQ(g.drawWidth(), 380);
}

// Pages 1 pixel high or wide at unequal resolutions, and a window of no size: every drawn side
// stays at least 1 and the zoom finite, whatever the operation.
TEST(PreviewDegenerate, SidesStayPositiveAndTheZoomFinite) {
    struct Image {
        const char* name;
        int w, h, dpiX, dpiY;
    };
    const Image images[] = {{"1 pixel high", 1728, 1, 98, 204},
                            {"1 pixel wide", 1, 2200, 204, 98},
                            {"1 by 1", 1, 1, 204, 98}};
    const PreviewFrame frames[] = {{600, 400, 16, 16}, {0, 0, 16, 16}, {10, 5, 16, 16}};
    const std::function<void(G&, const PreviewFrame&)> ops[] = {
        [](G& g, const PreviewFrame& f) { g.fitPage(f); },
        [](G& g, const PreviewFrame& f) { g.fitWidth(f); },
        [](G& g, const PreviewFrame& f) { g.fitHeight(f); },
        [](G& g, const PreviewFrame& f) { g.actualSize(f); },
        [](G& g, const PreviewFrame& f) { g.zoomOut(f); },
        [](G& g, const PreviewFrame& f) { g.zoomIn(f); },
        [](G& g, const PreviewFrame& f) { g.rotateRight(f); },
        [](G& g, const PreviewFrame& f) { g.relayout(f); },
        [](G& g, const PreviewFrame& f) { g.scroll(G::Vertical, G::SB_PAGEDOWN, 0, f); },
    };
    for (const Image& image : images) {
        for (const PreviewFrame& frame : frames) {
            SCOPED_TRACE(std::string(image.name) + " in " + std::to_string(frame.width));
            G g = turned(image.w, image.h, image.dpiX, image.dpiY, 0, frame);
            for (int turn = 0; turn < 4; ++turn) {
                for (const auto& op : ops) {
                    op(g, frame);
                    ASSERT_GE(g.drawWidth(), 1);
                    ASSERT_GE(g.drawHeight(), 1);
                    ASSERT_GE(g.imageWidth(), 1);
                    ASSERT_GE(g.imageHeight(), 1);
                    ASSERT_TRUE(std::isfinite(g.zoomPercent()));
                    ASSERT_GT(g.zoomPercent(), 0.0);
                }
            }
        }
    }
}

}  // namespace
