// The page frame on an offscreen display: its bars and items by feature mask, the thumbnail
// pane, the page-range edit in the View bar, the stamp galleries of the Tools menu and
// scanning pages into the document with SANE's test backend.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <set>

#include "desk/framework/qtresources.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/pageedit.h"
#include "desk/viewer/views/tiffdocument.h"
#include "desk/viewer/views/tiffframe.h"
#include "desk/viewer/views/tifflistview.h"
#include "framework.h"
#include "platform/text.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/desk/pageframetable.h"
#include "tests/desk/pagesfixture.h"
#include "tests/desk/sanetestbackend.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace {

using fax::test::TestDirectory;

// A page window as the templates make it: a page document in a frame of that mask.
struct FrameWindow : pagesfixture::WithApp {
    // saveAllowed and stampRoot are set before LoadFrame, so they are in place while the frame
    // builds itself. A constructor cannot use the fatal assertions of GoogleTest, so the result is
    // kept in loaded for the test to check.
    explicit FrameWindow(int mask, bool saveAllowed = true, const std::string& stamps = {}) {
        document = new CTIFFDocument;
        document->saveAllowed = saveAllowed;
        // Closing never saves what a test changed.
        document->setAsk([](unsigned, unsigned, const std::string&) { return IDNO; });
        frame = new CTIFFFrame(mask);
        frame->stampRoot = stamps;
        CCreateContext context{document, nullptr, {}};
        loaded = frame->LoadFrame(context);
        frame->resize(900, 600);
        frame->show();
        // The guard turns null once the frame is destroyed, which is how the tests and the
        // destructor notice the end of the window.
        guard = frame;
    }
    // Closes the frame and runs the event loop until it is gone, for at most five seconds, so no
    // window is left over for the next test. If the test has closed the frame already, the guard
    // is null and nothing is done.
    ~FrameWindow() {
        if (guard) {
            frame->close();  // the document goes with its last frame
            if (!QTest::qWaitFor([this] { return guard.isNull(); }, 5000))
                ADD_FAILURE() << "the frame did not close";
        }
    }
    CTIFFPageSet& pages() { return *document->getPageSet(); }
    // Pages of w x h (one bit, white) with a black block of b x b at (x, y) when b > 0.
    void add(int w, int h, int x = 0, int y = 0, int b = 0) {
        auto image = pagesfixture::whitePage(w, h, 96, 96);
        // The block is given from the top of the page while image rows count from the bottom, so
        // flipRow converts each row. With b at 0 the loop does not run and the page stays white.
        for (int row = y; row < y + b; ++row)
            for (int col = x; col < x + b; ++col)
                image->SetPixelColor(col, image->flipRow(row), qRgb(0, 0, 0));
        // Goes in after the last page; for an empty set the index is -1. The new page becomes the
        // current one, so tests that need another page set it afterwards.
        pages().insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(std::move(image)),
                           pages().getPageCount() - 1, true);
    }
    QListWidget* list() { return frame->listView()->list(); }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (int i = 0; i < list()->count(); ++i)
            out.push_back(list()->item(i)->text().toStdString());
        return out;
    }

    CTIFFDocument* document = nullptr;
    CTIFFFrame* frame = nullptr;
    // frame itself is a plain pointer and dangles once the window has gone; the guard is the one
    // to test.
    QPointer<CTIFFFrame> guard;
    bool loaded = false;
};

// Goes down into submenus. An action that opens a menu adds only the ids inside it, separators are
// skipped, and an action without data counts as id 0. A command that appears twice is held once.
void collectIds(const QList<QAction*>& actions, std::set<unsigned>& ids) {
    for (QAction* a : actions) {
        if (a->menu())
            collectIds(a->menu()->actions(), ids);
        else if (!a->isSeparator())
            ids.insert(a->data().toUInt());
    }
}

// Keeps the order of among, not that of the bar, so the result compares directly with the lists of
// the table. It tells which items exist, not how they are arranged.
std::vector<unsigned> present(const std::set<unsigned>& ids, const std::vector<unsigned>& among) {
    std::vector<unsigned> out;
    for (unsigned id : among)
        if (ids.count(id))
            out.push_back(id);
    return out;
}

// Builds the expected labels, numbered from 1, out of the resource text, so the tests hold
// whatever wording the resource has.
std::vector<std::string> labelsFor(int count) {
    const std::string label = resString(fax::strid::PAGE_THUMBNAIL_LABEL).toStdString();
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(fax::text::formatText(label, {i}));
    return out;
}

