// The account set-up wizard offscreen, against the scripted appliance on loopback: the pages of
// the account list and the login, the search, the set-up exchange with a new appliance, the wait
// for its restart and its telephone settings, and the commands that open the wizard. The
// wizard's periods are shortened and it sees a network of one loopback connection.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "desk/appliance/setup/localsetupdlg.h"
#include "desk/appliance/setup/serversetupwizard.h"
#include "desk/framework/shelldialogs.h"
#include "desk/trees/servertreeview.h"
#include "desk/trees/startpage.h"
#include "host/faxhosthelper.h"
#include "host/link/serverfinder.h"
#include "ifaxnetworkconfig.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "settings/configfactory.h"
#include "tests/desk/deskclient.h"
#include "tests/support/testfiles.h"

using namespace fax::test;
using fax::setup::addressValue;

namespace {

// One loopback connection; the reverse lookup answers as told.
class FakeNetwork final : public IFaxNetworkConfig {
public:
    // Addresses are kept as dotted text, as the tests type and expect them; getAdapterDetails
    // turns the first two into numbers and hands the rest over as strings.
    struct Adapter {
        std::string name, address, mask, gateway, dns1, dns2;
    };
    std::vector<Adapter> adapters{
        {"本地连接", "127.0.0.1", "255.0.0.0", "127.0.0.254", "127.0.0.53", ""}};
    // The answer hasHostName gives for whatever address it is asked about.
    // RefusedBeforeAnyDatagram sets it to make a typed address count as taken.
    bool addressInUse = false;
    int lookups = 0;

    bool backupNetwork() override { return true; }
    bool isAddressOnAdapter(const std::string&, int) override { return true; }
    // Finds the connection by its place in `adapters`, counted from 0. Outside the range it
    // returns false and leaves the outputs as they were. The broadcast is not stored but worked
    // out from address and mask, so a test that edits an adapter needs to change only those two.
    bool getAdapterDetails(int position, uint32_t, uint32_t* address, uint32_t* broadcast,
                           uint32_t* mask, std::string& gateway, std::string& dns1,
                           std::string& dns2) override {
        if (position < 0 || position >= static_cast<int>(adapters.size()))
            return false;
        // The address goes out through htonl, while mask and broadcast stay as addressValue
        // returns them. The byte orders differ on purpose of the interface's callers, so the three
        // must not be treated alike.
        const Adapter& a = adapters[static_cast<std::size_t>(position)];
        *address = htonl(addressValue(a.address));
        *mask = addressValue(a.mask);
        *broadcast = fax::setup::broadcastOf(addressValue(a.address), *mask);
        gateway = a.gateway;
        dns1 = a.dns1;
        dns2 = a.dns2;
        return true;
    }
    // Appends to both lists without clearing them. The ids are the text "1", "2" and so on, one
    // more than the position getAdapterDetails takes.
    bool getAdapters(std::vector<std::string>& names, std::vector<std::string>& ids) override {
        for (std::size_t i = 0; i < adapters.size(); ++i) {
            names.push_back(adapters[i].name);
            ids.push_back(std::to_string(i + 1));
        }
        return true;
    }
    bool hasHostName(uint32_t) override {
        ++lookups;
        return addressInUse;
    }
    bool restoreNetwork() override { return true; }
    // Refuses, so the set-up tests run without any change to an address of this machine.
    bool setStaticAddress(const std::string&, const std::string&) override { return false; }
};

// A port of that kind on the loopback address that was free a moment ago.
std::uint16_t freePort(int type, const char* address) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    // The port stays zero, so the bind makes the system choose an unused one; getsockname then
    // tells which. Closing the socket gives the port back for the appliance or a listener to bind.
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    // getsockname reads this as the room available and writes back the size used, so it has to be
    // set before the call.
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    ::close(fd);
    return ntohs(local.sin_port);
}

// Sends one datagram from `from` to the finder's socket.
void sendToFinder(const char* from, const std::string& datagram) {
    // The cast is needed for descriptor(), which gives the socket whose bound address is read
    // below. The finder binds a port of its own choosing, so the target port can't be a constant.
    auto* finder = dynamic_cast<CServerFinder*>(FaxHostHelper::getServerFinder());
    ASSERT_NE(finder, nullptr);
    sockaddr_in to{};
    socklen_t length = sizeof to;
    ASSERT_EQ(::getsockname(finder->descriptor(), reinterpret_cast<sockaddr*>(&to), &length), 0);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

// Finds a control by its object name, the letter c and the control's number: 5436 becomes "c5436".
// The result is null without a page, without such a name, or when the control is of another type
// than T. Most callers use the result directly, so a wrong number or type ends the test program
// instead of failing a check.
template <class T>
T* ctl(QWidget* page, unsigned id) {
    return page ? page->findChild<T*>(QString("c%1").arg(id)) : nullptr;
}

// Returns a marker instead of failing when the label is absent, so the comparison in the caller
// fails with readable text.
QString statusOf(QWidget* page, unsigned id) {
    auto* label = ctl<QLabel>(page, id);
    return label ? label->text() : QString("<no status>");
}

// QAbstractButton::click does nothing on a disabled button, which would make a test fail later and
// somewhere else; this reports it at once with the button's name. The assertions need a void
// function and leave only this one: the caller goes on after a failure.
void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    button->click();
}

// Reads the accounts from the children of the server root, in their order there, so tests can
// check the order as well as the contents. A child without a connection configuration is passed
// over, and a missing root gives an empty list.
std::vector<IFaxConnectConfig::ACCOUNT_DATA> accounts() {
    std::vector<IFaxConnectConfig::ACCOUNT_DATA> out;
    IFaxFolder* root = GetServerFactoryFolder();
    for (int i = 0; root && i < root->getChildCount(); ++i)
        if (IFaxConnectConfig* config =
                FaxHostHelper::getConnectConifg(root->getChild(static_cast<unsigned>(i)))) {
            // The entry is made first and filled in place.
            out.emplace_back();
            config->getAccountData(out.back());
        }
    return out;
}

void removeAccounts() {
    IFaxFolder* root = GetServerFactoryFolder();
    // The list shrinks with each deletion, so the first child is taken every time rather than
    // counting up. The assertion also ends the loop when a deletion fails; without it the same
    // child would be tried forever.
    while (root && root->getChildCount() > 0)
        ASSERT_TRUE(DeleteFolder(root->getChild(0), 0));
}

