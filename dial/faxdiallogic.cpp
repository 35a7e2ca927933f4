/*
 * Keeps one address book as store records and as the items callers hold, and moves it to and from
 * the book file. The constructor opens the file, then builds an item for each record. m_items owns
 * every item until the book ends; m_contacts, m_groups and m_allItems only point at the listed
 * ones. Deleted items leave those lists at once, but their records stay in the store until
 * SaveBook applies the pending ids. A membership is stored in the contact's record and mirrored in
 * the lists of both items, so these must change together.
 */
#include "dial/faxdiallogic.h"

#include "dial/bookfilewrite.h"
#include "dial/dialcrypto.h"
#include "dial/dialfields.h"
#include "dial/faxdialfactory.h"
#include "dial/faxdialgroupdata.h"
#include "dial/faxdialpersonaldata.h"

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "ifaxshell.h"
#include "platform/paths.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "resources/stringids.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Entry = CFaxDialPhysics::ENTRY_DATA;
using Group = CFaxDialPhysics::GROUP_DATA;
using MemberGroups = std::array<std::uint32_t, CFaxDialPhysics::MAX_MEMBER_GROUPS>;

const char* const CFaxDialLogic::PERSONAL_FILE_NAME = "FaxDial.fad";
const char* const CFaxDialLogic::COMMON_FILE_NAME = "FaxDialCommon.fad";
const char* const CFaxDialLogic::BACKUP_SUFFIX = ".bak";
const char* const CFaxDialLogic::UNREADABLE_SUFFIX = ".unreadable-";

namespace {

constexpr int kTrue = 1;
constexpr int kFalse = 0;
constexpr std::size_t kMaxUserName = 1024;
constexpr int kMaxKeepAsideTries = 100;

// Tells the user through the shell when the client installed one; the text stays in the last
// error either way.
void TellUser(const std::string& text) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, text, std::string());
    if (IFaxShell* shell = CFaxDialFactory::GetFaxShell())
        shell->showMessage(text.c_str(), 0, MB_OK | MB_ICONWARNING, 0);
}

void SetWriteError(const std::string& path) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                 fax::platform::formatString(fax::strid::CANNOT_WRITE_FILE, {path}),
                                 std::string());
}

// Copies the book to the backup path; a failed copy leaves the earlier backup whole. It does not
// stop the save: the book itself is replaced whole or not at all.
void CopyToBackup(const std::string& book, const std::string& backup) {
    std::error_code ec;
    std::string error;
    // On a first save there is no book yet, so nothing is copied.
    if (std::filesystem::is_regular_file(book, ec))
        static_cast<void>(fax::dial::CopyFileWhole(book, backup, error));
}

bool HoldsId(const MemberGroups& groups, std::uint32_t id) {
    // The ids stand at the front and the first 0 ends the list, so {4, 9, 0, 7} does not hold 7.
    for (std::uint32_t value : groups) {
        if (value == 0)
            return false;
        if (value == id)
            return true;
    }
    return false;
}

// Removes every place holding the id; the ids behind move down and the freed places become 0.
bool RemoveId(MemberGroups& groups, std::uint32_t id) {
    const auto end = std::find(groups.begin(), groups.end(), 0u);
    // Removing 7 from {7, 3, 7, 9, 0} moves 3 and 9 to the front and clears the two places behind
    // them, giving {3, 9, 0, 0, 0}. This keeps the used places free of gaps, which HoldsId and
    // Link rely on.
    const auto kept = std::remove(groups.begin(), end, id);
    if (kept == end)
        return false;
    std::fill(kept, end, 0u);
    return true;
}

template <class T, class U>
void EraseAll(std::vector<T>& list, U* item) {
    // The lists hold interface pointers, so the item is converted to the list's own pointer type
    // before comparing; the address of a base part can differ from that of the object.
    std::erase(list, static_cast<T>(item));
}

