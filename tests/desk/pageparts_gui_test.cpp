// The page windows' parts on an offscreen display: the page-range edit, the page chooser, the
// stamp galleries, the scan panel and scanning with SANE's test backend.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "desk/controls/scanning.h"
#include "desk/framework/qtresources.h"
#include "desk/viewer/views/pageedit.h"
#include "desk/viewer/views/savepagedialog.h"
#include "desk/viewer/views/stampgallery.h"
#include "desk/viewer/views/tiffdocument.h"
#include "framework.h"
#include "resources/stringids.h"
#include "tests/desk/pagesfixture.h"
#include "tests/desk/sanetestbackend.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using fax::test::TestDirectory;

// ---- page-range edit

void loseFocus(QWidget& widget) {
    // The event is handed straight to the widget, so the edit need not be shown or hold the focus.
    // sendEvent returns only after the handler has run, so its effects can be checked right after
    // loseFocus. It does not take the event over either, which lets the event live on the stack.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&widget, &out);
}

TEST(PageEditWidget, ShowsTheRangeAndTakesAPage) {
    pagesfixture::app();
    CTIFFDocument document;
    pagesfixture::HintView view;
    view.attachDocument(&document);
    CTIFFPageSet& pages = *document.getPageSet();
    // The second argument is the index the new page goes behind, and -1 puts it first. Passing i -
    // 1 therefore appends each page, which gives indices 0 to 6.
    for (int i = 0; i < 7; ++i)
        pages.insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(pagesfixture::whitePage(40, 30)),
                         i - 1, false);
    // Pages are indexed from 0 but shown from 1: index 2 of seven pages reads "3-7", the current
    // page and then the last.
    pages.setCurrentPage(nullptr, 2);
    CPageEdit edit;
    edit.setDocument(&document);
    EXPECT_EQ(edit.text(), "3-7");
    EXPECT_FALSE(edit.isReadOnly());

    // The keypad's digits and letters never reach the text.
    edit.clear();
    QTest::keyClick(&edit, Qt::Key_4, Qt::KeypadModifier);
    QTest::keyClick(&edit, Qt::Key_X);
    QTest::keyClick(&edit, Qt::Key_5);
    EXPECT_EQ(edit.text(), "5");
    // Setting the page earlier may have left hints in the view. Clearing them lets the comparison
    // below demand exactly one hint for the page typed in.
    view.hints.clear();
    loseFocus(edit);
    // The typed 5 is the page as shown, so it becomes index 4. The edit acts on its text when it
    // loses the focus.
    EXPECT_EQ(pages.getCurrentPage(), 4);
    EXPECT_EQ(view.hints, (std::vector<pagesfixture::Hint>{{PAGE_HINT_CURRENT_CHANGED, -1}}));

    // Refused text comes back as the range shown.
    edit.showRange(4, 7);
    // There are only seven pages, so 9 is out of range. The edit drops it, shows the current index
    // 4 as "5-7" again and leaves the document on its page.
    edit.setText("9");
    loseFocus(edit);
    EXPECT_EQ(edit.text(), "5-7");
    EXPECT_EQ(pages.getCurrentPage(), 4);

    // One page, or none: read-only.
    edit.showRange(0, 1);
    EXPECT_EQ(edit.text(), "1-1");
    EXPECT_TRUE(edit.isReadOnly());
    // Without a document the range is index 0 of 0 pages. The same sum that gives "1-1" for one
    // page gives "1-0" here.
    edit.setDocument(nullptr);
    EXPECT_EQ(edit.text(), "1-0");
    EXPECT_TRUE(edit.isReadOnly());
}

// ---- page chooser

