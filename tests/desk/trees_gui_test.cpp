// The folder trees, the folder chooser, the start pages, the data-files dialog and the panes of
// the main window, on an offscreen display, over a real local store and against the scripted
// appliance with the demo account.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "desk/app/localpassword.h"
#include "desk/app/orvexdeskdoc.h"
#include "desk/controls/smalldialogs.h"
#include "desk/frame/mainframe.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/viewhints.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "desk/lists/filereportview.h"
#include "desk/trees/folderselectdialog.h"
#include "desk/trees/foldertree.h"
#include "desk/trees/servertreeview.h"
#include "desk/trees/startpage.h"
#include "desk/trees/storageconfig.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "resources/commandids.h"
#include "tests/common/recordfakes.h"
#include "tests/desk/deskclient.h"
#include "tests/peers/scriptedappliance.h"
#include "tests/support/apputilsaccess.h"
#include "tests/support/listingline.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"
#include "vault/localfilefolder.h"
#include "vault/storagefileproperty.h"

namespace {

namespace fs = std::filesystem;
using fax::test::Client;

IFaxOptionConfig* options() {
    return GetConfigFactory()->getOptionConfig();
}

// Each test starts from a profile of its own: a fresh home, configuration and working directory
// under the process's scratch directory, so that the tests also pass in one process.
class FreshProfile : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        static const fs::path base = fs::current_path();
        std::string name = std::string(test.test_suite_name()) + "." + test.name();
        std::replace(name.begin(), name.end(), '/', '_');
        const fs::path root = base / "profiles" / name;
        fs::remove_all(root);
        for (const char* sub : {"home/.config", "home/Documents", "work"})
            fs::create_directories(root / sub);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root / "home/Documents").c_str(), 1);
        fs::current_path(root / "work");
        CFaxAppUtilsTestAccess::forget();
    }
};

[[maybe_unused]] const bool kFreshProfiles = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProfile);
    return true;
}();

QTreeWidgetItem* itemByText(QTreeWidget* tree, const QString& text) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

QTreeWidgetItem* itemOfType(QTreeWidget* tree, int type, int skip = 0) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (IFaxFolder* f = CFaxTreeCtrl::folderOf(*it); f && f->getType() == type && skip-- == 0)
            return *it;
    return nullptr;
}

QStringList texts(QTreeWidget* tree) {
    QStringList all;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        all << (*it)->text(0);
    return all;
}

bool sameIcon(const QIcon& a, const QIcon& b) {
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

// Runs fn on the next modal dialog once it is up (inside the exec that opens it). The application
// owns the timer: one whose dialog never comes goes with it.
void onNextDialog(std::function<void(QDialog*)> fn) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        fn(dialog);
    });
    timer->start();
}

// Types into the input box and presses OK, or cancels it.
void answerInput(const QString& text, bool ok = true) {
    onNextDialog([text, ok](QDialog* dialog) {
        if (auto* edit = dialog->findChild<QLineEdit*>("c5336"))
            edit->setText(text);
        ok ? dialog->accept() : dialog->reject();
    });
}

// A client over a local store of its own.
class LocalClient : public ::testing::Test {
protected:
    void SetUp() override {
        LinkLocalStore();
        client = std::make_unique<Client>(std::vector<std::string>{});
        ASSERT_TRUE(client->start());
        frame = client->frame();
        tree = frame->localTree()->tree();
        store = itemOfType(tree, IFaxFolder::TYPE_PERSONAL_STORE);
        ASSERT_NE(store, nullptr) << texts(tree).join('|').toStdString();
        inboxItem = itemOfType(tree, IFaxFolder::TYPE_LOCAL_INBOX);
        ASSERT_NE(inboxItem, nullptr);
        inbox = CFaxTreeCtrl::folderOf(inboxItem);
    }
    void TearDown() override {
        // Subfolders made here go, so that the next client starts from the standard folders.
        if (inbox && client && client->frame())
            while (inbox->getState() == IFaxFolder::STATE_HAS_CHILDREN &&
                   inbox->getChildCount() > 0)
                if (!DeleteFolder(inbox->getChild(0), 1))
                    break;
        client.reset();
        faxLibraryLinks() = FaxLibraryLinks{};
    }
    void select(QTreeWidgetItem* item) {
        frame->pane(fax::paneid::LOCAL_FOLDERS)->raise();
        tree->setCurrentItem(item);
    }
    void run(unsigned command) { frame->executeCommand(command); }
    // The context menu of an item, as its commands' ids.
    std::vector<unsigned> menuOf(QTreeWidgetItem* item) {
        auto* ctrl = frame->localTree()->treeCtrl();
        ctrl->showContextMenu(item, QPoint(10, 10));
        std::vector<unsigned> ids;
        if (QMenu* menu = ctrl->contextMenu()) {
            for (QAction* a : menu->actions())
                ids.push_back(a->data().toUInt());
            menu->close();
        }
        return ids;
    }

    std::unique_ptr<Client> client;
    CMainFrame* frame = nullptr;
    QTreeWidget* tree = nullptr;
    QTreeWidgetItem* store = nullptr;
    QTreeWidgetItem* inboxItem = nullptr;
    IFaxFolder* inbox = nullptr;
};

// A received fax as the server link hands it to the local inbox.
IFaxFile* receivedFax(IFaxFolder* serverInbox, const std::string& fileName) {
    CStorageFileProperty p;
    p.setLine(
        fax::test::listingLine(CFaxRecvFileData::getListFormat(), {{'f', fileName},
                                                                   {'n', "1234"},
                                                                   {'o', "demo"},
                                                                   {'p', "1"},
                                                                   {'s', "sender"},
                                                                   {'t', "2026.12.17 10:00:00"}}));
    p.setServerText("0\n001122334455\n127.0.0.1\ndemo\nFax\ndemo");
    return FaxFileHelper::parseLocalJobLine(serverInbox, nullptr, &p);
}

TEST_F(LocalClient, TheInboxShowsItsUnreadCountInBoldUntilRead) {
    EXPECT_EQ(inboxItem->text(0), "收件箱");
    EXPECT_FALSE(inboxItem->font(0).bold());
    auto* local = dynamic_cast<CLocalFileFolder*>(inbox);
    ASSERT_NE(local, nullptr);
    FakeFolder serverInbox(IFaxFolder::TYPE_LOCAL_INBOX, "收件箱");
    const std::string page = (fs::current_path() / "unread.tif").string();
    fax::test::writeFile(page, "page");
    for (const char* name : {"fax1.tif", "fax2.tif", "fax3.tif"}) {
        std::unique_ptr<IFaxFile> fax(receivedFax(&serverInbox, name));
        ASSERT_TRUE(local->addFile(fax.get(), page)) << FaxErrorHelper::getErrorMessage();
    }
    ASSERT_EQ(inbox->getUnreadCount(), 3);
    EXPECT_EQ(inboxItem->text(0), "收件箱(3)");
    EXPECT_TRUE(inboxItem->font(0).bold());
    // The store file above it counts them too, but shows no count.
    EXPECT_EQ(store->text(0), "个人传真");

    std::vector<IFaxFile*> files;
    ASSERT_TRUE(GetFolderFiles(inbox, "", &files));
    ASSERT_TRUE(inbox->handleFiles(&files, 0x80000, -1, "", nullptr));
    for (IFaxFile* f : files)
        delete f;
    EXPECT_EQ(inbox->getUnreadCount(), 0);
    EXPECT_EQ(inboxItem->text(0), "收件箱");
    EXPECT_FALSE(inboxItem->font(0).bold());
}

