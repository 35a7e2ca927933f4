// The page view on screen (offscreen): its coordinates, layout and painting, the tools driven by
// mouse events, the context menu, and the commands it handles with their enabling.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/framework/appprofile.h"
#include "desk/framework/qtresources.h"
#include "desk/viewer/pages/ecstamp.h"
#include "desk/viewer/pages/pagefile.h"
#include "desk/viewer/pages/textpostil.h"
#include "desk/viewer/views/pageview.h"
#include "desk/viewer/views/tiffdocument.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/common/pagetools.h"
#include "tests/desk/modalscript.h"
#include "tests/desk/pagesfixture.h"
#include "tests/desk/pagewindow.h"
#include "tests/support/testfiles.h"

using namespace pagesfixture;
using namespace fax::cmdid;

namespace {

// Gives each test its own offscreen window, whose document has no pages until fill() or
// OnOpenDocument() puts some in. Tests act through run(), click() and drag(), then check the page
// set, the view's state or grabbed pixels. Three coordinate systems meet here: page pixels
// (createRect, getRect), client pixels (mouse points, grabs) and the scroll position between them.
// A check is right only if it converts with the view's current zoom and scroll. Some tests build
// further PageWindow objects to start from a fresh document.
struct PageViewGui : PageWindow, ::testing::Test {};

// The layout scales each axis by the screen resolution over the page's own and cuts off the
// fraction: 1728 page pixels at 204 dpi give 1728 * 96 / 204 = 813, and 1146 rows at 98 dpi give
// 1122. The expected numbers hold only for a 96 dpi screen, so that is asserted first.
TEST_F(PageViewGui, LayoutFollowsThePageSizeResolutionAndZoom) {
    fill(1);
    ASSERT_EQ(view->m_nDpiX, 96);
    ASSERT_EQ(view->m_nDpiY, 96);
    CSize total;
    view->getTotalSize(total);
    EXPECT_EQ(total, (CSize{813, 1122}));
    page().zoom = 2.0f;
    // A new zoom is just a field on the page data; the refresh makes the view take it over, so it
    // has to come before the size and the scroll range are read.
    pages().refreshCurrentPage();
    view->getTotalSize(total);
    EXPECT_EQ(total, (CSize{1626, 2244}));
    EXPECT_EQ(view->scrollArea()->horizontalScrollBar()->maximum(), 1626 - client()->width());

    // Zoom 2, scrolled to (100, 50): client (10, 10) is page pixel (116, 30).
    view->ScrollToPosition({100, 50});
    // Scroll and zoom come off first, then the resolutions apply: (10 + 100) / 2 = 55 and 55 * 204
    // / 96 = 116.9, cut to 116; (10 + 50) / 2 = 30 and 30 * 98 / 96 = 30.6, cut to 30.
    CPoint p{10, 10};
    view->clientToImage(pages().getCurrentImage(), p);
    EXPECT_EQ(p, (CPoint{116, 30}));
}

TEST_F(PageViewGui, ClientPointsSurviveTheRoundTripThroughThePage) {
    // At 98 dpi a page row is about as high as a screen pixel, at 196 dpi about half of that, so
    // the vertical rounding is tried at two ratios while the horizontal one stays the same.
    for (int yDpi : {98, 196}) {
        PageWindow w;
        w.fill(1, yDpi);
        for (float zoom : {0.5f, 1.0f, 2.0f, 4.0f}) {
            w.page().zoom = zoom;
            w.pages().refreshCurrentPage();
            for (CPoint scroll : {CPoint{0, 0}, CPoint{37, 113}, CPoint{400, 900}}) {
                w.view->ScrollToPosition(scroll);
                for (CPoint at : {CPoint{0, 0}, CPoint{5, 7}, CPoint{123, 301}, CPoint{599, 399}}) {
                    SCOPED_TRACE(testing::Message()
                                 << "dpi " << yDpi << " zoom " << zoom << " scroll " << scroll.x
                                 << "," << scroll.y << " at " << at.x << "," << at.y);
                    // At zoom 1 without scrolling, x 5 becomes 5 * 204 / 96 = 10 on the page, and
                    // 10 * 96 / 204 = 4 on the way back: one pixel lost, never one gained.
                    CPoint p = at;
                    w.view->clientToImage(w.pages().getCurrentImage(), p);
                    w.view->imageToClient(w.pages().getCurrentImage(), p);
                    // Both ways truncate (by the zoomed screen pixel and by the page pixel):
                    // the point comes back at or before where it was, less than two zoom
                    // steps and a pixel away.
                    const float slack = 2 * zoom + 1;
                    EXPECT_GE(at.x - p.x, 0);
                    EXPECT_GE(at.y - p.y, 0);
                    EXPECT_LT(static_cast<float>(at.x - p.x), slack);
                    EXPECT_LT(static_cast<float>(at.y - p.y), slack);
                }
                // Every client point of a stretch: the page point keeps whole screen pixels of
                // zoom 1 and the way back loses at most one more of them, so up to zoom 1 a
                // point comes back within a pixel, above it within two zoomed pixels but one.
                const int slack = zoom <= 1.0f ? 1 : static_cast<int>(2 * zoom) - 1;
                int worst = 0;
                // The rounding pattern repeats. The vertical ratio 98 / 96 comes round after 48
                // screen pixels, which is 192 at zoom 4, and the other ratios come round sooner,
                // so 200 neighbouring points meet each rounding case.
                for (int c = 0; c < 200; ++c) {
                    CPoint p{c, c};
                    w.view->clientToImage(w.pages().getCurrentImage(), p);
                    w.view->imageToClient(w.pages().getCurrentImage(), p);
                    ASSERT_GE(c - p.x, 0) << "x " << c;
                    ASSERT_GE(c - p.y, 0) << "y " << c;
                    worst = std::max({worst, c - p.x, c - p.y});
                }
                EXPECT_LE(worst, slack) << "dpi " << yDpi << " zoom " << zoom << " scroll "
                                        << scroll.x << "," << scroll.y;
            }
        }
    }
}

// Runs without fill(), so there is no current page image: the view has to paint its background and
// let presses, moves and releases pass without creating a page.
TEST_F(PageViewGui, AnEmptyDocumentIsGreyAndIgnoresTheMouse) {
    settle();
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(150, 150, 150));
    click({50, 50});
    drag({{10, 10}, {60, 60}});
    EXPECT_EQ(pages().getPageCount(), 0);
}

