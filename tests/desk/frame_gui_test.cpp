// The main frame on an offscreen display: its stored placement, the send/receive timer, the
// notifications with their popups and alert dialog, the floating bars, the splash, the hand-over
// of printed jobs to the send sheet, and the URL probe against a real web server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/faxapputils.h"
#include "common/faxfilehelper.h"
#include "desk/app/orvexdeskapp.h"
#include "desk/app/orvexdeskdoc.h"
#include "desk/compose/sendoptionbase.h"
#include "desk/compose/sendsheet.h"
#include "desk/frame/advertwindows.h"
#include "desk/frame/finddialogbar.h"
#include "desk/frame/mainframe.h"
#include "desk/frame/newfaxalertdlg.h"
#include "desk/frame/newfaxnotifier.h"
#include "desk/frame/popupnotifier.h"
#include "desk/frame/splashwnd.h"
#include "desk/frame/urlprobe.h"
#include "desk/framework/qtresources.h"
#include "desk/libraries/faxfactories.h"
#include "desk/trees/servertreeview.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "ifaxshell.h"
#include "resources/commandids.h"
#include "tests/desk/deskclient.h"
#include "tests/peers/scriptedappliance.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

using fax::test::Client;
using fax::test::options;

// The appliance's server node, opened and logged on. Nodes that earlier tests of this process
// left go first: no other account's rights count.
IFaxFolder* openApplianceNode(CMainFrame* frame, int port) {
    IFaxFolder* root = GetServerFactoryFolder();
    IFaxFolder* mine = nullptr;
    for (int i = root->getChildCount() - 1; i >= 0; --i) {
        IFaxFolder* node = root->getChild(static_cast<unsigned>(i));
        IFaxConnectConfig* account = FaxHostHelper::getConnectConifg(node);
        IFaxConnectConfig::ACCOUNT_DATA data;
        if (account)
            account->getAccountData(data);
        if (account && data.host == "127.0.0.1" && data.port == port)
            mine = node;
        else if (account)
            node->handleFolder(IFaxFolder::ACTION_REMOVE, 0, "", nullptr);
    }
    if (!mine)
        return nullptr;
    QTreeWidget* tree = frame->serverTree()->tree();
    QTreeWidgetItem* item = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it && !item; ++it)
        if (CFaxSFTreeView::folderOf(*it) == mine)
            item = *it;
    if (!item)
        return nullptr;
    // The log-on's question about the server's version is turned down.
    fax::test::BoxRefuser answer;
    item->setExpanded(true);
    // The node's folders are read from the tree: asking the node would log on here, on the
    // user-interface thread, while the worker holds the session.
    if (!QTest::qWaitFor(
            [&] {
                return item->childCount() > 0 &&
                       !dynamic_cast<COrvexDeskDoc*>(frame->document())->isExpanding(mine);
            },
            20000))
        return nullptr;
    return mine;
}

// Clicks the cancel button of the send sheet and waits until the frame has let it go.
bool cancelSheet(CMainFrame* frame) {
    auto* sheet = dynamic_cast<CFaxSendSheet*>(frame->sendSheet());
    if (!sheet)
        return false;
    QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
    return QTest::qWaitFor([&] { return frame->sendSheet() == nullptr; }, 3000);
}

TEST(FramePlacement, TenStoredFieldsAreRestoredAndClosingStoresThem) {
    {
        Client client({});
        ASSERT_TRUE(client.start());
        CMainFrame* frame = client.frame();
        const QRect defaultPlace = frame->geometry();
        // Nine fields: the window stays at its default place.
        options()->setWindowPos("0,1,-1,-1,-1,-1,30,40,630");
        frame->ActivateFrame(1);
        EXPECT_EQ(frame->geometry(), defaultPlace);
        // A place on no screen is not taken either.
        options()->setWindowPos("0,1,-1,-1,-1,-1,5000,5000,5600,5400");
        frame->ActivateFrame(1);
        EXPECT_EQ(frame->geometry(), defaultPlace);
        // Ten fields: restored.
        options()->setWindowPos("0,1,-1,-1,-1,-1,20,30,780,590");
        frame->ActivateFrame(1);
        EXPECT_EQ(frame->geometry(), QRect(20, 30, 760, 560));
        EXPECT_TRUE(frame->isVisible());
        frame->setGeometry(10, 20, 780, 580);
        // Closing also empties the person's "tmp" folder.
        const fs::path tmp = fs::path(GetConfigFactory()->getPersonDir()) / "tmp";
        fax::test::writeFile(tmp / "sub/page.tif", "x");
        client.quit();
        EXPECT_FALSE(fs::exists(tmp));
    }
    Client client({});
    ASSERT_TRUE(client.start());
    EXPECT_EQ(options()->getWindowPos(), "0,1,-1,-1,-1,-1,10,20,790,600");
    EXPECT_EQ(client.frame()->geometry(), QRect(10, 20, 780, 580));
    options()->setWindowPos("");
}

