/*
 * Chooses the concrete record class for a folder type and hands server lines, stored entries,
 * archive files and offline blocks to its factory. Existing records can also be turned into new
 * send jobs, and the property getters expose the data of one record kind, with null for the
 * others. Actions on a record go through handleFile to the folder that holds it. Unsupported
 * folder types and record kinds are answered with null, 0 or an empty string, so callers have to
 * test the results.
 */
#include "common/faxfilehelper.h"

#include "common/faxerrorhelper.h"
#include "common/internal/faxflowfile.h"
#include "common/internal/faxnormalfile.h"
#include "common/internal/faxrecordtext.h"
#include "common/internal/faxrecvfile.h"
#include "common/internal/faxsendfile.h"
#include "common/internal/listingmemory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "platform/text.h"
#include "resources/stringids.h"

using fax::text::trim;

namespace {

// Gives null for a null record as well as for a record of another implementation, so one test
// after the call covers both.
CFaxCoreFile* core(IFaxFile* record) {
    return dynamic_cast<CFaxCoreFile*>(record);
}

// -1 stands for "no folder" and sends the switches below to their default branch.
int folderType(IFaxFolder* folder) {
    return folder ? static_cast<int>(folder->getType()) : -1;
}

// Flow and send records both carry CFaxSendFileData, so code that needs only the sending part can
// treat them alike. Other record kinds give null.
CFaxSendFileData* sendData(IFaxFile* record) {
    if (auto* flow = dynamic_cast<CFaxFlowFile*>(record))
        return flow->getData();
    if (auto* send = dynamic_cast<CFaxSendFile*>(record))
        return send->getData();
    return nullptr;
}

// Splits a transfer-log line at tabs into at most 19 fields.
void splitLogLine(const std::string& line, FaxFileHelper::LOG_DATA& log) {
    std::size_t next = 0;
    fax::records::forEachField(line, '\t', [&](std::string_view field) {
        log.fields[next] = field;
        // Returning false once the last slot is filled ends the walk and keeps the index inside
        // the array. A shorter line leaves the remaining fields as LOG_DATA initialised them.
        return ++next < log.fields.size();
    });
}
}  // namespace

// The format has to fit the parser that parseServerJobLine picks for the same folder type, so a
// new type needs a case in both switches. Flow folders are queried with the send format although
// their lines become flow records.
std::string FaxFileHelper::getServerQueryFullFmt(IFaxFolder* folder) {
    switch (folderType(folder)) {
        case IFaxFolder::TYPE_SERVER_INBOX:
        case IFaxFolder::TYPE_ARCHIVE_RECEIVED:
            return CFaxRecvFileData::getListFormat();
        case IFaxFolder::TYPE_SERVER_OUTBOX:
        case IFaxFolder::TYPE_SERVER_SENT:
        case IFaxFolder::TYPE_SERVER_FLOW:
        case IFaxFolder::TYPE_ARCHIVE_OUTBOX:
        case IFaxFolder::TYPE_ARCHIVE_DONE:
            return CFaxSendFileData::getListFormat();
        case IFaxFolder::TYPE_SERVER_ARCHIVE:
        case IFaxFolder::TYPE_SERVER_CONTACTS:
            return CFaxNormalFileData::getListFormat();
        default:
            return {};
    }
}

IFaxFile* FaxFileHelper::parseServerJobLine(IFaxFolder* folder, IFaxConnectConfig* account,
                                            IFaxUser* users, const std::string& line) {
    // A listing makes many records at once: they share large blocks.
    fax::records::ListingScope scope;
    switch (folderType(folder)) {
        case IFaxFolder::TYPE_SERVER_INBOX:
        case IFaxFolder::TYPE_ARCHIVE_RECEIVED:
            return CFaxRecvFile::fromListLine(folder, account, users, line);
        case IFaxFolder::TYPE_SERVER_OUTBOX:
        case IFaxFolder::TYPE_SERVER_SENT:
        case IFaxFolder::TYPE_ARCHIVE_OUTBOX:
        case IFaxFolder::TYPE_ARCHIVE_DONE:
            return CFaxSendFile::fromListLine(folder, account, users, line);
        case IFaxFolder::TYPE_SERVER_FLOW:
            return CFaxFlowFile::fromListLine(folder, account, users, line);
        case IFaxFolder::TYPE_SERVER_ARCHIVE:
        case IFaxFolder::TYPE_SERVER_CONTACTS:
            return CFaxNormalFile::fromListLine(folder, account, users, line);
        default:
            return nullptr;
    }
}

