/*
 * Runs the folders and records of a store file, where a folder works on one storage and keeps its
 * file and unread counts both in memory and in that storage's state bits. Folder and file actions
 * come in under the store lock and go through the base class to the doHandle methods, which change
 * the storage first and the counters after it. Changes to a folder itself are made by its parent,
 * whose storage holds the element. Counter changes climb from a folder to its store file, so a
 * folder's counts cover its subfolders as well.
 */
#include "vault/localfilefolder.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/folderevents.h"
#include "ifaxfile.h"
#include "ifaxshell.h"
#include "iserverfolderaccess.h"
#include "platform/compoundfile/compoundfile.h"
#include "platform/text.h"
#include "resources/stringids.h"
#include "vault/localstoreroot.h"
#include "vault/storageaccess.h"
#include "vault/storagefileproperty.h"

namespace {

constexpr std::uint32_t kUnread = CStorageFileProperty::MASK_UNREAD;
// The state value packs both counts: files in the low 16 bits, unread in the high 16. 0x00030007
// is 7 files, 3 of them unread.
constexpr std::uint32_t kLowHalf = 0x0000FFFF;
constexpr std::uint32_t kHighHalf = 0xFFFF0000;
// Document file names longer than this many characters are stored under a short name.
constexpr std::size_t kLongNameChars = 20;
// Characters kept from the end of a shortened name, the extension not counted.
constexpr std::size_t kShortNameChars = 12;
// A compound file allows an element name at most 31 UTF-16 units.
constexpr std::size_t kMaxNameUnits = 31;

using fax::fail;

// The walks by caption stop at a folder of these types; its own caption is not part of a caption
// path.
bool isStoreFileType(IFaxFolder::ENUM_TYPE type) {
    return type == 1 || type == 2 || type == 3;
}

// Byte offsets of the UTF-8 characters of a text.
std::vector<std::size_t> charStarts(const std::string& text) {
    // Continuation bytes have the form 10xxxxxx and are skipped, so the bytes 61 C3 A9 (two
    // characters) give the offsets 0 and 1. A cut at one of these offsets cannot split a
    // character.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    return starts;
}

// Length of a UTF-8 text in UTF-16 units, the measure of element names.
std::size_t utf16Units(const std::string& text) {
    std::size_t units = 0;
    // A lead byte counts for its whole character; from 0xF0 up it begins a four-byte character,
    // which takes a surrogate pair in UTF-16 and so two units.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    return units;
}

void eraseAll(std::string& text, const std::string& part) {
    // An empty part is found at any offset and erasing it changes nothing, so the loop would not
    // end.
    if (part.empty())
        return;
    // The search goes on at the same offset, because erasing pulls the following text there.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// Compares without regard to case, as a compound file does with its element names. A missing
// storage or a failed listing answers false.
bool hasFolderNamed(CStorageAccess* storage, const std::string& name) {
    std::vector<std::string> names;
    if (!storage || !storage->listFolderNames(&names))
        return false;
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return fax::text::equalsNoCase(n, name); });
}

}  // namespace

CLocalFileFolder::CLocalFileFolder(IFaxFolder* parent, ENUM_TYPE type,
                                   std::unique_ptr<CStorageAccess> storage, IFaxShell* shell,
                                   const std::string& path, const std::string& caption)
    : CFaxFileFolder(shell, parent, type, path, caption), m_storage(std::move(storage)) {
    readCounts();
}

// Without a storage, or when the state bits cannot be read, the counts stay as they were.
void CLocalFileFolder::readCounts() {
    std::uint32_t bits = 0;
    if (m_storage && m_storage->getStateBits(&bits, 0xFFFFFFFF)) {
        m_unreadCount = static_cast<int>(bits >> 16);
        m_fileCount = static_cast<int>(bits & kLowHalf);
    }
}

CLocalFileFolder::~CLocalFileFolder() = default;

int CLocalFileFolder::getFileCount() {
    return m_fileCount;
}

int CLocalFileFolder::getUnreadCount() {
    return m_unreadCount;
}

int CLocalFileFolder::isCatgory(ENUM_CATGORY category) {
    return category == CATGORY_LOCAL ? 1 : CFaxFileFolder::isCatgory(category);
}

CStoreLock* CLocalFileFolder::storeLock() {
    // Folders outside a store root (a store file opened on its own) share one lock.
    static CStoreLock unrooted;
    CLocalStoreRoot* root = getStoreRoot();
    return root ? &root->getStoreLock() : &unrooted;
}

int CLocalFileFolder::handleFolder(unsigned action, int subCode, const std::string& text,
                                   void* data) {
    // The lock is the root's: it outlives this folder, which some actions delete.
    std::lock_guard<CStoreLock> hold(*storeLock());
    return CFaxFileFolder::handleFolder(action, subCode, text, data);
}

int CLocalFileFolder::handleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                                  unsigned action, int subCode, const std::string& text,
                                  void* data) {
    std::lock_guard<CStoreLock> hold(*storeLock());
    return CFaxFileFolder::handleFiles(std::move(names), files, action, subCode, text, data);
}

