#pragma once
// The main frame's docking panes: local folders, contacts, fax preview and
// servers (named in resources/commandids.tsv), their folder trees, which of them show as the
// options and the current folder say, the layout sheet, and the options kept when the user closes
// one.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "desk/trees/foldertreerules.h"

class CDocument;
class CFaxFolderTreeView;
class CFaxLFTreeView;
class CFaxSFTreeView;
class CPaneDock;
class QDockWidget;
class QMainWindow;

class CFramePanes : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The tree becomes the active view (told when activate).
        std::function<void(CFaxFolderTreeView* tree, bool activate)> activateTree;
        // The type of the current folder; -1 when there is none.
        std::function<int()> currentFolderType;
    };
    CFramePanes(QMainWindow* frame, bool alternativeLook, Hooks hooks);
    ~CFramePanes() override;

    // Makes the panes with their trees, whose views are attached to document.
    void create(CDocument* document);
    CFaxLFTreeView* localTree() const { return m_localTree; }
    CFaxSFTreeView* serverTree() const { return m_serverTree; }
    QDockWidget* pane(unsigned id) const;
    // A pane switched to auto-hide stands as a button on the side bar instead of in its dock.
    bool autoHidden(unsigned id) const;
    // Shows the pane and puts it in front; an auto-hidden one slides out over the view.
    void reveal(unsigned id);
    // A pane without content stays hidden.
    void show(unsigned id, bool show);
    // The layout sheet; on OK the panes follow the stored options.
    void editLayout();
    // The current folder, of the type given, is left: the options keep the panes as they are.
    void folderLeft(int type);
    // The preview pane as a folder's view asks.
    void followFolder(PreviewPane preview);
    // The panel slid out follows the frame's view (after a resize).
    void placeShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A pane the user closed: the layout is kept in the options.
    void closed(unsigned id);
    CFaxFolderTreeView* treeOfPane(unsigned id) const;

    QMainWindow* m_frame;
    bool m_alternativeLook;
    Hooks m_hooks;
    CFaxSFTreeView* m_serverTree = nullptr;
    CFaxLFTreeView* m_localTree = nullptr;
    CPaneDock* m_dock = nullptr;
    // The page preview in pane 2127, once made.
    QPointer<QWidget> m_preview;
};
