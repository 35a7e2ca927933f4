#pragma once
// The report list of address-book rows shared by the window, the pane, the picker and the group
// page: the nine columns with the category hidden, grouped by category, one row per item and
// category part. The list keeps which items it shows under which category and builds its rows
// from that; the items are the book's.

#include <string>
#include <utility>
#include <vector>

#include "desk/addressbook/faxdialrows.h"
#include "desk/lists/customreportview.h"

class CDialListView : public CFaxCustomReportView {
    Q_OBJECT
public:
    // companyWidth: 100 in the window, 180 in the dialogs; emptyText a string id.
    CDialListView(int companyWidth, unsigned emptyTextId, QWidget* parent = nullptr);

    // Shows the items of the list (groups left out when contactsOnly), one row per category.
    void setItems(IFaxDialLogic* book, const std::vector<IFaxDialData*>* items,
                  bool contactsOnly = false);
    void addItems(IFaxDialLogic* book, const std::vector<IFaxDialData*>& items);
    void addEntry(IFaxDialData* item, const std::string& category);
    // Rows of these items go; the items may be gone already (only compared).
    void removeItems(const std::vector<IFaxDialData*>& items);
    void removeEntry(IFaxDialData* item, const std::string& category);
    void clearItems();
    void hideColumn(int itemIndex);
    IFaxDialLogic* book() const { return m_book; }

    // The selected item rows, in display order.
    std::vector<CFaxDialRecord*> selectedRecords() const;
    // The item rows in display order (groups expanded).
    std::vector<CFaxDialRecord*> displayRecords() const;
    // The category of the first selected row; for a group row, of its first row.
    std::string selectedCategory() const;
    // Groups by category when not grouped, else ungroups; the rows are collapsed.
    void toggleGrouping();
    void setGrouped(bool grouped);
    bool isGrouped() const;
    void collapseAll();
    void expandAll();
    void setFilter(const QString& text);
    QString emptyText() const override;

signals:
    // A double click on an item row.
    void rowActivated();

protected:
    void fillRecords() override { rebuild(); }
    void addColumns() override;
    void rebuild();
    // Adds a row entry for each category part of each item.
    void fileItems(const std::vector<IFaxDialData*>& items, bool contactsOnly);

    IFaxDialLogic* m_book = nullptr;
    std::vector<std::pair<IFaxDialData*, std::string>> m_entries;
    unsigned m_emptyTextId;
    int m_companyWidth;
};
