/*
 * Opens one store file and shows the nine storages inside it as child folders. The constructor
 * opens or creates the file, and buildFolders wraps each storage in a folder object kept in
 * m_slots; the shown ones also become children, while a hidden archive stays with the vault.
 * Requests come in through doHandleFolder. Moving, compacting and merging work on the file as a
 * whole, so they drop the folders first, as those hold storages within the file, and build them
 * again whether the work succeeded or not. A merge is done on a temporary copy that replaces the
 * store file at the end.
 */
#include "vault/faxvault.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "common/faxerrorhelper.h"
#include "common/ownedrecords.h"
#include "ifaxoptionconfig.h"
#include "ifaxshell.h"
#include "ifaxvaultconfig.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"
#include "vault/localarchivefolder.h"
#include "vault/localdraftfolder.h"
#include "vault/localflowfolder.h"
#include "vault/localfoldernames.h"
#include "vault/localinboxfolder.h"
#include "vault/localsendfilefolder.h"
#include "vault/localtrashfolder.h"
#include "vault/storagefactory.h"

namespace {

using fax::fail;

// The store file at the path: opened, or created when there is no file there. A file that
// exists but cannot be opened is left alone.
std::unique_ptr<CStorageAccess> openStoreFile(const std::string& path) {
    // With an error code exists does not throw; if the check itself fails it gives false and
    // creation is tried. A null result leaves the vault without a storage.
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return CStorageAccess::openFile(path);
    return CStorageAccess::createFile(path);
}

// Indexed by SLOT, as FOLDER_NAMES is, so a new slot needs its entry at the same position in both
// tables. The order shown to the user comes from kChildOrder instead.
constexpr unsigned kCaptions[CFaxVault::SLOT_COUNT] = {
    fax::strid::INBOX_CAPTION,          fax::strid::OUTBOX_CAPTION,
    fax::strid::LOCAL_DRAFT_CAPTION,    fax::strid::LOCAL_SENT_CAPTION,
    fax::strid::LOCAL_FAILED_CAPTION,   fax::strid::LOCAL_FLOW_RECEIVED_CAPTION,
    fax::strid::LOCAL_ARCHIVE_CAPTION,  fax::strid::LOCAL_TRASH_CAPTION,
    fax::strid::LOCAL_FLOW_SENT_CAPTION};

// Order in which the shown folders become children.
constexpr CFaxVault::SLOT kChildOrder[CFaxVault::SLOT_COUNT] = {
    CFaxVault::SLOT_INBOX,     CFaxVault::SLOT_OUTBOX,  CFaxVault::SLOT_DRAFT,
    CFaxVault::SLOT_SENT,      CFaxVault::SLOT_FAILED,  CFaxVault::SLOT_FLOW,
    CFaxVault::SLOT_FLOW_SENT, CFaxVault::SLOT_ARCHIVE, CFaxVault::SLOT_TRASH};

// Gives the folder object for a slot and passes it the storage, which may be null when it could
// not be created. The caller owns the result until addChild hands it to the folder base.
CLocalFileFolder* makeFolder(CFaxVault::SLOT slot, IFaxFolder* parent,
                             std::unique_ptr<CStorageAccess> storage, IFaxShell* shell,
                             const std::string& name, const std::string& caption) {
    switch (slot) {
        case CFaxVault::SLOT_INBOX:
            return new CLocalInboxFolder(parent, std::move(storage), shell, name, caption);
        case CFaxVault::SLOT_OUTBOX:
            return new CLocalOutboxFolder(parent, std::move(storage), shell, name, caption);
        case CFaxVault::SLOT_DRAFT:
            return new CLocalDraftFolder(parent, std::move(storage), shell, name, caption);
        case CFaxVault::SLOT_SENT:
            return new CLocalSentFolder(parent, std::move(storage), shell, name, caption);
        case CFaxVault::SLOT_FAILED:
            return new CLocalFailedFolder(parent, std::move(storage), shell, name, caption);
        case CFaxVault::SLOT_ARCHIVE:
            return new CLocalArchiveFolder(parent, std::move(storage), shell, name, caption);
        case CFaxVault::SLOT_TRASH:
            return new CLocalTrashFolder(parent, std::move(storage), shell, name, caption);
        // Both flow slots, received and sent, use the same class. A new slot without a case of its
        // own would end up here too.
        default:
            return new CLocalFlowFolder(parent, std::move(storage), shell, name, caption);
    }
}

// Keeps the last error of an action across the rebuilding that follows it.
class KeepError {
public:
    // Takes the error as it stands at this point, so the object has to be declared after the step
    // whose error matters and before the rebuilding.
    KeepError() : m_code(FaxErrorHelper::getErrNum()), m_text(FaxErrorHelper::getErrorMessage()) {}
    // Runs when the action returns, after the rebuilding, and puts the kept code and text back
    // over whatever that left.
    ~KeepError() { FaxErrorHelper::setException(m_code, m_text, std::string()); }
    KeepError(const KeepError&) = delete;
    KeepError& operator=(const KeepError&) = delete;

private:
    long m_code;
    std::string m_text;
};

// Tells records to merge from the two names a storage uses for itself: the trash value, in any
// case, and the temporary record, matched exactly.
bool isRecordName(const std::string& name) {
    return !fax::text::equalsNoCase(name, CLocalFileFolder::TRASH_VALUE) &&
           name != CStorageAccess::TEMP_RECORD_NAME;
}

}  // namespace

