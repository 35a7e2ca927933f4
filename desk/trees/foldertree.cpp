/*
 * Shows the folders as tree items and keeps them in step with the folder model. Each item holds a
 * bare folder pointer; the control builds, labels and finds items, while its view deals with
 * selection, activation and commands. A command calls a model function such as MoveFolder, and
 * items come and go as the model's events reach OnUpdate as hints. A new selection passes through
 * onSelChanged to announce, which tells the frame first and then the document. A derived view must
 * hand over its control before anything else uses the tree.
 */
#include "desk/trees/foldertree.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QResizeEvent>
#include <QTimer>

#include "desk/framework/deskdocument.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/shelldialogs.h"
#include "desk/framework/viewframe.h"
#include "desk/framework/viewhints.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

constexpr int kFolderRole = kFolderItemRole;
constexpr int kTreeControlId = 5550;
constexpr int kFolderCommandsPopup = 2;
constexpr char kFolderMime[] = "application/x-faxdesk-folder";

std::string s(unsigned id) {
    return fax::platform::loadString(id);
}

QMainWindow* mainWindow() {
    CWinAppTarget* app = CWinAppTarget::instance();
    return app ? app->m_pMainWnd : nullptr;
}

// Session state of a server node's account: 0 not tried, 1 refused or unreachable, 2 logged in.
int sessionState(IFaxFolder* node) {
    // A node without an account and an account of unknown state both count as not tried.
    IFaxConnectConfig* account = FaxHostHelper::getConnectConifg(node);
    if (!account || account->isStateUnknown())
        return 0;
    return account->isLoggedIn() ? 2 : 1;
}

// Null while there is no configuration factory, so callers have to test the result.
IFaxOptionConfig* treeOptions() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

}  // namespace

QIcon folderIcon(IFaxFolder* folder) {
    if (!folder)
        return {};
    const int type = folder->getType();
    const int image = type == IFaxFolder::TYPE_SERVER ? serverNodeImage(sessionState(folder))
                                                      : folderImageIndex(type);
    return resImageListIcon(kFolderImageList, image);
}

IFaxFolder* defaultInboxFolder() {
    // The function is reached through a link table, so an entry that is not set gives null instead
    // of being called.
    const auto& get = faxLibraryLinks().vaultGetDefaultInboxFolder;
    return get ? get() : nullptr;
}

QString storeFileFilter() {
    // "text|pattern|text|pattern||": the texts name the patterns.
    const QStringList parts = QString::fromStdString(s(fax::strid::STORE_FILE_FILTER)).split('|');
    // Only the texts are kept, joined in Qt's form. "A (*.a)|*.a|B (*.b)|*.b||" splits into six
    // parts; the loop takes parts 0 and 2, skips the empty part 4, and the result is "A (*.a);;B
    // (*.b)".
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].trimmed().isEmpty())
            filters << parts[i].trimmed();
    return filters.join(";;");
}

QString withStoreSuffix(const QString& path) {
    // "post" becomes "post.fsd", while "post.old" has a suffix already and stays as it is.
    return QFileInfo(path).suffix().isEmpty() ? path + ".fsd" : path;
}

// ---- CFaxTreeCtrl

CFaxTreeCtrl::CFaxTreeCtrl(CView* view) : QTreeWidget(view), m_view(view) {
    // Gives the name "c5550", the same "c" plus number form by which dialog controls are looked
    // up.
    setObjectName(QString("c%1").arg(kTreeControlId));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // This expandItem hides the QTreeWidget slot of the same name. It is called because an item
    // has been opened, and it is also called directly to fill an item; opening the item is done
    // with setExpanded. The signal does not arrive while the control's signals are blocked.
    connect(this, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { expandItem(item); });
}

IFaxFolder* CFaxTreeCtrl::folderOf(QTreeWidgetItem* item) {
    return folderOfItem(item);
}

IDeskDocument* CFaxTreeCtrl::document() const {
    // Null when the view has no document or one of another kind.
    return dynamic_cast<IDeskDocument*>(m_view->GetDocument());
}

