/*
 * Connects documents to the views that show them and carries numbered commands from menus and
 * toolbars to whichever target handles them. A template makes a document, then a frame whose first
 * view is attached to it, and runs the views' initial update before showing the frame. Documents
 * and views hold plain pointers to each other, so whichever goes first unlinks itself. A command
 * takes two passes, a query that fills a CCmdUI and then a call with a null one. When its last
 * frame closes, a document detaches its views, schedules its frames for deletion and deletes
 * itself.
 */
#include "desk/framework/docview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

#include "desk/framework/qtresources.h"
#include "platform/resourcechain.h"

namespace {
// The most recently constructed application target; null once that one is destroyed.
CWinAppTarget* g_app = nullptr;
constexpr int kIdleUpdateMs = 250;

QString menuText(const std::string& text) {
    return QString::fromStdString(text);
}

// A QMenu becomes a submenu and takes the command's text and icon only where it has none of its
// own. Any other widget needs a QWidgetAction to sit in a menu.
void addMenuControl(QMenu* menu, QWidget* control, QAction* command) {
    if (auto* sub = qobject_cast<QMenu*>(control)) {
        if (sub->title().isEmpty())
            sub->setTitle(command->text());
        if (sub->icon().isNull())
            sub->setIcon(command->icon());
        menu->addMenu(sub);
        return;
    }
    control->setParent(menu);
    auto* holder = new QWidgetAction(menu);
    holder->setDefaultWidget(control);
    menu->addAction(holder);
}
}  // namespace

// ---- CDocument

CDocument::~CDocument() {
    // Makes an OnCloseDocument call that arrives during destruction return at once instead of
    // deleting again.
    m_closing = true;
    // Views may outlive the document, and ~CView would otherwise reach into the freed view list.
    for (CView* view : std::vector<CView*>(m_views))
        view->m_document = nullptr;
    if (m_template) {
        auto& docs = m_template->m_documents;
        docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
    }
}

// Runs over a copy of the list, so an OnUpdate that attaches another view does not invalidate the
// iteration.
void CDocument::UpdateAllViews(CView* sender, int hint, const HintObject& object) {
    for (CView* view : std::vector<CView*>(m_views))
        if (view != sender)
            view->OnUpdate(sender, hint, object);
}

void CDocument::OnCloseDocument() {
    if (m_closing)
        return;
    // Set before anything else, so a second close request for this document does nothing.
    m_closing = true;
    // Two views in one frame must yield that frame once. The frames have to be gathered while the
    // view list is still filled.
    std::vector<CFrameWnd*> frames;
    for (CView* view : m_views)
        if (CFrameWnd* frame = view->GetParentFrame();
            frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    // The frames are deleted later than the document, so their views must forget it now. It also
    // makes GetActiveDocument return null for these views.
    for (CView* view : std::vector<CView*>(m_views))
        view->m_document = nullptr;
    m_views.clear();
    // The frame may be the one whose close brought us here: it goes once its event is done.
    for (CFrameWnd* frame : frames) {
        frame->hide();
        frame->deleteLater();
    }
    // The destructor takes the document out of its template's list. No member may be touched after
    // this.
    delete this;
}

// ---- CView

CView::CView(QWidget* parent) : QWidget(parent) {}

// A view destroyed with its frame leaves the document's list here, so updates no longer reach it.
CView::~CView() {
    if (m_document) {
        auto& views = m_document->m_views;
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
    }
}

// Keeps both directions in step: the view leaves its old document's list before it joins the new
// one. Null only detaches, and the early return keeps a view from being listed twice.
void CView::attachDocument(CDocument* document) {
    if (m_document == document)
        return;
    if (m_document) {
        auto& views = m_document->m_views;
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
    }
    m_document = document;
    if (document)
        document->m_views.push_back(this);
}

// The nearest frame above the view wins. The walk does not stop at window borders, so a view in a
// dialog whose parent is a frame finds that frame too.
CFrameWnd* CView::GetParentFrame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<CFrameWnd*>(w))
            return frame;
    return nullptr;
}

