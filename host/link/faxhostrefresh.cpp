// The server node's share of a send-and-receive run.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/ownedrecords.h"
#include "host/link/faxhost.h"
#include "host/link/hosttext.h"
#include "host/link/serverfactory.h"
#include "host/link/thtargetsuper.h"
#include "ifaxfile.h"
#include "ifaxflowfiledata.h"
#include "ifaxruleconfig.h"
#include "ifaxsendfiledata.h"
#include "ifaxshell.h"
#include "ifaxuser.h"
#include "istoragefolderaccess.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

constexpr int kStepProgress = 10;
constexpr int kJobDone = 7;
constexpr int kJobFailed = 8;
// Tested as a bit with &, so a status of 3 or 6 counts as new just as 2 does.
constexpr int kStatusNew = 2;
constexpr int kRuleSentFaxes = 1;
// A lower bound: onlyOwnByRules() passes over rules of type 999 and above.
constexpr int kRuleHiddenFrom = 999;

std::string number(long value) {
    return std::to_string(value);
}

}  // namespace

// Downloads the record's files into this object's temporary directory and hands the first path to
// the local store. False if any of the steps fails; the callers then neither count the record nor
// delete it from the server.
bool CFaxHost::copyToLocal(IFaxFile* record, IStorageFolderAccess* local) {
    if (m_downloadDir.empty()) {
        // Shared by all CFaxHost objects of the process, and atomic so that two threads cannot
        // draw the same number. The process id keeps two running programs apart: process 4120 gets
        // refresh-4120-1, then refresh-4120-2.
        static std::atomic<unsigned> next{0};
        const std::filesystem::path dir =
            std::filesystem::path(CFaxAppUtils::getLocalTempDir()) /
            ("refresh-" + std::to_string(::getpid()) + "-" + std::to_string(++next));
        std::error_code ec;
        // The error code is tested, not the return value, because create_directories() also
        // returns false when the directory is already there.
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, ec.message(), dir.string());
            return false;
        }
        // Set only once the directory exists, so after a failure the next record tries again;
        // after a success the same directory serves all later records.
        m_downloadDir = dir.string() + "/";
    }
    std::vector<std::string> paths;
    return FaxFileHelper::handleFile(record, IFaxFolder::FILE_OPEN, -1, m_downloadDir, &paths) &&
           !paths.empty() &&
           local->keepServerRecord(record, paths.front(), IStorageFolderAccess::KEEP_BY_RULES);
}

// True as soon as one rule for this server has a "distributed" receive action with the value
// "TRUE". A rule belongs to this server when the value of its first condition equals the node's
// caption; later conditions are not looked at. No rules at all means false.
bool CFaxHost::onlyOwnByRules(IFaxRuleConfigVector* rules) {
    if (!rules)
        return false;
    const std::string caption = getCaption();
    for (int i = 0; i < rules->count(); ++i) {
        IFaxRuleConfig* rule = rules->item(i);
        if (!rule || rule->getType() == kRuleSentFaxes || rule->getType() >= kRuleHiddenFrom)
            continue;
        IFaxRuleConditonConfigVector* conditions = rule->getConditions();
        if (!conditions || conditions->count() == 0 || !conditions->item(0) ||
            conditions->item(0)->getValue() != caption)
            continue;
        IFaxRuleActionConfigVector* actions = rule->getActions();
        for (int a = 0; actions && a < actions->count(); ++a) {
            IFaxRuleActionConfig* action = actions->item(a);
            // The value is compared as exact text: "true" or "1" does not switch the restriction
            // on.
            if (action && action->getType() == IFaxRuleActionConfig::ACTION_RECV_DISTRIBUTED &&
                action->getValue() == "TRUE")
                return true;
        }
    }
    return false;
}

