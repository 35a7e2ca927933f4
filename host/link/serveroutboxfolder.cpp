/*
 * Turns a send record into jobs on the appliance and controls the jobs already queued there.
 * submitJob opens the logon scope, sendJobs runs the command sequence once per destination, and
 * the local store is then brought into line. A change to a queued job takes the same road:
 * modifyJob re-reads it and passes it through submitFromNow to submitJob. Many commands act on the
 * server's current job, so the commands for one job must stay in order within one session.
 */
#include "host/link/serveroutboxfolder.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/faxlibutils.h"
#include "common/ownedrecords.h"
#include "common/textmanage.h"
#include "host/link/dialprefixconfig.h"
#include "host/link/hosttext.h"
#include "host/link/serverrootlinks.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "ifaxoptionconfig.h"
#include "istoragefolderaccess.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr int kDefaultBatchSize = 50;
constexpr int kDefaultBatchDelay = 10;
constexpr int kDefaultKillHours = 5;
constexpr const char* kDefaultDialChars = "#+-,*";
constexpr auto kDestinationPause = std::chrono::milliseconds(600);

void setError(long code, unsigned id, const std::string& detail = std::string()) {
    FaxErrorHelper::setException(code, id, detail);
}

}  // namespace

CServerOutboxFolder::CServerOutboxFolder(IFaxFolder* parent, CServerConnection* connection)
    : CServerSendFileFolder(parent, TYPE_SERVER_OUTBOX, connection, "sendq",
                            fax::strid::OUTBOX_CAPTION) {}

CServerOutboxFolder::~CServerOutboxFolder() = default;

void CServerOutboxFolder::onProgress(int current, int total, const std::string& caption,
                                     const std::string& text, int keepShown) {
    if (!m_forwardProgress)
        return;
    if (IFaxShell* shell = getConnection()->getShell())
        shell->onProgress(current, total, caption, text, keepShown);
}

int CServerOutboxFolder::submitJob(IFaxFile* file, int mode, std::vector<std::string>* jobIds,
                                   int batchSize, int batchDelay) {
    IFaxShell* shell = getConnection()->getShell();
    std::unique_ptr<CWaitCursor> wait(shell ? shell->beginWait() : nullptr);
    IFaxSendFileData* data = file ? FaxFileHelper::getSendFileProperty(file) : nullptr;
    if (!data) {
        setError(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT);
        return RESULT_FAILED;
    }
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen()) {
        // Parking applies to a new record alone; other records stay as they are. The document is
        // converted before it is saved, because sendJobs skips the conversion for offline records.
        if (file->getOrigin() == IFaxFile::ORIGIN_NEW_SEND) {
            data->getAttachFile()->convertToSendFile();
            // Only a job that really waits in the local outbox is announced as waiting there.
            IStorageFolderAccess* local = getLocalAccess();
            if (local && local->saveOfflineJob(file) && shell)
                shell->showStatusText(IFaxShell::STATUS_POPUP,
                                      fax::platform::loadString(fax::strid::PARKED_OFFLINE));
        }
        return RESULT_OFFLINE;
    }

    // Each destination counts for 100 steps: with 3 destinations the total is 300, and sendJobs
    // moves the second one from 110 to 200.
    const int total = static_cast<int>(data->getDestCount()) * 100;
    onProgress(0, total, std::string(), std::string(), 0);
    std::vector<std::string> numbers;
    int result = sendJobs(file, numbers, mode, batchSize, batchDelay);
    onProgress(total, total, std::string(), std::string(), 0);

    // Jobs the server accepted exist whatever failed after them: the caller learns them in
    // every case.
    if (jobIds)
        jobIds->insert(jobIds->end(), numbers.begin(), numbers.end());
    if (result != RESULT_OK)
        return result;

    if (mode == SUBMIT_EXISTING)
        refreshLocalCopy(file);
    else if ((mode == SUBMIT_NEW || mode == SUBMIT_RESEND) && getLocalAccess())
        keepLocalCopies(numbers);

    // The parked record has become server jobs and is removed so that it is not sent again. If the
    // removal fails, the result is RESULT_FAILED although the jobs exist; jobIds has been filled
    // by then.
    if (file->getOrigin() == IFaxFile::ORIGIN_OFFLINE_SEND &&
        !FaxFileHelper::handleFile(file, FILE_DELETE_PERMANENT, -1, std::string(), nullptr))
        result = RESULT_FAILED;
    return result;
}

