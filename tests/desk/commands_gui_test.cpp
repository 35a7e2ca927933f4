// The main document's commands and operations, the input controls, the progress bar and the
// small dialogs on an offscreen display: every command of the main menu works or is disabled,
// the web administration opens through the desktop, the transfer log becomes a workbook, store
// files are imported, exported and moved, and the local access password is kept as a digest.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/app/deskcommands.h"
#include "desk/app/localpassword.h"
#include "desk/app/orvexdeskdoc.h"
#include "desk/appliance/maintenance/serverupgradesheet.h"
#include "desk/appliance/setup/localsetupdlg.h"
#include "desk/compose/faxrulesheet.h"
#include "desk/controls/inputcontrols.h"
#include "desk/controls/inputrules.h"
#include "desk/controls/progressctrl.h"
#include "desk/controls/smalldialogs.h"
#include "desk/frame/popupnotifier.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "desk/lists/filereportview.h"
#include "desk/trees/foldertree.h"
#include "desk/trees/servertreeview.h"
#include "desk/trees/startpage.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "platform/resourcechain.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/desk/deskclient.h"
#include "tests/peers/scriptedappliance.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"
#include "vault/faxvaulthelper.h"

namespace {

namespace fs = std::filesystem;
using fax::test::addAccount;
using fax::test::ApplianceClient;
using fax::test::childOfType;
using fax::test::chooseInFileDialog;
using fax::test::Client;
using fax::test::ModalAnswerer;
using fax::test::onlyAccount;
using fax::test::openSession;
using fax::test::UrlSink;

// Looks a control up by object name, "c" followed by its number, so edit(modal, 5294) finds
// "c5294" at any depth below the form. An unknown number gives null, and the callers use the
// result without a check, so the number has to exist on the form as a QLineEdit.
QLineEdit* edit(QWidget* form, unsigned id) {
    return form->findChild<QLineEdit*>(QString("c%1").arg(id));
}

// Clicks the real OK button, so whatever the dialog checks on OK runs as it would for a user, and
// the dialog may stay open or come back. The ASSERT leaves this helper alone; a calling test or
// callback goes on after it.
void pressOk(QWidget* form) {
    auto* buttons = form->findChild<QDialogButtonBox*>("buttons");
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Walks the menus depth first and appends to the caller's vector, which is not cleared. An entry
// with a submenu contributes its children and not itself; separators and actions without data have
// no command number and are passed over. A command that stands in two menus is listed twice.
void collectIds(const QList<QAction*>& actions, std::vector<unsigned>& ids) {
    for (QAction* action : actions) {
        if (QMenu* sub = action->menu())
            collectIds(sub->actions(), ids);
        else if (!action->isSeparator() && action->data().isValid())
            ids.push_back(action->data().toUInt());
    }
}

// ---- the main menu

TEST(MainMenuCommands, EachWorksOrIsDisabled) {
    // Both windows are linked before the client starts. The checks after the loop rely on this:
    // RULE_WIZARD has to be enabled and a CFaxRuleSheet has to have been seen among the opened
    // windows.
    LinkAccountSetup();
    LinkRuleWizard();
    Client client({}, Client::LocalStore);
    {
        ModalAnswerer answerer;  // the wizard of a start without servers
        ASSERT_TRUE(client.start());
    }
    ASSERT_NE(onlyAccount("127.0.0.1", 1, "alice"), nullptr);  // nobody listens there
    CMainFrame* frame = client.frame();
    // Collects the web addresses the client hands to the desktop, so the end of the test can tell
    // that none was opened.
    UrlSink urls({"http", "https"});
    std::vector<unsigned> ids;
    collectIds(frame->menuBar()->actions(), ids);
    // Guards the loop below: a menu walk that found next to nothing would let the test pass
    // without trying the commands.
    ASSERT_GT(ids.size(), 40u);
    // Reached from the server pages, not the menu.
    QAction* webAdmin = frame->commandAction(fax::cmdid::WEB_ADMIN);
    // Added after the size check, so that it does not count towards the menu's own commands.
    ids.push_back(fax::cmdid::WEB_ADMIN);

    // Commands whose windows the client does not have yet: greyed out, never an empty window.
    const std::set<unsigned> waiting = {fax::cmdid::SCAN, fax::cmdid::TFTP_SETTINGS,
                                        fax::cmdid::SERVER_ADDRESS_BOOK};
    // Both sets are filled across the loop and read after it: one holds the commands found
    // enabled, the other the class names of the modal windows that came up.
    std::set<unsigned> enabled;
    std::set<std::string> opened;
    for (unsigned id : ids) {
        // Refreshed before each command, because one run earlier in the loop may have changed
        // which others are allowed.
        frame->updateCommandUI();
        QAction* action = frame->commandAction(id);
        SCOPED_TRACE(testing::Message() << "command " << id << " " << action->text().toStdString());
        if (waiting.count(id)) {
            EXPECT_FALSE(action->isEnabled());
        }
        // Being disabled is an accepted outcome here. The commands that have to be enabled are
        // named after the loop and looked up in the set.
        if (!action->isEnabled())
            continue;
        enabled.insert(id);
        if (id == fax::cmdid::APP_EXIT)
            continue;  // exit: ends the client, as its shut-down tests show
        // The windows that exist before the command. Comparing with this list afterwards singles
        // out those the command opened, so the main window is neither checked nor closed.
        const QWidgetList before = QApplication::topLevelWidgets();
        {
            // Notes the class of each modal window and returns false, meaning that the callback
            // did not complete it itself. The answerer lives until the queued events have run, so
            // a modal window opened late is still dealt with and cannot block the loop.
            ModalAnswerer answerer([&](QWidget* w) {
                opened.insert(w->metaObject()->className());
                return false;
            });
            action->trigger();
            // What the command queued for later (a window it opens) runs now.
            ASSERT_TRUE(fax::test::drainQueuedEvents());
        }
        // What an enabled command opens is a window of its own, not an empty frame.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->isVisible() && !qobject_cast<QMenu*>(w) &&
                !qobject_cast<CFaxPopupWnd*>(w)) {  // notifications go by themselves
                // The title is checked first and the window closed afterwards, so that it does not
                // stay around while the next commands run.
                EXPECT_FALSE(w->windowTitle().isEmpty()) << w->metaObject()->className();
                w->close();
            }
        // The loop goes on using the frame pointer taken at the start; if a command ended the main
        // window, the test has to stop here.
        ASSERT_NE(client.frame(), nullptr);
    }
    // The document's own working commands with one account and the local store.
    for (unsigned id : {fax::cmdid::FORCE_MOVE_INBOX, fax::cmdid::WEB_ADMIN,
                        fax::cmdid::SEND_RECEIVE_ALL, fax::cmdid::OFFLINE, fax::cmdid::APP_ABOUT})
        EXPECT_TRUE(enabled.count(id)) << id;
    // The rule wizard is linked as in the program: the menu opens it.
    EXPECT_TRUE(enabled.count(fax::cmdid::RULE_WIZARD));
    EXPECT_TRUE(opened.count("CFaxRuleSheet"));
    // So is the stamp library.
    EXPECT_TRUE(enabled.count(fax::cmdid::STAMP_LIBRARY));
    // The address book is linked as in the program: its window and the new-contact sheet open.
    EXPECT_TRUE(enabled.count(fax::cmdid::LOCAL_ADDRESS_BOOK));
    EXPECT_TRUE(enabled.count(fax::cmdid::NEW_CONTACT));
    // The web administration was asked of the only account; it cannot be reached here, so
    // nothing opened.
    EXPECT_TRUE(urls.opened.isEmpty()) << urls.opened.join(' ').toStdString();

    // With a second account the server commands no longer know which one is meant.
    ASSERT_NE(addAccount("127.0.0.2", 1, "bob"), nullptr);
    // The action object is the same one fetched before the loop; its enabled state follows the
    // second account once the commands are updated.
    frame->updateCommandUI();
    EXPECT_FALSE(webAdmin->isEnabled());
}

// The stamp library through the main menu: one window, brought back by a second command, whose
// layout survives closing it.
TEST(MainMenuCommands, StampLibraryOpensOnceAndKeepsItsLayout) {
    // The window is counted in two ways throughout, as visible top-level widgets and as documents
    // of the stamp template, so a second document without a second window would be noticed too.
    Client client({});
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    // Visible windows count, since a closed frame can remain as a hidden object until it is
    // deleted. The list is built anew on each call.
    auto libraries = [] {
        std::vector<CStampManageFrame*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* library = qobject_cast<CStampManageFrame*>(w);
                library && library->isVisible())
                found.push_back(library);
        return found;
    };
    frame->updateCommandUI();
    ASSERT_TRUE(frame->commandAction(fax::cmdid::STAMP_LIBRARY)->isEnabled());
    frame->executeCommand(fax::cmdid::STAMP_LIBRARY);
    ASSERT_EQ(libraries().size(), 1u);
    // A QPointer turns null when the frame is destroyed, which is what the wait after close()
    // watches for; a plain pointer could not tell.
    QPointer<CStampManageFrame> library = libraries().front();
    EXPECT_EQ(library->windowTitle(), "签章管理");
    EXPECT_EQ(client.app().getStampTemplate()->GetDocuments().size(), 1u);
    library->resize(900, 600);
    // The widths 260 and 640 add up to the 900 the window was just given. The left 260 is the
    // number looked for after the window has been closed and opened again.
    library->splitter()->setSizes({260, 640});
    frame->executeCommand(fax::cmdid::STAMP_LIBRARY);
    // Comparing the pointer, and not just the count, shows that the second command brought back
    // the same frame instead of replacing it.
    EXPECT_EQ(libraries(), std::vector<CStampManageFrame*>{library.data()});
    EXPECT_EQ(client.app().getStampTemplate()->GetDocuments().size(), 1u);

