#pragma once
// The server pane: the root of all servers, its server nodes and their queue folders, and the
// commands that administer a server. A node that must log on is opened off the user-interface
// thread: its folders arrive as the link's events. Adding or moving a node rebuilds the whole
// tree.

#include "desk/trees/foldertree.h"

class CFaxSFTreeCtrl : public CFaxTreeCtrl {
    Q_OBJECT
public:
    explicit CFaxSFTreeCtrl(CView* view);
    void fillTree() override;
    void expandItem(QTreeWidgetItem* item) override;
    bool buildContextMenu(IFaxFolder* folder, QMenu* target,
                          const std::vector<MenuEntry>& source) override;
};

class CFaxSFTreeView : public CFaxFolderTreeView {
    Q_OBJECT
public:
    explicit CFaxSFTreeView(QWidget* parent = nullptr);
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;
    void fillTree() { treeCtrl()->fillTree(); }

protected:
    bool isServerTree() const override { return true; }
};
