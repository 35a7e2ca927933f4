/*
 * Builds the client's main window and routes what happens in it: OnCreate makes the bars,
 * OnCreateClient the caption bar, the central folder view and the dock panes. A newly selected
 * folder reaches setCurrentFolder, which saves the pane state for the folder left, updates the
 * caption and may swap the central view. Pane flags, the offline state and the check interval live
 * in the option config, which is fetched afresh at each use and may be absent. Files from the
 * printer or the watched folder go on to FaxHostHelper, send and receive commands to the document.
 */
#include "desk/shell/mainframe.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <typeinfo>

#include "common/faxapputils.h"
#include "desk/shell/faxfactories.h"
#include "desk/shell/foldertree.h"
#include "desk/shell/orvexdeskdoc.h"
#include "desk/shell/qtresources.h"
#include "desk/shell/servertreeview.h"
#include "desk/shell/startpage.h"
#include "desk/shell/storageconfig.h"
#include "host/link/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "ifaxshell.h"
#include "print/render/faxrenderhelper.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kMainResource = 2115;
constexpr unsigned kToolbarStandard = 2115;
constexpr unsigned kToolbarFaxTool = 2113;
constexpr unsigned kPaneLocal = 2125;
constexpr unsigned kPaneServers = 2128;
constexpr unsigned kPaneContacts = 2126;
constexpr unsigned kPanePreview = 2127;
constexpr unsigned kCmdDataFiles = 32975;
constexpr unsigned kPaneImages = 2006;
constexpr unsigned kCmdSendReceive = 2111;
constexpr unsigned kCmdOffline = 32857;
constexpr unsigned kCmdConnectionPane = 32997;
constexpr unsigned kIconOffline = 2062;
constexpr unsigned kIconOnline = 2054;
constexpr unsigned kIconWorking = 2067;
constexpr unsigned kCmdLogo = 32976;
constexpr unsigned kCmdFirstServer = 32849;
// Server items use the commands from kCmdFirstServer on, so eight of them take 32849 to 32856, the
// range the document handles.
constexpr int kMaxServerItems = 8;
constexpr int kCaptionHeight = 22;
constexpr int kTimerSendReceive = 20;
constexpr int kAutoFolderSettleMs = 400;

// Null when there is no config factory, so callers test the result and choose their own default.
IFaxOptionConfig* options() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

}  // namespace

// Null while the application has no main window, and also when that window does not implement
// IShellFrame, because the cast is checked at run time.
IShellFrame* currentShellFrame() {
    CWinAppTarget* app = CWinAppTarget::instance();
    return app ? dynamic_cast<IShellFrame*>(app->m_pMainWnd) : nullptr;
}

// Only makes the timer and binds the commands; bars, panes and the folder view come with OnCreate
// and OnCreateClient. The handlers therefore look up the document and the options when they run,
// not when they are bound.
CMainFrame::CMainFrame(QWidget* parent)
    : CFrameWnd(kMainResource, parent), m_sendReceiveTimer(new QTimer(this)) {
    m_sendReceiveTimer->setObjectName(QString("timer%1").arg(kTimerSendReceive));
    connect(m_sendReceiveTimer, &QTimer::timeout, this, &CMainFrame::onSendReceiveTimer);
    setWindowTitle(resString(kMainResource));
    setObjectName("mainFrame");

    onCommand(kCmdSendReceive, [this] {
        if (m_document)
            m_document->sendAndReceive(0, SENDRECV_ALL);
    });
    // Two commands share this handler and showOffline, so both flip and display the one stored
    // option and cannot disagree.
    auto toggleOffline = [] {
        if (IFaxOptionConfig* opts = options())
            opts->setIsOffline(!opts->getIsOffline());
    };
    auto showOffline = [](CCmdUI& ui) {
        IFaxOptionConfig* opts = options();
        ui.Enable(opts != nullptr);
        ui.SetCheck(opts && opts->getIsOffline() ? 1 : 0);
    };
    onCommand(kCmdOffline, toggleOffline);
    onUpdate(kCmdOffline, showOffline);
    onCommand(kCmdConnectionPane, toggleOffline);
    onCommand(kCmdDataFiles, [] { CStorageConfig(nullptr).DoModal(); });
    onUpdate(kCmdConnectionPane, showOffline);
}