QTreeWidgetItem* CFaxTreeCtrl::insertFolderItem(QTreeWidgetItem* parent, IFaxFolder* folder) {
    // A folder of a hidden type is left out together with everything below it.
    if (!folder || !shownInTree(folder->getType()))
        return nullptr;
    // Always appends, without looking for an existing item of the same folder. Callers check
    // first, by child count or by findItem, or a folder would be listed twice.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setData(0, kFolderRole, QVariant::fromValue<void*>(folder));
    item->setIcon(0, folderIcon(folder));
    refreshItem(item, folder);
    // Only children the model has already loaded are followed. Other folders get theirs when the
    // item is opened.
    if (folder->getState() == IFaxFolder::STATE_HAS_CHILDREN) {
        const int count = folder->getChildCount();
        for (int i = 0; i < count; ++i)
            insertFolderItem(item, folder->getChild(static_cast<unsigned>(i)));
    }
    return item;
}

void CFaxTreeCtrl::refreshItem(QTreeWidgetItem* item, IFaxFolder* folder) {
    // Lets callers pass the result of a search directly, also when the folder has no item.
    if (!item)
        return;
    if (!folder)
        folder = folderOf(item);
    if (!folder)
        return;
    const int type = folder->getType();
    // The unread count is asked for only where the label shows it; other types pass 0.
    const TreeLabel label = treeLabel(type, folder->getCaption(),
                                      showsUnreadCount(type) ? folder->getUnreadCount() : 0);
    item->setText(0, QString::fromStdString(label.text));
    QFont font = item->font(0);
    font.setBold(label.bold);
    item->setFont(0, font);
    // Only a server node's picture can change after insertion, since it follows the session state.
    if (type == IFaxFolder::TYPE_SERVER)
        item->setIcon(0, folderIcon(folder));
    item->setChildIndicatorPolicy(hasExpandButton(folder->getState())
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicator);
}

QTreeWidgetItem* CFaxTreeCtrl::findFolderItem(IFaxFolder* folder, bool serverTree) const {
    // A folder of the other tree's category cannot be here, so the walk is spared.
    if (!folder ||
        folder->isCatgory(serverTree ? IFaxFolder::CATGORY_LOCAL : IFaxFolder::CATGORY_SERVER))
        return nullptr;
    // The path is collected upwards and then walked from its end. For a folder C in B in root A it
    // holds C, B, A; A is sought among the top items, B among A's children and C among B's. The
    // folder must still be linked to its parents for this to work.
    std::vector<IFaxFolder*> path;
    for (IFaxFolder* f = folder; f; f = f->getParent())
        path.push_back(f);
    QTreeWidgetItem* found = nullptr;
    int count = topLevelItemCount();
    // Reads the children of found, or the top items before the first match, so found and count
    // have to change together.
    auto at = [&](int i) { return found ? found->child(i) : topLevelItem(i); };
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        QTreeWidgetItem* match = nullptr;
        for (int i = 0; i < count && !match; ++i)
            if (folderOf(at(i)) == *it)
                match = at(i);
        // An ancestor without an item means the folder is not listed either, for instance because
        // its branch was never opened.
        if (!match)
            return nullptr;
        found = match;
        count = found->childCount();
    }
    return found;
}

bool CFaxTreeCtrl::appendCommands(const std::vector<FolderMenuRow>& rows, IFaxFolder* folder,
                                  QMenu* target, const std::vector<MenuEntry>& source) {
    auto* frame = dynamic_cast<CFrameWnd*>(mainWindow());
    bool any = false;
    // Without a folder the action mask is 0, so only rows that need no action bit can pass. The id
    // 0 stands for a separator, which does not count as a command in the result.
    for (unsigned id : folderMenuCommands(rows, folder ? folder->getAction() : 0)) {
        if (id == 0) {
            target->addSeparator();
            continue;
        }
        // Looked up among the direct entries of source only; an id that is not there leaves the
        // text empty.
        QString text;
        for (const MenuEntry& e : source)
            if (e.kind == MenuEntry::ITEM && e.id == id)
                text = QString::fromStdString(e.text);
        QAction* action = frame ? frame->commandAction(id, text) : target->addAction(text);
        if (frame) {
            // The frame's action may carry the main menu's text with its accelerator.
            auto* item = new QAction(action->icon(), text, target);
            // The menu's own item forwards to the frame's action, so the command runs by the same
            // path as from the main menu. The item belongs to target and goes away with it.
            connect(item, &QAction::triggered, action, &QAction::trigger);
            item->setData(id);
            target->addAction(item);
        }
        any = true;
    }
    return any;
}