TEST_F(LocalClient, AFolderIsAskedForItsChildrenOnlyWhenItsNodeOpens) {
    // The tree is filled with the store files open one level; the inbox has not been expanded.
    EXPECT_EQ(inbox->getState(), IFaxFolder::STATE_NOT_EXPANDED);
    EXPECT_EQ(inboxItem->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(inboxItem->childCount(), 0);
    tree->expandItem(inboxItem);
    EXPECT_EQ(inbox->getState(), IFaxFolder::STATE_EMPTY);
    EXPECT_EQ(inboxItem->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    // The folders the user adds appear by the model's events, once each.
    ASSERT_NE(CreateFolder(inbox, "客户"), nullptr);
    ASSERT_NE(CreateFolder(inbox, "供应商"), nullptr);
    EXPECT_EQ(inboxItem->childCount(), 2);
    tree->collapseItem(inboxItem);
    tree->expandItem(inboxItem);
    EXPECT_EQ(inboxItem->childCount(), 2);
    EXPECT_EQ(texts(tree).filter("客户").size(), 1);
}

TEST_F(LocalClient, PicturesAndMenusFollowTypeAndMask) {
    const struct {
        int type;
        int image;
    } pictures[] = {{IFaxFolder::TYPE_LOCAL_ROOT, 0},  {IFaxFolder::TYPE_PERSONAL_STORE, 2},
                    {IFaxFolder::TYPE_LOCAL_INBOX, 4}, {IFaxFolder::TYPE_LOCAL_TRASH, 8},
                    {IFaxFolder::TYPE_LOCAL_DRAFT, 9}, {IFaxFolder::TYPE_LOCAL_FAILED, 7}};
    for (const auto& row : pictures) {
        SCOPED_TRACE(row.type);
        QTreeWidgetItem* item = itemOfType(tree, row.type);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(sameIcon(item->icon(0), resImageListIcon(kFolderImageList, row.image)));
    }
    // Each item's menu holds the commands its folder's mask allows, in the table's order.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        IFaxFolder* folder = CFaxTreeCtrl::folderOf(*it);
        SCOPED_TRACE((*it)->text(0).toStdString());
        EXPECT_EQ(menuOf(*it), folderMenuCommands(kLocalTreeMenu, folder->getAction()));
    }
    // An empty mask shows no menu at all.
    FakeFolder fixed(IFaxFolder::TYPE_LOCAL_SENT, "fixed", inbox);
    QTreeWidgetItem* fixedItem =
        frame->localTree()->treeCtrl()->insertFolderItem(inboxItem, &fixed);
    EXPECT_TRUE(menuOf(fixedItem).empty());
    delete fixedItem;
    // The main menu's commands are enabled by the same mask.
    select(itemOfType(tree, IFaxFolder::TYPE_LOCAL_TRASH));
    frame->updateCommandUI();
    EXPECT_TRUE(frame->commandAction(fax::cmdid::EMPTY_TRASH)->isEnabled());
    EXPECT_FALSE(frame->commandAction(fax::cmdid::RENAME_FOLDER)->isEnabled());
}

TEST_F(LocalClient, NewFolderAsksForANameAndIgnoresBlanksAndCancel) {
    select(inboxItem);
    const QStringList before = texts(tree);
    answerInput("客户", false);
    run(fax::cmdid::NEW_FOLDER);
    answerInput("   ");
    run(fax::cmdid::NEW_FOLDER);
    EXPECT_EQ(texts(tree), before);
    EXPECT_EQ(inbox->getState(), IFaxFolder::STATE_NOT_EXPANDED);

    answerInput("客户");
    run(fax::cmdid::NEW_FOLDER);
    QTreeWidgetItem* added = itemByText(tree, "客户");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(tree->currentItem(), added);
    EXPECT_EQ(added->parent(), inboxItem);
    EXPECT_EQ(frame->captionText(), "客户");

    // Rename keeps the item, with the new caption.
    answerInput("老客户");
    run(fax::cmdid::RENAME_FOLDER);
    EXPECT_EQ(added->text(0), "老客户");
    EXPECT_EQ(frame->captionText(), "老客户");

    // Deleting moves it into the trash and selects its parent.
    run(fax::cmdid::DELETE);
    EXPECT_EQ(itemByText(tree, "老客户"), nullptr) << texts(tree).join('|').toStdString();
    EXPECT_EQ(tree->currentItem(), inboxItem);
}

TEST_F(LocalClient, DropsMoveOnlyOntoAnotherFolderOfTheSameType) {
    IFaxFolder* a = CreateFolder(inbox, "甲");
    IFaxFolder* b = CreateFolder(inbox, "乙");
    ASSERT_TRUE(a && b);
    auto* ctrl = dynamic_cast<CFaxLFTreeCtrl*>(frame->localTree()->treeCtrl());
    ASSERT_NE(ctrl, nullptr);
    auto item = [&](IFaxFolder* f) { return frame->localTree()->findItem(f); };
    // Store files and folders that may not move are not dragged.
    EXPECT_FALSE(ctrl->canDrag(store));
    EXPECT_FALSE(ctrl->canDrag(inboxItem));
    EXPECT_TRUE(ctrl->canDrag(item(a)));
    // Onto a sent folder, or onto its own parent: nothing moves.
    EXPECT_FALSE(ctrl->dropFolder(item(a), itemOfType(tree, IFaxFolder::TYPE_LOCAL_SENT)));
    EXPECT_FALSE(ctrl->dropFolder(item(a), inboxItem));
    // Let go outside any item or tree: there is no target.
    EXPECT_FALSE(ctrl->dropFolder(item(a), nullptr));
    EXPECT_EQ(a->getParent(), inbox);
    // Onto its sibling of the same type: it moves there and is selected.
    ASSERT_TRUE(ctrl->dropFolder(item(a), item(b)));
    EXPECT_EQ(a->getParent(), b);
    ASSERT_NE(item(a), nullptr);
    EXPECT_EQ(item(a)->parent(), item(b));
    EXPECT_EQ(tree->currentItem(), item(a));
}

TEST_F(LocalClient, TheChooserOffersOkAndNewFolderByType) {
    auto* doc = client->document();
    IFaxFolder* chosen = reinterpret_cast<IFaxFolder*>(1);
    struct Seen {
        bool okOnSent, newOnSent, okOnInbox, newOnInbox;
    } seen{};
    onNextDialog([&](QDialog*) {
        CFolderSelectDialog* chooser = CFolderSelectDialog::active();
        ASSERT_NE(chooser, nullptr);
        QTreeWidget* t = chooser->tree();
        auto* ok = chooser->dialog()->findChild<QPushButton*>("c1");
        auto* add = chooser->dialog()->findChild<QPushButton*>("c5408");
        // Only the root is open at first; its store files open when asked.
        QTreeWidgetItem* own = itemOfType(t, IFaxFolder::TYPE_PERSONAL_STORE);
        ASSERT_NE(own, nullptr);
        t->expandItem(own);
        t->setCurrentItem(itemOfType(t, IFaxFolder::TYPE_LOCAL_SENT));
        seen.okOnSent = ok->isEnabled();
        seen.newOnSent = add->isEnabled();
        t->setCurrentItem(itemOfType(t, IFaxFolder::TYPE_LOCAL_INBOX));
        seen.okOnInbox = ok->isEnabled();
        seen.newOnInbox = add->isEnabled();
        // A blank name makes nothing; a name makes the folder, selected at once.
        answerInput("  ");
        add->click();
        EXPECT_EQ(itemByText(t, ""), nullptr);
        answerInput("归档");
        add->click();
        ASSERT_NE(t->currentItem(), nullptr);
        EXPECT_EQ(t->currentItem()->text(0), "归档");
        // The trash shows the same picture as in the main tree.
        EXPECT_TRUE(sameIcon(itemOfType(t, IFaxFolder::TYPE_LOCAL_TRASH)->icon(0),
                             resImageListIcon(kFolderImageList, 8)));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    chosen = doc->selectFolder(IFaxFolder::TYPE_LOCAL_INBOX);
    EXPECT_FALSE(seen.okOnSent);
    EXPECT_FALSE(seen.newOnSent);
    EXPECT_TRUE(seen.okOnInbox);
    EXPECT_TRUE(seen.newOnInbox);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->getCaption(), "归档");
    EXPECT_EQ(chosen->getParent(), inbox);
    // The model's event showed the new folder in the main tree too.
    EXPECT_NE(frame->localTree()->findItem(chosen), nullptr);

    // Any type: OK on the root but no new folder there; OK without a selection gives nothing.
    bool okOnRoot = false, newOnRoot = true;
    onNextDialog([&](QDialog*) {
        CFolderSelectDialog* chooser = CFolderSelectDialog::active();
        QTreeWidget* t = chooser->tree();
        t->setCurrentItem(t->topLevelItem(0));
        okOnRoot = chooser->dialog()->findChild<QPushButton*>("c1")->isEnabled();
        newOnRoot = chooser->dialog()->findChild<QPushButton*>("c5408")->isEnabled();
        t->setCurrentItem(nullptr);
        chooser->dialog()->findChild<QPushButton*>("c1")->click();
    });
    EXPECT_EQ(doc->selectFolder(0), nullptr);
    EXPECT_TRUE(okOnRoot);
    EXPECT_FALSE(newOnRoot);
    // Cancel gives nothing either.
    onNextDialog([](QDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(doc->selectFolder(0), nullptr);
    // The fax list's move and copy ask through the same chooser.
    bool asked = false;
    onNextDialog([&](QDialog* dialog) {
        asked = CFolderSelectDialog::active() != nullptr;
        dialog->reject();
    });
    ASSERT_TRUE(CFaxFileReportView::folderChooser());
    EXPECT_EQ(CFaxFileReportView::folderChooser()(IFaxFolder::TYPE_LOCAL_INBOX), nullptr);
    EXPECT_TRUE(asked);
}

TEST_F(LocalClient, TheStoreFileCommandsRunInTheDocumentOnTheSelectedStore) {
    auto enabled = [&](unsigned id) {
        frame->updateCommandUI();
        return frame->commandAction(id)->isEnabled();
    };
    // Enabled on a store file, whether the tree or the folder list beside it is active.
    select(store);
    for (unsigned id :
         {fax::cmdid::IMPORT_STORE, fax::cmdid::EXPORT_STORE, fax::cmdid::LOCAL_PASSWORD}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(enabled(id));
        frame->SetActiveView(frame->folderView());
        EXPECT_TRUE(enabled(id));
        frame->SetActiveView(frame->localTree());
    }
    select(inboxItem);
    for (unsigned id :
         {fax::cmdid::IMPORT_STORE, fax::cmdid::EXPORT_STORE, fax::cmdid::LOCAL_PASSWORD}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(enabled(id));
        frame->SetActiveView(frame->folderView());
        EXPECT_FALSE(enabled(id));
        frame->SetActiveView(frame->localTree());
    }

    // The password command of the store's menu sets the password as a digest.
    select(store);
    bool asked = false;
    onNextDialog([&](QDialog* dialog) {
        asked = dialog == activeSmallDialog();
        dialog->findChild<QLineEdit*>("c5294")->setText("开门");
        dialog->findChild<QLineEdit*>("c5345")->setText("开门");
        dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
    });
    run(fax::cmdid::LOCAL_PASSWORD);
    EXPECT_TRUE(asked);
    const std::string entry = client->document()->getLocalPassword();
    EXPECT_TRUE(isLocalPasswordDigest(entry)) << entry;
    EXPECT_TRUE(localPasswordMatches("开门", entry));
    // The next client of this process starts without a password.
    IFaxFolder* drafts = faxLibraryLinks().vaultGetDefaultDraftFolder();
    std::vector<IFaxFile*> files;
    ASSERT_TRUE(GetFolderFiles(drafts, "", &files));
    ASSERT_TRUE(drafts->handleFiles(&files, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr));
    for (IFaxFile* f : files)
        delete f;
}

TEST_F(LocalClient, MovingFromTheListGoesToTheFolderPickedInTheChooser) {
    auto* local = dynamic_cast<CLocalFileFolder*>(inbox);
    ASSERT_NE(local, nullptr);
    FakeFolder serverInbox(IFaxFolder::TYPE_LOCAL_INBOX, "收件箱");
    const std::string page = (fs::current_path() / "moved.tif").string();
    fax::test::writeFile(page, "page");
    std::unique_ptr<IFaxFile> fax(receivedFax(&serverInbox, "fax1.tif"));
    ASSERT_TRUE(local->addFile(fax.get(), page)) << FaxErrorHelper::getErrorMessage();
    IFaxFolder* customers = CreateFolder(inbox, "客户");
    ASSERT_NE(customers, nullptr);
    auto count = [](IFaxFolder* folder) {
        std::vector<IFaxFile*> files;
        GetFolderFiles(folder, "", &files);
        for (IFaxFile* f : files)
            delete f;
        return files.size();
    };

    select(inboxItem);
    auto* list = dynamic_cast<CFaxFileReportView*>(frame->folderView());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isFilling(); }, 10000));
    ASSERT_EQ(list->model()->recordCount(), 1);
    list->tree()->selectAll();
    frame->SetActiveView(list);
    int offeredType = -1;
    onNextDialog([&](QDialog*) {
        CFolderSelectDialog* chooser = CFolderSelectDialog::active();
        ASSERT_NE(chooser, nullptr);
        QTreeWidget* t = chooser->tree();
        t->expandItem(itemOfType(t, IFaxFolder::TYPE_PERSONAL_STORE));
        t->expandItem(itemOfType(t, IFaxFolder::TYPE_LOCAL_INBOX));
        QTreeWidgetItem* target = itemByText(t, "客户");
        ASSERT_NE(target, nullptr);
        t->setCurrentItem(target);
        offeredType = CFaxTreeCtrl::folderOf(target)->getType();
        QTest::mouseClick(chooser->dialog()->findChild<QPushButton*>("c1"), Qt::LeftButton);
    });
    frame->executeCommand(fax::cmdid::MOVE);
    EXPECT_EQ(offeredType, IFaxFolder::TYPE_LOCAL_INBOX);
    EXPECT_EQ(count(customers), 1u);
    EXPECT_EQ(count(inbox), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isFilling(); }, 10000));
    EXPECT_EQ(list->model()->recordCount(), 0);
}