// Names of the storages inside the file. With a changed name, buildFolders would no longer find
// the storage in existing stores and would create an empty one beside it.
const std::array<const char*, CFaxVault::SLOT_COUNT> CFaxVault::FOLDER_NAMES = {
    fax::vault::INBOX_STORAGE,   fax::vault::OUTBOX_STORAGE, fax::vault::DRAFT_STORAGE,
    fax::vault::SENT_STORAGE,    fax::vault::FAILED_STORAGE, fax::vault::FLOW_STORAGE,
    fax::vault::ARCHIVE_STORAGE, fax::vault::TRASH_STORAGE,  fax::vault::SENT_FLOW_STORAGE};

// The entry must not be null, since its path and caption are read first. It is kept so that a
// later move or rename is written back to it.
CFaxVault::CFaxVault(IFaxFolder* parent, ENUM_TYPE type, IFaxShell* shell, IFaxVaultConfig* entry)
    : CFaxVault(parent, type, shell, entry->getPath(), entry->getCaption()) {
    m_entry = entry;
}

CFaxVault::CFaxVault(IFaxFolder* parent, ENUM_TYPE type, IFaxShell* shell, const std::string& path,
                     const std::string& caption)
    : CLocalFileFolder(parent, type, openStoreFile(path), shell, path, caption) {
    // A file that could not be opened gives a leaf without children. mergeFile relies on this and
    // takes a child count of 0 as failure to open.
    if (!getStorage()) {
        setAsLeaf();
        return;
    }
    buildFolders();
}

// Deletes the folders that never became children, which no one else owns. Deleting a shown one
// here would free it twice.
CFaxVault::~CFaxVault() {
    // The shown folders go with the folder base, without events about a folder that is going.
    for (Slot& slot : m_slots)
        if (!slot.shown)
            delete slot.folder;
}

// The personal store does not offer removal, and doHandleFolder tests this same mask before it
// removes anything.
unsigned CFaxVault::doGetAction() {
    unsigned actions = ACTION_MOVE | ACTION_RENAME | ACTION_STORE_FILE;
    if (getType() != TYPE_PERSONAL_STORE)
        actions |= ACTION_REMOVE;
    return actions;
}

// Builds the folders when there are none, so expanding a vault that already has its children does
// not add them twice.
int CFaxVault::onExpanding(int) {
    if (getStorage() && getChildCount() == 0)
        buildFolders();
    return 1;
}

