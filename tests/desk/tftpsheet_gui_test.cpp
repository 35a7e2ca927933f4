// The TFTP settings sheet on an offscreen display: the rule editor, OK and Cancel, a file that
// cannot be written, and the service page on the supervisor with the real server program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "desk/appliance/tftp/sheettftp.h"
#include "desk/framework/qtresources.h"
#include "resources/stringids.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// Qt allows one application object per process, so the tests share this one, made on the first
// call and never deleted. The argument count and array are static because QApplication keeps
// referring to them for as long as it lives.
QApplication& offscreenApp() {
    static int argc = 1;
    static char name[] = "tftpsheet_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The platform plugin is chosen when the application is constructed, so the variable must
        // be set before that. The 1 replaces a value already in the environment, so no real
        // display is used.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Records the calls the sheet makes; the state it reports is set by the test.
class FakeService : public ITftpService {
public:
    // The comma drops the result of record() and returns the state the test has set. start and
    // stop do not change that state, so a test that wants another one must set it.
    TftpServiceState query() override { return record("query", true), state; }
    bool install() override { return record("install", true); }
    bool uninstall() override { return record("uninstall", true); }
    // The call is recorded even when it is made to fail, so a refused start still shows up in the
    // order of calls.
    bool start() override { return record("start", startWorks); }
    bool stop() override { return record("stop", true); }

    // Takes the list and leaves an empty one under the same lock, so each caller sees just the
    // calls made since the last time and none is lost in between.
    std::vector<std::string> takeCalls() {
        std::lock_guard lock(m_lock);
        return std::exchange(m_calls, {});
    }

    // The two values are atomic and the list has a lock, so the service may be called from another
    // thread while the test reads or sets them.
    std::atomic<TftpServiceState> state{TftpServiceState::Running};
    std::atomic<bool> startWorks{true};

private:
    bool record(const char* call, bool result) {
        std::lock_guard lock(m_lock);
        m_calls.push_back(call);
        return result;
    }
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

const char kSixRules[] =
    "[ACL]\r\nrules=6\r\n"
    "op_0=1\r\naddr_0=10.0.0.1\r\nmask_0=255.255.255.255\r\ntarget_0=2\r\n"
    "op_1=2\r\naddr_1=10.0.0.2\r\nmask_1=255.255.255.255\r\ntarget_1=1\r\n"
    "op_2=1\r\naddr_2=10.0.0.3\r\nmask_2=255.255.255.255\r\ntarget_2=3\r\n"  // not valid
    "op_3=2\r\naddr_3=10.0.0.4\r\nmask_3=255.255.255.255\r\ntarget_3=-1\r\n"
    "op_4=1\r\naddr_4=10.0.0.5\r\nmask_4=255.255.255.255\r\ntarget_4=0\r\n"
    "op_5=2\r\naddr_5=10.0.0.6\r\nmask_5=255.255.0.0\r\ntarget_5=3\r\n";

// The settings and the service belong to the fixture, while the sheet is a local of the test and
// goes first, so neither disappears under an open sheet. A test that opens a second sheet closes
// the first in an inner block, because open() replaces the settings object.
class TftpSheet : public ::testing::Test {
protected:
    void SetUp() override { offscreenApp(); }

    std::string dataDir() const { return dir.path().string() + "/"; }
    fs::path ini() const { return dir / "tftpserver.ini"; }

    // A sheet over the file as it is now, its service page's first query answered.
    std::unique_ptr<CSheetTFTP> open() {
        // The values are read from disk each time, so whatever a test wrote to the file beforehand
        // is what the sheet shows.
        settings = std::make_unique<CTFTPServerSettings>(dataDir());
        settings->load();
        auto sheet = std::make_unique<CSheetTFTP>(
            *settings, service, nullptr,
            [this](QWidget*, const QString& text) { messages.push_back(text); });
        // The wait runs the event loop until the page's first query is done. The recorded calls
        // are then thrown away, so that tests see only what their own actions caused.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->servicePage()->busy(); }, 10000));
        service.takeCalls();
        return sheet;
    }
    template <class T>
    static T* control(QWidget* page, unsigned id) {
        // Controls are found by object name, "c" and the resource number, such as "c5010". The
        // type must fit as well: findChild gives null when either is wrong.
        return page->findChild<T*>(QString("c%1").arg(id));
    }
    static QStringList comboTexts(QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    fax::test::TestDirectory dir;
    FakeService service;
    std::unique_ptr<CTFTPServerSettings> settings;
    std::vector<QString> messages;
};

TEST_F(TftpSheet, RuleEditorOffersActionsAndRefusesBadInput) {
    auto sheet = open();
    CPropsACL* page = sheet->rulePage();
    auto* op = control<QComboBox>(page, 5010);
    auto* target = control<QComboBox>(page, 5008);
    auto* address = control<QLineEdit>(page, 5002);
    auto* rows = control<QTreeWidget>(page, 5004);
    EXPECT_FALSE(target->isEnabled());                            // no operation chosen yet
    EXPECT_FALSE(control<QPushButton>(page, 5007)->isEnabled());  // nothing to replace

    // The action words are a single resource string split at "|", and their order there is not the
    // order in the list: for op 2 the fifth word comes before the fourth.
    const QStringList words = resString(fax::strid::TFTP_ACTION_WORDS).split('|');
    // The entry is looked up by the operation number stored with it, so the test does not depend
    // on its position in the list.
    op->setCurrentIndex(op->findData(1));
    EXPECT_EQ(comboTexts(target), (QStringList{words[0], words[1], words[2], words[3]}));
    op->setCurrentIndex(op->findData(2));
    EXPECT_EQ(comboTexts(target), (QStringList{words[0], words[1], words[2], words[4], words[3]}));

    address->setText("1.2.x");
    QTest::mouseClick(control<QPushButton>(page, 5001), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], resString(fax::strid::INVALID_IP_ADDRESS));
    EXPECT_EQ(rows->topLevelItemCount(), 0);

    // This valid address has the same bits that inet_addr returns for a failure, so a parser
    // relying on that value would refuse it.
    address->setText("255.255.255.255");
    target->setCurrentIndex(1);  // deny
    QTest::mouseClick(control<QPushButton>(page, 5001), Qt::LeftButton);
    EXPECT_EQ(messages.size(), 1u);
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), "255.255.255.255");
    EXPECT_EQ(rows->topLevelItem(0)->text(2), words[1]);
    // The rule stores a target number, not the position in the list: position 1 is stored as 3,
    // and position 4, chosen further down, as 0.
    EXPECT_EQ(page->rules()[0].target, 3);

    // The focused row is the current rule: the editor shows it, and replace overwrites it.
    rows->setCurrentItem(rows->topLevelItem(0));
    EXPECT_EQ(address->text(), "255.255.255.255");
    EXPECT_EQ(target->currentIndex(), 1);
    // The button was disabled while the list was empty. A current row is what gives it something
    // to overwrite.
    ASSERT_TRUE(control<QPushButton>(page, 5007)->isEnabled());
    address->setText("10.0.0.0");
    target->setCurrentIndex(4);  // grant
    QTest::mouseClick(control<QPushButton>(page, 5007), Qt::LeftButton);
    // Still one row: replacing changes the current rule and adds none.
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), "10.0.0.0");
    EXPECT_EQ(rows->topLevelItem(0)->text(2), words[3]);
    EXPECT_EQ(page->rules()[0].target, 0);
}

