/*
 * Runs the modal sheets of the address book: the contact sheet, the group sheet with its member
 * list, and the picker that moves items between two lists. The contact and group sheets copy their
 * fields through a table of bindings and write them back only on OK. The picker fills its left
 * list from the chosen book and owner, and its right list collects the pick, which reaches the
 * caller's vector on OK. Once something has been moved, the book and owner can no longer be
 * changed, because reading another book may free the items already picked. Each dialog runs
 * through runActive, so the innermost one is the active one.
 */
#include "desk/addressbook/phonebooksheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

#include "desk/addressbook/faxdialdoc.h"
#include "desk/addressbook/faxdiallist.h"
#include "desk/framework/qtresources.h"
#include "desk/libraries/faxfactories.h"
#include "framework.h"
#include "host/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "ifaxuser.h"
#include "resources/stringids.h"

namespace {

// A guarded pointer: it turns null by itself if the dialog is destroyed.
QPointer<QDialog> g_active;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}
std::string u(const QString& text) {
    return text.toStdString();
}

// A one-page sheet: the form of that id above OK and Cancel.
std::unique_ptr<QDialog> makeSheet(unsigned formId, const QString& caption, QWidget* parent,
                                   QWidget** form) {
    // The form is handed back through the out parameter and may be null; the sheet then has only
    // its buttons. The dialog owns the form and the buttons.
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowTitle(caption);
    auto* column = new QVBoxLayout(dialog.get());
    *form = resDialogForm(formId, dialog.get());
    if (*form)
        column->addWidget(*form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName("buttons");
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    // Done after the form is built so that its labels are found. Plain text keeps Qt from reading
    // markup in a label.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    return dialog;
}

// The picker runs over the group sheet: the sheet is the active one again after it.
int runActive(QDialog* dialog) {
    // Calls may nest: with the group sheet active, opening the picker saves the sheet, makes the
    // picker active, and puts the sheet back when exec returns.
    const QPointer<QDialog> outer = g_active;
    g_active = dialog;
    const int result = dialog->exec();
    g_active = outer;
    return result;
}

// Ties a line edit, by control id, to the string it shows. The string is the caller's and must
// outlive the sheet.
struct Binding {
    unsigned id;
    std::string* text;
};

void load(QWidget* form, const std::vector<Binding>& bindings) {
    for (const Binding& b : bindings)
        if (auto* edit = resControl<QLineEdit>(form, b.id))
            edit->setText(q(*b.text));
}

// The counterpart of load, run with the same table. A control the form lacks leaves its string as
// it was.
void store(QWidget* form, const std::vector<Binding>& bindings) {
    for (const Binding& b : bindings)
        if (auto* edit = resControl<QLineEdit>(form, b.id))
            *b.text = u(edit->text());
}

}  // namespace

// Null when no sheet or picker is running.
QDialog* activeBookDialog() {
    return g_active;
}

// Returns true only on OK; after Cancel the fields are exactly as they were passed in, since store
// is not reached.
bool runContactSheet(ContactFields& f, const QString& caption, QWidget* parent) {
    QWidget* form = nullptr;
    auto dialog = makeSheet(110, caption, parent, &form);
    const std::vector<Binding> bindings = {
        {5376, &f.name},  {5097, &f.category}, {5025, &f.fax},     {5197, &f.company},
        {5026, &f.phone}, {5352, &f.email},    {5414, &f.address}, {5572, &f.note}};
    load(form, bindings);
    if (runActive(dialog.get()) != QDialog::Accepted)
        return false;
    store(form, bindings);
    return true;
}

