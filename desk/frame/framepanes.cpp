/*
 * Builds the main window's docked panes and keeps their visibility in step with the options and
 * the selected folder. create() has to run first, since it makes m_dock and the panes that the
 * other methods look up by id. show() offers a request to m_dock before it touches the dock
 * widget. folderLeft() and closed() write the visibility back to the options, followFolder() and
 * editLayout() apply the options to the panes, and tree activation goes out through m_hooks.
 */
#include "desk/frame/framepanes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "desk/controls/smalldialogs.h"
#include "desk/frame/panedock.h"
#include "desk/framework/docview.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "desk/trees/foldertree.h"
#include "desk/trees/servertreeview.h"
#include "iconfigfactory.h"
#include "ifaxoptionconfig.h"
#include "resources/commandids.h"

namespace {

constexpr unsigned kPaneImageList = 2006;

// Null when there is no configuration factory, so callers test the result.
IFaxOptionConfig* paneOptions() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

// Whether the pane has something to show; the others stay hidden. The page preview comes with
// the page viewer's link.
bool hasContent(unsigned id) {
    if (id == fax::paneid::PREVIEW)
        return static_cast<bool>(faxWindowLinks().previewPane);
    if (id == fax::paneid::CONTACTS)
        return static_cast<bool>(faxWindowLinks().contactsPane);
    return true;
}

// The three flags are stored together: a caller that changes one has to read the other two first
// and pass them back unchanged.
void storePaneFlags(bool serverList, bool phoneList, bool preview) {
    if (IFaxOptionConfig* opts = paneOptions())
        opts->setPanes(serverList, phoneList, preview);
}

}  // namespace

CFramePanes::CFramePanes(QMainWindow* frame, bool alternativeLook, Hooks hooks)
    : QObject(frame),
      m_frame(frame),
      m_alternativeLook(alternativeLook),
      m_hooks(std::move(hooks)) {}

CFramePanes::~CFramePanes() {
    // Focus moves while the children go; the panels are gone by then.
    delete m_dock;
}

