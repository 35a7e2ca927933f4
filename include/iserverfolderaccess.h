#pragma once
// The server root's access for the local store: file actions on records shown in local folders
// are handed to the record's server, resent, answered by fax or mailed. The local store borrows
// it and never deletes it through this interface.

#include <string>
#include <vector>

class IFaxFile;
class IFaxFolder;

class IServerFolderAccess {
public:
    // Actions: 512 resend, 2048 sub-code 0 resend and 1 reply by fax, 4096 mail; any other
    // file action goes to the folders of each record's server. The records stay the caller's.
    virtual int handleFiles(IFaxFolder* localFolder, std::vector<IFaxFile*>* files, unsigned action,
                            int subCode, const std::string& text, void* data) = 0;

protected:
    ~IServerFolderAccess() = default;
};
