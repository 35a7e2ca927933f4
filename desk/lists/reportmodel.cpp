/*
 * Presents the stored records to Qt views as a flat list or as a two-level tree of groups,
 * filtered and sorted. m_records owns the rows in arrival order; m_flat and the groups only hold
 * indices into it. populate() rebuilds one of the two, and the lookups choose between them by
 * isGrouped(). The layout is read live through a borrowed pointer, so a change of columns needs
 * resetColumns(), and a change of sort, grouping or filter reaches the rows already shown only
 * through populate().
 */
#include "desk/lists/reportmodel.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QStyle>

#include <algorithm>
#include <map>
#include <numeric>

#include "desk/framework/qtresources.h"

namespace {

// Group rows carry internal id 0; record rows under a group carry the group's index plus 1.
constexpr quintptr kTopLevel = 0;

Qt::Alignment qtAlignment(int alignment) {
    switch (alignment) {
        case ALIGN_CENTER:
            return Qt::AlignCenter;
        case ALIGN_RIGHT:
            return Qt::AlignRight | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

CFaxReportModel::CFaxReportModel(const ReportLayout* layout, QObject* parent)
    : QAbstractItemModel(parent), m_layout(layout) {}

CFaxReportModel::~CFaxReportModel() = default;

// Nothing about columns is cached here; the reset makes the views ask for columnCount() and
// headerData() again. It also invalidates the indexes they hold.
void CFaxReportModel::resetColumns() {
    beginResetModel();
    endResetModel();
}

void CFaxReportModel::appendRecords(std::vector<std::unique_ptr<CFaxRecord>> rows) {
    if (rows.empty())
        return;
    // While grouped, the row counts come from m_groups, so storing records changes nothing the
    // views can see and needs no insert signal.
    if (isGrouped()) {
        for (auto& row : rows)
            m_records.push_back(std::move(row));
        return;  // shown with the next populate()
    }
    // Marks where the new rows start. With 5 stored and 3 added, records 5 to 7 are tested, and if
    // 6 fails the filter only 5 and 7 are shown.
    const std::size_t before = m_records.size();
    for (auto& row : rows)
        m_records.push_back(std::move(row));
    std::vector<int> shown;
    for (std::size_t r = before; r < m_records.size(); ++r)
        if (passesFilter(static_cast<int>(r)))
            shown.push_back(static_cast<int>(r));
    if (shown.empty())
        return;
    const int first = static_cast<int>(m_flat.size());
    // Qt wants the range announced before the data changes, with the last row inclusive: 4 rows
    // shown and 2 new ones give 4 to 5. An empty range would be invalid, hence the return above.
    beginInsertRows({}, first, first + static_cast<int>(shown.size()) - 1);
    m_flat.insert(m_flat.end(), shown.begin(), shown.end());
    endInsertRows();
}

// m_collapsed is left alone, so groups the user closed come back closed when the rows are filled
// again.
void CFaxReportModel::removeAllRecords() {
    beginResetModel();
    m_records.clear();
    m_flat.clear();
    m_groups.clear();
    endResetModel();
}

const CFaxRecordItem* CFaxReportModel::cell(int record, int itemIndex) const {
    return m_records[static_cast<std::size_t>(record)]->item(itemIndex);
}

// Hidden columns do not count, so showing or hiding a column can change which rows match.
bool CFaxReportModel::passesFilter(int record) const {
    if (m_filter.isEmpty())
        return true;
    for (const ReportColumn& column : m_layout->columns) {
        if (!column.visible)
            continue;
        const CFaxRecordItem* item = cell(record, column.itemIndex);
        if (item &&
            QString::fromStdString(item->getCaption()).contains(m_filter, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Works in three steps: rank the captions of each group level, sort the record indices by rank and
// then by the sort cell, and cut the sorted run into groups wherever the key changes.
void CFaxReportModel::populate() {
    beginResetModel();
    const std::size_t count = m_records.size();
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    if (!m_filter.isEmpty())
        order.erase(
            std::remove_if(order.begin(), order.end(), [this](int r) { return !passesFilter(r); }),
            order.end());
    // Shown in groups without a group order of their own: grouped by the sort column.
    std::vector<int> groups = m_layout->groupOrder;
    // Only the local list is extended; the layout's own group order stays empty.
    if (groups.empty() && m_layout->showItemsInGroups && m_layout->sortItem >= 0)
        groups.push_back(m_layout->sortItem);
    const int sortItem = m_layout->sortItem;
    const bool ascending = m_layout->sortAscending;
    // One time serves the whole pass, so that all rows are grouped against the same moment.
    const std::time_t now = m_groupTime ? m_groupTime : std::time(nullptr);

    // Each group level ranks the rows by their caption: one caption is one group, the groups
    // ordered as their cells compare (icons by the caption text).
    const std::size_t levels = groups.size();
    // Both tables are flat, with row r at level k stored at r * levels + k: with 2 levels, row 3
    // uses places 6 and 7.
    std::vector<std::string> captions(count * levels);
    std::vector<int> ranks(count * levels, 0);
    for (std::size_t k = 0; k < levels; ++k) {
        std::vector<const CFaxRecordItem*> cells(count);
        for (std::size_t r = 0; r < count; ++r) {
            // Filled for filtered-out rows too, because the cells are addressed by record number.
            cells[r] = cell(static_cast<int>(r), groups[k]);
            captions[r * levels + k] = cells[r] ? cells[r]->getGroupCaption(now) : std::string();
        }
        // Starts from the filtered order, so hidden rows receive no rank.
        std::vector<int> byCell = order;
        std::stable_sort(byCell.begin(), byCell.end(), [&](int a, int b) {
            const CFaxRecordItem* x = cells[static_cast<std::size_t>(a)];
            const CFaxRecordItem* y = cells[static_cast<std::size_t>(b)];
            // A missing cell sorts before a present one, and two missing ones are equal.
            if (!x || !y)
                return !x && y;
            // The casts are valid only after both kinds have been checked.
            if (x->kind() == CFaxRecordItem::KIND_ICON && y->kind() == CFaxRecordItem::KIND_ICON)
                return static_cast<const CFaxRecordItemIcon*>(x)->compareGroupCaption(
                           *static_cast<const CFaxRecordItemIcon*>(y)) < 0;
            return x->compare(*y) < 0;
        });
        std::map<std::string, int> rankOf;
        for (int row : byCell) {
            const std::string& caption = captions[static_cast<std::size_t>(row) * levels + k];
            // A caption takes the next number when first met and keeps it: "A", "B", "A" gives 0,
            // 1, 0. Rows with equal captions thus share a rank even when their cells differ, which
            // keeps a group in one piece.
            const auto it = rankOf.try_emplace(caption, static_cast<int>(rankOf.size())).first;
            ranks[static_cast<std::size_t>(row) * levels + k] = it->second;
        }
    }
    // The sort cells, taken out once: the sort then touches no row.
    std::vector<const CFaxRecordItem*> keys;
    if (sortItem >= 0) {
        keys.resize(count);
        for (std::size_t r = 0; r < count; ++r)
            keys[r] = m_records[r]->item(sortItem);
    }
    // With neither groups nor a sort column the rows stay in arrival order. The sort is stable, so
    // equal rows keep that order as well.
    if (levels > 0 || sortItem >= 0) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const auto ua = static_cast<std::size_t>(a);
            const auto ub = static_cast<std::size_t>(b);
            // Ranks are compared first and take no notice of the sort direction, which turns only
            // the rows inside a group.
            for (std::size_t k = 0; k < levels; ++k)
                if (ranks[ua * levels + k] != ranks[ub * levels + k])
                    return ranks[ua * levels + k] < ranks[ub * levels + k];
            if (sortItem < 0)
                return false;
            const CFaxRecordItem* x = keys[ua];
            const CFaxRecordItem* y = keys[ub];
            // A missing cell against a present one gives 0 - 1 = -1, so it comes first when
            // ascending and last when descending.
            const int c = (!x || !y) ? (x ? 1 : 0) - (y ? 1 : 0) : x->compare(*y);
            // Both directions use a strict comparison; negating the ascending test would call
            // equal rows less than each other and break the sort.
            return ascending ? c < 0 : c > 0;
        });
    }
    m_groups.clear();
    m_flat.clear();
    // If grouping is asked for but no row passes the filter, both lists end up empty and
    // isGrouped() is false.
    if (groups.empty()) {
        m_flat = std::move(order);
    } else {
        std::vector<std::string> titles(levels);
        for (std::size_t k = 0; k < levels; ++k)
            if (const int at = m_layout->findItem(groups[k]); at >= 0)
                titles[k] = m_layout->columns[static_cast<std::size_t>(at)].title;
        int position = 0;
        for (int row : order) {
            std::string caption;
            std::string titled;
            std::string key;
            for (std::size_t k = 0; k < levels; ++k) {
                if (k > 0) {
                    caption += ", ";
                    titled += ", ";
                }
                const std::string& value = captions[static_cast<std::size_t>(row) * levels + k];
                caption += value;
                titled += titles[k] + ": " + value;
                // The key uses control characters as separators because captions may themselves
                // contain ", ". Items 2 and 5 with "Sent" and "May" give 2, 0x1F, Sent, 0x1E, 5,
                // 0x1F, May, 0x1E. The item numbers keep a closed group from matching the same
                // text under another column.
                key += std::to_string(groups[k]) + '\x1f' + value + '\x1e';
            }
            // The sort has put equal keys side by side, so comparing with the last group is
            // enough. The position becomes the group's first display place: groups of 3 and 2 rows
            // start at 0 and 3.
            if (m_groups.empty() || m_groups.back().key != key)
                m_groups.push_back({caption, titled, key, !m_collapsed.count(key), {}, position});
            m_groups.back().rows.push_back(row);
            ++position;
        }
    }
    endResetModel();
}

bool CFaxReportModel::isGroupExpanded(int groupRow) const {
    return groupRow >= 0 && static_cast<std::size_t>(groupRow) < m_groups.size() &&
           m_groups[static_cast<std::size_t>(groupRow)].expanded;
}

// Records the state and repaints the arrow. rowCount() still reports the rows of a closed group,
// so hiding them is up to the view.
void CFaxReportModel::setGroupExpanded(int groupRow, bool expanded) {
    if (groupRow < 0 || static_cast<std::size_t>(groupRow) >= m_groups.size() ||
        m_groups[static_cast<std::size_t>(groupRow)].expanded == expanded)
        return;
    Group& group = m_groups[static_cast<std::size_t>(groupRow)];
    group.expanded = expanded;
    // The set outlives m_groups, and populate() looks keys up in it when it builds the groups
    // anew.
    if (expanded)
        m_collapsed.erase(group.key);
    else
        m_collapsed.insert(group.key);
    const QModelIndex row = createIndex(groupRow, 0, kTopLevel);
    emit dataChanged(row, row, {Qt::DecorationRole});
}

CFaxRecord* CFaxReportModel::recordAt(int index) const {
    if (index < 0 || index >= recordCount())
        return nullptr;
    return m_records[static_cast<std::size_t>(index)].get();
}

CFaxRecord* CFaxReportModel::recordOf(const QModelIndex& index) const {
    if (!index.isValid())
        return nullptr;
    if (isGrouped()) {
        if (index.internalId() == kTopLevel)
            return nullptr;
        // The internal id is the group's index plus 1, so 1 stands for group 0. The index must
        // date from the current grouping, as the vector access is not range-checked.
        const Group& group = m_groups[index.internalId() - 1];
        return recordAt(group.rows[static_cast<std::size_t>(index.row())]);
    }
    return recordAt(m_flat[static_cast<std::size_t>(index.row())]);
}

bool CFaxReportModel::isGroupRow(const QModelIndex& index) const {
    return index.isValid() && isGrouped() && index.internalId() == kTopLevel;
}

// Rows of closed groups are included. The reserved size is an upper limit, since a filter may
// leave fewer.
std::vector<QModelIndex> CFaxReportModel::displayRows() const {
    std::vector<QModelIndex> rows;
    rows.reserve(m_records.size());
    if (isGrouped()) {
        for (std::size_t g = 0; g < m_groups.size(); ++g)
            for (std::size_t r = 0; r < m_groups[g].rows.size(); ++r)
                rows.push_back(createIndex(static_cast<int>(r), 0, g + 1));
    } else {
        for (std::size_t r = 0; r < m_flat.size(); ++r)
            rows.push_back(createIndex(static_cast<int>(r), 0, kTopLevel));
    }
    return rows;
}

int CFaxReportModel::displayPosition(const QModelIndex& index) const {
    if (!index.isValid())
        return -1;
    if (!isGrouped())
        return index.row();
    if (index.internalId() == kTopLevel)
        return -1;
    // Row 1 of a group whose first place is 3 stands at place 4; group rows themselves are not
    // counted.
    return m_groups[index.internalId() - 1].first + index.row();
}

// Searches the shown rows one by one. The result is invalid for a record that is filtered out or,
// while grouped, was added since the last populate().
QModelIndex CFaxReportModel::indexOf(const CFaxRecord* record, int column) const {
    if (isGrouped()) {
        for (std::size_t g = 0; g < m_groups.size(); ++g)
            for (std::size_t r = 0; r < m_groups[g].rows.size(); ++r)
                if (recordAt(m_groups[g].rows[r]) == record)
                    return createIndex(static_cast<int>(r), column, g + 1);
    } else {
        for (std::size_t r = 0; r < m_flat.size(); ++r)
            if (recordAt(m_flat[r]) == record)
                return createIndex(static_cast<int>(r), column, kTopLevel);
    }
    return {};
}

// Repaints the row where it stands; a changed sort or group cell moves it only at the next
// populate(). A record not shown is ignored.
void CFaxReportModel::recordChanged(const CFaxRecord* record) {
    const QModelIndex first = indexOf(record, 0);
    if (first.isValid())
        emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
}

QModelIndex CFaxReportModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid()) {
        const std::size_t top = isGrouped() ? m_groups.size() : m_flat.size();
        return static_cast<std::size_t>(row) < top ? createIndex(row, column, kTopLevel)
                                                   : QModelIndex();
    }
    // Record rows have no children, so the tree ends at the second level.
    if (!isGroupRow(parent))
        return {};
    const Group& group = m_groups[static_cast<std::size_t>(parent.row())];
    if (static_cast<std::size_t>(row) >= group.rows.size())
        return {};
    // Adding 1 keeps the children of group 0 apart from top-level rows, whose id is 0.
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

// Reverses the id made by index(): a child with id 3 belongs to group row 2. The parent index is
// in column 0, the only one for which rowCount() reports children.
QModelIndex CFaxReportModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kTopLevel)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kTopLevel);
}

int CFaxReportModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(isGrouped() ? m_groups.size() : m_flat.size());
    if (parent.column() == 0 && isGroupRow(parent))
        return static_cast<int>(m_groups[static_cast<std::size_t>(parent.row())].rows.size());
    return 0;
}

// The same count holds under every parent, group rows included.
int CFaxReportModel::columnCount(const QModelIndex&) const {
    return static_cast<int>(m_layout->columns.size());
}

QVariant CFaxReportModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // Group rows are answered first, because they have no record behind them.
    if (isGroupRow(index)) {
        const Group& group = m_groups[static_cast<std::size_t>(index.row())];
        // The plain caption goes in column 0 alone; a group "Sent" of 4 rows reads "Sent (4)".
        if (role == Qt::DisplayRole && index.column() == 0)
            return QString::fromStdString(group.caption) +
                   QStringLiteral(" (%1)").arg(group.rows.size());
        // Answered for any column, so a delegate can paint the titled caption from whichever cell
        // it is given.
        if (role == GroupCaptionRole)
            return QString::fromStdString(group.titled) +
                   QStringLiteral(" (%1)").arg(group.rows.size());
        if (role == Qt::DecorationRole && index.column() == 0)
            return QApplication::style()->standardIcon(group.expanded ? QStyle::SP_ArrowDown
                                                                      : QStyle::SP_ArrowRight);
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    }
    const CFaxRecord* record = recordOf(index);
    const ReportColumn& column = m_layout->columns[static_cast<std::size_t>(index.column())];
    // The section number picks the column, and the column's item index picks the cell; the two may
    // differ.
    const CFaxRecordItem* item = record ? record->item(column.itemIndex) : nullptr;
    switch (role) {
        case Qt::DisplayRole:
            return item ? QString::fromStdString(item->getCaption()) : QString();
        case Qt::DecorationRole:
            // A negative icon number means the cell has none.
            if (item && item->getIcon() >= 0)
                return resImageListIcon(m_imageList, item->getIcon());
            return {};
        case Qt::FontRole:
            // Any emphasis other than 0 makes the row bold; the value 2 also colours it blue,
            // under the foreground role below.
            if (record && record->emphasis() != 0) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return {};
        case Qt::ForegroundRole:
            if (record && record->emphasis() == 2)
                return QBrush(QColor(0, 0, 255));
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(qtAlignment(column.alignment));
        default:
            return {};
    }
}

QVariant CFaxReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const ReportColumn& column = m_layout->columns[static_cast<std::size_t>(section)];
    switch (role) {
        case Qt::DisplayRole:
            // A column with a header icon shows no text; its title is still available as the tool
            // tip.
            return column.icon >= 0 ? QString() : QString::fromStdString(column.title);
        case Qt::ToolTipRole:
            return QString::fromStdString(column.title);
        case Qt::DecorationRole:
            if (column.icon >= 0)
                return resImageListIcon(m_imageList, column.icon);
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(qtAlignment(column.alignment));
        default:
            return {};
    }
}

Qt::ItemFlags CFaxReportModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Group rows can be selected but not dragged, as they stand for no record.
    if (!isGroupRow(index))
        f |= Qt::ItemIsDragEnabled;
    return f;
}
