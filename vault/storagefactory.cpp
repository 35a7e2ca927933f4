/*
 * Shows the local store files as one folder tree and files the faxes that come from the server
 * into it. On expansion the configured entries become child vaults, the first being the personal
 * store whose default folders receive new records. A kept record goes through keepServerRecord and
 * keepRecord to a folder chosen by origin and state, and for some origins its id is then listed in
 * a separate value file, so that later refreshes need not copy it again. Nested calls take the
 * store lock again on the same thread, so it has to be re-entrant. Removing a store destroys its
 * folder objects, so folder pointers must be fetched anew afterwards.
 */
#include "vault/storagefactory.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/recordlist.h"
#include "dial/faxdialfactory.h"
#include "iconfigfactory.h"
#include "ifaxdialdata.h"
#include "ifaxdiallogic.h"
#include "ifaxfile.h"
#include "ifaxoptionconfig.h"
#include "ifaxrecvfiledata.h"
#include "ifaxruleconfig.h"
#include "ifaxsendfiledata.h"
#include "ifaxshell.h"
#include "ifaxvaultconfig.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"
#include "vault/faxvault.h"
#include "vault/localsendfilefolder.h"
#include "vault/storageaccess.h"

namespace {

namespace fs = std::filesystem;

// Rules of this type, and those whose type is kRuleHiddenFrom or higher, are passed over by
// ruleCounts.
constexpr int kRuleSentFaxes = 1;
constexpr int kRuleHiddenFrom = 999;

// False for a directory and for a path that cannot be examined, as the error code keeps the check
// from throwing.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// An empty directory stays empty: adding a slash would turn "" + "personal.fsd" into a file in the
// root directory.
std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

// A server-supplied text made safe as a part of a file name: no separators, no "..".
std::string namePart(std::string text) {
    std::replace(text.begin(), text.end(), '/', '_');
    std::replace(text.begin(), text.end(), '\\', '_');
    // Each pass shortens the text by one character and the inserted "_" cannot form a new pair of
    // dots, so the loop ends: "a/../b" is first "a_.._b", then "a___b", and "..." becomes "_.".
    for (std::size_t at = text.find(".."); at != std::string::npos; at = text.find(".."))
        text.replace(at, 2, "_");
    return text;
}

// True guarantees a first condition that is not null; applyNotifyRules reads that condition
// without a check of its own.
bool ruleCounts(IFaxRuleConfig* rule) {
    return rule && rule->getType() != kRuleSentFaxes && rule->getType() < kRuleHiddenFrom &&
           rule->getConditions() && rule->getConditions()->count() > 0 &&
           rule->getConditions()->item(0);
}

}  // namespace

// ---- the value file ----

CPersonalRecordFile::CPersonalRecordFile(const std::string& path) : m_path(path) {
    std::error_code ec;
    if (fs::exists(path, ec)) {
        // An existing file that cannot be opened is not replaced: the storage stays null and
        // valueFile tries again on its next call.
        m_storage = CStorageAccess::openFile(path);
    } else {
        m_storage = CStorageAccess::createFile(path);
        // Set only after a successful creation, since valueFile takes it as the sign to carry the
        // older lists over.
        m_new = m_storage != nullptr;
    }
}

CPersonalRecordFile::~CPersonalRecordFile() = default;

// The result is empty for a missing key, a failed read and a file that is not open alike; callers
// that must tell these apart have to check getStorage() first.
void CPersonalRecordFile::readValue(const std::string& key, std::string* value) {
    value->clear();
    if (m_storage && !m_storage->readValue(key, value))
        value->clear();
}

bool CPersonalRecordFile::writeValue(const std::string& key, const std::string& value) {
    return m_storage && m_storage->writeValue(key, value);
}

// ---- the root ----

CStorageFactory::CStorageFactory(IFaxShell* shell, IConfigFactory* config, LocateFile locate)
    : CFaxDataFolder(shell, nullptr, TYPE_LOCAL_ROOT,
                     fax::platform::loadString(fax::strid::LOCAL_ROOT_CAPTION),
                     fax::platform::loadString(fax::strid::LOCAL_ROOT_CAPTION)),
      m_config(config),
      m_locate(std::move(locate)) {
    // These pointers must be set before the expansion below, because onExpanding works on
    // m_vaults. As this is a constructor, virtual calls reach the overrides of this class and not
    // those of a class derived from it.
    m_vaults = config->getVaultConfigs();
    m_rules = config->getRules();
    m_accounts = config->getConnectConfigs();
    m_options = config->getOptionConfig();
    handleFolder(ACTION_EXPAND, EXPAND_BY_GETTER, "", nullptr);
}

