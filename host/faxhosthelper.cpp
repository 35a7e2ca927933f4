/*
 * Keeps the one server root and passes the static entry points on to it, or to the server node the
 * caller hands in. Calls that do work go through onRoot or onNode, which answer 0 and set the last
 * error when the target is missing or the call throws; the plain getters just answer null or 0.
 * Apart from the calls that take a node, the entry points have no effect until getFactoryFolder
 * has made the root. The root pointer has no lock, so the calls must stay on one thread.
 */
#include "host/faxhosthelper.h"

#include <exception>
#include <memory>

#include "common/faxerrorhelper.h"
#include "host/config/configfolderfactory.h"
#include "host/link/faxhost.h"
#include "host/link/serverfactory.h"
#include "host/link/serverfinder.h"

namespace {

// The root's folders: the link's queue folders and the configuration's.
CConfigFolderFactory g_folders;
// Declared after g_folders, whose address the root is given: statics are destroyed in reverse
// order, so a root still alive at exit goes before the factory it uses.
std::unique_ptr<CServerFactory> g_root;

// Null for a null folder as well as for one of another class, so callers need a single test.
CFaxHost* asNode(IFaxFolder* folder) {
    return dynamic_cast<CFaxHost*>(folder);
}

int noNode() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, 1373u, "");
    return 0;
}

// Runs `call` on the root, or fails as noNode() without one; an exception becomes the last error.
template <typename Call>
int onRoot(Call call) {
    if (!g_root)
        return noNode();
    // The last argument is the result after an exception, the same 0 as without a root; otherwise
    // the call's own result is passed through unchanged.
    return fax::catchToLastError(
        FaxErrorHelper::FAX_FAILED_EXCEPTION, [&] { return call(*g_root); }, 0);
}

// The same for a server node; any other folder fails as noNode().
template <typename Call>
int onNode(IFaxFolder* folder, Call call) {
    CFaxHost* host = asNode(folder);
    if (!host)
        return noNode();
    return fax::catchToLastError(
        FaxErrorHelper::FAX_FAILED_EXCEPTION, [&] { return call(*host); }, 0);
}

}  // namespace

IFaxFolder* FaxHostHelper::getFactoryFolder(IFaxShell* shell, IConfigFactory* config) {
    return fax::catchToLastError(
        FaxErrorHelper::FAX_FAILED_EXCEPTION,
        [&]() -> IFaxFolder* {
            // Once a root exists the arguments are ignored. If the constructor throws, g_root
            // stays empty, the caller gets null and a later call tries again.
            if (!g_root && shell && config)
                g_root = std::make_unique<CServerFactory>(shell, config, &g_folders);
            return g_root.get();
        },
        static_cast<IFaxFolder*>(nullptr));
}

void FaxHostHelper::clearFactory() {
    // reset() empties the pointer before it deletes the root, so an entry point called during the
    // deletion finds no root. Afterwards getFactoryFolder can make a new one.
    g_root.reset();
}

// Unlike clearFactory, this leaves the root in place, so its folders and getters still answer.
void FaxHostHelper::stopWorkers() {
    if (g_root)
        g_root->stopWorkers();
}

IServerFolderAccess* FaxHostHelper::getServerAccess() {
    return g_root.get();
}

void FaxHostHelper::setLocalAccess(IStorageFolderAccess* local) {
    if (g_root)
        g_root->setLocalAccess(local);
}

IFaxConnectConfig* FaxHostHelper::getConnectConifg(IFaxFolder* folder) {
    CFaxHost* node = asNode(folder);
    return node ? node->getAccount() : nullptr;
}

IFaxUser* FaxHostHelper::getUserAccess(IFaxFolder* node) {
    // Null has two causes: the folder is no server node, or the node has no users folder.
    CFaxHost* host = asNode(node);
    return host ? host->getUserAccess() : nullptr;
}

IFaxHost::IServerFinder* FaxHostHelper::getServerFinder() {
    return g_root ? g_root->getFinder() : nullptr;
}

// The same finder object as getServerFinder, handed out through its other interface.
IFaxHost::IServerSetup* FaxHostHelper::getNetSetup() {
    return g_root ? g_root->getFinder() : nullptr;
}

IFaxDialLogic* FaxHostHelper::getContactAccess(IFaxFolder* node) {
    CFaxHost* host = asNode(node);
    return host ? host->getContactAccess() : nullptr;
}

int FaxHostHelper::getSendRecvThreadSize() {
    return g_root ? g_root->getSendRecvThreadSize() : 0;
}

int FaxHostHelper::send(const std::string& document, IFaxFolder* server,
                        IFaxOptionConfig::CFaxSendOptionData* options,
                        std::vector<IFaxSendFileData::DEST_DATA>* dests,
                        std::vector<std::string>* jobIds) {
    return onRoot([&](CServerFactory& root) {
        return root.sendDocument(document, server, options, dests, jobIds);
    });
}

int FaxHostHelper::send(IFaxFile* record, IFaxFolder* server, std::vector<std::string>* jobIds,
                        int ask, int resultWhenCancelled, IFaxFlowFileData::DEST_DATA* forward) {
    return onRoot([&](CServerFactory& root) {
        return root.sendFile(record, server, jobIds, ask, resultWhenCancelled, forward);
    });
}

int FaxHostHelper::sendBegin(const std::string& document, IFaxFolder* server,
                             IFaxOptionConfig::CFaxSendOptionData* options,
                             std::vector<IFaxSendFileData::DEST_DATA>* dests,
                             std::vector<std::string>* jobIds) {
    return onRoot([&](CServerFactory& root) {
        return root.sendBegin(document, server, options, dests, jobIds);
    });
}

int FaxHostHelper::sendReportOCR(IFaxSendFileData* data, std::vector<std::string>* pageFiles,
                                 IFaxFolder* server) {
    return onRoot(
        [&](CServerFactory& root) { return root.sendReportOCR(data, pageFiles, server); });
}

int FaxHostHelper::ControlModem(IFaxFolder* node, const std::string& port,
                                IFaxHost::ENUM_MODEM_ACTION action) {
    return onNode(node, [&](CFaxHost& host) { return host.controlModem(port, action); });
}

int FaxHostHelper::ManulSendJob(IFaxFolder* node, const std::string& jobId) {
    return onNode(node, [&](CFaxHost& host) { return host.sendJobNow(jobId); });
}

int FaxHostHelper::getConfigParam(IFaxFolder* node, std::vector<std::string>& lines) {
    return onNode(node, [&](CFaxHost& host) { return host.getConfigParam(lines); });
}

int FaxHostHelper::setConfigParam(IFaxFolder* node, std::vector<std::string>& first,
                                  std::vector<std::string>& second,
                                  std::vector<std::string>& third) {
    return onNode(node, [&](CFaxHost& host) { return host.setConfigParam(first, second, third); });
}