// ---- what the view paints

struct Paint : PageViewGui {
    // Settles first so that pending layout and repaints are done. It grabs the client widget, not
    // the whole view, so a pixel position in the image is a client coordinate and can be compared
    // with toClient().
    QImage shot() {
        settle();
        return client()->grab().toImage();
    }
    // Takes the box by value: the conversion overwrites its argument, and the caller's box stays
    // in page pixels for later use.
    CRect toClient(CRect box) {
        pages().imageRectToClient(view, box);
        return box;
    }
};

TEST_F(Paint, AnnotationsLieWhereTheCoordinatesSay) {
    struct Row {
        const char* name;
        int mode;
        float zoom;
        CPoint scroll;
    };
    const Row rows[] = {
        {"solidZoom1", CFaxRectPostil::RECT_SOLID, 1.0f, {0, 0}},
        {"solidZoom2", CFaxRectPostil::RECT_SOLID, 2.0f, {0, 0}},
        {"solidZoom2Scrolled", CFaxRectPostil::RECT_SOLID, 2.0f, {100, 100}},
        {"highlightZoom1Scrolled", CFaxRectPostil::RECT_HIGHLIGHT, 1.0f, {50, 40}},
        {"highlightZoom2", CFaxRectPostil::RECT_HIGHLIGHT, 2.0f, {0, 0}},
    };
    fill(1);
    // This box is a square on screen: 204 to 408 across and 98 to 196 down both become 96 to 192
    // at zoom 1. At zoom 2 it covers 192 to 384, and scrolled by 100 it covers 92 to 284.
    const CRect box{204, 98, 408, 196};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one page, so the previous row's rectangle has to go, or its ink could
        // satisfy or spoil this row's samples.
        page().postils.clear();
        pages().createRect(view, box.left, box.top, box.right, box.bottom, row.mode);
        page().zoom = row.zoom;
        pages().refreshCurrentPage();
        view->ScrollToPosition(row.scroll);
        const QImage image = shot();
        const CRect c = toClient(box);
        // Guards the samples below: the box must be large enough for points inside it, and it must
        // lie in the grabbed image with a margin of 4 pixels, or pixel() would read outside the
        // image.
        ASSERT_GT(c.Width(), 8);
        ASSERT_TRUE(
            image.rect().contains(QRect(c.left - 4, c.top - 4, c.Width() + 8, c.Height() + 8)));
        // Samples a few pixels inside and outside two opposite corners, which pins down position
        // and size without depending on the exact edge pixel. Right and bottom are exclusive, so
        // right - 4 is inside and right + 3 is outside. The highlight has to come out black on the
        // white page as well.
        EXPECT_EQ(QColor(image.pixel(c.left + 3, c.top + 3)), QColor(Qt::black));
        EXPECT_EQ(QColor(image.pixel(c.right - 4, c.bottom - 4)), QColor(Qt::black));
        EXPECT_EQ(QColor(image.pixel(c.left - 4, c.top + 3)), QColor(Qt::white));
        EXPECT_EQ(QColor(image.pixel(c.right + 3, c.bottom - 4)), QColor(Qt::white));
    }
}

