/*
 * Opens the address-book windows and ties them to the rest of the client. LinkAddressBook stores
 * two template suppliers and fills the link functions; these find or create the document of a
 * template, bind it to a book and then show it or edit through it. The view passes its commands to
 * the document and takes changes back as hints in OnUpdate, while the contacts pane feeds the same
 * hints in through its listener call. The frame owns the bars and the owner combo, whose choice
 * makes the document load another owner's items. Until LinkAddressBook has run there is no
 * template, so the accessors return null.
 */
#include "desk/addressbook/faxdialframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeView>

#include "desk/controls/smalldialogs.h"
#include "desk/framework/appprofile.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/shelldialogs.h"
#include "desk/framework/windowlinks.h"
#include "dial/faxdialtransfer.h"
#include "host/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "platform/resourcechain.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

// The suppliers are called each time a template is needed, so no template pointer is held here.
// The two document pointers are borrowed and may be stale; go through kept() before using one.
struct Templates {
    std::function<CDocTemplate*()> local;
    std::function<CDocTemplate*()> server;
    CFaxDialDoc* localDoc = nullptr;
    CFaxDialDoc* serverDoc = nullptr;
};

// The one shared instance, built on first use, so it does not depend on the start-up order of
// other static objects.
Templates& templates() {
    static Templates t;
    return t;
}

// The document of the template, when it still has the one kept.
CFaxDialDoc* kept(CDocTemplate* t, CFaxDialDoc*& doc) {
    // With no template there can be no live document, so the remembered pointer is dropped as
    // well.
    if (!t) {
        doc = nullptr;
        return nullptr;
    }
    const auto& docs = t->GetDocuments();
    // Only the address is compared, so a document that has been closed meanwhile is not touched.
    // When the remembered one is gone, the template's first document takes its place, or null when
    // there is none or it is of another type.
    if (std::find(docs.begin(), docs.end(), doc) == docs.end())
        doc = docs.empty() ? nullptr : dynamic_cast<CFaxDialDoc*>(docs.front());
    return doc;
}

// The new document is written through the reference, so the next call finds it. The result is
// still null without a template or when no address-book document could be made.
CFaxDialDoc* keptOrNew(CDocTemplate* t, CFaxDialDoc*& doc) {
    if (!kept(t, doc) && t)
        doc = dynamic_cast<CFaxDialDoc*>(t->CreateNewDocument());
    return doc;
}

// A document that already has a view gets its window brought to the front, so repeated opening
// does not pile up windows. The document must not be null.
void showFrameOf(CDocTemplate* t, CFaxDialDoc* doc) {
    if (!doc->GetViews().empty()) {
        QWidget* frame = doc->GetViews().front()->window();
        frame->show();
        frame->raise();
        frame->activateWindow();
        return;
    }
    if (CFrameWnd* frame = t->CreateNewFrame(doc))
        t->InitialUpdateFrame(frame, doc, true);
}

// Null as long as no view of the document sits in an address-book frame, so ask only after the
// frame has been shown.
CFaxDialFrame* frameOf(CFaxDialDoc* doc) {
    for (CView* v : doc->GetViews())
        if (auto* f = dynamic_cast<CFaxDialFrame*>(v->window()))
            return f;
    return nullptr;
}

}  // namespace

// Lets code that includes only the document's header, such as the contacts pane's bookDoc(), reach
// the document without knowing the templates.
CFaxDialDoc* shellLocalAddressBook() {
    return getLocalAddressBook();
}

CFaxDialDoc* shellServerAddressBook() {
    return getServerAddressBook();
}

CFaxDialDoc* getLocalAddressBook() {
    Templates& t = templates();
    CFaxDialDoc* doc = keptOrNew(t.local ? t.local() : nullptr, t.localDoc);
    // Binding comes before the return, so callers can edit at once. The last argument 0 asks for a
    // listener, which is how changes of the book reach the document.
    if (doc)
        doc->openBook(CFaxDialDoc::KIND_PERSONAL, nullptr, 0);
    return doc;
}

// Unlike the local accessor this binds nothing: the caller gets whatever showServerAddressBook
// bound last, or a new document not yet bound to a server.
CFaxDialDoc* getServerAddressBook() {
    Templates& t = templates();
    return keptOrNew(t.server ? t.server() : nullptr, t.serverDoc);
}

