/*
 * Reduces the selected records to one action mask and decides from it which commands to offer. The
 * menu and the enable state test the mask against two tables, while a chosen command goes through
 * a separate switch that gives the folder action, its sub code and the reload flag. Nothing is
 * kept between calls. The two tables hold the same pairs of bit and command and must be changed
 * together, or the menu would offer a command that counts as disabled.
 */
#include "desk/lists/faxlistcommands.h"

#include <algorithm>
#include <iterator>

#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "resources/commandids.h"

namespace faxlist {

namespace {

struct MenuRow {
    unsigned bit;  // 0: a separator
    unsigned command;
};

// Row order is menu order. A bit may stand in two rows: 0x800 brings up both EXTERNAL_FORWARD and
// FAX_REPLY.
constexpr MenuRow kContextMenu[] = {
    {0x400000, fax::cmdid::OPEN},
    {0x800000, fax::cmdid::SAVE_TO_LOCAL},
    {0x2000, fax::cmdid::MOVE},
    {0x4000, fax::cmdid::COPY},
    {0x400000, fax::cmdid::SAVE_AS},
    {0x8000, fax::cmdid::DELETE},
    {0x10000, fax::cmdid::DELETE_PERMANENT},
    {0x20000, fax::cmdid::RESTORE},
    {0, 0},
    {0x400, fax::cmdid::INTERNAL_FORWARD},
    {0x800, fax::cmdid::EXTERNAL_FORWARD},
    {0x800, fax::cmdid::FAX_REPLY},
    {0x1000, fax::cmdid::MAIL},
    {0x40000, fax::cmdid::ADD_SENDER},
    {0, 0},
    {0x4, fax::cmdid::SUSPEND},
    {0x10, fax::cmdid::INTERRUPT},
    {0x8, fax::cmdid::RELEASE},
    {0x2, fax::cmdid::CANCEL_SENDING},
    {0x20, fax::cmdid::SEND_NOW},
    {0x40, fax::cmdid::RESEND},
    {0, 0},
    {0x100000, fax::cmdid::MARK_UNREAD},
    {0x80000, fax::cmdid::MARK_READ},
    {0, 0},
    {0x200000, fax::cmdid::DESCRIPTION},
    {0, 0},
    {0x200, fax::cmdid::SEND_INTERNAL},
    {0, 0},
    {0x1000000, fax::cmdid::PROPERTIES},
};

// Searched by command, and each command occurs once, so the first match decides. Bits repeat, so
// the table cannot be read backwards from bit to command.
constexpr MenuRow kCommandBits[] = {
    {0x2, fax::cmdid::CANCEL_SENDING},
    {0x20000, fax::cmdid::RESTORE},
    {0x1000000, fax::cmdid::PROPERTIES},
    {0x400000, fax::cmdid::OPEN},
    {0x400000, fax::cmdid::SAVE_AS},
    {0x800000, fax::cmdid::SAVE_TO_LOCAL},
    {0x40000, fax::cmdid::ADD_SENDER},
    {0x20, fax::cmdid::SEND_NOW},
    {0x40, fax::cmdid::RESEND},
    {0x200000, fax::cmdid::DESCRIPTION},
    {0x4, fax::cmdid::SUSPEND},
    {0x8, fax::cmdid::RELEASE},
    {0x10, fax::cmdid::INTERRUPT},
    {0x100000, fax::cmdid::MARK_UNREAD},
    {0x80000, fax::cmdid::MARK_READ},
    {0x2000, fax::cmdid::MOVE},
    {0x4000, fax::cmdid::COPY},
    {0x1000, fax::cmdid::MAIL},
    {0x400, fax::cmdid::INTERNAL_FORWARD},
    {0x800, fax::cmdid::FAX_REPLY},
    {0x800, fax::cmdid::EXTERNAL_FORWARD},
    {0x8000, fax::cmdid::DELETE},
    {0x10000, fax::cmdid::DELETE_PERMANENT},
    {0x200, fax::cmdid::SEND_INTERNAL},
};

}  // namespace

unsigned commonActionMask(const std::vector<IFaxFile*>& records) {
    if (records.empty())
        return 0;
    // All ones is the neutral start for AND: masks 0x6000 and 0x2400 leave 0x2000. Without the
    // early return an empty selection would keep all the bits and allow everything. A null record
    // clears the mask.
    unsigned mask = ~0u;
    for (IFaxFile* record : records)
        mask &= record ? record->getAction() : 0u;
    return mask;
}

std::vector<unsigned> contextMenuCommands(unsigned mask) {
    std::vector<unsigned> menu;
    for (const MenuRow& row : kContextMenu) {
        // Tested before the mask, since mask & 0 is 0 and the separators would be lost. Mask 0
        // therefore still gives six zeros.
        if (row.bit == 0)
            menu.push_back(0);
        else if (mask & row.bit)
            menu.push_back(row.command);
    }
    return menu;
}

// A list of bare separators is not empty, so empty() could not tell that there is nothing to run.
bool hasCommand(const std::vector<unsigned>& menu) {
    return std::any_of(menu.begin(), menu.end(), [](unsigned id) { return id != 0; });
}

unsigned commandActionBit(unsigned command) {
    for (const MenuRow& row : kCommandBits)
        if (row.command == command)
            return row.bit;
    return 0;
}

// A command without a row in kCommandBits gets bit 0 and stays disabled even under a full mask.
bool recordCommandEnabled(unsigned command, unsigned mask, bool folderHoldsRecords) {
    const unsigned bit = commandActionBit(command);
    return folderHoldsRecords && bit != 0 && (mask & bit) != 0;
}

// Having an action bit does not imply a file action: OPEN, MOVE, COPY or PROPERTIES, for example,
// give nullopt, and the caller has to handle them itself. Sub code -1 marks the cases that choose
// no variant.
std::optional<FileActionCommand> fileActionCommand(unsigned command, int folderType,
                                                   bool autoForwardToFlo, bool resentDelSource) {
    switch (command) {
        case fax::cmdid::CANCEL_SENDING:
            return FileActionCommand{IFaxFolder::FILE_KILL, -1, true};
        case fax::cmdid::RESTORE:
            return FileActionCommand{IFaxFolder::FILE_RESTORE, -1, true};
        case fax::cmdid::SAVE_TO_LOCAL:
            return FileActionCommand{IFaxFolder::FILE_KEEP_LOCAL, -1,
                                     folderType == IFaxFolder::TYPE_SERVER_FLOW};
        case fax::cmdid::SEND_NOW:
            return FileActionCommand{IFaxFolder::FILE_MODIFY, -1, true};
        case fax::cmdid::RESEND:
            // The sub code is a set of flags with 1 fixed: both options on give 1 | 2 | 4 = 7,
            // resentDelSource alone gives 5.
            return FileActionCommand{IFaxFolder::FILE_RESEND,
                                     1 | (autoForwardToFlo ? 2 : 0) | (resentDelSource ? 4 : 0),
                                     false};
        case fax::cmdid::SUSPEND:
            return FileActionCommand{IFaxFolder::FILE_SUSPEND, -1, true};
        case fax::cmdid::RELEASE:
            return FileActionCommand{IFaxFolder::FILE_RELEASE, -1, true};
        case fax::cmdid::INTERRUPT:
            return FileActionCommand{IFaxFolder::FILE_INTERRUPT, -1, true};
        case fax::cmdid::MARK_READ:
            return FileActionCommand{IFaxFolder::FILE_MARK_READ, -1, true};
        case fax::cmdid::MAIL:
            return FileActionCommand{IFaxFolder::FILE_MAIL, -1, true};
        case fax::cmdid::INTERNAL_FORWARD:
            // Here 1 and 2 are alternatives, not flags to be combined as in RESEND.
            return FileActionCommand{IFaxFolder::FILE_FORWARD_USERS, autoForwardToFlo ? 2 : 1,
                                     true};
        case fax::cmdid::FAX_REPLY:
            // Shares its action with EXTERNAL_FORWARD; the sub code, 1 here and 0 there, is what
            // tells them apart.
            return FileActionCommand{IFaxFolder::FILE_RESEND_EDITED, 1, true};
        case fax::cmdid::EXTERNAL_FORWARD:
            return FileActionCommand{IFaxFolder::FILE_RESEND_EDITED, 0, true};
        case fax::cmdid::DELETE:
            return FileActionCommand{IFaxFolder::FILE_DELETE, -1, true};
        case fax::cmdid::DELETE_PERMANENT:
            return FileActionCommand{IFaxFolder::FILE_DELETE_PERMANENT, -1, true};
        case fax::cmdid::SEND_INTERNAL:
            return FileActionCommand{IFaxFolder::FILE_RESEND_NEW, -1, true};
        default:
            return std::nullopt;
    }
}

}  // namespace faxlist
