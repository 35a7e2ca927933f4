// The fax, folder and transfer-log lists on an offscreen display: column layouts kept per folder
// type across a restart, rows of the local store, the password gate, the context menu of a
// selection, the selection across a reload, and records dragged onto a folder of the tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/folderevents.h"
#include "common/internal/faxrecvfiledata.h"
#include "desk/app/orvexdeskapp.h"
#include "desk/app/orvexdeskdoc.h"
#include "desk/frame/faxlibui.h"
#include "desk/frame/finddialogbar.h"
#include "desk/frame/mainframe.h"
#include "desk/framework/uicallgate.h"
#include "desk/framework/viewhints.h"
#include "desk/framework/worktask.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "desk/lists/faxrecord.h"
#include "desk/lists/filereportview.h"
#include "desk/lists/folderreportview.h"
#include "desk/lists/localpasswordgate.h"
#include "desk/lists/logreportview.h"
#include "desk/lists/reportmodel.h"
#include "desk/trees/servertreeview.h"
#include "host/link/lockwait.h"
#include "host/link/serverinboxfolder.h"
#include "host/link/serverlogfolder.h"
#include "host/link/serversentfolder.h"
#include "iconfigfactory.h"
#include "ifaxfolder.h"
#include "ifaxshell.h"
#include "istoragefolderaccess.h"
#include "resources/commandids.h"
#include "tests/common/recordfakes.h"
#include "tests/desk/deskclient.h"
#include "tests/host/linkfixture.h"
#include "tests/peers/peerfixtures.h"
#include "tests/support/fakestorageproperty.h"
#include "tests/support/listingline.h"
#include "tests/support/testfiles.h"
#include "vault/faxvaulthelper.h"
#include "vault/localfilefolder.h"

namespace {

namespace fs = std::filesystem;

using fax::test::Client;

// A window holding one list, as the main window's right-hand pane would.
template <class View>
struct ListWindow {
    explicit ListWindow(CDocument* document) {
        view = new View(&window);
        if (document)
            view->attachDocument(document);
        window.resize(900, 500);
        view->resize(900, 500);
        // Beside the main window, so that each is found under its own points.
        window.move(1200, 0);
        window.show();
    }
    QWidget window;
    View* view;
};

// A directory of its own for one list's layout files: no test sees another's layout.
std::string freshDirectory() {
    static int made = 0;
    const fs::path dir = fs::current_path() / ("layouts-" + std::to_string(++made));
    fs::create_directories(dir);
    return dir.string();
}

bool waitFilled(CFaxFileReportView* view, int timeoutMs = 10000) {
    return QTest::qWaitFor([view] { return !view->isFilling(); }, timeoutMs);
}

// A fax list in a window of its own, with a layout directory of its own.
struct FileList : ListWindow<CFaxFileReportView> {
    FileList() : ListWindow(nullptr) { view->setLayoutDirectory(freshDirectory()); }
    // Shows the folder; false when the list is still filling after the time-out.
    bool show(IFaxFolder* folder, int timeoutMs = 10000) {
        view->setFolder(folder);
        return waitFilled(view, timeoutMs);
    }
};

// Keeps a received fax in the person's own inbox as the server link would.
void keepReceivedFax(const std::string& fileName, const std::string& time) {
    static ServerQueue serverInbox;
    FakeStorageProperty stored;
    stored.recordText = fax::test::listingLine(
        CFaxRecvFileData::getListFormat(),
        {{'f', fileName}, {'o', "alice"}, {'p', "1"}, {'s', "sender"}, {'t', time}});
    stored.identityText = "0\n001122334455\nfax.example\nalice\nFax\nalice";
    std::unique_ptr<IFaxFile> fax(FaxFileHelper::parseLocalJobLine(&serverInbox, nullptr, &stored));
    ASSERT_TRUE(fax);
    const std::string document = (fs::current_path() / (fileName + ".tif")).string();
    fax::test::writeFile(document, "II*\0page");
    IStorageFolderAccess* access = faxLibraryLinks().vaultGetLocalAccess();
    ASSERT_NE(access, nullptr);
    ASSERT_TRUE(access->keepServerRecord(fax.get(), document, IStorageFolderAccess::KEEP_BY_RULES))
        << FaxErrorHelper::getErrorMessage();
}

std::string xpath(const std::string& path, const std::string& expr) {
    const std::string out = (fs::current_path() / "xpath.out").string();
    const std::string cmd = "xmllint --xpath '" + expr + "' '" + path + "' > '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string value = fax::test::readFile(out);
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

int sectionOf(CFaxCustomReportView* view, const std::string& title) {
    const ReportLayout& layout = view->layout();
    for (std::size_t i = 0; i < layout.columns.size(); ++i)
        if (layout.columns[i].title == title)
            return static_cast<int>(i);
    return -1;
}

// What the delegate needs for the shown cells of a column.
int cellsWidth(CFaxCustomReportView* view, int section) {
    return static_cast<QAbstractItemView*>(view->tree())->sizeHintForColumn(section);
}

QStringList column(CFaxCustomReportView* view, int section) {
    QStringList texts;
    for (const QModelIndex& row : view->model()->displayRows())
        texts << row.siblingAtColumn(section).data().toString();
    return texts;
}

// Closes the next modal box or popup menu once it shows; what it said goes to `seen`. The
// application owns the timer: one whose popup never comes goes with it.
void closeNextPopup(QStringList* seen) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, seen] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    *seen << a->text();
            menu->close();
        } else if (QWidget* box = QApplication::activeModalWidget()) {
            if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                *seen << label->text();
            box->close();
        } else {
            return;
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

TEST(FaxListLayout, KeptPerFolderTypeAcrossSwitchesAndARestart) {
    std::string layoutFile;
    {
        Client client({}, Client::LocalStore);
        ASSERT_TRUE(client.start());
        layoutFile = GetConfigFactory()->getPersonDir() + "view4.xml";
        IFaxFolder* inbox = FaxVaultHelper::getDefaultInboxFolder();
        IFaxFolder* sent = FaxVaultHelper::getDefaultSentFolder();
        ASSERT_TRUE(inbox && sent);
        ListWindow<CFaxFileReportView> list(client.document());
        CFaxFileReportView* view = list.view;
        view->setFolder(inbox);
        ASSERT_TRUE(waitFilled(view));
        const int sender = sectionOf(view, "传真标识");
        ASSERT_GE(sender, 0);
        QHeaderView* header = view->tree()->header();
        header->resizeSection(sender, 321);

        // Leaving the type writes its file; coming back reads it.
        view->setFolder(sent);
        ASSERT_TRUE(waitFilled(view));
        EXPECT_EQ(header->count(), 20);
        EXPECT_EQ(xpath(layoutFile, "name(/*)"), "ReportControl");
        EXPECT_EQ(xpath(layoutFile, "string(//Column[ItemIndex=2]/Width)"), "321");
        view->setFolder(inbox);
        ASSERT_TRUE(waitFilled(view));
        EXPECT_EQ(header->sectionSize(sender), 321);

        // Reselecting the same folder keeps the columns in memory: the file is not read.
        header->resizeSection(sender, 222);
        fax::test::writeFile(layoutFile, "<ReportControl><Columns/></ReportControl>");
        view->setFolder(inbox);
        ASSERT_TRUE(waitFilled(view));
        EXPECT_EQ(header->sectionSize(sender), 222);
        // The header's own menu hides a column and sorts.
        view->runHeaderCommand(sectionOf(view, "文件名"), fax::cmdid::REMOVE_COLUMN);
        EXPECT_TRUE(header->isSectionHidden(sectionOf(view, "文件名")));
    }  // the view goes with its window and saves the layout
    EXPECT_EQ(xpath(layoutFile, "string(//Column[ItemIndex=2]/Width)"), "222");
    EXPECT_EQ(xpath(layoutFile, "string(//Column[ItemIndex=5]/Visible)"), "0");

    Client again({}, Client::LocalStore);
    ASSERT_TRUE(again.start());
    ListWindow<CFaxFileReportView> list(again.document());
    list.view->setFolder(FaxVaultHelper::getDefaultInboxFolder());
    ASSERT_TRUE(waitFilled(list.view));
    EXPECT_EQ(list.view->tree()->header()->sectionSize(sectionOf(list.view, "传真标识")), 222);
    EXPECT_TRUE(list.view->tree()->header()->isSectionHidden(sectionOf(list.view, "文件名")));
}

TEST(FaxListRows, LocalFaxesShowUnreadAndBoldBehindThePassword) {
    Client client({}, Client::LocalStore);
    ASSERT_TRUE(client.start());
    keepReceivedFax("fax000001", "2026.12.17 09:00:00");
    keepReceivedFax("fax000002", "2026.12.17 10:00:00");
    IFaxFolder* inbox = FaxVaultHelper::getDefaultInboxFolder();
    ListWindow<CFaxFileReportView> list(client.document());
    CFaxFileReportView* view = list.view;
    view->setFolder(inbox);
    ASSERT_TRUE(waitFilled(view));
    ASSERT_EQ(view->model()->recordCount(), 2);
    // Newest first by the time received; unread rows are bold with the unread icon.
    const int file = sectionOf(view, "文件名");
    EXPECT_EQ(column(view, file), (QStringList{"fax000002", "fax000001"}));
    const QModelIndex first = view->model()->displayRows().front();
    EXPECT_TRUE(first.data(Qt::FontRole).value<QFont>().bold());
    auto* row = dynamic_cast<CFaxFileRecord*>(view->model()->recordOf(first));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->statusIcon()->getIcon(), ICON_LOCAL_RECEIVED + 1);

    // With a password set, a wrong answer shows the message and an empty list.
    LocalPasswordLinks& links = localPasswordLinks();
    links.getLocalPassword = [] { return std::string("secret"); };
    links.askLocalPassword = [] { return std::string("guess"); };
    QStringList seen;
    closeNextPopup(&seen);
    view->setFolder(inbox);
    ASSERT_TRUE(waitFilled(view));
    EXPECT_EQ(seen, QStringList{"密码输入错误"});
    EXPECT_EQ(view->model()->recordCount(), 0);
    links.askLocalPassword = [] { return std::string(" secret "); };
    view->setFolder(inbox);
    ASSERT_TRUE(waitFilled(view));
    EXPECT_EQ(view->model()->recordCount(), 2);
    localPasswordLinks() = {};
}

