// The send sheet's plain rules: the page list's printing pass, recipients typed, completed and
// picked, the account the send rules choose and the send time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desk/compose/sendpagelist.h"
#include "desk/compose/sendrecipients.h"
#include "ifaxruleconfig.h"
#include "platform/text.h"

namespace {

// ---- the page list

TEST(SendPageList, PrintedPagesFillTheOldestPendingEntryInOrder) {
    // Only the middle entry already ends in .oif, so it counts as ready from the start and the two
    // around it have to be printed.
    CSendPageList list;
    list.append("/a/letter.pdf", "/a/letter.pdf");
    list.append("/s/ready.oif", "/s/ready.oif");
    list.append("/a/notes.txt", "/a/notes.txt");
    EXPECT_FALSE(list.allReady());
    // The pass hands back the entries still to be printed, in list order, and leaves the ready one
    // out.
    EXPECT_EQ(list.beginPrinting(), (QStringList{"/a/letter.pdf", "/a/notes.txt"}));
    // A second pass while one runs prints nothing again.
    EXPECT_TRUE(list.beginPrinting().isEmpty());

    // A page arrives without saying which entry it belongs to, so the order alone decides: p1 goes
    // to index 0, and p2 passes over the ready entry at index 1 and lands at index 2.
    EXPECT_EQ(list.fillOldest("/s/p1.oif"), CSendPageList::Fill::Filled);
    EXPECT_FALSE(list.allReady());
    EXPECT_EQ(list.fillOldest("/s/p2.oif"), CSendPageList::Fill::Filled);
    EXPECT_TRUE(list.allReady());
    // The pass ends by itself once its last pending entry is filled; no separate call closes it.
    EXPECT_FALSE(list.printing());
    EXPECT_EQ(list.pageFiles(), (QStringList{"/s/p1.oif", "/s/ready.oif", "/s/p2.oif"}));
    // The names stay what the user added.
    EXPECT_EQ(list.names(), (QStringList{"/a/letter.pdf", "/s/ready.oif", "/a/notes.txt"}));
    // Nothing pending: a page is a new attachment.
    EXPECT_EQ(list.fillOldest("/s/p3.oif"), CSendPageList::Fill::NoSlot);
    // NoSlot leaves the list as it was, so adding the page as an attachment is up to the caller.
    EXPECT_EQ(list.count(), 3);
}

// A page comes back for the attachment that was printed, whatever the user did to the list
// meanwhile; a removed attachment's page belongs to nobody, and no write goes past the list.
TEST(SendPageList, PendingSlotsFollowTheirAttachment) {
    // Each row applies its change after printing has begun and before the first page comes back.
    // The expected page files are those left once all the fills are done.
    struct Row {
        const char* name;
        std::function<void(CSendPageList&)> change;
        std::vector<CSendPageList::Fill> fills;  // for pages "p1", "p2", ... in order
        QStringList pageFiles;
    };
    using F = CSendPageList::Fill;
    // Printing starts as a.pdf, b.txt, so p1 is always the page of a.pdf. In "moved down" the list
    // has become b.txt, a.pdf by the time p1 arrives; p1 follows a.pdf to index 1 and p2 fills
    // index 0, which gives p2, p1. In "a new one added", c.txt joined after the pass began, so it
    // takes no page and keeps its own name as page file.
    const Row rows[] = {
        {"moved down",
         [](CSendPageList& l) { EXPECT_TRUE(l.move(0, 1)); },
         {F::Filled, F::Filled},
         {"p2.oif", "p1.oif"}},
        {"first removed",
         [](CSendPageList& l) { EXPECT_TRUE(l.remove(0)); },
         {F::Abandoned, F::Filled},
         {"p2.oif"}},
        {"last removed",
         [](CSendPageList& l) { EXPECT_TRUE(l.remove(1)); },
         {F::Filled, F::Abandoned},
         {"p1.oif"}},
        {"both removed",
         [](CSendPageList& l) {
             // The higher index goes first: after remove(0) only one entry would be left and
             // remove(1) would be refused.
             EXPECT_TRUE(l.remove(1));
             EXPECT_TRUE(l.remove(0));
         },
         {F::Abandoned, F::Abandoned, F::NoSlot},
         {"p3.oif"}},
        {"a new one added",
         [](CSendPageList& l) { l.append("c.txt", "c.txt"); },
         {F::Filled, F::Filled},
         {"p1.oif", "p2.oif", "c.txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CSendPageList list;
        list.append("a.pdf", "a.pdf");
        list.append("b.txt", "b.txt");
        // The fills in the table assume exactly two pending entries, so a different count ends the
        // test here.
        ASSERT_EQ(list.beginPrinting().size(), 2);
        row.change(list);
        for (std::size_t i = 0; i < row.fills.size(); ++i) {
            // Pages are numbered from 1 while the index starts at 0, so the first fill is p1.oif.
            const QString page = QString("p%1.oif").arg(i + 1);
            const CSendPageList::Fill fill = list.fillOldest(page);
            EXPECT_EQ(fill, row.fills[i]) << i;
            // Only a page that met no pending entry is added as an attachment of its own. In "both
            // removed", p1 and p2 are used up by the two removed entries and dropped, and p3
            // becomes the single page file.
            if (fill == F::NoSlot)
                list.append(page, page);
        }
        EXPECT_EQ(list.pageFiles(), row.pageFiles);
        // Names and page files run in parallel, one of each per entry, whatever mix of changes and
        // fills came before.
        EXPECT_EQ(list.pageFiles().size(), list.names().size());
    }
}

// A refused call changes nothing: after the four refusals the list is still a, b, so moving index
// 1 up by one gives b, a. The second argument of move is a step, not a target index.
TEST(SendPageList, RemoveAndMoveRefuseWhatIsNotThere) {
    CSendPageList list;
    list.append("a", "a.oif");
    list.append("b", "b.oif");
    EXPECT_FALSE(list.remove(2));
    EXPECT_FALSE(list.remove(-1));
    EXPECT_FALSE(list.move(0, -1));  // the first cannot go up
    EXPECT_FALSE(list.move(1, 1));   // the last cannot go down
    EXPECT_TRUE(list.move(1, -1));
    EXPECT_EQ(list.names(), (QStringList{"b", "a"}));
    // The page file has to travel with its name, or a moved entry would send another entry's page.
    EXPECT_EQ(list.pageFiles(), (QStringList{"b.oif", "a.oif"}));
    // ".oif" counts only in lower case.
    EXPECT_FALSE(CSendPageList::isReady("x.OIF"));
}

// ---- recipients

TEST(SendRecipients, TypedAndCompletedRecipients) {
    // The separator stands between number and extension inside a completion entry. The same string
    // goes into typedRecipient and into the expected texts, so the two cannot drift apart.
    const std::string sep = ",,,,,,,,,";
    // When added is false no recipient comes back and the remaining columns are not looked at.
    struct Row {
        const char* name;
        TypedRecipient typed;
        bool added;
        const char* number;
        const char* subaddress;
        const char* receiver;
        std::string completion;
    };
    // With the number left empty, the receiver text is read as a picked completion entry: its
    // parts supply number, extension and name, an extension typed beside it ("7") is ignored, and
    // no new completion is made. Otherwise a completion is built only when a receiver was typed,
    // and from the text as typed: "555@1" with "9" is sent as number 555, subaddress 1, yet the
    // completion keeps both 555@1 and 9, and the blanks around Wu stay in it too.
    const Row rows[] = {
        {"receiver, number and extension",
         {"Li", "0105551234", "88"},
         true,
         "0105551234",
         "88",
         "Li",
         "Li<0105551234" + sep + "88>"},
        {"no extension", {"Li", "0105551234", ""}, true, "0105551234", "", "Li", "Li<0105551234>"},
        {"the completion entry picked, number empty",
         {"Li<0105551234" + sep + "88>", "", ""},
         true,
         "0105551234",
         "88",
         "Li",
         ""},
        {"an entry without extension",
         {"Li<0105551234>", "", "7"},
         true,
         "0105551234",
         "",
         "Li",
         ""},
        {"number only: the receiver is the number", {"", "555", ""}, true, "555", "", "555", ""},
        {"blank number, no entry", {"Li", "  ", "88"}, false, "", "", "", ""},
        {"@ between digit runs", {"", "5551234@22", ""}, true, "5551234", "22", "5551234", ""},
        {"@ first stays whole", {"", "@5551234", "9"}, true, "@5551234", "9", "@5551234", ""},
        {"@ subaddress wins over the extension",
         {"Wu", "555@1", "9"},
         true,
         "555",
         "1",
         "Wu",
         "Wu<555@1" + sep + "9>"},
        {"receiver trimmed", {"  Wu  ", "555", ""}, true, "555", "", "Wu", "  Wu  <555>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto entry = typedRecipient(row.typed, sep);
        // This has to be an assertion that stops the test, because the entry is dereferenced below
        // and a row that expects a recipient must not go on without one.
        ASSERT_EQ(entry.has_value(), row.added);
        if (!entry)
            continue;
        EXPECT_EQ(entry->dest.number, row.number);
        EXPECT_EQ(entry->dest.subaddress, row.subaddress);
        EXPECT_EQ(entry->dest.receiver, row.receiver);
        EXPECT_EQ(entry->completion, row.completion);
        EXPECT_TRUE(entry->dest.company.empty());
    }
}

TEST(SendRecipients, ContactNumbersSplitAtHashOrAt) {
    struct Row {
        const char* fax;
        bool added;
        const char* number;
        const char* subaddress;
    };
    // A separator splits only when something stands before it: "#88" stays whole as the number,
    // with no subaddress. An empty fax number gives no recipient at all.
    const Row rows[] = {{"0105551234#88", true, "0105551234", "88"},
                        {"0105551234@88", true, "0105551234", "88"},
                        {"#88", true, "#88", ""},
                        {"0105551234", true, "0105551234", ""},
                        {"", false, "", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fax);
        const auto dest = contactRecipient("Zhao", row.fax);
        ASSERT_EQ(dest.has_value(), row.added);
        if (!dest)
            continue;
        EXPECT_EQ(dest->number, row.number);
        EXPECT_EQ(dest->subaddress, row.subaddress);
        EXPECT_EQ(dest->receiver, "Zhao");
    }
}

// ---- send rules

template <class Item, class Data>
class ListOf : public IFaxConfigList<Item, Data> {
public:
    int count() override { return static_cast<int>(items.size()); }
    // An index outside the list gives null instead of reading past the vector. The pointer is only
    // lent; items keeps ownership.
    Item* item(int index) override {
        return index >= 0 && index < count() ? items[static_cast<std::size_t>(index)].get()
                                             : nullptr;
    }
    bool save() override { return true; }
    // The editing calls of the interface do nothing and report failure; tests fill items directly.
    Item* add(Data*) override { return nullptr; }
    bool remove(Item*) override { return false; }
    bool move(Item*, bool) override { return false; }
    std::vector<std::unique_ptr<Item>> items;
};

// Only the value matters to these tests: the type is fixed at 0 and setting it has no effect.
class Condition : public IFaxRuleConditonConfig {
public:
    explicit Condition(std::string v) : value(std::move(v)) {}
    int getType() override { return 0; }
    void setType(int) override {}
    std::string getValue() override { return value; }
    void setValue(const std::string& v) override { value = v; }
    std::string value;
};

class Action : public IFaxRuleActionConfig {
public:
    Action(int t, std::string v) : type(t), value(std::move(v)) {}
    int getType() override { return type; }
    void setType(int t) override { type = t; }
    std::string getValue() override { return value; }
    void setValue(const std::string& v) override { value = v; }
    int type;
    std::string value;
};

// Holds its entries in a ListOf and forwards count and item to it, so the bounds check lives in
// one place.
class ConditionList : public IFaxRuleConditonConfigVector {
public:
    ListOf<IFaxRuleConditonConfig, IFaxRuleConditonConfig::CONFIG_DATA> list;
    int count() override { return list.count(); }
    IFaxRuleConditonConfig* item(int i) override { return list.item(i); }
    bool save() override { return true; }
    IFaxRuleConditonConfig* add(IFaxRuleConditonConfig::CONFIG_DATA*) override { return nullptr; }
    bool remove(IFaxRuleConditonConfig*) override { return false; }
    bool move(IFaxRuleConditonConfig*, bool) override { return false; }
};

class ActionList : public IFaxRuleActionConfigVector {
public:
    ListOf<IFaxRuleActionConfig, IFaxRuleActionConfig::CONFIG_DATA> list;
    int count() override { return list.count(); }
    IFaxRuleActionConfig* item(int i) override { return list.item(i); }
    bool save() override { return true; }
    IFaxRuleActionConfig* add(IFaxRuleActionConfig::CONFIG_DATA*) override { return nullptr; }
    bool remove(IFaxRuleActionConfig*) override { return false; }
    bool move(IFaxRuleActionConfig*, bool) override { return false; }
};

// The rule owns its conditions and actions as members, so the pointers it gives out last only as
// long as the rule. As used in these tests, type 1 is a send rule, 0 a receive rule and 999 a
// deleted one.
class Rule : public IFaxRuleConfig {
public:
    int getType() override { return type; }
    void setType(int t) override { type = t; }
    std::string getName() override { return "rule"; }
    void setName(const std::string&) override {}
    IFaxRuleConditonConfigVector* getConditions() override { return &conditions; }
    IFaxRuleActionConfigVector* getActions() override { return &actions; }
    int clearActions() override { return 0; }
    int clearConditions() override { return 0; }
    int type = 1;
    ConditionList conditions;
    ActionList actions;
};

class Rules : public IFaxRuleConfigVector {
public:
    // A rule of that type whose condition is `value` and whose actions are (kind, value) pairs.
    Rule& add(int type, const char* value, std::vector<std::pair<int, std::string>> actions) {
        auto rule = std::make_unique<Rule>();
        rule->type = type;
        // Null leaves the rule without any condition, while "" adds one condition with an empty
        // value; the tests need both cases.
        if (value)
            rule->conditions.list.items.push_back(std::make_unique<Condition>(value));
        for (auto& [kind, v] : actions)
            rule->actions.list.items.push_back(std::make_unique<Action>(kind, v));
        list.items.push_back(std::move(rule));
        // The cast holds because add puts nothing but Rule objects into the list. The reference
        // stays good when later rules are added, since a growing vector moves the owning pointers
        // and not the rules.
        return *static_cast<Rule*>(list.items.back().get());
    }
    ListOf<IFaxRuleConfig, IFaxRuleConfig::CONFIG_DATA> list;
    int count() override { return list.count(); }
    IFaxRuleConfig* item(int i) override { return list.item(i); }
    bool save() override { return true; }
    IFaxRuleConfig* add(IFaxRuleConfig::CONFIG_DATA*) override { return nullptr; }
    bool remove(IFaxRuleConfig*) override { return false; }
    bool move(IFaxRuleConfig*, bool) override { return false; }
};

constexpr int kServer = IFaxRuleActionConfig::ACTION_SEND_SERVER;

// The result is an index into the accounts, here 0 for office and 1 for branch, or -1 when no rule
// decides.
TEST(SendRules, TheFirstMatchingSendRuleNamesTheAccount) {
    const std::vector<std::string> accounts = {"office", "branch"};
    Rules rules;
    // A receive rule and a condition-less send rule never take part.
    rules.add(0, "9", {{kServer, "office"}});
    rules.add(1, nullptr, {{kServer, "office"}});
    // The actions are gone through past the stop action and past "nowhere", which is not among the
    // accounts, until "branch" gives index 1.
    Rule& nine = rules.add(1, "9",
                           {{IFaxRuleActionConfig::ACTION_STOP_RULES, "TRUE"},
                            {kServer, "nowhere"},
                            {kServer, "branch"}});
    // The digit anywhere in the number, not only at its start.
    EXPECT_EQ(accountByRules({"0105559"}, &rules, accounts), 1);
    // One matching number among the recipients is enough: 123 has no 9, but 5590 does.
    EXPECT_EQ(accountByRules({"123", "5590"}, &rules, accounts), 1);
    EXPECT_EQ(accountByRules({"123"}, &rules, accounts), -1);
    // Deleted in the wizard: no longer.
    nine.type = 999;
    EXPECT_EQ(accountByRules({"0105559"}, &rules, accounts), -1);
    // Having no rule list at all is accepted and chooses no account.
    EXPECT_EQ(accountByRules({"9"}, nullptr, accounts), -1);
}

TEST(SendRules, AnEarlierRuleWithoutAKnownAccountLetsALaterOneChoose) {
    Rules rules;
    rules.add(1, "55", {{kServer, "gone"}});
    rules.add(1, "5", {{kServer, "office"}});
    rules.add(1, "", {{kServer, "branch"}});  // an empty value matches no number
    // 555 contains "55", but that rule names an unknown account, so the search goes on to "5" and
    // finds office, at index 1 in this order of accounts.
    EXPECT_EQ(accountByRules({"555"}, &rules, {"branch", "office"}), 1);
    // 777 contains neither value, so only the rule with the empty value is left; had it matched,
    // the result would be 0 for branch.
    EXPECT_EQ(accountByRules({"777"}, &rules, {"branch", "office"}), -1);
}

// ---- send time

TEST(SendTime, APastTimeSendsAtOnce) {
    // The current time is read once and passed in, so the dates built below and the comparison
    // share the same instant.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::tm later = local;
    later.tm_year += 1;
    std::tm earlier = local;
    earlier.tm_year -= 1;
    // With the first argument false the chosen time is ignored, even one a year ahead; 0 stands
    // for sending at once.
    EXPECT_EQ(sendTimeFor(false, later, later, now), 0);
    EXPECT_EQ(sendTimeFor(true, earlier, local, now), 0);
    const std::int64_t chosen = sendTimeFor(true, later, local, now);
    // A year ahead is 365 or 366 days, so the bounds leave room for a leap day and for an hour's
    // clock change.
    EXPECT_GT(chosen, now + 360 * 24 * 3600);
    EXPECT_LT(chosen, now + 367 * 24 * 3600);
}

// The chosen time is the wall-clock time the user picked, in summer and in winter.
TEST(SendTime, TheChosenTimeIsTheLocalWallClock) {
    const char* saved = std::getenv("TZ");
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // good once the variable is changed.
    const std::optional<std::string> before =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library take up the new zone before any local time is worked out.
    tzset();
    // 14:30 on the 15th: an hour before UTC in winter, two in summer.
    struct Case {
        int month;
        int utcHour;
    };
    for (const Case c : {Case{1, 13}, Case{7, 12}}) {
        SCOPED_TRACE(c.month);
        // The day comes from one value and the time of day from the other, whose own date is in
        // January. For July the offset must therefore follow the chosen day: 14:30 is 12:30 UTC,
        // where the January offset would give 13:30.
        const std::tm date = fax::text::localTm(2030, c.month, 15, 0, 0, 0);
        const std::tm clock = fax::text::localTm(2000, 1, 1, 14, 30, 0);
        std::tm utc{};
        // Years in std::tm count from 1900 and months from 0, so 2030 is 130 and July is 6.
        utc.tm_year = 130;
        utc.tm_mon = c.month - 1;
        utc.tm_mday = 15;
        utc.tm_hour = c.utcHour;
        utc.tm_min = 30;
        // A current time of 0 puts every case in the future, so none collapses to sending at once.
        // timegm reads its fields as UTC whatever TZ says, which makes the expected value
        // independent of the zone under test.
        EXPECT_EQ(sendTimeFor(true, date, clock, 0), timegm(&utc));
    }
    // TZ belongs to the whole process, so later tests would inherit Berlin time. A variable that
    // was unset has to be unset again, since an empty TZ is not the same as none. The checks above
    // do not end the test on failure, so this part is still reached.
    if (before)
        setenv("TZ", before->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
