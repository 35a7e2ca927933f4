// The page view's mouse tools without a window: press, drag and release per tool, the selection
// tracker, stamps and edge seals, text and date boxes, splits, crops and digit boxes, panning,
// cursors and the context menu's choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desk/framework/appprofile.h"
#include "desk/viewer/pages/pagefile.h"
#include "desk/viewer/pages/textpostil.h"
#include "desk/viewer/views/pagetools.h"
#include "resources/stringids.h"
#include "tests/desk/pagesfixture.h"
#include "tests/support/testfiles.h"

using namespace pagesfixture;

namespace {

// Page pixels are client points shifted by the scroll position; the scroll area has a size.
class ScrolledView final : public IFaxView {
public:
    // One client pixel is one page pixel here, so a test can work out a page position by adding
    // the scroll position to the client point.
    void clientToImage(CxImage*, CPoint& p) override { p = {p.x + scroll.x, p.y + scroll.y}; }
    void clientToLogical(CPoint& p) override { p = {p.x + scroll.x, p.y + scroll.y}; }
    void imageToClient(CxImage*, CPoint& p) override { p = {p.x - scroll.x, p.y - scroll.y}; }
    int getScreenDpiX() override { return 96; }
    int getScreenDpiY() override { return 96; }
    void getTotalSize(CSize& size) override { size = total; }
    CWnd* getWnd() override { return nullptr; }
    void getClientRect(CRect& rect) override { rect = {0, 0, 400, 300}; }
    virtual ~ScrolledView() = default;

    // Tests set this directly, and the host's scrollTo writes it too, so panning at once changes
    // how later client points map to the page.
    CPoint scroll;
    // The default matches the pages that the fixture inserts. A test may change it alone to make
    // the scroll area smaller than the frame without touching the pages.
    CSize total{1728, 1146};
};

// Records what the tools ask of the window and answers its questions.
class FakeHost final : public IPageToolHost {
public:
    // The host reads and writes the scroll position of the view it is given and does not own it,
    // so the view has to outlive the host.
    explicit FakeHost(ScrolledView& view) : m_view(view) {}
    virtual ~FakeHost() = default;
    CPoint scrollPosition() override { return m_view.scroll; }
    void scrollTo(CPoint position) override { m_view.scroll = position; }
    CRect frameClientRect() override { return frame; }
    void redraw() override { ++redraws; }
    void setCursor(Cursor c) override { cursor = c; }
    // Only the last band is kept. A tool takes the band away by showing an empty rectangle.
    void showBand(const CRect& rect) override { band = rect; }
    // The id is recorded before the prepared answer is returned, so a test sees the question
    // whether the answer is yes or no.
    bool askYesNo(unsigned id) override {
        questions.push_back(id);
        return yes;
    }
    bool askStampPassword(const std::string& path) override {
        passwordAsked.push_back(path);
        return passwordAccepted;
    }
    void showOcrResult(const std::string& text) override { ocrResults.push_back(text); }

    CRect frame{0, 0, 800, 600};
    int redraws = 0;
    Cursor cursor = CURSOR_DEFAULT;
    CRect band;
    bool yes = true;
    std::vector<unsigned> questions;
    bool passwordAccepted = true;
    std::vector<std::string> passwordAsked;
    std::vector<std::string> ocrResults;

private:
    ScrolledView& m_view;
};

// PageDocument comes first among the bases, so the application exists before any page, view or
// tool is built.
struct Tools : PageDocument, ::testing::Test {
    void SetUp() override {
        // The index is that of the last page, so each new page is appended. For the first one the
        // count is 0 and the index -1, which appends as well.
        for (int i = 0; i < 3; ++i)
            pages.insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(whitePage(1728, 1146)),
                             pages.getPageCount() - 1, true);
        // Each insert makes its page current, so without this line the tests would begin on the
        // third page.
        pages.setCurrentPage(nullptr, 0);
    }
    // Ending the edit is a static call, so an open text edit is not tied to one fixture. It is
    // closed here before the pages it belongs to are destroyed.
    void TearDown() override { CFaxTextPostil::endEdit(); }