// Fills the slots from the open file. It overwrites the folder pointers, so the slots must be
// empty when it is called: the constructor starts with none, and the other paths drop the folders
// first.
void CFaxVault::buildFolders() {
    CStorageAccess* file = getStorage();
    if (!file)
        return;
    IFaxOptionConfig* options = getOptionConfig();
    // A new store's folders are committed together, not one by one.
    bool created = false;
    for (int i = 0; i < SLOT_COUNT; ++i) {
        const auto slot = static_cast<SLOT>(i);
        const std::string name = FOLDER_NAMES[slot];
        auto storage = file->openFolder(name);
        // A storage missing from an older or new file is created here. If that fails too, the slot
        // still gets a folder, but one without a storage, which mergeFolder has to allow for.
        if (!storage) {
            storage = file->createFolder(name, CStorageAccess::Commit::Later);
            created = created || storage;
        }
        m_slots[slot].folder = makeFolder(slot, this, std::move(storage), getFaxShell(), name,
                                          fax::platform::loadString(kCaptions[slot]));
        // The archive is the one slot that can be hidden. Without an option configuration it stays
        // hidden, but its folder exists and showArchive can bring it out later.
        m_slots[slot].shown = slot != SLOT_ARCHIVE || (options && options->getShowArchiveFolder());
    }
    // A failed commit leaves the last error; the next commit of the store writes them.
    if (created)
        static_cast<void>(file->commit());
    for (SLOT slot : kChildOrder)
        if (m_slots[slot].shown)
            addChild(m_slots[slot].folder);
}

// The order matters: the base frees the shown folders, then the hidden ones are deleted by their
// flag, and resetting each slot leaves no pointer to a freed folder for the destructor or the next
// build.
void CFaxVault::dropFolders() {
    dropChildren();
    for (Slot& slot : m_slots) {
        if (!slot.shown)
            delete slot.folder;
        slot = Slot{};
    }
}

// The folders go first, because their storages were opened from the file that is closed next.
void CFaxVault::closeFile() {
    dropFolders();
    closeStorage();
}

// Marks the vault as not expanded and expands it again, which leads through onExpanding to
// buildFolders once the old children are gone. Both events come after that, so a listener already
// finds the new folders.
void CFaxVault::rebuild() {
    setState(STATE_NOT_EXPANDED);
    // Through the store's own entry, which takes the store lock (the callers hold it already).
    CLocalFileFolder::handleFolder(ACTION_EXPAND, EXPAND_BY_GETTER, "", nullptr);
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_REBUILDING, this);
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_REBUILT, this);
}

// Makes a hidden archive a child and stores the choice, so later builds show it as well. A second
// call just returns the folder; with no folders built the result is null.
CLocalFileFolder* CFaxVault::showArchive() {
    Slot& archive = m_slots[SLOT_ARCHIVE];
    if (archive.folder && !archive.shown) {
        archive.shown = true;
        if (IFaxOptionConfig* options = getOptionConfig())
            options->setShowArchiveFolder(true);
        addChild(archive.folder);
    }
    return archive.folder;
}

// Gives 1 for success and 0 for failure. Actions that are not the vault's own go to the base
// class.
int CFaxVault::doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) {
    switch (action) {
        case ACTION_REMOVE:
            if (!(getAction() & ACTION_REMOVE)) {
                fail(fax::strid::UNSUPPORTED_FOLDER_ACTION);
                return 0;
            }
            if (auto* root = dynamic_cast<CStorageFactory*>(getParent())) {
                // Nothing of this object may be used after the call, so the result is a constant
                // returned at once.
                root->removeStore(this);  // deletes this folder
                return 1;
            }
            fail(fax::strid::UNSUPPORTED_FOLDER_ACTION);
            return 0;
        case ACTION_MOVE:
            if (text.empty()) {
                fail(fax::strid::BAD_FOLDER_ARGUMENT);
                return 0;
            }
            return moveFile(text);
        case ACTION_RENAME:
            // Trimming serves the test alone: a text of blanks is refused, but an accepted caption
            // is stored with its blanks. A rename changes the caption in the entry and the folder,
            // not the file's path.
            if (fax::text::trim(text).empty()) {
                fail(fax::strid::BAD_FOLDER_ARGUMENT);
                return 0;
            }
            if (m_entry)
                m_entry->setCaption(text);
            setCaption(text);
            raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHANGED, this);
            return 1;
        case ACTION_STORE_FILE:
            if (!getStorage()) {
                fail(fax::strid::UNSUPPORTED_FOLDER_ACTION);
                return 0;
            }
            // Subcode 0 compacts the file, 1 saves a copy to the path in text, and 2 merges the
            // file at that path into this store.
            switch (subCode) {
                case 0:
                    return compactFile();
                case 1:
                    return getStorage()->saveAs(text) ? 1 : 0;
                case 2:
                    return mergeFile(text);
                default:
                    fail(fax::strid::BAD_FOLDER_ARGUMENT);
                    return 0;
            }
        default:
            return CLocalFileFolder::doHandleFolder(action, subCode, text, data);
    }
}