TEST(LocalPane, GotoInboxSelectsTheInboxWhenThePaneIsActivated) {
    LinkLocalStore();
    for (bool gotoInbox : {true, false}) {
        SCOPED_TRACE(gotoInbox);
        {
            Client setup({});
            ASSERT_TRUE(setup.start());
            options()->setGotoInbox(gotoInbox);
        }
        Client client({});
        ASSERT_TRUE(client.start());
        CFaxLFTreeView* view = client.frame()->localTree();
        IFaxFolder* selected = view->selectedFolder();
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->getType(),
                  gotoInbox ? IFaxFolder::TYPE_LOCAL_INBOX : IFaxFolder::TYPE_LOCAL_ROOT);
        EXPECT_EQ(client.frame()->currentFolder(), selected);
    }
    faxLibraryLinks() = FaxLibraryLinks{};
}

TEST_F(LocalClient, TheDataFilesDialogKeepsTheOwnStoreFile) {
    const std::string more = (fs::current_path() / "dlg-more.fsd").string();
    fs::remove(more);
    struct Seen {
        int rows = 0;
        bool deleteOnFirst = true, compactOnFirst = false;
        int rowsAfterAdd = 0, rowsAfterSecondAdd = 0;
        QString addedCaption;
        bool errorShown = false;
        bool deleteOnSecond = false;
        int rowsAfterDelete = 0;
    } seen;
    onNextDialog([&](QDialog*) {
        CStorageConfig* dlg = CStorageConfig::active();
        ASSERT_NE(dlg, nullptr);
        QTreeWidget* list = dlg->list();
        auto* del = dlg->dialog()->findChild<QPushButton*>("c5049");
        auto* compact = dlg->dialog()->findChild<QPushButton*>("c5042");
        seen.rows = list->topLevelItemCount();
        list->setCurrentItem(list->topLevelItem(0));
        seen.deleteOnFirst = del->isEnabled();
        seen.compactOnFirst = compact->isEnabled();
        dlg->addFile(QString::fromStdString(more));
        seen.rowsAfterAdd = list->topLevelItemCount();
        seen.addedCaption = list->topLevelItem(seen.rowsAfterAdd - 1)->text(0);
        // The same file again: the root refuses it with its message, and no row is added.
        onNextDialog([&](QDialog* box) {
            seen.errorShown = true;
            box->reject();
        });
        dlg->addFile(QString::fromStdString(more));
        seen.rowsAfterSecondAdd = list->topLevelItemCount();
        list->clearSelection();
        list->topLevelItem(seen.rowsAfterAdd - 1)->setSelected(true);
        seen.deleteOnSecond = del->isEnabled();
        del->click();
        seen.rowsAfterDelete = list->topLevelItemCount();
        dlg->dialog()->accept();
    });
    run(fax::cmdid::DATA_FILES);
    EXPECT_EQ(seen.rows, 1);
    EXPECT_FALSE(seen.deleteOnFirst);
    EXPECT_TRUE(seen.compactOnFirst);
    EXPECT_EQ(seen.rowsAfterAdd, 2);
    EXPECT_EQ(seen.addedCaption, "传真档案");
    EXPECT_TRUE(seen.errorShown);
    EXPECT_EQ(seen.rowsAfterSecondAdd, 2);
    EXPECT_TRUE(seen.deleteOnSecond);
    EXPECT_EQ(seen.rowsAfterDelete, 1);
    EXPECT_TRUE(fs::exists(more));  // off the list, still on disk
    EXPECT_FALSE(texts(tree).contains("传真档案"));
}

