/*
 * Runs job commands for a folder it borrows, with the wording of each command supplied by m_param,
 * so different kinds of queue can share the same steps. A job is first selected with the job
 * command; parameter commands that follow name no job and apply to the selected one, so this order
 * must be kept on the same logon. Fetching, reading the document and deleting open their own logon
 * scope. The write methods don't, and leave both logon and job selection to their caller. They
 * stop at the first refused parameter, and those sent before it are not taken back.
 */
#include "host/link/serverjobaccess.h"

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "host/link/hosttext.h"
#include "host/link/sendfunctionparam.h"
#include "host/link/serverfolder.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr int kCodeNoSuchJob = 500;
constexpr int kPluginExternalDial = 0x01;
constexpr int kPluginExternalForm = 0x80;

// Send records and internal forwards keep their send data behind different getters, so both are
// tried. The result can still be null.
IFaxSendFileData* sendDataOf(IFaxFile* file) {
    if (IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(file))
        return data;
    return FaxFileHelper::getFlowFileSendProperty(file);
}

}  // namespace

IFaxFile* CServerJobAccess::fetchJob(IFaxFile* file, const std::string& number) {
    auto scope = m_folder->logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return nullptr;
    std::string job = number;
    // A given record decides the job id and number is ignored, which is why refreshJob can pass an
    // empty string. A record without send data yields id 0.
    if (file) {
        IFaxSendFileData* data = sendDataOf(file);
        job = std::to_string(data ? data->getJobId() : 0);
    }
    int code = 0;
    if (!m_folder->sendCommand(m_param->getJobCommand() + " " + job, 200, nullptr, &code)) {
        // Only this reply code is turned into "not found", with the server's message kept as
        // detail. Other failures keep the error that sendCommand left.
        if (code == kCodeNoSuchJob)
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_FILENOTFOUND,
                                         fax::strid::SERVER_FAX_NOT_FOUND,
                                         FaxErrorHelper::getErrorMessage());
        return nullptr;
    }
    std::string text;
    // With the job selected, the parameter command without a keyword asks for all its parameters,
    // which are then parsed into the record.
    if (!m_folder->sendCommandLines(m_param->getParamCommand(), 217, 217, text, false))
        return nullptr;
    return FaxFileHelper::paraseServerJobInfo(m_folder, file, m_folder->getConnectConfig(),
                                              m_folder->getUserAccess(), text);
}

bool CServerJobAccess::refreshJob(IFaxFile* file) {
    return fetchJob(file, std::string()) != nullptr;
}

bool CServerJobAccess::getJobDocument(const std::string& number, std::string& kind,
                                      std::string& serverPath) {
    auto scope = m_folder->logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return false;
    if (!m_folder->sendCommand(m_param->getJobCommand() + " " + number, 200))
        return false;
    const std::string command = m_param->getParamCommand() + " DOCUMENT";
    std::string text;
    // Both ways expect reply 213; they differ in whether the server spreads the value over several
    // lines.
    const bool ok = m_param->hasMultiLineParams()
                        ? m_folder->sendCommandLines(command, 213, 213, text, true)
                        : m_folder->sendCommand(command, 213, &text);
    if (!ok)
        return false;
    // Only the first line counts, split at its first blank: "PS docq/a b.ps" gives kind "PS" and
    // path "docq/a b.ps". Without a blank the whole line is the kind and the path is empty.
    text = text.substr(0, text.find('\n'));
    const auto blank = text.find(' ');
    kind = text.substr(0, blank);
    serverPath = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    return true;
}

bool CServerJobAccess::downloadJobDocument(IFaxFile* file, std::string& localPath) {
    std::string kind;
    std::string serverPath;
    if (!getJobDocument(file->getServerId(), kind, serverPath))
        return false;
    return m_folder->downloadServerFile(serverPath, localPath);
}

bool CServerJobAccess::deleteJob(IFaxFile* file) {
    // Worked out before the job is deleted, while the record still describes an existing job.
    const std::string document = m_param->getDocumentToDelete(file);
    auto scope = m_folder->logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return false;
    if (!m_folder->sendCommand(m_param->getDeleteCommand() + " " + file->getServerId(), 200)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::CANNOT_DELETE_FAX,
                                     FaxErrorHelper::getErrorMessage());
        return false;
    }
    // A blank name means there is no document to remove. If removing it fails, the method returns
    // false although the job itself is already gone.
    if (!fax::text::trim(document).empty() && !m_folder->deleteFile(document))
        return false;
    return true;
}

bool CServerJobAccess::sendParam(const std::string& keyword, const std::string& value) {
    return m_folder->sendCommand(m_param->getParamCommand() + " " + keyword + " " + value, 213);
}

// Meant for free text, which must be quoted to stay one argument. If quoting fails, no command is
// sent.
bool CServerJobAccess::sendQuotedParam(const std::string& keyword, const std::string& value) {
    std::string quoted;
    return CServerConnection::quoteArgument(value, quoted) && sendParam(keyword, quoted);
}