CStorageFactory::~CStorageFactory() {
    // The guard is released at the end of this body, before members and base classes are
    // destroyed, so whatever needs the lock while going away has to be deleted here. Child 0 is
    // deleted again and again until none is left, which avoids indexes that shift.
    std::lock_guard<CStoreLock> hold(getStoreLock());
    // The store files go while the lock they take from here still exists.
    if (getState() == STATE_HAS_CHILDREN)
        while (IFaxFolder* child = getChild(0))
            deleteChild(child, 0);
    m_firstStore = nullptr;
    m_valueFile.reset();
}

int CStorageFactory::isCatgory(ENUM_CATGORY category) {
    return category == CATGORY_LOCAL ? 1 : CFaxDataFolder::isCatgory(category);
}

int CStorageFactory::handleFolder(unsigned action, int subCode, const std::string& text,
                                  void* data) {
    // Held for the whole action, because doHandleFolder and onExpanding take no lock themselves.
    std::lock_guard<CStoreLock> hold(getStoreLock());
    return CFaxDataFolder::handleFolder(action, subCode, text, data);
}

unsigned CStorageFactory::doGetAction() {
    return ACTION_ADD;
}

IServerFolderAccess* CStorageFactory::getServerAccess() {
    return m_serverAccess;
}

IFaxConnectConfigVector* CStorageFactory::getConnectConfigs() {
    return m_accounts;
}

IFaxOptionConfig* CStorageFactory::getOptionConfig() {
    return m_options;
}

void CStorageFactory::setServerAccess(IServerFolderAccess* access) {
    std::lock_guard<CStoreLock> hold(getStoreLock());
    m_serverAccess = access;
}

CFaxVault* CStorageFactory::getFirstStore() {
    return m_firstStore;
}

// Null when there is no personal store, for instance after removeStore took it, so callers check
// the result. The pointer is valid only as long as that store stays in the tree.
CLocalFileFolder* CStorageFactory::getDefaultFolder(int slot) {
    std::lock_guard<CStoreLock> hold(getStoreLock());
    return m_firstStore ? m_firstStore->getFolder(static_cast<CFaxVault::SLOT>(slot)) : nullptr;
}

// An existing path is taken as it is; otherwise the callback given to the constructor chooses one.
// *chosen counts only when the result is true, and a missing callback or an empty choice is a
// failure.
bool CStorageFactory::locate(const std::string& path, std::string* chosen) {
    if (fileExists(path)) {
        *chosen = path;
        return true;
    }
    return m_locate && m_locate(path, chosen) && !chosen->empty();
}

// Adds the configuration entry first, since the vault is built on it. Null means only that the
// entry was refused: a vault whose file did not open is returned all the same, so callers must
// check getStorage().
CFaxVault* CStorageFactory::addStore(const std::string& path, const std::string& caption,
                                     ENUM_TYPE type) {
    IFaxVaultConfig* entry = m_vaults->add(new IFaxVaultConfig::CONFIG_DATA(path, caption));
    if (!entry)
        return nullptr;
    auto* store = new CFaxVault(this, type, getFaxShell(), entry);
    addChild(store);
    return store;
}

