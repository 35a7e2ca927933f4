#pragma once
// The directory as a tree of nodes, without widgets: the organisation (units, departments and
// their users), then the roles node and the groups node. Shared by the administration window's
// tree and the user picker. The nodes borrow the directory's entries, so a reload of the
// directory needs a new parse.

#include <memory>
#include <string>
#include <vector>

#include "ifaxuser.h"

// Bits of a view parameter's mode besides the entry kinds (0x100 units ... 0x1000 roles).
namespace userview {
inline constexpr int kCheckBoxes = 1;      // several entries may be chosen
inline constexpr int kShowRolesNode = 2;   // the roles node even without roles
inline constexpr int kShowGroupsNode = 4;  // the groups node even without groups
inline constexpr int kOwnDepartment = 8;   // only the logged-on user's department
inline constexpr int kUnits = IFaxUser::USER_DATA::KIND_UNIT;
inline constexpr int kDepartments = IFaxUser::USER_DATA::KIND_DEPARTMENT;
inline constexpr int kUsers = IFaxUser::USER_DATA::KIND_USER;
inline constexpr int kGroups = IFaxUser::USER_DATA::KIND_GROUP;
inline constexpr int kRoles = IFaxUser::USER_DATA::KIND_ROLE;
}  // namespace userview

class CTreeUserData {
public:
    enum NodeKind { NODE_ROOT = 1, NODE_ROLES = 2, NODE_GROUPS = 3, NODE_ENTRY = 4 };
    // Images of the tree's image list.
    enum Image {
        IMAGE_ROLES = 0,
        IMAGE_USER = 1,
        IMAGE_GROUP = 2,
        IMAGE_GROUPS = 3,
        IMAGE_DEPARTMENT = 4,
        IMAGE_UNIT = 5,
        IMAGE_BUILTIN_USER = 6,
        IMAGE_ROLE = 7,
    };

    CTreeUserData(int kind, CTreeUserData* parent, IFaxUser::USER_DATA* entry);
    virtual ~CTreeUserData() = default;
    CTreeUserData(const CTreeUserData&) = delete;
    CTreeUserData& operator=(const CTreeUserData&) = delete;

    CTreeUserData* addChild(std::unique_ptr<CTreeUserData> child);
    bool isEntry() const { return nodeKind == NODE_ENTRY; }

    int nodeKind;
    CTreeUserData* parent;
    IFaxUser::USER_DATA* entry;  // borrowed; null but for entry nodes
    int id = -1;                 // the entry's id; -1 for other nodes
    std::vector<std::unique_ptr<CTreeUserData>> children;
    std::string label;
    int image = 0;
    int entryKind = 0;
};

class CTreeUserParse {
public:
    // The parameter is copied (its lists stay borrowed); ownDepartment is read with
    // userview::kOwnDepartment. labels: items of the category names ("角色|用户|群组|...").
    CTreeUserParse(const IFaxUser::SELECT_PARAM& param, int ownDepartment,
                   const std::vector<std::string>& labels);

    CTreeUserData* root() const { return m_root.get(); }
    const IFaxUser::SELECT_PARAM& param() const { return m_param; }
    int flags() const { return m_param.mode; }

    // The entry nodes below the first top-level node (its descendants, depth-first) whose
    // display name, name, mailbox or extension holds text.
    std::vector<CTreeUserData*> search(const std::string& text) const;
    // The first entry node depth-first with that id; null when none.
    CTreeUserData* findNode(int id) const;
    // The first top-level entry node; null when none.
    CTreeUserData* firstTopEntry() const;

    // The shown label of an entry: its display name, or its name when that is empty.
    static std::string entryLabel(const IFaxUser::USER_DATA& entry);

private:
    void addSubtree(CTreeUserData* node);

    IFaxUser::SELECT_PARAM m_param;
    std::unique_ptr<CTreeUserData> m_root;
};

// The entries a choice takes: with userview::kCheckBoxes every checked entry node (in the order
// given) whose kind the mode offers, else the first selected one that matches; records come
// from the parameter's list by id.
std::vector<IFaxUser::USER_DATA*> chosenEntries(const IFaxUser::SELECT_PARAM& param,
                                                const std::vector<const CTreeUserData*>& marked);
