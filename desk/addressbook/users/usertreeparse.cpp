/*
 * Turns the flat directory list into a tree by following parent ids, and turns chosen nodes back
 * into directory records. The CTreeUserParse constructor picks the top-level entries, addSubtree
 * hangs their descendants below them, and the roles and groups nodes come last. A node owns its
 * children and points back to its parent, a link that addSubtree uses to stop circles. Searches
 * walk the finished tree and return pointers that live as long as the parse. The tree is built
 * once and not updated when the directory changes.
 */
#include "desk/addressbook/users/usertreeparse.h"

#include <utility>

namespace {

using Entry = IFaxUser::USER_DATA;

int entryImage(const Entry& e) {
    switch (e.kind) {
        case Entry::KIND_UNIT:
            return CTreeUserData::IMAGE_UNIT;
        case Entry::KIND_DEPARTMENT:
            return CTreeUserData::IMAGE_DEPARTMENT;
        case Entry::KIND_USER:
            // Users with an id below 600 get the built-in image: 599 does, 600 does not.
            return e.id >= 600 ? CTreeUserData::IMAGE_USER : CTreeUserData::IMAGE_BUILTIN_USER;
        case Entry::KIND_GROUP:
            return CTreeUserData::IMAGE_GROUP;
        // Any kind not named above also gets the role image.
        default:
            return CTreeUserData::IMAGE_ROLE;
    }
}

// Copies id, kind and label into the node, so comparing and showing nodes does not need the entry
// again. The caller still has to add the node to its parent.
std::unique_ptr<CTreeUserData> entryNode(CTreeUserData* parent, Entry* e) {
    auto node = std::make_unique<CTreeUserData>(CTreeUserData::NODE_ENTRY, parent, e);
    node->id = e->id;
    node->entryKind = e->kind;
    node->label = CTreeUserParse::entryLabel(*e);
    node->image = entryImage(*e);
    return node;
}

// A case-sensitive substring test. An empty text is found in each field, so it matches every
// entry.
bool holds(const Entry& e, const std::string& text) {
    for (const std::string* field : {&e.displayName, &e.name, &e.email, &e.extension})
        if (field->find(text) != std::string::npos)
            return true;
    return false;
}

// Tests the descendants but not the starting node itself. A parent comes before its children in
// out, and a node that does not match is still searched below.
void collectMatches(const CTreeUserData& node, const std::string& text,
                    std::vector<CTreeUserData*>& out) {
    for (const auto& child : node.children) {
        if (child->isEntry() && child->entry && holds(*child->entry, text))
            out.push_back(child.get());
        collectMatches(*child, text, out);
    }
}

CTreeUserData* findIn(const CTreeUserData& node, int id) {
    for (const auto& child : node.children) {
        if (child->isEntry() && child->id == id)
            return child.get();
        if (CTreeUserData* found = findIn(*child, id))
            return found;
    }
    return nullptr;
}

}  // namespace

// Sets the parent link but does not enter the node in the parent's children; addChild does that.
CTreeUserData::CTreeUserData(int kind, CTreeUserData* parentNode, IFaxUser::USER_DATA* e)
    : nodeKind(kind), parent(parentNode), entry(e) {}