int CLocalFileFolder::handleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                  const std::string& text, void* data) {
    std::lock_guard<CStoreLock> hold(*storeLock());
    return CFaxFileFolder::handleFiles(files, action, subCode, text, data);
}

// ---- tree helpers ----

IFaxFolder* CLocalFileFolder::getRootFolder() {
    IFaxFolder* folder = this;
    while (IFaxFolder* parent = folder->getParent())
        folder = parent;
    return folder;
}

// Climbs until the parent is the topmost folder: from root, store file, inbox, subfolder it
// returns the store file. The topmost folder and the ones directly below it return themselves.
IFaxFolder* CLocalFileFolder::getStoreFolder() {
    IFaxFolder* folder = this;
    while (folder->getParent() && folder->getParent()->getParent())
        folder = folder->getParent();
    return folder;
}

// Null when the topmost folder is of another class, as for a store file opened on its own; the
// getters below then answer null too.
CLocalStoreRoot* CLocalFileFolder::getStoreRoot() {
    return dynamic_cast<CLocalStoreRoot*>(getRootFolder());
}

IServerFolderAccess* CLocalFileFolder::getServerAccess() {
    CLocalStoreRoot* root = getStoreRoot();
    return root ? root->getServerAccess() : nullptr;
}

IFaxConnectConfigVector* CLocalFileFolder::getConnectConfigs() {
    CLocalStoreRoot* root = getStoreRoot();
    return root ? root->getConnectConfigs() : nullptr;
}

IFaxOptionConfig* CLocalFileFolder::getOptionConfig() {
    CLocalStoreRoot* root = getStoreRoot();
    return root ? root->getOptionConfig() : nullptr;
}

// Looks at the direct children of the store file and takes the first of the type, so a standard
// folder that is not shown as a child is not found. Called on the store file itself it gives null.
CLocalFileFolder* CLocalFileFolder::findStoreFolder(ENUM_TYPE type) {
    IFaxFolder* store = getStoreFolder();
    if (!store || store == this)
        return nullptr;
    const int count = store->getChildCount();
    for (int i = 0; i < count; ++i) {
        IFaxFolder* child = store->getChild(static_cast<unsigned>(i));
        if (child && child->getType() == type)
            return dynamic_cast<CLocalFileFolder*>(child);
    }
    return nullptr;
}

CLocalFileFolder* CLocalFileFolder::findTrash() {
    return findStoreFolder(TYPE_LOCAL_TRASH);
}

std::string CLocalFileFolder::getCaptionPath(IFaxFolder* folder) {
    std::string path;
    for (IFaxFolder* f = folder; f && !isStoreFileType(f->getType()); f = f->getParent())
        path = f->getCaption() + "\\" + path;
    return path;
}

// Climbs from the start to its store file, then goes down one caption for each part of the path.
// Empty parts are skipped, so the closing backslash of getCaptionPath does no harm, and an empty
// path gives the store file itself. Captions must match exactly, case included; one part without a
// match makes the whole result null.
IFaxFolder* CLocalFileFolder::findFolderByCaptionPath(IFaxFolder* start, const std::string& path) {
    IFaxFolder* folder = start;
    while (folder && !isStoreFileType(folder->getType()) && folder->getParent())
        folder = folder->getParent();
    if (!folder)
        return nullptr;
    const std::string trimmed = fax::text::trim(path);
    std::size_t from = 0;
    while (from < trimmed.size()) {
        std::size_t end = trimmed.find('\\', from);
        if (end == std::string::npos)
            end = trimmed.size();
        const std::string part = trimmed.substr(from, end - from);
        from = end + 1;
        if (part.empty())
            continue;
        IFaxFolder* next = nullptr;
        const int count = folder->getChildCount();
        for (int i = 0; i < count && !next; ++i) {
            IFaxFolder* child = folder->getChild(static_cast<unsigned>(i));
            if (child && child->getCaption() == part)
                next = child;
        }
        if (!next)
            return nullptr;
        folder = next;
    }
    return folder;
}

namespace {

// Searches depth first, comparing a child before anything below it. The child's full path is cut
// behind the first ".fsd\" (5 characters), so box.fsd\Inbox is compared as Inbox; a path without
// that mark is compared whole.
IFaxFolder* findBelow(IFaxFolder* container, const std::string& path) {
    const int count = container->getChildCount();
    for (int i = 0; i < count; ++i) {
        IFaxFolder* child = container->getChild(static_cast<unsigned>(i));
        if (!child)
            continue;
        std::string full = child->getFullPath();
        const std::size_t mark = full.find(".fsd\\");
        if (mark != std::string::npos)
            full.erase(0, mark + 5);
        if (full == path)
            return child;
        if (IFaxFolder* found = findBelow(child, path))
            return found;
    }
    return nullptr;
}

}  // namespace

// A path that is not found gives the container, not null, so a caller that must know whether there
// was a match has to compare the result with the container.
IFaxFolder* CLocalFileFolder::findFolderByPath(IFaxFolder* container, const std::string& path) {
    if (!container)
        return nullptr;
    IFaxFolder* found = findBelow(container, path);
    return found ? found : container;
}