TEST_F(Paint, AnAnnotationPartlyInViewIsDrawn) {
    fill(1);
    page().zoom = 2.0f;
    pages().refreshCurrentPage();
    // One reaches into the view from above and left, one lies far below it.
    const CRect box{204, 98, 408, 196};
    pages().createRect(view, box.left, box.top, box.right, box.bottom, CFaxRectPostil::RECT_SOLID);
    pages().createRect(view, 1000, 1000, 1500, 1100, CFaxRectPostil::RECT_HIGHLIGHT);
    // At zoom 2 the box covers 192 to 384 both ways, so scrolling by 250 puts it at -58 to 134:
    // its top left corner is cut off and client point (2, 2) is inside it.
    view->ScrollToPosition({250, 250});
    const QImage image = shot();
    const CRect c = toClient(box);
    ASSERT_LT(c.left, 0);
    ASSERT_GT(c.right, 8);
    EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(c.right - 4, c.bottom - 4)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(c.right + 3, c.bottom - 4)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(c.right - 4, c.bottom + 3)), QColor(Qt::white));
}

TEST_F(Paint, TheSelectionFollowsTheScrolledAnnotation) {
    fill(1);
    page().zoom = 2.0f;
    pages().refreshCurrentPage();
    const CRect box{408, 196, 612, 294};
    pages().createRect(view, box.left, box.top, box.right, box.bottom, CFaxRectPostil::RECT_HOLLOW);
    // The box covers 384 to 576 both ways at zoom 2, so after this scroll its corner is at client
    // (84, 184), and the click 5 pixels further in hits the annotation.
    view->ScrollToPosition({300, 200});
    const CRect c = toClient(box);
    pages().setTool(TOOL_SELECT);
    click({c.left + 5, c.top + 5});
    ASSERT_FALSE(pages().isSelectionEmpty());
    EXPECT_EQ(pages().getTrackerRect(), c);
    // Scrolling moves the tracker with the page; its corner handle shows on the corner.
    view->ScrollToPosition({310, 230});
    const CRect moved = toClient(box);
    EXPECT_EQ(pages().getTrackerRect(), moved);
    const QImage image = shot();
    // The handle reaches beyond the tracker's rectangle, so this point 2 pixels outside the corner
    // is black because of the handle and not because of the annotation's own border.
    EXPECT_EQ(QColor(image.pixel(moved.left - 2, moved.top - 2)), QColor(Qt::black));
}

TEST_F(Paint, ASelectedLineShowsTheHandlesAtItsEnds) {
    fill(1);
    run(LINE_TOOL);
    drag({{100, 100}, {150, 150}, {200, 200}});
    pages().setTool(TOOL_SELECT);
    // The middle of the line just drawn. The drawn line is selected already; this click selects it
    // by hitting it.
    click({150, 150});
    ASSERT_FALSE(pages().isSelectionEmpty());
    const CRect r = pages().getTrackerRect();
    const QImage image = shot();
    // Outside the line, in the squares beyond its two ends.
    EXPECT_EQ(QColor(image.pixel(r.left - 6, r.top - 2)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(r.right + 5, r.bottom + 1)), QColor(Qt::black));
    // The top right corner of the bounding rectangle is not an end of the line, so no handle may
    // show there, unlike on a rectangle.
    EXPECT_EQ(QColor(image.pixel(r.right + 5, r.top - 2)), QColor(Qt::white));
}

