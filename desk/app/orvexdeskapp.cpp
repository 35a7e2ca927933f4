#include "desk/app/orvexdeskapp.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "desk/app/accountarg.h"
#include "desk/app/forwardedcommands.h"
#include "desk/app/instancedir.h"
#include "desk/app/orvexdeskdoc.h"
#include "desk/frame/mainframe.h"
#include "desk/frame/splashwnd.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/shelldialogs.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "desk/trees/startpage.h"
#include "dial/faxdialfactory.h"
#include "iconfigfactory.h"
#include "ifaxoptionconfig.h"
#include "platform/resourcechain.h"
#include "print/render/faxrenderhelper.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

// The libraries' waits (restart, line test, backup and upgrade polls) run on the UI thread: the
// windows go on painting and their timers run meanwhile. False once the application quits. A
// wait on another thread just sleeps.
bool pumpWhileWaiting(int waitMs) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        QThread::msleep(static_cast<unsigned long>(std::max(waitMs, 0)));
        return true;
    }
    QEventLoop loop;
    bool waited = false;
    QTimer::singleShot(std::max(waitMs, 0), &loop, [&] {
        waited = true;
        loop.quit();
    });
    // Returns at once when the application has been told to quit, and ends when it is.
    loop.exec();
    return waited;
}

constexpr unsigned kFaxMsgTemplate = 193;
constexpr int kActivateTimeoutMs = 30000;
constexpr int kConnectTimeoutMs = 1000;
constexpr int kRetryConnectMs = 100;

// A template whose windows belong to a part of the client that is not built yet: it exists, so
// start-up goes on, but it makes no documents.
std::unique_ptr<CDocTemplate> placeholderTemplate(unsigned id, CDocTemplate::Kind kind) {
    return std::make_unique<CDocTemplate>(id, kind, nullptr, nullptr, nullptr);
}

}  // namespace

COrvexDeskApp::COrvexDeskApp() {
    onCommand(fax::cmdid::APP_ABOUT, [this] { CAboutDlg(m_pMainWnd).DoModal(); });
    onCommand(fax::cmdid::FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    onCommand(fax::cmdid::APP_EXIT, [this] {
        if (m_pMainWnd)
            m_pMainWnd->close();
    });
}

COrvexDeskApp::~COrvexDeskApp() {
    releaseInstanceLock();
}

void COrvexDeskApp::OnFilePrintSetup() {
    // The choice of printer and paper is kept for the rest of the session.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    QPrintDialog dialog(m_printer.get(), m_pMainWnd);
    dialog.setObjectName("printSetup");
    dialog.exec();
}

QString COrvexDeskApp::instanceSocketPath() {
    const InstanceDirectory dir = findInstanceDirectory(fax::platform::runtimePlaces());
    return dir.path.empty() ? QString() : QString::fromStdString(dir.path) + "/OrvexDeskApp";
}

COrvexDeskApp::InstanceLock COrvexDeskApp::takeInstanceLock(const QString& socketPath) {
    // The lock beside the socket is held from the check to the end of the process: of two
    // clients started together exactly one gets it, the other waits for its socket.
    const QByteArray lockPath = (socketPath + ".lock").toLocal8Bit();
    m_instanceLock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_instanceLock < 0) {
        // Not a sign of another instance: nobody could ever take this lock.
        const int error = errno;
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::INSTANCE_LOCK_FAILED,
                                     lockPath.toStdString() + ": " + std::strerror(error));
        return InstanceLock::FAILED;
    }
    if (::flock(m_instanceLock, LOCK_EX | LOCK_NB) == 0)
        return InstanceLock::TAKEN;
    const int error = errno;
    releaseInstanceLock();
    if (error == EWOULDBLOCK)
        return InstanceLock::HELD_ELSEWHERE;
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::INSTANCE_LOCK_FAILED,
                                 lockPath.toStdString() + ": " + std::strerror(error));
    return InstanceLock::FAILED;
}

void COrvexDeskApp::releaseInstanceLock() {
    if (m_instanceLock >= 0)
        ::close(m_instanceLock);
    m_instanceLock = -1;
}

void COrvexDeskApp::showStartError(const std::string& text) {
    std::fprintf(stderr, "FaxDesk: %s\n", text.c_str());
    QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromStdString(text));
}

