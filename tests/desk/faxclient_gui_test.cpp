// Opening stored faxes from the client's own fax list: the double click and the Open command
// show the pages in the editor and the inbox row turns read, the preview pane follows the
// selection, the scanning command opens an empty window, and a receive rule's print step
// prints through the page viewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QFont>
#include <QTest>
#include <QTreeView>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/faxerrorhelper.h"
#include "desk/frame/mainframe.h"
#include "desk/framework/windowlinks.h"
#include "desk/lists/faxrecord.h"
#include "desk/lists/filereportview.h"
#include "desk/lists/reportmodel.h"
#include "desk/viewer/fax/faxfiledocument.h"
#include "desk/viewer/fax/faxframes.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "ifaxoptionconfig.h"
#include "platform/resourcechain.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/desk/deskclient.h"
#include "tests/desk/faxstore.h"
#include "tests/desk/printcapture.h"
#include "tests/support/testfiles.h"

namespace {

using fax::test::Client;
using namespace faxstore;

class FaxClientOpening : public ::testing::Test {
protected:
    void SetUp() override {
        client.linkFaxViewer();
        ASSERT_TRUE(client.start());
        fax::test::options()->setPanes(false, false, true);
        inbox = FaxVaultHelper::getDefaultInboxFolder();
        for (int i = 1; i <= 2; ++i)
            names[i] = keepReceived("open000" + std::to_string(i),
                                    "2026.12.18 09:0" + std::to_string(i) + ":00", i + 1);
        client.frame()->resize(1200, 800);
        client.frame()->show();
        ASSERT_TRUE(client.document()->showFolder(inbox));
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                list = client.frame()->findChild<CFaxFileReportView*>();
                return list && list->getFolder() == inbox && !list->isFilling() &&
                       list->model()->recordCount() == 2;
            },
            10000));
    }
    // The display row of the record of that local name.
    QModelIndex rowOf(const std::string& name) {
        for (const QModelIndex& index : list->model()->displayRows())
            if (auto* row = dynamic_cast<CFaxFileRecord*>(list->model()->recordOf(index));
                row && row->getFile()->getLocalFileName() == name)
                return index;
        return {};
    }
    void select(const std::string& name) {
        list->tree()->selectionModel()->clearSelection();
        list->tree()->selectionModel()->select(
            rowOf(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    bool unread(const std::string& name) {
        const QModelIndex index = rowOf(name);
        return index.isValid() && index.data(Qt::FontRole).value<QFont>().bold();
    }
    std::vector<CFaxFileDocument*> editors() {
        std::vector<CFaxFileDocument*> found;
        for (CDocument* d : client.app().getFaxEditTemplate()->GetDocuments())
            found.push_back(dynamic_cast<CFaxFileDocument*>(d));
        return found;
    }
    std::size_t visibleEditFrames() {
        std::size_t n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CTIFFEditFrame*>(w) && w->isVisible())
                ++n;
        return n;
    }
    CFaxFileDocument* previewDocument() {
        const auto& docs = client.app().getPreviewTemplate()->GetDocuments();
        return docs.empty() ? nullptr : dynamic_cast<CFaxFileDocument*>(docs.front());
    }

    Client client{{}, Client::LocalStore};
    IFaxFolder* inbox = nullptr;
    std::string names[3];
    CFaxFileReportView* list = nullptr;
};

TEST_F(FaxClientOpening, DoubleClickAndOpenShowThePagesAndTheRowTurnsRead) {
    ASSERT_TRUE(unread(names[1]));
    ASSERT_TRUE(unread(names[2]));
    // A double click on the row of the fax of two pages.
    select(names[1]);
    // The preview has shown it, and the list is whole again.
    ASSERT_TRUE(fax::test::drainQueuedEvents());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isFilling(); }, 5000));
    QTreeView* tree = list->tree();
    const QRect cell = tree->visualRect(rowOf(names[1]));
    ASSERT_TRUE(cell.isValid());
    // The press of the double click's first click, then the second click as a double click.
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return editors().size() == 1u; }, 5000));
    CFaxFileDocument* first = editors().front();
    EXPECT_EQ(first->getPageSet()->getPageCount(), 2);
    EXPECT_EQ(first->saveData().fileName, names[1]);
    EXPECT_FALSE(first->saveAllowed);  // an inbox fax: no Save over it
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isFilling() && !unread(names[1]); }, 5000));
    EXPECT_TRUE(unread(names[2]));
    // The editor steps through this list.
    EXPECT_NE(first->findRecord(), nullptr);

    // Open (32829) on the other row.
    select(names[2]);
    client.frame()->updateCommandUI();
    ASSERT_TRUE(client.frame()->commandAction(fax::cmdid::OPEN)->isEnabled());
    client.frame()->executeCommand(fax::cmdid::OPEN);
    ASSERT_EQ(editors().size(), 2u);
    EXPECT_EQ(editors().back()->getPageSet()->getPageCount(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isFilling() && !unread(names[2]); }, 5000));
    EXPECT_EQ(visibleEditFrames(), 2u);

    // Nothing selected: the command is off, and run all the same (a double click while the
    // selection goes) the list says so and opens nothing.
    list->tree()->selectionModel()->clearSelection();
    client.frame()->updateCommandUI();
    EXPECT_FALSE(client.frame()->commandAction(fax::cmdid::OPEN)->isEnabled());
    {
        fax::test::ModalAnswerer answerer;
        ASSERT_TRUE(list->OnCmdMsg(fax::cmdid::OPEN, nullptr));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.messages.isEmpty(); }, 5000));
        EXPECT_EQ(answerer.messages.front().toStdString(),
                  fax::platform::loadString(fax::strid::SELECT_FILES_FIRST));
    }
    EXPECT_EQ(editors().size(), 2u);
}

