/*
 * Reads the jobs of a server queue as records and decides whether a job's document may be deleted
 * along with it. Work on a single job is passed to m_jobAccess, which is given this folder both as
 * its folder and as the source of keywords such as JPARM and JDELE. A refresh by number creates
 * new records within one logon scope, while a refresh of a record updates that record.
 */
#include "host/link/serversendfilefolder.h"

#include <memory>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"

CServerSendFileFolder::CServerSendFileFolder(IFaxFolder* parent, ENUM_TYPE type,
                                             CServerConnection* connection, const std::string& path,
                                             unsigned captionId)
    : CServerFileFolder(parent, type, connection, path, captionId), m_jobAccess(this, this) {}

CServerSendFileFolder::~CServerSendFileFolder() = default;

IFaxFile* CServerSendFileFolder::fetchJob(IFaxFile* file, const std::string& number) {
    return m_jobAccess.fetchJob(file, number);
}

// Jobs that cannot be read are skipped and the result is still 1, so files may grow by fewer
// entries than there are numbers and must not be matched to them by index. The new records belong
// to the caller.
int CServerSendFileFolder::fetchJobs(const std::vector<std::string>& numbers,
                                     std::vector<IFaxFile*>& files) {
    for (const std::string& number : numbers)
        if (IFaxFile* file = fetchJob(nullptr, number))
            files.push_back(file);
    return 1;
}

// JOB comes first to select the job; an empty reply to it counts as failure, and the group is then
// not queried.
bool CServerSendFileFolder::queryJobGroup(const std::string& number, const std::string& group,
                                          std::string& reply) {
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return false;
    std::string text;
    if (!sendCommand("JOB " + number, 200, &text) || text.empty())
        return false;
    return sendCommand("JGRP " + group, 217, &reply);
}

std::string CServerSendFileFolder::getJobCommand() {
    return "JOB";
}

std::string CServerSendFileFolder::getParamCommand() {
    return "JPARM";
}

int CServerSendFileFolder::hasMultiLineParams() {
    return 1;
}

std::string CServerSendFileFolder::getDeleteCommand() {
    return "JDELE";
}

// An empty result means that the document stays on the server, and each failed query ends that way
// too. Text before the first colon of the group reply means other jobs: a colon at index 2 keeps
// the document, while a reply with no colon, or with one at index 0, lets its path be returned.
std::string CServerSendFileFolder::getDocumentToDelete(IFaxFile* file) {
    IFaxConnectConfig* account = getConnectConfig();
    if (account && account->supportsFunction(IFaxConnectConfig::FUNCTION_NO_SHARED_DOCUMENTS))
        return {};
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(file);
    std::string reply;
    if (!queryJobGroup(file->getServerId(), std::to_string(data ? data->getGroupId() : 0), reply))
        return {};
    // Other jobs of the group still use the document.
    const auto colon = reply.find(':');
    if (colon != std::string::npos && colon > 0)
        return {};
    std::string kind;
    std::string serverPath;
    if (!m_jobAccess.getJobDocument(file->getServerId(), kind, serverPath))
        return {};
    return serverPath;
}

int CServerSendFileFolder::doHandleFiles(std::vector<std::string> names,
                                         std::vector<IFaxFile*>* files, unsigned action,
                                         int subCode, const std::string& text, void* data) {
    if (action != FILE_REFRESH)
        return CServerFileFolder::doHandleFiles(std::move(names), files, action, subCode, text,
                                                data);
    // files receives the new records, so a refresh cannot do without it.
    if (!files) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, 1417u, "");
        return 0;
    }
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return 0;
    return fetchJobs(names, *files);
}

int CServerSendFileFolder::doFileAction(IFaxFile* file, unsigned action, int subCode,
                                        const std::string& text, void* data) {
    if (action == FILE_REFRESH)
        return m_jobAccess.refreshJob(file) ? 1 : 0;
    return CServerFileFolder::doFileAction(file, action, subCode, text, data);
}

int CServerSendFileFolder::downloadFile(IFaxFile* file, std::string& localPath) {
    return m_jobAccess.downloadJobDocument(file, localPath) ? 1 : 0;
}

std::string CServerSendFileFolder::getListCommand() {
    return "JOBFMT";
}
