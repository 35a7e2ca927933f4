#pragma once
// Makes a server node's folders and runs the queue folders' own operations that the node, the
// refresh and the send roads use. The folder classes plug in here: this factory makes the queue
// folders of the link; the users, contacts and configuration folders come from a factory
// derived from it (the configuration's, which the server root is given). A folder a factory
// does not make is null, and every operation that needs it fails with string 1372 (the folder
// action is not supported) in the last error.

#include <string>
#include <vector>

class CFaxHost;
class CServerConnection;
class IFaxDialLogic;
class IFaxFile;
class IFaxFolder;
class IFaxUser;

class CServerFolderFactory {
public:
    // A node's folder slots, in the node's order.
    enum SLOT {
        SLOT_INBOX = 0,
        SLOT_OUTBOX = 1,
        SLOT_SENT = 2,
        SLOT_FLOW = 3,
        SLOT_ARCHIVE = 4,
        SLOT_LOG = 5,
        SLOT_USERS = 6,
        SLOT_CONTACTS = 7,
        SLOT_CONFIG = 8,
        SLOT_COUNT = 9,
    };

    virtual ~CServerFolderFactory() = default;

    // A new folder for the slot (owned by the node), or null when there is none.
    virtual IFaxFolder* makeFolder(int slot, CFaxHost* node, CServerConnection* connection);

    // The outbox submits a send record: mode 0 a new or offline job, 2 a job of a server
    // queue; job ids are appended. 0 on success.
    virtual int submitJob(IFaxFolder* outbox, IFaxFile* record, int mode,
                          std::vector<std::string>* jobIds, int batchSize, int batchDelay);
    // The outbox looks a server job up by id; a new record the caller deletes. FALSE with
    // FAX_FAILED_FILENOTFOUND when the server has no such job.
    virtual int fetchJob(IFaxFolder* outbox, const std::string& jobId, IFaxFile** job);
    // The flow folder submits an internal forward. 0 on success.
    virtual int submitFlow(IFaxFolder* flow, IFaxFile* record, std::vector<std::string>* jobIds);
    // The users folder's directory, the contacts folder's book; null without the folder.
    virtual IFaxUser* getUserAccess(IFaxFolder* users);
    virtual IFaxDialLogic* getContactAccess(IFaxFolder* contacts);
    // The configuration folder loads the appliance's configuration and copies its raw key
    // lines, or applies three lists of raw key lines.
    virtual int getConfigParam(IFaxFolder* config, std::vector<std::string>& lines);
    virtual int setConfigParam(IFaxFolder* config, std::vector<std::string>& first,
                               std::vector<std::string>& second, std::vector<std::string>& third);

protected:
    // Sets string 1372 and returns 0: the folder needed is not there.
    static int missingFolder();
};
