// The send sheet against the scripted appliance: pages coming back from the fax printer, the
// merge, the stamp guard, the recipients page and the submission.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "desk/addressbook/faxdiallist.h"
#include "desk/addressbook/faxdialrows.h"
#include "desk/addressbook/phonebooksheets.h"
#include "desk/compose/sendoptionbase.h"
#include "desk/compose/sendsheet.h"
#include "desk/framework/qtresources.h"
#include "dial/faxdialfactory.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxruleconfig.h"
#include "ifaxsendfiledata.h"
#include "platform/registry.h"
#include "platform/runtimedir.h"
#include "tests/common/pagetools.h"
#include "tests/desk/deskclient.h"
#include "tests/desk/sanetestbackend.h"
#include "tests/peers/cupsserver.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::test::ApplianceClient;
using fax::test::ModalAnswerer;
using pagetools::FixturePage;

namespace {

// A client logged on to a scripted appliance, with an empty send sheet open.
class SendSheet : public ::testing::Test {
protected:
    // `sheet` stays null when a step failed or the peer is missing.
    void open(const std::string& rights, const std::string& extra = "") {
        const std::string config = R"({"accounts": {"kim": {"password": "", "rights": ")" + rights +
                                   R"("}, "lee": {"password": "pw", "rights": ")" + rights +
                                   R"("}}, "listings": {"/recvq/": "", "recvq": ""})" + extra + "}";
        s.logOn(config.c_str(), "kim");
        if (!s.server)
            return;
        ASSERT_TRUE(FaxHostHelper::sendBegin("", nullptr, nullptr, nullptr, nullptr))
            << FaxErrorHelper::getErrorMessage();
        sheet = dynamic_cast<CFaxSendSheet*>(s.client.frame()->sendSheet());
        ASSERT_NE(sheet, nullptr);
        spool = CFaxAppUtils::getLocalSpoolDir();
    }
    void TearDown() override { faxWindowLinks().openStampFrameModal = nullptr; }

    // A fax page file (one 1728-wide page) in the spool folder, as the printer would return.
    QString printed(const std::string& name, FixturePage page = {}) {
        const std::string path = spool + name;
        pagetools::writeTiff(path, {page});
        return QString::fromStdString(path);
    }
    QString outsideFile(const std::string& name, const std::string& text = "text") {
        const fs::path path = fs::current_path() / name;
        fax::test::writeFile(path, text);
        return QString::fromStdString(path.string());
    }
    void typeRecipient(const QString& receiver, const QString& number, const QString& ext = {}) {
        CFaxSendOptionBase* page = sheet->recipientsPage();
        page->control<QLineEdit>(5298)->setText(receiver);
        page->control<QLineEdit>(5286)->setText(number);
        page->control<QLineEdit>(5221)->setText(ext);
    }
    std::vector<std::string> commands() { return s.appliance.commands(); }
    bool submitted() {
        const auto all = commands();
        return std::any_of(all.begin(), all.end(),
                           [](const std::string& c) { return c.rfind("JSUBM", 0) == 0; });
    }
    bool sheetGone(int ms = 15000) {
        return QTest::qWaitFor([&] { return s.client.frame()->sendSheet() == nullptr; }, ms);
    }
    IFaxSendFileData* job() { return sheet->context()->getSendData(); }
    // A new sheet in place of the open one.
    bool cancelAndReopen(bool cancel) {
        if (cancel) {
            QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->buttons().last(),
                              Qt::LeftButton);
            if (!sheetGone(3000))
                return false;
            if (!FaxHostHelper::sendBegin("", nullptr, nullptr, nullptr, nullptr))
                return false;
        }
        sheet = dynamic_cast<CFaxSendSheet*>(s.client.frame()->sendSheet());
        return sheet != nullptr;
    }
    // Applies the recipients page for a ready page to that number.
    void sendReadyPage(const std::string& number) {
        const QString ready = printed("RULE.oif");
        if (sheet->attachments().isEmpty())
            sheet->addPageFile(ready);
        job()->getAttachFile()->detachAll();
        ASSERT_TRUE(job()->getAttachFile()->addFaxFile(ready.toStdString()));
        job()->clearDests();
        typeRecipient("", QString::fromStdString(number));
        EXPECT_TRUE(sheet->recipientsPage()->applyPage());
    }
    // Pages of the document the appliance received last.
    int uploadedPages() {
        fs::path newest;
        for (const auto& entry : fs::directory_iterator(s.appliance.root() / "tmp"))
            if (newest.empty() || entry.path().string() > newest.string())
                newest = entry.path();
        return newest.empty() ? -1 : static_cast<int>(pagetools::tiffdump(newest).size());
    }

    ApplianceClient s;
    CFaxSendSheet* sheet = nullptr;
    std::string spool;
};

