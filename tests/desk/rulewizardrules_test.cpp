// The rule wizard's decisions: storing a finished rule into a real configuration file (read back
// with xmllint), cancelling, the checks of the action pages and the caller-identity list's text.
#include "desk/compose/rulewizardrules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/faxapputils.h"
#include "faxsettingshelper.h"
#include "iconfigfactory.h"
#include "resources/stringids.h"
#include "settings/configfactory.h"
#include "tests/settings/settingstestsupport.h"
#include "tests/support/fakeshell.h"

namespace fs = std::filesystem;
using namespace fax::rulewizard;

namespace {

// Runs the tests against a real configuration file in a directory of their own. Rules go in
// through the factory and storeRule(), and inFile() and ruleKey() read them back from disk with
// XPath, so the expectations see what was written rather than what is in memory. FaxSettingsHelper
// holds the factory for the whole process, so it is cleared on both sides of a test.
class RuleStoring : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing a factory writes what it holds, so one left by an earlier test goes before this
        // test's directory and file exist.
        FaxSettingsHelper::clearFactory();
        // Named after the running test, so that no two tests of the fixture share a configuration
        // file.
        dir = fax::test::freshDir(
            "rulestore-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        registry = std::make_unique<fax::test::PrivateRegistry>(dir);
        fs::create_directories(CFaxAppUtils::getLocalPersonDir(""));
        factory = FaxSettingsHelper::getConfigFactory(&shell, dir.string(), "");
        ASSERT_NE(factory, nullptr);
        file = dir / CConfigFactory::kDefaultFileName;
    }
    void TearDown() override { FaxSettingsHelper::clearFactory(); }

    // A list of a rule in the file as "kind=value" items joined by "|".
    std::string inFile(int rule, const char* list) {
        // Rules and list entries are numbered from zero: rule 0 with "action" gives
        // /xmlRoot/rule/config0/action.
        const std::string base = "/xmlRoot/rule/config" + std::to_string(rule) + "/" + list;
        // A list that is not in the file reads as an empty string, on which std::stoi would throw.
        // With the "0" in front it becomes 0 and the result is empty, while a count of "3" becomes
        // "03", still 3.
        const int count = std::stoi("0" + fax::test::xpath(file, "string(" + base + "/count)"));
        std::string items;
        for (int i = 0; i < count; ++i) {
            const std::string entry = base + "/config" + std::to_string(i);
            if (!items.empty())
                items += '|';
            // Items keep the order of the file, so comparing the joined text checks the order of
            // the actions as well as their values.
            items += fax::test::xpath(file, "string(" + entry + "/type)") + '=' +
                     fax::test::xpath(file, "string(" + entry + "/value)");
        }
        return items;
    }
    // Reads a single value of the rule itself; a key that is missing gives an empty string, not a
    // failure.
    std::string ruleKey(int rule, const char* key) {
        return fax::test::xpath(
            file, "string(/xmlRoot/rule/config" + std::to_string(rule) + "/" + key + ")");
    }

    fax::test::FakeShell shell;
    fs::path dir;
    fs::path file;
    std::unique_ptr<fax::test::PrivateRegistry> registry;
    // Not owned here. It is of no use after clearFactory(), so a test that clears halfway has to
    // fetch the factory again before going on.
    IConfigFactory* factory = nullptr;
};

// A new rule as the start and type pages leave it.
RuleWizardState added(IConfigFactory* factory, int type) {
    // newRule() has already put the rule into the factory's list when this returns, before
    // anything is stored; the cancel test counts on that.
    RuleWizardState state;
    state.mode = MODE_ADD;
    state.rule = factory->newRule();
    state.rule->setName("rule");
    state.rule->setType(type);
    // The type is held twice, in the rule and in the wizard's state, and both have to agree before
    // storeRule() runs.
    state.ruleType = type;
    return state;
}

