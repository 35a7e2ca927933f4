/*
 * Shows one directory entry in the form for its kind and hands the edits back to the document. The
 * base class works on m_copy: loadEntry copies the current entry, lets the virtual fillControls
 * fill what is special to the kind and then writes the shared edits. OnSave goes the other way,
 * with storeControls checking and adding the special part before CUserDoc::saveEntry gets the
 * copy, so a form does not write into the directory's records. Unit, department and role boxes
 * carry pointers to those records, which last no longer than the list they came from.
 */
#include "desk/addressbook/users/usereditforms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/faxapputils.h"
#include "desk/addressbook/users/userdoc.h"
#include "desk/addressbook/users/userrules.h"
#include "desk/addressbook/users/usertreeparse.h"
#include "desk/controls/inputcontrols.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/qtresources.h"
#include "framework.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

using Entry = IFaxUser::USER_DATA;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string str(const QString& text) {
    return text.toStdString();
}

// Null when the form has no line edit with this id, so callers test it.
QLineEdit* edit(QWidget* form, unsigned id) {
    return resControl<QLineEdit>(form, id);
}

// The record of a combo box line.
Entry* itemEntry(const QComboBox* box, int index) {
    // Index -1 is what Qt reports for a box without a selection; it gives null.
    return index < 0 ? nullptr : reinterpret_cast<Entry*>(box->itemData(index).value<quintptr>());
}

// The pointer travels as an integer, which QVariant holds without a registered type; itemEntry
// turns it back. The record stays the directory's.
QVariant entryData(Entry* e) {
    return QVariant::fromValue(reinterpret_cast<quintptr>(e));
}

}  // namespace

// ---- base

CUserEditFormBase::CUserEditFormBase(unsigned formId, QWidget* parent) : CView(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 6, 0);
    m_form = resDialogForm(formId, this);
    // An empty widget stands in when the form cannot be built, so m_form is not null in the code
    // that follows.
    if (!m_form)
        m_form = new QWidget(this);
    layout->addWidget(m_form);
    // Both replacements may be missing from a form, which is why the exchange methods test them.
    m_name = replaceResControl<CUnixUserEdit, QLineEdit>(m_form, 5279);
    m_extension = replaceResControl<CDailEdit, QLineEdit>(m_form, 5220);
    // Texts from the appliance are never taken for markup.
    for (QLabel* label : m_form->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    if (auto* save = resControl<QPushButton>(m_form, 1))
        connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
}

CUserEditFormBase::~CUserEditFormBase() = default;

// Null when no document is attached or it is of another type.
CUserDoc* CUserEditFormBase::doc() const {
    return dynamic_cast<CUserDoc*>(GetDocument());
}

void CUserEditFormBase::refuse(unsigned stringId) {
    CMessageBoxX(fax::platform::loadString(stringId), "", MB_OK, nullptr, 0).DoModal();
}

// A control the form lacks leaves its field in m_copy as loaded, so the value is saved back
// unchanged.
void CUserEditFormBase::exchangeFrom() {
    if (m_name)
        m_copy.name = str(m_name->text());
    if (QLineEdit* e = edit(m_form, 5235))
        m_copy.displayName = str(e->text());
    if (QLineEdit* e = edit(m_form, 5218))
        m_copy.email = str(e->text());
    if (m_extension)
        m_copy.extension = str(m_extension->text());
}

void CUserEditFormBase::exchangeTo() {
    if (m_name)
        m_name->setText(q(m_copy.name));
    if (QLineEdit* e = edit(m_form, 5235))
        e->setText(q(m_copy.displayName));
    if (QLineEdit* e = edit(m_form, 5218))
        e->setText(q(m_copy.email));
    if (m_extension)
        m_extension->setText(q(m_copy.extension));
}

// The first filling waits until here, because a call from the base constructor would not reach the
// fillControls of the derived form.
void CUserEditFormBase::OnInitialUpdate() {
    CUserDoc* d = doc();
    if (auto* save = resControl<QPushButton>(m_form, 1); save && d)
        save->setVisible(d->hasLocalUsers());
    loadEntry();
}