// The file dialog's list names kinds and dates in the client's language, and the environment
// the client's programs get keeps the user's time locale.
TEST(FrameLanguage, TheStandardDialogsSpeakTheClientsLanguage) {
    Client client({});
    ASSERT_TRUE(client.start());
    const fs::path dir = fs::current_path() / "dialog-language";
    fs::create_directories(dir / "sub");
    QFileDialog dialog(client.frame(), QString(), QString::fromStdString(dir.string()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    QModelIndex sub;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        sub = model->index(QString::fromStdString((dir / "sub").string()));
        return sub.isValid() && !sub.siblingAtColumn(3).data().toString().isEmpty();
    }));
    EXPECT_EQ(sub.siblingAtColumn(2).data().toString(), "文件夹");
    const QString date = sub.siblingAtColumn(3).data().toString();
    EXPECT_FALSE(date.contains(QRegularExpression("[A-Za-z]"))) << date.toStdString();
    EXPECT_TRUE(date.startsWith(QString::number(QDate::currentDate().year())))
        << date.toStdString();
    dialog.close();

    const QByteArray before = qgetenv("LC_TIME");
    qputenv("LC_TIME", "en_GB.UTF-8");
    {
        const ClientTimeLocale during;
        EXPECT_EQ(qgetenv("LC_TIME"), "zh_CN.UTF-8");
    }
    EXPECT_EQ(qgetenv("LC_TIME"), "en_GB.UTF-8");
    if (before.isEmpty())
        qunsetenv("LC_TIME");
    else
        qputenv("LC_TIME", before);
}

// The locale Qt took while the application object was made: numbers and names the user's (from
// LC_ALL, else the category's variable, else LANG), month names the client's language.
TEST(FrameLanguage, NumbersFollowTheUsersLocaleAndDatesTheClients) {
    const auto users = [](const char* category) {
        QByteArray name = qgetenv("LC_ALL");
        if (name.isEmpty())
            name = qgetenv(category);
        if (name.isEmpty())
            name = qgetenv("LANG");
        return QLocale(QString::fromLatin1(name.isEmpty() ? QByteArray("C") : name));
    };
    const QLocale system = QLocale::system();
    EXPECT_EQ(system.decimalPoint(), users("LC_NUMERIC").decimalPoint());
    if (qEnvironmentVariableIsEmpty("LANGUAGE")) {
        EXPECT_EQ(system.name(), users("LC_MESSAGES").name());
    }
    EXPECT_EQ(system.monthName(1), QLocale(QLocale::Chinese, QLocale::China).monthName(1));
}

// The same in a fresh client under the user's locale variables (Qt reads the locale's name, so
// a locale the C library lacks serves).
TEST(FrameLanguage, TheUsersLocaleVariablesKeepAllButTheTime) {
    const struct {
        const char* all;
        const char* lang;
        QString decimalPoint;
    } cases[] = {
        {"de_DE.UTF-8", "C.UTF-8", ","},
        {"C.UTF-8", "de_DE.UTF-8", "."},
        {"", "de_DE.UTF-8", ","},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + c.all + " LANG=" + c.lang);
        // The locale in force has its own decimal point, so the row tells the two apart.
        ASSERT_EQ(QLocale(QString::fromLatin1(*c.all != 0 ? c.all : c.lang)).decimalPoint(),
                  c.decimalPoint);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys())
            if (name.startsWith("LC_") || name == "LANG" || name == "LANGUAGE")
                env.remove(name);
        if (*c.all != 0)
            env.insert("LC_ALL", c.all);
        env.insert("LANG", c.lang);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=FrameLanguage.NumbersFollowTheUsersLocaleAndDatesTheClients"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}

// Commands whose target is absent are offered disabled after the update pass: the online help
// has no address. A command that works stays enabled, as the address-book button does with the
// local book's window.
TEST(FrameCommands, ACommandWithoutItsTargetIsDisabled) {
    Client client({});
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    frame->updateCommandUI();
    const struct {
        unsigned id;
        bool enabled;
    } cases[] = {{fax::cmdid::HELP, false},
                 {fax::cmdid::ADDRESS_BOOK_BUTTON, true},
                 {fax::cmdid::NEW_FAX_BUTTON, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(frame->commandAction(c.id)->isEnabled(), c.enabled);
    }
}

TEST(FrameTimer, PeriodFromTheOptionAndTheTickFlags) {
    Client client({});
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    EXPECT_EQ(frame->sendReceivePeriod(), 300000);  // the default 5 minutes
    options()->setAutoCheckTime(0.5);
    frame->restartSendReceiveTimer();
    EXPECT_EQ(frame->sendReceivePeriod(), 30000);
    // 0 keeps the running timer with its period.
    options()->setAutoCheckTime(0);
    frame->restartSendReceiveTimer();
    EXPECT_EQ(frame->sendReceivePeriod(), 30000);
    options()->setAutoCheckTime(5);

    // Offline the timer ticks but asks for nothing.
    options()->setIsOffline(true);
    EXPECT_EQ(frame->OnTimer(20), 0);
    options()->setIsOffline(false);
    options()->setAutoArchiveTime(0);
    EXPECT_EQ(frame->OnTimer(20), 0x26000);
    options()->setAutoArchiveTime(500);
    options()->setAutoArchiveDel(true);
    EXPECT_EQ(frame->OnTimer(20), 0x3E000);
    options()->setAutoArchiveDel(false);
    EXPECT_EQ(frame->OnTimer(20), 0x2E000);
    EXPECT_EQ(frame->OnTimer(1), 0);  // another timer
}

TEST(FrameNotifications, PopupsStackWithoutOverlapAndCloseOneByOne) {
    Client client({});
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    CFaxPopupNotifier* notifier = frame->notifier()->popupNotifier();
    ASSERT_NE(notifier, nullptr);
    frame->showNotification(IFaxShell::STATUS_POPUP, "服务器已成功发送1封您的传真，失败0封");
    frame->showNotification(IFaxShell::STATUS_POPUP_ALT, "已收到您在服务器上发送的传真");
    frame->showNotification(IFaxShell::STATUS_BAR_BALLOON, "连接断开");
    frame->showNotification(7, "nothing");
    const std::vector<CFaxPopupWnd*> popups = notifier->openPopups();
    ASSERT_EQ(popups.size(), 3u);
    EXPECT_EQ(popups[0]->title(), "Orvex 客户端");
    EXPECT_EQ(popups[1]->title(), "Orvex 客户端");
    EXPECT_EQ(popups[2]->title(), "");
    EXPECT_EQ(popups[2]->text(), "连接断开");
    EXPECT_EQ(frame->statusText(), "连接断开");  // kind 6 also in the status bar

    // The screen's corner, then upwards, none overlapping, all on the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(popups[0]->geometry().bottomRight(), area.bottomRight());
    for (size_t i = 0; i < popups.size(); ++i) {
        EXPECT_EQ(popups[i]->size(), QSize(329, 74));
        EXPECT_TRUE(area.contains(popups[i]->geometry())) << i;
        for (size_t j = i + 1; j < popups.size(); ++j)
            EXPECT_FALSE(popups[i]->geometry().intersects(popups[j]->geometry())) << i << j;
    }

    // The second button closes its own popup only; the others stay where they are.
    const QRect third = popups[2]->geometry();
    QTest::mouseClick(popups[1]->findChild<QToolButton*>("popupSecond"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->openPopups().size() == 2; }, 3000));
    EXPECT_EQ(notifier->openPopups()[1]->geometry(), third);

    // Dragged, a popup is where later ones start: the next one sits right above it.
    CFaxPopupWnd* dragged = notifier->openPopups()[0];
    QTest::mousePress(dragged, Qt::LeftButton, {}, QPoint(100, 40));
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 40),
                     QPointF(dragged->pos() + QPoint(100, 40)) - QPointF(200, 300), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dragged, &move);
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, QPoint(100, 40));
    const QPoint corner = dragged->geometry().bottomRight();
    EXPECT_NE(corner, area.bottomRight());
    frame->showNotification(IFaxShell::STATUS_POPUP, "再一封");
    CFaxPopupWnd* next = notifier->currentPopup();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->geometry().bottomRight(), corner - QPoint(0, 74));

    // Every popup goes by itself after its time on screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->openPopups().empty(); }, 10000));
}

