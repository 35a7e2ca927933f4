/*
 * Binds one contact book at a time, personal, common or on a server, and carries the user's edits
 * to it. openBook picks the book and loadLists fills m_all, which doubles as the loaded mark:
 * while it is set, loadLists reads nothing. An edit runs a sheet on copied values and passes the
 * book a new item built from them, unless the sheet is cancelled. Changes reported by the book
 * arrive in onChanged and go on to the views as hints. m_changed records that something is
 * unsaved, which the destructor acts on.
 */
#include "desk/addressbook/faxdialdoc.h"

#include <QApplication>
#include <QComboBox>
#include <QWidget>

#include "desk/addressbook/phonebookimport.h"
#include "desk/addressbook/phonebooksheets.h"
#include "desk/framework/messageboxx.h"
#include "desk/libraries/faxfactories.h"
#include "dial/faxdialfactory.h"
#include "framework.h"
#include "host/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "ifaxuser.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

std::string s(unsigned id) {
    return fax::platform::loadString(id);
}

IFaxDialStatusListen* g_paneListener = nullptr;

}  // namespace

// Only the pointer is kept, one for all documents: a new listener replaces the last, and null must
// be passed before the listener is destroyed.
void setPersonalBookPaneListener(IFaxDialStatusListen* listener) {
    g_paneListener = listener;
}

CFaxDialDoc::CFaxDialDoc() {
    loadLists();
}

// A changed personal book is saved without asking. A changed common one is offered for upload, and
// only if the folder allows server settings. A server book takes neither path.
CFaxDialDoc::~CFaxDialDoc() {
    if (m_changed && m_kind == KIND_PERSONAL && m_book)
        (void)m_book->save();
    if (m_changed && m_kind == KIND_COMMON && m_folder &&
        (m_folder->getAction() & IFaxFolder::ACTION_SERVER_SETTINGS)) {
        CMessageBoxX question(s(fax::strid::BOOK_UPLOAD_QUESTION), nullptr, MB_YESNO, nullptr, 0);
        if (question.DoModal() == IDYES && !UploadServerAddressBook(m_folder))
            ShowLastFaxError();
    }
    // The book is not deleted here, so it must not keep a pointer to a destroyed document.
    if (m_book)
        m_book->setStatusListener(nullptr);
    m_all = nullptr;
    m_groups = nullptr;
    m_contacts = nullptr;
}

// The factory takes a non-const document, hence the cast. A reload of 1 is passed only after a
// download attempt; 0 is for calls where unsaved changes must survive.
IFaxDialLogic* CFaxDialDoc::libraryBook(int reload) const {
    return CFaxDialFactory::GetFaxDialLogic(const_cast<CFaxDialDoc*>(this),
                                            static_cast<unsigned>(m_kind), reload);
}

// A non-zero noListen leaves the book without a listener, so its changes do not reach onChanged.
void CFaxDialDoc::openBook(int kind, IFaxFolder* folder, int noListen) {
    m_kind = kind;
    m_folder = folder;
    if (kind == KIND_PERSONAL) {
        m_book = libraryBook(0);
    } else if (kind == KIND_COMMON) {
        // The appliance's copy replaces the file before the book reads it again.
        if (!folder || !DownloadServerAddressBook(folder, nullptr))
            ShowLastFaxError();
        m_book = libraryBook(1);
    } else if (kind == KIND_SERVER) {
        m_book = FaxHostHelper::getContactAccess(folder);
    } else {
        return;
    }
    if (m_book)
        m_book->setStatusListener(noListen ? nullptr : this);
    // The lists shown belong to the book now bound.
    m_all = nullptr;
    loadLists();
}

// Looks the book up again as well, so m_book can change here without openBook. The result is false
// when there is no book or it gives no list.
bool CFaxDialDoc::loadLists() {
    if (m_all)
        return true;
    if (m_kind == KIND_PERSONAL || m_kind == KIND_COMMON) {
        // The book file is read again only after a fetch (openBook): a book read again here
        // would drop the changes not saved yet.
        m_book = libraryBook(0);
        if (m_book)
            m_all = m_book->getAllItems(0);
    } else if (m_kind == KIND_SERVER) {
        m_book = FaxHostHelper::getContactAccess(m_folder);
        if (m_book)
            m_all = m_book->loadServerItems(1, m_ownerId);
    }
    if (m_book) {
        m_groups = m_book->getGroups();
        m_contacts = m_book->getContacts();
    }
    return m_all != nullptr;
}