// Without a current entry the copy keeps its former contents and the controls are filled from
// that. A false result means there is no document, the captions are incomplete or fillControls
// failed.
bool CUserEditFormBase::loadEntry() {
    CUserDoc* d = doc();
    if (!d)
        return false;
    const CUserDoc::EditState& state = d->getEditState();
    if (state.current) {
        m_copy = *state.current;
        if (state.editState == CUserDoc::STATE_EXISTING) {
            // The name can be typed while an entry is new and is locked once it exists.
            if (m_name)
                m_name->setEnabled(false);
            setWindowTitle(q(m_copy.name));
        } else {
            const auto captions =
                userrules::splitItems(fax::platform::loadString(fax::strid::NEW_ENTRY_CAPTIONS));
            // The indexes 0 to 3 are used below: 0 for a user, 1 for a role, 3 for a group and 2
            // for the remaining kinds. Any other count ends the load before the controls are
            // filled.
            if (captions.size() != 4)
                return false;
            const int kind = m_copy.kind;
            setWindowTitle(q(kind == Entry::KIND_USER    ? captions[0]
                             : kind == Entry::KIND_ROLE  ? captions[1]
                             : kind == Entry::KIND_GROUP ? captions[3]
                                                         : captions[2]));
        }
        if (auto* save = resControl<QPushButton>(m_form, 1)) {
            save->setText(q(d->getActionLabel(state.editState == CUserDoc::STATE_NEW ? 0 : 1)));
            // The right to administer decides whether the button works; whether it is seen at all
            // was decided in OnInitialUpdate.
            save->setEnabled(d->canAdminister());
        }
    }
    // The fillControls of the forms read m_copy and not the shared edits, which still hold the old
    // text at this point.
    const bool filled = fillControls();
    exchangeTo();
    return filled;
}

// The shared fields are read first, because storeControls builds on them. A refusal leaves the
// form open with the text as typed.
void CUserEditFormBase::OnSave() {
    exchangeFrom();
    // Trimming serves the test alone: a name of blanks is refused, but blanks around a real name
    // are kept.
    if (fax::text::trim(m_copy.name).empty()) {
        refuse(fax::strid::NAME_MUST_NOT_BE_EMPTY);
        return;
    }
    // storeControls has already told the user why when it returns false.
    if (!storeControls())
        return;
    // Shows what storeControls filled in, such as a unit's display name taken from its name.
    exchangeTo();
    // The result is not needed here, since saveEntry shows a failure itself.
    if (CUserDoc* d = doc())
        d->saveEntry(m_copy);
}

// ---- unit

CUserEditFormCompany::CUserEditFormCompany(QWidget* parent) : CUserEditFormBase(185, parent) {}

// A blank display name falls back to the name, so a unit named North without one is saved with
// North in both fields.
bool CUserEditFormCompany::storeControls() {
    if (fax::text::trim(m_copy.displayName).empty())
        m_copy.displayName = m_copy.name;
    return true;
}

// ---- department

CUserEditFormDepart::CUserEditFormDepart(QWidget* parent) : CUserEditFormBase(188, parent) {}

// Lists the units and selects the one the department belongs to.
bool CUserEditFormDepart::fillControls() {
    auto* box = resControl<QComboBox>(m_form, 5173);
    if (!box || !doc())
        return true;
    box->clear();
    for (Entry* unit : doc()->getUnits()) {
        box->addItem(q(unit->displayName), entryData(unit));
        if (unit->id == m_copy.parentId)
            box->setCurrentIndex(box->count() - 1);
    }
    // Qt selects the first line added to an empty box by itself. With units 3 and 5 and parent 7,
    // the box would stand on 3, a unit nobody chose, so the selection is taken away. The index is
    // tested before itemEntry is used, as that gives null for -1.
    if (m_copy.parentId == 0 || box->currentIndex() < 0 ||
        itemEntry(box, box->currentIndex())->id != m_copy.parentId)
        box->setCurrentIndex(-1);
    // Moving a department to another unit takes the unit administrator's right.
    box->setEnabled(doc()->hasUnitScope());
    return true;
}

bool CUserEditFormDepart::storeControls() {
    auto* box = resControl<QComboBox>(m_form, 5173);
    const Entry* unit = box ? itemEntry(box, box->currentIndex()) : nullptr;
    // A box without a selection gives null here, so a department cannot be saved until a unit is
    // chosen.
    if (!unit || unit->id == 0) {
        refuse(fax::strid::CHOOSE_DEPARTMENT_AND_ROLE);
        return false;
    }
    m_copy.parentId = unit->id;
    return true;
}

// ---- group

CUserEditFormGroup::CUserEditFormGroup(QWidget* parent) : CUserEditFormBase(186, parent) {
    if (auto* choose = resControl<QPushButton>(m_form, 5092))
        connect(choose, &QPushButton::clicked, this, [this] { OnChooseMembers(); });
}

