#include "desk/lists/faxlistcommands.h"

#include <algorithm>
#include <iterator>

#include "ifaxfile.h"
#include "ifaxfolder.h"

namespace faxlist {

namespace {

struct MenuRow {
    unsigned bit;  // 0: a separator
    unsigned command;
};

constexpr MenuRow kContextMenu[] = {
    {0x400000, CMD_OPEN},
    {0x800000, CMD_KEEP_LOCAL},
    {0x2000, CMD_MOVE},
    {0x4000, CMD_COPY},
    {0x400000, CMD_SAVE_COPIES},
    {0x8000, CMD_DELETE},
    {0x10000, CMD_DELETE_PERMANENT},
    {0x20000, CMD_RESTORE},
    {0, 0},
    {0x400, CMD_FORWARD_USERS},
    {0x800, CMD_FORWARD_OUTSIDE},
    {0x800, CMD_REPLY},
    {0x1000, CMD_MAIL},
    {0x40000, CMD_ADD_SENDER},
    {0, 0},
    {0x4, CMD_SUSPEND},
    {0x10, CMD_INTERRUPT},
    {0x8, CMD_RELEASE},
    {0x2, CMD_KILL},
    {0x20, CMD_SEND_NOW},
    {0x40, CMD_RESEND},
    {0, 0},
    {0x100000, CMD_MARK_UNREAD},
    {0x80000, CMD_MARK_READ},
    {0, 0},
    {0x200000, CMD_DESCRIPTION},
    {0, 0},
    {0x200, CMD_SEND_INTERNAL},
    {0, 0},
    {0x1000000, CMD_PROPERTIES},
};

constexpr MenuRow kCommandBits[] = {
    {0x2, CMD_KILL},
    {0x20000, CMD_RESTORE},
    {0x1000000, CMD_PROPERTIES},
    {0x400000, CMD_OPEN},
    {0x400000, CMD_SAVE_COPIES},
    {0x800000, CMD_KEEP_LOCAL},
    {0x40000, CMD_ADD_SENDER},
    {0x20, CMD_SEND_NOW},
    {0x40, CMD_RESEND},
    {0x200000, CMD_DESCRIPTION},
    {0x4, CMD_SUSPEND},
    {0x8, CMD_RELEASE},
    {0x10, CMD_INTERRUPT},
    {0x100000, CMD_MARK_UNREAD},
    {0x80000, CMD_MARK_READ},
    {0x2000, CMD_MOVE},
    {0x4000, CMD_COPY},
    {0x1000, CMD_MAIL},
    {0x400, CMD_FORWARD_USERS},
    {0x800, CMD_REPLY},
    {0x800, CMD_FORWARD_OUTSIDE},
    {0x8000, CMD_DELETE},
    {0x10000, CMD_DELETE_PERMANENT},
    {0x200, CMD_SEND_INTERNAL},
};

}  // namespace

unsigned commonActionMask(const std::vector<IFaxFile*>& records) {
    if (records.empty())
        return 0;
    unsigned mask = ~0u;
    for (IFaxFile* record : records)
        mask &= record ? record->getAction() : 0u;
    return mask;
}

std::vector<unsigned> contextMenuCommands(unsigned mask) {
    std::vector<unsigned> menu;
    for (const MenuRow& row : kContextMenu) {
        if (row.bit == 0)
            menu.push_back(0);
        else if (mask & row.bit)
            menu.push_back(row.command);
    }
    return menu;
}

bool hasCommand(const std::vector<unsigned>& menu) {
    return std::any_of(menu.begin(), menu.end(), [](unsigned id) { return id != 0; });
}

unsigned commandActionBit(unsigned command) {
    for (const MenuRow& row : kCommandBits)
        if (row.command == command)
            return row.bit;
    return 0;
}

bool recordCommandEnabled(unsigned command, unsigned mask, bool folderHoldsRecords) {
    const unsigned bit = commandActionBit(command);
    return folderHoldsRecords && bit != 0 && (mask & bit) != 0;
}

std::optional<FileActionCommand> fileActionCommand(unsigned command, int folderType,
                                                   bool autoForwardToFlo, bool resentDelSource) {
    switch (command) {
        case CMD_KILL:
            return FileActionCommand{IFaxFolder::FILE_KILL, -1, true};
        case CMD_RESTORE:
            return FileActionCommand{IFaxFolder::FILE_RESTORE, -1, true};
        case CMD_KEEP_LOCAL:
            return FileActionCommand{IFaxFolder::FILE_KEEP_LOCAL, -1,
                                     folderType == IFaxFolder::TYPE_SERVER_FLOW};
        case CMD_SEND_NOW:
            return FileActionCommand{IFaxFolder::FILE_MODIFY, -1, true};
        case CMD_RESEND:
            return FileActionCommand{IFaxFolder::FILE_RESEND,
                                     1 | (autoForwardToFlo ? 2 : 0) | (resentDelSource ? 4 : 0),
                                     false};
        case CMD_SUSPEND:
            return FileActionCommand{IFaxFolder::FILE_SUSPEND, -1, true};
        case CMD_RELEASE:
            return FileActionCommand{IFaxFolder::FILE_RELEASE, -1, true};
        case CMD_INTERRUPT:
            return FileActionCommand{IFaxFolder::FILE_INTERRUPT, -1, true};
        case CMD_MARK_READ:
            return FileActionCommand{IFaxFolder::FILE_MARK_READ, -1, true};
        case CMD_MAIL:
            return FileActionCommand{IFaxFolder::FILE_MAIL, -1, true};
        case CMD_FORWARD_USERS:
            return FileActionCommand{IFaxFolder::FILE_FORWARD_USERS, autoForwardToFlo ? 2 : 1,
                                     true};
        case CMD_REPLY:
            return FileActionCommand{IFaxFolder::FILE_RESEND_EDITED, 1, true};
        case CMD_FORWARD_OUTSIDE:
            return FileActionCommand{IFaxFolder::FILE_RESEND_EDITED, 0, true};
        case CMD_DELETE:
            return FileActionCommand{IFaxFolder::FILE_DELETE, -1, true};
        case CMD_DELETE_PERMANENT:
            return FileActionCommand{IFaxFolder::FILE_DELETE_PERMANENT, -1, true};
        case CMD_SEND_INTERNAL:
            return FileActionCommand{IFaxFolder::FILE_RESEND_NEW, -1, true};
        default:
            return std::nullopt;
    }
}

}  // namespace faxlist
