// The fax property sheets against the scripted appliance (a receive queue and a send queue with
// jobs in several states, rights in the login reply) and the preferences sheet over the client's
// options; modal windows answered through the shared desk helpers.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "common/internal/faxsendfiledata.h"
#include "common/ownedrecords.h"
#include "desk/compose/faxinfosheets.h"
#include "desk/compose/localoptionsheet.h"
#include "desk/compose/sendsheet.h"
#include "desk/framework/viewhints.h"
#include "desk/lists/filereportview.h"
#include "desk/trees/foldertree.h"
#include "desk/trees/servertreeview.h"
#include "desk/trees/startpage.h"
#include "ifaxrecvfiledata.h"
#include "ifaxsendfiledata.h"
#include "platform/paths.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/desk/deskclient.h"
#include "tests/support/apputilsaccess.h"
#include "tests/support/listingline.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::test::ApplianceClient;
using fax::test::childOfType;
using fax::test::Client;
using fax::test::ModalAnswerer;

namespace {

// Finds a control by its object name, the letter c and its id: 5286 is looked up as c5286. The
// search goes through all pages of the sheet, not just the current one, and gives null when the
// name is missing or the widget is of another type.
template <class T>
T* ctl(QWidget* sheet, unsigned id) {
    return sheet->findChild<T*>(QString("c%1").arg(id));
}

// A missing field gives a marker text, so the comparison fails with a readable value instead of
// the test dereferencing null.
QString fieldOf(QWidget* sheet, unsigned id) {
    auto* edit = ctl<QLineEdit>(sheet, id);
    return edit ? edit->text() : QString("<none>");
}

// The listing keys under which the appliance answers for a queue.
std::string listingKeys(const std::string& queue, const std::string& text) {
    // For sendq the keys are sendq, /sendq and /sendq/, all with the same body, so the listing is
    // found whichever of these spellings the client asks for. The text passes through jsonText
    // because it is set between JSON quotes.
    const std::string body = fax::test::jsonText(text);
    return "\"" + queue + "\": \"" + body + "\", \"/" + queue + "\": \"" + body + "\", \"/" +
           queue + "/\": \"" + body + "\"";
}

// One job of the send queue: its listing line and its parameters on the appliance.
struct Job {
    int id;
    char letter;        // the listing's state letter
    const char* state;  // the appliance's state word
    const char* owner;
};

// Each job goes into both the listing and the job table, so its letter and its state word have to
// agree. The tests pick jobs by id for the buttons their state allows; apart from its id, 13
// differs from 11 in its owner alone.
const Job kJobs[] = {
    {11, 'T', "SUSPENDED", "clerk"},  // state 1: editable
    {12, '?', "UNDEFINED", "clerk"},  // state 0: refresh and cancel
    {13, 'T', "SUSPENDED", "boss"},   // state 1 of another owner
    {14, 'R', "ACTIVE", "clerk"},     // state 6: interrupt
    {15, 'S', "SLEEPING", "clerk"},   // state 3: suspend
};

// Builds the appliance's script as JSON text: one account, the listings of two queues and the
// parameters of the jobs. The jobs carry limits of 12 and 7, different from the client's own 2 and
// 3, so a test can tell whose limits a sheet shows.
std::string sendQueueScenario(const std::string& rights, const std::string& received) {
    std::string sendq;
    std::string jobs;
    for (const Job& job : kJobs) {
        const std::string id = std::to_string(job.id);
        sendq += fax::test::listingLine(CFaxSendFileData::getListFormat(),
                                        {{'j', id},
                                         {'g', id},
                                         {'a', std::string(1, job.letter)},
                                         {'o', job.owner},
                                         {'v', "5550100"},
                                         {'R', "Li Lei"},
                                         {'x', "12"},
                                         {'u', "7"},
                                         {'J', "quarterly"},
                                         {'w', "215"},
                                         {'l', "297"}}) +
                 "\n";
        // The separator goes in front of each job but the first, since JSON allows no trailing
        // comma.
        jobs += std::string(jobs.empty() ? "" : ", ") + "\"" + id + "\": {\"STATE\": \"" +
                job.state + "\", \"OWNER\": \"" + job.owner +
                "\", \"DIALSTRING\": \"5550100\", \"TOUSER\": \"Li Lei\", \"MAXDIALS\": \"12\", "
                "\"MAXTRIES\": \"7\", \"JOBINFO\": \"quarterly\", \"PAGEWIDTH\": \"215\", "
                "\"PAGELENGTH\": \"297\", \"DOCUMENT\": [\"TIFF docq/doc" +
                id + ".tif\"]}";
    }
    return R"({"accounts": {"clerk": {"password": "pw", "rights": ")" + rights +
           R"("}}, "listings": {)" + listingKeys("sendq", sendq) + ", " +
           listingKeys("recvq", received) + R"(}, "jobs": {)" + jobs + "}}";
}

// The scripted appliance with the clerk logged on, and the records of one of its queues.
class SheetAppliance : public ::testing::Test {
protected:
    // Tests call this themselves because rights and received faxes differ between them. The script
    // is kept in a member, so the pointer handed to the client stays valid as long as that member
    // is not changed. Callers check s.server afterwards and stop when it is null.
    void logOn(const std::string& rights = ",4-33,1-34,1-30,1-31,1-40,",
               const std::string& received = "") {
        scenario = sendQueueScenario(rights, received);
        s.logOn(scenario.c_str(), "clerk");
    }
    // Lists the queue of that folder type; false when the listing failed.
    bool list(int type) {
        IFaxFolder* folder = nullptr;
        // The folders may appear some time after the log-on, so the lookup is repeated for up to
        // ten seconds; the condition also stores the folder it finds.
        if (!QTest::qWaitFor([&] { return (folder = childOfType(s.server, type)) != nullptr; },
                             10000))
            return false;
        // The old records go before the new listing fills the same container. A record pointer
        // taken before this call must be fetched again, as through job().
        records.clear();
        return folder->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items) != 0;
    }
    // Looks the record up by its id in the last listing and gives null for a job not in it.
    // Listing another queue replaces the records searched here.
    IFaxFile* job(int id) {
        for (IFaxFile* r : records.items)
            if (r->getServerId() == std::to_string(id))
                return r;
        return nullptr;
    }
    // The commands the appliance received since `from`.
    std::vector<std::string> commandsSince(std::size_t from) {
        const std::vector<std::string> all = s.appliance.commands();
        // A start beyond the end is pulled back to it, which gives an empty result instead of an
        // iterator past the end.
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())),
                                        all.end());
    }
    // Compares whole command lines: JSUBM does not match JSUBM 11, so a test that takes either
    // form has to ask for both.
    static bool has(const std::vector<std::string>& commands, const std::string& command) {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }
    // Opens the record's properties and hands the sheet to `look` while it is shown; true when
    // a sheet came up.
    bool showProperties(IFaxFile* record, const std::function<void(QDialog*)>& look,
                        ModalAnswerer** answerer = nullptr) {
        bool shown = false;
        // ShowFaxProperties does not return while its sheet is up, so look runs from this
        // callback, inside the sheet's own event loop. Windows of another kind are left to the
        // answerer, and its messages are copied out after the call.
        ModalAnswerer modal([&](QWidget* w) {
            auto* sheet = qobject_cast<CFaxPropertySheet*>(w);
            if (!sheet)
                return false;
            shown = true;
            look(sheet);
            // look may have closed the sheet already. If not, it is rejected here, as otherwise
            // ShowFaxProperties would wait on.
            if (sheet->isVisible())
                sheet->reject();
            return true;
        });
        // Lets look read the messages while the sheet is still open. The pointer is to a local
        // object and must not be used after showProperties returns.
        if (answerer)
            *answerer = &modal;
        ShowFaxProperties(record, nullptr);
        messages = modal.messages;
        return shown;
    }

    // Members are destroyed in reverse order, so the records go before the client, and the client
    // goes before the script text it was given.
    std::string scenario;
    ApplianceClient s;
    fax::OwnedRecords records;
    QStringList messages;  // boxes answered while the last sheet was open
};