// Runs the steps chosen by the flags in a fixed order: send, check sent jobs, receive, own sent
// faxes, forwards, archive. Whichever way it returns, progress stands at start plus
// PROGRESS_PER_NODE, so the next node begins at the right place even when steps were skipped. The
// counts are added to stats, which may already hold those of other nodes.
int CFaxHost::refresh(unsigned flags, IFaxRuleConfigVector* rules, int& progress, int total,
                      std::vector<IFaxFile*>& localOutbox, CRefreshStats& stats) {
    const int start = progress;
    const int end = start + CThTargetSuper::PROGRESS_PER_NODE;
    IFaxShell* shell = getFaxShell();
    // Sending advances twice and the other four steps once each, so a run with all flags adds at
    // most 60 before the final jump to end. The cap keeps the bar out of the next node's share.
    auto advance = [&] { progress = std::min(progress + kStepProgress, end); };
    auto showText = [&](const std::string& text, bool withProgress) {
        if (shell)
            shell->showProgressText(withProgress ? progress : -1, withProgress ? total : -1, text);
    };
    auto showStatus = [&](int kind, const std::string& text) {
        if (shell)
            shell->showStatusText(kind, text);
    };

    // The origin is not checked here: a job submitted in an earlier run, whose result is still
    // open, also needs the connection, for checkSentJobs().
    bool hasWaiting = false;
    if (flags & CThTargetSuper::SEND)
        for (IFaxFile* record : localOutbox)
            if (record && FaxFileHelper::isSameConnect(record, m_account))
                hasWaiting = true;
    // OWN_SENT is not among these flags, so alone it causes no logon. With SEND and OWN_SENT set
    // and nothing of this account in the outbox, the run ends below without touching the server.
    constexpr unsigned kNeedsConnection =
        CThTargetSuper::RECEIVE | CThTargetSuper::ARCHIVE | CThTargetSuper::FORWARDS;
    if (!hasWaiting && !(flags & kNeedsConnection)) {
        progress = end;
        return 1;
    }

    showText(fax::platform::formatString(fax::strid::REFRESHING_SERVER, {getCaption()}), true);
    const int logonFlags =
        CServerConnection::LOGON_MAY_ASK |
        ((flags & CThTargetSuper::READ_STATUS) ? CServerConnection::LOGON_READ_STATUS : 0);
    // Kept in a local variable to the end of the run, so that all steps work under this one logon.
    auto scope = logon(logonFlags);
    if (!scope->isOpen()) {
        progress = end;
        return 0;
    }
    // Null without a root. The two send steps still run then, since they look up the local outbox
    // themselves and do without it if need be.
    IStorageFolderAccess* local = m_root ? m_root->getLocalAccess() : nullptr;
    // A step that could not be done (a listing refused, the session lost) fails the node's
    // send/receive; the steps after it still run.
    bool stepsDone = true;

    if (flags & CThTargetSuper::SEND) {
        showText(fax::platform::loadString(fax::strid::SENDING_WAITING), true);
        std::vector<std::string> jobIds;
        int sent = 0;
        const bool ok = sendWaitingJobs(localOutbox, jobIds, sent);
        // Added before the result is tested: jobs handed over ahead of a failed one were really
        // sent and must show in the totals and in the outbox view.
        stats.sent += sent;
        if (sent > 0)
            raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CONTENT_CHANGED, getOutbox());
        if (!ok) {
            progress = end;
            return 1;
        }
        advance();

        showText(fax::platform::loadString(fax::strid::CHECKING_SENT), true);
        // Remembered because stats runs on across nodes: if sentOk goes from 3 to 5 here, the
        // popup reports 2 for this server.
        const int okBefore = stats.sentOk;
        const int failedBefore = stats.sentFailed;
        checkSentJobs(localOutbox, stats);
        const int sentOk = stats.sentOk - okBefore;
        const int failed = stats.sentFailed - failedBefore;
        if (sentOk > 0 || failed > 0)
            showStatus(IFaxShell::STATUS_POPUP,
                       fax::platform::formatString(fax::strid::SENT_RESULTS,
                                                   {number(sentOk), number(failed)}));
        advance();
    }

    // Every step below copies into the local store and is skipped without one.
    if ((flags & CThTargetSuper::RECEIVE) && local) {
        // Either source is enough: the caller's flag restricts the run even if no rule does, and
        // the other way round.
        const bool onlyOwn = (flags & CThTargetSuper::ONLY_OWN) || onlyOwnByRules(rules);
        showText(fax::platform::loadString(fax::strid::RECEIVING_NEW), true);
        const int before = stats.received;
        if (!receiveNewFaxes(onlyOwn, (flags & CThTargetSuper::DELETE_AFTER_COPY) != 0, stats))
            stepsDone = false;
        if (stats.received > before)
            showStatus(IFaxShell::STATUS_NEW_FAX,
                       fax::platform::formatString(fax::strid::NEW_FAXES_RECEIVED,
                                                   {number(stats.received - before)}));
        advance();
    }
    if ((flags & CThTargetSuper::OWN_SENT) && local) {
        int copied = 0;
        // A server without a sent folder has nothing to copy, which is no failed step. Only a
        // failure with the folder present counts against the node.
        if (!copyOwnSentFaxes(copied) && getSent())
            stepsDone = false;
        stats.ownSent += copied;
        if (copied > 0)
            showStatus(IFaxShell::STATUS_POPUP_ALT,
                       fax::platform::loadString(fax::strid::OWN_SENT_COPIED));
        advance();
    }
    if ((flags & CThTargetSuper::FORWARDS) && local) {
        showText(fax::platform::loadString(fax::strid::RECEIVING_NEW), true);
        int copied = 0;
        // As with the sent folder, a missing forwards folder is not held against the run.
        if (!receiveForwards(copied) && getFlow())
            stepsDone = false;
        stats.forwards += copied;
        if (copied > 0)
            showStatus(
                IFaxShell::STATUS_NEW_FAX_ALT,
                fax::platform::formatString(fax::strid::FORWARDS_RECEIVED, {number(copied)}));
        advance();
    }
    if ((flags & CThTargetSuper::ARCHIVE) && local) {
        showText(fax::platform::loadString(fax::strid::COPYING_ARCHIVE), true);
        int copied = 0;
        // Both reasons for which copyArchive() reports "unsupported", no archive folder and no
        // archive right, are excused here; what remains is a refused listing or delete.
        if (!copyArchive((flags & CThTargetSuper::ARCHIVE_DELETE) != 0, copied) && getArchive() &&
            m_account->hasRight(IFaxConnectConfig::RIGHT_ARCHIVE))
            stepsDone = false;
        stats.archive += copied;
        advance();
    }
    progress = end;
    return stepsDone ? 1 : 0;
}