// The result of an XPath expression over the configuration file, read by xmllint.
std::string configValue(const std::string& expression) {
    // The expression is put between single quotes for the shell, so it may hold double quotes but
    // no single ones. Error output is thrown away: a missing file, a bad expression or an absent
    // xmllint all show up as an empty string.
    const std::string path = GetConfigFactory()->getPersonDir() + CConfigFactory::kDefaultFileName;
    const std::string command = "xmllint --xpath '" + expression + "' '" + path + "' 2>/dev/null";
    std::string out;
    // xmllint ends its answer with a newline.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, got);
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Shared ground of both groups of tests. A test calls start() when it needs the scripted
// appliance, or startClient() alone when the account list is enough, and opens a wizard after
// that.
class SetupWizardTest : public ::testing::Test {
protected:
    // These settings are static members of the wizard class, so they are in place before a test
    // makes a wizard and also reach one the client opens by itself at start. TearDown has to put
    // them back, or they would leak into the next test.
    void SetUp() override {
        SetupTimings timings;
        timings.searchTick = 150;
        timings.exchangeTick = 250;
        timings.restartFirst = 20;
        timings.restartSpacing = 20;
        CLocalSetupDlg::setTimings(timings);
        CLocalSetupDlg::setNetworkConfig(&network);
    }
    // The client goes first, while the network it may still use is set. The pointer is then
    // cleared because `network` dies with the fixture. The port is reset here for the tests that
    // redirect it, even when they end early.
    void TearDown() override {
        client.reset();
        CLocalSetupDlg::setNetworkConfig(nullptr);
        CLocalSetupDlg::setSetupAccountPort(fax::setup::kDefaultPort);
        CLocalSetupDlg::setTimings(SetupTimings{});
    }

    // Starts the appliance (its finder on 127.0.0.2, with `finder` added to its settings) and
    // the client without accounts; the finder sends there and binds a port of its own.
    void start(const std::string& finder = "", const std::string& rest = "") {
        SKIP_WITHOUT_PEER(faxtest::ScriptedAppliance::unavailableReason());
        // Chosen before the scenario is written, because the appliance has to bind this port and
        // startClient has to send to it.
        finderPort = freePort(SOCK_DGRAM, "127.0.0.2");
        const std::string scenario =
            R"({"finder": {"address": "127.0.0.2", "port": )" + std::to_string(finderPort) +
            (finder.empty() ? "" : ", " + finder) + "}" + (rest.empty() ? "" : ", " + rest) + "}";
        SKIP_WITHOUT_PEER(appliance.start(scenario));
        startClient();
    }
    // Tests that call this directly, without start(), leave finderPort at 0; they do no search and
    // no set-up exchange.
    void startClient() {
        client = std::make_unique<Client>(std::vector<std::string>{});
        ASSERT_TRUE(client->start());
        // Empties the server root, so the account counts in the tests start from zero.
        removeAccounts();
        auto* finder = dynamic_cast<CServerFinder*>(FaxHostHelper::getServerFinder());
        ASSERT_NE(finder, nullptr);
        ASSERT_TRUE(finder->setDestination("127.0.0.2", finderPort));
        finder->setLocalPort(0);
        // Set last, so it stays false after a skip or a failed assertion on the way here.
        started = true;
    }
    // A wizard as the account command shows it, not modal.
    static std::unique_ptr<CLocalSetupDlg> openWizard(int mode) {
        // Mode 0 opens on the task page and mode 1 on the login page of a new account. Because the
        // wizard is shown and not executed, the test keeps control and can click and check in
        // turn.
        auto wizard = std::make_unique<CLocalSetupDlg>(mode, nullptr);
        wizard->begin();
        wizard->show();
        return wizard;
    }
    // The UDP datagrams the appliance received.
    std::vector<std::string> datagrams() const {
        // The appliance records datagrams among its other commands with "UDP " in front. The four
        // characters are cut off, so tests compare the bare text in the order of arrival.
        std::vector<std::string> out;
        for (const std::string& c : appliance.commands())
            if (c.rfind("UDP ", 0) == 0)
                out.push_back(c.substr(4));
        return out;
    }
    std::size_t datagramsStartingWith(const std::string& head) const {
        // Held in a variable because datagrams() builds a new vector on every call, and both
        // iterators must come from the same one.
        const auto all = datagrams();
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(), [&](const auto& d) { return d.rfind(head, 0) == 0; }));
    }

    // Members are destroyed in reverse order, so the network outlives both the client and the
    // appliance.
    FakeNetwork network;
    faxtest::ScriptedAppliance appliance;
    std::unique_ptr<Client> client;
    std::uint16_t finderPort = 0;
    // A skip or a failed assertion inside start() leaves only start(), not the test that called
    // it. Tests using the appliance therefore look at this flag and return before touching a
    // client that isn't there.
    bool started = false;
};

// Adds nothing to the fixture; it gives the account pages a test group of their own.
class AccountWizard : public SetupWizardTest {};
class ApplianceSetup : public SetupWizardTest {
protected:
    // The wizard on the network page with the server address typed.
    std::unique_ptr<CLocalSetupDlg> networkPage(const QString& address) {
        // Walks the same way a user does: the task page, the choice of a new appliance, then Next.
        // Besides the address it types the name that the new account will show. The mask, gateway
        // and name server are left as the page fills them from the connection.
        auto wizard = openWizard(0);
        QWidget* task = wizard->page(fax::setup::PAGE_TASK);
        ctl<QRadioButton>(task, 5436)->setChecked(true);
        wizard->button(QWizard::NextButton)->click();
        EXPECT_EQ(wizard->currentId(), fax::setup::PAGE_NETWORK);
        QWidget* page = wizard->currentPage();
        ctl<QLineEdit>(page, 5371)->setText(address);
        ctl<QLineEdit>(page, 5347)->setText("新传真");
        return wizard;
    }
    // Presses the configure button and waits until the attempt is over.
    static QString configure(CLocalSetupDlg* wizard) {
        // Returns text for each outcome: the page's status when the attempt ended, or a marker in
        // angle brackets when it never began or never ended. One comparison in the caller thus
        // covers all of them.
        auto* page = dynamic_cast<CServerSetupWizard02*>(wizard->currentPage());
        if (!page)
            return "<not on the network page>";
        click(ctl<QAbstractButton>(page, 5043));
        // The exchange runs on timers, so the event loop has to turn while busy() is watched;
        // qWaitFor does this for up to 15 seconds.
        if (!QTest::qWaitFor([&] { return !page->busy(); }, 15000))
            return "<still busy>";
        return statusOf(page, 5497);
    }
};

