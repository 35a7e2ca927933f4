// The user administration's decisions without windows: the node tree built from a directory,
// the search and the choice over it, the command states, the export and import lines, the
// checks of the edit forms and the role rights.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "desk/addressbook/users/userrules.h"
#include "desk/addressbook/users/usertreeparse.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/desk/userdirectory.h"

namespace {

using Entry = IFaxUser::USER_DATA;
// The kinds are distinct bits, so the same constants serve both as an entry's kind and, joined
// with |, as the mode that tells the parser which kinds to show.
constexpr int U = Entry::KIND_UNIT, D = Entry::KIND_DEPARTMENT, P = Entry::KIND_USER,
              G = Entry::KIND_GROUP, R = Entry::KIND_ROLE;

using Directory = fax::test::UserDirectory;

// The parser picks its captions by position: the roles node shows the first string and the groups
// node the third, as the expected shapes below spell out. Reordering this list breaks those
// shapes.
const std::vector<std::string> kLabels{"角色", "用户", "群组", "用户列表"};

// The tree as "label(child child)" with the nodes in order, for whole-shape comparisons.
std::string shape(const CTreeUserData& node) {
    // The label of the node passed in is not written, only its descendants, so the invisible root
    // leaves no trace in the text. A unit holding two childless users a and b gives "unit(a b)",
    // and a node without children gets no brackets. An empty tree gives "".
    std::string out;
    for (const auto& child : node.children) {
        if (!out.empty())
            out += ' ';
        out += child->label;
        if (!child->children.empty())
            out += '(' + shape(*child) + ')';
    }
    return out;
}

// The parser is a temporary that lives until the end of the return statement, which is long enough
// for shape() to copy everything into a string. No node pointer may leave this function.
std::string parseShape(const Directory& d, int mode, int ownDepartment = 0) {
    IFaxUser::SELECT_PARAM param(&d.list);
    param.mode = mode;
    return shape(*CTreeUserParse(param, ownDepartment, kLabels).root());
}

// The shared sample directory. Tests reach into it by index, with list[3] being li and list[5]
// being wang, so new entries belong at the end. Siblings appear in the tree in the order they are
// added here, and an entry without a display name is labelled with its plain name.
Directory office() {
    Directory d;
    d.add(U, 1, 0, "hq", "总部")
        .add(D, 700, 1, "sales", "销售")
        .add(P, 2, 1, "admin")
        .add(P, 701, 700, "li", "李四")
        .add(D, 702, 1, "it")
        .add(P, 703, 702, "wang")
        .add(R, 3, 0, "all", "", "8-11")
        .add(G, 704, 0, "team", "小组", "701,703");
    return d;
}

constexpr int kOrganisation = U | D | P;

// Compares whole trees as text, so a missing, extra or misplaced node fails the row. Each row
// changes the directory, the mode or the own department.
TEST(UserTree, ShapesFollowWhatTheDirectoryHolds) {
    struct Row {
        const char* name;
        const Directory* directory;
        int mode;
        int ownDepartment;
        const char* shape;
    };
    Directory noUnits;
    // Parent 9 does not exist. The department still moves up to the top level because there are no
    // units, but the user stray, whose parent is missing too, is dropped while departments are
    // present.
    noUnits.add(D, 700, 9, "sales").add(P, 701, 700, "li").add(P, 702, 9, "stray");
    Directory usersOnly;
    // With neither units nor departments the users themselves form the top level. The role r stays
    // out of the first shape because that mode lacks R.
    usersOnly.add(P, 5, 0, "a").add(P, 6, 0, "b").add(R, 3, 0, "r");
    const Directory offices = office();
    // Own department 702 makes "it" the top node and hides the unit above it. Own department 999
    // matches nothing, so the organisation part stays empty while the roles node still appears
    // through its own bit. A groups node without any group needs kShowGroupsNode; the last row
    // shows that its mode alone does not bring one up.
    const Row rows[] = {
        {"UnitsHoldDepartmentsAndUsers", &offices, kOrganisation, 0,
         "总部(销售(李四) admin it(wang))"},
        {"DepartmentsOnTopWithoutUnits", &noUnits, kOrganisation, 0, "sales(li)"},
        {"UsersOnTopWithoutUnitsAndDepartments", &usersOnly, kOrganisation, 0, "a b"},
        {"OwnDepartmentOnly", &offices, kOrganisation | userview::kOwnDepartment, 702, "it(wang)"},
        {"OwnDepartmentMissingLeavesItEmpty", &offices,
         kOrganisation | userview::kOwnDepartment | R | userview::kShowRolesNode, 999, "角色"},
        {"RolesThenGroupsAfterTheOrganisation", &offices, kOrganisation | R | G, 0,
         "总部(销售(李四) admin it(wang)) 角色(all) 群组(小组)"},
        {"EmptyGroupsNodeOnlyWithItsBit", &usersOnly, kOrganisation | G | userview::kShowGroupsNode,
         0, "a b 群组"},
        {"PickerShowsGroupsOnlyWhenThereAreSome", &usersOnly, 3840, 0, "a b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parseShape(*row.directory, row.mode, row.ownDepartment), row.shape);
    }
}

TEST(UserTree, ParentLinksInACircleEnd) {
    // A hostile or broken directory: each department names the other as its parent.
    Directory d;
    // Without units both departments stand on top, so each is expanded in its own right. Below a
    // comes b, whose child a is already on the path and is left out, giving a(b(u)). Below b come
    // a and u in directory order. The guard has to work per path: a single visited set for the
    // whole tree would lose the second expansion.
    d.add(D, 700, 701, "a").add(D, 701, 700, "b").add(P, 702, 701, "u");
    EXPECT_EQ(parseShape(d, kOrganisation), "a(b(u)) b(a u)");
}

TEST(UserTree, ImagesAndLabelsByKind) {
    Directory d = office();
    // User 600 gets the ordinary user image while user 2 gets the built-in one, so the id decides.
    // This limit is not the one for deleting, where id 639 still counts as built-in.
    d.add(P, 600, 1, "first");
    IFaxUser::SELECT_PARAM param(&d.list);
    param.mode = kOrganisation | R | G;
    CTreeUserParse parse(param, 0, kLabels);
    struct Row {
        int id;
        int image;
        const char* label;
    };
    for (const Row& r :
         {Row{1, CTreeUserData::IMAGE_UNIT, "总部"},
          Row{700, CTreeUserData::IMAGE_DEPARTMENT, "销售"},
          Row{2, CTreeUserData::IMAGE_BUILTIN_USER, "admin"},
          Row{600, CTreeUserData::IMAGE_USER, "first"}, Row{3, CTreeUserData::IMAGE_ROLE, "all"},
          Row{704, CTreeUserData::IMAGE_GROUP, "小组"}}) {
        SCOPED_TRACE(r.id);
        const CTreeUserData* node = parse.findNode(r.id);
        // Stops the test here on a missing node, since the next two lines dereference it.
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->image, r.image);
        EXPECT_EQ(node->label, r.label);
    }
    // The roles and groups nodes stand for no directory entry, so they are reached by position
    // behind the single unit instead of by id. The size is asserted first because the indexes rely
    // on it.
    const auto& top = parse.root()->children;
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[1]->image, CTreeUserData::IMAGE_ROLES);
    EXPECT_EQ(top[2]->image, CTreeUserData::IMAGE_GROUPS);
}