TEST(SavePageDialog, ReturnsTheTickedPagesAscending) {
    pagesfixture::app();
    CTIFFSavePageDialog dialog(nullptr);
    for (int i = 1; i <= 10; ++i)
        dialog.pageNames.push_back("page " + std::to_string(i));
    // The list holds row numbers from 0, so 3 ticks the row named "page 4".
    dialog.checkedPages = {3};
    std::vector<bool> openedTicked;
    // DoModal blocks until the dialog closes, so what is to happen inside it must be registered
    // beforehand. The results are kept in locals and compared after DoModal has returned.
    sanetest::onModal([&](QDialog* d) {
        auto* list = resControl<QListWidget>(d, 5386);
        for (int i = 0; i < list->count(); ++i)
            openedTicked.push_back(list->item(i)->checkState() == Qt::Checked);
        // Row 7 is ticked before row 0 on purpose: the result {0, 3, 7} then shows that the order
        // comes from the rows and not from the order of ticking.
        list->item(7)->setCheckState(Qt::Checked);
        list->item(0)->setCheckState(Qt::Checked);
        // Button 1 closes the dialog with IDOK and button 2 with IDCANCEL. Only the first writes
        // the ticks back to checkedPages.
        resControl<QPushButton>(d, 1)->click();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    std::vector<bool> expected(10, false);
    expected[3] = true;
    EXPECT_EQ(openedTicked, expected);
    EXPECT_EQ(dialog.checkedPages, (std::vector<int>{0, 3, 7}));

    // Cancel keeps the list; OK with nothing ticked empties it.
    sanetest::onModal([](QDialog* d) {
        // Row 1 is newly ticked and then given up, so a dialog that stored ticks as they are made
        // would end with 1 in the list.
        resControl<QListWidget>(d, 5386)->item(1)->setCheckState(Qt::Checked);
        resControl<QPushButton>(d, 2)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.checkedPages, (std::vector<int>{0, 3, 7}));
    sanetest::onModal([](QDialog* d) {
        auto* list = resControl<QListWidget>(d, 5386);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Unchecked);
        resControl<QPushButton>(d, 1)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.checkedPages.empty());
}

// ---- stamp galleries

// What a gallery shows: submenus as "name/", stamps by caption.
std::vector<std::string> entries(QMenu& menu) {
    // The strings keep the order of the menu's actions, so comparing two lists checks the sorting
    // as well as the contents.
    std::vector<std::string> out;
    for (QAction* a : menu.actions())
        out.push_back(a->text().toStdString() + (a->menu() ? "/" : ""));
    return out;
}

// Only the six signature bytes are written, which is no complete picture. The gallery lists such a
// file all the same, so its listing goes by the file name.
void touch(const fs::path& path) {
    std::ofstream(path) << "GIF89a";
}

TEST(StampGallery, ListsSubfoldersThenStampsIgnoringCase) {
    pagesfixture::app();
    TestDirectory dir;
    const fs::path root = dir / "image";
    fs::create_directories(root / "z");
    fs::create_directories(root / "m");
    fs::create_directories(root / "Empty");
    // The names cover the filter and the sorting. c.png has another extension and x.gif.bak ends
    // in .bak, so both are left out, while A.GIF counts despite its capitals. A.GIF and a.gif are
    // two files only where the file system tells case apart.
    for (const char* name : {"b.gif", "A.GIF", "c.png", "x.gif.bak", "a.gif"})
        touch(root / name);
    touch(root / "m" / "inner.gif");

    CControlBarStampManage gallery(root.string());
    EXPECT_TRUE(entries(gallery).empty());  // listed when it opens
    gallery.rebuild();
    const std::vector<std::string> listed = {"Empty/", "m/", "z/", "A", "a", "b"};
    EXPECT_EQ(entries(gallery), listed);
    gallery.rebuild();
    EXPECT_EQ(entries(gallery), listed);  // each once

    // Each stamp carries its file; a click hands it on, from a submenu too.
    QSignalSpy picked(&gallery, &CControlBarStampManage::stampPicked);
    QAction* b = gallery.actions().back();
    EXPECT_EQ(b->data().toString().toStdString(), (root / "b.gif").string());
    b->trigger();
    // Index 1 is "m/" in the sorted list. A submenu is a gallery of its own and is likewise empty
    // until it is rebuilt, hence the separate call.
    auto* m = qobject_cast<CControlBarStampManage*>(gallery.actions()[1]->menu());
    ASSERT_NE(m, nullptr);
    m->rebuild();
    ASSERT_EQ(entries(*m), std::vector<std::string>{"inner"});
    m->actions().front()->trigger();
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked[0][0].toString().toStdString(), (root / "b.gif").string());
    EXPECT_EQ(picked[1][0].toString().toStdString(), (root / "m" / "inner.gif").string());

    auto* empty = qobject_cast<CControlBarStampManage*>(gallery.actions()[0]->menu());
    ASSERT_NE(empty, nullptr);
    empty->rebuild();
    EXPECT_TRUE(entries(*empty).empty());

    // A folder that does not exist gives an empty gallery, just like a folder without stamps, and
    // the rebuild must not throw.
    CControlBarStampManage missing((dir / "none").string());
    missing.rebuild();
    EXPECT_TRUE(entries(missing).empty());
}

// ---- scan panel

class CountingScanner final : public IScanTWain {
public:
    // Stands in for the scanner behind the panel and counts the calls that reach it. Both calls
    // report success, so the panel sees no failure.
    virtual ~CountingScanner() = default;
    // The comma operator counts first and then returns true.
    bool selectSource() override { return ++selects, true; }
    bool acquire() override { return ++acquires, true; }
    int selects = 0;
    int acquires = 0;
};

TEST(ScanPanel, ButtonsReachTheOwnerAndDoneOnlyHides) {
    pagesfixture::app();
    QWidget owner;
    CScanDialog panel(&owner);
    ASSERT_NE(panel.window(), nullptr);
    // Before the owner sets its scanner the buttons do nothing.
    resControl<QPushButton>(panel.window(), 5079)->click();
    CountingScanner scanner;
    // The panel is given a plain pointer, so the scanner stays owned by the test and has to live
    // as long as buttons are clicked.
    panel.scanner = &scanner;
    // show() returns at once because the window is not modal, so the test can go on clicking while
    // the panel is open.
    panel.show();
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_FALSE(panel.window()->isModal());
    // isHidden() asks whether the button itself was hidden. A check with isVisible() would also be
    // false merely because the window is closed.
    EXPECT_TRUE(resControl<QPushButton>(panel.window(), 5085)->isHidden());
    // Button 5037 chooses the source and 5079 scans. One click and two clicks give the counts 1
    // and 2.
    resControl<QPushButton>(panel.window(), 5037)->click();
    resControl<QPushButton>(panel.window(), 5079)->click();
    resControl<QPushButton>(panel.window(), 5079)->click();
    EXPECT_EQ(scanner.selects, 1);
    EXPECT_EQ(scanner.acquires, 2);
    // Button 5058 closes the panel without starting a scan. The window itself is kept, which is
    // why show() can bring it back below.
    resControl<QPushButton>(panel.window(), 5058)->click();
    EXPECT_FALSE(panel.window()->isVisible());
    EXPECT_EQ(scanner.acquires, 2);
    panel.show();
    EXPECT_TRUE(panel.window()->isVisible());
}

// ---- scanning with SANE's test backend

class SaneTestBackend : public ::testing::Test {
protected:
    void SetUp() override {
        pagesfixture::app();
        SKIP_WITHOUT_PEER(sanetest::missingTools());
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can rely
        // on the directory and on the test backend being in place.
        ASSERT_FALSE(m_dir.path().empty());
        ASSERT_TRUE(sanetest::useTestBackend());
    }

    // What scanimage gives for the options, as a page; null when it fails.
    QImage scanimage(const std::vector<std::pair<std::string, std::string>>& options) {
        // The device is fixed to test:0, so the result can only be compared with a scan from that
        // same device.
        std::string command = "scanimage -d test:0 --format=pnm";
        // scanimage names the scan area's corner by its size from the top-left one (0, 0).
        for (const auto& [name, value] : options)
            command += (name == "br-x"   ? std::string(" -x ")
                        : name == "br-y" ? std::string(" -y ")
                                         : " --" + name + "=") +
                       "'" + value + "'";
        const std::string out = (m_dir / "page.pnm").string();
        // The picture comes on standard output and goes to the file, while messages are discarded
        // so that they cannot mix with it.
        if (std::system((command + " > '" + out + "' 2>/dev/null").c_str()) != 0)
            return {};
        // The constructor reads the whole file into memory, so the next call may overwrite
        // page.pnm without changing an image returned before.
        return QImage(QString::fromStdString(out));
    }

    TestDirectory m_dir;
};

// What the callbacks of one source collect. pages and dpis grow together, so equal indices belong
// to the same page. Nothing is reset between scans: after two scans ends is 2, while ok tells of
// the last one only.
struct Scanned {
    std::vector<QImage> pages;
    std::vector<int> dpis;
    int ends = 0;
    bool ok = false;
};

// The callbacks keep a reference to scanned, so it must outlive the source. The tests declare it
// first, which destroys it last.
std::unique_ptr<CSaneSource> makeSource(QObject* context, Scanned& scanned) {
    return std::make_unique<CSaneSource>(
        context,
        [&scanned](const QImage& page, int dpi) {
            scanned.pages.push_back(page);
            scanned.dpis.push_back(dpi);
        },
        [&scanned](bool ok, int) {
            ++scanned.ends;
            scanned.ok = ok;
        });
}

// The largest difference of a colour component between the pixels of two images of one size.
int maxDifference(const QImage& a, const QImage& b) {
    // Both images are brought to one format so that grey and one-bit pages can be compared by
    // component too. The loops run over the size of a alone, so the caller must have checked that
    // the sizes are equal.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

TEST_F(SaneTestBackend, PagesEqualWhatScanimageGives) {
    using Options = std::vector<std::pair<std::string, std::string>>;
    // The checks below read the options by position: 0 is the mode, 1 the depth and 2 the
    // resolution. A new case has to keep that order. The corner is in millimetres, so 40 at 75 dpi
    // is about 118 pixels across.
    const Options cases[] = {
        {{"mode", "Gray"},
         {"depth", "8"},
         {"resolution", "75"},
         {"test-picture", "Color pattern"},
         {"br-x", "40"},
         {"br-y", "30"}},
        {{"mode", "Color"},
         {"depth", "8"},
         {"resolution", "60"},
         {"test-picture", "Color pattern"},
         {"br-x", "50"},
         {"br-y", "20"}},
        {{"mode", "Gray"},
         {"depth", "1"},
         {"resolution", "100"},
         {"test-picture", "Grid"},
         {"br-x", "30"},
         {"br-y", "30"}},
        {{"mode", "Color"},
         {"depth", "16"},
         {"resolution", "50"},
         {"test-picture", "Color pattern"},
         {"br-x", "20"},
         {"br-y", "20"}},
    };
    QObject context;
    for (const Options& options : cases) {
        SCOPED_TRACE(options[0].second + " depth " + options[1].second);
        // The reference is taken before the source exists, so the two do not hold the device at
        // the same time.
        const QImage expected = scanimage(options);
        ASSERT_FALSE(expected.isNull());
        Scanned scanned;
        auto source = makeSource(&context, scanned);
        source->setDevice("test:0");
        source->setOptions(options);
        // acquire() only starts the scan. Pages and the end arrive through the event loop, which
        // qWaitFor keeps running until the end is counted or 20 seconds have passed.
        ASSERT_TRUE(source->acquire());
        ASSERT_TRUE(QTest::qWaitFor([&] { return scanned.ends == 1; }, 20000));
        ASSERT_TRUE(scanned.ok) << FaxErrorHelper::getErrorMessage();
        ASSERT_EQ(scanned.pages.size(), 1u);  // a flatbed gives one page a scan
        EXPECT_EQ(scanned.dpis[0], std::stoi(options[2].second));
        ASSERT_EQ(scanned.pages[0].size(), expected.size());
        // scanimage writes 16 bits, which the page and the reader each bring to 8.
        EXPECT_LE(maxDifference(scanned.pages[0], expected), options[1].second == "16" ? 1 : 0);
    }
}

TEST_F(SaneTestBackend, FeederPagesArriveInOrderOverOneConnection) {
    QObject context;
    Scanned scanned;
    auto source = makeSource(&context, scanned);
    source->setDevice("test:1");
    source->setOptions({{"source", "Automatic Document Feeder"}, {"resolution", "30"}});
    ASSERT_TRUE(source->acquire());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanned.ends == 1; }, 30000));
    EXPECT_TRUE(scanned.ok) << FaxErrorHelper::getErrorMessage();
    // The test feeder holds ten sheets.
    EXPECT_EQ(scanned.pages.size(), 10u);
    EXPECT_FALSE(source->isScanning());

    // Again with a flatbed: the device stays open.
    source->setOptions({{"source", "Flatbed"}});
    ASSERT_TRUE(source->acquire());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanned.ends == 2; }, 30000));
    EXPECT_TRUE(scanned.ok);
    // The flatbed page is added to the ten from the feeder, which makes 11.
    EXPECT_EQ(scanned.pages.size(), 11u);
    // openCount() counts over the life of the source: two scans from one device need a single
    // opening.
    EXPECT_EQ(source->openCount(), 1);
}