TEST_F(TftpSheet, OkWritesTheValidRulesAndRestarts) {
    fax::test::writeFile(ini(), kSixRules);
    auto sheet = open();
    auto* rows = control<QTreeWidget>(sheet->rulePage(), 5004);
    ASSERT_EQ(rows->topLevelItemCount(), 5);

    // Deleting the last rule selects the new last one; moving it up keeps it selected.
    rows->setCurrentItem(rows->topLevelItem(4));
    QTest::mouseClick(control<QPushButton>(sheet->rulePage(), 5006), Qt::LeftButton);
    ASSERT_EQ(rows->topLevelItemCount(), 4);
    // The current index and the highlighted row are checked separately after each step, since the
    // rule list and the tree widget each keep their own and have to agree.
    EXPECT_EQ(sheet->rulePage()->list().current(), 3);
    EXPECT_EQ(rows->selectedItems(), QList<QTreeWidgetItem*>{rows->topLevelItem(3)});
    QTest::mouseClick(control<QPushButton>(sheet->rulePage(), 5009), Qt::LeftButton);
    EXPECT_EQ(sheet->rulePage()->list().current(), 2);
    // After the deletion the rows were .1, .2, .4, .5. Moving the last one up gives .1, .2, .5,
    // .4, and the index follows the moved rule from 3 to 2.
    EXPECT_EQ(rows->topLevelItem(2)->text(0), "10.0.0.5");
    EXPECT_EQ(rows->selectedItems(), QList<QTreeWidgetItem*>{rows->topLevelItem(2)});
    // Deleting the first of the rules selects nothing.
    rows->setCurrentItem(rows->topLevelItem(0));
    QTest::mouseClick(control<QPushButton>(sheet->rulePage(), 5006), Qt::LeftButton);
    // With .1 gone the rows are .2, .5, .4, which is the order expected in the written file.
    EXPECT_EQ(sheet->rulePage()->list().current(), -1);
    EXPECT_TRUE(rows->selectedItems().isEmpty());

    sheet->accept();
    // accept() does not finish the dialog by itself here: the result is set once the work on the
    // service is over, so the event loop has to run until then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->result() == QDialog::Accepted; }, 10000));
    // The fake reports Running, so the new settings take effect by a stop and a start, with the
    // state asked before and after.
    EXPECT_EQ(service.takeCalls(), (std::vector<std::string>{"query", "stop", "start", "query"}));
    EXPECT_TRUE(messages.empty());
    CTFTPServerSettings written(dataDir());
    written.load();
    ASSERT_EQ(written.rules.count(), 3);
    EXPECT_EQ(fax::tftp::dottedAddress(written.rules[0].address), "10.0.0.2");
    EXPECT_EQ(fax::tftp::dottedAddress(written.rules[1].address), "10.0.0.5");
    EXPECT_EQ(fax::tftp::dottedAddress(written.rules[2].address), "10.0.0.4");
    EXPECT_NE(fax::test::readFile(ini()).find("rules=3\r\n"), std::string::npos);
}