TEST(FrameNotifications, WithoutATrayNewFaxesGoToTheAlertDialog) {
    Client client({});
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    // The offscreen desktop has no tray: the "NotifyByDlg" way is taken.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(frame->notifier()->workingTrayIcon(), nullptr);
    EXPECT_EQ(frame->notifier()->alertDialog(), nullptr);  // made on first use

    frame->showNotification(IFaxShell::STATUS_NEW_FAX, "收到2封新传真");
    frame->showNotification(IFaxShell::STATUS_NEW_FAX_ALT, "收到1封内部传真需处理");
    CNewFaxAlertDlg* alert = frame->notifier()->alertDialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    const QStringList lines = alert->lines();
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression stamped(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d    收到2封新传真$");
    EXPECT_TRUE(stamped.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("    收到1封内部传真需处理"));
    EXPECT_FALSE(frame->notifier()->newFaxIconShown());
    EXPECT_FALSE(frame->notifier()->soundLooping());

    // Seen: nothing visible changes. "确定" hides and keeps the lines, "清空" empties.
    frame->showNotification(IFaxShell::STATUS_REMOVE_NEW_FAX, "");
    EXPECT_EQ(alert->lines().size(), 2);
    QTest::mouseClick(alert->findChild<QPushButton*>("c1"), Qt::LeftButton);
    EXPECT_FALSE(alert->isVisible());
    frame->showNotification(IFaxShell::STATUS_NEW_FAX, "收到1封新传真");
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->lines().size(), 3);
    QTest::mouseClick(alert->findChild<QPushButton*>("c5061"), Qt::LeftButton);
    EXPECT_TRUE(alert->lines().isEmpty());

    // Busy and idle.
    frame->showNotification(IFaxShell::STATUS_WORKING, "");
    EXPECT_TRUE(frame->isBusy());
    frame->showNotification(IFaxShell::STATUS_IDLE, "");
    EXPECT_FALSE(frame->isBusy());
}

// A desktop with a tray: new faxes show the tray icon and ring until seen, unless the
// "NotifyByDlg" option sends them to the alert dialog.
class FrameWithTray : public ::testing::Test {
protected:
    void SetUp() override { CNewFaxNotifier::setTrayPresence(1); }
    void TearDown() override { CNewFaxNotifier::setTrayPresence(-1); }
};

TEST_F(FrameWithTray, NotifyByDlgRoutesNewFaxesToTheAlertDialog) {
    struct Row {
        const char* name;
        bool byDialog;
    };
    for (const Row& row : {Row{"Tray", false}, Row{"Dialog", true}}) {
        SCOPED_TRACE(row.name);
        Client client({});
        ASSERT_TRUE(client.start());
        CMainFrame* frame = client.frame();
        ASSERT_NE(frame->notifier()->newFaxTrayIcon(), nullptr);
        options()->setNotifyByDlg(row.byDialog);
        frame->showNotification(IFaxShell::STATUS_NEW_FAX, "收到1封新传真");
        EXPECT_EQ(frame->notifier()->newFaxIconShown(), !row.byDialog);
        EXPECT_EQ(frame->notifier()->alertDialog() != nullptr, row.byDialog);
        if (!row.byDialog) {
            EXPECT_EQ(frame->notifier()->newFaxTrayIcon()->toolTip(), "收到1封新传真");
        }
        options()->setNotifyByDlg(false);
    }
}