void CFaxTreeCtrl::showContextMenu(QTreeWidgetItem* item, const QPoint& globalPos) {
    // Cleared first, so that an early return does not leave an earlier menu reported by
    // contextMenu().
    m_menu = nullptr;
    std::vector<MenuEntry> entries;
    std::string error;
    if (!parseMenu(fax::platform::loadResource("MENU", fax::menuid::CONTEXT), entries, error) ||
        entries.size() <= kFolderCommandsPopup)
        return;
    auto* menu = new QMenu(this);
    // popup() below returns at once, so the menu has to outlive this call and delete itself on
    // closing; m_menu is a QPointer and turns null then.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!buildContextMenu(folderOf(item), menu, entries[kFolderCommandsPopup].children)) {
        // A menu that is never shown never closes, so it is deleted by hand.
        delete menu;
        return;
    }
    if (auto* frame = dynamic_cast<CFrameWnd*>(mainWindow()))
        frame->updateCommandUI();
    m_menu = menu;
    menu->popup(globalPos);
}

void CFaxTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    // itemAt expects viewport coordinates, not those of the screen. A click beside the items gives
    // no menu.
    QTreeWidgetItem* item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!item)
        return;
    // The commands act on the selected folder, so the clicked item has to become current before
    // the menu is built.
    setCurrentItem(item);
    showContextMenu(item, event->globalPos());
}

void CFaxTreeCtrl::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    auto* view = dynamic_cast<CFaxFolderTreeView*>(m_view);
    // The window coming back gives the focus to the tree that had it, also when its pane is
    // behind the other tab now: that tree stays inactive.
    if (!view || !view->isShown())
        return;
    // The frame does the activation when there is one; otherwise the view activates itself.
    if (IViewFrame* frame = view->viewFrame())
        frame->activateTreeView(view, true);
    else
        view->OnActivateView(true);
}

// ---- views

CFaxCustomTreeView::CFaxCustomTreeView(QWidget* parent) : CView(parent) {}

void CFaxCustomTreeView::setTreeCtrl(CFaxTreeCtrl* tree) {
    m_tree = tree;
    // Fits the control to the view's present size; later sizes come through resizeEvent.
    m_tree->setGeometry(0, 0, width(), height());
}

void CFaxCustomTreeView::resizeEvent(QResizeEvent* event) {
    CView::resizeEvent(event);
    // The derived constructor sets the control after this base is built, so there may be none yet.
    if (m_tree)
        m_tree->setGeometry(0, 0, event->size().width(), event->size().height());
}

CFaxFolderTreeView::CFaxFolderTreeView(QWidget* parent) : CFaxCustomTreeView(parent) {}

void CFaxFolderTreeView::OnInitialUpdate() {
    // The flag keeps a repeated initial update from connecting again, which would announce each
    // selection more than once.
    if (!m_selectionWatched) {
        m_selectionWatched = true;
        connect(tree(), &QTreeWidget::currentItemChanged, this, [this] { onSelChanged(); });
    }
    treeCtrl()->fillTree();
}

QTreeWidgetItem* CFaxFolderTreeView::getDefaultItem() {
    return tree()->topLevelItem(0);
}

IFaxFolder* CFaxFolderTreeView::selectedFolder() const {
    return folderOf(tree()->currentItem());
}

QTreeWidgetItem* CFaxFolderTreeView::findItem(IFaxFolder* folder) const {
    return treeCtrl()->findFolderItem(folder, isServerTree());
}