// ---- counters ----

void CLocalFileFolder::addFileCount(int delta) {
    if (delta == 0 || !m_storage)
        return;
    // A change that would take the count below zero stops here, and the folders above are not
    // touched either.
    const int count = m_fileCount + delta;
    if (count < 0)
        return;
    // The mask confines the write to the low half, so the unread count stored beside it survives.
    // The member follows only after a successful write, which keeps memory and storage equal.
    if (!m_storage->setStateBits(static_cast<std::uint32_t>(count) & kLowHalf, kLowHalf))
        return;
    m_fileCount = count;
    IFaxFolder* parent = getParent();
    // The topmost folder has no count of its own, so the climb ends directly below it. One file
    // added in Inbox\2024 adds 1 to 2024, to Inbox and to the store file.
    if (parent && parent->getParent())
        if (auto* local = dynamic_cast<CLocalFileFolder*>(parent))
            local->addFileCount(delta);
}

void CLocalFileFolder::addUnreadCount(int delta) {
    if (delta == 0 || !m_storage)
        return;
    const int count = m_unreadCount + delta;
    if (count < 0)
        return;
    // The same steps as for files, in the high half: 3 unread are written as 0x00030000 under the
    // mask 0xFFFF0000.
    if (!m_storage->setStateBits(static_cast<std::uint32_t>(count) << 16, kHighHalf))
        return;
    m_unreadCount = count;
    // Raised by each folder on the way up, since the shown unread number changes in all of them.
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHANGED, this);
    IFaxFolder* parent = getParent();
    if (parent && parent->getParent())
        if (auto* local = dynamic_cast<CLocalFileFolder*>(parent))
            local->addUnreadCount(delta);
}

// Gives 1, 0 or -1. An unread record replacing a read one gives 1 - 0 = 1, a read one replacing an
// unread one 0 - 1 = -1. A mask of 0 serves as "no record before", so a new unread record gives 1.
int CLocalFileFolder::unreadChange(std::uint32_t now, std::uint32_t before) {
    return ((now & kUnread) ? 1 : 0) - ((before & kUnread) ? 1 : 0);
}

std::string CLocalFileFolder::localTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Fills the caller's own structure; plain localtime would share one buffer between threads.
    localtime_r(&now, &tm);
    char text[64];
    // The length is 0 when the text does not fit into the 64 bytes, and the result is then empty.
    const std::size_t length = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, length);
}

// Four tabs leave three empty fields between, so the time is the fifth field of the line.
std::string CLocalFileFolder::trashLine(const std::string& first) {
    return first + "\t\t\t\t" + localTime("%Y.%m.%d %H:%M:%S");
}

// ---- folder actions ----

unsigned CLocalFileFolder::doGetAction() {
    // No rights by default: the guarded folder actions are refused until a derived class grants
    // them.
    return 0;
}

// Sets everything but the mask, which stays with the caller because each folder kind keeps
// different parts of a record.
void CLocalFileFolder::describeRecord(IFaxFile* record, const std::string& path,
                                      const std::string& line, CStorageFileProperty* property) {
    property->setName(record->getLocalFileName());
    property->setFilePath(path);
    property->setServerText(record->getServerIdentity());
    property->setLine(line);
}

// A parent of the same type marks a subfolder. Directly below the store file the parent's type
// differs, so a standard folder can be added to but not moved, renamed or removed.
unsigned CLocalFileFolder::topOrSubfolderActions(unsigned subfolderActions) {
    IFaxFolder* parent = getParent();
    return parent && parent->getType() == getType() ? subfolderActions : ACTION_ADD;
}

// Makes a folder of each sub-storage, its element name serving as both path and caption. Once the
// children are there a further call does nothing, or they would be made twice. A failed listing
// still answers 1 and leaves the folder without children; a sub-storage that cannot be opened is
// left out.
int CLocalFileFolder::onExpanding(int) {
    if (!m_storage || getState() == STATE_HAS_CHILDREN)
        return 1;
    std::vector<std::string> names;
    if (!m_storage->listFolderNames(&names))
        return 1;
    for (const std::string& name : names)
        if (auto storage = m_storage->openFolder(name))
            createChildFolder(std::move(storage), name, name);
    return 1;
}