TEST_F(Paint, TextInkLiesInsideItsBox) {
    fill(1);
    pages().setTool(TOOL_TEXT);
    drag({{100, 100}, {300, 160}});
    auto* editor = qobject_cast<QTextEdit*>(CFaxTextPostil::editor());
    ASSERT_NE(editor, nullptr);
    editor->setPlainText("8888 8888");
    CFaxTextPostil::endEdit();
    // The tracker's handles lie outside the box and are black, so a remaining selection would be
    // counted as ink outside it.
    pages().clearSelection();
    const QImage image = shot();
    int inside = 0, outside = 0;
    // Scans 40 pixels beyond the box on the left and top and 60 on the right and bottom, so text
    // that overflows or is shifted is counted as outside. The half-way lightness threshold leaves
    // out the faint pixels of smoothed glyph edges.
    for (int y = 60; y < 220; ++y)
        for (int x = 60; x < 360; ++x) {
            if (QColor(image.pixel(x, y)).lightness() > 128)
                continue;
            (x >= 100 && x < 300 && y >= 100 && y < 160 ? inside : outside)++;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

// ---- tools by the mouse

TEST_F(PageViewGui, ShapesSelectTheirNewAnnotation) {
    fill(1);
    struct Row {
        const char* name;
        unsigned command;
        int type;
    };
    const Row rows[] = {
        {"freehand", PEN_TOOL, IFaxPostil::POSTIL_PEN},
        {"line", LINE_TOOL, IFaxPostil::POSTIL_LINE},
        {"hollow", HOLLOW_RECT_TOOL, IFaxPostil::POSTIL_RECT},
        {"solid", SOLID_RECT_TOOL, IFaxPostil::POSTIL_RECT},
        {"highlight", HIGHLIGHT_TOOL, IFaxPostil::POSTIL_RECT},
        {"eraser", ERASER_TOOL, IFaxPostil::POSTIL_RECT},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The tool falls back to TOOL_SELECT after each shape, so each row has to choose its
        // command anew.
        run(row.command);
        EXPECT_TRUE(checked(row.command));
        // n still counts the shapes of earlier rows here, so each one starts a pixel further
        // right. The size check below raises n, which is why the later lines use n - 1 for the new
        // index and for the release point.
        drag({{50 + n, 50}, {90 + n, 80}, {120 + n, 140}});
        ASSERT_EQ(page().postils.size(), static_cast<size_t>(++n));
        EXPECT_EQ(page().postils.back()->getType(), row.type);
        EXPECT_EQ(page().selected, n - 1);
        EXPECT_FALSE(pages().isSelectionEmpty());
        EXPECT_TRUE(enabled(CLEAR_POSTIL));
        EXPECT_TRUE(enabled(EDIT_COPY));
        EXPECT_EQ(pages().getTool(), TOOL_SELECT);
        EXPECT_EQ(view->m_ptLastUp, (CPoint{120 + n - 1, 140}));
    }
}

TEST_F(PageViewGui, TextClickOpensTheDefaultBoxAndNoToolKeepsTheEditor) {
    fill(1);
    run(TEXT_TOOL);
    click({40, 60});
    QWidget* editor = CFaxTextPostil::editor();
    ASSERT_NE(editor, nullptr);
    // A click without a drag gives a box of 100 by 100 with its corner at the click.
    EXPECT_EQ(editor->geometry(), QRect(40, 60, 100, 100));
    EXPECT_EQ(pages().getTool(), TOOL_SELECT);

    // A press with no tool leaves the editor open; any other press closes it.
    pages().setTool(TOOL_NONE);
    click({300, 300});
    EXPECT_NE(CFaxTextPostil::editor(), nullptr);
    pages().setTool(TOOL_SELECT);
    click({300, 300});
    EXPECT_EQ(CFaxTextPostil::editor(), nullptr);
}

TEST_F(PageViewGui, DateStampsShowTheDateInTheEditor) {
    fill(1);
    struct Row {
        unsigned command;
        const char* pattern;
    };
    // The patterns are anchored at both ends, so the plain date fails if a time follows it, and
    // the second row fails without one.
    const Row rows[] = {{DATE_TOOL, "^\\d{4}-\\d{2}-\\d{2}$"},
                        {DATE_TIME_TOOL, "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        run(row.command);
        click({80, 80});
        auto* editor = qobject_cast<QTextEdit*>(CFaxTextPostil::editor());
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(QRegularExpression(row.pattern).match(editor->toPlainText()).hasMatch())
            << editor->toPlainText().toStdString();
        EXPECT_EQ(pages().getTool(), TOOL_SELECT);
    }
}

TEST_F(PageViewGui, AProtectedStampIsRefusedWithTheWrongPassword) {
    fill(1);
    fax::test::TestDirectory dir;
    const std::string stamp = (dir / "locked.gif").string();
    CxImage image(40, 30, 1, CXIMAGE_FORMAT_GIF);
    std::string error;
    ASSERT_TRUE(CPageFile::save(stamp, CXIMAGE_FORMAT_GIF, {&image}, error)) << error;
    // The password is set on the saved file, so the image has to be written first. The callback
    // supplies the password through its out parameter and returns true to go on.
    ASSERT_TRUE(CEcStamp::setPassword(stamp, [](const CEcStamp::TRAILER_DATA&, std::string* out) {
        *out = "abc123";
        return true;
    }));
    document->onStampPicked(stamp);
    // One step for each modal window, in the order they open: the password dialog, then the
    // message about the wrong password. The script has to exist before the click, because the
    // click opens them.
    ModalScript script({
        [](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("c5292");
            ASSERT_NE(edit, nullptr);
            edit->setText("wrong1");
            // The button is pressed from a zero timer, so the dialog closes in the event loop
            // after this step has returned and not while the step is still using it.
            QTimer::singleShot(0, w, [w] {
                w->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
            });
        },
        [](QWidget* w) {
            QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->done(QMessageBox::Ok); });
        },
    });
    click({100, 100});
    // Both windows were handled, but just the message box left a text in messages. The tool stays
    // TOOL_STAMP after the refusal, so the next click can try again.
    EXPECT_EQ(script.done(), 2u);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0], resString(fax::strid::STAMP_PASSWORD_WRONG).toStdString());
    EXPECT_TRUE(page().postils.empty());
    EXPECT_EQ(pages().getTool(), TOOL_STAMP);
}