TEST_F(FrameWithTray, TheNewFaxSoundRepeatsUntilSeenOrClosed) {
    const fs::path wav = fs::current_path() / "ring.wav";
    fax::test::writeFile(wav, "RIFF");
    {
        // The options a window is made with.
        Client setup({});
        ASSERT_TRUE(setup.start());
        options()->setCycleFaxAwoke(true);
        options()->setCycleAwokeMinute(0);  // at least a second apart
        options()->setCycleAwokeWavFile(wav.string());
        options()->setNotifyByDlg(false);
    }
    Client client({});
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();

    // Rings again after its wait; kind 4 (the new faxes were seen) ends it.
    frame->showNotification(IFaxShell::STATUS_NEW_FAX, "收到1封新传真");
    EXPECT_TRUE(frame->notifier()->soundLooping());
    EXPECT_TRUE(frame->notifier()->soundRepeatPending());
    // The second ring, after the wait of at least a second, arms the next one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->notifier()->soundsPlayed() >= 2; }, 10000));
    EXPECT_TRUE(frame->notifier()->soundRepeatPending());
    frame->showNotification(IFaxShell::STATUS_REMOVE_NEW_FAX, "");
    EXPECT_FALSE(frame->notifier()->soundLooping());
    EXPECT_FALSE(frame->notifier()->soundRepeatPending());
    EXPECT_FALSE(frame->notifier()->newFaxIconShown());

    // Without its sound file it ends at once.
    fs::remove(wav);
    frame->showNotification(IFaxShell::STATUS_NEW_FAX, "收到1封新传真");
    EXPECT_FALSE(frame->notifier()->soundLooping());
    EXPECT_FALSE(frame->notifier()->soundRepeatPending());
    frame->showNotification(IFaxShell::STATUS_REMOVE_NEW_FAX, "");

    // Closing ends it.
    fax::test::writeFile(wav, "RIFF");
    frame->showNotification(IFaxShell::STATUS_NEW_FAX, "收到1封新传真");
    ASSERT_TRUE(frame->notifier()->soundRepeatPending());
    options()->setCycleFaxAwoke(false);  // stored for the next window only
    options()->setCycleAwokeWavFile("");
    frame->close();
    EXPECT_FALSE(frame->notifier()->soundLooping());
    EXPECT_FALSE(frame->notifier()->soundRepeatPending());
}

TEST(FrameBars, FindBarAndFieldChooserStartHiddenAndFloatUndocked) {
    Client client({});
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    // Their forms are loaded when they are first asked for, not while the window is made.
    EXPECT_TRUE(frame->findChildren<CFindDialogBar*>().isEmpty());
    const int third = QGuiApplication::primaryScreen()->geometry().height() / 3;
    struct Row {
        CFindDialogBar* bar;
        const char* title;
        int x;
    };
    for (const Row& row : {Row{frame->findBar(), "搜索当前文件夹传真", 400},
                           Row{frame->fieldChooser(), "字段选择器", 100}}) {
        SCOPED_TRACE(row.title);
        ASSERT_NE(row.bar, nullptr);
        EXPECT_TRUE(row.bar->isHidden());
        EXPECT_TRUE(row.bar->isFloating());
        EXPECT_EQ(row.bar->allowedAreas(), Qt::NoDockWidgetArea);
        EXPECT_FALSE(row.bar->features() & QDockWidget::DockWidgetClosable);
        EXPECT_EQ(row.bar->windowTitle(), row.title);
        row.bar->show();
        EXPECT_EQ(row.bar->pos(), QPoint(row.x, third));
        row.bar->hide();
    }
    ASSERT_NE(frame->findEdit(), nullptr);
    ASSERT_NE(frame->fieldChooserList(), nullptr);

    // A click on the connection pane toggles working offline.
    frame->updateCommandUI();
    EXPECT_EQ(frame->connectionText(), "联机工作");
    QTest::mouseClick(frame->findChild<QWidget*>("connectionPane"), Qt::LeftButton);
    frame->updateCommandUI();
    EXPECT_EQ(frame->connectionText(), "脱机工作");
    EXPECT_TRUE(options()->getIsOffline());
    options()->setIsOffline(false);

    // "关闭" is the frame's command CLOSE_FIND_BAR, which routes it to the active view.
    class ListView : public CView {
    public:
        explicit ListView(QWidget* parent) : CView(parent) {
            onCommand(fax::cmdid::CLOSE_FIND_BAR, [this] { ++closes; });
        }
        int closes = 0;
    };
    auto* view = new ListView(frame);
    frame->SetActiveView(view);
    frame->findBar()->show();
    QTest::mouseClick(frame->findBar()->findChild<QPushButton*>("c5041"), Qt::LeftButton);
    EXPECT_EQ(view->closes, 1);
}

TEST(FrameBars, TheLogoPaintsItsPictureAndAClickIsItsCommand) {
    Client client({});
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    frame->show();
    auto* logo = qobject_cast<CControlLogo*>(frame->menuBar()->cornerWidget(Qt::TopRightCorner));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(42, 18));
    const QImage picture = resBitmap(2004).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(42, 18));
    const QImage painted = logo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const QPoint at : {QPoint(0, 0), QPoint(5, 5), QPoint(20, 5), QPoint(41, 17)})
        EXPECT_EQ(painted.pixel(at), picture.pixel(at)) << at.x() << "," << at.y();

    // The click goes through the frame's command routing, as command LOGO.
    class LogoView : public CView {
    public:
        explicit LogoView(QWidget* parent) : CView(parent) {
            onCommand(fax::cmdid::LOGO, [this] { ++opened; });
        }
        int opened = 0;
    };
    auto* view = new LogoView(frame);
    frame->SetActiveView(view);
    QTest::mouseClick(logo, Qt::LeftButton);
    EXPECT_EQ(view->opened, 1);
}

