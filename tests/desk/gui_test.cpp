// The client on an offscreen display: start-up and shut-down in order, a second instance, the
// callback object from worker threads, the message box countdown, the modal frame runner, the
// login dialog, a whole session against the scripted appliance, the program itself, and the box
// that says why it cannot start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/app/orvexdeskapp.h"
#include "desk/app/orvexdeskdoc.h"
#include "desk/appliance/setup/localsetupdlg.h"
#include "desk/frame/faxlibui.h"
#include "desk/frame/mainframe.h"
#include "desk/frame/splashwnd.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/modalframe.h"
#include "desk/framework/shelldialogs.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "desk/trees/servertreeview.h"
#include "desk/trees/startpage.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "platform/paths.h"
#include "platform/printpipe/printpipe.h"
#include "platform/resourcechain.h"
#include "platform/runtimedir.h"
#include "platform/safefile.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "settings/configfactory.h"
#include "tests/common/pagetools.h"
#include "tests/common/recordfakes.h"
#include "tests/desk/deskclient.h"
#include "tests/peers/cupsserver.h"
#include "tests/peers/scriptedappliance.h"
#include "tests/support/fakestorageproperty.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using fax::test::Client;

int accountCount() {
    IConfigFactory* config = GetConfigFactory();
    return config && config->getConnectConfigs() ? config->getConnectConfigs()->count() : -1;
}

QStringList treeTexts(QTreeWidget* tree) {
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++depth;
        texts << QString(depth * 2, ' ') + (*it)->text(0);
    }
    return texts;
}

TEST(ClientStartUp, OpensInOrderAndAddsTheCommandLineAccountOnce) {
    const std::string form = "-username=alice;password=s3cret;host=127.0.0.1;port=4559";
    {
        Client client({form});
        ASSERT_TRUE(client.start());
        // The password is gone from the process's arguments, kept only in the app's copy.
        EXPECT_EQ(std::string(client.argv()[1]).find("s3cret"), std::string::npos);
        CMainFrame* frame = client.frame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(frame->sendReceiveTimerActive());  // "AutoCheckTime" 5 minutes
        EXPECT_TRUE(CSplashWnd::isSplashEnabled());
        EXPECT_EQ(accountCount(), 1);
        // The roots existed before the window: its server pane shows the new account's node.
        const QStringList tree = treeTexts(frame->serverTree()->tree());
        ASSERT_EQ(tree.size(), 2) << tree.join('|').toStdString();
        EXPECT_EQ(tree[0], "服务器列表");
        EXPECT_TRUE(tree[1].contains("127.0.0.1")) << tree[1].toStdString();
        for (CDocTemplate* t :
             {client.app().getPreviewTemplate(), client.app().getStampTemplate(),
              client.app().getFaxEditTemplate(), client.app().getFaxScanTemplate(),
              client.app().getDraftTemplate(), client.app().getArchiveBrowserTemplate(),
              client.app().getLocalAddressBookTemplate(),
              client.app().getServerAddressBookTemplate()})
            EXPECT_NE(t, nullptr);
        ASSERT_NE(client.app().getUserAdminTemplate(), nullptr);  // made on first use
        frame->updateCommandUI();
        EXPECT_EQ(frame->connectionText(), "联机工作");
    }
    {
        // Started again with the same line: the account is there once.
        Client client({form});
        ASSERT_TRUE(client.start());
        EXPECT_EQ(accountCount(), 1);
        IFaxConnectConfig* account = GetConfigFactory()->getConnectConfigs()->item(0);
        ASSERT_NE(account, nullptr);
        IFaxConnectConfig::ACCOUNT_DATA data;
        account->getAccountData(data);
        EXPECT_EQ(data.login, "alice");
        EXPECT_EQ(data.password, "s3cret");
        EXPECT_EQ(data.port, 4559);
        EXPECT_TRUE(data.remember);
    }
    {
        // Host and login are compared exactly: another case is another account.
        Client client({"-username=Alice;password=;host=127.0.0.1;port=4559"});
        ASSERT_TRUE(client.start());
        EXPECT_EQ(accountCount(), 2);
    }
}

TEST(ClientStartUp, StepsRunInTheirOrder) {
    struct Seen {
        std::string step;
        bool accountKnown;  // the command line's account is in the configuration
        int serverNodes;    // children of the server root
        bool frame, visible, timer;
    };
    std::vector<Seen> seen;
    Client client({"-username=carol;password=pw;host=127.0.0.2;port=4559"});
    faxLibraryLinks().startUpStep = [&](const char* name) {
        bool known = false;
        if (IConfigFactory* config = GetConfigFactory(); config && config->getConnectConfigs())
            for (int i = 0; i < config->getConnectConfigs()->count(); ++i)
                known = known || config->getConnectConfigs()->item(i)->getLogin() == "carol";
        IFaxFolder* servers = GetServerFactoryFolder();
        CMainFrame* frame = client.frame();
        seen.push_back({name, known, servers ? servers->getChildCount() : -1, frame != nullptr,
                        frame && frame->isVisible(), frame && frame->sendReceiveTimerActive()});
    };
    const bool started = client.start();
    faxLibraryLinks() = FaxLibraryLinks{};
    ASSERT_TRUE(started);

    std::vector<std::string> names;
    for (const Seen& s : seen)
        names.push_back(s.step);
    EXPECT_EQ(names, (std::vector<std::string>{"resources",     "arguments",
                                               "instance lock", "splash",
                                               "templates",     "shell",
                                               "account",       "settings",
                                               "host",          "ledger",
                                               "vault",         "wiring",
                                               "inbox",         "document and frame",
                                               "show",          "printer",
                                               "timer",         "mark",
                                               "command line",  "tray",
                                               "watch"}));
    auto at = [&](const std::string& name) {
        for (const Seen& s : seen)
            if (s.step == name)
                return s;
        ADD_FAILURE() << "no step " << name;
        return Seen{};
    };
    // The account is there before the server root, which makes its node at once.
    EXPECT_TRUE(at("settings").accountKnown);
    EXPECT_EQ(at("host").serverNodes, accountCount());
    // Every library root exists before the main window; the window is shown before the timer
    // is armed.
    EXPECT_FALSE(at("inbox").frame);
    EXPECT_TRUE(at("document and frame").frame);
    EXPECT_FALSE(at("document and frame").visible);
    EXPECT_TRUE(at("show").visible);
    EXPECT_FALSE(at("printer").timer);
    EXPECT_TRUE(at("timer").timer);
}