// Renames the store file while its folders are dropped. The wait cursor lives until the return and
// so covers the rebuilding too; without a shell there is none.
int CFaxVault::moveFile(const std::string& path) {
    std::unique_ptr<CWaitCursor> wait(getFaxShell() ? getFaxShell()->beginWait() : nullptr);
    if (!getStorage()) {
        fail(fax::strid::UNSUPPORTED_FOLDER_ACTION);
        return 0;
    }
    dropFolders();
    const bool moved = getStorage()->renameFile(getPath(), path);
    readCounts();
    if (moved) {
        // The entry and the folder take the new path only after a successful rename. After a
        // failed one both still name the old file, from which the folders are built again.
        if (m_entry)
            m_entry->setPath(path);
        setPath(path);
    }
    rebuild();
    return moved ? 1 : 0;
}

// Needs an open storage, which doHandleFolder has checked before calling.
int CFaxVault::compactFile() {
    std::unique_ptr<CWaitCursor> wait(getFaxShell() ? getFaxShell()->beginWait() : nullptr);
    dropFolders();
    const bool compacted = getStorage()->compact(getPath());
    readCounts();
    // The folders come back whatever the compaction gave; its error stays the last one.
    KeepError keep;
    rebuild();
    return compacted ? 1 : 0;
}

// Saves this store to a temporary file, merges the other store into that copy and then puts the
// copy in place of the store file. A failure before the replacement therefore leaves this store's
// records as they were, even when some folders had been merged.
int CFaxVault::mergeFile(const std::string& path) {
    dropFolders();
    int result = 0;
    const std::string temp = CStorageAccess::newTempFile();
    if (temp.empty()) {
        fail(fax::strid::MERGE_STORE_FAILED);
    } else if (getStorage()->saveAs(temp)) {
        const std::string caption = fax::platform::loadString(fax::strid::STORE_ARCHIVE_CAPTION);
        // The two working stores raise no events: they are gone before the client could
        // look at them.
        auto copy =
            std::make_unique<CFaxVault>(getParent(), TYPE_ARCHIVE_STORE, nullptr, temp, caption);
        std::unique_ptr<CFaxVault> other;
        std::error_code ec;
        if (copy->getChildCount() == 0) {
            fail(fax::strid::MERGE_STORE_FAILED);
        } else if (!std::filesystem::is_regular_file(path, ec)) {
            // This has to be tested before the file is opened as a vault, because openStoreFile
            // would create an empty store at a path where there is none.
            fail(fax::strid::MERGE_STORE_FAILED, path);
        } else {
            // Opening the other file as a vault gives it the same slots as the copy. Folders it
            // lacks are created in it.
            other = std::make_unique<CFaxVault>(getParent(), TYPE_ARCHIVE_STORE, nullptr, path,
                                                caption);
            // The other file's own reason (held by another client, not a store file) goes
            // with the merge's.
            if (other->getChildCount() == 0)
                fail(fax::strid::MERGE_STORE_FAILED, FaxErrorHelper::getErrorMessage());
        }
        if (other && other->getChildCount() > 0) {
            // Slot by slot, so that a hidden archive is merged too.
            result = 1;
            for (int i = 0; i < SLOT_COUNT && result; ++i)
                if (i != SLOT_TRASH)
                    result = mergeFolder(copy->m_slots[i].folder, other->m_slots[i].folder);
        }
        // Both working stores let go of their files before the temporary one replaces the store
        // file.
        other.reset();
        copy.reset();
        // A failed replacement counts as a failed merge, so the temporary file is removed below.
        if (result && !getStorage()->replaceFile(getPath(), temp, true))
            result = 0;
        // The merged file brings its own totals.
        readCounts();
        if (!result)
            std::remove(temp.c_str());
    } else {
        std::remove(temp.c_str());
    }
    // Keeps the reason for a failed merge while the folders are built again. buildFolders is
    // called directly, so this path raises no rebuilding events of its own.
    KeepError keep;
    buildFolders();
    return result;
}