// Keeps m_members and the list box in step. The id text in m_memberIds is not touched; both
// callers set it themselves.
void CUserEditFormGroup::addMember(IFaxUser::USER_DATA* member) {
    m_members.push_back(member);
    if (auto* list = resControl<QListWidget>(m_form, 5236)) {
        auto* item = new QListWidgetItem(q(CTreeUserParse::entryLabel(*member)), list);
        item->setData(Qt::UserRole, member->id);
    }
}

// The detail field of a group holds its member ids separated by commas. An id that is not in the
// directory gets no line in the list but stays in m_memberIds, so saving without a new choice
// keeps it.
bool CUserEditFormGroup::fillControls() {
    if (auto* list = resControl<QListWidget>(m_form, 5236))
        list->clear();
    m_members.clear();
    m_memberIds = m_copy.detail;
    std::vector<std::string> ids;
    CFaxAppUtils::convertStringToList(m_memberIds, ',', &ids);
    for (const std::string& id : ids)
        if (!id.empty() && doc())
            if (Entry* member = doc()->findEntry(fax::text::toInt(id)))
                addMember(member);
    return true;
}

void CUserEditFormGroup::OnChooseMembers() {
    std::vector<Entry*> chosen;
    const std::vector<Entry*> initial = m_members;
    // Cancelling the picker returns before anything is cleared, so the members stay as they were.
    if (!doc() ||
        !doc()->selectUsers(&chosen, &initial, Entry::KIND_USER | userview::kCheckBoxes, this))
        return;
    if (auto* list = resControl<QListWidget>(m_form, 5236))
        list->clear();
    m_members.clear();
    m_memberIds.clear();
    // The id text is built again from the choice: entries 4 and 9 give "4,9". An empty choice
    // leaves it empty, which storeControls refuses.
    for (Entry* e : chosen) {
        if (!m_memberIds.empty())
            m_memberIds += ',';
        m_memberIds += std::to_string(e->id);
        addMember(e);
    }
}

bool CUserEditFormGroup::storeControls() {
    if (m_memberIds.empty()) {
        refuse(fax::strid::CHOOSE_GROUP_MEMBERS);
        return false;
    }
    m_copy.detail = m_memberIds;
    return true;
}

// ---- role

CUserEditFormRole::CUserEditFormRole(QWidget* parent) : CUserEditFormBase(187, parent) {
    m_scopeNames = fax::platform::loadString(fax::strid::SCOPE_NAMES);
    m_rightNames = fax::platform::loadString(fax::strid::RIGHT_NAMES);
    // The two lists take the height the form has to spare.
    if (auto* grid = qobject_cast<QGridLayout*>(m_form->layout()))
        grid->setRowStretch(4, 1);
    if (auto* lists = m_form->findChild<QGridLayout*>("lists")) {
        lists->setRowStretch(1, 1);
        lists->setRowStretch(2, 1);
    }
    if (auto* box = resControl<QComboBox>(m_form, 5192))
        connect(box, &QComboBox::currentIndexChanged, this, [this] { OnScopeChanged(); });
    if (auto* add = resControl<QPushButton>(m_form, 5077))
        connect(add, &QPushButton::clicked, this, [this] { OnAddRights(); });
    if (auto* remove = resControl<QPushButton>(m_form, 5078))
        connect(remove, &QPushButton::clicked, this, [this] { OnRemoveRights(); });
}

std::string CUserEditFormRole::getRightName(int id) const {
    return userrules::itemName(m_rightNames, id);
}

std::string CUserEditFormRole::getScopeName(int scope) const {
    return userrules::itemName(m_scopeNames, scope);
}

// The same right can be offered under several scopes. It leaves all four lists, so it cannot be
// added a second time under another scope.
void CUserEditFormRole::removeOffered(int right) {
    for (auto& offered : m_offered)
        offered.erase(std::remove(offered.begin(), offered.end(), right), offered.end());
}

// The list item carries a raw pointer to the record in m_roles. Holding the records by unique_ptr
// keeps their addresses stable when the vector grows. The line reads as the scope in brackets
// followed by the name of the right.
void CUserEditFormRole::addChosen(int scope, int right, const std::string& scopeText) {
    auto* chosen = resControl<QListWidget>(m_form, 5398);
    m_roles.push_back(std::make_unique<UserRoleData>(scope, right));
    if (chosen) {
        auto* item = new QListWidgetItem(q("[" + scopeText + "]" + getRightName(right)), chosen);
        item->setData(Qt::UserRole,
                      QVariant::fromValue(reinterpret_cast<quintptr>(m_roles.back().get())));
    }
}

