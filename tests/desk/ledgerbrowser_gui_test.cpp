// The archive browser on an offscreen display, over archive files of the test tree's writer:
// the received faxes first, the log taking the whole height, the pages of the one selected fax,
// the editor a double click opens, and archives that are cut short or name entries outside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desk/framework/windowlinks.h"
#include "desk/lists/faxrecord.h"
#include "desk/viewer/fax/faxfiledocument.h"
#include "desk/viewer/fax/faxledgerbrowser.h"
#include "desk/viewer/fax/ledgerrows.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "resources/commandids.h"
#include "tests/common/pagetools.h"
#include "tests/desk/deskclient.h"
#include "tests/ledger/ledgerwriter.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using fax::test::LedgerContent;

// The browser window on an archive, as OpenArchiveBrowser opens it.
struct BrowserWindow {
    explicit BrowserWindow(const std::string& path) : browser(MakeArchiveBrowserTemplate()) {
        OpenArchiveBrowser(browser.get(), path);
        if (browser->GetDocuments().empty())
            return;
        document = dynamic_cast<CFaxLedgerDocument*>(browser->GetDocuments().front());
        // Closing never asks to save what a test changed.
        document->getFileDocument()->setAsk(
            [](unsigned, unsigned, const std::string&) { return IDNO; });
        for (CView* view : document->GetViews())
            if ((list = dynamic_cast<CFaxLedgerReportView*>(view)))
                frame = dynamic_cast<CFaxLedgerFrame*>(view->GetParentFrame());
        if (frame) {
            frame->resize(900, 700);
            guard = frame;
        }
    }
    ~BrowserWindow() {
        if (guard) {
            frame->close();
            if (!QTest::qWaitFor([this] { return guard.isNull(); }, 5000))
                ADD_FAILURE() << "the browser did not close";
        }
    }

    int pages() const { return document->getFileDocument()->getPageSet()->getPageCount(); }
    int rowCount() const { return list->model()->recordCount(); }
    QModelIndex row(int i) const { return list->model()->displayRows().at(i); }
    IFaxFile* recordAt(int i) const {
        auto* row = dynamic_cast<CFaxFileRecord*>(list->model()->recordOf(this->row(i)));
        return row ? row->getFile() : nullptr;
    }
    void select(const std::vector<QModelIndex>& rows) const {
        QItemSelectionModel* selection = list->tree()->selectionModel();
        selection->clearSelection();
        for (const QModelIndex& index : rows)
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void doubleClick(const QModelIndex& index) const {
        QWidget* viewport = list->tree()->viewport();
        const QPoint at = list->tree()->visualRect(index).center();
        // A widget's double click comes after the press of its first click.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    }
    bool enabled(unsigned id) const {
        CCmdUI ui(id);
        return frame->OnCmdMsg(id, &ui) && ui.m_enabled;
    }
    bool checked(unsigned id) const {
        CCmdUI ui(id);
        return frame->OnCmdMsg(id, &ui) && ui.m_enabled && ui.m_checked;
    }
    QList<int> heights() const { return frame->rows()->sizes(); }

    std::unique_ptr<CDocTemplate> browser;
    CFaxLedgerDocument* document = nullptr;
    CFaxLedgerReportView* list = nullptr;
    CFaxLedgerFrame* frame = nullptr;
    QPointer<CFaxLedgerFrame> guard;
};

class ArchiveBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TMPDIR", fs::current_path().c_str(), 1);
        pagetools::writeTiff(m_twoPages, {pagetools::FixturePage(), pagetools::FixturePage()});
        pagetools::writeTiff(m_onePage, {pagetools::FixturePage()});
        LedgerContent content;
        content.addReceived("fax000000101.tif", "Beijing Trading", "+86 10 6521 3300", 2,
                            m_twoPages);
        content.addReceived("fax000000102.tif", "Shanghai Print", "+86 21 5888 1200", 1, m_onePage);
        content.addJob("outbox", 201, "Li Wei", "0105551234", "S", m_onePage);
        content.addJob("done", 181, "Zhang Min", "075588990011", "D", m_onePage);
        std::vector<std::string> send(19, ""), recv(19, "");
        send[1] = "SEND";
        recv[1] = "RECV";
        content.setLog({fax::test::logLine(send), fax::test::logLine(recv)});
        ASSERT_TRUE(fax::test::writeLedger(m_zip, content));
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        faxWindowLinks().openFaxFileEditor = nullptr;
    }

