#pragma once
// What the queue folders of a server node need of the server root at the top of their tree:
// the local store's access, the client options and the mail road. The root implements it; a
// folder finds it by following its parents and never deletes it through this interface.

#include <string>
#include <vector>

class IFaxFile;
class IFaxFolder;
class IFaxOptionConfig;
class IStorageFolderAccess;

class IServerRootLinks {
public:
    // Null while the local store is not attached. Borrowed.
    virtual IStorageFolderAccess* getLocalAccess() const = 0;
    // Null when the root has no options. Borrowed.
    virtual IFaxOptionConfig* getOptions() const = 0;
    // Mails the records' documents; TRUE on success, the reason in the last error otherwise.
    virtual int mailRecords(IFaxFolder* folder, std::vector<IFaxFile*>* records,
                            const std::string& text) = 0;

protected:
    ~IServerRootLinks() = default;
};