TEST_F(LocalClient, TheRightViewFollowsTheSelectedFolder) {
    select(tree->topLevelItem(0));
    EXPECT_NE(dynamic_cast<CLocalStartPage*>(frame->folderView()), nullptr);
    select(inboxItem);
    EXPECT_EQ(frame->captionText(), "收件箱");
    CView* list = frame->folderView();
    EXPECT_NE(dynamic_cast<CFaxFileReportView*>(list), nullptr);
    // Selecting the folder that is current changes nothing.
    frame->setCurrentFolder(inbox, {});
    EXPECT_EQ(frame->folderView(), list);
    EXPECT_EQ(frame->captionText(), "收件箱");
    QTreeWidgetItem* trash = itemOfType(tree, IFaxFolder::TYPE_LOCAL_TRASH);
    select(trash);
    EXPECT_NE(dynamic_cast<CFaxFileReportView*>(frame->folderView()), nullptr);
    EXPECT_EQ(frame->captionText(), trash->text(0));
    // Panes are not floated or moved.
    for (unsigned id : {fax::paneid::LOCAL_FOLDERS, fax::paneid::CONTACTS, fax::paneid::PREVIEW,
                        fax::paneid::SERVERS}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(frame->pane(id)->features() & QDockWidget::DockWidgetFloatable);
        EXPECT_FALSE(frame->pane(id)->features() & QDockWidget::DockWidgetMovable);
    }
    EXPECT_FALSE(frame->pane(fax::paneid::LOCAL_FOLDERS)->features() &
                 QDockWidget::DockWidgetClosable);
}

