#include "desk/frame/mainframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTransform>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <typeinfo>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/controls/smalldialogs.h"
#include "desk/frame/advertwindows.h"
#include "desk/frame/faxlibui.h"
#include "desk/frame/finddialogbar.h"
#include "desk/frame/framedocument.h"
#include "desk/frame/framerules.h"
#include "desk/frame/newfaxalertdlg.h"
#include "desk/frame/notificationkinds.h"
#include "desk/frame/panedock.h"
#include "desk/frame/popupnotifier.h"
#include "desk/frame/splashwnd.h"
#include "desk/frame/urlprobe.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "desk/lists/filereportview.h"
#include "desk/lists/folderreportview.h"
#include "desk/lists/logreportview.h"
#include "desk/trees/foldertree.h"
#include "desk/trees/servertreeview.h"
#include "desk/trees/startpage.h"
#include "desk/trees/storageconfig.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "ifaxsendfiledata.h"
#include "ifaxshell.h"
#include "platform/safefile.h"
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
constexpr int kMaxServerItems = 8;
constexpr int kCaptionHeight = 22;
constexpr int kTimerSendReceive = 20;
constexpr int kAutoFolderSettleMs = 400;
constexpr unsigned kCmdNewFax = 2110;
constexpr unsigned kCmdNewFaxMenu = 32824;
constexpr unsigned kLogoBitmap = 2004;
constexpr unsigned kCmdAddressBook = 2151;
constexpr unsigned kCmdLocalAddressBook = 32892;
constexpr unsigned kCmdOpenClient = 32859;
constexpr unsigned kCmdGotoFolder = 32884;
constexpr unsigned kCmdTrayInbox = 33028;
constexpr unsigned kCmdNewFaxFolder = 33114;
constexpr unsigned kCmdHelp = 57670;
constexpr unsigned kCmdLayout = 32858;
constexpr unsigned kCmdFind = 32868;
constexpr unsigned kCmdFieldChooser = 32877;
constexpr unsigned kTrayMenu = 2134;
constexpr unsigned kIconNewFax = 2068;
constexpr unsigned kStringHelp = 2494;
constexpr int kPopupFlags = 64;
constexpr int kBusyFrameMs = 120;
constexpr int kSheetExtraHeight = 65;

// Opens an address of the resource library in the browser; nothing when it is empty.
void openResourceAddress(unsigned id) {
    const QString address = resString(id).trimmed();
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

void tellOnce(bool& told, const char* text) {
    if (!told)
        std::fprintf(stderr, "FaxDesk: %s\n", text);
    told = true;
}
bool g_noTrayTold = false;
int g_trayPresence = -1;
int g_alternativeLook = -1;

// Moves a page file into the spool folder as NAME.oif; the new path, or the old one when the
// file could not be moved (it then stays where it is).
std::string spoolPageFile(const std::string& file) {
    namespace fs = std::filesystem;
    const std::string spool = CFaxAppUtils::getLocalSpoolDir();
    const fs::path target = fs::path(spool) / (fs::path(file).stem().string() + ".oif");
    std::error_code ec;
    fs::create_directories(spool, ec);
    if (fs::path(file) != target && !fax::platform::moveFile(file, target.string(), true))
        return file;
    return target.string();
}

IFaxOptionConfig* frameOptions() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

}  // namespace

CControlLogo::CControlLogo(const QPixmap& picture, QWidget* parent)
    : QWidget(parent), m_picture(picture) {
    setObjectName("logo");
    setFixedSize(42, 18);
    setCursor(Qt::PointingHandCursor);
}

void CControlLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void CControlLogo::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

IShellFrame* currentShellFrame() {
    CWinAppTarget* app = CWinAppTarget::instance();
    return app ? dynamic_cast<IShellFrame*>(app->m_pMainWnd) : nullptr;
}

