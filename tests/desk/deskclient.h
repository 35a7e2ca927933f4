#pragma once
// The shared helpers of the client's tests: Qt on the offscreen platform for the whole run, a
// client started with a command line and ended as the user would, answerers of modal windows,
// the file-dialog chooser, the sink of the addresses the desktop opens, a scripted appliance
// with the client. A test program that uses UrlSink lists this header among its sources (moc).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/faxerrorhelper.h"
#include "desk/addressbook/faxdialframe.h"
#include "desk/addressbook/users/userframe.h"
#include "desk/app/orvexdeskapp.h"
#include "desk/app/orvexdeskdoc.h"
#include "desk/compose/faxinfosheets.h"
#include "desk/compose/localoptionsheet.h"
#include "desk/compose/sendsheet.h"
#include "desk/frame/mainframe.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "desk/viewer/fax/faxledgerbrowser.h"
#include "desk/viewer/fax/faxopeners.h"
#include "desk/viewer/stamps/stampmanageframe.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "tests/peers/scriptedappliance.h"
#include "tests/support/skipwithout.h"

namespace fax::test {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Offscreen unless a display is asked for (to look at the windows under Xvfb).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        {
            // As the program makes it: the time locale of the client's language.
            const ClientTimeLocale timeLocale;
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
        }
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[8] = "FaxDesk";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] inline const auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Hands the modal window on top to `answer` as it shows, looking every 20 ms while it lives.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QDialog*)> answer) : m_answer(std::move(answer)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible())
                m_answer(dialog);
        });
        m_timer.start(20);
    }
    void stop() { m_timer.stop(); }

private:
    std::function<void(QDialog*)> m_answer;
    QTimer m_timer;
};

// Turns down the message boxes that come up while it lives (a log-on's question about the
// server's version would close itself only after ten seconds).
class BoxRefuser : public ModalWatcher {
public:
    BoxRefuser()
        : ModalWatcher([](QDialog* dialog) {
              if (dialog->inherits("QMessageBox"))
                  dialog->reject();
          }) {}
};

// Runs the events queued on the UI thread so far: a marker queued now runs after all of them.
// What those events queue in turn may still be waiting. False when the marker never ran.
inline bool drainQueuedEvents(int timeoutMs = 5000) {
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        qApp, [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *reached; }, timeoutMs);
}

// The client's options as the configuration library holds them.
inline IFaxOptionConfig* options() {
    return GetConfigFactory()->getOptionConfig();
}

// An account of a server nobody answers for, added to the server list.
inline IFaxFolder* addUnreachableServer() {
    IFaxConnectConfig::ACCOUNT_DATA account;
    account.host = "127.0.0.1";
    account.port = 1;  // nothing listens there
    account.login = "nobody";
    IFaxFolder* added = nullptr;
    EXPECT_TRUE(AddServerFolder(&account, &added)) << FaxErrorHelper::getErrorMessage();
    return added;
}

// The client of this process: started with a command line, ended as the user would. With
// LocalStore it links the local store as the program does, and unlinks it when it ends.
class Client {
public:
    enum Links { NoStore, LocalStore };

    explicit Client(std::vector<std::string> args, Links links = NoStore)
        : m_args(std::move(args)), m_links(links) {
        m_args.insert(m_args.begin(), "FaxDesk");
        for (std::string& a : m_args)
            m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
    }
    ~Client() { quit(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool start() {
        LinkSendSheet();
        LinkFaxProperties();
        LinkLocalOptions();
        LinkUserAdmin([this] { return m_app.getUserAdminTemplate(); });
        if (linkStampLibrary)
            LinkStampLibrary([this] { return m_app.getStampTemplate(); });
        if (linkAddressBook)
            LinkAddressBook([this] { return m_app.getLocalAddressBookTemplate(); },
                            [this] { return m_app.getServerAddressBookTemplate(); });
        if (m_links == LocalStore && !m_linked) {
            LinkLocalStore();
            m_linked = true;
        }
        m_started = m_app.InitInstance(static_cast<int>(m_args.size()), m_argv.data(),
                                       QDir::currentPath().toStdString());
        return m_started;
    }
    // Closes the main window, lets the frames go and runs the application's shut-down.
    void quit() {
        if (m_started) {
            m_started = false;
            if (CMainFrame* frame = m_app.mainFrame())
                frame->close();
            m_app.ExitInstance(0);
        }
        if (m_linked) {
            m_linked = false;
            faxLibraryLinks() = FaxLibraryLinks{};
        }
        faxWindowLinks() = FaxWindowLinks{};
    }
    // Before start: the page windows of stored faxes, linked as the program links them (the
    // test program links FaxDeskFax).
    void linkFaxViewer() {
        LinkFaxViewer({[this] { return m_app.getPreviewTemplate(); },
                       [this] { return m_app.getFaxEditTemplate(); },
                       [this] { return m_app.getFaxScanTemplate(); }});
    }
    void linkArchiveBrowser() {
        LinkArchiveBrowser([this] { return m_app.getArchiveBrowserTemplate(); });
    }
    // The stamp library is linked as in the program unless this is cleared before start.
    bool linkStampLibrary = true;
    // Whether start links the address books as the program does.
    bool linkAddressBook = true;
    COrvexDeskApp& app() { return m_app; }
    CMainFrame* frame() { return m_app.mainFrame(); }
    COrvexDeskDoc* document() {
        return frame() ? dynamic_cast<COrvexDeskDoc*>(frame()->document()) : nullptr;
    }
    const std::vector<char*>& argv() const { return m_argv; }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
    Links m_links;
    COrvexDeskApp m_app;
    bool m_started = false;
    bool m_linked = false;
};

// Answers the modal windows that open while it lives. A message box's text is kept and the box
// closed; any other window goes to the handler, outside the answerer's own timer so that what
// the handler opens is answered too. A window the handler leaves alone (false) is closed.
class ModalAnswerer {
public:
    using Handler = std::function<bool(QWidget*)>;
    explicit ModalAnswerer(Handler handler = {}) : m_handler(std::move(handler)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(20);
    }
    QStringList messages;  // texts of the message boxes answered

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_inHandler)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            box->done(QMessageBox::Ok);
            return;
        }
        m_inHandler = modal;
        // Dropped with the timer if the answerer ends first.
        QTimer::singleShot(0, &m_timer, [this, window = QPointer<QWidget>(modal)] {
            const bool handled = window && m_handler && m_handler(window);
            if (window && !handled) {
                if (auto* dialog = qobject_cast<QDialog*>(window.data()))
                    dialog->reject();
                else
                    window->close();
            }
            m_inHandler = nullptr;
        });
    }

    Handler m_handler;
    QPointer<QWidget> m_inHandler;
    QTimer m_timer;
};

