#pragma once
// The server root: one node per configured account, the worker pool of the send-and-receive
// runs, the appliance finder, and the links to the client options and the local store. Offers
// the local store its access to the servers (IServerFolderAccess).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/faxdatafolder.h"
#include "host/link/serverrootlinks.h"
#include "host/link/serversendlinks.h"
#include "ifaxconnectconfig.h"
#include "ifaxflowfiledata.h"
#include "ifaxoptionconfig.h"
#include "ifaxsendfiledata.h"
#include "iserverfolderaccess.h"

class CFaxHost;
class CServerFinder;
class CServerFolderFactory;
class CThPool;
class IConfigFactory;
class IFaxFile;
class IStorageFolderAccess;

class CServerFactory : public CFaxDataFolder,
                       public IServerFolderAccess,
                       public IServerRootLinks,
                       public IServerSendLinks {
public:
    // Data of folder action 1: the account to add, and the new node handed back.
    using ADD_SERVER = std::pair<IFaxConnectConfig::ACCOUNT_DATA*, IFaxFolder*>;

    // All borrowed. A null folder factory makes the queue folders alone: the users, contacts
    // and configuration folders come from the configuration's factory.
    CServerFactory(IFaxShell* shell, IConfigFactory* config,
                   CServerFolderFactory* folderFactory = nullptr);
    // Ends the finder and the pool (waiting for running jobs) before the nodes go; touches no
    // account, as the configuration may already be gone.
    ~CServerFactory() override;

    int isCatgory(ENUM_CATGORY category) override;
    int handleFiles(IFaxFolder* localFolder, std::vector<IFaxFile*>* files, unsigned action,
                    int subCode, const std::string& text, void* data) override;
    using CFaxDataFolder::handleFiles;

    IFaxShell* getShell() { return getFaxShell(); }
    IStorageFolderAccess* getLocalAccess() const override { return m_local; }
    void setLocalAccess(IStorageFolderAccess* local) { m_local = local; }
    IFaxOptionConfig* getOptions() const override { return m_options; }
    // The nodes in tree order (the root is expanded first when it is not yet).
    std::vector<CFaxHost*> getServerNodes();
    // Threads of the pool; 0 before the first send-and-receive request.
    int getSendRecvThreadSize();
    // Ends the pool, waiting for running jobs; later requests are refused. For shut-down, so the
    // configuration can go before the nodes while no job uses its accounts.
    void stopWorkers();

    int removeServer(CFaxHost* node);
    int moveServer(CFaxHost* node, bool up);
    static CFaxHost* findServerNode(IFaxFolder* folder);
    CFaxHost* findNodeForRecord(IFaxFile* record);
    CServerFinder* getFinder();
    // Runs a send-and-receive job on the pool; returns at once. The job is dropped when the
    // pool is at its limit.
    int queueRefresh(unsigned flags, void* rules);

    int sendDocument(const std::string& document, IFaxFolder* server,
                     IFaxOptionConfig::CFaxSendOptionData* options,
                     std::vector<IFaxSendFileData::DEST_DATA>* dests,
                     std::vector<std::string>* jobIds);
    int sendBegin(const std::string& document, IFaxFolder* server,
                  IFaxOptionConfig::CFaxSendOptionData* options,
                  std::vector<IFaxSendFileData::DEST_DATA>* dests,
                  std::vector<std::string>* jobIds);
    int sendFile(IFaxFile* record, IFaxFolder* server, std::vector<std::string>* jobIds, int ask,
                 int resultWhenCancelled, IFaxFlowFileData::DEST_DATA* forward) override;
    // The send sheet takes the record over on success; otherwise it is deleted here.
    int openSendSheet(IFaxFile* record, IFaxFolder* server, std::vector<std::string>* jobIds,
                      int ask, int resultWhenCancelled,
                      IFaxFlowFileData::DEST_DATA* forward) override;
    int sendReportOCR(IFaxSendFileData* data, std::vector<std::string>* pageFiles,
                      IFaxFolder* server);
    int resendRecords(IFaxFolder* localFolder, std::vector<IFaxFile*>* files,
                      const std::string& text) override;
    int replyByFax(IFaxFolder* localFolder, std::vector<IFaxFile*>* files,
                   const std::string& text) override;
    int mailRecords(IFaxFolder* localFolder, std::vector<IFaxFile*>* files,
                    const std::string& text) override;

protected:
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

private:
    unsigned doGetAction() override;
    int onExpanding(int requested) override;

    CFaxHost* makeNode(IFaxConnectConfig* account);
    bool hasServerNode();
    void showNoServer();
    // The send record for a document, or null (record deleted, last error set).
    IFaxFile* makeSendRecord(const std::string& document,
                             IFaxOptionConfig::CFaxSendOptionData* options,
                             std::vector<IFaxSendFileData::DEST_DATA>* dests);
    // A new send job for a record and its local file, from the client's send options.
    int sendAgain(IFaxFolder* localFolder, std::vector<IFaxFile*>* files, const std::string& text,
                  bool reply);

    std::unique_ptr<CServerFinder> m_finder;
    IFaxConnectConfigVector* m_accounts;
    IFaxOptionConfig* m_options;
    IStorageFolderAccess* m_local = nullptr;
    std::unique_ptr<CThPool> m_pool;
    bool m_workersStopped = false;
    std::unique_ptr<CServerFolderFactory> m_ownFactory;
    CServerFolderFactory* m_factory;
};