// ---- the account pages

TEST_F(AccountWizard, OpensOnANewAccountAtStartAndFromTheAccountCommands) {
    // This first client only clears the accounts and is closed again, so the one started further
    // down comes up without servers and opens the wizard itself.
    startClient();
    client.reset();
    LinkAccountSetup();
    // Mode 1 at start: the login page of a new account; Back leads to the task page, where
    // "change an account" is no choice without servers.
    struct Seen {
        // Filled in while the wizard is open and checked after it has closed. The port and both
        // flags begin with values the checks reject, so they can't pass if the wizard never
        // appeared.
        int first = 0, back = 0;
        QString port, host;
        bool changeEnabled = true, accessChosen = false;
    } seen;
    int opened = 0;
    std::vector<int> firstPages;
    // The wizard is modal here and holds up the code that opened it, so the test has to work it
    // from this callback. It is installed before the client starts, since the first wizard appears
    // during start(), and it stays for the menu, the start page and the tray. Returning true means
    // the callback has dealt with the window.
    ModalAnswerer answerer([&](QWidget* w) {
        auto* wizard = qobject_cast<CLocalSetupDlg*>(w);
        // Other windows are not counted, so `opened` numbers the wizards alone.
        if (!wizard)
            return false;
        ++opened;
        firstPages.push_back(wizard->currentId());
        if (opened == 1) {
            QWidget* login = wizard->currentPage();
            seen.first = wizard->currentId();
            seen.port = ctl<QLineEdit>(login, 5316)->text();
            seen.host = ctl<QComboBox>(login, 5346)->currentText();
            wizard->button(QWizard::BackButton)->click();
            seen.back = wizard->currentId();
            seen.changeEnabled = ctl<QRadioButton>(wizard->currentPage(), 5435)->isEnabled();
            seen.accessChosen = ctl<QRadioButton>(wizard->currentPage(), 5434)->isChecked();
            return false;  // cancelled
        }
        if (opened == 2) {
            // From the menu: an account added and finished.
            ctl<QRadioButton>(wizard->currentPage(), 5434)->setChecked(true);
            wizard->button(QWizard::NextButton)->click();
            QWidget* login = wizard->currentPage();
            // Host, login and password must all be filled in, or Finish would keep the wizard open
            // with a message.
            ctl<QComboBox>(login, 5346)->setEditText("127.0.0.1");
            ctl<QLineEdit>(login, 5316)->setText("1");
            ctl<QLineEdit>(login, 5345)->setText("carol");
            ctl<QLineEdit>(login, 5295)->setText("pw");
            wizard->button(QWizard::FinishButton)->click();
            return true;
        }
        return false;
    });
    client = std::make_unique<Client>(std::vector<std::string>{});
    ASSERT_TRUE(client->start());
    // Read without waiting: the wizard has been shown and answered by the time start() returns.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(seen.first, fax::setup::PAGE_LOGIN);
    EXPECT_EQ(seen.port, "4559");
    EXPECT_EQ(seen.host, "");
    EXPECT_EQ(seen.back, fax::setup::PAGE_TASK);
    EXPECT_FALSE(seen.changeEnabled);
    EXPECT_TRUE(seen.accessChosen);

    CMainFrame* frame = client->frame();
    // Brings the commands' state up to date before the menu entry is checked, instead of waiting
    // for the frame to do it.
    frame->updateCommandUI();
    QAction* menu = frame->commandAction(fax::cmdid::ACCOUNT_SETUP);
    ASSERT_TRUE(menu->isEnabled());
    menu->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened == 2; }));
    // `opened` goes up at the beginning of the callback. Handling the queued events lets the
    // wizard close and its results settle before the accounts are counted.
    ASSERT_TRUE(drainQueuedEvents());
    ASSERT_EQ(accounts().size(), 1u);
    EXPECT_EQ(accounts()[0].login, "carol");
    // The finished wizard's account is in the server pane.
    IFaxFolder* added = GetServerFactoryFolder()->getChild(0);
    // The pane may take up the account a little later, so the whole tree is searched again until
    // the folder itself appears. Comparing folders rather than texts keeps the check free of how
    // the entry is labelled.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (QTreeWidgetItemIterator it(frame->serverTree()->tree()); *it; ++it)
            if (CFaxSFTreeView::folderOf(*it) == added)
                return true;
        return false;
    }));

    auto* start = frame->findChild<CLocalStartPage*>();
    ASSERT_NE(start, nullptr);
    // The button's object name follows the same pattern as the wizard's controls, with the
    // command's number in place of a control's.
    auto* link = start->findChild<QPushButton*>(QString("c%1").arg(fax::cmdid::ACCOUNT_SETUP));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isEnabled());
    link->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened == 3; }));

    auto* tray = frame->findChild<QMenu*>("trayMenu");
    ASSERT_NE(tray, nullptr);
    QAction* trayAction = nullptr;
    // The tray entry carries its command number as data, so it is found without depending on its
    // text or place.
    for (QAction* a : tray->actions())
        if (a->data().toUInt() == fax::cmdid::ACCOUNT_SETUP)
            trayAction = a;
    ASSERT_NE(trayAction, nullptr);
    trayAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened == 4; }));
    // Mode 0 from every command: the task page first.
    EXPECT_EQ(firstPages, (std::vector<int>{fax::setup::PAGE_LOGIN, fax::setup::PAGE_TASK,
                                            fax::setup::PAGE_TASK, fax::setup::PAGE_TASK}));
}