// No exception leaves an operation of the interface.
template <class F>
auto Guarded(F f, decltype(f()) failed) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_EXCEPTION, e);
    } catch (...) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_EXCEPTION, "unknown error", "");
    }
    return failed;
}

// Fills the 26 texts of the entry from a contact: the record's own texts for a contact of
// this library, else through the getters.
void CopyTexts(IFaxDialPersonalData* source, Entry& entry) {
    // Reading the record directly works for bound and detached contacts alike. A contact whose
    // record is gone gives empty texts, so no old text of the entry survives.
    if (auto* own = dynamic_cast<CFaxDialPersonalData*>(source)) {
        const Entry* record = own->Record();
        for (auto field : CFaxDialPersonalData::TEXT_FIELDS)
            entry.*field = record ? record->*field : std::string();
        return;
    }
    // Getters and fields are paired by position: TEXT_GETTERS and TEXT_FIELDS must keep the same
    // order and length, or texts land in the wrong fields.
    std::size_t k = 0;
    for (auto getter : CFaxDialPersonalData::TEXT_GETTERS)
        entry.*CFaxDialPersonalData::TEXT_FIELDS[k++] = std::invoke(getter, source);
}

}  // namespace

CFaxDialLogic::CFaxDialLogic(unsigned kind, IFaxDialStatusListen* listener, bool seedIds)
    : m_kind(kind), m_store(std::make_unique<CFaxDialPhysics>()), m_listener(listener) {
    // Any other kind leaves the file name empty. GetBookPath then returns an empty path, and the
    // book lives in memory only.
    if (kind == KIND_PERSONAL)
        m_fileName = PERSONAL_FILE_NAME;
    else if (kind == KIND_COMMON)
        m_fileName = COMMON_FILE_NAME;
    m_userName = fax::platform::userName().substr(0, kMaxUserName);
    // The seed must be in place before ids are drawn, and its bytes are wiped once the generator
    // has taken them.
    if (seedIds) {
        unsigned char seed[16];
        m_store->GetRandomBytes(seed, sizeof seed);
        CFaxDialPhysics::SeedIdGenerator(seed);
        fax::dial::WipeBytes(seed, sizeof seed);
    }
    // The store has to be filled first, since BuildItems makes one item for each record it finds
    // there.
    OpenBookFile();
    BuildItems();
}

CFaxDialLogic::~CFaxDialLogic() {
    try {
        // Nobody is left to tell of a failure here; owners that must know call save() first.
        if (!m_discard)
            static_cast<void>(SaveBook());
    } catch (...) {
        // The items and the store are freed all the same.
    }
}

std::string CFaxDialLogic::GetBookPath() const {
    if (m_fileName.empty())
        return {};
    return CFaxAppUtils::getLocalPersonDir(m_userName) + m_fileName;
}

// --- the book file ------------------------------------------------------------------------

void CFaxDialLogic::OpenBookFile() {
    const std::string path = GetBookPath();
    struct stat info {};
    // Only ENOENT counts as a missing file. Any other lstat failure, and a link whose target is
    // gone, counts as an existing file and takes the open path, so it is not mistaken for a new
    // book.
    if (path.empty() || (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)) {
        m_store->ResetBook();
        // A failed key is not an error yet for a new book, because SaveBook tries to set it again
        // before writing.
        m_keyed = m_store->SetBookPassword() == CFaxDialPhysics::BOOK_SUCCESS;
        m_store->NormaliseGroupLevels();
        return;
    }
    m_keyed = m_store->SetBookPassword() == CFaxDialPhysics::BOOK_SUCCESS;
    if (!m_keyed)
        return;  // without a key the file is not opened (and an unkeyed book is never written)
    const std::uint32_t opened = m_store->OpenBook(path.c_str());
    // This result gets a reason of its own that names the limit; for other failures the user hears
    // only what became of the file.
    if (opened == CFaxDialPhysics::BOOK_TOO_MANY_ROUNDS)
        KeepUnreadableBook(
            path, fax::platform::formatString(fax::strid::BOOK_TOO_MANY_ROUNDS,
                                              {path, std::to_string(CFaxDialPhysics::MAX_ROUNDS)}));
    else if (opened != CFaxDialPhysics::BOOK_SUCCESS)
        KeepUnreadableBook(path, std::string());
}