// The jobs of one submission carry the same document, so it is opened once, through the first
// record, and that path is stored with each copy. If no job can be read back or the document
// cannot be opened, nothing is kept and the submission still counts as successful.
void CServerOutboxFolder::keepLocalCopies(const std::vector<std::string>& jobIds) {
    IStorageFolderAccess* local = getLocalAccess();
    fax::OwnedRecords fetched;
    fetchJobs(jobIds, fetched.items);
    if (!local || fetched.items.empty())
        return;
    std::vector<std::string> paths;
    if (!FaxFileHelper::handleFile(fetched.items.front(), FILE_OPEN, -1, std::string(), &paths) ||
        paths.empty())
        return;
    for (IFaxFile* record : fetched.items)
        local->keepServerRecord(record, paths.front(), IStorageFolderAccess::KEEP_BY_RULES);
}

std::string CServerOutboxFolder::dialPrefix() {
    std::string path = CFaxAppUtils::getLocalBinDir() + "faxnum.pre";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return {};
    CTextManage reader{std::string(), std::string()};
    std::string content;
    if (!reader.ReadTextFile(path, content))
        return {};
    return readDialPrefix(content);
}

// Each triple is a decimal number that is XORed with one key character to give one prefix
// character. The key is used cyclically, starting at the number of triples modulo its length: 4
// triples and a 3-character key begin at key[1]. With key "12" and content "008002" the start is
// 0; '1' (49) XOR 8 gives '9', '2' (50) XOR 2 gives '0', and the prefix is "90".
std::string CServerOutboxFolder::readDialPrefix(const std::string& content) {
    const std::string key = CDialPrefixConfig::GetDialPrefixKey();
    // An empty key would also make the modulo below divide by zero.
    if (key.empty())
        return {};
    const std::size_t count = content.size() / 3;
    const std::size_t start = count % key.size();
    std::string prefix;
    for (std::size_t i = 0; i < count; ++i) {
        int value = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const char c = content[i * 3 + k];
            if (c < '0' || c > '9')
                return {};
            value = value * 10 + (c - '0');
        }
        const auto letter = static_cast<unsigned char>(key[(i + start) % key.size()]);
        prefix.push_back(static_cast<char>((letter ^ value) & 0xFF));
    }
    return prefix;
}