// A local inbox whose listing the test sets: received faxes by name, unread or read.
class ListedInbox : public FakeFolder {
public:
    ListedInbox() : FakeFolder(TYPE_LOCAL_INBOX, "inbox") {}
    struct Fax {
        std::string name;
        bool unread;
    };
    std::vector<Fax> faxes;
    int handleFolder(unsigned action, int, const std::string&, void* data) override {
        if (action != ACTION_LIST_FILES)
            return 0;
        auto* out = static_cast<std::vector<IFaxFile*>*>(data);
        for (const Fax& f : faxes) {
            FakeStorageProperty stored;
            stored.storedName = f.name;
            stored.unread = f.unread;
            stored.recordText = fax::test::listingLine(CFaxRecvFileData::getListFormat(),
                                                       {{'f', f.name}, {'t', "2026.1.1 1:00:00"}});
            if (IFaxFile* record = FaxFileHelper::parseLocalJobLine(this, nullptr, &stored))
                out->push_back(record);
        }
        return 1;
    }
};

QModelIndex rowNamed(CFaxFileReportView* view, const std::string& localName) {
    for (const QModelIndex& index : view->model()->displayRows())
        if (auto* row = dynamic_cast<CFaxFileRecord*>(view->model()->recordOf(index)))
            if (row->getFile()->getLocalFileName() == localName)
                return index;
    return {};
}

std::vector<std::string> selectedNames(CFaxFileReportView* view) {
    std::vector<std::string> names;
    for (IFaxFile* record : view->selectedRecords())
        names.push_back(record->getLocalFileName());
    return names;
}