TEST_F(PageViewGui, TheEdgeSealQuestionsYesPutsAStripOnEachPage) {
    fill(3);
    fax::test::TestDirectory dir;
    const std::string stamp = (dir / "seal.gif").string();
    CxImage image(90, 60, 1, CXIMAGE_FORMAT_GIF);
    std::string error;
    ASSERT_TRUE(CPageFile::save(stamp, CXIMAGE_FORMAT_GIF, {&image}, error)) << error;
    document->onStampPicked(stamp);
    ModalScript script({[](QWidget* w) {
        QTimer::singleShot(
            0, w, [w] { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    }});
    // The right edge of the page at zoom 1 is client x 813.
    view->ScrollToPosition({300, 0});
    // The requested 300 is cut to the end of the scroll range, which puts the page's right edge on
    // the client's right edge. The click at 600 thus lands near that edge, where the question
    // about the edge seal is asked.
    ASSERT_EQ(view->GetScrollPosition().x, 813 - client()->width());
    click({600, 100});
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0], resString(fax::strid::EDGE_SEAL_QUESTION).toStdString());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pages().getPageData(i)->postils.size(), 1u);
    }
    // The seal goes through the pages and stays on the last one, index 2.
    EXPECT_EQ(pages().getCurrentPage(), 2);
    EXPECT_EQ(pages().getTool(), TOOL_SELECT);
}