void CFramePanes::create(CDocument* document) {
    CPaneDock::Hooks hooks;
    hooks.activate = [this](unsigned id, bool focus) {
        // Panes without a folder tree give null here and are ignored.
        if (CFaxFolderTreeView* tree = treeOfPane(id)) {
            m_hooks.activateTree(tree, true);
            if (focus)
                tree->tree()->setFocus(Qt::OtherFocusReason);
        }
    };
    hooks.deactivate = [this](unsigned id) {
        if (CFaxFolderTreeView* tree = treeOfPane(id); tree && tree->isActive())
            tree->OnActivateView(false);
    };
    hooks.closed = [this](unsigned id) { closed(id); };
    m_dock = new CPaneDock(m_frame, fax::paneid::LOCAL_FOLDERS, std::move(hooks));
    // Panes are neither floated nor moved to another side nor regrouped; the local folders
    // cannot be closed.
    auto addPane = [&](unsigned id, int image, QWidget* content, Qt::DockWidgetArea area,
                       bool closable) {
        auto* pane = new QDockWidget(resString(id), m_frame);
        pane->setObjectName(QString("pane%1").arg(id));
        pane->setFeatures(closable ? QDockWidget::DockWidgetClosable
                                   : QDockWidget::NoDockWidgetFeatures);
        pane->setAllowedAreas(area);
        pane->setWindowIcon(resImageListIcon(kPaneImageList, image));
        // Only content that is a CView gets the document; a plain QWidget placeholder fails the
        // cast and is skipped.
        if (auto* view = dynamic_cast<CView*>(content))
            view->attachDocument(document);
        pane->setWidget(content);
        // Lets eventFilter() see the pane's Close event and record it in the options.
        pane->installEventFilter(this);
        m_frame->addDockWidget(area, pane);
        m_dock->add(id, pane);
        return pane;
    };
    // The page preview and the contact list have no content yet: their panes stay hidden.
    QDockWidget* preview =
        addPane(fax::paneid::PREVIEW, 3, new QWidget,
                m_alternativeLook ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea, true);
    m_localTree = new CFaxLFTreeView;
    QDockWidget* local =
        addPane(fax::paneid::LOCAL_FOLDERS, 0, m_localTree, Qt::LeftDockWidgetArea, false);
    m_serverTree = new CFaxSFTreeView;
    QDockWidget* servers =
        addPane(fax::paneid::SERVERS, 1, m_serverTree, Qt::LeftDockWidgetArea, true);
    // The contacts pane is the address book's, when the program linked it.
    QWidget* contactList = nullptr;
    if (const auto& make = faxWindowLinks().contactsPane)
        contactList = make();
    QDockWidget* contacts =
        addPane(fax::paneid::CONTACTS, 2, contactList ? contactList : new QWidget,
                Qt::LeftDockWidgetArea, true);
    // The split has to come before the tabs are made: once the local folders are in a tab group,
    // splitDockWidget() would add the contacts as another tab instead of placing them below.
    m_frame->splitDockWidget(local, contacts, Qt::Vertical);
    // The alternative look keeps the server list a pane of its own, below the local folders.
    if (!m_alternativeLook)
        m_frame->tabifyDockWidget(local, servers);
    local->raise();
    m_frame->resizeDocks({local}, {250}, Qt::Horizontal);
    if (m_alternativeLook)
        m_frame->resizeDocks({preview}, {200}, Qt::Horizontal);
    // Both menu actions are disabled first; the next statement enables the preview's again when a
    // preview is linked.
    for (QDockWidget* p : {preview, contacts})
        p->toggleViewAction()->setEnabled(false);
    preview->toggleViewAction()->setEnabled(hasContent(fax::paneid::PREVIEW));
    // A tree pane shown activates its tree; hidden (behind the other tab or closed), its tree
    // is no longer active.
    auto followPane = [this](QDockWidget* p, CFaxFolderTreeView* view) {
        connect(p, &QDockWidget::visibilityChanged, this, [this, p, view](bool shown) {
            // An auto-hidden pane's dock is empty; its panel tells the tree.
            if (p->widget() != view)
                return;
            if (shown)
                m_hooks.activateTree(view, true);
            else if (view->isActive())
                view->OnActivateView(false);
        });
    };
    followPane(local, m_localTree);
    followPane(servers, m_serverTree);
    // A tab of the tree group chosen by the user activates its tree.
    connect(m_frame, &QMainWindow::tabifiedDockWidgetActivated, this, [this](QDockWidget* shown) {
        if (shown == pane(fax::paneid::LOCAL_FOLDERS))
            m_hooks.activateTree(m_localTree, true);
        else if (shown == pane(fax::paneid::SERVERS))
            m_hooks.activateTree(m_serverTree, true);
    });
    IFaxOptionConfig* opts = paneOptions();
    // The preview starts hidden whatever its option says; followFolder() shows it once a folder
    // calls for it.
    show(fax::paneid::PREVIEW, false);
    // Without options both this pane and the server list start hidden.
    show(fax::paneid::CONTACTS, opts && opts->getShowPhoneList());
    show(fax::paneid::SERVERS, opts && opts->getShowServerList());
    // Raised again because showing the server list may have brought its tab to the front.
    local->raise();
    if (m_alternativeLook) {
        // The local folders are the pane selected before both trees go to the side bar.
        QTimer::singleShot(0, this, [this] { m_hooks.activateTree(m_localTree, true); });
        // The zero timer above fires only when control is back in the event loop, so the local
        // tree is activated after both of these calls.
        m_dock->autoHide(fax::paneid::LOCAL_FOLDERS);
        m_dock->autoHide(fax::paneid::SERVERS);
    }
}

CFaxFolderTreeView* CFramePanes::treeOfPane(unsigned id) const {
    if (id == fax::paneid::LOCAL_FOLDERS)
        return m_localTree;
    if (id == fax::paneid::SERVERS)
        return m_serverTree;
    return nullptr;
}

QDockWidget* CFramePanes::pane(unsigned id) const {
    // Null before create() as well as for an unknown id, so callers have to test it.
    return m_dock ? m_dock->pane(id) : nullptr;
}

bool CFramePanes::autoHidden(unsigned id) const {
    return m_dock && m_dock->isAutoHidden(id);
}

void CFramePanes::reveal(unsigned id) {
    if (autoHidden(id)) {
        // Comes before the slide, so that a pane that was closed is open again when it is asked to
        // slide out.
        show(id, true);
        m_dock->slideOut(id);
        return;
    }
    if (QDockWidget* p = pane(id)) {
        p->show();
        // show() alone may leave the pane behind the other tab of its group.
        p->raise();
    }
}

void CFramePanes::show(unsigned id, bool show) {
    // A request to show a pane without content turns into a request to hide it. This also ensures
    // that the previewPane link is set when it is called below; calling an empty std::function
    // would throw.
    if (show && !hasContent(id))
        show = false;
    // The preview frame is made when its pane first shows.
    if (show && id == fax::paneid::PREVIEW && !m_preview)
        if (QDockWidget* p = pane(id); p && (m_preview = faxWindowLinks().previewPane())) {
            // QDockWidget does not delete the widget that setWidget() replaces, so the placeholder
            // is remembered and deleted by hand. If the link returns null, the placeholder stays
            // and the next show tries again.
            QWidget* placeholder = p->widget();
            p->setWidget(m_preview);
            delete placeholder;
        }
    // True means that m_dock has dealt with the pane itself, so the dock widget is left alone.
    if (m_dock && m_dock->setShown(id, show))
        return;
    if (QDockWidget* p = pane(id)) {
        if (show) {
            p->show();
        } else {
            p->hide();
        }
    }
}