TEST(LocalPane, PanesWithNothingToShowStayHiddenAndKeepTheirOptions) {
    FakeFolder flow(IFaxFolder::TYPE_LOCAL_FLOW, "流程");
    LinkLocalStore();
    {
        Client setup({});
        ASSERT_TRUE(setup.start());
        options()->setPanes(options()->getShowServerList(), true, true);
    }
    // The client goes before the library links do.
    auto client = std::make_unique<Client>(std::vector<std::string>{});
    ASSERT_TRUE(client->start());
    CMainFrame* frame = client->frame();
    QTreeWidget* tree = frame->localTree()->tree();
    auto hiddenAndFixed = [&] {
        for (unsigned id : {fax::paneid::CONTACTS, fax::paneid::PREVIEW}) {
            SCOPED_TRACE(id);
            EXPECT_TRUE(frame->pane(id)->isHidden());
            EXPECT_FALSE(frame->pane(id)->toggleViewAction()->isEnabled());
        }
    };
    hiddenAndFixed();
    // A local inbox with the preview option set, then leaving it: the pane stays hidden and the
    // option stays as the user set it.
    frame->pane(fax::paneid::LOCAL_FOLDERS)->raise();
    tree->setCurrentItem(itemOfType(tree, IFaxFolder::TYPE_LOCAL_INBOX));
    ASSERT_NE(frame->currentFolder(), nullptr);
    ASSERT_EQ(frame->currentFolder()->getType(), IFaxFolder::TYPE_LOCAL_INBOX);
    hiddenAndFixed();
    tree->setCurrentItem(itemOfType(tree, IFaxFolder::TYPE_LOCAL_TRASH));
    hiddenAndFixed();
    EXPECT_TRUE(options()->getShowPreviewPane());
    // A flow folder with the option set: still hidden; its pane closed there keeps the option.
    frame->setCurrentFolder(&flow);
    ASSERT_EQ(frame->currentFolder(), &flow);
    hiddenAndFixed();
    frame->pane(fax::paneid::PREVIEW)->close();
    EXPECT_TRUE(options()->getShowPreviewPane());
    tree->setCurrentItem(itemOfType(tree, IFaxFolder::TYPE_LOCAL_INBOX));
    EXPECT_TRUE(options()->getShowPreviewPane());
    client.reset();
    faxLibraryLinks() = FaxLibraryLinks{};
}

TEST(LocalPane, TheAlternativeLookKeepsBothTreesOnTheSideBarUntilAsked) {
    LinkLocalStore();
    {
        Client setup({});
        ASSERT_TRUE(setup.start());
        options()->setPanes(true, options()->getShowPhoneList(), options()->getShowPreviewPane());
    }
    CMainFrame::setAlternativeLook(1);
    auto client = std::make_unique<Client>(std::vector<std::string>{});
    const bool started = client->start();
    CMainFrame::setAlternativeLook(-1);
    ASSERT_TRUE(started);
    CMainFrame* frame = client->frame();
    ASSERT_TRUE(frame->hasAlternativeLook());
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

    // The preview on the right; the trees and the contacts on the left, the trees not tabbed.
    EXPECT_EQ(frame->dockWidgetArea(frame->pane(fax::paneid::PREVIEW)), Qt::RightDockWidgetArea);
    for (unsigned id : {fax::paneid::LOCAL_FOLDERS, fax::paneid::SERVERS, fax::paneid::CONTACTS}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(frame->dockWidgetArea(frame->pane(id)), Qt::LeftDockWidgetArea);
    }
    EXPECT_TRUE(frame->tabifiedDockWidgets(frame->pane(fax::paneid::LOCAL_FOLDERS)).isEmpty());
    EXPECT_FALSE(frame->pane(fax::paneid::LOCAL_FOLDERS)->features() &
                 QDockWidget::DockWidgetClosable);

    // Both trees start on the side bar, their panels hidden.
    auto button = [&](unsigned id) {
        return frame->findChild<QAbstractButton*>(QString("autoHide%1").arg(id));
    };
    auto flyout = [&](unsigned id) {
        return frame->findChild<QWidget*>(QString("flyout%1").arg(id));
    };
    for (unsigned id : {fax::paneid::LOCAL_FOLDERS, fax::paneid::SERVERS}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(frame->paneAutoHidden(id));
        EXPECT_TRUE(frame->pane(id)->isHidden());
        ASSERT_NE(button(id), nullptr);
        EXPECT_TRUE(button(id)->isVisible());
        ASSERT_NE(flyout(id), nullptr);
        EXPECT_FALSE(flyout(id)->isVisible());
    }
    EXPECT_EQ(frame->findChild<QAbstractButton*>("close2125"), nullptr);
    // The local folders were the pane selected: their folder is current.
    CFaxLFTreeView* local = frame->localTree();
    CFaxSFTreeView* servers = frame->serverTree();
    ASSERT_TRUE(QTest::qWaitFor([&] { return local->isActive(); }, 2000));
    ASSERT_NE(local->selectedFolder(), nullptr);
    EXPECT_EQ(frame->currentFolder(), local->selectedFolder());

    // A button slides its tree out over the view, and the one out before goes back.
    QTest::mouseClick(button(fax::paneid::SERVERS), Qt::LeftButton);
    EXPECT_TRUE(flyout(fax::paneid::SERVERS)->isVisible());
    EXPECT_TRUE(flyout(fax::paneid::SERVERS)->isAncestorOf(servers));
    EXPECT_TRUE(servers->isActive());
    EXPECT_FALSE(local->isActive());
    EXPECT_TRUE(
        flyout(fax::paneid::SERVERS)->geometry().intersects(frame->centralWidget()->geometry()));
    QTest::mouseClick(button(fax::paneid::LOCAL_FOLDERS), Qt::LeftButton);
    EXPECT_FALSE(flyout(fax::paneid::SERVERS)->isVisible());
    EXPECT_TRUE(flyout(fax::paneid::LOCAL_FOLDERS)->isVisible());
    EXPECT_TRUE(local->isActive());
    EXPECT_FALSE(servers->isActive());
    // Pressed again, or the focus going to the view, sends it back.
    QTest::mouseClick(button(fax::paneid::LOCAL_FOLDERS), Qt::LeftButton);
    EXPECT_FALSE(flyout(fax::paneid::LOCAL_FOLDERS)->isVisible());
    QTest::mouseClick(button(fax::paneid::LOCAL_FOLDERS), Qt::LeftButton);
    ASSERT_TRUE(flyout(fax::paneid::LOCAL_FOLDERS)->isVisible());
    QTest::mouseClick(frame->folderView(), Qt::LeftButton);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !flyout(fax::paneid::LOCAL_FOLDERS)->isVisible(); }, 2000));

    // The server list closed from its panel loses its button and its option; shown again, it
    // slides out.
    QTest::mouseClick(button(fax::paneid::SERVERS), Qt::LeftButton);
    QAbstractButton* close = frame->findChild<QAbstractButton*>("close2128");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(flyout(fax::paneid::SERVERS)->isVisible());
    // The side bar lays its buttons out on the next turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button(fax::paneid::SERVERS)->isVisible(); }, 2000));
    EXPECT_FALSE(options()->getShowServerList());
    frame->revealPane(fax::paneid::SERVERS);
    EXPECT_TRUE(QTest::qWaitFor([&] { return button(fax::paneid::SERVERS)->isVisible(); }, 2000));
    EXPECT_TRUE(flyout(fax::paneid::SERVERS)->isVisible());

    // Pinned, it is docked again with its tree, and active.
    QTest::mouseClick(frame->findChild<QAbstractButton*>("pin2128"), Qt::LeftButton);
    EXPECT_FALSE(frame->paneAutoHidden(fax::paneid::SERVERS));
    EXPECT_EQ(frame->pane(fax::paneid::SERVERS)->widget(), servers);
    EXPECT_TRUE(QTest::qWaitFor([&] { return servers->isVisible(); }, 2000));
    EXPECT_TRUE(servers->isActive());
    EXPECT_TRUE(frame->paneAutoHidden(fax::paneid::LOCAL_FOLDERS));
    // Its title bar sends it back to the side bar.
    QTest::mouseClick(frame->findChild<QAbstractButton*>("unpin2128"), Qt::LeftButton);
    EXPECT_TRUE(frame->paneAutoHidden(fax::paneid::SERVERS));
    EXPECT_FALSE(servers->isActive());
    EXPECT_TRUE(frame->pane(fax::paneid::SERVERS)->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] { return button(fax::paneid::SERVERS)->isVisible(); }, 2000));
    QTest::mouseClick(button(fax::paneid::SERVERS), Qt::LeftButton);
    EXPECT_TRUE(flyout(fax::paneid::SERVERS)->isAncestorOf(servers));
    EXPECT_TRUE(servers->isVisible());
    client.reset();
    faxLibraryLinks() = FaxLibraryLinks{};
}

