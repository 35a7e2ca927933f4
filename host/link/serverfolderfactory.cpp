/*
 * Routes a node's folder requests to the concrete queue folder classes. makeFolder creates these
 * folders, and the submit and fetch calls later take one back as a plain IFaxFolder, recover its
 * class with dynamic_cast and pass the work on. The factory keeps no state, so the caller must
 * hand in the right folder each time. A null folder and one of the wrong class end the same way,
 * in missingFolder.
 */
#include "host/link/serverfolderfactory.h"

#include "common/faxerrorhelper.h"
#include "host/link/faxhost.h"
#include "host/link/serverarchfolder.h"
#include "host/link/serverflowfolder.h"
#include "host/link/serverinboxfolder.h"
#include "host/link/serverlogfolder.h"
#include "host/link/serveroutboxfolder.h"
#include "host/link/serversentfolder.h"
#include "resources/stringids.h"

int CServerFolderFactory::missingFolder() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FOLDER_ACTION,
                                 "");
    return 0;
}

IFaxFolder* CServerFolderFactory::makeFolder(int slot, CFaxHost* node,
                                             CServerConnection* connection) {
    switch (slot) {
        case SLOT_INBOX:
            return new CServerInboxFolder(node, connection);
        case SLOT_SENT:
            return new CServerSentFolder(node, connection);
        case SLOT_FLOW:
            return new CServerFlowFolder(node, connection);
        case SLOT_ARCHIVE:
            return new CServerArchFolder(node, connection);
        case SLOT_OUTBOX:
            return new CServerOutboxFolder(node, connection);
        case SLOT_LOG:
            return new CServerLogFolder(node, connection);
        default:
            return nullptr;
    }
}

int CServerFolderFactory::submitJob(IFaxFolder* outbox, IFaxFile* record, int mode,
                                    std::vector<std::string>* jobIds, int batchSize,
                                    int batchDelay) {
    auto* folder = dynamic_cast<CServerOutboxFolder*>(outbox);
    if (!folder) {
        // missingFolder only sets the error here: its 0 would read as success to the caller, so
        // failure is returned as -1.
        missingFolder();
        return -1;
    }
    return folder->submitJob(record, mode, jobIds, batchSize, batchDelay);
}

int CServerFolderFactory::fetchJob(IFaxFolder* outbox, const std::string& jobId, IFaxFile** job) {
    // Cleared before the checks, so a failed lookup leaves null in the caller's variable and not a
    // stale pointer.
    if (job)
        *job = nullptr;
    auto* folder = dynamic_cast<CServerSendFileFolder*>(outbox);
    // For this call 0 means failure, so missingFolder's result can be passed on as it is.
    if (!folder || !job)
        return missingFolder();
    *job = folder->fetchJob(nullptr, jobId);
    return *job ? 1 : 0;
}

int CServerFolderFactory::submitFlow(IFaxFolder* flow, IFaxFile* record,
                                     std::vector<std::string>*) {
    auto* folder = dynamic_cast<CServerFlowFolder*>(flow);
    if (!folder) {
        missingFolder();
        return -1;
    }
    return folder->submitFlow(record);
}

// The absence is told by null alone; unlike the configuration calls below, this leaves the last
// error untouched.
IFaxUser* CServerFolderFactory::getUserAccess(IFaxFolder*) {
    return nullptr;
}

IFaxDialLogic* CServerFolderFactory::getContactAccess(IFaxFolder*) {
    return nullptr;
}

int CServerFolderFactory::getConfigParam(IFaxFolder*, std::vector<std::string>&) {
    return missingFolder();
}

int CServerFolderFactory::setConfigParam(IFaxFolder*, std::vector<std::string>&,
                                         std::vector<std::string>&, std::vector<std::string>&) {
    return missingFolder();
}
