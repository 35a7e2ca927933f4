/*
 * Acts on finished send jobs: sends them again, deletes them, or marks the user's own new ones.
 * Work arrives as job numbers or as records, through the two doHandleFiles overloads. Resending
 * has two routes: a single record given to the record overload goes through resendJob to the
 * root's send sheet, while job numbers and doFileAction end in resubmit, which puts a freshly
 * fetched job into the outbox beside this folder. Fetched jobs are owned and released here; a
 * record made for the sheet passes to the sheet.
 */
#include "host/link/serversentfolder.h"

#include <memory>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "host/link/hosttext.h"
#include "host/link/serveroutboxfolder.h"
#include "host/link/serverrootlinks.h"
#include "host/link/serversendlinks.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "ifaxoptionconfig.h"
#include "istoragefolderaccess.h"
#include "resources/stringids.h"

namespace {

// Bits of subCode, so 6 asks for both. In this folder resendJob tests bit 2 and doFileAction tests
// bit 4.
constexpr int kSubCodeKeepGoing = 2;
constexpr int kSubCodeDeleteOld = 4;

using fax::fail;

}  // namespace

CServerSentFolder::CServerSentFolder(IFaxFolder* parent, CServerConnection* connection)
    : CServerSendFileFolder(parent, TYPE_SERVER_SENT, connection, "doneq",
                            fax::strid::SENT_CAPTION) {}

CServerSentFolder::~CServerSentFolder() = default;

CServerOutboxFolder* CServerSentFolder::getNodeOutbox() {
    IFaxFolder* node = getParent();
    if (!node)
        return nullptr;
    const int count = node->getChildCount();
    for (int i = 0; i < count; ++i) {
        IFaxFolder* child = node->getChild(static_cast<unsigned>(i));
        if (child && child->getType() == TYPE_SERVER_OUTBOX)
            if (auto* outbox = dynamic_cast<CServerOutboxFolder*>(child))
                return outbox;
    }
    return nullptr;
}

bool CServerSentFolder::resubmit(IFaxFile* job, std::string* newJob) {
    CServerOutboxFolder* outbox = getNodeOutbox();
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(job);
    if (!outbox || !data) {
        fail(fax::strid::UNSUPPORTED_FILE_ACTION);
        return false;
    }
    std::vector<std::string> numbers;
    // Numbers are collected just when the caller wants one. A submission that succeeds without
    // returning a number still counts as success and leaves newJob as it was.
    if (outbox->submitFromNow(job, CServerOutboxFolder::SUBMIT_RESEND,
                              newJob ? &numbers : nullptr) != CServerOutboxFolder::RESULT_OK)
        return false;
    if (newJob && !numbers.empty())
        *newJob = numbers.front();
    return true;
}

int CServerSentFolder::resendAsJob(IFaxFile* file) {
    std::unique_ptr<IFaxFile> job(fetchJob(nullptr, file->getServerId()));
    if (!job)
        return 0;
    return resubmit(job.get(), nullptr) ? 1 : 0;
}

int CServerSentFolder::resendJob(IFaxFile* file, int subCode, std::vector<std::string>* jobIds) {
    std::unique_ptr<IFaxFile> job(fetchJob(nullptr, file->getServerId()));
    // The fetched job serves as a check that it can still be read; the record for the sheet is
    // built from file below.
    if (!job && !(subCode & kSubCodeKeepGoing))
        return 0;
    IServerSendLinks* links = getSendLinks();
    if (!links) {
        fail(fax::strid::UNSUPPORTED_FILE_ACTION);
        return 0;
    }
    IFaxOptionConfig::CFaxSendOptionData options;
    if (IFaxOptionConfig* config = getOptionConfig())
        config->getSendOptionData(options);
    IFaxFile* record = FaxFileHelper::initToSend(file, &options);
    if (!record)
        return 0;
    // The send sheet takes the new record.
    return links->openSendSheet(record, getParent(), jobIds, 1, 1, nullptr);
}