IViewFrame* CView::viewFrame() const {
    CFrameWnd* frame = GetParentFrame();
    return frame ? frame->viewFrame() : nullptr;
}

// By default the hint is ignored and the whole view is repainted.
void CView::OnUpdate(CView*, int, const HintObject&) {
    update();
}

// The document is asked only when the view's own table did not take the command.
bool CView::OnCmdMsg(unsigned id, CCmdUI* ui) {
    return dispatchOwn(id, ui) || (m_document && m_document->OnCmdMsg(id, ui));
}

// ---- CFrameWnd

CFrameWnd::CFrameWnd(unsigned resourceId, QWidget* parent)
    : QMainWindow(parent), m_resourceId(resourceId) {
    setAttribute(Qt::WA_DeleteOnClose);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(kIdleUpdateMs);
    // Keeps toolbar buttons current without a menu being opened; hidden frames skip the work.
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            updateCommandUI();
    });
    m_idleTimer->start();
    // Climbs from the newly focused widget to the nearest view. When the focus leaves the
    // application there is no such widget, and the active view stays as it was, so commands still
    // reach it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QWidget* w = now; w; w = w->parentWidget())
            if (auto* view = dynamic_cast<CView*>(w)) {
                // A window coming back may hand the focus to a view that is off screen now
                // (its pane hidden or behind another tab): that view does not become active.
                // Nor does a list in a dialog over the frame: it goes with the dialog.
                if (view->GetParentFrame() == this && view->isVisible() &&
                    !view->visibleRegion().isEmpty() && !qobject_cast<QDialog*>(view->window()))
                    m_activeView = view;
                // Stops at the first view even when it was refused, so an outer view holding it
                // does not become active instead.
                return;
            }
    });
}

CFrameWnd::~CFrameWnd() = default;

bool CFrameWnd::LoadFrame(CCreateContext& context) {
    setWindowIcon(resIcon(m_resourceId));
    return OnCreate() && OnCreateClient(context);
}

// Without a view factory the frame is accepted empty, but a factory that returns null fails the
// load. The first view becomes active at once, so commands reach it before any focus change.
bool CFrameWnd::OnCreateClient(CCreateContext& context) {
    if (!context.newView)
        return true;
    CView* view = context.newView();
    if (!view)
        return false;
    view->attachDocument(context.document);
    setCentralWidget(view);
    m_activeView = view;
    return true;
}

// The active view is held in a QPointer, which turns null by itself when the view is destroyed.
CDocument* CFrameWnd::GetActiveDocument() const {
    return m_activeView ? m_activeView->GetDocument() : nullptr;
}

bool CFrameWnd::OnCmdMsg(unsigned id, CCmdUI* ui) {
    if (m_activeView && m_activeView->OnCmdMsg(id, ui))
        return true;
    if (dispatchOwn(id, ui))
        return true;
    CWinAppTarget* app = CWinAppTarget::instance();
    return app && app->OnCmdMsg(id, ui);
}

// Asks for the command's state first, so a shortcut or a direct call cannot run a command its
// handler has disabled.
void CFrameWnd::executeCommand(unsigned id) {
    CCmdUI ui(id);
    OnCmdMsg(id, &ui);
    if (ui.m_enabled)
        OnCmdMsg(id, nullptr);
}

void CFrameWnd::updateCommandUI() {
    for (auto& [id, action] : m_actions) {
        CCmdUI ui(id);
        // A command that no target answers is greyed out.
        if (!OnCmdMsg(id, &ui))
            ui.Enable(false);
        action->setEnabled(ui.m_enabled);
        // Qt ignores setChecked on an action that is not checkable, so this comes first. Once
        // checkable, an action stays so and can be unchecked in a later pass.
        action->setCheckable(ui.m_checked || action->isCheckable());
        action->setChecked(ui.m_checked);
        if (!ui.m_text.empty())
            action->setText(QString::fromStdString(ui.m_text));
    }
}

