#pragma once
// The client of a test process: Qt on the offscreen platform for the whole run, and a client
// started with a command line and ended as the user would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/faxerrorhelper.h"
#include "desk/app/orvexdeskapp.h"
#include "desk/frame/mainframe.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"

namespace fax::test {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Offscreen unless a display is asked for (to look at the windows under Xvfb).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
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
    }
    COrvexDeskApp& app() { return m_app; }
    CMainFrame* frame() { return m_app.mainFrame(); }
    COrvexDeskDoc* document() { return frame() ? frame()->document() : nullptr; }
    const std::vector<char*>& argv() const { return m_argv; }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
    Links m_links;
    COrvexDeskApp m_app;
    bool m_started = false;
    bool m_linked = false;
};

}  // namespace fax::test