CMainFrame::CMainFrame(QWidget* parent)
    : CFrameWnd(kMainResource, parent), m_sendReceiveTimer(new QTimer(this)) {
    m_sendReceiveTimer->setObjectName(QString("timer%1").arg(kTimerSendReceive));
    connect(m_sendReceiveTimer, &QTimer::timeout, this, [this] { OnTimer(kTimerSendReceive); });
    setWindowTitle(resString(kMainResource));
    setObjectName("mainFrame");
    m_alternativeLook = g_alternativeLook < 0 ? resString(fax::strid::WINDOW_LOOK).contains('3')
                                              : g_alternativeLook > 0;
    if (IFaxOptionConfig* opts = frameOptions())
        m_repeatSound = opts->getCycleFaxAwoke();
    m_soundRepeat = new QTimer(this);
    m_soundRepeat->setSingleShot(true);
    connect(m_soundRepeat, &QTimer::timeout, this, &CMainFrame::repeatNewFaxSound);
    m_busyAnimation = new QTimer(this);
    m_busyAnimation->setInterval(kBusyFrameMs);
    connect(m_busyAnimation, &QTimer::timeout, this, [this] {
        m_busyFrame = (m_busyFrame + 1) % 8;
        QTransform turn;
        turn.rotate(45.0 * m_busyFrame);
        m_busy->setPixmap(resIcon(kIconWorking).pixmap(16, 16).transformed(turn));
    });

    // A new fax needs the send sheet's window.
    for (unsigned id : {kCmdNewFax, kCmdNewFaxMenu}) {
        onUpdate(id, [](CCmdUI& ui) { ui.Enable(static_cast<bool>(faxWindowLinks().sendSheet)); });
        onCommand(id, [this] { newSendSheet(nullptr, {}); });
    }
    onCommand(kCmdAddressBook, [this] { executeCommand(kCmdLocalAddressBook); });
    onCommand(kCmdGotoFolder, [this] {
        if (m_document)
            m_document->showFolder(nullptr);
    });
    onCommand(kCmdLogo, [] { openResourceAddress(kCmdLogo); });
    onCommand(kCmdHelp, [] { openResourceAddress(kStringHelp); });
    // A command whose target is absent is offered disabled: the help without its address, the
    // address book until its window is there to open.
    onUpdate(kCmdHelp, [](CCmdUI& ui) { ui.Enable(!resString(kStringHelp).trimmed().isEmpty()); });
    onUpdate(kCmdAddressBook, [this](CCmdUI& ui) {
        CCmdUI book(kCmdLocalAddressBook);
        ui.Enable(OnCmdMsg(kCmdLocalAddressBook, &book) && book.m_enabled);
    });
    onCommand(kCmdOpenClient, [this] { openFromTray(); });
    onCommand(kCmdTrayInbox, [this] {
        revealPane(kPaneLocal);
        if (m_alternativeLook)
            return;
        openFromTray();
        if (m_document)
            m_document->showNewFaxFolder(IFaxShell::STATUS_NEW_FAX);
        if (m_localTree)
            activateTree(m_localTree, false);
    });
    onCommand(kCmdNewFaxFolder, [this] { showNewFaxFolder(); });

    onCommand(kCmdSendReceive, [this] {
        if (m_document)
            m_document->sendAndReceive(0, SENDRECV_ALL);
    });
    auto toggleOffline = [] {
        if (IFaxOptionConfig* opts = frameOptions())
            opts->setIsOffline(!opts->getIsOffline());
    };
    auto showOffline = [](CCmdUI& ui) {
        IFaxOptionConfig* opts = frameOptions();
        ui.Enable(opts != nullptr);
        ui.SetCheck(opts && opts->getIsOffline() ? 1 : 0);
    };
    onCommand(kCmdOffline, toggleOffline);
    onUpdate(kCmdOffline, showOffline);
    onCommand(kCmdConnectionPane, toggleOffline);
    onCommand(kCmdDataFiles, [] { CStorageConfig(nullptr).DoModal(); });
    onCommand(kCmdLayout, [this] { editLayout(); });
    onUpdate(kCmdConnectionPane, showOffline);
}

CMainFrame::~CMainFrame() {
    // Focus moves while the children go; the panels are gone by then.
    delete m_paneDock;
    m_paneDock = nullptr;
    m_soundLooping = false;
    deleteSendSheet();
    delete m_alertDialog.data();
}

bool CMainFrame::OnCreate() {
    showSplashOrAdvert();
    createStatusBar();
    buildMenuBar(kMainResource);
    if (!addToolBarResource(kToolbarStandard, "Standard", !m_alternativeLook))
        return false;
    QToolBar* tools = addToolBarResource(kToolbarFaxTool, "fax_tool", false);
    if (!tools)
        return false;
    // The record commands of the second bar come with the fax lists; it starts hidden.
    tools->hide();
    startAdvertBar();
    if (!createTrayIcons())
        return false;
    m_popups = std::make_unique<CFaxPopupNotifier>(this);
    return true;
}

void CMainFrame::showSplashOrAdvert() {
    IFaxOptionConfig* opts = frameOptions();
    if (opts && opts->getDisableSplash())
        return;
    const std::string base = advertAddresses().base;
    if (base.empty()) {
        CSplashWnd::showSplash(this);
        return;
    }
    // The advert page is looked for off this thread; the picture splash stands in when it
    // cannot be shown.
    const std::string address = advertPageAddress(base, drawAdvertPage());
    runOffUiThread(
        this, [base, address] { return findAdvertPage(base, address); },
        [this, address](const std::optional<std::string>& html) {
            if (!html) {
                CSplashWnd::showSplash(this);
                return;
            }
            auto* advert = new CSplash_AD_Dlg(QString::fromStdString(address));
            advert->run(QString::fromStdString(*html));
        });
}

void CMainFrame::startAdvertBar() {
    const std::string address = advertAddresses().barPage;
    if (address.empty())
        return;
    runOffUiThread(
        this, [address] { return findAdvertBarPage(address); },
        [this, address](const std::optional<std::string>& html) {
            if (html)
                createAdvertBar(QString::fromStdString(address), QString::fromStdString(*html));
        });
}

void CMainFrame::createAdvertBar(const QString& address, const QString& html) {
    auto* bar = new QToolBar("AD", this);
    bar->setObjectName("AD");
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setAllowedAreas(Qt::TopToolBarArea);
    m_advertPage = new CADToolbarDlg(bar);
    m_advertPage->setFixedSize(600, 60);
    bar->addWidget(m_advertPage);
    // Docked to the right of the standard bar.
    addToolBar(Qt::TopToolBarArea, bar);
    m_advertPage->showPage(address, html);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    CFrameWnd::resizeEvent(event);
    if (m_advertPage)
        m_advertPage->setFixedSize(std::max(0, width() - 465), 50);
    if (m_paneDock)
        m_paneDock->placeShown();
}

void CMainFrame::setAlternativeLook(int look) {
    g_alternativeLook = look;
}

void CMainFrame::setTrayPresence(int presence) {
    g_trayPresence = presence;
}

bool CMainFrame::hasSystemTray() {
    return g_trayPresence < 0 ? QSystemTrayIcon::isSystemTrayAvailable() : g_trayPresence > 0;
}

