// The backup, upgrade and test wizard clicked through each mode against the scripted appliance,
// its waits shortened so that a second lasts a few milliseconds.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "desk/appliance/maintenance/serverupgradesheet.h"
#include "host/faxhosthelper.h"
#include "ifaxconnectconfig.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/desk/deskclient.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::test::ApplianceClient;
using fax::test::Client;
using fax::test::ModalAnswerer;

namespace {

// The administrator of the scripted appliance; the scenario's other keys follow.
std::string scenario(const std::string& more = "") {
    // The extra keys come in as bare JSON members without a leading comma, because the separator
    // is added here only when there is something to separate. An empty argument closes the object
    // right after the accounts, so the text stays valid JSON in both cases.
    return R"({"srvver": "010402", "accounts": {"admin": {"password": "pw", "rights": ",8-11,8-40,8-31,8-51,8-13,8-12,"}})" +
           (more.empty() ? "" : ", " + more) + "}";
}

std::string text(unsigned id) {
    return fax::platform::loadString(id);
}

// What the result field shows for a text of the job.
std::string shown(std::string t) {
    // Each replacement shortens the text by one character and the search starts again from the
    // front, so the loop must end. "a\r\nb" becomes "a\nb", which is how a plain text field hands
    // its lines back.
    for (std::size_t p; (p = t.find("\r\n")) != std::string::npos;)
        t.replace(p, 2, "\n");
    return t;
}

fs::path backupDir() {
    return fs::path(GetConfigFactory()->getPersonDir()) / "backup";
}

// One line of python3 over a file; its output, or the reason it failed.
std::string python(const char* program, const fs::path& file) {
    // The program goes in through -c and the file arrives as sys.argv[1]. No shell is involved, so
    // a path with spaces stays one argument.
    QProcess p;
    p.start("/usr/bin/python3", {"-c", program, QString::fromStdString(file.string())});
    p.waitForFinished(30000);
    // Standard error is appended so that a traceback turns up in the caller's comparison instead
    // of being lost. A successful run leaves it empty and the output can be compared exactly.
    return (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
}

// The whole line must match, and commands or replies with the same text do not count, only lines
// marked as events.
bool hasEvent(const faxtest::ScriptedAppliance& appliance, const std::string& event) {
    for (const auto& line : appliance.transcript())
        if (line.isEvent && line.text == event)
            return true;
    return false;
}

class MaintenanceWizard : public ::testing::Test {
protected:
    // The scale is static and outlives the fixture, so TearDown has to set it back to 1000 or
    // later tests in the process would run with shortened waits. At 5, a wait of one second takes
    // about 5 ms.
    void SetUp() override { CFaxAppUtils::setSleepScale(5); }
    void TearDown() override {
        m_sheet.reset();
        CFaxAppUtils::setSleepScale(1000);
    }

    // The wizard of that mode over the logged-on node, shown without a modal loop of its own.
    CServerUpgradeSheet* open(int mode, unsigned caption) {
        // A test may open several wizards in turn. The new one is built before the assignment
        // destroys the previous one, and every helper below then works on the new one.
        m_sheet = std::make_unique<CServerUpgradeSheet>(s.server, mode, caption, s.client.frame());
        m_sheet->show();
        // The helpers send real mouse events and insist on visible buttons, so the window has to
        // be on screen before they are used.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        return m_sheet.get();
    }
    template <class T>
    T* control(const char* name) {
        // Widgets are found by object name and type at any depth below the wizard. A miss is
        // recorded as a failure but still returned as null, so callers that dereference the result
        // directly rely on the name being right.
        T* c = m_sheet->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        // A disabled widget swallows a simulated click silently, so this is checked first. A
        // failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(b->isEnabled() && b->isVisible()) << b->objectName().toStdString();
        // A radio takes clicks on its indicator and text only.
        const QPoint at =
            qobject_cast<QRadioButton*>(b) ? QPoint(8, b->height() / 2) : b->rect().center();
        QTest::mouseClick(b, Qt::LeftButton, {}, at);
    }
    void next() { click(m_sheet->button(QWizard::NextButton)); }
    void back() { click(m_sheet->button(QWizard::BackButton)); }
    // Runs the job; the click returns when it has ended.
    void start() { click(control<QPushButton>("c5053")); }
    std::string result() { return control<QPlainTextEdit>("c5307")->toPlainText().toStdString(); }
    // Holds after any ended job, successful or not. Back must be usable again unless the wizard
    // started on the job page, as the line test does, where there is no earlier page to return to.
    void finishes() {
        EXPECT_TRUE(m_sheet->button(QWizard::FinishButton)->isEnabled());
        EXPECT_TRUE(m_sheet->button(QWizard::BackButton)->isEnabled() ||
                    m_sheet->startId() == faxmaint::kDoingPage);
    }

    // Declared before the sheet so that it is destroyed after it: the sheet works on this object's
    // server and client frame.
    ApplianceClient s;
    std::unique_ptr<CServerUpgradeSheet> m_sheet;
};

TEST_F(MaintenanceWizard, EachBackupLandsInTheBackupFolder) {
    s.logOn(
        scenario(
            R"("maintenance": {"zip_archive": true, "backup_log": ["saving", "", "backup done"]})")
            .c_str(),
        "admin");
    if (!s.server)
        return;  // failed or skipped, with the reason
    // Each row gives the radio's object name, the word expected in the appliance's backup event
    // and the archive's file name. Letter case differs between the last two: "LOG" yields a name
    // ending in "log.zip", "user" one ending in "User.zip".
    const struct {
        const char* radio;
        const char* command;
        const char* name;
    } kinds[] = {{"c5427", "config", R"(\d{14}config\.zip)"},
                 {"c5430", "user", R"(\d{14}User\.zip)"},
                 {"c5429", "LOG", R"(\d{14}log\.zip)"},
                 {"c5428", "data", R"(\d{14}data\.zip)"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.command);
        // Nothing else makes the folder.
        fs::remove_all(backupDir());
        // A fresh wizard for each kind, so the default choice is checked every time and no state
        // of the previous job carries over.
        open(faxmaint::BACKUP, fax::strid::SYSTEM_BACKUP_CAPTION);
        EXPECT_EQ(m_sheet->currentId(), faxmaint::kBackupPage);
        EXPECT_TRUE(control<QRadioButton>("c5427")->isChecked());
        click(control<QRadioButton>(k.radio));
        next();
        ASSERT_EQ(m_sheet->currentId(), faxmaint::kDoingPage);
        EXPECT_FALSE(m_sheet->button(QWizard::FinishButton)->isEnabled());
        start();

        // Iterating throws if the folder does not exist. As it was deleted at the top of the loop,
        // getting past this point also shows that the job created it.
        std::vector<fs::path> archives;
        for (const auto& entry : fs::directory_iterator(backupDir()))
            if (std::regex_match(entry.path().filename().string(), std::regex(k.name)))
                archives.push_back(entry.path());
        // This has to stop the test, since archives[0] is read next. Exactly one match also means
        // that the job did not store its archive twice.
        ASSERT_EQ(archives.size(), 1u) << result();
        // The field holds the success text, the place of the archive and the appliance's log. The
        // log's empty middle line is dropped: "saving", "", "backup done" shows as two lines.
        EXPECT_EQ(result(),
                  shown(text(fax::strid::BACKUP_SUCCEEDED) + text(fax::strid::BACKUP_STORED_IN) +
                        archives[0].string() + "\r\nsaving\r\nbackup done"));
        EXPECT_TRUE(hasEvent(s.appliance, std::string("backup ") + k.command));
        // print adds the single newline expected below, so the archived backup.txt must hold
        // exactly "backup config", for example, with no line end of its own.
        EXPECT_EQ(python("import sys, zipfile\n"
                         "print(zipfile.ZipFile(sys.argv[1]).read('backup.txt').decode())",
                         archives[0]),
                  std::string("backup ") + k.command + "\n");
        finishes();
    }
}

TEST_F(MaintenanceWizard, FailedJobsShowTheirStringAndTheReason) {
    // The two jobs are made to fail by different means: the backup through the appliance's refuse
    // list, the line test through a rule that answers SITE TEST with a 500 reply.
    s.logOn(scenario(R"("maintenance": {"refuse": ["BACKUP"]},
                        "rules": [{"command": "SITE TEST", "reply": ["500 Line test refused."]}])")
                .c_str(),
            "admin");
    if (!s.server)
        return;
    open(faxmaint::BACKUP, fax::strid::SYSTEM_BACKUP_CAPTION);
    next();
    start();
    const std::string failed = shown(text(fax::strid::BACKUP_FAILED));
    // Only the start is compared, and the reason is searched for separately, so the test does not
    // depend on what stands between them. substr copes with a result shorter than the expected
    // text.
    EXPECT_EQ(result().substr(0, failed.size()), failed);
    EXPECT_NE(result().find("BACKUP refused."), std::string::npos) << result();
    finishes();

    // The same logon serves a second wizard. In test mode it opens on the job page, so start()
    // follows without next().
    open(faxmaint::TEST, fax::strid::SERVER_TEST_CAPTION);
    start();
    const std::string testFailed = shown(text(fax::strid::SERVER_TEST_FAILED));
    EXPECT_EQ(result().substr(0, testFailed.size()), testFailed);
    EXPECT_NE(result().find("Line test refused."), std::string::npos) << result();
    finishes();
}

// A line test whose log never ends fails without a reason of its own: no older one is shown.
TEST_F(MaintenanceWizard, FailureWithoutAReasonShowsNoOlderOne) {
    s.logOn(scenario(R"("config": {"test_log": ["modem 1 ok"]})").c_str(), "admin");
    if (!s.server)
        return;
    open(faxmaint::TEST, fax::strid::SERVER_TEST_CAPTION);
    // Planted after the wizard is open and just before the job, so that a job reading the last
    // error without having set one would show this text. The exact comparison below would then
    // fail.
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "an older failure", "");
    start();
    EXPECT_EQ(result(), shown(text(fax::strid::SERVER_TEST_FAILED)));
    finishes();
}

TEST_F(MaintenanceWizard, LineTestShowsTheLog) {
    s.logOn(scenario(R"("config": {"test_log": ["modem 1 ok", "", "===fax test end"]})").c_str(),
            "admin");
    if (!s.server)
        return;
    open(faxmaint::TEST, fax::strid::SERVER_TEST_CAPTION);
    EXPECT_EQ(m_sheet->currentId(), faxmaint::kDoingPage);
    EXPECT_EQ(m_sheet->windowTitle().toStdString(), text(fax::strid::SERVER_TEST_CAPTION));
    start();
    // The empty log line is dropped here too, while the closing "===fax test end" line is kept.
    // The same run must also leave test.log in the backup folder.
    EXPECT_EQ(result(),
              shown(text(fax::strid::SERVER_TEST_DONE)) + "\nmodem 1 ok\n===fax test end");
    EXPECT_TRUE(fs::exists(backupDir() / "test.log"));
    finishes();
}

TEST_F(MaintenanceWizard, RegularUpgradeStoresThePackage) {
    s.logOn(scenario(R"("maintenance": {"upgrade_log": ["unpacking", "upgrade done"]})").c_str(),
            "admin");
    if (!s.server)
        return;
    // The space in the name takes the path through the dialog, the line edit and the upload in a
    // form that careless splitting would break.
    const fs::path package = fs::current_path() / "new system.zip";
    fax::test::writeFile(package, "PK package bytes");
    open(faxmaint::UPGRADE, fax::strid::SYSTEM_UPGRADE_CAPTION);
    ASSERT_EQ(m_sheet->currentId(), faxmaint::kUpgradePage);
    EXPECT_TRUE(control<QRadioButton>("c5447")->isChecked());
    EXPECT_TRUE(control<QLineEdit>("c5344")->isVisible());

    // No path: the page stays, without a word.
    {
        // Lives only for this block, so its message list covers just this click. Three spaces are
        // not an empty string; the page has to treat them as no path all the same.
        ModalAnswerer boxes;
        control<QLineEdit>("c5344")->setText("   ");
        next();
        EXPECT_EQ(m_sheet->currentId(), faxmaint::kUpgradePage);
        EXPECT_TRUE(boxes.messages.isEmpty());
    }
    {
        // It must exist before the browse button is clicked, because that click does not return
        // until the modal dialog is closed. The callback returns true only for a file dialog, the
        // one window it deals with.
        ModalAnswerer chooser([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog)
                fax::test::chooseInFileDialog(dialog, QString::fromStdString(package.string()));
            return dialog != nullptr;
        });
        click(control<QPushButton>("c5090"));
    }
    EXPECT_EQ(control<QLineEdit>("c5344")->text().toStdString(), package.string());
    next();
    // The voice page is skipped.
    ASSERT_EQ(m_sheet->currentId(), faxmaint::kDoingPage);
    EXPECT_EQ(m_sheet->visitedIds(), (QList<int>{faxmaint::kUpgradePage, faxmaint::kDoingPage}));
    start();
    EXPECT_EQ(result(), shown(text(fax::strid::UPGRADE_SUCCEEDED)) + "\nunpacking\nupgrade done");
    // The appliance sees the fixed name upgrade.zip whatever the local file was called, and the
    // bytes must arrive unchanged.
    EXPECT_TRUE(hasEvent(s.appliance, "upgrade upgrade.zip"));
    EXPECT_EQ(fax::test::readFile(s.appliance.root() / "tmp/upgrade.zip"), "PK package bytes");
    finishes();
    back();
    EXPECT_EQ(m_sheet->currentId(), faxmaint::kUpgradePage);
}

