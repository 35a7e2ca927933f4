#pragma once
// The record commands of the fax list decided without a window: the action mask the selected
// records share, the context menu it gives, each command's enable state and the file action a
// command runs. Commands are enabled by action bit: a command is offered only when every
// selected record allows it.

#include <optional>
#include <vector>

class IFaxFile;

namespace faxlist {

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