TEST(UserTree, SearchLooksOnlyBelowTheFirstTopLevelItem) {
    Directory d = office();
    // Added behind the office entries, so the indexes 3 and 5 used next still mean li and wang.
    d.add(U, 9, 0, "other").add(P, 710, 9, "lisa");
    d.list[3]->email = "li@example.com";
    d.list[5]->extension = "8123";
    IFaxUser::SELECT_PARAM param(&d.list);
    param.mode = kOrganisation | R | G;
    CTreeUserParse parse(param, 0, kLabels);
    // Keeps the order of the hits, so the expectations check the sequence as well as the set.
    auto ids = [&](const std::string& text) {
        std::vector<int> out;
        for (const CTreeUserData* n : parse.search(text))
            out.push_back(n->id);
        return out;
    };
    EXPECT_EQ(ids("li"), (std::vector<int>{701}));              // not lisa of the second unit
    // Part of a field is enough: "812" is found inside the extension 8123.
    EXPECT_EQ(ids("812"), (std::vector<int>{703}));             // extension
    EXPECT_EQ(ids("example"), (std::vector<int>{701}));         // mailbox
    EXPECT_EQ(ids("总部"), std::vector<int>{});                 // the top-level unit itself
    EXPECT_EQ(ids("all"), std::vector<int>{});                  // a role
    EXPECT_EQ(ids("LI"), std::vector<int>{});                   // case matters
    // Sales, admin and wang match by name, li only through "example" in the mailbox. The
    // department 700 is labelled 销售, so its hit shows that the plain name is searched and not just
    // the label.
    EXPECT_EQ(ids("a"), (std::vector<int>{700, 701, 2, 703}));  // depth-first order
}