// The returned pointer stays valid when more children are added, because the vector moves the
// unique_ptrs and not the nodes.
CTreeUserData* CTreeUserData::addChild(std::unique_ptr<CTreeUserData> child) {
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

std::string CTreeUserParse::entryLabel(const IFaxUser::USER_DATA& entry) {
    return entry.displayName.empty() ? entry.name : entry.displayName;
}

CTreeUserParse::CTreeUserParse(const IFaxUser::SELECT_PARAM& param, int ownDepartment,
                               const std::vector<std::string>& labels)
    : m_param(param),
      m_root(std::make_unique<CTreeUserData>(CTreeUserData::NODE_ROOT, nullptr, nullptr)) {
    static const std::vector<Entry*> kNone;
    // Without a directory the list is empty, and the tree has at most the roles and groups nodes.
    const std::vector<Entry*>& list = m_param.directory ? *m_param.directory : kNone;
    const int flags = m_param.mode;
    // A first pass is needed because what counts as top level depends on the whole list, not on
    // the order of its entries.
    bool units = false, departments = false;
    for (const Entry* e : list) {
        units = units || e->kind == Entry::KIND_UNIT;
        departments = departments || e->kind == Entry::KIND_DEPARTMENT;
    }
    auto category = [&](int kind, int image, std::size_t label) {
        auto node = std::make_unique<CTreeUserData>(kind, m_root.get(), nullptr);
        node->image = image;
        // A label list that is too short gives an empty label instead of a read past its end.
        node->label = label < labels.size() ? labels[label] : std::string();
        return node;
    };
    // The two nodes are kept aside so that they can follow the organisation. They stay null unless
    // the mode has their kind bit, so kShowRolesNode alone shows nothing.
    std::unique_ptr<CTreeUserData> groups, roles;
    if (flags & userview::kGroups)
        groups = category(CTreeUserData::NODE_GROUPS, CTreeUserData::IMAGE_GROUPS, 2);
    if (flags & userview::kRoles)
        roles = category(CTreeUserData::NODE_ROLES, CTreeUserData::IMAGE_ROLES, 0);

    // Takes the first entry with that id, and no organisation if there is none. Roles and groups
    // are not filled on this path, so their nodes appear just when their show bit is set.
    if (flags & userview::kOwnDepartment) {
        for (Entry* e : list) {
            if (e->id == ownDepartment) {
                addSubtree(m_root->addChild(entryNode(m_root.get(), e)));
                break;
            }
        }
    } else {
        for (Entry* e : list) {
            // The highest level present forms the top: units, else departments, else users. With
            // departments but no units, a user is shown only below the entry its parentId names.
            const bool top = e->kind == Entry::KIND_UNIT ||
                             (e->kind == Entry::KIND_DEPARTMENT && !units) ||
                             (e->kind == Entry::KIND_USER && !units && !departments);
            if (top)
                addSubtree(m_root->addChild(entryNode(m_root.get(), e)));
            else if (e->kind == Entry::KIND_GROUP && groups)
                groups->addChild(entryNode(groups.get(), e));
            else if (e->kind == Entry::KIND_ROLE && roles)
                roles->addChild(entryNode(roles.get(), e));
        }
    }
    // An empty category is left out unless its show bit is set.
    if (roles && ((flags & userview::kShowRolesNode) || !roles->children.empty()))
        m_root->addChild(std::move(roles));
    if (groups && ((flags & userview::kShowGroupsNode) || !groups->children.empty()))
        m_root->addChild(std::move(groups));
}

void CTreeUserParse::addSubtree(CTreeUserData* node) {
    const int kind = node->entryKind;
    // Users, groups and roles are leaves, even if some entry names one of them as its parent.
    if (kind == Entry::KIND_USER || kind == Entry::KIND_GROUP || kind == Entry::KIND_ROLE)
        return;
    // The directory cannot be null here, since the first node came from it. Each call scans the
    // whole list, so the work grows with inner nodes times entries.
    for (Entry* e : *m_param.directory) {
        if (e->parentId != node->id || e->id == node->id)
            continue;
        // A directory whose parent links run in a circle ends where an entry would contain
        // itself.
        bool onPath = false;
        // With unit 5 under 7 and department 7 under 5, the walk adds 7 below 5; at 7, entry 5 is
        // found among the ancestors and skipped. Without this the recursion would not end.
        for (const CTreeUserData* up = node; up && !onPath; up = up->parent)
            onPath = up->isEntry() && up->id == e->id;
        if (!onPath)
            addSubtree(node->addChild(entryNode(node, e)));
    }
}

// The first top-level node is not tested itself. If the organisation is empty, that node can be
// the roles or groups node, whose entries are then searched.
std::vector<CTreeUserData*> CTreeUserParse::search(const std::string& text) const {
    std::vector<CTreeUserData*> out;
    if (!m_root->children.empty())
        collectMatches(*m_root->children.front(), text, out);
    return out;
}

// Covers the whole tree, unlike search.
CTreeUserData* CTreeUserParse::findNode(int id) const {
    return findIn(*m_root, id);
}

CTreeUserData* CTreeUserParse::firstTopEntry() const {
    for (const auto& child : m_root->children)
        if (child->isEntry())
            return child.get();
    return nullptr;
}

std::vector<IFaxUser::USER_DATA*> chosenEntries(const IFaxUser::SELECT_PARAM& param,
                                                const std::vector<const CTreeUserData*>& marked) {
    std::vector<Entry*> out;
    if (!param.directory)
        return out;
    for (const CTreeUserData* node : marked) {
        // Kinds are bits of the mode: if it offers departments alone, a marked user is passed
        // over.
        if (!node->isEntry() || (node->entryKind & param.mode) == 0)
            continue;
        // Looks the record up by id to return the directory's own pointer; an id no longer in the
        // list adds nothing.
        for (Entry* e : *param.directory) {
            if (e->id == node->id) {
                out.push_back(e);
                break;
            }
        }
        // In single choice, marked nodes that give no record do not end the loop; the first one
        // that does is the result.
        if (!(param.mode & userview::kCheckBoxes) && !out.empty())
            break;
    }
    return out;
}