// What data points to depends on the action: for an add it is the place that receives the new
// folder, for a move the target folder. A folder without a local parent can be added to, but not
// removed, moved or renamed here.
int CLocalFileFolder::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                     void* data) {
    auto* parent = dynamic_cast<CLocalFileFolder*>(getParent());
    switch (action) {
        case ACTION_ADD:
            if (!data) {
                fail(fax::strid::BAD_FOLDER_ARGUMENT);
                return 0;
            }
            if (!(getAction() & ACTION_ADD)) {
                fail(fax::strid::NO_RIGHT_NEW_SUBFOLDER);
                return 0;
            }
            return newSubFolder(text, data);
        case ACTION_REMOVE:
        case ACTION_DELETE:
            if (!(getAction() & action) || !parent)
                return 0;
            // The call may delete this folder, so nothing of it may be used afterwards; the result
            // is passed straight on.
            return parent->removeSubFolder(this, action);
        case ACTION_MOVE:
            if (!(getAction() & ACTION_MOVE)) {
                fail(fax::strid::UNSUPPORTED_FOLDER_ACTION);
                return 0;
            }
            if (!data) {
                fail(fax::strid::BAD_FOLDER_ARGUMENT);
                return 0;
            }
            if (!parent)
                return 0;
            // The void pointer is read back as an IFaxFolder, so the caller must have passed
            // exactly that type: a cast from void cannot adjust a pointer to a derived class.
            return parent->moveSubFolder(this, static_cast<IFaxFolder*>(data));
        case ACTION_RENAME:
            if (!(getAction() & ACTION_RENAME) || !parent)
                return 0;
            return parent->renameSubFolder(this, text);
        default:
            return CFaxFileFolder::doHandleFolder(action, subCode, text, data);
    }
}

int CLocalFileFolder::newSubFolder(const std::string& name, void* data) {
    // Expanding comes first, so that the listing covers just the older subfolders and the new one
    // is added once, at the end.
    CFaxFolder::handleFolder(ACTION_EXPAND, EXPAND_BY_GETTER, "", nullptr);
    if (!m_storage) {
        fail(fax::strid::UNSUPPORTED_FOLDER_ACTION);
        return 0;
    }
    // The open subfolders hold their storages, so a taken name is found by listing.
    if (hasFolderNamed(m_storage.get(), name)) {
        fail(fax::strid::SUBFOLDER_EXISTS);
        return 0;
    }
    auto storage = m_storage->createFolder(name);
    if (!storage)
        return 0;
    // createChildFolder may answer null, as the base version does. The caller's pointer is then
    // null as well and the result 0.
    IFaxFolder* child = createChildFolder(std::move(storage), name, name);
    *static_cast<IFaxFolder**>(data) = child;
    return child ? 1 : 0;
}

void CLocalFileFolder::dropChildren() {
    if (getState() == STATE_HAS_CHILDREN)
        while (IFaxFolder* child = getChild(0)) {
            // A deleted child object may live on until its events are done, so its storage is
            // closed now and not left to its destructor.
            if (auto* local = dynamic_cast<CLocalFileFolder*>(child))
                local->closeStorage();
            deleteChild(child, 0);
        }
    // Lets the next expansion list the storage again and make the folders anew.
    setState(STATE_NOT_EXPANDED);
}

// The children go first, and each of them does the same, so a branch is closed from its deepest
// storages up.
void CLocalFileFolder::closeStorage() {
    dropChildren();
    m_storage.reset();
}

// Has two ways: a remove turns the folder into an entry of the trash, a delete destroys its
// element with all it holds. The trash itself must have an open storage, or the remove is refused
// before anything changes.
int CLocalFileFolder::removeSubFolder(CLocalFileFolder* child, unsigned action) {
    if (!(child->getAction() & action) || !m_storage)
        return 0;
    if (action == ACTION_REMOVE) {
        CLocalFileFolder* trash = findTrash();
        if (!trash || !trash->m_storage) {
            fail(fax::strid::UNSUPPORTED_FOLDER_ACTION);
            return 0;
        }
        return folderToTrash(trash, child);
    }
    // Path and counts are read now, because the child must not be used once deleteChild has run.
    const std::string path = child->getPath();
    const int records = child->getFileCount();
    const int unread = child->getUnreadCount();
    // The child's open storages would keep the element from being destroyed.
    child->closeStorage();
    if (!m_storage->destroyElement(path)) {
        // The element was not destroyed, so the child gets a storage again and stays usable; its
        // subfolders return with the next expansion.
        child->m_storage = m_storage->openFolder(path);
        return 0;
    }
    deleteChild(child, 0);
    // The child's counts include its subfolders, so one subtraction covers the branch. With 12
    // records, 3 of them unread, this folder and those above it lose 12 and 3.
    addFileCount(-records);
    addUnreadCount(-unread);
    return 1;
}

int CLocalFileFolder::folderToTrash(CLocalFileFolder* trash, CLocalFileFolder* child) {
    if (!child->m_storage || !m_storage) {
        fail(fax::strid::UNSUPPORTED_FOLDER_ACTION);
        return 0;
    }
    std::string element;
    // Takes the first free number: with 0 and 2 in use the folder gets 1, so numbers of entries
    // that have left the trash are used again.
    for (int i = 0;; ++i) {
        element = std::string(TRASH_VALUE) + std::to_string(i);
        if (!hasFolderNamed(trash->m_storage.get(), element))
            break;
    }
    // Origin and time are written into the folder itself and so move with it. The caption path has
    // to be taken here, while the child still hangs in its old place.
    const std::string text = trashLine(getCaptionPath(child));
    if (!child->m_storage->writeValue(TRASH_VALUE, text))
        return 0;
    // The subfolders hold storages opened below the child, which must be closed before the element
    // moves.
    child->dropChildren();
    if (!m_storage->moveFolder(child->m_storage.get(), trash->m_storage.get(), child->getPath(),
                               element)) {
        // The folder stays where it is, so the note about its removal is taken out again.
        child->m_storage->destroyElement(TRASH_VALUE);
        return 0;
    }
    const int records = child->getFileCount();
    const int unread = child->getUnreadCount();
    child->closeStorage();
    if (!deleteChild(child, 0))
        return 1;
    // The trash counts a whole folder as one entry and none of its records as unread. A folder of
    // 12 records, 3 unread, takes 12 and 3 from here and adds 1 there; destroyFile later takes off
    // that same 1.
    addFileCount(-records);
    addUnreadCount(-unread);
    trash->addFileCount(1);
    return 1;
}