// The status of an appliance with these ports; model's last digits are the plug-ins.
std::string withPorts(const char* model, const std::vector<const char*>& devices) {
    // Builds bare members for scenario(), without outer braces. An empty string marks the first
    // device, so {"ttyM0", "ttyM1"} gives two objects with one comma between them. Device names
    // are inserted unescaped.
    std::string modems;
    for (const char* d : devices)
        modems += std::string(modems.empty() ? "" : ", ") + R"({"device": ")" + d +
                  R"(", "state": "Running and idle"})";
    return std::string(R"("model": ")") + model +
           R"(", "status": {"groups": ["any", "pbx"], "modems": [)" + modems + "]}";
}

// Reads the appliance's status, whose ports the account then knows.
bool portsKnown(IFaxFolder* server) {
    constexpr int kReadStatus = 4;
    ModalAnswerer boxes;
    EXPECT_TRUE(ConnectServer(server, kReadStatus)) << FaxErrorHelper::getErrorMessage();
    IFaxConnectConfig* account = FaxHostHelper::getConnectConifg(server);
    // A missing account counts as unknown at once, without waiting. Otherwise the choices are
    // asked for again, into fresh vectors, until some appear or ten seconds pass; qWaitFor keeps
    // events running meanwhile, so a status that arrives late is still taken in.
    const bool known = account && QTest::qWaitFor(
                                      [&] {
                                          std::vector<std::string> names, values;
                                          account->getLineChoices(13, names, values);
                                          return !values.empty();
                                      },
                                      10000);
    EXPECT_TRUE(known);
    return known;
}

