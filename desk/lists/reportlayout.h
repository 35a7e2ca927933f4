#pragma once
// Columns of a report list and their layout file. A list builds its default columns from a
// constant table; the user's changes (visibility, order, width, alignment, sort, groups) are kept
// per folder type in "<person dir>view<type>.xml" under the root element "ReportControl".

#include <cstddef>
#include <string>
#include <vector>

// One entry of a default column table; the entry's position is the column's item index.
struct ReportColumnEntry {
    int titleIndex;
    int width;
    bool autoSize;
    int icon;  // header icon, -1 for none
    bool sortable;
    bool visible;
};

enum ReportAlignment { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };

struct ReportColumn {
    int itemIndex = 0;  // the cell of each row the column shows
    std::string title;
    int width = 100;
    bool autoSize = true;
    int icon = -1;
    bool sortable = true;
    bool visible = true;
    int alignment = ALIGN_LEFT;
    bool allowRemove = true;
    // Shows dates with their time: the list widens it to fit one at the running font (not
    // stored in the layout file).
    bool dateText = false;
};

struct ReportLayout {
    std::vector<ReportColumn> columns;  // in the order they were added (the header's sections)
    std::vector<int> order;             // item indices from left to right
    int sortItem = -1;                  // item index of the sort column, -1 for none
    bool sortAscending = true;
    std::vector<int> groupOrder;  // item indices
    bool showItemsInGroups = false;
    bool groupByBox = false;

    // Clears the group order and the columns (and with them the sort column).
    void clear();
    void addColumn(const ReportColumn& column);
    // Index in columns of the column showing that item; -1 when there is none.
    int findItem(int itemIndex) const;
    int visibleCount() const;
};

// The table-driven builder: clears the layout, adds one column per entry (item index = entry
// position, title = titles[titleIndex], empty when out of range), makes sortItem (when not -1)
// the sort column in descending order and forbids removing column 0.
void buildColumns(ReportLayout& layout, const ReportColumnEntry* table, std::size_t count,
                  const std::vector<std::string>& titles, int sortItem);

// "%sview%d.xml": personDir is expected to end in a separator.
std::string reportLayoutPath(const std::string& personDir, int folderType);
// Writes the layout, formatted, through the safe save; false on failure (last error set).
[[nodiscard]] bool saveReportLayout(const std::string& path, const ReportLayout& layout);
// Lays a saved layout over the columns present; columns the file does not name keep their
// defaults. False, leaving the layout as it was, when the file is missing, unreadable or has
// another root.
bool loadReportLayout(const std::string& path, ReportLayout& layout);