// The fields are written only on OK, but members is edited in place as the buttons are used. A
// caller that gets false must not take members as unchanged.
bool runGroupSheet(GroupSheetFields& f, std::vector<IFaxDialPersonalData*>& members,
                   CFaxDialDoc* doc, const QString& caption, QWidget* parent) {
    QWidget* form = nullptr;
    auto dialog = makeSheet(145, caption, parent, &form);
    const std::vector<Binding> bindings = {{5376, &f.name}, {5097, &f.category}, {5572, &f.note}};
    load(form, bindings);
    // The note is hidden but stays in the bindings, so its text is still loaded and stored with
    // the others.
    if (auto* edit = resControl<QLineEdit>(form, 5572)) {
        edit->hide();
        edit->setEnabled(false);
    }
    if (auto* label = form ? form->findChild<QLabel*>("l5572") : nullptr)
        label->hide();
    IFaxDialLogic* book = doc ? doc->getDialLogic() : nullptr;
    auto* list = new CDialListView(180, fax::strid::BOOK_NOTHING_CHOSEN);
    list->setObjectName("memberList");
    list->hideColumn(dialrows::COL_CATEGORY);
    if (QWidget* place = resControl<QWidget>(form, 5199)) {
        auto* box = new QVBoxLayout(place);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(list);
    }
    // Rebuilds the list from members and is called after every change to them. It captures by
    // reference, so it sees the current book and members; both outlive the handlers because the
    // sheet runs inside this function.
    auto showMembers = [&] {
        // One pass over the book finds the item of every member.
        std::unordered_map<IFaxDialPersonalData*, IFaxDialData*> itemOf;
        // The members are persons but the list shows items, so the book's items are matched back
        // to their persons. Members come first into the map, and only items whose person is
        // already there are of interest.
        for (IFaxDialPersonalData* m : members)
            itemOf.emplace(m, nullptr);
        if (const std::vector<IFaxDialData*>* all = book ? book->getAllItems(0) : nullptr)
            for (IFaxDialData* item : *all)
                if (auto it = itemOf.find(book->toContact(item)); it != itemOf.end() && !it->second)
                    it->second = item;
        std::vector<IFaxDialData*> items;
        // Walks members rather than the map to hand the items over in member order. A member
        // without an item in this book gets no row, yet stays in members.
        for (IFaxDialPersonalData* m : members)
            if (IFaxDialData* item = itemOf[m])
                items.push_back(item);
        list->setItems(book, &items);
        list->collapseAll();
    };
    if (book)
        showMembers();
    if (auto* choose = resControl<QPushButton>(form, 5083))
        QObject::connect(choose, &QPushButton::clicked, dialog.get(), [&, doc] {
            if (!doc)
                return;
            // The picker runs over the sheet.
            struct SheetWnd : CWnd {
                QWidget* sheet;
                explicit SheetWnd(QWidget* w) : sheet(w) {}
                QWidget* widget() override { return sheet; }
            } parent(dialog.get());
            std::vector<IFaxDialData*> picked;
            if (!doc->selectRecipients(&picked, doc->getOwnerServer(), false, true, &parent))
                return;
            // Items that are not contacts give no person and are skipped. The search also drops
            // persons who are already members, so picking someone twice adds them once.
            for (IFaxDialData* item : picked)
                if (IFaxDialPersonalData* person = doc->getDialLogic()->toContact(item);
                    person && std::find(members.begin(), members.end(), person) == members.end())
                    members.push_back(person);
            // The variable is shared by reference, so the remove handler and the member lookup go
            // on with this book too.
            book = doc->getDialLogic();
            showMembers();
        });
    if (auto* remove = resControl<QPushButton>(form, 5047))
        QObject::connect(remove, &QPushButton::clicked, dialog.get(), [&] {
            // The rows are only read in this loop; the list is rebuilt after it, as that replaces
            // the records being walked. A person selected under two categories comes up twice, and
            // the second erase finds nothing.
            for (CFaxDialRecord* r : list->selectedRecords()) {
                IFaxDialPersonalData* person = book->toContact(r->getItem());
                std::erase(members, person);
                if (members.empty())
                    break;
            }
            showMembers();
        });
    if (runActive(dialog.get()) != QDialog::Accepted)
        return false;
    store(form, bindings);
    return true;
}

CPhoneBookSelectDlg::CPhoneBookSelectDlg(IFaxDialLogic* book, std::vector<IFaxDialData*>* result,
                                         IFaxFolder* preselectServer, bool allowBookChoice,
                                         bool contactsOnly, QWidget* parent)
    : m_book(book),
      m_result(result),
      m_preselect(preselectServer),
      m_allowBookChoice(allowBookChoice),
      m_contactsOnly(contactsOnly),
      m_parent(parent) {}

CPhoneBookSelectDlg::~CPhoneBookSelectDlg() = default;