// Stops at the first failing step; jobs submitted before it stay on the server and their numbers
// stay in jobIds. The record must have send data, which submitJob has checked.
int CServerOutboxFolder::sendJobs(IFaxFile* file, std::vector<std::string>& jobIds, int mode,
                                  int batchSize, int batchDelay) {
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(file);
    IFaxSendFileData::IAttachFile* attach = data->getAttachFile();
    const int origin = file->getOrigin();
    const unsigned count = data->getDestCount();
    if (origin != IFaxFile::ORIGIN_SERVER_SEND && count == 0) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_NONUMBER, "", "");
        return RESULT_NO_NUMBER;
    }
    if (origin != IFaxFile::ORIGIN_OFFLINE_SEND && !attach->convertToSendFile()) {
        setError(FaxErrorHelper::FAX_FAILED, fax::strid::PAGE_TOO_LARGE);
        return RESULT_FAILED;
    }
    CServerJobAccess& jobs = getJobAccess();
    // The document is stored once, before the loop; each new job then refers to it by its server
    // name.
    if (!jobs.storeDocument(file, attach))
        return RESULT_FAILED;
    const std::string document = attach->getServerDocument();

    IFaxOptionConfig* options = getOptionConfig();
    const std::string dialChars = options ? options->getValidDialChars() : kDefaultDialChars;
    IFaxShell* shell = getConnection()->getShell();
    const std::string prefix = dialPrefix();
    std::string groupText;
    int batch = 0;
    for (unsigned e = 0; e < count; ++e) {
        IFaxSendFileData::DEST_DATA dest;
        data->getDest(e, &dest);
        std::string number = fax::text::trim(dest.number);
        if (number.empty())
            return RESULT_FAILED;
        const std::string progressText = fax::platform::loadString(fax::strid::SENDING_TO) + number;
        const int base = static_cast<int>(e) * 100;
        onProgress(base + 10, -1, std::string(), progressText, 0);
        // Checked before the prefix is put in front, so the prefix itself need not consist of the
        // permitted characters.
        if (!CFaxLibUtils::isDialString(number, dialChars)) {
            setError(FaxErrorHelper::FAX_FAILED_INVALIADNUMBER, fax::strid::BAD_FAX_NUMBER);
            return RESULT_BAD_NUMBER;
        }
        number = prefix + number;

        // JNEW creates a job and makes it current, JOB selects an existing one. The JPARM and
        // JSUBM commands that follow name no job and apply to the current one.
        if (mode == SUBMIT_NEW || mode == SUBMIT_RESEND) {
            if (!sendCommand("JNEW", 200))
                return RESULT_FAILED;
        } else if (mode == SUBMIT_EXISTING) {
            if (!sendCommand("JOB " + std::to_string(data->getJobId()), 200))
                return RESULT_FAILED;
        }
        // The group of the first job is asked for and given to the others: with 3 destinations,
        // jobs two and three get the text read for job one. A single new job needs no such step,
        // and a resent one joins the record's group.
        if (mode == SUBMIT_NEW && count > 1) {
            const bool ok = e == 0 ? sendCommand("JPARM GROUPID", 213, &groupText)
                                   : sendCommand("JPARM GROUPID " + groupText, 213);
            if (!ok)
                return RESULT_FAILED;
        } else if (mode == SUBMIT_RESEND) {
            if (!sendCommand("JPARM GROUPID " + std::to_string(data->getGroupId()), 213))
                return RESULT_FAILED;
        }
        onProgress(base + 20, -1, std::string(), progressText, 0);

        // Sent with the first destination only, like the page parameters below. A value that
        // differs per destination does not belong here, as it would not be sent for the later
        // jobs.
        if (e == 0 && !jobs.writeSender(data))
            return RESULT_FAILED;

        // The shift is made on the record, so it lasts and adds up. With size 50 and delay 10,
        // destinations 1 to 50 keep their time, 51 to 100 go 600 seconds later and 101 to 150 go
        // 1200 seconds later. A size of 0 adds one delay before the first job and none after it.
        if (batch == batchSize) {
            data->addSendTime(static_cast<std::int64_t>(batchDelay) * 60);
            batch = 0;
        }
        ++batch;

        // dest is a local copy, so the record keeps its number without the prefix.
        dest.number = number;
        if (!jobs.writeDestParams(dest, data, e))
            return RESULT_FAILED;
        onProgress(base + 80, -1, std::string(), progressText, 0);

        if (mode == SUBMIT_NEW || mode == SUBMIT_RESEND) {
            if (e == 0 && !jobs.writePageParams(data))
                return RESULT_FAILED;
            if (!jobs.writeDocument(document, origin == IFaxFile::ORIGIN_SERVER_SEND))
                return RESULT_FAILED;
        }

        onProgress(base + 90, -1, std::string(), progressText, 0);
        std::string reply;
        if (!sendCommand("JSUBM", 200, &reply))
            return RESULT_FAILED;
        onProgress(base + 100, -1, std::string(), progressText, 0);
        const int job = fax::host::submittedJob(reply);
        if (shell)
            shell->showStatusText(
                IFaxShell::STATUS_POPUP,
                fax::platform::formatString(fax::strid::JOB_SUBMITTED, {std::to_string(job)}));
        jobIds.push_back(std::to_string(job));
        // The pause follows the third and every later job, the last included: 5 destinations wait
        // 3 times 600 ms, 1.8 seconds in all, with the connection still locked.
        if (e >= 2)
            std::this_thread::sleep_for(kDestinationPause);
    }
    // Leaves the default job current, so that later parameter commands in the same session do not
    // touch the job just submitted.
    return sendCommand("JOB DEFAULT", 200) ? RESULT_OK : RESULT_FAILED;
}

