/*
 * Turns actions on received faxes into server commands on the paths of the receive queue. Requests
 * arrive through the two doHandleFiles overloads: the one taking names works on bare file names,
 * the one taking records sends forwarding, resending and mailing their own ways and leaves the
 * rest to the base loop, which comes back through downloadFile, removeFile and setFileText.
 * Forwarding first tries to change the fax's owner on the server and, if the sub-code allows it,
 * falls back to sending an internal forward. Commands run inside a logon scope, which the entry
 * methods open and the helpers rely on.
 */
#include "host/link/serverinboxfolder.h"

#include <filesystem>
#include <memory>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/folderevents.h"
#include "host/link/hosttext.h"
#include "host/link/serverrootlinks.h"
#include "host/link/serversendlinks.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "ifaxoptionconfig.h"
#include "ifaxrecvfiledata.h"
#include "ifaxshell.h"
#include "istoragefolderaccess.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr int kSelectUsers = 0xF00;
constexpr int kSelectMany = 1;
// A bit to be tested with a mask, so sub-code 3 turns the fallback on just as 2 does.
constexpr int kSubCodeFlowFallback = 2;

using fax::fail;

}  // namespace

CServerInboxFolder::CServerInboxFolder(IFaxFolder* parent, CServerConnection* connection)
    : CServerFileFolder(parent, TYPE_SERVER_INBOX, connection, "recvq", fax::strid::INBOX_CAPTION) {
}

CServerInboxFolder::~CServerInboxFolder() = default;

int CServerInboxFolder::doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>*,
                                      unsigned action, int, const std::string& text, void* data) {
    if (action != FILE_DELETE_PERMANENT && action != FILE_OPEN) {
        fail(fax::strid::UNSUPPORTED_FILE_ACTION);
        return 0;
    }
    // The outcome of each name is reported through data, so a call without it is refused before
    // anything is deleted or fetched.
    if (!data) {
        fail(fax::strid::BAD_FILE_ARGUMENT);
        return 0;
    }
    auto* results = static_cast<std::vector<std::string>*>(data);
    // Old contents are dropped and one empty entry is made per name, so results[i] belongs to
    // names[i]. If the logon fails, the entries stay empty.
    results->assign(names.size(), std::string());
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return 0;
    const std::string directory = "/" + getPath() + "/";
    if (action == FILE_DELETE_PERMANENT) {
        int result = 1;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // A failed delete doesn't stop the loop. Its message must be read at once, before the
            // next command can replace the last error; the return value then tells that at least
            // one name failed.
            if (deleteFile(directory + names[i])) {
                (*results)[i] = "ok";
            } else {
                (*results)[i] = FaxErrorHelper::getErrorMessage();
                result = 0;
            }
        }
        return result;
    }
    std::string target = text;
    std::error_code ec;
    // A blank or nonexistent directory is replaced by the temporary one. The error_code overload
    // of exists keeps a file system error from being thrown.
    if (fax::text::trim(target).empty() || !std::filesystem::exists(target, ec))
        target = CFaxAppUtils::getLocalTempDir();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The name came from outside: it must stay in the target directory.
        std::string local;
        if (!CServerConnection::localTargetPath(target, names[i], local))
            continue;
        // A name that is refused or can't be fetched keeps its empty entry. Since the method still
        // returns 1, the caller has to look at the entries to find failed downloads.
        if (retrieveFile(directory + names[i], local, false))
            (*results)[i] = local;
    }
    return 1;
}

int CServerInboxFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                      const std::string& text, void* data) {
    switch (action) {
        case FILE_FORWARD_USERS:
            return forwardToUsers(files, subCode,
                                  static_cast<std::vector<IFaxUser::USER_DATA*>*>(data));
        case FILE_RESEND_EDITED:
            // Other sub-codes leave the switch and go to the base loop below.
            if (subCode == 0 || subCode == 1) {
                IServerSendLinks* links = getSendLinks();
                if (!links) {
                    fail(fax::strid::UNSUPPORTED_FILE_ACTION);
                    return 0;
                }
                return subCode == 0 ? links->resendRecords(this, files, text)
                                    : links->replyByFax(this, files, text);
            }
            break;
        case FILE_MAIL:
            return mailThroughRoot(files, text);
        default:
            break;
    }
    return CServerFileFolder::doHandleFiles(files, action, subCode, text, data);
}