    const std::string m_zip = (fs::current_path() / "archive.zip").string();
    const std::string m_twoPages = (fs::current_path() / "two.tif").string();
    const std::string m_onePage = (fs::current_path() / "one.tif").string();
};

TEST_F(ArchiveBrowser, OpensOnTheReceivedFaxesWithTheirColumns) {
    BrowserWindow window(m_zip);
    ASSERT_TRUE(window.frame);
    window.frame->show();
    EXPECT_EQ(window.frame->windowTitle(), "archive.zip");
    ASSERT_TRUE(window.list->getFolder());
    EXPECT_EQ(window.list->getFolder()->getType(), IFaxFolder::TYPE_ARCHIVE_RECEIVED);
    EXPECT_EQ(window.rowCount(), 2);
    EXPECT_EQ(window.recordAt(0)->getOrigin(), IFaxFile::ORIGIN_RECEIVED);

    ReportLayout inbox;
    CFaxFileRecord::addInboxColumns(inbox, window.list->getFolder());
    ASSERT_EQ(window.list->layout().columns.size(), inbox.columns.size());
    for (std::size_t i = 0; i < inbox.columns.size(); ++i)
        EXPECT_EQ(window.list->layout().columns[i].title, inbox.columns[i].title);

    EXPECT_EQ(window.pages(), 0);
    EXPECT_TRUE(window.checked(fax::cmdid::ARCHIVE_RECEIVED));
    EXPECT_FALSE(window.checked(fax::cmdid::ARCHIVE_LOG));

    // The Folder bar, with the View bar on its right in the same row.
    auto* folders = window.frame->findChild<QToolBar*>("Folder");
    auto* view = window.frame->findChild<QToolBar*>("View");
    ASSERT_TRUE(folders && view);
    EXPECT_TRUE(QTest::qWaitFor([&] { return folders->isVisible() && view->isVisible(); }));
    EXPECT_EQ(folders->geometry().top(), view->geometry().top());
    EXPECT_LT(folders->geometry().left(), view->geometry().left());

    // The other folders, by their commands: their rows and send-job columns.
    window.frame->executeCommand(fax::cmdid::ARCHIVE_DONE);
    EXPECT_EQ(window.list->getFolder()->getType(), IFaxFolder::TYPE_ARCHIVE_DONE);
    EXPECT_EQ(window.rowCount(), 1);
    EXPECT_EQ(window.recordAt(0)->getServerId(), "181");
    EXPECT_TRUE(window.checked(fax::cmdid::ARCHIVE_DONE));
    EXPECT_FALSE(window.checked(fax::cmdid::ARCHIVE_RECEIVED));
    window.frame->executeCommand(fax::cmdid::ARCHIVE_OUTBOX);
    EXPECT_EQ(window.recordAt(0)->getServerId(), "201");
}

TEST_F(ArchiveBrowser, LogTakesTheWholeHeightAcrossResizes) {
    BrowserWindow window(m_zip);
    ASSERT_TRUE(window.frame);
    window.frame->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.heights().value(1) > 0; }));
    const QList<int> before = window.heights();

    window.frame->executeCommand(fax::cmdid::ARCHIVE_LOG);
    EXPECT_EQ(window.rowCount(), 2);
    EXPECT_TRUE(window.checked(fax::cmdid::ARCHIVE_LOG));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.heights().value(1) == 0; }));
    for (const QSize size : {QSize(700, 500), QSize(1000, 800), QSize(800, 650)}) {
        window.frame->resize(size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.frame->size() == size; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.heights().value(0) > 0; }));
        EXPECT_EQ(window.heights().value(1), 0) << size.width() << "x" << size.height();
    }

    // A fax folder brings the page panes back at the heights they had.
    window.frame->resize(900, 700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.frame->size() == QSize(900, 700); }));
    window.frame->executeCommand(fax::cmdid::ARCHIVE_RECEIVED);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.heights() == before; }));
}