// The designed widths were made for a smaller font: a date column cut its time short. Each date
// column is as wide as a date at the running font, bold as unread rows are, unless the user's
// layout file says otherwise.
TEST(FaxListLayout, DateColumnsFitADateAtTheRunningFont) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int dateWidth =
        QFontMetrics(bold).horizontalAdvance(QStringLiteral("2024.05.06 10:08:09"));
    struct Row {
        const char* name;
        IFaxFolder::ENUM_TYPE type;
        std::vector<std::string> dateTitles;
    };
    const Row rows[] = {
        {"inbox", IFaxFolder::TYPE_LOCAL_INBOX, {"接收时间"}},
        {"sent", IFaxFolder::TYPE_LOCAL_SENT, {"发送时间", "超时设置"}},
        {"flow", IFaxFolder::TYPE_LOCAL_FLOW, {"发送时间"}},
        {"archive", IFaxFolder::TYPE_LOCAL_ARCHIVE, {"创建时间"}},
        {"draft", IFaxFolder::TYPE_LOCAL_DRAFT, {"创建时间"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeFolder folder(row.type, row.name);
        ListWindow<CFaxFileReportView> list(nullptr);
        list.view->setLayoutDirectory(freshDirectory());
        list.view->setFolder(&folder);
        ASSERT_TRUE(waitFilled(list.view));
        for (const std::string& title : row.dateTitles) {
            SCOPED_TRACE(title);
            const int section = sectionOf(list.view, title);
            ASSERT_GE(section, 0);
            // Hidden columns too: they show at that width once shown.
            EXPECT_GE(list.view->layout().columns[static_cast<std::size_t>(section)].width,
                      dateWidth);
        }
    }

    // Unread rows of an inbox: what the delegate needs for the cells fits in the column.
    ListedInbox inbox;
    inbox.faxes = {{"a", true}, {"b", false}};
    const std::string layouts = freshDirectory();
    {
        ListWindow<CFaxFileReportView> list(nullptr);
        list.view->setLayoutDirectory(layouts);
        list.view->setFolder(&inbox);
        ASSERT_TRUE(waitFilled(list.view));
        const int received = sectionOf(list.view, "接收时间");
        ASSERT_GE(received, 0);
        EXPECT_LE(cellsWidth(list.view, received),
                  list.view->tree()->header()->sectionSize(received));
        list.view->tree()->header()->resizeSection(received, 90);
        list.view->setFolder(nullptr);  // saves the layout
    }
    // The user's narrower width comes back from the layout file.
    ListWindow<CFaxFileReportView> again(nullptr);
    again.view->setLayoutDirectory(layouts);
    again.view->setFolder(&inbox);
    ASSERT_TRUE(waitFilled(again.view));
    EXPECT_EQ(again.view->tree()->header()->sectionSize(sectionOf(again.view, "接收时间")), 90);
}

TEST(FaxListSelection, TheMenuIsWhatAllSelectedAllowAndTheSelectionSurvivesAReload) {
    ListedInbox inbox;
    // The record the password is kept in is never listed.
    inbox.faxes = {{"a", true}, {"pwd", false}, {"b", false}, {"c", true}};
    FileList list;
    CFaxFileReportView* view = list.view;
    ASSERT_TRUE(list.show(&inbox));
    ASSERT_EQ(view->model()->recordCount(), 3);

    // A right click on an unselected row selects it alone and offers what it allows.
    QTreeView* tree = view->tree();
    tree->selectionModel()->select(rowNamed(view, "b"),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QStringList unreadMenu;
    closeNextPopup(&unreadMenu);
    view->rightClickAt(tree->visualRect(rowNamed(view, "a")).center());
    EXPECT_EQ(selectedNames(view), std::vector<std::string>{"a"});
    EXPECT_TRUE(unreadMenu.contains("标记为已读")) << unreadMenu.join('|').toStdString();
    EXPECT_FALSE(unreadMenu.contains("标记为未读"));

    // An unread and a read fax share neither mark command.
    tree->selectionModel()->select(rowNamed(view, "b"),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    std::unique_ptr<QMenu> both(view->buildContextMenu(nullptr));
    ASSERT_TRUE(both);
    QStringList texts;
    for (QAction* a : both->actions()) {
        texts << a->text();
        // Opening belongs to the main document, which has no such operation yet.
        if (a->text() == "打开") {
            EXPECT_FALSE(a->isEnabled());
        }
        if (a->text() == "另存为") {
            EXPECT_TRUE(a->isEnabled());
        }
    }
    EXPECT_TRUE(texts.contains("打开"));
    EXPECT_FALSE(texts.contains("标记为已读"));
    EXPECT_FALSE(texts.contains("标记为未读"));
    // Move and copy are offered only once something can ask for the target folder.
    for (unsigned id : {fax::cmdid::MOVE, fax::cmdid::COPY}) {
        CCmdUI alone(id);
        ASSERT_TRUE(view->OnCmdMsg(id, &alone));
        EXPECT_FALSE(alone.m_enabled) << id;
        CFaxFileReportView::folderChooser() = [](int) -> IFaxFolder* { return nullptr; };
        CCmdUI chosen(id);
        view->OnCmdMsg(id, &chosen);
        EXPECT_TRUE(chosen.m_enabled) << id;
        CFaxFileReportView::folderChooser() = nullptr;
    }

    // A reload in another order keeps "a" and "b" selected; a fax that went is simply gone.
    inbox.faxes = {{"c", true}, {"b", false}, {"d", true}};
    view->OnUpdate(nullptr, HINT_RELOAD_LIST, static_cast<IFaxFolder*>(&inbox));
    ASSERT_TRUE(waitFilled(view));
    EXPECT_EQ(selectedNames(view), std::vector<std::string>{"b"});
    // Coming from a folder of another type keeps no selection.
    FakeFolder sent{IFaxFolder::TYPE_SERVER_SENT, "sent"};
    sent.result = 0;
    view->setFolder(&sent);
    ASSERT_TRUE(waitFilled(view));
    view->setFolder(&inbox);
    ASSERT_TRUE(waitFilled(view));
    EXPECT_TRUE(selectedNames(view).empty());
}

TEST(FaxListRows, AFolderOfManyRecordsFillsInBatches) {
    ListedInbox inbox;
    const std::size_t count = 2 * CFaxFileReportView::kBatch + 10;
    for (std::size_t i = 0; i < count; ++i)
        inbox.faxes.push_back({"f" + std::to_string(i), i % 2 == 0});
    FileList list;
    int batches = 0;
    QObject::connect(list.view->model(), &QAbstractItemModel::rowsInserted,
                     [&batches] { ++batches; });
    list.view->setFolder(&inbox);
    EXPECT_TRUE(list.view->isFilling()) << "the window gets its turn between batches";
    ASSERT_TRUE(waitFilled(list.view));
    EXPECT_EQ(list.view->model()->recordCount(), static_cast<int>(count));
    EXPECT_EQ(batches, 3);
}

TEST(FaxListRows, UnbindingOrRebindingStopsAFillUnderWay) {
    ListedInbox big;
    for (std::size_t i = 0; i < 2 * CFaxFileReportView::kBatch + 10; ++i)
        big.faxes.push_back({"f" + std::to_string(i), false});
    ListedInbox small;
    small.faxes = {{"x", true}};
    for (bool rebind : {false, true}) {
        SCOPED_TRACE(rebind ? "rebound" : "unbound");
        FileList list;
        CFaxFileReportView* view = list.view;
        view->setFolder(&big);
        ASSERT_TRUE(view->isFilling());
        view->setFolder(rebind ? static_cast<IFaxFolder*>(&small) : nullptr);
        ASSERT_TRUE(waitFilled(view));
        // Batches of the first folder still queued would run now.
        ASSERT_TRUE(fax::test::drainQueuedEvents());
        EXPECT_EQ(view->model()->recordCount(), rebind ? 1 : 0);
        EXPECT_EQ(view->model()->rowCount(), rebind ? 1 : 0);
        if (!rebind) {
            EXPECT_EQ(view->getFolder(), nullptr);
            EXPECT_EQ(view->model()->columnCount(), 0);
        }
    }
}

TEST(FaxListSelection, EveryRowOfALargeFolderSelectedKeepsTheCommandsAnswering) {
    ListedInbox inbox;
    const std::size_t count = 50000;
    for (std::size_t i = 0; i < count; ++i)
        inbox.faxes.push_back({"f" + std::to_string(i), i % 2 == 0});
    FileList list;
    CFaxFileReportView* view = list.view;
    ASSERT_TRUE(list.show(&inbox, 120000));
    ASSERT_EQ(view->model()->recordCount(), static_cast<int>(count));

    view->tree()->selectAll();
    // What a menu asks before it shows: every record command's state, twice over.
    for (int round = 0; round < 2; ++round)
        for (unsigned id = fax::cmdid::PAGE_ROTATE_LEFT; id <= fax::cmdid::SHOW_COLUMN; ++id) {
            CCmdUI ui(id);
            view->OnCmdMsg(id, &ui);
        }
    CCmdUI markRead(fax::cmdid::MARK_READ);
    ASSERT_TRUE(view->OnCmdMsg(fax::cmdid::MARK_READ, &markRead));
    EXPECT_FALSE(markRead.m_enabled) << "read and unread faxes share no mark command";
    const std::vector<IFaxFile*> selected = view->selectedRecords();
    ASSERT_EQ(selected.size(), count);
    const std::vector<QModelIndex> shown = view->model()->displayRows();
    EXPECT_EQ(selected.front(),
              dynamic_cast<CFaxFileRecord*>(view->model()->recordOf(shown.front()))->getFile());
    EXPECT_EQ(selected.back(),
              dynamic_cast<CFaxFileRecord*>(view->model()->recordOf(shown.back()))->getFile());
}

TEST(FaxListFind, TheFindBarFiltersTheRowsOfTheListInTheMainWindow) {
    Client client({}, Client::LocalStore);
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    ASSERT_TRUE(frame->findBar() && frame->findEdit() && frame->fieldChooser());
    ListedInbox inbox;
    inbox.faxes = {{"alpha", true}, {"beta", false}, {"Graph", true}};
    std::unique_ptr<CFaxFileReportView> view(new CFaxFileReportView(frame));
    frame->show();
    view->resize(600, 300);
    view->show();
    view->setLayoutDirectory(freshDirectory());
    view->setFolder(&inbox);
    ASSERT_TRUE(waitFilled(view.get()));
    const int file = sectionOf(view.get(), "文件名");

    CCmdUI find(fax::cmdid::FIND);
    ASSERT_TRUE(view->OnCmdMsg(fax::cmdid::FIND, &find));
    EXPECT_TRUE(find.m_enabled);
    view->OnCmdMsg(fax::cmdid::FIND, nullptr);
    EXPECT_FALSE(frame->findBar()->isHidden());
    // Typed text keeps the rows holding it in a shown column, in any case.
    QTest::keyClicks(frame->findEdit(), "PH");
    EXPECT_EQ(column(view.get(), file), (QStringList{"alpha", "Graph"}));
    view->tree()->selectAll();
    EXPECT_EQ(selectedNames(view.get()), (std::vector<std::string>{"alpha", "Graph"}));
    // A reload keeps the filter.
    view->OnUpdate(nullptr, HINT_RELOAD_LIST, static_cast<IFaxFolder*>(&inbox));
    ASSERT_TRUE(waitFilled(view.get()));
    EXPECT_EQ(column(view.get(), file), (QStringList{"alpha", "Graph"}));
    // The bar's own button hides it and empties its text: every row is back.
    view->OnCmdMsg(fax::cmdid::CLOSE_FIND_BAR, nullptr);
    EXPECT_TRUE(frame->findBar()->isHidden());
    EXPECT_TRUE(frame->findEdit()->text().isEmpty());
    EXPECT_EQ(view->model()->rowCount(), 3);

    // The header's field chooser item shows and hides the main window's chooser, which lists
    // the hidden columns; one dropped on the header is shown where it lands.
    view->runHeaderCommand(file, fax::cmdid::FIELD_CHOOSER);
    EXPECT_FALSE(frame->fieldChooser()->isHidden());
    QListWidget* chooser = frame->fieldChooserList();
    ASSERT_NE(chooser, nullptr);
    QList<QListWidgetItem*> size = chooser->findItems("文件大小", Qt::MatchExactly);
    ASSERT_EQ(size.size(), 1);
    std::unique_ptr<QMimeData> dragged(
        chooser->model()->mimeData({chooser->indexFromItem(size.front())}));
    QHeaderView* header = view->tree()->header();
    const int sizeSection = sectionOf(view.get(), "文件大小");
    ASSERT_TRUE(header->isSectionHidden(sizeSection));
    const QPoint onFirst(header->sectionViewportPosition(header->logicalIndex(0)) + 2, 5);
    QDragEnterEvent enter(onFirst, Qt::CopyAction, dragged.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(header->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(onFirst, Qt::CopyAction, dragged.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(header->viewport(), &drop);
    EXPECT_FALSE(header->isSectionHidden(sizeSection));
    EXPECT_EQ(header->visualIndex(sizeSection), 0);
    EXPECT_TRUE(chooser->findItems("文件大小", Qt::MatchExactly).isEmpty());
    view->runHeaderCommand(file, fax::cmdid::FIELD_CHOOSER);
    EXPECT_TRUE(frame->fieldChooser()->isHidden());

    // A list outside the main window offers neither find nor select all.
    ListWindow<CFaxFileReportView> other(nullptr);
    other.view->setLayoutDirectory(freshDirectory());
    other.view->setFolder(&inbox);
    ASSERT_TRUE(waitFilled(other.view));
    for (unsigned id : {fax::cmdid::SELECT_ALL, fax::cmdid::FIND}) {
        CCmdUI ui(id);
        ASSERT_TRUE(other.view->OnCmdMsg(id, &ui));
        EXPECT_FALSE(ui.m_enabled) << id;
    }
}

TEST(FaxListCommands, DeletingAsksWhereItCannotBeUndone) {
    struct ServerInbox : ListedInbox {
        int isCatgory(ENUM_CATGORY category) override {
            return category == CATGORY_SERVER || category == CATGORY_FILES;
        }
    };
    ListedInbox local;
    ServerInbox server;
    const struct {
        const char* name;
        ListedInbox* folder;
        unsigned command;
        const char* question;  // null: none
        bool enabled;          // a server's fax without a logged-in account allows no delete
    } rows[] = {
        {"local delete", &local, fax::cmdid::DELETE, nullptr, true},
        {"local permanent delete", &local, fax::cmdid::DELETE_PERMANENT,
         "确实要彻底删除这些传真吗?", true},
        {"server delete", &server, fax::cmdid::DELETE,
         "服务器上的文件删除后将无法恢复\n请确认是否删除选择传真文件?", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        r.folder->faxes = {{"a", false}};
        r.folder->actions.clear();
        FileList list;
        ASSERT_TRUE(list.show(r.folder));
        // Nothing selected: the user is told to select first.
        QStringList seen;
        closeNextPopup(&seen);
        list.view->OnCmdMsg(r.command, nullptr);
        EXPECT_EQ(seen, QStringList{"请选择列表中的文件再进行操作"});
        EXPECT_TRUE(r.folder->actions.empty());

        list.view->tree()->selectAll();
        CCmdUI ui(r.command);
        list.view->OnCmdMsg(r.command, &ui);
        EXPECT_EQ(ui.m_enabled, r.enabled);
        seen.clear();
        if (r.question)
            closeNextPopup(&seen);  // declined
        list.view->OnCmdMsg(r.command, nullptr);
        if (r.question) {
            EXPECT_EQ(seen, QStringList{QString::fromUtf8(r.question)});
            EXPECT_TRUE(r.folder->actions.empty()) << "a refused question changes nothing";
        } else {
            EXPECT_EQ(r.folder->actions, std::vector<unsigned>{IFaxFolder::FILE_DELETE});
        }
    }
}

// A worker holding a server connection's lock raises a content change of the listed folder
// while the list runs a file action that waits for that lock: the list is refilled after the
// action, never inside its wait, so the records the action works on stay alive.
TEST(FaxListCommands, AWorkersFolderEventWaitsForTheFileActionWaitingForItsConnection) {
    Client client({}, Client::LocalStore);
    ASSERT_TRUE(client.start());
    COrvexDeskDoc* doc = client.document();
    ASSERT_NE(doc, nullptr);
    struct ServerFolder : ListedInbox {
        using ListedInbox::handleFiles;
        fax::host::CServerMutex connection;
        std::atomic<int> listings{0};
        int listingsBefore = -1, listingsInAction = -1;
        std::promise<void> waiting;
        int handleFolder(unsigned action, int subCode, const std::string& text,
                         void* data) override {
            if (action == ACTION_LIST_FILES)
                ++listings;
            return ListedInbox::handleFolder(action, subCode, text, data);
        }
        // As a server folder does: the action logs on, and so takes the connection's lock.
        int handleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                        const std::string& text, void* data) override {
            listingsBefore = listings;
            waiting.set_value();
            std::lock_guard hold(connection);
            listingsInAction = listings;
            return ListedInbox::handleFiles(files, action, subCode, text, data);
        }
    } folder;
    folder.faxes = {{"a", false}, {"b", false}};
    ListWindow<CFaxFileReportView> list(doc);
    list.view->setLayoutDirectory(freshDirectory());
    list.view->setFolder(&folder);
    ASSERT_TRUE(waitFilled(list.view));
    list.view->tree()->selectAll();

    std::promise<void> holding;
    std::atomic<bool> raised{false};
    std::thread worker([&] {
        {
            std::lock_guard hold(folder.connection);
            holding.set_value();
            fax::folderevents::post([&] {
                doc->onFolderEvent(IFaxShell::IFaxStatusListener::EVENT_CONTENT_CHANGED, &folder);
            });
            folder.waiting.get_future().wait();
            // The window's thread runs no loop between the action and its wait for the lock:
            // once it has answered this call, it is in that wait.
            doc->shell()->gate().call<int>([] { return 1; }, 0);
        }
        raised = true;
    });
    holding.get_future().wait();
    list.view->OnCmdMsg(fax::cmdid::DELETE, nullptr);
    const bool ended = QTest::qWaitFor([&] { return raised.load(); }, 20000);
    if (!ended)
        doc->shell()->close();
    worker.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(folder.actions, std::vector<unsigned>{IFaxFolder::FILE_DELETE});
    EXPECT_EQ(folder.listingsInAction, folder.listingsBefore)
        << "the list was refilled while the action waited for the connection";
}

TEST(FaxListNavigator, StepsThroughTheListAndRebuildsARowOnceRead) {
    ListedInbox inbox;
    inbox.faxes = {{"a", true}, {"b", false}, {"c", true}};
    struct Doc : INavigatorDoc {
        int folders = 0;
        int cleared = 0;
        void clearFolder() override { ++cleared; }
        void setFolder(IFaxFolder*) override { ++folders; }
    } doc;
    auto* view = new CFaxFileReportView;
    view->setLayoutDirectory(freshDirectory());
    view->addNavigatorDoc(&doc);
    view->addNavigatorDoc(&doc);
    view->setFolder(&inbox);
    ASSERT_TRUE(waitFilled(view));
    EXPECT_EQ(doc.folders, 1);

    const std::string path = inbox.getFullPath();
    auto name = [](IFaxFile* f) { return f ? f->getLocalFileName() : std::string("none"); };
    IFaxFile* found = nullptr;
    view->findFile(path, "b", &found);
    EXPECT_EQ(name(found), "b");
    IFaxFile* step = nullptr;
    view->stepFile(true, true, path, "b", &step);
    EXPECT_EQ(name(step), "c");
    step = nullptr;
    view->stepFile(false, false, path, "b", &step);
    EXPECT_EQ(name(step), "a");
    step = nullptr;
    view->stepFile(true, true, path, "c", &step);  // the last unread: nothing further
    view->stepFile(true, false, "\\other", "a", &step);
    EXPECT_EQ(step, nullptr);

    // Once a opens (and so is read), its row is rebuilt in place: no longer bold.
    auto* row = dynamic_cast<CFaxFileRecord*>(view->model()->recordOf(rowNamed(view, "a")));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->emphasis(), 1);
    FaxFileHelper::deleteStatus(row->getFile(), 1);
    LOCAL_READ_DATA read;
    read.folder = &inbox;
    read.name = "a";
    view->OnUpdate(nullptr, HINT_LOCAL_READ, static_cast<CObject*>(&read));
    EXPECT_EQ(row->emphasis(), 0);
    EXPECT_EQ(row->statusIcon()->getIcon(), ICON_LOCAL_RECEIVED);

    delete view;
    EXPECT_EQ(doc.cleared, 1);
}

TEST(FaxListNavigator, NextUnreadStartsAfterTheFocusedRowOrInsideTheFocusedGroup) {
    ListedInbox inbox;
    inbox.faxes = {{"a", false}, {"b", true}, {"c", false}, {"d", true}};
    FileList list;
    CFaxFileReportView* view = list.view;
    ASSERT_TRUE(list.show(&inbox));
    const int file = sectionOf(view, "文件名");
    view->runHeaderCommand(file, fax::cmdid::SORT_ASCENDING);
    view->runHeaderCommand(file, fax::cmdid::GROUP_BY);  // one group per fax: a, b, c, d
    QTreeView* tree = view->tree();
    auto focusedName = [view, tree] {
        auto* row = dynamic_cast<CFaxFileRecord*>(view->model()->recordOf(tree->currentIndex()));
        return row ? row->getFile()->getLocalFileName() : std::string("none");
    };
    auto focus = [tree](const QModelIndex& index) {
        tree->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    const struct {
        const char* name;
        QModelIndex from;
        const char* next;
    } rows[] = {
        {"from a read fax", rowNamed(view, "a"), "b"},
        {"from the group row of c", view->model()->index(2, 0), "d"},
        {"from an unread fax", rowNamed(view, "b"), "d"},
        {"from the last unread: the focus stays", rowNamed(view, "d"), "d"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        focus(r.from);
        CCmdUI ui(fax::cmdid::NEXT_UNREAD_FAX);
        ASSERT_TRUE(view->OnCmdMsg(fax::cmdid::NEXT_UNREAD_FAX, &ui));
        EXPECT_TRUE(ui.m_enabled);
        view->OnCmdMsg(fax::cmdid::NEXT_UNREAD_FAX, nullptr);
        EXPECT_EQ(focusedName(), r.next);
    }
}

// A server queue whose listing waits until the test lets it go, as a slow link would, or until
// the listing is stopped.
class SlowServerQueue : public ListedInbox {
public:
    void release() {
        std::lock_guard guard(m_lock);
        m_released = true;
        m_wake.notify_all();
    }
    int handleFolder(unsigned action, int sub, const std::string& text, void* data) override {
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, CWorkTask::currentStop(), [this] { return m_released; });
        }
        return ListedInbox::handleFolder(action, sub, text, data);
    }
    int isCatgory(ENUM_CATGORY category) override {
        return category == CATGORY_SERVER || category == CATGORY_FILES;
    }

private:
    std::mutex m_lock;
    std::condition_variable_any m_wake;
    bool m_released = false;
};

TEST(FaxListRows, AServerListingNeverHoldsTheWindow) {
    SlowServerQueue queue;
    queue.faxes = {{"s1", false}, {"s2", false}};
    FileList list;
    list.view->setFolder(&queue);  // returns while the server has not answered
    EXPECT_TRUE(list.view->isFilling());
    bool ticked = false;
    QTimer::singleShot(0, [&ticked] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&ticked] { return ticked; }, 5000)) << "the window answers";
    EXPECT_EQ(list.view->model()->recordCount(), 0);
    queue.release();
    ASSERT_TRUE(waitFilled(list.view));
    EXPECT_EQ(list.view->model()->recordCount(), 2);

    // A view that goes while its listing still runs stops it and waits for it.
    SlowServerQueue stuck;
    stuck.faxes = {{"s3", false}};
    auto* gone = new CFaxFileReportView;
    gone->setLayoutDirectory(freshDirectory());
    gone->setFolder(&stuck);
    delete gone;
}

// A server folder whose listing or log read first asks the UI thread something through the
// call gate, as one that must log on does.
struct UiQuestion {
    CUiCallGate gate{[] { return QThread::currentThread() == qApp->thread(); },
                     [](std::function<void()> fn) {
                         QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
                     }};
    std::promise<void> asked;
    std::atomic<int> answer{0};
    std::atomic<int> answered{0};
    void ask() {
        asked.set_value();
        answer = gate.call<int>(
            [this] {
                ++answered;
                return IDOK;
            },
            IDCANCEL);
    }
};

class AskingServerQueue : public ListedInbox {
public:
    UiQuestion question;
    int handleFolder(unsigned action, int sub, const std::string& text, void* data) override {
        question.ask();
        return ListedInbox::handleFolder(action, sub, text, data);
    }
    int isCatgory(ENUM_CATGORY category) override {
        return category == CATGORY_SERVER || category == CATGORY_FILES;
    }
};

class AskingLog : public FakeFolder {
public:
    AskingLog() : FakeFolder(TYPE_SERVER_LOG, "log") {}
    UiQuestion question;
    int handleFolder(unsigned, int, const std::string&, void*) override {
        question.ask();
        return 1;
    }
};

// A list that goes while its worker waits on the window neither waits for the window nor lets
// the question show later: the worker gets its cancel answer.
TEST(ListWorkers, AListThatGoesWhileItsWorkerAsksTheWindowEndsTheQuestion) {
    AskingServerQueue queue;
    AskingLog log;
    const struct {
        const char* name;
        std::function<CView*()> show;
        UiQuestion& question;
    } cases[] = {
        {"fax list",
         [&queue] {
             auto* view = new CFaxFileReportView;
             view->setLayoutDirectory(freshDirectory());
             view->setFolder(&queue);
             return view;
         },
         queue.question},
        {"transfer log",
         [&log] {
             auto* view = new CFaxLogReportView;
             view->setLayoutDirectory(freshDirectory());
             view->OnUpdate(nullptr, HINT_SELECTION, static_cast<IFaxFolder*>(&log));
             return view;
         },
         log.question},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CView* view = c.show();
        ASSERT_EQ(c.question.asked.get_future().wait_for(std::chrono::seconds(30)),
                  std::future_status::ready);
        // Should the view wait for the window, the gate is closed after a generous bound: the
        // case then fails instead of hanging.
        std::promise<void> gone;
        std::thread watchdog([&c, ended = gone.get_future()] {
            if (ended.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
                c.question.gate.close();
        });
        delete view;
        gone.set_value();
        watchdog.join();
        EXPECT_EQ(c.question.answer, IDCANCEL);
        QCoreApplication::processEvents();
        EXPECT_EQ(c.question.answered, 0) << "the question of a list gone was shown";
        EXPECT_FALSE(c.question.gate.isClosed()) << "the view waited for the window";
        c.question.gate.close();
    }
}

// Lists of a real server link whose appliance stops answering: the window's thread never waits
// for the server when a list goes, or moves to another folder and then goes, while its listing
// waits on the network.
class SilentServerLists : public faxtest::ApplianceTest {};

bool sawCommand(const faxtest::ScriptedAppliance& appliance, const std::string& start) {
    const std::vector<std::string> seen = appliance.commands();
    return std::any_of(seen.begin(), seen.end(),
                       [&](const std::string& c) { return c.rfind(start, 0) == 0; });
}

TEST_F(SilentServerLists, AListThatGoesWhileItsListingWaitsReturnsAtOnce) {
    struct Folders {
        CServerInboxFolder* inbox;
        CServerSentFolder* sent;
        CServerLogFolder* log;
    };
    const struct {
        const char* name;
        const char* scenario;  // beside the account
        // Shows the list and lets it wait where the case wants it; the view, or null.
        std::function<CView*(const Folders&, const faxtest::ScriptedAppliance&)> show;
        const char* gone;  // the appliance's event once the client went away
    } cases[] = {
        {"fax list of a server that never greets", R"("greeting_action": "silent")",
         [](const Folders& f, const faxtest::ScriptedAppliance& a) -> CView* {
             auto* view = new CFaxFileReportView;
             view->setLayoutDirectory(freshDirectory());
             view->setFolder(f.inbox);
             return QTest::qWaitFor([&a] { return a.connectionCount() >= 2; }, 10000) ? view
                                                                                      : nullptr;
         },
         "eof"},
        {"fax list moved to another folder of a server that never lists",
         R"("rules": [{"regex": "LIST .*", "action": "silent"}])",
         [](const Folders& f, const faxtest::ScriptedAppliance& a) -> CView* {
             auto* view = new CFaxFileReportView;
             view->setLayoutDirectory(freshDirectory());
             view->setFolder(f.inbox);
             if (!QTest::qWaitFor([&a] { return sawCommand(a, "LIST"); }, 10000))
                 return nullptr;
             // The sent folder's listing waits for the connection the first one holds.
             view->setFolder(f.sent);
             return view;
         },
         "eof"},
        {"transfer log of a server whose log trickles",
         R"("hostile": [{"regex": "RETR .*", "mode": "listing", "line": "x", "interval": 0.05}])",
         [](const Folders& f, const faxtest::ScriptedAppliance& a) -> CView* {
             // The log is downloaded there.
             fs::create_directories(CFaxAppUtils::getLocalTempDir());
             auto* view = new CFaxLogReportView;
             view->setLayoutDirectory(freshDirectory());
             view->OnUpdate(nullptr, HINT_SELECTION, static_cast<IFaxFolder*>(f.log));
             return QTest::qWaitFor([&a] { return sawCommand(a, "RETR"); }, 10000) ? view : nullptr;
         },
         "hostile closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!startAppliance("{" + std::string(faxtest::kClerkAccount) + ", " + c.scenario + "}"))
            return;
        fax::test::LinkSession link(appliance_.port(), "clerk", "pw");
        CServerInboxFolder inbox(nullptr, &link.connection);
        CServerSentFolder sent(nullptr, &link.connection);
        CServerLogFolder log(nullptr, &link.connection);
        CView* view = c.show({&inbox, &sent, &log}, appliance_);
        ASSERT_NE(view, nullptr) << appliance_.log();
        QElapsedTimer closing;
        closing.start();
        delete view;
        EXPECT_LT(closing.elapsed(), 1000) << "the window waited for the server";
        // Connection 1 was the probe.
        EXPECT_TRUE(appliance_.waitForEvent(2, c.gone)) << appliance_.log();
        // Nothing of the listings arrives later.
        EXPECT_TRUE(fax::test::drainQueuedEvents());
    }
}

TEST(FaxListDrag, RecordsDroppedOnAFolderOfTheSameTypeMoveInTheStore) {
    Client client({}, Client::LocalStore);
    ASSERT_TRUE(client.start());
    keepReceivedFax("fax000011", "2026.12.17 09:00:00");
    keepReceivedFax("fax000012", "2026.12.17 10:00:00");
    IFaxFolder* inbox = FaxVaultHelper::getDefaultInboxFolder();
    IFaxFolder* customers = CreateFolder(inbox, "客户");
    ASSERT_NE(customers, nullptr);
    CFaxLFTreeView* localTree = client.frame()->localTree();
    client.frame()->show();
    ASSERT_NE(localTree->findItem(inbox), nullptr);
    localTree->tree()->expandAll();
    QTreeWidgetItem* inboxItem = localTree->findItem(inbox);
    ASSERT_NE(inboxItem, nullptr);
    QTreeWidgetItem* target = localTree->findItem(customers);
    ASSERT_NE(target, nullptr);
    QTreeWidgetItem* sentItem = localTree->findItem(FaxVaultHelper::getDefaultSentFolder());
    ASSERT_NE(sentItem, nullptr);
    auto pointOf = [localTree](QTreeWidgetItem* item) {
        QTreeWidget* tree = localTree->tree();
        return tree->viewport()->mapToGlobal(tree->visualItemRect(item).center());
    };
    localTree->tree()->setCurrentItem(inboxItem);

    ListWindow<CFaxFileReportView> list(client.document());
    CFaxFileReportView* view = list.view;
    view->setFolder(inbox);
    ASSERT_TRUE(waitFilled(view));
    // Earlier tests of this process may have kept faxes in the inbox too.
    const int listed = view->model()->recordCount();
    ASSERT_GE(listed, 2);
    const int kept = customers->getFileCount();
    view->tree()->selectionModel()->select(view->model()->displayRows().front(),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Over a folder the item is marked; off the tree the mark goes and the tree keeps its
    // current folder.
    view->beginDrag();
    view->dragOver(pointOf(target));
    EXPECT_EQ(view->dropTarget(), target);
    auto* mark = localTree->tree()->viewport()->findChild<QFrame*>("dropTarget");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->geometry(), localTree->tree()->visualItemRect(target));
    view->dragOver(view->tree()->viewport()->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(view->dropTarget(), nullptr);
    EXPECT_EQ(localTree->tree()->viewport()->findChild<QFrame*>("dropTarget"), nullptr);
    EXPECT_EQ(localTree->tree()->currentItem(), inboxItem);
    // Escape ends a drag.
    QTest::keyClick(view->tree(), Qt::Key_Escape);
    EXPECT_FALSE(view->isDragging());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    view->beginDrag();
    ASSERT_TRUE(view->isDragging());
    // A reload during the drag ends it: its records went with the old rows.
    view->OnUpdate(nullptr, HINT_RELOAD_LIST, inbox);
    EXPECT_FALSE(view->isDragging());
    ASSERT_TRUE(waitFilled(view));
    view->dropAt(pointOf(target));
    EXPECT_EQ(customers->getFileCount(), kept);
    view->tree()->selectionModel()->select(view->model()->displayRows().front(),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Onto a sent folder or the inbox itself: nothing moves.
    for (QTreeWidgetItem* item : {sentItem, inboxItem}) {
        view->beginDrag();
        ASSERT_TRUE(view->isDragging());
        view->dropAt(pointOf(item));
        EXPECT_FALSE(view->isDragging());
        ASSERT_TRUE(waitFilled(view));
        EXPECT_EQ(customers->getFileCount(), kept);
    }
    view->tree()->selectionModel()->select(view->model()->displayRows().front(),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->beginDrag();
    view->dropAt(pointOf(target));
    ASSERT_TRUE(waitFilled(view));
    EXPECT_EQ(customers->getFileCount(), kept + 1);
    EXPECT_EQ(view->model()->recordCount(), listed - 1) << "the list reloaded";
}

TEST(FolderList, ListsTheStoreFilesFoldersWithTheirCounts) {
    Client client({}, Client::LocalStore);
    ASSERT_TRUE(client.start());
    IFaxFolder* inbox = FaxVaultHelper::getDefaultInboxFolder();
    ASSERT_NE(inbox, nullptr);
    IFaxFolder* store = inbox->getParent();
    ListWindow<CFaxFolderReportView> list(client.document());
    list.view->OnUpdate(nullptr, HINT_SELECTION, store);
    ASSERT_EQ(list.view->model()->recordCount(), store->getChildCount());
    EXPECT_EQ(column(list.view, 0).front(), "收件箱");
    // Earlier tests of this process may have kept faxes: the counts are taken as they are.
    bool isNumber = false;
    const int unread = column(list.view, 1).front().toInt(&isNumber);
    ASSERT_TRUE(isNumber);
    const int files = column(list.view, 2).front().toInt(&isNumber);
    ASSERT_TRUE(isNumber);
    // A new fax in a child folder reloads the counts.
    keepReceivedFax("fax000021", "2026.12.17 09:00:00");
    list.view->OnUpdate(nullptr, HINT_FOLDER_CHANGED, inbox);
    EXPECT_EQ(column(list.view, 1).front(), QString::number(unread + 1));
    EXPECT_EQ(column(list.view, 2).front(), QString::number(files + 1));
    keepReceivedFax("fax000022", "2026.12.17 10:00:00");
    list.view->OnUpdate(nullptr, HINT_FOLDER_CHANGED, inbox);
    EXPECT_EQ(column(list.view, 2).front(), QString::number(files + 2));
}

TEST(FaxListHeader, TheMenuGroupsSortsAndNeverHidesTheLastColumn) {
    ListedInbox inbox;
    inbox.faxes = {{"a", true}, {"b", false}, {"c", true}};
    FileList list;
    CFaxFileReportView* view = list.view;
    ASSERT_TRUE(list.show(&inbox));

    // The sort popup lists the visible columns with their captions, the shown-columns popup all.
    const int file = sectionOf(view, "文件名");
    std::unique_ptr<QMenu> menu(view->buildHeaderMenu(file, nullptr));
    ASSERT_TRUE(menu);
    const QList<QAction*> items = menu->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "显示列");
    EXPECT_EQ(items[0]->menu()->actions().size(), 13);
    EXPECT_EQ(items[1]->text(), "排列方式");
    QStringList sortBy;
    for (QAction* a : items[1]->menu()->actions())
        if (!a->isSeparator())
            sortBy << a->text();
    EXPECT_TRUE(sortBy.contains("传真标识"));
    EXPECT_FALSE(sortBy.contains("文件大小")) << "hidden by default";
    EXPECT_EQ(sortBy.back(), "按组排序");

    // Sorting by the file name from the menu; shown in groups, the sort column groups.
    view->runHeaderCommand(file, fax::cmdid::SORT_ASCENDING);
    EXPECT_EQ(column(view, file), (QStringList{"a", "b", "c"}));
    const unsigned inGroups =
        fax::cmdid::SORT_COLUMN + static_cast<unsigned>(view->model()->columnCount());
    view->runHeaderCommand(file, inGroups);
    EXPECT_TRUE(view->layout().showItemsInGroups);
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), "b (1)");
    view->runHeaderCommand(file, inGroups);
    EXPECT_FALSE(view->model()->isGrouped());
    // Then grouping by it.
    view->runHeaderCommand(file, fax::cmdid::GROUP_BY);
    EXPECT_TRUE(view->model()->isGrouped());
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "a (1)");
    view->tree()->selectionModel()->select(view->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    CCmdUI collapse(fax::cmdid::COLLAPSE_ALL);
    ASSERT_TRUE(view->OnCmdMsg(fax::cmdid::COLLAPSE_ALL, &collapse));
    EXPECT_TRUE(collapse.m_enabled);
    view->OnCmdMsg(fax::cmdid::COLLAPSE_ALL, nullptr);
    EXPECT_FALSE(view->tree()->isExpanded(view->model()->index(0, 0)));
    // Records of a collapsed group keep their place among the selected.
    view->tree()->collapse(view->model()->index(2, 0));
    for (const QModelIndex& row : view->model()->displayRows())
        view->tree()->selectionModel()->select(
            row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(selectedNames(view), (std::vector<std::string>{"a", "b", "c"}));

    // Hiding every column through the menu stops at the last one.
    const int columns = view->model()->columnCount();
    for (int k = 0; k < columns; ++k)
        view->runHeaderCommand(k, fax::cmdid::REMOVE_COLUMN);
    EXPECT_EQ(view->layout().visibleCount(), 1);
}

// Grouping as the report control offers it: the group row's caption across the row, the rows'
// icons in place, the group-by box taking a column from the header and giving it back when it
// is dragged out or taken out through its menu, and the box hidden without touching the rows.
TEST(FaxListGroups, AColumnGroupsAndUngroupsThroughTheGroupByBox) {
    ListedInbox inbox;
    inbox.faxes = {{"a", true}, {"b", false}, {"a2", true}};
    FileList list;
    CFaxFileReportView* view = list.view;
    ASSERT_TRUE(list.show(&inbox));
    QTreeView* tree = view->tree();
    QHeaderView* header = tree->header();
    const int file = sectionOf(view, "文件名");
    ASSERT_GE(file, 0);

    // A column let go over the shown box groups the list by it.
    view->runHeaderCommand(file, fax::cmdid::GROUP_BOX);
    QWidget* box = view->groupByBox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }));
    EXPECT_TRUE(view->groupByEntries().empty());
    const QPoint fromHeader(header->sectionViewportPosition(file) + 5, header->height() / 2);
    const QPoint overBox =
        header->viewport()->mapFromGlobal(box->mapToGlobal(box->rect().center()));
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, fromHeader);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, overBox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->isGrouped(); }));
    ASSERT_EQ(view->groupByEntries().size(), 1u);
    EXPECT_EQ(static_cast<QLabel*>(view->groupByEntries()[0])->text(), "文件名");

    // The group row: its caption names the column, the value and the count, across the row.
    const QModelIndex first = view->model()->index(0, 0);
    ASSERT_TRUE(view->model()->isGroupRow(first));
    EXPECT_EQ(view->shownText(first), "文件名: a (1)");
    EXPECT_TRUE(tree->isFirstColumnSpanned(0, {}));
    EXPECT_TRUE(tree->isExpanded(first));
    // Its rows keep the whole first column, where the status icon is drawn.
    const QModelIndex record = view->model()->index(0, 0, first);
    const QRect cell = tree->visualRect(record);
    EXPECT_EQ(cell.left(), header->sectionViewportPosition(0));
    EXPECT_EQ(cell.width(), header->sectionSize(0));

    // Hiding the box changes nothing but the box.
    tree->collapse(view->model()->index(1, 0));
    view->runHeaderCommand(file, fax::cmdid::GROUP_BOX);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(view->model()->isGrouped());
    EXPECT_TRUE(tree->isExpanded(view->model()->index(0, 0)));
    EXPECT_FALSE(tree->isExpanded(view->model()->index(1, 0)));
    EXPECT_TRUE(tree->isExpanded(view->model()->index(2, 0)));
    view->runHeaderCommand(file, fax::cmdid::GROUP_BOX);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }));

    // A click on a group row's arrow closes it; it stays closed when the rows are filled again.
    const QRect groupRow = tree->visualRect(view->model()->index(0, 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      groupRow.topLeft() + QPoint(6, groupRow.height() / 2));
    EXPECT_FALSE(tree->isExpanded(view->model()->index(0, 0)));
    ASSERT_TRUE(list.show(&inbox));
    ASSERT_TRUE(view->model()->isGrouped());
    EXPECT_EQ(view->shownText(view->model()->index(0, 0)), "文件名: a (1)");
    EXPECT_FALSE(tree->isExpanded(view->model()->index(0, 0)));
    EXPECT_FALSE(tree->isExpanded(view->model()->index(1, 0)));
    EXPECT_TRUE(tree->isExpanded(view->model()->index(2, 0)));

    // Dragged out of the box into the list: the last grouping column goes, the list ungroups.
    QWidget* entry = view->groupByEntries()[0];
    const QPoint inList = entry->mapFromGlobal(tree->viewport()->mapToGlobal(QPoint(50, 50)));
    QTest::mousePress(entry, Qt::LeftButton, {}, entry->rect().center());
    QTest::mouseMove(entry, entry->rect().center() + QPoint(0, 10));
    QTest::mouseMove(entry, inList);
    QTest::mouseRelease(entry, Qt::LeftButton, {}, inList);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model()->isGrouped(); }));
    EXPECT_TRUE(view->groupByEntries().empty());
    EXPECT_TRUE(view->layout().groupOrder.empty());
    EXPECT_EQ(view->model()->rowCount(), 3);

    // Taken out through the entry's menu.
    view->runHeaderCommand(file, fax::cmdid::GROUP_BY);
    ASSERT_EQ(view->groupByEntries().size(), 1u);
    entry = view->groupByEntries()[0];
    auto* timer = new QTimer;
    timer->setInterval(20);
    QStringList offered;
    QObject::connect(timer, &QTimer::timeout, [timer, &offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer->stop();
        timer->deleteLater();
        for (QAction* a : menu->actions())
            offered << a->text();
        menu->actions().front()->trigger();
        menu->close();
    });
    timer->start();
    QContextMenuEvent click(QContextMenuEvent::Mouse, entry->rect().center(),
                            entry->mapToGlobal(entry->rect().center()));
    QApplication::sendEvent(entry, &click);
    EXPECT_EQ(offered, QStringList{"取消按该字段分组"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model()->isGrouped(); }));
    EXPECT_TRUE(view->layout().groupOrder.empty());
}

