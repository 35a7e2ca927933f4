/*
 * Submits internal forwards to the appliance and carries out record actions on its flow queue.
 * submitFlow fills in the forwarder and opens the logon scope in which sendFlow runs the commands:
 * the document is stored first, then come FNEW, the parameters, FSUBM and FCOMMIT, and last a copy
 * for the local store if there is one. Job access goes through m_jobAccess, and the short getters
 * supply the command words of this queue. For most record actions the base class loops over the
 * records and calls back into doFileAction here.
 */
#include "host/link/serverflowfolder.h"

#include <cstdio>
#include <memory>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "host/link/hosttext.h"
#include "host/link/serverrootlinks.h"
#include "host/link/serversendlinks.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "ifaxflowfiledata.h"
#include "istoragefolderaccess.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

// The tagline goes to the appliance unquoted and is read back split at ";": no line breaks
// anywhere, and no ";" in the fields before the note, which would shift the fields behind it.
bool checkTagline(IFaxFlowFileData* flow, const std::string& tagline) {
    // The tagline becomes part of an FPARM command line, where a break would end the command early
    // and leave the rest to be read as another one.
    if (tagline.find_first_of("\r\n") != std::string::npos) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::LINE_BREAK_IN_COMMAND,
                                     "");
        return false;
    }
    // A receiver named "Sales;North" is refused here, for example, and the name goes into the
    // error as its detail.
    for (const std::string& field :
         {flow->getForwarder(), flow->getReceiverName(), flow->getForwardTime()}) {
        if (field.find(';') != std::string::npos) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT,
                                         field);
            return false;
        }
    }
    return true;
}

}  // namespace

CServerFlowFolder::CServerFlowFolder(IFaxFolder* parent, CServerConnection* connection)
    : CServerFileFolder(parent, TYPE_SERVER_FLOW, connection, "flowq", fax::strid::FLOW_CAPTION),
      m_jobAccess(this, this) {}

CServerFlowFolder::~CServerFlowFolder() = default;

void CServerFlowFolder::onProgress(int current, int total, const std::string& caption,
                                   const std::string& text, int keepShown) {
    // Progress is dropped when the connection has no shell.
    if (IFaxShell* shell = getConnection()->getShell())
        shell->onProgress(current, total, caption, text, keepShown);
}

std::string CServerFlowFolder::getJobCommand() {
    return "FLOW";
}

std::string CServerFlowFolder::getParamCommand() {
    return "FPARM";
}

int CServerFlowFolder::hasMultiLineParams() {
    return 0;
}

std::string CServerFlowFolder::getDeleteCommand() {
    return "FDELE";
}

// Empty: no document is named for deletion along with a flow job.
std::string CServerFlowFolder::getDocumentToDelete(IFaxFile*) {
    return {};
}

// Both parts of the record are checked before the logon, so an unusable record fails without one.
int CServerFlowFolder::submitFlow(IFaxFile* file) {
    IFaxFlowFileData* flow = file ? FaxFileHelper::getFlowFileFlowProperty(file) : nullptr;
    if (!flow || !FaxFileHelper::getFlowFileSendProperty(file)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT, "");
        return RESULT_FAILED;
    }
    // Set before sendFlow, which checks the forwarder for ";" and takes the tagline from the same
    // flow data. Without an account the record keeps the forwarder it had.
    if (IFaxConnectConfig* account = getConnectConfig())
        flow->setForwarder(account->getDisplayName());
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return RESULT_OFFLINE;
    onProgress(0, 100, std::string(), std::string(), 0);
    std::vector<std::string> jobIds;
    const int result = sendFlow(file, jobIds);
    // Sent whatever the result was, so a failed submission brings the progress to its end as well.
    onProgress(100, 100, std::string(), std::string(), 0);
    return result;
}