TEST(FrameSplash, ShownWhileTheWindowIsMadeAndGoneAfterItsTime) {
    Client client({});
    ASSERT_TRUE(client.start());
    CSplashWnd* splash = CSplashWnd::current();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), QSize(400, 240));
    // Not a second one while it shows.
    EXPECT_FALSE(CSplashWnd::showSplash(client.frame()));
    EXPECT_TRUE(QTest::qWaitFor([] { return CSplashWnd::current() == nullptr; }, 4000));
    options()->setDisableSplash(true);
    client.quit();

    Client again({});
    ASSERT_TRUE(again.start());
    EXPECT_EQ(CSplashWnd::current(), nullptr);
    options()->setDisableSplash(false);
}

// The client started with a command-line account on a scripted appliance (password "pw", empty
// receive listings), its server node open.
class FrameSendSheet : public ::testing::Test {
protected:
    // `server` stays null when a step failed or the peer is missing (failed or skipped).
    void open(const std::string& login, const std::string& rights) {
        SKIP_WITHOUT_PEER(faxtest::ScriptedAppliance::unavailableReason());
        SKIP_WITHOUT_PEER(appliance.start(R"({"accounts": {")" + login +
                                          R"(": {"password": "pw", "rights": ")" + rights +
                                          R"("}}, "listings": {"/recvq/": "", "recvq": ""}})"));
        client = std::make_unique<Client>(std::vector<std::string>{
            "-username=" + login +
            ";password=pw;host=127.0.0.1;port=" + std::to_string(appliance.port())});
        ASSERT_TRUE(client->start());
        frame = client->frame();
        IFaxFolder* node = openApplianceNode(frame, appliance.port());
        ASSERT_NE(node, nullptr) << appliance.log();
        server = node;
    }

    // The client started but not logged on (its node stays closed). `frame` stays null when a
    // step failed or the peer is missing (failed or skipped). The appliance is new enough that
    // the log-on asks no question: every message box the test sees is about the job.
    void startBeforeLogOn(const std::string& login) {
        SKIP_WITHOUT_PEER(faxtest::ScriptedAppliance::unavailableReason());
        SKIP_WITHOUT_PEER(appliance.start(R"({"srvver": "020100", "accounts": {")" + login +
                                          R"(": {"password": "pw", "rights": ",8-30,8-31,8-40,"}},
            "listings": {"/recvq/": "", "recvq": ""}})"));
        client = std::make_unique<Client>(std::vector<std::string>{
            "-username=" + login +
            ";password=pw;host=127.0.0.1;port=" + std::to_string(appliance.port())});
        ASSERT_TRUE(client->start());
        frame = client->frame();
    }

    faxtest::ScriptedAppliance appliance;
    std::unique_ptr<Client> client;
    CMainFrame* frame = nullptr;
    IFaxFolder* server = nullptr;
};

// The appliance's account with the right to send: printed jobs and handed-over files reach one
// send sheet.
TEST_F(FrameSendSheet, PrintedJobsLandInTheSpoolFolderAndOpenOneSheet) {
    open("carol", ",8-30,8-31,8-40,");
    if (!server)
        return;  // failed or skipped, with the reason

    const fs::path runtime = fs::current_path() / "printed";
    fs::create_directories(runtime);
    fax::test::writeFile(runtime / "FAX1.tif", "II*first");
    EXPECT_EQ(frame->onPrinterEvent(0, (runtime / "FAX1.tif").string()), 1);
    const std::string spool = CFaxAppUtils::getLocalSpoolDir();
    EXPECT_FALSE(fs::exists(runtime / "FAX1.tif"));
    EXPECT_EQ(fax::test::readFile(spool + "FAX1.oif"), "II*first");
    auto* sheet = dynamic_cast<CFaxSendSheet*>(frame->sendSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->pageFiles(), QStringList{QString::fromStdString(spool + "FAX1.oif")});
    EXPECT_EQ(sheet->recipientsPage()->control<QListWidget>(5384)->count(), 1);

    // A second job while the sheet is open joins it; the sheet is not replaced.
    fax::test::writeFile(runtime / "FAX2.tif", "II*second");
    EXPECT_EQ(frame->onPrinterEvent(0, (runtime / "FAX2.tif").string()), 1);
    EXPECT_EQ(frame->sendSheet(), sheet);
    EXPECT_EQ(sheet->pageFiles().size(), 2);
    EXPECT_EQ(sheet->pageFiles().last().toStdString(), spool + "FAX2.oif");
    // A status text of the fax printer is no job.
    EXPECT_EQ(frame->onPrinterEvent(1, "正在打印"), 0);

    // A file handed over by a second instance is attached to the same sheet.
    frame->OnCopyData(0, "/tmp/a.tif");
    EXPECT_EQ(sheet->attachments().last(), "/tmp/a.tif");
    frame->OnCopyData(2, "/tmp/b.tif");
    EXPECT_EQ(sheet->attachments().size(), 3);
    EXPECT_EQ(sheet->recipientsPage()->control<QListWidget>(5384)->count(), 3);
    // A job that cannot be moved into the spool folder (a folder holds its name there) joins
    // from where it is, not under a spool name that holds no page.
    fs::create_directories(spool + "FAX4.oif");
    fax::test::writeFile(runtime / "FAX4.tif", "II*fourth");
    EXPECT_EQ(frame->onPrinterEvent(0, (runtime / "FAX4.tif").string()), 1);
    EXPECT_EQ(sheet->pageFiles().last().toStdString(), (runtime / "FAX4.tif").string());

    // Cancelled, the sheet tells the frame, which lets it go.
    EXPECT_TRUE(cancelSheet(frame));
    // Done again without a sheet: nothing happens.
    frame->onSendSheetDone();
    EXPECT_EQ(frame->sendSheet(), nullptr);

    // "新建传真" opens an empty sheet, to which a handed-over file is attached.
    frame->executeCommand(fax::cmdid::NEW_FAX_BUTTON);
    auto* fresh = dynamic_cast<CFaxSendSheet*>(frame->sendSheet());
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->pageFiles().isEmpty());
    EXPECT_EQ(fresh->draftRecord(), nullptr);
    frame->OnCopyData(0, "/tmp/c.pdf");
    EXPECT_EQ(frame->sendSheet(), fresh);
    EXPECT_EQ(fresh->attachments(), QStringList{"/tmp/c.pdf"});
    ASSERT_TRUE(cancelSheet(frame));

    // "新建传真" of the tray menu and of the File menu (Ctrl+N) open a sheet as well.
    QMenu* trayMenu = frame->findChild<QMenu*>("trayMenu");
    ASSERT_NE(trayMenu, nullptr);
    QAction* trayNew = nullptr;
    for (QAction* action : trayMenu->actions())
        if (action->text().contains("新建传真"))
            trayNew = action;
    ASSERT_NE(trayNew, nullptr);
    frame->updateCommandUI();
    EXPECT_TRUE(trayNew->isEnabled());
    trayNew->trigger();
    EXPECT_NE(frame->sendSheet(), nullptr);
    ASSERT_TRUE(cancelSheet(frame));
    QAction* fileNew = nullptr;
    for (QAction* action : frame->findChildren<QAction*>())
        if (action->shortcut() == QKeySequence("Ctrl+N"))
            fileNew = action;
    ASSERT_NE(fileNew, nullptr);
    EXPECT_TRUE(fileNew->isEnabled());
    fileNew->trigger();
    EXPECT_NE(frame->sendSheet(), nullptr);
}

