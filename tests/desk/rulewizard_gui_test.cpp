// The rule wizard in the client: opened from the main menu and stored on finish, its pages'
// requirements and reloads, and the value pickers over real servers, printers and stores.
#include "deskclient.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <optional>

#include "common/faxerrorhelper.h"
#include "desk/compose/faxruleseldlg.h"
#include "desk/compose/faxrulesheet.h"
#include "desk/compose/rulevaluepages.h"
#include "desk/trees/folderselectdialog.h"
#include "resources/commandids.h"
#include "settings/configfactory.h"
#include "tests/peers/cupsserver.h"
#include "tests/settings/settingstestsupport.h"

namespace fs = std::filesystem;
using namespace fax::test;
using namespace fax::rulewizard;

namespace {

// Runs steps one after the other from a timer, each until it returns true. A step never blocks:
// what opens a modal window is queued (later), so the steps go on inside that window's loop.
class Script {
public:
    // Each timeout resumes at the first unfinished step. The lambda captures this, and m_timer is
    // both the sender and a member, so the connection ends with the Script.
    explicit Script(std::vector<std::function<bool()>> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Should a step spin an event loop of its own, the timer can fire again inside it.
            // Without this guard the same step would be entered a second time, because m_next
            // moves on after the step returns.
            if (m_busy)
                return;
            m_busy = true;
            // Several steps can pass in one timeout. If steps 0 and 1 return true and step 2
            // returns false, m_next stops at 2 and step 2 is tried again 20 ms later. A step is
            // therefore called repeatedly and should check its page before it changes anything.
            while (m_next < m_steps.size() && m_steps[m_next]())
                ++m_next;
            m_busy = false;
        });
        m_timer.start(20);
    }
    bool done() const { return m_next == m_steps.size(); }
    // The zero-based index of the step that has not yet returned true; it equals the number of
    // steps once the script is done.
    std::size_t step() const { return m_next; }

private:
    std::vector<std::function<bool()>> m_steps;
    std::size_t m_next = 0;
    bool m_busy = false;
    // Declared last so that it is destroyed first: no timeout can reach m_steps while the members
    // go away.
    QTimer m_timer;
};

// Queues fn for the next turn of the event loop, even one nested in a modal window. The caller
// returns first, so whatever fn captured by reference has to outlive that return.
void later(std::function<void()> fn) {
    QTimer::singleShot(0, qApp, std::move(fn));
}

// Runs fn once, as soon as ready() holds (looking every 20 ms).
void once(std::function<bool()> ready, std::function<void()> fn) {
    // The lambda holds copies of ready and fn, so the caller may return before the condition comes
    // true. What those two captured by reference must still live until then.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, fn] {
        if (!ready())
            return;
        // Stopped before fn runs, since fn may enter an event loop in which the timer would fire
        // again. deleteLater is used because this lambda, with fn inside it, belongs to the
        // timer's own connection and is still running.
        timer->stop();
        timer->deleteLater();
        fn();
    });
    timer->start(20);
}

// Null while some other modal window, such as a picker or a message box, is on top of the wizard,
// as well as when no wizard is open.
CFaxRuleSheet* modalSheet() {
    return qobject_cast<CFaxRuleSheet*>(QApplication::activeModalWidget());
}

// The gate at the start of most steps: false makes the script try the step again later, so a page
// that is not shown yet is waited for.
bool onPage(int id) {
    CFaxRuleSheet* sheet = modalSheet();
    return sheet && sheet->isVisible() && sheet->currentId() == id;
}

// The sheet is dereferenced unchecked, so call this after onPage has returned true in the same
// step.
CRuleWizardValuePage* valuePage(int id) {
    return modalSheet()->valuePage(id);
}