// Builds the two lists, fills them through start() and then connects the controls. The caller's
// vector is touched only on OK, and the book the items came from is kept in m_pickedBook.
int CPhoneBookSelectDlg::DoModal() {
    std::unique_ptr<QDialog> dialog = resDialog(150, m_parent);
    if (!dialog)
        return IDCANCEL;
    m_dialog = dialog.get();
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    m_left = new CDialListView(180, fax::strid::BOOK_NOTHING_CHOSEN);
    m_left->setObjectName("left");
    m_right = new CDialListView(180, fax::strid::BOOK_NOTHING_CHOSEN);
    m_right->setObjectName("right");
    for (auto [id, list] : {std::pair{5200u, m_left}, std::pair{5201u, m_right}})
        if (QWidget* place = resControl<QWidget>(dialog.get(), id)) {
            auto* box = new QVBoxLayout(place);
            box->setContentsMargins(0, 0, 0, 0);
            box->addWidget(list);
        }
    // start() uses m_dialog and both lists, so they must exist by now. It runs ahead of the
    // connections below, so filling the controls does not set off their handlers.
    start();
    QObject::connect(resControl<QPushButton>(dialog.get(), 5083), &QPushButton::clicked,
                     dialog.get(), [this] { move(m_left, m_right); });
    QObject::connect(resControl<QPushButton>(dialog.get(), 5084), &QPushButton::clicked,
                     dialog.get(), [this] { move(m_right, m_left); });
    QObject::connect(m_left, &CDialListView::rowActivated, dialog.get(),
                     [this] { move(m_left, m_right); });
    QObject::connect(m_right, &CDialListView::rowActivated, dialog.get(),
                     [this] { move(m_right, m_left); });
    // Both lists are toggled together and so keep the same grouping.
    QObject::connect(resControl<QCheckBox>(dialog.get(), 5038), &QCheckBox::toggled, dialog.get(),
                     [this] {
                         m_left->toggleGrouping();
                         m_right->toggleGrouping();
                     });
    // The filter narrows the left list only; what was already picked stays in view.
    QObject::connect(resControl<QLineEdit>(dialog.get(), 5312), &QLineEdit::textChanged,
                     dialog.get(), [this](const QString& text) { m_left->setFilter(text); });
    auto* books = resControl<QComboBox>(dialog.get(), 5195);
    // This signal also fires when code changes the index, unlike the one used for the owners
    // below, which fires only on the user's choice. Refilling the owner list therefore does not
    // start a read.
    QObject::connect(books, &QComboBox::currentIndexChanged, dialog.get(),
                     [this](int index) { bookChosen(index); });
    QObject::connect(resControl<QComboBox>(dialog.get(), 5196), &QComboBox::activated, dialog.get(),
                     [this](int index) { ownerChosen(index); });
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttons");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), [this] {
        // The result follows the display order of the right list and replaces what the vector
        // held. There is one entry per row, so an item picked under two categories appears twice.
        if (m_result) {
            m_result->clear();
            for (CFaxDialRecord* r : m_right->displayRecords())
                m_result->push_back(r->getItem());
        }
        // The right list has no book until something is moved into it; the current book is used
        // then.
        m_pickedBook = m_right->book() ? m_right->book() : m_book;
        m_dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    const int result = runActive(dialog.get());
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Collects the servers to offer, fills the book list and shows the first items.
void CPhoneBookSelectDlg::start() {
    m_servers.clear();
    if (IFaxFolder* root = GetServerFactoryFolder())
        for (int i = 0; i < root->getChildCount(); ++i) {
            IFaxFolder* node = root->getChild(static_cast<unsigned>(i));
            IFaxConnectConfig* account = node ? FaxHostHelper::getConnectConifg(node) : nullptr;
            // A server is offered only if its account may create a send or a flow; one such right
            // is enough.
            if (account && (account->hasRight(IFaxConnectConfig::RIGHT_CREATE_SEND) ||
                            account->hasRight(IFaxConnectConfig::RIGHT_CREATE_FLOW)))
                m_servers.push_back(node);
        }
    auto* books = resControl<QComboBox>(m_dialog, 5195);
    auto* owners = resControl<QComboBox>(m_dialog, 5196);
    // Adding the first entry to an empty combo box already changes its index, so the signals are
    // held back while the list is filled.
    const QSignalBlocker quiet(books);
    books->addItem(resString(fax::strid::BOOK_LOCAL));
    int selected = 0;
    for (std::size_t i = 0; i < m_servers.size(); ++i) {
        books->addItem(q(m_servers[i]->getCaption()));
        // Entry 0 is the local book, so the server at position i of m_servers is entry i + 1.
        // bookChosen undoes the same offset. A preselected server that is not offered leaves the
        // local book selected.
        if (m_servers[i] == m_preselect)
            selected = static_cast<int>(i) + 1;
    }
    books->setCurrentIndex(selected);
    owners->hide();
    for (CDialListView* list : {m_left, m_right})
        for (int c : {dialrows::COL_CATEGORY, dialrows::COL_PHONE, dialrows::COL_EMAIL,
                      dialrows::COL_ADDRESS})
            list->hideColumn(c);
    fillLeft();
    // Applies the caller's choice; move() later disables the list whatever was set here.
    books->setEnabled(m_allowBookChoice);
}

// Shows the current items on the left, collapsed, and leaves the picked rows on the right
// expanded. m_book and m_items must be set as a pair beforehand, since the rows are read through
// the book.
void CPhoneBookSelectDlg::fillLeft() {
    m_left->setItems(m_book, m_items, m_contactsOnly);
    m_left->collapseAll();
    m_right->expandAll();
}

// Serves both directions. Only the selected rows move, so an item filed under two categories can
// have one row on each side.
void CPhoneBookSelectDlg::move(CDialListView* from, CDialListView* to) {
    const std::vector<CFaxDialRecord*> picked = from->selectedRecords();
    if (picked.empty())
        return;
    // Rows are built through the list's book, so a list that has none takes over the source's,
    // with no items yet.
    if (!to->book())
        to->setItems(from->book(), nullptr);
    // Items and categories are copied out first, because adding and removing entries rebuilds the
    // lists and the selected records may not survive that.
    std::vector<std::pair<IFaxDialData*, std::string>> moved;
    for (CFaxDialRecord* r : picked)
        if (!r->isGroup() || !m_contactsOnly)
            moved.emplace_back(r->getItem(), r->getCategory());
    for (const auto& [item, category] : moved) {
        to->addEntry(item, category);
        from->removeEntry(item, category);
    }
    // Fixes the book from the first move on, so both lists go on pointing at items of one book
    // that is not read anew.
    resControl<QComboBox>(m_dialog, 5195)->setEnabled(false);
    resControl<QComboBox>(m_dialog, 5196)->setEnabled(false);
    m_right->expandAll();
}

// Switches the left list to another book. m_lastBook remembers the entry loaded last, so choosing
// it again only refills the list.
void CPhoneBookSelectDlg::bookChosen(int index) {
    if (index < 0)
        return;
    auto* owners = resControl<QComboBox>(m_dialog, 5196);
    // Entry 2, for example, is m_servers[1]; entry 0 is the local book and gives no server.
    IFaxFolder* server =
        index > 0 && index <= static_cast<int>(m_servers.size()) ? m_servers[index - 1] : nullptr;
    CFaxDialDoc* serverDoc = shellServerAddressBook();
    IFaxConnectConfig* account = server ? FaxHostHelper::getConnectConifg(server) : nullptr;
    // Without the UTF-8 feature there is no owner to choose, so the owner list is hidden and the
    // common book is loaded directly.
    if (server && account && !account->hasFeature(IFaxConnectConfig::FEATURE_UTF8)) {
        // An older appliance offers its common book.
        owners->hide();
        if (index != m_lastBook && serverDoc) {
            m_lastBook = index;
            serverDoc->openBook(CFaxDialDoc::KIND_COMMON, server, 0);
            m_items = serverDoc->reloadLists();
            m_book = serverDoc->getDialLogic();
        }
        fillLeft();
        return;
    }
    // Owners exist only for a server book; the local book hides the list.
    owners->setVisible(server != nullptr);
    if (index != m_lastBook) {
        owners->clear();
        m_lastBook = index;
        if (!server) {
            if (serverDoc)
                serverDoc->openBook(CFaxDialDoc::KIND_PERSONAL, nullptr, 0);
            if (CFaxDialDoc* local = shellLocalAddressBook()) {
                m_items = local->reloadLists();
                m_book = local->getDialLogic();
            }
        } else if (serverDoc) {
            // The owner ids have to be known before the server book is set, as it is opened with
            // them. They stay empty when the server gives no contact access.
            std::vector<int> ownerIds;
            if (IFaxDialLogic* contacts = FaxHostHelper::getContactAccess(server))
                contacts->listOwnerIds(&ownerIds);
            serverDoc->setServerBook(server, ownerIds);
            if (!serverDoc->fillOwnerCombo(server, owners))
                return;
            m_items = serverDoc->getAllItems();
            m_book = serverDoc->getDialLogic();
        }
    }
    fillLeft();
}

// Loads the items of the chosen owner into the server document and shows them on the left.
void CPhoneBookSelectDlg::ownerChosen(int index) {
    auto* owners = resControl<QComboBox>(m_dialog, 5196);
    CFaxDialDoc* serverDoc = shellServerAddressBook();
    if (index < 0 || !serverDoc)
        return;
    // The owner is set first because the read below takes its id from the document.
    serverDoc->setOwnerId(owners->itemData(index).toInt());
    // The read frees the items shown so far: the document's views are told.
    serverDoc->loadServerItems(1, serverDoc->getOwnerId());
    // The pointers held so far are stale after the read, so items and book are both fetched again
    // before the list is filled.
    m_items = serverDoc->getAllItems();
    m_book = serverDoc->getDialLogic();
    fillLeft();
}