int CServerFlowFolder::sendFlow(IFaxFile* file, std::vector<std::string>& jobIds) {
    IFaxFlowFileData* flow = FaxFileHelper::getFlowFileFlowProperty(file);
    IFaxSendFileData* data = FaxFileHelper::getFlowFileSendProperty(file);
    if (!flow || !data) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT, "");
        return RESULT_FAILED;
    }
    const int origin = file->getOrigin();
    // Only a record whose origin is the flow queue may go without a receiver id; others end here
    // with a result of their own, before anything is sent.
    if (origin != IFaxFile::ORIGIN_FLOW && flow->getReceiverId().empty()) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_NONUMBER, "", "");
        return RESULT_NO_RECEIVER;
    }
    const std::string tagline = flow->getFlowText();
    if (!checkTagline(flow, tagline))
        return RESULT_FAILED;
    IFaxSendFileData::IAttachFile* attach = data->getAttachFile();
    if (!attach->convertToSendFile()) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::PAGE_TOO_LARGE, "");
        return RESULT_FAILED;
    }
    // Comes before FNEW, so when storing fails no job has been begun yet.
    if (!m_jobAccess.storeDocument(file, attach))
        return RESULT_FAILED;

    // One job, for the first destination only.
    IFaxSendFileData::DEST_DATA dest;
    // With no destination in the record, dest keeps its initial values; the receiver shown to the
    // user comes from the flow data in either case.
    if (data->getDestCount() > 0)
        data->getDest(0, &dest);
    const std::string progressText =
        fax::platform::loadString(fax::strid::SENDING_TO) + flow->getReceiverName();
    onProgress(10, -1, std::string(), progressText, 0);
    if (!sendCommand("FNEW", 200))
        return RESULT_FAILED;
    onProgress(20, -1, std::string(), progressText, 0);
    if (!m_jobAccess.writeSender(data) || !m_jobAccess.writeDestParams(dest, data, 0))
        return RESULT_FAILED;
    // This parameter is confirmed with 213, while the commands sent directly around it expect 200.
    if (!sendCommand("FPARM TAGLINE " + tagline, 213))
        return RESULT_FAILED;
    onProgress(80, -1, std::string(), progressText, 0);

    if (!m_jobAccess.writePageParams(data) ||
        !m_jobAccess.writeDocument(attach->getServerDocument(),
                                   origin == IFaxFile::ORIGIN_SERVER_SEND))
        return RESULT_FAILED;

    onProgress(90, -1, std::string(), progressText, 0);
    std::string reply;
    // The reply is kept because it holds the job number, which FCOMMIT, the status text, the
    // caller's list and the local copy need.
    if (!sendCommand("FSUBM", 200, &reply))
        return RESULT_FAILED;
    const int job = fax::host::submittedJob(reply);

    std::string quoted;
    // Unlike the tagline, the commit text goes out quoted.
    if (!CServerConnection::quoteArgument(flow->getCommitText(), quoted))
        return RESULT_FAILED;
    int code = 0;
    if (!sendCommand("FCOMMIT " + std::to_string(job) + " " + quoted, 200, nullptr, &code)) {
        // sendCommand reports a 250 as a failure because 200 was expected, but here it is
        // accepted. The error it left is cleared, and the further reply is read off so that the
        // next command does not take it for its own.
        if (code != 250)
            return RESULT_FAILED;
        // The commit is confirmed by a further reply.
        FaxErrorHelper::setException(FaxErrorHelper::FAX_OK, std::string(), std::string());
        readReply();
    }
    onProgress(100, -1, std::string(), progressText, 0);
    if (IFaxShell* shell = getConnection()->getShell())
        shell->showStatusText(
            IFaxShell::STATUS_POPUP,
            fax::platform::formatString(fax::strid::FORWARDED,
                                        {std::to_string(job), flow->getReceiverName()}));
    // Noted before the remaining steps, so the caller has the number even when the closing command
    // fails and the result is RESULT_FAILED.
    jobIds.push_back(std::to_string(job));

    if (IStorageFolderAccess* local = getLocalAccess()) {
        // The copy is an extra: a failed fetch or a refusal by the local store does not change the
        // result. The fetched record belongs to kept and is deleted at the end of this block.
        std::unique_ptr<IFaxFile> kept(m_jobAccess.fetchJob(nullptr, std::to_string(job)));
        if (kept)
            local->keepServerRecord(kept.get(), attach->getDocumentPath(),
                                    IStorageFolderAccess::KEEP_FLOW_COPY);
    }
    return sendCommand("FLOW DEFAULT", 200) ? RESULT_OK : RESULT_FAILED;
}

int CServerFlowFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                     const std::string& text, void* data) {
    // Resending hands the whole list to the server root and so bypasses the logon and the record
    // loop of the base class.
    if (action == FILE_RESEND_NEW) {
        IServerSendLinks* links = getSendLinks();
        if (!links) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         fax::strid::UNSUPPORTED_FILE_ACTION, "");
            return 0;
        }
        return links->resendRecords(this, files, text);
    }
    return CServerFileFolder::doHandleFiles(files, action, subCode, text, data);
}

int CServerFlowFolder::doFileAction(IFaxFile* file, unsigned action, int subCode,
                                    const std::string& text, void* data) {
    // Runs inside the logon scope that the base class opened for the whole list.
    if (action == FILE_REFRESH)
        return m_jobAccess.refreshJob(file) ? 1 : 0;
    // In the base class this action copies and leaves the server's record in place; here it is a
    // move.
    if (action == FILE_KEEP_LOCAL)
        return moveToLocal(file);
    return CServerFileFolder::doFileAction(file, action, subCode, text, data);
}

// The order protects the fax: the job is deleted only after the download and the storing have both
// succeeded, and a failure in either leaves it in the queue.
int CServerFlowFolder::moveToLocal(IFaxFile* file) {
    IStorageFolderAccess* local = getLocalAccess();
    if (!local) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                     fax::strid::UNSUPPORTED_FILE_ACTION, "");
        return 0;
    }
    std::string path;
    if (!downloadFile(file, path))
        return 0;
    if (!local->keepServerRecord(file, path, IStorageFolderAccess::KEEP_BY_RULES))
        return 0;
    // The local store holds the copy now; a failed delete leaves a duplicate, nothing lost.
    removeFile(file);
    return 1;
}

// Used by the base class for FILE_OPEN as well as by moveToLocal.
int CServerFlowFolder::downloadFile(IFaxFile* file, std::string& localPath) {
    return m_jobAccess.downloadJobDocument(file, localPath) ? 1 : 0;
}

// Serves permanent deletion and the last step of moveToLocal.
int CServerFlowFolder::removeFile(IFaxFile* file) {
    return m_jobAccess.deleteJob(file) ? 1 : 0;
}

// Reached through FILE_SET_MEMO in the base class; this queue refuses memos.
int CServerFlowFolder::setFileText(IFaxFile*, const std::string&) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION,
                                 "");
    return 0;
}

// The base class's doListFiles sends this word followed by the quoted line format and lists the
// directory "/flowq/".
std::string CServerFlowFolder::getListCommand() {
    return "FLOWFMT";
}