// Each safe save of the configuration file makes a temporary file of a new name beside it (events
// of one name may be merged, these never are).
int configSaves(int watch) {
    int saves = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 &&
                fax::platform::isPendingName(CConfigFactory::kDefaultFileName, event->name))
                ++saves;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    return saves;
}

TEST(ClientStartUp, FirstStartWritesTheSettingsOnceBeforeTheWindowShows) {
    // A fresh profile; only the person folder is made ahead, so that it can be watched.
    const std::string personDir = CFaxAppUtils::getLocalPersonDir(std::string());
    fs::create_directories(personDir);
    const std::string config = personDir + CConfigFactory::kDefaultFileName;
    ASSERT_FALSE(fs::exists(config));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, personDir.c_str(), IN_CREATE), 0);

    int saves = -1;
    std::string shown;  // the file as the window is shown: what a crash from then on keeps
    Client client({"-username=dora;password=pw;host=127.0.0.3;port=4559"}, Client::LocalStore);
    faxLibraryLinks().startUpStep = [&](const char* name) {
        if (std::string(name) == "show") {
            saves = configSaves(watch);
            shown = fax::test::readFile(config);
        }
    };
    const bool started = client.start();
    faxLibraryLinks().startUpStep = nullptr;  // the store's links stay until the client ends
    ::close(watch);
    ASSERT_TRUE(started);
    EXPECT_EQ(saves, 1);
    // The account and the first store are both in that one write.
    EXPECT_NE(shown.find("dora"), std::string::npos) << shown;
    EXPECT_NE(shown.find("127.0.0.3"), std::string::npos) << shown;
    EXPECT_NE(shown.find("personal.fsd"), std::string::npos) << shown;
    // Read back by the next start, the settings are the same.
    client.quit();
    Client again({}, Client::LocalStore);
    ASSERT_TRUE(again.start());
    ASSERT_EQ(accountCount(), 1);
    IFaxConnectConfig::ACCOUNT_DATA data;
    GetConfigFactory()->getConnectConfigs()->item(0)->getAccountData(data);
    EXPECT_EQ(data.login, "dora");
    EXPECT_EQ(data.host, "127.0.0.3");
    EXPECT_EQ(data.port, 4559);
    ASSERT_EQ(GetConfigFactory()->getVaultConfigs()->count(), 1);
    EXPECT_EQ(GetConfigFactory()->getVaultConfigs()->item(0)->getPath(),
              personDir + "personal.fsd");
}

TEST(ClientStartUp, LoadsNeitherDesignerPluginsNorTheHttpLibrary) {
    Client client({});
    ASSERT_TRUE(client.start());
    const std::string maps = fax::test::readFile("/proc/self/maps");
    // The dialog forms hold Qt's own widgets: a start that looked for custom ones loaded every
    // designer plugin installed, and Qt Quick's libraries with them.
    EXPECT_EQ(maps.find("/plugins/designer/"), std::string::npos);
    // The HTTP library and the libraries it needs serve the adverts only, later.
    EXPECT_EQ(maps.find("/libcurl.so"), std::string::npos);
}

// Whether the resource library is mapped into this process now.
bool resourceLibraryMapped() {
    return fax::test::readFile("/proc/self/maps").find("libOrvexRes.so") != std::string::npos;
}

TEST(ClientShutDown, FreesTheResourceLibraryAtTheEnd) {
    Client client({});
    ASSERT_TRUE(client.start());
    EXPECT_TRUE(resourceLibraryMapped());
    client.quit();
    EXPECT_FALSE(resourceLibraryMapped());
    // A later lookup (the next client of this process) loads it again.
    EXPECT_EQ(fax::platform::loadString(fax::strid::APP_TITLE), "OrvexDesk");
    EXPECT_TRUE(resourceLibraryMapped());
}

TEST(ClientStartUp, ShowsTheLocalStoreAndItsNewStoreFiles) {
    LinkLocalStore();
    {
        Client client({});
        ASSERT_TRUE(client.start());
        QTreeWidget* tree = client.frame()->localTree()->tree();
        const QStringList shown = treeTexts(tree);
        EXPECT_EQ(shown,
                  (QStringList{"本地传真", "  个人传真", "    收件箱", "    发件箱", "    草稿箱",
                               "    已发送传真", "    未发送传真", "    收到的内部转发传真",
                               "    已发送的内部传真", "    已删除传真"}))
            << shown.join('|').toStdString();
        // Picking the inbox in the tree makes it the document's folder.
        QTreeWidgetItem* inboxItem = tree->topLevelItem(0)->child(0)->child(0);
        tree->setCurrentItem(inboxItem);
        EXPECT_EQ(client.frame()->captionText(), "收件箱");

        // Opening a local folder shows its subfolders; a new one appears at once.
        IFaxFolder* inbox = CFaxSFTreeView::folderOf(inboxItem);
        tree->expandItem(inboxItem);
        EXPECT_EQ(inbox->getState(), IFaxFolder::STATE_EMPTY);
        ASSERT_NE(CreateFolder(inbox, "客户"), nullptr);
        EXPECT_TRUE(treeTexts(tree).contains("      客户"))
            << treeTexts(tree).join('|').toStdString();

        // A store file added to the root appears at once.
        const std::string more = QDir::currentPath().toStdString() + "/gui-more.fsd";
        std::filesystem::remove(more);
        IFaxFolder* added = CreateFolder(GetLocalFactoryFolder(), more);
        ASSERT_NE(added, nullptr);
        EXPECT_NE(client.frame()->localTree()->findItem(added), nullptr);
        EXPECT_TRUE(treeTexts(tree).contains("  传真档案"));
        ASSERT_TRUE(DeleteFolder(added, 0));
        EXPECT_FALSE(treeTexts(tree).contains("  传真档案"));
    }
    faxLibraryLinks() = FaxLibraryLinks{};
}

