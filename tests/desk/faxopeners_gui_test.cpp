// The openers of the fax windows: the editor's Save by what the caller allows, the empty
// scanning window, the modal stamp viewer over the main window, and printing a fax on a queue
// of a private CUPS without leaving a window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "desk/frame/mainframe.h"
#include "desk/framework/qtresources.h"
#include "desk/viewer/fax/faxfiledocument.h"
#include "desk/viewer/fax/faxframes.h"
#include "desk/viewer/fax/faxopeners.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/pageedit.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/desk/deskclient.h"
#include "tests/desk/faxstore.h"
#include "tests/desk/printcapture.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using fax::test::Client;
using faxstore::enabled;
using faxstore::frameOf;

// Walks the menus depth first: an action's own id is taken, then those of its submenu. Entries
// without data, such as separators, add nothing, and the set merges an id that stands in several
// menus.
void collectIds(const QList<QAction*>& actions, std::set<unsigned>& ids) {
    for (QAction* a : actions) {
        if (!a->data().isNull())
            ids.insert(a->data().toUInt());
        if (a->menu())
            collectIds(a->menu()->actions(), ids);
    }
}

// Gathers the command ids of the whole menu bar, nested menus included. A frame without a menu bar
// gives an empty set.
std::set<unsigned> menuIds(CFrameWnd* frame) {
    std::set<unsigned> ids;
    if (auto* bar = frame->findChild<QMenuBar*>())
        collectIds(bar->actions(), ids);
    return ids;
}

// Filters the application's top-level widgets by type and visibility, so a hidden frame is left
// out. The cast also accepts classes derived from Frame, and the pointers stay owned by whoever
// made the windows.
template <class Frame>
std::vector<Frame*> visibleFrames() {
    std::vector<Frame*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Frame*>(w); f && f->isVisible())
            found.push_back(f);
    return found;
}

// One template serves all three calls, so its documents pile up: one per pass of the loop, then a
// third for the repeated file, whose window must not replace an open one.
TEST(FaxOpeners, TheEditorOffersSaveOnlyWhenAllowedAndEachCallOpensAWindow) {
    const std::string file = faxstore::faxPages("editor", 2);
    auto editor = MakeFaxEditTemplate();
    for (bool canSave : {true, false}) {
        SCOPED_TRACE(canSave ? "may save" : "may not save");
        OpenFaxFileEditor(editor.get(), nullptr, nullptr, file, canSave);
        // The document just opened is expected at the back of the template's list; front() would
        // give the first pass's document in the second pass too.
        auto* document = dynamic_cast<CFaxFileDocument*>(editor->GetDocuments().back());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->getPageSet()->getPageCount(), 2);
        CFrameWnd* frame = frameOf(document);
        ASSERT_NE(qobject_cast<CTIFFEditFrame*>(frame), nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->windowTitle(), "editor.tif");
        const std::set<unsigned> ids = menuIds(frame);
        EXPECT_EQ(ids.count(fax::cmdid::FILE_SAVE), canSave ? 1u : 0u);
        EXPECT_EQ(ids.count(fax::cmdid::FILE_SAVE_AS), 1u);
        EXPECT_EQ(ids.count(fax::cmdid::NEXT_FAX), 1u);
        // An edit of a fax that may not be saved is never asked about, so never written.
        ASSERT_TRUE(document->getPageSet()->deletePage(0));
        EXPECT_EQ(document->IsModified(), canSave);
    }
    // The same fax again: a window of its own.
    OpenFaxFileEditor(editor.get(), nullptr, nullptr, file, false);
    EXPECT_EQ(editor->GetDocuments().size(), 3u);
    EXPECT_EQ(visibleFrames<CTIFFEditFrame>().size(), 3u);
    // Both passes deleted a page in memory, yet the file must still hold two: opening and editing
    // write nothing until a save.
    EXPECT_EQ(faxstore::pagesOf(file).size(), 2u);
    // The first document still holds its unsaved deletion. With IDNO set ahead, a question about
    // it is answered without a user and the file stays unwritten.
    for (CDocument* d : std::vector<CDocument*>(editor->GetDocuments()))
        dynamic_cast<CTIFFDocument*>(d)->setAsk(
            [](unsigned, unsigned, const std::string&) { return IDNO; });
}

TEST(FaxOpeners, ScanningStartsEmptyAndTheFirstSaveAsksForAName) {
    auto scan = MakeFaxScanTemplate();
    OpenScanEditor(scan.get());
    ASSERT_EQ(scan->GetDocuments().size(), 1u);
    auto* document = dynamic_cast<CFaxFileDocument*>(scan->GetDocuments().front());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getPageSet()->getPageCount(), 0);
    CFrameWnd* frame = frameOf(document);
    ASSERT_NE(qobject_cast<CTIFFScanFrame*>(frame), nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), resString(fax::strid::UNTITLED));
    EXPECT_TRUE(menuIds(frame).count(fax::cmdid::FILE_SAVE));
    EXPECT_TRUE(enabled(*frame, fax::cmdid::SCAN_PAGES));

    ASSERT_NE(document->getPageSet()->addBlankPage(0, false), nullptr);
    const std::string named = (fs::current_path() / "scanned.tif").string();
    int asked = 0;
    // Takes the place of the file dialog and counts its calls, so the test can tell that the save
    // asked exactly once and used the name returned.
    document->setAskFileName([&](bool, unsigned) {
        ++asked;
        return named;
    });
    frame->executeCommand(fax::cmdid::FILE_SAVE);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(faxstore::pagesOf(named).size(), 1u);
    // A scanned document is bound to no stored fax: nothing to write back.
    EXPECT_FALSE(document->saveBack());
    document->setAsk([](unsigned, unsigned, const std::string&) { return IDNO; });
}