TEST_F(AccountWizard, ListButtonsChangeDeleteAndMovesThroughTheServerRoot) {
    startClient();
    for (const char* login : {"ann", "ben", "cid"})
        ASSERT_NE(addAccount("127.0.0.1", 1, login), nullptr);
    auto wizard = openWizard(0);
    ASSERT_TRUE(ctl<QRadioButton>(wizard->currentPage(), 5435)->isEnabled());
    ctl<QRadioButton>(wizard->currentPage(), 5435)->setChecked(true);
    click(wizard->button(QWizard::NextButton));
    ASSERT_EQ(wizard->currentId(), fax::setup::PAGE_ACCOUNTS);
    QWidget* page = wizard->currentPage();
    auto* list = ctl<QListWidget>(page, 5379);
    auto* change = ctl<QAbstractButton>(page, 5064);
    auto* remove = ctl<QAbstractButton>(page, 5049);
    auto* up = ctl<QAbstractButton>(page, 5089);
    auto* down = ctl<QAbstractButton>(page, 5054);
    // Reads the state afresh on each call, in the order change, delete, up, down; the expected
    // lists below use that order.
    auto buttons = [&] {
        return std::vector<bool>{change->isEnabled(), remove->isEnabled(), up->isEnabled(),
                                 down->isEnabled()};
    };
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 0);
    // On the first of three rows everything is possible but moving up.
    EXPECT_EQ(buttons(), (std::vector<bool>{true, true, false, true}));
    EXPECT_TRUE(wizard->button(QWizard::FinishButton)->isVisible());

    // Down, then down again: the moved account stays selected; the file keeps the new order.
    click(down);
    // The order is now ben, ann, cid, and the selection has followed ann to row 1.
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(buttons(), (std::vector<bool>{true, true, true, true}));
    // The second move gives ben, cid, ann. The file is read while the wizard is still open, so
    // each move has to be written at once and not at Finish.
    click(down);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(buttons(), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(configValue("concat(/xmlRoot/connect/config0/Login, \",\", "
                          "/xmlRoot/connect/config1/Login, \",\", /xmlRoot/connect/config2/Login)"),
              "ben,cid,ann");
    // From ben, cid, ann this gives ben, ann, cid. The names in the file count from config0, so
    // ann is in config1.
    click(up);
    EXPECT_EQ(configValue("string(/xmlRoot/connect/config1/Login)"), "ann");

    // Change: the login page shows the selected account; Back returns to the list.
    list->setCurrentRow(0);
    click(change);
    ASSERT_EQ(wizard->currentId(), fax::setup::PAGE_LOGIN);
    EXPECT_EQ(ctl<QLineEdit>(wizard->currentPage(), 5345)->text(), "ben");
    EXPECT_EQ(ctl<QLineEdit>(wizard->currentPage(), 5316)->text(), "1");
    click(wizard->button(QWizard::BackButton));
    ASSERT_EQ(wizard->currentId(), fax::setup::PAGE_ACCOUNTS);

    // Delete without a question, down to one account and then none.
    click(remove);
    EXPECT_EQ(list->count(), 2);
    click(remove);
    ASSERT_EQ(list->count(), 1);
    // With a single row left both moves and Delete are off, so this page can't remove the last
    // account; only Change remains.
    EXPECT_EQ(buttons(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(accounts().size(), 1u);
    EXPECT_EQ(configValue("string(/xmlRoot/connect/count)"), "1");
    // Back and Next again: the list is read anew.
    click(wizard->button(QWizard::BackButton));
    ASSERT_EQ(wizard->currentId(), fax::setup::PAGE_TASK);
    EXPECT_TRUE(ctl<QRadioButton>(wizard->currentPage(), 5435)->isEnabled());
    click(wizard->button(QWizard::NextButton));
    ASSERT_EQ(wizard->currentId(), fax::setup::PAGE_ACCOUNTS);
    // The same list pointer is still good here: Back and Next leave the page in place and only
    // refill it.
    EXPECT_EQ(list->count(), 1);
}

TEST_F(AccountWizard, LoginChecksTrimsAndRefusesTheSameAccount) {
    startClient();
    ASSERT_NE(addAccount("127.0.0.1", 7000, "alice"), nullptr);
    auto wizard = openWizard(1);
    QWidget* page = wizard->currentPage();
    ASSERT_EQ(wizard->currentId(), fax::setup::PAGE_LOGIN);
    auto finish = [&] { wizard->button(QWizard::FinishButton)->click(); };
    // One thing typed and the message expected after it. The id 0 stands for the host, which is a
    // combo box and can't be reached as a line edit.
    struct Step {
        const char* field;
        unsigned id;
        const char* value;
        unsigned message;  // shown after Finish
    };
    // The rows build on each other: what one types is still there for the next. Each Finish
    // therefore gets one check further, from host to login to password, and the rows can't be
    // reordered.
    const Step steps[] = {
        {"nothing typed", 5345, "", fax::strid::SETUP_HOST_EMPTY},
        {"host with blanks", 0, "  127.0.0.1 ", fax::strid::SETUP_LOGIN_EMPTY},
        {"login", 5345, "alice", fax::strid::SETUP_PASSWORD_EMPTY},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.field);
        if (s.id == 0)
            ctl<QComboBox>(page, 5346)->setEditText(s.value);
        else
            ctl<QLineEdit>(page, s.id)->setText(s.value);
        finish();
        EXPECT_EQ(statusOf(page, 5531), resString(s.message));
        // A refused Finish leaves the wizard open, so the next row can go on with the same page.
        EXPECT_TRUE(wizard->isVisible());
    }
    // Blanks are typed around both password and display name to show the difference: the stored
    // password is "secret", but the name keeps its blanks.
    ctl<QLineEdit>(page, 5295)->setText(" secret ");
    ctl<QLineEdit>(page, 5347)->setText("  Alice 2 ");
    ctl<QLineEdit>(page, 5316)->setText("7000");
    {
        // A duplicate is reported in a message box, unlike the empty fields, which use the page's
        // status line. The answerer closes the box and keeps its text.
        ModalAnswerer answerer;
        finish();
        ASSERT_TRUE(drainQueuedEvents());
        // The host was typed with blanks around it and still counts as the one already stored, so
        // the comparison must not depend on them.
        EXPECT_EQ(answerer.messages, QStringList{resString(fax::strid::SETUP_ACCOUNT_EXISTS)});
    }
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(accounts().size(), 1u);
    // Another port is another account.
    ctl<QLineEdit>(page, 5316)->setText("7001");
    finish();
    // The status line and message box are past; the result tells that the wizard closed through
    // Finish and was not cancelled.
    EXPECT_EQ(wizard->result(), fax::setup::kFinishResult);
    const auto all = accounts();
    // The new account comes after the existing one, hence index 1 below.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].host, "127.0.0.1");
    EXPECT_EQ(all[1].login, "alice");
    EXPECT_EQ(all[1].password, "secret");
    EXPECT_EQ(all[1].hostDisplayName, "  Alice 2 ");
    EXPECT_EQ(all[1].port, 7001);
}

TEST_F(AccountWizard, TestAddsTheAccountOnceAndFinishUpdatesIt) {
    start("", R"("accounts": {"bob": {"password": "pw"}})");
    if (!started)
        return;
    auto wizard = openWizard(1);
    auto* page = dynamic_cast<CLocalSetupWizard11*>(wizard->currentPage());
    ASSERT_NE(page, nullptr);
    ctl<QComboBox>(page, 5346)->setEditText("127.0.0.1");
    ctl<QLineEdit>(page, 5316)->setText(QString::number(appliance.port()));
    // The blank before the login and the one after the password must be gone before anything is
    // sent: the appliance has to see exactly "USER bob".
    ctl<QLineEdit>(page, 5345)->setText(" bob");
    ctl<QLineEdit>(page, 5295)->setText("pw ");
    {
        BoxRefuser boxes;  // the appliance's version question
        click(ctl<QAbstractButton>(page, 5088));
        // The test of the login goes on after the click, and the version question can come up at
        // any time until it ends. The refuser therefore has to live as long as this wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->testing(); }, 15000));
    }
    EXPECT_EQ(statusOf(page, 5531), resString(fax::strid::SETUP_CONNECTED));
    EXPECT_EQ(ctl<QLineEdit>(page, 5345)->text(), "bob");  // read back as stored
    EXPECT_EQ(ctl<QLineEdit>(page, 5295)->text(), "pw");
    const auto commands = appliance.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "USER bob"), commands.end());
    // The account is stored by the Test button already, before Finish.
    ASSERT_EQ(accounts().size(), 1u);

    ctl<QLineEdit>(page, 5347)->setText("Office");
    wizard->button(QWizard::FinishButton)->click();
    EXPECT_EQ(wizard->result(), fax::setup::kFinishResult);
    const auto all = accounts();
    // Finish has to recognise the account that Test added. Otherwise it would add a second one, or
    // refuse it as existing, and the wizard would not close.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].hostDisplayName, "Office");
}