// Keeps the child object and hangs it under the new parent, while its element moves from one
// storage to the other. All checks come before the first change, so a refused move leaves the tree
// as it was.
int CLocalFileFolder::moveSubFolder(CLocalFileFolder* child, IFaxFolder* target) {
    // Meeting the child on the way up means that the target is the child or lies below it; the
    // move would cut the branch off from the tree.
    for (IFaxFolder* f = target; f; f = f->getParent()) {
        if (f == child) {
            fail(fax::strid::CANNOT_MOVE_INTO_SUBFOLDER);
            return 0;
        }
    }
    // Only a folder of the same kind that takes subfolders can show the moved one again.
    auto* to = dynamic_cast<CLocalFileFolder*>(target);
    if (!to || !to->m_storage || to->getType() != child->getType() ||
        !(to->getAction() & ACTION_ADD)) {
        fail(fax::strid::BAD_FOLDER_ARGUMENT);
        return 0;
    }
    // The child is already there, and the name check below would find the child itself and report
    // it as taken.
    if (to == this)
        return 1;
    if (!m_storage || !child->m_storage)
        return 0;
    // The target's own subfolders are listed before the moved one joins them.
    to->CFaxFolder::handleFolder(ACTION_EXPAND, EXPAND_BY_GETTER, "", nullptr);
    if (hasFolderNamed(to->m_storage.get(), child->getPath())) {
        fail(fax::strid::SUBFOLDER_EXISTS);
        return 0;
    }
    child->dropChildren();
    if (!m_storage->moveFolder(child->m_storage.get(), to->m_storage.get(), child->getPath(),
                               child->getPath()))
        return 0;
    // Read before the counters change, and used twice: off the old branch and onto the new one.
    const int records = child->getFileCount();
    const int unread = child->getUnreadCount();
    // The second argument 1 takes the child out of the list but keeps the object, which is used
    // below; the other callers pass 0.
    deleteChild(child, 1);
    // The old branch is reduced first. A folder above both places, such as a shared store file,
    // loses the counts here and gets them back from the target, so its total does not change.
    addFileCount(-records);
    addUnreadCount(-unread);
    child->setParent(to);
    to->addChild(child);
    to->addFileCount(records);
    to->addUnreadCount(unread);
    return 1;
}

int CLocalFileFolder::renameSubFolder(CLocalFileFolder* child, const std::string& name) {
    if (!(child->getAction() & ACTION_RENAME) || !child->m_storage || !m_storage)
        return 0;
    // The subfolders are closed for the rename and come back with the next expansion.
    child->dropChildren();
    if (!m_storage->renameFolder(child->m_storage.get(), child->getPath(), name))
        return 0;
    // Both are set: the path is the element name that later moves, renames and deletes look up,
    // the caption is what caption paths are built from.
    child->setPath(name);
    child->setCaption(name);
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHANGED, child);
    return 1;
}

// Without a storage the list is simply empty and the answer 1, so a folder that could not be
// opened does not look like a failed listing.
int CLocalFileFolder::doListFiles(std::vector<IFaxFile*>* files, const std::string&) {
    if (!m_storage)
        return 1;
    std::vector<CStorageFileProperty*> listed;
    if (!m_storage->listRecords(&listed)) {
        // The listed properties belong to the caller even when the listing failed part of the way,
        // so they are freed here.
        for (CStorageFileProperty* p : listed)
            delete p;
        return 0;
    }
    for (CStorageFileProperty* raw : listed) {
        // Owned for one round only: the property is freed whether or not newFile makes a record of
        // it. One that gives no record is left out and does not fail the list.
        std::unique_ptr<CStorageFileProperty> property(raw);
        if (IFaxFile* record = newFile(property.get()))
            files->push_back(record);
    }
    return 1;
}

// ---- file actions ----

int CLocalFileFolder::doHandleFiles(std::vector<std::string>, std::vector<IFaxFile*>*, unsigned,
                                    int, const std::string&, void*) {
    // Actions on bare names are refused; the overload for record objects does the work.
    fail(fax::strid::UNSUPPORTED_FILE_ACTION);
    return 0;
}