// ---- received faxes

class ReceivedSheet : public SheetAppliance {};

TEST_F(ReceivedSheet, ShowsEveryFieldOfTheListingAndTheProtectionBoxes) {
    struct Row {
        const char* name;
        const char* state;       // z
        const char* protection;  // q
        bool boxes[6];
        const char* stateText;
    };
    // The mark * alone reads as being received; an empty state, ! and x all read as received. The
    // protection texts cover full, short and empty values, and positions missing from a text leave
    // their boxes unchecked.
    const Row rows[] = {
        {"a.tif", "*", "-rw-r-----", {true, true, true, false, false, false}, "正在接收"},
        {"b.tif", "", "-rwxrwxrwx", {true, true, true, true, true, true}, "接收完毕"},
        {"c.tif", "!", "-rw", {true, true, false, false, false, false}, "接收完毕"},
        {"d.tif", "x", "", {false, false, false, false, false, false}, "接收完毕"},
    };
    std::string received;
    for (const Row& r : rows)
        received +=
            fax::test::listingLine(CFaxRecvFileData::getListFormat(), {{'f', r.name},
                                                                       {'a', "22"},
                                                                       {'b', "14400"},
                                                                       {'d', "g3"},
                                                                       {'e', "no error"},
                                                                       {'h', "0:45"},
                                                                       {'i', "Acme"},
                                                                       {'j', "5550111"},
                                                                       {'l', "297"},
                                                                       {'n', "20480"},
                                                                       {'o', "clerk"},
                                                                       {'p', "3"},
                                                                       {'q', r.protection},
                                                                       {'r', "196"},
                                                                       {'s', "+86 10 5550111"},
                                                                       {'t', "2026.12.17 10:00"},
                                                                       {'w', "215"},
                                                                       {'z', r.state}}) +
            "\n";
    logOn(",4-33,1-34,1-30,1-31,1-40,", received);
    // Without a server there is no queue to list, so the test ends here.
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_INBOX)) << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(records.items.size(), 4u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        IFaxFile* fax = nullptr;
        // The record is matched by file name, so the test does not depend on the order in which
        // the queue was listed.
        for (IFaxFile* record : records.items)
            if (FaxFileHelper::getRecvFileProperty(record)->getFileName() == r.name)
                fax = record;
        ASSERT_NE(fax, nullptr);
        const bool shown = showProperties(fax, [&](QDialog* sheet) {
            EXPECT_EQ(sheet->windowTitle(), "传真详细信息");
            auto* tabs = sheet->findChild<QTabWidget*>();
            ASSERT_NE(tabs, nullptr);
            ASSERT_EQ(tabs->count(), 2);
            EXPECT_EQ(tabs->tabText(0), "基本信息");
            EXPECT_EQ(tabs->tabText(1), "高级信息");
            // One button, labelled "close".
            auto* ok = static_cast<CFaxPropertySheet*>(sheet)->okButton();
            EXPECT_EQ(ok->text(), "关闭");
            const std::map<unsigned, QString> basic = {
                {5224, r.name}, {5225, "20480"}, {5306, "196"}, {5290, "297"},
                {5350, "215"},  {5291, "3"},     {5217, "g3"}};
            for (const auto& [id, want] : basic) {
                EXPECT_EQ(fieldOf(sheet, id), want) << id;
                EXPECT_FALSE(ctl<QLineEdit>(sheet, id)->isEnabled()) << id;
            }
            // The tab is opened before its fields are read, since they are filled at that moment.
            tabs->setCurrentIndex(1);
            const std::map<unsigned, QString> advanced = {{5303, "2026.12.17 10:00"},
                                                          {5325, "0:45"},
                                                          {5297, "14400"},
                                                          {5300, r.stateText},
                                                          {5219, "no error"},
                                                          {5340, "+86 10 5550111"},
                                                          {5210, "Acme"},
                                                          {5211, "5550111"},
                                                          {5289, "clerk"},
                                                          {5328, "22"}};
            for (const auto& [id, want] : advanced)
                EXPECT_EQ(fieldOf(sheet, id), want) << id;
            // In the order of Row::boxes: read and write of the first group of the protection
            // text, then of the second and the third. So -rw-r----- checks 5098, 5099 and 5151.
            const unsigned boxes[6] = {5098, 5099, 5151, 5152, 5102, 5103};
            for (int i = 0; i < 6; ++i) {
                auto* box = ctl<QCheckBox>(sheet, boxes[i]);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->isChecked(), r.boxes[i]) << boxes[i];
                EXPECT_FALSE(box->isEnabled());
            }
        });
        EXPECT_TRUE(shown);
    }
}

// ---- sent faxes

class SentSheet : public SheetAppliance {};

// The job buttons stack top down in table order, hidden ones leaving no gap; the destination
// fields are editable only while the job may be saved or resubmitted.
TEST_F(SentSheet, ButtonsTakeTheirSlotsByTheActionMask) {
    logOn();
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
    struct Row {
        int job;
        std::vector<unsigned> shown;
        bool editable;
    };
    const Row rows[] = {
        {12, {5018, 5017}, false},             // refresh with cancel directly below
        {11, {5018, 5020, 5019, 5017}, true},  // waiting in state 1
        {14, {5018, 5016, 5017}, false},       // sending
        {15, {5018, 5021, 5017}, false},       // sleeping
    };
    // All six in table order from top to bottom. Collecting the visible ones in this order lets
    // one comparison cover the whole set, and lets the geometry loop below compare neighbours on
    // the screen.
    const unsigned all[] = {5018, 5021, 5020, 5019, 5016, 5017};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.job);
        ASSERT_NE(job(r.job), nullptr);
        EXPECT_TRUE(showProperties(job(r.job), [&](QDialog* sheet) {
            std::vector<unsigned> shown;
            for (unsigned id : all)
                if (ctl<QPushButton>(sheet, id)->isVisible())
                    shown.push_back(id);
            EXPECT_EQ(shown, r.shown);
            // Each visible button must share the left edge of the one before it and begin below
            // it, at most 12 pixels past its bottom. For job 12 that puts 5017 right under 5018,
            // although four hidden buttons stand between them in the table.
            for (std::size_t i = 1; i < shown.size(); ++i) {
                const QRect above = ctl<QPushButton>(sheet, shown[i - 1])->geometry();
                const QRect below = ctl<QPushButton>(sheet, shown[i])->geometry();
                EXPECT_EQ(below.left(), above.left());
                EXPECT_GT(below.top(), above.bottom());
                EXPECT_LE(below.top(), above.bottom() + 12) << "no gap for hidden buttons";
            }
            // The fax number and the receiver; both follow the same rule, open for job 11 and
            // closed for the other three.
            for (unsigned id : {5286u, 5298u})
                EXPECT_EQ(ctl<QLineEdit>(sheet, id)->isEnabled(), r.editable) << id;
        }));
    }
}