void CFramePanes::placeShown() {
    if (m_dock)
        m_dock->placeShown();
}

void CFramePanes::editLayout() {
    // A sheet of one page, without Apply.
    CLayoutPage layout;
    // Declared after layout and therefore destroyed before it: the page, which addTab() makes a
    // child of the sheet, goes while its CLayoutPage still exists.
    QDialog sheet(m_frame);
    auto* tabs = new QTabWidget(&sheet);
    QWidget* page = layout.page(tabs);
    if (!page)
        return;
    tabs->addTab(page, page->windowTitle());
    sheet.setWindowTitle(page->windowTitle());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    buttons->setObjectName("buttons");
    connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    auto* column = new QVBoxLayout(&sheet);
    column->addWidget(tabs);
    column->addWidget(buttons);
    if (sheet.exec() != QDialog::Accepted)
        return;
    // Has to run before the options are read, since everything below applies the values found
    // there.
    layout.OnOK();
    IFaxOptionConfig* opts = paneOptions();
    if (!opts)
        return;
    const int type = m_hooks.currentFolderType();
    // Switching the preview off hides it in any folder, while switching it on shows it only if a
    // folder is selected and its rule is ShownByOption.
    if (!opts->getShowPreviewPane())
        show(fax::paneid::PREVIEW, false);
    else if (type >= 0 && folderViewFor(type).preview == PreviewPane::ShownByOption)
        show(fax::paneid::PREVIEW, true);
    show(fax::paneid::CONTACTS, opts->getShowPhoneList());
    QDockWidget* servers = pane(fax::paneid::SERVERS);
    if (!opts->getShowServerList()) {
        show(fax::paneid::SERVERS, false);
    } else if (servers && servers->isHidden()) {
        // Reached only when the pane was hidden, so an open server list keeps its place. Raising
        // the local folders afterwards keeps the newly shown tab from taking the front.
        show(fax::paneid::SERVERS, true);
        if (QDockWidget* local = pane(fax::paneid::LOCAL_FOLDERS))
            local->raise();
    }
}

void CFramePanes::folderLeft(int type) {
    IFaxOptionConfig* opts = paneOptions();
    // Folders that do not keep the pane layout must not overwrite the stored flags.
    if (type < 0 || !keepsPaneLayout(type) || !opts)
        return;
    // A pane kept hidden for want of content leaves its option as the user set it.
    QDockWidget* preview = pane(fax::paneid::PREVIEW);
    // Only the preview flag is taken from the window; the other two are written back as read. This
    // has to happen before followFolder() runs for the next folder, or a preview hidden by that
    // folder's rule would be stored as the user's choice.
    storePaneFlags(opts->getShowServerList(), opts->getShowPhoneList(),
                   hasContent(fax::paneid::PREVIEW) ? preview && !preview->isHidden()
                                                    : opts->getShowPreviewPane());
}

void CFramePanes::followFolder(PreviewPane preview) {
    IFaxOptionConfig* opts = paneOptions();
    // ShownByOption with the option off changes nothing here, and neither does any other value:
    // the pane stays as it is.
    if (preview == PreviewPane::Closed)
        show(fax::paneid::PREVIEW, false);
    else if (preview == PreviewPane::ShownByOption && opts && opts->getShowPreviewPane())
        show(fax::paneid::PREVIEW, true);
}

bool CFramePanes::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && m_dock)
        for (const auto& [id, p] : m_dock->panes())
            if (p == watched)
                closed(id);
    // The event is passed on, so the pane still closes after its flag has been stored.
    return QObject::eventFilter(watched, event);
}

void CFramePanes::closed(unsigned id) {
    IFaxOptionConfig* opts = paneOptions();
    if (!opts || !hasContent(id))
        return;
    // All three flags are read before one is changed. With all of them true, closing the contacts
    // stores true, false, true.
    const bool servers = opts->getShowServerList();
    const bool phones = opts->getShowPhoneList();
    const bool preview = opts->getShowPreviewPane();
    // Closing the preview is stored only while the selected folder keeps the pane layout; in other
    // folders, or with none selected, the option survives the closing.
    const int type = m_hooks.currentFolderType();
    if (id == fax::paneid::CONTACTS)
        storePaneFlags(servers, false, preview);
    else if (id == fax::paneid::SERVERS)
        storePaneFlags(false, phones, preview);
    else if (id == fax::paneid::PREVIEW && type >= 0 && keepsPaneLayout(type))
        storePaneFlags(servers, phones, false);
}