void showLocalAddressBook() {
    // A document here proves that the local supplier is set, which is why it can be called without
    // a check.
    if (CFaxDialDoc* doc = getLocalAddressBook())
        showFrameOf(templates().local(), doc);
}

// Shows an appliance's book in the single server document. The account's feature decides between
// the shared contacts with their owners and the common book; without a template or an account
// nothing opens.
void showServerAddressBook(IFaxFolder* server) {
    Templates& t = templates();
    CDocTemplate* tmpl = t.server ? t.server() : nullptr;
    IFaxConnectConfig* account = server ? FaxHostHelper::getConnectConifg(server) : nullptr;
    if (!tmpl || !account)
        return;
    CFaxDialDoc* doc = kept(tmpl, t.serverDoc);
    // The created document goes into the shared slot, so opening a second server rebinds this same
    // document and window instead of adding another.
    if (!doc) {
        doc = dynamic_cast<CFaxDialDoc*>(tmpl->CreateNewDocument());
        if (!doc)
            return;
        t.serverDoc = doc;
    }
    if (account->hasFeature(IFaxConnectConfig::FEATURE_UTF8)) {
        // The list stays empty when the server offers no contact access, and the document is bound
        // all the same.
        std::vector<int> owners;
        if (IFaxDialLogic* contacts = FaxHostHelper::getContactAccess(server))
            contacts->listOwnerIds(&owners);
        // Bind before showing: a new frame's view fills itself from the document in
        // OnInitialUpdate and would otherwise read the former book.
        doc->setServerBook(server, owners);
        showFrameOf(tmpl, doc);
        // The frame can be looked up only after showFrameOf has made it. The filled mark is set on
        // success alone, so after a failed first lookup the owner choice stays disabled.
        if (CFaxDialFrame* frame = frameOf(doc))
            if (doc->fillOwnerCombo(server, frame->ownerCombo()))
                frame->setOwnerComboFilled();
        // A window that was already open gets no second OnInitialUpdate, so this hint is what
        // makes it drop the former server's rows.
        doc->UpdateAllViews(nullptr, CFaxDialDoc::HINT_RELOADED);
    } else {
        doc->openBook(CFaxDialDoc::KIND_COMMON, server, 0);
        showFrameOf(tmpl, doc);
        doc->UpdateAllViews(nullptr, CFaxDialDoc::HINT_RELOADED);
    }
}

int editLocalAddressBookItem(IFaxDialData* item, CWnd* parent) {
    CFaxDialDoc* doc = getLocalAddressBook();
    return doc ? doc->editItem(item, parent) : 0;
}

int copyToLocalAddressBook(IFaxDialData* item, const std::string& category) {
    CFaxDialDoc* doc = getLocalAddressBook();
    return doc ? doc->copyItemToBook(item, category) : 0;
}

void addSendersToBook(const std::vector<IFaxFile*>& records) {
    CFaxDialDoc* doc = getLocalAddressBook();
    if (!doc || records.empty())
        return;
    // 0 opens the contact sheet for each sender, 1 adds without it. A single record is not asked
    // about and keeps 0; with three records, Yes gives three silent additions and No gives three
    // sheets.
    int quiet = 0;
    if (records.size() > 1) {
        CMessageBoxX question(fax::platform::loadString(fax::strid::BOOK_ADD_SENDERS_QUESTION),
                              nullptr, MB_YESNO, nullptr, 0);
        quiet = question.DoModal() == IDYES ? 1 : 0;
    }
    for (IFaxFile* record : records) {
        // The phone data is owned here and freed after each round. A null record, or one that
        // yields no phone data, is passed over and the rest still run.
        std::unique_ptr<IFaxFile::PHONE_DATA> sender(record ? record->newPhoneData() : nullptr);
        if (sender)
            doc->newContact(sender.get(), std::string(), quiet);
    }
}

// Runs the modal picker and turns the chosen items into recipients. On cancel, or without a
// personal book, it returns false and leaves the caller's list as it was.
bool pickRecipients(QWidget* parent, std::vector<BookRecipient>* picked) {
    CFaxDialDoc* doc = getLocalAddressBook();
    if (!doc || !picked)
        return false;
    // The picker wants a CWnd but callers have a plain QWidget, so this small wrapper stands
    // between them. It lives on the stack, which is enough because selectRecipients has returned
    // before it goes.
    struct Parent : CWnd {
        QWidget* w;
        QWidget* widget() override { return w; }
    } owner;
    owner.w = parent;
    std::vector<IFaxDialData*> items;
    // No server is preselected, the user may switch books, and groups may be picked as well as
    // contacts.
    if (!doc->selectRecipients(&items, nullptr, true, false, parent ? &owner : nullptr))
        return false;
    // The items are those of the book that was current when they were moved.
    *picked = dialrows::recipientsOf(doc->pickedBook(), items);
    return true;
}