TEST_F(SentSheet, WithoutTheMaintainRightOnlyRefreshShows) {
    // The same rights as the default without the 4-33 entry. Job 11 would show four buttons with
    // it; now refresh alone is left and the number field is closed.
    logOn(",1-34,1-30,1-31,1-40,");
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
    EXPECT_TRUE(showProperties(job(11), [&](QDialog* sheet) {
        for (unsigned id : {5021u, 5020u, 5019u, 5016u, 5017u})
            EXPECT_FALSE(ctl<QPushButton>(sheet, id)->isVisible()) << id;
        EXPECT_TRUE(ctl<QPushButton>(sheet, 5018)->isVisible());
        EXPECT_FALSE(ctl<QLineEdit>(sheet, 5286)->isEnabled());
    }));
}

TEST_F(SentSheet, EachActionSendsItsCommandAndReadsTheJobAgain) {
    logOn();
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
    struct Row {
        int job;
        unsigned button;
        const char* command;
    };
    // Each row acts on a job of its own, so an action that changes one job cannot disturb the next
    // row.
    const Row rows[] = {
        {15, 5021, "JSUSP 15"},
        {14, 5016, "JINTR 14"},
        {12, 5017, "JKILL 12"},
        {11, 5020, "JSUBM 11"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        std::size_t before = 0;
        std::vector<std::string> sent;
        EXPECT_TRUE(showProperties(job(r.job), [&](QDialog* sheet) {
            // Counted just before the click, so commands sent while the sheet opened are left out.
            // The result is read while the sheet is still up, which leaves out whatever closing it
            // may send.
            before = s.appliance.commands().size();
            QTest::mouseClick(ctl<QPushButton>(sheet, r.button), Qt::LeftButton);
            sent = commandsSince(before);
        }));
        EXPECT_TRUE(has(sent, r.command)) << testing::PrintToString(sent);
        // The page reads the job again after the action.
        const auto at = std::find(sent.begin(), sent.end(), r.command);
        // The search starts at the action's own command, so a JPARM sent before it does not count
        // as the new reading.
        EXPECT_TRUE(std::find(at, sent.end(), "JPARM") != sent.end())
            << testing::PrintToString(sent);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    }
}

TEST_F(SentSheet, SaveAndSubmitSendsTheEditedDestinationAndTheClientsLimits) {
    logOn();
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
    std::vector<std::string> sent;
    EXPECT_TRUE(showProperties(job(11), [&](QDialog* sheet) {
        // The client's limits (options MaxDial 2, MaxTries 3), not the job's 12 and 7.
        EXPECT_EQ(fieldOf(sheet, 5265), "2");
        EXPECT_EQ(fieldOf(sheet, 5267), "3");
        EXPECT_EQ(fieldOf(sheet, 5286), "5550100");
        // Spaces around the number are to be dropped and the part behind the @ sent as subaddress:
        // number 5550199, subaddress 42. The receiver is blanked to see the number take its place.
        ctl<QLineEdit>(sheet, 5286)->setText(" 5550199@42 ");
        ctl<QLineEdit>(sheet, 5298)->setText("  ");
        const std::size_t before = s.appliance.commands().size();
        QTest::mouseClick(ctl<QPushButton>(sheet, 5019), Qt::LeftButton);
        sent = commandsSince(before);
    }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    const std::string all = testing::PrintToString(sent);
    EXPECT_TRUE(has(sent, "JOB 11")) << all;
    // Each value must stand in a command that begins with JPARM; the prefix test keeps the same
    // digits in another command from counting.
    for (const char* wanted : {"5550199", "42", "MAXDIALS 2", "MAXTRIES 3"})
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                                [&](const std::string& c) {
                                    return c.rfind("JPARM", 0) == 0 &&
                                           c.find(wanted) != std::string::npos;
                                }))
            << wanted << " in " << all;
    // The blank receiver became the number.
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string& c) {
        return c.rfind("JPARM TOUSER", 0) == 0 && c.find("5550199") != std::string::npos;
    })) << all;
    // After JOB 11 has chosen the job, the submit may come with or without the id, so either form
    // is accepted.
    EXPECT_TRUE(has(sent, "JSUBM") || has(sent, "JSUBM 11")) << all;
}

// Three attempts are each refused with the same message: saving, leaving the page and closing with
// OK. None may send a command or touch the record's stored number.
TEST_F(SentSheet, AnEmptyNumberKeepsThePageAndSendsNothing) {
    logOn();
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
    std::vector<std::string> sent;
    bool stayed = false;
    ModalAnswerer* answerer = nullptr;
    EXPECT_TRUE(showProperties(
        job(11),
        [&](QDialog* dialog) {
            auto* sheet = static_cast<CFaxPropertySheet*>(dialog);
            ctl<QLineEdit>(sheet, 5286)->setText("   ");
            const std::size_t before = s.appliance.commands().size();
            QTest::mouseClick(ctl<QPushButton>(sheet, 5019), Qt::LeftButton);
            // Leaving the page and closing the sheet are refused too.
            sheet->tabs()->setCurrentIndex(1);
            EXPECT_EQ(sheet->tabs()->currentIndex(), 0);
            QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
            // The messages are read through the answerer because the sheet is still open at this
            // point; the fixture's copy is filled after it closes.
            EXPECT_TRUE(QTest::qWaitFor([&] { return answerer->messages.size() == 3; }, 5000));
            // Noted before showProperties rejects the sheet itself, which would hide whether it
            // had stayed open.
            stayed = sheet->isVisible();
            sent = commandsSince(before);
        },
        &answerer));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(messages, QStringList(3, "请填写收件人的传真号码"));
    EXPECT_TRUE(sent.empty()) << testing::PrintToString(sent);
    IFaxSendFileData::DEST_DATA dest;
    // The record is checked as well as the commands: a refused number must not have been put into
    // it either.
    FaxFileHelper::getSendFileProperty(job(11))->getDest(0, &dest);
    EXPECT_EQ(dest.number, "5550100");
}

TEST_F(SentSheet, RefreshShowsTheJobsOwnLimits) {
    logOn();
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
    // The sheet opens with the client's 2 and 3, and the click replaces them by the 12 and 7 that
    // the appliance holds for job 15.
    EXPECT_TRUE(showProperties(job(15), [&](QDialog* sheet) {
        EXPECT_EQ(fieldOf(sheet, 5265), "2");
        EXPECT_EQ(fieldOf(sheet, 5267), "3");
        QTest::mouseClick(ctl<QPushButton>(sheet, 5018), Qt::LeftButton);
        EXPECT_EQ(fieldOf(sheet, 5265), "12");
        EXPECT_EQ(fieldOf(sheet, 5267), "7");
    }));
}