constexpr const char* kSendRights = ",8-30,8-31,8-40,";

TEST_F(SendSheet, WithoutAttachmentsOkOnlyComesBack) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    typeRecipient("Li", "555");
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(submitted());
}

// Ready pages go out at once, merged into one document; the sheet's pages leave the spool.
TEST_F(SendSheet, ReadyPagesAreMergedAndSubmittedWithoutPrinting) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    const QString first = printed("FAXA.oif"), second = printed("FAXB.oif");
    sheet->addPageFile(first);
    sheet->addPageFile(second);
    EXPECT_EQ(sheet->attachments(), (QStringList{first, second}));
    EXPECT_EQ(sheet->recipientsPage()->control<QListWidget>(5384)->count(), 2);
    typeRecipient("Li", "0105551234", "88");
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ASSERT_TRUE(sheetGone()) << s.appliance.log();
    EXPECT_TRUE(submitted());
    const auto all = commands();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& c) {
        return c.find("0105551234") != std::string::npos;
    })) << s.appliance.log();
    EXPECT_EQ(uploadedPages(), 2);
    EXPECT_FALSE(fs::exists(first.toStdString()));
    EXPECT_FALSE(fs::exists(spool + "faxsend.tif"));
}

// Two attachments to print: the returning pages take their places in order, and the job goes
// only once both are back. A page with nothing pending is a new attachment.
TEST_F(SendSheet, PrintedPagesReplaceTheirAttachmentsAndTheLastSends) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    const QString letter = outsideFile("letter.txt"), notes = outsideFile("notes.txt");
    sheet->addAttachment(letter);
    sheet->addAttachment(notes);
    typeRecipient("", "555");
    QSignalSpy started(sheet, &CFaxSendSheet::printingStarted);
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->pendingAction(), CFaxSendSheet::ACTION_SEND);
    ASSERT_TRUE(started.wait(10000));
    sheet->addPageFile(printed("P1.oif"));
    EXPECT_EQ(sheet->pageFiles().first().toStdString(), spool + "P1.oif");
    EXPECT_EQ(sheet->pageFiles().last(), notes);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(submitted());
    sheet->addPageFile(printed("P2.oif", FixturePage(1728, 800)));
    ASSERT_TRUE(sheetGone()) << s.appliance.log();
    EXPECT_TRUE(submitted());
    EXPECT_EQ(uploadedPages(), 2);
    // The user's own files stay.
    EXPECT_TRUE(fs::exists(letter.toStdString()));
}

TEST_F(SendSheet, APageWithNothingPendingIsAppended) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    const QString letter = outsideFile("letter.txt");
    sheet->addAttachment(letter);
    const QString page = printed("P3.oif");
    sheet->addPageFile(page);
    EXPECT_EQ(sheet->pageFiles(), (QStringList{letter, page}));
    EXPECT_EQ(sheet->attachments(), (QStringList{letter, page}));
}