TEST(ClientStartUp, SecondInstanceHandsItsCommandLineOver) {
    Client first({});
    ASSERT_TRUE(first.start());
    QSignalSpy handed(first.frame(), &CMainFrame::copyDataReceived);
    const fs::path dir = fs::current_path() / "second";
    fs::create_directories(dir);

    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(dir.string()));
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(FAX_DESK_PROGRAM, {"-M", "1", "-A", "report 1.pdf"});
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(handed.wait(20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(handed.count(), 1);
    EXPECT_EQ(handed[0][0].toInt(), 0);
    EXPECT_EQ(handed[0][1].toString().toStdString(), (dir / "report 1.pdf").string());
    EXPECT_TRUE(first.frame()->isHidden());  // "-M 1"
}

TEST(ClientStartUp, OfTwoClientsStartedTogetherOneRuns) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess clients[2];
    for (QProcess& p : clients) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    // With an account: a client without one starts in the account wizard and waits for the user.
    for (QProcess& p : clients)
        p.start(FAX_DESK_PROGRAM, {"-username=alice;password=pw;host=127.0.0.1;port=1"});
    for (QProcess& p : clients)
        ASSERT_TRUE(p.waitForStarted(10000));
    // The one that did not get the instance hands over to the other and ends.
    auto running = [&] {
        int n = 0;
        for (QProcess& p : clients)
            n += p.state() != QProcess::NotRunning ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return running() == 1; }, 40000));
    QProcess* survivor = nullptr;
    for (QProcess& p : clients)
        if (p.state() != QProcess::NotRunning)
            survivor = &p;
        else
            EXPECT_EQ(p.exitCode(), 0);
    ASSERT_NE(survivor, nullptr);
    // Its socket answers: a later client reaches it. Its answer comes after it has handled what
    // came before (the hand-over), and it still runs then.
    QLocalSocket socket;
    socket.connectToServer(COrvexDeskApp::instanceSocketPath());
    EXPECT_TRUE(socket.waitForConnected(5000));
    socket.write("END\n");
    socket.flush();
    EXPECT_TRUE(socket.waitForReadyRead(10000));
    EXPECT_EQ(socket.readLine().trimmed(), "OK");
    socket.abort();
    EXPECT_EQ(running(), 1);
    ::kill(static_cast<pid_t>(survivor->processId()), SIGTERM);
    EXPECT_TRUE(survivor->waitForFinished(20000));
}

TEST(ClientStartUp, RefusesAnInstanceDirectoryOthersCanReach) {
    if (fax::platform::isPrivateDir(fax::platform::runtimePlaces().system))
        GTEST_SKIP() << "the system's runtime folder of this user comes first";
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray home = qgetenv("HOME");
    const fs::path shared = fs::current_path() / "sharedhome";
    const fs::path dir = shared / fax::platform::kRuntimeInHome;
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("HOME", QByteArray::fromStdString(shared.string()));
    QString shown;
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                shown = label->text();
            box->close();
        }
    });
    Client client({});
    const bool started = client.start();
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("HOME", home);
    EXPECT_FALSE(started);
    EXPECT_TRUE(shown.contains(QString::fromStdString(dir.string()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("其他用户不能访问")) << shown.toStdString();
    EXPECT_EQ(client.frame(), nullptr);
}

TEST(ClientStartUp, ALockFileThatCannotBeOpenedIsAStartError) {
    // A directory where the lock file belongs: no instance can ever hold it, so this is not
    // "another client runs" (which would wait for that client and end quietly).
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const fs::path dir = fs::current_path() / "lockruntime";
    fs::create_directories(dir / "OrvexDeskApp.lock");
    fs::permissions(dir, fs::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.string()));
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    Client client({});
    const bool started = client.start();
    qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_FALSE(started);
    EXPECT_TRUE(client.app().startFailed());  // exit code 1
    EXPECT_TRUE(shown.contains("无法打开客户端的单实例锁文件")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString((dir / "OrvexDeskApp.lock").string())))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromLocal8Bit(std::strerror(EISDIR))))
        << shown.toStdString();
    EXPECT_EQ(client.frame(), nullptr);
}

TEST(ClientAutoFolder, WatchedFromTheStartAndItsFilesGoToTheSpoolDirectory) {
    const fs::path folder = fs::current_path() / "autosend";
    fs::create_directories(folder);
    {
        Client client({});
        ASSERT_TRUE(client.start());
        EXPECT_TRUE(client.frame()->watchedAutoFolder().isEmpty());  // option empty
        IFaxOptionConfig* opts = GetConfigFactory()->getOptionConfig();
        opts->setAutoFolder(folder.string());
        opts->setAutoFolderSend(true);
    }
    Client client({});
    ASSERT_TRUE(client.start());
    EXPECT_EQ(client.frame()->watchedAutoFolder().toStdString(), folder.string());

    // Without a server the send road answers with a message box; it is closed.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    closer.start(50);
    QSignalSpy handled(client.frame(), &CMainFrame::autoFolderFileHandled);
    fax::test::writeFile(folder / "scan 1.tif", "II*");
    ASSERT_TRUE(handled.wait(10000));
    closer.stop();
    EXPECT_EQ(handled[0][0].toString().toStdString(), (folder / "scan 1.tif").string());
    EXPECT_FALSE(fs::exists(folder / "scan 1.tif"));
    EXPECT_EQ(fax::test::readFile(fs::path(CFaxAppUtils::getLocalSpoolDir()) / "scan 1.tif"),
              "II*");

    // A folder that cannot be watched is reported.
    GetConfigFactory()->getOptionConfig()->setAutoFolder((folder / "none").string());
    QString shown, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            box->close();
        }
    });
    client.frame()->startAutoFolderWatch();
    EXPECT_EQ(shown, "Failed to start watch:\n");
    EXPECT_EQ(caption, "OrvexDesk");
    EXPECT_EQ(icon, QMessageBox::Warning);
    GetConfigFactory()->getOptionConfig()->setAutoFolder("");  // later clients watch nothing
}

TEST(ClientCommands, PrintSetupShowsThePrinterDialog) {
    Client client({});
    ASSERT_TRUE(client.start());
    QString dialogName;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                dialogName = dialog->objectName();
                dialog->reject();
            }
    });
    closer.start(50);
    EXPECT_TRUE(client.app().OnCmdMsg(fax::cmdid::FILE_PRINT_SETUP, nullptr));
    closer.stop();
    EXPECT_EQ(dialogName, "printSetup");
    EXPECT_NE(client.app().printer(), nullptr);  // kept for the session
}