TEST(PageFrame, FeatureMasksChooseMenusBarsAndItems) {
    using pageframetable::MaskCase;
    for (const MaskCase& c : pageframetable::cases()) {
        SCOPED_TRACE(pageframetable::name(c));
        FrameWindow w(c.mask, c.saveable);
        ASSERT_TRUE(w.loaded);
        EXPECT_EQ(w.frame->findChild<QStatusBar*>() != nullptr, c.statusBar);
        QMenuBar* menuBar = w.frame->findChild<QMenuBar*>();
        EXPECT_EQ(menuBar != nullptr, c.menuBar);
        // Without a menu bar this set stays empty, so the table must then expect neither a fax
        // menu nor any file items.
        std::set<unsigned> menuIds;
        if (menuBar)
            collectIds(menuBar->actions(), menuIds);
        // The MAIL command serves as the sign that the fax menu is there.
        EXPECT_EQ(menuIds.count(fax::cmdid::MAIL) == 1, c.faxMenu);
        EXPECT_EQ(present(menuIds, pageframetable::kFileItems), c.fileItems);
        if (menuBar && !c.faxMenu) {
            // Help follows Tools.
            ASSERT_GE(menuBar->actions().size(), 6);
            // Index 5 is the sixth menu, and the size is asserted first because the index would
            // otherwise run past the end. It must hold the about command and nothing else.
            std::set<unsigned> sixth;
            collectIds({menuBar->actions()[5]}, sixth);
            EXPECT_EQ(sixth, std::set<unsigned>{fax::cmdid::APP_ABOUT});
        }

        std::vector<std::string> bars;
        // The bars are looked up in this fixed order, and the table has to list its names in the
        // same order.
        for (const char* name : {"File", "View", "Tool", "Fax"})
            if (w.frame->findChild<QToolBar*>(name))
                bars.push_back(name);
        EXPECT_EQ(bars, c.bars);
        // findChild finds hidden bars too. The stamp bar must exist but stay hidden; where it is
        // missing, the table must not list a Tool bar either.
        if (QToolBar* stamps = w.frame->findChild<QToolBar*>("tiff_tool"))
            EXPECT_TRUE(stamps->isHidden());
        else
            EXPECT_TRUE(std::find(c.bars.begin(), c.bars.end(), "Tool") == c.bars.end());
        std::set<unsigned> fileIds;
        if (QToolBar* file = w.frame->findChild<QToolBar*>("File"))
            collectIds(file->actions(), fileIds);
        EXPECT_EQ(present(fileIds, pageframetable::kFileButtons), c.fileButtons);
    }
}