// A book file that exists but cannot be opened is moved to a name of its own before anything
// can write over it, and the user is told where it went (after the reason, when known).
void CFaxDialLogic::KeepUnreadableBook(const std::string& path, const std::string& reason) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // The stamp has one-second resolution, so two books set aside within the same second would ask
    // for the same name. The loop below tries the plain name first, then the endings -1 to -99.
    const std::string base = path + UNREADABLE_SUFFIX + stamp;

    for (int n = 0; n < kMaxKeepAsideTries; ++n) {
        const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        const fax::platform::SaveResult moved = fax::platform::moveFile(path, target, false);
        if (moved) {
            const std::string file = std::filesystem::path(target).filename().string();
            TellUser(reason +
                     fax::platform::formatString(fax::strid::BOOK_KEPT_ASIDE, {path, file}));
            return;
        }
        // EEXIST means that the name is taken and the next number may work. Any other error ends
        // the tries at once.
        if (moved.error != EEXIST)
            break;
    }
    // The file is still at its own path, so this flag makes SaveBook refuse to write there until
    // clearBook resets it.
    m_keepFile = true;
    TellUser(reason + fax::platform::formatString(fax::strid::BOOK_NOT_WRITTEN, {path}));
}

void CFaxDialLogic::ApplyPendingRemovals() {
    if (!m_pendingGroups.empty()) {
        // Removing a group also removes the entries filed under it: their contacts leave the
        // lists first, keeping what they read.
        const std::unordered_set<std::uint32_t> ids(m_pendingGroups.begin(), m_pendingGroups.end());
        // The contacts are gathered before any is dropped, because DropContacts erases from
        // m_contacts, the list being walked here. They must also be detached while the store still
        // has their records, or they would keep empty ones.
        std::vector<CFaxDialPersonalData*> filed;
        for (IFaxDialPersonalData* item : m_contacts) {
            auto* contact = static_cast<CFaxDialPersonalData*>(item);
            const Entry* record = contact->Record();
            if (record && ids.count(record->groupId))
                filed.push_back(contact);
        }
        DropContacts(filed);
    }
    // The pending ids are not cleared here. SaveBook does that after a successful write, so after
    // a failed one the next save passes the same ids again.
    m_store->RemoveEntries(m_pendingContacts);
    for (std::uint32_t id : m_pendingGroups)
        m_store->RemoveGroup(id);
}

bool CFaxDialLogic::SaveBook() {
    // Removals come before everything else, so a book without a path drops its deleted records as
    // well.
    ApplyPendingRemovals();
    const std::string path = GetBookPath();
    // A book without a file has nothing to write, and its save counts as done.
    if (path.empty()) {
        m_pendingContacts.clear();
        m_pendingGroups.clear();
        return true;
    }
    if (m_keepFile) {
        SetWriteError(path);
        return false;
    }
    if (!m_keyed) {
        // The key is tried again at each save until it is set; without one the save stops before
        // the backup or the book is touched.
        m_keyed = m_store->SetBookPassword() == CFaxDialPhysics::BOOK_SUCCESS;
        if (!m_keyed) {
            SetWriteError(path);
            return false;
        }
    }
    std::error_code ec;
    // The result in ec is not looked at: the folder usually exists, and one that could not be made
    // shows up as a failed write below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The backup is taken before the new book is written, so it holds the state of the previous
    // save.
    CopyToBackup(path, GetBackupPath());
    if (m_store->SaveBook(path.c_str(), nullptr) != CFaxDialPhysics::BOOK_SUCCESS) {
        SetWriteError(path);
        return false;
    }
    m_pendingContacts.clear();
    m_pendingGroups.clear();
    return true;
}

// --- items --------------------------------------------------------------------------------