// Only the outbox, sent and flow folders have this detailed form; the existing record is handed on
// to the factory.
IFaxFile* FaxFileHelper::paraseServerJobInfo(IFaxFolder* folder, IFaxFile* existing,
                                             IFaxConnectConfig* account, IFaxUser* users,
                                             const std::string& text) {
    switch (folderType(folder)) {
        case IFaxFolder::TYPE_SERVER_OUTBOX:
        case IFaxFolder::TYPE_SERVER_SENT:
            return CFaxSendFile::fromParamText(folder, existing, account, users, text);
        case IFaxFolder::TYPE_SERVER_FLOW:
            return CFaxFlowFile::fromParamText(folder, existing, account, users, text);
        default:
            return nullptr;
    }
}

// Shares no folder type with paraseLocalJobInfo: the inbox, trash, draft and archive are read
// here, while the outbox, sent, failed and flow folders are read there. Each function gives null
// for the other's types.
IFaxFile* FaxFileHelper::parseLocalJobLine(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                           IFaxFile::IStorageProperty* stored) {
    switch (folderType(folder)) {
        case IFaxFolder::TYPE_LOCAL_INBOX:
            return CFaxRecvFile::fromStorage(folder, accounts, stored);
        case IFaxFolder::TYPE_LOCAL_TRASH:
        case IFaxFolder::TYPE_LOCAL_DRAFT:
        case IFaxFolder::TYPE_LOCAL_ARCHIVE:
            return CFaxNormalFile::fromStorage(folder, accounts, stored);
        default:
            return nullptr;
    }
}

IFaxFile* FaxFileHelper::paraseLocalJobInfo(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                            IFaxFile::IStorageProperty* stored) {
    switch (folderType(folder)) {
        case IFaxFolder::TYPE_LOCAL_OUTBOX:
        case IFaxFolder::TYPE_LOCAL_SENT:
        case IFaxFolder::TYPE_LOCAL_FAILED:
            return CFaxSendFile::fromStorage(folder, accounts, stored);
        case IFaxFolder::TYPE_LOCAL_FLOW:
            return CFaxFlowFile::fromStorage(folder, accounts, stored);
        default:
            return nullptr;
    }
}

// Needs no account or user list, unlike the server parsers; received faxes and queued jobs are
// read directly from the path.
IFaxFile* FaxFileHelper::parseArchiveFile(IFaxFolder* folder, const std::string& path, int utf8) {
    switch (folderType(folder)) {
        case IFaxFolder::TYPE_ARCHIVE_RECEIVED:
            return CFaxRecvFile::fromArchiveFile(folder, path, utf8);
        case IFaxFolder::TYPE_ARCHIVE_OUTBOX:
        case IFaxFolder::TYPE_ARCHIVE_DONE:
            return CFaxSendFile::fromQueueFile(folder, path, utf8);
        default:
            return nullptr;
    }
}

IFaxFile* FaxFileHelper::initToSend(IFaxOptionConfig::CFaxSendOptionData* options) {
    return CFaxSendFile::newFromOptions(options);
}

// Flow and server send records are sent again with their own send data. A received fax has no such
// data and is forwarded from the record itself. Other origins, such as a new or offline send, give
// null.
IFaxFile* FaxFileHelper::initToSend(IFaxFile* record,
                                    IFaxOptionConfig::CFaxSendOptionData* options) {
    CFaxCoreFile* source = core(record);
    if (!source)
        return nullptr;
    switch (source->getOrigin()) {
        case CFaxCoreFile::ORIGIN_NEW_FLOW:
        case CFaxCoreFile::ORIGIN_FLOW:
        case CFaxCoreFile::ORIGIN_SERVER_SEND:
            return CFaxSendFile::newResend(source, sendData(record), options);
        case CFaxCoreFile::ORIGIN_RECEIVED:
            return CFaxSendFile::newForward(source, options);
        default:
            return nullptr;
    }
}