TEST_F(PageViewGui, SplitsCropAndDigitBoxes) {
    fill(1);
    run(SPLIT_PAGE_TOOL);
    EXPECT_TRUE(checked(SPLIT_PAGE_TOOL));
    EXPECT_EQ(client()->cursor().shape(), Qt::ArrowCursor);
    // Choosing the tool leaves the arrow; the split cursor appears with the first move over the
    // page.
    mouse(QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(client()->cursor().shape(), Qt::SplitVCursor);
    click({100, 561});  // page row 561 * 98 / 96 = 572
    ASSERT_EQ(pages().getPageCount(), 2);
    EXPECT_EQ(pages().getPageImage(0)->GetHeight(), 572);
    EXPECT_EQ(pages().getTool(), TOOL_NONE);
    // Tool 19 ignores the mouse.
    drag({{10, 10}, {100, 100}});
    EXPECT_TRUE(page().postils.empty());

    // The crop box (the stamp editor's tool) crops to the band.
    pages().setTool(TOOL_CROP);
    // The band is 96 by 48 screen pixels, from (10, 20) to (106, 68). In page pixels it runs from
    // 21 to 225 across and from 20 to 69 down, so the cropped page is 204 by 49. Unlike the split,
    // cropping keeps its tool.
    drag({{10, 20}, {50, 60}, {106, 68}});
    EXPECT_EQ(page().image->GetWidth(), 96 * 204 / 96);
    EXPECT_EQ(page().image->GetHeight(), 48 * 98 / 96);
    EXPECT_EQ(pages().getTool(), TOOL_CROP);

    // A digit box shows the result window and ends the tool.
    pages().setCurrentPage(nullptr, 1);
    run(DIGITS_TOOL);
    fax::test::TestDirectory dir;
    // The path names a file that does not exist in the fresh directory, so the result window has
    // to appear even when the recognition library cannot be loaded.
    pages().setOcrLibraryPath((dir / "missing-glyphread.so").string());
    drag({{10, 10}, {80, 40}, {200, 60}});
    EXPECT_EQ(pages().getTool(), TOOL_NONE);
    QDialog* result = nullptr;
    // The drag has returned while the window is still up, so the window is looked for among the
    // visible top-level dialogs.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            result = d;
    EXPECT_NE(result, nullptr);
}

// ---- commands

TEST_F(PageViewGui, ThePagesChosenInThePrintDialogArePrinted) {
    fill(3);
    fax::test::TestDirectory dir;
    struct Row {
        const char* name;
        QPrinter::PrintRange range;
        int from, to;
        int printed;
    };
    const Row rows[] = {
        {"all", QPrinter::AllPages, 0, 0, 3},
        {"secondToThird", QPrinter::PageRange, 2, 3, 2},
        {"first", QPrinter::PageRange, 1, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string pdf = (dir / (std::string(row.name) + ".pdf")).string();
        // Stands in for the user: sets the range on the printer, sends the output to a PDF file
        // and returns true as an accepted dialog would. Page numbers in the range start at 1, so 2
        // to 3 means two pages.
        view->services().printDialog = [&](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            printer.setPrintRange(row.range);
            if (row.range == QPrinter::PageRange)
                printer.setFromTo(row.from, row.to);
            return true;
        };
        run(PRINT);
        QFile file(QString::fromStdString(pdf));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromLatin1(file.readAll());
        // Each printed page has a /Type /Page object in the PDF. The [^s] keeps the /Pages node of
        // the page tree out of the count. Reading the bytes as Latin-1 maps each one to a
        // character, so binary parts cannot break the match.
        EXPECT_EQ(content.count(QRegularExpression("/Type\\s*/Page[^s]")), row.printed);
    }
}

TEST_F(PageViewGui, OrderCommandsFollowTheirTable) {
    fill(1);
    for (int i = 0; i < 3; ++i)
        pages().createRect(view, 10 + i, 10, 100, 100, CFaxRectPostil::RECT_HOLLOW);
    // The list runs from bottom to top, here a, b, c. The raw pointers identify the annotations
    // while the commands move their owners about in the list.
    IFaxPostil* a = page().postils[0].get();
    IFaxPostil* b = page().postils[1].get();
    IFaxPostil* c = page().postils[2].get();
    pages().setTool(TOOL_SELECT);
    click({30, 30});  // the topmost, c
    ASSERT_EQ(page().selected, 2);
    EXPECT_FALSE(enabled(POSTIL_TO_TOP));
    EXPECT_FALSE(enabled(POSTIL_UP));
    EXPECT_TRUE(enabled(POSTIL_DOWN));
    EXPECT_TRUE(enabled(POSTIL_TO_BOTTOM));

    // a, b, c becomes a, c, b; sending c to the bottom then gives c, a, b.
    run(POSTIL_DOWN);  // one place down
    EXPECT_EQ(page().postils[1].get(), c);
    EXPECT_EQ(page().postils[2].get(), b);
    run(POSTIL_TO_BOTTOM);  // to the bottom
    EXPECT_EQ(page().postils[0].get(), c);
    EXPECT_EQ(page().postils[1].get(), a);
    EXPECT_FALSE(enabled(POSTIL_DOWN));
    EXPECT_FALSE(enabled(POSTIL_TO_BOTTOM));
    EXPECT_TRUE(enabled(POSTIL_TO_TOP));

    // An order change that changes nothing does not redraw.
    settle();
    int paints = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* count) : n(count) {}
        // Counts paint events and returns false, so the widget still receives them and paints as
        // usual.
        bool eventFilter(QObject*, QEvent* e) override {
            *n += e->type() == QEvent::Paint;
            return false;
        }
    } counter(&paints);
    client()->installEventFilter(&counter);
    // c is at the bottom already and the command is disabled there, so it is sent straight to the
    // view. The move to the top that follows proves that the counter does see a real redraw.
    view->OnCmdMsg(POSTIL_DOWN, nullptr);
    settle();
    EXPECT_EQ(paints, 0);
    view->OnCmdMsg(POSTIL_TO_TOP, nullptr);
    settle();
    EXPECT_GT(paints, 0);
    client()->removeEventFilter(&counter);
}