TEST_F(TftpSheet, CancelWritesNothingAndAFailedRestartIsReported) {
    fax::test::writeFile(ini(), kSixRules);
    {
        auto sheet = open();
        control<QLineEdit>(sheet->serverPage(), 5543)->setText("/elsewhere");
        // No operation has been chosen, so adding is refused with a message. Together with the
        // edited root this leaves the sheet with changed input when it is cancelled.
        QTest::mouseClick(control<QPushButton>(sheet->rulePage(), 5001), Qt::LeftButton);
        sheet->reject();
    }
    // The text is unchanged to the byte, and even the rule that loading dropped is still in the
    // file.
    EXPECT_EQ(fax::test::readFile(ini()), kSixRules);
    EXPECT_TRUE(service.takeCalls().empty());
    EXPECT_EQ(messages, std::vector<QString>{resString(fax::strid::NO_TFTP_OPERATION)});
    // The second half counts its messages from zero.
    messages.clear();

    // Unchanged values are written as they were read: the block size beyond the spin's range too.
    service.startWorks = false;
    auto sheet = open();
    // The settings are saved before the restart is tried, so a failed start gives a message, but
    // the sheet still closes as accepted and the file keeps the new contents.
    sheet->accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->result() == QDialog::Accepted; }, 10000));
    ASSERT_EQ(messages.size(), 1u);
    // Only the first eight characters are compared, because the rest of the text may have values
    // filled in. The check after it makes sure no placeholder is left.
    EXPECT_TRUE(messages[0].startsWith(resString(fax::strid::TFTP_RESTART_FAILED).left(8)));
    EXPECT_FALSE(messages[0].contains("%"));
    CTFTPServerSettings written(dataDir());
    written.load();
    EXPECT_EQ(written.blockSize, 40960);
    EXPECT_EQ(written.transferTimeout, 30);
    // Five and not six: saving writes the rules the sheet held, without the invalid one.
    EXPECT_EQ(written.rules.count(), 5);
}