TEST_F(AccountWizard, SearchListsEachApplianceOnce) {
    // Every answer comes twice: the extra datagram and the answer itself.
    start(R"("announce": "4559", "extra": ["MSG 4559 ready"])");
    if (!started)
        return;
    auto wizard = openWizard(1);
    auto* page = dynamic_cast<CLocalSetupWizard11*>(wizard->currentPage());
    ASSERT_NE(page, nullptr);
    auto* host = ctl<QComboBox>(page, 5346);
    click(ctl<QAbstractButton>(page, 5059));
    // Checked straight after the click, before the event loop runs again, so the search can't have
    // ended yet.
    EXPECT_TRUE(page->searching());
    EXPECT_FALSE(wizard->button(QWizard::FinishButton)->isEnabled());
    EXPECT_FALSE(ctl<QAbstractButton>(page, 5059)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->searching(); }));
    EXPECT_TRUE(wizard->button(QWizard::FinishButton)->isEnabled());
    EXPECT_TRUE(ctl<QAbstractButton>(page, 5059)->isEnabled());
    // Two pings, each answered twice.
    EXPECT_EQ(datagramsStartingWith("PING"), 2u);
    ASSERT_EQ(host->count(), 1);
    EXPECT_EQ(host->itemText(0), "127.0.0.2");
    EXPECT_EQ(ctl<QLineEdit>(page, 5316)->text(), "4559");

    // An announcement without a port, after the search: listed with port 0.
    sendToFinder("127.0.0.3", "MSG");
    // The search is over by now, so this also shows that the page goes on listening for
    // announcements.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->count() == 2; }));
    EXPECT_EQ(host->currentText(), "127.0.0.3");
    EXPECT_EQ(ctl<QLineEdit>(page, 5316)->text(), "0");
    // Going back to the first row brings back its port: every row has its own, and the port field
    // follows the selection.
    host->setCurrentIndex(0);
    EXPECT_EQ(ctl<QLineEdit>(page, 5316)->text(), "4559");
}

// ---- the new appliance