// Once stamped, a change of the pages asks first; No keeps the list and the stamps and throws
// the returning page away.
TEST_F(SendSheet, TheStampGuardsNoKeepsTheStampedPages) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    QStringList stamped;
    faxWindowLinks().openStampFrameModal = [&](const QString& path) { stamped << path; };
    sheet->addPageFile(printed("S1.oif"));
    sheet->requestStamp();
    static_cast<void>(QTest::qWaitFor([&] { return !stamped.isEmpty(); }, 15000));  // checked below
    ASSERT_EQ(stamped.size(), 1);
    EXPECT_TRUE(sheet->isStamped());
    const QStringList before = sheet->pageFiles();

    ModalAnswerer no;  // answers the question without Yes
    const QString late = printed("S2.oif");
    sheet->addPageFile(late);
    sheet->addAttachment(outsideFile("more.txt"));
    ASSERT_EQ(no.messages.size(), 2);
    EXPECT_TRUE(no.messages[0].startsWith("注意：编辑盖章后"));
    EXPECT_EQ(sheet->pageFiles(), before);
    EXPECT_TRUE(sheet->isStamped());
    EXPECT_FALSE(fs::exists(late.toStdString()));
}

// A refused submission shows the sheet again with OK on; a page removed meanwhile makes the
// next send merge again, without printing.
TEST_F(SendSheet, ARefusedSubmissionShowsTheSheetAgain) {
    open(kSendRights, R"(, "rules": [{"command": "JSUBM", "times": 1,
                          "reply": ["503 Job not submitted."]}])");
    if (!sheet)
        return;  // failed or skipped, with the reason
    sheet->addPageFile(printed("R1.oif"));
    sheet->addPageFile(printed("R2.oif"));
    typeRecipient("", "555");
    {
        ModalAnswerer answer;  // the link's report of the refusal
        QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet->okButton()->isEnabled());
        // Hidden once merged and applied, shown again after the refusal.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 15000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, 15000))
            << s.appliance.log();
    }
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    EXPECT_EQ(s.client.frame()->sendSheet(), sheet);
    EXPECT_EQ(sheet->pendingAction(), CFaxSendSheet::ACTION_SEND);

    auto* list = sheet->recipientsPage()->control<QListWidget>(5384);
    list->setCurrentRow(1);
    QTest::mouseClick(sheet->recipientsPage()->control<QToolButton>(5063), Qt::LeftButton);
    EXPECT_EQ(sheet->pageFiles().size(), 1);
    EXPECT_TRUE(sheet->isModified());
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ASSERT_TRUE(sheetGone()) << s.appliance.log();
    EXPECT_EQ(uploadedPages(), 1) << [&] {
        std::string text;
        for (const std::string& c : commands())
            if (c.rfind("LIST", 0) != 0 && c.rfind("NOOP", 0) != 0)
                text += c + "\n";
        return text;
    }();
}

// A merged file the attachment list refuses (300 dpi down is no fax page) stops the send.
TEST_F(SendSheet, AMergeThatIsNoFaxPageStopsTheSend) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    sheet->addPageFile(printed("H1.oif", FixturePage(1728, 400, 300, 300)));
    typeRecipient("", "555");
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->okButton()->isEnabled(); }, 15000));
    EXPECT_TRUE(sheet->isVisible());
    fax::test::drainQueuedEvents();
    EXPECT_FALSE(submitted());
}

// A page file still open for writing holds the merge, not the sheet: the click returns while
// the writer has it, and the fax goes once the writer lets go.
TEST_F(SendSheet, AMergeWaitingForAPageLeavesTheSheetFree) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    const QString page = printed("W1.oif");
    sheet->addPageFile(page);
    typeRecipient("", "555");
    QFile writer(page);
    ASSERT_TRUE(writer.open(QIODevice::Append));
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    writer.close();
    ASSERT_TRUE(sheetGone()) << s.appliance.log();
    EXPECT_TRUE(submitted());
}

TEST_F(SendSheet, CancelWhilePagesArePrintingEndsAtOnce) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    sheet->addAttachment(outsideFile("letter.txt"));
    typeRecipient("", "555");
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->buttons().last(), Qt::LeftButton);
    ASSERT_TRUE(sheetGone(3000));
    EXPECT_FALSE(submitted());
}

