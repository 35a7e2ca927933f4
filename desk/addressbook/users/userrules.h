#pragma once
// The decisions of the user administration without windows: when its commands are enabled,
// the lines of an export and an import, the checks of the edit forms, and the role rights with
// their texts.

#include <string>
#include <utility>
#include <vector>

#include "ifaxuser.h"

namespace userrules {

// What the commands' states depend on.
struct CommandFacts {
    bool folder = false;      // a server node is administered
    bool statusOk = true;     // the appliance's status lets the directory change
    bool localUsers = false;  // the appliance keeps its users itself
    bool newServer = false;   // units, departments, roles and groups exist (010300 and later)
    bool unitAdmin = false;
    bool departmentAdmin = false;
    const IFaxUser::USER_DATA* current = nullptr;  // the entry shown in the form
    int editState = 1;                             // 2 while a new entry is composed
    int nodeKind = 1;                              // of the tree's current node
    bool nodeHasChildren = false;
    int flags = 0;  // the view parameter's mode
};

// Whether a command of the administration is enabled; false for any other id.
bool commandEnabled(unsigned id, const CommandFacts& facts);
// Whether "show roles" or "show groups" is checked.
bool commandChecked(unsigned id, int flags);
// The flags after "show roles" or "show groups": the kind bit and its node bit go together.
int toggledFlags(unsigned id, int flags);

// One line per user entry, in list order: name, display name, (empty) password, mailbox,
// extension, id; joined with "\n" without a final line break. Empty without users.
std::string exportText(const std::vector<IFaxUser::USER_DATA*>& list);
// A user of one import line under parent; false when the line has other than six fields.
bool importLine(const std::string& line, int parentId, IFaxUser::USER_DATA* user);

// The placeholder of an unchanged password.
inline constexpr char kPasswordPlaceholder[] = "()*&&*()";
// The string id that refuses a password (0 when it passes): empty or unequal (1358), too short
// (1357). A new entry needs one.
unsigned passwordRefusal(bool newEntry, const std::string& password, const std::string& confirm);

// Role rights: (scope, right id) pairs, scope 1 user, 2 department, 4 unit, 8 global.
using Rights = std::vector<std::pair<int, int>>;
Rights parseRights(const std::string& text);
std::string rightsText(const Rights& rights);
// The right ids a scope offers, in order; empty for an unknown scope.
const std::vector<int>& offeredRights(int scope);
// The scopes in the order of the scope box.
inline constexpr int kScopes[4] = {1, 2, 4, 8};
// A role with a right at unit or global scope, which a department administrator may not give.
bool isWideRole(const std::string& rightsText);

// The name of the item "<number>:<name>" of a "|" list whose number is id; empty when none.
std::string itemName(const std::string& list, int id);
// The items of a "|" list.
std::vector<std::string> splitItems(const std::string& list);

// Why an imported user is refused (a string id), 0 when it may be added: it passes the user
// form's checks on a new entry. roles: the directory's roles; unitScope: the administrator
// holds right 10 at unit scope; newServer: roles exist.
unsigned importRefusal(const IFaxUser::USER_DATA& user,
                       const std::vector<const IFaxUser::USER_DATA*>& roles, bool unitScope,
                       bool newServer);

}  // namespace userrules
