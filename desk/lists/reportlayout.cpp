/*
 * Builds a list's columns from a constant table and carries the user's changes to them between a
 * ReportLayout and an XML file. The item index ties the two together: the column entries, the
 * left-to-right order, the sort column and the group order are saved by it. buildColumns() must
 * run before loadReportLayout(), because loading only adjusts columns already present and never
 * adds one.
 */
#include "desk/lists/reportlayout.h"

#include <algorithm>
#include <filesystem>

#include "common/xml.h"
#include "platform/text.h"

namespace {

constexpr const char* kRoot = "ReportControl";

void setFlag(const CXmlNodePtr& node, const char* name, bool on) {
    node->GetChild(name)->SetValue(on ? 1 : 0);
}

// The child's number, or def when the child is missing or holds no digits.
int readInt(const CXmlNodePtr& node, const char* name, int def) {
    // With false the lookup can come back null; the one-argument form used when writing is
    // dereferenced at once.
    CXmlNodePtr child = node->GetChild(name, false);
    if (!child)
        return def;
    const std::string text = fax::text::trim(child->GetValue(std::string()));
    if (text.empty())
        return def;
    return fax::text::toInt(text);
}

// A missing list and an empty one both give an empty vector, so callers cannot tell them apart.
std::vector<int> readIndexList(const CXmlNodePtr& node, const char* name) {
    std::vector<int> items;
    CXmlNodePtr list = node->GetChild(name, false);
    if (!list)
        return items;
    CXmlNodes children = list->GetChildren();
    for (int i = 0; i < children.GetCount(); ++i)
        items.push_back(fax::text::toInt(children.GetItem(i)->GetValue(std::string())));
    return items;
}

void writeIndexList(const CXmlNodePtr& node, const char* name, const std::vector<int>& items) {
    CXmlNodePtr list = node->GetChild(name);
    for (int item : items)
        list->AppendChild("Item")->SetValue(item);
}

}  // namespace

// The columns and the order go together, since the order names columns by item index. The two
// grouping switches keep their values.
void ReportLayout::clear() {
    columns.clear();
    order.clear();
    groupOrder.clear();
    sortItem = -1;
    sortAscending = true;
}

// Adds to both lists, which keeps a new column visible to code that walks either one.
void ReportLayout::addColumn(const ReportColumn& column) {
    columns.push_back(column);
    order.push_back(column.itemIndex);
}

int ReportLayout::findItem(int itemIndex) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].itemIndex == itemIndex)
            return static_cast<int>(i);
    return -1;
}

int ReportLayout::visibleCount() const {
    return static_cast<int>(
        std::count_if(columns.begin(), columns.end(), [](const auto& c) { return c.visible; }));
}

// An entry at position 3 whose titleIndex is 9, with only 5 titles given, becomes item 3 with an
// empty title. Alignment is not in the table and keeps the default of ReportColumn.
void buildColumns(ReportLayout& layout, const ReportColumnEntry* table, std::size_t count,
                  const std::vector<std::string>& titles, int sortItem) {
    layout.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const ReportColumnEntry& e = table[i];
        ReportColumn column;
        column.itemIndex = static_cast<int>(i);
        if (e.titleIndex >= 0 && static_cast<std::size_t>(e.titleIndex) < titles.size())
            column.title = titles[static_cast<std::size_t>(e.titleIndex)];
        column.width = e.width;
        column.autoSize = e.autoSize;
        column.icon = e.icon;
        column.sortable = e.sortable;
        column.visible = e.visible;
        layout.addColumn(column);
    }
    // A negative sortItem leaves what clear() has set: no sort column, ascending.
    if (sortItem >= 0) {
        layout.sortItem = sortItem;
        layout.sortAscending = false;
    }
    // An empty table leaves no front column, and calling front() then would be undefined.
    if (!layout.columns.empty())
        layout.columns.front().allowRemove = false;
}

// The directory "/home/u/" with type 3 gives "/home/u/view3.xml"; no separator is added here.
std::string reportLayoutPath(const std::string& personDir, int folderType) {
    return fax::text::formatText("%sview%d.xml", {personDir, folderType});
}