// Builds a flow job that forwards the record to one receiver. The caller owns the returned job;
// each failure after its creation deletes it and returns null.
IFaxFile* FaxFileHelper::initToSend(IFaxFile* record, IFaxFlowFileData::DEST_DATA* receiver) {
    CFaxCoreFile* source = core(record);
    CFaxSendFileData* data = sendData(record);
    if (!source || !data)
        return nullptr;
    IFaxFile* job = CFaxFlowFile::newForward(source, data, receiver);
    if (!job)
        return nullptr;
    // The cast relies on newForward returning a CFaxFlowFile.
    CFaxSendAttachFile& attach = static_cast<CFaxFlowFile*>(job)->getData()->attach();
    if (attach.hasServerDocument()) {
        // The forward carries the document itself, not the server's copy.
        std::vector<std::string> paths;
        // The open action runs on the source record, because its folder is the one that can supply
        // the document; the folder puts the resulting paths into the vector.
        if (!handleFile(record, IFaxFolder::FILE_OPEN, -1, std::string(), &paths) ||
            paths.empty()) {
            delete job;
            return nullptr;
        }
        // Clear the list first, otherwise the reference to the server's copy would stay beside the
        // added file.
        attach.clear();
        if (!attach.addFaxFile(paths.front())) {
            delete job;
            return nullptr;
        }
    }
    return job;
}

// An offline job gets its document by being opened through its folder; other jobs already know the
// path in their attachment. On 0 the path is not usable: it may be unchanged or empty.
int FaxFileHelper::requireSendToServerFile(IFaxFile* job, std::string& path) {
    CFaxCoreFile* record = core(job);
    CFaxSendFileData* data = sendData(job);
    if (!record || !data)
        return 0;
    if (record->getOrigin() == CFaxCoreFile::ORIGIN_OFFLINE_SEND) {
        std::vector<std::string> paths;
        if (!handleFile(job, IFaxFolder::FILE_OPEN, -1, std::string(), &paths) || paths.empty())
            return 0;
        path = paths.front();
        return 1;
    }
    path = data->getAttachFile()->getDocumentPath();
    return path.empty() ? 0 : 1;
}

unsigned FaxFileHelper::getOfflineSizeof() {
    return CFaxSendFileData::kOfflineSize;
}

// The caller owns the block. It is released here if the job's data cannot be written into it.
IFaxSendFileData::IOfflineFile* FaxFileHelper::saveToOffline(IFaxFile* job) {
    CFaxSendFileData* data = sendData(job);
    if (!data)
        return nullptr;
    auto* block = new CFaxSendFileData::CFaxOfflineData;
    if (!data->writeOffline(block->getData(), true)) {
        delete block;
        return nullptr;
    }
    return block;
}

IFaxSendFileData::IOfflineFile* FaxFileHelper::createOffline() {
    return new CFaxSendFileData::CFaxOfflineData;
}

IFaxFile* FaxFileHelper::ReadFromOfflineFile(IFaxFolder* folder, const std::string& id,
                                             const std::string& identityText,
                                             IFaxSendFileData::IOfflineFile* block) {
    return CFaxSendFile::fromOffline(folder, id, identityText, block);
}

// An exception from markFailed becomes the last error and the result is 0. A plain refusal, or a
// record without send data, also gives 0 but stores no error here.
int FaxFileHelper::setFailed(IFaxFile* job, const std::string& reason) {
    return fax::catchToLastError(FaxErrorHelper::FAX_FAILED_EXCEPTION, [&] {
        CFaxSendFileData* data = sendData(job);
        return data && data->markFailed(reason) ? 1 : 0;
    });
}

int FaxFileHelper::readlog(const std::string& path, std::vector<LOG_DATA>* out, int utf8) {
    std::vector<std::string> lines;
    if (!fax::records::readLines(path, 2048, lines, LOG_LINES))
        return 0;
    // An overlong log is refused as a whole instead of being returned cut off.
    if (lines.size() > LOG_LINES) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED_REPLYERROR, fax::strid::SERVER_ERROR,
            "the transfer log holds more than " + std::to_string(LOG_LINES) + " lines");
        return 0;
    }
    // Without a target vector the call only checks that the log can be read and is within the
    // limit.
    if (!out)
        return 1;
    // Cleared only now, so a failed read leaves the caller's earlier entries in place.
    out->clear();
    out->reserve(lines.size());
    for (const std::string& raw : lines) {
        LOG_DATA log;
        splitLogLine(utf8 ? raw : fax::records::fromSystemBytes(raw), log);
        std::string& reason = log.fields[13];
        // The reason comes in double quotes.
        if (!reason.empty())
            reason.erase(0, 1);
        // The second test is needed for a reason of one character: the first erase leaves it
        // empty, and pop_back on an empty string is undefined. A field holding "busy" in quotes
        // ends up as busy.
        if (!reason.empty())
            reason.pop_back();
        reason = trim(reason);
        // Translate last, when the quotes and outer blanks are gone.
        fax::records::translateSendFaxReason(reason);
        out->push_back(std::move(log));
    }
    return 1;
}