bool CMainFrame::createTrayIcons() {
    m_trayMenu = buildMenu(kTrayMenu, this);
    QMenu* popup = nullptr;
    if (m_trayMenu && !m_trayMenu->actions().isEmpty())
        popup = m_trayMenu->actions().front()->menu();
    if (popup) {
        popup->setDefaultAction(commandAction(kCmdOpenClient));
        popup->setObjectName("trayMenu");
    }
    if (!hasSystemTray()) {
        tellOnce(g_noTrayTold,
                 "the desktop has no system tray: new faxes are announced in the "
                 "alert dialog");
        return true;
    }
    const QString tip = resString(fax::strid::CLIENT_NAME);
    m_trayWorking = new QSystemTrayIcon(resIcon(kMainResource), this);
    m_trayWorking->setObjectName("trayWorking");
    m_trayWorking->setToolTip(tip);
    m_trayWorking->setContextMenu(popup);
    m_trayNewFax = new QSystemTrayIcon(resIcon(kIconNewFax), this);
    m_trayNewFax->setObjectName("trayNewFax");
    m_trayNewFax->setToolTip(tip);
    m_trayNewFax->setContextMenu(popup);
    auto activate = [this](unsigned command) {
        return [this, command](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                executeCommand(command);
        };
    };
    connect(m_trayWorking, &QSystemTrayIcon::activated, this, activate(kCmdOpenClient));
    connect(m_trayNewFax, &QSystemTrayIcon::activated, this, activate(kCmdNewFaxFolder));
    for (QSystemTrayIcon* icon : {m_trayWorking, m_trayNewFax})
        connect(icon, &QSystemTrayIcon::messageClicked, this,
                [] { openResourceAddress(kCmdLogo); });
    m_trayWorking->show();
    return true;
}

void CMainFrame::createDialogBars() const {
    if (m_dialogBarsMade)
        return;
    m_dialogBarsMade = true;
    auto* self = const_cast<CMainFrame*>(this);
    const auto make = [self](unsigned form, unsigned barId, unsigned titleId) {
        auto* bar = new CFindDialogBar(self);
        if (bar->Create(form, barId, titleId))
            return bar;
        std::fprintf(stderr, "FaxDesk: the form of dialog bar %u cannot be loaded\n", barId);
        delete bar;
        return static_cast<CFindDialogBar*>(nullptr);
    };
    m_fieldChooser = make(124, kCmdFieldChooser, fax::strid::FIELD_CHOOSER_TITLE);
    m_findBar = make(122, kCmdFind, fax::strid::FIND_BAR_TITLE);
}

CFindDialogBar* CMainFrame::findBar() const {
    createDialogBars();
    return m_findBar;
}

CFindDialogBar* CMainFrame::fieldChooser() const {
    createDialogBars();
    return m_fieldChooser;
}

QLineEdit* CMainFrame::findEdit() const {
    CFindDialogBar* bar = findBar();
    return bar ? bar->findChild<QLineEdit*>("c5356") : nullptr;
}

QListWidget* CMainFrame::fieldChooserList() const {
    CFindDialogBar* bar = fieldChooser();
    return bar ? bar->findChild<QListWidget*>("c5169") : nullptr;
}

void CMainFrame::ActivateFrame(int n) {
    n = activationShowCommand(n, isHidden(), isMinimized());
    if (n != -1) {
        std::vector<FrameRect> screens;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect g = screen->geometry();
            screens.push_back({g.left(), g.top(), g.right() + 1, g.bottom() + 1});
        }
        IFaxOptionConfig* opts = frameOptions();
        const std::optional<WindowPlacement> stored =
            opts ? parseWindowPos(opts->getWindowPos(), screens) : std::nullopt;
        unsigned show = static_cast<unsigned>(n);
        if (stored) {
            const FrameRect& r = stored->normal;
            setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
            show = restoredShowCommand(*stored, n);
        }
        switch (show) {
            case 0:
                hide();
                break;
            case 2:
            case 6:
            case 7:
                showMinimized();
                break;
            case 3:
                showMaximized();
                break;
            default:
                showNormal();
                break;
        }
    }
    raise();
    activateWindow();
}