// sendPart picks the send data out of the record and answers null for a record of the wrong kind.
// Data of form 0 is still incomplete and is completed by a refresh before its raw text can be
// stored.
int CLocalFileFolder::storeJob(IFaxFile* record, const std::string& path,
                               IFaxSendFileData* (*sendPart)(IFaxFile*), std::uint32_t mask) {
    IFaxSendFileData* data = sendPart(record);
    if (!data) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT, "");
        return 0;
    }
    if (data->getForm() == 0) {
        // Completing the job asks its server; the store is not held meanwhile.
        CStoreLock::Released away(storeLock());
        if (!FaxFileHelper::handleFile(record, FILE_REFRESH, -1, "", nullptr))
            return 0;
        // Asked for again, because the refresh may have replaced the data that the old pointer
        // leads to.
        data = sendPart(record);
        if (!data)
            return 0;
    }
    CStorageFileProperty property;
    describeRecord(record, path, data->getRawText(), &property);
    // The lock is held again from the end of the block above, before the record is put together
    // and stored.
    property.setMask(mask);
    return storeFile(&property);
}

int CLocalFileFolder::callServerAccess(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                       const std::string& text, void* data, bool* handled) {
    IServerFolderAccess* access = getServerAccess();
    // Tells a missing server access from a failed action, since both answer 0. It is set before
    // the call, so it holds whatever the call returns.
    if (handled)
        *handled = access != nullptr;
    if (!access)
        return 0;
    CStoreLock::Released away(storeLock());
    return access->handleFiles(this, files, action, subCode, text, data);
}

// Mail hands the whole list to the server access in one call; the other actions take the records
// one by one. An empty list answers 0 for those.
int CLocalFileFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                    const std::string& text, void* data) {
    if (!files) {
        fail(fax::strid::BAD_FILE_ARGUMENT);
        return 0;
    }
    if (action == FILE_MAIL)
        return callServerAccess(files, action, subCode, text, data);
    if (files->empty())
        return 0;
    // One failure makes the answer 0 but does not stop the loop, so 0 can mean that part of the
    // records was handled.
    int result = 1;
    // A copy: an action may change the caller's list (deleting moves nothing in it, but the
    // caller's vector is not ours to rely on).
    const std::vector<IFaxFile*> records(*files);
    for (IFaxFile* record : records)
        if (!record || !doHandleFile(record, action, subCode, text, data))
            result = 0;
    return result;
}

// What data points to depends on the action again: the target folder for a move or copy, a vector
// of paths for an open. Deleting needs none.
int CLocalFileFolder::doHandleFile(IFaxFile* record, unsigned action, int, const std::string&,
                                   void* data) {
    switch (action) {
        case FILE_REFRESH:
            return 1;
        case FILE_MOVE:
        case FILE_COPY: {
            if (!data) {
                fail(fax::strid::BAD_FILE_ARGUMENT);
                return 0;
            }
            auto* target = dynamic_cast<CLocalFileFolder*>(static_cast<IFaxFolder*>(data));
            // The trash keeps only records it wrapped itself.
            if (!target || !target->m_storage || target->getType() == TYPE_LOCAL_TRASH) {
                fail(fax::strid::BAD_FILE_ARGUMENT);
                return 0;
            }
            return transferFile(record, target, action == FILE_MOVE);
        }
        case FILE_DELETE:
            return deleteFile(record, 1);
        case FILE_DELETE_PERMANENT:
            return deleteFile(record, 0);
        case FILE_OPEN:
            if (!data) {
                fail(fax::strid::BAD_FILE_ARGUMENT);
                return 0;
            }
            return localCopy(record, data);
        default:
            return 0;
    }
}

int CLocalFileFolder::transferFile(IFaxFile* record, CLocalFileFolder* target, bool move) {
    if (!m_storage)
        return 0;
    const std::string name = record->getLocalFileName();
    std::uint32_t mask = 0;
    // The mask is read before the record moves, since its unread bit decides the counts. It also
    // makes a missing record fail here, even when the target is this same folder.
    if (!m_storage->readRecordMask(name, &mask))
        return 0;
    if (target == this)
        return 1;
    // Receives the mask of a record of the same name that the target held, and stays 0 when there
    // was none.
    std::uint32_t oldMask = 0;
    const bool done = move ? m_storage->moveRecordTo(name, target->m_storage.get(), &oldMask)
                           : m_storage->copyRecordTo(name, target->m_storage.get(), &oldMask);
    if (!done)
        return 0;
    if (move) {
        addFileCount(-1);
        if (mask & kUnread)
            addUnreadCount(-1);
    }
    // A replaced record was counted already, so the file count stays. An unread record moved over
    // a read one changes this folder by -1 and -1, the target by 0 and +1; a copy leaves this
    // folder's counts alone.
    target->addFileCount(oldMask ? 0 : 1);
    target->addUnreadCount(unreadChange(mask, oldMask));
    return 1;
}