    library->close();
    // The frame is deleted through the event loop some time after close() returns, so the test
    // waits. The document has to be gone as well before the library is opened anew, or the next
    // command could find the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return library.isNull(); }, 5000));
    EXPECT_TRUE(client.app().getStampTemplate()->GetDocuments().empty());
    frame->executeCommand(fax::cmdid::STAMP_LIBRARY);
    ASSERT_EQ(libraries().size(), 1u);
    // This is a new frame with a new splitter, so the 260 set on the first one has to be restored
    // from what was kept when that one closed.
    EXPECT_EQ(libraries().front()->splitter()->sizes().front(), 260);
    libraries().front()->close();
}

// Where the viewer is missing, a small shell script takes its place, and a file it touches proves
// that the command started it. A viewer that is already installed is neither overwritten nor
// started; then the enabled state alone is checked.
TEST(MainMenuCommands, ProgramsOfTheBinDirectoryAreEnabledWhenPresent) {
    Client client({});
    ASSERT_TRUE(client.start());
    const fs::path bin = CFaxAppUtils::getLocalBinDir();
    const fs::path marker = fs::current_path() / "viewer-started";
    // A marker left by an earlier run would satisfy the wait below although nothing had been
    // started.
    fs::remove(marker);
    CMainFrame* frame = client.frame();
    frame->updateCommandUI();
    const bool hadViewer = fs::exists(bin / kArchiveViewerProgram);
    if (!hadViewer) {
        EXPECT_FALSE(frame->commandAction(fax::cmdid::ARCHIVE_VIEWER)->isEnabled());
        fs::create_directories(bin);
        fax::test::writeFile(bin / kArchiveViewerProgram,
                             "#!/bin/sh\ntouch '" + marker.string() + "'\n");
        // A freshly written file has no execute permission; without it the script could not be
        // started as a program.
        fs::permissions(bin / kArchiveViewerProgram, fs::perms::owner_all);
    }
    // The script has appeared since the last update, and the command's state takes notice of it
    // when it is computed again.
    frame->updateCommandUI();
    ASSERT_TRUE(frame->commandAction(fax::cmdid::ARCHIVE_VIEWER)->isEnabled());
    if (!hadViewer) {
        frame->executeCommand(fax::cmdid::ARCHIVE_VIEWER);
        // The program runs as a process of its own, so the marker turns up some time after the
        // command has returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(marker); }, 10000));
        fs::remove(bin / kArchiveViewerProgram);
    }
}

// The windows of the later rooms open through the window links: a linked window's command is
// enabled and opens it over the main window, an unlinked one's stays disabled.
TEST(WindowLinks, ALinkedWindowOpensAndAnUnlinkedOneStaysDisabled) {
    // One command and the way to link its window. The link function receives a callback to run in
    // place of a real window, so the test can count openings without building any of these
    // windows.
    struct Row {
        unsigned id;
        std::function<void(FaxWindowLinks&, std::function<void()>)> link;
    };
    const std::vector<Row> rows = {
        {fax::cmdid::LOCAL_ADDRESS_BOOK,
         [](FaxWindowLinks& w, auto opened) { w.localAddressBook = [=](QWidget*) { opened(); }; }},
        {fax::cmdid::NEW_CONTACT,
         [](FaxWindowLinks& w, auto opened) { w.newContact = [=](QWidget*) { opened(); }; }},
        {fax::cmdid::STAMP_LIBRARY,
         [](FaxWindowLinks& w, auto opened) { w.stampLibrary = [=](QWidget*) { opened(); }; }},
        {fax::cmdid::RULE_WIZARD,
         [](FaxWindowLinks& w, auto opened) { w.ruleWizard = [=](QWidget*) { opened(); }; }},
        {fax::cmdid::TFTP_SETTINGS,
         [](FaxWindowLinks& w, auto opened) { w.tftpSettings = [=](QWidget*) { opened(); }; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The unlinked pass comes first, so this row has not yet set its own link when the command
        // is expected to be disabled.
        for (bool linked : {false, true}) {
            int opened = 0;
            // The link is set before the client starts. Its callback refers to the counter of this
            // pass, so it must not be called once the pass has ended.
            if (linked)
                row.link(faxWindowLinks(), [&opened] { ++opened; });
            Client client({});
            client.linkStampLibrary = false;  // the row links it
            client.linkAddressBook = false;   // the row's link alone
            ASSERT_TRUE(client.start());
            CMainFrame* frame = client.frame();
            frame->updateCommandUI();
            EXPECT_EQ(frame->commandAction(row.id)->isEnabled(), linked);
            // Executed in the unlinked pass as well: the count has to stay 0 then, which shows
            // that the command itself respects the missing link and not just its greyed-out menu
            // entry.
            frame->executeCommand(row.id);
            EXPECT_EQ(opened, linked ? 1 : 0);
        }
    }
    // The send sheet too: without it a new fax cannot begin.
    Client client({});
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    frame->updateCommandUI();
    EXPECT_TRUE(frame->commandAction(fax::cmdid::NEW_FAX)->isEnabled());
    // The links are shared by the whole program and read again on each update, so clearing one
    // disables the command without restarting the client.
    faxWindowLinks().sendSheet = nullptr;
    frame->updateCommandUI();
    EXPECT_FALSE(frame->commandAction(fax::cmdid::NEW_FAX)->isEnabled());
}

// ---- web administration

TEST(WebAdmin, OpensTheApplianceAddressInTheBrowser) {
    ApplianceClient s;
    s.start(R"({"srvver": "010402", "model": "0102010000",
            "accounts": {"admin": {"password": "pw", "rights": ",8-11,"}},
            "config": {"keys": {"g_HOSTNAME": "fax", "g_ETHIP": "10.9.8.7"}}})");
    if (!s.started)
        return;  // failed or skipped, with the reason
    struct Row {
        const char* host;
        const char* opened;
    };
    // A host with a dot after its first character is used itself; otherwise the appliance's
    // own address.
    Client& client = s.client;
    for (const Row& r :
         {Row{"127.0.0.1", "http://127.0.0.1"}, Row{"localhost", "http://10.9.8.7"}}) {
        SCOPED_TRACE(r.host);
        // The account has to be the single one, because the command is disabled when several
        // servers could be meant.
        IFaxFolder* server = onlyAccount(r.host, s.appliance.port(), "admin");
        ASSERT_NE(server, nullptr);
        // The node is open, as when its pages are shown.
        ASSERT_TRUE(openSession(server)) << FaxErrorHelper::getErrorMessage();
        // A new sink for each row, so that the comparison below sees just the address opened for
        // this host.
        UrlSink urls({"http"});
        QAction* webAdmin = client.frame()->commandAction(fax::cmdid::WEB_ADMIN);
        client.frame()->updateCommandUI();
        ASSERT_TRUE(webAdmin->isEnabled());
        ModalAnswerer answerer;
        client.frame()->executeCommand(fax::cmdid::WEB_ADMIN);
        EXPECT_EQ(urls.opened, QStringList{r.opened}) << answerer.messages.join('|').toStdString();
        EXPECT_TRUE(answerer.messages.isEmpty()) << answerer.messages.join('|').toStdString();
    }
}

// ---- transfer log

// Reads a workbook back with openpyxl: one line per row, cells separated by tabs.
std::string readWorkbook(const fs::path& path) {
    QProcess python;
    // The script opens the workbook itself and passes the file object on, because openpyxl checks
    // the extension of a path and refuses ".xls". Empty cells are written as empty text, so the
    // number of tabs in a line still shows the number of columns.
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sys, openpyxl\n"
                  "wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))\n"
                  "ws = wb['Sheet1']\n"
                  "for row in ws.iter_rows(values_only=True):\n"
                  "    sys.stdout.buffer.write(('\\t'.join('' if v is None else str(v) for v in "
                  "row) + '\\n').encode())\n",
                  QString::fromStdString(path.string())});
    python.waitForFinished(30000);
    // Error output is appended, so a workbook that cannot be read shows Python's own message in
    // the failed comparison.
    return python.readAllStandardOutput().toStdString() +
           python.readAllStandardError().toStdString();
}