TEST(PageFrame, BarControlsAndThumbnailPane) {
    FrameWindow w(4575);
    w.add(40, 60);
    w.pages().setCurrentPage(nullptr, 0);
    // Refreshes the states and the page edit at once, so the checks need not wait for the frame to
    // do it by itself.
    w.frame->updateCommandUI();
    // The page-range edit sits between the previous and the next page on the View bar.
    QToolBar* view = w.frame->findChild<QToolBar*>("View");
    ASSERT_NE(view, nullptr);
    std::vector<QWidget*> order;
    for (QAction* a : view->actions())
        order.push_back(view->widgetForAction(a));
    // The edit sits inside a widget placed on the bar. isAncestorOf is false for a widget and
    // itself, so it is the holder that is found here.
    const auto edit = std::find_if(order.begin(), order.end(), [&](QWidget* widget) {
        return widget && widget->isAncestorOf(w.frame->pageEdit());
    });
    ASSERT_NE(edit, order.end());
    EXPECT_EQ(view->actions()[edit - order.begin() - 1]->data().toUInt(),
              fax::cmdid::PREVIOUS_PAGE);
    EXPECT_EQ(view->actions()[edit - order.begin() + 1]->data().toUInt(), fax::cmdid::NEXT_PAGE);
    // With one page there is no other to go to, so the edit is read-only; the second page makes it
    // editable and, being current, changes the text to 2-2.
    EXPECT_EQ(w.frame->pageEdit()->text(), "1-1");
    EXPECT_TRUE(w.frame->pageEdit()->isReadOnly());
    w.add(40, 60);
    w.frame->updateCommandUI();
    EXPECT_EQ(w.frame->pageEdit()->text(), "2-2");
    EXPECT_FALSE(w.frame->pageEdit()->isReadOnly());

    // One row holds the File, View and Fax bars in that order; the Tool bar has its own.
    QToolBar* tool = w.frame->findChild<QToolBar*>("Tool");
    ASSERT_NE(tool, nullptr);
    QToolBar* file = w.frame->findChild<QToolBar*>("File");
    QToolBar* fax = w.frame->findChild<QToolBar*>("Fax");
    ASSERT_TRUE(file && fax);
    // The bars get their places when the layout runs, so pending events are handled before
    // positions are compared.
    QApplication::processEvents();
    EXPECT_EQ(view->y(), file->y());
    EXPECT_EQ(fax->y(), view->y());
    EXPECT_LT(file->x(), view->x());
    EXPECT_LT(view->x(), fax->x());
    EXPECT_NE(tool->y(), file->y());

    // The stamp buttons of the Tool bar show their captions under their icons.
    const QList<QAction*> tools = tool->actions();
    for (unsigned id :
         {fax::cmdid::STAMP_TOOL, fax::cmdid::TEXT_STAMP_TOOL, fax::cmdid::SIGNATURE_TOOL}) {
        QAction* command = w.frame->commandAction(id);
        // The button is found through its default action, so this works whether the command lies
        // on the bar directly or its button is placed there as a widget.
        const auto holder = std::find_if(tools.begin(), tools.end(), [&](QAction* a) {
            auto* b = qobject_cast<QToolButton*>(tool->widgetForAction(a));
            return b && b->defaultAction() == command;
        });
        ASSERT_NE(holder, tools.end()) << id;
        EXPECT_EQ(qobject_cast<QToolButton*>(tool->widgetForAction(*holder))->toolButtonStyle(),
                  Qt::ToolButtonTextUnderIcon)
            << id;
    }

    // The thumbnail pane: hidden and shown again, the command checked while it shows.
    auto checked = [&] {
        CCmdUI ui(fax::cmdid::THUMBNAIL_PANE);
        EXPECT_TRUE(w.frame->OnCmdMsg(fax::cmdid::THUMBNAIL_PANE, &ui));
        return ui.m_checked;
    };
    EXPECT_TRUE(checked());
    // The pane's width is taken before it is hidden, because showing it again has to bring back
    // the same width.
    const int width = w.frame->splitter()->sizes()[0];
    w.frame->executeCommand(fax::cmdid::THUMBNAIL_PANE);
    EXPECT_TRUE(w.frame->listView()->isHidden());
    EXPECT_FALSE(checked());
    w.frame->executeCommand(fax::cmdid::THUMBNAIL_PANE);
    EXPECT_FALSE(w.frame->listView()->isHidden());
    EXPECT_TRUE(checked());
    EXPECT_EQ(w.frame->splitter()->sizes()[0], width);
}

TEST(PageFrame, ClosingAModifiedDocumentAsksFirst) {
    FrameWindow w(4575);
    w.add(40, 60);
    std::vector<unsigned> asked;
    int answer = IDCANCEL;
    // Replaces the reply set by FrameWindow, so the test can first cancel and then refuse to save.
    w.document->setAsk([&](unsigned id, unsigned, const std::string&) {
        asked.push_back(id);
        return answer;
    });
    w.pages().addBlankPage(0, false);  // modified
    // Cancel makes close return false, and the frame stays on screen.
    EXPECT_FALSE(w.frame->close());
    EXPECT_EQ(asked, std::vector<unsigned>{fax::strid::ASK_TO_SAVE});
    EXPECT_TRUE(w.frame->isVisible());
    answer = IDNO;
    EXPECT_TRUE(w.frame->close());
    // The frame is not necessarily destroyed when close returns, so the event loop runs until the
    // guard is null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.guard.isNull(); }, 5000));
}