TEST(StartPage, LinksRunTheirCommandsAndTheCheckBoxSetsTheOption) {
    int inboxAsked = 0;
    faxLibraryLinks().vaultGetDefaultInboxFolder = [&inboxAsked]() -> IFaxFolder* {
        ++inboxAsked;
        return nullptr;
    };
    {
        Client client({});
        ASSERT_TRUE(client.start());
        GetConfigFactory()->getOptionConfig()->setGotoInbox(true);
    }
    LinkAccountSetup();
    Client client({});
    {
        fax::test::ModalAnswerer answerer;  // the wizard of a start without servers
        ASSERT_TRUE(client.start());
    }
    CMainFrame* frame = client.frame();
    auto* page = frame->findChild<CLocalStartPage*>();
    ASSERT_NE(page, nullptr);
    frame->updateCommandUI();
    auto link = [&](unsigned id) { return page->findChild<QPushButton*>(QString("c%1").arg(id)); };
    struct Row {
        unsigned id;
        const char* text;
        bool enabled;  // handled by a part of the client that is there
    };
    const Row rows[] = {
        {fax::cmdid::SHOW_INBOX, "打开收件箱", true},
        {fax::cmdid::OPTIONS, "设置惯用选项", true},
        {fax::cmdid::ACCOUNT_SETUP, "设置传真帐户", true},
        {fax::cmdid::LOCAL_ADDRESS_BOOK, "打开通讯薄", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        QPushButton* button = link(row.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString(row.text));
        EXPECT_EQ(button->isEnabled(), row.enabled);
    }
    // A click runs the command through the document: it asks the local store for its inbox.
    const int before = inboxAsked;
    QTest::mouseClick(link(fax::cmdid::SHOW_INBOX), Qt::LeftButton);
    EXPECT_EQ(inboxAsked, before + 1);
    // The address book's link opens one window over the personal book, however often.
    auto bookFrames = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<CFaxDialFrame*>(w) && w->isVisible() ? 1 : 0;
        return n;
    };
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(link(fax::cmdid::LOCAL_ADDRESS_BOOK), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bookFrames() == 1; }, 5000));
    EXPECT_EQ(getLocalAddressBook()->getBookKind(), CFaxDialDoc::KIND_PERSONAL);

    // The check box shows the option and changes it at once.
    auto* check = page->findChild<QCheckBox*>("c5129");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), "启动时直接转到收件箱");
    EXPECT_TRUE(check->isChecked());
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(GetConfigFactory()->getOptionConfig()->getGotoInbox());
    faxLibraryLinks() = FaxLibraryLinks{};

    // The banner: picture 2017 at the right, the two bands of strings 2443 and 2442 under
    // picture 2016, white below.
    page->resize(800, 500);
    QImage image(page->size(), QImage::Format_RGB32);
    page->render(&image);
    EXPECT_EQ(image.pixelColor(790, 20), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(790, 45), QColor(117, 117, 115));
    EXPECT_EQ(image.pixelColor(790, 8), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(700, 120), QColor(Qt::white));  // the right picture
    EXPECT_EQ(image.pixelColor(400, 480), QColor(Qt::white));
}

TEST(ClientStartUp, RefusalShowsItsReasonInAPlainMessageBox) {
    // Offscreen nobody could close the box: the refusing client shows none there.
    EXPECT_FALSE(COrvexDeskApp::hasScreen());

    // The box as the user meets it: the reason as it stands (no markup read), one OK button.
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        text = box->text();
        format = box->textFormat();
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        EXPECT_NE(ok, nullptr);
        if (ok)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->reject();
    });
    poll.start(10);
    COrvexDeskApp::showStartFailure("<b>libOrvexRes.so</b>: cannot open shared object file");
    EXPECT_FALSE(poll.isActive()) << "returned before the box was closed";
    EXPECT_EQ(text.toStdString(),
              "FaxDesk cannot start: <b>libOrvexRes.so</b>: cannot open shared object file");
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(ClientCallbacks, WorkerTextsReachTheStatusBar) {
    Client client({});
    ASSERT_TRUE(client.start());
    CFaxLibUI* shell = client.document()->shell();
    std::thread worker([shell] {
        shell->showProgressText(1, 2, "收到新传真(alert)请查看");
        EXPECT_EQ(shell->showStatusText(IFaxShell::STATUS_BAR, "ignored later"), 1);
    });
    worker.join();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client.frame()->statusText() == "ignored later"; }, 5000));
    // From the UI thread too the text is posted: it shows once the caller's own work is done.
    shell->showProgressText(0, 0, "连接(alert)");
    EXPECT_EQ(client.frame()->statusText(), "ignored later");
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.frame()->statusText() == "连接"; }, 5000));
}

TEST(MessageBoxCountdown, PressesNoAndCountsInTheCaption) {
    QString seen;
    QTimer::singleShot(1500, [&] {
        if (QWidget* box = QApplication::activeModalWidget())
            seen = box->windowTitle();
    });
    CMessageBoxX box("继续吗?", nullptr, MB_YESNO, nullptr, -1);
    box.setAutoClose(3, IDNO, true, false);
    EXPECT_EQ(box.DoModal(), IDNO);
    EXPECT_EQ(seen, "OrvexDesk(2秒后关闭窗口)");

    // Through the callback object from a worker: an OK/Cancel box ends with Cancel.
    Client client({});
    ASSERT_TRUE(client.start());
    CFaxLibUI* shell = client.document()->shell();
    int answer = 0;
    std::thread worker([&] { answer = shell->showMessage("服务器未响应", 1, MB_OKCANCEL, -1); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer != 0; }, 10000));
    worker.join();
    EXPECT_EQ(answer, IDCANCEL);
    // A Yes/No box ends with No.
    EXPECT_EQ(shell->showMessage("要保存吗?", 1, MB_YESNO, -1), IDNO);
}