CMainFrame::~CMainFrame() = default;

// False means that one of the two toolbars could not be built from its resource.
bool CMainFrame::OnCreate() {
    createStatusBar();
    buildMenuBar(kMainResource);
    if (!addToolBarResource(kToolbarStandard, "Standard", true))
        return false;
    QToolBar* tools = addToolBarResource(kToolbarFaxTool, "fax_tool", false);
    if (!tools)
        return false;
    // The record commands of the second bar come with the fax lists; it starts hidden.
    tools->hide();
    return true;
}

// m_document stays null when the context holds another kind of document, and the handlers test for
// that. Without a view the method returns false before the central widget is set and before a pane
// is made.
bool CMainFrame::OnCreateClient(CCreateContext& context) {
    m_document = dynamic_cast<COrvexDeskDoc*>(context.document);
    m_client = new QWidget(this);
    // replaceFolderView casts the client's layout back to QVBoxLayout and appends the new view
    // below the caption bar, so another layout here needs a change there too.
    auto* layout = new QVBoxLayout(m_client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* captionBar = new QWidget(m_client);
    captionBar->setFixedHeight(kCaptionHeight);
    captionBar->setAutoFillBackground(true);
    captionBar->setBackgroundRole(QPalette::Dark);
    auto* captionRow = new QHBoxLayout(captionBar);
    captionRow->setContentsMargins(6, 0, 6, 0);
    captionRow->setSpacing(4);
    m_captionIcon = new QLabel(captionBar);
    m_caption = new QLabel(captionBar);
    m_caption->setObjectName("captionBar");
    m_caption->setForegroundRole(QPalette::BrightText);
    QFont captionFont = m_caption->font();
    captionFont.setBold(true);
    m_caption->setFont(captionFont);
    captionRow->addWidget(m_captionIcon);
    captionRow->addWidget(m_caption, 1);
    layout->addWidget(captionBar);
    CView* view = context.newView ? context.newView() : nullptr;
    if (!view)
        return false;
    view->setParent(m_client);
    view->attachDocument(context.document);
    layout->addWidget(view, 1);
    m_folderView = view;
    setCentralWidget(m_client);
    SetActiveView(view);
    createPanes(context.document);
    resize(1000, 680);
    return true;
}

// True for the two entries built here: the logo at the top level, where menu is null, and the
// first server entry inside a menu. For anything else it returns false and adds nothing.
bool CMainFrame::addSpecialItem(QMenu* menu, const MenuEntry& entry) {
    if (entry.id == kCmdLogo && !menu) {
        // The logo opens the address of string 32976; without one it is only a picture.
        auto* logo = new QLabel(menuBar());
        logo->setPixmap(resIcon(kMainResource).pixmap(18, 18));
        logo->setContentsMargins(0, 0, 6, 0);
        menuBar()->setCornerWidget(logo, Qt::TopRightCorner);
        return true;
    }
    if (entry.id == kCmdFirstServer && menu) {
        // The invisible separator marks the place of the server items: they are inserted before
        // it, so the menu's other entries keep their positions however often the list is refilled.
        auto* placeholder = new QAction(menu);
        placeholder->setVisible(false);
        placeholder->setSeparator(true);
        menu->addAction(placeholder);
        // The list is filled again at each opening, because servers may have come or gone since
        // the menu was built.
        connect(menu, &QMenu::aboutToShow, this,
                [this, menu, placeholder] { fillServerItems(menu, placeholder); });
        fillServerItems(menu, placeholder);
        return true;
    }
    return false;
}

// Takes out all eight possible server actions before it inserts the present ones, so a list that
// got shorter leaves no stale item behind. With 3 servers the actions 32849 to 32851 are inserted,
// with 12 just the first eight. QMenu::removeAction does not delete an action, so it can be
// inserted again.
void CMainFrame::fillServerItems(QMenu* menu, QAction* placeholder) {
    for (int i = 0; i < kMaxServerItems; ++i)
        menu->removeAction(commandAction(kCmdFirstServer + static_cast<unsigned>(i)));
    IFaxFolder* root = GetServerFactoryFolder();
    const int count = root ? std::min(root->getChildCount(), kMaxServerItems) : 0;
    for (int i = 0; i < count; ++i) {
        IFaxFolder* node = root->getChild(static_cast<unsigned>(i));
        QAction* action = commandAction(kCmdFirstServer + static_cast<unsigned>(i));
        // A missing child still takes its place, with an empty text, so an item's command number
        // keeps matching the child's position.
        action->setText(node ? QString::fromStdString(node->getCaption()) : QString());
        menu->insertAction(placeholder, action);
    }
}

// The labels made here are used without a test by updateCommandUI, showNotification, statusText
// and connectionText, so this has to run before any of them.
void CMainFrame::createStatusBar() {
    QStatusBar* bar = statusBar();
    auto* logo = new QLabel(resString(fax::strid::STATUS_LOGO), bar);
    m_statusText = new QLabel(bar);
    m_statusText->setObjectName("statusText");
    m_busy = new QLabel(bar);
    // The fixed width keeps the neighbouring fields in place when the busy icon is set or cleared.
    m_busy->setFixedWidth(18);
    auto* connection = new QWidget(bar);
    auto* row = new QHBoxLayout(connection);
    row->setContentsMargins(0, 0, 0, 0);
    m_connectionIcon = new QLabel(connection);
    m_connectionText = new QLabel(connection);
    m_connectionText->setObjectName("connectionText");
    row->addWidget(m_connectionIcon);
    row->addWidget(m_connectionText);
    connection->setMinimumWidth(80);
    bar->addWidget(logo);
    bar->addWidget(m_statusText, 1);
    bar->addPermanentWidget(m_busy);
    bar->addPermanentWidget(connection);
}

void CMainFrame::createPanes(CDocument* document) {
    // Panes are neither floated nor moved to another side nor regrouped; the local folders
    // cannot be closed.
    auto addPane = [&](unsigned id, int image, QWidget* content, Qt::DockWidgetArea area,
                       bool closable) {
        auto* pane = new QDockWidget(resString(id), this);
        pane->setObjectName(QString("pane%1").arg(id));
        pane->setFeatures(closable ? QDockWidget::DockWidgetClosable
                                   : QDockWidget::NoDockWidgetFeatures);
        pane->setAllowedAreas(area);
        pane->setWindowIcon(resImageListIcon(kPaneImages, image));
        // Only content that is a CView gets the document; the plain widgets of the empty panes are
        // left as they are.
        if (auto* view = dynamic_cast<CView*>(content))
            view->attachDocument(document);
        pane->setWidget(content);
        // Lets eventFilter see the pane's close event, which is how closing a pane by hand reaches
        // the options.
        pane->installEventFilter(this);
        addDockWidget(area, pane);
        m_panes[id] = pane;
        return pane;
    };
    // The page preview and the contact list belong to the page viewer and the address book;
    // their panes hold an empty frame until those are part of the client.
    addPane(kPanePreview, 3, new QWidget, Qt::BottomDockWidgetArea, true);
    m_localTree = new CFaxLFTreeView;
    QDockWidget* local = addPane(kPaneLocal, 0, m_localTree, Qt::LeftDockWidgetArea, false);
    m_serverTree = new CFaxSFTreeView;
    QDockWidget* servers = addPane(kPaneServers, 1, m_serverTree, Qt::LeftDockWidgetArea, true);
    QDockWidget* contacts = addPane(kPaneContacts, 2, new QWidget, Qt::LeftDockWidgetArea, true);
    // The contacts go below the local folders, while the servers share the local folders' place as
    // a tab. Raising the local pane puts its tab in front.
    splitDockWidget(local, contacts, Qt::Vertical);
    tabifyDockWidget(local, servers);
    local->raise();
    resizeDocks({local}, {250}, Qt::Horizontal);
    // For docks that share a place, Qt also sends visibilityChanged when a tab is selected, so
    // picking a tab makes its tree the active view, just as showing the pane does.
    connect(local, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown) {
            SetActiveView(m_localTree);
            m_localTree->OnActivateView(true);
        }
    });
    connect(servers, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown) {
            SetActiveView(m_serverTree);
            m_serverTree->OnActivateView(true);
        }
    });
    IFaxOptionConfig* opts = options();
    // showPane does not write to the options, so this set-up leaves the stored choices alone. The
    // preview starts hidden and waits for a folder whose view asks for it; without options the
    // other two stay hidden as well.
    showPane(kPanePreview, false);
    showPane(kPaneContacts, opts && opts->getShowPhoneList());
    showPane(kPaneServers, opts && opts->getShowServerList());
    // Showing the server pane can change which tab is in front, so the local folders are raised
    // once more.
    local->raise();
}

