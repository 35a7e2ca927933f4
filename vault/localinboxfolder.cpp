/*
 * Keeps received faxes in a store file and turns the stored entries back into records. Writes go
 * through a CStorageFileProperty whose mask names the parts it carries: addFile creates the entry,
 * while rewrite and appendServerNote later change its header. Both ways of listing meet in
 * listWithCapacity, which fills the list through the base class and may then run
 * applyCapacityRule. That step can let go of the store lock and replace the records just listed,
 * so take pointers from the list after it has returned.
 */
#include "vault/localinboxfolder.h"

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/ownedrecords.h"
#include "ifaxoptionconfig.h"
#include "ifaxshell.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "vault/localstoreroot.h"
#include "vault/storagefileproperty.h"

namespace {

// The person's own store file (the root's first child).
constexpr int kPersonalStoreType = 2;
// Used when no option config is available and the caller gave no capacity.
constexpr int kDefaultCapacity = 500;
constexpr int kQuestionSeconds = 10;
// The unread bit is left out on purpose: addFile sets it for each new fax, rewrite takes it from
// the record's status.
constexpr std::uint32_t kInboxMask =
    CStorageFileProperty::MASK_RECORD | CStorageFileProperty::MASK_SERVER_TEXT |
    CStorageFileProperty::MASK_LINE | CStorageFileProperty::MASK_RECV_EXTRA |
    CStorageFileProperty::MASK_RECV_NOTE;

}  // namespace

CLocalInboxFolder::CLocalInboxFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage,
                                     IFaxShell* shell, const std::string& path,
                                     const std::string& caption)
    : CLocalFileFolder(parent, TYPE_LOCAL_INBOX, std::move(storage), shell, path, caption) {}

unsigned CLocalInboxFolder::doGetAction() {
    return topOrSubfolderActions(SUBFOLDER_ACTIONS);
}

IFaxFolder* CLocalInboxFolder::createChildFolder(std::unique_ptr<CStorageAccess> storage,
                                                 const std::string& path,
                                                 const std::string& caption) {
    // The child is of this same class, so faxes in subfolders are parsed, stored and marked like
    // those in the inbox itself.
    return addChildFolder<CLocalInboxFolder>(std::move(storage), path, caption);
}

IFaxFile* CLocalInboxFolder::newFile(CStorageFileProperty* property) {
    return FaxFileHelper::parseLocalJobLine(this, getConnectConfigs(), property);
}

int CLocalInboxFolder::addFile(IFaxFile* record, const std::string& path) {
    IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(record);
    if (!data) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT, "");
        return 0;
    }
    CStorageFileProperty property;
    describeRecord(record, path, data->getRawLine(), &property);
    property.setRecvExtra(data->getMemo());
    // A new entry starts unread whatever the status of the record passed in.
    property.setMask(kInboxMask | CStorageFileProperty::MASK_UNREAD);
    return storeFile(&property);
}

int CLocalInboxFolder::rewrite(IFaxFile* record) {
    IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(record);
    if (!data) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT, "");
        return 0;
    }
    CStorageFileProperty property;
    // The path stays empty because the stored header is rewritten here, not the fax document.
    describeRecord(record, "", data->getRawLine(), &property);
    property.setRecvNote(data->getForwardText());
    property.setRecvExtra(data->getMemo());
    // Bit 0 of the status means unread: status 5 sets MASK_UNREAD, status 4 leaves it out.
    property.setMask(kInboxMask |
                     ((record->getStatus() & 1) ? CStorageFileProperty::MASK_UNREAD : 0));
    return updateFile(&property);
}

// Adds the server's note to the stored one, where rewrite would replace it. Returns 0 without
// setting an exception when the record is not a server record, has no receive data or the folder
// has no storage.
int CLocalInboxFolder::appendServerNote(IFaxFile* record) {
    IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(record);
    if (!record->isServerRecord() || !data || !getStorage())
        return 0;
    CStorageFileProperty property;
    // readRecordHeader finds the entry by this name, so it has to be set first.
    property.setName(record->getLocalFileName());
    if (!getStorage()->readRecordHeader(&property))
        return 0;
    const std::string serverNote = data->getForwardText();
    const std::string stored = property.getRecvNote();
    // With "a" stored and "b" from the server the note becomes "a;b"; an empty stored note takes
    // the server's text without a leading semicolon.
    property.setRecvNote(stored.empty() ? serverNote : stored + ";" + serverNote);
    // The bits just read are kept, so adding a note does not change, for example, whether the fax
    // is unread.
    property.setMask(property.getMask() | CStorageFileProperty::MASK_RECORD |
                     CStorageFileProperty::MASK_RECV_NOTE);
    return updateFile(&property);
}

int CLocalInboxFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                     const std::string& text, void* data) {
    switch (action) {
        case FILE_FORWARD_USERS: {
            bool handled = false;
            // The notes are rewritten whenever the server access took the action, even if its
            // result is 0; that result is what the caller gets.
            const int result = callServerAccess(files, action, subCode, text, data, &handled);
            // The forward is done on the server; a record whose note could not be written
            // keeps its old one.
            if (handled && files)
                for (IFaxFile* record : *files)
                    if (record)
                        static_cast<void>(rewrite(record));
            return result;
        }
        case FILE_RESEND_EDITED:
        // No handled flag is asked for here, so there is no fallback to the base class: the server
        // access's result is final.
        case FILE_MAIL:
            return callServerAccess(files, action, subCode, text, data);
        default:
            return CLocalFileFolder::doHandleFiles(files, action, subCode, text, data);
    }
}

int CLocalInboxFolder::doHandleFile(IFaxFile* record, unsigned action, int subCode,
                                    const std::string& text, void* data) {
    switch (action) {
        case FILE_MARK_READ:
            return setFileRead(record, 1);
        case FILE_MARK_UNREAD:
            return setFileRead(record, 0);
        case FILE_SET_MEMO: {
            // The new memo travels in data, which must point to a std::string; text is not used
            // for it. Passing any other type would break the cast below.
            IFaxRecvFileData* recv = FaxFileHelper::getRecvFileProperty(record);
            if (!data || !recv) {
                FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                             fax::strid::BAD_FILE_ARGUMENT, "");
                return 0;
            }
            // The object is changed first because rewrite takes the memo from it.
            recv->setMemo(*static_cast<const std::string*>(data));
            return rewrite(record);
        }
        case FILE_UPDATE_LOCAL:
            return appendServerNote(record);
        default:
            return CLocalFileFolder::doHandleFile(record, action, subCode, text, data);
    }
}

int CLocalInboxFolder::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                      void* data) {
    // A sub-code of 0 or -1 names no capacity, so such a listing takes the base class's route.
    if (action == ACTION_LIST_FILES && subCode > 0 && data)
        return listWithCapacity(static_cast<std::vector<IFaxFile*>*>(data), text, subCode);
    return CLocalFileFolder::doHandleFolder(action, subCode, text, data);
}

int CLocalInboxFolder::doListFiles(std::vector<IFaxFile*>* files, const std::string& text) {
    return listWithCapacity(files, text, 0);
}

int CLocalInboxFolder::listWithCapacity(std::vector<IFaxFile*>* files, const std::string& text,
                                        int capacity) {
    // The caller's list may already hold records. Those before this index are not counted, moved
    // or freed by the capacity rule.
    const std::size_t first = files->size();
    if (!CLocalFileFolder::doListFiles(files, text))
        return 0;
    IFaxFolder* parent = getParent();
    // Subfolders have an inbox folder as their parent and leave here, so listing a backup folder
    // does not raise the question again.
    if (!parent || parent->getType() != kPersonalStoreType)
        return 1;
    return applyCapacityRule(files, first, capacity);
}

int CLocalInboxFolder::applyCapacityRule(std::vector<IFaxFile*>* files, std::size_t first,
                                         int capacity) {
    if (capacity <= 0) {
        IFaxOptionConfig* options = getOptionConfig();
        capacity = options ? options->getMoveToSubFolderFileCount() : kDefaultCapacity;
    }
    // With 3 records in the list beforehand and 503 now, 500 count. A capacity of 500 is reached
    // at exactly 500; 499 faxes return without a question.
    const std::size_t listed = files->size() - first;
    IFaxShell* shell = getFaxShell();
    if (!shell || static_cast<long long>(listed) < capacity)
        return 1;

    const std::string backup = localTime("Backup_%Y%m%d");
    const std::string question = fax::platform::formatString(fax::strid::INBOX_OVER_CAPACITY,
                                                             {std::to_string(capacity), backup});
    // The inner block ends the release before the answer is used, so the lock is held again for
    // the move. Other threads may have changed the store in between.
    int answer = 0;
    {
        // Nobody waits on the store while the question is open.
        CStoreLock::Released away(storeLock());
        answer = shell->showMessage(question.c_str(), kQuestionSeconds, MB_YESNO, -1);
    }
    if (answer != IDYES)
        return 1;

    // The listed records pass from the caller's list to this owner, and the list is cut back to
    // its old length so that no pointer stands in both.
    fax::OwnedRecords mine;
    mine.items.assign(files->begin() + static_cast<std::ptrdiff_t>(first), files->end());
    files->resize(first);
    IFaxFolder* backupFolder = nullptr;
    // ACTION_ADD returns the new folder through the pointer whose address it is given. The move
    // calls the base class directly, and if no folder comes back it is skipped.
    if (handleFolder(ACTION_ADD, -1, backup, &backupFolder) && backupFolder)
        CLocalFileFolder::doHandleFiles(&mine.items, FILE_MOVE, -1, "", backupFolder);
    // Whether or not the move took place, the old record objects are dropped and the list is
    // filled afresh from the store. The base class's listing is called because the override would
    // apply the capacity rule again.
    mine.clear();
    return CLocalFileFolder::doListFiles(files, "");
}