// Clearing m_all is what makes loadLists work again. A server's contacts are then fetched anew,
// while the two file books are asked with reload 0, which keeps unsaved edits.
std::vector<IFaxDialData*>* CFaxDialDoc::reloadLists() {
    m_all = nullptr;
    loadLists();
    return m_all;
}

void CFaxDialDoc::loadServerItems(int reload, int ownerId) {
    if (!m_book)
        return;
    // Replaces m_all alone; m_groups and m_contacts stay as they were. Without a list the views
    // are still told, with an empty one.
    m_all = m_book->loadServerItems(reload, ownerId);
    CDialItemsHint hint(m_all ? *m_all : std::vector<IFaxDialData*>{});
    UpdateAllViews(nullptr, HINT_RELOADED, &hint);
}

// Finds the id in two steps: the account gives the login name, and the server's users give the id
// for that name. *id is written only on success. A failure is shown to the user here, so callers
// just return.
bool CFaxDialDoc::loggedOnUser(IFaxFolder* server, int* id) const {
    IFaxConnectConfig* account = FaxHostHelper::getConnectConifg(server);
    IFaxUser* users = FaxHostHelper::getUserAccess(server);
    IFaxUser::USER_DATA me;
    if (account && users) {
        IFaxConnectConfig::ACCOUNT_DATA data;
        account->getAccountData(data);
        if (users->getUserByName(data.login, &me)) {
            *id = me.id;
            return true;
        }
    }
    ShowLastFaxError();
    return false;
}

void CFaxDialDoc::setServerBook(IFaxFolder* server, const std::vector<int>& ownerIds) {
    m_ownerIds = ownerIds;
    m_ownerServer = server;
    int me = 0;
    if (!loggedOnUser(server, &me))
        return;
    // Binding the book reads the logged-on user's contacts, once.
    m_ownerId = me;
    // m_ownerId has to be set by now, because loadLists passes it to the server.
    openBook(KIND_SERVER, server, 0);
    CDialItemsHint hint(m_all ? *m_all : std::vector<IFaxDialData*>{});
    UpdateAllViews(nullptr, HINT_RELOADED, &hint);
}

bool CFaxDialDoc::fillOwnerCombo(IFaxFolder* server, QComboBox* combo) {
    int me = 0;
    if (!combo || !loggedOnUser(m_ownerServer ? m_ownerServer : server, &me))
        return false;
    IFaxUser* users = FaxHostHelper::getUserAccess(server);
    combo->clear();
    // Ids without a user record get no entry, so the selection goes by the entry just added and
    // not by the position in m_ownerIds. With ids 4, 9 and 12, no record for 4 and user 9 logged
    // on, 9 sits at index 0 and is selected.
    for (int id : m_ownerIds) {
        IFaxUser::USER_DATA user;
        if (!users || !users->getUserById(id, &user))
            continue;
        combo->addItem(QString::fromStdString(user.name), id);
        if (id == me)
            combo->setCurrentIndex(combo->count() - 1);
    }
    return true;
}

// The caller's window comes first, then the top-level window of the first view, then the active
// window, which may be none.
QWidget* CFaxDialDoc::dialogParent(CWnd* parent) const {
    if (parent)
        return parent->widget();
    if (!GetViews().empty())
        return GetViews().front()->window();
    return QApplication::activeWindow();
}

int CFaxDialDoc::newItem(int kind, const std::string& preset) {
    if (kind == IFaxDialData::KIND_GROUP)
        return newGroup(preset);
    if (kind == IFaxDialData::KIND_CONTACT)
        return newContact(nullptr, preset, 0);
    return 0;
}