int CStorageFactory::onExpanding(int) {
    const std::string personDir = withSlash(m_config->getPersonDir());
    const std::string personal = personDir + "personal.fsd";
    std::error_code ec;
    const auto size = fs::file_size(personal, ec);
    // The shift gives whole MiB, rounded down: 1,572,864 bytes count as 1. The error test is
    // needed because file_size returns the largest possible value on failure, which would make a
    // missing file look huge.
    if (!ec && (size >> 20) > WARN_SIZE_MIB) {
        const std::string text = fax::platform::loadString(fax::strid::STORE_TOO_LARGE);
        if (IFaxShell* shell = getFaxShell())
            shell->showStatusText(IFaxShell::STATUS_POPUP, text);
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, text, "");
    }

    // With no entries at all, the personal store is set up in the person's directory and becomes
    // entry 0, the place from which later expansions take the personal store.
    if (m_vaults->count() == 0) {
        m_firstStore =
            addStore(personal, fax::platform::loadString(fax::strid::PERSONAL_STORE_CAPTION),
                     TYPE_PERSONAL_STORE);
        if (m_firstStore && !m_firstStore->getStorage())
            reportUnopened(m_firstStore, FaxErrorHelper::getErrorMessage());
        return 1;
    }
    std::string chosen;
    IFaxVaultConfig* first = m_vaults->item(0);
    // Unlike the other entries, the first one is kept with its old path when no replacement is
    // chosen, so that there is still a personal store folder to show.
    if (!fileExists(first->getPath()) && locate(first->getPath(), &chosen))
        first->setPath(chosen);
    // Files that cannot be opened, with why; said last, so that the report is the last error.
    std::vector<std::pair<CFaxVault*, std::string>> unopened;
    m_firstStore = new CFaxVault(this, TYPE_PERSONAL_STORE, getFaxShell(), first);
    addChild(m_firstStore);
    if (!m_firstStore->getStorage())
        unopened.emplace_back(m_firstStore, FaxErrorHelper::getErrorMessage());

    // Runs backwards because removing an entry moves the later ones down: with entries 1 and 2
    // both missing, a forward loop would remove 1 and then step past the old 2. It stops at 1 to
    // spare the personal store, and finishes before any archive vault is built, so no vault is
    // left with a removed entry.
    for (int i = m_vaults->count() - 1; i >= 1; --i) {
        IFaxVaultConfig* entry = m_vaults->item(i);
        if (fileExists(entry->getPath()))
            continue;
        if (locate(entry->getPath(), &chosen))
            entry->setPath(chosen);
        else
            m_vaults->remove(entry);
    }
    for (int i = 1; i < m_vaults->count(); ++i) {
        auto* store = new CFaxVault(this, TYPE_ARCHIVE_STORE, getFaxShell(), m_vaults->item(i));
        addChild(store);
        // The reason is copied at once, as opening the next store may overwrite the last error.
        if (!store->getStorage())
            unopened.emplace_back(store, FaxErrorHelper::getErrorMessage());
    }
    for (const auto& [store, reason] : unopened)
        reportUnopened(store, reason);
    return 1;
}

void CStorageFactory::reportUnopened(CFaxVault* store, const std::string& reason) {
    // Held by another client or no store file: the folder stays, empty, and the user is told.
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::CREATE_STORE_FAILED,
                                 store->getPath() + "\n" + reason);
    if (IFaxShell* shell = getFaxShell())
        shell->showStatusText(IFaxShell::STATUS_POPUP, FaxErrorHelper::getErrorMessage());
}

int CStorageFactory::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                    void* data) {
    // For ACTION_ADD the text is the path of the store file and data points to an IFaxFolder* that
    // receives the new folder. Once the arguments are accepted, that pointer is null on every
    // failure.
    if (action != ACTION_ADD)
        return CFaxDataFolder::doHandleFolder(action, subCode, text, data);
    if (text.empty() || !data) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FOLDER_ARGUMENT,
                                     "");
        return 0;
    }
    *static_cast<IFaxFolder**>(data) = nullptr;
    // A file already shown (or about to be made for an entry) is never opened twice.
    for (int i = 0; i < m_vaults->count(); ++i) {
        IFaxVaultConfig* entry = m_vaults->item(i);
        // Compared without regard to case, so with "/a/Old.fsd" listed, "/a/old.fsd" is refused as
        // well.
        if (entry && fax::text::equalsNoCase(entry->getPath(), text)) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         fax::strid::CREATE_STORE_FAILED,
                                         fax::platform::loadString(fax::strid::STORE_FILE_IN_USE));
            return 0;
        }
    }
    CFaxVault* store = addStore(text, fax::platform::loadString(fax::strid::STORE_ARCHIVE_CAPTION),
                                TYPE_ARCHIVE_STORE);
    if (store && !store->getStorage()) {
        // Held by another client or no store file: said, and nothing is kept of it.
        const std::string reason = FaxErrorHelper::getErrorMessage();
        // The reason was saved above because closing and removing the store can change the last
        // error. The store object is gone after this call, hence the null pointer set below.
        removeStore(store);
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::CREATE_STORE_FAILED,
                                     reason);
        store = nullptr;
    }
    *static_cast<IFaxFolder**>(data) = store;
    return store ? 1 : 0;
}

