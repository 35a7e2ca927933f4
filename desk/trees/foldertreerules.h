#pragma once
// What the folder trees, the folder chooser, the data-files dialog and the main window's
// right-hand view decide from a folder's type, state and action mask, without a window.

#include <string>
#include <vector>

// Picture of a folder type in the folder image list; a server node's picture is chosen by its
// session state with serverNodeImage.
int folderImageIndex(int folderType);
// Session state 0 not tried, 1 connection or login failed, 2 logged in.
int serverNodeImage(int sessionState);

// Server users and configuration are never shown, nor what is below them.
bool shownInTree(int folderType);
// Only the local inbox, flow folders and the trash show their unread count.
bool showsUnreadCount(int folderType);

struct TreeLabel {
    std::string text;
    bool bold = false;
};
TreeLabel treeLabel(int folderType, const std::string& caption, int unreadCount);

// An expander for a folder not yet expanded (1) or with children (3).
bool hasExpandButton(int folderState);

// A context-menu row: the action bit that enables the command; action -1 is a separator.
struct FolderMenuRow {
    long long action;
    unsigned command;
};
extern const std::vector<FolderMenuRow> kLocalTreeMenu;
extern const std::vector<FolderMenuRow> kServerTreeMenu;
// Commands of the rows the mask allows, in order; 0 stands for a separator.
std::vector<unsigned> folderMenuCommands(const std::vector<FolderMenuRow>& rows,
                                         unsigned actionMask);

// Folder chooser: requiredType 0 takes any folder.
bool chooserAccepts(int requiredType, int folderType);
bool chooserCanAddFolder(int requiredType, int folderType, unsigned actionMask);

// Local tree drag: store files and folders that may not move are not dragged; a drop moves
// only onto another parent of the same type.
bool canDragFolder(unsigned actionMask, bool parentIsLocalRoot);
bool canDropFolder(const void* target, int targetType, const void* sourceParent, int sourceType);

// Data-files dialog: delete and compact with exactly one row selected, delete never on the
// first row (the person's own store file).
struct StorageButtons {
    bool remove = false;
    bool compact = false;
};
StorageButtons storageButtons(const std::vector<int>& selectedRows);

// The right-hand view of a folder type and what happens to the preview pane.
enum class FolderView {
    Unchanged,
    LocalStart,
    FolderList,
    FaxList,
    ServerStart,
    ServerStatus,
    Log
};
enum class PreviewPane { Unchanged, Closed, ShownByOption };
struct FolderViewChoice {
    FolderView view = FolderView::Unchanged;
    PreviewPane preview = PreviewPane::Unchanged;
};
FolderViewChoice folderViewFor(int folderType);
// Folders whose departure stores the pane layout: local inbox, outbox, sent and failed.
bool keepsPaneLayout(int folderType);