// Right 50 without right 30: forwarding only, chosen for the user.
TEST_F(SendSheet, AForwardOnlyUserGetsForwardingMode) {
    open(",8-50,8-31,");
    if (!sheet)
        return;  // failed or skipped, with the reason
    EXPECT_TRUE(sheet->flowCheck()->isChecked());
    EXPECT_FALSE(sheet->flowCheck()->isEnabled());
    EXPECT_EQ(sheet->context()->getSendMode(), CFaxSendContext::MODE_FLOW);
}

// Icon buttons without their icon fall back to squeezed text.
TEST_F(SendSheet, IconButtonsShowIcons) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    CFaxSendOptionBase* page = sheet->recipientsPage();
    for (unsigned id : {5035u, 5043u, 5048u, 5062u, 5063u, 5668u, 5041u, 5413u}) {
        SCOPED_TRACE(id);
        auto* button = sheet->findChild<QToolButton*>(QString("c%1").arg(id));
        if (!button)
            button = page->control<QToolButton>(id);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_TRUE(button->text().isEmpty());
    }
}

TEST_F(SendSheet, BothRightsLeaveTheChoiceToTheUser) {
    open(",8-30,8-50,");
    if (!sheet)
        return;  // failed or skipped, with the reason
    EXPECT_FALSE(sheet->flowCheck()->isChecked());
    EXPECT_TRUE(sheet->flowCheck()->isEnabled());
    QTest::mouseClick(sheet->flowCheck(), Qt::LeftButton);
    EXPECT_EQ(sheet->context()->getSendMode(), CFaxSendContext::MODE_FLOW);
    QTest::mouseClick(sheet->flowCheck(), Qt::LeftButton);
    EXPECT_EQ(sheet->context()->getSendMode(), CFaxSendContext::MODE_FAX);
}

// The whole road: a PDF and a text file printed on the fax printer (the project's printer
// description; its jobs captured), turned into fax pages by the job notifier, handed to the
// client and merged; the job goes only when both are back.
TEST_F(SendSheet, AttachmentsComeBackFromTheFaxPrinterAndAreSentTogether) {
    SKIP_WITHOUT_PEER(faxtest::CupsServer::unavailableReason());
    faxtest::CupsServer cups;
    std::string error;
    ASSERT_TRUE(cups.start(&error)) << error;
    const fs::path jobs = fs::current_path() / "jobs";
    ASSERT_TRUE(cups.addCaptureBackend(jobs, "$PRINTER-$1.pdf", &error)) << error;
    ASSERT_EQ(pagetools::run({"lpadmin", "-p", "OrvexPrinter200", "-E", "-v", "capture:/jobs", "-P",
                              std::string(FAX_SOURCE_TREE) + "/print/driver/faxdesk.ppd"}),
              0);
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    const std::string pdf = (fs::current_path() / "letter.pdf").string();
    pagetools::makePdf(pdf, 2);
    sheet->addAttachment(QString::fromStdString(pdf));
    sheet->addAttachment(outsideFile("notes.txt", "Meeting at ten.\n"));
    typeRecipient("", "555");
    QSignalSpy started(sheet, &CFaxSendSheet::printingStarted);
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ASSERT_TRUE(started.wait(60000));
    std::vector<fs::path> captured;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            captured.clear();
            if (fs::exists(jobs))
                for (const auto& e : fs::directory_iterator(jobs))
                    if (e.path().extension() == ".pdf")
                        captured.push_back(e.path());
            return captured.size() == 2;
        },
        60000))
        << fax::test::readFile(cups.logDir() / "error_log");
    std::sort(captured.begin(), captured.end(), [](const fs::path& a, const fs::path& b) {
        return a.string().size() != b.string().size() ? a.string().size() < b.string().size()
                                                      : a < b;
    });
    QSignalSpy printed(s.client.frame(), &CMainFrame::printedJobReceived);
    const std::string runtime = fax::platform::userRuntimeDir();
    for (std::size_t i = 0; i < captured.size(); ++i) {
        SCOPED_TRACE(captured[i].string());
        EXPECT_FALSE(submitted());
        const std::string spl = runtime + "/FAX2026121810150" + std::to_string(i) + "_1.spl";
        fs::copy_file(captured[i], spl, fs::copy_options::overwrite_existing);
        QProcess notifier;
        notifier.setProcessChannelMode(QProcess::ForwardedChannels);
        notifier.start(FAX_JOBNOTIFY_PROGRAM,
                       {"-S", "OrvexPrinter200", QString::fromStdString(spl)});
        ASSERT_TRUE(notifier.waitForStarted(10000));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return printed.count() == static_cast<int>(i) + 1; }, 60000));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return notifier.state() == QProcess::NotRunning; }, 20000));
    }
    ASSERT_TRUE(sheetGone(30000)) << s.appliance.log();
    EXPECT_TRUE(submitted());
    EXPECT_EQ(uploadedPages(), 3);
}