void CStorageFactory::removeStore(CFaxVault* store) {
    std::lock_guard<CStoreLock> hold(getStoreLock());
    // Read before deleteChild, since the store cannot be asked afterwards.
    IFaxVaultConfig* entry = store->getEntry();
    // Cleared so that getDefaultFolder and notifyChanged do not use a deleted vault. No other
    // store takes its place here; archiveAutomatically sets a new one itself.
    if (store == m_firstStore)
        m_firstStore = nullptr;
    // The file closes now: it may be opened again before the folder object goes.
    store->closeFile();
    deleteChild(store, 0);
    if (entry)
        m_vaults->remove(entry);
}

// ---- finding folders ----

IFaxFolder* CStorageFactory::findFolderByFullPath(const std::string& fullPath) {
    // The number of leading backslashes tells the depth, and the names follow, separated by single
    // ones. With none the path is refused; with one, the root itself is the only possible match.
    std::string text = fax::text::trim(fullPath);
    std::size_t levels = 0;
    while (levels < text.size() && text[levels] == '\\')
        ++levels;
    text.erase(0, levels);
    if (levels == 0)
        return nullptr;
    std::vector<std::string> parts(levels);
    const std::size_t firstEnd = text.find('\\');
    parts[0] = text.substr(0, firstEnd);
    std::string rest = firstEnd == std::string::npos ? std::string() : text.substr(firstEnd + 1);
    // The deeper names are cut off from the right, so that the second part may itself contain
    // backslashes. For "\\\Root\a\b\Inbox" the depth is 3: "Root" is taken from the front, "Inbox"
    // from the end, and "a\b" is left for the store. Too few names for the depth, as in
    // "\\\Root\Inbox", give null.
    for (std::size_t i = levels; i >= 3; --i) {
        const std::size_t cut = rest.rfind('\\');
        if (cut == std::string::npos)
            return nullptr;
        parts[i - 1] = rest.substr(cut + 1);
        rest.erase(cut);
    }
    if (levels >= 2)
        parts[1] = rest;
    if (parts[0] != getPath())
        return nullptr;
    // Walks down one level per part, taking the first child whose path is exactly equal, case
    // included. A level without a match sets folder to null, which ends the loop and is the
    // result.
    IFaxFolder* folder = this;
    for (std::size_t i = 1; i < levels && folder; ++i) {
        IFaxFolder* next = nullptr;
        const int count = folder->getChildCount();
        for (int c = 0; c < count && !next; ++c) {
            IFaxFolder* child = folder->getChild(static_cast<unsigned>(c));
            if (child && child->getPath() == parts[i])
                next = child;
        }
        folder = next;
    }
    return folder;
}

// A given folder path takes precedence over the kind's default folder, and only inbox and draft
// have a default here. The folder found must be of the stated kind: an inbox import aimed at a
// draft folder returns 0 and stores nothing.
int CStorageFactory::saveFromLocal(int kind, const std::string& folderPath, const std::string& name,
                                   const std::string& file) {
    std::lock_guard<CStoreLock> hold(getStoreLock());
    IFaxFolder* folder = nullptr;
    if (!folderPath.empty())
        folder = findFolderByFullPath(folderPath);
    else if (kind == TYPE_LOCAL_INBOX)
        folder = getDefaultFolder(CFaxVault::SLOT_INBOX);
    else if (kind == TYPE_LOCAL_DRAFT)
        folder = getDefaultFolder(CFaxVault::SLOT_DRAFT);
    auto* local = dynamic_cast<CLocalFileFolder*>(folder);
    if (!local || local->getType() != kind)
        return 0;
    return local->importFile(name, file);
}

// ---- the access of the server link ----

IFaxFolder* CStorageFactory::getDefaultOutboxFolder() {
    return getDefaultFolder(CFaxVault::SLOT_OUTBOX);
}

IFaxFolder* CStorageFactory::getDefaultInboxFolder() {
    return getDefaultFolder(CFaxVault::SLOT_INBOX);
}