// Follows one log line from the appliance's file through the client's log folder into the
// workbook, and compares the whole sheet, titles included, as a single text.
TEST(TransferLogExport, WritesTitlesAndRowsAsTheyStand) {
    ApplianceClient s;
    s.logOn(
        R"({"srvver": "010402", "accounts": {"admin": {"password": "pw", "rights": ",8-11,8-40,8-31,8-51,8-13,8-12,"}}})",
        "admin", [&](const fs::path& root) {
            // Builds 19 cells separated by tabs: "f0", "f1" and so on, with a fax number at index
            // 7 and, at index 14, a name with an apostrophe and a Chinese character, the two
            // things a careless export would damage.
            std::string line;
            for (int i = 0; i < 19; ++i)
                line += (i ? "\t" : "") + std::string(i == 14  ? "O'Brien 王"
                                                      : i == 7 ? "010-8888"
                                                               : "f" + std::to_string(i));
            fax::test::writeFile(root / "etc/xferfaxlog", line + "\n");
        });
    if (!s.server)
        return;  // failed or skipped, with the reason
    Client& client = s.client;
    IFaxFolder* server = s.server;
    IFaxFolder* log = nullptr;
    // The log folder shows up below the server some time after log-on. The assignment inside the
    // condition keeps the folder that was found for the rest of the test.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (log = childOfType(server, IFaxFolder::TYPE_SERVER_LOG)) != nullptr; },
        10000));

    const fs::path target = fs::current_path() / "log export.xls";
    // Fills in the save dialog and leaves other modal windows to the answerer. The text of a
    // message box then ends up in answerer.messages, which the assertion below prints when no file
    // was written.
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog)
            chooseInFileDialog(dialog, QString::fromStdString(target.string()));
        return dialog != nullptr;
    });
    client.document()->exportLogToExcel(log);
    ASSERT_TRUE(fs::exists(target)) << answerer.messages.join('|').toStdString();
    // Every cell as the log gave it, the quote and the Chinese text included.
    std::vector<FaxFileHelper::LOG_DATA> records;
    // The log is read a second time through the client's own reader, and the expected row is put
    // together from that. The check of field 14 ties this reading to the line written above, so
    // both cannot be wrong in the same way unnoticed.
    ASSERT_TRUE(ReadFolderLog(log, &records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fields[14], "O'Brien 王");
    // There are 19 titles, one for each field, and their order is part of the check: counted from
    // 0, title 7 is the fax number and title 14 the sender's name, matching the special cells of
    // the log line.
    std::string expected =
        "时间\t类型\t序号\t端口\t任务ID\t任务标志\t邮件\t传真号码\tCSI/"
        "TSI\t参数\t页数\t发送时间\t通话"
        "时间\t失败原因\t发送者名称\t发送者号码\t发送者标识\t拥有者\tDCS\n";
    for (std::size_t i = 0; i < records[0].fields.size(); ++i)
        expected += (i ? "\t" : "") + records[0].fields[i];
    EXPECT_EQ(readWorkbook(target), expected + "\n");
}

// ---- the server tree's commands