// A scanned page is written to the spool folder and joins the attachments as a page to print.
TEST_F(SendSheet, ScannedPagesJoinTheAttachments) {
    if (const std::string missing = sanetest::missingTools(); !missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_TRUE(sanetest::useTestBackend());
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    sheet->runAction(CFaxSendSheet::ACTION_SCAN);
    QPushButton* scan = nullptr;
    for (QDialog* panel : sheet->findChildren<QDialog*>())
        if (panel->isVisible())
            if (auto* button = resControl<QPushButton>(panel, 5079))
                scan = button;
    ASSERT_NE(scan, nullptr);
    scan->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->attachments().size() == 1; }, 30000));
    const QString page = sheet->attachments().front();
    EXPECT_TRUE(page.startsWith(QString::fromStdString(spool) + "scan_")) << page.toStdString();
    EXPECT_TRUE(page.endsWith(".tif"));
    QImageReader reader(page);
    EXPECT_EQ(reader.format(), "tiff");
    EXPECT_GT(reader.size().width(), 0);
    EXPECT_FALSE(CSendPageList::isReady(page));  // not a fax page file: printed before sending
}

// Add file: the menu's first entry, a file dialog with the common formats and all files.
TEST_F(SendSheet, AddFileOffersTheCommonFormatsAndAddsTheChoice) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    const QString notes = outsideFile("Notes.TXT");
    QStringList filters;
    ModalAnswerer answer([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return false;
        filters = dialog->nameFilters();
        fax::test::chooseInFileDialog(dialog, notes);
        return true;
    });
    QTimer menuDriver;
    QObject::connect(&menuDriver, &QTimer::timeout, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    menuDriver.start(20);
    sheet->recipientsPage()->control<QToolButton>(5062)->click();
    menuDriver.stop();
    EXPECT_EQ(filters, (QStringList{"常用格式 (*.txt *.rtf *.xls *.xlsx *.doc *.docx *.jpg *.gif "
                                    "*.png *.bmp *.tiff *.tif *.pdf)",
                                    "All Files (*.*)"}));
    EXPECT_EQ(sheet->attachments(), QStringList{notes});
}

// ---- the recipients page

