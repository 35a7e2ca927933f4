/*
 * Provides the library's two panes: a tree that mirrors the stamp folders on disk and a page view
 * with the stamp editing commands. Each tree item carries a pointer to an entry held in m_entries,
 * which has its path, title and kind. Selection changes go to the document, which loads the stamp,
 * while its new-entry hint comes back to OnUpdate and adds an item. Renames and deletes change the
 * disk first, then the entries and the document. m_quiet marks label changes made by the code, so
 * that they are not taken for renames by the user.
 */
#include "desk/viewer/stamps/stampmanageview.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "desk/framework/menudata.h"
#include "desk/framework/qtresources.h"
#include "desk/viewer/pages/stamppassword.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/stamps/stamprules.h"
#include "desk/viewer/views/pagetools.h"
#include "platform/resourcechain.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kImageList = 2015;
// The item data under this role holds the address of the item's entry as an integer.
constexpr int kEntryRole = Qt::UserRole;
constexpr int kKeyboardMenuOffset = 5;

}  // namespace

// The string holds the status text, a line break and the tooltip: "Deletes the stamp\nDelete" sets
// both. Without a second part the action keeps the tooltip it had.
void setCommandTips(QAction* action, unsigned id) {
    const QString text = resString(id);
    if (!action || text.isEmpty())
        return;
    action->setStatusTip(text.section('\n', 0, 0));
    if (const QString tip = text.section('\n', 1, 1); !tip.isEmpty())
        action->setToolTip(tip);
}

CStampManageTreeView::CStampManageTreeView(QWidget* parent) : CView(parent) {
    using namespace fax::cmdid;
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("stampTree");
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setRootIsDecorated(true);
    m_tree->setIconSize(QSize(16, 16));
    // A click on an already selected item or the platform's edit key starts a rename. This works
    // just for items flagged editable, which addEntry sets and fill leaves off for the root
    // categories.
    m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    setFocusProxy(m_tree);

    // A null current item, as when the tree is emptied, is not passed on, so the document keeps
    // its selection.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (CStampManageDoc* document = GetDocument(); document && current)
            document->selectEntry(entryOf(current));
    });
    // Qt sends this signal for any change to an item, not just finished edits. Comparing with the
    // stored name filters out the ones that leave the label as it was.
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_quiet)
            return;
        const Entry* entry = entryOf(item);
        const std::string text = item->text(0).toStdString();
        if (entry && text != entry->name)
            (void)renameEntry(item, text);
    });
    m_tree->installEventFilter(this);
    // A right click first makes the item below it current, so the menu's commands and their
    // enabled states refer to that item. This runs selectEntry and may ask to save. A click on
    // empty space keeps the selection.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* item = m_tree->itemAt(pos))
            m_tree->setCurrentItem(item);
        showContextMenu(m_tree->viewport()->mapToGlobal(pos));
    });

    // A root category has no parent item, which is what shields it from rename, delete and
    // password. The commands check this again because their buttons are also enabled with nothing
    // selected.
    auto childEntry = [this] {
        const Entry* entry = selectedEntry();
        return entry && entry->parentItem;
    };
    // Off only on a root category; with nothing selected they are on and do nothing.
    for (unsigned id : {RENAME_STAMP, DELETE_STAMP, STAMP_PASSWORD})
        onUpdate(id, [this](CCmdUI& ui) {
            const Entry* entry = selectedEntry();
            ui.Enable(!entry || entry->parentItem);
        });
    onCommand(RENAME_STAMP, [this, childEntry] {
        if (childEntry())
            editLabel(m_tree->currentItem());
    });
    onCommand(DELETE_STAMP, [this, childEntry] {
        if (childEntry())
            deleteSelected();
    });
    onCommand(STAMP_PASSWORD, [this, childEntry] {
        if (childEntry())
            (void)setStampPassword(StampRules::withoutSlash(selectedEntry()->path), window());
    });
    // The kind is inherited from the root category, so any folder or stamp below a text category
    // also enables this command.
    onUpdate(NEW_BLANK_STAMP, [this](CCmdUI& ui) {
        const Entry* entry = selectedEntry();
        ui.Enable(entry && entry->kind == StampRules::kTextKind);
    });
    onCommand(NEW_BLANK_STAMP, [this] {
        const Entry* entry = selectedEntry();
        if (CStampManageDoc* document = GetDocument();
            document && entry && entry->kind == StampRules::kTextKind)
            document->newBlankStamp();
    });
}

CStampManageTreeView::~CStampManageTreeView() = default;