TEST(ClientLanguage, QtStandardButtonsSpeakTheClientsLanguage) {
    SKIP_WITHOUT_PEER(
        QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm")
            ? ""
            : "Qt's translations are not installed (qt6-translations-l10n)");
    Client client({});
    ASSERT_TRUE(client.start());
    const struct {
        unsigned style;
        QStringList texts;
    } rows[] = {
        {MB_OK, {"确定"}},
        {MB_OKCANCEL, {"确定", "取消"}},
        {MB_YESNO, {"是", "否"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.style);
        QStringList shown;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                for (QAbstractButton* button : box->buttons())
                    shown << button->text();
                box->buttons().front()->click();
            }
        });
        CMessageBoxX("继续吗?", nullptr, row.style, nullptr, -1).DoModal();
        ASSERT_EQ(shown.size(), row.texts.size()) << shown.join('|').toStdString();
        for (const QString& text : row.texts)
            EXPECT_EQ(shown.filter(text).size(), 1) << shown.join('|').toStdString();
    }
    // The dialogs of the resource library too.
    QString ok, cancel;
    QTimer::singleShot(0, [&] {
        QDialog* dialog = CPasswd::activeDialog();
        ASSERT_NE(dialog, nullptr);
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttons");
        ASSERT_NE(buttons, nullptr);
        ok = buttons->button(QDialogButtonBox::Ok)->text();
        cancel = buttons->button(QDialogButtonBox::Cancel)->text();
        dialog->reject();
    });
    CPasswd(nullptr, "", "", 0, "").DoModal();
    EXPECT_TRUE(ok.contains("确定")) << ok.toStdString();
    EXPECT_TRUE(cancel.contains("取消")) << cancel.toStdString();
}

TEST(ModalFrameRunner, RunsUntilClosedOrEnded) {
    CFrameWnd owner(fax::menuid::MAIN_FRAME);
    owner.setAttribute(Qt::WA_DeleteOnClose, false);
    owner.show();
    bool ownerDisabled = false;
    CFrameWnd* running = nullptr;
    auto makeFrame = [&](unsigned id) {
        running = new CFrameWnd(id);
        return running;
    };
    // Closed with its close box: the run ends with -1, which counts as TRUE.
    QTimer::singleShot(0, [&] {
        ownerDisabled = !owner.isEnabled();
        running->close();
    });
    EXPECT_EQ(RunModalFrame(makeFrame, 1, fax::menuid::PAGE_FRAME, 0xCF8000, &owner, nullptr), 1);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(owner.isEnabled());
    // Ended with 2 from inside: FALSE.
    QTimer::singleShot(0, [&] { EndModalFrame(running, 2); });
    EXPECT_EQ(RunModalFrame(makeFrame, 0, fax::menuid::PAGE_FRAME, 0xCF8000, nullptr, nullptr), 0);
    // A child style makes nothing; a frame that cannot be made ends at once.
    int made = 0;
    EXPECT_EQ(RunModalFrame(
                  [&](unsigned) {
                      ++made;
                      return nullptr;
                  },
                  0, fax::menuid::PAGE_FRAME, WS_CHILD, nullptr, nullptr),
              0);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(RunModalFrame([](unsigned) { return nullptr; }, 0, fax::menuid::PAGE_FRAME, 0,
                            nullptr, nullptr),
              1);
    // Nested runs each find their own frame.
    QTimer::singleShot(0, [&] {
        CFrameWnd* outer = running;
        QTimer::singleShot(0, [&, outer] {
            EndModalFrame(outer, 2);  // not the innermost: ends only when control returns
            EndModalFrame(running, -1);
        });
        EXPECT_EQ(RunModalFrame(makeFrame, 0, fax::menuid::PAGE_FRAME, 0, nullptr, nullptr), 1);
    });
    EXPECT_EQ(RunModalFrame(makeFrame, 0, fax::menuid::PAGE_FRAME, 0, nullptr, nullptr), 0);
}

// A frame with one toolbar button, enabled while its flag is set.
class ToolbarFrame : public CFrameWnd {
public:
    explicit ToolbarFrame(bool* enabled) : CFrameWnd(fax::menuid::PAGE_FRAME), m_enabled(enabled) {
        onCommand(fax::cmdid::SEND_RECEIVE_ALL, [] {});
        onUpdate(fax::cmdid::SEND_RECEIVE_ALL, [this](CCmdUI& ui) { ui.Enable(*m_enabled); });
        addToolBar("tools")->addAction(commandAction(fax::cmdid::SEND_RECEIVE_ALL, "发送和接收"));
    }
    QAction* button() { return commandAction(fax::cmdid::SEND_RECEIVE_ALL); }

private:
    bool* m_enabled;
};

TEST(ModalFrameRunner, OwnerStaysDisabledWhileTheFrameToolbarFollowsItsState) {
    CFrameWnd owner(fax::menuid::MAIN_FRAME);
    owner.setAttribute(Qt::WA_DeleteOnClose, false);
    owner.show();
    bool enabled = true;
    ToolbarFrame* frame = nullptr;
    std::vector<std::pair<bool, bool>> seen;  // {owner enabled, button enabled} after each change
    QTimer::singleShot(0, [&] {
        for (bool state : {false, true}) {
            enabled = state;
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return frame->button()->isEnabled() == state; }, 5000))
                << "button should follow " << state;
            seen.emplace_back(owner.isEnabled(), frame->button()->isEnabled());
        }
        frame->close();
    });
    EXPECT_EQ(RunModalFrame(
                  [&](unsigned) {
                      frame = new ToolbarFrame(&enabled);
                      return frame;
                  },
                  0, fax::menuid::PAGE_FRAME, 0xCF8000, &owner, nullptr),
              1);
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, false}, {false, true}}));
    EXPECT_TRUE(owner.isEnabled());
}

// Throws while it is being made.
class ThrowingFrame : public CFrameWnd {
public:
    explicit ThrowingFrame(QPointer<CFrameWnd>* self) : CFrameWnd(fax::menuid::PAGE_FRAME) {
        *self = this;
    }

protected:
    bool OnCreate() override { throw std::runtime_error("no pages"); }
};