TEST_F(ArchiveBrowser, OneFaxRowShowsItsPagesOtherSelectionsKeepThem) {
    BrowserWindow window(m_zip);
    ASSERT_TRUE(window.frame);
    window.frame->show();
    ASSERT_EQ(window.rowCount(), 2);

    window.select({window.row(0)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pages() == 2; })) << window.pages();
    // The View bar works on the pages shown, while the Folder bar stays the list's.
    EXPECT_TRUE(window.enabled(fax::cmdid::NEXT_PAGE));
    EXPECT_TRUE(window.enabled(fax::cmdid::ZOOM_IN));
    EXPECT_TRUE(window.checked(fax::cmdid::ARCHIVE_RECEIVED));
    window.select({window.row(0), window.row(1)});
    EXPECT_EQ(window.pages(), 2);  // two rows: the pages stay
    window.select({window.row(1)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pages() == 1; })) << window.pages();

    // Grouped by its first column, the list's first row is a group row.
    window.list->runHeaderCommand(0, fax::cmdid::GROUP_BY);
    ASSERT_TRUE(window.list->model()->isGrouped());
    const QModelIndex group = window.list->model()->index(0, 0);
    ASSERT_TRUE(window.list->model()->isGroupRow(group));
    window.select({group});
    EXPECT_EQ(window.pages(), 1);

    // Choosing a folder empties the page panes, the same one too.
    window.frame->executeCommand(fax::cmdid::ARCHIVE_RECEIVED);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pages() == 0; })) << window.pages();

    // In the log, selecting does nothing.
    window.select({window.row(0)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pages() == 2; })) << window.pages();
    window.frame->executeCommand(fax::cmdid::ARCHIVE_LOG);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pages() == 0; })) << window.pages();
    window.select({window.row(1)});
    EXPECT_EQ(window.pages(), 0);
}

// A page file can be large: it is taken out of the archive beside the UI thread, so the
// selection returns before the pages are there, and they come with a later event.
TEST_F(ArchiveBrowser, PagesComeAfterTheSelectionReturns) {
    BrowserWindow window(m_zip);
    ASSERT_TRUE(window.frame);
    window.frame->show();
    ASSERT_EQ(window.rowCount(), 2);
    window.select({window.row(0)});
    EXPECT_EQ(window.pages(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pages() == 2; })) << window.pages();
    // The same fax again, taken out already: the same file, no second copy.
    const std::string shown = window.document->getFileDocument()->getPageSet()->getFilePath();
    window.select({window.row(1)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pages() == 1; })) << window.pages();
    window.select({window.row(0)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pages() == 2; })) << window.pages();
    EXPECT_EQ(window.document->getFileDocument()->getPageSet()->getFilePath(), shown);
}

TEST_F(ArchiveBrowser, DoubleClickOpensAnEditorWithoutSave) {
    struct Opened {
        INavigatorView* view;
        std::string pages;
        bool canSave;
    };
    std::vector<Opened> opened;
    faxWindowLinks().openFaxFileEditor = [&opened](INavigatorView* view, IFaxFile*,
                                                   const QString& path, bool canSave) {
        opened.push_back({view, fax::test::readFile(path.toStdString()), canSave});
    };
    BrowserWindow window(m_zip);
    ASSERT_TRUE(window.frame);
    window.frame->show();
    ASSERT_EQ(window.rowCount(), 2);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.list->tree()->visualRect(window.row(1)).isValid(); }));

    window.doubleClick(window.row(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1u; }));
    EXPECT_EQ(opened[0].view, nullptr);
    EXPECT_FALSE(opened[0].canSave);
    EXPECT_EQ(opened[0].pages, fax::test::readFile(m_onePage));

    // In the log a double click opens nothing.
    window.frame->executeCommand(fax::cmdid::ARCHIVE_LOG);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.list->tree()->visualRect(window.row(0)).isValid(); }));
    window.doubleClick(window.row(0));
    window.frame->executeCommand(fax::cmdid::ARCHIVE_RECEIVED);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.list->tree()->visualRect(window.row(0)).isValid(); }));
    window.doubleClick(window.row(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2u; }));
    EXPECT_EQ(opened[1].pages, fax::test::readFile(m_twoPages));
}

