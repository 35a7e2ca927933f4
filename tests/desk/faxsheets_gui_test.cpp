// The fax property sheets against the scripted appliance (a receive queue and a send queue with
// jobs in several states, rights in the login reply) and the preferences sheet over the client's
// options; modal windows answered through the shared desk helpers.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>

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
#include "desk/compose/sendsheetstub.h"
#include "desk/lists/filereportview.h"
#include "ifaxrecvfiledata.h"
#include "ifaxsendfiledata.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/desk/deskclient.h"
#include "tests/support/listingline.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::test::ApplianceClient;
using fax::test::Client;
using fax::test::ModalAnswerer;

namespace {

template <class T>
T* ctl(QWidget* sheet, unsigned id) {
    return sheet->findChild<T*>(QString("c%1").arg(id));
}

QString fieldOf(QWidget* sheet, unsigned id) {
    auto* edit = ctl<QLineEdit>(sheet, id);
    return edit ? edit->text() : QString("<none>");
}

IFaxFolder* childOfType(IFaxFolder* folder, int type) {
    for (int i = 0; folder && i < folder->getChildCount(); ++i)
        if (IFaxFolder* child = folder->getChild(static_cast<unsigned>(i));
            child && child->getType() == type)
            return child;
    return nullptr;
}

// The listing keys under which the appliance answers for a queue.
std::string listingKeys(const std::string& queue, const std::string& text) {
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

const Job kJobs[] = {
    {11, 'T', "SUSPENDED", "clerk"},  // state 1: editable
    {12, '?', "UNDEFINED", "clerk"},  // state 0: refresh and cancel
    {13, 'T', "SUSPENDED", "boss"},   // state 1 of another owner
    {14, 'R', "ACTIVE", "clerk"},     // state 6: interrupt
    {15, 'S', "SLEEPING", "clerk"},   // state 3: suspend
};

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
    void logOn(const std::string& rights = ",4-33,1-34,1-30,1-31,1-40,",
               const std::string& received = "") {
        scenario = sendQueueScenario(rights, received);
        s.logOn(scenario.c_str(), "clerk");
    }
    // Lists the queue of that folder type; false when the listing failed.
    bool list(int type) {
        IFaxFolder* folder = nullptr;
        if (!QTest::qWaitFor([&] { return (folder = childOfType(s.server, type)) != nullptr; },
                             10000))
            return false;
        records.clear();
        return folder->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items) != 0;
    }
    IFaxFile* job(int id) {
        for (IFaxFile* r : records.items)
            if (r->getServerId() == std::to_string(id))
                return r;
        return nullptr;
    }
    // The commands the appliance received since `from`.
    std::vector<std::string> commandsSince(std::size_t from) {
        const std::vector<std::string> all = s.appliance.commands();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())),
                                        all.end());
    }
    static bool has(const std::vector<std::string>& commands, const std::string& command) {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }
    // Opens the record's properties and hands the sheet to `look` while it is shown; true when
    // a sheet came up.
    bool showProperties(IFaxFile* record, const std::function<void(QDialog*)>& look,
                        ModalAnswerer** answerer = nullptr) {
        bool shown = false;
        ModalAnswerer modal([&](QWidget* w) {
            auto* sheet = qobject_cast<CFaxPropertySheet*>(w);
            if (!sheet)
                return false;
            shown = true;
            look(sheet);
            if (sheet->isVisible())
                sheet->reject();
            return true;
        });
        if (answerer)
            *answerer = &modal;
        ShowFaxProperties(record, nullptr);
        messages = modal.messages;
        return shown;
    }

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
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_INBOX)) << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(records.items.size(), 4u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        IFaxFile* fax = nullptr;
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
            for (std::size_t i = 1; i < shown.size(); ++i) {
                const QRect above = ctl<QPushButton>(sheet, shown[i - 1])->geometry();
                const QRect below = ctl<QPushButton>(sheet, shown[i])->geometry();
                EXPECT_EQ(below.left(), above.left());
                EXPECT_GT(below.top(), above.bottom());
                EXPECT_LE(below.top(), above.bottom() + 12) << "no gap for hidden buttons";
            }
            for (unsigned id : {5286u, 5298u})
                EXPECT_EQ(ctl<QLineEdit>(sheet, id)->isEnabled(), r.editable) << id;
        }));
    }
}

TEST_F(SentSheet, WithoutTheMaintainRightOnlyRefreshShows) {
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
            before = s.appliance.commands().size();
            QTest::mouseClick(ctl<QPushButton>(sheet, r.button), Qt::LeftButton);
            sent = commandsSince(before);
        }));
        EXPECT_TRUE(has(sent, r.command)) << testing::PrintToString(sent);
        // The page reads the job again after the action.
        const auto at = std::find(sent.begin(), sent.end(), r.command);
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
        ctl<QLineEdit>(sheet, 5286)->setText(" 5550199@42 ");
        ctl<QLineEdit>(sheet, 5298)->setText("  ");
        const std::size_t before = s.appliance.commands().size();
        QTest::mouseClick(ctl<QPushButton>(sheet, 5019), Qt::LeftButton);
        sent = commandsSince(before);
    }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    const std::string all = testing::PrintToString(sent);
    EXPECT_TRUE(has(sent, "JOB 11")) << all;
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
    EXPECT_TRUE(has(sent, "JSUBM") || has(sent, "JSUBM 11")) << all;
}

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
            EXPECT_TRUE(QTest::qWaitFor([&] { return answerer->messages.size() == 3; }, 5000));
            stayed = sheet->isVisible();
            sent = commandsSince(before);
        },
        &answerer));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(messages, QStringList(3, "请填写收件人的传真号码"));
    EXPECT_TRUE(sent.empty()) << testing::PrintToString(sent);
    IFaxSendFileData::DEST_DATA dest;
    FaxFileHelper::getSendFileProperty(job(11))->getDest(0, &dest);
    EXPECT_EQ(dest.number, "5550100");
}

TEST_F(SentSheet, RefreshShowsTheJobsOwnLimits) {
    logOn();
    if (!s.server)
        return;
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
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
            ctl<QLineEdit>(sheet, 5250)->setText("annual");
            ctl<QLineEdit>(sheet, 5264)->setText("4");
            sheet->tabs()->setCurrentIndex(0);
            EXPECT_EQ(sheet->tabs()->currentIndex(), 0);
        }));
        if (id == 11) {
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
    CFaxSendContext context(job(11), nullptr, CFaxSendContext::BorrowsRecord);
    CFaxSendInfoSheet sheet(&context, nullptr);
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

class PropertiesCommand : public SheetAppliance {};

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
    auto look = [&](QDialog* sheet) { opened = sheet->metaObject()->className(); };
    EXPECT_TRUE(showProperties(records.items[0], look));
    EXPECT_EQ(opened, "CFaxRecvInfoSheet");
    ASSERT_TRUE(list(IFaxFolder::TYPE_SERVER_OUTBOX)) << FaxErrorHelper::getErrorMessage();
    EXPECT_TRUE(showProperties(job(15), look));
    EXPECT_EQ(opened, "CFaxSendInfoSheet");
    // A send job still being made gets no sheet, and nothing is asked of the appliance.
    IFaxOptionConfig::CFaxSendOptionData options;
    std::unique_ptr<IFaxFile> other(FaxFileHelper::initToSend(&options));
    ASSERT_NE(other, nullptr);
    const std::size_t before = s.appliance.commands().size();
    EXPECT_FALSE(showProperties(other.get(), look));
    EXPECT_TRUE(commandsSince(before).empty());
}

}  // namespace