void CFaxDialLogic::BuildItems() {
    const std::uint32_t entries = m_store->GetEntryCount();
    const std::uint32_t groups = m_store->GetGroupCount();
    // m_items may still own detached items from before a clearBook, so its present size is added.
    // The other three lists must be empty on entry, or records would be listed twice.
    m_items.reserve(m_items.size() + entries + groups);
    m_contacts.reserve(entries);
    m_groups.reserve(groups);
    m_allItems.reserve(entries + groups);

    std::vector<CFaxDialPersonalData*> contacts;
    contacts.reserve(entries);
    for (std::uint32_t i = 0; i < entries; ++i)
        contacts.push_back(ListContact(i));
    // Several groups in the store can carry the same id, so each id maps to a list and the contact
    // joins every group in it.
    std::unordered_map<std::uint32_t, std::vector<CFaxDialGroupData*>> byId;
    for (std::uint32_t i = 0; i < groups; ++i) {
        CFaxDialGroupData* group = ListGroup(i);
        byId[group->GroupId()].push_back(group);
    }
    for (CFaxDialPersonalData* contact : contacts) {
        for (std::uint32_t id : contact->Record()->memberGroups) {
            if (id == 0)
                break;
            const auto found = byId.find(id);
            // An id without a group is skipped but stays in the contact's record, where it still
            // takes up a place.
            if (found == byId.end())
                continue;
            for (CFaxDialGroupData* group : found->second) {
                group->MemberList().push_back(contact);
                contact->GroupList().push_back(group);
            }
        }
    }
}

// The index must be valid, because the record's id is read through it at once. The id is what
// binds the item; the index only speeds up the first lookup.
CFaxDialPersonalData* CFaxDialLogic::ListContact(std::uint32_t index) {
    auto item = std::make_unique<CFaxDialPersonalData>(this, m_store.get(),
                                                       m_store->GetEntry(index)->id, index);
    CFaxDialPersonalData* contact = item.get();
    // m_items takes ownership, and the other lists get the plain pointer taken before the move.
    m_items.push_back(std::move(item));
    m_contacts.push_back(contact);
    m_allItems.push_back(contact);
    return contact;
}

CFaxDialGroupData* CFaxDialLogic::ListGroup(std::uint32_t index) {
    auto item = std::make_unique<CFaxDialGroupData>(this, m_store.get(),
                                                    m_store->GetGroup(index)->id, index);
    CFaxDialGroupData* group = item.get();
    m_items.push_back(std::move(item));
    m_groups.push_back(group);
    m_allItems.push_back(group);
    return group;
}

void CFaxDialLogic::RetireItems() {
    // Each item copies its record while the store still has it, so this must run before the store
    // is reset. The items stay in m_items, and their member and group lists are left as they were.
    for (auto& item : m_items)
        item->Detach();
    m_groups.clear();
    m_contacts.clear();
    m_allItems.clear();
}

void CFaxDialLogic::DropContacts(const std::vector<CFaxDialPersonalData*>& contacts) {
    if (contacts.empty())
        return;
    // Collecting the addresses in a set lets each list be cleaned in one pass, however many
    // contacts go.
    const std::unordered_set<const void*> gone(contacts.begin(), contacts.end());
    for (CFaxDialPersonalData* contact : contacts) {
        // The contact leaves its groups' member lists but keeps its own group list, so a holder
        // can still see where it belonged.
        for (IFaxDialGroupData* group : contact->GroupList())
            EraseAll(static_cast<CFaxDialGroupData*>(group)->MemberList(), contact);
        contact->Detach();
    }
    std::erase_if(m_contacts, [&](IFaxDialPersonalData* c) {
        return gone.count(static_cast<CFaxDialPersonalData*>(c));
    });
    // The items are listed here by a base pointer, and the cast to void yields the start of the
    // whole object, the same address the set holds for a contact.
    std::erase_if(m_allItems,
                  [&](IFaxDialData* item) { return gone.count(dynamic_cast<const void*>(item)); });
}