void CStorageFactory::notifyChanged(std::int32_t received, std::int32_t sent,
                                    std::int32_t sentState1, std::int32_t sentState2,
                                    std::int32_t sentState3, std::int32_t archive,
                                    std::int32_t flows, std::int32_t) {
    std::lock_guard<CStoreLock> hold(getStoreLock());
    if (!m_firstStore)
        return;
    // A slot without a folder is skipped silently.
    auto changed = [&](CFaxVault::SLOT slot) {
        if (IFaxFolder* folder = m_firstStore->getFolder(slot))
            raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CONTENT_CHANGED, folder);
    };
    // The counts serve only as flags: any value but zero raises one event, and the outbox gets a
    // single event even when both of its counts are set.
    if (sent || sentState1)
        changed(CFaxVault::SLOT_OUTBOX);
    if (sentState2)
        changed(CFaxVault::SLOT_SENT);
    if (sentState3)
        changed(CFaxVault::SLOT_FAILED);
    if (archive) {
        // Has to come before the event, because changed() does nothing while the archive slot has
        // no folder.
        m_firstStore->showArchive();
        changed(CFaxVault::SLOT_ARCHIVE);
    }
    if (flows)
        changed(CFaxVault::SLOT_FLOW);
    if (received)
        changed(CFaxVault::SLOT_INBOX);
}

CPersonalRecordFile* CStorageFactory::valueFile() {
    // A file another client held is tried again on the next use.
    if (m_valueFile && m_valueFile->getStorage())
        return m_valueFile.get();
    // Reached only when there is no object yet or its storage is null, so the old object cannot be
    // holding the file that the new one opens. The result is never null but may still lack a
    // storage; reads then give empty texts and writes return false.
    m_valueFile =
        std::make_unique<CPersonalRecordFile>(withSlash(m_config->getPersonDir()) + "personal.rec");
    CStorageAccess* store = m_firstStore ? m_firstStore->getStorage() : nullptr;
    if (m_valueFile->isNew() && store) {
        // Earlier versions kept the lists in the person's store file.
        std::vector<std::string> names;
        if (store->listRecordNames(&names)) {
            for (const std::string& name : names) {
                std::string value;
                if (!store->readValue(name, &value))
                    continue;
                // Starts the search at position 1, so a name that merely begins with "archive" is
                // not taken as an archive list. "srv1archive" keeps its name, while "srv1" is
                // stored as "srv1receive".
                const bool archive = name.find("archive", 1) != std::string::npos;
                // A list not carried over only makes the next refresh copy its faxes again.
                static_cast<void>(
                    m_valueFile->writeValue(archive ? name : name + "receive", value));
            }
        }
    }
    return m_valueFile.get();
}

std::string CStorageFactory::getRecordValue(const std::string& key) {
    std::lock_guard<CStoreLock> hold(getStoreLock());
    std::string value;
    valueFile()->readValue(key, &value);
    return value;
}

// Records without a list key or a server id are not listed. The caller holds the store lock, so
// that no other thread changes the list between the read and the write.
void CStorageFactory::addRecordId(IFaxFile* record) {
    const std::string key = FaxFileHelper::getNewRecordFile(record);
    if (key.empty() || record->getServerId().empty())
        return;
    const std::string listed = getRecordValue(key);
    // An unchanged list is not written again, which saves a commit of the value file.
    const std::string list = fax::recordListAdd(listed, record->getServerId(), RECORD_LIST_LIMIT);
    // An id not written only makes the next refresh copy the record again.
    if (list != listed)
        static_cast<void>(valueFile()->writeValue(key, list));
}

bool CStorageFactory::saveOfflineJob(IFaxFile* sendRecord) {
    std::lock_guard<CStoreLock> hold(getStoreLock());
    // The cast gives null both when there is no personal store and when the slot holds another
    // kind of folder, so one test covers the two cases.
    auto* outbox = dynamic_cast<CLocalSendFileFolder*>(getDefaultFolder(CFaxVault::SLOT_OUTBOX));
    if (!outbox || !sendRecord)
        return false;
    IFaxSendFileData::IOfflineFile* block = FaxFileHelper::saveToOffline(sendRecord);
    if (!block)
        return false;
    return outbox->saveOfflineFile(sendRecord, block) != 0;
}

