#pragma once
// One server account in the folder tree: owns the account's control connection and the
// appliance's folders, shows those the logged-in user has a right to, and listens to its
// account. Made and deleted by the server root.

#include <memory>
#include <string>
#include <vector>

#include "host/link/serverfolder.h"
#include "host/link/serverfolderfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxhost.h"

class CServerFactory;
class IFaxDialLogic;
class IFaxFile;
class IFaxRuleConfigVector;
class IFaxUser;
class IStorageFolderAccess;
struct CRefreshStats;

class CFaxHost : public CServerDataFolder, public IFaxConnectConfig::IStatusListener {
public:
    // Takes the connection over; the root and the factory are borrowed. Registers itself as
    // the account's listener and makes the folders (none attached yet).
    CFaxHost(CServerFactory* root, CServerConnection* connection, CServerFolderFactory* factory);
    // Detaches and deletes the folders, then the connection. Never touches the account, which
    // may already be gone at shut-down.
    ~CFaxHost() override;

    IFaxConnectConfig* getAccount() const { return m_account; }
    CServerConnection* getConnection() const { return m_connection.get(); }
    IFaxFolder* getFolder(int slot) const;
    IFaxFolder* getInbox() const { return getFolder(CServerFolderFactory::SLOT_INBOX); }
    IFaxFolder* getOutbox() const { return getFolder(CServerFolderFactory::SLOT_OUTBOX); }
    IFaxFolder* getSent() const { return getFolder(CServerFolderFactory::SLOT_SENT); }
    IFaxFolder* getFlow() const { return getFolder(CServerFolderFactory::SLOT_FLOW); }
    IFaxFolder* getArchive() const { return getFolder(CServerFolderFactory::SLOT_ARCHIVE); }
    IFaxUser* getUserAccess() const;
    IFaxDialLogic* getContactAccess() const;
    int getConfigParam(std::vector<std::string>& lines);
    int setConfigParam(std::vector<std::string>& first, std::vector<std::string>& second,
                       std::vector<std::string>& third);
    // Whether the folder of the slot is a child in the tree now.
    bool isAttached(int slot) const;

    // Routes a send record to the folder that submits it; TRUE on success.
    int submit(IFaxFile* record, std::vector<std::string>* jobIds, int batchSize, int batchDelay);
    // A file action on records of a local folder, passed to the matching server folder.
    int handleLocalFiles(IFaxFolder* localFolder, std::vector<IFaxFile*>* files, unsigned action,
                         int subCode, const std::string& text, void* data);
    int controlModem(const std::string& port, IFaxHost::ENUM_MODEM_ACTION action);
    int sendJobNow(const std::string& jobId);

    // The node's share of a send-and-receive run; advances progress by exactly 50. 0 when the
    // session could not be opened or a step of it failed.
    int refresh(unsigned flags, IFaxRuleConfigVector* rules, int& progress, int total,
                std::vector<IFaxFile*>& localOutbox, CRefreshStats& stats);
    int sendWaitingJobs(std::vector<IFaxFile*>& localOutbox, std::vector<std::string>& jobIds,
                        int& count);
    int checkSentJobs(std::vector<IFaxFile*>& localOutbox, CRefreshStats& stats);
    int receiveNewFaxes(bool onlyOwn, bool deleteAfterCopy, CRefreshStats& stats);
    int receiveForwards(int& count);
    [[nodiscard]] int copyOwnSentFaxes(int& count);
    [[nodiscard]] int copyArchive(bool deleteCopied, int& count);

    // Shows the folders of the granted rights; detaches all while logged out.
    void updateChildren();

    void stateChanged(bool loggedIn) override;
    void accountChanged() override;
    void rightsChanged() override;

protected:
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

private:
    unsigned doGetAction() override;
    int onExpanding(int requested) override;

    // Sets string 1372 (the folder action is not supported) and returns 0.
    static int unsupported();
    void buildCaption();
    void detach(int slot);
    // Copies the new records of a queue folder into the local store.
    [[nodiscard]] int copyNewRecords(IFaxFolder* folder, bool onlyOwn, bool deleteAfterCopy,
                                     int& count);
    bool onlyOwnByRules(IFaxRuleConfigVector* rules);
    // Fetches a record's document into this node's own download directory and keeps the record
    // in the local store (in the folder its rules choose); false on failure.
    [[nodiscard]] bool copyToLocal(IFaxFile* record, IStorageFolderAccess* local);

    struct Slot {
        IFaxFolder* folder = nullptr;
        bool attached = false;
    };

    IFaxConnectConfig* m_account;
    std::unique_ptr<CServerConnection> m_connection;
    Slot m_slots[CServerFolderFactory::SLOT_COUNT];
    CServerFactory* m_root;
    CServerFolderFactory* m_factory;
    // The logon's own entry of the user directory is read after the login.
    bool m_refreshLogonUser = false;
    // Refreshes of several nodes run side by side, and two appliances can hold faxes of the
    // same name: each node downloads into a directory of its own (made on first use).
    std::string m_downloadDir;
};
