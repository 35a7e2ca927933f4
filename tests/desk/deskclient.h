#pragma once
// The client of a GUI test process: Qt on the offscreen platform for the whole program, and a
// client started with a command line and ended as the user would end it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desk/shell/mainframe.h"
#include "desk/shell/orvexdeskapp.h"

namespace fax::test {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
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

// Each test program registers it once: ::testing::AddGlobalTestEnvironment(new QtEnvironment).

// The client of this process: started with a command line, ended as the user would.
class Client {
public:
    explicit Client(std::vector<std::string> args) : m_args(std::move(args)) {
        m_args.insert(m_args.begin(), "FaxDesk");
        for (std::string& a : m_args)
            m_argv.push_back(a.data());
        m_argv.push_back(nullptr);
    }
    ~Client() { quit(); }

    bool start() {
        m_started = m_app.InitInstance(static_cast<int>(m_args.size()), m_argv.data(),
                                       QDir::currentPath().toStdString());
        return m_started;
    }
    // Closes the main window, lets the frames go and runs the application's shut-down.
    void quit() {
        if (!m_started)
            return;
        m_started = false;
        if (CMainFrame* frame = m_app.mainFrame())
            frame->close();
        m_app.ExitInstance(0);
    }
    COrvexDeskApp& app() { return m_app; }
    CMainFrame* frame() { return m_app.mainFrame(); }
    COrvexDeskDoc* document() { return frame() ? frame()->document() : nullptr; }
    const std::vector<char*>& argv() const { return m_argv; }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
    COrvexDeskApp m_app;
    bool m_started = false;
};

}  // namespace fax::test
