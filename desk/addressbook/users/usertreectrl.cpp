/*
 * Shows the node tree of a CTreeUserParse as a tree widget and carries selection, check marks and
 * search between the two. buildTree makes a new parse, lets makeItems build the items outside the
 * view, inserts them and then carries out the steps noted in Fill. Items and matches point into
 * the nodes owned by m_parse, so they hold until the next buildTree. Before the first buildTree,
 * searching and collecting find nothing. collectChosen leaves the choice itself to chosenEntries.
 */
#include "desk/addressbook/users/usertreectrl.h"

#include <QHeaderView>

#include <unordered_set>

#include "desk/addressbook/users/userrules.h"
#include "desk/framework/qtresources.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {
constexpr unsigned kImageList = 2011;
constexpr int kNodeRole = Qt::UserRole;

// An item that answers its icon and node from members: an icon or a value set on an item is
// stored in lists of its own, several allocations per item of a large directory.
class CUserTreeItem : public QTreeWidgetItem {
public:
    CUserTreeItem(CTreeUserData* node, const QIcon& icon)
        : QTreeWidgetItem(UserType), m_node(node), m_icon(icon) {}
    // The node travels as a quintptr, and node() must read it back as that same type. Text and
    // check state still come from the base class.
    QVariant data(int column, int role) const override {
        if (column == 0 && role == Qt::DecorationRole)
            return m_icon;
        if (column == 0 && role == kNodeRole)
            return QVariant::fromValue(reinterpret_cast<quintptr>(m_node));
        return QTreeWidgetItem::data(column, role);
    }

private:
    CTreeUserData* m_node;
    QIcon m_icon;
};
}  // namespace

CUserTreeCtrl::CUserTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
}

// Gives null for a null item and also for an item that holds no value under this role, since the
// value then reads as 0.
CTreeUserData* CUserTreeCtrl::node(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<CTreeUserData*>(item->data(0, kNodeRole).value<quintptr>())
                : nullptr;
}

// Compares addresses in a walk over the whole tree, so a node of an earlier parse is not a valid
// argument. The const_cast is there because the iterator takes a non-const widget; nothing is
// changed through it.
QTreeWidgetItem* CUserTreeCtrl::itemOf(const CTreeUserData* wanted) const {
    for (QTreeWidgetItemIterator it(const_cast<CUserTreeCtrl*>(this)); *it; ++it)
        if (node(*it) == wanted)
            return *it;
    return nullptr;
}

void CUserTreeCtrl::buildTree(IFaxUser::SELECT_PARAM* param, int ownDepartment, bool selectFirst,
                              int idToSelect) {
    const QSignalBlocker quiet(this);
    m_param = param;
    m_idToSelect = idToSelect;
    // The current id has to be read here, before clear() and the reset of m_parse destroy the item
    // and its node. A current roles or groups node is not remembered, as it stands for no entry.
    if (topLevelItemCount() > 0 && m_idToSelect == -1)
        if (const CTreeUserData* current = node(currentItem()); current && current->isEntry())
            m_idToSelect = current->id;
    // Items and matches go before the parse, because both point to its nodes. With a null
    // parameter the tree then stays empty.
    clear();
    m_matches.clear();
    m_parse.reset();
    if (!param)
        return;
    m_parse = std::make_unique<CTreeUserParse>(
        *param, ownDepartment,
        userrules::splitItems(fax::platform::loadString(fax::strid::USER_TREE_LABELS)));
    if (m_images.isEmpty())
        for (int i = 0; i < resImageList(kImageList).size(); ++i)
            m_images << resImageListIcon(kImageList, i);
    // A set, because makeItems looks up the id of each entry node. Fill keeps a reference to it,
    // so it must outlive the fill.
    std::unordered_set<int> preselected;
    if ((param->mode & userview::kCheckBoxes) && param->preselected)
        for (const IFaxUser::USER_DATA* e : *param->preselected)
            if (e)
                preselected.insert(e->id);

    // The items are made outside the view and handed to it at once: an item added to a shown
    // tree costs the model's and the view's bookkeeping for each of its fields.
    Fill fill{preselected, {}, {}, false};
    insertTopLevelItems(0, makeItems(*m_parse->root(), fill));
    // Expanding has an effect only on items that are already in a tree, so it has to wait until
    // after the insertion.
    for (QTreeWidgetItem* item : fill.expanded)
        item->setExpanded(true);
    // True makes the item current, false scrolls to it; later steps decide what is finally in
    // view.
    for (const auto& [item, makeCurrent] : fill.steps)
        makeCurrent ? setCurrentItem(item) : scrollToItem(item);
    // The fallback applies when no entry had the wanted id, for example after the selected entry
    // was deleted.
    if (selectFirst && !currentItem())
        if (const CTreeUserData* first = m_parse->firstTopEntry())
            setCurrentItem(itemOf(first));
}