// Title, icon, autoSize and sortable are not written; they come from the column table again at the
// next start.
bool saveReportLayout(const std::string& path, const ReportLayout& layout) {
    CXml xml;
    xml.Create(path, kRoot);
    CXmlNodePtr root = xml.GetRoot();
    CXmlNodePtr columns = root->GetChild("Columns");
    for (const ReportColumn& c : layout.columns) {
        CXmlNodePtr column = columns->AppendChild("Column");
        column->GetChild("ItemIndex")->SetValue(c.itemIndex);
        setFlag(column, "Visible", c.visible);
        column->GetChild("Width")->SetValue(c.width);
        column->GetChild("Alignment")->SetValue(c.alignment);
    }
    writeIndexList(root, "Order", layout.order);
    root->GetChild("SortColumn")->SetValue(layout.sortItem);
    setFlag(root, "SortAscending", layout.sortAscending);
    // The user's grouping and group-by box come back with the list on the next start.
    writeIndexList(root, "GroupOrder", layout.groupOrder);
    setFlag(root, "ShowItemsInGroups", layout.showItemsInGroups);
    setFlag(root, "GroupByBox", layout.groupByBox);
    return xml.Save();
}

bool loadReportLayout(const std::string& path, ReportLayout& layout) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    CXml xml;
    if (!xml.Open(path))
        return false;
    CXmlNodePtr root = xml.GetRoot();
    if (!root || root->GetName() != kRoot)
        return false;
    // All changes go to a copy, so the early returns above leave the caller's layout untouched.
    ReportLayout loaded = layout;
    if (CXmlNodePtr columns = root->GetChild("Columns", false)) {
        CXmlNodes list = columns->GetChildren();
        for (int i = 0; i < list.GetCount(); ++i) {
            CXmlNodePtr column = list.GetItem(i);
            // An entry without an ItemIndex reads as -1, which matches no column built from a
            // table, and is skipped like an unknown one.
            const int at = loaded.findItem(readInt(column, "ItemIndex", -1));
            if (at < 0)
                continue;
            ReportColumn& c = loaded.columns[static_cast<std::size_t>(at)];
            c.visible = readInt(column, "Visible", c.visible ? 1 : 0) != 0;
            c.width = std::max(0, readInt(column, "Width", c.width));
            // A value outside the three alignments is dropped and the column keeps the one it had.
            const int alignment = readInt(column, "Alignment", c.alignment);
            if (alignment >= ALIGN_LEFT && alignment <= ALIGN_RIGHT)
                c.alignment = alignment;
        }
    }
    // The saved order first, then columns the file does not know in their default order.
    std::vector<int> order;
    // Unknown and repeated items are dropped. With columns 0 to 3 and a saved order of 2, 0, 2, 7
    // this loop gives 2, 0 and the next adds 1, 3, so each column appears once.
    for (int item : readIndexList(root, "Order"))
        if (loaded.findItem(item) >= 0 &&
            std::find(order.begin(), order.end(), item) == order.end())
            order.push_back(item);
    for (int item : loaded.order)
        if (std::find(order.begin(), order.end(), item) == order.end())
            order.push_back(item);
    loaded.order = order;
    const int sortItem = readInt(root, "SortColumn", loaded.sortItem);
    // A sort item without a column becomes -1, which means unsorted.
    loaded.sortItem = loaded.findItem(sortItem) >= 0 ? sortItem : -1;
    loaded.sortAscending = readInt(root, "SortAscending", loaded.sortAscending ? 1 : 0) != 0;
    // Unlike the column order, grouping is not completed from the defaults: a file without
    // GroupOrder leaves the list ungrouped.
    loaded.groupOrder.clear();
    for (int item : readIndexList(root, "GroupOrder"))
        if (loaded.findItem(item) >= 0 &&
            std::find(loaded.groupOrder.begin(), loaded.groupOrder.end(), item) ==
                loaded.groupOrder.end())
            loaded.groupOrder.push_back(item);
    // Both switches fall back to off, not to their present value, when the file lacks them.
    loaded.showItemsInGroups = readInt(root, "ShowItemsInGroups", 0) != 0;
    loaded.groupByBox = readInt(root, "GroupByBox", 0) != 0;
    layout = std::move(loaded);
    return true;
}