TEST_F(ArchiveBrowser, FaxWithoutPagesToFetchOpensNothing) {
    std::vector<bool> opened;
    faxWindowLinks().openFaxFileEditor = [&opened](INavigatorView*, IFaxFile*, const QString&,
                                                   bool canSave) { opened.push_back(canSave); };
    LedgerContent content;
    // Still being received (field z "*"): the record offers no page file.
    content.addReceived("fax000000301.tif", "Partial", "1", 1, m_onePage);
    std::string& listed = content.listings[0].second[0];
    std::size_t tab = 0;
    for (int field = 0; field < 18; ++field)
        tab = listed.find('\t', tab) + 1;
    listed.insert(tab, "*");
    const std::string partial = (fs::current_path() / "partial.zip").string();
    ASSERT_TRUE(fax::test::writeLedger(partial, content));

    BrowserWindow window(partial);
    ASSERT_TRUE(window.frame);
    window.frame->show();
    ASSERT_EQ(window.rowCount(), 1);
    EXPECT_FALSE(window.recordAt(0)->getAction() & IFaxFolder::FILE_OPEN);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.list->tree()->visualRect(window.row(0)).isValid(); }));
    window.doubleClick(window.row(0));
    // An opening would arrive from the worker: give it time to come.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !opened.empty(); }, 2000));
}

// Archives from elsewhere: one cut short gives an empty browser, one naming entries outside
// lists only its plain records; nothing is written beside the archive but the browser's own
// folder, which goes with the window.
TEST_F(ArchiveBrowser, CutOrHostileArchivesNeverReachOutside) {
    const std::string whole = fax::test::readFile(m_zip);
    const std::string cut = fax::test::makeFile("cut.zip", whole.substr(0, whole.size() * 2 / 3));
    {
        BrowserWindow window(cut);
        ASSERT_TRUE(window.frame);
        window.frame->show();
        EXPECT_FALSE(window.list->getFolder());
        EXPECT_EQ(window.rowCount(), 0);
        EXPECT_EQ(window.pages(), 0);
        window.frame->executeCommand(fax::cmdid::ARCHIVE_LOG);
        EXPECT_EQ(window.rowCount(), 0);
    }

    LedgerContent content;
    content.addReceived("fax000000101.tif", "Good", "1", 2, m_twoPages);
    content.addReceived("../x", "Up", "2", 1);
    content.entries.emplace_back("../x", fax::test::readFile(m_onePage));
    content.entries.emplace_back("received/../x.tif", fax::test::readFile(m_onePage));
    const std::string hostile = (fs::current_path() / "hostile.zip").string();
    ASSERT_TRUE(fax::test::writeLedger(hostile, content));
    const auto before = [] {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(fs::current_path()))
            files.push_back(entry.path());
        return files;
    }();
    {
        BrowserWindow window(hostile);
        ASSERT_TRUE(window.frame);
        window.frame->show();
        ASSERT_EQ(window.rowCount(), 1);
        window.select({window.row(0)});
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.pages() == 2; })) << window.pages();
    }
    std::vector<fs::path> after;
    for (const auto& entry : fs::recursive_directory_iterator(fs::current_path()))
        after.push_back(entry.path());
    EXPECT_EQ(after, before);
}

TEST(LedgerRows, LogTakesTheHeightAndGivesItBack) {
    CLedgerRowLayout rows;
    const LedgerRowSizes shown{{200, 400}, {30, 50}};
    EXPECT_FALSE(rows.layout(IFaxFolder::TYPE_ARCHIVE_RECEIVED, shown));  // nothing saved yet

    const auto log = rows.layout(IFaxFolder::TYPE_ARCHIVE_LOG, shown);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->ideal[0], 600);
    EXPECT_EQ(log->ideal[1], 0);
    EXPECT_EQ(log->minimum[0], 80);
    EXPECT_EQ(log->minimum[1], 0);
    // Sized again while the log shows: it keeps the whole height, the heights saved stay.
    const LedgerRowSizes collapsed{{700, 0}, {80, 0}};
    const auto again = rows.layout(IFaxFolder::TYPE_ARCHIVE_LOG, collapsed);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ideal[0], 700);
    EXPECT_EQ(again->ideal[1], 0);

    const auto back = rows.layout(IFaxFolder::TYPE_ARCHIVE_DONE, collapsed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ideal[0], 200);
    EXPECT_EQ(back->ideal[1], 400);
    EXPECT_EQ(back->minimum[1], 50);
    // Rows shown already stay as they are.
    EXPECT_FALSE(rows.layout(IFaxFolder::TYPE_ARCHIVE_OUTBOX, shown));
}

}  // namespace