// Turns an exception from below into false with the last error set. The lock is taken inside
// keepRecord, so it is released while the exception passes through.
bool CStorageFactory::keepServerRecord(IFaxFile* record, const std::string& localPath,
                                       int folderKind) {
    return fax::catchToLastError(
        FaxErrorHelper::FAX_FAILED, [&] { return keepRecord(record, localPath, folderKind); },
        false);
}

bool CStorageFactory::keepRecord(IFaxFile* record, const std::string& localPath, int folderKind) {
    std::lock_guard<CStoreLock> hold(getStoreLock());
    if (!record || !m_firstStore)
        return false;
    // Without the kept-id lists every server record would be kept again on each refresh.
    if (!valueFile()->getStorage()) {
        // Taken before setException replaces it, so that the reason the file did not open is
        // reported together with its path.
        const std::string reason = FaxErrorHelper::getErrorMessage();
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, reason,
                                     withSlash(m_config->getPersonDir()) + "personal.rec");
        return false;
    }
    switch (record->getOrigin()) {
        case IFaxFile::ORIGIN_SERVER_SEND: {
            IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(record);
            // A record without send data is treated as having state 0.
            const int state = data ? data->getState() : 0;
            if (state != IFaxSendFileData::STATE_DONE && state != IFaxSendFileData::STATE_FAILED) {
                CLocalFileFolder* outbox = getDefaultFolder(CFaxVault::SLOT_OUTBOX);
                // An unfinished job is stored without listing its id; that happens only once it is
                // done or has failed.
                return outbox && outbox->addFile(record, localPath);
            }
            CLocalFileFolder* target =
                getDefaultFolder(state == IFaxSendFileData::STATE_DONE ? CFaxVault::SLOT_SENT
                                                                       : CFaxVault::SLOT_FAILED);
            const int added = target ? target->addFile(record, localPath) : 0;
            addRecordId(record);
            // A finished job must not stay in the outbox, where earlier refreshes put it while it
            // was still pending, or it would show up in two folders.
            if (CLocalFileFolder* outbox = getDefaultFolder(CFaxVault::SLOT_OUTBOX)) {
                std::vector<IFaxFile*> one{record};
                outbox->handleFiles(&one, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr);
            }
            return added != 0;
        }
        case IFaxFile::ORIGIN_FLOW: {
            // The only origin for which folderKind matters. Flow records are not entered in the id
            // lists.
            CLocalFileFolder* target = getDefaultFolder(
                folderKind == KEEP_FLOW_COPY ? CFaxVault::SLOT_FLOW_SENT : CFaxVault::SLOT_FLOW);
            return target && target->addFile(record, localPath);
        }
        case IFaxFile::ORIGIN_RECEIVED:
            return keepReceived(record, localPath);
        case IFaxFile::ORIGIN_ARCHIVE_FILE:
            // Archive records from other folder types are ignored and count as handled. The id is
            // listed only after the record was added, so one that could not be stored is not
            // marked as kept.
            if (record->getFolderType() == TYPE_SERVER_ARCHIVE) {
                CLocalFileFolder* archive = m_firstStore->showArchive();
                if (archive && archive->addFile(record, localPath))
                    addRecordId(record);
            }
            return true;
        // Other origins have nothing to keep locally, which is a success and not an error.
        default:
            return true;
    }
}

