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

#include "common/faxapputils.h"
#include "desk/shell/faxfactories.h"
#include "desk/shell/folderimages.h"
#include "desk/shell/orvexdeskdoc.h"
#include "desk/shell/qtresources.h"
#include "desk/shell/servertreeview.h"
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

IFaxOptionConfig* options() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

}  // namespace

IShellFrame* currentShellFrame() {
    CWinAppTarget* app = CWinAppTarget::instance();
    return app ? dynamic_cast<IShellFrame*>(app->m_pMainWnd) : nullptr;
}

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
    onUpdate(kCmdConnectionPane, showOffline);
}

CMainFrame::~CMainFrame() = default;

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

bool CMainFrame::OnCreateClient(CCreateContext& context) {
    m_document = dynamic_cast<COrvexDeskDoc*>(context.document);
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_caption = new QLabel(client);
    m_caption->setObjectName("captionBar");
    m_caption->setFixedHeight(kCaptionHeight);
    m_caption->setContentsMargins(6, 0, 6, 0);
    m_caption->setAutoFillBackground(true);
    m_caption->setBackgroundRole(QPalette::Dark);
    m_caption->setForegroundRole(QPalette::BrightText);
    QFont captionFont = m_caption->font();
    captionFont.setBold(true);
    m_caption->setFont(captionFont);
    layout->addWidget(m_caption);
    CView* view = context.newView ? context.newView() : nullptr;
    if (!view)
        return false;
    view->setParent(client);
    view->attachDocument(context.document);
    layout->addWidget(view, 1);
    setCentralWidget(client);
    SetActiveView(view);
    createPanes(context.document);
    resize(1000, 680);
    return true;
}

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
    auto addPane = [&](unsigned id, int image, CView* view) {
        auto* pane = new QDockWidget(resString(id), this);
        pane->setObjectName(QString("pane%1").arg(id));
        pane->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable);
        pane->setWindowIcon(resImageListIcon(kPaneImages, image));
        view->attachDocument(document);
        pane->setWidget(view);
        addDockWidget(Qt::LeftDockWidgetArea, pane);
        return pane;
    };
    m_localTree = new CFaxSFTreeView(&GetLocalFactoryFolder, IFaxFolder::CATGORY_LOCAL);
    m_localPane = addPane(kPaneLocal, 0, m_localTree);
    m_localPane->setMinimumWidth(220);
    m_serverTree = new CFaxSFTreeView;
    m_serverPane = addPane(kPaneServers, 1, m_serverTree);
    m_serverPane->setMinimumWidth(220);
    resizeDocks({m_localPane, m_serverPane}, {240, 240}, Qt::Horizontal);
    if (IFaxOptionConfig* opts = options(); opts && !opts->getShowServerList())
        m_serverPane->hide();
}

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

int CMainFrame::updateViewsForEvent(int code, IFaxFolder* folder) {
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
    if (!(minutes > 0))
        return;
    m_sendReceiveTimer->start(static_cast<int>(std::lround(minutes * 60000)));
}

bool CMainFrame::sendReceiveTimerActive() const {
    return m_sendReceiveTimer->isActive();
}

void CMainFrame::onSendReceiveTimer() {
    IFaxOptionConfig* opts = options();
    if (!m_document || (opts && opts->getIsOffline()))
        return;
    m_document->sendAndReceive(0, COrvexDeskDoc::withArchiveFlags(SENDRECV_TIMER));
}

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

int CMainFrame::onPrinterEvent(int kind, const std::string& file) {
    if (kind != 0)
        return 0;
    namespace fs = std::filesystem;
    const std::string spool = CFaxAppUtils::getLocalSpoolDir();
    const fs::path target = fs::path(spool) / (fs::path(file).stem().string() + ".oif");
    std::error_code ec;
    fs::create_directories(spool, ec);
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

void CMainFrame::setCurrentFolder(IFaxFolder* folder) {
    if (!folder) {
        m_caption->clear();
        return;
    }
    m_caption->setText(QString::fromStdString(folder->getCaption()));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The timer goes first: no send/receive may start while the libraries are being cleared.
    m_sendReceiveTimer->stop();
    CFrameWnd::closeEvent(event);
    // The client ends with its main window, also when that window was hidden in the tray.
    if (event->isAccepted())
        QCoreApplication::quit();
}