TEST(FaxOpeners, ThePageCaptionStaysBesideItsFieldInAWideWindow) {
    auto scan = MakeFaxScanTemplate();
    OpenScanEditor(scan.get());
    ASSERT_EQ(scan->GetDocuments().size(), 1u);
    CFrameWnd* frame = frameOf(scan->GetDocuments().front());
    ASSERT_NE(frame, nullptr);
    // Room to spare on the View bar's row.
    frame->resize(3000, 700);
    auto* field = frame->findChild<CPageEdit*>();
    ASSERT_NE(field, nullptr);
    QLabel* caption = nullptr;
    for (auto* label : field->parentWidget()->findChildren<QLabel*>())
        if (label->text() == resString(fax::strid::PAGE_RANGE_CAPTION))
            caption = label;
    ASSERT_NE(caption, nullptr);
    // Positions mean little before the layout has run, so both widgets must be visible and the
    // pending events handled before the geometry is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible() && caption->isVisible(); }));
    QApplication::processEvents();
    // The caption's text is left-aligned: the room it is given beyond its text shows as a gap.
    const int textEnd = caption->geometry().left() + caption->sizeHint().width();
    // If a caption at left 10 with a hint of 40 were stretched to 200, its text would end at 50
    // while the field began at 210 or later: a gap of 160 or more, far over the 16 allowed.
    EXPECT_LT(field->geometry().left() - textEnd, 16)
        << "caption text ends at " << textEnd << ", field at " << field->geometry().left();
    frame->close();
}

TEST(FaxOpeners, TheStampViewerIsModalWithoutPrintAndReturnsWithTheFileStamped) {
    Client client({});
    ASSERT_TRUE(client.start());
    CMainFrame* main = client.frame();
    ASSERT_NE(main, nullptr);
    main->show();
    const std::string file = faxstore::faxPages("attachment", 1);

    // Each flag starts at the opposite of the value expected below, so a callback that stops early
    // or does not run makes the checks fail.
    bool mainDisabled = false;
    bool printEnabled = true;
    bool saveAsShown = true;
    bool ran = false;
    // OpenStampFrameModal returns after the viewer has closed, so the work on the viewer is queued
    // beforehand and runs from the event loop inside that call. A failed ASSERT here leaves the
    // lambda, not the test.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return !visibleFrames<CTIFFStampFrame>().empty(); }));
        CTIFFStampFrame* viewer = visibleFrames<CTIFFStampFrame>().front();
        ran = true;
        mainDisabled = !main->isEnabled();
        printEnabled = enabled(*viewer, fax::cmdid::PRINT);
        saveAsShown = menuIds(viewer).count(fax::cmdid::FILE_SAVE_AS) > 0;
        auto* document = dynamic_cast<CTIFFDocument*>(viewer->GetActiveDocument());
        ASSERT_NE(document, nullptr);
        ASSERT_NE(document->getPageSet()->addBlankPage(0, false), nullptr);
        viewer->executeCommand(fax::cmdid::FILE_SAVE);
        viewer->close();
    });
    OpenStampFrameModal(file, nullptr);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(mainDisabled);
    EXPECT_FALSE(printEnabled);
    EXPECT_FALSE(saveAsShown);
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(visibleFrames<CTIFFStampFrame>().empty());
    EXPECT_EQ(faxstore::pagesOf(file).size(), 2u);
}

// Starts a capture with one queue for each test. dir is declared before printer and so destroyed
// after it: the directory outlasts the capture that was set up in it.
struct FaxPrinting : ::testing::Test {
    void SetUp() override { printer.setUp(dir, {kQueue}); }
    void TearDown() override { printer.stop(); }

    static constexpr const char* kQueue = "FrontDesk";
    fax::test::TestDirectory dir;
    fax::test::PrintCapture printer;
};

TEST_F(FaxPrinting, EveryPageReachesTheQueueAndNoWindowStays) {
    const std::string file = faxstore::faxPages("printed", 3);
    auto editor = MakeFaxEditTemplate();
    PrintFaxFile(editor.get(), nullptr, nullptr, file, kQueue);
    const auto printed = printer.jobs();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printer.pagesOf(printed[0]), 3);
    // The hidden window may go after PrintFaxFile has returned, so the template's list is polled
    // until it is empty instead of being checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->GetDocuments().empty(); }));
    EXPECT_TRUE(visibleFrames<CTIFFEditFrame>().empty());

    // A queue CUPS does not know prints nothing, and the hidden window goes all the same.
    PrintFaxFile(editor.get(), nullptr, nullptr, file, "NoSuchQueue");
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->GetDocuments().empty(); }));
    // Still the one job of the first call: the unknown queue added none.
    EXPECT_EQ(printer.jobs({}, 0).size(), 1u);
}

}  // namespace