int CServerInboxFolder::afterList(std::vector<IFaxFile*>* files) {
    IStorageFolderAccess* local = getLocalAccess();
    IFaxConnectConfig* account = getConnectConfig();
    // Marking is an extra: without local storage or an account the listing still counts as
    // successful.
    if (!local || !account || !files)
        return 1;
    // The list of seen faxes is stored per server, under the server's MAC followed by "receive",
    // so equal file names on two servers don't mix.
    const std::string seen = local->getRecordValue(account->getServerMac() + "receive");
    for (IFaxFile* record : *files) {
        IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(record);
        // A fax still coming in is left unmarked; it gets its mark from a later listing, once it
        // is complete.
        if (data && data->isReceiving())
            continue;
        if (!fax::host::recordListHas(seen, record->getServerId()))
            FaxFileHelper::addStatus(record, 2);
    }
    return 1;
}

int CServerInboxFolder::downloadFile(IFaxFile* file, std::string& localPath) {
    return downloadServerFile("/" + getPath() + "/" + file->getServerId(), localPath) ? 1 : 0;
}

int CServerInboxFolder::removeFile(IFaxFile* file) {
    return deleteFile("/" + getPath() + "/" + file->getServerId()) ? 1 : 0;
}

int CServerInboxFolder::setFileText(IFaxFile* file, const std::string& text) {
    std::string quoted;
    // Quoting can fail, and then nothing is sent, since a raw memo could break up the command
    // line.
    if (!CServerConnection::quoteArgument(text, quoted))
        return 0;
    // The appliance expects the blank after the memo.
    return execute("site rparm /" + getPath() + "/" + file->getServerId() + " memo " + quoted + " ",
                   250)
               ? 1
               : 0;
}

std::string CServerInboxFolder::getListCommand() {
    return "RCVFMT";
}

int CServerInboxFolder::forwardToUsers(std::vector<IFaxFile*>* files, int subCode,
                                       std::vector<IFaxUser::USER_DATA*>* users) {
    IFaxConnectConfig* account = getConnectConfig();
    std::vector<IFaxUser::USER_DATA*> chosen;
    if (!users) {
        IFaxUser* directory = getUserAccess();
        IFaxUser::SELECT_PARAM select(directory ? directory->getUserList(false) : nullptr);
        select.chosen = &chosen;
        select.mode = kSelectUsers;
        // Several users may be picked only if the server takes a list of owner ids. Without that
        // function changeOwner uses the first user alone, and the others would be dropped.
        if (account && account->supportsFunction(IFaxConnectConfig::FUNCTION_OWNER_IDS))
            select.mode |= kSelectMany;
        IFaxShell* shell = getConnection()->getShell();
        if (!shell || !shell->selectUsers(&select, nullptr) || chosen.empty())
            return 1;  // nobody chosen: as cancelled
        // From here on both ways are alike: users points either to the caller's list or to the
        // local one, which lives until the method returns.
        users = &chosen;
    }
    // Without anybody to forward to, the fallback below would forward nothing and report success.
    if (users->empty() || !users->front()) {
        fail(fax::strid::BAD_FILE_ARGUMENT);
        return 0;
    }
    // Opened after the selection dialog, so the logon isn't held while the user is choosing. This
    // one scope covers the whole loop, including the CHOWN commands in changeOwner.
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return 0;
    int result = 1;
    if (files) {
        for (IFaxFile* file : *files) {
            if (changeOwner(file, users))
                continue;
            // Without the fallback bit the fax counts as failed, but the remaining faxes are still
            // tried.
            if (!(subCode & kSubCodeFlowFallback)) {
                result = 0;
                continue;
            }
            // The fallback sends one forward per user. If all of them go out, the fax counts as
            // forwarded and result stays 1 despite the failed owner change; one null user or
            // failed send makes it 0.
            for (IFaxUser::USER_DATA* user : *users)
                if (!user || !forwardAsFlow(file, *user))
                    result = 0;
        }
    }
    if (result) {
        std::vector<std::string> parts;
        CFaxAppUtils::convertStringToList(fax::platform::loadString(fax::strid::REFRESH_RESULTS),
                                          '|', &parts);
        // The resource text must split into exactly three parts at the bars. The last one is shown
        // with progress 20 of 20, which is a full bar.
        if (parts.size() == 3)
            if (IFaxShell* shell = getConnection()->getShell())
                shell->showProgressText(20, 20, parts[2]);
    }
    return result;
}