void FaxFileHelper::addStatus(IFaxFile* record, int bits) {
    if (CFaxCoreFile* file = core(record))
        file->addStatus(bits);
}

void FaxFileHelper::deleteStatus(IFaxFile* record, int bits) {
    if (CFaxCoreFile* file = core(record))
        file->deleteStatus(bits);
}

// The id, owner and owner name are copied into the new identity before setServerProperty frees the
// old one. The replacement also resets the cached action, so it is computed again for the new
// account.
void FaxFileHelper::changeSendServer(IFaxFile* job, IFaxConnectConfig* account) {
    CFaxCoreFile* file = core(job);
    if (!file)
        return;
    file->setServerProperty(new CFileServerProperty(account, file->getServerId(), file->getOwner(),
                                                    file->getOwnerName()));
}

IFaxFlowFileData* FaxFileHelper::getFlowFileFlowProperty(IFaxFile* record) {
    auto* flow = dynamic_cast<CFaxFlowFile*>(record);
    return flow ? flow->getData() : nullptr;
}

// Gives the same data object as getFlowFileFlowProperty, seen through its send interface.
IFaxSendFileData* FaxFileHelper::getFlowFileSendProperty(IFaxFile* record) {
    auto* flow = dynamic_cast<CFaxFlowFile*>(record);
    return flow ? static_cast<CFaxSendFileData*>(flow->getData()) : nullptr;
}

// Accepts flow records as well as send records, unlike getFlowFileSendProperty, which takes only
// flow records.
IFaxSendFileData* FaxFileHelper::getSendFileProperty(IFaxFile* record) {
    return sendData(record);
}

IFaxRecvFileData* FaxFileHelper::getRecvFileProperty(IFaxFile* record) {
    auto* recv = dynamic_cast<CFaxRecvFile*>(record);
    return recv ? recv->getData() : nullptr;
}

IFaxNormalFileData* FaxFileHelper::getNormalFileProperty(IFaxFile* record) {
    auto* file = dynamic_cast<CFaxNormalFile*>(record);
    return file ? file->getData() : nullptr;
}

// Tries the strongest evidence first: a cached account decides alone, by pointer. Otherwise the
// MAC and login are compared, and the host name replaces the MAC only when the record's MAC is
// blank.
int FaxFileHelper::isSameConnect(IFaxFile* record, IFaxConnectConfig* account) {
    CFaxCoreFile* file = core(record);
    CFileServerProperty* identity = file ? file->getServerProperty() : nullptr;
    if (!identity || !account)
        return 0;
    if (identity->getCachedAccount())
        return identity->getCachedAccount() == account;
    if (!trim(identity->getMac()).empty())
        return identity->getMac() == account->getServerMac() &&
               identity->getLogin() == account->getLogin();
    return identity->getHost() == account->getHostName() &&
           identity->getLogin() == account->getLogin();
}

// Compares the MAC and login only; neither cached accounts nor host names are consulted here.
int FaxFileHelper::isSameConnect(IFaxFile* a, IFaxFile* b) {
    CFaxCoreFile* fa = core(a);
    CFaxCoreFile* fb = core(b);
    CFileServerProperty* ia = fa ? fa->getServerProperty() : nullptr;
    CFileServerProperty* ib = fb ? fb->getServerProperty() : nullptr;
    if (!ia || !ib)
        return 0;
    return ia->getMac() == ib->getMac() && ia->getLogin() == ib->getLogin();
}

// For MAC "A1", a record in the server's sent folder gives "A1sent". Records without an identity
// or in other folders give an empty string.
std::string FaxFileHelper::getNewRecordFile(IFaxFile* record) {
    CFaxCoreFile* file = core(record);
    if (!file || !file->getServerProperty())
        return {};
    const std::string mac = file->getServerProperty()->getMac();
    switch (static_cast<int>(file->getFolderType())) {
        case IFaxFolder::TYPE_SERVER_INBOX:
            return mac + "receive";
        case IFaxFolder::TYPE_SERVER_SENT:
            return mac + "sent";
        case IFaxFolder::TYPE_SERVER_ARCHIVE:
            return mac + "archive";
        default:
            return {};
    }
}