bool CStampManageTreeView::eventFilter(QObject* watched, QEvent* event) {
    // From the keyboard the menu opens near the tree's top-left corner.
    if (watched == m_tree && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // Returning true swallows the event, so the tree does not also send its own menu request
        // and open a second menu.
        showContextMenu(
            m_tree->viewport()->mapToGlobal(QPoint(kKeyboardMenuOffset, kKeyboardMenuOffset)));
        return true;
    }
    return CView::eventFilter(watched, event);
}

CStampManageDoc* CStampManageTreeView::GetDocument() const {
    return dynamic_cast<CStampManageDoc*>(CView::GetDocument());
}

// An item without stored data yields 0 and so a null entry. The pointers stay valid while
// m_entries grows, because it holds the entries through unique pointers.
CStampManageTreeView::Entry* CStampManageTreeView::entryOf(const QTreeWidgetItem* item) const {
    return item ? reinterpret_cast<Entry*>(item->data(0, kEntryRole).value<quintptr>()) : nullptr;
}

CStampManageTreeView::Entry* CStampManageTreeView::selectedEntry() const {
    return entryOf(m_tree->currentItem());
}

void CStampManageTreeView::OnInitialUpdate() {
    fill();
}

// The hint's entry is read for its path and parent item and not kept. An object of another type or
// an entry without a parent is ignored.
void CStampManageTreeView::OnUpdate(CView*, int hint, const HintObject& object) {
    if (hint != STAMP_HINT_NEW_ENTRY)
        return;
    const auto* held = std::get_if<CObject*>(&object);
    const auto* entry = held ? dynamic_cast<const Entry*>(*held) : nullptr;
    if (entry && entry->parentItem) {
        listFolder(entry->path, entry->parentItem, true);
        entry->parentItem->setExpanded(true);  // the new entry shows
    }
}

void CStampManageTreeView::fill() {
    CStampManageDoc* document = GetDocument();
    if (!document)
        return;
    m_quiet = true;
    m_tree->clear();
    for (const StampRules::Category& category : StampRules::categories()) {
        const std::string path = document->stampRoot + category.folder + "/";
        // Missing category folders are created on the way, so a new data folder starts with a
        // usable tree.
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec || !fs::is_directory(path, ec))
            continue;  // a category that cannot be made is left out
        auto* item = new QTreeWidgetItem(m_tree);
        item->setText(0, resString(category.labelId));
        item->setIcon(0, resImageListIcon(kImageList, category.image));
        auto entry = std::make_unique<Entry>();
        entry->item = item;
        entry->path = path;
        entry->name = item->text(0).toStdString();
        entry->kind = category.kind;
        // The entry must be attached before listFolder runs, since addEntry looks up the parent's
        // entry to pass its kind down.
        item->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry.get())));
        m_entries.push_back(std::move(entry));
        listFolder(path, item, false);
    }
    m_quiet = false;
}

// The item gets its text, icon and entry before it joins the tree, so it is complete by the time
// the tree can signal anything about it. Without an entry on the parent the kind is 0.
QTreeWidgetItem* CStampManageTreeView::addEntry(QTreeWidgetItem* parent, const std::string& path,
                                                const std::string& title, bool folder, bool first) {
    const Entry* above = entryOf(parent);
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(title));
    item->setIcon(0, resImageListIcon(kImageList,
                                      folder ? StampRules::IMAGE_FOLDER : StampRules::IMAGE_STAMP));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    auto entry = std::make_unique<Entry>();
    entry->parentItem = parent;
    entry->item = item;
    entry->path = path;
    entry->name = title;
    entry->stamp = folder ? 0 : 1;
    entry->kind = above ? above->kind : 0;
    item->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry.get())));
    m_entries.push_back(std::move(entry));
    if (first)
        parent->insertChild(0, item);
    else
        parent->addChild(item);
    return item;
}