TEST(ServerTreeCommands, RunInTheDocumentOrAreDisabledWithoutAWindow) {
    ApplianceClient s;
    // Links the maintenance windows before log-on; the wizard commands checked below are expected
    // to be enabled and to open a CServerUpgradeSheet.
    LinkServerMaintenance();
    s.logOn(
        R"({"srvver": "010402", "accounts": {"admin": {"password": "pw", "rights": ",8-11,8-40,8-31,8-51,8-13,8-12,"}}})",
        "admin",
        [&](const fs::path& root) { fax::test::writeFile(root / "etc/xferfaxlog", "a\tb\tc\n"); });
    if (!s.server)
        return;  // failed or skipped, with the reason
    Client& client = s.client;
    IFaxFolder* server = s.server;
    IFaxFolder* log = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (log = childOfType(server, IFaxFolder::TYPE_SERVER_LOG)) != nullptr; },
        10000));
    CMainFrame* frame = client.frame();
    CFaxSFTreeView* view = frame->serverTree();
    // The commands act on the folder that is current in the window, so the server tree is brought
    // to the front before its node is selected.
    frame->pane(fax::paneid::SERVERS)->show();
    frame->pane(fax::paneid::SERVERS)->raise();
    QTreeWidgetItem* node = view->findItem(server);
    ASSERT_NE(node, nullptr);
    view->tree()->setCurrentItem(node);
    // Updates the commands before each query, so the answer belongs to the node selected at that
    // moment. The same helper therefore serves for the server now and for the log later.
    auto enabled = [&](unsigned id) {
        frame->updateCommandUI();
        return frame->commandAction(id)->isEnabled();
    };

    // The node's commands: what has a window follows the mask, the rest stays disabled, on the
    // menu and on the node's page alike.
    const unsigned mask = server->getAction();
    // Selecting the server has to bring up its status page; with another view in its place the
    // cast gives null and the test stops before using the links.
    auto* page = dynamic_cast<CFormServerStatus*>(frame->folderView());
    ASSERT_NE(page, nullptr);
    const bool settings = (mask & IFaxFolder::ACTION_SERVER_SETTINGS) != 0;
    // Without this bit the wizard rows would expect "disabled" and the part that opens the wizards
    // could not work.
    ASSERT_TRUE(settings);
    // Each row pairs a command with the state it should have. The server address book is expected
    // to be off whatever the mask says, and ACCOUNT_INFO depends on the bit 0x2000.
    const struct {
        unsigned id;
        bool on;
    } states[] = {{fax::cmdid::BACKUP_WIZARD, settings},
                  {fax::cmdid::UPGRADE_WIZARD, settings},
                  {fax::cmdid::LINE_TEST_WIZARD, settings},
                  {fax::cmdid::SERVER_USERS, (mask & IFaxFolder::ACTION_USER_ADMIN) != 0},
                  {fax::cmdid::SERVER_ADDRESS_BOOK, false},
                  {fax::cmdid::ACCOUNT_INFO, (mask & 0x2000) != 0},
                  {fax::cmdid::SERVER_SETTINGS, (mask & IFaxFolder::ACTION_SERVER_SETTINGS) != 0}};
    for (const auto& s : states) {
        SCOPED_TRACE(s.id);
        EXPECT_EQ(enabled(s.id), s.on);
        // The server address book is compared on the menu alone; its link is not asked of the
        // page.
        if (s.id != fax::cmdid::SERVER_ADDRESS_BOOK) {
            EXPECT_EQ(page->link(s.id)->isEnabled(), s.on);
        }
    }
    // The maintenance commands open the wizard of their mode over the node, from the menu and
    // from the node's page.
    const struct {
        unsigned id;
        int mode;
        unsigned caption;
    } wizards[] = {{fax::cmdid::BACKUP_WIZARD, 1, fax::strid::SYSTEM_BACKUP_CAPTION},
                   {fax::cmdid::UPGRADE_WIZARD, 6, fax::strid::SYSTEM_UPGRADE_CAPTION},
                   {fax::cmdid::LINE_TEST_WIZARD, 0, fax::strid::SERVER_TEST_CAPTION}};
    for (const auto& w : wizards) {
        SCOPED_TRACE(w.id);
        for (bool fromPage : {false, true}) {
            // Starts at -1 because 0 is a real mode, that of the line test; a sheet that did not
            // open would otherwise pass for it.
            int mode = -1;
            QString caption;
            IFaxFolder* node = nullptr;
            ModalAnswerer answerer([&](QWidget* modal) {
                // The values are copied while the sheet exists, since it may be gone when the
                // command returns. Returning false leaves the sheet unfinished, so no maintenance
                // is run on the appliance.
                if (auto* sheet = qobject_cast<CServerUpgradeSheet*>(modal)) {
                    mode = sheet->mode();
                    caption = sheet->windowTitle();
                    node = sheet->server();
                }
                return false;
            });
            if (fromPage)
                page->link(w.id)->click();
            else
                frame->executeCommand(w.id);
            EXPECT_EQ(mode, w.mode);
            EXPECT_EQ(caption.toStdString(), fax::platform::loadString(w.caption));
            EXPECT_EQ(node, server);
        }
    }
    // The log's export, from its item.
    QTreeWidgetItem* logItem = nullptr;
    // The tree gains the item for the log after the folder itself exists, so it is waited for
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (logItem = view->findItem(log)) != nullptr; }, 5000));
    view->tree()->setCurrentItem(logItem);
    ASSERT_TRUE(enabled(fax::cmdid::EXPORT_LOG));
    // The log has no settings bit: the wizards are off there.
    ASSERT_EQ(log->getAction() & IFaxFolder::ACTION_SERVER_SETTINGS, 0u);
    for (const auto& w : wizards)
        EXPECT_FALSE(enabled(w.id)) << w.id;
    const fs::path target = fs::current_path() / "from the tree.xls";
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog)
            chooseInFileDialog(dialog, QString::fromStdString(target.string()));
        return dialog != nullptr;
    });
    // Takes the way through the command and the selected item, where the export test above calls
    // the document directly; both have to end in a written file.
    frame->executeCommand(fax::cmdid::EXPORT_LOG);
    EXPECT_TRUE(fs::exists(target)) << answerer.messages.join('|').toStdString();
}

// ---- store files

fs::path storeFilePath(IFaxFolder* store) {
    return store->getPath();
}

// The streams of a store file as python3-olefile lists them, one a line; the reason on failure.
std::string storeStreams(const fs::path& path) {
    // Each stream is printed with the names of its storages joined by "/", so a slash in the
    // result means a stream inside a storage. When olefile cannot read the file, Python's
    // traceback is returned instead, and the callers look for the word "Error" in it.
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sys, olefile\n"
                  "ole = olefile.OleFileIO(sys.argv[1])\n"
                  "for entry in sorted('/'.join(e) for e in ole.listdir(streams=True, "
                  "storages=False)):\n"
                  "    print(entry)\n",
                  QString::fromStdString(path.string())});
    python.waitForFinished(30000);
    return python.readAllStandardOutput().toStdString() +
           python.readAllStandardError().toStdString();
}

// GetFolderFiles hands out record objects that belong to the caller, so they are deleted here
// after counting.
int recordCount(IFaxFolder* folder) {
    std::vector<IFaxFile*> files;
    GetFolderFiles(folder, "", &files);
    const int n = static_cast<int>(files.size());
    for (IFaxFile* f : files)
        delete f;
    return n;
}

// Uses a single draft as a tracer: its count goes 1, 0 after deletion, 1 after the import, and has
// to stay 1 through a refused import and the move of the store file.
TEST(StoreFileCommands, ExportImportAndMoveKeepTheStoreReadable) {
    Client client({}, Client::LocalStore);
    ASSERT_TRUE(client.start());
    COrvexDeskDoc* doc = client.document();
    IFaxFolder* store = GetLocalFactoryFolder()->getChild(0);
    ASSERT_NE(store, nullptr);
    // One draft record to carry along.
    const fs::path draft = fs::current_path() / "note.txt";
    // The file's content does not matter later; the test follows the record by its count.
    fax::test::writeFile(draft, "draft text");
    ASSERT_TRUE(
        FaxVaultHelper::saveFromLocal(IFaxFolder::TYPE_LOCAL_DRAFT, "", "", draft.string()));
    // The store rebuilds its folders when it takes in another file: they are asked for anew.
    auto drafts = [] { return recordCount(FaxVaultHelper::getDefaultDraftFolder()); };
    ASSERT_EQ(drafts(), 1);

    // The answer for the next file dialog. The callback holds it by reference, so each step sets
    // it before calling the document; left empty, the dialog is not answered and counts as
    // cancelled.
    std::string chosen;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || chosen.empty())
            return false;
        chooseInFileDialog(dialog, QString::fromStdString(chosen));
        return true;
    });
    const fs::path exported = fs::current_path() / "exported.fsd";
    chosen = exported.string();
    doc->exportStoreFile(store);
    ASSERT_TRUE(fs::exists(exported)) << FaxErrorHelper::getErrorMessage();
    // The export is read by a tool other than the client, so a file that the client alone could
    // understand would fail here.
    const std::string streams = storeStreams(exported);
    EXPECT_NE(streams.find('/'), std::string::npos) << streams;
    EXPECT_EQ(streams.find("Error"), std::string::npos) << streams;

    // The draft goes; importing the export brings it back.
    {
        IFaxFolder* folder = FaxVaultHelper::getDefaultDraftFolder();
        std::vector<IFaxFile*> files;
        ASSERT_TRUE(GetFolderFiles(folder, "", &files));
        // Deletes the record from the store for good. The objects in the vector remain the
        // caller's and are freed in the loop that follows.
        ASSERT_TRUE(folder->handleFiles(&files, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr))
            << FaxErrorHelper::getErrorMessage();
        for (IFaxFile* f : files)
            delete f;
    }
    // Makes sure that the draft counted after the import comes from the exported file and not from
    // an incomplete deletion.
    ASSERT_EQ(drafts(), 0);
    chosen = exported.string();
    doc->importStoreFile(store);
    EXPECT_EQ(drafts(), 1) << answerer.messages.join('|').toStdString();

    // A file that is no store file: the reason is shown, nothing changes.
    const fs::path bogus = fs::current_path() / "bogus.fsd";
    fax::test::writeFile(bogus, "not a store");
    chosen = bogus.string();
    doc->importStoreFile(store);
    // The messages add up over the whole test, so exactly one means that the export and the first
    // import showed none and the refused file showed one.
    EXPECT_EQ(answerer.messages.size(), 1) << answerer.messages.join('|').toStdString();
    EXPECT_EQ(drafts(), 1);

    // Moving the store file: the records follow it and the file reads back.
    const fs::path before = storeFilePath(store);
    // The old path was read before the move, because the check that the old file has gone needs it
    // afterwards.
    const fs::path moved = fs::current_path() / "moved.fsd";
    fs::create_directories(moved.parent_path());
    chosen = moved.string();
    doc->moveStoreFile(store);
    ASSERT_TRUE(fs::exists(moved)) << before << " " << FaxErrorHelper::getErrorMessage() << " "
                                   << answerer.messages.join('|').toStdString();
    EXPECT_FALSE(fs::exists(before));
    EXPECT_EQ(drafts(), 1);
    EXPECT_EQ(storeStreams(moved).find("Error"), std::string::npos);

    // Cancel does nothing.
    chosen.clear();
    // The store folder is fetched again instead of reusing the pointer from before the move, since
    // the store may have rebuilt its folders.
    doc->moveStoreFile(GetLocalFactoryFolder()->getChild(0));
    EXPECT_TRUE(fs::exists(moved));
}