// Types the path into a file dialog and presses its button.
inline void chooseInFileDialog(QFileDialog* dialog, const QString& path) {
    const QFileInfo file(path);
    dialog->setDirectory(file.absolutePath());
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
        name->setText(file.fileName());
    if (!QTest::qWaitFor([&] { return dialog->selectedFiles().value(0) == path; }, 5000))
        ADD_FAILURE() << "the dialog offers " << dialog->selectedFiles().join('|').toStdString();
    QMetaObject::invokeMethod(dialog, "accept");
}

// Records the addresses the desktop is asked to open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    explicit UrlSink(const QStringList& schemes = {"http"}) : m_schemes(schemes) {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlSink() override {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }

private:
    QStringList m_schemes;
};

// Adds an account; its server node, or null.
inline IFaxFolder* addAccount(const std::string& host, int port, const std::string& login) {
    IFaxConnectConfig::ACCOUNT_DATA data;
    data.host = host;
    data.port = port;
    data.login = login;
    data.password = "pw";
    data.remember = true;
    IFaxFolder* node = nullptr;
    return AddServerFolder(&data, &node) ? node : nullptr;
}

// Opens the node's session; the box about the appliance's version is answered at once.
inline bool openSession(IFaxFolder* server) {
    ModalAnswerer prompt;
    return ConnectServer(server, 0) != 0;
}

// Leaves the client with that account only (the tests of one process share a profile).
inline IFaxFolder* onlyAccount(const std::string& host, int port, const std::string& login) {
    IFaxFolder* servers = GetServerFactoryFolder();
    while (servers->getChildCount() > 0)
        if (!DeleteFolder(servers->getChild(0), 0))
            return nullptr;
    return addAccount(host, port, login);
}

// The first child of `folder` of that type, or null.
inline IFaxFolder* childOfType(IFaxFolder* folder, int type) {
    for (int i = 0; folder && i < folder->getChildCount(); ++i)
        if (IFaxFolder* child = folder->getChild(static_cast<unsigned>(i));
            child && child->getType() == type)
            return child;
    return nullptr;
}

// A scripted appliance and the client of this process.
struct ApplianceClient {
    faxtest::ScriptedAppliance appliance;
    Client client{std::vector<std::string>{}};
    bool started = false;
    IFaxFolder* server = nullptr;  // set by logOn

    // Starts the appliance with `config`, lets `prepare` fill its files, then starts the client.
    // Without a peer the test is skipped (fails on CI) and `started` stays false.
    void start(const char* config,
               const std::function<void(const std::filesystem::path&)>& prepare = {}) {
        SKIP_WITHOUT_PEER(faxtest::ScriptedAppliance::unavailableReason());
        SKIP_WITHOUT_PEER(appliance.start(config));
        if (prepare)
            prepare(appliance.root());
        ASSERT_TRUE(client.start());
        started = true;
    }
    // As start, then leaves the client with the login's account on the appliance and opens its
    // session; `server` stays null when any step failed.
    void logOn(const char* config, const std::string& login,
               const std::function<void(const std::filesystem::path&)>& prepare = {}) {
        start(config, prepare);
        if (!started)
            return;
        IFaxFolder* node = onlyAccount("127.0.0.1", appliance.port(), login);
        ASSERT_TRUE(openSession(node)) << FaxErrorHelper::getErrorMessage();
        server = node;
    }
};

}  // namespace fax::test