// Null for an id without a pane, which showPane then ignores; that also covers a call before
// createPanes.
QDockWidget* CMainFrame::pane(unsigned id) const {
    auto it = m_panes.find(id);
    return it == m_panes.end() ? nullptr : it->second;
}

void CMainFrame::showPane(unsigned id, bool show) {
    if (QDockWidget* p = pane(id)) {
        if (show) {
            p->show();
        } else {
            p->hide();
        }
    }
}

// The three flags are written in one call, so a caller that changes one has to pass the present
// values of the other two, as onPaneClosed does.
void CMainFrame::storePaneFlags(bool serverList, bool phoneList, bool preview) {
    if (IFaxOptionConfig* opts = options())
        opts->setPanes(serverList, phoneList, preview);
}

// Only watches: the event goes on to the base class, so the pane closes as usual. Hiding a pane
// through showPane sends no close event, so a pane hidden by the program is not recorded as closed
// by the user.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close)
        for (const auto& [id, p] : m_panes)
            if (p == watched)
                onPaneClosed(id);
    return CFrameWnd::eventFilter(watched, event);
}

// Clears the flag of the closed pane and writes the other two back unchanged: with all three set,
// closing the contacts stores true, false, true. The preview's flag is cleared only while the
// current folder's type keeps its pane layout; with another type the stored choice survives the
// closing.
void CMainFrame::onPaneClosed(unsigned id) {
    IFaxOptionConfig* opts = options();
    if (!opts)
        return;
    const bool servers = opts->getShowServerList();
    const bool phones = opts->getShowPhoneList();
    const bool preview = opts->getShowPreviewPane();
    if (id == kPaneContacts)
        storePaneFlags(servers, false, preview);
    else if (id == kPaneServers)
        storePaneFlags(false, phones, preview);
    else if (id == kPanePreview && m_currentFolder && keepsPaneLayout(m_currentType))
        storePaneFlags(servers, phones, false);
}