CFaxDialPersonalData* CFaxDialLogic::OwnContact(IFaxDialData* item) const {
    // Null, a group, an item of another library and a contact of another book all give null. A
    // detached contact of this book passes, so callers still have to check its binding or record
    // index.
    auto* contact = dynamic_cast<CFaxDialPersonalData*>(item);
    return contact && contact->GetBook() == this ? contact : nullptr;
}

CFaxDialPersonalData* CFaxDialLogic::OwnContact(IFaxDialPersonalData* item) const {
    auto* contact = dynamic_cast<CFaxDialPersonalData*>(item);
    return contact && contact->GetBook() == this ? contact : nullptr;
}

CFaxDialGroupData* CFaxDialLogic::OwnGroup(IFaxDialData* item) const {
    auto* group = dynamic_cast<CFaxDialGroupData*>(item);
    return group && group->GetBook() == this ? group : nullptr;
}

bool CFaxDialLogic::WriteMemberGroups(CFaxDialPersonalData* contact,
                                      const MemberGroups& memberGroups) {
    const std::uint32_t index = contact->RecordIndex();
    // The store replaces whole entries, so the current one is copied and only its member ids are
    // exchanged. ClearEntry runs on success and failure alike, because the copy may hold the
    // protected text.
    Entry copy;
    bool ok = index != CFaxDialPhysics::NOT_FOUND && m_store->CopyEntry(index, &copy);
    if (ok) {
        copy.memberGroups = memberGroups;
        ok = m_store->UpdateEntry(index, &copy);
    }
    CFaxDialRecords::ClearEntry(copy);
    return ok;
}

// Puts the contact into the group, in the store and on both sides in memory. A contact whose
// entry holds the id already is left alone, and so is one whose member list is full.
bool CFaxDialLogic::Link(CFaxDialGroupData* group, CFaxDialPersonalData* contact) {
    const Entry* record = contact->Record();
    if (!record || !contact->IsBound())
        return false;
    const std::uint32_t id = group->GroupId();
    MemberGroups groups = record->memberGroups;
    if (HoldsId(groups, id))
        return false;
    // The first 0 is the free place: adding 9 to {4, 0, 0} gives {4, 9, 0}.
    const auto free = std::find(groups.begin(), groups.end(), 0u);
    if (free == groups.end())
        return false;
    *free = id;
    // The store is written first; if that fails, neither list in memory has changed and the two
    // sides still agree.
    if (!WriteMemberGroups(contact, groups))
        return false;
    group->MemberList().push_back(contact);
    contact->GroupList().push_back(group);
    return true;
}

void CFaxDialLogic::Unlink(CFaxDialGroupData* group, CFaxDialPersonalData* contact) {
    LeaveGroup(group, contact);
    EraseAll(group->MemberList(), contact);
}

// Only the contact's side changes here. The group's member list stays untouched, so deleteItems
// can call this while walking that list; Unlink clears it as well.
void CFaxDialLogic::LeaveGroup(CFaxDialGroupData* group, CFaxDialPersonalData* contact) {
    // A detached contact keeps the ids in its own record and only loses the group from its list.
    if (const Entry* record = contact->Record(); record && contact->IsBound()) {
        MemberGroups groups = record->memberGroups;
        if (RemoveId(groups, group->GroupId()))
            WriteMemberGroups(contact, groups);
    }
    EraseAll(contact->GroupList(), group);
}

void CFaxDialLogic::Notify(int code, IFaxDialData* item) {
    if (m_listener)
        m_listener->onChanged(code, std::vector<IFaxDialData*>{item});
}

void CFaxDialLogic::NotifyAll(int code) {
    if (m_listener)
        m_listener->onChanged(code, m_allItems);
}

