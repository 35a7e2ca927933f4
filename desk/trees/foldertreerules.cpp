/*
 * Turns a folder's type, state and action mask into what the windows show and permit: picture,
 * label, expander, menu rows, chooser and drag answers, right-hand view. The functions work only
 * from their arguments and constant tables, so they share no changing state and need no order of
 * calls. The two menu tables are plain data that folderMenuCommands filters by a mask. A type that
 * the picture table or the view switch does not list gets a fallback, not an error.
 */
#include "desk/trees/foldertreerules.h"

#include "ifaxfolder.h"
#include "resources/commandids.h"

// Scans the table for the first row of that type. Several types may share a picture, as the local
// and server inbox share 4. A type without a row, such as either flow folder, gets 3.
int folderImageIndex(int folderType) {
    static const struct {
        int type;
        int image;
    } table[] = {
        {IFaxFolder::TYPE_LOCAL_ROOT, 0},      {IFaxFolder::TYPE_ARCHIVE_STORE, 1},
        {IFaxFolder::TYPE_PERSONAL_STORE, 2},  {3, 3},
        {IFaxFolder::TYPE_LOCAL_INBOX, 4},     {IFaxFolder::TYPE_SERVER_INBOX, 4},
        {IFaxFolder::TYPE_LOCAL_OUTBOX, 5},    {IFaxFolder::TYPE_SERVER_OUTBOX, 5},
        {IFaxFolder::TYPE_LOCAL_SENT, 6},      {IFaxFolder::TYPE_SERVER_SENT, 6},
        {IFaxFolder::TYPE_LOCAL_FAILED, 7},    {IFaxFolder::TYPE_LOCAL_TRASH, 8},
        {IFaxFolder::TYPE_LOCAL_DRAFT, 9},     {IFaxFolder::TYPE_LOCAL_ARCHIVE, 10},
        {IFaxFolder::TYPE_SERVER_ARCHIVE, 10}, {IFaxFolder::TYPE_SERVER_LIST, 11},
        {IFaxFolder::TYPE_SERVER, 12},         {IFaxFolder::TYPE_SERVER_LOG, 15},
    };
    for (const auto& row : table)
        if (row.type == folderType)
            return row.image;
    return 3;
}

// State 0 gives 12, the same picture folderImageIndex gives a server, so an untried node looks
// alike by either route. Every value other than 0 and 1 gives 13.
int serverNodeImage(int sessionState) {
    switch (sessionState) {
        case 0:
            return 12;
        case 1:
            return 14;
        default:
            return 13;
    }
}

bool shownInTree(int folderType) {
    return folderType != IFaxFolder::TYPE_SERVER_USERS &&
           folderType != IFaxFolder::TYPE_SERVER_CONFIG;
}

bool showsUnreadCount(int folderType) {
    return folderType == IFaxFolder::TYPE_LOCAL_INBOX ||
           folderType == IFaxFolder::TYPE_LOCAL_FLOW || folderType == IFaxFolder::TYPE_LOCAL_TRASH;
}

// The count is appended without a space and turns the label bold: "Inbox" with 4 unread becomes
// "Inbox(4)". A count of zero or less, or a type that shows none, leaves the caption plain.
TreeLabel treeLabel(int folderType, const std::string& caption, int unreadCount) {
    if (!showsUnreadCount(folderType) || unreadCount < 1)
        return {caption, false};
    return {caption + "(" + std::to_string(unreadCount) + ")", true};
}

bool hasExpandButton(int folderState) {
    return folderState == IFaxFolder::STATE_NOT_EXPANDED ||
           folderState == IFaxFolder::STATE_HAS_CHILDREN;
}

// Row order is menu order. Rows may share a bit: 0x100 brings in import, export and password
// together.
const std::vector<FolderMenuRow> kLocalTreeMenu = {
    {0x1, fax::cmdid::NEW_FOLDER},       {0x20, fax::cmdid::MOVE_FOLDER},
    {0x40, fax::cmdid::RENAME_FOLDER},   {0x2, fax::cmdid::DELETE},
    {0x4, fax::cmdid::DELETE_PERMANENT}, {0x8, fax::cmdid::EMPTY_TRASH},
    {0x100, fax::cmdid::IMPORT_STORE},   {0x100, fax::cmdid::EXPORT_STORE},
    {0x100, fax::cmdid::LOCAL_PASSWORD},
};