TEST_F(SentSheet, AdvancedPageWritesOnlyInStateOne) {
    logOn();
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
    // Job 11 is in state 1 and takes the edits; job 15 is in state 3 and must keep its values
    // although the same texts are put in.
    for (int id : {11, 15}) {
        SCOPED_TRACE(id);
        IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(job(id));
        EXPECT_TRUE(showProperties(job(id), [&](QDialog* dialog) {
            auto* sheet = static_cast<CFaxPropertySheet*>(dialog);
            sheet->tabs()->setCurrentIndex(1);
            ASSERT_EQ(sheet->tabs()->currentIndex(), 1);
            auto* sendDate = ctl<QDateEdit>(sheet, 5203);
            auto* killDate = ctl<QDateEdit>(sheet, 5202);
            EXPECT_EQ(fieldOf(sheet, 5250), "quarterly");
            // A give-up day before the send day, and a new description.
            killDate->setDate(sendDate->date().addDays(-1));
            // setText also works on a disabled field, so for job 15 this tests that leaving the
            // page discards the change, beyond the field being closed to the user.
            ctl<QLineEdit>(sheet, 5250)->setText("annual");
            ctl<QLineEdit>(sheet, 5264)->setText("4");
            // Leaving the page is what writes the fields into the record. The sheet is rejected
            // afterwards, so the values below cannot come from OK.
            sheet->tabs()->setCurrentIndex(0);
            EXPECT_EQ(sheet->tabs()->currentIndex(), 0);
        }));
        if (id == 11) {
            // The give-up day is one day before the send day, so the stored difference must be
            // negative; the lower limit of two days leaves room for the times of day.
            EXPECT_LT(data->getKillTime(), 0);
            EXPECT_GT(data->getKillTime(), -2 * 86400);
            EXPECT_EQ(data->getJobTag(), "annual");
            EXPECT_EQ(data->getMaxDials(), 4);
        } else {
            EXPECT_EQ(data->getJobTag(), "quarterly");
            EXPECT_EQ(data->getMaxDials(), 2);  // as the context wrote it
            EXPECT_EQ(data->getSendTime(), 0);
        }
    }
}

TEST_F(SentSheet, PriorityNeedsItsRightOnTheJobsOwner) {
    logOn();
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
    struct Row {
        int job;
        bool fields;
        bool priority;
    };
    // Job 13 is another owner's: the unit-wide maintain right opens its fields, the own-scope
    // priority right does not reach it.
    for (const Row& r : {Row{11, true, true}, Row{13, true, false}, Row{15, false, false}}) {
        SCOPED_TRACE(r.job);
        EXPECT_TRUE(showProperties(job(r.job), [&](QDialog* dialog) {
            auto* sheet = static_cast<CFaxPropertySheet*>(dialog);
            sheet->tabs()->setCurrentIndex(1);
            EXPECT_EQ(ctl<QLineEdit>(sheet, 5250)->isEnabled(), r.fields);
            EXPECT_EQ(ctl<QComboBox>(sheet, 5193)->isEnabled(), r.priority);
            // Control 5186 stays closed for all three jobs, even for 11, whose description and
            // priority are open.
            EXPECT_FALSE(ctl<QComboBox>(sheet, 5186)->isEnabled());
        }));
    }
}

// Without an account for the chosen server: the line list is "any" alone and disabled, and so
// is the priority.
TEST_F(SentSheet, WithoutAnAccountTheLineIsAnyAndDisabled) {
    logOn();
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
    // Read again, as the properties command does: the job's document lies on the appliance.
    ASSERT_TRUE(FaxFileHelper::handleFile(job(11), IFaxFolder::FILE_REFRESH, -1, "", nullptr));
    // The context is built by hand so that the sheet gets no account. It is declared before the
    // sheet and so outlives it, and the record stays with the fixture's records.
    CFaxSendContext context(job(11), nullptr, nullptr, CFaxSendContext::BorrowsRecord);
    CFaxSendInfoSheet sheet(&context, nullptr);
    // The sheet is not shown in this test; changing tabs and asking isEnabled work without a
    // visible window.
    sheet.tabs()->setCurrentIndex(1);
    ASSERT_EQ(sheet.tabs()->currentIndex(), 1);
    auto* lines = ctl<QComboBox>(&sheet, 5182);
    ASSERT_EQ(lines->count(), 1);
    EXPECT_EQ(lines->itemText(0), "any");
    EXPECT_FALSE(lines->isEnabled());
    EXPECT_FALSE(ctl<QComboBox>(&sheet, 5193)->isEnabled());
    EXPECT_TRUE(ctl<QLineEdit>(&sheet, 5250)->isEnabled());
}

// ---- the properties command

class PropertiesCommand : public SheetAppliance {
protected:
    // Logs on with one received fax, chooses the server inbox in the server pane and waits for
    // its one row in the fax list.
    void showInbox() {
        // An ASSERT in here leaves this helper alone, so a test has to check HasFatalFailure after
        // calling it. On success inbox and faxList are set and the list holds its one row.
        const std::string received =
            fax::test::listingLine(
                CFaxRecvFileData::getListFormat(),
                {{'f', "a.tif"}, {'o', "clerk"}, {'a', "77"}, {'p', "1"}, {'q', "-rw-r--r--"}}) +
            "\n";
        logOn(",4-33,1-34,1-30,1-31,1-40,", received);
        if (!s.server)
            return;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (inbox = childOfType(s.server, IFaxFolder::TYPE_SERVER_INBOX)) != nullptr;
            },
            10000));
        CMainFrame* frame = s.client.frame();
        // The server pane shows the node's folders; the inbox is chosen there.
        QTreeWidget* tree = frame->serverTree()->tree();
        frame->pane(fax::paneid::SERVERS)->show();
        frame->pane(fax::paneid::SERVERS)->raise();
        // Walks the tree at each call instead of keeping an item, so items made anew in the
        // meantime are found as well; null means that the folder has no item yet.
        auto itemOf = [&](IFaxFolder* folder) -> QTreeWidgetItem* {
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                if (CFaxTreeCtrl::folderOf(*it) == folder)
                    return *it;
            return nullptr;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return itemOf(s.server) != nullptr; }, 10000));
        {
            // Handles boxes that come up while the node is expanded. The block ends it before a
            // test installs its own answerer.
            fax::test::BoxRefuser answer;
            tree->expandItem(itemOf(s.server));
            ASSERT_TRUE(QTest::qWaitFor([&] { return itemOf(inbox) != nullptr; }, 20000));
        }
        tree->setCurrentItem(itemOf(inbox));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The folder view is fetched at each poll, since choosing the inbox may put
                // another view in place. Ready means a fax list that is not filling and has one
                // row; a row count alone could be read in the middle of the filling.
                faxList = dynamic_cast<CFaxFileReportView*>(frame->folderView());
                return faxList && !faxList->isFilling() && faxList->model()->rowCount() == 1;
            },
            10000));
    }

    IFaxFolder* inbox = nullptr;
    CFaxFileReportView* faxList = nullptr;
};

TEST_F(PropertiesCommand, OpensTheSheetOfTheRecordsKind) {
    const std::string received =
        fax::test::listingLine(CFaxRecvFileData::getListFormat(),
                               {{'f', "a.tif"}, {'o', "clerk"}, {'p', "1"}, {'q', "-rw-r--r--"}}) +
        "\n";
    logOn(",4-33,1-34,1-30,1-31,1-40,", received);
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_INBOX)) << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(records.items.size(), 1u);
    QString opened;
    // The meta-object gives the class of the actual sheet, although look receives it as a QDialog.
    auto look = [&](QDialog* sheet) { opened = sheet->metaObject()->className(); };
    EXPECT_TRUE(showProperties(records.items[0], look));
    EXPECT_EQ(opened, "CFaxRecvInfoSheet");
    // Listing the second queue replaces the records, so the received fax must not be used from
    // here on.
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
    EXPECT_TRUE(showProperties(job(15), look));
    EXPECT_EQ(opened, "CFaxSendInfoSheet");
    // A send job still being made gets no sheet, and nothing is asked of the appliance.
    IFaxOptionConfig::CFaxSendOptionData options;
    // This record does not come from a listing, so it is owned by the test and not by the
    // fixture's records.
    std::unique_ptr<IFaxFile> other(FaxFileHelper::initToSend(&options));
    ASSERT_NE(other, nullptr);
    const std::size_t before = s.appliance.commands().size();
    EXPECT_FALSE(showProperties(other.get(), look));
    EXPECT_TRUE(commandsSince(before).empty());
}