TEST_F(PageViewGui, EnablingWhileTheWorkerRunsAndWithoutAPath) {
    fill(2);
    pages().createRect(view, 10, 10, 100, 100, CFaxRectPostil::RECT_SOLID);
    pages().setTool(TOOL_SELECT);
    click({20, 20});
    ASSERT_FALSE(pages().isSelectionEmpty());
    run(EDIT_COPY);
    // A new document has no file: no fax print, no mail.
    EXPECT_FALSE(enabled(FAX_PRINT));
    EXPECT_FALSE(enabled(MAIL_FILE));
    EXPECT_TRUE(enabled(CLEAR_POSTIL));
    EXPECT_TRUE(enabled(PEN_TOOL));

    std::vector<std::function<void()>> held;
    // Keeps the calls the worker hands over instead of running them, so the work stays unfinished
    // and the enabling below can be checked without racing against its end.
    pages().setWorkerExecutor([&](std::function<void()> call) { held.push_back(call); });
    ASSERT_TRUE(pages().startWorker(PAGE_MIRROR));
    for (unsigned id : {CLEAR_POSTIL, PEN_TOOL, SELECT_TOOL, DIGITS_TOOL, POSTIL_TO_BOTTOM,
                        OPEN_STAMP_FOLDER, EDIT_TEXT})
        EXPECT_FALSE(enabled(id)) << id;
    // These clipboard commands do not depend on the worker. EDIT_COPY was run above, so there is
    // something to paste.
    for (unsigned id : {EDIT_COPY, EDIT_CUT, EDIT_PASTE, COPY_TO_ALL_PAGES})
        EXPECT_TRUE(enabled(id)) << id;
    // Waits until the worker has handed over a call; running the held calls then finishes the
    // work, and the tools are enabled again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held.empty(); }, 10000));
    for (auto& call : held)
        call();
    EXPECT_TRUE(enabled(PEN_TOOL));
}

TEST_F(PageViewGui, DeleteKeyAndTextEditing) {
    fill(1);
    run(TEXT_TOOL);
    click({40, 60});
    // Ending the edit without typing still leaves the text annotation on the page, with the
    // default box from (40, 60) to (140, 160). The click at (60, 80) below falls into it.
    CFaxTextPostil::endEdit();
    ASSERT_EQ(page().postils.size(), 1u);
    pages().clearSelection();
    EXPECT_FALSE(enabled(EDIT_TEXT));
    click({60, 80});
    ASSERT_TRUE(pages().isSelectedText());
    EXPECT_TRUE(enabled(EDIT_TEXT));
    EXPECT_TRUE(enabled(TEXT_FORMAT));
    run(EDIT_TEXT);
    EXPECT_NE(CFaxTextPostil::editor(), nullptr);
    CFaxTextPostil::endEdit();

    // Deleting is tied to the release of the key: no press is sent here, and the selected
    // annotation has to go all the same.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(client(), &release);
    EXPECT_TRUE(page().postils.empty());
    EXPECT_FALSE(enabled(CLEAR_POSTIL));
}

// Counts the calls after the worker's end.
class CountingDocument : public CTIFFDocument {
public:
    bool onPagesProcessed() override {
        ++processed;
        return false;
    }
    int processed = 0;
};

TEST(PageViewWorker, OnlyItsOwnPageSetsEndReachTheDocument) {
    auto* counting = new CountingDocument;
    PageWindow w(counting);
    w.fill(1);
    // A second page set the view does not show. The event carries its address, so the view can
    // tell that this end is not its own and must not tell the document. postEvent takes over the
    // event, hence the new.
    CTIFFPageSet other(nullptr);
    QCoreApplication::postEvent(w.view, new CPageWorkDoneEvent(&other));
    w.settle();
    EXPECT_EQ(counting->processed, 0);

    // A real transformation: the page is turned and the document told once.
    ASSERT_TRUE(w.pages().startWorker(PAGE_ROTATE_LEFT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting->processed == 1; }, 10000));
    // The turn swaps the sides and the resolutions with them: 1146 pixels across now count at 98
    // dpi and 1728 down at 204 dpi, so the layout is 1122 by 813, the sides of the upright page
    // exchanged.
    EXPECT_EQ(w.page().image->GetWidth(), 1146);
    CSize total;
    w.view->getTotalSize(total);
    EXPECT_EQ(total, (CSize{1146 * 96 / 98, 1728 * 96 / 204}));
}

TEST_F(PageViewGui, PasteFromTheFramesMenuLandsAtTheLastRelease) {
    fill(1);
    pages().createRect(view, 10, 10, 60, 40, CFaxRectPostil::RECT_SOLID);
    pages().setTool(TOOL_SELECT);
    click({20, 20});
    run(EDIT_COPY);
    click({400, 300});  // nothing there: the selection goes, the release is noted
    EXPECT_EQ(view->m_ptLastUp, (CPoint{400, 300}));
    // Moves the pointer out of the client area, as when the command is chosen from the frame's
    // menu, so the paste has to fall back on the noted release point.
    QCursor::setPos(client()->mapToGlobal(QPoint(-50, -50)));
    run(EDIT_PASTE);
    ASSERT_EQ(page().postils.size(), 2u);
    CRect pasted;
    page().postils[1]->getRect(&pasted);
    // At zoom 1 without scrolling this is page point (850, 306), from 400 * 204 / 96 and 300 * 98
    // / 96 cut to whole pixels.
    CPoint at{400, 300};
    view->clientToImage(page().image.get(), at);
    EXPECT_EQ(pasted.TopLeft(), at);
}