void CFaxFolderTreeView::announce(QTreeWidgetItem* item, bool force) {
    IFaxFolder* folder = folderOf(item);
    bool newView = false;
    if (IViewFrame* frame = viewFrame()) {
        // Telling the frame may replace the folder view. Comparing the pointer before and after
        // shows this, and a new view then forces the document's update even when force is false.
        const CView* before = frame->folderView();
        frame->setCurrentFolder(folder, item ? item->icon(0) : QIcon());
        newView = frame->folderView() != before;
    }
    // A view just made has no folder yet, even when the document has this one already (told
    // while the view was being replaced, as the focus left the old one).
    if (auto* doc = dynamic_cast<IDeskDocument*>(GetDocument()); doc && folder)
        doc->onSelectionChanged(this, folder, force || newView);
}

bool CFaxFolderTreeView::isShown() const {
    // A pane behind another tab stays visible to Qt but has nothing on screen.
    return isVisible() && !visibleRegion().isEmpty();
}

void CFaxFolderTreeView::onSelChanged() {
    // A hidden, inactive tree keeps its selection changes to itself, so it cannot take over the
    // frame from the tree in use.
    if (!m_active && !isShown())
        return;
    QTreeWidgetItem* item = tree()->currentItem();
    if (!item)
        return;
    // Forced, because the selection has changed. OnActivateView passes false, as it may come back
    // to a folder the document already has.
    announce(item, true);
    if (IViewFrame* frame = viewFrame())
        frame->activateTreeView(this, false);
    else if (CFrameWnd* frame = GetParentFrame())
        frame->SetActiveView(this);
}

IFaxFolder* CFaxFolderTreeView::hintFolder(const HintObject& object) {
    // get_if gives null when the hint holds another type, so such hints end up as no folder.
    IFaxFolder* const* held = std::get_if<IFaxFolder*>(&object);
    return held ? *held : nullptr;
}

QTreeWidgetItem* CFaxFolderTreeView::showAddedChild(IFaxFolder* folder) {
    // A folder without a parent yields null here, so a root is never inserted by this path. A
    // child of an unlisted parent is skipped too and comes later with its parent's subtree.
    QTreeWidgetItem* parent = folder ? findItem(folder->getParent()) : nullptr;
    if (!parent)
        return nullptr;
    if (QTreeWidgetItem* known = findItem(folder))
        treeCtrl()->refreshItem(known, folder);
    else
        treeCtrl()->insertFolderItem(parent, folder);
    return parent;
}

void CFaxFolderTreeView::removeItem(QTreeWidgetItem* item) {
    if (!item)
        return;
    // Removal events may come after the store has deleted a whole subtree: the item that
    // becomes current now may belong to a folder whose own event is still to come. The new
    // selection is told once the events are through.
    const bool wasCurrent = tree()->currentItem() == item || item->isSelected();
    {
        // Deleting the item makes Qt choose another current item. With signals blocked, that
        // choice does not reach onSelChanged in the middle of the events.
        const QSignalBlocker quiet(tree());
        delete item;
    }
    // Runs from the event loop and reads the current item only then. With this as its context, the
    // call is dropped if the view is destroyed first.
    if (wasCurrent || !tree()->currentItem())
        QTimer::singleShot(0, this, [this] { onSelChanged(); });
}

void CFaxFolderTreeView::OnActivateView(bool active) {
    // Set before the announcement, since onSelChanged lets an active tree through even when it is
    // not on screen.
    m_active = active;
    if (!active)
        return;
    QTreeWidgetItem* item = tree()->currentItem();
    if (!item) {
        item = getDefaultItem();
        if (!item)
            return;
        tree()->scrollToItem(item);
        // Blocked so that choosing the default item does not announce it through onSelChanged as
        // well; the call at the end tells it once.
        const QSignalBlocker quiet(tree());
        tree()->setCurrentItem(item);
    }
    announce(item, false);
}

void CFaxFolderTreeView::enableByBit(unsigned id, unsigned bit) {
    // The folder is read each time the command's state is updated, so one registration serves
    // every later selection.
    onUpdate(id, [this, bit](CCmdUI& ui) {
        IFaxFolder* folder = selectedFolder();
        ui.Enable(folder && (folder->getAction() & bit) != 0);
    });
}