TEST_F(SendSheet, TypedRecipientsAndTheirCompletionEntry) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    CFaxSendOptionBase* page = sheet->recipientsPage();
    auto& registry = fax::platform::registry();
    const auto root = fax::platform::RegRoot::CurrentUser;
    registry.deleteKey(root, CFaxSendOptionBase::kCompletionKey);
    const std::string entry = "Li<0105551234,,,,,,,,,88>";
    for (int i = 0; i < 2; ++i) {
        typeRecipient("Li", "0105551234", "88");
        QTest::mouseClick(page->control<QPushButton>(5031), Qt::LeftButton);
    }
    EXPECT_EQ(registry.valueNames(root, CFaxSendOptionBase::kCompletionKey),
              std::vector<std::string>{entry});
    // The entry picked from the completion list, the number left empty: the same destination.
    typeRecipient(QString::fromStdString(entry), "");
    QTest::mouseClick(page->control<QPushButton>(5031), Qt::LeftButton);
    ASSERT_EQ(job()->getDestCount(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        IFaxSendFileData::DEST_DATA dest;
        job()->getDest(i, &dest);
        EXPECT_EQ(dest.receiver, "Li");
        EXPECT_EQ(dest.number, "0105551234");
        EXPECT_EQ(dest.subaddress, "88");
    }
    EXPECT_EQ(page->control<QTreeWidget>(5385)->topLevelItemCount(), 3);
    // No number: string 2319, nothing added.
    ModalAnswerer answer;
    typeRecipient("Wu", " ");
    QTest::mouseClick(page->control<QPushButton>(5031), Qt::LeftButton);
    EXPECT_EQ(answer.messages, QStringList{"传真号码不能为空"});
    EXPECT_EQ(job()->getDestCount(), 3u);
    // A new sheet offers the entry.
    CEnumString again(CFaxSendOptionBase::kCompletionKey);
    EXPECT_EQ(again.strings(), QStringList{QString::fromStdString(entry)});
}

TEST_F(SendSheet, PickingFromTheAddressBookSplitsNumbersAtHashOrAt) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    struct Case {
        const char* name;
        const char* fax;
        const char* number;
        const char* subaddress;
    };
    const Case cases[] = {
        {"甲", "100@7", "100", "7"}, {"乙", "200#3", "200", "3"},
        {"丙", "3@0@1", "3", "0#1"}, {"丁", "@400", "@400", ""},  // a leading sign splits nothing
        {"戊", "500", "500", ""},
    };
    IFaxDialLogic* book =
        CFaxDialFactory::GetFaxDialLogic(nullptr, CFaxDialFactory::KIND_PERSONAL, 0);
    ASSERT_NE(book, nullptr);
    for (const Case& c : cases) {
        IFaxDialPersonalData* form = book->newContact("", 0);
        form->setName(c.name);
        form->setFax(c.fax);
        ASSERT_TRUE(book->addContact(form));
    }
    CFaxSendOptionBase* page = sheet->recipientsPage();
    auto* button = page->control<QPushButton>(5072);
    ASSERT_TRUE(button->isEnabled());
    // The picker: every contact to the right, in the table's order, then OK.
    ModalAnswerer answer([&cases](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || dialog != activeBookDialog())
            return false;
        auto* left = dialog->findChild<CDialListView*>("left");
        left->expandAll();
        for (const Case& c : cases)
            for (CFaxDialRecord* r : left->displayRecords())
                if (r->getItem() && r->getItem()->getName() == c.name) {
                    left->tree()->selectionModel()->select(
                        left->model()->indexOf(r),
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                    resControl<QPushButton>(dialog, 5083)->click();
                    break;
                }
        dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
        return true;
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(job()->getDestCount(), std::size(cases));
    for (unsigned i = 0; i < job()->getDestCount(); ++i) {
        SCOPED_TRACE(cases[i].name);
        IFaxSendFileData::DEST_DATA dest;
        job()->getDest(i, &dest);
        EXPECT_EQ(dest.receiver, cases[i].name);
        EXPECT_EQ(dest.number, cases[i].number);
        EXPECT_EQ(dest.subaddress, cases[i].subaddress);
    }
    EXPECT_EQ(page->control<QTreeWidget>(5385)->topLevelItemCount(),
              static_cast<int>(std::size(cases)));
}

TEST_F(SendSheet, WithoutTheAddressBookItsButtonStaysOff) {
    s.client.linkAddressBook = false;
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    EXPECT_FALSE(sheet->recipientsPage()->control<QPushButton>(5072)->isEnabled());
}

TEST_F(SendSheet, AFaxWithoutRecipientsIsRefused) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    sheet->addPageFile(printed("N1.oif"));
    ModalAnswerer answer;
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    static_cast<void>(QTest::qWaitFor([&] { return !answer.messages.isEmpty(); }, 15000));
    EXPECT_EQ(answer.messages, QStringList{"请填写收件人的传真号码"});
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    EXPECT_FALSE(submitted());
    // The sheet stays open for the recipient, completion and all.
    EXPECT_NE(sheet->recipientsPage()->control<QLineEdit>(5298)->completer(), nullptr);
}