namespace {
std::map<FolderView, std::function<CView*()>>& folderViewClasses() {
    // The map is built at first use, so a registration works even when it runs while static
    // objects of other files are still being constructed.
    static std::map<FolderView, std::function<CView*()>> classes;
    return classes;
}
}  // namespace

// A second registration for the same kind replaces the first. The kinds with a case of their own
// in replaceFolderView are made there and do not look in this map.
void CMainFrame::registerFolderView(FolderView kind, std::function<CView*()> make) {
    folderViewClasses()[kind] = std::move(make);
}

// Picks the maker first and builds the view only then. Unchanged, a kind nobody registered and a
// maker that returns null all leave the present view in place.
void CMainFrame::replaceFolderView(FolderView kind) {
    std::function<CView*()> make;
    switch (kind) {
        case FolderView::LocalStart:
            make = [] { return new CLocalStartPage; };
            break;
        case FolderView::ServerStart:
            make = [] { return new CServerStartPage; };
            break;
        case FolderView::ServerStatus:
            make = [] { return new CFormServerStatus; };
            break;
        case FolderView::Unchanged:
            return;
        default:
            if (auto it = folderViewClasses().find(kind); it != folderViewClasses().end())
                make = it->second;
            break;
    }
    if (!make)
        return;
    CView* view = make();
    if (!view)
        return;
    const bool startPage = kind == FolderView::LocalStart || kind == FolderView::ServerStart ||
                           kind == FolderView::ServerStatus;
    // typeid compares the actual classes, so the new page has to be built before it can turn out
    // to be superfluous. Views of registered kinds skip this test and are replaced each time, even
    // by one of the same class.
    if (startPage && m_folderView && typeid(*view) == typeid(*m_folderView.data())) {
        // The same page stays: a start page is not made again for another folder of its kind,
        // a server page takes the new server from the selection update.
        delete view;
        return;
    }
    auto* layout = static_cast<QVBoxLayout*>(m_client->layout());
    if (CView* old = m_folderView) {
        // The old view may be running the handler that brought us here: it goes afterwards.
        old->attachDocument(nullptr);
        // Taken out of the layout and hidden at once, so the old view takes no room beside the new
        // one while its deletion is still pending.
        layout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    view->setParent(m_client);
    view->attachDocument(m_document);
    layout->addWidget(view, 1);
    m_folderView = view;
    // Runs with parent, document and layout in place and before the view is shown, so the view can
    // fill itself from the document first.
    view->OnInitialUpdate();
    view->show();
}

// The connection field is drawn from the stored option on each update, so it follows the option
// whichever command or window changed it. Without options it shows the online state.
void CMainFrame::updateCommandUI() {
    CFrameWnd::updateCommandUI();
    IFaxOptionConfig* opts = options();
    const bool offline = opts && opts->getIsOffline();
    m_connectionText->setText(
        resString(offline ? fax::strid::WORK_OFFLINE : fax::strid::WORK_ONLINE));
    m_connectionIcon->setPixmap(resIcon(offline ? kIconOffline : kIconOnline).pixmap(16, 16));
}

QString CMainFrame::statusText() const {
    return m_statusText->text();
}

QString CMainFrame::connectionText() const {
    return m_connectionText->text();
}

// The text counts only for kinds that reach the default case: the working, idle and remove kinds
// ignore it. An empty text leaves the last message standing.
void CMainFrame::showNotification(int kind, const std::string& text) {
    // The tray icons, sounds and popups come with the notifications part; until then every text
    // goes to the status bar and the busy state to its indicator.
    switch (kind) {
        case IFaxShell::STATUS_WORKING:
            m_busy->setPixmap(resIcon(kIconWorking).pixmap(16, 16));
            break;
        case IFaxShell::STATUS_IDLE:
            m_busy->clear();
            break;
        case IFaxShell::STATUS_REMOVE_NEW_FAX:
            break;
        default:
            if (!text.empty())
                m_statusText->setText(QString::fromStdString(text));
            break;
    }
}

// The pointer is dropped before the views are told, because a view may answer by selecting another
// folder. It also keeps a new folder that happens to get the same address from being taken for the
// removed one in setCurrentFolder. Caption and central view stay until the next selection.
int CMainFrame::updateViewsForEvent(int code, IFaxFolder* folder) {
    // The current folder is only compared from now on: a removed one is forgotten.
    if (code == IFaxShell::IFaxStatusListener::EVENT_CHILD_REMOVED && folder == m_currentFolder)
        m_currentFolder = nullptr;
    if (m_document)
        m_document->UpdateAllViews(nullptr, code, folder);
    return 1;
}

int CMainFrame::openSendSheet(IFaxShell*, IFaxFile*, void*, IFaxFolder**) {
    // The send sheet is part of the composition windows, which are not in the client yet.
    return 0;
}

void CMainFrame::onSendSheetDone() {
    // No send sheet can be open before the composition windows are part of the client.
}

void CMainFrame::restartSendReceiveTimer() {
    IFaxOptionConfig* opts = options();
    const double minutes = opts ? opts->getAutoCheckTime() : 0;
    // Written as a negation so that NaN is turned away together with zero and negative values.
    if (!(minutes > 0))
        return;
    // The option may hold fractions of a minute: 0.5 gives 30000 ms and 2.25 gives 135000 ms.
    // Starting a QTimer that already runs restarts it with the new interval.
    m_sendReceiveTimer->start(static_cast<int>(std::lround(minutes * 60000)));
}

bool CMainFrame::sendReceiveTimerActive() const {
    return m_sendReceiveTimer->isActive();
}

// A round is skipped while the client is offline or has no document, but the timer keeps running,
// so the checks resume by themselves once it is online. Missing options count as online.
void CMainFrame::onSendReceiveTimer() {
    IFaxOptionConfig* opts = options();
    if (!m_document || (opts && opts->getIsOffline()))
        return;
    m_document->sendAndReceive(0, COrvexDeskDoc::withArchiveFlags(SENDRECV_TIMER));
}

// The signal and the status text come for each selector; only selector 1 goes on to the press's
// listener, with event kind 0, the kind that onPrinterEvent acts on.
void CMainFrame::OnCopyData(int selector, const QString& path) {
    // The send sheet that takes a file is not part of the client yet: the hand-over is
    // announced and shown in the status bar.
    emit copyDataReceived(selector, path);
    m_statusText->setText(path);
    if (selector != 1)
        return;
    if (IFaxPress* press = FaxRenderHelper::GetFaxPress("", "", nullptr, 0))
        if (IFaxPress::IPrinterListener* listener = press->getListener())
            listener->onPrinterEvent(0, path.toStdString());
}

// Moves a finished print job into the local spool directory and announces it to the server link;
// kinds other than 0 are answered with 0 and change nothing.
int CMainFrame::onPrinterEvent(int kind, const std::string& file) {
    if (kind != 0)
        return 0;
    namespace fs = std::filesystem;
    const std::string spool = CFaxAppUtils::getLocalSpoolDir();
    // stem drops only the last extension, so job.1.ps becomes job.1.oif in the spool directory.
    const fs::path target = fs::path(spool) / (fs::path(file).stem().string() + ".oif");
    std::error_code ec;
    fs::create_directories(spool, ec);
    // The error_code forms report a failure instead of throwing, which lets a failed rename go on
    // to the copy below.
    fs::rename(file, target, ec);
    if (ec) {
        // Another file system (the runtime folder): copied, then removed.
        if (fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec))
            fs::remove(file, ec);
    }
    const QString page = QString::fromStdString(target.string());
    m_statusText->setText(page);
    emit printedJobReceived(page);
    // The server link makes the send record and asks for the send sheet.
    FaxHostHelper::sendBegin(target.string(), nullptr, nullptr, nullptr, nullptr);
    return 1;
}