// Works depth-first and touches nothing but the new items and fill. The items have no owner until
// the caller inserts them or adds them to a parent.
QList<QTreeWidgetItem*> CUserTreeCtrl::makeItems(const CTreeUserData& from, Fill& fill) {
    const bool checks = m_param->mode & userview::kCheckBoxes;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(from.children.size()));
    for (const auto& child : from.children) {
        auto* item = new CUserTreeItem(child.get(), m_images.value(child->image));
        // Names come from the appliance: plain text, never markup.
        item->setText(0, QString::fromStdString(child->label));
        // Category nodes get no check box, so they read as unchecked in collectChosen.
        if (checks && child->isEntry()) {
            const bool on = fill.preselected.count(child->id) > 0;
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            if (on)
                fill.steps.emplace_back(item, false);
        }
        item->addChildren(makeItems(*child, fill));
        // hasCurrent lets the first entry reached win when an id occurs twice in the tree.
        if (child->isEntry() && child->id == m_idToSelect && !fill.hasCurrent) {
            fill.steps.emplace_back(item, true);
            fill.hasCurrent = true;
        }
        if (!child->children.empty())
            fill.expanded.push_back(item);
        items.push_back(item);
    }
    return items;
}

// Overwrites the caller's chosen list, also with an empty result; without a parameter or list it
// changes nothing.
bool CUserTreeCtrl::collectChosen() {
    if (!m_param || !m_param->chosen)
        return false;
    std::vector<const CTreeUserData*> marked;
    const bool checks = m_param->mode & userview::kCheckBoxes;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        // A selected category node may be marked here; chosenEntries drops it.
        const bool on = checks ? (*it)->checkState(0) == Qt::Checked : (*it)->isSelected();
        if (on)
            marked.push_back(node(*it));
    }
    *m_param->chosen = chosenEntries(*m_param, marked);
    return !m_param->chosen->empty();
}

bool CUserTreeCtrl::searchFirst(const std::string& text) {
    // A search that finds nothing also ends the previous one's matches.
    m_matches = m_parse ? m_parse->search(text) : decltype(m_matches){};
    m_shownMatch = 0;
    if (m_matches.empty())
        return false;
    showMatch();
    return true;
}

bool CUserTreeCtrl::nextMatch() {
    if (m_matches.empty())
        return false;
    // Wraps around: with three matches, index 2 is followed by (2 + 1) % 3 = 0. The empty check
    // above also keeps the divisor from being 0.
    m_shownMatch = (m_shownMatch + 1) % m_matches.size();
    showMatch();
    return true;
}

// Needs a non-empty m_matches with m_shownMatch inside it. Signals are not blocked here, unlike in
// buildTree, so listeners hear of the new current item.
void CUserTreeCtrl::showMatch() {
    clearSelection();
    if (QTreeWidgetItem* item = itemOf(m_matches[m_shownMatch])) {
        setCurrentItem(item);
        scrollToItem(item);
    }
}