TEST_F(PageViewGui, CopyToAllPagesPastesOnEveryOtherPage) {
    fill(3);
    pages().setCurrentPage(nullptr, 1);
    pages().createRect(view, 100, 100, 200, 150, CFaxRectPostil::RECT_SOLID);
    pages().setTool(TOOL_SELECT);
    // The rectangle's page box of 100 to 200 by 100 to 150 lies at about 47 to 94 by 97 to 146 on
    // screen, so (60, 110) is inside it.
    click({60, 110});
    ASSERT_FALSE(pages().isSelectionEmpty());
    run(COPY_TO_ALL_PAGES);
    EXPECT_EQ(pages().getCurrentPage(), 1);
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pages().getPageData(i)->postils.size(), 1u);
    }

    // With a single page there is no other one to paste on, and the command must not leave a
    // second copy on the page itself.
    PageWindow single;
    single.fill(1);
    single.pages().createRect(single.view, 100, 100, 200, 150, CFaxRectPostil::RECT_SOLID);
    single.pages().setTool(TOOL_SELECT);
    single.click({60, 110});
    single.run(COPY_TO_ALL_PAGES);
    EXPECT_EQ(single.page().postils.size(), 1u);
    EXPECT_EQ(single.pages().getCurrentPage(), 0);
}

TEST_F(PageViewGui, SaveAndSendHandsTheSavedFileOver) {
    fax::test::TestDirectory dir;
    const std::string file = (dir / "fax.tif").string();
    pagetools::writeTiff(file, {pagetools::FixturePage(), pagetools::FixturePage()});
    ASSERT_TRUE(document->OnOpenDocument(file));
    settle();
    // The document was just opened, so this line exists in memory alone. It lies on row 300,
    // inside the band of rows 250 to 350 that sendFax looks at in the file, so its ink gets there
    // by saving.
    pages().createLine(view, {10, 300}, {1000, 300});
    std::vector<std::string> sent;
    int errorsShown = 0;
    bool accept = true;
    view->services().sendFax = [&](const std::string& path) {
        sent.push_back(path);
        // The file is saved, with the line, before it is handed over.
        EXPECT_GT(pagetools::countInk(path, 0, 0, 250, 1728, 350), 0);
        return accept;
    };
    view->services().showLastError = [&] { ++errorsShown; };
    run(SAVE_AND_SEND);
    EXPECT_EQ(sent, std::vector<std::string>{file});
    EXPECT_EQ(errorsShown, 0);
    // A refused hand-over has to show the last error once; the accepted one before it showed none.
    accept = false;
    run(SAVE_AND_SEND);
    EXPECT_EQ(errorsShown, 1);

    std::vector<std::string> mailed, folders;
    view->services().mailFile = [&](const std::string& path) { mailed.push_back(path); };
    view->services().openFolder = [&](const std::string& path) { folders.push_back(path); };
    // The opened document has a path, so mailing is enabled here, unlike for the new document in
    // the enabling test.
    EXPECT_TRUE(enabled(MAIL_FILE));
    run(MAIL_FILE);
    run(OPEN_STAMP_FOLDER);
    EXPECT_EQ(mailed, std::vector<std::string>{file});
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(folders[0].ends_with("person/Stamp/")) << folders[0];
}

TEST_F(PageViewGui, ContextMenuByTheSelection) {
    fill(1);
    // Sends the event and waits for the popup, then returns the text of its first entry, or an
    // empty string if no menu came. It closes the menu and settles before returning, so the next
    // call cannot find the old popup.
    auto openMenu = [&](QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, client()->mapToGlobal(at));
        QApplication::sendEvent(client(), &event);
        QMenu* menu = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        }));
        const QString first = menu ? menu->actions().value(0)->text() : QString();
        if (menu)
            menu->close();
        settle();
        return first;
    };
    // Without a selection the menu begins with paste; with one it begins with cut.
    EXPECT_EQ(openMenu({300, 300}), "粘贴");
    pages().createRect(view, 10, 10, 100, 100, CFaxRectPostil::RECT_SOLID);
    pages().setTool(TOOL_SELECT);
    click({20, 20});
    EXPECT_EQ(openMenu({20, 20}), "剪切");
}

}  // namespace