// The rows share one factory and each adds a rule, so the file grows from row to row. The expected
// order of the action kinds is 2, 1, 4, 3, 5, 6 and then 0 for stop, which is not numeric order.
// Stop is written even when it is off, as "0=FALSE".
TEST_F(RuleStoring, ActionsGoInTheirFixedOrderWithStopLast) {
    struct Row {
        const char* name;
        int type;
        ReceiveTicks ticks;  // receive rules: the shown labels at finish
        RuleChoices choices;
        const char* conditions;
        const char* actions;
    };
    RuleChoices everything;
    everything.account = "fax (alice)";
    everything.printer = "Laser";
    everything.moveFolder = "收件箱\\sales";
    everything.osFolder = "/srv/faxes/";
    everything.callerList = "0101-收件箱";
    RuleChoices osOnly;
    osOnly.osFolder = "/srv/faxes/";
    RuleChoices callerOnly;
    callerOnly.callerList = "0101-收件箱";
    RuleChoices noAccount;
    noAccount.printer = "Laser";
    RuleChoices hiddenValues = everything;  // picked, then unticked again
    RuleChoices send;
    send.prefix = "010";
    send.sendServer = "fax (bob)";
    send.sendStop = true;
    RuleChoices sendNoStop = send;
    sendNoStop.sendStop = false;
    const ReceiveTicks all{true, true, true, true, true, true, true};
    const ReceiveTicks osAndStop{.osFolder = true, .stop = true};
    const ReceiveTicks callerAndStop{.callerList = true, .stop = true};
    const ReceiveTicks printerOnly{.printer = true};
    const Row rows[] = {
        {"every receive action", TYPE_RECEIVE, all, everything, "0=fax (alice)",
         "2=Laser|1=收件箱\\sales|4=/srv/faxes/|3=TRUE|5=0101-收件箱|6=TRUE|0=TRUE"},
        // Stop needs an action that takes the fax somewhere in the client.
        {"stop with an operating-system folder only", TYPE_RECEIVE, osAndStop, osOnly, "",
         "4=/srv/faxes/|0=FALSE"},
        {"stop with a caller-identity list only", TYPE_RECEIVE, callerAndStop, callerOnly, "",
         "5=0101-收件箱|0=FALSE"},
        {"an empty account is no condition", TYPE_RECEIVE, printerOnly, noAccount, "",
         "2=Laser|0=FALSE"},
        {"values of unticked actions are dropped", TYPE_RECEIVE, printerOnly, hiddenValues,
         "0=fax (alice)", "2=Laser|0=FALSE"},
        {"send rule", TYPE_SEND, {}, send, "1=010", "100=fax (bob)|0=TRUE"},
        {"send rule without stop", TYPE_SEND, {}, sendNoStop, "1=010", "100=fax (bob)|0=FALSE"},
    };
    // Follows the position of the newest rule. This holds because a row stores exactly one rule
    // and none is removed in between.
    int index = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A copy, because the finish functions change the choices in place: they settle the stop
        // flag and empty the values of unticked actions.
        RuleChoices choices = r.choices;
        if (r.type == TYPE_RECEIVE) {
            EXPECT_TRUE(finishReceiveActions(r.ticks, choices));
        } else {
            EXPECT_TRUE(finishSendActions(true, choices.sendStop, choices));
        }
        // Comes after the finish call because storeRule() is not given the ticks. Without that
        // step "Laser" alone could not be told from the full set of values in the unticked row.
        storeRule(added(factory, r.type), choices);
        EXPECT_EQ(inFile(index, "condition"), r.conditions);
        EXPECT_EQ(inFile(index, "action"), r.actions);
        EXPECT_EQ(ruleKey(index, "type"), std::to_string(r.type));
        EXPECT_EQ(ruleKey(index, "value"), "rule");
        ++index;
    }
}

TEST_F(RuleStoring, ChangingAReceiveRuleIntoASendRuleReplacesItsItems) {
    RuleChoices receive;
    receive.account = "fax (alice)";
    receive.printer = "Laser";
    // Set directly, since no finish function runs in this test to work it out from the ticks.
    receive.recvStop = true;
    storeRule(added(factory, TYPE_RECEIVE), receive);
    ASSERT_EQ(inFile(0, "action"), "2=Laser|0=TRUE");

    // The type page turns it into a send rule; the send pages' values are stored alone.
    RuleWizardState state;
    state.mode = MODE_CHANGE;
    // The rule already in the list, not a new one, which is why the count is still 1 at the end.
    state.rule = factory->getRules()->item(0);
    state.rule->setType(TYPE_SEND);
    state.ruleType = TYPE_SEND;
    // The copy also carries recvStop = true. The stored "0=FALSE" below shows that a send rule
    // takes its stop from sendStop, which was left off.
    RuleChoices send = receive;  // the receive pages keep their values
    send.prefix = "0";
    send.sendServer = "fax (bob)";
    storeRule(state, send);
    EXPECT_EQ(ruleKey(0, "type"), "1");
    EXPECT_EQ(inFile(0, "condition"), "1=0");
    EXPECT_EQ(inFile(0, "action"), "100=fax (bob)|0=FALSE");
    EXPECT_EQ(factory->getRules()->count(), 1);
}