// Deleting into the trash is two steps: the record is wrapped into the trash under a free name,
// then destroyed here. If the wrapping fails, the record is still in its folder.
int CLocalFileFolder::deleteFile(IFaxFile* record, int toTrash) {
    if (!m_storage)
        return 0;
    const std::string name = record->getLocalFileName();
    // A record that lies in the trash already goes for good, whatever toTrash says.
    if (!toTrash || getType() == TYPE_LOCAL_TRASH)
        return destroyFile(name);

    CLocalFileFolder* trash = findTrash();
    if (!trash || !trash->m_storage) {
        fail(fax::strid::UNSUPPORTED_FILE_ACTION);
        return 0;
    }
    // Records of the same name can come from different folders, so the trash may need another name
    // for this one.
    std::string trashName;
    if (!trash->m_storage->getUniqueName(name, &trashName))
        return 0;
    std::uint32_t mask = 0;
    std::uint32_t oldMask = 0;
    if (!m_storage->wrapRecordTo(trash->m_storage.get(), getCaptionPath(this), name, trashName,
                                 &mask, &oldMask))
        return 0;
    // Counted in the trash first: should the record not go from here, it is in both places
    // and both counts say so.
    trash->addFileCount(oldMask ? 0 : 1);
    trash->addUnreadCount(unreadChange(mask, oldMask));
    return destroyFile(name);
}

int CLocalFileFolder::destroyFile(const std::string& name) {
    // A folder kept in the trash is a storage; the name alone does not tell (a record may
    // begin with "trash" too).
    if (getType() == TYPE_LOCAL_TRASH && hasFolderNamed(m_storage.get(), name)) {
        if (!m_storage->destroyElement(name))
            return 0;
        // The folder entered the trash as one file and with no unread records, so just that 1
        // comes off.
        addFileCount(-1);
        return 1;
    }
    // Read before the element is destroyed; afterwards nothing would tell whether the record was
    // unread.
    std::uint32_t mask = 0;
    if (!m_storage->readRecordMask(name, &mask))
        return 0;
    if (!m_storage->destroyElement(name))
        return 0;
    addFileCount(-1);
    if (mask & kUnread)
        addUnreadCount(-1);
    return 1;
}

// Exports the document into the temporary directory and adds exactly one path per call. Opening
// counts as reading, so the stored unread bit, the folder's count and the record's status follow.
int CLocalFileFolder::localCopy(IFaxFile* record, void* data) {
    auto* paths = static_cast<std::vector<std::string>*>(data);
    const std::string name = record->getLocalFileName();
    std::uint32_t mask = 0;
    const std::string dir = CStorageAccess::tempDir();
    // The name is an element name, so it cannot leave the temporary directory.
    if (!m_storage || !fax::cfb::isValidElementName(name) ||
        !m_storage->exportRecord(dir + name, name, &mask)) {
        if (m_storage && !fax::cfb::isValidElementName(name))
            fail(fax::strid::BAD_FILE_ARGUMENT, name);
        // The empty path keeps the place of the failed record, so the results stay in step with
        // the records that were opened.
        paths->push_back(std::string());
        return 0;
    }
    // The count goes down only if the cleared bit was really written, or it would differ from the
    // stored masks.
    if ((mask & kUnread) && m_storage->writeRecordMask(name, mask & ~kUnread))
        addUnreadCount(-1);
    // The object's own status is separate from the stored mask: it may still show the record as
    // unread when the mask does not, so it is tested by itself.
    if (record->getStatus() & 1) {
        FaxFileHelper::deleteStatus(record, 1);
        if (IFaxShell* shell = getFaxShell()) {
            if (IFaxShell::IFaxStatusListener* listener = shell->getStatusListener()) {
                // Like the folder events, the views hear of it once the store is let go.
                fax::folderevents::post([listener, folder = this, name] {
                    // Built inside the posted call, because the views get its address; a structure
                    // of the outer function would be gone by then.
                    LOCAL_READ_DATA read;
                    read.folder = folder;
                    read.name = name;
                    listener->updateViews(HINT_LOCAL_READ, &read);
                });
            }
        }
    }
    paths->push_back(dir + name);
    return 1;
}

// ---- record operations ----