// Menus and toolbars of the frame share one action for each id, so one update reaches every place
// that shows it. A later text is used only while the action has none.
QAction* CFrameWnd::commandAction(unsigned id, const QString& text) {
    auto it = m_actions.find(id);
    if (it != m_actions.end()) {
        if (it->second->text().isEmpty() && !text.isEmpty())
            it->second->setText(text);
        return it->second;
    }
    auto* action = new QAction(resIcon(id), text, this);
    action->setData(id);
    action->setIconVisibleInMenu(true);
    connect(action, &QAction::triggered, this, [this, id] { executeCommand(id); });
    m_actions.emplace(id, action);
    return action;
}

void CFrameWnd::fillMenu(QMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
            case MenuEntry::SEPARATOR:
                menu->addSeparator();
                break;
            case MenuEntry::POPUP: {
                QMenu* sub = menu->addMenu(menuText(e.text));
                fillMenu(sub, e.children);
                break;
            }
            case MenuEntry::ITEM: {
                if (addSpecialItem(menu, e))
                    break;
                QString text = menuText(e.text);
                QString shortcut;
                // "Open\tCtrl+O" becomes the text "Open" and the shortcut "Ctrl+O".
                if (auto tab = text.indexOf('\t'); tab >= 0) {
                    shortcut = text.mid(tab + 1);
                    text.truncate(tab);
                }
                QAction* action = commandAction(e.id, text);
                // The action is shared, so the first shortcut found for an id stays.
                if (!shortcut.isEmpty() && action->shortcut().isEmpty())
                    action->setShortcut(QKeySequence(shortcut));
                if (QWidget* control = createBarControl(e.id, menu))
                    addMenuControl(menu, control, action);
                else
                    menu->addAction(action);
                break;
            }
        }
    }
    // Nested popups are connected as well, because each is filled by its own call.
    connect(menu, &QMenu::aboutToShow, this, &CFrameWnd::updateCommandUI);
}

// Returns null when the resource cannot be parsed; otherwise the menu belongs to parent.
QMenu* CFrameWnd::buildMenu(unsigned menuId, QWidget* parent) {
    std::vector<MenuEntry> entries;
    std::string error;
    if (!parseMenu(fax::platform::loadResource("MENU", menuId), entries, error))
        return nullptr;
    auto* menu = new QMenu(parent);
    fillMenu(menu, entries);
    return menu;
}

void CFrameWnd::buildMenuBar(unsigned menuId) {
    std::vector<MenuEntry> entries;
    std::string error;
    // Parsing comes before the clear, so an unreadable resource leaves the present menu bar as it
    // is.
    if (!parseMenu(fax::platform::loadResource("MENU", menuId), entries, error))
        return;
    QMenuBar* bar = menuBar();
    bar->clear();
    for (const MenuEntry& e : entries) {
        // Separators at the top level are passed over.
        if (e.kind == MenuEntry::POPUP) {
            QMenu* menu = bar->addMenu(menuText(e.text));
            fillMenu(menu, e.children);
        } else if (e.kind == MenuEntry::ITEM && !addSpecialItem(nullptr, e)) {
            bar->addAction(commandAction(e.id, menuText(e.text)));
        }
    }
}