bool CMainFrame::OnCreateClient(CCreateContext& context) {
    m_doc = context.document;
    m_document = dynamic_cast<IFrameDocument*>(context.document);
    m_client = new QWidget(this);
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

bool CMainFrame::addSpecialItem(QMenu* menu, const MenuEntry& entry) {
    if (entry.id == kCmdLogo && !menu) {
        auto* logo = new CControlLogo(resBitmap(kLogoBitmap), menuBar());
        connect(logo, &CControlLogo::clicked, this, [this] { executeCommand(kCmdLogo); });
        menuBar()->setCornerWidget(logo, Qt::TopRightCorner);
        return true;
    }
    if (entry.id == kCmdFirstServer && menu) {
        auto* placeholder = new QAction(menu);
        placeholder->setVisible(false);
        placeholder->setSeparator(true);
        menu->addAction(placeholder);
        connect(menu, &QMenu::aboutToShow, this,
                [this, menu, placeholder] { fillServerItems(menu, placeholder); });
        fillServerItems(menu, placeholder);
        return true;
    }
    return false;
}

void CMainFrame::fillServerItems(QMenu* menu, QAction* placeholder) {
    for (int i = 0; i < kMaxServerItems; ++i)
        menu->removeAction(commandAction(kCmdFirstServer + static_cast<unsigned>(i)));
    IFaxFolder* root = GetServerFactoryFolder();
    const int count = root ? std::min(root->getChildCount(), kMaxServerItems) : 0;
    for (int i = 0; i < count; ++i) {
        IFaxFolder* node = root->getChild(static_cast<unsigned>(i));
        QAction* action = commandAction(kCmdFirstServer + static_cast<unsigned>(i));
        action->setText(node ? QString::fromStdString(node->getCaption()) : QString());
        menu->insertAction(placeholder, action);
    }
}

void CMainFrame::createStatusBar() {
    QStatusBar* bar = statusBar();
    auto* logo = new QLabel(resString(fax::strid::STATUS_LOGO), bar);
    m_statusText = new QLabel(bar);
    m_statusText->setObjectName("statusText");
    m_busy = new QLabel(bar);
    m_busy->setFixedWidth(18);
    // A click on the connection pane is its command: the offline toggle.
    class ConnectionPane : public QWidget {
    public:
        ConnectionPane(CMainFrame* frame, QWidget* parent) : QWidget(parent), m_frame(frame) {}

    protected:
        void mouseReleaseEvent(QMouseEvent* event) override {
            if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
                m_frame->executeCommand(kCmdConnectionPane);
        }

    private:
        CMainFrame* m_frame;
    };
    auto* connection = new ConnectionPane(this, bar);
    connection->setObjectName("connectionPane");
    auto* row = new QHBoxLayout(connection);
    row->setContentsMargins(0, 0, 0, 0);
    m_connectionIcon = new QLabel(connection);
    m_connectionText = new QLabel(connection);
    m_connectionText->setObjectName("connectionText");
    QFont small = m_connectionText->font();
    small.setPointSize(8);
    m_connectionText->setFont(small);
    row->addWidget(m_connectionIcon);
    row->addWidget(m_connectionText);
    connection->setMinimumWidth(80);
    bar->addWidget(logo);
    bar->addWidget(m_statusText, 1);
    bar->addPermanentWidget(m_busy);
    bar->addPermanentWidget(connection);
}

void CMainFrame::createPanes(CDocument* document) {
    CPaneDock::Hooks hooks;
    hooks.activate = [this](unsigned id, bool focus) {
        if (CFaxFolderTreeView* tree = treeOfPane(id)) {
            activateTree(tree);
            if (focus)
                tree->tree()->setFocus(Qt::OtherFocusReason);
        }
    };
    hooks.deactivate = [this](unsigned id) {
        if (CFaxFolderTreeView* tree = treeOfPane(id); tree && tree->isActive())
            tree->OnActivateView(false);
    };
    hooks.closed = [this](unsigned id) { onPaneClosed(id); };
    m_paneDock = new CPaneDock(this, kPaneLocal, std::move(hooks));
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
        if (auto* view = dynamic_cast<CView*>(content))
            view->attachDocument(document);
        pane->setWidget(content);
        pane->installEventFilter(this);
        addDockWidget(area, pane);
        m_paneDock->add(id, pane);
        return pane;
    };
    // The page preview and the contact list have no content yet: their panes stay hidden.
    QDockWidget* preview =
        addPane(kPanePreview, 3, new QWidget,
                m_alternativeLook ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea, true);
    m_localTree = new CFaxLFTreeView;
    QDockWidget* local = addPane(kPaneLocal, 0, m_localTree, Qt::LeftDockWidgetArea, false);
    m_serverTree = new CFaxSFTreeView;
    QDockWidget* servers = addPane(kPaneServers, 1, m_serverTree, Qt::LeftDockWidgetArea, true);
    QDockWidget* contacts = addPane(kPaneContacts, 2, new QWidget, Qt::LeftDockWidgetArea, true);
    splitDockWidget(local, contacts, Qt::Vertical);
    // The alternative look keeps the server list a pane of its own, below the local folders.
    if (!m_alternativeLook)
        tabifyDockWidget(local, servers);
    local->raise();
    resizeDocks({local}, {250}, Qt::Horizontal);
    if (m_alternativeLook)
        resizeDocks({preview}, {200}, Qt::Horizontal);
    for (QDockWidget* p : {preview, contacts})
        p->toggleViewAction()->setEnabled(false);
    // A tree pane shown activates its tree; hidden (behind the other tab or closed), its tree
    // is no longer active.
    auto followPane = [this](QDockWidget* p, CFaxFolderTreeView* view) {
        connect(p, &QDockWidget::visibilityChanged, this, [this, p, view](bool shown) {
            // An auto-hidden pane's dock is empty; its panel tells the tree.
            if (p->widget() != view)
                return;
            if (shown)
                activateTree(view);
            else if (view->isActive())
                view->OnActivateView(false);
        });
    };
    followPane(local, m_localTree);
    followPane(servers, m_serverTree);
    // A tab of the tree group chosen by the user activates its tree.
    connect(this, &QMainWindow::tabifiedDockWidgetActivated, this, [this](QDockWidget* shown) {
        if (shown == pane(kPaneLocal))
            activateTree(m_localTree);
        else if (shown == pane(kPaneServers))
            activateTree(m_serverTree);
    });
    IFaxOptionConfig* opts = frameOptions();
    showPane(kPanePreview, false);
    showPane(kPaneContacts, opts && opts->getShowPhoneList());
    showPane(kPaneServers, opts && opts->getShowServerList());
    local->raise();
    if (m_alternativeLook) {
        // The local folders are the pane selected before both trees go to the side bar.
        QTimer::singleShot(0, this, [this] { activateTree(m_localTree); });
        m_paneDock->autoHide(kPaneLocal);
        m_paneDock->autoHide(kPaneServers);
    }
}

CFaxFolderTreeView* CMainFrame::treeOfPane(unsigned id) const {
    if (id == kPaneLocal)
        return m_localTree;
    if (id == kPaneServers)
        return m_serverTree;
    return nullptr;
}

void CMainFrame::revealPane(unsigned id) {
    if (paneAutoHidden(id)) {
        showPane(id, true);
        m_paneDock->slideOut(id);
        return;
    }
    if (QDockWidget* p = pane(id)) {
        p->show();
        p->raise();
    }
}