CFaxDialPersonalData* CFaxDialLogic::AddEntry(const Entry& entry) {
    // Room is made in all three lists before the store changes, so the pushes in ListContact need
    // no memory once the entry is in.
    m_items.reserve(m_items.size() + 1);
    m_contacts.reserve(m_contacts.size() + 1);
    m_allItems.reserve(m_allItems.size() + 1);
    if (!m_store->InsertEntry(&entry))
        return nullptr;
    // A new entry stands last in the store: with five entries its index is 4.
    return ListContact(m_store->GetEntryCount() - 1);
}

// --- operations ---------------------------------------------------------------------------

int CFaxDialLogic::addContact(IFaxDialPersonalData* contact) {
    return Guarded(
        [&]() -> int {
            if (!contact)
                return kFalse;
            Entry entry;
            entry.groupId = CONTACT_GROUP_ID;
            entry.image = CONTACT_IMAGE;
            // The contact passed in serves only as a source of texts. The listed one is a new
            // item, and that is the one the listener receives.
            CopyTexts(contact, entry);
            CFaxDialPersonalData* added = AddEntry(entry);
            CFaxDialRecords::ClearEntry(entry);
            if (!added)
                return kFalse;
            Notify(IFaxDialStatusListen::ITEMS_ADDED, added);
            return kTrue;
        },
        kFalse);
}

int CFaxDialLogic::addGroup(IFaxDialGroupData* group, std::vector<IFaxDialPersonalData*>* members) {
    return Guarded(
        [&]() -> int {
            if (!group)
                return kFalse;
            Group record;
            record.image = GROUP_IMAGE;
            record.name = group->getName();
            record.text = group->getCategory();
            m_items.reserve(m_items.size() + 1);
            m_groups.reserve(m_groups.size() + 1);
            m_allItems.reserve(m_allItems.size() + 1);
            if (!m_store->InsertGroup(&record))
                return kFalse;
            CFaxDialGroupData* added = ListGroup(m_store->GetGroupCount() - 1);
            // Null members makes an empty group. Members of other books are skipped, and a contact
            // that Link turns down, for instance because its member list is full, does not make
            // the call fail.
            if (members) {
                for (IFaxDialPersonalData* member : *members) {
                    if (CFaxDialPersonalData* contact = OwnContact(member))
                        Link(added, contact);
                }
            }
            Notify(IFaxDialStatusListen::ITEMS_ADDED, added);
            return kTrue;
        },
        kFalse);
}

int CFaxDialLogic::modifyContact(IFaxDialData* item, IFaxDialPersonalData* source) {
    return Guarded(
        [&]() -> int {
            CFaxDialPersonalData* contact = OwnContact(item);
            if (!contact || !source)
                return kFalse;
            const std::uint32_t index = contact->RecordIndex();
            Entry copy;
            if (index == CFaxDialPhysics::NOT_FOUND || !m_store->CopyEntry(index, &copy))
                return kFalse;
            // Only the texts are replaced; the entry keeps its id, its groups and its image.
            CopyTexts(source, copy);
            const bool updated = m_store->UpdateEntry(index, &copy);
            CFaxDialRecords::ClearEntry(copy);
            if (!updated)
                return kFalse;
            Notify(IFaxDialStatusListen::ITEMS_CHANGED, item);
            return kTrue;
        },
        kFalse);
}