// The group gets the sheet's values only after the sheet is accepted, and m_changed is set only
// once the book has taken the group.
int CFaxDialDoc::newGroup(const std::string& category) {
    if (!m_book)
        return 0;
    std::vector<IFaxDialPersonalData*> members;
    IFaxDialGroupData* group = m_book->newGroup(category, m_kind);
    GroupSheetFields fields;
    fields.category = category;
    if (!group || !runGroupSheet(fields, members, this,
                                 QString::fromStdString(s(fax::strid::BOOK_NEW_GROUP_CAPTION)),
                                 dialogParent(nullptr)))
        return 0;
    group->setName(fields.name);
    group->setCategory(fields.category);
    group->setNotes(fields.note);
    group->setOwner(m_ownerId);
    if (!m_book->addGroup(group, &members))
        return 0;
    m_changed = 1;
    return 1;
}

namespace {

// Empty values are written too, so text cleared in the sheet is cleared in the item. Fields
// outside ContactFields are not touched.
void writeContact(IFaxDialPersonalData* item, const ContactFields& f) {
    item->setName(f.name);
    item->setEmail(f.email);
    item->setPhone(f.phone);
    item->setFax(f.fax);
    item->setCompany(f.company);
    item->setAddress(f.address);
    item->setCategory(f.category);
    item->setNotes(f.note);
}

}  // namespace

int CFaxDialDoc::newContact(const IFaxFile::PHONE_DATA* preset, const std::string& category,
                            int noDialog) {
    if (!m_book)
        return 0;
    ContactFields fields;
    if (preset) {
        // The preset number becomes the fax number and stands in for a missing name: no name and
        // number 1234 give a contact named 1234 with fax 1234. A preset with neither is turned
        // down.
        if (preset->name.empty() && preset->number.empty())
            return 0;
        fields.name = preset->name.empty() ? preset->number : preset->name;
        fields.fax = preset->number;
    }
    fields.category = category;
    IFaxDialPersonalData* item = m_book->newContact(category, m_kind);
    if (!item)
        return 0;
    if (!noDialog &&
        !runContactSheet(fields, QString::fromStdString(s(fax::strid::BOOK_NEW_CONTACT_CAPTION)),
                         dialogParent(nullptr)))
        return 0;
    writeContact(item, fields);
    item->setOwner(m_ownerId);
    m_changed = 1;
    return m_book->addContact(item) ? 1 : 0;
}

int CFaxDialDoc::editItem(IFaxDialData* item, CWnd* parent) {
    if (!item)
        return 0;
    // The owner is set on the item itself before a sheet opens, so it stays set when the user
    // cancels.
    item->setOwner(m_ownerId);
    switch (item->getKind()) {
        case IFaxDialData::KIND_GROUP:
            return editGroup(item, parent);
        case IFaxDialData::KIND_CONTACT:
            return editContact(item, parent);
        default:
            return 0;
    }
}

// The sheet works on local copies of the group's values and member list. The book then gets the
// old item together with a new group, and the exchange is left to modifyGroup.
int CFaxDialDoc::editGroup(IFaxDialData* item, CWnd* parent) {
    IFaxDialGroupData* group = m_book ? m_book->toGroup(item) : nullptr;
    if (!group)
        return 0;
    std::vector<IFaxDialPersonalData*> members = group->getMembers();
    GroupSheetFields fields{group->getName(), group->getCategory(), group->getNotes()};
    if (!runGroupSheet(fields, members, this,
                       QString::fromStdString(s(fax::strid::BOOK_NEW_GROUP_CAPTION)),
                       dialogParent(parent)))
        return 0;
    IFaxDialGroupData* copy = m_book->newGroup(fields.category, m_kind);
    if (!copy)
        return 0;
    copy->setName(fields.name);
    copy->setCategory(fields.category);
    copy->setNotes(fields.note);
    copy->setOwner(m_ownerId);
    if (!m_book->modifyGroup(item, copy, &members))
        return 0;
    m_changed = 1;
    return 1;
}