QDockWidget* CMainFrame::pane(unsigned id) const {
    return m_paneDock ? m_paneDock->pane(id) : nullptr;
}

bool CMainFrame::paneAutoHidden(unsigned id) const {
    return m_paneDock && m_paneDock->isAutoHidden(id);
}

void CMainFrame::activateTreeView(CView* tree, bool activate) {
    if (auto* folderTree = dynamic_cast<CFaxFolderTreeView*>(tree))
        activateTree(folderTree, activate);
}

void CMainFrame::activateTree(CFaxFolderTreeView* tree, bool activate) {
    if (!tree)
        return;
    for (CFaxFolderTreeView* other : {static_cast<CFaxFolderTreeView*>(m_localTree),
                                      static_cast<CFaxFolderTreeView*>(m_serverTree)})
        if (other && other != tree && other->isActive())
            other->OnActivateView(false);
    SetActiveView(tree);
    if (activate)
        tree->OnActivateView(true);
}

bool CMainFrame::paneHasContent(unsigned id) {
    return id != kPanePreview && id != kPaneContacts;
}

void CMainFrame::showPane(unsigned id, bool show) {
    if (show && !paneHasContent(id))
        show = false;
    if (m_paneDock && m_paneDock->setShown(id, show))
        return;
    if (QDockWidget* p = pane(id)) {
        if (show) {
            p->show();
        } else {
            p->hide();
        }
    }
}

void CMainFrame::editLayout() {
    // A sheet of one page, without Apply.
    CLayoutPage layout;
    QDialog sheet(this);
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
    layout.OnOK();
    IFaxOptionConfig* opts = frameOptions();
    if (!opts)
        return;
    if (!opts->getShowPreviewPane())
        showPane(kPanePreview, false);
    else if (m_currentFolder && folderViewFor(m_currentType).preview == PreviewPane::ShownByOption)
        showPane(kPanePreview, true);
    showPane(kPaneContacts, opts->getShowPhoneList());
    QDockWidget* servers = pane(kPaneServers);
    if (!opts->getShowServerList()) {
        showPane(kPaneServers, false);
    } else if (servers && servers->isHidden()) {
        showPane(kPaneServers, true);
        if (QDockWidget* local = pane(kPaneLocal))
            local->raise();
    }
}

void CMainFrame::storePaneFlags(bool serverList, bool phoneList, bool preview) {
    if (IFaxOptionConfig* opts = frameOptions())
        opts->setPanes(serverList, phoneList, preview);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && m_paneDock)
        for (const auto& [id, p] : m_paneDock->panes())
            if (p == watched)
                onPaneClosed(id);
    return CFrameWnd::eventFilter(watched, event);
}