// A record whose file is the caller's (a resend, a reply, a sent fax sent again): its file is
// shown in the sheet where it is, never moved into the spool folder, and stays there once the
// record goes, also when the record only reaches an already open sheet.
TEST_F(FrameSendSheet, ARecordsOwnFileStaysWhereItIs) {
    open("erin", ",8-30,8-31,8-40,");
    if (!server)
        return;  // failed or skipped, with the reason

    const fs::path outside =
        fs::temp_directory_path() / ("faxdesk-resend-" + std::to_string(::getpid()));
    fs::create_directories(outside);
    const fs::path letter = outside / "letter.tif";
    const fs::path second = outside / "second.tif";
    fax::test::writeFile(letter, "II*letter");
    fax::test::writeFile(second, "II*second");
    const std::string spool = CFaxAppUtils::getLocalSpoolDir();

    ASSERT_TRUE(FaxHostHelper::sendBegin(letter.string(), nullptr, nullptr, nullptr, nullptr));
    auto* sheet = dynamic_cast<CFaxSendSheet*>(frame->sendSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->attachments(), QStringList{QString::fromStdString(letter.string())});
    // Another one while the sheet is open: the sheet stays as it was, the record goes.
    ASSERT_TRUE(FaxHostHelper::sendBegin(second.string(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(frame->sendSheet(), sheet);
    EXPECT_EQ(sheet->attachments().size(), 1);
    ASSERT_TRUE(cancelSheet(frame));

    for (const fs::path& file : {letter, second}) {
        SCOPED_TRACE(file.string());
        EXPECT_TRUE(fs::exists(file));
        EXPECT_FALSE(fs::exists(fs::path(spool) / (file.stem().string() + ".oif")));
    }
    fs::remove_all(outside);
}

// An account without the right to send or forward: the printed file is taken into the spool
// folder, the user is told and no sheet opens.
TEST_F(FrameSendSheet, WithoutTheRightToSendNoSheetOpens) {
    open("dave", ",8-31,8-40,");
    if (!server)
        return;  // failed or skipped, with the reason

    QStringList shown;
    std::string spooledWhenTold;
    const std::string spooled = CFaxAppUtils::getLocalSpoolDir() + "FAX3.oif";
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            spooledWhenTold = fax::test::readFile(spooled);
            box->close();
        }
    });
    closer.start(50);
    const fs::path printed = fs::current_path() / "FAX3.tif";
    fax::test::writeFile(printed, "II*third");
    EXPECT_EQ(frame->onPrinterEvent(0, printed.string()), 1);
    closer.stop();
    EXPECT_EQ(shown, QStringList{"您没有帐户被授权发送传真或内部转发，请和管理员联系"});
    EXPECT_EQ(frame->sendSheet(), nullptr);
    // The page file was in the spool folder when the user was told, and stays there after the
    // refused job's record has gone.
    EXPECT_EQ(spooledWhenTold, "II*third");
    EXPECT_FALSE(fs::exists(printed));
    EXPECT_EQ(fax::test::readFile(spooled), "II*third");
}

