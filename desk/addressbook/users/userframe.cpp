/*
 * Puts the user administration window together and runs the modal user picker. Selecting a tree
 * node stores it as the document's current node and, for an entry, swaps the splitter's right pane
 * for the form of its kind. Hints from the document come back to the tree view, which rebuilds
 * itself, opens a form or searches. The folder is set before the directory is loaded, and a form
 * gets its document before its first update.
 */
#include "desk/addressbook/users/userframe.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdint>

#include "desk/addressbook/users/userdoc.h"
#include "desk/addressbook/users/usereditforms.h"
#include "desk/addressbook/users/userouter.h"
#include "desk/addressbook/users/userrules.h"
#include "desk/addressbook/users/usertreectrl.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "framework.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kFrameIcon = 2060;
constexpr unsigned kPickerForm = 189;
constexpr int kTreeWidth = 200;
constexpr int kSearchWidth = 200;

QPointer<QDialog> g_activePicker;

std::string resText(unsigned id) {
    return fax::platform::loadString(id);
}

}  // namespace

// ---- tree view

CUserTreeView::CUserTreeView(QWidget* parent) : CView(parent), m_tree(new CUserTreeCtrl(this)) {
    m_tree->setObjectName("c5550");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Fires for keyboard moves and setCurrentItem as well as clicks, so contextMenu can select an
    // item and leave the rest to this connection.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { selectionChanged(); });
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { contextMenu(at); });
    resize(kTreeWidth, kTreeWidth);
}

CUserDoc* CUserTreeView::doc() const {
    return dynamic_cast<CUserDoc*>(GetDocument());
}

// Nothing to fill yet: the tree is built when HINT_RELOADED arrives.
void CUserTreeView::OnInitialUpdate() {}

void CUserTreeView::OnUpdate(CView*, int hint, const HintObject& object) {
    CUserDoc* d = doc();
    if (!d)
        return;
    auto* frame = dynamic_cast<CUserFrame*>(GetParentFrame());
    switch (hint) {
        case CUserDoc::HINT_RELOADED:
            m_tree->buildTree(const_cast<IFaxUser::SELECT_PARAM*>(&d->viewParam()),
                              d->ownDepartment(), true, d->getEditState().idToSelect);
            // Called directly too, so the document's current node comes from the new tree even if
            // the rebuild emitted no currentItemChanged.
            selectionChanged();
            break;
        case CUserDoc::HINT_NEW_ENTRY:
            if (frame && std::holds_alternative<int>(object))
                frame->showForm(std::get<int>(object));
            break;
        case CUserDoc::HINT_SEARCH:
            m_tree->searchFirst(d->searchText());
            break;
        default:
            break;
    }
}

// Tells the document first, as the new form works on its current entry. A null node is passed on
// too; a node that is no entry leaves the present form in place.
void CUserTreeView::selectionChanged() {
    CUserDoc* d = doc();
    if (!d)
        return;
    const CTreeUserData* node = CUserTreeCtrl::node(m_tree->currentItem());
    d->setCurrentNode(node);
    auto* frame = dynamic_cast<CUserFrame*>(GetParentFrame());
    if (frame && node && node->isEntry())
        frame->showForm(node->entryKind);
    // If a form was swapped in, showForm made it the active view; this gives the role back to the
    // tree.
    if (frame)
        frame->SetActiveView(this);
}

void CUserTreeView::contextMenu(const QPoint& at) {
    QTreeWidgetItem* item = m_tree->itemAt(at);
    if (!item)
        return;
    // Selecting first makes the clicked item the document's current node before the command states
    // are refreshed.
    m_tree->setCurrentItem(item);
    CFrameWnd* frame = GetParentFrame();
    if (!frame)
        return;
    frame->updateCommandUI();
    QMenu* menu = frame->buildMenu(fax::menuid::USER_CONTEXT, window());
    // The popup to show is the submenu of the first action; the outer menu only holds it.
    QMenu* popup = menu && !menu->actions().isEmpty() ? menu->actions().first()->menu() : nullptr;
    if (popup)
        popup->exec(m_tree->viewport()->mapToGlobal(at));
    delete menu;
}

// ---- frame

