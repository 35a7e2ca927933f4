/*
 * Keeps the selection and the edit state over one server node's user directory and carries out the
 * commands that change it. The tree hands its selection to setCurrentNode, a form hands an edited
 * copy to saveEntry, and after a successful change refreshDirectory fetches the list again and
 * notifies the views. Records of that list are borrowed, so the current one is also kept by id and
 * looked up anew after a fetch; a new, unsaved entry belongs to the document instead. setFolder
 * has to come before loadDirectory, which reads the rights through the folder's account.
 */
#include "desk/addressbook/users/userdoc.h"

#include <QWidget>

#include "common/faxerrorhelper.h"
#include "common/textmanage.h"
#include "desk/addressbook/users/usertreeparse.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/shelldialogs.h"
#include "desk/libraries/faxfactories.h"
#include "framework.h"
#include "host/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "platform/resourcechain.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

using Entry = IFaxUser::USER_DATA;

std::string s(unsigned id) {
    return fax::platform::loadString(id);
}

}  // namespace

CUserDoc::CUserDoc() {
    m_param.chosen = &m_chosen;
    m_param.mode = userview::kUnits | userview::kDepartments | userview::kUsers;
    const std::vector<std::string> labels =
        userrules::splitItems(s(fax::strid::USER_ACTION_LABELS));
    // With fewer than two labels the vector stays empty and getActionLabel answers with an empty
    // string.
    if (labels.size() >= 2)
        m_actionLabels = labels;

    using namespace fax::cmdid;
    const std::pair<unsigned, int> kinds[] = {{USER_NEW_USER, Entry::KIND_USER},
                                              {USER_NEW_DEPARTMENT, Entry::KIND_DEPARTMENT},
                                              {USER_NEW_ROLE, Entry::KIND_ROLE},
                                              {USER_NEW_GROUP, Entry::KIND_GROUP}};
    // The init capture copies the kind, as a structured binding cannot be captured by its plain
    // name before C++20.
    for (const auto& [id, kind] : kinds)
        onCommand(id, [this, kind = kind] { newEntry(kind); });
    onCommand(USER_DELETE, [this] { deleteEntry(); });
    for (unsigned id : {USER_SHOW_ROLES, USER_SHOW_GROUPS}) {
        // Changes just what the views show: the mode gets new flags and the views are told, but
        // the directory is not fetched again.
        onCommand(id, [this, id] {
            m_param.mode = userrules::toggledFlags(id, m_param.mode);
            UpdateAllViews(nullptr, HINT_RELOADED);
        });
    }
    onCommand(USER_IMPORT, [this] { importUsers(); });
    onCommand(USER_EXPORT, [this] { exportUsers(); });
    onCommand(USER_NEW_MENU, [] {});
    for (unsigned id :
         {USER_NEW_USER, USER_NEW_DEPARTMENT, USER_NEW_ROLE, USER_NEW_GROUP, USER_DELETE,
          USER_SHOW_ROLES, USER_SHOW_GROUPS, USER_IMPORT, USER_EXPORT, USER_NEW_MENU}) {
        // The facts are gathered anew on each update, so the state follows the selection and the
        // rights without being stored.
        onUpdate(id, [this](CCmdUI& ui) {
            ui.Enable(userrules::commandEnabled(ui.m_nID, commandFacts()));
            ui.SetCheck(userrules::commandChecked(ui.m_nID, m_param.mode));
        });
    }
}

CUserDoc::~CUserDoc() = default;

// Null while no server node is set, so callers test the result.
IFaxConnectConfig* CUserDoc::account() const {
    return m_folder ? FaxHostHelper::getConnectConifg(m_folder) : nullptr;
}

IFaxUser* CUserDoc::users() const {
    return m_folder ? FaxHostHelper::getUserAccess(m_folder) : nullptr;
}

bool CUserDoc::adminRight(int flags) const {
    IFaxConnectConfig* a = account();
    return a && a->hasAdminRight(flags);
}

// In the new state current points into m_newEntry, so it is cleared before the entry is freed. In
// the existing state this does nothing.
void CUserDoc::dropNewEntry() {
    if (m_state.editState == STATE_NEW) {
        m_state.current = nullptr;
        m_newEntry.reset();
        m_state.editState = STATE_EXISTING;
    }
}

