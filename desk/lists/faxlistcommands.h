#pragma once
// The record commands of the fax list decided without a window: the action mask the selected
// records share, the context menu it gives, each command's enable state and the file action a
// command runs. Commands are enabled by action bit: a command is offered only when every
// selected record allows it.

#include <optional>
#include <vector>

class IFaxFile;

namespace faxlist {

// Command ids of the fax list.
enum : unsigned {
    CMD_KILL = 32826,
    CMD_RESTORE = 32827,
    CMD_PROPERTIES = 32828,
    CMD_OPEN = 32829,
    CMD_KEEP_LOCAL = 32830,
    CMD_ADD_SENDER = 32831,
    CMD_SEND_NOW = 32832,
    CMD_RESEND = 32833,
    CMD_DESCRIPTION = 32834,
    CMD_SUSPEND = 32835,
    CMD_RELEASE = 32836,
    CMD_INTERRUPT = 32837,
    CMD_MARK_UNREAD = 32838,
    CMD_MARK_READ = 32839,
    CMD_MARK_ALL_READ = 32840,
    CMD_MOVE = 32841,
    CMD_COPY = 32842,
    CMD_MAIL = 32843,
    CMD_FORWARD_USERS = 32844,
    CMD_REPLY = 32845,
    CMD_FORWARD_OUTSIDE = 32846,
    CMD_PREVIOUS = 32863,
    CMD_NEXT = 32864,
    CMD_NEXT_UNREAD = 32865,
    CMD_REFRESH = 32866,
    CMD_SELECT_ALL = 32867,
    CMD_FIND = 32868,
    CMD_EXPAND_GROUP = 32869,
    CMD_EXPAND_ALL = 32870,
    CMD_COLLAPSE_GROUP = 32871,
    CMD_COLLAPSE_ALL = 32872,
    CMD_DELETE = 32907,
    CMD_DELETE_PERMANENT = 32908,
    CMD_SAVE_COPIES = 33033,
    CMD_SEND_INTERNAL = 33034,
    CMD_FIND_BUTTON = 5041,
};

// The AND of the records' action masks; 0 for none.
unsigned commonActionMask(const std::vector<IFaxFile*>& records);

// The context menu for a mask: command ids in menu order, 0 for a separator. Separators stay
// whatever surrounds them; a menu without a command is not shown.
std::vector<unsigned> contextMenuCommands(unsigned mask);
bool hasCommand(const std::vector<unsigned>& menu);

// The action bit a record command needs; 0 for other commands.
unsigned commandActionBit(unsigned command);
// Enable state of a record command: the folder holds records and mask has the command's bit.
bool recordCommandEnabled(unsigned command, unsigned mask, bool folderHoldsRecords);

// A command carried out as one file action of the bound folder.
struct FileActionCommand {
    unsigned action;
    int subCode;
    bool reload;  // the folder's lists reload afterwards
};
// folderType: the bound folder's type; the options: "AutoForwardToFlo", "ResentDelSourceFile".
std::optional<FileActionCommand> fileActionCommand(unsigned command, int folderType,
                                                   bool autoForwardToFlo, bool resentDelSource);

}  // namespace faxlist