TEST(ThumbnailList, FollowsInsertsDeletesAndMoves) {
    FrameWindow w(4575);
    w.add(40, 60);
    // The wide page with a block in its corner is the one whose thumbnail can be told from the
    // others.
    w.add(80, 60, 0, 0, 20);
    w.add(40, 60);
    w.pages().setCurrentPage(nullptr, 0);
    EXPECT_EQ(w.labels(), labelsFor(3));

    // The blank page goes in at index 1 and is selected, which pushes the wide page from index 1
    // to 2. That is why its thumbnail is taken from item 2 below.
    w.pages().addBlankPage(0, false);
    EXPECT_EQ(w.labels(), labelsFor(4));
    EXPECT_EQ(w.list()->selectedItems().value(0), w.list()->item(1));
    ASSERT_TRUE(w.pages().deletePage(3));
    EXPECT_EQ(w.labels(), labelsFor(3));
    // A move swaps the thumbnails, the labels stay in page order.
    const QImage wide = w.list()->item(2)->icon().pixmap(130, 170).toImage();
    ASSERT_TRUE(w.pages().swapPages(2, 1));
    EXPECT_EQ(w.labels(), labelsFor(3));
    EXPECT_EQ(w.list()->item(1)->icon().pixmap(130, 170).toImage(), wide);
    EXPECT_NE(w.list()->item(2)->icon().pixmap(130, 170).toImage(), wide);

    // A click moves the page; the list does not select again.
    QSignalSpy selections(w.list(), &QListWidget::itemSelectionChanged);
    const QRect target = w.list()->visualItemRect(w.list()->item(2));
    QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, target.center());
    EXPECT_EQ(w.pages().getCurrentPage(), 2);
    EXPECT_EQ(selections.count(), 1);
    EXPECT_EQ(w.list()->selectedItems().value(0), w.list()->item(2));
    // Another window's change of page is followed.
    w.pages().setCurrentPage(nullptr, 0);
    EXPECT_EQ(w.list()->selectedItems().value(0), w.list()->item(0));
}

TEST(ThumbnailList, ContextMenuOnlyInAFrameWithBars) {
    for (int mask : {0, 4575}) {
        SCOPED_TRACE(mask);
        FrameWindow w(mask);
        w.add(40, 60);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                w.frame->listView()->mapToGlobal(QPoint(5, 5)));
        // The event is sent straight to the viewport. The handler has to return with the menu
        // still open, since the menu is looked up only after this call.
        QApplication::sendEvent(w.frame->listView()->list()->viewport(), &event);
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (mask == 0) {
            EXPECT_EQ(popup, nullptr);
            continue;
        }
        ASSERT_NE(popup, nullptr);
        std::set<unsigned> ids;
        collectIds(popup->actions(), ids);
        EXPECT_EQ(ids, (std::set<unsigned>{
                           fax::cmdid::SAVE_PAGES, fax::cmdid::COPY_PAGE, fax::cmdid::PASTE_PAGE,
                           fax::cmdid::DELETE_PAGE, fax::cmdid::SCAN_PAGES,
                           fax::cmdid::INSERT_PAGES_FROM_FILE, fax::cmdid::ADD_BLANK_PAGE}));
        // Closes the menu before its frame goes at the end of the pass.
        popup->close();
    }
}

TEST(ThumbnailList, IconsShowTheirPagesOnGrey) {
    FrameWindow w(4575);
    // A tall page with its block top left, a wide one with its block bottom right.
    w.add(300, 600, 0, 0, 150);
    // The block reaches the right and bottom edges: 450 + 150 is 600 and 150 + 150 is 300.
    w.add(600, 300, 450, 150, 150);
    w.pages().setCurrentPage(nullptr, -1);  // nothing selected: no highlight over the icons
    w.list()->clearSelection();
    QApplication::processEvents();
    // Grabs what the list really paints, so scaling, placing and background are checked together.
    const QImage shot = w.list()->viewport()->grab().toImage();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QRect item = w.list()->visualItemRect(w.list()->item(i));
        // The icon: 130 x 170 centred at the top of its item.
        const QRect icon(item.center().x() - 65, item.top(), 130, 170);
        for (const QPoint corner :
             {icon.topLeft() + QPoint(1, 1), icon.topRight() + QPoint(-1, 1),
              icon.bottomLeft() + QPoint(1, -3), icon.bottomRight() + QPoint(-1, -3)})
            EXPECT_EQ(shot.pixelColor(corner), QColor(150, 150, 150));
        // Where the black pixels lie: left and up on the first page, right and down on the second.
        long sx = 0, sy = 0, n = 0;
        // Sums the positions of the dark pixels; their mean is the centre of the block. On the
        // tall page it must lie left of and above the icon's centre, on the wide one right of and
        // below it.
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            for (int x = icon.left(); x <= icon.right(); ++x)
                if (qGray(shot.pixel(x, y)) < 40) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        // Asserted before the division below, which needs at least one dark pixel.
        ASSERT_GT(n, 200);
        const QPoint dark(static_cast<int>(sx / n), static_cast<int>(sy / n));
        if (i == 0) {
            EXPECT_LT(dark.x(), icon.center().x());
            EXPECT_LT(dark.y(), icon.center().y());
        } else {
            EXPECT_GT(dark.x(), icon.center().x());
            EXPECT_GT(dark.y(), icon.center().y());
        }
    }
}

