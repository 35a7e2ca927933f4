// A server node that logs on in the background while the user goes on: commands that need the
// node's connection on the window's thread, and the selection once the log-on answers. Offscreen,
// against the scripted appliance; the first password is refused, so the log-on asks for one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/faxerrorhelper.h"
#include "desk/app/deskcommands.h"
#include "desk/app/orvexdeskdoc.h"
#include "desk/frame/faxlibui.h"
#include "desk/frame/mainframe.h"
#include "desk/libraries/faxfactories.h"
#include "desk/trees/foldertree.h"
#include "desk/trees/servertreeview.h"
#include "desk/trees/startpage.h"
#include "host/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "resources/commandids.h"
#include "tests/desk/deskclient.h"
#include "tests/peers/scriptedappliance.h"
#include "tests/support/skipwithout.h"

namespace {

using fax::test::Client;
using fax::test::UrlSink;

QTreeWidgetItem* itemOfFolder(QTreeWidget* tree, IFaxFolder* folder) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (CFaxTreeCtrl::folderOf(*it) == folder)
            return *it;
    return nullptr;
}

// Answers the modal windows as they come up: the password question with the stored password
// (after `beforeAnswer`), message boxes (the question about the server's version) with no.
class Answerer {
public:
    explicit Answerer(std::function<void()> beforeAnswer = {})
        : m_before(std::move(beforeAnswer)), m_watcher([this](QDialog* dialog) {
              if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                  messages << box->text();
                  box->reject();
                  return;
              }
              ++passwordQuestions;
              if (m_before)
                  m_before();
              dialog->accept();
          }) {}
    int passwordQuestions = 0;
    QStringList messages;

private:
    std::function<void()> m_before;
    fax::test::ModalWatcher m_watcher;
};

// Gives up the password question and records the message boxes.
class Refuser {
public:
    QStringList messages;
    int questions = 0;

private:
    fax::test::ModalWatcher m_watcher{[this](QDialog* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            messages << box->text();
        else
            ++questions;
        dialog->reject();
    }};
};

class NodeLogOn : public ::testing::Test {
protected:
    virtual const char* scenario() const {
        return R"({"srvver": "010402", "model": "0102010000",
                "accounts": {"demo": {"password": "demo", "rights": ",8-11,8-40,8-31,8-51,8-13,8-12,"}},
                "config": {"keys": {"g_HOSTNAME": "fax", "g_ETHIP": "10.9.8.7"}},
                "rules": [{"regex": "PASS .*", "times": 1, "reply": ["530 Login incorrect."]}]})";
    }
    void SetUp() override {
        SKIP_WITHOUT_PEER(faxtest::ScriptedAppliance::unavailableReason());
        SKIP_WITHOUT_PEER(appliance.start(scenario()));
        client = std::make_unique<Client>(
            std::vector<std::string>{"-username=demo;password=demo;host=127.0.0.1;port=" +
                                     std::to_string(appliance.port())});
        ASSERT_TRUE(client->start());
        frame = client->frame();
        doc = client->document();
        tree = frame->serverTree()->tree();
        frame->pane(fax::paneid::SERVERS)->show();
        frame->pane(fax::paneid::SERVERS)->raise();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->serverTree()->isActive(); }, 2000));
        IFaxFolder* root = GetServerFactoryFolder();
        ASSERT_TRUE(root && root->getChildCount() == 1);
        server = root->getChild(0);
    }
    void TearDown() override {
        // Accounts outlive the client in this process: the next test starts with its own.
        if (IFaxFolder* root = client ? GetServerFactoryFolder() : nullptr)
            while (root->getChildCount() > 0 && DeleteFolder(root->getChild(0), 0)) {
            }
        client.reset();
    }

    // Waits, without letting the window's loop run, until the log-on has sent its first password
    // (and so holds the connection) and its question to the window waits in the shell's gate.
    bool waitForFirstPassword() {
        auto asked = [this] {
            const std::vector<std::string> sent = appliance.commands();
            return std::any_of(sent.begin(), sent.end(),
                               [](const std::string& c) { return c.rfind("PASS", 0) == 0; }) &&
                   doc->shell()->gate().hasWaitingCall();
        };
        for (int i = 0; i < 2000 && !asked(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return asked();
    }

    faxtest::ScriptedAppliance appliance;
    std::unique_ptr<Client> client;
    CMainFrame* frame = nullptr;
    COrvexDeskDoc* doc = nullptr;
    QTreeWidget* tree = nullptr;
    IFaxFolder* server = nullptr;
};

TEST_F(NodeLogOn, ACommandNeedingTheNodesConnectionRunsOnceItsQuestionIsAnswered) {
    QTreeWidgetItem* item = itemOfFolder(tree, server);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    tree->expandItem(item);
    ASSERT_TRUE(doc->isExpanding(server));
    ASSERT_TRUE(waitForFirstPassword()) << appliance.log();

    // Should the window's thread and the log-on wait for each other, the shell's gate is closed
    // after a while: the log-on then gets its cancel answers and lets the connection go.
    std::promise<void> finished;
    std::atomic<bool> hung{false};
    CFaxLibUI* shell = doc->shell();
    std::thread watchdog([&hung, shell, done = finished.get_future()] {
        if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            hung = true;
            shell->close();
        }
    });
    UrlSink urls;
    Answerer answerer;
    frame->updateCommandUI();
    ASSERT_TRUE(frame->commandAction(fax::cmdid::WEB_ADMIN)->isEnabled());
    // The web administration reads the server's settings over the node's connection, here on the
    // window's thread, while the log-on holds it and waits for the password.
    frame->executeCommand(fax::cmdid::WEB_ADMIN);
    finished.set_value();
    watchdog.join();
    EXPECT_FALSE(hung) << "the command waited for the log-on, the log-on for the window";
    EXPECT_EQ(answerer.passwordQuestions, 1);
    EXPECT_EQ(urls.opened, QStringList{"http://127.0.0.1"})
        << answerer.messages.join('|').toStdString() << appliance.log();

    // The log-on finishes as well and the node opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->isExpanding(server); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->childCount() > 0; }, 5000));
    IFaxConnectConfig* account = FaxHostHelper::getConnectConifg(server);
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(account->isLoggedIn());
}