// Command 32828 of the fax list opens the selected record's sheet; with none selected it says
// so.
TEST_F(PropertiesCommand, TheFaxListsCommandOpensTheSelectedRecordsSheet) {
    showInbox();
    // A failed ASSERT in showInbox returns to this point, where faxList may still be null.
    if (!s.server || HasFatalFailure())
        return;
    QString opened;
    // Notes the class of the window and returns false, which leaves closing it to the answerer.
    ModalAnswerer answerer([&](QWidget* w) {
        opened = w->metaObject()->className();
        return false;
    });
    // OnCmdMsg serves two purposes: with a CCmdUI it reports whether the command is available,
    // with null it carries the command out.
    auto enabled = [&] {
        CCmdUI ui(fax::cmdid::PROPERTIES);
        EXPECT_TRUE(faxList->OnCmdMsg(fax::cmdid::PROPERTIES, &ui));
        return ui.m_enabled;
    };
    faxList->tree()->clearSelection();
    EXPECT_FALSE(enabled());
    // Sent straight to the view, the command runs although it is reported as disabled; it must
    // then answer with a message and open no sheet.
    EXPECT_TRUE(faxList->OnCmdMsg(fax::cmdid::PROPERTIES, nullptr));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answerer.messages.isEmpty(); }, 5000));
    EXPECT_EQ(answerer.messages, QStringList{"请选择列表中的文件再进行操作"});
    EXPECT_TRUE(opened.isEmpty());

    faxList->tree()->selectionModel()->select(
        faxList->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(enabled());
    EXPECT_TRUE(faxList->OnCmdMsg(fax::cmdid::PROPERTIES, nullptr));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000));
    EXPECT_EQ(opened, "CFaxRecvInfoSheet");
}

// The fax list reloads (the send/receive timer, a server listing) while a sheet opened from it is
// up: the rows are made anew, and the sheet's record must outlive the old ones. The second page
// reads the record only when its tab is first opened.
TEST_F(PropertiesCommand, AListReloadWhileTheSheetIsOpenKeepsItsRecord) {
    showInbox();
    if (!s.server || HasFatalFailure())
        return;
    faxList->tree()->selectionModel()->select(
        faxList->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Set up after the first filling is over, so a signal caught here comes from the reload.
    QSignalSpy filled(faxList, &CFaxFileReportView::filled);
    bool reloaded = false;
    QString owner, subaddress;
    ModalAnswerer answerer([&](QWidget* w) {
        auto* sheet = qobject_cast<CFaxPropertySheet*>(w);
        if (!sheet)
            return false;
        faxList->OnUpdate(nullptr, HINT_RELOAD_LIST, inbox);
        // One row was there before the reload too, so the row count proves nothing alone: the
        // filled signal must have come and the filling must be over.
        reloaded = QTest::qWaitFor(
            [&] {
                return !filled.isEmpty() && !faxList->isFilling() &&
                       faxList->model()->rowCount() == 1;
            },
            10000);
        // The second page is opened for the first time after the rows were replaced, so clerk and
        // 77 can come out right only if the sheet's record is still alive.
        sheet->tabs()->setCurrentIndex(1);
        owner = fieldOf(sheet, 5289);
        subaddress = fieldOf(sheet, 5328);
        sheet->reject();
        return true;
    });
    EXPECT_TRUE(faxList->OnCmdMsg(fax::cmdid::PROPERTIES, nullptr));
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(owner, "clerk");
    EXPECT_EQ(subaddress, "77");
}

// ---- preferences

// The client's options with the transfer program present or not.
class XferdOptions : public IFaxOptionConfig {
public:
    // The wrapped options are not owned and must outlive this object. Each override here but
    // isXferdPresent goes through to them, so what a sheet stores can be read back from the
    // client's real options.
    XferdOptions(IFaxOptionConfig* options, bool present) : real(options), xferd(present) {}
    double getAutoCheckTime() override { return real->getAutoCheckTime(); }
    void setAutoCheckTime(double minutes) override { real->setAutoCheckTime(minutes); }
    int getAutoArchiveTime() override { return real->getAutoArchiveTime(); }
    void setAutoArchiveTime(int time) override { real->setAutoArchiveTime(time); }
    bool getAutoArchiveDel() override { return real->getAutoArchiveDel(); }
    void setAutoArchiveDel(bool on) override { real->setAutoArchiveDel(on); }
    bool getShowArchiveFolder() override { return real->getShowArchiveFolder(); }
    void setShowArchiveFolder(bool on) override { real->setShowArchiveFolder(on); }
    std::string getLanguage() override { return real->getLanguage(); }
    bool isAutoRun() override { return real->isAutoRun(); }
    bool getReservedFlag1() override { return real->getReservedFlag1(); }
    bool getReservedFlag2() override { return real->getReservedFlag2(); }
    void setAutoRun(const std::string& programPath, bool on) override {
        real->setAutoRun(programPath, on);
    }
    void setMiniToTray(bool on) override { real->setMiniToTray(on); }
    bool getMiniToTray() override { return real->getMiniToTray(); }
    bool getDisableSplash() override { return real->getDisableSplash(); }
    void setDisableSplash(bool on) override { real->setDisableSplash(on); }
    void setResentDelSourceFile(bool on) override { real->setResentDelSourceFile(on); }
    bool getResentDelSourceFile() override { return real->getResentDelSourceFile(); }
    int getMoveToSubFolderFileCount() override { return real->getMoveToSubFolderFileCount(); }
    void setMoveToSubFolderFileCount(int count) override {
        real->setMoveToSubFolderFileCount(count);
    }
    void setLanguage(const std::string& language) override { real->setLanguage(language); }
    bool getIsOffline() override { return real->getIsOffline(); }
    void setIsOffline(bool on) override { real->setIsOffline(on); }
    bool getShowServerList() override { return real->getShowServerList(); }
    bool getShowPhoneList() override { return real->getShowPhoneList(); }
    bool getShowPreviewPane() override { return real->getShowPreviewPane(); }
    void setPanes(bool serverList, bool phoneList, bool previewPane) override {
        real->setPanes(serverList, phoneList, previewPane);
    }
    void setLastSendServer(const std::string& server) override { real->setLastSendServer(server); }
    std::string getLastSendServer() override { return real->getLastSendServer(); }
    bool getAutoSaveReceiveRotatle() override { return real->getAutoSaveReceiveRotatle(); }
    void setAutoSaveReceiveRotatle(bool on) override { real->setAutoSaveReceiveRotatle(on); }
    bool getAutoForwardToFlo() override { return real->getAutoForwardToFlo(); }
    void setAutoForwardToFlo(bool on) override { real->setAutoForwardToFlo(on); }
    bool getCancelVersionAlert() override { return real->getCancelVersionAlert(); }
    void setCancelVersionAlert(bool on) override { real->setCancelVersionAlert(on); }
    bool isXferdPresent() override { return xferd; }
    bool getForceSentRecv() override { return real->getForceSentRecv(); }
    bool getDelRecvFile() override { return real->getDelRecvFile(); }
    void setForceSentRecv(bool on) override { real->setForceSentRecv(on); }
    void setDelRecvFile(bool on) override { real->setDelRecvFile(on); }
    void setAddrSplitSign(const std::string& signs) override { real->setAddrSplitSign(signs); }
    std::string getAddrSplitSign() override { return real->getAddrSplitSign(); }
    void setCycleFaxAwoke(bool on) override { real->setCycleFaxAwoke(on); }
    void setNotifyByDlg(bool on) override { real->setNotifyByDlg(on); }
    void setCycleAwokeMinute(int minutes) override { real->setCycleAwokeMinute(minutes); }
    void setCycleAwokeWavFile(const std::string& path) override {
        real->setCycleAwokeWavFile(path);
    }
    bool getCycleFaxAwoke() override { return real->getCycleFaxAwoke(); }
    bool getNotifyByDlg() override { return real->getNotifyByDlg(); }
    int getCycleAwokeMinute() override { return real->getCycleAwokeMinute(); }
    std::string getCycleAwokeWavFile() override { return real->getCycleAwokeWavFile(); }
    std::string getAutoFolder() override { return real->getAutoFolder(); }
    void setAutoFolder(const std::string& folder) override { real->setAutoFolder(folder); }
    bool getAutoFolderSend() override { return real->getAutoFolderSend(); }
    void setAutoFolderSend(bool on) override { real->setAutoFolderSend(on); }
    void getSendOptionData(CFaxSendOptionData& data) override { real->getSendOptionData(data); }
    void setSendOptionData(const CFaxSendOptionData& data) override {
        real->setSendOptionData(data);
    }
    std::string getWindowPos() override { return real->getWindowPos(); }
    void setWindowPos(const std::string& placement) override { real->setWindowPos(placement); }
    bool getGotoInbox() override { return real->getGotoInbox(); }
    void setGotoInbox(bool on) override { real->setGotoInbox(on); }
    char getSeparator() override { return real->getSeparator(); }
    std::string getValidDialChars() override { return real->getValidDialChars(); }
    std::string getSetupAdmin() override { return real->getSetupAdmin(); }
    void setSetupAdmin(const std::string& login) override { real->setSetupAdmin(login); }
    std::string getSetupAdminPassword() override { return real->getSetupAdminPassword(); }
    void setSetupAdminPassword(const std::string& password) override {
        real->setSetupAdminPassword(password);
    }

private:
    IFaxOptionConfig* real;
    bool xferd;
};

// The client without servers; the preferences open through their command, so the main window's
// send/receive timer follows them.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.start());
        ASSERT_NE(client.frame(), nullptr);
    }
    // The sheets that follow see the transfer program present or not.
    void transferProgram(bool present) {
        // From this call on run() opens its sheet over the wrapper; nothing in the fixture
        // switches back. A second call replaces the wrapper, so no sheet may still be using the
        // first.
        xferd = std::make_unique<XferdOptions>(options(), present);
    }
    // Runs the preferences command (or the sheet over the options with or without the transfer
    // program); `use` works the sheet, then OK is pressed (accept) or the sheet cancelled. True
    // when the sheet closed by itself.
    bool run(const std::function<void(CFaxPropertySheet*)>& use, bool accept = true) {
        bool closed = false;
        // The sheet is modal in both branches below, so it is worked from this callback. Another
        // window handed to it, such as a folder browser opened by the sheet, goes to otherModal;
        // while that is empty the answer is false.
        ModalAnswerer answerer([&](QWidget* w) {
            auto* sheet = qobject_cast<CLocalOptionSheet*>(w);
            if (!sheet)
                return otherModal && otherModal(w);
            use(sheet);
            if (accept)
                QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
            else
                sheet->reject();
            // An OK refused by a page leaves the sheet visible, which is what makes run() return
            // false. The sheet is then rejected so that the modal call can end.
            closed = !sheet->isVisible();
            if (!closed)
                sheet->reject();
            return true;
        });
        if (xferd) {
            // Opened directly, because the command has no way to be given the wrapper. This path
            // does not pass through the main window.
            CLocalOptionSheet sheet(xferd.get(), nullptr);
            sheet.exec();
        } else {
            EXPECT_TRUE(client.frame()->commandAction(fax::cmdid::OPTIONS)->isEnabled());
            client.frame()->executeCommand(fax::cmdid::OPTIONS);
        }
        // Copied when the sheet has closed: while use is running, messages still holds those of
        // the run before.
        messages = answerer.messages;
        return closed;
    }
    static QLineEdit* field(QWidget* sheet, unsigned id) { return ctl<QLineEdit>(sheet, id); }
    IFaxOptionConfig* options() { return fax::test::options(); }

    Client client{std::vector<std::string>{}};
    std::unique_ptr<XferdOptions> xferd;
    // Answers the windows the sheet opens; false closes them.
    std::function<bool(QWidget*)> otherModal;
    QStringList messages;
};