// The demo account on the scripted appliance.
class ServerClient : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PEER(faxtest::ScriptedAppliance::unavailableReason());
        const std::string received = fax::test::jsonText(inboxListing);
        SKIP_WITHOUT_PEER(appliance.start(
            R"({"accounts": {"demo": {"password": "demo", "rights": ",8-40,8-31,8-51,8-13,8-12,"}}, "listings": {"/recvq/": ")" +
            received + R"(", "recvq": ")" + received + R"("}, "rules": )" + rules + "}"));
        prepare();
        client = std::make_unique<Client>(
            std::vector<std::string>{"-username=demo;password=demo;host=127.0.0.1;port=" +
                                     std::to_string(appliance.port())});
        ASSERT_TRUE(client->start());
        frame = client->frame();
        tree = frame->serverTree()->tree();
        frame->pane(fax::paneid::SERVERS)->show();
        frame->pane(fax::paneid::SERVERS)->raise();
    }
    void TearDown() override { client.reset(); }
    // Runs once the appliance is up, before the client starts.
    virtual void prepare() {}
    QTreeWidgetItem* node(int skip = 0) { return itemOfType(tree, IFaxFolder::TYPE_SERVER, skip); }
    // Opens the node and waits until its log-on is over. The log-on's question about the
    // server's version is turned down (the box would close itself after ten seconds).
    bool openNode(QTreeWidgetItem* item) {
        IFaxFolder* folder = CFaxTreeCtrl::folderOf(item);
        fax::test::BoxRefuser answer;
        tree->expandItem(item);
        return QTest::qWaitFor(
            [&] { return item->childCount() > 0 && !client->document()->isExpanding(folder); },
            20000);
    }

    faxtest::ScriptedAppliance appliance;
    std::string inboxListing;  // the server inbox's listing
    std::string rules = "[]";  // the appliance's scripted replies
    std::unique_ptr<Client> client;
    CMainFrame* frame = nullptr;
    QTreeWidget* tree = nullptr;
};

// Both trees filled: a local store of its own, and a fax waiting in the server inbox.
class BothTrees : public ServerClient {
protected:
    void SetUp() override {
        LinkLocalStore();
        inboxListing = fax::test::listingLine(CFaxRecvFileData::getListFormat(),
                                              {{'f', "fax1.tif"},
                                               {'n', "1234"},
                                               {'o', "demo"},
                                               {'p', "1"},
                                               {'s', "sender"},
                                               {'t', "2026.12.17 10:00:00"}}) +
                       "\n";
        ServerClient::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        local = frame->localTree();
    }
    void prepare() override {
        fs::create_directories(appliance.root() / "recvq");
        fax::test::writeFile(appliance.root() / "recvq/fax1.tif", "tiff");
    }
    void TearDown() override {
        ServerClient::TearDown();
        faxLibraryLinks() = FaxLibraryLinks{};
    }
    // The unreachable account added to the server list.
    IFaxFolder* addServer() { return fax::test::addUnreachableServer(); }

    CFaxLFTreeView* local = nullptr;
};

TEST_F(BothTrees, OpeningANodeOnlyExpandsIt) {
    QTreeWidgetItem* item = node();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(openNode(item)) << appliance.log();
    // Whatever the log-on sent after the node's folders came is in the transcript once every
    // connection the client opened has ended (the log-on's ends with its QUIT).
    auto allEnded = [&] {
        std::set<int> ended;
        for (const faxtest::TranscriptLine& line : appliance.transcript())
            if (line.isEvent && (line.text == "eof" || line.text == "quit" || line.text == "drop"))
                ended.insert(line.connection);
        return static_cast<int>(ended.size()) == appliance.connectionCount();
    };
    ASSERT_TRUE(QTest::qWaitFor(allEnded, 20000)) << appliance.log();
    for (const std::string& command : appliance.commands()) {
        SCOPED_TRACE(command);
        EXPECT_EQ(command.find("recvq"), std::string::npos);
        EXPECT_NE(command.rfind("RETR", 0), 0u);
    }
    IFaxFolder* localInbox = defaultInboxFolder();
    ASSERT_NE(localInbox, nullptr);
    EXPECT_EQ(localInbox->getUnreadCount(), 0);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_FALSE(w->objectName() == "newFaxAlert" && w->isVisible());
    }
}

TEST_F(BothTrees, ServerChangesWhileInTheLocalTreeLeaveTheLocalFolderCurrent) {
    CFaxSFTreeView* servers = frame->serverTree();
    ASSERT_TRUE(QTest::qWaitFor([&] { return servers->isActive(); }, 2000));
    tree->setCurrentItem(node());
    ASSERT_EQ(frame->currentFolder(), CFaxTreeCtrl::folderOf(node()));
    // Back to the local tab: its folder is current and the server tree is no longer active.
    frame->pane(fax::paneid::LOCAL_FOLDERS)->raise();
    ASSERT_TRUE(QTest::qWaitFor([&] { return local->isActive(); }, 2000));
    EXPECT_FALSE(servers->isActive());
    IFaxFolder* localFolder = local->selectedFolder();
    ASSERT_NE(localFolder, nullptr);
    EXPECT_EQ(frame->currentFolder(), localFolder);
    const QString caption = frame->captionText();
    CView* view = frame->folderView();

    // A server added, moved and removed: the server tree follows, the frame stays local.
    IFaxFolder* added = addServer();
    ASSERT_NE(added, nullptr);
    ASSERT_NE(node(1), nullptr);
    EXPECT_EQ(CFaxTreeCtrl::folderOf(tree->currentItem()), added);
    ASSERT_TRUE(MoveFolderUp(added)) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(CFaxTreeCtrl::folderOf(node(0)), added);
    ASSERT_TRUE(DeleteFolder(added, 0));
    // The selection after a removal is told on the next turn.
    ASSERT_TRUE(fax::test::drainQueuedEvents());
    EXPECT_EQ(node(1), nullptr);
    EXPECT_EQ(frame->currentFolder(), localFolder);
    EXPECT_EQ(frame->captionText(), caption);
    EXPECT_EQ(frame->folderView(), view);
    EXPECT_TRUE(local->isActive());
}