TEST_F(SendSheet, ASendTimeInThePastSendsAtOnce) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    CFaxSendOptionBase* page = sheet->recipientsPage();
    const QString ready = printed("T1.oif");
    sheet->addPageFile(ready);
    // As the send step leaves it: the pages are the job's document.
    ASSERT_TRUE(job()->getAttachFile()->addFaxFile(ready.toStdString()));
    typeRecipient("", "555");
    QTest::mouseClick(page->control<QRadioButton>(5445), Qt::LeftButton);
    page->control<QDateEdit>(5204)->setDate(QDate::currentDate().addDays(-1));
    EXPECT_TRUE(page->applyPage());
    EXPECT_EQ(job()->getSendTime(), 0);
    page->control<QDateEdit>(5204)->setDate(QDate::currentDate().addDays(2));
    EXPECT_TRUE(page->applyPage());
    EXPECT_GT(job()->getSendTime(), QDateTime::currentSecsSinceEpoch() + 24 * 3600);
}

// With two accounts, a send rule whose condition occurs anywhere in a number picks its account;
// once the rule is deleted it no longer does. With one account the rules are not read.
TEST_F(SendSheet, SendRulesPickTheAccountOnlyWhenThereIsAChoice) {
    open(kSendRights);
    if (!sheet)
        return;            // failed or skipped, with the reason
    ModalAnswerer answer;  // the log-on's question about the appliance's version
    ASSERT_TRUE(cancelAndReopen(false));
    auto* combo = sheet->recipientsPage()->control<QComboBox>(5194);
    ASSERT_EQ(combo->count(), 1);
    IConfigFactory* config = GetConfigFactory();
    IFaxRuleConfig* rule = config->newRule();
    rule->setType(1);
    config->getRuleConditions(rule)->add(new IFaxRuleConditonConfig::CONFIG_DATA(0, "9"));
    config->getRuleActions(rule)->add(new IFaxRuleActionConfig::CONFIG_DATA(
        IFaxRuleActionConfig::ACTION_SEND_SERVER, "no such account"));
    // One account: the rule is not read, even where it would name no account.
    sendReadyPage("0105559");
    EXPECT_EQ(sheet->context()->getServer(), s.server);

    IFaxFolder* second = fax::test::addAccount("127.0.0.1", s.appliance.port(), "lee");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(fax::test::openSession(second)) << FaxErrorHelper::getErrorMessage();
    ASSERT_TRUE(cancelAndReopen(true));
    combo = sheet->recipientsPage()->control<QComboBox>(5194);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_FALSE(combo->isHidden());
    config->getRuleActions(rule)->item(0)->setValue(combo->itemText(1).toStdString());
    combo->setCurrentIndex(0);
    sheet->recipientsPage()->onAccountChanged(0);
    sendReadyPage("0105559123");
    EXPECT_EQ(sheet->context()->getServer(), second);
    EXPECT_EQ(combo->currentIndex(), 1);

    rule->setType(999);  // deleted in the wizard
    sheet->recipientsPage()->onAccountChanged(0);
    sendReadyPage("0105559123");
    EXPECT_EQ(sheet->context()->getServer(), sheet->context()->getSendServers()[0]);
}