// The checked fields as named rows: each shows its default, refuses a value beyond its range
// (the page stays, the message names the range) and takes one inside, which OK stores.
TEST_F(Preferences, TheOptionTableChecksEachFieldAndKeepsItsPage) {
    struct Row {
        const char* key;
        int tab;
        unsigned control;
        const char* shown;  // the default
        int low, high;
        int (*stored)(IFaxOptionConfig*);
    };
    auto send = [](IFaxOptionConfig* o) {
        IFaxOptionConfig::CFaxSendOptionData d;
        o->getSendOptionData(d);
        return d;
    };
    // The rows keep plain function pointers, so their lambdas must not capture. A static object
    // can be used without a capture, which the local send could not.
    static decltype(send) sendData = send;
    const Row rows[] = {
        {"MaxRecvNums", 1, 5263, "50", 1, 300,
         [](IFaxOptionConfig* o) { return sendData(o).receiveCount; }},
        {"SENDTIMESPACE", 1, 5567, "10", 1, 120,
         [](IFaxOptionConfig* o) { return sendData(o).sendInterval; }},
        {"MaxDial", 1, 5264, "2", 0, 10, [](IFaxOptionConfig* o) { return sendData(o).maxDials; }},
        {"MaxTries", 1, 5267, "3", 0, 10, [](IFaxOptionConfig* o) { return sendData(o).maxTries; }},
        {"KillTime", 1, 5253, "5", 1, 24, [](IFaxOptionConfig* o) { return sendData(o).killTime; }},
        {"MoveToSubFolderFileCount", 2, 5675, "500", 500, 5000,
         [](IFaxOptionConfig* o) { return o->getMoveToSubFolderFileCount(); }},
    };
    EXPECT_TRUE(run([&](CFaxPropertySheet* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "用户惯用选项");
        ASSERT_EQ(sheet->tabs()->count(), 3);
        EXPECT_EQ(sheet->tabs()->tabText(0), "个人信息");
        EXPECT_EQ(sheet->tabs()->tabText(1), "传真发送");
        EXPECT_EQ(sheet->tabs()->tabText(2), "运行方式");
        for (const Row& r : rows) {
            SCOPED_TRACE(r.key);
            sheet->tabs()->setCurrentIndex(r.tab);
            ASSERT_EQ(sheet->tabs()->currentIndex(), r.tab);
            EXPECT_EQ(field(sheet, r.control)->text(), r.shown);
            // The page to leave for: 2 from the sending page, 0 from the run-mode page. Leaving is
            // what triggers the check.
            const int away = r.tab == 1 ? 2 : 0;
            // One below and one above the range, such as -1 and 11 for MaxDial. Each try keeps the
            // page and adds one message.
            for (int refused : {r.low - 1, r.high + 1}) {
                field(sheet, r.control)->setText(QString::number(refused));
                const int told = static_cast<int>(messages.size());
                sheet->tabs()->setCurrentIndex(away);
                EXPECT_EQ(sheet->tabs()->currentIndex(), r.tab) << refused;
                (void)told;
            }
            // The lower end is in range, so the page can be left; this is also the value that OK
            // stores and the last loop looks for.
            field(sheet, r.control)->setText(QString::number(r.low));
            sheet->tabs()->setCurrentIndex(away);
            EXPECT_EQ(sheet->tabs()->currentIndex(), away);
        }
    }));
    // Two refusals for each of six rows make 12 messages, in row order: those of MaxDial, row 2,
    // are messages 4 and 5.
    ASSERT_EQ(messages.size(), 2 * static_cast<int>(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(messages[static_cast<int>(2 * i) + k],
                      QString("请输入 %1 到 %2 之间的整数。").arg(rows[i].low).arg(rows[i].high));
    for (const Row& r : rows)
        EXPECT_EQ(r.stored(options()), r.low) << r.key;
}

// A stored value beyond its range is told as soon as its page opens, and refused again when the
// page is left, until the user enters one inside.
TEST_F(Preferences, AStoredValueOutOfRangeIsToldWhenItsPageOpens) {
    // Written straight to the options, where no page checks them: 20 is above the 10 allowed and
    // 100 below the 500 needed.
    IFaxOptionConfig::CFaxSendOptionData data;
    options()->getSendOptionData(data);
    data.maxDials = 20;
    options()->setSendOptionData(data);
    options()->setMoveToSubFolderFileCount(100);
    EXPECT_TRUE(run([&](CFaxPropertySheet* sheet) {
        sheet->tabs()->setCurrentIndex(1);
        ASSERT_EQ(sheet->tabs()->currentIndex(), 1);
        EXPECT_EQ(field(sheet, 5264)->text(), "20");
        // The first message came when the page opened; this attempt to leave brings the second.
        // The third comes when the last page opens with its 100.
        sheet->tabs()->setCurrentIndex(2);
        EXPECT_EQ(sheet->tabs()->currentIndex(), 1);
        field(sheet, 5264)->setText("10");
        sheet->tabs()->setCurrentIndex(2);
        ASSERT_EQ(sheet->tabs()->currentIndex(), 2);
        EXPECT_EQ(field(sheet, 5675)->text(), "100");
        field(sheet, 5675)->setText("1000");
    }));
    EXPECT_EQ(messages, QStringList({"请输入 0 到 10 之间的整数。", "请输入 0 到 10 之间的整数。",
                                     "请输入 500 到 5000 之间的整数。"}))
        << messages.join('|').toStdString();
    options()->getSendOptionData(data);
    EXPECT_EQ(data.maxDials, 10);
    EXPECT_EQ(options()->getMoveToSubFolderFileCount(), 1000);
    // The defaults again, for the tests that follow in this process.
    data.maxDials = 2;
    options()->setSendOptionData(data);
    options()->setMoveToSubFolderFileCount(500);
}

// The library's default archive count (500) is taken: the run-mode page can be left and OK
// stores it unchanged, with every other option as it was.
TEST_F(Preferences, TheDefaultArchiveCountIsAccepted) {
    EXPECT_TRUE(run([&](CFaxPropertySheet* sheet) {
        // Opens and leaves each page and ends on the run-mode page, so OK has all three to apply.
        for (int tab : {2, 1, 0, 2})
            sheet->tabs()->setCurrentIndex(tab);
        EXPECT_EQ(sheet->tabs()->currentIndex(), 2);
    }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(options()->getMoveToSubFolderFileCount(), 500);
    EXPECT_EQ(options()->getAutoCheckTime(), 5.0);
    EXPECT_EQ(options()->getAutoArchiveTime(), 0);
}

TEST_F(Preferences, ArchiveOnWithAnIntervalOfTwoAndAHalfStoresTwo) {
    // The archive boxes are shown when the transfer program is present, which must not hang on the
    // machine running the test.
    transferProgram(true);
    EXPECT_TRUE(run([&](CFaxPropertySheet* sheet) {
        sheet->tabs()->setCurrentIndex(2);
        auto* archive = ctl<QCheckBox>(sheet, 5106);
        ASSERT_TRUE(archive->isVisible());
        ASSERT_TRUE(archive->isEnabled());
        // Archive delete follows the archive box.
        EXPECT_FALSE(ctl<QCheckBox>(sheet, 5107)->isEnabled());
        field(sheet, 5209)->setText("2.5");
        // A check box reacts to clicks on its mark and text, not on its full width, so the click
        // goes near the left edge at half height.
        QTest::mouseClick(archive, Qt::LeftButton, {}, QPoint(4, archive->height() / 2));
        EXPECT_TRUE(archive->isChecked());
        EXPECT_TRUE(ctl<QCheckBox>(sheet, 5107)->isEnabled());
    }));
    // The check interval keeps its fraction, while the archive time is its whole minutes: 2.5 and
    // 2.
    EXPECT_EQ(options()->getAutoCheckTime(), 2.5);
    EXPECT_EQ(options()->getAutoArchiveTime(), 2);
    EXPECT_TRUE(options()->getShowArchiveFolder());
    // Turning the automatic check off turns the archive off and stores 0 for both.
    EXPECT_TRUE(run([&](CFaxPropertySheet* sheet) {
        sheet->tabs()->setCurrentIndex(2);
        auto* check = ctl<QCheckBox>(sheet, 5108);
        // The second sheet starts from what the first stored, so the archive box is already
        // checked.
        EXPECT_TRUE(ctl<QCheckBox>(sheet, 5106)->isChecked());
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
        EXPECT_FALSE(field(sheet, 5209)->isEnabled());
        EXPECT_FALSE(ctl<QCheckBox>(sheet, 5106)->isChecked());
        EXPECT_FALSE(ctl<QCheckBox>(sheet, 5106)->isEnabled());
    }));
    EXPECT_EQ(options()->getAutoCheckTime(), 0.0);
    EXPECT_EQ(options()->getAutoArchiveTime(), 0);
}

TEST_F(Preferences, WithoutTheTransferProgramTheArchiveGroupIsHidden) {
    for (bool present : {false, true}) {
        SCOPED_TRACE(present);
        transferProgram(present);
        EXPECT_TRUE(run(
            [&](CFaxPropertySheet* sheet) {
                // Widgets on a page that is not current are not visible whatever their own state,
                // so the tab is opened first.
                sheet->tabs()->setCurrentIndex(2);
                for (unsigned id : {5475u, 5542u, 5106u, 5107u})
                    EXPECT_EQ(ctl<QWidget>(sheet, id)->isVisible(), present) << id;
            },
            false));
    }
}

// OK without the run-mode tab leaves its options and the timer alone; with it, the timer
// follows the new interval.
TEST_F(Preferences, TheTimerFollowsOnlyAnAppliedRunModePage) {
    options()->setAutoCheckTime(7);
    options()->setCycleAwokeMinute(9);
    CMainFrame* frame = client.frame();
    // The timer's period before any sheet. The first run visits the sending page but not the
    // run-mode page, so 7, 9 and this period must all stay.
    const int period = frame->sendReceivePeriod();
    EXPECT_TRUE(run([&](CFaxPropertySheet* sheet) {
        sheet->tabs()->setCurrentIndex(1);
        field(sheet, 5264)->setText("4");
    }));
    EXPECT_EQ(options()->getAutoCheckTime(), 7.0);
    EXPECT_EQ(options()->getCycleAwokeMinute(), 9);
    EXPECT_EQ(frame->sendReceivePeriod(), period);
    EXPECT_TRUE(run([&](CFaxPropertySheet* sheet) {
        sheet->tabs()->setCurrentIndex(2);
        EXPECT_EQ(field(sheet, 5209)->text(), "7");
        field(sheet, 5209)->setText("3");
    }));
    EXPECT_EQ(options()->getAutoCheckTime(), 3.0);
    // The interval is in minutes and the timer's period in milliseconds, so 3 becomes 180000.
    EXPECT_EQ(frame->sendReceivePeriod(), 3 * 60 * 1000);
    // Cancel writes nothing.
    EXPECT_TRUE(run(
        [&](CFaxPropertySheet* sheet) {
            sheet->tabs()->setCurrentIndex(2);
            field(sheet, 5209)->setText("11");
        },
        false));
    EXPECT_EQ(options()->getAutoCheckTime(), 3.0);
}

// A box held only by its control keeps an unapplied change when the user leaves the page and
// comes back.
TEST_F(Preferences, AChangedBoxOnTheRunModePageSurvivesSwitchingTabs) {
    EXPECT_TRUE(run([&](CFaxPropertySheet* sheet) {
        sheet->tabs()->setCurrentIndex(2);
        auto* rotation = ctl<QCheckBox>(sheet, 5113);
        auto* forward = ctl<QCheckBox>(sheet, 5109);
        EXPECT_FALSE(rotation->isChecked());
        EXPECT_TRUE(forward->isChecked());
        // Both boxes are turned against their stored values, so a page that loaded them again on
        // the way back would show it.
        rotation->setChecked(true);
        forward->setChecked(false);
        sheet->tabs()->setCurrentIndex(0);
        sheet->tabs()->setCurrentIndex(2);
        EXPECT_TRUE(rotation->isChecked());
        EXPECT_FALSE(forward->isChecked());
    }));
    EXPECT_TRUE(options()->getAutoSaveReceiveRotatle());
    EXPECT_FALSE(options()->getAutoForwardToFlo());
}

TEST_F(Preferences, AutorunMakesAndRemovesTheAutostartEntry) {
    const fs::path entry =
        fs::path(fax::platform::configDir()) / "autostart/FaxDeskAutoRun.desktop";
    // A leftover entry would make the first pass meaningless, so the test stops if one exists.
    ASSERT_FALSE(fs::exists(entry));
    // On comes first: the second pass starts from the entry made by the first and has to remove
    // it, and it finds the box checked as the first pass stored it.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        EXPECT_TRUE(run([&](CFaxPropertySheet* sheet) {
            sheet->tabs()->setCurrentIndex(2);
            auto* box = ctl<QCheckBox>(sheet, 5111);
            EXPECT_EQ(box->isChecked(), !on);
            box->setChecked(on);
        }));
        EXPECT_EQ(fs::exists(entry), on);
        EXPECT_EQ(options()->isAutoRun(), on);
        if (!on)
            continue;
        QProcess validate;
        validate.start("desktop-file-validate", {QString::fromStdString(entry.string())});
        // waitForFinished also gives false when the tool could not be started, so this test needs
        // desktop-file-validate installed.
        ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate did not run";
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
        // The entry must start the program now running, which here is the test binary itself.
        EXPECT_NE(
            fax::test::readFile(entry).find(QCoreApplication::applicationFilePath().toStdString()),
            std::string::npos);
    }
}