// --- the view --------------------------------------------------------------------------------

CFaxDialView::CFaxDialView(QWidget* parent) : CDialListView(100, fax::strid::BOOK_EMPTY, parent) {
    // bookDoc() is virtual, so it is called when a command runs and not during construction. That
    // way the pane derived from this view gets its own book.
    auto bookOf = [this] { return bookDoc(); };
    // The category of the selected row is passed on as the preset, so an item created from within
    // a category starts out there.
    auto newItem = [this, bookOf](int kind) {
        if (CFaxDialDoc* d = bookOf())
            d->newItem(kind, selectedCategory());
    };
    onCommand(fax::cmdid::BOOK_NEW_ITEM, [newItem] { newItem(IFaxDialData::KIND_CONTACT); });
    onCommand(fax::cmdid::BOOK_NEW_CONTACT, [newItem] { newItem(IFaxDialData::KIND_CONTACT); });
    onCommand(fax::cmdid::BOOK_NEW_GROUP, [newItem] { newItem(IFaxDialData::KIND_GROUP); });
    for (unsigned id : {fax::cmdid::BOOK_PROPERTIES, fax::cmdid::BOOK_EDIT_ITEM})
        onCommand(id, [this] { editSelected(); });
    // The selection is copied before the document is called, because the deletion comes back as a
    // hint that rebuilds the rows.
    onCommand(fax::cmdid::BOOK_DELETE, [this, bookOf] {
        std::vector<IFaxDialData*> items = selectedItems();
        if (CFaxDialDoc* d = bookOf(); d && !items.empty())
            d->deleteItems(&items);
    });
    onCommand(fax::cmdid::BOOK_RESET_CATEGORY, [this] { resetCategory(); });
    onCommand(fax::cmdid::BOOK_COLLAPSE_ALL, [this] { collapseAll(); });
    onCommand(fax::cmdid::BOOK_EXPAND_ALL, [this] { expandAll(); });
    const std::pair<unsigned, int (*)(CFaxDialDoc*)> transfers[] = {
        {fax::cmdid::BOOK_IMPORT_DATA, [](CFaxDialDoc* d) { return d->runImportWizard() ? 1 : 0; }},
        {fax::cmdid::BOOK_EXPORT_FAX_DATA, [](CFaxDialDoc* d) { return d->exportData(); }},
        {fax::cmdid::BOOK_IMPORT_FILE, [](CFaxDialDoc* d) { return d->importBookFile(); }},
        {fax::cmdid::BOOK_EXPORT_FILE, [](CFaxDialDoc* d) { return d->exportBookFile(); }}};
    // The four transfers share one handler shape: the lists are loaded first, then the operation
    // runs. Its result is not used, as changes reach the view through hints.
    for (const auto& [id, run] : transfers) {
        // The function pointer is copied into the handler, since the local table is gone by the
        // time a command runs.
        onCommand(id, [bookOf, run = run] {
            if (CFaxDialDoc* d = bookOf()) {
                d->loadLists();
                run(d);
            }
        });
        // Transfers work on the personal and the common book only, so they are greyed for an
        // appliance's shared contacts and when there is no document.
        onUpdate(id, [bookOf](CCmdUI& ui) {
            CFaxDialDoc* d = bookOf();
            ui.Enable(d && d->getBookKind() != CFaxDialDoc::KIND_SERVER);
        });
    }
    // Preview paints through the callback and returns early. FILE_PRINT asks for a printer first
    // and stops on cancel, while FILE_PRINT_DIRECT falls through to the default printer.
    auto printWith = [this](unsigned id) {
        QPrinter printer(QPrinter::HighResolution);
        if (id == fax::cmdid::FILE_PRINT_PREVIEW) {
            QPrintPreviewDialog preview(&printer, window());
            connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                    [this](QPrinter* p) { print(p); });
            preview.exec();
            return;
        }
        if (id == fax::cmdid::FILE_PRINT) {
            QPrintDialog dialog(&printer, window());
            if (dialog.exec() != QDialog::Accepted)
                return;
        }
        print(&printer);
    };
    for (unsigned id :
         {fax::cmdid::FILE_PRINT, fax::cmdid::FILE_PRINT_DIRECT, fax::cmdid::FILE_PRINT_PREVIEW}) {
        onCommand(id, [printWith, id] { printWith(id); });
        onUpdate(id, [](CCmdUI& ui) { ui.Enable(true); });
    }
    connect(this, &CDialListView::rowActivated, this, [this] { editSelected(); });
}