// A TIFF one fax page wide is copied to a ready page file and never printed; a wider one is.
TEST_F(SendSheet, FaxWideTiffsBecomeReadyCopies) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    const std::string narrow = (fs::current_path() / "narrow.tif").string();
    const std::string wide = (fs::current_path() / "wide.tif").string();
    pagetools::writeTiff(narrow, {FixturePage(1728)});
    pagetools::writeTiff(wide, {FixturePage(2048)});
    sheet->addAttachment(QString::fromStdString(narrow));
    sheet->addAttachment(QString::fromStdString(wide));
    EXPECT_EQ(sheet->attachments(),
              (QStringList{QString::fromStdString(narrow), QString::fromStdString(wide)}));
    const std::string copy = sheet->pageFiles()[0].toStdString();
    EXPECT_EQ(copy.rfind(spool + "Fax_", 0), 0u) << copy;
    EXPECT_TRUE(CSendPageList::isReady(sheet->pageFiles()[0]));
    EXPECT_EQ(fax::test::readFile(copy), fax::test::readFile(narrow));
    EXPECT_EQ(sheet->pageFiles()[1].toStdString(), wide);
    // Cancelled: the copy goes, the user's files stay.
    QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->buttons().last(), Qt::LeftButton);
    ASSERT_TRUE(sheetGone(3000));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(narrow));
}

// Files chosen in the dialog: lower-cased; no program to print one asks string 2259 (Yes
// leaves it out, No keeps it); an unprintable page file is left out without asking.
TEST_F(SendSheet, ChosenFilesWithoutAPrintingProgram) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    const QString odd = outsideFile("odd.xyz"), pdf = outsideFile("Letter.PDF");
    const QString page = outsideFile("page.oif");
    ModalAnswerer answer;  // not Yes: keep it
    sheet->recipientsPage()->addChosenFiles({odd, pdf, page});
    ASSERT_EQ(answer.messages.size(), 1);
    EXPECT_TRUE(answer.messages[0].startsWith("操作系统中没有附件" + odd.toLower()));
    // The files keep their names: a lower-cased one would not be found on this file system.
    EXPECT_EQ(sheet->attachments(), (QStringList{odd, pdf}));
}

// Compose starts the desktop's word processor with no file and leaves it running; without one
// the entry is off.
TEST_F(SendSheet, ComposeStartsTheWordProcessor) {
    open(kSendRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    const fs::path top = fs::current_path() / "compose";
    const fs::path marker = top / "started";
    const fs::path script = top / "bin/faxtest writer";
    fax::test::writeFile(script, "#!/bin/sh\necho \"[$#]$*\" > \"$FAXTEST_MARKER\"\n");
    fs::permissions(script, fs::perms::owner_all);
    fax::test::writeFile(top / "data/applications/faxtest-writer.desktop",
                         "[Desktop Entry]\nType=Application\nName=Writer\nExec=\"" +
                             script.string() + "\" %U\nMimeType=application/rtf;\n");
    const fs::path mimeapps = fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list";
    fax::test::writeFile(mimeapps,
                         "[Default Applications]\napplication/rtf=faxtest-writer.desktop\n");
    setenv("XDG_DATA_HOME", (top / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (top / "system").c_str(), 1);
    setenv("FAXTEST_MARKER", marker.c_str(), 1);

    // Opens the attachment menu and takes the compose entry when it is on.
    const auto composeEntry = [&] {
        bool enabled = false, seen = false;
        QTimer menuDriver;
        QObject::connect(&menuDriver, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || seen)
                return;
            for (QAction* action : menu->actions())
                if (action->data().toUInt() == 33120) {
                    seen = true;
                    enabled = action->isEnabled();
                    if (enabled)
                        menu->setActiveAction(action);
                    QTest::keyClick(menu, enabled ? Qt::Key_Return : Qt::Key_Escape);
                }
        });
        menuDriver.start(20);
        sheet->recipientsPage()->control<QToolButton>(5062)->click();
        EXPECT_TRUE(seen);
        return enabled;
    };
    EXPECT_TRUE(composeEntry());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(marker); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fax::test::readFile(marker) == "[0]\n"; }, 5000))
        << fax::test::readFile(marker);
    EXPECT_TRUE(sheet->attachments().isEmpty());

    // Nothing on this desktop opens rich text.
    fs::remove(mimeapps);
    fs::remove_all(top / "data");
    EXPECT_FALSE(composeEntry());
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    unsetenv("FAXTEST_MARKER");
}

}  // namespace