// Another server invalidates the borrowed pointers, so selection and directory go before the
// folder changes. Setting the same server again keeps them, and a pending new entry too.
void CUserDoc::setFolder(IFaxFolder* server) {
    if (server != m_folder) {
        dropNewEntry();
        m_state = EditState{};
        m_currentId = -1;
        m_param.directory = nullptr;
    }
    m_folder = server;
}

// The mode is set from the rights on each load, so flags toggled through the menu before are lost.
void CUserDoc::loadDirectory() {
    IFaxConnectConfig* a = account();
    IFaxUser* u = users();
    if (!a || !u)
        return;
    const int all = userview::kUnits | userview::kDepartments | userview::kUsers;
    if (a->hasAdminRight(IFaxConnectConfig::ADMIN_UNIT)) {
        m_param.mode = all;
    } else {
        m_param.mode = all | userview::kOwnDepartment;
        Entry own;
        if (!u->getUserById(a->getUserId(), &own)) {
            // Nothing to show: the tree empties rather than keep another server's entries.
            m_param.directory = nullptr;
            m_state = EditState{};
            m_currentId = -1;
            UpdateAllViews(nullptr, HINT_RELOADED);
            return;
        }
        // Set together with kOwnDepartment: the parent of the user's own entry is the department
        // the tree is limited to.
        m_ownDepartment = own.parentId;
    }
    refreshDirectory(true);
}

// The current entry is repaired before the views are told, as they may read the edit state at
// once. If its id has gone from the list, current becomes null. A pending new entry is left alone,
// since it does not live in the list.
void CUserDoc::refreshDirectory(bool reload) {
    IFaxUser* u = users();
    m_param.directory = u ? u->getUserList(reload) : nullptr;
    // The old list is gone: the borrowed entry is looked up again until the tree reselects.
    if (m_state.editState == STATE_EXISTING && m_state.current)
        m_state.current = findEntry(m_currentId);
    UpdateAllViews(nullptr, HINT_RELOADED);
}

// A pending new entry is dropped first, so choosing another node discards it. A node without an
// entry leaves current null, but its kind and whether it has children are still recorded for
// commandFacts.
void CUserDoc::setCurrentNode(const CTreeUserData* node) {
    dropNewEntry();
    if (!node) {
        m_state.current = nullptr;
        m_state.nodeKind = 1;
        m_state.nodeHasChildren = false;
        m_state.idToSelect = -1;
        m_currentId = -1;
        return;
    }
    m_state.idToSelect = -1;
    m_state.current = nullptr;
    m_currentId = -1;
    if (node->isEntry()) {
        m_state.current = findEntry(node->id);
        // Lets the next rebuild of the tree come back to this same entry.
        m_state.idToSelect = node->id;
        m_currentId = node->id;
    }
    m_state.nodeKind = node->nodeKind;
    m_state.nodeHasChildren = !node->children.empty();
    m_state.editState = STATE_EXISTING;
}

void CUserDoc::newEntry(int kind) {
    auto entry = std::make_unique<Entry>();
    entry->kind = kind;
    entry->id = 0;
    if ((kind == Entry::KIND_DEPARTMENT || kind == Entry::KIND_USER) && m_state.current)
        entry->parentId = m_state.current->id;
    // Must follow the reading of the parent id: if an earlier new entry is pending, current points
    // into it and is freed here.
    dropNewEntry();
    m_newEntry = std::move(entry);
    m_state.editState = STATE_NEW;
    m_state.current = m_newEntry.get();
    m_state.nodeKind = 4;
    m_state.nodeHasChildren = false;
    UpdateAllViews(nullptr, HINT_NEW_ENTRY, kind);
}

// Works on a copy, so a failure leaves the directory's record and the edit state as they were and
// the form can try again.
bool CUserDoc::saveEntry(IFaxUser::USER_DATA entry) {
    if (!m_folder)
        return false;
    const bool added = m_state.editState == STATE_NEW;
    const int ok = added ? AddServerUser(m_folder, &entry) : ModifyServerUser(m_folder, &entry);
    if (!ok) {
        ShowLastFaxError();
        return false;
    }
    // Set before the refresh, because the views are told there and rebuild with it. An added entry
    // with id 42 gives 42; a modified one gives -1, which keeps the selection.
    m_state.idToSelect = added ? entry.id : -1;
    refreshDirectory(false);
    return true;
}