// Copies the records and subfolders of source into target, calling itself for subfolders that
// match, and keeps target's counts in step. A result of 0 makes mergeFile discard the whole copy.
int CFaxVault::mergeFolder(CLocalFileFolder* target, CLocalFileFolder* source) {
    // A source folder without a storage has nothing to give and counts as merged. A missing
    // source, or a target that cannot take the records, is a failure.
    if (!target || !source || !target->getStorage() || !source->getStorage())
        return source && !source->getStorage() ? 1 : 0;
    CStorageAccess* to = target->getStorage();
    CStorageAccess* from = source->getStorage();
    std::vector<std::string> names;
    std::vector<std::string> present;
    if (!from->listRecordNames(&names) || !to->listRecordNames(&present))
        return 0;
    // The names target held before copying tell added records from replaced ones.
    const std::set<std::string> before(present.begin(), present.end());
    for (const std::string& name : names) {
        if (!isRecordName(name))
            continue;
        std::uint32_t oldMask = 0;
        std::uint32_t mask = 0;
        if (!from->readRecordMask(name, &mask) || !from->copyRecordTo(name, to, &oldMask))
            return 0;
        // A replaced record does not raise the file count: if target holds A and source holds A
        // and B, the count grows by 1.
        if (!before.count(name))
            target->addFileCount(1);
        // For a replaced record the unread count changes by the difference between its old and new
        // mask; a new record starts from 0.
        target->addUnreadCount(unreadChange(mask, before.count(name) ? oldMask : 0));
    }

    // Both sides are expanded first, so that their subfolders exist as children to be compared.
    target->handleFolder(ACTION_EXPAND, EXPAND_BY_GETTER, "", nullptr);
    source->handleFolder(ACTION_EXPAND, EXPAND_BY_GETTER, "", nullptr);
    const int count = source->getChildCount();
    for (int i = 0; i < count; ++i) {
        auto* child = dynamic_cast<CLocalFileFolder*>(source->getChild(static_cast<unsigned>(i)));
        if (!child || child->getType() == TYPE_LOCAL_TRASH)
            continue;
        CLocalFileFolder* match = nullptr;
        // Subfolders are paired by caption, in exact case, and not by storage name; the first
        // match is taken.
        for (int j = 0; j < target->getChildCount() && !match; ++j) {
            IFaxFolder* candidate = target->getChild(static_cast<unsigned>(j));
            if (candidate && candidate->getCaption() == child->getCaption())
                match = dynamic_cast<CLocalFileFolder*>(candidate);
        }
        if (match) {
            if (!mergeFolder(match, child))
                return 0;
            continue;
        }
        // A subfolder the target lacks arrives whole, under its own name.
        if (!child->getStorage())
            continue;
        auto storage = to->createFolder(child->getPath());
        if (!storage || !child->getStorage()->copyTo(storage.get()))
            return 0;
        // Wraps the copied storage in a folder object, so target knows the new child. The storage
        // passes to it.
        IFaxFolder* made =
            target->createChildFolder(std::move(storage), child->getPath(), child->getCaption());
        if (!made)
            return 0;
        // The records of a subfolder copied whole did not pass through the loop above, so its
        // totals are added here at once. For a matched subfolder the recursive call has done the
        // counting.
        target->addFileCount(child->getFileCount());
        target->addUnreadCount(child->getUnreadCount());
    }
    return 1;
}

// The vault itself holds folders and no faxes, so adding a file is refused with an error, and the
// functions below that would make or import one give null or 0.
int CFaxVault::addFile(IFaxFile*, const std::string&) {
    fail(fax::strid::UNSUPPORTED_FILE_ACTION);
    return 0;
}

IFaxFile* CFaxVault::newDeletedFolderFile(const std::string&, const std::string&) {
    return nullptr;
}

IFaxFile* CFaxVault::newFile(CStorageFileProperty*) {
    return nullptr;
}

int CFaxVault::canImport() {
    return 0;
}

// The set of folders is fixed by the slots. The storage passed in is released on return.
IFaxFolder* CFaxVault::createChildFolder(std::unique_ptr<CStorageAccess>, const std::string&,
                                         const std::string&) {
    fail(fax::strid::UNSUPPORTED_FOLDER_ACTION);
    return nullptr;
}