bool CUserEditFormRole::fillControls() {
    if (QLineEdit* id = edit(m_form, 5236))
        id->setText(QString::number(m_copy.id));
    auto* box = resControl<QComboBox>(m_form, 5192);
    if (box) {
        // Clearing and filling the box would otherwise call OnScopeChanged while its lines are
        // incomplete.
        const QSignalBlocker quiet(box);
        box->clear();
        for (int scope : userrules::kScopes)
            box->addItem(q(getScopeName(scope)));
    }
    if (!m_offeredFilled) {
        for (int i = 0; i < 4; ++i)
            m_offered[i] = userrules::offeredRights(userrules::kScopes[i]);
        m_offeredFilled = true;
    }
    if (box) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(0);
    }
    // Called by hand, because the signal was blocked when the index was set.
    OnScopeChanged();
    // A role without rights, such as a new one, is done here.
    if (m_copy.detail.empty())
        return true;
    if (auto* chosen = resControl<QListWidget>(m_form, 5398))
        chosen->clear();
    // Each stored pair becomes a line of the chosen list, and its right is no longer offered.
    for (const auto& [scope, right] : userrules::parseRights(m_copy.detail)) {
        addChosen(scope, right, getScopeName(scope));
        removeOffered(right);
    }
    // The offered list was filled before the chosen rights were taken out, so it is built once
    // more.
    OnScopeChanged();
    return true;
}

// Shows the rights still offered for the selected scope. The box index is also the index into
// m_offered and kScopes, hence the limit to 0 to 3. Each item carries the number of its right,
// which OnAddRights reads back.
void CUserEditFormRole::OnScopeChanged() {
    auto* box = resControl<QComboBox>(m_form, 5192);
    auto* offered = resControl<QListWidget>(m_form, 5397);
    if (!box || !offered)
        return;
    offered->clear();
    const int index = box->currentIndex();
    if (index < 0 || index > 3)
        return;
    for (int right : m_offered[index]) {
        auto* item = new QListWidgetItem(q(getRightName(right)), offered);
        item->setData(Qt::UserRole, right);
    }
}

void CUserEditFormRole::OnAddRights() {
    auto* box = resControl<QComboBox>(m_form, 5192);
    auto* offered = resControl<QListWidget>(m_form, 5397);
    if (!box || !offered || box->currentIndex() < 0 || box->currentIndex() > 3)
        return;
    const int scope = userrules::kScopes[box->currentIndex()];
    const std::string scopeText = str(box->currentText());
    std::vector<int> added;
    for (int row = 0; row < offered->count(); ++row) {
        if (!offered->item(row)->isSelected())
            continue;
        const int right = offered->item(row)->data(Qt::UserRole).toInt();
        addChosen(scope, right, scopeText);
        added.push_back(right);
    }
    for (int right : added)
        removeOffered(right);
    // Comes after the loop, because it clears the very list whose selected rows are read there.
    OnScopeChanged();
}

void CUserEditFormRole::OnRemoveRights() {
    auto* chosen = resControl<QListWidget>(m_form, 5398);
    if (!chosen)
        return;
    // Goes from the last row up, because taking a row out moves the later ones. With rows 1 and 3
    // selected, 3 goes first and 1 keeps its place.
    for (int row = chosen->count() - 1; row >= 0; --row) {
        QListWidgetItem* item = chosen->item(row);
        if (!item->isSelected())
            continue;
        auto* role = reinterpret_cast<UserRoleData*>(item->data(Qt::UserRole).value<quintptr>());
        // The right returns to each scope whose table contains it, the reverse of removeOffered.
        // It is added at the end, so the order may differ from the first filling.
        for (int i = 0; i < 4; ++i) {
            const auto& table = userrules::offeredRights(userrules::kScopes[i]);
            if (std::find(table.begin(), table.end(), role->right) != table.end())
                m_offered[i].push_back(role->right);
        }
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete chosen->takeItem(row);
        // The record is freed last: its right was needed above, and the item pointed at it.
        m_roles.erase(std::remove_if(m_roles.begin(), m_roles.end(),
                                     [role](const auto& r) { return r.get() == role; }),
                      m_roles.end());
    }
    OnScopeChanged();
}