CFaxDialDoc* CFaxDialView::doc() const {
    return dynamic_cast<CFaxDialDoc*>(GetDocument());
}

// Takes the items from the document anew and folds the groups. Without a document the list is
// emptied, so no row outlives its book.
void CFaxDialView::fillFromDoc() {
    CFaxDialDoc* d = bookDoc();
    if (!d) {
        clearItems();
        return;
    }
    // Fetches only when the document has no lists yet, so calling this on each refill is cheap.
    d->loadLists();
    setItems(d->getDialLogic(), d->getAllItems());
    collapseAll();
}

void CFaxDialView::OnInitialUpdate() {
    hideColumn(dialrows::COL_CATEGORY);
    // The search field belongs to the frame, which the view can find only once it sits in the
    // window, hence here and not in the constructor. Using this as context ends the connection
    // together with the view.
    if (auto* frame = dynamic_cast<CFaxDialFrame*>(window()))
        if (QLineEdit* edit = frame->searchEdit())
            connect(edit, &QLineEdit::textChanged, this,
                    [this](const QString& text) { setFilter(text); });
    fillFromDoc();
}

void CFaxDialView::OnUpdate(CView* sender, int hint, const HintObject& object) {
    (void)sender;
    // Stays null when the payload is something else; the hints that need items then do nothing,
    // while HINT_RELOADED works without any.
    const CDialItemsHint* changed = nullptr;
    if (const auto* o = std::get_if<CObject*>(&object))
        changed = dynamic_cast<const CDialItemsHint*>(*o);
    CFaxDialDoc* d = bookDoc();
    switch (hint) {
        case CFaxDialDoc::HINT_ADDED:
            if (changed && d) {
                addItems(d->getDialLogic(), changed->items);
                // Adding rebuilt all records, so the row is looked up again by its item. The first
                // added item is scrolled to and made current; when it has several rows, the first
                // in display order wins.
                if (!changed->items.empty())
                    for (CFaxDialRecord* r : displayRecords())
                        if (r->getItem() == changed->items.front()) {
                            const QModelIndex at = model()->indexOf(r);
                            tree()->scrollTo(at);
                            tree()->setCurrentIndex(at);
                            break;
                        }
            }
            break;
        // Rows are matched by the item's address alone, so the deleted items themselves are not
        // read here.
        case CFaxDialDoc::HINT_DELETED:
            if (changed)
                removeItems(changed->items);
            break;
        // Removing and adding again keeps the row count right when categories change: an item that
        // moves from one category to two loses one row and gains two.
        case CFaxDialDoc::HINT_MODIFIED:
            if (changed && d) {
                removeItems(changed->items);
                addItems(d->getDialLogic(), changed->items);
            }
            break;
        // The entire list is replaced, so no row keeps pointing to an item of the former one.
        case CFaxDialDoc::HINT_RELOADED:
            fillFromDoc();
            break;
        default:
            break;
    }
}

std::vector<IFaxDialData*> CFaxDialView::selectedItems() const {
    // An item in several categories has a row in each.
    std::vector<IFaxDialData*> items;
    // Selecting the same item under two categories returns it once, so a deletion or copy handles
    // it once.
    for (CFaxDialRecord* r : selectedRecords())
        if (std::find(items.begin(), items.end(), r->getItem()) == items.end())
            items.push_back(r->getItem());
    return items;
}

void CFaxDialView::editSelected() {
    const auto picked = selectedRecords();
    const QModelIndexList rows = tree()->selectionModel()->selectedRows();
    // The first selected row must be an item row.
    if (picked.empty() || rows.isEmpty() || model()->isGroupRow(rows.front()))
        return;
    // With several rows selected the sheet opens for the topmost item, because selectedRecords()
    // sorts by display position.
    if (CFaxDialDoc* d = bookDoc())
        d->editItem(picked.front()->getItem(), this);
}