TEST(PageFrame, GalleryClickPicksTheStampTool) {
    TestDirectory dir;
    std::filesystem::create_directories(dir / "image");
    // A bare signature is enough: the gallery lists the file although it holds no picture.
    std::ofstream(dir / "image" / "seal.gif") << "GIF89a";
    // Joining an empty name adds a trailing separator, so the stamp root is passed as a folder
    // ending in a slash.
    FrameWindow w(4575, true, (dir.path() / "").string());
    auto* gallery = w.frame->findChild<QMenu*>("gallery-image");
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(w.frame->findChild<QMenu*>("gallery-text"));
    EXPECT_TRUE(w.frame->findChild<QMenu*>("gallery-hand"));
    // Emitted by hand, this fills the gallery without opening the menu on screen.
    emit gallery->aboutToShow();
    ASSERT_EQ(gallery->actions().size(), 1);
    // No page shown: the pick is refused.
    gallery->actions().front()->trigger();
    EXPECT_NE(w.pages().getTool(), 9);
    EXPECT_TRUE(w.pages().getStampPath().empty());

    w.add(40, 60);
    w.pages().setCurrentPage(nullptr, 0);
    // The gallery is filled again before the second pick, so the action triggered is the one it
    // holds now.
    emit gallery->aboutToShow();
    gallery->actions().front()->trigger();
    EXPECT_EQ(w.pages().getTool(), 9);
    EXPECT_EQ(w.pages().getStampPath(), (dir / "image" / "seal.gif").string());
}

// ---- scanning into the frame

TEST(PageFrame, ScannedPagesFollowInArrivalOrder) {
    FrameWindow w(4575);
    for (int i = 0; i < 5; ++i)
        w.add(40, 60);
    w.pages().setCurrentPage(nullptr, 1);
    for (int width : {50, 60, 70}) {
        QImage page(width, 60, QImage::Format_Grayscale8);
        page.fill(255);
        // Each page goes in after the current one and becomes current itself, which keeps the
        // arrival order: after page 1 the three land at 2, 3 and 4. Inserting all of them after
        // page 1 would reverse them.
        w.frame->onScannedImage(page, 100);
    }
    w.frame->onScannedImage(QImage(), 100);  // nothing to add
    std::vector<int> widths;
    for (int i = 0; i < w.pages().getPageCount(); ++i)
        widths.push_back(w.pages().getPageImage(i)->GetWidth());
    EXPECT_EQ(widths, (std::vector<int>{40, 40, 50, 60, 70, 40, 40, 40}));
    EXPECT_EQ(w.pages().getCurrentPage(), 4);
    EXPECT_EQ(w.labels(), labelsFor(8));
}

class PageFrameScan : public ::testing::Test {
protected:
    void SetUp() override {
        pagesfixture::app();
        // Missing tools skip the test, while a test backend that cannot be set up fails it.
        SKIP_WITHOUT_PEER(sanetest::missingTools());
        ASSERT_TRUE(sanetest::useTestBackend());
    }
};