// The personal and sending pages' values reach the configuration file, read back by xmllint.
TEST_F(Preferences, TheConfigurationFileHoldsWhatOkStored) {
    EXPECT_TRUE(run([&](CFaxPropertySheet* sheet) {
        field(sheet, 5279)->setText("李雷");
        field(sheet, 5260)->setText("li@example.com");
        sheet->tabs()->setCurrentIndex(1);
        field(sheet, 5412)->setText(";;");
        ctl<QComboBox>(sheet, 5184)->setCurrentIndex(3);
        ctl<QCheckBox>(sheet, 5667)->setChecked(true);
    }));
    // The client saves its configuration when it ends.
    const fs::path file = fs::path(GetConfigFactory()->getPersonDir()) / "faxFaxTally.xml";
    // The file's path was taken while the client was still running; reading the file has to wait
    // until quit() has returned.
    client.quit();
    // Reads one option as text. string() gives an empty text for a missing key, which then fails
    // the comparison, and trimming drops the line end that xmllint adds.
    auto xpath = [&](const std::string& key) {
        QProcess lint;
        lint.start("xmllint",
                   {"--xpath", QString::fromStdString("string(/xmlRoot/option/" + key + ")"),
                    QString::fromStdString(file.string())});
        EXPECT_TRUE(lint.waitForFinished(30000));
        return QString::fromUtf8(lint.readAllStandardOutput()).trimmed().toStdString();
    };
    EXPECT_EQ(xpath("Name"), "李雷");
    EXPECT_EQ(xpath("EMail"), "li@example.com");
    EXPECT_EQ(xpath("AddrSplitSign"), ";;");
    EXPECT_EQ(xpath("notify"), "3");
    EXPECT_EQ(xpath("ResentDelSourceFile"), "1");
    // The run-mode page was never opened: its options keep their defaults.
    EXPECT_EQ(xpath("AutoCheckTime"), "5");
}

