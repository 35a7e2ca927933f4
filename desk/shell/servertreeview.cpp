#include "desk/shell/servertreeview.h"

#include <QHeaderView>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desk/shell/faxfactories.h"
#include "desk/shell/folderimages.h"
#include "desk/shell/mainframe.h"
#include "desk/shell/orvexdeskdoc.h"
#include "desk/shell/qtresources.h"
#include "desk/shell/viewhints.h"
#include "ifaxfolder.h"

namespace {
constexpr int kFolderRole = Qt::UserRole + 1;
constexpr int kTreeControlId = 5550;

// Children may be asked for without building them: asking a node that is not open would log
// on to its server.
bool childrenKnown(IFaxFolder* folder) {
    const auto state = folder->getState();
    return folder->getType() == IFaxFolder::TYPE_SERVER_LIST ||
           state == IFaxFolder::STATE_HAS_CHILDREN || state == IFaxFolder::STATE_EMPTY;
}

bool shownInTree(IFaxFolder* folder) {
    const auto type = folder->getType();
    return type != IFaxFolder::TYPE_SERVER_USERS && type != IFaxFolder::TYPE_SERVER_CONFIG;
}
}  // namespace

CFaxSFTreeView::CFaxSFTreeView(QWidget* parent)
    : CFaxSFTreeView(&GetServerFactoryFolder, IFaxFolder::CATGORY_SERVER, parent) {}

CFaxSFTreeView::CFaxSFTreeView(IFaxFolder* (*root)(), IFaxFolder::ENUM_CATGORY category,
                               QWidget* parent)
    : CView(parent), m_root(root), m_category(category), m_tree(new QTreeWidget(this)) {
    m_tree->setObjectName(QString("c%1").arg(kTreeControlId));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setIconSize(QSize(16, 16));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &CFaxSFTreeView::onExpanded);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { onCurrentChanged(item); });
}

IFaxFolder* CFaxSFTreeView::folderOf(QTreeWidgetItem* item) {
    return item ? static_cast<IFaxFolder*>(item->data(0, kFolderRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* CFaxSFTreeView::findItem(IFaxFolder* folder) const {
    if (!folder)
        return nullptr;
    std::vector<QTreeWidgetItem*> open;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        open.push_back(m_tree->topLevelItem(i));
    while (!open.empty()) {
        QTreeWidgetItem* item = open.back();
        open.pop_back();
        if (folderOf(item) == folder)
            return item;
        for (int i = 0; i < item->childCount(); ++i)
            open.push_back(item->child(i));
    }
    return nullptr;
}

void CFaxSFTreeView::addChildren(QTreeWidgetItem* item, IFaxFolder* folder) {
    if (!childrenKnown(folder)) {
        // Only a server's folders are waiting for its logon (a queue has no folders below it);
        // a local folder lists its subfolders when it is opened. Neither is asked here: a
        // worker that raised the event being shown may hold the store.
        if (folder->getType() == IFaxFolder::TYPE_SERVER ||
            folder->isCatgory(IFaxFolder::CATGORY_LOCAL))
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        return;
    }
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    const int count = folder->getChildCount();
    for (int i = 0; i < count; ++i) {
        IFaxFolder* child = folder->getChild(static_cast<unsigned>(i));
        if (!child || !shownInTree(child))
            continue;
        auto* childItem = new QTreeWidgetItem(item, {QString::fromStdString(child->getCaption())});
        childItem->setData(0, kFolderRole, QVariant::fromValue<void*>(child));
        childItem->setIcon(0,
                           resImageListIcon(kFolderImageList, folderImageIndex(child->getType())));
        addChildren(childItem, child);
    }
}

void CFaxSFTreeView::fillTree() {
    m_filling = true;
    QSet<void*> expanded;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->isExpanded())
            expanded.insert(folderOf(*it));
    IFaxFolder* selected = folderOf(m_tree->currentItem());
    const bool first = m_tree->topLevelItemCount() == 0;

    m_tree->clear();
    if (IFaxFolder* root = m_root()) {
        auto* top = new QTreeWidgetItem(m_tree, {QString::fromStdString(root->getCaption())});
        top->setData(0, kFolderRole, QVariant::fromValue<void*>(root));
        top->setIcon(0, resImageListIcon(kFolderImageList, folderImageIndex(root->getType())));
        addChildren(top, root);
        const QSet<void*> shownBefore = m_nodesWithFolders;
        m_nodesWithFolders.clear();
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            IFaxFolder* folder = folderOf(*it);
            const bool hasFolders = childrenKnown(folder) && (*it)->childCount() > 0;
            const bool isNode = folder->getType() == IFaxFolder::TYPE_SERVER;
            if (isNode && hasFolders)
                m_nodesWithFolders.insert(folder);
            // A node shown open stays open, and one whose folders have just come opens.
            const bool newlyFilled = isNode && hasFolders && !shownBefore.contains(folder);
            if ((first && folder == root) ||
                (hasFolders && (expanded.contains(folder) || newlyFilled)))
                (*it)->setExpanded(true);
        }
        QTreeWidgetItem* current = findItem(selected);
        m_tree->setCurrentItem(current ? current : top);
    }
    m_filling = false;
}

void CFaxSFTreeView::OnInitialUpdate() {
    fillTree();
}

void CFaxSFTreeView::OnUpdate(CView*, int hint, const HintObject& object) {
    IFaxFolder* const* folder = std::get_if<IFaxFolder*>(&object);
    switch (hint) {
        case HINT_FOLDER_CHANGED:
        case HINT_CHILD_ADDED:
        case HINT_CHILD_REMOVED:
        case HINT_CHILD_MOVED:
            // A fill that expands local folders hears their events: it shows them already.
            if (!m_filling && folder && *folder && (*folder)->isCatgory(m_category))
                fillTree();
            break;
        case HINT_CLEAR_TREES:
            m_tree->clear();
            break;
        default:
            break;
    }
}

void CFaxSFTreeView::onExpanded(QTreeWidgetItem* item) {
    IFaxFolder* folder = folderOf(item);
    if (m_filling || !folder || childrenKnown(folder))
        return;
    // The server's session is opened by a refresh of that server on the link's workers (never
    // on this thread); the tree fills when the link reports the server's folders.
    if (folder->isCatgory(IFaxFolder::CATGORY_LOCAL)) {
        // The folder's own storage, read on this thread.
        ExpandFolder(folder);
        fillTree();
        return;
    }
    IFaxFolder* root = m_root();
    if (!root || folder->getType() != IFaxFolder::TYPE_SERVER)
        return;
    for (int i = 0; i < root->getChildCount(); ++i)
        if (root->getChild(static_cast<unsigned>(i)) == folder) {
            StartSendReceive((i + 1) | SENDRECV_STATUS | SENDRECV_RECEIVE);
            return;
        }
}

void CFaxSFTreeView::onCurrentChanged(QTreeWidgetItem* item) {
    IFaxFolder* folder = folderOf(item);
    if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame()))
        frame->setCurrentFolder(folder);
    if (m_filling || !folder)
        return;
    if (auto* document = dynamic_cast<COrvexDeskDoc*>(GetDocument()))
        document->onSelectionChanged(this, folder, false);
}