// A folder that could not be listed says why where an empty one says it is empty.
TEST(FaxListRows, AFailedListingSaysWhyInPlaceOfTheEmptyText) {
    class Unreachable : public ListedInbox {
    public:
        bool fail = true;
        int handleFolder(unsigned action, int sub, const std::string& text, void* data) override {
            if (!fail)
                return ListedInbox::handleFolder(action, sub, text, data);
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         "NET_ERR_01_026 连接被对方重置。", "");
            return 0;
        }
    } folder;
    FileList list;
    fax::test::BoxRefuser refuse;
    ASSERT_TRUE(list.show(&folder));
    auto* empty = list.view->tree()->viewport()->findChild<QLabel*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "无法列出该文件夹的内容：NET_ERR_01_026 连接被对方重置。");
    folder.fail = false;
    ASSERT_TRUE(list.show(&folder));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "该视图没有项目可显示");
}

// A row of a status icon (sorted by its value, grouped by its mark) and a name.
class MarkedRow : public CFaxRecord {
public:
    MarkedRow(int sortValue, const char* mark, const char* name) {
        addItem(new CFaxRecordItemIcon(ICON_LOCAL_RECEIVED, sortValue, mark));
        addItem(new CFaxRecordItemText(name));
    }
};

// A layout of the two columns of a MarkedRow: the status (item 0) and the name (item 1).
void addStatusAndNameColumns(ReportLayout& layout) {
    ReportColumn status;
    status.itemIndex = 0;
    status.title = "状态";
    ReportColumn name;
    name.itemIndex = 1;
    name.title = "名称";
    layout.addColumn(status);
    layout.addColumn(name);
}