// ---- local access password

// The number of "pwd" records in the drafts.
int passwordRecords() {
    // The password's record is told apart from ordinary drafts by its local file name. The count
    // should be 1 after a change, which shows that the new record replaced the old one instead of
    // joining it.
    std::vector<IFaxFile*> files;
    GetFolderFiles(FaxVaultHelper::getDefaultDraftFolder(), "", &files);
    int n = 0;
    for (IFaxFile* f : files) {
        n += f->getLocalFileName() == "pwd" ? 1 : 0;
        delete f;
    }
    return n;
}

TEST(LocalPassword, ChangedOnlyWithTheRightOldPasswordAndKeptAsADigest) {
    Client client({}, Client::LocalStore);
    ASSERT_TRUE(client.start());
    COrvexDeskDoc* doc = client.document();
    EXPECT_EQ(doc->getLocalPassword(), "");

    // An older entry holds the password itself.
    const fs::path legacy = CFaxAppUtils::getLocalTempDir() + "pwd";
    // The name of this temporary file matters: it becomes the local file name of the record, and
    // "pwd" is what marks the password's entry.
    fax::test::writeFile(legacy, "旧密码");
    ASSERT_TRUE(
        FaxVaultHelper::saveFromLocal(IFaxFolder::TYPE_LOCAL_DRAFT, "", "", legacy.string()));
    // The file can go once it has been saved; the password is read from the store from here on.
    fs::remove(legacy);
    ASSERT_TRUE(localPasswordMatches("旧密码", doc->getLocalPassword()));
    ASSERT_FALSE(isLocalPasswordDigest(doc->getLocalPassword()));

    struct Change {
        const char* name;
        const char* oldPassword;
        const char* password;
        const char* repeat;
        bool changed;
    };
    // The rows build on each other. The first three are refused and leave the older entry in
    // place. The fourth accepts it with blanks around it and stores a digest of "neu1", which the
    // fifth then has to give as its old password. A new row has to fit the password left by the
    // one before it.
    const Change changes[] = {
        {"none of the old form typed", "", "neu1", "neu1", false},
        {"wrong old password", "错的", "neu1", "neu1", false},
        {"repetition differs", "旧密码", "neu1", "neu2", false},
        {"older form replaced", " 旧密码 ", " neu1 ", "neu1", true},
        {"digest form replaced", "neu1", "新的2", "新的2", true},
    };
    std::string expected;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Read anew for each row: a refused change has to leave exactly this text, and an accepted
        // one must no longer match it.
        const std::string before = doc->getLocalPassword();
        // Fills in the password dialog alone. The message box of a refused change gets false and
        // is closed by the answerer, which keeps its text.
        ModalAnswerer answerer([&](QWidget* modal) {
            if (modal != activeSmallDialog())
                return false;
            edit(modal, 5292)->setText(c.oldPassword);
            edit(modal, 5294)->setText(c.password);
            edit(modal, 5345)->setText(c.repeat);
            pressOk(modal);
            return true;
        });
        doc->changeLocalPassword(nullptr);
        const std::string after = doc->getLocalPassword();
        if (!c.changed) {
            // One message and not more: a refusal ends the change instead of asking again.
            EXPECT_EQ(answerer.messages, QStringList{"密码不一致或旧密码输入错误"});
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_TRUE(answerer.messages.isEmpty()) << answerer.messages.join('|').toStdString();
        EXPECT_TRUE(isLocalPasswordDigest(after)) << after;
        // Blanks at the ends are cut off before the password is stored, so " neu1 " is expected to
        // match as "neu1".
        expected = QString(c.password).trimmed().toStdString();
        // The password itself must not be readable anywhere in the stored entry.
        EXPECT_EQ(after.find(expected), std::string::npos);
        EXPECT_TRUE(localPasswordMatches(expected, after));
        // Typing the previous entry must not open the new one, be it the old password itself, as
        // in the fourth row, or its digest, as in the fifth.
        EXPECT_FALSE(localPasswordMatches(before, after));
        EXPECT_EQ(passwordRecords(), 1);
    }

    // Asking: blanks are not part of the password; only blanks are refused.
    int asked = 0;
    ModalAnswerer blanks([&](QWidget* modal) {
        if (modal != activeSmallDialog())
            return false;
        EXPECT_FALSE(edit(modal, 5292)->isVisible());
        EXPECT_FALSE(edit(modal, 5345)->isVisible());
        // The first prompt gets three blanks and is refused with a message; the dialog then comes
        // back, and the second prompt gets the password with blanks around it, which are cut off.
        // The counter tells the two prompts apart.
        edit(modal, 5294)->setText(asked++ == 0 ? "   " : " 新的2 ");
        pressOk(modal);
        return true;
    });
    EXPECT_EQ(doc->askLocalPassword(), "新的2");
    EXPECT_EQ(blanks.messages, QStringList{"口令不能为空"});
    // The password entered is remembered by the document in its trimmed form, so it can be matched
    // against the stored digest without asking again.
    EXPECT_EQ(doc->getEnteredPassword(), "新的2");
    EXPECT_TRUE(localPasswordMatches(doc->getEnteredPassword(), doc->getLocalPassword()));
}

// The first item of the local tree that shows a folder of that type.
QTreeWidgetItem* localItem(CMainFrame* frame, int type) {
    // Items without a folder are skipped, and null is returned when no item has the type, so the
    // caller has to check.
    for (QTreeWidgetItemIterator it(frame->localTree()->tree()); *it; ++it)
        if (IFaxFolder* f = CFaxTreeCtrl::folderOf(*it); f && f->getType() == type)
            return *it;
    return nullptr;
}