TEST_F(PageFrameScan, FeederPagesLandAfterTheCurrentPage) {
    FrameWindow w(5535);
    for (int i = 0; i < 5; ++i)
        w.add(40, 60);
    w.pages().setCurrentPage(nullptr, 1);
    w.frame->executeCommand(fax::cmdid::SCAN_PAGES);
    CScanDialog* panel = w.frame->scanDialog();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->window()->isVisible());
    w.frame->scanSource()->setDevice("test:0");
    w.frame->scanSource()->setOptions(
        {{"source", "Automatic Document Feeder"}, {"resolution", "30"}});
    resControl<QPushButton>(panel->window(), 5079)->click();
    // Five pages were there, so the feeder has to bring ten.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.pages().getPageCount() == 15; }, 30000));
    // The last page can arrive before the scan has ended, so its end is awaited separately;
    // another scan is started below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.frame->scanSource()->isScanning(); }, 10000));
    std::vector<int> widths;
    for (int i = 0; i < w.pages().getPageCount(); ++i)
        widths.push_back(w.pages().getPageImage(i)->GetWidth());
    // The scanned width is read from the first new page rather than fixed here. It only has to
    // differ from 40, so that old and new pages can be told apart.
    const int scanned = w.pages().getPageImage(2)->GetWidth();
    EXPECT_NE(scanned, 40);
    std::vector<int> expected(15, scanned);
    // The ten scanned pages fill indices 2 to 11. The first two old pages keep their places and
    // the other three move to 12, 13 and 14.
    for (int i : {0, 1, 12, 13, 14})
        expected[static_cast<std::size_t>(i)] = 40;
    EXPECT_EQ(widths, expected);
    EXPECT_EQ(w.pages().getCurrentPage(), 11);
    EXPECT_EQ(w.list()->count(), 15);
    EXPECT_EQ(w.pages().getPageImage(11)->GetXDPI(), 30);

    // "完成扫描" hides the panel; the next scan command shows the same one over the same
    // connection.
    resControl<QPushButton>(panel->window(), 5058)->click();
    EXPECT_FALSE(panel->window()->isVisible());
    w.frame->executeCommand(fax::cmdid::SCAN_PAGES);
    EXPECT_EQ(w.frame->scanDialog(), panel);
    EXPECT_TRUE(panel->window()->isVisible());
    // The flatbed gives a single page, which goes in after the current page 11 and so becomes page
    // 12.
    w.frame->scanSource()->setOptions({{"source", "Flatbed"}});
    ASSERT_TRUE(w.frame->acquire());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.pages().getPageCount() == 16; }, 30000));
    EXPECT_EQ(w.pages().getCurrentPage(), 12);
    // Two scans and a hidden panel in between, but the device was opened once.
    EXPECT_EQ(w.frame->scanSource()->openCount(), 1);
}

TEST_F(PageFrameScan, ScanBeforeChoosingUsesTheDefaultScanner) {
    FrameWindow w(5535);
    w.add(40, 60);
    w.frame->executeCommand(fax::cmdid::SCAN_PAGES);
    // Any question is refused, and counted.
    int asked = 0;
    QTimer refuse;
    // The timer also fires inside the event loop of a modal dialog, so an unexpected question is
    // closed and counted instead of holding up the test.
    refuse.callOnTimeout([&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++asked;
            d->reject();
        }
    });
    refuse.start(10);
    resControl<QPushButton>(w.frame->scanDialog()->window(), 5079)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.pages().getPageCount() == 2; }, 30000));
    EXPECT_EQ(asked, 0);
    // No test code chose this device; the first scan settled on it without asking.
    EXPECT_EQ(w.frame->scanSource()->device(), "test:0");
    EXPECT_EQ(w.pages().getCurrentPage(), 1);
}

TEST_F(PageFrameScan, ClosingTheFrameEndsTheScan) {
    // Held by pointer, so the window can be destroyed in the middle of the test and the threads
    // counted afterwards.
    auto w = std::make_unique<FrameWindow>(5535);
    w->add(40, 60);
    w->frame->executeCommand(fax::cmdid::SCAN_PAGES);
    QApplication::processEvents();
    // The threads of the window itself, before any scan.
    const int before = sanetest::threadCount();
    w->frame->scanSource()->setDevice("test:0");
    w->frame->scanSource()->setOptions(
        {{"source", "Automatic Document Feeder"}, {"resolution", "600"}});
    ASSERT_TRUE(w->frame->acquire());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pages().getPageCount() >= 2; }, 30000));
    ASSERT_TRUE(w->frame->scanSource()->isScanning());
    // "完成扫描" only hides the panel: the scan goes on.
    QDialog* panel = w->frame->scanDialog()->window();
    resControl<QPushButton>(panel, 5058)->click();
    EXPECT_FALSE(panel->isVisible());
    // The count is taken after the panel was hidden, so a later rise proves that pages still
    // arrive.
    const int pages = w->pages().getPageCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pages().getPageCount() > pages; }, 30000));
    ASSERT_TRUE(w->frame->scanSource()->isScanning());
    w.reset();  // closes the frame, which goes with its document
    // A scan thread may take a moment to end, so the count is polled. It may also fall below the
    // earlier one, since threads of the window itself can end with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sanetest::threadCount() <= before; }, 5000));
}

}  // namespace