// Submits the account's records that have not been on the server yet, and removes each from the
// local outbox right after its submission. It stops at the first failure: with three jobs and the
// second failing, count is 1, the result is 0 and the third stays untouched in the local outbox.
int CFaxHost::sendWaitingJobs(std::vector<IFaxFile*>& localOutbox, std::vector<std::string>& jobIds,
                              int& count) {
    count = 0;
    IFaxFolder* outbox = getOutbox();
    if (!outbox || !m_factory)
        return unsupported();
    IStorageFolderAccess* local = m_root ? m_root->getLocalAccess() : nullptr;
    IFaxFolder* localFolder = local ? local->getDefaultOutboxFolder() : nullptr;
    for (IFaxFile* record : localOutbox) {
        if (!record ||
            (record->getOrigin() != IFaxFile::ORIGIN_NEW_SEND &&
             record->getOrigin() != IFaxFile::ORIGIN_OFFLINE_SEND) ||
            !FaxFileHelper::isSameConnect(record, m_account))
            continue;
        std::vector<std::string> ids;
        const int result = m_factory->submitJob(outbox, record, 0, &ids, 50, 10);
        // Handed over either way: the destinations the server accepted must not go twice, and
        // a job that could not be sent was parked anew by the outbox.
        if (localFolder) {
            std::vector<IFaxFile*> one{record};
            localFolder->handleFiles(&one, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr);
        }
        if (result != 0)
            return 0;
        ++count;
        jobIds.insert(jobIds.end(), ids.begin(), ids.end());
    }
    return 1;
}

