/*
 * Decides what the user administration may do and turns entries, role rights and "|" lists into
 * text and back. The functions share no changing state: they read their arguments and return a
 * value, a string id for a refusal or 0 for a pass, so a window can call them in any order. An
 * import runs in two steps: importLine splits a line into an entry, then importRefusal checks that
 * entry with passwordRefusal and isWideRole. Entry pointers in the lists are dereferenced without
 * a test, so those lists must not hold null.
 */
#include "desk/addressbook/users/userrules.h"

#include <algorithm>

#include "common/faxapputils.h"
#include "platform/text.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace userrules {

namespace {

using Entry = IFaxUser::USER_DATA;

bool isKind(const Entry* e, int kind) {
    return e && e->kind == kind;
}

// Counts UTF-8 characters by leaving out continuation bytes, which have the bit pattern 10xxxxxx.
// "角色" takes six bytes but counts as 2.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

bool commandEnabled(unsigned id, const CommandFacts& f) {
    using namespace fax::cmdid;
    if (!f.folder)
        return false;
    const bool admin = f.unitAdmin || f.departmentAdmin;
    const bool base = f.statusOk && f.localUsers;
    // New departments, roles and groups need the unit administrator; being a department
    // administrator is not enough.
    const bool structure = base && f.newServer && f.unitAdmin;
    switch (id) {
        case USER_NEW_USER:
        case USER_IMPORT:
        case USER_EXPORT:
            // An older server needs no more than the base condition. A newer one also needs an
            // administrator and a unit or department as the current entry, because the new user is
            // placed under it, and no other entry being composed.
            return base && (!f.newServer || (admin && f.current && f.editState != 2 &&
                                             (isKind(f.current, Entry::KIND_UNIT) ||
                                              isKind(f.current, Entry::KIND_DEPARTMENT))));
        case USER_NEW_DEPARTMENT:
            return structure && isKind(f.current, Entry::KIND_UNIT);
        case USER_NEW_ROLE:
            return structure && f.nodeKind == 2;
        case USER_NEW_GROUP:
            return structure && f.nodeKind == 3;
        case USER_DELETE:
            // An entry whose node still has children cannot be deleted, nor can one with an id
            // below 640: 639 is refused, 640 passes.
            return base && admin && f.current && !f.nodeHasChildren && f.current->id >= 640;
        case USER_SHOW_ROLES:
        case USER_SHOW_GROUPS:
            // The two view switches do not ask for localUsers, unlike the commands that change
            // entries.
            return f.statusOk && f.newServer && f.unitAdmin;
        case USER_NEW_MENU:
            return true;
        default:
            return false;
    }
}

bool commandChecked(unsigned id, int flags) {
    if (id == fax::cmdid::USER_SHOW_ROLES)
        return (flags & Entry::KIND_ROLE) != 0;
    if (id == fax::cmdid::USER_SHOW_GROUPS)
        return (flags & Entry::KIND_GROUP) != 0;
    return false;
}

// Returns the flags unchanged for any other id.
int toggledFlags(unsigned id, int flags) {
    int bits = 0;
    if (id == fax::cmdid::USER_SHOW_ROLES)
        bits = Entry::KIND_ROLE | 2;
    else if (id == fax::cmdid::USER_SHOW_GROUPS)
        bits = Entry::KIND_GROUP | 4;
    else
        return flags;
    // Masking with ~6 strips the node bits 2 and 4, so the kind bit alone decides the direction.
    // Flags 0 become KIND_ROLE | 2, and a second call brings back 0; a node bit set without its
    // kind bit counts as off.
    const int kindBit = bits & ~6;
    return (flags & kindBit) ? (flags & ~bits) : (flags | bits);
}

std::string exportText(const std::vector<IFaxUser::USER_DATA*>& list) {
    std::string out;
    for (const Entry* e : list) {
        if (e->kind != Entry::KIND_USER)
            continue;
        // The break goes before each line but the first, which keeps the text free of a trailing
        // one.
        if (!out.empty())
            out += '\n';
        out += e->name + ',' + e->displayName + ",," + e->email + ',' + e->extension + ',' +
               std::to_string(e->id);
    }
    return out;
}

bool importLine(const std::string& line, int parentId, IFaxUser::USER_DATA* user) {
    std::vector<std::string> items;
    CFaxAppUtils::convertStringToList(line, ',', &items);
    // The count is checked before user is written, so a refused line leaves the caller's entry as
    // it was.
    if (items.size() != 6)
        return false;
    *user = Entry{};
    user->kind = Entry::KIND_USER;
    user->parentId = parentId;
    user->name = items[0];
    user->displayName = items[1];
    user->password = items[2];
    user->email = items[3];
    user->extension = items[4];
    // The sixth field becomes the detail, which importRefusal compares with the role ids.
    user->detail = items[5];
    return true;
}

unsigned passwordRefusal(bool newEntry, const std::string& password, const std::string& confirm) {
    const std::string typed = fax::text::trim(password);
    // A new entry may not keep the placeholder, since there is no earlier password it could stand
    // for.
    if (newEntry && (typed.empty() || password == kPasswordPlaceholder))
        return fax::strid::PASSWORD_EMPTY_OR_MISMATCH;
    if (typed != fax::text::trim(confirm))
        return fax::strid::PASSWORD_EMPTY_OR_MISMATCH;
    // An existing entry may leave the password empty. Otherwise five characters are refused and
    // six pass, counted as characters and not as bytes.
    if (!password.empty() && characters(password) <= 5)
        return fax::strid::PASSWORD_TOO_SHORT;
    return 0;
}

// Reads "1-10,8-11" as (1, 10) and (8, 11). An item without a dash is skipped and does not make
// the rest fail.
Rights parseRights(const std::string& text) {
    Rights out;
    std::vector<std::string> items;
    CFaxAppUtils::convertStringToList(text, ',', &items);
    for (const std::string& item : items) {
        const auto dash = item.find('-');
        if (item.empty() || dash == std::string::npos)
            continue;
        out.emplace_back(fax::text::toInt(item.substr(0, dash)),
                         fax::text::toInt(item.substr(dash + 1)));
    }
    return out;
}

std::string rightsText(const Rights& rights) {
    std::string out;
    for (const auto& [scope, right] : rights) {
        if (!out.empty())
            out += ',';
        out += std::to_string(scope) + '-' + std::to_string(right);
    }
    return out;
}

// The lists are static, so the returned reference stays valid after the call. Scopes 2 and 4 share
// one list, which lacks the rights 30 and 50 of scope 1.
const std::vector<int>& offeredRights(int scope) {
    static const std::vector<int> user{10, 30, 31, 32, 33, 34, 40, 41, 42, 50, 51, 52, 53, 60, 61};
    static const std::vector<int> wider{10, 31, 32, 33, 34, 40, 41, 42, 51, 52, 53, 60, 61};
    static const std::vector<int> global{11, 12, 13};
    static const std::vector<int> none;
    switch (scope) {
        case 1:
            return user;
        case 2:
        case 4:
            return wider;
        case 8:
            return global;
        default:
            return none;
    }
}

bool isWideRole(const std::string& text) {
    // The leading comma lets the first item match like the later ones and ties the match to a
    // whole scope number: "4-31" is found, "14-31" is not.
    const std::string framed = ',' + text + ',';
    return framed.find(",8-") != std::string::npos || framed.find(",4-") != std::string::npos;
}

std::vector<std::string> splitItems(const std::string& list) {
    std::vector<std::string> items;
    std::string::size_type start = 0;
    while (true) {
        const auto bar = list.find('|', start);
        // Without a further bar, substr cuts at the end of the text. Empty items are kept: "a||b"
        // gives three items, and an empty list gives one empty item.
        items.push_back(list.substr(start, bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return items;
}

std::string itemName(const std::string& list, int id) {
    for (const std::string& item : splitItems(list)) {
        const auto colon = item.find(':');
        // The split is at the first colon, so a name may hold colons itself. With duplicate
        // numbers the first item wins.
        if (colon != std::string::npos && fax::text::toInt(item.substr(0, colon)) == id)
            return item.substr(colon + 1);
    }
    return {};
}

unsigned importRefusal(const IFaxUser::USER_DATA& user,
                       const std::vector<const IFaxUser::USER_DATA*>& roles, bool unitScope,
                       bool newServer) {
    if (fax::text::trim(user.name).empty())
        return fax::strid::NAME_MUST_NOT_BE_EMPTY;
    // The password serves as its own confirmation, so the comparison cannot fail and just the
    // empty, placeholder and length checks count.
    if (const unsigned refused = passwordRefusal(true, user.password, user.password))
        return refused;
    if (!newServer)
        return 0;
    const Entry* role = nullptr;
    // Ids are compared as text, so the detail must be written just as to_string writes the id:
    // "0700" does not match 700.
    for (const Entry* r : roles)
        if (r->kind == Entry::KIND_ROLE && std::to_string(r->id) == user.detail)
            role = r;
    // Here the role's detail is its rights text, whereas the user's detail is a role id.
    if (user.parentId == 0 || !role || (!unitScope && isWideRole(role->detail)))
        return fax::strid::CHOOSE_DEPARTMENT_AND_ROLE;
    return 0;
}

}  // namespace userrules
