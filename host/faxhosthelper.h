#pragma once
// Entry points of the server library. All run on the client's user-interface thread.

#include <string>
#include <vector>

#include "ifaxflowfiledata.h"
#include "ifaxhost.h"
#include "ifaxoptionconfig.h"
#include "ifaxsendfiledata.h"

class IConfigFactory;
class IFaxConnectConfig;
class IFaxDialLogic;
class IFaxFile;
class IFaxFolder;
class IFaxShell;
class IFaxUser;
class IServerFolderAccess;
class IStorageFolderAccess;

class FaxHostHelper {
public:
    // The server root, made by the first call that gives both arguments (borrowed; the shell
    // outlives the root); later calls return it. Null while there is none.
    static IFaxFolder* getFactoryFolder(IFaxShell* shell, IConfigFactory* config);
    // Deletes the root, waiting for running send-and-receive jobs.
    static void clearFactory();
    // Ends the root's send-and-receive workers, waiting for running jobs; the root refuses new
    // runs afterwards. Shut-down calls it before the configuration goes.
    static void stopWorkers();
    static IServerFolderAccess* getServerAccess();
    // Kept by the root (borrowed); ignored without a root.
    static void setLocalAccess(IStorageFolderAccess* local);
    // The account of a server node; null for any other folder.
    static IFaxConnectConfig* getConnectConifg(IFaxFolder* folder);
    // The exports below that take a server node expect one.
    static IFaxUser* getUserAccess(IFaxFolder* node);
    static IFaxHost::IServerFinder* getServerFinder();
    static IFaxHost::IServerSetup* getNetSetup();
    static IFaxDialLogic* getContactAccess(IFaxFolder* node);
    static int getSendRecvThreadSize();
    // A document sent through a server; without server or destinations the send sheet asks.
    static int send(const std::string& document, IFaxFolder* server,
                    IFaxOptionConfig::CFaxSendOptionData* options,
                    std::vector<IFaxSendFileData::DEST_DATA>* dests,
                    std::vector<std::string>* jobIds);
    // A send record (stays the caller's) submitted as a fax job, or as an internal forward when
    // the forwarding destination names a receiver. With `ask` nothing is sent and
    // resultWhenCancelled answers: the send sheet keeps what it opens for, so it is reached
    // through send(document, ...) or sendBegin.
    static int send(IFaxFile* record, IFaxFolder* server, std::vector<std::string>* jobIds, int ask,
                    int resultWhenCancelled, IFaxFlowFileData::DEST_DATA* forward);
    static int sendBegin(const std::string& document, IFaxFolder* server,
                         IFaxOptionConfig::CFaxSendOptionData* options,
                         std::vector<IFaxSendFileData::DEST_DATA>* dests,
                         std::vector<std::string>* jobIds);
    // One job per recognised fax number, page file i to destination i; the page files are
    // deleted.
    static int sendReportOCR(IFaxSendFileData* data, std::vector<std::string>* pageFiles,
                             IFaxFolder* server);
    static int ControlModem(IFaxFolder* node, const std::string& port,
                            IFaxHost::ENUM_MODEM_ACTION action);
    static int ManulSendJob(IFaxFolder* node, const std::string& jobId);
    static int getConfigParam(IFaxFolder* node, std::vector<std::string>& lines);
    static int setConfigParam(IFaxFolder* node, std::vector<std::string>& first,
                              std::vector<std::string>& second, std::vector<std::string>& third);
};