// Asks the server for each job submitted earlier and passes the answers to the local outbox in one
// call. A job that cannot be fetched for a reason other than "file not found" is left out of both
// lists, so its local record stays as it is and a later run can ask again.
int CFaxHost::checkSentJobs(std::vector<IFaxFile*>& localOutbox, CRefreshStats& stats) {
    IFaxFolder* outbox = getOutbox();
    if (!outbox || !m_factory)
        return unsupported();
    // Must outlive the handleFiles() call at the end, which gets a pointer to its items. Each
    // entry added here needs one added to settled in the same branch, or the pairs shift.
    fax::OwnedRecords found;
    std::vector<IFaxFile*> settled;
    for (IFaxFile* record : localOutbox) {
        if (!record || record->getOrigin() != IFaxFile::ORIGIN_SERVER_SEND ||
            !FaxFileHelper::isSameConnect(record, m_account))
            continue;
        IFaxFile* job = nullptr;
        if (m_factory->fetchJob(outbox, record->getServerId(), &job) && job) {
            found.items.push_back(job);
            settled.push_back(record);
            IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(job);
            const int state = data ? data->getState() : 0;
            // A job done, failed or gone from the server leaves the checked count. A job in any
            // other state changes no count, but its record is still passed on for the update.
            if (state == kJobDone) {
                ++stats.sentOk;
                --stats.checked;
            } else if (state == kJobFailed) {
                ++stats.sentFailed;
                --stats.checked;
            }
        } else if (FaxErrorHelper::getErrNum() == FaxErrorHelper::FAX_FAILED_FILENOTFOUND) {
            // The local outbox pairs the lists by index: no server record says "dropped".
            found.items.push_back(nullptr);
            settled.push_back(record);
            ++stats.sentFailed;
            --stats.checked;
        }
    }
    IStorageFolderAccess* local = m_root ? m_root->getLocalAccess() : nullptr;
    IFaxFolder* localFolder = local ? local->getDefaultOutboxFolder() : nullptr;
    if (localFolder && !settled.empty())
        localFolder->handleFiles(&settled, IFaxFolder::FILE_UPDATE_LOCAL, -1, "", &found.items);
    return 1;
}

// Shared by the inbox and the sent folder: lists the folder, picks the entries marked new and
// copies them one by one. A refused listing gives 0; a single record that cannot be copied only
// keeps count lower and does not fail the call.
int CFaxHost::copyNewRecords(IFaxFolder* folder, bool onlyOwn, bool deleteAfterCopy, int& count) {
    count = 0;
    if (!folder)
        return unsupported();
    IStorageFolderAccess* local = m_root ? m_root->getLocalAccess() : nullptr;
    if (!local)
        return 1;
    handleFolder(ACTION_EXPAND, EXPAND_REQUESTED, "", nullptr);
    fax::OwnedRecords listed;
    if (!folder->handleFolder(ACTION_LIST_FILES, -1, "", &listed.items))
        return 0;
    // The sent folder's listing marks nothing: its entries of this login not seen before are
    // marked new on request (file action 8).
    if (folder->getType() == TYPE_SERVER_SENT && !listed.items.empty())
        folder->handleFiles(&listed.items, IFaxFolder::FILE_RELEASE, -1, "", nullptr);
    // Holds borrowed pointers into listed, which therefore has to live as long as this list is
    // used.
    std::vector<IFaxFile*> fresh;
    for (IFaxFile* record : listed.items)
        if (record && (record->getStatus() & kStatusNew))
            fresh.push_back(record);

    IFaxShell* shell = getFaxShell();
    const std::string caption = getCaption();
    // Counted before the owner filter. With five new faxes of which two belong to the login,
    // onlyOwn copies two but the texts still say five.
    const std::string n = number(static_cast<long>(fresh.size()));
    if (shell)
        shell->showProgressText(
            -1, -1,
            fresh.empty()
                ? fax::platform::formatString(fax::strid::NO_NEW_FAXES, {caption})
                : fax::platform::formatString(fax::strid::SERVER_HAS_NEW_FAXES, {caption, n}));
    const std::string login = m_account->getLogin();
    for (std::size_t j = 0; j < fresh.size(); ++j) {
        IFaxFile* record = fresh[j];
        if (onlyOwn && record->getOwner() != login)
            continue;
        if (shell)
            shell->showProgressText(
                -1, -1,
                fax::platform::formatString(fax::strid::DOWNLOADING_FAX,
                                            {number(static_cast<long>(j)), n, caption}));
        if (!copyToLocal(record, local))
            continue;  // stays new on the server for the next run
        // Reached only after the local store has taken the record, so a failed download never
        // costs the server's copy. The result of the delete does not affect count.
        if (deleteAfterCopy)
            FaxFileHelper::handleFile(record, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr);
        ++count;
    }
    return 1;
}

int CFaxHost::receiveNewFaxes(bool onlyOwn, bool deleteAfterCopy, CRefreshStats& stats) {
    int count = 0;
    const int result = copyNewRecords(getInbox(), onlyOwn, deleteAfterCopy, count);
    stats.received += count;
    return result;
}

// Needs no owner filter, because the request in copyNewRecords() marks only this login's entries
// as new. The server's copies are kept.
int CFaxHost::copyOwnSentFaxes(int& count) {
    return copyNewRecords(getSent(), false, false, count);
}