void CMainFrame::onPaneClosed(unsigned id) {
    IFaxOptionConfig* opts = frameOptions();
    if (!opts || !paneHasContent(id))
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

void CMainFrame::replaceFolderView(FolderView kind) {
    std::function<CView*()> make;
    switch (kind) {
        case FolderView::LocalStart:
            make = [] { return new CLocalStartPage; };
            break;
        case FolderView::FolderList:
            make = [] { return new CFaxFolderReportView; };
            break;
        case FolderView::FaxList:
            make = [] { return new CFaxFileReportView; };
            break;
        case FolderView::ServerStart:
            make = [] { return new CServerStartPage; };
            break;
        case FolderView::ServerStatus:
            make = [] { return new CFormServerStatus; };
            break;
        case FolderView::Log:
            make = [] { return new CFaxLogReportView; };
            break;
        case FolderView::Unchanged:
            break;
    }
    if (!make)
        return;
    CView* view = make();
    if (!view)
        return;
    const bool startPage = kind == FolderView::LocalStart || kind == FolderView::ServerStart ||
                           kind == FolderView::ServerStatus;
    const CView* current = m_folderView.data();
    if (startPage && current && typeid(*view) == typeid(*current)) {
        // The same page stays: a start page is not made again for another folder of its kind,
        // a server page takes the new server from the selection update.
        delete view;
        return;
    }
    auto* layout = static_cast<QVBoxLayout*>(m_client->layout());
    if (CView* old = m_folderView) {
        // The old view may be running the handler that brought us here: it goes afterwards.
        old->attachDocument(nullptr);
        layout->removeWidget(old);
        old->hide();
        old->deleteLater();
        std::erase_if(m_retiredViews, [](const QPointer<CView>& v) { return v.isNull(); });
        m_retiredViews.emplace_back(old);
    }
    view->setParent(m_client);
    view->attachDocument(m_doc);
    layout->addWidget(view, 1);
    m_folderView = view;
    view->OnInitialUpdate();
    view->show();
}

void CMainFrame::updateCommandUI() {
    CFrameWnd::updateCommandUI();
    IFaxOptionConfig* opts = frameOptions();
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

bool CMainFrame::isBusy() const {
    return m_busyAnimation->isActive();
}

bool CMainFrame::newFaxIconShown() const {
    return m_trayNewFax && m_trayNewFax->isVisible();
}

void CMainFrame::showNotification(int kind, const std::string& text) {
    const QString message = QString::fromStdString(text);
    IFaxOptionConfig* opts = frameOptions();
    const bool byDialog = (opts && opts->getNotifyByDlg()) || !m_trayNewFax;
    const NotificationEffects e = notificationEffects(kind, byDialog);
    if (e.alertLine)
        showNewFaxAlert(message);
    if (e.newFaxIcon)
        newFaxAnnouncement(kind, message);
    if (e.statusText)
        m_statusText->setText(message);
    if (e.popup)
        showPopup(message, e.popupTitled ? resString(fax::strid::CLIENT_NAME) : QString(),
                  kPopupFlags);
    if (e.busy)
        setBusy(true);
    if (e.idle)
        setBusy(false);
    if (e.newFaxSeen) {
        if (m_trayNewFax)
            m_trayNewFax->hide();
        m_soundLooping = false;
        m_soundRepeat->stop();
    }
}

CNewFaxAlertDlg* CMainFrame::alertDialog() const {
    return m_alertDialog.data();
}

void CMainFrame::showNewFaxAlert(const QString& text) {
    if (!m_alertDialog)
        m_alertDialog = new CNewFaxAlertDlg(this);
    m_alertDialog->addLine(
        QString::fromStdString(alertLine(QDateTime::currentSecsSinceEpoch(), text.toStdString())));
}

void CMainFrame::showPopup(const QString& text, const QString& title, int flags) {
    if (m_popups)
        m_popups->show(text.toUtf8().constData(), title.toUtf8().constData(), flags);
}

void CMainFrame::newFaxAnnouncement(int kind, const QString& text) {
    m_newFaxKind = kind;
    m_trayNewFax->setToolTip(text);
    m_trayNewFax->show();
    if (!m_repeatSound) {
        playNewFaxSound();
        return;
    }
    // A repetition already running goes on with the new text; kind 4 or closing ends it.
    if (m_soundLooping)
        return;
    m_soundLooping = true;
    repeatNewFaxSound();
}

bool CMainFrame::soundRepeatPending() const {
    return m_soundRepeat->isActive();
}

void CMainFrame::playNewFaxSound() {
    // The desktop's bell stands for sound 2149 of the resource library.
    QApplication::beep();
}

void CMainFrame::repeatNewFaxSound() {
    IFaxOptionConfig* opts = frameOptions();
    if (!m_soundLooping || m_closing || !opts)
        return;
    const std::string wav = opts->getCycleAwokeWavFile();
    std::error_code ec;
    if (wav.empty() || !std::filesystem::is_regular_file(wav, ec)) {
        m_soundLooping = false;
        return;
    }
    QApplication::beep();
    m_soundRepeat->start(soundRepeatSeconds(opts->getCycleAwokeMinute()) * 1000);
}

void CMainFrame::setBusy(bool busy) {
    if (m_trayWorking)
        m_trayWorking->setIcon(resIcon(busy ? kIconWorking : kMainResource));
    if (busy) {
        m_busyFrame = 0;
        m_busy->setPixmap(resIcon(kIconWorking).pixmap(16, 16));
        m_busyAnimation->start();
    } else {
        m_busyAnimation->stop();
        m_busy->clear();
    }
}

void CMainFrame::openFromTray() {
    if (!isVisible())
        showNormal();
    raise();
    activateWindow();
}

void CMainFrame::showNewFaxFolder() {
    revealPane(kPaneLocal);
    openFromTray();
    if (m_document)
        m_document->showNewFaxFolder(m_newFaxKind);
    if (m_localTree)
        activateTree(m_localTree, false);
}

int CMainFrame::updateViewsForEvent(int code, IFaxFolder* folder) {
    // The current folder is only compared from now on: a removed one is forgotten, its type
    // is kept for storing the pane flags when the selection moves on.
    if (code == IFaxShell::IFaxStatusListener::EVENT_CHILD_REMOVED && folder == m_currentFolder)
        m_currentFolder = nullptr;
    return 1;
}

void CMainFrame::deleteSendSheet() {
    delete m_sendSheet;
    m_sendSheet = nullptr;
}

void CMainFrame::bringSheetToFront() {
    QWidget* sheet = m_sendSheet->widget();
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

bool CMainFrame::sendSheetShown() const {
    return m_sendSheet && m_sendSheet->widget()->isVisible();
}

int CMainFrame::openSendSheet(IFaxShell* shell, IFaxFile* record, void*, IFaxFolder** server) {
    // TRUE: the frame has the record (a new sheet keeps it; the open sheet takes its page file
    // and the record goes). FALSE: it stays with the caller.
    std::unique_ptr<IFaxFile> owned(record);
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(record);
    IFaxSendFileData::IAttachFile* attach = data ? data->getAttachFile() : nullptr;
    QString pageFile;
    QString attachment;
    if (attach) {
        const std::string document = attach->getDocumentPath();
        const std::string first = attach->getFirstFile();
        if (!document.empty())
            pageFile = QString::fromStdString(spoolPageFile(document));
        else if (m_spooledPages.erase(first) > 0)
            pageFile = QString::fromStdString(first);  // put in the spool folder by this frame
        else if (!first.empty())
            attachment = QString::fromStdString(first);  // someone else's: stays where it is
    }
    // The frame's page file outlives the record that goes.
    auto keepPageFile = [&] {
        if (attach && !pageFile.isEmpty())
            attach->detachAll();
    };
    if (sendSheetShown()) {
        keepPageFile();
        if (!pageFile.isEmpty())
            m_sendSheet->addPageFile(pageFile);
        bringSheetToFront();
        return 1;
    }
    deleteSendSheet();
    const auto& makeSheet = faxWindowLinks().sendSheet;
    auto done = [] {
        // Posted, as the sheet's message would be.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (IShellFrame* frame = currentShellFrame())
                    handleFrameMessage(*frame, {WM_FAX_SENDSHEETDONE, 0, 0, nullptr, {}});
            },
            Qt::QueuedConnection);
    };
    m_sendSheet = makeSheet ? makeSheet(owned, server ? *server : nullptr, this, done) : nullptr;
    if (!m_sendSheet) {
        keepPageFile();
        static_cast<void>(owned.release());  // the caller deletes it on FALSE
        if (shell && makeSheet)
            shell->showMessage(resString(fax::strid::NO_SEND_RIGHT).toUtf8().constData(), 10, 0,
                               -1);
        return 0;
    }
    QWidget* sheet = m_sendSheet->widget();
    sheet->setWindowTitle(commandAction(kCmdNewFax)->text());
    sheet->resize(sheet->size() + QSize(0, kSheetExtraHeight));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        sheet->move(screen->geometry().center() - sheet->rect().center());
    sheet->show();
    if (!pageFile.isEmpty())
        m_sendSheet->addPageFile(pageFile);
    if (!attachment.isEmpty())
        m_sendSheet->addAttachment(attachment);
    bringSheetToFront();
    return 1;
}

void CMainFrame::onSendSheetDone() {
    deleteSendSheet();
}

void CMainFrame::newSendSheet(IFaxFile* draftRecord, const QString& draftFile) {
    deleteSendSheet();
    FaxHostHelper::sendBegin("", nullptr, nullptr, nullptr, nullptr);
    if (!sendSheetShown())
        return;
    m_sendSheet->setDraftRecord(draftRecord);
    if (draftRecord && QFileInfo::exists(draftFile))
        m_sendSheet->loadDraft(draftRecord, draftFile);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_sendSheet->widget()->move(screen->geometry().center() -
                                    m_sendSheet->widget()->rect().center());
    bringSheetToFront();
}

void CMainFrame::attachFileToSendSheet(const QString& file) {
    if (!sendSheetShown()) {
        deleteSendSheet();
        newSendSheet(nullptr, {});
    }
    if (sendSheetShown()) {
        m_sendSheet->addAttachment(file);
        bringSheetToFront();
    }
}

void CMainFrame::restartSendReceiveTimer() {
    IFaxOptionConfig* opts = frameOptions();
    const std::optional<int> period = sendReceivePeriodMs(opts ? opts->getAutoCheckTime() : 0);
    if (!period)
        return;
    m_sendReceiveTimer->stop();
    m_sendReceiveTimer->start(*period);
}

bool CMainFrame::sendReceiveTimerActive() const {
    return m_sendReceiveTimer->isActive();
}

int CMainFrame::sendReceivePeriod() const {
    return m_sendReceiveTimer->isActive() ? m_sendReceiveTimer->interval() : 0;
}

int CMainFrame::OnTimer(int id) {
    if (id != kTimerSendReceive)
        return 0;
    IFaxOptionConfig* opts = frameOptions();
    if (!opts)
        return 0;
    const int flags = timerSendReceiveFlags(opts->getIsOffline(), opts->getAutoArchiveTime(),
                                            opts->getAutoArchiveDel());
    if (flags && m_document)
        m_document->sendAndReceive(0, flags);
    return flags;
}

void CMainFrame::OnCopyData(int selector, const QString& path) {
    emit copyDataReceived(selector, path);
    if (selector == 0) {
        if (!m_alternativeLook)
            attachFileToSendSheet(path);
        return;
    }
    if (selector != 1)
        return;
    if (IFaxPress* press = FaxRenderHelper::GetFaxPress("", "", nullptr, 0))
        if (IFaxPress::IPrinterListener* listener = press->getListener())
            listener->onPrinterEvent(IFaxPress::IPrinterListener::kPageFile, path.toStdString());
}

int CMainFrame::onPrinterEvent(int kind, const std::string& file) {
    if (kind == IFaxPress::IPrinterListener::kJobFailed) {
        // The text says which job and why; the box must not hold up later jobs.
        const QString text = QString::fromStdString(file);
        m_statusText->setText(text);
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, file, {});
        auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        return 1;
    }
    if (kind != IFaxPress::IPrinterListener::kPageFile)
        return 0;
    const std::string target = spoolPageFile(file);
    const QString page = QString::fromStdString(target);
    m_statusText->setText(page);
    emit printedJobReceived(page);
    if (sendSheetShown()) {
        m_sendSheet->addPageFile(page);
        bringSheetToFront();
        return 1;
    }
    deleteSendSheet();
    // The server link makes the send record and asks for the send sheet, which takes the page
    // file as its first page.
    m_spooledPages.insert(target);
    FaxHostHelper::sendBegin(target, nullptr, nullptr, nullptr, nullptr);
    m_spooledPages.erase(target);
    if (sendSheetShown())
        bringSheetToFront();
    return 1;
}