CUserFrame::CUserFrame() : CFrameWnd(fax::menuid::USER_ADMIN_FRAME) {
    using namespace fax::cmdid;
    onCommand(USER_SEARCH, [this] {
        if (auto* d = dynamic_cast<CUserDoc*>(m_treeView ? m_treeView->GetDocument() : nullptr))
            d->search(m_search->text().toStdString());
    });
    onCommand(USER_NEXT_MATCH, [this] { m_treeView->tree()->nextMatch(); });
    onUpdate(USER_NEXT_MATCH,
             [this](CCmdUI& ui) { ui.Enable(m_treeView && m_treeView->tree()->hasMatches()); });
    onCommand(FILE_CLOSE, [this] { close(); });
    onCommand(VIEW_TOOLBAR, [this] {
        // The spelling has to match the object name given in OnCreate, or findChild returns null
        // and the command does nothing.
        if (auto* bar = findChild<QToolBar*>("toobar"))
            bar->setVisible(!bar->isVisible());
    });
    onUpdate(VIEW_TOOLBAR, [this](CCmdUI& ui) {
        auto* bar = findChild<QToolBar*>("toobar");
        ui.SetCheck(bar && bar->isVisible());
    });
    onCommand(VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
    onUpdate(VIEW_STATUS_BAR, [this](CCmdUI& ui) { ui.SetCheck(statusBar()->isVisible()); });
}

bool CUserFrame::OnCreate() {
    setObjectName("userAdminFrame");
    // The first line of the template's document string names the window.
    const std::string docString = resText(fax::strid::USER_ADMIN_DOCUMENT);
    // Without a line break find gives npos and substr keeps the whole string; "A\nB" gives "A".
    setWindowTitle(QString::fromStdString(docString.substr(0, docString.find('\n'))));
    setWindowIcon(resIcon(kFrameIcon));
    buildMenuBar(fax::menuid::USER_ADMIN_FRAME);
    if (QToolBar* bar = addToolBarResource(fax::toolbarid::USER_ADMIN, "toobar", false)) {
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        commandAction(fax::cmdid::USER_SEARCH)
            ->setText(QString::fromStdString(resText(fax::strid::SEARCH_CAPTION)));
    }
    // statusBar() makes the bar on its first call, so the empty message is enough to give the
    // window one.
    statusBar()->showMessage(QString());
    resize(900, 560);
    return true;
}

// Supplies the search field for its one id, and only inside a toolbar; null for the rest. The
// container owns the field, m_search just points to it.
QWidget* CUserFrame::createBarControl(unsigned id, QWidget* container) {
    if (id != fax::cmdid::USER_SEARCH_BOX || !qobject_cast<QToolBar*>(container))
        return nullptr;
    m_search = new QLineEdit(container);
    m_search->setObjectName("c33109");
    m_search->setFixedWidth(kSearchWidth);
    m_search->setPlaceholderText(QString::fromStdString(resText(fax::strid::SEARCH_CAPTION)));
    connect(m_search, &QLineEdit::returnPressed, this,
            [this] { executeCommand(fax::cmdid::USER_SEARCH); });
    return m_search;
}

// Places the tree at splitter index 0 and a form at index 1, the index showForm replaces. This
// first form gets no document here; it fills the pane until showForm puts in another.
bool CUserFrame::OnCreateClient(CCreateContext& context) {
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_treeView = new CUserTreeView(m_splitter);
    m_treeView->attachDocument(context.document);
    m_splitter->addWidget(m_treeView);
    auto* first = new CUserEditFormCompany(m_splitter);
    m_form = first;
    m_splitter->addWidget(first);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kTreeWidth, 560});
    setCentralWidget(m_splitter);
    SetActiveView(m_treeView);
    return true;
}

// The new form is made before anything is removed, so a kind without a form leaves the present one
// untouched.
void CUserFrame::showForm(int kind) {
    auto* d = dynamic_cast<CUserDoc*>(m_treeView ? m_treeView->GetDocument() : nullptr);
    if (!d)
        return;
    CUserEditFormBase* form = makeUserEditForm(kind, d->isNewServer(), nullptr);
    if (!form)
        return;
    // Read before the swap and set again after it, so the divider stays where the user put it.
    const QList<int> sizes = m_splitter->sizes();
    // The splitter takes ownership of the new form and gives back the old one without a parent, so
    // the old one must be deleted here.
    QWidget* old = m_splitter->replaceWidget(1, form);
    // The old form may be the one whose save brought us here: it goes once that has returned.
    if (auto* oldView = dynamic_cast<CView*>(old))
        oldView->attachDocument(nullptr);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    m_splitter->setSizes(sizes);
    m_form = form;
    form->attachDocument(d);
    form->OnInitialUpdate();
    SetActiveView(form);
}

// ---- picker

CUserSelectDlg::CUserSelectDlg(IFaxUser::SELECT_PARAM* param, QWidget* parent)
    : m_param(param), m_parent(parent) {}

CUserSelectDlg::~CUserSelectDlg() = default;

QDialog* CUserSelectDlg::activeDialog() {
    return g_activePicker.data();
}