TEST(UserTree, ChoiceTakesMatchingKinds) {
    Directory d = office();
    IFaxUser::SELECT_PARAM param(&d.list);
    param.mode = P | G;
    CTreeUserParse parse(param, 0, kLabels);
    const CTreeUserData* unit = parse.findNode(1);
    const CTreeUserData* li = parse.findNode(701);
    const CTreeUserData* wang = parse.findNode(703);
    // Each name is followed by a semicolon, so the text shows both how many entries were chosen
    // and in which order. In the single choice below wang wins over li because it was marked
    // first, although li comes first in the tree.
    auto names = [](const std::vector<Entry*>& chosen) {
        std::string out;
        for (const Entry* e : chosen)
            out += e->name + ';';
        return out;
    };
    // Single choice: the first marked entry of an offered kind, nothing for a unit alone.
    EXPECT_EQ(names(chosenEntries(param, {unit, wang, li})), "wang;");
    EXPECT_EQ(names(chosenEntries(param, {unit})), "");
    EXPECT_EQ(names(chosenEntries(param, {parse.root()->children.front().get()})), "");
    // The mode is read when the choice is made, so the tree built above can be reused. With check
    // boxes every marked entry of an offered kind is returned in the order of marking, and the
    // unit is skipped without ending the list.
    param.mode |= userview::kCheckBoxes;
    EXPECT_EQ(names(chosenEntries(param, {li, unit, wang})), "li;wang;");
}