TEST(ModalFrameRunner, AnExceptionEndsTheRunAndEnablesTheOwnerAgain) {
    CFrameWnd owner(fax::menuid::MAIN_FRAME);
    owner.setAttribute(Qt::WA_DeleteOnClose, false);
    owner.show();
    QPointer<CFrameWnd> loaded;
    const struct {
        const char* name;
        FrameClass frameClass;
    } rows[] = {
        {"making the frame", [](unsigned) -> CFrameWnd* { throw std::bad_alloc(); }},
        {"loading the frame", [&](unsigned) { return new ThrowingFrame(&loaded); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int result = 0;
        EXPECT_NO_THROW(result = RunModalFrame(row.frameClass, 1, fax::menuid::PAGE_FRAME, 0xCF8000,
                                               &owner, nullptr));
        EXPECT_EQ(result, 1);  // ended with -2
        EXPECT_TRUE(owner.isEnabled());
        EXPECT_TRUE(loaded.isNull());  // a half-made frame is not left behind
    }
    // The runner is usable afterwards: a later frame runs and is ended from inside.
    CFrameWnd* running = nullptr;
    QTimer::singleShot(0, [&] { EndModalFrame(running, 2); });
    EXPECT_EQ(RunModalFrame(
                  [&](unsigned id) {
                      running = new CFrameWnd(id);
                      return running;
                  },
                  0, fax::menuid::PAGE_FRAME, 0, &owner, nullptr),
              0);
}

TEST(LoginDialog, KeepsAskingUntilBothFieldsAreFilled) {
    QString firstMessage;
    int passwordLength = -1;
    QTimer::singleShot(0, [&] {
        QDialog* dialog = CPasswd::activeDialog();
        ASSERT_NE(dialog, nullptr);
        auto* user = dialog->findChild<QLineEdit*>("c5345");
        auto* password = dialog->findChild<QLineEdit*>("c5294");
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttons");
        ASSERT_TRUE(user && password && buttons);
        user->clear();
        QTest::keyClicks(user, "   ");
        buttons->button(QDialogButtonBox::Ok)->click();
        firstMessage = dialog->findChild<QLabel*>("c5512")->text();
        EXPECT_TRUE(dialog->isVisible());
        password->clear();
        QTest::keyClicks(password, QString(17, 'p'));
        passwordLength = password->text().size();
        user->clear();
        user->setText(" 文员 ");
        dialog->findChild<QCheckBox*>("c5157")->setChecked(true);
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    CPasswd dialog(nullptr, "old", "", 0, "请登录");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(firstMessage, "用户名不能为空");
    EXPECT_EQ(passwordLength, 16);
    EXPECT_EQ(dialog.m_user, " 文员 ");  // returned as typed
    EXPECT_EQ(dialog.m_password, std::string(16, 'p'));
    EXPECT_EQ(dialog.m_remember, 1);
}

TEST(ClientErrors, ALibraryFailureShowsItsReasonOrTheSystemError) {
    Client client({});
    ASSERT_TRUE(client.start());
    const struct {
        const char* reason;
        const char* shown;
    } rows[] = {{"无法连接服务器", "无法连接服务器"}, {"", "系统出错"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, std::string(row.reason), "");
        QString text, caption;
        qsizetype buttons = 0;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                caption = box->windowTitle();
                buttons = box->buttons().size();
                box->buttons().front()->click();
            }
        });
        ShowLastFaxError();
        EXPECT_EQ(text, QString(row.shown));
        EXPECT_EQ(caption, "OrvexDesk");
        EXPECT_EQ(buttons, 1);  // OK only
    }
}

TEST(ClientErrors, ARecordOfNoConfiguredServerHasNoAccount) {
    Client client({"-username=erin;password=pw;host=127.0.0.3;port=4559"});
    ASSERT_TRUE(client.start());
    FakeFolder inbox(IFaxFolder::TYPE_LOCAL_INBOX, "收件箱");
    const struct {
        const char* name;
        const char* identity;  // the server a stored record came from: mac, host, login
        const char* login;     // of the account found; null for none
    } rows[] = {
        {"its own server", "0\n \n127.0.0.3\nerin\n", "erin"},
        {"another host", "0\n \n127.0.0.4\nerin\n", nullptr},
        {"another login", "0\n \n127.0.0.3\nfrank\n", nullptr},
        {"no server at all", "", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeStorageProperty stored;
        stored.recordText = "fax1.tif";
        stored.identityText = row.identity;
        std::unique_ptr<IFaxFile> record(
            FaxFileHelper::parseLocalJobLine(&inbox, nullptr, &stored));
        ASSERT_NE(record, nullptr);
        IFaxConnectConfig* found = FindFileConnectConfig(record.get());
        if (row.login) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->getLogin(), row.login);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
}

TEST(ClientDocument, SelectingTheOwnOutboxSendsOnlyWhenOnline) {
    Client client({});
    ASSERT_TRUE(client.start());
    COrvexDeskDoc* document = client.document();
    IFaxOptionConfig* opts = GetConfigFactory()->getOptionConfig();
    // The person's own store file and another one holding folders of the same types.
    FakeFolder ownStore(IFaxFolder::TYPE_PERSONAL_STORE, "我的传真");
    FakeFolder otherStore(IFaxFolder::TYPE_ARCHIVE_STORE, "旧传真");
    FakeFolder ownOutbox(IFaxFolder::TYPE_LOCAL_OUTBOX, "发件箱", &ownStore);
    FakeFolder otherOutbox(IFaxFolder::TYPE_LOCAL_OUTBOX, "发件箱", &otherStore);
    FakeFolder ownInbox(IFaxFolder::TYPE_LOCAL_INBOX, "收件箱", &ownStore);
    const struct {
        const char* name;
        IFaxFolder* folder;
        bool offline;
        bool sends;
    } rows[] = {
        // The ones that must not send come first: the send/receive pool is made by the first run.
        {"own outbox, working offline", &ownOutbox, true, false},
        {"outbox of another store file", &otherOutbox, false, false},
        {"own inbox", &ownInbox, false, false},
        {"own outbox, online", &ownOutbox, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        opts->setIsOffline(row.offline);
        document->onSelectionChanged(nullptr, row.folder, true);
        EXPECT_EQ(FaxHostHelper::getSendRecvThreadSize() > 0, row.sends);
        EXPECT_EQ(document->lastSelected(), row.folder);
    }
    opts->setIsOffline(false);
}

// Server items of the tree that show folders below them.
int openServers(QTreeWidget* tree) {
    int open = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (IFaxFolder* f = CFaxSFTreeView::folderOf(*it);
            f && f->getType() == IFaxFolder::TYPE_SERVER && (*it)->childCount() > 0)
            ++open;
    return open;
}

TEST(ClientSession, TwoAccountsAgainstTheApplianceStartAndEndInOrder) {
    faxtest::ScriptedAppliance appliance;
    SKIP_WITHOUT_PEER(faxtest::ScriptedAppliance::unavailableReason());
    const std::string rights = ",8-40,8-31,8-51,8-13,8-12,";
    const std::string started =
        appliance.start(R"({"accounts": {"alice": {"password": "pw", "rights": ")" + rights +
                        R"("}, "bob": {"password": "pw", "rights": ")" + rights +
                        R"("}}, "listings": {"/recvq/": "", "recvq": ""}})");
    SKIP_WITHOUT_PEER(started);
    const std::string port = std::to_string(appliance.port());
    {
        // The two accounts, each added by a command line.
        for (const char* user : {"alice", "bob"}) {
            Client client(
                {std::string("-username=") + user + ";password=pw;host=127.0.0.1;port=" + port});
            ASSERT_TRUE(client.start());
        }
    }

    // A library that calls the client from its own thread while the client is still starting:
    // the calls wait for the user-interface thread and are answered once it runs.
    std::thread early;
    int earlyEvent = -1;
    faxLibraryLinks().ledgerGetFactoryFolder = [&](IFaxShell* shell, IConfigFactory*) {
        IFaxFolder* servers = GetServerFactoryFolder();
        early = std::thread([shell, servers, &earlyEvent] {
            shell->showProgressText(0, 0, "正在启动(alert)");
            earlyEvent = shell->getStatusListener()->onFolderEvent(1, servers);
        });
        return static_cast<IFaxFolder*>(nullptr);
    };
    {
        Client client({});
        ASSERT_TRUE(client.start());
        EXPECT_EQ(accountCount(), 2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return earlyEvent != -1; }, 10000));
        early.join();
        EXPECT_EQ(earlyEvent, 1);
        faxLibraryLinks() = FaxLibraryLinks{};

        // Opening the server nodes logs on through the link's workers; their folders arrive as
        // folder events from those threads.
        QTreeWidget* tree = client.frame()->serverTree()->tree();
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (IFaxFolder* f = CFaxSFTreeView::folderOf(*it);
                f && f->getType() == IFaxFolder::TYPE_SERVER)
                (*it)->setExpanded(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return openServers(tree) == 2; }, 20000))
            << treeTexts(tree).join('|').toStdString() << "\n"
            << appliance.log();
        const QStringList texts = treeTexts(tree);
        EXPECT_EQ(texts.filter("    收件箱").size(), 2) << texts.join('|').toStdString();
    }
    // Shut-down waited for the workers and closed every session.
    for (int c = 1; c <= appliance.connectionCount(); ++c) {
        const auto events = appliance.transcript();
        bool closed = false;
        for (const auto& line : events)
            if (line.connection == c && line.isEvent && (line.text == "quit" || line.text == "eof"))
                closed = true;
        EXPECT_TRUE(closed || appliance.waitForEvent(c, "eof", 5000)) << "connection " << c;
    }
    EXPECT_GE(appliance.connectionCount(), 2);
}

