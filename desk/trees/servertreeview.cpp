#include "desk/trees/servertreeview.h"

#include "desk/framework/deskdocument.h"
#include "desk/framework/viewframe.h"
#include "desk/framework/viewhints.h"
#include "desk/libraries/faxfactories.h"
#include "host/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "resources/commandids.h"

namespace {

constexpr unsigned kAccountInfoAction = 0x2000;
constexpr int kTreeConnectAskAndStatus = 6;

}  // namespace

CFaxSFTreeCtrl::CFaxSFTreeCtrl(CView* view) : CFaxTreeCtrl(view) {}

void CFaxSFTreeCtrl::fillTree() {
    clear();
    if (QTreeWidgetItem* top = insertFolderItem(nullptr, GetServerFactoryFolder())) {
        const QSignalBlocker quiet(this);
        top->setExpanded(true);
    }
}

void CFaxSFTreeCtrl::expandItem(QTreeWidgetItem* item) {
    IFaxFolder* folder = folderOf(item);
    if (!folder || item->childCount() > 0)
        return;
    IDeskDocument* doc = document();
    IFaxConnectConfig* account = folder->getType() == IFaxFolder::TYPE_SERVER
                                     ? FaxHostHelper::getConnectConifg(folder)
                                     : nullptr;
    if (doc && account && folder->getState() == IFaxFolder::STATE_NOT_EXPANDED &&
        !account->isLoggedIn()) {
        // A node that must log on first opens off this thread; its folders arrive as
        // child-added events.
        doc->expandInBackground(folder);
        return;
    }
    ExpandFolder(folder);
    if (doc)
        doc->onSelectionChanged(nullptr, folder, true);
}

bool CFaxSFTreeCtrl::buildContextMenu(IFaxFolder* folder, QMenu* target,
                                      const std::vector<MenuEntry>& source) {
    return appendCommands(kServerTreeMenu, folder, target, source);
}

CFaxSFTreeView::CFaxSFTreeView(QWidget* parent) : CFaxFolderTreeView(parent) {
    setObjectName("serverTree");
    setTreeCtrl(new CFaxSFTreeCtrl(this));
    onFolderCommand(fax::cmdid::NEW_FOLDER, IFaxFolder::ACTION_ADD, [this](IFaxFolder*) {
        if (auto* doc = dynamic_cast<IDeskDocument*>(GetDocument()))
            doc->runAccountSetup(0);
    });
    onFolderCommand(fax::cmdid::DELETE, IFaxFolder::ACTION_REMOVE, [this](IFaxFolder* f) {
        // A node being opened is deleted once its log-on is over.
        auto* doc = dynamic_cast<IDeskDocument*>(GetDocument());
        if (doc && doc->deleteAfterExpansion(f))
            return;
        if (f->getParent() && !DeleteFolder(f, 0))
            ShowLastFaxError();
    });
    onFolderCommand(fax::cmdid::REFRESH_SERVER, IFaxFolder::ACTION_OPEN_SESSION,
                    [this](IFaxFolder* f) {
                        // A node being opened is logging on already: its answer refreshes it.
                        auto* doc = dynamic_cast<IDeskDocument*>(GetDocument());
                        if (doc && doc->refreshAfterExpansion(f))
                            return;
                        if (!ConnectServer(f, kTreeConnectAskAndStatus))
                            ShowLastFaxError();
                    });
    // The account dialog, the server settings and the log export are the document's commands:
    // enabled here by the selected folder's mask, run by the document. The maintenance sheets,
    // the user administration and the server address book have no window yet: no handler, so
    // the update pass disables them.
    enableByBit(fax::cmdid::ACCOUNT_INFO, kAccountInfoAction);
    enableByBit(fax::cmdid::SERVER_SETTINGS, IFaxFolder::ACTION_SERVER_SETTINGS);
    enableByBit(fax::cmdid::EXPORT_LOG, IFaxFolder::ACTION_SERVER_LOG);
}

void CFaxSFTreeView::OnUpdate(CView*, int hint, const HintObject& object) {
    IFaxFolder* folder = hintFolder(object);
    CFaxTreeCtrl* ctrl = treeCtrl();
    switch (hint) {
        case HINT_FOLDER_CHANGED:
            ctrl->refreshItem(findItem(folder), folder);
            if (IViewFrame* frame = viewFrame())
                frame->folderCaptionChanged(folder);
            return;
        case HINT_CHILD_ADDED: {
            QTreeWidgetItem* parent = showAddedChild(folder);
            if (!parent)
                return;
            ctrl->refreshItem(parent);
            break;
        }
        case HINT_CHILD_REMOVED: {
            QTreeWidgetItem* item = findItem(folder);
            if (!item)
                return;
            // The list never keeps a folder that is gone.
            if (item == tree()->currentItem() && item->parent())
                tree()->setCurrentItem(item->parent());
            removeItem(item);
            return;
        }
        case HINT_CHILD_MOVED:
            break;
        case HINT_SELECT_FOLDER:
            return;
        case HINT_CLEAR_TREES:
            tree()->clear();
            return;
        default:
            update();
            return;
    }
    // Child added or moved: a server node rebuilds the tree and is selected.
    if (folder && folder->getType() == IFaxFolder::TYPE_SERVER) {
        ctrl->fillTree();
        QTreeWidgetItem* item = findItem(folder);
        tree()->setCurrentItem(item ? item : tree()->topLevelItem(0));
    }
}