int CLocalFileFolder::storeFile(CStorageFileProperty* property) {
    // Taken here as well, since a record can be stored without coming through handleFiles.
    std::lock_guard<CStoreLock> hold(*storeLock());
    if (!m_storage || !property) {
        fail(fax::strid::BAD_FILE_ARGUMENT);
        return 0;
    }
    const std::string path = property->getFilePath();
    // Splits /tmp/fax/report.v2.tif into the directory /tmp/fax/, the base report.v2 and the
    // extension .tif. The directory keeps its slash and the extension its dot, so the parts join
    // again without additions.
    const std::size_t slash = path.find_last_of('/');
    const std::string directory =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = fileName.find_last_of('.');
    const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);

    const std::vector<std::size_t> starts = charStarts(base);
    // A name that would not fit an element name is cut the same way, or it could not be kept.
    const bool tooLong = utf16Units(property->getName()) > kMaxNameUnits;
    // Two cases lead to the cut: a base of more than 20 characters, or a record name of more than
    // 31 units while the base has more than 12 characters to cut from.
    if (starts.size() > kLongNameChars || (tooLong && starts.size() > kShortNameChars)) {
        // Keeps the last 12 characters. incoming_report_20240131.tif has a base of 24, so the cut
        // falls at character 24 - 12 = 12 and the short name is ort_20240131.tif.
        const std::size_t cut = starts[starts.size() - kShortNameChars];
        const std::string shortName = base.substr(cut);
        const std::string newPath = directory + shortName + extension;
        // Another file of the short name is not replaced: the document is then read where it is.
        std::error_code ec;
        // An error code set here means "not renamed": the record still gets its short name, but
        // the file path stays the old one. A failed existence check counts the same as a file that
        // is in the way.
        if (std::filesystem::exists(newPath, ec) || ec)
            ec = std::make_error_code(std::errc::file_exists);
        else
            std::filesystem::rename(path, newPath, ec);
        // The second line of the server identity is the server's MAC address; a record that
        // never came from a server (a draft) has none and is stored under the short name.
        std::vector<std::string> lines;
        CFaxAppUtils::convertStringToList(property->getServerText(), '\n', &lines);
        const std::string mac = lines.size() >= 2 ? lines[1] : std::string();
        property->setName(mac + shortName + extension);
        if (!ec)
            property->setFilePath(newPath);
        std::string line = property->getLine();
        // Takes the dropped front out of the line too, so the line shows the short name:
        // incoming_rep goes in the example above.
        eraseAll(line, base.substr(0, cut));
        property->setLine(line);
    }

    std::uint32_t oldMask = 0;
    std::vector<std::string> names;
    // The old mask is read just when the listing has the name, compared without regard to case, so
    // it stays 0 for a new record.
    if (m_storage->listRecordNames(&names) &&
        std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return fax::text::equalsNoCase(n, property->getName());
        }))
        m_storage->readRecordMask(property->getName(), &oldMask);
    if (!m_storage->addRecord(property))
        return 0;
    // A new unread record adds 1 and 1; a read record over an unread one adds 0 and -1.
    addFileCount(oldMask ? 0 : 1);
    addUnreadCount(unreadChange(property->getMask(), oldMask));
    return 1;
}

int CLocalFileFolder::updateFile(CStorageFileProperty* property) {
    std::lock_guard<CStoreLock> hold(*storeLock());
    if (!m_storage || !property) {
        fail(fax::strid::BAD_FILE_ARGUMENT);
        return 0;
    }
    // Receives the mask the record had before the update. The record exists already, so only the
    // unread count can change.
    std::uint32_t stored = 0;
    if (!m_storage->updateRecord(property, &stored))
        return 0;
    addUnreadCount(unreadChange(property->getMask(), stored));
    return 1;
}

int CLocalFileFolder::setFileRead(IFaxFile* record, int read) {
    std::lock_guard<CStoreLock> hold(*storeLock());
    if (!m_storage || !record)
        return 0;
    const std::string name = record->getLocalFileName();
    std::uint32_t mask = 0;
    if (!m_storage->readRecordMask(name, &mask))
        return 0;
    const bool unread = (mask & kUnread) != 0;
    // The two differ when nothing is left to do: unread false with read asked for, or unread true
    // with unread asked for.
    if (unread != static_cast<bool>(read))
        return 1;
    const std::uint32_t now = read ? (mask & ~kUnread) : (mask | kUnread);
    // The stored mask goes first; if it cannot be written, the record's status and the count stay
    // as they are.
    if (!m_storage->writeRecordMask(name, now))
        return 0;
    if (read)
        FaxFileHelper::deleteStatus(record, 1);
    else
        FaxFileHelper::addStatus(record, 1);
    addUnreadCount(read ? -1 : 1);
    return 1;
}

IFaxFile* CLocalFileFolder::loadFile(const std::string& name) {
    std::lock_guard<CStoreLock> hold(*storeLock());
    if (!m_storage)
        return nullptr;
    // The property carries the name in and the header out. The result is null both when the record
    // cannot be read and when newFile makes nothing of it.
    CStorageFileProperty property;
    property.setName(name);
    if (!m_storage->readRecordHeader(&property))
        return nullptr;
    return newFile(&property);
}

int CLocalFileFolder::importFile(const std::string& name, const std::string& path) {
    std::lock_guard<CStoreLock> hold(*storeLock());
    if (!canImport() || !m_storage) {
        fail(fax::strid::UNSUPPORTED_FILE_ACTION);
        return 0;
    }
    CStorageFileProperty property;
    // The record must exist: its header is read, only the document path is replaced, and it is
    // written back under the same name. Line and mask stay, so no counter changes.
    property.setName(name);
    if (!m_storage->readRecordHeader(&property))
        return 0;
    property.setFilePath(path);
    return m_storage->addRecord(&property) ? 1 : 0;
}

// Refuses by default; a folder kind that can have subfolders overrides it. The storage passed in
// is closed when the call ends.
IFaxFolder* CLocalFileFolder::createChildFolder(std::unique_ptr<CStorageAccess>, const std::string&,
                                                const std::string&) {
    fail(fax::strid::UNSUPPORTED_FOLDER_ACTION);
    return nullptr;
}

IFaxFile* CLocalFileFolder::newDeletedFolderFile(const std::string&, const std::string&) {
    return nullptr;
}