TEST(ClientSession, ShutDownWhileAWorkerWaitsForTheUser) {
    faxtest::ScriptedAppliance appliance;
    SKIP_WITHOUT_PEER(faxtest::ScriptedAppliance::unavailableReason());
    SKIP_WITHOUT_PEER(
        appliance.start(R"({"accounts": {"alice": {"password": "right", "rights": ",8-40,"}}})"));
    Client client(
        {"-username=alice;password=wrong;host=127.0.0.1;port=" + std::to_string(appliance.port())});
    ASSERT_TRUE(client.start());
    QTreeWidget* tree = client.frame()->serverTree()->tree();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (IFaxFolder* f = CFaxSFTreeView::folderOf(*it);
            f && f->getType() == IFaxFolder::TYPE_SERVER)
            (*it)->setExpanded(true);
    // The refused login makes the worker ask for credentials and wait on the dialog; the client
    // is closed while the dialog is open.
    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* dialog = CPasswd::activeDialog();
        if (!dialog || asked)
            return;
        asked = true;
        client.quit();  // waits for the worker, which now gets a cancelled answer
        dialog->reject();
    });
    poll.start(50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked; }, 20000))
        << appliance.log() << testing::PrintToString(appliance.commands());
    poll.stop();
}

TEST(ClientSession, ShutDownEndsARunningJobBeforeTheLibrariesGoInOrder) {
    faxtest::ScriptedAppliance appliance;
    SKIP_WITHOUT_PEER(faxtest::ScriptedAppliance::unavailableReason());
    // The password's answer comes late: the send/receive job is still logging on when the
    // client is closed.
    SKIP_WITHOUT_PEER(appliance.start(
        R"({"accounts": {"dora": {"password": "pw", "rights": ",8-40,8-31,"}},
            "rules": [{"regex": "PASS .*", "delay": 1.5}]})"));
    Client client(
        {"-username=dora;password=pw;host=127.0.0.1;port=" + std::to_string(appliance.port())});
    ASSERT_TRUE(client.start());

    struct Step {
        std::string name;
        int workers;      // threads of the send/receive pool at that moment
        bool serverRoot;  // the server root still there
    };
    std::vector<Step> steps;
    faxLibraryLinks().rootsClearedStep = [&](const char* name) {
        steps.push_back({name, FaxHostHelper::getSendRecvThreadSize(),
                         FaxHostHelper::getServerAccess() != nullptr});
    };
    ASSERT_EQ(client.document()->sendAndReceive(0, SENDRECV_ALL), 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& line : appliance.transcript())
                if (!line.isEvent && line.text.starts_with("PASS"))
                    return true;
            return false;
        },
        10000))
        << appliance.log();
    client.quit();
    faxLibraryLinks() = FaxLibraryLinks{};

    std::vector<std::string> names;
    for (const Step& s : steps)
        names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"workers", "settings", "host", "vault", "ledger"}));
    ASSERT_EQ(steps.size(), 5u);
    // The job had ended before the configuration went; the nodes went after it.
    EXPECT_EQ(steps[0].workers, 0);
    EXPECT_TRUE(steps[1].serverRoot);
    EXPECT_FALSE(steps[2].serverRoot);
    // The job's session was closed.
    EXPECT_TRUE(appliance.waitForEvent(1, "eof", 5000) || appliance.waitForEvent(1, "quit", 1))
        << appliance.log();
}