void CMainFrame::startAutoFolderWatch() {
    IFaxOptionConfig* opts = frameOptions();
    const QString folder = opts ? QString::fromStdString(opts->getAutoFolder()) : QString();
    if (folder.isEmpty())
        return;
    if (!m_autoFolderWatcher) {
        m_autoFolderWatcher = new QFileSystemWatcher(this);
        // A new file is taken once its writer is done with it: its size and time stay the
        // same from one tick to the next.
        m_autoFolderSettle = new QTimer(this);
        m_autoFolderSettle->setInterval(kAutoFolderSettleMs);
        connect(m_autoFolderWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
            m_autoFolderFiles.scan();
            if (m_autoFolderFiles.hasWaiting() && !m_autoFolderSettle->isActive())
                m_autoFolderSettle->start();
        });
        connect(m_autoFolderSettle, &QTimer::timeout, this, [this] {
            if (!m_autoFolderFiles.hasWaiting())
                m_autoFolderSettle->stop();
            for (const std::string& added : m_autoFolderFiles.takeSettled())
                onAutoFolderFile(QString::fromStdString(added));
        });
    }
    if (m_autoFolderWatcher->directories().contains(folder))
        m_autoFolderWatcher->removePath(folder);
    m_autoFolderFiles.reset(folder.toStdString());
    // The framework's box: the application's name as caption, the warning icon of an OK box.
    if (!m_autoFolderWatcher->addPath(folder))
        QMessageBox::warning(this, QCoreApplication::applicationName(), "Failed to start watch:\n");
}