bool CUserDoc::deleteEntry() {
    if (!m_folder || !m_state.current)
        return false;
    // The entry lives in the list that the delete replaces.
    Entry doomed = *m_state.current;
    if (!DeleteServerUser(m_folder, &doomed)) {
        ShowLastFaxError();
        return false;
    }
    // The selection is cleared before the refresh, so neither the lookup there nor the views meet
    // the deleted record.
    dropNewEntry();
    m_state.current = nullptr;
    m_currentId = -1;
    m_state.idToSelect = -1;
    refreshDirectory(false);
    return true;
}

// Returns the first record with the id, or null when there is none or no directory. The pointer is
// borrowed and must not be kept across refreshDirectory.
IFaxUser::USER_DATA* CUserDoc::findEntry(int id) const {
    if (m_param.directory)
        for (Entry* e : *m_param.directory)
            if (e->id == id)
                return e;
    return nullptr;
}

std::vector<IFaxUser::USER_DATA*> CUserDoc::getUnits() const {
    std::vector<Entry*> out;
    if (m_param.directory)
        for (Entry* e : *m_param.directory)
            if (e->kind == Entry::KIND_UNIT)
                out.push_back(e);
    return out;
}

std::vector<IFaxUser::USER_DATA*> CUserDoc::getRoles() const {
    std::vector<Entry*> out;
    if (m_param.directory)
        for (Entry* e : *m_param.directory)
            if (e->kind == Entry::KIND_ROLE)
                out.push_back(e);
    return out;
}

// Finds the unit one or two levels above the current entry. For a user whose parent is department
// 20 under unit 10, the loop meets 20, notes its parent 10 and the result is 10 followed by the
// departments of 10, with 20 among them. For department 20 itself the parent is the unit at once.
// The list is empty without a selection or when no unit is found at either level.
std::vector<IFaxUser::USER_DATA*> CUserDoc::getUnitDepartments() const {
    std::vector<Entry*> out;
    if (!m_state.current || !m_param.directory)
        return out;
    const Entry* unit = nullptr;
    int unitId = 0;
    bool fromDepartment = false;
    for (const Entry* e : *m_param.directory) {
        if (e->id != m_state.current->parentId)
            continue;
        if (e->kind == Entry::KIND_UNIT) {
            unit = e;
            break;
        }
        if (e->kind == Entry::KIND_DEPARTMENT) {
            unitId = e->parentId;
            fromDepartment = true;
            break;
        }
    }
    if (fromDepartment)
        unit = findEntry(unitId);
    // Departments nested more deeply end here: the parent of the parent is then another
    // department, not a unit.
    if (!unit || unit->kind != Entry::KIND_UNIT)
        return out;
    // The cast takes off just the const of the local pointer; the list itself holds non-const
    // records.
    out.push_back(const_cast<Entry*>(unit));
    for (Entry* e : *m_param.directory)
        if (e->kind == Entry::KIND_DEPARTMENT && e->parentId == unit->id)
            out.push_back(e);
    return out;
}

bool CUserDoc::selectUsers(std::vector<IFaxUser::USER_DATA*>* chosen,
                           const std::vector<IFaxUser::USER_DATA*>* initial, int flags,
                           CWnd* parent) {
    IFaxUser* u = users();
    if (!u || !m_param.directory)
        return false;
    // A separate parameter keeps the tree's own mode and chosen list out of the picker. It lives
    // on the stack, so it is good for this call alone.
    IFaxUser::SELECT_PARAM param(m_param.directory);
    param.preselected = initial;
    param.chosen = chosen;
    param.mode = flags;
    return u->selectUsers(&param, parent);
}

// An index outside the labels, such as -1 or 2 with two labels, gives an empty string.
std::string CUserDoc::getActionLabel(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_actionLabels.size()
               ? m_actionLabels[static_cast<std::size_t>(index)]
               : std::string();
}

bool CUserDoc::canAdminister() const {
    return m_folder && (adminRight(IFaxConnectConfig::ADMIN_UNIT) ||
                        adminRight(IFaxConnectConfig::ADMIN_DEPARTMENT));
}

bool CUserDoc::hasUnitScope() const {
    return adminRight(IFaxConnectConfig::ADMIN_UNIT);
}