// Stores the local access password's record as it stands in the drafts.
void storePasswordEntry(const std::string& entry) {
    // Goes through a temporary file because saveFromLocal takes a path; the name "pwd" marks the
    // record as the password's entry. The text is stored unchanged, so a caller can supply a
    // digest or, for the older form, the password itself.
    const fs::path path = CFaxAppUtils::getLocalTempDir() + "pwd";
    fax::test::writeFile(path, entry);
    ASSERT_TRUE(FaxVaultHelper::saveFromLocal(IFaxFolder::TYPE_LOCAL_DRAFT, "", "", path.string()));
    fs::remove(path);
}

// Lists the drafts through the tree as a user would, and checks for each kind of entry how many
// rows appear, how often the password is asked and which messages are shown.
TEST(LocalPasswordGate, TheDraftsListOnlyWithTheRightPasswordInEitherForm) {
    Client client({}, Client::LocalStore);
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    const fs::path note = fs::current_path() / "note.txt";
    fax::test::writeFile(note, "draft text");
    ASSERT_TRUE(FaxVaultHelper::saveFromLocal(IFaxFolder::TYPE_LOCAL_DRAFT, "", "", note.string()));
    QTreeWidget* tree = frame->localTree()->tree();
    QTreeWidgetItem* drafts = localItem(frame, IFaxFolder::TYPE_LOCAL_DRAFT);
    ASSERT_NE(drafts, nullptr);

    std::string typed;
    int asked = 0;
    ModalAnswerer answerer([&](QWidget* modal) {
        if (modal != activeSmallDialog())
            return false;
        // Counts the prompts, so that a listing which asks twice, or does not ask at all, is
        // noticed even when its rows are right.
        ++asked;
        edit(modal, 5294)->setText(QString::fromStdString(typed));
        pressOk(modal);
        return true;
    });
    // The drafts listed afresh: their rows, or -1 without a list.
    auto listDrafts = [&] {
        tree->setCurrentItem(drafts);
        // The list fills after the selection has returned, so the count is taken when filling is
        // over. The -1 keeps "no list at all" apart from the 0 rows that a wrong password should
        // give.
        auto* list = dynamic_cast<CFaxFileReportView*>(frame->folderView());
        if (!list || !QTest::qWaitFor([&] { return !list->isFilling(); }, 10000))
            return -1;
        return list->model()->recordCount();
    };
    struct Row {
        const char* name;
        std::string entry;  // stored before listing; empty: kept
        const char* typed;
        int rows;
        int asks;
        QStringList messages;
    };
    // The rows share one session and one store. The digest of the second row stays for the third,
    // where the right password opens the list, and the fourth expects no further prompt because
    // that password is remembered. The fifth stores a different entry, so the remembered password
    // no longer fits and one prompt is expected again.
    const Row rows[] = {
        {"no password", "", "", 1, 0, {}},
        {"digest, wrong password", makeLocalPasswordEntry("开门"), "guess", 0, 1, {"密码输入错误"}},
        {"digest, right password", "", " 开门 ", 1, 1, {}},
        {"entered once a session", "", "", 1, 0, {}},
        {"older form holding the password", "旧密码", "旧密码", 1, 1, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Stored while the drafts are not listed, which would ask at once.
        tree->setCurrentItem(tree->topLevelItem(0));
        if (!r.entry.empty())
            storePasswordEntry(r.entry);
        typed = r.typed;
        asked = 0;
        // One answerer serves all rows, so its messages are cleared to compare just those of this
        // listing.
        answerer.messages.clear();
        // The password's own record is never a row.
        EXPECT_EQ(listDrafts(), r.rows);
        EXPECT_EQ(asked, r.asks);
        EXPECT_EQ(answerer.messages, r.messages);
    }
}

// ---- input controls
// ---- input controls

TEST(DialEdit, RefusesLettersAndPastedBlanks) {
    // From "a0#b1*" the two letters are dropped one by one and the rest stays, so a refused key
    // does not end the input.
    CDailEdit edit;
    edit.show();
    QTest::keyClicks(&edit, "a0#b1*");
    EXPECT_EQ(edit.text(), "0#1*");
    // The new set replaces the earlier extra characters: "#" is refused now, while "P" is taken
    // and the digit 2 is still accepted. Text typed before, with its "#" and "*", is left as it
    // is.
    edit.setAllowedChars("P");
    QTest::keyClicks(&edit, "#P2");
    EXPECT_EQ(edit.text(), "0#1*P2");
    // Keys that type nothing still work.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "0#1*P");

    edit.setAllowedChars(kDefaultDialChars);
    edit.clear();
    QApplication::clipboard()->setText("010-8888");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "010-8888");
    QApplication::clipboard()->setText("010 8888");
    ModalAnswerer answerer;
    // A paste is taken as a whole or not at all. The blank in "010 8888" rejects all of it, so the
    // field keeps the earlier number and a message gives the reason.
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "010-8888");
    EXPECT_EQ(answerer.messages, QStringList{"粘贴的电话号码有无效字符"});
    // Copying out and the context menu are not offered.
    EXPECT_EQ(edit.contextMenuPolicy(), Qt::NoContextMenu);
}

TEST(LoginNameEdit, KeepsNamesFromStartingWithADigit) {
    CUnixUserEdit edit;
    edit.show();
    // The first 9 is refused because it would begin the name; the second follows the "x" and is
    // allowed, which gives "x9_-".
    QTest::keyClicks(&edit, "9x9_-");
    // The accented letter is sent as a handmade event that carries its text; it has to be refused
    // although it is a letter.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, "é");
    QApplication::sendEvent(&edit, &accented);
    EXPECT_EQ(edit.text(), "x9_-");
    // With the cursor moved to the front the 7 would become the first character, so the rule has
    // to look at the position and not just at whether the field is empty.
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClicks(&edit, "7");
    EXPECT_EQ(edit.text(), "x9_-");
    edit.clear();
    // Pasting follows a rule of its own: "li_si" is refused as a whole although "_" can be typed,
    // while "li.si" goes in.
    QApplication::clipboard()->setText("li_si");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "");
    QApplication::clipboard()->setText("li.si");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "li.si");
    // Text set from elsewhere loses its leading digits too.
    edit.setText("12wang");
    EXPECT_EQ(edit.text(), "wang");
}

TEST(UserChoiceEdit, EmptyListLeavesItEmpty) {
    // The field is read-only: its text comes from the users set on it, not from the keyboard.
    CFaxUserSelEdit edit;
    EXPECT_TRUE(edit.isReadOnly());
    edit.setUsers("");
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(edit.getUserIds(), "");
    EXPECT_EQ(edit.getUserNames(), "");
}

// In the scripted directory the third part of an entry is the user's number and the sixth the
// display name, so "li" is 6 and "zhang" is 5. The checks move between number, login and display
// name in both directions.
TEST(UserChoiceDirectory, ResolvesIdsAndLoginsThroughTheApplianceDirectory) {
    ApplianceClient s;
    s.logOn(R"({"srvver": "010402", "accounts": {"zhang": {"password": "pw", "rights": ",8-11,"}},
            "directory": {"users": ["zhang:u:5:0:1:张三:::", "li:u:6:0:1:李四:::"]}})",
            "zhang");
    if (!s.server)
        return;  // failed or skipped, with the reason
    IFaxFolder* server = s.server;
    CFaxUserSelEdit edit;
    edit.setFolder(server);
    // Empty elements name nobody, not the logged-on user.
    struct Row {
        const char* list;
        const char* ids;
    };
    // Empty elements are dropped wherever they stand. In "li,,6" the login and the number both
    // mean user 6, and the result "6,6" shows that repeated users are kept. A lone comma leaves
    // nothing.
    for (const Row& r : {Row{"6,", "6"}, Row{",6", "6"}, Row{"li,,6", "6,6"}, Row{",", ""}}) {
        SCOPED_TRACE(r.list);
        edit.setUsers(r.list);
        EXPECT_EQ(edit.getUserIds(), r.ids);
    }
    // Numbers and logins may be mixed, and the order given is kept in the numbers, the names and
    // the visible text.
    edit.setUsers("6,zhang");
    EXPECT_EQ(edit.getUserIds(), "6,5");
    EXPECT_EQ(edit.getUserNames(), "李四,张三");
    EXPECT_EQ(edit.text(), "李四,张三");
    std::vector<IFaxUser::USER_DATA*> users;
    // Fills the vector in the order of the list. The entries are not deleted here; the test just
    // looks at them.
    edit.getUsers(users);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]->name, "li");
    EXPECT_EQ(edit.getUserName(5), "张三");
    EXPECT_EQ(edit.getUserName(99), "");
}

