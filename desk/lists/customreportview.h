#pragma once
// The base of the report lists (fax, folder and transfer-log lists): bound to one folder at a
// time, it keeps one column layout per folder type in the person directory, rebuilds the
// columns only when the folder type changes, and owns the header menu, the group commands and
// the right click on rows. A derived list builds the columns and the rows.

#include <QPointer>

#include <string>
#include <vector>

#include "desk/framework/docview.h"
#include "desk/lists/reportlayout.h"
#include "desk/lists/reportmodel.h"

class IFaxFolder;
class GroupByBox;
class QLabel;
class QMenu;
class QTreeView;

class CFaxCustomReportView : public CView {
    Q_OBJECT
public:
    explicit CFaxCustomReportView(QWidget* parent = nullptr);
    // Saves the layout of the bound folder's type.
    ~CFaxCustomReportView() override;

    // Binds the view to a folder and refills it; null unbinds and empties it. The folder is
    // borrowed and must outlive the binding.
    void setFolder(IFaxFolder* folder);
    IFaxFolder* getFolder() const { return m_folder; }
    void loadLayout(int folderType);
    void saveLayout(int folderType);
    // Directory of the layout files; the person directory of the configuration when empty.
    void setLayoutDirectory(const std::string& directory) { m_layoutDirectory = directory; }

    bool hasRecords() const;
    // What the list says while it has no rows: the folder is empty, or why it could not be
    // listed.
    virtual QString emptyText() const;
    bool hasSelection() const;
    bool selectionHasGroupRow() const;

    QTreeView* tree() const { return m_tree; }
    CFaxReportModel* model() const { return m_model; }
    const ReportLayout& layout() const;

    // The header menu for column section (built from the context menu, popup 4), and its commands.
    QMenu* buildHeaderMenu(int section, QWidget* parent);
    void runHeaderCommand(int section, unsigned command);
    // The menu a right click at a point of the viewport brings up, carried out; tests call it.
    void rightClickAt(const QPoint& viewportPoint);
    // The group-row menu (the context menu, popup 3).
    QMenu* buildGroupMenu(QWidget* parent);

    // The group-by box above the list: a column dragged from the header into it groups the
    // list by that column; one of its columns dragged out of it, or taken out through its
    // menu, no longer groups.
    QWidget* groupByBox() const;
    // The box's entries, one per column of the group order, left to right.
    std::vector<QWidget*> groupByEntries() const;
    // Takes the column showing that item out of the group order; the list is no longer grouped
    // when it was the last.
    void ungroupColumn(int itemIndex);
    // The text a row shows in its first cell: a group row's caption names the grouping
    // columns, their values and the number of rows.
    QString shownText(const QModelIndex& index) const;

protected:
    virtual void fillRecords() = 0;
    virtual void addColumns() = 0;
    // A fill still running is dropped (the view is being unbound).
    virtual void stopFill() {}
    // The main window's floating bars are about to be used by this view.
    virtual void takeOverFrameBars() {}
    // The header shows the layout again (columns shown or hidden, moved, sorted).
    virtual void layoutApplied() {}
    // Before the rows go for a refill; sameType when the new folder's type is the old one's.
    virtual void keepSelection(bool sameType) { (void)sameType; }
    // Right click on a record row (already selected).
    virtual void showContextMenu(const QModelIndex& row, const QPoint& globalPoint) {
        (void)row;
        (void)globalPoint;
    }

    // A drag of the selected rows begins.
    virtual void beginDrag() {}

    // The layout the derived view fills in addColumns.
    ReportLayout& columns() { return m_layout; }
    // Pushes the layout to the header (sections, widths, order, visibility, sort mark).
    void applyLayout();
    // Reads the header's widths, order and visibility back into the layout.
    void captureHeader();
    // Sorts and groups again; the header's layout first.
    void repopulate();
    // Shows a menu at a point and runs the chosen command through the main window's routing
    // (or this view when it has no frame).
    void trackMenu(QMenu* menu, const QPoint& globalPoint);
    void routeCommand(unsigned command);
    // Every selected record row (group rows left out).
    std::vector<QModelIndex> selectedRows() const;
    // The folder's records could not be listed: the reason stands in place of the empty text
    // until the next fill.
    void showFillFailure(const std::string& reason);
    // The viewport's size for the empty text; a header column released over the group-by box.
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* m_emptyText = nullptr;

private:
    friend class ReportTree;
    void onHeaderContextMenu(const QPoint& point);
    // Group rows span the row and open or close as the model remembers.
    void showGroupRows();
    void onHeaderClicked(int section);
    void updateEmptyText();
    void updateGroupBox();
    // Date columns at least as wide as a date and time at the tree's font.
    void widenDateColumns();
    std::string layoutPath(int folderType) const;

    IFaxFolder* m_folder = nullptr;
    // Kept at binding: the folder may be deleted before the view is told.
    int m_folderType = -1;
    ReportLayout m_layout;
    CFaxReportModel* m_model;
    QTreeView* m_tree;
    GroupByBox* m_groupBox;
    int m_pressedSection = -1;
    int m_defaultIndentation = 0;
    std::string m_layoutDirectory;
    std::string m_fillFailure;
    bool m_applying = false;
};