void COrvexDeskApp::showStartFailure(const std::string& reason) {
    QMessageBox box(QMessageBox::Critical, "FaxDesk",
                    QString::fromStdString("FaxDesk cannot start: " + reason), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool COrvexDeskApp::hasScreen() {
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != "offscreen" && platform != "minimal";
}

bool COrvexDeskApp::InitInstance(int argc, char** argv, const std::string& workingDirectory) {
    auto step = [](const char* name) {
        if (const auto& watch = faxLibraryLinks().startUpStep)
            watch(name);
    };
    // 1. The resource library: without its texts, menus and dialogs the client cannot run. The
    // lookup has already said why on stderr; a user who started the client from the desktop
    // sees no stderr, so the reason goes to a message box too.
    if (fax::platform::resourceLibraryPath().empty()) {
        const std::string reason = fax::platform::resourceLoadError();
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_FILENOTFOUND, reason, "");
        m_startFailed = true;
        if (hasScreen())
            showStartFailure(reason);
        return false;
    }
    // Qt's own buttons and dialogs speak the client's language, the start error boxes too.
    installQtTranslation();
    CFaxAppUtils::setSleepPump(&pumpWhileWaiting);
    step("resources");
    // 2. The command line: a copy for the main document, then no password left in argv.
    m_commandLine.clear();
    for (int i = 1; i < argc; ++i)
        m_commandLine += (i > 1 ? " " : "") + std::string(argv[i] ? argv[i] : "");
    scrubCommandLinePasswords(argc, argv);
    const ForwardedCommands forwarded = forwardedCommands(argc, argv, workingDirectory);
    step("arguments");

    // 3. Another instance of this user runs (or is starting): it gets the command line, this
    // one ends.
    const QString socketPath = instanceSocketPath();
    if (socketPath.isEmpty()) {
        showStartError(FaxErrorHelper::getErrorMessage());
        m_startFailed = true;
        return false;
    }
    const InstanceLock lock = takeInstanceLock(socketPath);
    if (lock == InstanceLock::FAILED) {
        showStartError(FaxErrorHelper::getErrorMessage());
        m_startFailed = true;
        return false;
    }
    if (lock == InstanceLock::HELD_ELSEWHERE) {
        if (!forwardToRunningInstance(socketPath, forwardedLines(forwarded)))
            std::fprintf(stderr, "FaxDesk: the running instance does not answer\n");
        return false;
    }
    step("instance lock");

    // 8. The splash window may be shown while the main window is made.
    CSplashWnd::enableSplash(true);
    step("splash");

    QApplication::setApplicationName(
        QString::fromStdString(fax::platform::loadString(fax::strid::APP_TITLE)));
    setupIconTheme();
    QApplication::setWindowIcon(resIcon(fax::menuid::MAIN_FRAME));

    // 9. Templates, then 10. the main document (the session start-up) in its frame.
    if (!makeTemplates())
        return false;
    step("templates");
    if (!m_main->OpenDocumentFile(false))
        return false;
    CMainFrame* frame = mainFrame();
    if (!frame)
        return false;
    step("document and frame");
    // 11. Show the main window.
    frame->ActivateFrame(1);
    step("show");

    // 12. The two fax printer names, 15. the fax printer object.
    std::string engine, pipe;
    const std::string names = fax::platform::loadString(fax::strid::FAX_PRINTER_NAMES);
    if (auto bar = names.find('|'); bar != std::string::npos && bar > 0) {
        std::vector<std::string> parts;
        CFaxAppUtils::convertStringToList(names, '|', &parts);
        engine = parts.size() > 0 ? parts[0] : "";
        pipe = parts.size() > 1 ? parts[1] : "";
    }
    // Printed jobs reach the frame on this thread, posted from the socket's readers.
    FaxRenderHelper::SetUiExecutor([](std::function<void()> fn) {
        QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
    });
    FaxRenderHelper::GetFaxPress(engine, pipe, frame, kFaxMsgTemplate);
    step("printer");

    // 16. The send/receive timer, 17. this is the running instance now.
    frame->restartSendReceiveTimer();
    step("timer");
    startInstanceServer(socketPath);
    step("mark");
    // 18. This instance's own command line.
    for (const std::string& line : forwardedLines(forwarded))
        if (line != "ACTIVATE")
            applyForwardedLine(line);
    step("command line");
    // 19. Start in the tray.
    if (IConfigFactory* config = GetConfigFactory())
        if (IFaxOptionConfig* options = config->getOptionConfig();
            options && options->getMiniToTray())
            frame->hide();
    step("tray");
    // 20. The auto-send folder.
    frame->startAutoFolderWatch();
    step("watch");
    return true;
}

bool COrvexDeskApp::makeTemplates() {
    const std::string commandLine = m_commandLine;
    m_main = std::make_unique<CDocTemplate>(
        fax::menuid::MAIN_FRAME, CDocTemplate::SINGLE,
        [commandLine] { return new COrvexDeskDoc(commandLine); },
        [this]() -> CFrameWnd* {
            auto* frame = new CMainFrame;
            m_pMainWnd = frame;
            m_mainFrame = frame;
            frame->setClosingStep([this] {
                if (m_draft)
                    m_draft->CloseAllDocuments(false);
                releaseDraftTemplate();
            });
            QObject::connect(frame, &QObject::destroyed, this, [this, frame] {
                if (m_pMainWnd == frame) {
                    m_pMainWnd = nullptr;
                    // The frame is the fax printer's default listener.
                    FaxRenderHelper::ClearPrinter();
                }
            });
            return frame;
        },
        [] { return new CLocalStartPage; });
    // Each window room's template when the program linked it, an empty one of its kind else.
    const FaxWindowLinks& links = faxWindowLinks();
    auto linked = [](const std::function<std::unique_ptr<CDocTemplate>()>& make, unsigned menu,
                     CDocTemplate::Kind kind) {
        return make ? make() : placeholderTemplate(menu, kind);
    };
    m_preview = linked(links.previewTemplate, fax::menuid::PAGE_FRAME, CDocTemplate::SINGLE);
    m_faxEdit = linked(links.faxEditTemplate, fax::menuid::PAGE_FRAME, CDocTemplate::MULTIPLE);
    m_faxScan = linked(links.faxScanTemplate, fax::menuid::PAGE_FRAME, CDocTemplate::MULTIPLE);
    m_stamp = linked(links.stampTemplate, fax::menuid::STAMP_FRAME, CDocTemplate::SINGLE);
    m_draft = linked(links.draftTemplate, fax::menuid::DRAFT_FRAME, CDocTemplate::MULTIPLE);
    m_archiveBrowser =
        linked(links.archiveBrowserTemplate, fax::menuid::ARCHIVE_FRAME, CDocTemplate::MULTIPLE);
    m_localBook =
        linked(links.addressBookTemplate, fax::menuid::ADDRESS_BOOK_FRAME, CDocTemplate::SINGLE);
    m_serverBook =
        linked(links.addressBookTemplate, fax::menuid::ADDRESS_BOOK_FRAME, CDocTemplate::SINGLE);
    m_userAdmin.reset();
    return true;
}

CDocTemplate* COrvexDeskApp::getUserAdminTemplate() {
    if (!m_userAdmin) {
        const auto& make = faxWindowLinks().userAdminTemplate;
        m_userAdmin =
            make ? make()
                 : placeholderTemplate(fax::menuid::USER_ADMIN_FRAME, CDocTemplate::SINGLE);
    }
    return m_userAdmin.get();
}

CMainFrame* COrvexDeskApp::mainFrame() const {
    return m_pMainWnd == m_mainFrame.data() ? m_mainFrame.data() : nullptr;
}

bool COrvexDeskApp::forwardToRunningInstance(const QString& socketPath,
                                             const std::vector<std::string>& lines) {
    // The instance holding the lock may still be starting: its socket comes once it runs.
    QDeadlineTimer deadline(kActivateTimeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(kConnectTimeoutMs))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kRetryConnectMs);
    }
    for (const std::string& line : lines)
        socket.write(QByteArray::fromStdString(line + "\n"));
    socket.flush();
    // The running instance answers once it has applied everything (or the wait ends).
    while (socket.state() == QLocalSocket::ConnectedState && !socket.canReadLine())
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    return true;
}