int CServerInboxFolder::changeOwner(IFaxFile* file, std::vector<IFaxUser::USER_DATA*>* users) {
    if (!file || !users || users->empty() || !users->front()) {
        fail(fax::strid::BAD_FILE_ARGUMENT);
        return 0;
    }
    IFaxConnectConfig* account = getConnectConfig();
    std::string command = "CHOWN " + getPath() + "/" + file->getServerId() + " ";
    std::string owner;
    // Servers with owner ids get all users in one quoted list: ids 5 and 7 give "5,7", while owner
    // collects the display names in the same order. Null entries are skipped in both.
    if (account && account->supportsFunction(IFaxConnectConfig::FUNCTION_OWNER_IDS)) {
        std::string ids;
        for (IFaxUser::USER_DATA* user : *users) {
            if (!user)
                continue;
            if (!ids.empty()) {
                ids += ",";
                owner += ",";
            }
            ids += std::to_string(user->id);
            owner += user->displayName;
        }
        std::string quoted;
        if (!CServerConnection::quoteArgument(ids, quoted))
            return 0;
        command += quoted;
    } else {
        // The other form names a single user, by login name after a caret, so only the first entry
        // counts.
        command += " ^" + users->front()->name;
        owner = users->front()->displayName;
    }
    if (!execute(command, 250))
        return 0;

    IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(file);
    // The owner has already changed on the server, so a record without receive data is still a
    // success; there is just no place to note the new owner.
    if (!data)
        return 1;
    // For a server record the note replaces the old text and is written to the local store through
    // the default inbox. Without local storage it is not noted at all.
    if (file->isServerRecord()) {
        IStorageFolderAccess* local = getLocalAccess();
        if (local) {
            data->setForwardText(owner);
            if (IFaxFolder* inbox = local->getDefaultInboxFolder()) {
                std::vector<IFaxFile*> records{file};
                inbox->handleFiles(&records, FILE_UPDATE_LOCAL, -1, std::string(), nullptr);
            }
        }
    } else {
        // Other records keep a history: "Ann" followed by a forward to "Bob" becomes "Ann;Bob".
        const std::string old = data->getForwardText();
        data->setForwardText(old.empty() ? owner : old + ";" + owner);
    }
    return 1;
}

int CServerInboxFolder::forwardAsFlow(IFaxFile* file, const IFaxUser::USER_DATA& user) {
    IFaxOptionConfig::CFaxSendOptionData options;
    if (IFaxOptionConfig* config = getOptionConfig())
        config->getSendOptionData(options);
    // The new send record belongs to this method and is deleted on return, whatever the send
    // gives.
    std::unique_ptr<IFaxFile> record(FaxFileHelper::initToSend(file, &options));
    if (!record)
        return 0;
    IFaxFlowFileData::DEST_DATA dest;
    // The user's id travels as text and the login name serves as receiver id; the display name is
    // only the readable form.
    dest.commitText = std::to_string(user.id);
    dest.receiverId = user.name;
    dest.receiverName = user.displayName;
    dest.note = " ";
    IServerSendLinks* links = getSendLinks();
    if (!links) {
        fail(fax::strid::UNSUPPORTED_FILE_ACTION);
        return 0;
    }
    if (!links->sendFile(record.get(), getParent(), nullptr, 0, 0, &dest))
        return 0;
    // Only a successful send gets here. The shell and its listener are both optional, and their
    // absence doesn't change the result.
    if (IFaxShell* shell = getConnection()->getShell())
        if (IFaxShell::IFaxStatusListener* listener = shell->getStatusListener())
            fax::folderevents::post([listener, folder = this] {
                listener->onFolderEvent(IFaxShell::IFaxStatusListener::EVENT_CONTENT_CHANGED,
                                        folder);
            });
    return 1;
}