// A right click on a server record and back to the local inbox: the list shows its header and
// rows again.
TEST_F(BothTrees, TheLocalInboxShowsItsRowsAfterAServerRecordsMenu) {
    QTreeWidgetItem* item = node();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(openNode(item)) << appliance.log();
    QTreeWidgetItem* serverInbox = itemOfType(tree, IFaxFolder::TYPE_SERVER_INBOX);
    ASSERT_NE(serverInbox, nullptr);
    QTreeWidget* localTree = local->tree();
    QTreeWidgetItem* localInbox = itemOfType(localTree, IFaxFolder::TYPE_LOCAL_INBOX);
    ASSERT_NE(localInbox, nullptr);
    auto* inboxFolder = dynamic_cast<CLocalFileFolder*>(CFaxTreeCtrl::folderOf(localInbox));
    ASSERT_NE(inboxFolder, nullptr);
    FakeFolder kept(IFaxFolder::TYPE_LOCAL_INBOX, "收件箱");
    const std::string page = (fs::current_path() / "kept.tif").string();
    fax::test::writeFile(page, "page");
    for (const char* name : {"l1.tif", "l2.tif"}) {
        std::unique_ptr<IFaxFile> fax(receivedFax(&kept, name));
        ASSERT_TRUE(inboxFolder->addFile(fax.get(), page)) << FaxErrorHelper::getErrorMessage();
    }
    auto listShown = [&](int rows) {
        auto* list = dynamic_cast<CFaxFileReportView*>(frame->folderView());
        return list && !list->isFilling() && list->model()->rowCount() == rows &&
               list->tree()->header()->count() > 0 && list->tree()->header()->isVisible() &&
               list->tree()->updatesEnabled() && list->isVisible();
    };
    frame->pane(fax::paneid::LOCAL_FOLDERS)->raise();
    localTree->setCurrentItem(localInbox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShown(2); }, 10000));

    frame->pane(fax::paneid::SERVERS)->raise();
    tree->setCurrentItem(serverInbox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShown(1); }, 10000));
    auto* list = dynamic_cast<CFaxFileReportView*>(frame->folderView());
    ASSERT_NE(list, nullptr);
    // The menu of the record, closed with Escape.
    bool escaped = false;
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, &escaped] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer->stop();
        timer->deleteLater();
        QTest::keyClick(menu, Qt::Key_Escape);
        escaped = true;
    });
    timer->start();
    // The click gives the list the focus, which leaves it when the list goes.
    frame->activateWindow();
    list->tree()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->tree()->hasFocus(); }));
    // As a right click comes: the press on the row, then the menu's event.
    QWidget* rows = list->tree()->viewport();
    const QPoint at = list->tree()->visualRect(list->model()->index(0, 1)).center();
    QTest::mousePress(rows, Qt::RightButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, rows->mapToGlobal(at));
    QApplication::sendEvent(rows, &menuEvent);
    QTest::mouseRelease(rows, Qt::RightButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return escaped; }));

    frame->pane(fax::paneid::LOCAL_FOLDERS)->raise();
    localTree->setCurrentItem(localInbox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShown(2); }, 10000))
        << frame->captionText().toStdString();
}

TEST_F(ServerClient, OpeningANodeLogsOnAndShowsItsQueuesButNotUsersOrSettings) {
    QTreeWidgetItem* item = node();
    ASSERT_NE(item, nullptr);
    IFaxFolder* server = CFaxTreeCtrl::folderOf(item);
    EXPECT_TRUE(sameIcon(item->icon(0), resImageListIcon(kFolderImageList, 12)));
    EXPECT_EQ(server->getState(), IFaxFolder::STATE_NOT_EXPANDED);
    ASSERT_TRUE(openNode(item)) << appliance.log();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return sameIcon(item->icon(0), resImageListIcon(2002, 13)); }, 5000));
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const int type = CFaxTreeCtrl::folderOf(*it)->getType();
        EXPECT_NE(type, IFaxFolder::TYPE_SERVER_USERS);
        EXPECT_NE(type, IFaxFolder::TYPE_SERVER_CONFIG);
    }
    ASSERT_NE(itemOfType(tree, IFaxFolder::TYPE_SERVER_INBOX), nullptr);

    // A server inbox never shows a count; selecting it shows its list with the preview closed,
    // even with the option set.
    LinkLocalStore();
    options()->setPanes(true, false, true);
    QTreeWidgetItem* serverInbox = itemOfType(tree, IFaxFolder::TYPE_SERVER_INBOX);
    EXPECT_EQ(serverInbox->text(0).indexOf('('), -1);
    frame->pane(fax::paneid::PREVIEW)->show();
    tree->setCurrentItem(serverInbox);
    EXPECT_TRUE(frame->pane(fax::paneid::PREVIEW)->isHidden());

    // The node's page shows its state and the links its mask allows.
    tree->setCurrentItem(item);
    auto* page = dynamic_cast<CFormServerStatus*>(frame->folderView());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->server(), server);
    EXPECT_NE(page->statusText(), "服务器状态未知");
    const unsigned mask = server->getAction();
    EXPECT_EQ(page->link(fax::cmdid::SERVER_USERS)->isVisibleTo(page),
              (mask & IFaxFolder::ACTION_USER_ADMIN) != 0);
    EXPECT_EQ(page->link(fax::cmdid::SERVER_SETTINGS)->isVisibleTo(page),
              (mask & IFaxFolder::ACTION_SERVER_SETTINGS) != 0);
    EXPECT_TRUE(page->link(fax::cmdid::REFRESH_SERVER)->isVisibleTo(page));
    // A selection of another type leaves the page's server.
    FakeFolder other(IFaxFolder::TYPE_SERVER_INBOX, "x");
    page->OnUpdate(nullptr, HINT_SELECTION, static_cast<IFaxFolder*>(&other));
    EXPECT_EQ(page->server(), server);
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_NE(dynamic_cast<CServerStartPage*>(frame->folderView()), nullptr);
    faxLibraryLinks() = FaxLibraryLinks{};
}

// A server node whose action mask is fixed.
class MaskedServer : public FakeFolder {
public:
    MaskedServer(unsigned mask, IFaxFolder* parent)
        : FakeFolder(IFaxFolder::TYPE_SERVER, "fixed", parent), mask(mask) {}
    unsigned getAction() override { return mask; }
    unsigned mask;
};