TEST_F(FaxClientOpening, ThePreviewPaneFollowsTheSelection) {
    QDockWidget* pane = client.frame()->findChild<QDockWidget*>("pane2127");
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isVisible(); }, 5000));
    ASSERT_NE(qobject_cast<CTIFFPreviewFrame*>(pane->widget()), nullptr);
    CFaxFileDocument* preview = previewDocument();
    ASSERT_NE(preview, nullptr);
    select(names[2]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->getPageSet()->getPageCount() == 3; }, 5000));
    select(names[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->getPageSet()->getPageCount() == 2; }, 5000));
    // The preview is bound to no list: nothing to step to.
    EXPECT_EQ(preview->findRecord(), nullptr);
    list->tree()->selectionModel()->clearSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->getPageSet()->getPageCount() == 0; }, 5000));
}

TEST_F(FaxClientOpening, ScanningOpensAnEmptyWindow) {
    client.frame()->updateCommandUI();
    ASSERT_TRUE(client.frame()->commandAction(fax::cmdid::SCAN)->isEnabled());
    client.frame()->executeCommand(fax::cmdid::SCAN);
    const auto& docs = client.app().getFaxScanTemplate()->GetDocuments();
    ASSERT_EQ(docs.size(), 1u);
    auto* document = dynamic_cast<CFaxFileDocument*>(docs.front());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getPageSet()->getPageCount(), 0);
    CFrameWnd* frame = frameOf(document);
    ASSERT_NE(qobject_cast<CTIFFScanFrame*>(frame), nullptr);
    EXPECT_TRUE(frame->isVisible());
}