// Runs the picker on the borrowed parameter; OK closes it only after collectChosen reports a
// choice. A null parameter or a missing dialog resource counts as cancel.
int CUserSelectDlg::DoModal() {
    if (!m_param)
        return IDCANCEL;
    std::unique_ptr<QDialog> dialog = resDialog(kPickerForm, m_parent);
    if (!dialog)
        return IDCANCEL;
    dialog->setObjectName("userPicker");
    auto* tree = new CUserTreeCtrl(dialog.get());
    // The resource holds a plain tree widget to mark the spot; its minimum size is copied before
    // the user tree takes its place.
    if (auto* plain = resControl<QTreeWidget>(dialog.get(), 5551)) {
        tree->setMinimumSize(plain->minimumSize());
        putInPlace(plain, tree);
    }
    tree->setObjectName("c5551");
    tree->buildTree(m_param, 0, false, -1);
    auto* text = resControl<QLineEdit>(dialog.get(), 5233);
    auto* find = resControl<QPushButton>(dialog.get(), 5031);
    auto* next = resControl<QPushButton>(dialog.get(), 5020);
    auto* ok = resControl<QPushButton>(dialog.get(), 1);
    auto* cancel = resControl<QPushButton>(dialog.get(), 2);
    if (find)
        QObject::connect(find, &QPushButton::clicked, dialog.get(), [=] {
            // The tests run left to right, so Next is enabled only after a search with a hit. A
            // later search without one leaves it enabled.
            if (text && tree->searchFirst(text->text().toStdString()) && next)
                next->setEnabled(true);
            tree->setFocus();
        });
    if (next)
        QObject::connect(next, &QPushButton::clicked, dialog.get(), [=] {
            tree->nextMatch();
            tree->setFocus();
        });
    QDialog* raw = dialog.get();
    if (ok)
        QObject::connect(ok, &QPushButton::clicked, raw, [raw, tree] {
            if (tree->collectChosen())
                raw->accept();
        });
    if (cancel)
        QObject::connect(cancel, &QPushButton::clicked, raw, &QDialog::reject);
    g_activePicker = raw;
    // exec blocks here, so the control pointers the handlers captured by value stay valid while
    // clicks can arrive.
    const int result = dialog->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    g_activePicker = nullptr;
    return result;
}

// ---- opening and links

CUserAdminTemplate::CUserAdminTemplate()
    : CDocTemplate(
          fax::menuid::USER_ADMIN_FRAME, CDocTemplate::SINGLE, [] { return new CUserDoc; },
          [] { return new CUserFrame; }, nullptr) {}

CUserAdminTemplate::~CUserAdminTemplate() = default;

std::unique_ptr<CDocTemplate> makeUserAdminTemplate() {
    return std::make_unique<CUserAdminTemplate>();
}

void openUserAdmin(CDocTemplate* adminTemplate, IFaxFolder* server) {
    openUserAdmin(
        adminTemplate, server,
        fax::text::toInt(userrules::splitItems(resText(fax::strid::USER_ADMIN_CHOICES)).front()));
}

void openUserAdmin(CDocTemplate* adminTemplate, IFaxFolder* server, int choice,
                   const std::string& modulePath) {
    if (!server)
        return;
    if (choice == 1) {
        // One outside window for the client's life, made for the first server asked for.
        auto* holder = dynamic_cast<CUserAdminTemplate*>(adminTemplate);
        if (!holder)
            return;
        // The object is kept even if its module failed to load, so loading is tried once per
        // template. A later call with another server keeps the first context.
        if (!holder->outer)
            holder->outer = std::make_unique<CUserOuterOne>(reinterpret_cast<std::intptr_t>(server),
                                                            modulePath);
        holder->outer->showUserFrame();
        return;
    }
    if (choice != 0 || !adminTemplate)
        return;
    // Only the first document is looked at; one of another class counts as none and a new one is
    // made.
    CUserDoc* doc = adminTemplate->GetDocuments().empty()
                        ? nullptr
                        : dynamic_cast<CUserDoc*>(adminTemplate->GetDocuments().front());
    if (doc) {
        doc->setFolder(server);
        if (!doc->GetViews().empty()) {
            // The view sits inside the frame, so window() climbs to the top-level window. raise
            // and activateWindow follow because show does nothing for a window already visible.
            QWidget* frame = doc->GetViews().front()->window();
            frame->show();
            frame->raise();
            frame->activateWindow();
        }
    } else {
        doc = dynamic_cast<CUserDoc*>(adminTemplate->CreateNewDocument());
        if (!doc)
            return;
        doc->setFolder(server);
        CFrameWnd* frame = adminTemplate->CreateNewFrame(doc);
        if (!frame) {
            // Without a frame nothing would later close the document, so it is deleted here.
            delete doc;
            return;
        }
        adminTemplate->InitialUpdateFrame(frame, doc, true);
    }
    // Shared by both paths and run last, when the folder is set and a new document has its frame.
    // A reused document is reloaded as well, since its folder may have changed.
    doc->loadDirectory();
}

void LinkUserAdmin(std::function<CDocTemplate*()> adminTemplate) {
    FaxWindowLinks& links = faxWindowLinks();
    links.userAdminTemplate = [] { return makeUserAdminTemplate(); };
    // The function is stored and called at each opening, so the template may be made after the
    // links are set. With an empty function the template is null and nothing opens.
    links.userAdmin = [adminTemplate = std::move(adminTemplate)](QWidget*, IFaxFolder* server) {
        openUserAdmin(adminTemplate ? adminTemplate() : nullptr, server);
    };
    links.selectUsers = [](IFaxUser::SELECT_PARAM* param, QWidget* parent) {
        return CUserSelectDlg(param, parent).DoModal() == IDOK;
    };
}