// Finds the target folder a rule names for a received fax; the first match in rule order wins and
// an empty string means no match. Action types 1 and 4 select the rule by the store's caption,
// type 5 selects an entry by caller number or sender.
std::string FaxFileHelper::getRecvTargetFolder(IFaxRuleActionConfig::ENUM_RULE_ACTION_TYPE action,
                                               IFaxFolder* /*folder*/, IFaxFile* fax,
                                               IFaxRuleConfigVector* rules) {
    if (!rules)
        return {};
    const int type = static_cast<int>(action);
    if (type != 1 && type != 4 && type != 5)
        return {};
    // The caption comes from the parent of the fax's folder and stays empty if a link in that
    // chain is absent.
    std::string storeCaption;
    if (CFaxCoreFile* file = core(fax))
        if (IFaxFolder* folder = file->getFolder())
            if (IFaxFolder* parent = folder->getParent())
                storeCaption = parent->getCaption();
    std::string sender, callerNumber;
    if (IFaxRecvFileData* data = getRecvFileProperty(fax)) {
        sender = data->getSender();
        callerNumber = data->getCallerNumber();
    }
    const int ruleCount = rules->count();
    for (int r = 0; r < ruleCount; ++r) {
        IFaxRuleConfig* rule = rules->item(r);
        // Rules of type 1, and of type 999 and above, take no part in the search.
        if (!rule || rule->getType() == 1 || rule->getType() >= 999)
            continue;
        IFaxRuleConditonConfigVector* conditions = rule->getConditions();
        // A first condition is required even for action type 5, although its value is compared
        // only for types 1 and 4.
        if (!conditions || conditions->count() == 0 || !conditions->item(0))
            continue;
        IFaxRuleActionConfigVector* actions = rule->getActions();
        const int actionCount = actions ? actions->count() : 0;
        if (type == 1 || type == 4) {
            if (conditions->item(0)->getValue() != storeCaption)
                continue;
            for (int a = 0; a < actionCount; ++a) {
                IFaxRuleActionConfig* item = actions->item(a);
                if (item && item->getType() == type)
                    return item->getValue();
            }
            // A rule that matches the caption but has no action of this type does not end the
            // search; the next rule is tried.
            continue;
        }
        for (int a = 0; a < actionCount; ++a) {
            IFaxRuleActionConfig* item = actions->item(a);
            if (!item || item->getType() != type)
                continue;
            // Entries "number-folder" or "sender-folder" joined with "#".
            for (const std::string& entry : fax::records::splitList(item->getValue(), '#')) {
                // An entry needs a dash after at least one character, so that both pieces exist:
                // "5551234-Sales" passes, "-Sales" and "Sales" are skipped. The key is therefore
                // never empty, and a fax with neither number nor sender matches nothing.
                if (entry.empty() || entry.front() == '-' ||
                    entry.find('-', 1) == std::string::npos)
                    continue;
                const std::vector<std::string> pieces = fax::records::splitList(entry, '-');
                // With "5551234-Sales#bob-Office", a call from 5551234 gives "Sales" and sender
                // "BOB" gives "Office". The number must match exactly, while the sender ignores
                // case.
                if (pieces[0] == callerNumber || fax::text::equalsNoCase(pieces[0], sender))
                    return pieces[1];
            }
        }
    }
    return {};
}

// Wraps one record for the folder's list-based interface. What data must point to depends on the
// action: the callers here pass a vector of strings for FILE_OPEN and read the paths from it. A
// record without a folder fails with a stored error and 0.
int FaxFileHelper::handleFile(IFaxFile* record, unsigned action, int subCode,
                              const std::string& text, void* data) {
    CFaxCoreFile* file = core(record);
    IFaxFolder* folder = file ? file->getFolder() : nullptr;
    if (!folder) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                     fax::strid::UNSUPPORTED_FILE_ACTION, std::string());
        return 0;
    }
    // The vector lives only for this call, so the folder must not keep its address.
    std::vector<IFaxFile*> records{record};
    return folder->handleFiles(&records, action, subCode, text, data);
}

std::string FaxFileHelper::getFolderFullPath(IFaxFile* record) {
    CFaxCoreFile* file = core(record);
    IFaxFolder* folder = file ? file->getFolder() : nullptr;
    return folder ? folder->getFullPath() : std::string();
}