TEST_F(MaintenanceWizard, VoicePageWithOnePortSendsThePromptsOfAllPorts) {
    s.logOn(scenario(withPorts("0102020000", {"ttyM0"})).c_str(), "admin");
    // The order matters: portsKnown() needs a server, and it runs before the wizard opens so that
    // the voice page can offer what the status reported.
    if (!s.server || !portsKnown(s.server))
        return;
    open(faxmaint::UPGRADE, fax::strid::SYSTEM_UPGRADE_CAPTION);
    // The watermark on the choice page only, not under the pages' headers.
    for (int id : m_sheet->pageIds())
        EXPECT_EQ(m_sheet->page(id)->pixmap(QWizard::WatermarkPixmap).isNull(),
                  id != faxmaint::kUpgradePage)
            << id;
    click(control<QRadioButton>("c5448"));
    EXPECT_FALSE(control<QLineEdit>("c5344")->isVisible());
    next();
    ASSERT_EQ(m_sheet->currentId(), faxmaint::kVoicePage);
    // The groups only, and the simple form: no port to choose, no list, no password prompt.
    auto* port = control<QComboBox>("c5182");
    // These are the two groups of the status, "any" and "pbx". The single port ttyM0 is not
    // offered on its own.
    EXPECT_EQ(port->count(), 2);
    EXPECT_FALSE(port->isEnabled());
    EXPECT_FALSE(control<QTreeWidget>("c5395")->isVisible());
    EXPECT_FALSE(control<QPushButton>("c5031")->isVisible());
    EXPECT_FALSE(control<QLineEdit>("c5296")->isVisible());
    EXPECT_FALSE(control<QLabel>("c5521")->isVisible());

    // "any" with every field empty: nothing to send, the page stays.
    next();
    EXPECT_EQ(m_sheet->currentId(), faxmaint::kVoicePage);

    const fs::path wave = fs::current_path() / "welcome.wav";
    fax::test::writeFile(wave, "RIFF wave");
    control<QLineEdit>("c5299")->setText(QString::fromStdString(wave.string()));
    next();
    ASSERT_EQ(m_sheet->currentId(), faxmaint::kDoingPage);
    start();
    // The scenario sets no upgrade_log, so the only log line is the one the appliance gives by
    // itself.
    EXPECT_EQ(result(), shown(text(fax::strid::UPGRADE_SUCCEEDED)) + "\nupgrade done");
    QProcess unzip;
    // Lists the archive that reached the appliance, to show that the wizard packed the wave file
    // itself under a fixed name, next to an upgrade entry, instead of sending welcome.wav as it
    // was.
    unzip.start("unzip",
                {"-l", QString::fromStdString((s.appliance.root() / "tmp/upgrade.zip").string())});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    const std::string listing = unzip.readAllStandardOutput().toStdString();
    EXPECT_NE(listing.find("upgrade/voice/messages/fax_zh.wav"), std::string::npos) << listing;
    EXPECT_NE(listing.find("upgrade/upgrade"), std::string::npos) << listing;
    // Back leads to the choice of the upgrade, not to the voice page.
    back();
    EXPECT_EQ(m_sheet->currentId(), faxmaint::kUpgradePage);
}

