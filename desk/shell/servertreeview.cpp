#include "desk/shell/servertreeview.h"

#include "desk/shell/faxfactories.h"
#include "desk/shell/orvexdeskdoc.h"
#include "desk/shell/viewhints.h"
#include "host/link/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"

namespace {

constexpr unsigned kServerCmdNew = 32886;
constexpr unsigned kServerCmdDelete = 32907;
constexpr unsigned kCmdAccount = 32981;
constexpr unsigned kCmdSettings = 32982;
constexpr unsigned kCmdRefresh = 32984;
constexpr unsigned kExportLogCommand = 33025;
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
    if (folder->getType() == IFaxFolder::TYPE_SERVER &&
        folder->getState() == IFaxFolder::STATE_NOT_EXPANDED) {
        // Opening a node logs on to its server: that runs on the link's workers, never on
        // this thread, and the node's folders come back as child-added events.
        IFaxFolder* root = GetServerFactoryFolder();
        const int count = root ? root->getChildCount() : 0;
        for (int i = 0; i < count; ++i)
            if (root->getChild(static_cast<unsigned>(i)) == folder)
                StartSendReceive((i + 1) | SENDRECV_STATUS | SENDRECV_RECEIVE);
    } else if (folder->getState() == IFaxFolder::STATE_NOT_EXPANDED) {
        ExpandFolder(folder);
    }
    if (COrvexDeskDoc* doc = document())
        doc->onSelectionChanged(nullptr, folder, true);
}

bool CFaxSFTreeCtrl::buildContextMenu(IFaxFolder* folder, QMenu* target,
                                      const std::vector<MenuEntry>& source) {
    return appendCommands(kServerTreeMenu, folder, target, source);
}

CFaxSFTreeView::CFaxSFTreeView(QWidget* parent) : CFaxFolderTreeView(parent) {
    setObjectName("serverTree");
    setTreeCtrl(new CFaxSFTreeCtrl(this));
    onFolderCommand(kServerCmdNew, IFaxFolder::ACTION_ADD, [this](IFaxFolder*) {
        if (auto* doc = dynamic_cast<COrvexDeskDoc*>(GetDocument()))
            doc->runAccountSetup(0);
    });
    onFolderCommand(kServerCmdDelete, IFaxFolder::ACTION_REMOVE, [](IFaxFolder* f) {
        if (f->getParent() && !DeleteFolder(f, 0))
            ShowLastFaxError();
    });
    onFolderCommand(kCmdRefresh, IFaxFolder::ACTION_OPEN_SESSION, [](IFaxFolder* f) {
        if (!ConnectServer(f, kTreeConnectAskAndStatus))
            ShowLastFaxError();
    });
    // The account dialog, the server settings and the log export are the document's commands:
    // enabled here by the selected folder's mask, run by the document. The maintenance sheets,
    // the user administration and the server address book have no window yet: no handler, so
    // the update pass disables them.
    enableByBit(kCmdAccount, kAccountInfoAction);
    enableByBit(kCmdSettings, IFaxFolder::ACTION_SERVER_SETTINGS);
    enableByBit(kExportLogCommand, IFaxFolder::ACTION_SERVER_LOG);
}

void CFaxSFTreeView::OnUpdate(CView*, int hint, const HintObject& object) {
    IFaxFolder* const* held = std::get_if<IFaxFolder*>(&object);
    IFaxFolder* folder = held ? *held : nullptr;
    CFaxTreeCtrl* ctrl = treeCtrl();
    switch (hint) {
        case HINT_FOLDER_CHANGED:
            ctrl->refreshItem(findItem(folder), folder);
            return;
        case HINT_CHILD_ADDED: {
            QTreeWidgetItem* parent = folder ? findItem(folder->getParent()) : nullptr;
            if (!parent)
                return;
            if (QTreeWidgetItem* known = findItem(folder))
                ctrl->refreshItem(known, folder);
            else
                ctrl->insertFolderItem(parent, folder);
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