TEST_F(ApplianceSetup, GrantedSetupAddsTheAccountWaitsForTheRestartAndSetsTheTelephone) {
    start(R"("token": "tok7", "result": 0)",
          R"json("srvver": "010402", "model": "0101000000",
             "accounts": {"admin": {"password": "Fact0ry-pw", "rights": ",8-11,"}},
             "config": {"keys": {"g_CountryCode": "86", "g_AreaCode": "755",
                                 "g_LongDistancePrefix": "0", "g_InternationalPrefix": "00",
                                 "g_AreaDistCode": "755(2|8)", "g_PHONELEN": "4",
                                 "M0_ModemPort": "fport0", "M0_LocalIdentifier": "ORVEX",
                                 "M0_FAXNumber": "8001"}})json");
    if (!started)
        return;
    // Both the new account and the wait for the restart use this port. The scripted appliance
    // listens on a port of its own, so the default has to be replaced before the set-up begins.
    CLocalSetupDlg::setSetupAccountPort(appliance.port());
    options()->setSetupAdmin("admin");
    // The options hold the administrator's name but no password, which is what makes the wizard
    // ask.
    options()->setSetupAdminPassword("");
    auto wizard = networkPage("127.0.0.1");
    QWidget* page = wizard->currentPage();
    EXPECT_FALSE(wizard->button(QWizard::NextButton)->isEnabled());

    // Without a stored password the administrator is asked for it before the account is added.
    int asked = 0;
    QString status;
    {
        // Answers only the password dialog and leaves any other window to the default handling.
        // Calling accept by name goes through Qt's meta-object system and needs no access to the
        // dialog's own method.
        ModalAnswerer answerer([&](QWidget* w) {
            if (w != CPasswd::activeDialog())
                return false;
            ++asked;
            ctl<QLineEdit>(w, 5294)->setText("Fact0ry-pw");
            ctl<QCheckBox>(w, 5157)->setChecked(true);
            QMetaObject::invokeMethod(w, "accept");
            return true;
        });
        status = configure(wizard.get());
    }
    // One answer has to serve both the account and the rest of the set-up.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(status, resString(fax::strid::RESTART_DONE));
    EXPECT_TRUE(wizard->button(QWizard::NextButton)->isEnabled());
    // The grant came with the first request: the settings went once, at the next tick, with the
    // broadcast of the new address.
    EXPECT_EQ(
        datagrams(),
        (std::vector<std::string>{
            "SETSR 127.0.0.1",
            "SETSP tok7 127.0.0.1 255.0.0.0 127.255.255.255 127.0.0.254 127.0.0.53 0.0.0.0"}));
    // The wait for the restart has to have reached the appliance itself, not just run out.
    EXPECT_GE(appliance.connectionCount(), 1);
    auto all = accounts();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].host, "127.0.0.1");
    EXPECT_EQ(all[0].login, "admin");
    EXPECT_EQ(all[0].password, "Fact0ry-pw");
    EXPECT_EQ(all[0].hostDisplayName, "新传真");
    EXPECT_FALSE(all[0].remember);
    // The wizard has to hand on the very folder that stands in the server root, since the
    // telephone page works with that account.
    EXPECT_EQ(wizard->GetSetupServer(), GetServerFactoryFolder()->getChild(0));

    // Next opens the browser on the new address and loads the telephone settings.
    UrlSink urls;
    ctl<QCheckBox>(page, 5628)->setChecked(true);
    {
        BoxRefuser boxes;
        click(wizard->button(QWizard::NextButton));
        ASSERT_EQ(wizard->currentId(), fax::setup::PAGE_TELEPHONE);
        auto* dial = dynamic_cast<CServerSetupWizard_Dial*>(wizard->currentPage());
        // The page is shown at once and its values arrive later, so the fields are read only after
        // loading() has turned false.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dial->loading(); }, 15000));
    }
    EXPECT_EQ(urls.opened, QStringList{"http://127.0.0.1"});
    QWidget* dial = wizard->currentPage();
    struct Field {
        unsigned id;
        const char* value;
    };
    // The keys of the scenario above, each in its field.
    for (const Field& f :
         {Field{5216, "86"}, Field{5208, "755"}, Field{5258, "0"}, Field{5240, "00"},
          Field{5330, "4"}, Field{5254, "ORVEX"}, Field{5223, "8001"}}) {
        SCOPED_TRACE(f.id);
        EXPECT_EQ(ctl<QLineEdit>(dial, f.id)->text(), f.value);
    }
    EXPECT_FALSE(ctl<QComboBox>(dial, 5188)->isEnabled());  // one port
    EXPECT_EQ(ctl<QComboBox>(dial, 5188)->currentText(),
              resString(fax::strid::PHONE_PORT_NAME) + "1");
    // The value 755(2|8) is taken apart: 755 is the area code and the digits in brackets become
    // ticks. The ten boxes have consecutive numbers from 5118, so 5120 and 5126 are checked and
    // the other eight are not.
    for (unsigned d = 0; d < 10; ++d)
        EXPECT_EQ(ctl<QCheckBox>(dial, 5118 + d)->isChecked(), d == 2 || d == 8) << d;

    // All ten digits: the empty value.
    for (unsigned d = 0; d < 10; ++d)
        ctl<QCheckBox>(dial, 5118 + d)->setChecked(true);
    // The area code changes too, yet the digits' value is expected to be empty and not to carry
    // the 21.
    ctl<QLineEdit>(dial, 5208)->setText("21");
    ctl<QLineEdit>(dial, 5223)->setText("9001");
    {
        ModalAnswerer answerer;  // "settings changed"
        wizard->button(QWizard::FinishButton)->click();
        // Finish first sends the settings to the appliance, so the click returns while the result
        // is still 0. The wizard closes only when the saving is over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->result() != 0; }, 15000));
    }
    EXPECT_EQ(wizard->result(), fax::setup::kFinishResult);
    const auto commands = appliance.commands();
    // Looks for each command anywhere in the record; their order is not checked.
    for (const char* sent : {R"(SITE CONFIG g_AreaDistCode "")", R"(SITE CONFIG g_AreaCode "21")",
                             R"(SITE CONFIG M0_FAXNumber "9001")", "SITE CSUBMIT"}) {
        SCOPED_TRACE(sent);
        EXPECT_NE(std::find(commands.begin(), commands.end(), sent), commands.end());
    }

    // The administrator's password reached the settings file only scrambled.
    EXPECT_EQ(options()->getSetupAdminPassword(), "Fact0ry-pw");
    // The path is fetched while the client still runs, because the configuration is asked for it.
    const std::string path = GetConfigFactory()->getPersonDir() + CConfigFactory::kDefaultFileName;
    // The wizard goes before the client it works with. Both are gone before the file is read, so
    // whatever they write on closing is searched as well.
    wizard.reset();
    client.reset();
    const std::string file = readFile(path);
    EXPECT_EQ(file.find("Fact0ry"), std::string::npos);
    // Shows that the password's entry was written at all; without this the check before it would
    // also pass on a file that lacks the entry.
    EXPECT_NE(file.find("<SetupAdminPassword>"), std::string::npos);
}

TEST_F(ApplianceSetup, ResultCodeOneSendsTheSettingsThreeTimes) {
    start(R"("token": "tok", "result": 1)");
    if (!started)
        return;
    auto wizard = networkPage("127.0.0.9");
    // A mask other than the connection's: the broadcast sent is the new address's.
    ctl<QLineEdit>(wizard->currentPage(), 5372)->setText("255.255.0.0");
    EXPECT_EQ(configure(wizard.get()), resString(fax::strid::SETUP_TIMED_OUT));
    EXPECT_EQ(datagramsStartingWith("SETSR"), 1u);
    EXPECT_EQ(datagramsStartingWith("SETSP tok 127.0.0.9 "), 3u);
    EXPECT_EQ(datagramsStartingWith(
                  "SETSP tok 127.0.0.9 255.255.0.0 127.0.255.255 127.0.0.254 127.0.0.53 0.0.0.0"),
              3u);
    // Without a confirmed result there is no account and no way on, but the configure button is
    // open again for another attempt.
    EXPECT_TRUE(accounts().empty());
    EXPECT_FALSE(wizard->button(QWizard::NextButton)->isEnabled());
    EXPECT_TRUE(ctl<QAbstractButton>(wizard->currentPage(), 5043)->isEnabled());
}