// A later call uses the same watcher, settle timer and connections again, so one event is not
// handled twice. An empty folder option returns before anything is made or changed.
void CMainFrame::startAutoFolderWatch() {
    IFaxOptionConfig* opts = options();
    const QString folder = opts ? QString::fromStdString(opts->getAutoFolder()) : QString();
    if (folder.isEmpty())
        return;
    if (!m_autoFolderWatcher) {
        m_autoFolderWatcher = new QFileSystemWatcher(this);
        // A new file is taken once its writer is done with it: its size and time stay the
        // same from one tick to the next.
        m_autoFolderSettle = new QTimer(this);
        m_autoFolderSettle->setInterval(kAutoFolderSettleMs);
        // The signal tells which directory changed but not which file, so the folder is scanned.
        // The settle timer is started only when a file waits and it is not running yet; starting
        // it again at each change would keep putting off the tick.
        connect(m_autoFolderWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
            m_autoFolderFiles.scan();
            if (m_autoFolderFiles.hasWaiting() && !m_autoFolderSettle->isActive())
                m_autoFolderSettle->start();
        });
        connect(m_autoFolderSettle, &QTimer::timeout, this, [this] {
            // Tested before files are taken: the tick that takes the last one leaves the timer on,
            // and the next tick stops it if nothing new has arrived by then.
            if (!m_autoFolderFiles.hasWaiting())
                m_autoFolderSettle->stop();
            for (const std::string& added : m_autoFolderFiles.takeSettled())
                onAutoFolderFile(QString::fromStdString(added));
        });
    }
    // addPath also returns false for a path that is already watched, so the folder is removed
    // first; otherwise a repeated call would show the warning below.
    if (m_autoFolderWatcher->directories().contains(folder))
        m_autoFolderWatcher->removePath(folder);
    // Prepared before addPath, so that a change signal finds the file list already set to this
    // folder.
    m_autoFolderFiles.reset(folder.toStdString());
    // The framework's box: the application's name as caption, the warning icon of an OK box.
    if (!m_autoFolderWatcher->addPath(folder))
        QMessageBox::warning(this, QCoreApplication::applicationName(), "Failed to start watch:\n");
}