void CFaxDialView::resetCategory() {
    CPhoneBookCategorySelDlg dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    // selectedItems() is evaluated once and its result lives for the whole loop, so rows rebuilt
    // by a copy do not disturb the iteration.
    if (CFaxDialDoc* d = bookDoc())
        for (IFaxDialData* item : selectedItems())
            d->copyItemToBook(item, dialog.m_category);
}

void CFaxDialView::showContextMenu(const QModelIndex& row, const QPoint& globalPoint) {
    QMenu* menu = nullptr;
    if (auto* frame = GetParentFrame())
        menu = frame->buildMenu(model()->isGroupRow(row) ? fax::menuid::BOOK_GROUP_CONTEXT
                                                         : fax::menuid::BOOK_ITEM_CONTEXT,
                                this);
    if (!menu)
        return;
    // The menu was built for this one use and is owned here, so it is deleted once tracking
    // returns.
    trackMenu(menu, globalPoint);
    delete menu;
}

void CFaxDialView::focusInEvent(QFocusEvent* event) {
    CDialListView::focusInEvent(event);
    // Passes the focus on to the tree, so that keys act on the rows and not on the surrounding
    // widget.
    tree()->setFocus();
}

// Builds an HTML table of the visible columns and the rows in display order and lets QTextDocument
// paginate it onto the printer.
void CFaxDialView::print(QPrinter* printer) {
    QString html = "<table border=1 cellspacing=0 cellpadding=3><tr>";
    const ReportLayout& shown = layout();
    std::vector<int> items;
    for (int item :
         shown.order.empty() ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8} : shown.order) {
        // An item number is not a position in the columns vector, so it is translated first; a
        // negative result means the layout lacks that column. Hidden, blank and icon columns are
        // left out.
        const int at = shown.findItem(item);
        if (at < 0 || !shown.columns[static_cast<std::size_t>(at)].visible ||
            item == dialrows::COL_BLANK || item == dialrows::COL_ICON)
            continue;
        items.push_back(item);
        html += "<th>" +
                QString::fromStdString(shown.columns[static_cast<std::size_t>(at)].title)
                    .toHtmlEscaped() +
                "</th>";
    }
    html += "</tr>";
    std::string group;
    for (CFaxDialRecord* r : displayRecords()) {
        // A heading goes out when the category differs from the row before, which relies on
        // display order keeping groups together: rows in A, A, B give two headings.
        if (isGrouped() && r->getCategory() != group) {
            group = r->getCategory();
            // The heading spans the printed columns. The name is inserted last, so a percent sign
            // in it is not taken for a placeholder, and it is escaped so it cannot act as markup.
            html += QString("<tr><td colspan=%1><b>%2</b></td></tr>")
                        .arg(items.size())
                        .arg(QString::fromStdString(group).toHtmlEscaped());
        }
        html += "<tr>";
        for (int item : items)
            html += "<td>" + QString::fromStdString(r->item(item)->getCaption()).toHtmlEscaped() +
                    "</td>";
        html += "</tr>";
    }
    html += "</table>";
    QTextDocument document;
    document.setHtml(html);
    document.print(printer);
}

// --- the pane ----------------------------------------------------------------------------------

CClientFaxDialView::CClientFaxDialView(QWidget* parent) : CFaxDialView(parent) {}

CClientFaxDialView::~CClientFaxDialView() {
    // The listener pointer is only borrowed, so it has to be withdrawn before the pane is gone or
    // the next change would call a dead object.
    setPersonalBookPaneListener(nullptr);
}

// Replaces the base version without calling it: the pane hides the detail columns and connects no
// search field.
void CClientFaxDialView::OnInitialUpdate() {
    for (int c : {dialrows::COL_CATEGORY, dialrows::COL_FAX, dialrows::COL_COMPANY,
                  dialrows::COL_PHONE, dialrows::COL_EMAIL, dialrows::COL_ADDRESS})
        hideColumn(c);
    setPersonalBookPaneListener(this);
    fillFromDoc();
}

void CClientFaxDialView::onChanged(int code, std::vector<IFaxDialData*> items) {
    // Change codes and view hints share the numbers 1000 to 1003, so a code in that range can be
    // passed on unchanged; others are ignored.
    if (code < CFaxDialDoc::HINT_ADDED || code > CFaxDialDoc::HINT_RELOADED)
        return;
    CDialItemsHint hint(std::move(items));
    // The hint lives on the stack, which suffices because OnUpdate finishes with it before
    // returning. The cast selects the CObject pointer form that OnUpdate looks for.
    OnUpdate(nullptr, code, static_cast<CObject*>(&hint));
}