// A job printed before the client has logged on: the user's rights are not known yet, so the
// job waits for the log-on and then opens the sheet, without telling the user he may not send.
TEST_F(FrameSendSheet, AJobPrintedBeforeTheLogOnWaitsForIt) {
    startBeforeLogOn("fay");
    if (!frame)
        return;  // failed or skipped, with the reason
    QStringList shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->close();
        }
    });
    closer.start(50);
    const fs::path printed = fs::current_path() / "FAX5.tif";
    fax::test::writeFile(printed, "II*fifth");
    EXPECT_EQ(frame->onPrinterEvent(0, printed.string()), 1);
    ASSERT_NE(openApplianceNode(frame, appliance.port()), nullptr) << appliance.log();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->sendSheet() != nullptr; }, 10000));
    closer.stop();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    auto* sheet = dynamic_cast<CFaxSendSheet*>(frame->sendSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->pageFiles(),
              QStringList{QString::fromStdString(CFaxAppUtils::getLocalSpoolDir() + "FAX5.oif")});
    EXPECT_TRUE(cancelSheet(frame));
}

// Jobs printed one after the other before the log-on: the later ones wait with the first and
// join its sheet, none is refused.
TEST_F(FrameSendSheet, JobsPrintedBeforeTheLogOnShareOneSheet) {
    startBeforeLogOn("gus");
    if (!frame)
        return;  // failed or skipped, with the reason
    QStringList shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->close();
        }
    });
    closer.start(50);
    const std::string spool = CFaxAppUtils::getLocalSpoolDir();
    QStringList expected;
    for (const char* name : {"FAX6", "FAX7", "FAX8"}) {
        const fs::path printed = fs::current_path() / (std::string(name) + ".tif");
        fax::test::writeFile(printed, std::string("II*") + name);
        EXPECT_EQ(frame->onPrinterEvent(0, printed.string()), 1) << name;
        expected << QString::fromStdString(spool + name + ".oif");
    }
    ASSERT_NE(openApplianceNode(frame, appliance.port()), nullptr) << appliance.log();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->sendSheet() != nullptr; }, 10000));
    closer.stop();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    auto* sheet = dynamic_cast<CFaxSendSheet*>(frame->sendSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->pageFiles().join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_TRUE(cancelSheet(frame));
}

// The demo of scripts/run.sh --demo, seeded and started as the script does: its log shows the
// seeded lines and a fax sent from the sheet reaches the appliance.
TEST_F(FrameSendSheet, TheDemoApplianceTakesAFaxFromTheSheet) {
    SKIP_WITHOUT_PEER(faxtest::ScriptedAppliance::unavailableReason());
    const fs::path seed = fs::current_path() / "demo";
    QProcess seeding;
    seeding.start("/usr/bin/python3", {QString(FAX_SOURCE_TREE) + "/scripts/demo/seed.py",
                                       QString::fromStdString(seed.string())});
    ASSERT_TRUE(seeding.waitForFinished(60000));
    ASSERT_EQ(seeding.exitCode(), 0) << seeding.readAllStandardError().toStdString();
    SKIP_WITHOUT_PEER(appliance.start(fax::test::readFile(seed / "scenario.json")));
    fs::copy(seed / "files", appliance.root(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    client = std::make_unique<Client>(std::vector<std::string>{
        "-username=demo;password=demo;host=127.0.0.1;port=" + std::to_string(appliance.port())});
    ASSERT_TRUE(client->start());
    frame = client->frame();
    IFaxFolder* node = openApplianceNode(frame, appliance.port());
    ASSERT_NE(node, nullptr) << appliance.log();

    IFaxFolder* log = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (log = fax::test::childOfType(node, IFaxFolder::TYPE_SERVER_LOG)) != nullptr;
        },
        10000));
    std::vector<FaxFileHelper::LOG_DATA> lines;
    ASSERT_TRUE(log->handleFolder(IFaxFolder::ACTION_SERVER_LOG, 0, "", &lines))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].fields[1], "SEND");

    frame->executeCommand(fax::cmdid::NEW_FAX_BUTTON);
    auto* sheet = dynamic_cast<CFaxSendSheet*>(frame->sendSheet());
    ASSERT_NE(sheet, nullptr);
    const std::string page = CFaxAppUtils::getLocalSpoolDir() + "demo.oif";
    fs::copy_file(seed / "files/recvq/fax000000101.tif", page);
    sheet->addPageFile(QString::fromStdString(page));
    sheet->recipientsPage()->control<QLineEdit>(5286)->setText("0105550000");
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->sendSheet() == nullptr; }, 15000))
        << appliance.log();
    const auto commands = appliance.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "JSUBM"), commands.end())
        << appliance.log();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "JPARM DIALSTRING \"0105550000\""),
              commands.end());
}