TEST_F(ServerClient, TheSelectedServersMaskEnablesTheMenuAndShowsThePagesLinks) {
    constexpr unsigned kSession = IFaxFolder::ACTION_OPEN_SESSION;
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->serverTree()->isActive(); }, 2000));
    QTreeWidgetItem* top = tree->topLevelItem(0);
    CFaxTreeCtrl* ctrl = frame->serverTree()->treeCtrl();
    auto enabled = [&](CView* active, unsigned id) {
        frame->SetActiveView(active);
        frame->updateCommandUI();
        return frame->commandAction(id)->isEnabled();
    };
    const struct {
        const char* name;
        unsigned mask;
        bool settings, userAdmin;
    } rows[] = {
        {"Both", kSession | IFaxFolder::ACTION_SERVER_SETTINGS | IFaxFolder::ACTION_USER_ADMIN,
         true, true},
        {"NoSettings", kSession | IFaxFolder::ACTION_USER_ADMIN, false, true},
        {"NoUserAdmin", kSession | IFaxFolder::ACTION_SERVER_SETTINGS, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MaskedServer server(row.mask, CFaxTreeCtrl::folderOf(top));
        QTreeWidgetItem* item = ctrl->insertFolderItem(top, &server);
        tree->setCurrentItem(item);
        ASSERT_EQ(frame->currentFolder(), &server);
        // The main menu's server settings follow the node's mask.
        EXPECT_EQ(enabled(frame->serverTree(), fax::cmdid::SERVER_SETTINGS), row.settings);
        // The status page shows the user administration's link only with its bit; without
        // it the command is disabled too.
        auto* page = dynamic_cast<CFormServerStatus*>(frame->folderView());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->server(), &server);
        EXPECT_EQ(page->link(fax::cmdid::SERVER_USERS)->isVisibleTo(page), row.userAdmin);
        EXPECT_TRUE(page->link(fax::cmdid::REFRESH_SERVER)->isVisibleTo(page));
        if (!row.userAdmin) {
            EXPECT_FALSE(enabled(page, fax::cmdid::SERVER_USERS));
        }
        tree->setCurrentItem(top);
        delete item;
    }
}

// The first password is refused: the node's log-on asks for it, and its worker waits for the
// answer while the window keeps working.
class AskingServerClient : public ServerClient {
protected:
    AskingServerClient() {
        rules = R"([{"regex": "PASS .*", "times": 1, "reply": ["530 Login incorrect."]}])";
    }
};

TEST_F(AskingServerClient, WhileANodesLogOnAsksTheUserItsCommandsWaitForNothing) {
    QTreeWidgetItem* item = node();
    ASSERT_NE(item, nullptr);
    IFaxFolder* server = CFaxTreeCtrl::folderOf(item);
    COrvexDeskDoc* doc = client->document();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->serverTree()->isActive(); }, 2000));
    tree->setCurrentItem(item);
    bool asked = false;
    bool stillOpening = false;
    fax::test::ModalWatcher answer([&](QDialog* dialog) {
        if (qobject_cast<QMessageBox*>(dialog)) {
            dialog->reject();  // the question about the server's version
            return;
        }
        if (asked)
            return;
        asked = true;
        // Refresh and delete on the node in the middle of its log-on: neither waits for it.
        frame->executeCommand(fax::cmdid::REFRESH_SERVER);
        frame->executeCommand(fax::cmdid::DELETE);
        stillOpening = doc->isExpanding(server) && node() == item;
        dialog->accept();  // the password as stored
    });
    tree->expandItem(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->isExpanding(server); }, 20000));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(stillOpening);
    // The delete ran once the log-on was over.
    EXPECT_EQ(node(), nullptr);
}

TEST_F(ServerClient, ClosingWhileANodeOpensDropsItsAnswer) {
    QTreeWidgetItem* item = node();
    ASSERT_NE(item, nullptr);
    IFaxFolder* server = CFaxTreeCtrl::folderOf(item);
    tree->expandItem(item);
    ASSERT_TRUE(client->document()->isExpanding(server));
    // The log-on is under way on its worker when the client closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return appliance.connectionCount() > 0; }, 10000));
    // The log-on's questions get their cancel answers and the shut-down waits for it: when the
    // client is gone, the log-on's session is over too, and its late answer found no document.
    client.reset();
    for (int c = 1; c <= appliance.connectionCount(); ++c)
        EXPECT_TRUE(appliance.waitForEvent(c, "eof", 5000) || appliance.waitForEvent(c, "quit", 1))
            << "connection " << c;
    // The late answer, queued for the window, finds no document.
    ASSERT_TRUE(fax::test::drainQueuedEvents());
}

TEST_F(ServerClient, AnAddedServerRebuildsTheTreeAndADeletedOneLeavesTheSelection) {
    IConfigFactory* config = GetConfigFactory();
    ASSERT_NE(config, nullptr);
    IFaxFolder* added = fax::test::addUnreachableServer();
    ASSERT_NE(added, nullptr);
    ASSERT_NE(node(1), nullptr);
    EXPECT_EQ(CFaxTreeCtrl::folderOf(tree->currentItem()), added);
    // Moved up with the demo server selected: the tree is rebuilt in the new order and the
    // moved node is selected again.
    IFaxFolder* demo = CFaxTreeCtrl::folderOf(node(0));
    tree->setCurrentItem(node(0));
    ASSERT_TRUE(MoveFolderUp(added)) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(CFaxTreeCtrl::folderOf(node(0)), added);
    EXPECT_EQ(CFaxTreeCtrl::folderOf(node(1)), demo);
    EXPECT_EQ(CFaxTreeCtrl::folderOf(tree->currentItem()), added);
    EXPECT_EQ(frame->currentFolder(), added);

    // Refreshed from the tree, the server that cannot be reached says why, and its node shows
    // the picture of a log-on that failed.
    frame->pane(fax::paneid::SERVERS)->raise();
    frame->activateTree(frame->serverTree());
    QString shown;
    fax::test::ModalWatcher answer([&](QDialog* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            shown = box->text();
        dialog->reject();  // the box, or the login box if asked
    });
    FaxErrorHelper::setException(0, "", "");
    frame->executeCommand(fax::cmdid::REFRESH_SERVER);
    answer.stop();
    std::string error;
    GetLastFaxErrorText(error);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(shown.toStdString(), error);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sameIcon(node(0)->icon(0), resImageListIcon(kFolderImageList, 14)); }, 5000));

    // The status page of a server that cannot be reached: state unknown, the reason under it.
    auto* page = dynamic_cast<CFormServerStatus*>(frame->folderView());
    ASSERT_NE(page, nullptr);
    onNextDialog([](QDialog* dialog) { dialog->reject(); });  // the login box, if asked
    page->refreshStatus(true);
    EXPECT_TRUE(page->statusText().startsWith("服务器状态未知\n"))
        << page->statusText().toStdString();
    EXPECT_GT(page->statusText().size(), QString("服务器状态未知\n").size());

    // Deleting the selected server selects the server list first.
    ASSERT_TRUE(DeleteFolder(added, 0));
    EXPECT_EQ(node(1), nullptr);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(CFaxTreeCtrl::folderOf(tree->currentItem())->getType(), IFaxFolder::TYPE_SERVER_LIST);
}

}  // namespace