QToolBar* CFrameWnd::addToolBarResource(unsigned toolbarId, const QString& objectName,
                                        bool textBelowIcons) {
    std::vector<ToolbarEntry> entries;
    std::string error;
    if (!parseToolbar(fax::platform::loadResource("TOOLBAR", toolbarId), entries, error))
        return nullptr;
    QToolBar* bar = addToolBar(objectName);
    bar->setObjectName(objectName);
    bar->setToolButtonStyle(textBelowIcons ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    for (const ToolbarEntry& e : entries) {
        if (e.kind == ToolbarEntry::SEPARATOR) {
            bar->addSeparator();
            continue;
        }
        // Made even when a control takes the button's place, so the update pass still asks about
        // this id.
        QAction* action = commandAction(e.id, QString::fromStdString(e.text));
        if (e.kind == ToolbarEntry::BUTTON) {
            if (QWidget* control = createBarControl(e.id, bar)) {
                bar->addWidget(control);
                continue;
            }
        }
        bar->addAction(action);
        // The QToolButton exists only after addAction, so the drop-down menu is attached
        // afterwards. The main part of the button still triggers the command.
        if (e.kind == ToolbarEntry::SPLIT) {
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
                button->setMenu(buildMenu(e.menuId, button));
                button->setPopupMode(QToolButton::MenuButtonPopup);
            }
        }
    }
    return bar;
}

void CFrameWnd::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // The last frame of a document closes the document.
    CDocument* document = GetActiveDocument();
    if (!document)
        return;
    // One view in another frame is enough to keep the document open; this frame then closes alone.
    for (CView* view : document->GetViews())
        if (view->GetParentFrame() != this)
            return;
    document->OnCloseDocument();
}

// ---- CDocTemplate

CDocTemplate::CDocTemplate(unsigned resourceId, Kind kind, DocumentFactory document,
                           FrameFactory frame, ViewFactory view)
    : m_resourceId(resourceId),
      m_kind(kind),
      m_makeDocument(std::move(document)),
      m_makeFrame(std::move(frame)),
      m_makeView(std::move(view)) {}

// Documents hold a pointer back to the template, so they are closed while it still exists.
CDocTemplate::~CDocTemplate() {
    CloseAllDocuments(true);
}

CDocument* CDocTemplate::CreateNewDocument() {
    CDocument* document = m_makeDocument ? m_makeDocument() : nullptr;
    if (!document)
        return nullptr;
    // Registered before OnNewDocument runs; if that fails, deleting the document takes it off the
    // list again.
    document->m_template = this;
    m_documents.push_back(document);
    return document;
}

// The caller keeps the document when this returns null. Deleting a half-built frame also destroys
// the views inside it, and these unlink themselves from the document.
CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document) {
    CFrameWnd* frame = m_makeFrame ? m_makeFrame() : nullptr;
    if (!frame)
        return nullptr;
    CCreateContext context{document, this, m_makeView};
    if (!frame->LoadFrame(context)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

// Views get their first update before the frame is shown. Views in the document's other frames are
// left alone.
void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* document, bool makeVisible) {
    if (!frame)
        return;
    if (document)
        for (CView* view : std::vector<CView*>(document->GetViews()))
            if (view->GetParentFrame() == frame)
                view->OnInitialUpdate();
    if (makeVisible)
        frame->show();
}

// On failure the new document is deleted here, so the caller gets either a document with a frame
// or null.
CDocument* CDocTemplate::OpenDocumentFile(bool makeVisible) {
    if (m_kind == SINGLE && !m_documents.empty())
        CloseAllDocuments(false);
    CDocument* document = CreateNewDocument();
    if (!document)
        return nullptr;
    if (!document->OnNewDocument()) {
        delete document;
        return nullptr;
    }
    CFrameWnd* frame = CreateNewFrame(document);
    if (!frame) {
        delete document;
        return nullptr;
    }
    InitialUpdateFrame(frame, document, makeVisible);
    return document;
}

void CDocTemplate::CloseAllDocuments(bool) {
    // Closing a document removes it from m_documents, so the loop needs a copy.
    for (CDocument* document : std::vector<CDocument*>(m_documents))
        document->OnCloseDocument();
}

// ---- CWinAppTarget

CWinAppTarget::CWinAppTarget() {
    g_app = this;
}

// Clears the pointer only if it is still this object, so a target constructed later stays
// registered.
CWinAppTarget::~CWinAppTarget() {
    if (g_app == this)
        g_app = nullptr;
}

CWinAppTarget* CWinAppTarget::instance() {
    return g_app;
}