// A send draft opens in a new send sheet that loads the stored draft; it opens no page window.
TEST_F(FaxClientOpening, ASendDraftOpensInTheSendSheet) {
    struct Loaded {
        IFaxFile* record = nullptr;
        QString file;
    };
    class DraftSheet : public ISendSheet {
    public:
        explicit DraftSheet(std::vector<Loaded>& loaded) : m_loaded(loaded) {}
        QWidget* widget() override { return &m_widget; }
        void addAttachment(const QString&) override {}
        void addPageFile(const QString&) override {}
        void loadDraft(IFaxFile* record, const QString& file) override {
            m_loaded.push_back({record, file});
        }
        void setDraftRecord(IFaxFile* record) override { m_draft = record; }
        IFaxFile* draftRecord() const override { return m_draft; }

    private:
        std::vector<Loaded>& m_loaded;
        IFaxFile* m_draft = nullptr;
        QWidget m_widget;
    };
    // The server link begins a sheet only when it has a server.
    ASSERT_NE(fax::test::addUnreachableServer(), nullptr);
    std::vector<Loaded> loaded;
    const auto linked = faxWindowLinks().sendSheet;
    faxWindowLinks().sendSheet = [&loaded](std::unique_ptr<IFaxFile>&, IFaxFolder*, QWidget*,
                                           std::function<void()>) -> ISendSheet* {
        return new DraftSheet(loaded);
    };
    struct Relink {
        std::function<ISendSheet*(std::unique_ptr<IFaxFile>&, IFaxFolder*, QWidget*,
                                  std::function<void()>)>
            sheet;
        ~Relink() { faxWindowLinks().sendSheet = sheet; }
    } relink{linked};

    const std::filesystem::path draft = std::filesystem::current_path() / "letter.dox";
    fax::test::writeFile(draft, "draft text");
    ASSERT_TRUE(FaxVaultHelper::saveFromLocal(IFaxFolder::TYPE_LOCAL_DRAFT, "", "", draft.string()))
        << FaxErrorHelper::getErrorMessage();
    IFaxFolder* drafts = FaxVaultHelper::getDefaultDraftFolder();
    ASSERT_NE(drafts, nullptr);
    Listed listed(drafts);
    ASSERT_EQ(listed.files.size(), 1u);
    IFaxFile* record = listed.files.front().get();
    std::string local;
    ASSERT_TRUE(GetLocalFaxFile(record, local));
    ASSERT_TRUE(QString::fromStdString(local).endsWith(".dox", Qt::CaseInsensitive)) << local;

    client.document()->openFile(drafts, record, nullptr);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].record, record);
    EXPECT_EQ(fax::test::readFile(loaded[0].file.toStdString()), "draft text");
    ASSERT_NE(client.frame()->sendSheet(), nullptr);
    EXPECT_EQ(client.frame()->sendSheet()->draftRecord(), record);
    EXPECT_TRUE(editors().empty());
    // The sheet goes before the record it was handed.
    client.frame()->onSendSheetDone();
}

// A receive rule's print step, as the worker keeping a received fax tells the client: the fax
// is printed whole on the rule's queue, and no window stays.
class FaxClientRulePrinting : public FaxClientOpening {
protected:
    void SetUp() override {
        printer.setUp(dir, {"Reception"});
        if (!HasFatalFailure() && !IsSkipped())
            FaxClientOpening::SetUp();
    }
    void TearDown() override { printer.stop(); }

    fax::test::TestDirectory dir;
    fax::test::PrintCapture printer;
};

TEST_F(FaxClientRulePrinting, TheRulesQueueGetsEveryPage) {
    Listed listed(inbox);
    IFaxFile* record = listed.find(names[2]);
    ASSERT_NE(record, nullptr);
    // The worker may ask the UI thread meanwhile: the UI thread keeps running its events.
    std::atomic<bool> told{false};
    std::thread worker([&] {
        client.document()->onFileReady(record, "Reception");
        told = true;
    });
    const bool returned = QTest::qWaitFor([&] { return told.load(); }, 30000);
    worker.join();
    ASSERT_TRUE(returned);
    const auto printed = printer.jobs();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printer.pagesOf(printed[0]), 3);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return client.app().getFaxEditTemplate()->GetDocuments().empty(); }, 5000));
    EXPECT_EQ(visibleEditFrames(), 0u);
}

}  // namespace