int CFaxDialDoc::editContact(IFaxDialData* item, CWnd* parent) {
    IFaxDialPersonalData* person = m_book ? m_book->toContact(item) : nullptr;
    if (!person)
        return 0;
    // The values go in by position: name, category, fax, company, phone, email, address, note. All
    // are text, so a swapped pair would still compile and end up in the wrong fields.
    ContactFields fields{person->getName(),    person->getCategory(), person->getFax(),
                         person->getCompany(), person->getPhone(),    person->getEmail(),
                         person->getAddress(), person->getNotes()};
    if (!runContactSheet(fields, QString::fromStdString(s(fax::strid::BOOK_CAPTION)),
                         dialogParent(parent)))
        return 0;
    resetKind();
    IFaxDialPersonalData* copy = m_book->newContact(fields.category, m_kind);
    if (!copy)
        return 0;
    writeContact(copy, fields);
    copy->setOwner(m_ownerId);
    m_changed = 1;
    return m_book->modifyContact(item, copy) ? 1 : 0;
}

// The pane and the views are told only after the book has agreed; a refusal leaves the rows and
// m_changed alone.
int CFaxDialDoc::deleteItems(std::vector<IFaxDialData*>* items) {
    resetKind();
    if (!m_book || !items || items->empty())
        return 0;
    for (IFaxDialData* item : *items)
        item->setOwner(m_ownerId);
    // The rows go before the items: the book frees them.
    std::vector<IFaxDialData*> gone = *items;
    // The book receives the caller's own list, so the entries needed for the hints were copied
    // before this call.
    if (!m_book->deleteItems(items, 1))
        return 0;
    if (m_kind == KIND_PERSONAL && g_paneListener)
        g_paneListener->onChanged(HINT_DELETED, gone);
    CDialItemsHint hint(std::move(gone));
    UpdateAllViews(nullptr, HINT_DELETED, &hint);
    m_changed = 1;
    return 1;
}

// Puts the item's values into a new one under the given category, which replaces the source's own,
// and hands both to the same modify call that an edit uses.
int CFaxDialDoc::copyItemToBook(IFaxDialData* item, const std::string& category) {
    resetKind();
    if (!m_book || !item)
        return 0;
    if (item->getKind() == IFaxDialData::KIND_GROUP) {
        IFaxDialGroupData* source = m_book->toGroup(item);
        IFaxDialGroupData* copy = m_book->newGroup(category, m_kind);
        if (!source || !copy)
            return 0;
        // The new group refers to the same member contacts; they are not duplicated here.
        std::vector<IFaxDialPersonalData*> members = source->getMembers();
        copy->setName(source->getName());
        copy->setNotes(source->getNotes());
        copy->setCategory(category);
        if (!m_book->modifyGroup(item, copy, &members))
            return 0;
        m_changed = 1;
        return 1;
    }
    if (item->getKind() != IFaxDialData::KIND_CONTACT)
        return 0;
    IFaxDialPersonalData* source = m_book->toContact(item);
    IFaxDialPersonalData* copy = m_book->newContact(category, m_kind);
    if (!source || !copy)
        return 0;
    using Get = std::string (IFaxDialPersonalData::*)();
    using Set = void (IFaxDialPersonalData::*)(std::string);
    // Each pair reads a value from the source and writes it to the copy, so a further field needs
    // just one more row. The name is written twice: a source named Ann gives a copy with both name
    // and nickname Ann, and the source's own nickname is not read. Category and owner have no row
    // because they come from the argument and the document, after the loop.
    static const std::pair<Get, Set> fields[] = {
        {&IFaxDialPersonalData::getName, &IFaxDialPersonalData::setName},
        {&IFaxDialPersonalData::getName, &IFaxDialPersonalData::setNickname},
        {&IFaxDialPersonalData::getEmail, &IFaxDialPersonalData::setEmail},
        {&IFaxDialPersonalData::getMobile, &IFaxDialPersonalData::setMobile},
        {&IFaxDialPersonalData::getHomePhone, &IFaxDialPersonalData::setHomePhone},
        {&IFaxDialPersonalData::getSpareText1, &IFaxDialPersonalData::setSpareText1},
        {&IFaxDialPersonalData::getSpareText2, &IFaxDialPersonalData::setSpareText2},
        {&IFaxDialPersonalData::getHomeFax, &IFaxDialPersonalData::setHomeFax},
        {&IFaxDialPersonalData::getSpareText3, &IFaxDialPersonalData::setSpareText3},
        {&IFaxDialPersonalData::getSpareText4, &IFaxDialPersonalData::setSpareText4},
        {&IFaxDialPersonalData::getSpareText5, &IFaxDialPersonalData::setSpareText5},
        {&IFaxDialPersonalData::getSpareText6, &IFaxDialPersonalData::setSpareText6},
        {&IFaxDialPersonalData::getSpareText7, &IFaxDialPersonalData::setSpareText7},
        {&IFaxDialPersonalData::getSpareText8, &IFaxDialPersonalData::setSpareText8},
        {&IFaxDialPersonalData::getPhone, &IFaxDialPersonalData::setPhone},
        {&IFaxDialPersonalData::getFax, &IFaxDialPersonalData::setFax},
        {&IFaxDialPersonalData::getSpareText9, &IFaxDialPersonalData::setSpareText9},
        {&IFaxDialPersonalData::getSpareText10, &IFaxDialPersonalData::setSpareText10},
        {&IFaxDialPersonalData::getSpareText11, &IFaxDialPersonalData::setSpareText11},
        {&IFaxDialPersonalData::getSpareText12, &IFaxDialPersonalData::setSpareText12},
        {&IFaxDialPersonalData::getCompany, &IFaxDialPersonalData::setCompany},
        {&IFaxDialPersonalData::getSpareText13, &IFaxDialPersonalData::setSpareText13},
        {&IFaxDialPersonalData::getSpareText14, &IFaxDialPersonalData::setSpareText14},
        {&IFaxDialPersonalData::getAddress, &IFaxDialPersonalData::setAddress},
        {&IFaxDialPersonalData::getNotes, &IFaxDialPersonalData::setNotes}};
    for (const auto& [get, set] : fields)
        (copy->*set)((source->*get)());
    copy->setCategory(category);
    copy->setOwner(m_ownerId);
    m_changed = 1;
    return m_book->modifyContact(item, copy) ? 1 : 0;
}