// Empty until startAutoFolderWatch has made the watcher, and also when the watcher holds no
// directory.
QString CMainFrame::watchedAutoFolder() const {
    const QStringList folders =
        m_autoFolderWatcher ? m_autoFolderWatcher->directories() : QStringList();
    return folders.isEmpty() ? QString() : folders.front();
}

// Without the send option, or without options at all, the file is only shown; with it the file is
// moved to the spool directory and begins a send job. The closing signal carries the original path
// in both cases, also after the move.
void CMainFrame::onAutoFolderFile(const QString& path) {
    IFaxOptionConfig* opts = options();
    if (!opts || !opts->getAutoFolderSend()) {
        // The outside image viewer shows the file, which stays in the folder.
        QProcess::startDetached(
            QString::fromStdString(CFaxAppUtils::getLocalBinDir()) + "/FaxRaster", {path});
        emit autoFolderFileHandled(path);
        return;
    }
    FaxHostHelper::sendBegin("", nullptr, nullptr, nullptr, nullptr);
    const std::string moved = moveToSpoolDir(path.toStdString(), CFaxAppUtils::getLocalSpoolDir());
    // No send sheet is open before the composition windows are part of the client: the moved
    // file begins a job of its own.
    FaxHostHelper::sendBegin(moved, nullptr, nullptr, nullptr, nullptr);
    emit autoFolderFileHandled(path);
}

