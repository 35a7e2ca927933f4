/*
 * Lists, restores and empties the deleted entries of one store file. Listing joins the wrapped
 * records found by the base class with one made-up entry for each folder storage that carries a
 * readable trash value, so records and folders pass through the same file actions. Restoring reads
 * the former place from the entry: a trailing backslash means a folder, which is moved as a whole
 * storage, and anything else means a record, which is unwrapped into its old folder. In both cases
 * the content reaches the parent before counts change here.
 */
#include "vault/localtrashfolder.h"

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/ownedrecords.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"
#include "vault/storageaccess.h"
#include "vault/storagefileproperty.h"

namespace {

// Header bits for the property made up for a deleted folder. A folder is a storage and has no
// record header of its own, so no stream supplies them.
constexpr std::uint32_t kDeletedFolderMask = CStorageFileProperty::MASK_RECORD |
                                             CStorageFileProperty::MASK_LINE |
                                             CStorageFileProperty::MASK_RECV_EXTRA;

void parentMissing() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::CANNOT_RESTORE_DELETED,
                                 fax::platform::loadString(fax::strid::DELETED_PARENT_MISSING));
}

}  // namespace

CLocalTrashFolder::CLocalTrashFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage,
                                     IFaxShell* shell, const std::string& path,
                                     const std::string& caption)
    : CLocalFileFolder(parent, TYPE_LOCAL_TRASH, std::move(storage), shell, path, caption) {
    // The storages inside are shown by doListFiles as entries of the list, not as child folders.
    setAsLeaf();
}

int CLocalTrashFolder::addFile(IFaxFile*, const std::string&) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION,
                                 "");
    return 0;
}

IFaxFile* CLocalTrashFolder::newFile(CStorageFileProperty* property) {
    return FaxFileHelper::parseLocalJobLine(this, getConnectConfigs(), property);
}

// Feeds the parser a property built in memory, so a deleted folder becomes an entry the same way a
// stored record does. The storage's name serves as the record name, which restore later hands to
// openFolder.
IFaxFile* CLocalTrashFolder::newDeletedFolderFile(const std::string& name,
                                                  const std::string& trashText) {
    CStorageFileProperty property;
    property.setMask(kDeletedFolderMask);
    property.setLine(trashText);
    property.setName(name);
    return FaxFileHelper::parseLocalJobLine(this, getConnectConfigs(), &property);
}

int CLocalTrashFolder::doListFiles(std::vector<IFaxFile*>* files, const std::string& text) {
    if (!CLocalFileFolder::doListFiles(files, text))
        return 0;
    CStorageAccess* storage = getStorage();
    std::vector<std::string> names;
    // Without a storage or a folder list the call still succeeds, with the records alone.
    if (!storage || !storage->listFolderNames(&names))
        return 1;
    for (const std::string& name : names) {
        std::string value;
        bool read = false;
        // A folder that does not open or has no trash value gets no entry, because its former
        // place would be unknown.
        if (auto folder = storage->openFolder(name))
            read = folder->readValue(TRASH_VALUE, &value);
        if (read)
            if (IFaxFile* entry = newDeletedFolderFile(name, value))
                files->push_back(entry);
    }
    return 1;
}

int CLocalTrashFolder::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                      void* data) {
    if (action == ACTION_EMPTY_TRASH)
        return empty();
    return CLocalFileFolder::doHandleFolder(action, subCode, text, data);
}

int CLocalTrashFolder::empty() {
    fax::OwnedRecords entries;
    // Goes through the listing of this class, so deleted folders are removed along with the
    // wrapped records.
    if (!doListFiles(&entries.items, ""))
        return 0;
    if (entries.items.empty())
        return 1;
    return CLocalFileFolder::doHandleFiles(&entries.items, FILE_DELETE_PERMANENT, -1, "", nullptr);
}

int CLocalTrashFolder::doHandleFile(IFaxFile* record, unsigned action, int subCode,
                                    const std::string& text, void* data) {
    if (action == FILE_RESTORE)
        return restore(record);
    return CLocalFileFolder::doHandleFile(record, action, subCode, text, data);
}