TEST_F(ApplianceSetup, NoGrantAfterThreeRequests) {
    start(R"("token": "")");  // a grant without a token is none
    if (!started)
        return;
    auto wizard = networkPage("127.0.0.9");
    EXPECT_EQ(configure(wizard.get()), resString(fax::strid::SETUP_NO_ANSWER));
    EXPECT_EQ(datagrams(),
              (std::vector<std::string>{"SETSR 127.0.0.1", "SETSR 127.0.0.1", "SETSR 127.0.0.1"}));
    EXPECT_TRUE(accounts().empty());
}

TEST_F(ApplianceSetup, RefusedBeforeAnyDatagram) {
    // The appliance runs although nothing should reach it, because its record is the proof that no
    // datagram was sent.
    start();
    if (!started)
        return;
    // `inUse` and `adapter` shape the fake network, the two texts are typed into the page, and
    // `message` is the status expected.
    struct Row {
        const char* name;
        const char* address;
        const char* mask;
        bool inUse;
        bool adapter;
        unsigned message;
    };
    const Row rows[] = {
        {"address in use", "10.0.0.7", "255.0.0.0", true, true, fax::strid::SETUP_ADDRESS_IN_USE},
        {"no address", "0.0.0.0", "255.0.0.0", false, true, fax::strid::SETUP_ADDRESS_EMPTY},
        {"no mask", "10.0.0.7", "", false, true, fax::strid::SETUP_MASK_EMPTY},
        {"no connection", "10.0.0.7", "255.0.0.0", false, false,
         fax::strid::SETUP_CHOOSE_CONNECTION},
    };
    // A copy, so that the last row can empty the network's list while the rows before it get the
    // full one back.
    const auto adapters = network.adapters;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The network is set up before the wizard is made, so its page finds the connection, or
        // none, when it opens.
        network.addressInUse = r.inUse;
        network.adapters = r.adapter ? adapters : std::vector<FakeNetwork::Adapter>{};
        auto wizard = networkPage(r.address);
        ctl<QLineEdit>(wizard->currentPage(), 5372)->setText(r.mask);
        EXPECT_EQ(configure(wizard.get()), resString(r.message));
        EXPECT_TRUE(ctl<QAbstractButton>(wizard->currentPage(), 5043)->isEnabled());
    }
    EXPECT_TRUE(datagrams().empty());
    EXPECT_TRUE(accounts().empty());
}

TEST_F(ApplianceSetup, TelephonePageKeepsEachPortsValuesWhenThePortChanges) {
    start(R"("token": "tok", "result": 0)",
          R"json("srvver": "010402", "model": "0102000000",
             "accounts": {"admin": {"password": "pw", "rights": ",8-11,"}},
             "config": {"keys": {"g_AreaCode": "755", "g_AreaDistCode": "",
                                 "M0_ModemPort": "fport0", "M0_LocalIdentifier": "ONE",
                                 "M0_FAXNumber": "8001", "M1_ModemPort": "fport1",
                                 "M1_LocalIdentifier": "TWO", "M1_FAXNumber": "8002"}})json");
    if (!started)
        return;
    CLocalSetupDlg::setSetupAccountPort(appliance.port());
    options()->setSetupAdmin("admin");
    // With a password stored the administrator isn't asked, so no answerer is needed during the
    // set-up.
    options()->setSetupAdminPassword("pw");
    auto wizard = networkPage("127.0.0.1");
    ASSERT_EQ(configure(wizard.get()), resString(fax::strid::RESTART_DONE));
    BoxRefuser boxes;
    click(wizard->button(QWizard::NextButton));
    auto* page = dynamic_cast<CServerSetupWizard_Dial*>(wizard->currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loading(); }, 15000));
    auto* ports = ctl<QComboBox>(page, 5188);
    auto* identifier = ctl<QLineEdit>(page, 5254);
    auto* number = ctl<QLineEdit>(page, 5223);
    ASSERT_EQ(ports->count(), 2);
    EXPECT_TRUE(ports->isEnabled());
    for (unsigned d = 0; d < 10; ++d)  // no digits on the appliance: every box
        EXPECT_TRUE(ctl<QCheckBox>(page, 5118 + d)->isChecked()) << d;

    // The first port's edits are kept when the second is chosen, and shown again on return.
    identifier->setText("FIRST");
    ports->setCurrentIndex(1);
    EXPECT_EQ(identifier->text(), "TWO");
    EXPECT_EQ(number->text(), "8002");
    number->setText("9002");
    ports->setCurrentIndex(0);
    EXPECT_EQ(identifier->text(), "FIRST");
    // No digit checked: the empty value too.
    for (unsigned d = 0; d < 10; ++d)
        ctl<QCheckBox>(page, 5118 + d)->setChecked(false);
    {
        // Finish is pressed with the first port showing, so the second port's values must come
        // from what the page has kept. They include TWO, which was never edited but is expected
        // among the commands.
        ModalAnswerer answerer;
        wizard->button(QWizard::FinishButton)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->result() != 0; }, 15000));
    }
    const auto commands = appliance.commands();
    for (const char* sent :
         {R"(SITE CONFIG M0_LocalIdentifier "FIRST")", R"(SITE CONFIG M1_LocalIdentifier "TWO")",
          R"(SITE CONFIG M1_FAXNumber "9002")", R"(SITE CONFIG g_AreaDistCode "")"}) {
        SCOPED_TRACE(sent);
        EXPECT_NE(std::find(commands.begin(), commands.end(), sent), commands.end());
    }
}