// A web server of its own on loopback: python's http.server.
class HttpServer {
public:
    HttpServer() {
        m_root = fs::current_path() / "www";
        fs::create_directories(m_root / "folder");
        fax::test::writeFile(m_root / "page.html", "<html></html>");
        m_process.setProgram("/usr/bin/python3");
        m_process.setArguments({"-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                "--directory", QString::fromStdString(m_root.string())});
        m_process.start();
    }
    ~HttpServer() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    const fs::path& root() const { return m_root; }
    // The port once it serves; 0 when it never did.
    int port() {
        const std::regex serving("port (\\d+)");
        std::string out;
        for (int i = 0; i < 100 && m_process.state() != QProcess::NotRunning; ++i) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput().toStdString();
            std::smatch m;
            if (std::regex_search(out, m, serving))
                return std::stoi(m[1]);
        }
        return 0;
    }

private:
    fs::path m_root;
    QProcess m_process;
};

TEST(UrlProbe, OnlyA200AnswerCounts) {
    HttpServer server;
    const int port = server.port();
    ASSERT_NE(port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    CUrlProbe probe;
    ASSERT_TRUE(probe.init());
    struct Row {
        const char* name;
        std::string address;
        bool answer;
    };
    const Row rows[] = {
        {"Page", base + "/page.html", true},
        {"Missing", base + "/missing.html", false},
        {"Redirect", base + "/folder", false},  // 301 to "/folder/", not followed
        {"NoServer", "http://127.0.0.1:1/page.html", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(probe.check(row.address.c_str()), row.answer);
    }
    EXPECT_FALSE(probe.check(nullptr));
    // The advert server check: any answer but 404 counts.
    fax::test::writeFile(fs::current_path() / "www/index.php", "x");
    EXPECT_TRUE(checkAdvertServer("127.0.0.1:" + std::to_string(port)));
    fs::remove(fs::current_path() / "www/index.php");
    EXPECT_FALSE(checkAdvertServer("127.0.0.1:" + std::to_string(port)));
    EXPECT_FALSE(checkAdvertServer("127.0.0.1:1"));

    // Pages are fetched only whole, with a 200 answer and no redirect.
    EXPECT_EQ(fetchPage(base + "/page.html"), std::optional<std::string>("<html></html>"));
    EXPECT_EQ(fetchPage(base + "/page.html", 5), std::nullopt);
    EXPECT_EQ(fetchPage(base + "/missing.html"), std::nullopt);
    EXPECT_EQ(fetchPage(base + "/folder"), std::nullopt);
    EXPECT_EQ(fetchPage("file:///etc/hostname"), std::nullopt);
}

// The advert server of a test: every advert page, the server's index page and the "AD" bar's
// page; the windows take their addresses from it.
class FrameAdvert : public ::testing::Test {
protected:
    void SetUp() override {
        m_port = m_server.port();
        ASSERT_NE(m_port, 0);
        // Each page names a picture of this machine, which it must not get.
        QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(localPicture().string()));
        for (int n = 1; n <= 29; ++n)
            fax::test::writeFile(m_server.root() / "ad" / ("ad" + std::to_string(n) + ".html"),
                                 "<p>advert " + std::to_string(n) + "</p><img src=\"" +
                                     localPictureUrl().toString().toStdString() + "\">");
        fax::test::writeFile(m_server.root() / "ad/bar.html", "<p>the bar</p>");
        fax::test::writeFile(m_server.root() / "index.php", "ok");
        setAdvertAddresses(AdvertAddresses{base(), base() + "/ad/bar.html"});
    }
    void TearDown() override { setAdvertAddresses(std::nullopt); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    static fs::path localPicture() { return fs::current_path() / "local.png"; }
    static QUrl localPictureUrl() {
        return QUrl::fromLocalFile(QString::fromStdString(localPicture().string()));
    }

    HttpServer m_server;
    int m_port = 0;
};

TEST_F(FrameAdvert, ADrawnPageShowsModallyAndClosesAtItsLimit) {
    Client client({});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    // Looked for off the user-interface thread: the picture splash is not shown meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([] { return CSplash_AD_Dlg::current() != nullptr; }, 10000));
    CSplash_AD_Dlg* advert = CSplash_AD_Dlg::current();
    EXPECT_EQ(CSplashWnd::current(), nullptr);
    EXPECT_TRUE(advert->isVisible());
    EXPECT_TRUE(advert->isLoaded());
    EXPECT_EQ(advert->windowModality(), Qt::ApplicationModal);
    const QRegularExpression page("/ad/ad(\\d+)\\.html$");
    const QRegularExpressionMatch m = page.match(advert->address());
    ASSERT_TRUE(m.hasMatch()) << advert->address().toStdString();
    const int n = m.captured(1).toInt();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 29);
    EXPECT_TRUE(advert->browser()->toPlainText().startsWith(QString("advert %1").arg(n)));
    EXPECT_TRUE(advert->browser()
                    ->document()
                    ->resource(QTextDocument::ImageResource, localPictureUrl())
                    .toByteArray()
                    .isEmpty());

    // The "AD" bar shows its page: 600 x 60 at first, then the frame's width less 465.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->advertBarPage() != nullptr; }, 10000));
    CADToolbarDlg* bar = frame->advertBarPage();
    EXPECT_EQ(bar->browser()->toPlainText(), "the bar");
    EXPECT_EQ(bar->size(), QSize(600, 60));
    EXPECT_NE(frame->findChild<QToolBar*>("AD"), nullptr);
    frame->resize(1000, 700);
    EXPECT_EQ(bar->size(), QSize(535, 50));

    // It goes by itself.
    EXPECT_TRUE(QTest::qWaitFor([] { return CSplash_AD_Dlg::current() == nullptr; },
                                CSplash_AD_Dlg::LIMIT_MS + 3000));
    EXPECT_GE(clock.elapsed(), CSplash_AD_Dlg::LIMIT_MS);
}

TEST_F(FrameAdvert, WithoutTheServerOrItsPagesThePictureSplashShows) {
    // The server check fails without its index page; the bar's page is missing.
    fs::remove(m_server.root() / "index.php");
    fs::remove(m_server.root() / "ad/bar.html");
    Client client({});
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(QTest::qWaitFor([] { return CSplashWnd::current() != nullptr; }, 10000));
    EXPECT_EQ(CSplash_AD_Dlg::current(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.frame()->advertBarAnswered(); }, 20000));
    EXPECT_EQ(client.frame()->advertBarPage(), nullptr);
    EXPECT_EQ(client.frame()->findChild<QToolBar*>("AD"), nullptr);
}

}  // namespace