// A document printed to the pipe printer: the job notifier converts the spool file and hands the
// fax pages over the print socket; the client takes them into its spool folder as a new fax.
TEST(PrintedJob, ReachesTheRunningClientThroughTheSocket) {
    SKIP_WITHOUT_PEER(faxtest::CupsServer::unavailableReason());
    faxtest::CupsServer cups;
    std::string error;
    ASSERT_TRUE(cups.start(&error)) << error;
    ASSERT_TRUE(cups.addQueue("OrvexPrinter200", {{"Application", "/bin/true"}}, &error)) << error;

    Client client({});
    ASSERT_TRUE(client.start());
    QSignalSpy printed(client.frame(), &CMainFrame::printedJobReceived);
    const std::string runtime = fax::platform::userRuntimeDir();
    const std::string spool = runtime + "/FAX20261217101500_4.spl";
    pagetools::makePdf(spool, 2);

    QProcess notifier;
    notifier.setProcessChannelMode(QProcess::ForwardedChannels);
    notifier.start(FAX_JOBNOTIFY_PROGRAM, {"-S", "OrvexPrinter200", QString::fromStdString(spool)});
    ASSERT_TRUE(notifier.waitForStarted(10000));
    ASSERT_TRUE(printed.wait(60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(notifier.exitCode(), 0);

    ASSERT_EQ(printed.count(), 1);
    const std::string page = printed[0][0].toString().toStdString();
    EXPECT_EQ(page, CFaxAppUtils::getLocalSpoolDir() + "FAX20261217101500_4.oif");
    EXPECT_EQ(pagetools::tiffdump(page).size(), 2u);
    EXPECT_FALSE(fs::exists(runtime + "/FAX20261217101500_4.tif"));  // moved
    EXPECT_TRUE(fs::exists(spool));
    EXPECT_EQ(client.frame()->statusText().toStdString(), page);

    // A status text of the fax engine is not a job.
    EXPECT_EQ(client.frame()->onPrinterEvent(IFaxPress::IPrinterListener::kStatus, "正在打印"), 0);
    EXPECT_EQ(printed.count(), 1);

    // A printed job handed over by a second instance goes the same way.
    const std::string handed = runtime + "/handed.tif";
    pagetools::writeTiff(handed, {pagetools::FixturePage()});
    client.frame()->OnCopyData(1, QString::fromStdString(handed));
    ASSERT_EQ(printed.count(), 2);
    EXPECT_EQ(printed[1][0].toString().toStdString(),
              CFaxAppUtils::getLocalSpoolDir() + "handed.oif");
    EXPECT_FALSE(fs::exists(handed));

    // After shut-down nobody listens on the socket any more.
    client.quit();
    EXPECT_EQ(fax::platform::sendPrintPipeMessage(
                  fax::platform::printPipeSocketPath(fax::platform::userName(), "OrvexPrinter200"),
                  fax::platform::makePrintPipeData(fax::platform::kPrintPipeFileReady, handed,
                                                   "OrvexPrinter200")),
              fax::platform::PrintPipeSend::NoInstance);
}

// A printed job that cannot be made into fax pages is told to the user: the status bar and a
// warning name it, and the last error holds the reason.
TEST(PrintedJob, AFailedConversionIsShownToTheUser) {
    Client client({});
    ASSERT_TRUE(client.start());
    const std::string spool = fax::platform::userRuntimeDir() + "/FAX20261217101500_9.spl";
    fax::test::writeFile(spool, "not a print job");
    ASSERT_EQ(fax::platform::sendPrintPipeMessage(
                  fax::platform::printPipeSocketPath(fax::platform::userName(), "OrvexPrinter200"),
                  fax::platform::makePrintPipeData(fax::platform::kPrintPipeFileReady, spool,
                                                   "OrvexPrinter200")),
              fax::platform::PrintPipeSend::Sent);
    const QString name = QString::fromStdString(spool);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.frame()->statusText().contains(name); }, 60000))
        << client.frame()->statusText().toStdString();
    QMessageBox* warning = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (warning = client.frame()->findChild<QMessageBox*>()) != nullptr; }, 5000));
    EXPECT_TRUE(warning->text().contains(name));
    EXPECT_FALSE(warning->isModal());
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find(spool), std::string::npos);
    fs::remove(spool);
    client.quit();
}

TEST(ClientProgram, LoadsFeatureLibrariesOnlyWhenUsed) {
    // Printing (CUPS), the adverts (the HTTP library), scanning, the address books' workbooks
    // and the voice packages open their libraries when used: loaded with the program, each
    // brings its own dependencies (USB, XML, the crypto library) to every start.
    QProcess loader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_TRACE_LOADED_OBJECTS", "1");
    loader.setProcessEnvironment(env);
    loader.start(FAX_DESK_PROGRAM, {});
    ASSERT_TRUE(loader.waitForFinished(20000));
    const std::string objects = loader.readAllStandardOutput().toStdString();
    ASSERT_NE(objects.find("libQt6Widgets"), std::string::npos) << objects;
    ASSERT_NE(objects.find("libFaxDial.so"), std::string::npos) << objects;
    for (const char* library : {"libcups", "libcurl", "libsane.so", "libusb-1.0.so", "libzip.so",
                                "libxlsxwriter.so", "libcrypto.so"})
        EXPECT_EQ(objects.find(library), std::string::npos) << library << "\n" << objects;
}

TEST(ClientProgram, StartsAndEndsOnTerminate) {
    QProcess desk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    desk.setProcessEnvironment(env);
    desk.setProcessChannelMode(QProcess::ForwardedChannels);
    desk.start(FAX_DESK_PROGRAM, {"-username=alice;password=pw;host=127.0.0.1;port=1"});
    ASSERT_TRUE(desk.waitForStarted(10000));
    // Running once it answers as the user's instance.
    EXPECT_TRUE(
        QTest::qWaitFor([] { return QFile::exists(COrvexDeskApp::instanceSocketPath()); }, 20000));
    ::kill(static_cast<pid_t>(desk.processId()), SIGTERM);
    ASSERT_TRUE(desk.waitForFinished(20000));
    EXPECT_EQ(desk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(desk.exitCode(), 0);
    // The session ended in order: the configuration with the new account was saved.
    const QString config = QDir::homePath() + "/Documents/FaxDesk/data/Person/faxFaxTally.xml";
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << config.toStdString();
    EXPECT_TRUE(file.readAll().contains("alice"));
}

}  // namespace