int CServerSentFolder::doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>*,
                                     unsigned action, int subCode, const std::string& text,
                                     void* data) {
    if (action == FILE_OPEN) {
        std::vector<IFaxFile*> records;
        {
            // The scope ends with the inner block, before the records are handled. Numbers whose
            // job cannot be read are left out, so records may be shorter than names.
            auto scope = logon(CServerConnection::LOGON_MAY_ASK);
            if (!scope->isOpen())
                return 0;
            fetchJobs(names, records);
        }
        const int result = doHandleFiles(&records, action, subCode, text, data);
        for (IFaxFile* record : records)
            delete record;
        return result;
    }
    if (action != FILE_RESEND && action != FILE_DELETE_PERMANENT) {
        fail(fax::strid::UNSUPPORTED_FILE_ACTION);
        return 0;
    }
    if (!data) {
        fail(fax::strid::BAD_FILE_ARGUMENT);
        return 0;
    }
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return 0;
    // The cast cannot check the type: data must point to a vector of strings. Entries match names
    // by index. Deleting three jobs of which the second cannot be read gives "ok", the reason,
    // "ok"; a failed resend leaves its entry empty. The return is 1 either way, so a caller has to
    // look at the entries.
    auto* results = static_cast<std::vector<std::string>*>(data);
    results->assign(names.size(), std::string());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::unique_ptr<IFaxFile> job(fetchJob(nullptr, names[i]));
        if (action == FILE_RESEND) {
            if (job)
                resubmit(job.get(), &(*results)[i]);
        } else if (!job) {
            (*results)[i] = FaxErrorHelper::getErrorMessage();
        } else {
            (*results)[i] = removeFile(job.get()) ? "ok" : FaxErrorHelper::getErrorMessage();
        }
    }
    return 1;
}

int CServerSentFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                     const std::string& text, void* data) {
    if (action == FILE_RELEASE)
        return markNew(files);
    // One record goes to the sheet; an empty or longer list falls through to the base. The scope
    // lives until the return, so the job is read and the sheet opened inside it.
    if (action == FILE_RESEND && files && files->size() == 1) {
        auto scope = logon(CServerConnection::LOGON_MAY_ASK);
        if (!scope->isOpen())
            return 0;
        std::vector<std::string> numbers;
        return resendJob(files->front(), subCode, &numbers);
    }
    if (action == FILE_MAIL)
        return mailThroughRoot(files, text);
    return CServerSendFileFolder::doHandleFiles(files, action, subCode, text, data);
}

int CServerSentFolder::markNew(std::vector<IFaxFile*>* files) {
    IStorageFolderAccess* local = getLocalAccess();
    IFaxConnectConfig* account = getConnectConfig();
    if (!local || !account || !files)
        return 1;
    const std::string seen = local->getRecordValue(account->getServerMac() + "sent");
    // Only this user's own jobs: the owner is the login, or the user id where the appliance
    // lists owners by id and no user directory turned it into the login.
    const std::string login = account->getLogin();
    // With user id 42 a job owned by "42" counts as the user's. An id of 0 is not compared, so a
    // job owned by "0" does not match through it.
    const std::string userId = std::to_string(account->getUserId());
    for (IFaxFile* record : *files) {
        const std::string owner = record->getOwner();
        if ((owner == login || (account->getUserId() > 0 && owner == userId)) &&
            !fax::host::recordListHas(seen, record->getServerId()))
            FaxFileHelper::addStatus(record, 2);
    }
    return 1;
}

int CServerSentFolder::doFileAction(IFaxFile* file, unsigned action, int subCode,
                                    const std::string& text, void* data) {
    if (action != FILE_RESEND)
        return CServerSendFileFolder::doFileAction(file, action, subCode, text, data);
    const int result = resendAsJob(file);
    // The old job goes only after its resend worked, so a failed resend leaves it in the queue.
    // The nested call carries another action and therefore takes the base branch above; its
    // outcome does not change the result.
    if (result && (subCode & kSubCodeDeleteOld))
        doFileAction(file, FILE_DELETE_PERMANENT, subCode, text, data);
    return result;
}

int CServerSentFolder::removeFile(IFaxFile* file) {
    // A refused delete reports 1403 with the appliance's reason.
    return getJobAccess().deleteJob(file) ? 1 : 0;
}

int CServerSentFolder::setFileText(IFaxFile*, const std::string&) {
    fail(fax::strid::UNSUPPORTED_FILE_ACTION);
    return 0;
}