TEST_F(MaintenanceWizard, VoicePageWithSeveralPortsListsOneRowForEachPortAndPrompt) {
    s.logOn(scenario(withPorts("0102020001", {"ttyM0", "ttyM1"})).c_str(), "admin");
    if (!s.server || !portsKnown(s.server))
        return;
    open(faxmaint::UPGRADE, fax::strid::SYSTEM_UPGRADE_CAPTION);
    click(control<QRadioButton>("c5448"));
    next();
    ASSERT_EQ(m_sheet->currentId(), faxmaint::kVoicePage);
    auto* port = control<QComboBox>("c5182");
    auto* list = control<QTreeWidget>("c5395");
    // Two groups plus two ports. The groups come first, so index 2 below is ttyM0.
    ASSERT_EQ(port->count(), 4);
    EXPECT_TRUE(port->isEnabled());
    EXPECT_TRUE(list->isVisible());
    // Plug-in 1: the password prompt too.
    EXPECT_TRUE(control<QLineEdit>("c5296")->isVisible());

    port->setCurrentIndex(2);  // the first telephone port
    auto* receive = control<QLineEdit>("c5299");
    receive->setText("/tmp/old.wav");
    click(control<QPushButton>("c5031"));
    receive->setText("/tmp/new.wav");
    // The second click for the same port has to replace rows, not append them: four rows remain
    // after two additions.
    click(control<QPushButton>("c5031"));
    // Every prompt of that port once, the receive prompt with the newer file.
    ASSERT_EQ(list->topLevelItemCount(), 4);
    int receiveRows = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        EXPECT_EQ(row->text(3), "ttyM0");
        // Column 4 holds the prompt's number, "0" for the receive prompt, and column 2 its file.
        // Column 1 repeats the field's label without the colon, which is why one is added for the
        // comparison.
        if (row->text(4) == "0") {
            ++receiveRows;
            EXPECT_EQ(row->text(2), "/tmp/new.wav");
            EXPECT_EQ(row->text(1) + ":", control<QLabel>("c5529")->text());
        }
    }
    EXPECT_EQ(receiveRows, 1);
    // Deleting them all leaves nothing to send.
    list->selectAll();
    click(control<QPushButton>("c5049"));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    next();
    EXPECT_EQ(m_sheet->currentId(), faxmaint::kVoicePage);
}