// With single set, the path itself is added and, if it is a folder, its contents follow; otherwise
// just the contents of the path are added, recursing into folders.
void CStampManageTreeView::listFolder(const std::string& path, QTreeWidgetItem* parent,
                                      bool single) {
    // The old value is restored instead of false because calls nest: inside fill the flag is
    // already true and has to stay so until the whole tree is built.
    const bool quiet = m_quiet;
    m_quiet = true;
    if (single) {
        std::error_code ec;
        const fs::path at(StampRules::withoutSlash(path));
        const std::string name = at.filename().string();
        if (fs::is_directory(at, ec)) {
            // A new folder goes to the front of its parent and is then filled, while a new stamp
            // is appended at the end.
            QTreeWidgetItem* item =
                addEntry(parent, at.string() + "/", StampRules::title(name), true, true);
            // Anything that exists but lacks a stamp name falls through unlisted, such as an
            // imported file that isStampName rejects.
            listFolder(at.string() + "/", item, false);
        } else if (fs::exists(at, ec) && StampRules::isStampName(name)) {
            addEntry(parent, at.string(), StampRules::title(name), false, false);
        }
    } else {
        // Listed in tree order, so each goes after the ones before it.
        for (const StampRules::Listed& listed : StampRules::listFolder(path)) {
            QTreeWidgetItem* item =
                addEntry(parent, listed.path, listed.title, listed.folder, false);
            if (listed.folder)
                listFolder(listed.path, item, false);
        }
    }
    m_quiet = quiet;
}

void CStampManageTreeView::setLabel(QTreeWidgetItem* item, const QString& text) {
    const bool quiet = m_quiet;
    m_quiet = true;
    item->setText(0, text);
    m_quiet = quiet;
}

// This just opens the editor. The typed text comes back through itemChanged, which calls
// renameEntry.
void CStampManageTreeView::editLabel(QTreeWidgetItem* item) {
    const Entry* entry = entryOf(item);
    if (entry && entry->parentItem)
        m_tree->editItem(item, 0);
}

// When an edit leads here the item already shows the new text, so each refusal must put the stored
// name back. Nothing in the entries or the document changes until the rename on disk has
// succeeded.
bool CStampManageTreeView::renameEntry(QTreeWidgetItem* item, const std::string& label) {
    Entry* entry = entryOf(item);
    CStampManageDoc* document = GetDocument();
    if (!entry || !entry->parentItem || !document)
        return false;
    auto refuse = [&](unsigned messageId) {
        setLabel(item, QString::fromStdString(entry->name));
        if (messageId)
            (void)document->ask(messageId, MB_OK);
        return false;
    };
    if (!StampRules::labelAcceptable(label))
        return refuse(fax::strid::STAMP_LABEL_INVALID);
    const std::string oldPath = StampRules::withoutSlash(entry->path);
    const std::string newPath = StampRules::renamedPath(oldPath, label);
    // A label that leads to the same path is put back silently; otherwise the existence test below
    // would find the entry's own file and report the name as taken.
    if (newPath == oldPath)
        return refuse(0);
    std::error_code ec;
    // A rename never replaces what is there already.
    if (fs::exists(fs::symlink_status(newPath, ec)))
        return refuse(fax::strid::STAMP_NAME_TAKEN);
    fs::rename(oldPath, newPath, ec);
    if (ec) {
        // The label is put back before the failure is reported, so the tree shows the true name
        // while the message is open.
        refuse(0);
        document->fileFailed(oldPath, ec.message());
        return false;
    }
    setLabel(item, QString::fromStdString(label));
    entry->name = label;
    // A renamed folder's path loses its closing slash here, which is why users of entry paths go
    // through withoutSlash first.
    entry->path = newPath;
    // What lies below a renamed folder follows it.
    for (const auto& other : m_entries)
        if (other.get() != entry && other->path.rfind(oldPath + "/", 0) == 0)
            other->path = newPath + other->path.substr(oldPath.size());
    // The document follows last, so a loaded stamp is saved at its new place and does not recreate
    // the old one.
    document->entryMoved(entry, oldPath, newPath);
    return true;
}

void CStampManageTreeView::deleteSelected() {
    QTreeWidgetItem* item = m_tree->currentItem();
    Entry* entry = entryOf(item);
    CStampManageDoc* document = GetDocument();
    if (!entry || !entry->parentItem || !document)
        return;
    const std::string path = StampRules::withoutSlash(entry->path);
    if (document->ask(fax::strid::STAMP_DELETE_QUESTION, MB_YESNO, entry->name) != IDYES)
        return;
    // If the trash refuses the file, neither the entry nor the document has been touched yet.
    if (!QFile::moveToTrash(QString::fromStdString(path))) {
        document->fileFailed(path, "cannot be moved to the trash");
        return;  // the tree stays as it was
    }
    // The document must let go before the item is deleted: removing the current item can make
    // another one current, which runs selectEntry, and that would still see the deleted stamp as
    // selected. Deleting the item also removes the items below it, while their entries stay in
    // m_entries.
    document->entryMoved(entry, path, {});
    delete item;
}