TEST_F(SaneTestBackend, FailuresReachTheLastError) {
    QObject context;
    Scanned scanned;
    auto source = makeSource(&context, scanned);
    // The last error is emptied first, so a message found afterwards must come from the call under
    // test.
    FaxErrorHelper::setException(0, "", "");
    // This failure is known at once and is told by the return value alone. No end is reported, so
    // the next scan's end is still the first.
    EXPECT_FALSE(source->acquire());  // no device chosen
    EXPECT_FALSE(FaxErrorHelper::getErrorMessage().empty());

    FaxErrorHelper::setException(0, "", "");
    source->setDevice("test:7");
    // The device does not exist, yet acquire() succeeds: opening it is part of the scan, and its
    // failure comes with the end callback.
    ASSERT_TRUE(source->acquire());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanned.ends == 1; }, 20000));
    EXPECT_FALSE(scanned.ok);
    EXPECT_TRUE(scanned.pages.empty());
    // Only the start of the message is compared, since details may follow it. substr counts UTF-8
    // bytes and not characters, but both texts are cut at the same length, so they can still be
    // compared.
    const std::string prefix = resString(fax::strid::SCAN_FAILED).toStdString().substr(0, 6);
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().substr(0, prefix.size()), prefix);

    // An option the device does not have.
    source->setDevice("test:0");
    source->setOptions({{"no-such-option", "1"}});
    ASSERT_TRUE(source->acquire());
    // The source stays usable after the failed scan. The second end is awaited as 2 because the
    // counter goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanned.ends == 2; }, 20000));
    EXPECT_FALSE(scanned.ok);
    EXPECT_TRUE(scanned.pages.empty());
}