// Asks for the role function instead of comparing version numbers; makeUserEditForm and the import
// rules depend on the answer.
bool CUserDoc::isNewServer() const {
    IFaxConnectConfig* a = account();
    return a && a->supportsFunction(IFaxConnectConfig::FUNCTION_USER_ROLES);
}

bool CUserDoc::hasLocalUsers() const {
    IFaxConnectConfig* a = account();
    return a && a->hasFeature(IFaxConnectConfig::FEATURE_LOCAL_USERS);
}

void CUserDoc::search(const std::string& text) {
    m_searchText = text;
    UpdateAllViews(nullptr, HINT_SEARCH);
}

// A snapshot for the command rules. The current entry in it is borrowed, so use it before the next
// refresh.
userrules::CommandFacts CUserDoc::commandFacts() const {
    userrules::CommandFacts f;
    f.folder = m_folder != nullptr;
    // The account keeps no server-status record that could read "stopped" (7).
    f.statusOk = true;
    f.localUsers = hasLocalUsers();
    f.newServer = isNewServer();
    f.unitAdmin = hasUnitScope();
    f.departmentAdmin = adminRight(IFaxConnectConfig::ADMIN_DEPARTMENT);
    f.current = m_state.current;
    f.editState = m_state.editState;
    f.nodeKind = m_state.nodeKind;
    f.nodeHasChildren = m_state.nodeHasChildren;
    f.flags = m_param.mode;
    return f;
}

namespace {

// The first view's window, or null without a view, which leaves the file dialog without a parent.
QWidget* dialogParent(const CDocument& doc) {
    return doc.GetViews().empty() ? nullptr : doc.GetViews().front()->window();
}

}  // namespace

void CUserDoc::exportUsers() {
    const std::string path =
        chooseFileName(dialogParent(*this), false, s(fax::strid::CSV_IMPORT_FILTER), "export");
    if (path.empty() || !m_param.directory)
        return;
    const std::string text = userrules::exportText(*m_param.directory);
    // Nothing to export means no file is written, not an empty one.
    if (text.empty())
        return;
    CTextManage writer("", "\n");
    std::string target = path;
    if (!writer.WriteTextFile(target, text)) {
        // ShowLastFaxError takes no text, so the writer's message is first stored as the last
        // error.
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, writer.GetErrorMessage(), "");
        ShowLastFaxError();
    }
}

void CUserDoc::importUsers() {
    // The current entry's id becomes the parent of the imported users, so the import does not
    // start while a user is current.
    if (!m_folder || (m_state.current && m_state.current->kind == Entry::KIND_USER))
        return;
    CMessageBoxX question(s(fax::strid::USER_IMPORT_QUESTION), nullptr, MB_YESNO, nullptr, 0);
    if (question.DoModal() != IDYES)
        return;
    std::string path =
        chooseFileName(dialogParent(*this), true, s(fax::strid::CSV_IMPORT_FILTER), "import");
    if (path.empty())
        return;
    std::vector<std::string> lines;
    CTextManage reader;
    if (!reader.ReadTextFile(path, lines))
        return;
    // Parent and rights are read once before the loop, because the refresh after each line
    // replaces the list and may change the current entry.
    const int parentId = m_state.current ? m_state.current->id : 0;
    const bool unitScope = hasUnitScope();
    const bool newServer = isNewServer();
    for (const std::string& line : lines) {
        Entry user;
        if (!userrules::importLine(line, parentId, &user))
            continue;
        // Collected again for each line, since the refresh at the end of the previous one may have
        // replaced the records. The copy is needed because a vector of non-const pointers does not
        // convert to one of const pointers.
        std::vector<const Entry*> roles;
        for (const Entry* r : getRoles())
            roles.push_back(r);
        // The result is the string id of the reason, or 0 when the line is accepted. A refused
        // line is shown with its text and the import goes on with the next.
        if (const unsigned refused = userrules::importRefusal(user, roles, unitScope, newServer)) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, refused, line);
            ShowLastFaxError();
            continue;
        }
        if (!AddServerUser(m_folder, &user)) {
            ShowLastFaxError();
            user.id = 0;
        }
        m_state.idToSelect = user.id;
        refreshDirectory(false);
    }
}