bool CFaxDialDoc::selectRecipients(std::vector<IFaxDialData*>* result, IFaxFolder* preselectServer,
                                   bool allowBookChoice, bool contactsOnly, CWnd* parent) {
    // Lists already there are kept: a server's read again would free the items that an open
    // group sheet still holds.
    loadLists();
    // Built only after loadLists, which may have just set m_book. The picker gets the caller's
    // result list itself. m_pickedBook changes only on OK, so after a cancel it still holds the
    // earlier choice.
    CPhoneBookSelectDlg picker(m_book, result, preselectServer, allowBookChoice, contactsOnly,
                               dialogParent(parent));
    picker.setItems(m_all);
    if (picker.DoModal() != IDOK)
        return false;
    m_pickedBook = picker.pickedBook();
    return true;
}

bool CFaxDialDoc::runImportWizard() {
    resetKind();
    CPhoneBookImportPropSheet wizard(fax::strid::BOOK_IMPORT_CAPTION, m_kind, dialogParent(nullptr),
                                     0, 0);
    // The book takes the contacts only when the wizard is finished.
    if (wizard.DoModal() != IDOK)
        return false;
    // An import counts as an edit: a personal book is then saved when the document goes, and a
    // common one can be offered for upload.
    m_changed = 1;
    return true;
}

// Gives 0 without a book, otherwise the book's own result unchanged.
int CFaxDialDoc::exportData() {
    resetKind();
    return m_book ? m_book->exportFile() : 0;
}

int CFaxDialDoc::importBookFile() {
    resetKind();
    return m_book ? m_book->importBook() : 0;
}

int CFaxDialDoc::exportBookFile() {
    resetKind();
    return m_book ? m_book->exportBook() : 0;
}

// Called by the book while this document is its status listener. The range test relies on the hint
// codes running from HINT_ADDED to HINT_RELOADED; a code outside is ignored.
void CFaxDialDoc::onChanged(int code, std::vector<IFaxDialData*> items) {
    if (code < HINT_ADDED || code > HINT_RELOADED)
        return;
    // The pane is told first, because the items are moved into the hint afterwards.
    if (m_kind == KIND_PERSONAL && g_paneListener)
        g_paneListener->onChanged(code, items);
    CDialItemsHint hint(std::move(items));
    UpdateAllViews(nullptr, code, &hint);
}