void CStampManageTreeView::showContextMenu(const QPoint& globalPos) {
    CFrameWnd* frame = GetParentFrame();
    if (!frame)
        return;
    std::vector<MenuEntry> entries;
    std::string error;
    // The resource must start with a popup, whose children become the menu; if it cannot be
    // parsed, no menu appears.
    if (!parseMenu(fax::platform::loadResource("MENU", fax::menuid::STAMP_CONTEXT), entries,
                   error) ||
        entries.empty() || entries.front().kind != MenuEntry::POPUP)
        return;
    // Items of its own: the menu bar shows some of these commands under other texts. The text
    // after a tab is shown, not bound: the menu bar's keys stay as they are.
    auto* menu = new QMenu(this);
    menu->setObjectName("stampContextMenu");
    // popup returns at once, so the menu has to delete itself. The queued connection matters
    // because aboutToHide can come before the chosen action is triggered, and the action must
    // still exist then.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater, Qt::QueuedConnection);
    for (const MenuEntry& e : entries.front().children) {
        if (e.kind == MenuEntry::SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        if (e.kind != MenuEntry::ITEM)
            continue;
        QAction* action = menu->addAction(resIcon(e.id), QString::fromStdString(e.text));
        action->setIconVisibleInMenu(true);
        action->setData(e.id);
        setCommandTips(action, e.id);
        CCmdUI ui(e.id);
        // Each state is asked for once, as the menu is built, along the frame's command route. A
        // command that nobody handles is shown disabled.
        action->setEnabled(frame->OnCmdMsg(e.id, &ui) && ui.m_enabled);
        // The command runs through the frame so that it takes the same route as the menu bar. The
        // guarded pointer covers a frame destroyed before the action fires.
        connect(action, &QAction::triggered, frame,
                [frame = QPointer<CFrameWnd>(frame), id = e.id] {
                    if (frame)
                        frame->executeCommand(id);
                });
    }
    menu->popup(globalPos);
}

// ---- the editing view

CStampManageView::CStampManageView(QWidget* parent) : CTIFFPageView(parent) {
    using namespace fax::cmdid;
    // Choosing the select tool alters nothing in the stamp, so it leaves the change mark alone.
    onCommand(STAMP_SELECT_TOOL, [this] {
        if (CTIFFPageSet* pages = getPageSet())
            pages->setTool(TOOL_STAMP_SELECT);
    });
    onCommand(STAMP_CROP_TOOL, [this] {
        if (CTIFFPageSet* pages = getPageSet()) {
            pages->setTool(TOOL_CROP);
            pages->clearSelection();
            markChanged();
        }
    });
    // Without a current image there is nothing to pick from, and the stamp is not marked changed.
    onCommand(STAMP_PICK_TRANSPARENT, [this] {
        if (CTIFFPageSet* pages = getPageSet(); pages && pages->getCurrentImage()) {
            pages->setPickTransparent(true);
            markChanged();
        }
    });
    onCommand(STAMP_NO_TRANSPARENT, [this] {
        CTIFFPageSet* pages = getPageSet();
        CxImage* image = pages ? pages->getCurrentImage() : nullptr;
        if (!image)
            return;
        // CxImage takes -1 as having no transparent colour. The views are told to redraw because
        // the index alone changes nothing on screen.
        image->SetTransIndex(-1);
        if (CDocument* document = CView::GetDocument())
            document->UpdateAllViews(nullptr, PAGE_HINT_REDRAW, static_cast<CObject*>(pages));
        markChanged();
    });
    onCommand(STAMP_BLACK_WHITE, [this] {
        CTIFFPageSet* pages = getPageSet();
        // The mark is set just when the worker has started, so a refused start does not lead to a
        // save question.
        if (pages && pages->getCurrentImage() && pages->startWorker(STAMP_BLACK_WHITE))
            markChanged();
    });
    // While the page set is busy these commands are off, which keeps them from changing the image
    // under a running worker.
    for (unsigned id : {STAMP_PICK_TRANSPARENT, STAMP_NO_TRANSPARENT, STAMP_BLACK_WHITE})
        onUpdate(id, [this](CCmdUI& ui) {
            CTIFFPageSet* pages = getPageSet();
            ui.Enable(pages && pages->getCurrentImage() && !pages->isBusy());
        });
}

// Sets the flag that IsModified combines with the page set's own state; saveStamp clears it after
// a successful save.
void CStampManageView::markChanged() {
    if (auto* document = dynamic_cast<CStampManageDoc*>(CView::GetDocument()))
        document->setStampChanged(1);
}