    // A left-button gesture: press, drags with the button held, release.
    void gesture(std::vector<CPoint> path) {
        tools.press(MK_LBUTTON, path.front(), 1);
        for (size_t i = 1; i < path.size(); ++i)
            tools.move(MK_LBUTTON, path[i], 1);
        tools.release(path.back(), 1);
    }
    CTIFFPageSet::PAGE_DATA& page() { return *pages.getCurrentPageData(); }
    IFaxPostil* postil(int i) { return page().postils.at(static_cast<size_t>(i)).get(); }
    // The box is returned as stored, in page pixels, so a caller that needs ordered corners
    // normalises it first.
    CRect rectOf(int i) {
        CRect r;
        postil(i)->getRect(&r);
        return r;
    }
    // A stamp file of w x h black pixels.
    std::string stampFile(const std::string& name, int w, int h) {
        CxImage stamp(w, h, 1, CXIMAGE_FORMAT_GIF);
        // The palette is the reverse of the one used for white pages: index 0 is black here, so
        // clearing to 0 fills the whole stamp with black.
        stamp.SetPaletteColor(0, qRgb(0, 0, 0));
        stamp.SetPaletteColor(1, qRgb(255, 255, 255));
        stamp.Clear(0);
        stamp.SetXDPI(204);
        stamp.SetYDPI(98);
        const std::string path = (dir / name).string();
        std::string error;
        // A fatal assertion returns without a value, so it cannot be used in a function that
        // returns the path. The check is therefore a non-fatal one.
        EXPECT_TRUE(CPageFile::save(path, CXIMAGE_FORMAT_GIF, {&stamp}, error)) << error;
        return path;
    }

    // This name hides the hint-recording view inherited from PageDocument, so "view" in these
    // tests is the scrolled one.
    ScrolledView view;
    FakeHost host{view};
    // The tools keep the addresses of the page set, the view and the host. Members are destroyed
    // in reverse order, so the tools have to stay declared after the view and the host.
    CPageTools tools{&pages, &view, &host};
    fax::test::TestDirectory dir;
};

TEST_F(Tools, ShapesAreMadeInPagePixelsAndStaySelected) {
    struct Row {
        const char* name;
        int tool;
        int type;
        int mode;  // rectangles only
    };
    const Row rows[] = {
        {"line", TOOL_LINE, IFaxPostil::POSTIL_LINE, -1},
        {"hollow", TOOL_HOLLOW_RECT, IFaxPostil::POSTIL_RECT, CFaxRectPostil::RECT_HOLLOW},
        {"solid", TOOL_SOLID_RECT, IFaxPostil::POSTIL_RECT, CFaxRectPostil::RECT_SOLID},
        {"highlight", TOOL_HIGHLIGHT, IFaxPostil::POSTIL_RECT, CFaxRectPostil::RECT_HIGHLIGHT},
        {"eraser", TOOL_ERASER, IFaxPostil::POSTIL_RECT, CFaxRectPostil::RECT_ERASE},
    };
    // With this scroll position the press at client (10, 20) means page pixel (110, 70), and the
    // release at (70, 90) means (170, 140).
    view.scroll = {100, 50};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        page().postils.clear();
        pages.setTool(row.tool);
        gesture({{10, 20}, {40, 30}, {70, 90}});
        ASSERT_EQ(page().postils.size(), 1u);
        EXPECT_EQ(postil(0)->getType(), row.type);
        EXPECT_EQ(page().selected, 0);
        // Finishing a shape switches back to the select tool, so the next press works on the new
        // annotation and does not draw another one.
        EXPECT_EQ(pages.getTool(), TOOL_SELECT);
        // The new annotation is the whole selection: its frame, its menu, its commands.
        CRect frame = rectOf(0);
        // The annotation is stored in page pixels and the tracker in client points, so the box has
        // to be converted before the two can be compared.
        pages.imageRectToClient(&view, frame);
        EXPECT_EQ(pages.getTrackerRect(), frame);
        EXPECT_EQ(tools.contextPopup(), 0);
        if (row.type == IFaxPostil::POSTIL_LINE) {
            auto* line = dynamic_cast<CFaxLinePostil*>(postil(0));
            EXPECT_EQ(line->start(), (CPoint{110, 70}));
            EXPECT_EQ(line->end(), (CPoint{170, 140}));
        } else {
            EXPECT_EQ(dynamic_cast<CFaxRectPostil*>(postil(0))->mode(), row.mode);
            CRect r = rectOf(0);
            r.NormalizeRect();
            EXPECT_EQ(r.TopLeft(), (CPoint{110, 70}));
        }
    }
}