QString CMainFrame::watchedAutoFolder() const {
    const QStringList folders =
        m_autoFolderWatcher ? m_autoFolderWatcher->directories() : QStringList();
    return folders.isEmpty() ? QString() : folders.front();
}

void CMainFrame::onAutoFolderFile(const QString& path) {
    IFaxOptionConfig* opts = frameOptions();
    if (!opts || !opts->getAutoFolderSend()) {
        // The outside image viewer shows the file, which stays in the folder.
        QProcess::startDetached(
            QString::fromStdString(CFaxAppUtils::getLocalBinDir()) + "/FaxRaster", {path});
        emit autoFolderFileHandled(path);
        return;
    }
    FaxHostHelper::sendBegin("", nullptr, nullptr, nullptr, nullptr);
    const std::string moved = moveToSpoolDir(path.toStdString(), CFaxAppUtils::getLocalSpoolDir());
    if (sendSheetShown()) {
        m_sendSheet->addPageFile(QString::fromStdString(moved));
        bringSheetToFront();
    } else {
        deleteSendSheet();
        m_spooledPages.insert(moved);
        FaxHostHelper::sendBegin(moved, nullptr, nullptr, nullptr, nullptr);
        m_spooledPages.erase(moved);
    }
    emit autoFolderFileHandled(path);
}

QString CMainFrame::captionText() const {
    return m_caption->text();
}

void CMainFrame::setCurrentFolder(IFaxFolder* folder, const QIcon& icon) {
    if (folder == m_currentFolder)
        return;
    IFaxOptionConfig* opts = frameOptions();
    // The folder left may be gone already (removed, or deleted with a folder above it): its
    // type was kept.
    if (m_currentType >= 0 && keepsPaneLayout(m_currentType) && opts) {
        // A pane kept hidden for want of content leaves its option as the user set it.
        QDockWidget* preview = pane(kPanePreview);
        storePaneFlags(opts->getShowServerList(), opts->getShowPhoneList(),
                       paneHasContent(kPanePreview) ? preview && !preview->isHidden()
                                                    : opts->getShowPreviewPane());
    }
    m_currentFolder = folder;
    m_currentType = folder ? folder->getType() : -1;
    m_caption->setText(folder ? QString::fromStdString(folder->getCaption()) : QString());
    m_captionIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
    if (!folder)
        return;
    const FolderViewChoice choice = folderViewFor(folder->getType());
    replaceFolderView(choice.view);
    if (choice.preview == PreviewPane::Closed)
        showPane(kPanePreview, false);
    else if (choice.preview == PreviewPane::ShownByOption && opts && opts->getShowPreviewPane())
        showPane(kPanePreview, true);
}

void CMainFrame::folderCaptionChanged(IFaxFolder* folder) {
    if (folder && folder == m_currentFolder)
        m_caption->setText(QString::fromStdString(folder->getCaption()));
}

void CMainFrame::OnClose() {
    m_closing = true;
    m_soundLooping = false;
    m_soundRepeat->stop();
    m_popups.reset();
    if (IFaxOptionConfig* opts = frameOptions()) {
        const QRect normal = normalGeometry();
        WindowPlacement p;
        p.flags = isMaximized() ? WindowPlacement::RESTORE_TO_MAXIMIZED : 0;
        p.showCmd = isMaximized() ? WindowPlacement::SHOW_MAXIMIZED : WindowPlacement::SHOW_NORMAL;
        p.normal = {normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
        opts->setWindowPos(formatWindowPos(p, isMinimized()));
    }
    if (m_closingStep)
        m_closingStep();
    if (IConfigFactory* config = GetConfigFactory()) {
        const std::string person = config->getPersonDir();
        std::error_code ec;
        if (!person.empty())
            std::filesystem::remove_all(std::filesystem::path(person) / "tmp", ec);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The window's own close button only minimises; the exit command closes.
    if (event->spontaneous() && !m_closing) {
        event->ignore();
        showMinimized();
        return;
    }
    OnClose();
    // The timer goes first: no send/receive may start while the libraries are being cleared.
    m_sendReceiveTimer->stop();
    deleteSendSheet();
    // The folder's views go first: a list still reading its folder on a worker is done before
    // the document clears the libraries. A worker waiting for this thread gets its cancel
    // answer at once.
    if (m_document && m_document->shell())
        m_document->shell()->close();
    // A view waiting for its workers handles events, so the list is taken first, and a view
    // already handed to deleteLater loses that pending delete before it goes here.
    std::vector<QPointer<CView>> views;
    views.swap(m_retiredViews);
    views.emplace_back(m_folderView);
    m_folderView = nullptr;
    for (QPointer<CView>& view : views)
        if (view) {
            QCoreApplication::removePostedEvents(view, QEvent::DeferredDelete);
            view->attachDocument(nullptr);
            delete view.data();
        }
    CFrameWnd::closeEvent(event);
    if (!event->isAccepted())
        return;
    // The client ends with its main window, also when that window was hidden in the tray.
    QCoreApplication::quit();
}

void CMainFrame::changeEvent(QEvent* event) {
    CFrameWnd::changeEvent(event);
    // Minimised, the client lives on in the tray; without a tray it stays on the task bar.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayWorking)
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
}