bool COrvexDeskApp::instanceAnswers(const QString& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write("END\n");
    socket.flush();
    socket.waitForReadyRead(kConnectTimeoutMs);
    return true;
}

void COrvexDeskApp::startInstanceServer(const QString& socketPath) {
    // Marked only when no other instance answers; a socket nobody answers on is left over by an
    // instance that ended without closing it.
    if (instanceAnswers(socketPath))
        return;
    QLocalServer::removeServer(socketPath);
    m_instanceServer = new QLocalServer(this);
    m_instanceServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_instanceServer->listen(socketPath))
        return;
    connect(m_instanceServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_instanceServer->nextPendingConnection())
            serveInstance(socket);
    });
}

void COrvexDeskApp::serveInstance(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        while (socket->canReadLine()) {
            const std::string line = socket->readLine().trimmed().toStdString();
            if (line == "END") {
                socket->write("OK\n");
                socket->flush();
                socket->disconnectFromServer();
                return;
            }
            applyForwardedLine(line);
        }
    });
}

void COrvexDeskApp::applyForwardedLine(const std::string& line) {
    ForwardedLine forwarded;
    CMainFrame* frame = mainFrame();
    if (!frame || !readForwardedLine(line, forwarded))
        return;
    switch (forwarded.kind) {
        case ForwardedLine::ACTIVATE:
            if (frame->isMinimized() || frame->isHidden())
                frame->showNormal();
            frame->raise();
            frame->activateWindow();
            break;
        case ForwardedLine::HIDE:
            frame->hide();
            break;
        case ForwardedLine::COPYDATA:
            frame->OnCopyData(forwarded.selector, QString::fromStdString(forwarded.path));
            break;
        case ForwardedLine::END:
            break;
    }
}

int COrvexDeskApp::ExitInstance(int exitCode) {
    if (m_instanceServer)
        m_instanceServer->close();
    FaxRenderHelper::ClearPrinter();
    for (auto* slot : {&m_stamp, &m_faxEdit, &m_preview, &m_faxScan, &m_archiveBrowser,
                       &m_userAdmin, &m_localBook, &m_serverBook})
        slot->reset();
    m_main.reset();
    CFaxDialFactory::ClearLogicData();
    releaseInstanceLock();
    // Frames closed during shut-down go now, before the application object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CFaxAppUtils::setSleepPump(nullptr);
    // Last: nothing shows the resource library's texts any more.
    fax::platform::freeResourceLibrary();
    return exitCode;
}