TEST_F(RuleStoring, CancelRemovesOnlyARuleBeingAdded) {
    RuleChoices receive;
    receive.printer = "Laser";
    storeRule(added(factory, TYPE_RECEIVE), receive);

    // Cancel after "add": the rule the start page appended goes.
    const RuleWizardState adding = added(factory, TYPE_SEND);
    ASSERT_EQ(factory->getRules()->count(), 2);
    // The file is read right after this without clearing the factory, so removing an added rule
    // has to reach the disk by itself.
    cancelRule(factory->getRules(), adding);
    EXPECT_EQ(factory->getRules()->count(), 1);
    EXPECT_EQ(fax::test::xpath(file, "string(/xmlRoot/rule/count)"), "1");

    // Cancel after a name change: the new name stays with the old items.
    RuleWizardState changing;
    changing.mode = MODE_CHANGE;
    changing.rule = factory->getRules()->item(0);
    changing.rule->setName("renamed");
    cancelRule(factory->getRules(), changing);
    ASSERT_EQ(factory->getRules()->count(), 1);
    FaxSettingsHelper::clearFactory();  // writes what is in memory
    EXPECT_EQ(ruleKey(0, "value"), "renamed");
    EXPECT_EQ(inFile(0, "action"), "2=Laser|0=FALSE");

    // A finish from the rule list stores nothing.
    factory = FaxSettingsHelper::getConfigFactory(&shell, dir.string(), "");
    // No rule is set in this state, as when nothing was chosen in the list; storeRule() must then
    // leave the stored rule and its items alone.
    RuleWizardState listOnly;
    listOnly.mode = MODE_CHANGE;
    storeRule(listOnly, receive);
    EXPECT_EQ(factory->getRules()->count(), 1);
    EXPECT_EQ(inFile(0, "action"), "2=Laser|0=FALSE");
}

TEST_F(RuleStoring, DeletedRulesStayInTheFileButNotInTheWizard) {
    for (int i = 0; i < 3; ++i)
        storeRule(added(factory, i % 2), RuleChoices{});
    IFaxRuleConfigVector* rules = factory->getRules();
    // Deleting only changes the type. Positions do not shift, so item(2) below is still the third
    // rule.
    rules->item(1)->setType(TYPE_DELETED);
    // Compares pointers: the wizard gets the factory's own rule objects, in list order, with the
    // deleted one left out.
    EXPECT_EQ(visibleRules(rules), (std::vector<IFaxRuleConfig*>{rules->item(0), rules->item(2)}));
    rules->item(0)->setType(TYPE_DELETED);
    rules->item(2)->setType(TYPE_DELETED);
    EXPECT_TRUE(visibleRules(rules).empty());
    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(fax::test::xpath(file, "string(/xmlRoot/rule/count)"), "3");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ruleKey(i, "type"), "999");
}