TEST_F(NodeLogOn, ItsLateAnswerLeavesTheFolderTheUserChoseMeanwhile) {
    IFaxFolder* other = fax::test::addUnreachableServer();
    ASSERT_NE(other, nullptr);
    QTreeWidgetItem* item = itemOfFolder(tree, server);
    QTreeWidgetItem* otherItem = itemOfFolder(tree, other);
    ASSERT_TRUE(item && otherItem);

    tree->setCurrentItem(item);
    ASSERT_EQ(dynamic_cast<CFormServerStatus*>(frame->folderView())->server(), server);
    // While the log-on asks for the password, the user picks the other server.
    Answerer answerer([&] { tree->setCurrentItem(otherItem); });
    tree->expandItem(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->isExpanding(server); }, 20000));
    // The node's folders arrive as posted events after the log-on.
    (void)QTest::qWaitFor([&] { return item->childCount() > 0; }, 5000);
    EXPECT_EQ(answerer.passwordQuestions, 1);
    EXPECT_GT(item->childCount(), 0);
    auto* page = dynamic_cast<CFormServerStatus*>(frame->folderView());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->server(), other);
    EXPECT_EQ(CFaxTreeCtrl::folderOf(tree->currentItem()), other);
}

// A refresh asked while the node logs on is that log-on: when the user gives up the password
// question, the failure is shown once the log-on ends.
TEST_F(NodeLogOn, ARefreshAskedWhileItLogsOnShowsItsFailure) {
    QTreeWidgetItem* item = itemOfFolder(tree, server);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    Refuser refuser;
    tree->expandItem(item);
    ASSERT_TRUE(doc->isExpanding(server));
    frame->executeCommand(fax::cmdid::REFRESH_SERVER);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->isExpanding(server); }, 20000));
    (void)QTest::qWaitFor([&] { return !refuser.messages.isEmpty(); }, 5000);
    EXPECT_EQ(refuser.questions, 1);
    ASSERT_EQ(refuser.messages.size(), 1) << refuser.messages.join('|').toStdString();
    EXPECT_FALSE(refuser.messages.front().isEmpty());
    EXPECT_EQ(item->childCount(), 0);
}

