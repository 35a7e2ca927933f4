#pragma once
// The server pane: the root of all servers, its server nodes and their queue folders. A node
// that has not been opened shows an expander; opening it logs on through the server link's
// workers, and its folders appear when the link reports them. Selecting a folder tells the main
// document. The same tree over the local store's root shows the store files and their folders.

#include <QSet>

#include "ifaxfolder.h"

#include "desk/shell/docview.h"

class QTreeWidget;
class QTreeWidgetItem;

class CFaxSFTreeView : public CView {
    Q_OBJECT
public:
    explicit CFaxSFTreeView(QWidget* parent = nullptr);
    // A tree over another root: its folders answer `category` for their events.
    CFaxSFTreeView(IFaxFolder* (*root)(), IFaxFolder::ENUM_CATGORY category,
                   QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;
    // Rebuilds the tree from the server root, keeping what was open and selected.
    void fillTree();
    QTreeWidget* tree() const { return m_tree; }
    // The item of a folder; null when it is not in the tree.
    QTreeWidgetItem* findItem(IFaxFolder* folder) const;
    static IFaxFolder* folderOf(QTreeWidgetItem* item);

private:
    void addChildren(QTreeWidgetItem* item, IFaxFolder* folder);
    void onExpanded(QTreeWidgetItem* item);
    void onCurrentChanged(QTreeWidgetItem* item);

    IFaxFolder* (*m_root)();
    IFaxFolder::ENUM_CATGORY m_category;
    QTreeWidget* m_tree;
    bool m_filling = false;
    // Server nodes already shown with their folders: one that gets them for the first time
    // (its logon has just succeeded) opens by itself.
    QSet<void*> m_nodesWithFolders;
};