int CFaxDialLogic::modifyGroup(IFaxDialData* item, IFaxDialGroupData* source,
                               std::vector<IFaxDialPersonalData*>* members) {
    return Guarded(
        [&]() -> int {
            CFaxDialGroupData* group = OwnGroup(item);
            if (!group || !source)
                return kFalse;
            const std::uint32_t index = group->RecordIndex();
            if (index == CFaxDialPhysics::NOT_FOUND)
                return kFalse;
            Group copy = *m_store->GetGroup(index);
            copy.name = source->getName();
            copy.text = source->getCategory();
            if (!m_store->UpdateGroup(index, &copy))
                return kFalse;

            // Null members counts as an empty list here, so every present member is taken out of
            // the group.
            std::vector<CFaxDialPersonalData*> wanted;
            if (members) {
                for (IFaxDialPersonalData* member : *members) {
                    if (CFaxDialPersonalData* contact = OwnContact(member))
                        wanted.push_back(contact);
                }
            }
            // The loop works on a copy because Unlink erases from the member list. With contacts 1
            // and 2 in the group and 2 and 3 wanted, 1 is unlinked, Link leaves 2 alone as its
            // entry holds the id already, and 3 is added.
            const std::vector<IFaxDialPersonalData*> before = group->MemberList();
            for (IFaxDialPersonalData* member : before) {
                auto* contact = static_cast<CFaxDialPersonalData*>(member);
                if (std::find(wanted.begin(), wanted.end(), contact) == wanted.end())
                    Unlink(group, contact);
            }
            for (CFaxDialPersonalData* contact : wanted)
                Link(group, contact);
            Notify(IFaxDialStatusListen::ITEMS_CHANGED, item);
            return kTrue;
        },
        kFalse);
}

int CFaxDialLogic::deleteItems(std::vector<IFaxDialData*>* items, int) {
    return Guarded(
        [&]() -> int {
            if (!items)
                return kTrue;
            std::unordered_set<const void*> gone;
            std::vector<CFaxDialPersonalData*> contacts;
            for (IFaxDialData* item : *items) {
                if (!item)
                    continue;
                const int kind = item->getKind();
                if (kind == IFaxDialData::KIND_GROUP) {
                    CFaxDialGroupData* group = OwnGroup(item);
                    // Items that are already detached, or that appear twice in the request, are
                    // skipped, so no id is queued twice.
                    if (!group || !group->IsBound() || !gone.insert(group).second)
                        continue;
                    m_pendingGroups.push_back(group->GroupId());
                    // The detached group keeps its member list.
                    for (IFaxDialPersonalData* member : group->MemberList())
                        LeaveGroup(group, static_cast<CFaxDialPersonalData*>(member));
                    group->Detach();
                } else if (kind == IFaxDialData::KIND_CONTACT) {
                    CFaxDialPersonalData* contact = OwnContact(item);
                    if (!contact || !contact->IsBound() || !gone.insert(contact).second)
                        continue;
                    m_pendingContacts.push_back(contact->EntryId());
                    contacts.push_back(contact);
                }
            }
            // Contacts are dropped together after the loop, so they are still bound while the
            // groups in the same request are taken out of their records.
            DropContacts(contacts);
            // DropContacts has cleaned up after the contacts; what is left to take out of the
            // lists are the groups.
            std::erase_if(m_groups, [&](IFaxDialGroupData* g) {
                return gone.count(static_cast<CFaxDialGroupData*>(g));
            });
            std::erase_if(m_allItems, [&](IFaxDialData* item) {
                return gone.count(dynamic_cast<const void*>(item));
            });
            return kTrue;
        },
        kFalse);
}

int CFaxDialLogic::save() {
    return Guarded([&]() -> int { return SaveBook() ? kTrue : kFalse; }, kFalse);
}

IFaxDialPersonalData* CFaxDialLogic::MakeContact(std::string category) {
    auto record = std::make_unique<Entry>();
    record->category = std::move(category);
    auto item = std::make_unique<CFaxDialPersonalData>(this, std::move(record));
    CFaxDialPersonalData* made = item.get();
    // The book owns the new item but does not list it: it stays out of m_contacts, and addContact
    // later copies its texts into a listed one.
    m_items.push_back(std::move(item));
    return made;
}

IFaxDialGroupData* CFaxDialLogic::MakeGroup(std::string category) {
    auto record = std::make_unique<Group>();
    record->text = std::move(category);
    auto item = std::make_unique<CFaxDialGroupData>(this, std::move(record));
    CFaxDialGroupData* made = item.get();
    m_items.push_back(std::move(item));
    return made;
}