// With ownScope false the caller must hold an open logon scope. The scope also covers the refresh
// of the local copy, whose failure does not change the result.
int CServerOutboxFolder::runJobControl(IFaxFile* file, const std::string& verb, bool ownScope) {
    std::unique_ptr<CServerLogon> scope;
    if (ownScope) {
        scope = logon(CServerConnection::LOGON_MAY_ASK);
        if (!scope->isOpen())
            return 0;
    }
    if (!sendCommand(verb + " " + file->getServerId(), 200))
        return 0;
    refreshLocalCopy(file);
    return 1;
}

bool CServerOutboxFolder::killJob(IFaxFile* file) {
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return false;
    if (runJobControl(file, "JKILL", false))
        return true;
    // The reason for the failure is read as the detail before this error replaces it as the last
    // one.
    setError(FaxErrorHelper::FAX_FAILED, fax::strid::CANNOT_DELETE_FAX,
             FaxErrorHelper::getErrorMessage());
    return false;
}

bool CServerOutboxFolder::suspendJob(IFaxFile* file) {
    return runJobControl(file, "JSUSP", false) != 0;
}

bool CServerOutboxFolder::interruptJob(IFaxFile* file) {
    return runJobControl(file, "JINTR", true) != 0;
}

bool CServerOutboxFolder::releaseJob(IFaxFile* file) {
    return runJobControl(file, "JSUBM", true) != 0;
}

// Only the server id is taken from the caller's record; state and parameters come from a fresh
// one, as the job may have moved on. JOB must come before JPARM, which without arguments lists the
// current job's parameters.
bool CServerOutboxFolder::modifyJob(IFaxFile* file, bool suspendFirst) {
    std::string text;
    if (!sendCommand("JOB " + file->getServerId(), 200) ||
        !sendCommandLines("JPARM", 217, 217, text, false))
        return false;
    std::unique_ptr<IFaxFile> fresh(FaxFileHelper::paraseServerJobInfo(
        this, nullptr, getConnectConfig(), getUserAccess(), text));
    IFaxSendFileData* data = fresh ? FaxFileHelper::getSendFileProperty(fresh.get()) : nullptr;
    if (!data)
        return false;
    // With suspendFirst the states 1 to 6 pass, without it only 1: a job in state 3 is then
    // refused.
    const int state = data->getState();
    // Only a job that has not run to its end can be changed: suspended (1) to running (6).
    if (state < 1 || state > 6 || (!suspendFirst && state != 1)) {
        setError(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION);
        return false;
    }
    if (suspendFirst && !suspendJob(fresh.get()))
        return false;
    return submitFromNow(fresh.get(), SUBMIT_EXISTING, nullptr) == RESULT_OK;
}

// Overwrites both times in the record: send time 0 means now, and the kill time is turned into
// seconds, 5 hours giving 18000. A record without send data is left to submitJob, which refuses
// it.
int CServerOutboxFolder::submitFromNow(IFaxFile* job, int mode, std::vector<std::string>* jobIds) {
    if (IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(job)) {
        int killHours = kDefaultKillHours;
        if (IFaxOptionConfig* options = getOptionConfig()) {
            IFaxOptionConfig::CFaxSendOptionData sendOptions;
            options->getSendOptionData(sendOptions);
            killHours = sendOptions.killTime;
        }
        data->setSendTime(0);
        data->setKillTime(static_cast<std::int64_t>(killHours) * 3600);
    }
    return submitJob(job, mode, jobIds, kDefaultBatchSize, kDefaultBatchDelay);
}