// Moves internal forwards to the local store: it selects those the account may take, copies them
// and then deletes the copied ones from the server. As in copyNewRecords(), only a refused listing
// gives 0 once the folders are there.
int CFaxHost::receiveForwards(int& count) {
    count = 0;
    IFaxFolder* flow = getFlow();
    if (!flow)
        return unsupported();
    IStorageFolderAccess* local = m_root ? m_root->getLocalAccess() : nullptr;
    if (!local)
        return 1;
    handleFolder(ACTION_EXPAND, EXPAND_REQUESTED, "", nullptr);
    fax::OwnedRecords listed;
    if (!flow->handleFolder(ACTION_LIST_FILES, -1, "", &listed.items))
        return 0;

    const std::string login = m_account->getLogin();
    // A receiver may be given as login name or as user number, so the number is turned into text
    // to compare: user 42 matches "42".
    const std::string userId = std::to_string(m_account->getUserId());
    IFaxUser* users = getUserAccess();
    std::vector<IFaxFile*> taken;
    for (IFaxFile* record : listed.items) {
        IFaxFlowFileData* data = record ? FaxFileHelper::getFlowFileFlowProperty(record) : nullptr;
        if (!data)
            continue;
        const std::string receiver = data->getReceiverId();
        // This right is asked for before the receiver is looked at, so it is needed even for
        // forwards addressed to the account itself.
        if (!m_account->hasRightOn(IFaxConnectConfig::RIGHT_FORWARD_FLOW, receiver))
            continue;
        if (receiver != login && receiver != userId) {
            // Sent to a unit, department or group the account may take forwards for.
            IFaxUser::USER_DATA entry;
            // A forward to another single user is left alone, and so is one whose receiver is not
            // found. Without user data only forwards addressed to the account directly are taken.
            if (!users || !users->findUser(receiver, &entry) ||
                entry.kind == IFaxUser::USER_DATA::KIND_USER)
                continue;
        }
        taken.push_back(record);
    }
    if (taken.empty())
        return 1;

    flow->handleFiles(&taken, IFaxFolder::FILE_REFRESH, -1, "", nullptr);
    IFaxShell* shell = getFaxShell();
    const std::string caption = getCaption();
    const std::string n = number(static_cast<long>(taken.size()));
    std::vector<IFaxFile*> kept;
    for (std::size_t j = 0; j < taken.size(); ++j) {
        if (shell)
            shell->showProgressText(
                -1, -1,
                fax::platform::formatString(fax::strid::DOWNLOADING_FORWARD,
                                            {number(static_cast<long>(j)), n, caption}));
        if (!copyToLocal(taken[j], local))
            continue;
        kept.push_back(taken[j]);
        ++count;
    }
    // Deleted in one call after the loop, and only what was stored locally. A forward whose copy
    // failed stays on the server, and if the run breaks off during the loop none has been removed
    // yet.
    if (!kept.empty())
        flow->handleFiles(&kept, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr);
    return 1;
}

// Copies the archive entries whose server ids are not in the local store's list of copied ones.
// Records copied earlier are skipped, and so are not deleted here either, even with deleteCopied
// set.
int CFaxHost::copyArchive(bool deleteCopied, int& count) {
    count = 0;
    if (!m_account->hasRight(IFaxConnectConfig::RIGHT_ARCHIVE))
        return unsupported();
    IFaxFolder* archive = getArchive();
    if (!archive)
        return unsupported();
    IStorageFolderAccess* local = m_root ? m_root->getLocalAccess() : nullptr;
    if (!local)
        return 1;
    // Kept per server: the key is the server's MAC text followed by "archive", so two servers with
    // equal record ids do not hide each other's faxes.
    const std::string copiedBefore = local->getRecordValue(m_account->getServerMac() + "archive");
    fax::OwnedRecords listed;
    if (!archive->handleFolder(ACTION_LIST_FILES, -1, "", &listed.items))
        return 0;
    std::vector<IFaxFile*> copied;
    for (IFaxFile* record : listed.items) {
        if (!record || fax::host::recordListHas(copiedBefore, record->getServerId()))
            continue;
        if (!copyToLocal(record, local))
            continue;
        copied.push_back(record);
        ++count;
    }
    // When the delete is refused the result is 0, although the copies are stored and count keeps
    // its value; refresh() still adds them to the totals.
    if (deleteCopied && !copied.empty() &&
        !archive->handleFiles(&copied, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr))
        return 0;
    return 1;
}