// Takes the kind of the condition or action, not its row; itemOf turns the one into the other, so
// the steps don't depend on the order of the list.
void tick(CRuleWizardValuePage* page, int kind, bool on = true) {
    page->checkList()->item(page->itemOf(kind))->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// The picker on top, answered with a value typed or chosen.
bool answerPicker(const QString& value) {
    CFaxRuleSelDlg* picker = CFaxRuleSelDlg::active();
    if (!picker || !picker->dialog()->isVisible())
        return false;
    // The text is set directly, so it may be a free value such as "010" as well as a caption the
    // list offers. The click on OK then goes through the dialog's own button.
    picker->combo()->setEditText(value);
    picker->dialog()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    return true;
}

// A step that clicks a value label's link; the picker it opens comes next.
std::function<bool()> clickLink(int page, int kind) {
    return [page, kind] {
        if (!onPage(page))
            return false;
        CRuleWizardValuePage* p = valuePage(page);
        // The link's handler opens a picker. Emitted directly, the signal would keep this step
        // running with m_busy set, and the next step, which has to answer that picker, would not
        // be reached. The page and the row are looked up now, while the wizard is known to be on
        // top.
        later([p, item = p->itemOf(kind)] { emit p->label(item)->linkActivated("pick"); });
        return true;
    };
}

// Waits for the page and for the previous picker to be gone. The step counts as done even when the
// page refuses to move on; that shows in the following step, which waits for its own page.
std::function<bool()> pressNext(int page) {
    return [page] {
        if (!onPage(page) || CFaxRuleSelDlg::active())
            return false;
        modalSheet()->next();
        return true;
    };
}

// Clicks the real button, so the page's requirements are checked as they are for a user.
std::function<bool()> pressFinish(int page) {
    return [page] {
        if (!onPage(page) || CFaxRuleSelDlg::active())
            return false;
        modalSheet()->button(QWizard::FinishButton)->click();
        return true;
    };
}

// Works from whichever page is shown, so a script should first wait for the page it means to
// cancel on.
std::function<bool()> pressCancel() {
    return [] {
        if (!modalSheet())
            return false;
        modalSheet()->reject();
        return true;
    };
}

// Start page, then the name and type page with this name and type.
std::vector<std::function<bool()>> startAdding(const QString& name, bool send) {
    return {[] {
                if (!onPage(PAGE_START))
                    return false;
                modalSheet()->findChild<QRadioButton*>("c5033")->setChecked(true);
                return true;
            },
            pressNext(PAGE_START),
            [name, send] {
                if (!onPage(PAGE_TYPE))
                    return false;
                CFaxRuleSheet* sheet = modalSheet();
                // A new rule has no name yet, and a rule without a name goes nowhere.
                EXPECT_TRUE(sheet->findChild<QLineEdit*>("c5311")->text().isEmpty());
                // A new rule starts as a receive rule: c5442 is the choice when send is false,
                // c5443 when it is true.
                EXPECT_TRUE(sheet->findChild<QRadioButton*>("c5442")->isChecked());
                // Tried with the name still empty: the wizard has to stay on this page. The name
                // is filled in afterwards, and the separate pressNext step then moves on.
                sheet->next();
                EXPECT_EQ(sheet->currentId(), PAGE_TYPE);
                sheet->findChild<QLineEdit*>("c5311")->setText(name);
                sheet->findChild<QRadioButton*>(send ? "c5443" : "c5442")->setChecked(true);
                return true;
            },
            pressNext(PAGE_TYPE)};
}

// Joins scripts so that a common beginning can be followed by a test's own steps. The left side is
// taken by value and extended; the right side is copied behind it.
std::vector<std::function<bool()>> operator+(std::vector<std::function<bool()>> a,
                                             const std::vector<std::function<bool()>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A list of the configuration file's rule as "kind=value" items joined by "|".
std::string storedItems(const fs::path& file, int rule, const char* list) {
    const std::string base = "/xmlRoot/rule/config" + std::to_string(rule) + "/" + list;
    // A list that is missing from the file reads as an empty string, on which stoi would throw.
    // The leading "0" turns that into 0, and a count of "2" into "02", which is still 2 in base
    // ten.
    const int count = std::stoi("0" + xpath(file, "string(" + base + "/count)"));
    std::string items;
    for (int i = 0; i < count; ++i) {
        const std::string entry = base + "/config" + std::to_string(i);
        if (!items.empty())
            items += '|';
        // Two entries with the types 100 and 0 and the values "srv" and "TRUE" give
        // "100=srv|0=TRUE". The order is that of the file, so a comparison with this text checks
        // the order as well.
        items += xpath(file, "string(" + entry + "/type)") + '=' +
                 xpath(file, "string(" + entry + "/value)");
    }
    return items;
}

// Takes the first rule until none is left, because the later ones move up after each removal and
// an index counted upwards would skip some.
void removeAllRules() {
    IFaxRuleConfigVector* rules = GetConfigFactory()->getRules();
    while (rules->count() > 0)
        rules->remove(rules->item(0));
}

class RuleWizardClient : public ::testing::Test {
protected:
    void SetUp() override {
        LinkRuleWizard();
        client = std::make_unique<Client>(std::vector<std::string>{}, Client::LocalStore);
        ASSERT_TRUE(client->start());
        frame = client->frame();
        // The tests address rules by position, as in config0 and item(0), so a rule left over from
        // before would shift what they read.
        removeAllRules();
        // Worked out after the start, when the configuration exists and knows its directory. The
        // tests read this file with xpath to see what was really written, not just what is in
        // memory.
        file = fs::path(GetConfigFactory()->getPersonDir()) / CConfigFactory::kDefaultFileName;
    }
    void TearDown() override {
        // The configuration may already be gone, since a test can reset the client itself to look
        // at the file after the last save.
        if (GetConfigFactory())
            removeAllRules();
        client.reset();
    }
    // Runs the wizard from the main menu with the script; true when the script ran to its end
    // and the wizard closed.
    bool runFromMenu(std::vector<std::function<bool()>> steps) {
        // Refreshes the enabled state of the commands first; the check below would otherwise see
        // the state from before the test changed the rules or servers.
        frame->updateCommandUI();
        if (!frame->commandAction(fax::cmdid::RULE_WIZARD)->isEnabled())
            return false;
        // The script's timer runs before the wizard exists, and its first step waits for the page
        // to show. The command is queued, so the window opens from the event loop that the wait
        // below runs.
        Script script(std::move(steps));
        later([this] { frame->executeCommand(fax::cmdid::RULE_WIZARD); });
        // A finished script is not enough: its last step presses Finish or Cancel, and the wizard
        // still has to close. Checks made after the return then see what the wizard left behind.
        const bool ran = QTest::qWaitFor(
            [&] { return script.done() && !modalSheet() && !CFaxRuleSelDlg::active(); }, 20000);
        if (!ran) {
            ADD_FAILURE() << "stopped at step " << script.step();
            if (CFaxRuleSheet* sheet = modalSheet())
                sheet->reject();
            EXPECT_TRUE(QTest::qWaitFor([] { return !modalSheet(); }, 5000));
        }
        return ran;
    }
    IFaxRuleConfigVector* rules() { return GetConfigFactory()->getRules(); }

    std::unique_ptr<Client> client;
    // Borrowed from client, so not to be used after client is reset.
    CMainFrame* frame = nullptr;
    fs::path file;
};

// One rule goes through four runs of the wizard: it is added, renamed and cancelled, deleted, and
// then joined by a second rule that is cancelled. Each run starts from what the one before it
// stored, so the order matters.
TEST_F(RuleWizardClient, ASendRuleMadeFromTheMenuIsStoredThenDeleted) {
    IFaxFolder* server = addUnreachableServer();
    ASSERT_NE(server, nullptr);
    const QString caption = QString::fromStdString(server->getCaption());
    QStringList offered;
    ASSERT_TRUE(runFromMenu(
        startAdding("to Beijing", true) +
        std::vector<std::function<bool()>>{
            // An empty prefix does not move on.
            [] {
                if (!onPage(PAGE_SEND_CONDITION))
                    return false;
                tick(valuePage(PAGE_SEND_CONDITION), kConditionPrefix);
                // The condition is ticked but has no value yet. That the page stayed is proved by
                // the next step, which needs the same page to click the link; had the wizard moved
                // on, the script could not continue.
                modalSheet()->next();
                return true;
            },
            clickLink(PAGE_SEND_CONDITION, kConditionPrefix), [] { return answerPicker("010"); },
            pressNext(PAGE_SEND_CONDITION),
            [] {
                if (!onPage(PAGE_SEND_ACTIONS))
                    return false;
                tick(valuePage(PAGE_SEND_ACTIONS), IFaxRuleActionConfig::ACTION_SEND_SERVER);
                tick(valuePage(PAGE_SEND_ACTIONS), IFaxRuleActionConfig::ACTION_STOP_RULES);
                return true;
            },
            clickLink(PAGE_SEND_ACTIONS, IFaxRuleActionConfig::ACTION_SEND_SERVER),
            [&] {
                CFaxRuleSelDlg* picker = CFaxRuleSelDlg::active();
                if (!picker)
                    return false;
                for (int i = 0; i < picker->combo()->count(); ++i)
                    offered << picker->combo()->itemText(i);
                return answerPicker(caption);
            },
            [&] {
                // Waits until the picker has closed, so that the label has its value before it is
                // compared.
                if (!onPage(PAGE_SEND_ACTIONS) || CFaxRuleSelDlg::active())
                    return false;
                CRuleWizardValuePage* page = valuePage(PAGE_SEND_ACTIONS);
                EXPECT_EQ(page->labelText(0), "将发送服务器设置为 <" + caption + ">");
                return true;
            },
            pressFinish(PAGE_SEND_ACTIONS)}));
    EXPECT_EQ(offered, QStringList{caption});
    ASSERT_EQ(rules()->count(), 1);
    EXPECT_EQ(xpath(file, "string(/xmlRoot/rule/config0/value)"), "to Beijing");
    // Type 1 is what the file holds for a send rule.
    EXPECT_EQ(xpath(file, "string(/xmlRoot/rule/config0/type)"), "1");
    EXPECT_EQ(storedItems(file, 0, "condition"), "1=010");
    // The server action carries the chosen caption as its value; the stop flag has nothing to
    // choose and is stored as TRUE.
    EXPECT_EQ(storedItems(file, 0, "action"), "100=" + caption.toStdString() + "|0=TRUE");

    // Change it: the send pages show what is stored; Cancel after a name change keeps the name
    // and the stored items.
    QString prefixShown;
    ASSERT_TRUE(
        runFromMenu({[] {
                         if (!onPage(PAGE_START))
                             return false;
                         auto* change = modalSheet()->findChild<QRadioButton*>("c5056");
                         EXPECT_TRUE(change->isChecked());
                         EXPECT_TRUE(change->isEnabled());
                         return true;
                     },
                     pressNext(PAGE_START),
                     [] {
                         if (!onPage(PAGE_LIST))
                             return false;
                         auto* list = modalSheet()->findChild<QListWidget*>("c5388");
                         EXPECT_EQ(list->count(), 1);
                         EXPECT_EQ(list->currentItem()->text(), "to Beijing");
                         // Queued like the picker links, with the sheet looked up when the click
                         // happens. The next step then waits for the name and type page, which
                         // this button leads to.
                         later([] { modalSheet()->findChild<QPushButton*>("c5044")->click(); });
                         return true;
                     },
                     [] {
                         if (!onPage(PAGE_TYPE))
                             return false;
                         modalSheet()->findChild<QLineEdit*>("c5311")->setText("renamed");
                         EXPECT_TRUE(modalSheet()->findChild<QRadioButton*>("c5443")->isChecked());
                         return true;
                     },
                     pressNext(PAGE_TYPE),
                     [&] {
                         if (!onPage(PAGE_SEND_CONDITION))
                             return false;
                         CRuleWizardValuePage* page = valuePage(PAGE_SEND_CONDITION);
                         EXPECT_EQ(page->checkList()->item(0)->checkState(), Qt::Checked);
                         // Kept for a comparison after the run: the label must show the prefix
                         // read back from the stored rule.
                         prefixShown = page->labelText(0);
                         return true;
                     },
                     pressCancel()}));
    EXPECT_EQ(prefixShown, "发送号码前缀为 <010>");
    ASSERT_EQ(rules()->count(), 1);
    // The new name was taken over on the way to the condition page, so Cancel does not bring back
    // "to Beijing".
    EXPECT_EQ(rules()->item(0)->getName(), "renamed");
    EXPECT_EQ(storedItems(file, 0, "action"), "100=" + caption.toStdString() + "|0=TRUE");

    // Delete it: the rule stays with type 999, and the list and the start page no longer offer
    // it. Finish from the list stores nothing more.
    ASSERT_TRUE(
        runFromMenu({pressNext(PAGE_START),
                     [] {
                         if (!onPage(PAGE_LIST))
                             return false;
                         // The click is queued, so the next step may still find the old list. It
                         // returns false until the count is 0 and so waits for the deletion to
                         // show.
                         later([] { modalSheet()->findChild<QPushButton*>("c5051")->click(); });
                         return true;
                     },
                     [] {
                         if (!onPage(PAGE_LIST))
                             return false;
                         auto* list = modalSheet()->findChild<QListWidget*>("c5388");
                         if (list->count() != 0)
                             return false;
                         // The deleted rule still counts for the buttons.
                         EXPECT_TRUE(modalSheet()->findChild<QPushButton*>("c5044")->isEnabled());
                         return true;
                     },
                     pressFinish(PAGE_LIST)}));
    ASSERT_EQ(rules()->count(), 1);
    // Deleting marks the rule and does not take it out: the count above stays 1, and both of its
    // actions are still there.
    EXPECT_EQ(rules()->item(0)->getType(), TYPE_DELETED);
    EXPECT_EQ(rules()->item(0)->getActions()->count(), 2);
    // The finish wrote the deletion into the file at once, the rule's items kept.
    EXPECT_EQ(xpath(file, "string(/xmlRoot/rule/config0/type)"), "999");
    EXPECT_EQ(xpath(file, "string(/xmlRoot/rule/config0/value)"), "renamed");
    EXPECT_EQ(storedItems(file, 0, "action"), "100=" + caption.toStdString() + "|0=TRUE");

    // With only deleted rules "change" is preselected but disabled; Cancel after "add" removes
    // the new rule.
    bool changeChecked = false, changeEnabled = true;
    using Steps = std::vector<std::function<bool()>>;
    // A bare brace list cannot stand on the left of +, hence the named type. This first step
    // records the state of the start page, and startAdding then handles the same page, since
    // nothing here presses Next.
    ASSERT_TRUE(runFromMenu(Steps{[&] {
                                if (!onPage(PAGE_START))
                                    return false;
                                auto* change = modalSheet()->findChild<QRadioButton*>("c5056");
                                changeChecked = change->isChecked();
                                changeEnabled = change->isEnabled();
                                return true;
                            }} +
                            startAdding("short-lived", false) +
                            std::vector<std::function<bool()>>{
                                [] {
                                    if (!onPage(PAGE_RECV_CONDITION))
                                        return false;
                                    // The deleted rule and the new one. The new rule is already in
                                    // the configuration before any Finish, which is why Cancel has
                                    // to remove it; the count is back to 1 after the run.
                                    EXPECT_EQ(GetConfigFactory()->getRules()->count(), 2);
                                    return true;
                                },
                                pressCancel()}));
    EXPECT_TRUE(changeChecked);
    EXPECT_FALSE(changeEnabled);
    EXPECT_EQ(rules()->count(), 1);

    // The deletion stays in the file through the configuration's last save.
    client.reset();
    // Read from the file alone, since the client and its configuration have been closed. The count
    // still includes the deleted rule.
    EXPECT_EQ(xpath(file, "string(/xmlRoot/rule/count)"), "1");
    EXPECT_EQ(xpath(file, "string(/xmlRoot/rule/config0/type)"), "999");
}

TEST_F(RuleWizardClient, ReceiveActionsNeedMoreThanStopAndReloadWhenChanged) {
    // Builds a step that ticks one receive action. The kind is captured by value, because the step
    // runs long after this call has returned.
    auto tickOn = [](int kind) {
        return [kind] {
            if (!onPage(PAGE_RECV_ACTIONS))
                return false;
            tick(valuePage(PAGE_RECV_ACTIONS), kind);
            return true;
        };
    };
    bool stayedOnStopAlone = false;
    ASSERT_TRUE(runFromMenu(
        startAdding("incoming", false) +
        std::vector<std::function<bool()>>{
            // No condition ticked: Next stays; ticked without an account it goes on.
            [] {
                if (!onPage(PAGE_RECV_CONDITION))
                    return false;
                modalSheet()->next();
                EXPECT_EQ(modalSheet()->currentId(), PAGE_RECV_CONDITION);
                // Without an account the tick itself is enough to go on, unlike the prefix
                // condition of a send rule, which needs a value.
                tick(valuePage(PAGE_RECV_CONDITION), kConditionAccount);
                return true;
            },
            pressNext(PAGE_RECV_CONDITION), tickOn(IFaxRuleActionConfig::ACTION_STOP_RULES),
            [&] {
                if (!onPage(PAGE_RECV_ACTIONS))
                    return false;
                modalSheet()->button(QWizard::FinishButton)->click();
                // Read straight after the click: still being on this page means that Finish was
                // refused with the stop action as the only one ticked.
                stayedOnStopAlone = onPage(PAGE_RECV_ACTIONS);
                return true;
            },
            tickOn(IFaxRuleActionConfig::ACTION_CALLER_ADDRESS), pressFinish(PAGE_RECV_ACTIONS)}));
    EXPECT_TRUE(stayedOnStopAlone);
    // A ticked condition without an account adds no entry, so the list is empty. That is why the
    // tick is missing when the rule is opened again below.
    EXPECT_EQ(storedItems(file, 0, "condition"), "");
    // Stop was ticked first but is stored last, so the order does not follow the ticking.
    EXPECT_EQ(storedItems(file, 0, "action"), "6=TRUE|0=TRUE");

    // A stored "FALSE" stop leaves its item unticked; the flags show ticked.
    IFaxRuleConfig* rule = rules()->item(0);
    // Replaces the actions directly in the configuration, to get a stop entry with the value
    // "FALSE" for the wizard to load. Type 4 is the folder action whose label is checked at the
    // end.
    rule->clearActions();
    rule->getActions()->add(new IFaxRuleActionConfig::CONFIG_DATA(4, "/srv/faxes/"));
    rule->getActions()->add(new IFaxRuleActionConfig::CONFIG_DATA(0, "FALSE"));
    std::vector<Qt::CheckState> ticks;
    QString osLabel;
    ASSERT_TRUE(runFromMenu(
        {pressNext(PAGE_START),
         [] {
             if (!onPage(PAGE_LIST))
                 return false;
             later([] { modalSheet()->findChild<QPushButton*>("c5044")->click(); });
             return true;
         },
         pressNext(PAGE_TYPE),
         // Stored without a condition: it must be ticked again.
         [] {
             if (!onPage(PAGE_RECV_CONDITION))
                 return false;
             CRuleWizardValuePage* page = valuePage(PAGE_RECV_CONDITION);
             EXPECT_EQ(page->checkList()->item(0)->checkState(), Qt::Unchecked);
             // Needed to get on: as the first run showed, Next stays here while no condition is
             // ticked.
             tick(page, kConditionAccount);
             return true;
         },
         pressNext(PAGE_RECV_CONDITION),
         [&] {
             if (!onPage(PAGE_RECV_ACTIONS))
                 return false;
             CRuleWizardValuePage* page = valuePage(PAGE_RECV_ACTIONS);
             // Records the ticks in row order, to be compared as a whole. Only the folder action,
             // in the fourth row, is expected to be ticked: the stop entry exists, but its "FALSE"
             // counts as off.
             for (int i = 0; i < page->itemCount(); ++i)
                 ticks.push_back(page->checkList()->item(i)->checkState());
             osLabel = page->labelText(page->itemOf(IFaxRuleActionConfig::ACTION_SAVE_TO_DISK));
             return true;
         },
         pressCancel()}));
    // Items: move, print, only-mine, operating-system folder, caller list, address book, stop.
    EXPECT_EQ(ticks,
              (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Unchecked, Qt::Unchecked, Qt::Checked,
                                           Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}));
    EXPECT_EQ(osLabel, "保存到操作系统文件夹 </srv/faxes/>");
}

// ---- the pickers

// Runs the picker of that kind with a watcher that answers it; its value, or nullopt after
// Cancel.
std::optional<std::string> runPicker(int kind, RuleFolderChooser chooser,
                                     std::function<void(CFaxRuleSelDlg*)> answer) {
    // The answer itself may open further modal windows, such as a folder chooser, which the
    // watcher would see too. This flag keeps the answer from being started again for them.
    bool answered = false;
    ModalWatcher watcher([&](QDialog*) {
        CFaxRuleSelDlg* picker = CFaxRuleSelDlg::active();
        if (!picker || answered)
            return;
        answered = true;
        // Queued so that it runs inside the picker's own event loop. Holding answer by reference
        // works because DoModal does not return until the picker is closed.
        later([picker, &answer] { answer(picker); });
    });
    CFaxRuleSelDlg dialog(kind, std::move(chooser), nullptr);
    if (dialog.DoModal() != IDOK)
        return std::nullopt;
    return dialog.m_value;
}

// Goes through the dialog's own OK button, as a user would. From within an answer it should come
// last, since it ends the picker.
void pressOk(QDialog* dialog) {
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

QStringList comboItems(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

TEST_F(RuleWizardClient, PickersTakeServersFoldersAndCallerIdentities) {
    IFaxFolder* first = addUnreachableServer();
    ASSERT_NE(first, nullptr);
    IConfigFactory* config = GetConfigFactory();
    IFaxConnectConfig::ACCOUNT_DATA account;
    account.host = "127.0.0.2";
    account.port = 1;
    account.login = "bob";
    IFaxFolder* second = nullptr;
    // A second account, so that the picker has more than one caption to list and the choice of
    // index 1 means something.
    ASSERT_TRUE(AddServerFolder(&account, &second));
    ASSERT_NE(config, nullptr);

    // Servers: every configured account's caption; OK takes the chosen one.
    QStringList servers;
    const auto server = runPicker(1, {}, [&](CFaxRuleSelDlg* p) {
        servers = comboItems(p->combo());
        p->combo()->setCurrentIndex(1);
        pressOk(p->dialog());
    });
    // value(1) gives an empty string when the list is too short, so that case shows up as a failed
    // comparison and does not stop the program.
    EXPECT_EQ(server, servers.value(1).toStdString());
    QStringList expected{QString::fromStdString(first->getCaption()),
                         QString::fromStdString(second->getCaption())};
    // The picker is expected to list the captions sorted, whatever order the accounts were added
    // in.
    expected.sort();
    EXPECT_EQ(servers, expected);

    // A local inbox folder through the document's folder chooser: its path inside the store.
    IFaxFolder* inbox = faxLibraryLinks().vaultGetDefaultInboxFolder();
    ASSERT_NE(inbox, nullptr);
    auto* document = client->document();
    int askedType = -1;
    const auto folder = runPicker(
        2,
        [&](int type) {
            askedType = type;
            return document->selectFolder(type);
        },
        [&](CFaxRuleSelDlg* p) {
            // Must be set up before onChoose, which does not return until the chooser is closed.
            // The timer goes on inside the chooser's loop, finds it active, selects the inbox and
            // clicks the button.
            once([] { return CFolderSelectDialog::active() != nullptr; },
                 [&] {
                     CFolderSelectDialog* chooser = CFolderSelectDialog::active();
                     QTreeWidget* tree = chooser->tree();
                     for (QTreeWidgetItemIterator it(tree); *it; ++it)
                         tree->expandItem(*it);
                     tree->setCurrentItem(chooser->findItem(inbox));
                     chooser->dialog()->findChild<QPushButton*>("c1")->click();
                 });
            // By the time this returns the chooser has been answered and the value is set, so OK
            // can be pressed at once.
            p->onChoose();
            pressOk(p->dialog());
        });
    EXPECT_EQ(askedType, IFaxFolder::TYPE_LOCAL_INBOX);
    ASSERT_TRUE(folder.has_value());
    // The picker's value is the path inside the store, not the full path of the folder, so no
    // ".fsd" part may be left in it.
    EXPECT_EQ(*folder, pathInStore(inbox->getFullPath()));
    EXPECT_FALSE(folder->empty());
    EXPECT_EQ(folder->find(".fsd"), std::string::npos);

    // A file-system folder ends with "/"; cancelling the browser leaves the value empty, and OK
    // still closes the picker.
    const fs::path target = fs::current_path() / "rule-target";
    fs::create_directories(target);
    for (bool choose : {true, false}) {
        SCOPED_TRACE(choose);
        const auto picked = runPicker(3, {}, [&](CFaxRuleSelDlg* p) {
            // Queued ahead of onChoose, which blocks while the browser is open. The references
            // stay good because onChoose returns only after the browser has been answered.
            later([&] {
                auto* browser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(browser, nullptr);
                EXPECT_EQ(browser->windowTitle(), "Select:");
                if (choose)
                    chooseInFileDialog(browser, QString::fromStdString(target.string()));
                else
                    browser->reject();
            });
            p->onChoose();
            pressOk(p->dialog());
        });
        // Both rounds must end with OK, so a value is present even after the browser was
        // cancelled; it is then empty, which is not the same as the nullopt of a cancelled picker.
        ASSERT_TRUE(picked.has_value());
        EXPECT_EQ(*picked, choose ? target.string() + "/" : "");
    }
}

TEST_F(RuleWizardClient, CallerIdentityListKeepsItsTextAndRefusesWhatItCannotHold) {
    // Runs the list with `act` inside; the result text, or nullopt after Cancel.
    auto runList = [](const std::string& text, std::function<void(CFaxRuleSelMDlg*)> act) {
        bool started = false;
        ModalWatcher watcher([&](QDialog* dialog) {
            CFaxRuleSelMDlg* list = CFaxRuleSelMDlg::active();
            // Message boxes raised by the list reach this watcher as well. Comparing with the
            // list's own dialog makes act start for the list and not for one of them.
            if (!list || dialog != list->dialog() || started)
                return;
            started = true;
            later([list, &act] { act(list); });
        });
        CFaxRuleSelMDlg dialog(5, text, {}, nullptr);
        return dialog.DoModal() == IDOK ? std::optional<std::string>(dialog.m_result)
                                        : std::nullopt;
    };
    auto ok = [](CFaxRuleSelMDlg* list) { list->onOK(); };
    // Rows are joined by "#", and the first "-" in a row ends the identity. The second row is thus
    // the identity 0202 with the folder 收件箱\a-b. This is why a folder may contain "-" but an
    // identity may not, and neither may contain "#".
    const std::string stored = "0101-收件箱#0202-收件箱\\a-b";
    // Open and OK twice: the same text, folders with "-" whole.
    const auto once = runList(stored, ok);
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(*once, stored);
    EXPECT_EQ(runList(*once, ok), stored);

    // Add refuses what the text could not hold, with a message, and keeps the typed fields.
    struct Row {
        const char* identity;
        const char* folder;
        const char* message;
    };
    // Covers both empty fields, both separators in the identity, and "#" in the folder. A folder
    // with "-" is missing on purpose: it is added successfully further down.
    const Row refused[] = {
        {"", "收件箱", "来电标识和文件夹都不能为空"},
        {"0303", "", "来电标识和文件夹都不能为空"},
        {"03-03", "收件箱", "来电标识不能包含“-”或“#”"},
        {"03#03", "收件箱", "来电标识不能包含“-”或“#”"},
        {"0303", "a#b", "文件夹不能包含“#”"},
    };
    QStringList messages;
    int rowsAfterRefusals = -1;
    const auto added = runList(stored, [&](CFaxRuleSelMDlg* list) {
        for (const Row& r : refused) {
            list->identity()->setText(QString::fromUtf8(r.identity));
            list->folder()->setEditText(QString::fromUtf8(r.folder));
            // Created before onAdd, which blocks on its message box until the box is closed. It
            // lives for one row, so each refusal is answered by its own watcher.
            ModalWatcher box([&](QDialog* dialog) {
                if (auto* message = qobject_cast<QMessageBox*>(dialog)) {
                    messages << message->text();
                    message->done(QMessageBox::Ok);
                }
            });
            list->onAdd();
            // A refusal leaves the typed identity in place, while a successful Add clears it, as
            // checked below.
            EXPECT_EQ(list->identity()->text(), QString::fromUtf8(r.identity));
            EXPECT_EQ(FaxErrorHelper::getErrorMessage(), r.message);
        }
        // The two rows of the stored text, so none of the five refused entries got in.
        rowsAfterRefusals = list->rows()->topLevelItemCount();
        list->identity()->setText("0303");
        list->folder()->setEditText("收件箱\\c-d");
        list->onAdd();
        EXPECT_TRUE(list->identity()->text().isEmpty());
        list->onOK();
    });
    QStringList expected;
    for (const Row& r : refused)
        expected << QString::fromUtf8(r.message);
    // One message for each refused row, in the same order; a second box for one of them would also
    // fail here.
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(rowsAfterRefusals, 2);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(*added, "0303-收件箱\\c-d#" + stored);  // new rows at the top

    // With every row deleted OK keeps the dialog open; only Cancel leaves it.
    bool stayedOpen = false;
    const auto emptied = runList("0101-x", [&](CFaxRuleSelMDlg* list) {
        list->rows()->topLevelItem(0)->setSelected(true);
        list->onDelete();
        list->onOK();
        // Read right after onOK returned: the dialog must still be visible, since no row is left
        // to make a text from.
        stayedOpen = list->dialog()->isVisible();
        // OK did not close the dialog, so it has to be cancelled here or DoModal would not return.
        list->dialog()->reject();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(emptied.has_value());
}

// Printers come from the print server's queues; a server that does not answer is said once.
TEST(RuleWizardPickers, PrintersOfThePrintServer) {
    SKIP_WITHOUT_PEER(faxtest::CupsServer::unavailableReason());
    faxtest::CupsServer cups;
    std::string error;
    ASSERT_TRUE(cups.start(&error)) << error;
    ASSERT_TRUE(cups.addQueue("Laser", {}, &error)) << error;
    ASSERT_TRUE(cups.addQueue("Archive", {}, &error)) << error;
    QStringList printers;
    EXPECT_EQ(runPicker(4, {},
                        [&](CFaxRuleSelDlg* p) {
                            // The queues arrive after the picker has opened, so their names are
                            // read and chosen only once the picker reports them listed.
                            EXPECT_TRUE(QTest::qWaitFor([p] { return p->printersListed(); }));
                            printers = comboItems(p->combo());
                            p->combo()->setCurrentIndex(printers.indexOf("Laser"));
                            pressOk(p->dialog());
                        }),
              "Laser");
    // Sorted by name, although Laser was added first.
    EXPECT_EQ(printers, (QStringList{"Archive", "Laser"}));

    cups.pause();
    QStringList messages;
    // Set up before the picker opens, so that the error box is answered whenever it comes up.
    ModalWatcher boxes([&](QDialog* dialog) {
        if (auto* message = qobject_cast<QMessageBox*>(dialog)) {
            messages << message->text();
            message->done(QMessageBox::Ok);
        }
    });
    // A value the picker cannot produce: an empty list afterwards proves that the answer ran and
    // found nothing, not that it was skipped.
    printers = {"unset"};
    EXPECT_EQ(runPicker(4, {},
                        [&](CFaxRuleSelDlg* p) {
                            EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }));
                            printers = comboItems(p->combo());
                            p->dialog()->reject();
                        }),
              std::nullopt);
    // Exactly one entry, so a repeated message would fail the test.
    EXPECT_EQ(messages, QStringList{"Program failed to get all printers!"});
    EXPECT_TRUE(printers.isEmpty());
    cups.stop();
}

}  // namespace
