#pragma once
// The folder trees of the main window. A tree control shows folders with the picture of their
// type and, for the inbox, flow folders and the trash, their unread count; a folder's children
// are built when its item is first opened. The trees never change folders themselves: they run
// the folder's actions and follow the model's events (the document's update hints) item by item.
// The local tree's view offers the local folder commands and moves folders by drag and drop.

#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <vector>

#include "desk/framework/docview.h"
#include "desk/framework/menudata.h"
#include "desk/trees/foldertreerules.h"

class IDeskDocument;
class IFaxFolder;

inline constexpr unsigned kFolderImageList = 2002;

// The folder's picture; a server node's follows its account's session state.
QIcon folderIcon(IFaxFolder* folder);
// The person's default inbox; null without a local store.
IFaxFolder* defaultInboxFolder();
// The file-dialog filter of store files, and a chosen name with the store suffix added when it
// has none.
QString storeFileFilter();
QString withStoreSuffix(const QString& path);

class CFaxTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // view: the view holding the control; its document is the main document.
    explicit CFaxTreeCtrl(CView* view);

    virtual void fillTree() = 0;
    // The item is being opened.
    virtual void expandItem(QTreeWidgetItem* item) = 0;
    // Appends the commands the folder allows, texts from source; true when any was added.
    virtual bool buildContextMenu(IFaxFolder* folder, QMenu* target,
                                  const std::vector<MenuEntry>& source) = 0;

    // Inserts the folder as the last child of parent (a top item when null) with its existing
    // subtree; null for folders that are never shown.
    QTreeWidgetItem* insertFolderItem(QTreeWidgetItem* parent, IFaxFolder* folder);
    void refreshItem(QTreeWidgetItem* item, IFaxFolder* folder = nullptr);
    // Walks down the folder's ancestors; null when it is not in this tree.
    QTreeWidgetItem* findFolderItem(IFaxFolder* folder, bool serverTree) const;
    void showContextMenu(QTreeWidgetItem* item, const QPoint& globalPos);
    // The menu last shown (for tests); null once closed.
    QMenu* contextMenu() const { return m_menu; }

    static IFaxFolder* folderOf(QTreeWidgetItem* item);
    IDeskDocument* document() const;
    CView* view() const { return m_view; }

protected:
    bool appendCommands(const std::vector<FolderMenuRow>& rows, IFaxFolder* folder, QMenu* target,
                        const std::vector<MenuEntry>& source);
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    CView* m_view;
    QPointer<QMenu> m_menu;
};

class CFaxCustomTreeView : public CView {
    Q_OBJECT
public:
    explicit CFaxCustomTreeView(QWidget* parent = nullptr);
    QTreeWidget* tree() const { return m_tree; }
    CFaxTreeCtrl* treeCtrl() const { return m_tree; }
    static IFaxFolder* folderOf(QTreeWidgetItem* item) { return CFaxTreeCtrl::folderOf(item); }

protected:
    // Takes the control (created by the derived view's constructor).
    void setTreeCtrl(CFaxTreeCtrl* tree);
    void resizeEvent(QResizeEvent* event) override;

private:
    CFaxTreeCtrl* m_tree = nullptr;
};

class CFaxFolderTreeView : public CFaxCustomTreeView {
    Q_OBJECT
public:
    explicit CFaxFolderTreeView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    // The pane became (or stopped being) the active one.
    virtual void OnActivateView(bool active);
    virtual QTreeWidgetItem* getDefaultItem();
    bool isActive() const { return m_active; }
    // On screen: visible and not covered by another tab of its group.
    bool isShown() const;
    // The selected item's folder; null without a selection.
    IFaxFolder* selectedFolder() const;
    QTreeWidgetItem* findItem(IFaxFolder* folder) const;

protected:
    virtual bool isServerTree() const = 0;
    void onSelChanged();
    // Tells the frame and the document about the folder of item.
    void announce(QTreeWidgetItem* item, bool force);
    // A command enabled by an action bit of the selected folder.
    void onFolderCommand(unsigned id, unsigned bit, std::function<void(IFaxFolder*)> run);
    void enableByBit(unsigned id, unsigned bit);
    // Deletes the item of a removed folder without telling anyone of the folders it held.
    void removeItem(QTreeWidgetItem* item);
    // The folder a hint names; null when it names none.
    static IFaxFolder* hintFolder(const HintObject& object);
    // Shows a child just added: inserted under its parent's item, or refreshed when it came
    // with its parent's subtree. The parent's item; null when the parent has none.
    QTreeWidgetItem* showAddedChild(IFaxFolder* folder);

private:
    bool m_active = false;
    bool m_selectionWatched = false;
};

class CFaxLFTreeCtrl : public CFaxTreeCtrl {
    Q_OBJECT
public:
    explicit CFaxLFTreeCtrl(CView* view);
    void fillTree() override;
    void expandItem(QTreeWidgetItem* item) override;
    bool buildContextMenu(IFaxFolder* folder, QMenu* target,
                          const std::vector<MenuEntry>& source) override;

    // Whether the item's folder may be dragged.
    bool canDrag(QTreeWidgetItem* item) const;
    // Moves the folder of source under the folder of target when it may go there; true when it
    // moved.
    bool dropFolder(QTreeWidgetItem* source, QTreeWidgetItem* target);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QTreeWidgetItem* m_dragged = nullptr;
};

class CFaxLFTreeView : public CFaxFolderTreeView {
    Q_OBJECT
public:
    explicit CFaxLFTreeView(QWidget* parent = nullptr);
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;
    // The default inbox with option "GotoInbox", else the first top item.
    QTreeWidgetItem* getDefaultItem() override;
    // Kept for the tests and the frame: the tree's item of a folder.
    void fillTree() { treeCtrl()->fillTree(); }

protected:
    bool isServerTree() const override { return false; }

private:
    void newFolder(IFaxFolder* folder);
    void moveFolder(IFaxFolder* folder);
    void renameFolder(IFaxFolder* folder);
    void deleteFolder(IFaxFolder* folder, bool permanently);
};