bool CStorageFactory::keepReceived(IFaxFile* record, const std::string& localPath) {
    CLocalFileFolder* inbox = getDefaultFolder(CFaxVault::SLOT_INBOX);
    if (inbox && inbox->getStorage() && m_options) {
        std::vector<std::string> names;
        inbox->getStorage()->listRecordNames(&names);
        const auto held = std::count_if(names.begin(), names.end(), [](const std::string& n) {
            return n != CStorageAccess::TEMP_RECORD_NAME;
        });
        // Counts the records held before this one is added, and the limit itself is still allowed:
        // with a limit of 100, the inbox is archived when 101 are found, not at 100.
        if (held > m_options->getMoveToSubFolderFileCount()) {
            archiveAutomatically();
            // The old pointer is dead here, because archiveAutomatically deleted the store it
            // belonged to. The inbox of the new personal store may also be missing, hence the null
            // test below.
            inbox = getDefaultFolder(CFaxVault::SLOT_INBOX);
        }
    }
    if (!inbox)
        return false;

    const std::string diskDir = FaxFileHelper::getRecvTargetFolder(
        IFaxRuleActionConfig::ACTION_SAVE_TO_DISK, inbox, record, m_rules);
    std::string folderPath = FaxFileHelper::getRecvTargetFolder(
        IFaxRuleActionConfig::ACTION_FOLDER_BY_CALLER, inbox, record, m_rules);
    // A folder chosen by caller wins; the general move rule is asked only when there is none.
    // Saving to disk is independent of both and can happen as well.
    if (folderPath.empty())
        folderPath = FaxFileHelper::getRecvTargetFolder(IFaxRuleActionConfig::ACTION_MOVE_TO_FOLDER,
                                                        inbox, record, m_rules);
    // The inbox is the fallback: a rule naming a folder that does not exist or cannot hold files
    // must not cost the user the fax.
    CLocalFileFolder* target = inbox;
    if (!folderPath.empty())
        if (auto* found = dynamic_cast<CLocalFileFolder*>(
                CLocalFileFolder::findFolderByPath(inbox, folderPath)))
            target = found;

    // Must precede addFile, so that the stored record already carries the contact's name.
    putContactName(record);
    if (!target->addFile(record, localPath))
        return false;

    if (!diskDir.empty()) {
        IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(record);
        std::string time = data ? data->getRecvTime() : std::string();
        std::replace(time.begin(), time.end(), ':', '_');
        // Gives names such as "srv_10_20_30_1_a.tif" for host "srv", time "10:20:30" and file
        // "a.tif". The parts go through namePart so that none of them can lead out of the chosen
        // directory.
        const std::string stem =
            withSlash(diskDir) + namePart(record->getServerHost()) + "_" + namePart(time) + "_";
        const std::string tail = "_" + namePart(data ? data->getFileName() : std::string());
        std::string copy;
        // Counts up from 1 to the first free name, so faxes with the same host, time and file name
        // do not overwrite each other.
        for (int counter = 1;; ++counter) {
            copy = stem + std::to_string(counter) + tail;
            std::error_code ec;
            if (!fs::exists(copy, ec))
                break;
        }
        std::error_code ec;
        // Existing files are not overwritten. A failed copy does not change the result, because
        // the record is already in the store.
        fs::copy_file(localPath, copy, fs::copy_options::none, ec);
    }
    // Reached only when the record was stored. After a failed add the id stays unlisted, so the
    // next refresh can try again.
    addRecordId(record);
    applyNotifyRules(record);
    return true;
}

void CStorageFactory::archiveAutomatically() {
    if (IFaxShell* shell = getFaxShell())
        shell->showStatusText(IFaxShell::STATUS_POPUP,
                              fax::platform::loadString(fax::strid::AUTO_ARCHIVING));
    std::vector<std::string> paths;
    // removeStore takes child 0 out of the tree, which is what moves the loop on. The path is
    // copied first because the store object is destroyed, and a child that is not a vault ends the
    // loop.
    while (getState() == STATE_HAS_CHILDREN && getChildCount() > 0) {
        auto* store = dynamic_cast<CFaxVault*>(getChild(0));
        if (!store)
            break;
        paths.push_back(store->getPath());
        removeStore(store);
    }
    const std::string personDir = withSlash(m_config->getPersonDir());
    // The new personal store must be added before the old ones, since onExpanding takes entry 0 as
    // the personal store. The time in the name, down to the second, keeps it apart from earlier
    // personal files.
    m_firstStore = addStore(
        personDir + "personal_" + CLocalFileFolder::localTime("%Y%m%d%H%M%S") + ".fsd",
        fax::platform::loadString(fax::strid::PERSONAL_STORE_CAPTION), TYPE_PERSONAL_STORE);
    const std::string caption = fax::platform::loadString(fax::strid::STORE_ARCHIVE_CAPTION);
    // The old files come back in their former order, now as archives, the previous personal store
    // among them.
    for (const std::string& path : paths)
        addStore(path, caption, TYPE_ARCHIVE_STORE);
}