// Loads MarkedRows of (sort value, mark, name) into the model and builds its rows.
void loadMarkedRows(CFaxReportModel& model,
                    std::initializer_list<std::tuple<int, const char*, const char*>> marked) {
    std::vector<std::unique_ptr<CFaxRecord>> rows;
    for (const auto& [sortValue, mark, name] : marked)
        rows.push_back(std::make_unique<MarkedRow>(sortValue, mark, name));
    model.appendRecords(std::move(rows));
    model.populate();
}

TEST(ReportGroups, OneMarkIsOneGroupAndTheSelectionFollowsTheDisplay) {
    ReportLayout layout;
    addStatusAndNameColumns(layout);
    layout.groupOrder = {0};
    layout.sortItem = 1;
    CFaxReportModel model(&layout);
    // The sort values do not follow the marks: "" comes both before and after "*".
    loadMarkedRows(model, {{0, "", "d"}, {0, "*", "c"}, {0, "", "b"}, {2, "", "a"}});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), " (3)");
    EXPECT_EQ(model.index(1, 0).data().toString(), "* (1)");
    QStringList names;
    for (const QModelIndex& row : model.displayRows())
        names << row.siblingAtColumn(1).data().toString();
    EXPECT_EQ(names, (QStringList{"a", "b", "d", "c"})) << "inside a group by the sort column";
}