TEST_F(SaneTestBackend, EndingDuringAScanStopsItAndLeavesNoWorker) {
    QObject context;
    Scanned scanned;
    // Counted before the source is made, so a thread started for it shows up as one more.
    const int before = sanetest::threadCount();
    auto source = makeSource(&context, scanned);
    source->setDevice("test:0");
    // Ten large sheets: the scan is still running when the first has arrived.
    source->setOptions({{"source", "Automatic Document Feeder"}, {"resolution", "600"}});
    ASSERT_TRUE(source->acquire());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scanned.pages.empty(); }, 20000));
    // Without this check a scan that had already finished would pass the rest of the test without
    // having been stopped.
    ASSERT_TRUE(source->isScanning());
    source.reset();
    const std::size_t arrived = scanned.pages.size();
    // Nothing more arrives, the end included: what the worker sent is all posted by now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(scanned.pages.size(), arrived);
    EXPECT_LT(arrived, 10u);
    EXPECT_EQ(scanned.ends, 0);
    // A thread may take a moment to vanish from the count, so the test waits for it. Fewer threads
    // than before are accepted, as unrelated ones may end meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sanetest::threadCount() <= before; }, 5000));
}

TEST_F(SaneTestBackend, WithoutAChosenDeviceTheFirstListedScans) {
    QObject context;
    Scanned scanned;
    // A source gone before its device list arrives scans nothing.
    auto source = makeSource(&context, scanned);
    // True means only that the search for devices has begun. The source is destroyed before the
    // event loop runs again, so the list can no longer reach it.
    ASSERT_TRUE(source->acquireWithDefault());
    source.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(scanned.ends, 0);

    source = makeSource(&context, scanned);
    // One page a scan, whatever an earlier test left the test devices set to.
    source->setOptions({{"source", "Flatbed"}, {"resolution", "30"}});
    ASSERT_TRUE(source->acquireWithDefault());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanned.ends == 1; }, 20000));
    EXPECT_TRUE(scanned.ok) << FaxErrorHelper::getErrorMessage();
    // The device picked from the list is kept as the chosen one, just as if it had been set by
    // hand.
    EXPECT_EQ(source->device(), "test:0");
    EXPECT_EQ(scanned.pages.size(), 1u);
    // A chosen device scans as it is.
    source->setDevice("test:1");
    ASSERT_TRUE(source->acquireWithDefault());
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanned.ends == 2; }, 20000));
    EXPECT_EQ(source->device(), "test:1");
    EXPECT_EQ(scanned.pages.size(), 2u);
    // Changing from test:0 to test:1 needs a second opening, unlike two scans from one device.
    EXPECT_EQ(source->openCount(), 2);
}