// Reads the records back through the items in the order of the list and writes them as text into
// the detail field. A role without any right is refused.
bool CUserEditFormRole::storeControls() {
    auto* chosen = resControl<QListWidget>(m_form, 5398);
    if (!chosen || chosen->count() == 0) {
        refuse(fax::strid::CHOOSE_ROLE_ITEMS);
        return false;
    }
    userrules::Rights rights;
    for (int row = 0; row < chosen->count(); ++row) {
        const auto* role = reinterpret_cast<UserRoleData*>(
            chosen->item(row)->data(Qt::UserRole).value<quintptr>());
        rights.emplace_back(role->scope, role->right);
    }
    m_copy.detail = userrules::rightsText(rights);
    return true;
}

// ---- user of appliances from 010300

CUserEditFormUser::CUserEditFormUser(QWidget* parent) : CUserEditFormBase(131, parent) {}

bool CUserEditFormUser::fillControls() {
    CUserDoc* d = doc();
    if (!d)
        return true;
    // An existing entry shows the placeholder in both password edits in place of its password; a
    // new one starts with empty edits.
    const bool existing = d->getEditState().editState == CUserDoc::STATE_EXISTING;
    for (unsigned id : {5292u, 5293u})
        if (QLineEdit* e = edit(m_form, id))
            e->setText(existing ? userrules::kPasswordPlaceholder : "");
    if (auto* departments = resControl<QComboBox>(m_form, 5173)) {
        departments->clear();
        // The unit comes first in this list, so a user can be placed directly under the unit as
        // well as in a department.
        for (Entry* e : d->getUnitDepartments()) {
            departments->addItem(q(e->displayName), entryData(e));
            if (e->id == m_copy.parentId)
                departments->setCurrentIndex(departments->count() - 1);
        }
        departments->setEnabled(d->hasUnitScope());
    }
    if (auto* roles = resControl<QComboBox>(m_form, 5191)) {
        roles->clear();
        // The detail field of a user holds the id of its role as text. Whether that role is a wide
        // one has to be known before the filling loop, which needs a first pass over the roles.
        bool currentWide = false;
        for (const Entry* r : d->getRoles())
            currentWide = currentWide || (std::to_string(r->id) == m_copy.detail &&
                                          userrules::isWideRole(r->detail));
        const bool unitScope = d->hasUnitScope();
        for (Entry* r : d->getRoles()) {
            // Someone without unit scope is not offered wide roles. If the user already has one,
            // they are listed after all so that the present role can be shown, and the box is
            // locked below.
            if (!unitScope && !currentWide && userrules::isWideRole(r->detail))
                continue;
            roles->addItem(q(r->displayName), entryData(r));
            if (std::to_string(r->id) == m_copy.detail)
                roles->setCurrentIndex(roles->count() - 1);
        }
        // Without unit scope a wide role can be seen but not replaced; an ordinary one can be
        // changed for another ordinary one.
        roles->setEnabled(unitScope || !currentWide);
        // An existing entry with id 0 keeps its role whatever the rights are, so this overrides
        // the line above.
        if (existing && m_copy.id == 0)
            roles->setEnabled(false);
    }
    return true;
}

bool CUserEditFormUser::storeControls() {
    CUserDoc* d = doc();
    const std::string password = edit(m_form, 5292) ? str(edit(m_form, 5292)->text()) : "";
    const std::string confirm = edit(m_form, 5293) ? str(edit(m_form, 5293)->text()) : "";
    const bool isNew = d && d->getEditState().editState == CUserDoc::STATE_NEW;
    // The result is the string id of the message, or 0 when the passwords are accepted.
    if (const unsigned refused = userrules::passwordRefusal(isNew, password, confirm)) {
        refuse(refused);
        return false;
    }
    // An untouched placeholder becomes an empty password, so the placeholder text is not saved as
    // one.
    m_copy.password = password == userrules::kPasswordPlaceholder ? "" : password;
    auto* departments = resControl<QComboBox>(m_form, 5173);
    auto* roles = resControl<QComboBox>(m_form, 5191);
    // Boxes locked by fillControls are read as well, since a disabled box still has a current
    // line.
    const Entry* parent =
        departments ? itemEntry(departments, departments->currentIndex()) : nullptr;
    const Entry* role = roles ? itemEntry(roles, roles->currentIndex()) : nullptr;
    m_copy.parentId = parent ? parent->id : 0;
    if (role)
        m_copy.detail = std::to_string(role->id);
    // Both a parent and a role are required; one message serves for either.
    if (m_copy.parentId == 0 || !role) {
        refuse(fax::strid::CHOOSE_DEPARTMENT_AND_ROLE);
        return false;
    }
    return true;
}