TEST_F(Tools, FreehandStrokes) {
    pages.setTool(TOOL_PEN);
    gesture({{5, 5}, {9, 7}});
    ASSERT_EQ(page().postils.size(), 1u);
    // The release falls on the last dragged point and must not add it a second time, so a press
    // and one drag give exactly two points.
    EXPECT_EQ(dynamic_cast<CFaxPenPostil*>(postil(0))->points(),
              (std::vector<CPoint>{{5, 5}, {9, 7}}));
    EXPECT_EQ(page().selected, 0);
    EXPECT_EQ(pages.getTrackerRect(), rectOf(0));
    EXPECT_EQ(pages.getTool(), TOOL_SELECT);

    pages.setTool(TOOL_PEN);
    gesture({{20, 20}, {21, 22}, {23, 25}, {30, 30}});
    ASSERT_EQ(page().postils.size(), 2u);
    EXPECT_EQ(dynamic_cast<CFaxPenPostil*>(postil(1))->points().size(), 4u);

    // Moving without the left button draws nothing.
    pages.setTool(TOOL_PEN);
    // The press alone creates no stroke; the first move with the button held does. The moves below
    // pass no button flag, so the count stays at two.
    tools.press(MK_LBUTTON, {50, 50}, 1);
    tools.move(0, {60, 60}, 1);
    tools.move(0, {70, 70}, 1);
    EXPECT_EQ(page().postils.size(), 2u);
}

TEST_F(Tools, TextBoxes) {
    pages.setTool(TOOL_TEXT);
    gesture({{30, 40}});
    ASSERT_EQ(page().postils.size(), 1u);
    EXPECT_EQ(postil(0)->getType(), IFaxPostil::POSTIL_TEXT);
    // A click without a drag gives a box of 100 x 100 pixels whose top-left corner is the clicked
    // point: 30 + 100 = 130 and 40 + 100 = 140.
    EXPECT_EQ(pages.getTrackerRect(), (CRect{30, 40, 130, 140}));
    EXPECT_EQ(pages.getTool(), TOOL_SELECT);

    // A drag shows its band, and the box spans it whichever way it was drawn.
    pages.setTool(TOOL_TEXT);
    tools.press(MK_LBUTTON, {300, 200}, 1);
    tools.move(MK_LBUTTON, {250, 260}, 1);
    // The band is normalised while the drag is still going on: pressing at x = 300 and moving to
    // 250 gives left 250 and right 300.
    EXPECT_EQ(host.band, (CRect{250, 200, 300, 260}));
    tools.move(MK_LBUTTON, {200, 280}, 1);
    EXPECT_EQ(host.band, (CRect{200, 200, 300, 280}));
    tools.release({200, 280}, 1);
    EXPECT_EQ(host.band, CRect{});
    EXPECT_EQ(pages.getTrackerRect(), (CRect{200, 200, 300, 280}));
}

TEST_F(Tools, DateStamps) {
    // No profile value: measured with a 36-pixel font.
    pages.setTool(TOOL_DATE);
    // A date is placed by the press itself, so this test never sends a release.
    tools.press(MK_LBUTTON, {10, 10}, 1);
    ASSERT_EQ(page().postils.size(), 1u);
    EXPECT_EQ(postil(0)->getType(), IFaxPostil::POSTIL_TEXT);
    const CRect measured = pages.getTrackerRect();
    // The height depends on the fonts installed, so only a range is checked. A width other than
    // 300 shows that the text was measured and the fixed box was not used.
    EXPECT_GE(measured.Height(), 36);
    EXPECT_LT(measured.Height(), 60);
    EXPECT_NE(measured.Width(), 300);
    EXPECT_EQ(pages.getTool(), TOOL_SELECT);

    // A smaller profile font makes a smaller box; one that does not parse keeps 300 x 36.
    ASSERT_TRUE(
        CAppProfile::writeString("TextTool", "FontDesc", "-12:0:0:0:400:0:0:0:134:0:0:2:0"));
    pages.setTool(TOOL_DATE_TIME);
    tools.press(MK_LBUTTON, {10, 100}, 1);
    EXPECT_LT(pages.getTrackerRect().Height(), measured.Height());

    // This description has 12 fields where the one above has 13, so it does not parse. The box
    // then gets the fixed size, from (10, 200) to (310, 236).
    ASSERT_TRUE(CAppProfile::writeString("TextTool", "FontDesc", "-12:0:0:0:400:0:0:0:134:0:0:2"));
    pages.setTool(TOOL_DATE);
    tools.press(MK_LBUTTON, {10, 200}, 1);
    EXPECT_EQ(pages.getTrackerRect(), (CRect{10, 200, 310, 236}));
    // The profile is reached through static calls, so a value left here could still be read by a
    // test that runs later in the same process.
    ASSERT_TRUE(CAppProfile::writeString("TextTool", "FontDesc", ""));
}