TEST_F(SaneTestBackend, ChooserPreselectsTheCurrentDevice) {
    QWidget owner;
    Scanned scanned;
    auto source = makeSource(&owner, scanned);
    const struct {
        std::string current;
        int row;
        std::string chosen;
    } cases[] = {{"", 0, "test:0"}, {"test:1", 1, "test:1"}};
    for (const auto& c : cases) {
        source->setDevice(c.current);
        // currentRow() gives -1 when no row is current, so -2 shows that the dialog's callback
        // never ran.
        int preselected = -2;
        sanetest::onModal([&](QDialog* d) {
            auto* list = d->findChild<QListWidget*>("scanners");
            // The devices are listed after the dialog has opened, so the callback waits for both
            // rows. A timeout is noted without leaving the callback, because accept() must still
            // be reached or chooseDevice() would not return.
            if (!QTest::qWaitFor([&] { return list->count() == 2; }, 10000))
                ADD_FAILURE() << "the devices were not listed";
            preselected = list->currentRow();
            d->accept();
        });
        EXPECT_TRUE(source->chooseDevice(&owner));
        EXPECT_EQ(preselected, c.row);
        EXPECT_EQ(source->device(), c.chosen);
    }
    // Cancel keeps the device.
    sanetest::onModal([](QDialog* d) { d->reject(); });
    EXPECT_FALSE(source->chooseDevice(&owner));
    EXPECT_EQ(source->device(), "test:1");
}

}  // namespace