// Two results are checked apart: whether the page may finish, which takes a tick other than stop,
// and whether stop is kept. A ticked operating-system folder or caller list allows the finish but
// still turns stop off.
TEST(RuleActionPages, FinishNeedsAnActionBeyondStop) {
    struct Row {
        const char* name;
        ReceiveTicks ticks;
        bool allowed;
        bool stop;
    };
    const Row rows[] = {
        {"nothing", {}, false, false},
        {"only stop", {.stop = true}, false, false},
        {"printer and stop", {.printer = true, .stop = true}, true, true},
        {"move folder and stop", {.moveFolder = true, .stop = true}, true, true},
        {"only-mine and stop", {.onlyMine = true, .stop = true}, true, true},
        {"address book and stop", {.addressBook = true, .stop = true}, true, true},
        {"operating-system folder and stop", {.osFolder = true, .stop = true}, true, false},
        {"caller list and stop", {.callerList = true, .stop = true}, true, false},
        {"address book without stop", {.addressBook = true}, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RuleChoices choices;
        // Both values are picked in every row, so that the ticks alone decide; the case of a
        // ticked but unpicked printer follows the loop.
        choices.printer = "Laser";
        choices.moveFolder = "收件箱";
        EXPECT_EQ(finishReceiveActions(r.ticks, choices), r.allowed);
        EXPECT_EQ(choices.recvStop, r.stop);
    }
    // A ticked printer that was never picked is no action to stop after.
    RuleChoices unpicked;
    EXPECT_TRUE(finishReceiveActions({.printer = true, .stop = true}, unpicked));
    EXPECT_FALSE(unpicked.recvStop);

    RuleChoices send;
    send.sendServer = "fax (bob)";
    // Without the server's tick the page cannot finish, and the server picked before is emptied.
    // The next call relies on that: its tick is on but the name is now empty, so it may finish yet
    // loses its stop.
    EXPECT_FALSE(finishSendActions(false, true, send));
    EXPECT_EQ(send.sendServer, "");
    EXPECT_FALSE(send.sendStop);
    EXPECT_TRUE(finishSendActions(true, true, send));  // shown but never picked
    EXPECT_FALSE(send.sendStop);
}

TEST(RuleValues, LabelsAndPaths) {
    EXPECT_EQ(labelText("打印到打印机", ""), "打印到打印机");
    EXPECT_EQ(labelText("打印到打印机", "Laser"), "打印到打印机 <Laser>");
    EXPECT_EQ(pathInStore("/home/u/FaxDesk/personal.fsd\\收件箱\\sales"), "收件箱\\sales");
    EXPECT_EQ(pathInStore("收件箱"), "收件箱");
    EXPECT_EQ(directoryPath("/srv/faxes"), "/srv/faxes/");
    EXPECT_EQ(directoryPath("/srv/faxes/"), "/srv/faxes/");
    // An empty path stays empty; adding the slash here would turn "nothing chosen" into the root
    // directory.
    EXPECT_EQ(directoryPath(""), "");
}

// Pairs are split at "#" and each pair at its first "-", so "0101-a-b-c" is identity 0101 with
// folder "a-b-c". In "#0101-x##junk#" the empty pieces and "junk" have no "-" and are dropped,
// which leaves "0101-x" to be written.
TEST(CallerIdentityList, KeepsOrderAndFolderNamesThroughReadAndWrite) {
    struct Row {
        const char* name;
        const char* text;
        std::vector<CallerPair> pairs;
        const char* written;  // what OK writes back
    };
    const Row rows[] = {
        {"stored order",
         "0101-收件箱#0202-收件箱\\b",
         {{"0101", "收件箱"}, {"0202", "收件箱\\b"}},
         "0101-收件箱#0202-收件箱\\b"},
        {"folder holding -", "0101-a-b-c", {{"0101", "a-b-c"}}, "0101-a-b-c"},
        {"empty identity kept",
         "-收件箱#0101-x",
         {{"", "收件箱"}, {"0101", "x"}},
         "-收件箱#0101-x"},
        {"empty pieces and pieces without -", "#0101-x##junk#", {{"0101", "x"}}, "0101-x"},
        {"empty", "", {}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(parseCallerList(r.text), r.pairs);
        EXPECT_EQ(joinCallerList(parseCallerList(r.text)), r.written);
        // A second open and OK changes nothing more.
        EXPECT_EQ(joinCallerList(parseCallerList(r.written)), r.written);
    }
}

// An identity may not hold "-", since "01-01" would be read back as identity 01 with a folder
// starting "01-"; a folder may, as later dashes belong to it. "#" would split the pair in either
// place. An empty identity is refused here although the reader keeps one that is already stored.
TEST(CallerIdentityList, AddRefusesWhatTheTextCannotHold) {
    struct Row {
        const char* identity;
        const char* folder;
        // The string id of the refusal's message, or 0 when the pair is accepted.
        unsigned refused;
    };
    const Row rows[] = {
        {"0101", "收件箱\\a-b", 0},
        {"", "收件箱", fax::strid::CALLER_PAIR_EMPTY},
        {"0101", "", fax::strid::CALLER_PAIR_EMPTY},
        {"01-01", "收件箱", fax::strid::CALLER_IDENTITY_SEPARATOR},
        {"01#01", "收件箱", fax::strid::CALLER_IDENTITY_SEPARATOR},
        {"0101", "a#b", fax::strid::CALLER_FOLDER_SEPARATOR},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.identity) + " / " + r.folder);
        EXPECT_EQ(checkCallerPair(r.identity, r.folder), r.refused);
    }
}

}  // namespace