// The status page's refresh link, used while the node logs on, shows that log-on's failure under
// the unknown state, as a failed refresh of its own would.
TEST_F(NodeLogOn, TheStatusPagesRefreshWhileItLogsOnShowsTheFailureOnThePage) {
    QTreeWidgetItem* item = itemOfFolder(tree, server);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    auto* page = dynamic_cast<CFormServerStatus*>(frame->folderView());
    ASSERT_NE(page, nullptr);
    Refuser refuser;
    tree->expandItem(item);
    ASSERT_TRUE(doc->isExpanding(server));
    ASSERT_NE(page->link(fax::cmdid::REFRESH_SERVER), nullptr);
    page->link(fax::cmdid::REFRESH_SERVER)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->isExpanding(server); }, 20000));
    // The page shows the failure once the log-on's answer is handled.
    (void)QTest::qWaitFor(
        [&] {
            auto* shown = dynamic_cast<CFormServerStatus*>(frame->folderView());
            return shown && shown->statusText().split('\n').size() >= 2;
        },
        5000);
    EXPECT_EQ(refuser.questions, 1);
    EXPECT_TRUE(refuser.messages.isEmpty()) << refuser.messages.join('|').toStdString();
    page = dynamic_cast<CFormServerStatus*>(frame->folderView());
    ASSERT_NE(page, nullptr);
    const QStringList lines = page->statusText().split('\n');
    ASSERT_GE(lines.size(), 2) << page->statusText().toStdString();
    EXPECT_EQ(lines.front(), "服务器状态未知");
    EXPECT_FALSE(lines.at(1).isEmpty());
    // Shown once: the page's next refresh without a test has no reason under it.
    page->OnUpdate(nullptr, 1, server);
    EXPECT_EQ(page->statusText(), "服务器状态未知");
}

// Leaving the folder and coming back to it while the node logs on is a choice of the user's too:
// the late answer leaves it selected.
TEST_F(NodeLogOn, ItsLateAnswerLeavesAFolderTheUserLeftAndChoseAgain) {
    IFaxFolder* root = GetServerFactoryFolder();
    QTreeWidgetItem* rootItem = itemOfFolder(tree, root);
    QTreeWidgetItem* item = itemOfFolder(tree, server);
    ASSERT_TRUE(rootItem && item);
    tree->setCurrentItem(rootItem);
    ASSERT_EQ(doc->lastSelected(), root);
    std::vector<IFaxFolder*> seen;
    Answerer answerer([&] {
        tree->setCurrentItem(item);
        seen.push_back(doc->lastSelected());
        tree->setCurrentItem(rootItem);
        seen.push_back(doc->lastSelected());
    });
    tree->expandItem(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->isExpanding(server); }, 20000));
    (void)QTest::qWaitFor([&] { return item->childCount() > 0; }, 5000);
    EXPECT_EQ(answerer.passwordQuestions, 1);
    EXPECT_GT(item->childCount(), 0);
    EXPECT_EQ(seen, (std::vector<IFaxFolder*>{server, root}));
    EXPECT_EQ(doc->lastSelected(), root);
    EXPECT_EQ(CFaxTreeCtrl::folderOf(tree->currentItem()), root);
}

// A node whose server stopped answering during its log-on: the client closes without waiting for
// the server's time-out.
class NodeLogOnClosing : public NodeLogOn {
protected:
    const char* scenario() const override {
        return R"({"accounts": {"demo": {"password": "demo"}},
                   "rules": [{"regex": "USER .*", "action": "silent"}]})";
    }
};

TEST_F(NodeLogOnClosing, TheClientClosesWhileTheLogOnWaitsForTheServer) {
    QTreeWidgetItem* item = itemOfFolder(tree, server);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    tree->expandItem(item);
    ASSERT_TRUE(doc->isExpanding(server));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<std::string> sent = appliance.commands();
            return std::any_of(sent.begin(), sent.end(),
                               [](const std::string& c) { return c.rfind("USER", 0) == 0; });
        },
        10000))
        << appliance.log();
    QElapsedTimer closing;
    closing.start();
    client->quit();
    EXPECT_LT(closing.elapsed(), 3000) << "the shut-down waited for the server";
    EXPECT_TRUE(appliance.waitForEvent(2, "eof")) << appliance.log();
    // The account stays in the profile: a client on no server removes it for the next test.
    appliance.stop();
    client = std::make_unique<Client>(std::vector<std::string>{});
    ASSERT_TRUE(client->start());
}

}  // namespace