CFaxDialLogic* CFaxDialLogic::BookFor(int kind) {
    if (kind != KIND_PERSONAL && kind != KIND_COMMON)
        return this;
    // The factory stores only CFaxDialLogic objects, so the downcast holds. It returns null when
    // the book could not be made, which newContact and newGroup check. A book first made through
    // this call has no listener.
    return static_cast<CFaxDialLogic*>(
        CFaxDialFactory::GetFaxDialLogic(nullptr, static_cast<unsigned>(kind), 0));
}

// The detached item belongs to the factory's book of that kind; other kinds get one of this
// book.
IFaxDialPersonalData* CFaxDialLogic::newContact(std::string category, int kind) {
    return Guarded(
        [&]() -> IFaxDialPersonalData* {
            CFaxDialLogic* book = BookFor(kind);
            if (!book)
                return nullptr;
            return book->MakeContact(std::move(category));
        },
        nullptr);
}

IFaxDialGroupData* CFaxDialLogic::newGroup(std::string category, int kind) {
    return Guarded(
        [&]() -> IFaxDialGroupData* {
            CFaxDialLogic* book = BookFor(kind);
            if (!book)
                return nullptr;
            return book->MakeGroup(std::move(category));
        },
        nullptr);
}

IFaxDialGroupData* CFaxDialLogic::toGroup(IFaxDialData* item) {
    // A null item or one of the other kind gives null; the item's book is not checked.
    return dynamic_cast<IFaxDialGroupData*>(item);
}

IFaxDialPersonalData* CFaxDialLogic::toContact(IFaxDialData* item) {
    return dynamic_cast<IFaxDialPersonalData*>(item);
}

int CFaxDialLogic::importFile(int kind, std::string& path, std::vector<std::string>& columns) {
    // The result of the transfer is passed on as it is; only an exception turns into kFalse.
    return Guarded([&]() -> int { return m_transfer.importFile(kind, path, columns); }, kFalse);
}

int CFaxDialLogic::exportFile() {
    return Guarded([&]() -> int { return m_transfer.exportFile(); }, kFalse);
}

int CFaxDialLogic::importBook() {
    return Guarded([&]() -> int { return m_transfer.importBook(); }, kFalse);
}

int CFaxDialLogic::exportBook() {
    return Guarded([&]() -> int { return m_transfer.exportBook(); }, kFalse);
}

// --- import and export ----------------------------------------------------------------------

void CFaxDialLogic::onContactImported() {
    // This lists the last entry of the store, so it has to be called once after each insertion. A
    // second call would list the same entry twice, and a missed one would leave an entry without
    // an item.
    const std::uint32_t count = m_store->GetEntryCount();
    if (count == 0)
        return;
    Notify(IFaxDialStatusListen::ITEMS_ADDED, ListContact(count - 1));
}

std::vector<IFaxDialTransferBook::CONTACT_TEXTS> CFaxDialLogic::listContactTexts() {
    std::vector<CONTACT_TEXTS> texts;
    texts.reserve(m_contacts.size());
    for (IFaxDialPersonalData* c : m_contacts) {
        // The braces fill the record by position, so this order has to match the fields of
        // CONTACT_TEXTS. Deleted contacts are no longer in m_contacts and do not appear.
        texts.push_back({c->getName(), c->getCompany(), c->getEmail(), c->getFax(), c->getPhone(),
                         c->getAddress(), c->getCategory(), c->getNotes()});
    }
    return texts;
}

// The earlier items stay alive, detached, for holders that still point at them.
void CFaxDialLogic::clearBook() {
    // The items must copy their records before ResetBook removes them.
    RetireItems();
    // The queued ids belong to the old contents and must not be applied to whatever is loaded
    // next.
    m_pendingContacts.clear();
    m_pendingGroups.clear();
    m_store->ResetBook();
    m_store->ReleaseAll();
    // The next load or save has to set the key again, which picks up the password then in effect.
    m_keyed = false;
    m_keepFile = false;
}

void CFaxDialLogic::loadBook() {
    // These are the constructor's two steps again. The item lists must have been emptied by
    // clearBook first, since BuildItems only appends.
    OpenBookFile();
    BuildItems();
}