void CFaxFolderTreeView::onFolderCommand(unsigned id, unsigned bit,
                                         std::function<void(IFaxFolder*)> run) {
    enableByBit(id, bit);
    onCommand(id, [this, bit, run = std::move(run)] {
        IFaxFolder* folder = selectedFolder();
        // The mask is tested again when the command runs, because the enabled state dates from the
        // last update and the selection may have changed since.
        if (folder && (folder->getAction() & bit) != 0)
            run(folder);
    });
}

// ---- the local tree

CFaxLFTreeCtrl::CFaxLFTreeCtrl(CView* view) : CFaxTreeCtrl(view) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void CFaxLFTreeCtrl::fillTree() {
    // Deletes all items, so item pointers kept from before are no longer valid.
    clear();
    IFaxFolder* root = GetLocalFactoryFolder();
    if (!root)
        return;
    QTreeWidgetItem* top = insertFolderItem(nullptr, root);
    if (!top)
        return;
    {
        // The root's own opening below finds its children already there.
        const QSignalBlocker quiet(this);
        expandItem(top);
        // Follows expandItem, whose refreshItem would set the indicator from the state again. The
        // root keeps its button even without stores.
        top->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        top->setExpanded(true);
    }
    // Signals are back on here, so opening each store calls expandItem and loads its children. The
    // tree starts with the root and the stores open, and deeper folders wait for the user.
    for (int i = 0; i < top->childCount(); ++i)
        top->child(i)->setExpanded(true);
}