const std::vector<FolderMenuRow> kServerTreeMenu = {
    {0x1, fax::cmdid::NEW_FOLDER},         {0x2, fax::cmdid::DELETE},
    {0x800, fax::cmdid::BACKUP_WIZARD},    {0x800, fax::cmdid::UPGRADE_WIZARD},
    {0x800, fax::cmdid::LINE_TEST_WIZARD}, {0x2000, fax::cmdid::ACCOUNT_INFO},
    {0x800, fax::cmdid::SERVER_SETTINGS},  {0x4000, fax::cmdid::SERVER_USERS},
    {0x200, fax::cmdid::REFRESH_SERVER},   {0x400, fax::cmdid::EXPORT_LOG},
};

// Mask 0x3 on kLocalTreeMenu gives NEW_FOLDER, then DELETE; mask 0 leaves only separators, if the
// rows hold any.
std::vector<unsigned> folderMenuCommands(const std::vector<FolderMenuRow>& rows,
                                         unsigned actionMask) {
    std::vector<unsigned> commands;
    for (const FolderMenuRow& row : rows) {
        // Tested before the mask because -1 cast to unsigned has all bits set and would match any
        // nonzero mask as a command.
        if (row.action == -1)
            commands.push_back(0);
        else if ((actionMask & static_cast<unsigned>(row.action)) != 0)
            commands.push_back(row.command);
    }
    return commands;
}

bool chooserAccepts(int requiredType, int folderType) {
    return requiredType == 0 || folderType == requiredType;
}

// Even when any type is accepted, the local root is refused as a parent whatever its mask says.
bool chooserCanAddFolder(int requiredType, int folderType, unsigned actionMask) {
    return chooserAccepts(requiredType, folderType) && folderType != IFaxFolder::TYPE_LOCAL_ROOT &&
           (actionMask & IFaxFolder::ACTION_ADD) != 0;
}

bool canDragFolder(unsigned actionMask, bool parentIsLocalRoot) {
    return (actionMask & IFaxFolder::ACTION_MOVE) != 0 && !parentIsLocalRoot;
}

// The pointers are only compared, never dereferenced. Dropping on the present parent is refused
// because it would move nothing.
bool canDropFolder(const void* target, int targetType, const void* sourceParent, int sourceType) {
    return target && target != sourceParent && targetType == sourceType;
}

// Row 0 alone gives compact only, row 2 alone gives both; an empty or multiple selection gives
// neither.
StorageButtons storageButtons(const std::vector<int>& selectedRows) {
    if (selectedRows.size() != 1)
        return {};
    return {selectedRows.front() != 0, true};
}

// The default leaves both view and pane as they are, so an unlisted type does not disturb the
// window.
FolderViewChoice folderViewFor(int folderType) {
    using V = FolderView;
    using P = PreviewPane;
    switch (folderType) {
        case IFaxFolder::TYPE_LOCAL_ROOT:
            return {V::LocalStart, P::Closed};
        case IFaxFolder::TYPE_ARCHIVE_STORE:
        case IFaxFolder::TYPE_PERSONAL_STORE:
        case 3:
            return {V::FolderList, P::Closed};
        case IFaxFolder::TYPE_LOCAL_INBOX:
        case IFaxFolder::TYPE_LOCAL_OUTBOX:
        case IFaxFolder::TYPE_LOCAL_SENT:
        case IFaxFolder::TYPE_LOCAL_FLOW:
        case IFaxFolder::TYPE_LOCAL_FAILED:
            return {V::FaxList, P::ShownByOption};
        case IFaxFolder::TYPE_LOCAL_TRASH:
        case IFaxFolder::TYPE_LOCAL_DRAFT:
        case IFaxFolder::TYPE_LOCAL_ARCHIVE:
        case IFaxFolder::TYPE_SERVER_INBOX:
        case IFaxFolder::TYPE_SERVER_OUTBOX:
        case IFaxFolder::TYPE_SERVER_SENT:
        case IFaxFolder::TYPE_SERVER_FLOW:
        case IFaxFolder::TYPE_SERVER_ARCHIVE:
            return {V::FaxList, P::Closed};
        case IFaxFolder::TYPE_SERVER_LIST:
            return {V::ServerStart, P::Closed};
        case IFaxFolder::TYPE_SERVER:
            return {V::ServerStatus, P::Closed};
        case IFaxFolder::TYPE_SERVER_LOG:
            return {V::Log, P::Closed};
        default:
            return {};
    }
}

// Narrower than the ShownByOption group in folderViewFor: the local flow folder is not included.
bool keepsPaneLayout(int folderType) {
    return folderType == IFaxFolder::TYPE_LOCAL_INBOX ||
           folderType == IFaxFolder::TYPE_LOCAL_OUTBOX ||
           folderType == IFaxFolder::TYPE_LOCAL_SENT || folderType == IFaxFolder::TYPE_LOCAL_FAILED;
}