// ---- user of older appliances

CUserEditFormUser0102::CUserEditFormUser0102(QWidget* parent) : CUserEditFormBase(151, parent) {
    if (auto* change = resControl<QCheckBox>(m_form, 5138))
        connect(change, &QCheckBox::toggled, this, [this] { OnChangeToggled(); });
}

// One check box governs the password edits and the administrator box. Switching it off also clears
// them, so no half-typed password is left behind.
void CUserEditFormUser0102::applyEnabling() {
    auto* change = resControl<QCheckBox>(m_form, 5138);
    auto* admin = resControl<QCheckBox>(m_form, 5132);
    const bool on = change && change->isChecked();
    for (unsigned id : {5292u, 5293u})
        if (QLineEdit* e = edit(m_form, id)) {
            e->setEnabled(on);
            if (!on)
                e->clear();
        }
    if (admin) {
        admin->setEnabled(on);
        if (!on)
            admin->setChecked(false);
        // The user named admin is shown as administrator with the box locked. This comes last
        // because it overrides what the change box has just set. It looks at m_copy.name, so that
        // must be up to date before the call.
        if (m_copy.name == "admin") {
            admin->setChecked(true);
            admin->setEnabled(false);
        }
    }
}

bool CUserEditFormUser0102::fillControls() {
    CUserDoc* d = doc();
    const bool isNew = d && d->getEditState().editState == CUserDoc::STATE_NEW;
    for (unsigned id : {5292u, 5293u})
        if (QLineEdit* e = edit(m_form, id))
            e->clear();
    if (auto* change = resControl<QCheckBox>(m_form, 5138)) {
        // Without the blocker the toggled signal would run OnChangeToggled, which copies the name
        // edit into m_copy. That edit still holds the old text, as exchangeTo runs after this
        // method, so the loaded name would be lost.
        const QSignalBlocker quiet(change);
        // For a new user the box is checked and locked, which opens the password edits from the
        // start; for an existing one it begins unchecked.
        change->setChecked(isNew);
        change->setEnabled(!isNew);
    }
    applyEnabling();
    return true;
}

void CUserEditFormUser0102::OnChangeToggled() {
    // Takes over a name typed since the load, so that applyEnabling recognizes admin on a new
    // entry.
    if (m_name)
        m_copy.name = str(m_name->text());
    applyEnabling();
}

bool CUserEditFormUser0102::storeControls() {
    CUserDoc* d = doc();
    const bool isNew = d && d->getEditState().editState == CUserDoc::STATE_NEW;
    const std::string password = edit(m_form, 5292) ? str(edit(m_form, 5292)->text()) : "";
    const std::string confirm = edit(m_form, 5293) ? str(edit(m_form, 5293)->text()) : "";
    if (const unsigned refused = userrules::passwordRefusal(isNew, password, confirm)) {
        refuse(refused);
        return false;
    }
    auto* change = resControl<QCheckBox>(m_form, 5138);
    auto* admin = resControl<QCheckBox>(m_form, 5132);
    // With the change box off, password and detail stay as loaded. With it on, detail becomes "1"
    // for an administrator and "0" otherwise.
    if (change && change->isChecked()) {
        m_copy.password = password;
        m_copy.detail = admin && admin->isChecked() ? "1" : "0";
    }
    return true;
}

// Creates the form for an entry kind; users get one of two, depending on whether the server
// supports roles. The result is null for an unknown kind, so callers must test it. As a Qt child
// the form is deleted with its parent.
CUserEditFormBase* makeUserEditForm(int kind, bool newServer, QWidget* parent) {
    switch (kind) {
        case Entry::KIND_UNIT:
            return new CUserEditFormCompany(parent);
        case Entry::KIND_DEPARTMENT:
            return new CUserEditFormDepart(parent);
        case Entry::KIND_GROUP:
            return new CUserEditFormGroup(parent);
        case Entry::KIND_ROLE:
            return new CUserEditFormRole(parent);
        case Entry::KIND_USER:
            if (newServer)
                return new CUserEditFormUser(parent);
            return new CUserEditFormUser0102(parent);
        default:
            return nullptr;
    }
}
