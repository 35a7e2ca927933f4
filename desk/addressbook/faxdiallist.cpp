/*
 * Shows book items as rows grouped by category, with one row for each category an item is in. The
 * pairs of item and category in m_entries are the source: the methods that change them end in
 * rebuild(), which discards the model's records and makes new ones. Record pointers and model
 * indexes therefore must not be kept across a change. The items are borrowed from the book, and
 * rows appear only once a book has been given.
 */
#include "desk/addressbook/faxdiallist.h"

#include <QLabel>
#include <QTreeView>

#include <algorithm>

#include "desk/framework/qtresources.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

CDialListView::CDialListView(int companyWidth, unsigned emptyTextId, QWidget* parent)
    : CFaxCustomReportView(parent), m_emptyTextId(emptyTextId), m_companyWidth(companyWidth) {
    model()->setImageList(dialrows::kImageList);
    addColumns();
    m_emptyText->setText(emptyText());
    m_emptyText->setTextFormat(Qt::PlainText);
    // Group headings have no record, so double-clicking one does not count as activating an item.
    connect(tree(), &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (model()->recordOf(index))
            emit rowActivated();
    });
}

QString CDialListView::emptyText() const {
    return resString(m_emptyTextId);
}

void CDialListView::addColumns() {
    ReportLayout& layout = columns();
    dialrows::buildColumns(layout, fax::platform::loadString(fax::strid::BOOK_COLUMN_TITLES),
                           m_companyWidth);
    for (ReportColumn& c : layout.columns)
        c.allowRemove = false;
    layout.groupByBox = false;
    // The category already stands in the group heading, so its column would only repeat it.
    hideColumn(dialrows::COL_CATEGORY);
    setGrouped(true);
}

// Takes an item number and not a position; a number the layout lacks changes no column.
void CDialListView::hideColumn(int itemIndex) {
    const int at = columns().findItem(itemIndex);
    if (at >= 0)
        columns().columns[static_cast<std::size_t>(at)].visible = false;
    applyLayout();
}

// An item whose category splits into two parts gets two entries. Null items are skipped, as are
// groups when only contacts are wanted.
void CDialListView::fileItems(const std::vector<IFaxDialData*>& items, bool contactsOnly) {
    const std::string uncategorised = fax::platform::loadString(fax::strid::BOOK_UNCATEGORISED);
    for (IFaxDialData* item : items) {
        if (!item || (contactsOnly && item->getKind() != IFaxDialData::KIND_CONTACT))
            continue;
        for (std::string& part : dialrows::categoryParts(item->getCategory(), uncategorised))
            m_entries.emplace_back(item, std::move(part));
    }
}

void CDialListView::setItems(IFaxDialLogic* book, const std::vector<IFaxDialData*>* items,
                             bool contactsOnly) {
    m_book = book;
    m_entries.clear();
    if (items)
        fileItems(*items, contactsOnly);
    rebuild();
}

// A null book keeps the present one. Duplicates are not checked, so a changed item must be removed
// before it is added again.
void CDialListView::addItems(IFaxDialLogic* book, const std::vector<IFaxDialData*>& items) {
    if (book)
        m_book = book;
    fileItems(items, false);
    rebuild();
}

// The category is taken as given, without splitting it into parts.
void CDialListView::addEntry(IFaxDialData* item, const std::string& category) {
    m_entries.emplace_back(item, category);
    rebuild();
}

void CDialListView::removeItems(const std::vector<IFaxDialData*>& items) {
    // Drops the item under all its categories, whereas removeEntry takes out a single pair.
    std::erase_if(m_entries, [&items](const auto& e) {
        return std::find(items.begin(), items.end(), e.first) != items.end();
    });
    rebuild();
}

void CDialListView::removeEntry(IFaxDialData* item, const std::string& category) {
    const auto it = std::find(m_entries.begin(), m_entries.end(), std::pair{item, category});
    if (it != m_entries.end())
        m_entries.erase(it);
    rebuild();
}

void CDialListView::clearItems() {
    m_entries.clear();
    rebuild();
}

void CDialListView::rebuild() {
    model()->removeAllRecords();
    std::vector<std::unique_ptr<CFaxRecord>> rows;
    rows.reserve(m_entries.size());
    // Without a book no rows are made, but the entries stay and show up when a later call supplies
    // one.
    if (m_book)
        for (const auto& [item, category] : m_entries)
            rows.push_back(std::make_unique<CFaxDialRecord>(m_book, item, category));
    model()->appendRecords(std::move(rows));
    repopulate();
}

std::vector<CFaxDialRecord*> CDialListView::selectedRecords() const {
    std::vector<CFaxDialRecord*> out;
    std::vector<QModelIndex> rows = selectedRows();
    // The selection comes in no useful order, so it is sorted by display position; group rows then
    // drop out for lack of a record.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return model()->displayPosition(a) < model()->displayPosition(b);
    });
    for (const QModelIndex& index : rows)
        if (auto* r = dynamic_cast<CFaxDialRecord*>(model()->recordOf(index)))
            out.push_back(r);
    return out;
}

std::vector<CFaxDialRecord*> CDialListView::displayRecords() const {
    std::vector<CFaxDialRecord*> out;
    for (const QModelIndex& index : model()->displayRows())
        if (auto* r = dynamic_cast<CFaxDialRecord*>(model()->recordOf(index)))
            out.push_back(r);
    return out;
}

std::string CDialListView::selectedCategory() const {
    const QModelIndexList picked = tree()->selectionModel()->selectedRows();
    if (picked.isEmpty())
        return {};
    QModelIndex first = picked.front();
    // For a heading the first row below it tells the category; with nothing selected the result is
    // empty.
    if (model()->isGroupRow(first))
        first = model()->index(0, 0, first);
    const auto* r = dynamic_cast<CFaxDialRecord*>(model()->recordOf(first));
    return r ? r->getCategory() : std::string();
}

bool CDialListView::isGrouped() const {
    // The cast is needed because columns() is not const; the layout is only read.
    return !const_cast<CDialListView*>(this)->columns().groupOrder.empty();
}

void CDialListView::setGrouped(bool grouped) {
    columns().groupOrder.clear();
    if (grouped)
        columns().groupOrder.push_back(dialrows::COL_CATEGORY);
    repopulate();
}

void CDialListView::toggleGrouping() {
    setGrouped(!isGrouped());
    collapseAll();
}

void CDialListView::collapseAll() {
    // Only top-level rows are visited, which are the category headings while the list is grouped.
    for (int row = 0; row < model()->rowCount(); ++row)
        tree()->setExpanded(model()->index(row, 0), false);
}

void CDialListView::expandAll() {
    for (int row = 0; row < model()->rowCount(); ++row)
        tree()->setExpanded(model()->index(row, 0), true);
}

void CDialListView::setFilter(const QString& text) {
    // The filter acts in the model and leaves m_entries whole, so a later rebuild still starts
    // from all items.
    model()->setFilterText(text);
    repopulate();
}