TEST_F(TftpSheet, RefusalsOfOkRestartNothing) {
    // A time-out outside 5..60 is refused with the range message; nothing is written.
    fax::test::writeFile(ini(), "[TFTPSettings]\r\nTFTPTimeout=100\r\n");
    {
        auto sheet = open();
        // The field shows 100 as read instead of pulling it into the range. The limits are applied
        // when OK is pressed.
        EXPECT_EQ(control<QSpinBox>(sheet->networkPage(), 5547)->value(), 100);
        sheet->accept();
        // There is no wait here: the refusal comes within accept() itself, before any work on the
        // service begins.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains("5") && messages[0].contains("60"))
            << messages[0].toStdString();
        EXPECT_FALSE(messages[0].contains("%"));
        EXPECT_NE(sheet->result(), QDialog::Accepted);
    }
    EXPECT_EQ(fax::test::readFile(ini()), "[TFTPSettings]\r\nTFTPTimeout=100\r\n");

    // A file that cannot be written is reported, the sheet stays, nothing restarts.
    fs::remove(ini());
    // A folder under the file's name makes the save fail whatever rights the test runs with.
    fs::create_directories(ini());
    messages.clear();
    auto sheet = open();
    sheet->accept();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QString::fromStdString(ini().string())));
    EXPECT_NE(sheet->result(), QDialog::Accepted);
    // Not even a query was made: saving comes first, and its failure ends the matter before the
    // service is touched.
    EXPECT_TRUE(service.takeCalls().empty());
}

// The service page on the supervisor, with the real program: the buttons follow the state.
TEST(TftpServicePage, ButtonsFollowTheService) {
    // This test has no fixture, so it must create the application itself before the first widget.
    offscreenApp();
    fax::test::TestDirectory dir;
    // With port 0 the system picks a free port, so the real server does not collide with another
    // one on the machine.
    fax::test::writeFile(dir / "tftpserver.ini", "[TFTPSettings]\nListenPort=0\n");
    fs::create_directories(dir / "tftp");
    auto service = makeSupervisedTftpService(
        {FAX_XFERD_PROGRAM, (dir / "tftpserver.ini").string(), dir.path().string() + "/"});
    // Declared after the service it refers to, so the page is destroyed first.
    CPropsService page(*service, {}, nullptr);
    // One digit for each button, 1 if enabled, in the order install, uninstall, start, stop. The
    // numbers are not in sequence: 5468 is uninstall and stands second, so "0110" means uninstall
    // and start.
    const auto buttons = [&] {
        std::string shown;
        for (unsigned id : {5465u, 5468u, 5466u, 5467u})
            shown += page.findChild<QPushButton*>(QString("c%1").arg(id))->isEnabled() ? '1' : '0';
        return shown;
    };
    const auto click = [&](unsigned id) {
        QTest::mouseClick(page.findChild<QPushButton*>(QString("c%1").arg(id)), Qt::LeftButton);
    };
    // A click only begins the work. Each step has to wait until the page is no longer busy, or the
    // buttons would be read before they follow the new state.
    const auto settles = [&] { return QTest::qWaitFor([&] { return !page.busy(); }, 15000); };
    ASSERT_TRUE(settles());
    EXPECT_EQ(buttons(), "1000");  // not installed: only install
    click(5465);
    ASSERT_TRUE(settles());
    EXPECT_EQ(buttons(), "0110");  // installed and stopped: uninstall and start
    click(5466);
    ASSERT_TRUE(settles());
    EXPECT_EQ(page.state(), TftpServiceState::Running);
    EXPECT_EQ(buttons(), "0001");  // running: only stop
    click(5467);
    ASSERT_TRUE(settles());
    EXPECT_EQ(buttons(), "0110");
    // Uninstalling after the stop brings the page back to where it began, with no server left
    // running when the folder is removed.
    click(5468);
    ASSERT_TRUE(settles());
    EXPECT_EQ(buttons(), "1000");
}

}  // namespace