TEST_F(Tools, StampsInsideThePage) {
    pages.setTool(TOOL_STAMP);
    // Without a stamp the tool gives up and returns to selecting, unlike the refusals further
    // down, which keep the stamp tool active.
    tools.press(MK_LBUTTON, {100, 100}, 1);  // no stamp chosen
    EXPECT_EQ(pages.getTool(), TOOL_SELECT);
    EXPECT_TRUE(page().postils.empty());

    pages.setStampPath(stampFile("seal.gif", 60, 40));
    pages.setTool(TOOL_STAMP);
    tools.press(MK_LBUTTON, {100, 100}, 1);
    ASSERT_EQ(page().postils.size(), 1u);
    EXPECT_EQ(postil(0)->getType(), IFaxPostil::POSTIL_STAMP);
    EXPECT_EQ(pages.getTool(), TOOL_SELECT);
    // The press at (100, 100) is far from the right and bottom edges, so the edge seal question
    // must not come up for an ordinary stamp.
    EXPECT_TRUE(host.questions.empty());

    // A refused password and a path without an extension place nothing and keep the tool.
    host.passwordAccepted = false;
    pages.setTool(TOOL_STAMP);
    tools.press(MK_LBUTTON, {300, 300}, 1);
    tools.release({300, 300}, 1);
    EXPECT_EQ(page().postils.size(), 1u);
    EXPECT_EQ(pages.getTool(), TOOL_STAMP);
    pages.setStampPath((dir / "seal").string());
    // The path without an extension is turned down before the password is asked for, so the number
    // of password questions has to stay the same.
    const size_t asked = host.passwordAsked.size();
    tools.press(MK_LBUTTON, {300, 300}, 1);
    EXPECT_EQ(host.passwordAsked.size(), asked);
    EXPECT_EQ(pages.getTool(), TOOL_STAMP);
}

TEST_F(Tools, EdgeSealsPutAStripOnEveryPage) {
    struct Row {
        const char* name;
        CPoint press;
        bool yes;
        int stripWidth, stripHeight;  // 0: nothing placed
    };
    // The stamp is 90 x 60; the scroll area 1728 x 1146.
    const Row rows[] = {
        {"rightEdge", {1700, 100}, true, 30, 60},
        {"bottomEdge", {100, 1130}, true, 90, 20},
        {"bothEdgesCountAsRight", {1700, 1130}, true, 30, 60},
        {"answeredNo", {1700, 100}, false, 0, 0},
    };
    const std::string stamp = stampFile("edge.gif", 90, 60);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A seal touches every page, so all of them are emptied before the next row, and the first
        // page is made current again because a finished seal ends on the last one.
        for (int i = 0; i < pages.getPageCount(); ++i)
            pages.getPageData(i)->postils.clear();
        pages.setCurrentPage(nullptr, 0);
        pages.setStampPath(stamp);
        pages.setTool(TOOL_STAMP);
        host.yes = row.yes;
        host.questions.clear();
        tools.press(MK_LBUTTON, row.press, 1);
        // One question covers the whole set; it is not repeated for each page.
        EXPECT_EQ(host.questions, std::vector<unsigned>{fax::strid::EDGE_SEAL_QUESTION});
        // A refusal leaves everything as it was: the tool, the current page and the annotations.
        // The stamp can then be placed elsewhere straight away.
        if (!row.yes) {
            EXPECT_EQ(pages.getTool(), TOOL_STAMP);
            EXPECT_EQ(pages.getCurrentPage(), 0);
            EXPECT_TRUE(page().postils.empty());
            continue;
        }
        EXPECT_EQ(pages.getTool(), TOOL_SELECT);
        EXPECT_EQ(pages.getCurrentPage(), 2);
        for (int i = 0; i < pages.getPageCount(); ++i) {
            SCOPED_TRACE(i);
            const auto& postils = pages.getPageData(i)->postils;
            ASSERT_EQ(postils.size(), 1u);
            const auto* strip = dynamic_cast<const CFaxStampPostil*>(postils[0].get());
            ASSERT_NE(strip, nullptr);
            EXPECT_EQ(strip->image()->GetWidth(), row.stripWidth);
            EXPECT_EQ(strip->image()->GetHeight(), row.stripHeight);
        }
    }
}

