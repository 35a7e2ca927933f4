#pragma once
// The model behind a report list: rows owned by the model, the columns of a ReportLayout, sort
// and group rows worked out by the cells themselves. Rows may arrive in batches; populate()
// applies the sort and the grouping again.

#include <QAbstractItemModel>

#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "desk/lists/faxrecord.h"
#include "desk/lists/reportlayout.h"

class CFaxReportModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // A group row's caption across the row: each grouping column's title and value, then the
    // number of its rows.
    static constexpr int GroupCaptionRole = Qt::UserRole + 1;

    // layout is borrowed and outlives the model.
    explicit CFaxReportModel(const ReportLayout* layout, QObject* parent = nullptr);
    ~CFaxReportModel() override;

    // Column changes of the layout: the header is made again (rows stay).
    void resetColumns();
    // Appends rows, taking them over; shown at the end until the next populate().
    void appendRecords(std::vector<std::unique_ptr<CFaxRecord>> rows);
    void removeAllRecords();
    // Sorts and groups the rows as the layout says.
    void populate();

    int recordCount() const { return static_cast<int>(m_records.size()); }
    // Rows in the order they were added.
    CFaxRecord* recordAt(int index) const;
    // Null for a group row or an invalid index.
    CFaxRecord* recordOf(const QModelIndex& index) const;
    bool isGroupRow(const QModelIndex& index) const;
    bool isGrouped() const { return !m_groups.empty(); }
    // The record rows in display order.
    std::vector<QModelIndex> displayRows() const;
    // Place of a record row in display order (groups expanded); -1 for a group row.
    int displayPosition(const QModelIndex& index) const;
    QModelIndex indexOf(const CFaxRecord* record, int column = 0) const;
    // The row's cells changed (rebuilt in place).
    void recordChanged(const CFaxRecord* record);
    // Rows are shown only when a shown column's caption holds the text (any case); empty shows
    // every row. Applied by populate().
    void setFilterText(const QString& text) { m_filter = text; }
    // The image list of the cells' and the header's icons (2010 unless set).
    void setImageList(unsigned listId) { m_imageList = listId; }
    const QString& filterText() const { return m_filter; }
    // The time against which dates are grouped (the current time when 0).
    void setGroupTime(std::time_t now) { m_groupTime = now; }
    // Whether a group row is open; groups start open, and a group closed stays closed while the
    // columns change and the rows are filled again, as long as it groups by the same columns.
    bool isGroupExpanded(int groupRow) const;
    void setGroupExpanded(int groupRow, bool expanded);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Group {
        std::string caption;
        std::string titled;  // the caption with the columns' titles
        std::string key;     // each grouping column with its value
        bool expanded = true;
        std::vector<int> rows;  // indices into m_records
        int first = 0;          // display position of its first row
    };
    const CFaxRecordItem* cell(int record, int itemIndex) const;
    bool passesFilter(int record) const;

    const ReportLayout* m_layout;
    unsigned m_imageList = kReportImageList;
    std::vector<std::unique_ptr<CFaxRecord>> m_records;
    std::vector<int> m_flat;  // display order without groups
    std::vector<Group> m_groups;
    std::time_t m_groupTime = 0;
    QString m_filter;
    std::set<std::string> m_collapsed;  // keys of the groups closed
};