QString CMainFrame::captionText() const {
    return m_caption->text();
}

// Selecting the folder already shown does nothing, so its view is not rebuilt. The pane state is
// saved before m_currentFolder and m_currentType are overwritten, because it belongs to the folder
// being left.
void CMainFrame::setCurrentFolder(IFaxFolder* folder, const QIcon& icon) {
    if (folder == m_currentFolder)
        return;
    IFaxOptionConfig* opts = options();
    // The folder left may be gone already (deleted with a folder above it): its type was kept.
    if (m_currentFolder && keepsPaneLayout(m_currentType) && opts) {
        QDockWidget* preview = pane(kPanePreview);
        // isHidden tells whether the pane itself was hidden; isVisible would also be false for an
        // open pane while the main window is hidden.
        storePaneFlags(opts->getShowServerList(), opts->getShowPhoneList(),
                       preview && !preview->isHidden());
    }
    m_currentFolder = folder;
    m_currentType = folder ? folder->getType() : -1;
    m_caption->setText(folder ? QString::fromStdString(folder->getCaption()) : QString());
    m_captionIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
    // Without a folder the caption and its icon are emptied, but the central view and the panes
    // stay as they were.
    if (!folder)
        return;
    const FolderViewChoice choice = folderViewFor(folder->getType());
    replaceFolderView(choice.view);
    // ShownByOption opens the pane when the stored flag is set and otherwise leaves it alone; a
    // preview value other than these two changes nothing.
    if (choice.preview == PreviewPane::Closed)
        showPane(kPanePreview, false);
    else if (choice.preview == PreviewPane::ShownByOption && opts && opts->getShowPreviewPane())
        showPane(kPanePreview, true);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The timer goes first: no send/receive may start while the libraries are being cleared.
    m_sendReceiveTimer->stop();
    CFrameWnd::closeEvent(event);
    // The client ends with its main window, also when that window was hidden in the tray.
    if (event->isAccepted())
        QCoreApplication::quit();
}