void CStorageFactory::putContactName(IFaxFile* record) {
    IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(record);
    if (!m_rules || !data)
        return;
    // Empty texts match nothing: an empty number field is no contact's number.
    std::vector<std::string> numbers;
    const std::string caller = data->getCallerNumber();
    // The literal text "(null)" stands for a missing number and is left out like an empty one.
    if (!caller.empty() && !fax::text::equalsNoCase(caller, "(null)"))
        numbers.push_back(caller);
    if (!data->getSender().empty())
        numbers.push_back(data->getSender());
    if (numbers.empty())
        return;
    // One matching action in any counting rule is enough; the address book is fetched only if such
    // an action exists.
    bool wanted = false;
    for (int i = 0; i < m_rules->count() && !wanted; ++i) {
        IFaxRuleConfig* rule = m_rules->item(i);
        IFaxRuleActionConfigVector* actions = ruleCounts(rule) ? rule->getActions() : nullptr;
        for (int a = 0; actions && a < actions->count() && !wanted; ++a) {
            IFaxRuleActionConfig* action = actions->item(a);
            wanted = action && action->getType() == IFaxRuleActionConfig::ACTION_CALLER_ADDRESS &&
                     fax::text::equalsNoCase(action->getValue(), "TRUE");
        }
    }
    IFaxDialLogic* book =
        wanted ? CFaxDialFactory::GetFaxDialLogic(nullptr, CFaxDialFactory::KIND_PERSONAL, 0)
               : nullptr;
    std::vector<IFaxDialPersonalData*>* contacts = book ? book->getContacts() : nullptr;
    if (!contacts)
        return;
    for (IFaxDialPersonalData* contact : *contacts) {
        if (!contact)
            continue;
        // Numbers are compared as exact texts, without removing blanks or prefixes: "030 5551"
        // does not match "0305551". The first contact with a match ends the search, and within one
        // contact the caller number is tried before the sender.
        const std::string fields[] = {contact->getPhone(), contact->getFax(), contact->getMobile(),
                                      contact->getHomePhone(), contact->getHomeFax()};
        for (const std::string& number : numbers) {
            if (std::find(std::begin(fields), std::end(fields), number) == std::end(fields))
                continue;
            const std::string named = contact->getName() + "(" + number + ")";
            std::string line = data->getRawLine();
            // The search resumes behind the inserted text because that contains the number itself;
            // otherwise the loop would never end. With contact "Office" and number 5551,
            // "5551;5551" becomes "Office(5551);Office(5551)".
            for (std::size_t at = line.find(number); at != std::string::npos;
                 at = line.find(number, at + named.size()))
                line.replace(at, number.size(), named);
            data->setRawLine(line);
            return;
        }
    }
}

void CStorageFactory::applyNotifyRules(IFaxFile* record) {
    IFaxShell* shell = getFaxShell();
    IFaxShell::IFaxStatusListener* listener = shell ? shell->getStatusListener() : nullptr;
    if (!m_rules || !listener)
        return;
    const std::string host = record->getServerHost();
    const std::string display = record->getServerDisplayName();
    // The parentheses make the login match as a whole: "(ops)" is not found in "srv1(devops)".
    const std::string login = "(" + record->getServerLogin() + ")";
    for (int i = 0; i < m_rules->count(); ++i) {
        IFaxRuleConfig* rule = m_rules->item(i);
        if (!ruleCounts(rule))
            continue;
        const std::string value = rule->getConditions()->item(0)->getValue();
        // The display name is tested for being empty because an empty text is found in every
        // string and would make each rule match.
        const bool server = value.find(host) != std::string::npos ||
                            (!display.empty() && value.find(display) != std::string::npos);
        if (!server || value.find(login) == std::string::npos)
            continue;
        IFaxRuleActionConfigVector* actions = rule->getActions();
        const int count = actions ? actions->count() : 0;
        IFaxRuleActionConfig* last = count > 0 ? actions->item(count - 1) : nullptr;
        // The stop action counts only as the last action of a rule.
        const bool stop = last && last->getType() == IFaxRuleActionConfig::ACTION_STOP_RULES;
        for (int a = 0; a < count; ++a) {
            IFaxRuleActionConfig* action = actions->item(a);
            if (!action || action->getType() != IFaxRuleActionConfig::ACTION_PRINT)
                continue;
            listener->onFileReady(record, action->getValue());
            // With stop set, the first print action ends the whole scan: neither further print
            // actions of this rule nor later rules are carried out. Without it, each print action
            // of each matching rule reaches the listener.
            if (stop)
                return;
        }
    }
}