void CFaxLFTreeCtrl::expandItem(QTreeWidgetItem* item) {
    IFaxFolder* folder = folderOf(item);
    // A filled item needs no loading, and a second pass would double its children.
    if (!folder || item->childCount() > 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ExpandFolder(folder);
    // The child-added events have inserted the children; an expansion that raised none (no
    // window to tell yet) is caught up here.
    if (item->childCount() == 0 && folder->getState() == IFaxFolder::STATE_HAS_CHILDREN) {
        const int count = folder->getChildCount();
        for (int i = 0; i < count; ++i)
            insertFolderItem(item, folder->getChild(static_cast<unsigned>(i)));
    }
    // Takes the state after the expansion, so the button and the label match what was found.
    refreshItem(item, folder);
    QApplication::restoreOverrideCursor();
    // Passes no view as the sender, unlike announce, and always forces the update.
    if (IDeskDocument* doc = document())
        doc->onSelectionChanged(nullptr, folder, true);
}

bool CFaxLFTreeCtrl::buildContextMenu(IFaxFolder* folder, QMenu* target,
                                      const std::vector<MenuEntry>& source) {
    return appendCommands(kLocalTreeMenu, folder, target, source);
}

bool CFaxLFTreeCtrl::canDrag(QTreeWidgetItem* item) const {
    IFaxFolder* folder = folderOf(item);
    if (!folder)
        return false;
    // A folder directly under the local root is a store, which canDragFolder is told apart from
    // ordinary folders. A folder without a parent counts as no store.
    IFaxFolder* parent = folder->getParent();
    return canDragFolder(folder->getAction(),
                         parent && parent->getType() == IFaxFolder::TYPE_LOCAL_ROOT);
}

bool CFaxLFTreeCtrl::dropFolder(QTreeWidgetItem* source, QTreeWidgetItem* target) {
    IFaxFolder* from = folderOf(source);
    IFaxFolder* to = folderOf(target);
    if (!from || !to || !canDropFolder(to, to->getType(), from->getParent(), from->getType()))
        return false;
    if (!MoveFolder(from, to)) {
        ShowLastFaxError();
        return false;
    }
    // The events of the move may have deleted the source item and made a new one, so the item is
    // searched by folder and source is not used again.
    if (QTreeWidgetItem* moved = findFolderItem(from, false))
        setCurrentItem(moved);
    return true;
}

void CFaxLFTreeCtrl::startDrag(Qt::DropActions) {
    QTreeWidgetItem* item = currentItem();
    if (!canDrag(item))
        return;
    // Kept for dropEvent, which runs inside exec() below and takes the dragged item from here. It
    // is cleared once the drag has ended, however it ended.
    m_dragged = item;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // The data is empty: the format alone marks the drag as a folder of this program.
    data->setData(kFolderMime, QByteArray());
    drag->setMimeData(data);
    drag->setPixmap(resImageListIcon(kFolderImageList, 2).pixmap(16, 16));
    drag->setHotSpot(QPoint(8, 8));
    drag->exec(Qt::MoveAction);
    m_dragged = nullptr;
}

void CFaxLFTreeCtrl::dragEnterEvent(QDragEnterEvent* event) {
    // Drags from other windows or other controls are refused, since only this control knows the
    // dragged item.
    if (event->source() == this && event->mimeData()->hasFormat(kFolderMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CFaxLFTreeCtrl::dragMoveEvent(QDragMoveEvent* event) {
    // The base class handles scrolling and the drop mark, but it may refuse the position. The
    // answer is then set to accept, and whether the target is allowed is decided in dropFolder.
    QTreeWidget::dragMoveEvent(event);
    if (event->source() == this)
        event->acceptProposedAction();
}

void CFaxLFTreeCtrl::dropEvent(QDropEvent* event) {
    // The model moves the folder; its events move the item.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (m_dragged && target)
        dropFolder(m_dragged, target);
    // The base class is not called, and IgnoreAction reports that Qt itself moved nothing, so the
    // items change only through the model's events.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

CFaxLFTreeView::CFaxLFTreeView(QWidget* parent) : CFaxFolderTreeView(parent) {
    setObjectName("localTree");
    // The view is the control's parent and deletes it.
    setTreeCtrl(new CFaxLFTreeCtrl(this));
    onFolderCommand(fax::cmdid::NEW_FOLDER, IFaxFolder::ACTION_ADD,
                    [this](IFaxFolder* f) { newFolder(f); });
    onFolderCommand(fax::cmdid::MOVE_FOLDER, IFaxFolder::ACTION_MOVE,
                    [this](IFaxFolder* f) { moveFolder(f); });
    onFolderCommand(fax::cmdid::RENAME_FOLDER, IFaxFolder::ACTION_RENAME,
                    [this](IFaxFolder* f) { renameFolder(f); });
    onFolderCommand(fax::cmdid::DELETE, IFaxFolder::ACTION_REMOVE,
                    [this](IFaxFolder* f) { deleteFolder(f, false); });
    onFolderCommand(fax::cmdid::DELETE_PERMANENT, IFaxFolder::ACTION_DELETE,
                    [this](IFaxFolder* f) { deleteFolder(f, true); });
    // The list is reloaded only after the trash was emptied. With no sender named, no view is left
    // out of the update.
    onFolderCommand(fax::cmdid::EMPTY_TRASH, IFaxFolder::ACTION_EMPTY_TRASH, [this](IFaxFolder* f) {
        if (EmptyTrashFolder(f))
            if (CDocument* doc = GetDocument())
                doc->UpdateAllViews(nullptr, HINT_RELOAD_LIST, f);
    });
    // Import, export and the local password are the document's commands: enabled here by the
    // selected folder's mask, run by the document.
    for (unsigned id :
         {fax::cmdid::IMPORT_STORE, fax::cmdid::EXPORT_STORE, fax::cmdid::LOCAL_PASSWORD})
        enableByBit(id, IFaxFolder::ACTION_STORE_FILE);
}

QTreeWidgetItem* CFaxLFTreeView::getDefaultItem() {
    IFaxOptionConfig* opts = treeOptions();
    if (opts && opts->getGotoInbox())
        if (QTreeWidgetItem* inbox = findItem(defaultInboxFolder()))
            return inbox;
    return CFaxFolderTreeView::getDefaultItem();
}

void CFaxLFTreeView::OnUpdate(CView*, int hint, const HintObject& object) {
    IFaxFolder* folder = hintFolder(object);
    switch (hint) {
        case HINT_FOLDER_CHANGED:
            treeCtrl()->refreshItem(findItem(folder), folder);
            // The frame is told even when the folder has no item here, as it may show the caption
            // elsewhere.
            if (IViewFrame* frame = viewFrame())
                frame->folderCaptionChanged(folder);
            break;
        case HINT_CHILD_ADDED:
            showAddedChild(folder);
            break;
        case HINT_CHILD_REMOVED:
            removeItem(findItem(folder));
            break;
        // A move changes no item on this hint; items are inserted and deleted only on the added
        // and removed hints.
        case HINT_CHILD_MOVED:
            break;
        case HINT_SELECT_FOLDER:
            if (QTreeWidgetItem* item = findItem(folder))
                tree()->setCurrentItem(item);
            break;
        case HINT_CLEAR_TREES:
            tree()->clear();
            break;
        default:
            update();
            break;
    }
}

void CFaxLFTreeView::newFolder(IFaxFolder* folder) {
    // Children of the local root are store files, so there a file path is asked for; everywhere
    // else a name is enough.
    if (folder->getType() != IFaxFolder::TYPE_LOCAL_ROOT) {
        std::string name;
        if (!CDlgInput::ask(this, s(fax::strid::NEW_FOLDER_TITLE),
                            s(fax::strid::FOLDER_NAME_PROMPT), &name) ||
            fax::text::trim(name).empty())
            return;
        if (IFaxFolder* created = CreateFolder(folder, name))
            if (QTreeWidgetItem* item = findItem(created))
                tree()->setCurrentItem(item);
        return;
    }
    IConfigFactory* config = GetConfigFactory();
    // An existing file can be chosen without Qt's overwrite question. Without a configuration the
    // dialog gets no start folder.
    const QString path = QFileDialog::getSaveFileName(
        this, QString::fromStdString(s(fax::strid::STORE_FILE_CHOOSER_TITLE)),
        config ? QString::fromStdString(config->getPersonDir()) : QString(), storeFileFilter(),
        nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    // For the root, CreateFolder is given the full path in place of a caption.
    if (!CreateFolder(folder, withStoreSuffix(path).toStdString()))
        ShowLastFaxError();
}

void CFaxLFTreeView::moveFolder(IFaxFolder* folder) {
    IFaxFolder* parent = folder->getParent();
    if (parent && parent->getType() == IFaxFolder::TYPE_LOCAL_ROOT) {
        // Relocating a store file is the document's command.
        if (CDocument* doc = GetDocument())
            doc->OnCmdMsg(fax::cmdid::MOVE_FOLDER, nullptr);
        return;
    }
    auto* doc = dynamic_cast<IDeskDocument*>(GetDocument());
    // The chooser is limited to folders of the moved folder's type. No choice, or the folder
    // itself, ends the command without a message.
    IFaxFolder* target = doc ? doc->selectFolder(folder->getType()) : nullptr;
    if (!target || target == folder)
        return;
    if (!MoveFolder(folder, target))
        ShowLastFaxError();
}

void CFaxLFTreeView::renameFolder(IFaxFolder* folder) {
    // The present caption is the starting text of the prompt.
    std::string name = folder->getCaption();
    if (!CDlgInput::ask(mainWindow(), s(fax::strid::RENAME_FOLDER_TITLE),
                        s(fax::strid::RENAME_FOLDER_PROMPT), &name) ||
        fax::text::trim(name).empty())
        return;
    if (!RenameFolder(folder, name))
        ShowLastFaxError();
    // Also runs after a failed rename: the label is read back from the folder, so it shows the
    // name the model holds.
    treeCtrl()->refreshItem(findItem(folder), folder);
    if (IViewFrame* frame = viewFrame())
        frame->folderCaptionChanged(folder);
}

void CFaxLFTreeView::deleteFolder(IFaxFolder* folder, bool permanently) {
    if (permanently &&
        QMessageBox::question(this, QApplication::applicationName(),
                              QString::fromStdString(s(fax::strid::DELETE_FOLDERS_FOREVER)),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Read before the deletion, since folder must not be used afterwards. A folder without a
    // parent is not deleted.
    IFaxFolder* parent = folder->getParent();
    if (!parent)
        return;
    if (!DeleteFolder(folder, permanently ? 1 : 0)) {
        ShowLastFaxError();
        return;
    }
    // If Qt has already made the parent current while signals were blocked, this fires nothing,
    // and the call queued by removeItem announces it instead.
    if (QTreeWidgetItem* item = findItem(parent))
        tree()->setCurrentItem(item);
}