// Tells the two kinds of entry apart by the last character of the former place: "Inbox\Old\" is a
// folder and goes on as "Inbox\Old", while "Inbox\rec1" is a record.
int CLocalTrashFolder::restore(IFaxFile* entry) {
    IFaxNormalFileData* data = FaxFileHelper::getNormalFileProperty(entry);
    if (!data || !getStorage()) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT, "");
        return 0;
    }
    const std::string place = data->getFileName();
    const std::string element = entry->getLocalFileName();
    if (!place.empty() && place.back() == '\\')
        return restoreFolder(element, place.substr(0, place.size() - 1));
    return restoreRecord(element, place);
}

int CLocalTrashFolder::restoreFolder(const std::string& element, const std::string& place) {
    // For "Inbox\Old" the parent path is "Inbox\", with its backslash kept, and the name is "Old".
    // A place without a backslash gives an empty parent path and is itself the name.
    const std::size_t cut = place.find_last_of('\\');
    const std::string parentPath =
        cut == std::string::npos ? std::string() : place.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? place : place.substr(cut + 1);
    auto* parent = dynamic_cast<CLocalFileFolder*>(findFolderByCaptionPath(this, parentPath));
    if (!parent || !parent->getStorage()) {
        parentMissing();
        return 0;
    }
    // Opened before the move because moveFolder needs the child object: it closes it, then opens
    // it again at the new place.
    auto moved = getStorage()->openFolder(element);
    if (!moved)
        return 0;
    // Runs while the parent's storage still lacks the folder, which is added to the tree by
    // createChildFolder at the end.
    parent->handleFolder(ACTION_EXPAND, EXPAND_BY_GETTER, "", nullptr);
    std::vector<std::string> taken;
    // Case is ignored, so an existing "old" blocks restoring "Old". If the names cannot be listed,
    // the move itself decides.
    if (parent->getStorage()->listFolderNames(&taken))
        for (const std::string& n : taken)
            if (fax::text::equalsNoCase(n, name)) {
                FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                             fax::strid::SUBFOLDER_EXISTS, "");
                return 0;
            }
    if (!getStorage()->moveFolder(moved.get(), parent->getStorage(), element, name))
        return 0;
    // From here the folder's records lie in the parent: they are counted there, and the entry
    // leaves the trash's count, whether or not the folder object can be made.
    std::uint32_t bits = 0;
    // The low 16 bits hold the file count and the high 16 the unread count: 0x00020005 means 5
    // files, 2 of them unread. Unreadable bits count as none.
    if (!moved->getStateBits(&bits, 0xFFFFFFFF))
        bits = 0;
    // Out of the trash the folder must not carry its former place any longer. The handle is then
    // released, so the folder is not held twice when it is opened below.
    moved->destroyElement(TRASH_VALUE);
    moved.reset();
    parent->addFileCount(static_cast<int>(bits & 0xFFFF));
    parent->addUnreadCount(static_cast<int>(bits >> 16));
    addFileCount(-1);
    auto storage = parent->getStorage()->openFolder(name);
    if (!storage)
        return 0;
    return parent->createChildFolder(std::move(storage), name, name) ? 1 : 0;
}

// The record returns under the name of its stream here, so only the folder part of the place is
// used.
int CLocalTrashFolder::restoreRecord(const std::string& element, const std::string& place) {
    const std::size_t cut = place.find_last_of('\\');
    const std::string parentPath =
        cut == std::string::npos ? std::string() : place.substr(0, cut + 1);
    auto* parent = dynamic_cast<CLocalFileFolder*>(findFolderByCaptionPath(this, parentPath));
    // Records lie in the folders of a store file, never in the file's own storage.
    if (!parent || !parent->getStorage() || parent == this ||
        parent->getType() == parent->getStoreFolder()->getType()) {
        parentMissing();
        return 0;
    }
    std::uint32_t mask = 0;
    std::uint32_t oldMask = 0;
    if (!parent->getStorage()->unwrapRecordFrom(getStorage(), element, &mask, &oldMask))
        return 0;
    // Counted where it is back first: should the entry not go from here, it is in both places
    // and both counts say so.
    parent->addFileCount(oldMask ? 0 : 1);
    parent->addUnreadCount(unreadChange(mask, oldMask));
    std::uint32_t wrapped = 0;
    // The mask is read before the stream is destroyed, since it decides below whether the unread
    // count drops too.
    if (!getStorage()->readRecordMask(element, &wrapped) || !getStorage()->destroyElement(element))
        return 0;
    addFileCount(-1);
    if (wrapped & CStorageFileProperty::MASK_UNREAD)
        addUnreadCount(-1);
    return 1;
}