// Counts the paint events of a window's widgets.
class PaintCounter : public QObject {
public:
    // Installed on the application, so it sees the events of every object in the GUI thread and
    // has to filter by window itself. The window is not owned and must outlive the counter.
    explicit PaintCounter(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        // isAncestorOf() is false for the window itself, hence the separate comparison. Returning
        // false afterwards lets every event go on to its receiver.
        if (event->type() == QEvent::Paint && w && (w == m_window || m_window->isAncestorOf(w)))
            ++paints;
        return false;
    }

private:
    QWidget* m_window;
};

TEST_F(MaintenanceWizard, WhileAJobRunsTheWizardPaintsAndCannotBeLeft) {
    // The appliance holds the backup until this file exists. One left over from an earlier run
    // would release the job at once, so it is removed first.
    const fs::path gate = fs::current_path() / "backup.gate";
    fs::remove(gate);
    s.logOn(scenario(R"("maintenance": {"gate": ")" + gate.string() + R"("})").c_str(), "admin");
    if (!s.server)
        return;
    open(faxmaint::BACKUP, fax::strid::SYSTEM_BACKUP_CAPTION);
    next();
    PaintCounter counter(m_sheet.get());
    // start() returns only when the job has ended, so everything about the running state is
    // gathered by the timer below and judged afterwards. The flags begin as true and can only turn
    // false; ticks shows that they were tested at all.
    int ticks = 0, paintsAtFirst = -1;
    bool running = true, buttonsOff = true, closeRefused = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Ticks outside the job are ignored, since the buttons are rightly enabled then.
        if (!m_sheet->jobRunning())
            return;
        ++ticks;
        running = running && control<QPlainTextEdit>("c5307")->toPlainText().toStdString() ==
                                 text(fax::strid::BACKUP_PROCESSING);
        for (QAbstractButton* b :
             {m_sheet->button(QWizard::BackButton), m_sheet->button(QWizard::FinishButton),
              m_sheet->button(QWizard::CancelButton),
              static_cast<QAbstractButton*>(control<QPushButton>("c5053"))})
            if (b->isEnabled()) {
                buttonsOff = false;
                ADD_FAILURE() << b->text().toStdString() << " is enabled";
            }
        // close() reports a refusal itself, but reject(), the way Escape takes, returns nothing,
        // so only the window still being visible tells.
        closeRefused = closeRefused && !m_sheet->close() && m_sheet->isVisible();
        m_sheet->reject();
        closeRefused = closeRefused && m_sheet->isVisible();
        // The first tick just records the count, so release takes a later one: with 7 paints at
        // first, the gate is written at 10 or more. If the wizard is never painted, the file never
        // appears and the check after the job says so.
        if (paintsAtFirst < 0)
            paintsAtFirst = counter.paints;
        // Released once the wizard has been painted meanwhile.
        if (counter.paints > paintsAtFirst + 2)
            fax::test::writeFile(gate, "go");
    });
    // Must run before start(), which blocks in the click until the job is over.
    watch.start(10);
    start();
    watch.stop();
    EXPECT_GT(ticks, 1);
    EXPECT_TRUE(running);
    EXPECT_TRUE(buttonsOff);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(fs::exists(gate)) << "no paint while the job ran";
    const std::string succeeded = shown(text(fax::strid::BACKUP_SUCCEEDED));
    EXPECT_EQ(result().substr(0, succeeded.size()), succeeded);
    EXPECT_TRUE(m_sheet->isVisible());
    finishes();
    EXPECT_TRUE(m_sheet->button(QWizard::CancelButton)->isEnabled());
}

TEST(MaintenanceWaits, TheClientPumpsTheLibrariesWaits) {
    CFaxAppUtils::setSleepScale(5);
    bool handled = false;
    {
        Client client({});
        ASSERT_TRUE(client.start());
        // A zero timer fires only when events are processed, so the flag turns true during the
        // sleep only if the wait runs them.
        QTimer::singleShot(0, [&] { handled = true; });
        EXPECT_TRUE(CFaxAppUtils::sleep(2));
        EXPECT_TRUE(handled);
    }
    // Without the client the wait is a plain one.
    handled = false;
    // The same timer again, now that the client of the inner block is destroyed. The sleep still
    // succeeds, but the event stays pending throughout.
    QTimer::singleShot(0, [&] { handled = true; });
    EXPECT_TRUE(CFaxAppUtils::sleep(2));
    EXPECT_FALSE(handled);
    CFaxAppUtils::setSleepScale(1000);
}

}  // namespace