TEST(UserCommands, StatesFollowRightsSelectionAndServer) {
    using namespace fax::cmdid;
    Entry unit, department, user, builtin;
    unit.kind = U;
    unit.id = 700;
    department.kind = D;
    department.id = 701;
    user.kind = P;
    user.id = 702;
    // Compared with user 702 in the delete rows: both are plain users, and only the id makes this
    // one undeletable.
    builtin.kind = P;
    builtin.id = 639;
    // The baseline in which a unit administrator has a unit selected. The rows change as little of
    // it as they can, so a failing row points to the fact responsible. The facts hold pointers to
    // the entries above, which must outlive the table.
    userrules::CommandFacts unitAdmin;
    unitAdmin.folder = true;
    unitAdmin.localUsers = true;
    unitAdmin.newServer = true;
    unitAdmin.unitAdmin = true;
    unitAdmin.current = &unit;
    unitAdmin.nodeKind = 4;
    // Takes the facts by value and returns the changed copy, so no row can alter the baseline or
    // another row.
    auto with = [](userrules::CommandFacts f, auto change) {
        change(f);
        return f;
    };
    const auto departmentAdmin = with(unitAdmin, [&](auto& f) {
        f.unitAdmin = false;
        f.departmentAdmin = true;
        f.current = &department;
    });
    // On an older server the administrator flag and the selection are both absent, yet importing
    // must stay enabled.
    const auto older = with(unitAdmin, [](auto& f) {
        f.newServer = false;
        f.unitAdmin = false;
        f.current = nullptr;
    });
    struct Row {
        const char* name;
        userrules::CommandFacts facts;
        unsigned id;
        bool enabled;
    };
    // Refusals are paired with an allowed case where possible. The department administrator asking
    // for a new department has the unit selected, exactly as in the allowed row, so only the
    // missing right can explain the refusal. Node kinds 2 and 3 are the roles and groups nodes of
    // the row names.
    const Row rows[] = {
        {"NewUserUnderUnit", unitAdmin, USER_NEW_USER, true},
        {"NewUserUnderDepartment", departmentAdmin, USER_NEW_USER, true},
        {"NoNewUserUnderUser", with(unitAdmin, [&](auto& f) { f.current = &user; }), USER_NEW_USER,
         false},
        {"NoNewUserWhileComposing", with(unitAdmin, [](auto& f) { f.editState = 2; }),
         USER_NEW_USER, false},
        {"OlderServerNeedsNoSelection", older, USER_IMPORT, true},
        {"NothingWithoutLocalUsers", with(unitAdmin, [](auto& f) { f.localUsers = false; }),
         USER_EXPORT, false},
        {"NothingWithoutFolder", with(unitAdmin, [](auto& f) { f.folder = false; }),
         USER_SHOW_ROLES, false},
        {"NewDepartmentUnderUnit", unitAdmin, USER_NEW_DEPARTMENT, true},
        {"DepartmentAdminMakesNoDepartment",
         with(departmentAdmin, [&](auto& f) { f.current = &unit; }), USER_NEW_DEPARTMENT, false},
        {"NewRoleOnRolesNode", with(unitAdmin, [](auto& f) { f.nodeKind = 2; }), USER_NEW_ROLE,
         true},
        {"DepartmentAdminMakesNoRole", with(departmentAdmin, [](auto& f) { f.nodeKind = 2; }),
         USER_NEW_ROLE, false},
        {"NewGroupOnGroupsNode", with(unitAdmin, [](auto& f) { f.nodeKind = 3; }), USER_NEW_GROUP,
         true},
        {"DepartmentAdminShowsNoGroups", departmentAdmin, USER_SHOW_GROUPS, false},
        {"DeleteUser", with(unitAdmin, [&](auto& f) { f.current = &user; }), USER_DELETE, true},
        {"NoDeleteOfBuiltIn", with(unitAdmin, [&](auto& f) { f.current = &builtin; }), USER_DELETE,
         false},
        {"NoDeleteWithChildren", with(unitAdmin, [](auto& f) { f.nodeHasChildren = true; }),
         USER_DELETE, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(userrules::commandEnabled(row.id, row.facts), row.enabled);
    }
}

TEST(UserCommands, ShowingTwiceRestoresTheFlags) {
    for (unsigned id : {fax::cmdid::USER_SHOW_ROLES, fax::cmdid::USER_SHOW_GROUPS}) {
        SCOPED_TRACE(id);
        const int start = 0x700 | 8;
        const int once = userrules::toggledFlags(id, start);
        // Without this check a toggle that changed nothing would pass the round trip below.
        EXPECT_NE(once, start);
        EXPECT_TRUE(userrules::commandChecked(id, once));
        EXPECT_EQ(userrules::toggledFlags(id, once), start);
    }
    // Showing roles has to set two bits together, the kind bit R and bit 2, and leave the bits
    // already there untouched.
    EXPECT_EQ(userrules::toggledFlags(fax::cmdid::USER_SHOW_ROLES, 0x700), 0x700 | R | 2);
}

TEST(UserFiles, ExportWritesUsersOnly) {
    Directory d = office();
    d.list[3]->email = "li@example.com";
    d.list[3]->extension = "801";
    // The password is set so that the test can prove it is left out: the third field of li's line
    // stays empty.
    d.list[3]->password = "never";
    // The fields are name, display name, password, mailbox, extension and id, with lines joined by
    // a newline and none after the last. The sixth field is the user's own id here, whereas
    // importLine puts its sixth field into detail, where the import checks look for a role id.
    EXPECT_EQ(userrules::exportText(d.list),
              "admin,,,,,2\nli,李四,,li@example.com,801,701\nwang,,,,,703");
    // A directory without users gives an empty text, not an empty line.
    Directory none;
    none.add(U, 1, 0, "hq");
    EXPECT_EQ(userrules::exportText(none.list), "");
}

TEST(UserFiles, ImportTakesLinesOfSixFields) {
    Entry user;
    // Five fields and seven fields are both refused, so a stray comma inside a value rejects the
    // line instead of shifting the later fields.
    EXPECT_FALSE(userrules::importLine("a,b,c,d,e", 5, &user));
    EXPECT_FALSE(userrules::importLine("a,b,c,d,e,f,g", 5, &user));
    // Blanks around a field are trimmed, as with " zhao " and " 4 ". The parent comes from the
    // argument and not from the line, and the id stays 0.
    ASSERT_TRUE(userrules::importLine(" zhao , 赵 ,secret1,z@x,801, 4 ", 5, &user));
    EXPECT_EQ(user.kind, P);
    EXPECT_EQ(user.id, 0);
    EXPECT_EQ(user.parentId, 5);
    EXPECT_EQ(user.name, "zhao");
    EXPECT_EQ(user.displayName, "赵");
    EXPECT_EQ(user.password, "secret1");
    EXPECT_EQ(user.email, "z@x");
    EXPECT_EQ(user.extension, "801");
    EXPECT_EQ(user.detail, "4");
    // Five commas make six empty fields, which is a well-formed line. Whether the values are
    // acceptable is decided separately by importRefusal, which refuses this same line for its
    // empty name.
    EXPECT_TRUE(userrules::importLine(",,,,,", 5, &user));
}

TEST(UserFiles, ImportAppliesTheUserFormsChecks) {
    // Two roles that differ in reach: the pair 4-40 makes role 3 a wide one, while role 4 has no
    // such pair. Only a unit administrator may hand out the wide one.
    Entry narrow, wide;
    narrow.kind = wide.kind = R;
    narrow.id = 4;
    narrow.detail = "1-30,2-10";
    wide.id = 3;
    wide.detail = "2-10,4-40";
    const std::vector<const Entry*> roles{&narrow, &wide};
    struct Row {
        const char* name;
        const char* line;
        bool unitScope;
        bool newServer;
        unsigned refusal;
    };
    // The empty line lacks name, password and role at once and reports the name, so that check
    // comes first. In the last row role 1 is not in the list at all and still passes, because an
    // older server skips the role check.
    const Row rows[] = {
        {"Accepted", "zhao,赵,secret1,,,4", false, true, 0},
        {"SixEmptyFields", ",,,,,", true, true, fax::strid::NAME_MUST_NOT_BE_EMPTY},
        {"NoPassword", "zhao,,,,,4", true, true, fax::strid::PASSWORD_EMPTY_OR_MISMATCH},
        {"ShortPassword", "zhao,,abcde,,,4", true, true, fax::strid::PASSWORD_TOO_SHORT},
        {"UnknownRole", "zhao,,secret1,,,99", true, true, fax::strid::CHOOSE_DEPARTMENT_AND_ROLE},
        {"WideRoleForDepartmentAdmin", "zhao,,secret1,,,3", false, true,
         fax::strid::CHOOSE_DEPARTMENT_AND_ROLE},
        {"WideRoleForUnitAdmin", "zhao,,secret1,,,3", true, true, 0},
        {"OlderServerHasNoRoles", "zhao,,secret1,,,1", false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Entry user;
        ASSERT_TRUE(userrules::importLine(row.line, 5, &user));
        EXPECT_EQ(userrules::importRefusal(user, roles, row.unitScope, row.newServer), row.refusal);
    }
    // Role 4 exists and the rights suffice, so the parent 0 is the only possible reason for this
    // refusal.
    Entry orphan;
    ASSERT_TRUE(userrules::importLine("zhao,,secret1,,,4", 0, &orphan));
    EXPECT_EQ(userrules::importRefusal(orphan, roles, true, true),
              fax::strid::CHOOSE_DEPARTMENT_AND_ROLE);
}

TEST(UserForms, PasswordChecks) {
    // The text that stands in the form for an unchanged password. It is accepted for an existing
    // user and refused for a new one, who has nothing to keep.
    const std::string keep = userrules::kPasswordPlaceholder;
    struct Row {
        const char* name;
        bool isNew;
        std::string password, confirm;
        unsigned refusal;
    };
    // Two blanks count as empty. The length is counted in characters: 密码密码密 takes 15 bytes in
    // UTF-8 but is five characters and is refused, while six such characters pass. For an existing
    // user an empty pair is accepted, but a typed password must still match its confirmation and
    // be long enough.
    const Row rows[] = {
        {"NewNeedsOne", true, "  ", "  ", fax::strid::PASSWORD_EMPTY_OR_MISMATCH},
        {"NewMayNotKeep", true, keep, keep, fax::strid::PASSWORD_EMPTY_OR_MISMATCH},
        {"Differ", false, "secret1", "secret2", fax::strid::PASSWORD_EMPTY_OR_MISMATCH},
        {"FiveTooFew", true, "abcde", "abcde", fax::strid::PASSWORD_TOO_SHORT},
        {"ThreeTooFew", false, "abc", "abc", fax::strid::PASSWORD_TOO_SHORT},
        {"SixCharactersNotBytes", true, "密码密码密码", "密码密码密码", 0},
        {"FiveWideCharacters", true, "密码密码密", "密码密码密", fax::strid::PASSWORD_TOO_SHORT},
        {"ExistingKeeps", false, keep, keep, 0},
        {"ExistingEmpty", false, "", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(userrules::passwordRefusal(row.isNew, row.password, row.confirm), row.refusal);
    }
}

TEST(UserForms, RoleRightsTexts) {
    // Each pair is written as scope-right, so "2-10" becomes {2, 10}. Writing the pairs back must
    // give the same text in the same order.
    const userrules::Rights rights = userrules::parseRights("2-10,4-40");
    EXPECT_EQ(rights, (userrules::Rights{{2, 10}, {4, 40}}));
    EXPECT_EQ(userrules::rightsText(rights), "2-10,4-40");
    EXPECT_EQ(userrules::rightsText({}), "");
    // One wide pair is enough: 4-40 decides here although 1-30 stands before it.
    EXPECT_TRUE(userrules::isWideRole("1-30,4-40"));
    EXPECT_TRUE(userrules::isWideRole("8-11"));
    // The scope has to be compared as a whole number. "14-1" contains the characters "4-1", yet
    // scope 14 does not make the role wide.
    EXPECT_FALSE(userrules::isWideRole("1-30,2-10,14-1"));
    EXPECT_EQ(userrules::offeredRights(8), (std::vector<int>{11, 12, 13}));
    for (int scope : {1, 2, 4})
        for (int global : {11, 12, 13})
            EXPECT_EQ(std::count(userrules::offeredRights(scope).begin(),
                                 userrules::offeredRights(scope).end(), global),
                      0);
    // The list is number:name pairs separated by a bar, and a number that is not in it gives an
    // empty name.
    const std::string names = "10:管理用户|11:配置服务器";
    EXPECT_EQ(userrules::itemName(names, 11), "配置服务器");
    EXPECT_EQ(userrules::itemName(names, 12), "");
}

}  // namespace
