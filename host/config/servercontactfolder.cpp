/*
 * Keeps an address book of groups and contacts in memory and mirrors it to the appliance over SITE
 * commands. loadServerItems fills the book through readBook, which parses the listing and lets
 * linkMembers join groups and contacts by id. Adds and changes check the fields, send the command
 * and touch memory only after the appliance has accepted it, then tell the listener. m_items owns
 * the items, while the other lists and the links between items are plain pointers into it, so a
 * reload in clear ends the life of listed and removed items. Callers' pointers are matched against
 * these lists before a delete uses them.
 */
#include "host/config/servercontactfolder.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "host/config/directoryfields.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "platform/text.h"
#include "resources/stringids.h"

using fax::host::CFaxDialData;
using fax::host::CFaxDialGroupData;
using fax::host::CFaxDialPersonalData;
using fax::host::ContactRecord;
using fax::host::GroupRecord;

namespace {

using fax::config::kFieldBreakers;
using fax::config::kListReply;

using fax::fail;

// Fields travel joined by ':' with no escaping here, so a text that would break up the command has
// to be refused before the command is built. The callers then return 0 and send nothing.
bool fieldsFit(std::initializer_list<std::string_view> fields) {
    return fax::config::fieldsFit(fields, kFieldBreakers);
}

// Builds the member field of a group command. A null list gives an empty field and null entries
// are passed over without leaving a stray comma: ids 3, null, 7 give "3,7".
std::string joinIds(const std::vector<IFaxDialPersonalData*>* members) {
    std::string out;
    if (members)
        for (IFaxDialPersonalData* member : *members) {
            if (!member)
                continue;
            if (!out.empty())
                out += ",";
            out += std::to_string(member->getId());
        }
    return out;
}

// Removes all entries equal to value and does nothing when there is none. Pointers are dropped
// from the list, the objects stay alive. The value is taken by copy because std::remove shifts
// elements while it still compares, which would alter a reference into the same list.
template <typename T, typename U>
void eraseValue(std::vector<T>& list, U value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

namespace fax::host {

// Works in two passes: contacts are indexed by id, then the ids of each group are looked up. The
// items must be this library's own classes, as the casts are unchecked.
void linkMembers(const std::vector<IFaxDialGroupData*>& groups,
                 const std::vector<IFaxDialPersonalData*>& contacts) {
    std::unordered_map<int, std::vector<CFaxDialPersonalData*>> byId;
    byId.reserve(contacts.size());
    for (IFaxDialPersonalData* c : contacts)
        byId[c->getId()].push_back(static_cast<CFaxDialPersonalData*>(c));
    // Emptied for each group: a contact may belong to several groups but is to be linked once
    // within one.
    std::unordered_set<int> listed;
    for (IFaxDialGroupData* g : groups) {
        auto* group = static_cast<CFaxDialGroupData*>(g);
        listed.clear();
        for (int id : group->record()->memberIds) {
            // With the ids 4, 9, 4 the second 4 is not inserted again and is skipped, so the order
            // of first mention holds.
            if (!listed.insert(id).second)
                continue;
            const auto found = byId.find(id);
            if (found == byId.end())
                continue;
            // Appends without searching for an existing link, unlike link(). That holds because
            // the items are freshly read and the ids were just freed of duplicates; calling this
            // on a linked book would double the links.
            for (CFaxDialPersonalData* contact : found->second) {
                group->linkedMembers().push_back(contact);
                contact->linkedGroups().push_back(group);
            }
        }
    }
}

}  // namespace fax::host

// Returns a new vector, so a caller may change or keep it without touching the links. The items it
// points to still belong to the folder.
std::vector<IFaxDialGroupData*> CFaxDialPersonalData::getGroups() {
    return {m_groups.begin(), m_groups.end()};
}

std::vector<IFaxDialPersonalData*> CFaxDialGroupData::getMembers() {
    return {m_members.begin(), m_members.end()};
}

CServerContactFolder::CServerContactFolder(IFaxFolder* node, CServerConnection* connection)
    : CServerDataFolder(node, TYPE_SERVER_CONTACTS, connection, "contacts", "contacts") {
    setState(STATE_LEAF);
}

// Destroying m_items frees listed, detached and removed items alike, so no item pointer a caller
// got may be used after the folder is gone.
CServerContactFolder::~CServerContactFolder() = default;

// The two rights are tested independently. An account with both gets 0x300000; without an account
// or a logon nothing is offered.
unsigned CServerContactFolder::doGetAction() {
    IFaxConnectConfig* account = getConnectConfig();
    if (!account || !account->isLoggedIn())
        return 0;
    unsigned mask = 0;
    if (account->hasRight(IFaxConnectConfig::RIGHT_VIEW_CONTACTS))
        mask |= ACTION_VIEW_CONTACTS;
    if (account->hasRight(IFaxConnectConfig::RIGHT_MODIFY_CONTACTS))
        mask |= ACTION_MODIFY_CONTACTS;
    return mask;
}

// Sets both directions of the link, checking each side by itself, so a repeated call adds nothing.
// The id lists in the records are not touched; callers keep them in step.
void CServerContactFolder::link(CFaxDialGroupData* group, CFaxDialPersonalData* contact) {
    auto& members = group->linkedMembers();
    if (std::find(members.begin(), members.end(), contact) == members.end())
        members.push_back(contact);
    auto& groups = contact->linkedGroups();
    if (std::find(groups.begin(), groups.end(), group) == groups.end())
        groups.push_back(group);
}

// Shortens both link lists. A caller that walks one of them has to walk a copy, or its iterator
// becomes invalid.
void CServerContactFolder::unlink(CFaxDialGroupData* group, CFaxDialPersonalData* contact) {
    eraseValue(group->linkedMembers(), contact);
    eraseValue(contact->linkedGroups(), group);
}

// Empties the listed views first, since they point into m_items, then frees what is not detached.
void CServerContactFolder::clear() {
    m_all.clear();
    m_groups.clear();
    m_contacts.clear();
    std::vector<std::unique_ptr<CFaxDialData>> kept;
    // Items from newContact and newGroup stay, because a caller may still be filling one while the
    // book reloads. They remain in m_detached after being added too, so they live as long as the
    // folder.
    for (auto& item : m_items)
        if (std::find(m_detached.begin(), m_detached.end(), item.get()) != m_detached.end())
            kept.push_back(std::move(item));
    // The old vector is released here, and with it the listed and removed items. Pointers to them
    // held by views are dead from this point on.
    m_items = std::move(kept);
}

void CServerContactFolder::retire(CFaxDialData* item) {
    // Views may still show it until they reload: kept until the next reload.
    eraseValue(m_all, static_cast<IFaxDialData*>(item));
    // The dynamic_cast finds the concrete class, from which the pointer converts to the base type
    // this list stores. An item is either a group or a contact, so just one of the two blocks
    // takes effect.
    if (auto* group = dynamic_cast<CFaxDialGroupData*>(item))
        eraseValue(m_groups, static_cast<IFaxDialGroupData*>(group));
    if (auto* contact = dynamic_cast<CFaxDialPersonalData*>(item))
        eraseValue(m_contacts, static_cast<IFaxDialPersonalData*>(contact));
}

// Called once the lists and the record hold the new state, so a listener that reads the book sees
// the change. The logon scope of the change is still open at that moment.
void CServerContactFolder::notify(int code, IFaxDialData* item) {
    if (m_listener)
        m_listener->onChanged(code, {item});
}

// The reply pointer must not be null: it is read when the command is refused.
std::unique_ptr<CServerLogon> CServerContactFolder::sendChange(const std::string& command,
                                                               std::string* reply) {
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    // A logon that did not open is not reported through fail here, while a refused command is.
    if (!scope->isOpen())
        return nullptr;
    if (!sendCommand(command, 200, reply)) {
        fail(fax::strid::ADD_USER_FAILED, *reply);
        return nullptr;
    }
    return scope;
}

// Makes a second item around the given record instead of listing the caller's item. When that item
// came from newContact or newGroup, both share the record, so the caller's item shows the new id
// as well and bookItem can later lead from one to the other.
template <class Item, class Record, class Listed>
Item* CServerContactFolder::listAdded(const std::shared_ptr<Record>& record,
                                      const std::string& reply, std::vector<Listed*>& list) {
    // A reply that yields no positive id leaves the record's id as it was, which is 0 for a new
    // record.
    if (const int id = fax::config::bracketedId(reply); id > 0)
        record->id = id;
    auto item = std::make_unique<Item>(record);
    // The plain pointer is taken before the move below, which leaves the unique_ptr empty.
    Item* added = item.get();
    list.push_back(added);
    m_all.push_back(added);
    m_items.push_back(std::move(item));
    return added;
}

// A nonzero refresh empties the book, which makes the read below happen. With refresh 0 a filled
// book is returned as it stands, whatever ownerId says, so changing the owner needs a refresh. An
// empty book is read again on each call. The returned pointer is to the live list, which later
// changes alter.
std::vector<IFaxDialData*>* CServerContactFolder::loadServerItems(int refresh, int ownerId) {
    if (refresh)
        clear();
    if (!m_all.empty())
        return &m_all;
    readBook(ownerId);
    return &m_all;
}

void CServerContactFolder::readBook(int ownerId) {
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    // On a failed logon or listing the error is set and the book stays empty, so the caller has to
    // look at the last error to tell a failure from an empty book.
    if (!scope->isOpen()) {
        fail(fax::strid::READ_USERS_FAILED, FaxErrorHelper::getErrorMessage());
        return;
    }
    std::string text;
    if (!sendCommandLines("SITE CLIST " + std::to_string(ownerId), kListReply, kListReply, text,
                          false)) {
        fail(fax::strid::READ_USERS_FAILED, FaxErrorHelper::getErrorMessage());
        return;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = fax::text::trim(fax::text::trim(line, "\r"));
        // The appliance may write "(null)" for a missing value; it becomes an empty field. The
        // search resumes at the place of the cut, so two in a row both go: "5:Lee:(null)::" turns
        // into "5:Lee:::".
        for (std::size_t pos = line.find("(null)"); pos != std::string::npos;
             pos = line.find("(null)", pos))
            line.erase(pos, 6);
        std::vector<std::string> fields;
        CFaxAppUtils::convertStringToList(line, ':', &fields);
        // The number of fields tells the kinds apart: five make a group, nine a contact, and a
        // line with another count is passed over. "12:Sales:3,4:A:memo" is group 12 with the
        // members 3 and 4.
        if (fields.size() == 5) {
            auto record = std::make_shared<GroupRecord>();
            record->id = fax::text::toInt(fields[0]);
            record->name = fields[1];
            std::vector<std::string> ids;
            // A group without members keeps an empty id list, whatever the splitter makes of empty
            // text.
            if (!fields[2].empty()) {
                CFaxAppUtils::convertStringToList(fields[2], ',', &ids);
                for (const std::string& id : ids)
                    record->memberIds.push_back(fax::text::toInt(id));
            }
            record->category = fields[3];
            record->note = fields[4];
            auto item = std::make_unique<CFaxDialGroupData>(record);
            m_groups.push_back(item.get());
            m_all.push_back(item.get());
            m_items.push_back(std::move(item));
        } else if (fields.size() == 9) {
            // The fields come in the order in which addContact sends them, which is not the order
            // of the members in ContactRecord.
            auto record = std::make_shared<ContactRecord>();
            record->id = fax::text::toInt(fields[0]);
            record->name = fields[1];
            record->fax = fields[2];
            record->phone = fields[3];
            record->email = fields[4];
            record->company = fields[5];
            record->address = fields[6];
            record->category = fields[7];
            record->note = fields[8];
            auto item = std::make_unique<CFaxDialPersonalData>(record);
            m_contacts.push_back(item.get());
            m_all.push_back(item.get());
            m_items.push_back(std::move(item));
        }
    }
    // Linking waits for the last line, because a group may be listed before the contacts it names.
    fax::host::linkMembers(m_groups, m_contacts);
}

// Runs in two passes so that the very item wins over an earlier one that has the same id.
CFaxDialPersonalData* CServerContactFolder::ownContact(IFaxDialPersonalData* contact) {
    if (!contact)
        return nullptr;
    for (IFaxDialPersonalData* c : m_contacts)
        if (c == contact)
            return static_cast<CFaxDialPersonalData*>(c);
    // From here on the caller's item is read, so it must still be alive. The first book contact
    // with its id is taken, which lets a contact from another book or an older copy stand for the
    // book's own.
    const int id = contact->getId();
    for (IFaxDialPersonalData* c : m_contacts)
        if (c->getId() == id)
            return static_cast<CFaxDialPersonalData*>(c);
    return nullptr;
}

int CServerContactFolder::addContact(IFaxDialPersonalData* contact) {
    if (!contact) {
        fail(fax::strid::BAD_FOLDER_ARGUMENT, "");
        return 0;
    }
    // An item of this book shares its record; another book's is copied.
    std::shared_ptr<ContactRecord> record;
    // Sharing the record lets the id from the reply reach the caller's item. An item of another
    // class has no such record, so its fields are copied, and its id is left out because the
    // appliance gives a new one.
    if (auto* own = dynamic_cast<CFaxDialPersonalData*>(contact)) {
        record = own->record();
    } else {
        record = std::make_shared<ContactRecord>();
        record->ownerId = contact->getOwner();
        record->name = contact->getName();
        record->fax = contact->getFax();
        record->phone = contact->getPhone();
        record->email = contact->getEmail();
        record->company = contact->getCompany();
        record->address = contact->getAddress();
        record->category = contact->getCategory();
        record->note = contact->getNotes();
    }
    const ContactRecord& r = *record;
    if (!fieldsFit({r.name, r.fax, r.phone, r.email, r.company, r.address, r.category, r.note}))
        return 0;
    // The first 0 marks a contact, and the second stands where modifyContact puts the id. Owner 4,
    // name Ann and fax 123 with the rest empty give "SITE CADD 4 0:0:Ann:123::::::".
    const std::string command = "SITE CADD " + std::to_string(r.ownerId) + " 0:0:" + r.name + ":" +
                                r.fax + ":" + r.phone + ":" + r.email + ":" + r.company + ":" +
                                r.address + ":" + r.category + ":" + r.note;
    std::string reply;
    const auto scope = sendChange(command, &reply);
    if (!scope)
        return 0;
    CFaxDialPersonalData* added = listAdded<CFaxDialPersonalData>(record, reply, m_contacts);
    notify(IFaxDialStatusListen::ITEMS_ADDED, added);
    return 1;
}

int CServerContactFolder::addGroup(IFaxDialGroupData* group,
                                   std::vector<IFaxDialPersonalData*>* members) {
    if (!group) {
        fail(fax::strid::BAD_FOLDER_ARGUMENT, "");
        return 0;
    }
    std::shared_ptr<GroupRecord> record;
    if (auto* own = dynamic_cast<CFaxDialGroupData*>(group)) {
        record = own->record();
    } else {
        record = std::make_shared<GroupRecord>();
        record->ownerId = group->getOwner();
        record->name = group->getName();
        record->category = group->getCategory();
        record->note = group->getNotes();
    }
    if (!fieldsFit({record->name, record->category, record->note}))
        return 0;
    // The leading 1 marks a group, and the whole argument is quoted, unlike that of a contact.
    // Owner 4, name Sales and members 3 and 7 with no category or note give SITE CADD 4
    // "1:0:Sales:3,7::".
    const std::string command = "SITE CADD " + std::to_string(record->ownerId) +
                                " \"1:0:" + record->name + ":" + joinIds(members) + ":" +
                                record->category + ":" + record->note + "\"";
    std::string reply;
    const auto scope = sendChange(command, &reply);
    if (!scope)
        return 0;
    CFaxDialGroupData* added = listAdded<CFaxDialGroupData>(record, reply, m_groups);
    // The command carried the ids of all non-null members; in memory just those that ownContact
    // finds in this book are linked and recorded.
    if (members)
        for (IFaxDialPersonalData* member : *members)
            if (CFaxDialPersonalData* contact = ownContact(member)) {
                link(added, contact);
                record->memberIds.push_back(contact->getId());
            }
    notify(IFaxDialStatusListen::ITEMS_ADDED, added);
    return 1;
}

// The source supplies the eight text fields, while owner and id are those of the existing item. A
// refused change leaves the record as it was.
int CServerContactFolder::modifyContact(IFaxDialData* item, IFaxDialPersonalData* source) {
    auto* existing = dynamic_cast<CFaxDialPersonalData*>(item);
    if (!existing || !source) {
        fail(fax::strid::BAD_FOLDER_ARGUMENT, "");
        return 0;
    }
    const std::string name = source->getName(), fax = source->getFax(), phone = source->getPhone(),
                      email = source->getEmail(), company = source->getCompany(),
                      address = source->getAddress(), category = source->getCategory(),
                      note = source->getNotes();
    if (!fieldsFit({name, fax, phone, email, company, address, category, note}))
        return 0;
    const std::string command = "SITE cmod " + std::to_string(existing->getOwner()) +
                                " 0:" + std::to_string(existing->getId()) + ":" + name + ":" + fax +
                                ":" + phone + ":" + email + ":" + company + ":" + address + ":" +
                                category + ":" + note;
    std::string reply;
    const auto scope = sendChange(command, &reply);
    if (!scope)
        return 0;
    // The record may be shared with the item newContact handed out, so that item shows the new
    // texts too.
    ContactRecord& r = *existing->record();
    r.name = name;
    r.phone = phone;
    r.fax = fax;
    r.address = address;
    r.email = email;
    r.note = note;
    r.company = company;
    r.category = category;
    notify(IFaxDialStatusListen::ITEMS_CHANGED, existing);
    return 1;
}

// The member list is the complete new membership, not an addition to the old one: leaving a
// contact out removes it, and a null list empties the group.
int CServerContactFolder::modifyGroup(IFaxDialData* item, IFaxDialGroupData* source,
                                      std::vector<IFaxDialPersonalData*>* members) {
    auto* existing = dynamic_cast<CFaxDialGroupData*>(item);
    if (!existing || !existing->record() || !source) {
        fail(fax::strid::BAD_FOLDER_ARGUMENT, "");
        return 0;
    }
    const std::string name = source->getName(), category = source->getCategory(),
                      note = source->getNotes();
    if (!fieldsFit({name, category, note}))
        return 0;
    const std::string command = "SITE CMOD " + std::to_string(source->getOwner()) +
                                " \"1:" + std::to_string(existing->getId()) + ":" + name + ":" +
                                joinIds(members) + ":" + category + ":" + note + "\"";
    std::string reply;
    const auto scope = sendChange(command, &reply);
    if (!scope)
        return 0;
    GroupRecord& r = *existing->record();
    // Resolved to the book's own contacts first, since links must point to items this folder owns
    // and the comparison below goes by address.
    std::vector<CFaxDialPersonalData*> wanted;
    if (members)
        for (IFaxDialPersonalData* member : *members)
            if (CFaxDialPersonalData* contact = ownContact(member))
                wanted.push_back(contact);
    // A copy, because unlink takes entries out of the list being walked.
    const std::vector<CFaxDialPersonalData*> linked = existing->linkedMembers();
    for (CFaxDialPersonalData* contact : linked)
        if (std::find(wanted.begin(), wanted.end(), contact) == wanted.end()) {
            unlink(existing, contact);
            eraseValue(r.memberIds, contact->getId());
        }
    // Members already recorded are left alone. With 3 and 7 linked and 7 and 9 wanted, the loop
    // above drops 3, this one skips 7 and links 9, and the record ends with 7, 9.
    for (CFaxDialPersonalData* contact : wanted)
        if (std::find(r.memberIds.begin(), r.memberIds.end(), contact->getId()) ==
            r.memberIds.end()) {
            link(existing, contact);
            r.memberIds.push_back(contact->getId());
            contact->record()->groupIds.push_back(existing->getId());
        }
    r.category = category;
    r.note = note;
    r.name = name;
    notify(IFaxDialStatusListen::ITEMS_CHANGED, existing);
    return 1;
}

CFaxDialData* CServerContactFolder::bookItem(IFaxDialData* item) {
    // Compared by address first: an item a reload freed is never touched.
    if (std::find(m_all.begin(), m_all.end(), item) != m_all.end())
        return static_cast<CFaxDialData*>(item);
    // Still by address alone: a pointer that m_items does not own ends in null without being read.
    const auto made = std::find_if(m_items.begin(), m_items.end(), [&](const auto& own) {
        return static_cast<IFaxDialData*>(own.get()) == item;
    });
    if (made == m_items.end())
        return nullptr;
    // An item of newContact or newGroup that was added: the book's item shares its record.
    const auto recordOf = [](CFaxDialData* data) -> const void* {
        // Yields the address of the shared record as the item's identity. The unchecked cast below
        // holds because the items are either contacts or groups.
        if (auto* contact = dynamic_cast<CFaxDialPersonalData*>(data))
            return contact->record().get();
        return static_cast<CFaxDialGroupData*>(data)->record().get();
    };
    const void* record = recordOf(made->get());
    // Finds the listed twin of a detached item. Once that twin has been deleted nothing matches,
    // so a second delete of the same item gets null.
    for (IFaxDialData* listed : m_all)
        if (recordOf(static_cast<CFaxDialData*>(listed)) == record)
            return static_cast<CFaxDialData*>(listed);
    return nullptr;
}

// Handles the items one by one and goes on after a failure, so a result of 0 may still mean that
// some were deleted. A null list counts as done. An item named twice is refused the second time,
// as it has left the book by then.
int CServerContactFolder::deleteItems(std::vector<IFaxDialData*>* items, int) {
    if (!items)
        return 1;
    // The first failure is what the caller shows: later exchanges may set the last error anew.
    bool all = true;
    long failedCode = 0;
    std::string failedText;
    // Uses all as the mark for "no failure yet", so the error is copied once. It has to run right
    // after the failure, before another exchange can replace the last error.
    auto failed = [&] {
        if (all) {
            failedCode = FaxErrorHelper::getErrNum();
            failedText = FaxErrorHelper::getErrorMessage();
        }
        all = false;
    };
    const std::vector<IFaxDialData*> asked = *items;  // the caller may pass a list of this book
    for (IFaxDialData* item : asked) {
        CFaxDialData* own = bookItem(item);
        if (!own) {
            // Not in the book any more (deleted, or from before a reload) or not of this book.
            fail(fax::strid::BAD_FOLDER_ARGUMENT, "");
            failed();
            continue;
        }
        // The logon is opened anew for each item and released at the end of its turn, so one
        // failed logon does not keep the next item from being tried.
        auto scope = logon(CServerConnection::LOGON_MAY_ASK);
        if (!scope->isOpen()) {
            failed();
            continue;
        }
        std::string reply;
        if (!sendCommand(
                "SITE CDEL " + std::to_string(own->getOwner()) + " " + std::to_string(own->getId()),
                200, &reply)) {
            fail(fax::strid::READ_USERS_FAILED, reply);
            failed();
            continue;
        }
        if (auto* contact = dynamic_cast<CFaxDialPersonalData*>(own)) {
            // A copy again, since unlink shortens the contact's own list of groups.
            const std::vector<CFaxDialGroupData*> groups = contact->linkedGroups();
            for (CFaxDialGroupData* group : groups)
                unlink(group, contact);
        } else if (auto* group = dynamic_cast<CFaxDialGroupData*>(own)) {
            // Removing a group also takes its id out of the members' records; the contacts
            // themselves stay in the book.
            const std::vector<CFaxDialPersonalData*> members = group->linkedMembers();
            for (CFaxDialPersonalData* contact : members) {
                unlink(group, contact);
                eraseValue(contact->record()->groupIds, group->getId());
            }
        }
        // Reached after the appliance has confirmed the delete, so a refused item stays listed
        // with its links whole.
        retire(own);
    }
    // Puts the first failure back as the last error, over whatever later items have set.
    if (!all)
        FaxErrorHelper::setException(failedCode, failedText, "");
    return all ? 1 : 0;
}

// Adds to the caller's list without emptying it. When the format cannot be quoted or the listing
// fails, the list stays as it was and no result tells so.
void CServerContactFolder::listOwnerIds(std::vector<int>* ownerIds) {
    if (!ownerIds)
        return;
    std::string format;
    if (!CServerConnection::quoteArgument(FaxFileHelper::getServerQueryFullFmt(this), format))
        return;
    std::vector<std::string> lines;
    if (!listFileNames("FILEFMT " + format, "/" + getPath() + "/", "", lines))
        return;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        IFaxFile* record =
            FaxFileHelper::parseServerJobLine(this, getConnectConfig(), getUserAccess(), line);
        if (!record)
            continue;
        // The id is read before the parsed record is deleted, which this loop has to do itself.
        const int id = fax::text::toInt(record->getServerId());
        delete record;
        // Several lines may carry the same id: 4, 4, 9 add just 4 and 9, and ids already in the
        // list are not repeated.
        if (std::find(ownerIds->begin(), ownerIds->end(), id) == ownerIds->end())
            ownerIds->push_back(id);
    }
}

// Makes a blank contact with id 0 that is in none of the listed views. The caller fills it through
// its setters and passes it to addContact, which lists a new item on the same record.
IFaxDialPersonalData* CServerContactFolder::newContact(std::string category, int) {
    auto record = std::make_shared<ContactRecord>();
    record->category = std::move(category);
    auto item = std::make_unique<CFaxDialPersonalData>(record);
    CFaxDialPersonalData* made = item.get();
    // Without this entry the next reload would free the item while the caller still holds it.
    m_detached.push_back(made);
    m_items.push_back(std::move(item));
    return made;
}

// The counterpart of newContact for addGroup, with the same ownership: the folder keeps the group,
// the caller just borrows it.
IFaxDialGroupData* CServerContactFolder::newGroup(std::string category, int) {
    auto record = std::make_shared<GroupRecord>();
    record->category = std::move(category);
    auto item = std::make_unique<CFaxDialGroupData>(record);
    CFaxDialGroupData* made = item.get();
    m_detached.push_back(made);
    m_items.push_back(std::move(item));
    return made;
}

// Gives null for a contact, a null pointer or a group of another class, so callers can use it to
// test the kind.
IFaxDialGroupData* CServerContactFolder::toGroup(IFaxDialData* item) {
    return dynamic_cast<CFaxDialGroupData*>(item);
}

IFaxDialPersonalData* CServerContactFolder::toContact(IFaxDialData* item) {
    return dynamic_cast<CFaxDialPersonalData*>(item);
}