bool CServerJobAccess::storeDocument(IFaxFile* file, IFaxSendFileData::IAttachFile* attach) {
    // The server name kept in the attachment marks it as uploaded, so calling this again for
    // further jobs doesn't send the file twice. It is set only after the upload succeeded.
    if (!attach->getServerDocument().empty())
        return true;
    std::string local;
    if (!FaxFileHelper::requireSendToServerFile(file, local))
        return false;
    std::string name;
    if (!m_folder->storeFile(local, name, false, nullptr))
        return false;
    attach->setServerDocument(name);
    return true;
}

bool CServerJobAccess::writeSender(IFaxSendFileData* data) {
    std::string sender = data->getSender();
    // A blank sender is replaced by the account's display name; without an account it is sent as
    // it is.
    if (fax::text::trim(sender).empty())
        if (IFaxConnectConfig* account = m_folder->getConnectConfig())
            sender = account->getDisplayName();
    return sendQuotedParam("FROMUSER", sender);
}

bool CServerJobAccess::writePageParams(IFaxSendFileData* data) {
    return sendParam("VRES", std::to_string(data->getResolution())) &&
           sendQuotedParam("PAGECHOP", data->getPageChopText()) && sendParam("CHOPTHRESHOLD", "3");
}

// A link takes an absolute path, so "docq/a.ps" is sent as DOCLINK "/docq/a.ps", while DOCUMENT
// gets the name unchanged. The expected reply is 200 and not 213, so sendParam can't be used here.
bool CServerJobAccess::writeDocument(const std::string& document, bool link) {
    std::string quoted;
    return CServerConnection::quoteArgument(link ? "/" + document : document, quoted) &&
           m_folder->sendCommand(
               m_param->getParamCommand() + (link ? " DOCLINK " : " DOCUMENT ") + quoted, 200);
}

bool CServerJobAccess::writeDestParams(const IFaxSendFileData::DEST_DATA& dest,
                                       IFaxSendFileData* data, unsigned index) {
    IFaxConnectConfig* account = m_folder->getConnectConfig();
    if (!sendQuotedParam("DIALSTRING", dest.number) ||
        !sendQuotedParam("SUBADDR", dest.subaddress) || !sendQuotedParam("TOUSER", dest.receiver))
        return false;
    const std::string external = fax::text::trim(dest.external);
    if (!external.empty()) {
        // With either plugin the external text itself is sent, otherwise the dialled number takes
        // its place: external "12" and number "345" give "12" with a plugin and "345" without.
        const bool ownForm = account && (account->hasPlugin(kPluginExternalDial) ||
                                         account->hasPlugin(kPluginExternalForm));
        if (!sendQuotedParam("EXTERNAL", ownForm ? external : dest.number))
            return false;
    }
    const std::string password = fax::text::trim(dest.password);
    // A password is sent only to a server with the external dial plugin; elsewhere it is silently
    // left out.
    if (!password.empty() && account && account->hasPlugin(kPluginExternalDial) &&
        !sendQuotedParam("PASSWD", password))
        return false;
    if (!sendParam("SENDTIME", data->getSendTimeText()) ||
        !sendParam("LASTTIME", data->getKillTimeText()))
        return false;
    // Destinations after the first end here. What follows is written for index 0 alone, so a
    // parameter that each destination needs must go above this line.
    if (index != 0)
        return true;

    const std::string modem = data->getModem();
    if (!modem.empty() && !sendParam("MODEM", modem))
        return false;
    const std::string tag = data->getJobTag();
    if (!tag.empty() && !sendQuotedParam("JOBINFO", tag))
        return false;
    // Zero or less means no limit was set, and the server's own value stays in force.
    if (data->getMaxDials() > 0 && !sendParam("MAXDIALS", std::to_string(data->getMaxDials())))
        return false;
    if (data->getMaxTries() > 0 && !sendParam("MAXTRIES", std::to_string(data->getMaxTries())))
        return false;
    // The right is checked against the owner of the job, and without it the priority is omitted
    // and the job still goes through.
    if (account && account->hasRightOn(IFaxConnectConfig::RIGHT_SEND_PRIORITY, data->getOwner()) &&
        !sendParam("SCHEDPRI", std::to_string(data->getSchedPri())))
        return false;
    // The job's own address wins over the account's mail address. If both are blank, NOTIFYADDR is
    // not sent, but NOTIFY still is.
    std::string address = fax::text::trim(data->getNotifyAddr());
    if (address.empty() && account)
        address = fax::text::trim(account->getMailAddress());
    if (!address.empty() && !sendQuotedParam("NOTIFYADDR", address))
        return false;
    if (!sendQuotedParam("NOTIFY", data->getNotifyText()))
        return false;
    int length = 0;
    int width = 0;
    // The call fills in both sizes, but only the width is sent; it stays 0 if the attachment
    // doesn't set it.
    data->getAttachFile()->getPageSize(&length, &width);
    return sendParam("PAGEWIDTH", std::to_string(width));
}