TEST_F(ApplianceSetup, RefusedTelephoneLoadKeepsTheNetworkPageAndTheRetrySaves) {
    // The first load of the configuration is refused; the next one works.
    start(R"("token": "tok", "result": 0)",
          R"json("srvver": "010402", "model": "0101000000",
             "accounts": {"admin": {"password": "pw", "rights": ",8-11,"}},
             "rules": [{"command": "SITE CONFIG", "times": 1, "reply": ["550 refused"]}],
             "config": {"keys": {"g_AreaCode": "755", "g_AreaDistCode": "",
                                 "M0_ModemPort": "fport0"}})json");
    if (!started)
        return;
    CLocalSetupDlg::setSetupAccountPort(appliance.port());
    options()->setSetupAdmin("admin");
    options()->setSetupAdminPassword("pw");
    auto wizard = networkPage("127.0.0.1");
    // Hides the fixture's member of the same name: in this test `network` is the wizard's page.
    // The pointer is used again after the return from the telephone page, so the wizard must keep
    // that page.
    QWidget* network = wizard->currentPage();
    ASSERT_EQ(configure(wizard.get()), resString(fax::strid::RESTART_DONE));
    BoxRefuser boxes;  // the version question and the refused load
    click(wizard->button(QWizard::NextButton));
    // Next goes to the telephone page before anything has been loaded; the refusal arrives later
    // and leads back.
    ASSERT_EQ(wizard->currentId(), fax::setup::PAGE_TELEPHONE);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return wizard->currentId() == fax::setup::PAGE_NETWORK; }, 15000));
    // Back on the network page as it was: the appliance set up, Next open again.
    EXPECT_EQ(statusOf(network, 5497), resString(fax::strid::RESTART_DONE));
    EXPECT_EQ(ctl<QLineEdit>(network, 5371)->text(), "127.0.0.1");
    ASSERT_TRUE(wizard->button(QWizard::NextButton)->isEnabled());

    // The refusing rule was good for one command and is used up, so the same button now leads to a
    // load that works.
    click(wizard->button(QWizard::NextButton));
    auto* dial = dynamic_cast<CServerSetupWizard_Dial*>(wizard->currentPage());
    ASSERT_NE(dial, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dial->loading(); }, 15000));
    EXPECT_EQ(wizard->currentId(), fax::setup::PAGE_TELEPHONE);
    EXPECT_EQ(ctl<QLineEdit>(dial, 5208)->text(), "755");
    // Going on a second time must use the account from the set-up and not add another.
    EXPECT_EQ(accounts().size(), 1u);

    // Two digits under a new area code: the value carries the new code.
    for (unsigned d = 0; d < 10; ++d)
        ctl<QCheckBox>(dial, 5118 + d)->setChecked(d == 2 || d == 8);
    // The digits are ticked while the code is still 755 and the code is changed afterwards. The
    // value is therefore put together at Finish: 21 and the digits 2 and 8 give 21(2|8).
    ctl<QLineEdit>(dial, 5208)->setText("21");
    wizard->button(QWizard::FinishButton)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->result() != 0; }, 15000));
    const auto commands = appliance.commands();
    EXPECT_NE(
        std::find(commands.begin(), commands.end(), R"x(SITE CONFIG g_AreaDistCode "21(2|8)")x"),
        commands.end());
}

TEST_F(ApplianceSetup, RestartSeenOnALateTry) {
    start(R"("token": "tok", "result": 0)");
    if (!started)
        return;
    // Nothing listens on the account's port until the wait has failed twice.
    const std::uint16_t late = freePort(SOCK_STREAM, "127.0.0.1");
    CLocalSetupDlg::setSetupAccountPort(late);
    // The password question would hold up the wait, so a stored one answers it.
    options()->setSetupAdminPassword("stored");
    auto wizard = networkPage("127.0.0.1");
    auto* status = ctl<QLabel>(wizard->currentPage(), 5497);
    // Below zero means that the port isn't open yet; the timer's function uses this to tell its
    // two phases apart.
    int listener = -1;
    // Runs inside the event loop that configure() turns while it waits, which lets the test act in
    // the middle of the attempt.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (listener >= 0) {
            // The appliance is still starting: it takes the connection and closes it.
            const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0)
                ::close(accepted);
            return;
        }
        // Two dots stand for two failed tries. The listener opens only on exactly this text, so
        // the success must come from a later try.
        if (status->text() != resString(fax::strid::SETUP_RESTARTING) + "..")
            return;
        // Non-blocking, because accept4 is called on every tick; with no connection waiting it
        // must return at once, or it would stop the event loop and the wizard with it.
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(late);
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ::listen(listener, 4);
    });
    // Far shorter than the 20 between two tries, so the text with two dots can't easily pass
    // unseen.
    probe.start(2);
    // Connected is enough: the try does not log on.
    EXPECT_EQ(configure(wizard.get()), resString(fax::strid::RESTART_DONE));
    // Stopped before the socket is closed, so no further tick can accept on a closed descriptor.
    probe.stop();
    // Shows that the port was really opened late; otherwise the success above would have come from
    // somewhere else.
    EXPECT_GE(listener, 0);
    EXPECT_TRUE(wizard->button(QWizard::NextButton)->isEnabled());
    if (listener >= 0)
        ::close(listener);
}

TEST_F(ApplianceSetup, RestartNeverSeenEndsAfterSeventeenTries) {
    start(R"("token": "tok", "result": 0)");
    if (!started)
        return;
    // Nothing is started on this port, so every try to connect to it fails.
    const std::uint16_t closed = freePort(SOCK_STREAM, "127.0.0.1");
    CLocalSetupDlg::setSetupAccountPort(closed);
    options()->setSetupAdminPassword("stored");  // nothing is asked
    auto wizard = networkPage("127.0.0.1");
    auto* status = ctl<QLabel>(wizard->currentPage(), 5497);
    // The largest number of dots seen. The text is replaced when the wait ends, so the count has
    // to be kept outside it.
    int dots = 0;
    // The wait's text grows by one dot per failed try.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QString text = status->text();
        // Other status texts may contain full stops too, so only the text of the wait is counted.
        if (text.startsWith(resString(fax::strid::SETUP_RESTARTING)))
            dots = std::max(dots, static_cast<int>(text.count('.')));
    });
    probe.start(5);
    EXPECT_EQ(configure(wizard.get()), resString(fax::strid::RESTART_FAILED));
    probe.stop();
    // A range and not an exact number, because the timer only samples the text and may miss some
    // steps. The upper limit is one less than the tries: the last failure shows the final message
    // instead of another dot, so seventeen tries give at most sixteen.
    EXPECT_GE(dots, 1);
    EXPECT_LE(dots, fax::setup::kRestartTries - 1);
    EXPECT_FALSE(wizard->button(QWizard::NextButton)->isEnabled());
    const auto all = accounts();
    ASSERT_EQ(all.size(), 1u);  // the account stays
    EXPECT_EQ(all[0].password, "stored");
    // The account was added with the port set for the set-up and keeps it, though no connection
    // was ever made there.
    EXPECT_EQ(all[0].port, closed);
}

}  // namespace