// A server record is re-read in place and passed on with null as its local counterpart. Any other
// record is itself the local copy, so the job is fetched into a temporary record that supplies the
// new values. A failure ends the method silently.
void CServerOutboxFolder::refreshLocalCopy(IFaxFile* file) {
    IStorageFolderAccess* local = getLocalAccess();
    IFaxFolder* outbox = local ? local->getDefaultOutboxFolder() : nullptr;
    if (!outbox)
        return;
    if (file->isServerRecord()) {
        if (!doFileAction(file, FILE_REFRESH, -1, std::string(), nullptr))
            return;
        std::vector<IFaxFile*> locals{nullptr};
        std::vector<IFaxFile*> current{file};
        outbox->handleFiles(&locals, FILE_UPDATE_LOCAL, -1, std::string(), &current);
        return;
    }
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(file);
    std::unique_ptr<IFaxFile> fetched(data ? fetchJob(nullptr, std::to_string(data->getJobId()))
                                           : nullptr);
    if (!fetched)
        return;
    std::vector<IFaxFile*> locals{file};
    std::vector<IFaxFile*> current{fetched.get()};
    outbox->handleFiles(&locals, FILE_UPDATE_LOCAL, -1, std::string(), &current);
}

// Slot i of the results belongs to names[i]. A kill returns 1 once the session is open, even if no
// job could be killed, so callers must read the slots; after a failed logon these are empty.
int CServerOutboxFolder::doHandleFiles(std::vector<std::string> names,
                                       std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                       const std::string& text, void* data) {
    if (action == FILE_REFRESH)
        return CServerSendFileFolder::doHandleFiles(std::move(names), files, action, subCode, text,
                                                    data);
    if (action != FILE_KILL) {
        setError(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION);
        return 0;
    }
    if (!data) {
        setError(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT);
        return 0;
    }
    auto* results = static_cast<std::vector<std::string>*>(data);
    results->assign(names.size(), std::string());
    // Keeps one session for the whole list; the scope that killJob opens for each job is nested in
    // it.
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::unique_ptr<IFaxFile> job(fetchJob(nullptr, names[i]));
        if (!job)
            (*results)[i] = FaxErrorHelper::getErrorMessage();
        else
            (*results)[i] = killJob(job.get()) ? "ok" : FaxErrorHelper::getErrorMessage();
    }
    return 1;
}

int CServerOutboxFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                       const std::string& text, void* data) {
    if (action == FILE_MODIFY) {
        IFaxConnectConfig* account = getConnectConfig();
        if (data ||
            (account && account->supportsFunction(IFaxConnectConfig::FUNCTION_MODIFY_IN_PLACE)))
            return CServerFileFolder::doHandleFiles(files, action, subCode, text, data);
        // Older servers: every job is suspended before any is changed, all in one session.
        auto scope = logon(CServerConnection::LOGON_MAY_ASK);
        if (!scope->isOpen())
            return 0;
        if (!CServerFileFolder::doHandleFiles(files, FILE_SUSPEND, subCode, text, nullptr))
            return 0;
        // Only its address matters: non-null data makes doFileAction call modifyJob with
        // suspendFirst false, so each job must already be in state 1. Null data on a server that
        // modifies in place has each job suspended just before its own change.
        int suspended = 1;
        return CServerFileFolder::doHandleFiles(files, FILE_MODIFY, subCode, text, &suspended);
    }
    if (action == FILE_MAIL)
        return mailThroughRoot(files, text);
    return CServerFileFolder::doHandleFiles(files, action, subCode, text, data);
}

int CServerOutboxFolder::doFileAction(IFaxFile* file, unsigned action, int subCode,
                                      const std::string& text, void* data) {
    switch (action) {
        // Unlike FILE_MODIFY, this does not reset the record's send and kill times first.
        case FILE_RESUBMIT:
            return submitJob(file, SUBMIT_EXISTING, nullptr, kDefaultBatchSize,
                             kDefaultBatchDelay) == RESULT_OK;
        case FILE_KILL:
            return killJob(file);
        case FILE_SUSPEND:
            return suspendJob(file);
        case FILE_RELEASE:
            return releaseJob(file);
        case FILE_INTERRUPT:
            return interruptJob(file);
        case FILE_MODIFY:
            return modifyJob(file, data == nullptr);
        default:
            return CServerSendFileFolder::doFileAction(file, action, subCode, text, data);
    }
}

int CServerOutboxFolder::removeFile(IFaxFile*) {
    setError(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION);
    return 0;
}

int CServerOutboxFolder::setFileText(IFaxFile*, const std::string&) {
    setError(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION);
    return 0;
}