// Command 32861 opens the preferences from the menu and from the local start page's link.
TEST_F(Preferences, OpenFromTheMenuAndTheStartPage) {
    CMainFrame* frame = client.frame();
    auto* page = frame->findChild<CLocalStartPage*>();
    ASSERT_NE(page, nullptr);
    // Brings the enabled state of the commands up to date, as the link's state is checked below
    // without waiting for a turn of the event loop.
    frame->updateCommandUI();
    auto* link = page->findChild<QPushButton*>("c32861");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isEnabled());
    int shown = 0;
    ModalAnswerer answerer([&](QWidget* w) {
        // Adds 1 for a preferences sheet and 0 for another window; returning false has the
        // answerer close it, so the next click can open a new one.
        shown += qobject_cast<CLocalOptionSheet*>(w) != nullptr;
        return false;
    });
    frame->commandAction(fax::cmdid::OPTIONS)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 5000));
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 2; }, 5000));
}

// The watched folder: a chosen folder is stored with a trailing slash; cancelling the folder
// browser empties the field.
TEST_F(Preferences, AChosenWatchedFolderEndsWithASlashAndCancelEmptiesIt) {
    const fs::path folder = fs::current_path() / "watched";
    // The browser is to be accepted on this folder, so it has to exist first.
    fs::create_directories(folder);
    // Choosing comes first, so that the cancelled pass starts with a stored folder and has
    // something to empty.
    for (bool choose : {true, false}) {
        SCOPED_TRACE(choose);
        otherModal = [&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !choose)
                return false;  // closed: cancelled
            dialog->setDirectory(QString::fromStdString(folder.string()));
            // accept() is protected in QFileDialog, so the slot is called by its name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
            return true;
        };
        EXPECT_TRUE(run([&](CFaxPropertySheet* sheet) {
            sheet->tabs()->setCurrentIndex(1);
            QTest::mouseClick(ctl<QPushButton>(sheet, 5031), Qt::LeftButton);
        }));
        // With choose the option gets the path with one slash at its end; the cancelled pass must
        // leave an empty option, not the path of the pass before.
        EXPECT_EQ(options()->getAutoFolder(), choose ? folder.string() + "/" : "");
    }
}

}  // namespace