TEST(ListBoxToolTip, ShowsTheItemTextCutTo79Characters) {
    CExListBox list;
    // With 100 characters the text is longer than the limit, so the tip has to end after 79; the
    // second item shows that a short text comes through uncut.
    const QString longText = QString(100, QChar(u'传'));
    list.addItem(longText);
    list.addItem("short");
    list.resize(200, 100);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        const QRect rect = list.visualItemRect(list.item(row));
        // Sends the help event straight to the viewport, the widget that receives the mouse in a
        // list, so the test does not depend on a resting pointer or the delay before a tip.
        QHelpEvent help(QEvent::ToolTip, rect.center(),
                        list.viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(list.viewport(), &help);
        EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
        EXPECT_EQ(QToolTip::text(), row == 0 ? longText.left(79) : QString("short"));
        QToolTip::hideText();
    }
}

TEST(ComboBoxDropDown, IsTallerOnceAndStaysSo) {
    QWidget page;
    auto* plain = new QComboBox(&page);
    auto* combo = new CFaxComboBox(&page);
    // Both boxes get the same items on the same page, so a difference in height between the two
    // lists can be put down to the combo box class.
    for (int i = 0; i < 30; ++i) {
        plain->addItem(QString("项目 %1").arg(i));
        combo->addItem(QString("项目 %1").arg(i));
    }
    page.resize(300, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The window of the view is the popup that drops down. Its height is read while it is open,
    // after any enlargement has been made.
    auto popupHeight = [](QComboBox* box) {
        box->showPopup();
        const int h = box->view()->window()->height();
        box->hidePopup();
        return h;
    };
    const int plainHeight = popupHeight(plain);
    EXPECT_FALSE(combo->enlarged());
    const int first = popupHeight(combo);
    EXPECT_TRUE(combo->enlarged());
    EXPECT_EQ(first, plainHeight + CFaxComboBox::kExtraHeight);
    // The extra height is added at the first opening and must not be added again at the second.
    EXPECT_EQ(popupHeight(combo), first);
}

TEST(ContactLink, OpensThroughTheDesktopOnlyWebAndMail) {
    // The sink also takes "file" and "smb", so if such a link were let through it would be
    // recorded in the list compared at the end instead of reaching the desktop.
    UrlSink urls({"http", "https", "mailto", "file", "smb"});
    EXPECT_GT(CPhoneBookHyperLink::openLink("www.example.com", 1), 32);
    EXPECT_GT(CPhoneBookHyperLink::openLink("li@example.com", 1), 32);
    EXPECT_LE(CPhoneBookHyperLink::openLink("file:///etc/passwd", 1), 32);
    EXPECT_LE(CPhoneBookHyperLink::openLink("smb://server/share", 1), 32);
    EXPECT_LE(CPhoneBookHyperLink::openLink("x; xterm", 1), 32);
    EXPECT_EQ(urls.opened, (QStringList{"http://www.example.com", "mailto:li@example.com"}));
}

// ---- progress bar

QColor shade(COLORREF c) {
    // A COLORREF holds red in its lowest byte, then green, then blue. So 0xFB9999 is red 0x99,
    // green 0x99 and blue 0xFB, a light blue; reading it in the order of a web colour would swap
    // red and blue.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

TEST(ProgressBar, PaintsTheBevelledBarAndTheRunningStripes) {
    CZProgressCtrl bar;
    bar.resize(200, 20);
    bar.setRange(0, 100);
    bar.setBarColor(0xC80000);
    EXPECT_EQ(bar.shades().light3, 0xFB9999u);
    // The background is taken from the current palette, so the comparisons do not depend on the
    // style in use.
    const QColor face = QApplication::palette().color(QPalette::Button);

    // At the lower bound only the background shows.
    bar.setValue(0);
    QImage image = bar.render();
    EXPECT_EQ(QColor(image.pixel(1, 10)), face);
    EXPECT_EQ(QColor(image.pixel(100, 10)), face);

    bar.setValue(50);
    image = bar.render();
    // The value 50 of 0 to 100 covers half of the 200 pixels, so the bar is 100 wide. That is why
    // x = 50 is looked up inside the bar and x = 150 beyond it.
    EXPECT_EQ(bar.barRect().width(), 100);
    EXPECT_EQ(QColor(image.pixel(50, 10)), shade(0xFB9999));  // the bar's face
    EXPECT_EQ(QColor(image.pixel(50, 2)), shade(0xFB3333));   // light1 near the top
    EXPECT_EQ(QColor(image.pixel(50, 18)), shade(0x950000));  // dark1 near the bottom
    EXPECT_EQ(QColor(image.pixel(150, 10)), face);            // beyond the bar

    // Animated: stripes over the whole bar, moving one pixel a tick.
    bar.show();
    bar.setAnimated(true);
    EXPECT_TRUE(bar.animationTimerActive());
    // While animated the bar ignores its value and fills the whole control, so x = 150, plain
    // background a moment ago, is now covered by stripes.
    EXPECT_EQ(bar.barRect(), bar.rect());
    image = bar.render();
    EXPECT_NE(QColor(image.pixel(150, 10)), face);
    // Waits for three ticks instead of a fixed time, which shows that the timer really moves the
    // stripes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.stripeOffset() >= 3; }, 2000));
    bar.setAnimated(false);
    EXPECT_FALSE(bar.animationTimerActive());
    const int offset = bar.stripeOffset();
    // A tick already queued would move the stripes now.
    ASSERT_TRUE(fax::test::drainQueuedEvents());
    EXPECT_EQ(bar.stripeOffset(), offset);
    EXPECT_EQ(QColor(bar.render().pixel(150, 10)), face);  // back at the position
}

// ---- small dialogs

TEST(LayoutPage, StoresThePaneFlagsWithoutTheContactsPane) {
    Client client({});
    ASSERT_TRUE(client.start());
    IFaxOptionConfig* opts = GetConfigFactory()->getOptionConfig();
    // Starts with values opposite to those ticked below, so each option checked at the end has to
    // have been written by OnOK.
    opts->setPanes(false, true, true);
    CLayoutPage layout;
    EXPECT_FALSE(layout.m_showServerList);
    EXPECT_TRUE(layout.m_showPreviewPane);
    QWidget* page = layout.page(nullptr);
    ASSERT_NE(page, nullptr);
    auto box = [&](unsigned id) { return page->findChild<QCheckBox*>(QString("c%1").arg(id)); };
    EXPECT_TRUE(box(5145)->isChecked());
    box(5160)->setChecked(true);
    box(5145)->setChecked(false);
    box(5144)->setChecked(true);
    // Called directly, as no sheet surrounds the page here. The page still has to exist, since its
    // check boxes hold the choice.
    layout.OnOK();
    EXPECT_TRUE(opts->getShowServerList());
    EXPECT_FALSE(opts->getShowPreviewPane());
    // This option ends up off although it was on before and box 5144 has just been ticked: the
    // contacts pane is not offered.
    EXPECT_FALSE(opts->getShowPhoneList());
    // The page was created without a parent, so no other widget deletes it.
    delete page;
}

TEST(LayoutCommand, ThePanesFollowTheSheetOnOkOnly) {
    Client client({}, Client::LocalStore);
    ASSERT_TRUE(client.start());
    CMainFrame* frame = client.frame();
    IFaxOptionConfig* opts = GetConfigFactory()->getOptionConfig();
    // Options and pane start switched off together, so that the first row, which is cancelled, has
    // a known state to leave unchanged.
    opts->setPanes(false, false, false);
    frame->pane(fax::paneid::SERVERS)->hide();
    // The local inbox is current: a folder with a preview.
    frame->pane(fax::paneid::LOCAL_FOLDERS)->raise();
    frame->localTree()->tree()->setCurrentItem(localItem(frame, IFaxFolder::TYPE_LOCAL_INBOX));
    ASSERT_TRUE(frame->pane(fax::paneid::PREVIEW)->isHidden());
    struct Row {
        const char* name;
        bool ok;
        bool servers, preview;  // ticked in the sheet
        bool serversShown, previewOption;
    };
    // Each row starts from the state the one before it left. The cancelled row ticks both boxes
    // and must not change a thing; the next applies the same ticks with OK, and the last takes
    // them back.
    for (const Row& r : {Row{"cancel changes nothing", false, true, true, false, false},
                         Row{"both ticked", true, true, true, true, true},
                         Row{"both cleared", true, false, false, false, false}}) {
        SCOPED_TRACE(r.name);
        QString title;
        {
            ModalAnswerer answerer([&](QWidget* modal) {
                // The sheet is recognised by its two check boxes; other modal windows are left to
                // the answerer.
                auto* servers = modal->findChild<QCheckBox*>("c5160");
                auto* preview = modal->findChild<QCheckBox*>("c5145");
                if (!servers || !preview)
                    return false;
                title = modal->windowTitle();
                servers->setChecked(r.servers);
                preview->setChecked(r.preview);
                if (r.ok)
                    pressOk(modal);
                // False in the cancelled row: the boxes have been ticked by then, but OK is not
                // pressed, and the answerer closes the sheet.
                return r.ok;
            });
            frame->executeCommand(fax::cmdid::LAYOUT);
        }
        // The title is set inside the callback, so this also shows that the sheet opened and was
        // filled in.
        EXPECT_EQ(title, "布局");
        // isHidden() tells whether the pane itself was switched off, independently of whether its
        // parents are on screen.
        EXPECT_EQ(!frame->pane(fax::paneid::SERVERS)->isHidden(), r.serversShown);
        // The preview and contact panes have no content yet: they stay hidden, the option
        // follows the sheet.
        EXPECT_TRUE(frame->pane(fax::paneid::PREVIEW)->isHidden());
        EXPECT_TRUE(frame->pane(fax::paneid::CONTACTS)->isHidden());
        EXPECT_EQ(opts->getShowServerList(), r.serversShown);
        EXPECT_EQ(opts->getShowPreviewPane(), r.previewOption);
    }
}

TEST(AccountInfo, ChecksThePasswordsAndSendsTheChangedUser) {
    ApplianceClient s;
    s.logOn(R"({"srvver": "010402", "accounts": {"zhang": {"password": "pw", "rights": ",8-11,"}},
            "directory": {"users": ["zhang:u:5:0:1:张三:zhang@example.com:8001:"]}})",
            "zhang");
    if (!s.server)
        return;  // failed or skipped, with the reason
    Client& client = s.client;
    IFaxFolder* server = s.server;

    // Counts the appearances of the dialog; the switch below gives each its own input.
    int step = 0;
    QStringList seenAfterMismatch;
    ModalAnswerer answerer([&](QWidget* modal) {
        if (modal != activeSmallDialog())
            return false;
        EXPECT_FALSE(edit(modal, 5256)->isEnabled());  // login and extension are only shown
        EXPECT_EQ(edit(modal, 5220)->text(), "8001");
        auto* box = modal->findChild<QCheckBox*>("c5141");
        // The first prompt gives a wrong old password, the second the right one with a repetition
        // that differs, and the third is correct. Each refusal adds one message and brings the
        // dialog back, so the two messages expected below stand in this order.
        switch (step++) {
            case 0:
                EXPECT_EQ(edit(modal, 5256)->text(), "zhang");
                // The old password cannot be typed until the box is ticked, so a user can change
                // just the name without touching the password.
                EXPECT_FALSE(edit(modal, 5288)->isEnabled());
                box->click();
                EXPECT_TRUE(edit(modal, 5288)->isEnabled());
                edit(modal, 5320)->setText("张三丰");
                edit(modal, 5288)->setText("wrong");
                edit(modal, 5282)->setText("N3wpass");
                edit(modal, 5283)->setText("N3wpass");
                break;
            case 1:
                edit(modal, 5288)->setText("pw");
                edit(modal, 5283)->setText("other");
                break;
            case 2:
                // Read before anything is typed in the third prompt: after a mismatch the old
                // password is kept and both new ones are empty, so "pw" need not be entered again
                // here.
                seenAfterMismatch << edit(modal, 5288)->text() << edit(modal, 5282)->text()
                                  << edit(modal, 5283)->text();
                edit(modal, 5282)->setText("N3wpass");
                edit(modal, 5283)->setText("N3wpass");
                break;
            default:
                // A fourth prompt would mean that the correct input was refused; leaving it
                // unanswered keeps the test from going round for ever.
                return false;
        }
        pressOk(modal);
        return true;
    });
    client.document()->editAccountInfo(server);
    EXPECT_EQ(answerer.messages, (QStringList{"原口令输入错误", "原口令输入不一致"}));
    EXPECT_EQ(seenAfterMismatch, (QStringList{"pw", "", ""}));
    std::string modified;
    // Searches what the appliance received and keeps the last command that changes a user. The new
    // password and the new name both have to be in that one command.
    for (const std::string& c : s.appliance.commands())
        if (QString::fromStdString(c).startsWith("site umod", Qt::CaseInsensitive))
            modified = c;
    EXPECT_NE(modified.find("N3wpass"), std::string::npos)
        << modified << "\n"
        << QStringList(seenAfterMismatch).join('|').toStdString() << step;
    EXPECT_NE(modified.find("张三丰"), std::string::npos) << modified;
    // The account remembers the new password: the next log-on uses it.
    IFaxConnectConfig::ACCOUNT_DATA after;
    FaxHostHelper::getConnectConifg(server)->getAccountData(after);
    EXPECT_EQ(after.password, "N3wpass");
}

TEST(AccountInfoDialog, OnlyShowsTheDataWithoutAnAccountThatKeepsItsUsers) {
    IFaxUser::USER_DATA user;
    user.name = "li";
    user.displayName = "李四";
    CChangeUserPwdDlg dialog(&user, nullptr, nullptr);
    // Starts as true, the opposite of what is expected, so the test also fails if the dialog did
    // not appear and the callback did not run.
    bool okShown = true;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* buttons = modal->findChild<QDialogButtonBox*>("buttons");
        okShown = buttons->button(QDialogButtonBox::Ok)->isVisible();
        EXPECT_EQ(edit(modal, 5320)->text(), "李四");
        return false;  // closed: Cancel
    });
    // With OK hidden, closing the dialog can have no other result than Cancel.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(okShown);
}

TEST(CategoryDialog, KeepsTheTypedCategory) {
    CPhoneBookCategorySelDlg dialog(nullptr);
    ModalAnswerer answerer([](QWidget* modal) {
        edit(modal, 5097)->setText("客户,供应商");
        pressOk(modal);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The text is kept in the member after the dialog has closed, and as typed: the comma does not
    // split it into two categories.
    EXPECT_EQ(dialog.m_category, "客户,供应商");
}

}  // namespace
