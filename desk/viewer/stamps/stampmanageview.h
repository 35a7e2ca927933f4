#pragma once
// The two panes of the stamp library: the tree of categories and stamps, and the editing view
// of the selected stamp (a page view with the crop, transparency and black-and-white tools).
// User-interface thread.

#include <memory>
#include <string>
#include <vector>

#include "desk/viewer/stamps/stampmanagedoc.h"
#include "desk/viewer/views/pageview.h"

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

// The status text and the tooltip of a command: the string with its id, "status\ntooltip".
// An id without a string keeps what the action shows.
void setCommandTips(QAction* action, unsigned id);

class CStampManageTreeView : public CView {
    Q_OBJECT
public:
    using Entry = CStampManageDoc::STAMP_ITEM_DATA;

    explicit CStampManageTreeView(QWidget* parent = nullptr);
    ~CStampManageTreeView() override;

    CStampManageDoc* GetDocument() const;
    QTreeWidget* tree() const { return m_tree; }
    Entry* entryOf(const QTreeWidgetItem* item) const;
    Entry* selectedEntry() const;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;

    // Starts editing the item's label (null: nothing).
    void editLabel(QTreeWidgetItem* item);
    // A label typed for the item: renames its file or folder; false (the label restored) when
    // it is refused or the rename fails.
    bool renameEntry(QTreeWidgetItem* item, const std::string& label);
    // Moves the selected entry into the desktop's trash after asking.
    void deleteSelected();
    // The context menu at a global position.
    void showContextMenu(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    // Lists a folder below a parent item; `single` lists only the one new entry at `path`.
    void listFolder(const std::string& path, QTreeWidgetItem* parent, bool single);
    // A new item and its entry, as the parent's first child or after the others.
    QTreeWidgetItem* addEntry(QTreeWidgetItem* parent, const std::string& path,
                              const std::string& title, bool folder, bool first);
    void setLabel(QTreeWidgetItem* item, const QString& text);

    QTreeWidget* m_tree = nullptr;
    std::vector<std::unique_ptr<Entry>> m_entries;
    bool m_quiet = false;  // label changes made here, not typed
};

class CStampManageView : public CTIFFPageView {
    Q_OBJECT
public:
    explicit CStampManageView(QWidget* parent = nullptr);

private:
    void markChanged();
};