// --- the frame ---------------------------------------------------------------------------------

CFaxDialFrame::CFaxDialFrame() : CFrameWnd(fax::menuid::ADDRESS_BOOK_FRAME) {}

QLineEdit* CFaxDialFrame::searchEdit() const {
    // Null until OnCreate has made the search bar, so callers have to check.
    return m_search ? resControl<QLineEdit>(m_search->widget(), 5356) : nullptr;
}

bool CFaxDialFrame::OnCreate() {
    setObjectName("addressBookFrame");
    setWindowTitle(resString(fax::strid::BOOK_CAPTION));
    buildMenuBar(fax::menuid::ADDRESS_BOOK_FRAME);
    if (QToolBar* bar = addToolBarResource(fax::toolbarid::ADDRESS_BOOK_FRAME, "toolbar", false))
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
    statusBar()->showMessage(QString());
    // The bars float a third of the way down the screen: at a height of 1080 that is 360. Without
    // a screen 200 is used.
    const int third = QApplication::primaryScreen()
                          ? QApplication::primaryScreen()->geometry().height() / 3
                          : 200;
    auto makeBar = [this, third](unsigned form, unsigned id, const QString& title, int x) {
        auto* dock = new QDockWidget(title, this);
        // Qt's saveState and restoreState recognise docks by object name, so the name must be
        // unique and stay the same between runs, or the kept layout is lost.
        dock->setObjectName(QString("c%1").arg(id));
        dock->setWidget(resDialogForm(form, dock));
        dock->setAllowedAreas(Qt::NoDockWidgetArea);
        addDockWidget(Qt::TopDockWidgetArea, dock);
        dock->setFloating(true);
        dock->move(x, third);
        dock->hide();
        return dock;
    };
    m_fields = makeBar(124, fax::cmdid::FIELD_CHOOSER, QStringLiteral("Field Chooser"), 100);
    m_search =
        makeBar(122, fax::cmdid::BOOK_SEARCH_BAR, resString(fax::strid::BOOK_SEARCH_CAPTION), 400);
    // Clearing the field emits textChanged, which lifts the filter in the view; otherwise the list
    // would stay filtered with the bar hidden.
    if (auto* close = resControl<QPushButton>(m_search->widget(), 5041))
        connect(close, &QPushButton::clicked, this, [this] {
            m_search->setVisible(!m_search->isVisible());
            searchEdit()->clear();
        });
    onCommand(fax::cmdid::BOOK_SEARCH_BAR,
              [this] { m_search->setVisible(!m_search->isVisible()); });
    onUpdate(fax::cmdid::BOOK_SEARCH_BAR, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(m_search->isVisible());
    });
    onCommand(fax::cmdid::FIELD_CHOOSER, [this] {
        // The list is refilled before the bar is toggled, so it shows the columns hidden at that
        // moment in the active view.
        if (auto* list = resControl<QListWidget>(m_fields->widget(), 5169)) {
            list->clear();
            if (auto* view = dynamic_cast<CFaxDialView*>(GetActiveView()))
                for (const ReportColumn& c : view->layout().columns)
                    if (!c.visible)
                        list->addItem(QString::fromStdString(c.title));
        }
        m_fields->setVisible(!m_fields->isVisible());
    });
    onUpdate(fax::cmdid::BOOK_OWNER,
             [this](CCmdUI& ui) { ui.Enable(m_ownerFilled && m_owner != nullptr); });
    onCommand(fax::cmdid::FILE_CLOSE, [this] { close(); });
    onCommand(fax::cmdid::VIEW_TOOLBAR, [this] {
        if (auto* bar = findChild<QToolBar*>("toolbar"))
            bar->setVisible(!bar->isVisible());
    });
    onUpdate(fax::cmdid::VIEW_TOOLBAR, [this](CCmdUI& ui) {
        auto* bar = findChild<QToolBar*>("toolbar");
        ui.SetCheck(bar && bar->isVisible());
    });
    onCommand(fax::cmdid::VIEW_STATUS_BAR,
              [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
    onUpdate(fax::cmdid::VIEW_STATUS_BAR,
             [this](CCmdUI& ui) { ui.SetCheck(statusBar()->isVisible()); });
    resize(820, 520);
    // Comes after the bars are made and named, since restoreState can place only those that exist.
    if (const QByteArray bars = CAppProfile::getBytes(kProfileSection, kBarsEntry); !bars.isEmpty())
        restoreState(bars);
    return true;
}

void CFaxDialFrame::closeEvent(QCloseEvent* event) {
    // Kept while the bars still show (a refused close keeps an equal layout); one that cannot
    // be kept is nothing to tell the user.
    static_cast<void>(CAppProfile::writeBytes(kProfileSection, kBarsEntry, saveState()));
    CFrameWnd::closeEvent(event);
}

QWidget* CFaxDialFrame::createBarControl(unsigned id, QWidget* container) {
    // The new-item split button is the toolbar's own; only the owner choice is made here.
    if (!qobject_cast<QToolBar*>(container) || id != fax::cmdid::BOOK_OWNER)
        return nullptr;
    // The container owns the combo. The member is a QPointer and turns null when the toolbar
    // deletes it, which the update handler for BOOK_OWNER checks.
    m_owner = new QComboBox(container);
    m_owner->setObjectName("c33090");
    m_owner->setFixedWidth(200);
    m_owner->setToolTip(resString(fax::strid::BOOK_OWNER_CAPTION));
    // The activated signal comes from a user's choice only, so filling the combo or preselecting
    // an entry in code does not start a reload.
    connect(m_owner, &QComboBox::activated, this, [this](int index) {
        auto* d = dynamic_cast<CFaxDialDoc*>(GetActiveDocument());
        if (!d || index < 0)
            return;
        // Each entry carries its owner id as item data. The id is stored first and then passed
        // with reload 1, so that owner's items are fetched.
        d->setOwnerId(m_owner->itemData(index).toInt());
        d->loadServerItems(1, d->getOwnerId());
    });
    return m_owner;
}

// --- template and links ------------------------------------------------------------------------

std::unique_ptr<CDocTemplate> makeAddressBookTemplate() {
    // The factories fix the classes but not the book: a document becomes local or server only when
    // openBook or setServerBook binds it.
    return std::make_unique<CDocTemplate>(
        fax::menuid::ADDRESS_BOOK_FRAME, CDocTemplate::SINGLE, [] { return new CFaxDialDoc; },
        [] { return new CFaxDialFrame; }, [] { return new CFaxDialView; });
}

void LinkAddressBook(std::function<CDocTemplate*()> localTemplate,
                     std::function<CDocTemplate*()> serverTemplate) {
    Templates& t = templates();
    t.local = std::move(localTemplate);
    t.server = std::move(serverTemplate);
    // Remembered documents belong to the former templates, so they are forgotten here; kept()
    // picks up a document again if the new template already has one.
    t.localDoc = nullptr;
    t.serverDoc = nullptr;
    // Other windows open the books through these functions. They read the shared templates when
    // called, so linking again takes effect without replacing them.
    FaxWindowLinks& links = faxWindowLinks();
    links.addressBookTemplate = [] { return makeAddressBookTemplate(); };
    links.localAddressBook = [](QWidget*) { showLocalAddressBook(); };
    links.openServerAddressBook = [](IFaxFolder* server) { showServerAddressBook(server); };
    links.newContact = [](QWidget*) {
        if (CFaxDialDoc* d = getLocalAddressBook())
            d->newItem(IFaxDialData::KIND_CONTACT, std::string());
    };
    links.pickRecipients = [](QWidget* parent, std::vector<BookRecipient>* picked) {
        return pickRecipients(parent, picked);
    };
    links.addSenders = [](QWidget*, const std::vector<IFaxFile*>& records) {
        addSendersToBook(records);
    };
    links.contactsPane = [] { return new CClientFaxDialView; };
    // The books' imports and exports ask for their files through the client's dialogs.
    CFaxDialTransfer::setFileChooser(
        [](const CFaxDialTransfer::FILE_DIALOG& dialog, std::string& path) {
            // A cancelled dialog gives an empty path, which is reported as false. An empty default
            // extension is handed over as null.
            path = chooseFileName(
                QApplication::activeWindow(), dialog.open, dialog.filter,
                dialog.defaultExtension.empty() ? nullptr : dialog.defaultExtension.c_str());
            return !path.empty();
        });
}