TEST_F(Tools, SelectMovesAndResizesTheSelection) {
    pages.setTool(TOOL_HOLLOW_RECT);
    gesture({{100, 100}, {150, 120}, {200, 160}});
    // The finished shape is still selected, so it is dropped here to prove that the press below
    // selects it by itself.
    pages.clearSelection();
    ASSERT_EQ(pages.getTool(), TOOL_SELECT);

    // A press on it selects it; a drag of the inside moves it on release.
    tools.press(MK_LBUTTON, {150, 130}, 1);
    EXPECT_EQ(page().selected, 0);
    EXPECT_EQ(pages.getTrackerRect(), (CRect{100, 100, 200, 160}));
    ASSERT_TRUE(tools.isTracking());
    tools.move(MK_LBUTTON, {170, 140}, 1);
    EXPECT_EQ(rectOf(0), (CRect{100, 100, 200, 160}));  // not before the release
    // The move counts from the press to the release, 30 across and 20 down. The drag in between is
    // not added on top.
    EXPECT_TRUE(tools.release({180, 150}, 1));
    EXPECT_EQ(rectOf(0), (CRect{130, 120, 230, 180}));

    // The bottom-right handle resizes.
    const CRect handle = CPageTracker(pages.tracker()).handleRect(CPageTracker::hitBottomRight);
    const CPoint grip{(handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2};
    tools.press(MK_LBUTTON, grip, 1);
    EXPECT_TRUE(tools.release({grip.x + 20, grip.y + 40}, 1));
    // Only the dragged corner moves, by (20, 40): 230 becomes 250 and 180 becomes 220, while the
    // top-left corner stays at (130, 120).
    EXPECT_EQ(rectOf(0), (CRect{130, 120, 250, 220}));

    // A click that does not move changes nothing; a press outside drops the selection.
    tools.press(MK_LBUTTON, {140, 130}, 1);
    tools.release({140, 130}, 1);
    EXPECT_EQ(rectOf(0), (CRect{130, 120, 250, 220}));
    tools.press(MK_LBUTTON, {600, 600}, 1);
    EXPECT_TRUE(pages.isSelectionEmpty());
    EXPECT_FALSE(tools.isTracking());

    // The right button selects without dragging.
    tools.press(0, {140, 130}, 2);
    EXPECT_FALSE(pages.isSelectionEmpty());
    EXPECT_FALSE(tools.isTracking());
}

TEST_F(Tools, ASelectionDraggedOffThePageStaysWhereItWas) {
    pages.setTool(TOOL_HOLLOW_RECT);
    gesture({{100, 100}, {150, 120}, {200, 160}});
    const CRect before = rectOf(0);
    // Page pixels are client points plus the scroll: the limits are the page's, not the view's.
    struct Row {
        const char* name;
        CPoint scroll;
        CSize by;
        bool moves;
    };
    // The last row shows why client points are not enough: the right side ends at client 150 +
    // 1550 = 1700, below the page width of 1728, but with the scroll of 50 it is page pixel 1750
    // and the move is refused.
    const Row rows[] = {
        {"aboveAndLeftOfThePage", {0, 0}, {-300, -300}, false},
        {"pastTheRightEdge", {0, 0}, {1600, 0}, false},
        {"pastTheBottomEdge", {0, 0}, {0, 1000}, false},
        {"leftOfTheViewButOnThePage", {100, 0}, {-150, 0}, true},
        {"insideTheViewButPastThePage", {50, 0}, {1550, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rectangle is put back for each row, since a row that is allowed to move it would
        // otherwise shift the start of the next.
        dynamic_cast<CFaxRectPostil*>(postil(0))->setBounds(before.left, before.top, before.right,
                                                            before.bottom);
        view.scroll = row.scroll;
        pages.setTool(TOOL_SELECT);
        // The scroll position has just changed, so the old frame no longer fits. Dropping the
        // selection makes the press below build a new one for this position.
        pages.clearSelection();
        // This is page pixel (150, 130) in client points, so every row grips the rectangle at the
        // same spot whatever the scroll position.
        const CPoint grip{150 - row.scroll.x, 130 - row.scroll.y};
        tools.press(MK_LBUTTON, grip, 1);
        const CRect frame = pages.getTrackerRect();
        ASSERT_TRUE(tools.isTracking());
        // The release reports true even when the move is refused. The annotation stays where it
        // was and the tracker frame goes back to its place before the drag.
        EXPECT_TRUE(tools.release({grip.x + row.by.cx, grip.y + row.by.cy}, 1));
        CRect moved = before;
        moved.OffsetRect(row.by.cx, row.by.cy);
        EXPECT_EQ(rectOf(0), row.moves ? moved : before);
        if (!row.moves) {
            EXPECT_EQ(pages.getTrackerRect(), frame);
        }
    }
}

TEST_F(Tools, PanningFollowsTheDragOnlyWhereThePageIsLarger) {
    struct Row {
        const char* name;
        CSize total;
        CPoint scrolled;  // after dragging by (-30, -20) from (200, 100)
    };
    // Dragging by (-30, -20) adds 30 and 20 to the scroll position (50, 50), giving (80, 70). The
    // frame is 800 x 600, so a width of 700 or a height of 500 fits inside it and that direction
    // goes to 0 instead of keeping its 50.
    const Row rows[] = {
        {"largerBothWays", {1728, 1146}, {80, 70}},
        {"narrowerThanTheFrame", {700, 1146}, {0, 70}},
        {"lowerThanTheFrame", {1728, 500}, {80, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view.total = row.total;
        view.scroll = {50, 50};
        pages.setTool(TOOL_MOVE);
        tools.press(MK_LBUTTON, {200, 100}, 1);
        tools.move(MK_LBUTTON, {190, 95}, 1);
        // The second move adds only its own distance. The first one brought the scroll position to
        // (60, 55), and another (20, 15) gives (80, 70).
        tools.move(MK_LBUTTON, {170, 80}, 1);
        EXPECT_EQ(view.scroll, row.scrolled);
        EXPECT_EQ(host.cursor, IPageToolHost::CURSOR_SIZE_ALL);
        tools.release({170, 80}, 1);
        EXPECT_EQ(pages.getTool(), TOOL_MOVE);
    }
}

TEST_F(Tools, SplitsEndInNoTool) {
    pages.setTool(TOOL_SPLIT);
    tools.press(MK_LBUTTON, {100, 500}, 1);
    tools.release({100, 500}, 1);
    EXPECT_EQ(pages.getTool(), TOOL_NONE);
    ASSERT_EQ(pages.getPageCount(), 4);
    EXPECT_EQ(pages.getPageImage(0)->GetHeight(), 500);
    EXPECT_EQ(pages.getPageImage(1)->GetHeight(), 646);

    pages.setTool(TOOL_SPLIT_EQUALLY);
    // The cut above made a 646-row piece current. Page 2 is still uncut at 1146 rows, so row 573
    // is exactly its middle.
    pages.setCurrentPage(nullptr, 2);
    // No press comes first, because the equal split is carried out by the release alone.
    tools.release({10, 573}, 1);
    EXPECT_EQ(pages.getTool(), TOOL_NONE);
    EXPECT_GT(pages.getPageCount(), 4);
}

TEST_F(Tools, CropAndDigitBoxes) {
    view.scroll = {10, 20};
    pages.setTool(TOOL_CROP);
    tools.press(MK_LBUTTON, {100, 80}, 1);
    tools.move(MK_LBUTTON, {20, 30}, 1);
    // During the drag the tracker holds client points in the order they were drawn, so left is
    // greater than right here. The crop normalises them: 100 - 20 = 80 wide and 80 - 30 = 50 high.
    EXPECT_EQ(tools.tracker().m_rect, (CRect{100, 80, 20, 30}));
    EXPECT_TRUE(tools.release({20, 30}, 1));
    EXPECT_EQ(page().image->GetWidth(), 80);
    EXPECT_EQ(page().image->GetHeight(), 50);
    EXPECT_EQ(pages.getTool(), TOOL_CROP);

    // A band reads the digits into the result window; a click reads nothing. Both end the tool.
    pages.setCurrentPage(nullptr, 1);
    pages.setOcrLibraryPath((dir / "no-such-library.so").string());
    pages.setTool(TOOL_DIGITS);
    tools.press(MK_LBUTTON, {10, 10}, 1);
    tools.release({10, 10}, 1);
    EXPECT_TRUE(host.ocrResults.empty());
    EXPECT_EQ(pages.getTool(), TOOL_NONE);
    pages.setTool(TOOL_DIGITS);
    tools.press(MK_LBUTTON, {10, 10}, 1);
    tools.move(MK_LBUTTON, {200, 60}, 1);
    tools.release({200, 60}, 1);
    // The OCR library does not exist at the path set above, yet the result window is still called
    // exactly once.
    EXPECT_EQ(host.ocrResults.size(), 1u);
    EXPECT_EQ(pages.getTool(), TOOL_NONE);
    EXPECT_TRUE(pages.isSelectionEmpty());
    EXPECT_EQ(page().image->GetWidth(), 1728);
}

TEST_F(Tools, ADragEndedWithoutItsReleaseChangesNothing) {
    // A press the view makes itself (before printing) may start a drag whose button is up.
    pages.setTool(TOOL_SOLID_RECT);
    gesture({{100, 100}, {150, 150}, {200, 200}});
    tools.press(MK_LBUTTON, {150, 150}, 1);
    ASSERT_TRUE(tools.isTracking());
    tools.endDrag();
    EXPECT_FALSE(tools.isTracking());
    // Ending the drag drops only the tracking. The rectangle stays selected, and the later move
    // without a button must not shift it.
    EXPECT_FALSE(pages.isSelectionEmpty());
    tools.move(0, {300, 300}, 1);
    EXPECT_EQ(rectOf(0), (CRect{100, 100, 200, 200}));

    pages.setTool(TOOL_DIGITS);
    tools.press(MK_LBUTTON, {10, 10}, 1);
    // For the digit tool an ended drag also ends the tool, and nothing is read because the band
    // was never finished.
    tools.endDrag();
    EXPECT_FALSE(tools.isTracking());
    EXPECT_EQ(pages.getTool(), TOOL_NONE);
    EXPECT_TRUE(host.ocrResults.empty());
}

TEST_F(Tools, TheTransparentColourIsPickedAfterThePress) {
    // The image counts rows from the bottom while a press counts them from the top, so row 40 is
    // flipped before the pixel is set.
    page().image->SetPixelColor(30, page().image->flipRow(40), qRgb(0, 0, 0));
    pages.setPickTransparent(true);
    pages.setTool(TOOL_SELECT);
    tools.press(MK_LBUTTON, {30, 40}, 1);
    EXPECT_FALSE(pages.getPickTransparent());
    // Black is palette entry 1 on these pages. The picking mode has also switched itself off, so
    // one press picks one colour and the mode must be turned on again.
    EXPECT_EQ(page().image->GetTransIndex(), 1);

    pages.setPickTransparent(true);
    tools.press(MK_LBUTTON, {5000, 40}, 1);  // outside the page: nothing picked
    EXPECT_EQ(page().image->GetTransIndex(), 1);
}

TEST_F(Tools, CursorsAndTheContextPopup) {
    struct Row {
        int tool;
        IPageToolHost::Cursor cursor;
    };
    const Row rows[] = {
        {TOOL_SPLIT, IPageToolHost::CURSOR_SPLIT},
        {TOOL_SPLIT_EQUALLY, IPageToolHost::CURSOR_SPLIT},
        {TOOL_MOVE, IPageToolHost::CURSOR_DEFAULT},
        {TOOL_PEN, IPageToolHost::CURSOR_DEFAULT},
        {TOOL_ERASER, IPageToolHost::CURSOR_DEFAULT},
        {TOOL_NONE, IPageToolHost::CURSOR_DEFAULT},
        {TOOL_TEXT, IPageToolHost::CURSOR_CROSS},
        {TOOL_STAMP, IPageToolHost::CURSOR_CROSS},
        {TOOL_DIGITS, IPageToolHost::CURSOR_CROSS},
        {TOOL_DATE_TIME, IPageToolHost::CURSOR_CROSS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        pages.setTool(row.tool);
        EXPECT_EQ(tools.cursorAt({10, 10}), row.cursor);
    }
    // The results are 2 when nothing is selected, 0 for a selected shape and 1 for a selected text
    // box, as the checks below show.
    EXPECT_EQ(tools.contextPopup(), 2);

    // Over the selection the tracker's cursors win, whatever the tool.
    pages.setTool(TOOL_LINE);
    gesture({{100, 100}, {150, 150}, {200, 200}});
    tools.press(MK_LBUTTON, {150, 150}, 1);
    tools.release({150, 150}, 1);
    ASSERT_FALSE(pages.isSelectionEmpty());
    // Changing the tool does not drop the selection, so the tracker is still under the pointer and
    // its move cursor replaces the cross of the text tool.
    pages.setTool(TOOL_TEXT);
    EXPECT_EQ(tools.cursorAt({150, 150}), IPageToolHost::CURSOR_SIZE_ALL);
    EXPECT_EQ(tools.contextPopup(), 0);

    pages.setTool(TOOL_TEXT);
    gesture({{300, 300}});
    EXPECT_EQ(tools.contextPopup(), 1);
}

TEST_F(Tools, DoubleClickEditsTextOnlyWithTheSelectTool) {
    pages.setTool(TOOL_TEXT);
    gesture({{30, 40}});
    // The edit opened by making the box is closed and the selection dropped, so the double clicks
    // below start with nothing active.
    CFaxTextPostil::endEdit();
    pages.clearSelection();
    pages.setTool(TOOL_PEN);
    // The point lies inside the box, which runs from (30, 40) to (130, 140), so the pen tool is
    // the only reason for the refusal.
    EXPECT_FALSE(tools.doubleClick({50, 50}));
    EXPECT_TRUE(pages.isSelectionEmpty());
    pages.setTool(TOOL_SELECT);
    EXPECT_TRUE(tools.doubleClick({50, 50}));
    EXPECT_FALSE(pages.isSelectionEmpty());
    EXPECT_EQ(page().selected, 0);
}

TEST(PageTracker, HandlesAndInside) {
    CPostilTracker selection;
    selection.m_rect = {100, 100, 200, 150};
    // In this style the handles sit outside the rectangle, so the points below lie 4 pixels beyond
    // its edges: 96 is left of 100 and 204 is right of 200.
    selection.m_nStyle = CPostilTracker::resizeOutside;
    CPageTracker tracker(selection);
    struct Row {
        CPoint point;
        int hit;
    };
    const Row rows[] = {
        {{96, 96}, CPageTracker::hitTopLeft},       {{204, 96}, CPageTracker::hitTopRight},
        {{204, 154}, CPageTracker::hitBottomRight}, {{96, 154}, CPageTracker::hitBottomLeft},
        {{150, 96}, CPageTracker::hitTop},          {{204, 125}, CPageTracker::hitRight},
        {{150, 154}, CPageTracker::hitBottom},      {{96, 125}, CPageTracker::hitLeft},
        {{150, 125}, CPageTracker::hitMiddle},      {{300, 300}, CPageTracker::hitNothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hit);
        EXPECT_EQ(tracker.HitTest(row.point), row.hit);
    }
    // A line shows two handles only; the others are not hit.
    tracker.m_nHandleMask = 5;
    EXPECT_EQ(tracker.HitTest({204, 96}), CPageTracker::hitNothing);
    EXPECT_EQ(tracker.HitTest({204, 154}), CPageTracker::hitBottomRight);
    // Nothing is hit on an empty selection.
    EXPECT_EQ(CPageTracker().HitTest({0, 0}), CPageTracker::hitNothing);
}

TEST(PageTracker, ResizingKeepsTheSmallestSizeAndEndsNormalised) {
    CPostilTracker selection;
    selection.m_rect = {100, 100, 200, 150};
    CPageTracker tracker(selection);
    tracker.beginTrack({100, 100}, CPageTracker::hitTopLeft);
    tracker.trackTo({197, 149});  // nearly onto the opposite corner
    // The new width would be 200 - 197 = 3 and the height 150 - 149 = 1. Both are held at 8,
    // measured from the fixed corner: 200 - 8 = 192 and 150 - 8 = 142.
    EXPECT_EQ(tracker.m_rect, (CRect{192, 142, 200, 150}));
    tracker.trackTo({260, 180});  // past it: the box turns over
    // The dragged corner is now right of and below the fixed one at (200, 150). Ending the track
    // puts the sides in order, so callers get left before right and top before bottom.
    EXPECT_TRUE(tracker.endTrack());
    EXPECT_EQ(tracker.m_rect, (CRect{200, 150, 260, 180}));

    tracker.beginRubberBand({50, 50});
    // The band is 30 pixels high but has no width, and one empty direction is enough for it to be
    // refused.
    tracker.trackTo({50, 80});
    EXPECT_FALSE(tracker.endTrack());  // no width: not accepted
}

}  // namespace