// A closed group is the column's value: another column's group of the same text opens.
TEST(ReportGroups, AClosedGroupBelongsToItsColumn) {
    ReportLayout layout;
    addStatusAndNameColumns(layout);
    layout.groupOrder = {1};
    layout.sortItem = 1;
    CFaxReportModel model(&layout);
    loadMarkedRows(model, {{0, "a", "a"}, {0, "", "b"}});
    ASSERT_EQ(model.index(0, 0).data().toString(), "a (1)");
    model.setGroupExpanded(0, false);

    const struct {
        std::vector<int> groupOrder;
        QString caption;
        bool expanded;
    } cases[] = {
        {{0}, "a (1)", true},
        {{1}, "a (1)", false},
        {{0, 1}, "a, a (1)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString() + " by " + std::to_string(c.groupOrder.front()));
        layout.groupOrder = c.groupOrder;
        model.populate();
        int row = 0;
        while (row < model.rowCount() && model.index(row, 0).data().toString() != c.caption)
            ++row;
        ASSERT_LT(row, model.rowCount());
        EXPECT_EQ(model.isGroupExpanded(row), c.expanded);
    }
}

// A server's transfer log as the link reads it.
class LogFolder : public FakeFolder {
public:
    LogFolder() : FakeFolder(TYPE_SERVER_LOG, "log") {}
    std::vector<FaxFileHelper::LOG_DATA> lines;
    int handleFolder(unsigned action, int, const std::string&, void* data) override {
        if (action != ACTION_SERVER_LOG)
            return 0;
        *static_cast<std::vector<FaxFileHelper::LOG_DATA>*>(data) = lines;
        return 1;
    }
};

TEST(LogList, NewestFirstWithTwoDigitDurations) {
    LogFolder log;
    for (const char* time : {"07/15/09 14:03", "12/01/25 08:00", "01/02/26 09:30"}) {
        FaxFileHelper::LOG_DATA line;
        line.fields[0] = time;
        line.fields[1] = "SEND";
        line.fields[11] = "0:45";
        line.fields[12] = "12:5";
        log.lines.push_back(line);
    }
    ListWindow<CFaxLogReportView> list(nullptr);
    list.view->setLayoutDirectory(freshDirectory());
    QSignalSpy filled(list.view, &CFaxLogReportView::filled);
    list.view->OnUpdate(nullptr, HINT_SELECTION, static_cast<IFaxFolder*>(&log));
    ASSERT_TRUE(filled.wait(10000));
    EXPECT_EQ(column(list.view, 0),
              (QStringList{"2026.01.02 09:30:00", "2025.12.01 08:00:00", "2009.07.15 14:03:00"}));
    EXPECT_EQ(column(list.view, 11).front(), "00:45");
    EXPECT_EQ(column(list.view, 12).front(), "12:05");
    EXPECT_TRUE(list.view->tree()->header()->isSectionHidden(2));
    // The time column shows its whole text.
    EXPECT_LE(cellsWidth(list.view, 0), list.view->tree()->header()->sectionSize(0));
}

}  // namespace
