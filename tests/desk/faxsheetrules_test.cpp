// The decisions of the fax property sheets and the preferences sheet.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "desk/compose/faxsheetrules.h"
#include "tests/support/fakeconnectconfig.h"

using fax::test::FakeConnectConfig;
using faxsheet::IntegerField;

// Each known mask bit brings one button: 0x80 gives 5018, 0x4 gives 5021, 0x8 gives 5020, 0x1
// gives 5019, 0x10 gives 5016 and 0x2 gives 5017. The result follows this table order, not the
// numeric order of the bits, and other bits are ignored. The fields are editable when 0x1 or 0x8
// is set.
TEST(JobButtons, StackInTableOrderByTheActionMask) {
    struct Row {
        const char* name;
        unsigned mask;
        std::vector<unsigned> shown;
        bool editable;
    };
    const Row rows[] = {
        {"none of the six bits", 0x400000 | 0x1000, {}, false},
        {"refresh alone", 0x80, {5018}, false},
        {"refresh with cancel directly below", 0x80 | 0x2, {5018, 5017}, false},
        {"all six",
         0x80 | 0x4 | 0x8 | 0x1 | 0x10 | 0x2,
         {5018, 5021, 5020, 5019, 5016, 5017},
         true},
        {"waiting in state 1", 0x80 | 0x2 | 0x8 | 0x1, {5018, 5020, 5019, 5017}, true},
        {"offline job while sending", 0x2 | 0x10, {5016, 5017}, false},
        {"resubmit alone edits", 0x8, {5020}, true},
        {"save alone edits", 0x1, {5019}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(faxsheet::shownJobButtons(r.mask), r.shown);
        EXPECT_EQ(faxsheet::jobFieldsEditable(r.mask), r.editable);
    }
}

TEST(JobDestination, NumberSubaddressAndReceiverAreReadBack) {
    // Supplies the fields that the page does not edit. Its old subaddress must not survive: a
    // number typed without an @ has to come out with an empty one.
    IFaxSendFileData::DEST_DATA kept;
    kept.company = "Acme";
    kept.location = "Beijing";
    kept.voice = "010-1";
    kept.external = "8888";
    kept.password = "pw";
    kept.subaddress = "old";
    struct Row {
        const char* number;
        const char* receiver;
        bool ok;
        const char* wantNumber;
        const char* wantSub;
        const char* wantReceiver;
    };
    // The text is trimmed and split at the first @, so 1@2@3 gives number 1 and subaddress 2@3.
    // With nothing before the @, as in @22, the whole text is the number. A blank receiver takes
    // the number, and a blank number is refused.
    const Row rows[] = {
        {"5550100", "Li Lei", true, "5550100", "", "Li Lei"},
        {" 5550100@22 ", "", true, "5550100", "22", "5550100"},
        {"@22", "  ", true, "@22", "", "@22"},
        {"1@2@3", "Wang", true, "1", "2@3", "Wang"},
        {"5550100@", "x", true, "5550100", "", "x"},
        {"   ", "Li Lei", false, "", "", ""},
        {"", "", false, "", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.number);
        IFaxSendFileData::DEST_DATA out;
        ASSERT_EQ(faxsheet::readDestination(r.number, r.receiver, kept, out), r.ok);
        if (!r.ok)
            continue;
        EXPECT_EQ(out.number, r.wantNumber);
        EXPECT_EQ(out.subaddress, r.wantSub);
        EXPECT_EQ(out.receiver, r.wantReceiver);
        // The fields the page does not edit pass through.
        EXPECT_EQ(out.company, "Acme");
        EXPECT_EQ(out.location, "Beijing");
        EXPECT_EQ(out.voice, "010-1");
        EXPECT_EQ(out.external, "8888");
        EXPECT_EQ(out.password, "pw");
        // What the field shows reads back the same.
        IFaxSendFileData::DEST_DATA again;
        // Number 5550100 with subaddress 22 must be joined so that it splits into the same pair
        // again, and @22 without a subaddress must stay whole.
        ASSERT_TRUE(faxsheet::readDestination(faxsheet::destinationNumberText(out), out.receiver,
                                              kept, again));
        EXPECT_EQ(again.number, out.number);
        EXPECT_EQ(again.subaddress, out.subaddress);
    }
}

TEST(ReceivedProtection, BoxesFollowTheirPositions) {
    using B = faxsheet::ProtectionBoxes;
    struct Row {
        const char* text;
        B boxes;
    };
    // The boxes stand for text positions 1, 2, 4, 5, 7 and 8, counted from 0, which must hold r,
    // w, r, w, r and w; positions 3, 6 and 9 have no box. So -r---w--w- has r at 1 and w at 5 and
    // 8, which checks the first, fourth and sixth box.
    const Row rows[] = {
        {"-rw-r--r--", B{true, true, true, false, true, false}},
        {"-rwxrwxrwx", B{true, true, true, true, true, true}},
        {"----------", B{}},
        {"-r---w--w-", B{true, false, false, true, false, true}},
        // Short texts leave the missing positions unchecked.
        {"-rw", B{true, true, false, false, false, false}},
        {"-rw-r", B{true, true, true, false, false, false}},
        {"-rw-rw-r", B{true, true, true, true, true, false}},
        {"", B{}},
        // Letters elsewhere than their positions count for nothing.
        {"rw-rw-rw-", B{false, false, false, false, false, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(faxsheet::protectionBoxes(r.text), r.boxes);
    }
}

namespace {

// An account whose line lists answer by mask, recording the masks asked.
class LineAccount : public FakeConnectConfig {
public:
    std::map<int, std::vector<std::pair<std::string, std::string>>> lines;
    std::vector<int> asked;
    LineAccount() : FakeConnectConfig("127.0.0.1", 4559, "clerk", "pw", {}) {}
    // Answers from the table and logs the mask. A mask without an entry yields empty lists and 0,
    // as operator[] then makes an empty one.
    int getLineChoices(int mask, std::vector<std::string>& names,
                       std::vector<std::string>& keys) override {
        asked.push_back(mask);
        names.clear();
        keys.clear();
        for (const auto& [name, key] : lines[mask]) {
            names.push_back(name);
            keys.push_back(key);
        }
        return static_cast<int>(keys.size());
    }
};

}  // namespace

// lineChoices first asks with mask 15. Exactly one line leads to mask 256 and the groups; none or
// several lead to mask 1807, groups and lines together. The list of asked masks pins this order as
// well as the choice.
TEST(JobLines, OneSingleLineOffersTheGroupsElseGroupsAndLines) {
    const std::vector<std::pair<std::string, std::string>> groups = {{"any", "any"},
                                                                     {"pbx", "pbx"}};
    const std::vector<std::pair<std::string, std::string>> all = {
        {"any", "any"}, {"电话传真端口ttyS0", "ttyS0"}, {"电话传真端口ttyS1", "ttyS1"}};
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> single;
        std::vector<int> masks;
        std::vector<std::string> values;
    };
    const Row rows[] = {
        {"one line", {{"电话传真端口ttyS0", "ttyS0"}}, {15, 256}, {"any", "pbx"}},
        {"two lines",
         {{"电话传真端口ttyS0", "ttyS0"}, {"电话传真端口ttyS1", "ttyS1"}},
         {15, 1807},
         {"any", "ttyS0", "ttyS1"}},
        {"no line", {}, {15, 1807}, {"any", "ttyS0", "ttyS1"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LineAccount account;
        account.lines[15] = r.single;
        account.lines[256] = groups;
        account.lines[1807] = all;
        const faxsheet::LineChoices lines = faxsheet::lineChoices(&account);
        EXPECT_EQ(account.asked, r.masks);
        EXPECT_EQ(lines.values, r.values);
        EXPECT_EQ(lines.names.size(), lines.values.size());
        EXPECT_TRUE(lines.choosable());
    }
    // Without an account the choice is reduced to any, and there is nothing to choose from.
    const faxsheet::LineChoices none = faxsheet::lineChoices(nullptr);
    EXPECT_EQ(none.names, std::vector<std::string>{"any"});
    EXPECT_EQ(none.values, std::vector<std::string>{"any"});
    EXPECT_FALSE(none.choosable());
}

// ttyS0 stands at positions 1 and 3, and the later one is chosen. A value that is not in the list,
// or an empty one, falls back to entry 0.
TEST(JobLines, TheJobsLineIsTheLastEntryWithItsValue) {
    faxsheet::LineChoices lines;
    lines.names = {"any", "a", "b", "a again"};
    lines.values = {"any", "ttyS0", "ttyS1", "ttyS0"};
    EXPECT_EQ(lines.selectionFor("ttyS0"), 3);
    EXPECT_EQ(lines.selectionFor("ttyS1"), 2);
    EXPECT_EQ(lines.selectionFor("elsewhere"), 0);
    EXPECT_EQ(lines.selectionFor(""), 0);
}

TEST(JobPriority, NeedsThePriorityRightOverTheJobsOwner) {
    FakeConnectConfig account("127.0.0.1", 4559, "clerk", "pw", {});
    // The right is held for the owner clerk alone. After the first call, each of the others drops
    // one condition: another owner, the flag turned off, no account.
    account.rightsOn.insert({IFaxConnectConfig::RIGHT_SEND_PRIORITY, "clerk"});
    EXPECT_TRUE(faxsheet::priorityEditable(&account, true, "clerk"));
    EXPECT_FALSE(faxsheet::priorityEditable(&account, true, "boss"));
    EXPECT_FALSE(faxsheet::priorityEditable(&account, false, "clerk"));
    EXPECT_FALSE(faxsheet::priorityEditable(nullptr, true, "clerk"));
}

// The send time comes first and the result is the signed difference: 1000 and 4600 give 3600, the
// reverse gives -3600 and is not clamped to 0.
TEST(JobKillTime, AGiveUpTimeBeforeTheSendTimeIsStoredNegative) {
    EXPECT_EQ(faxsheet::killSeconds(1000, 4600), 3600);
    EXPECT_EQ(faxsheet::killSeconds(4600, 1000), -3600);
}

// The checked fields of the preferences: each refuses the values just outside its range and
// takes its default and both ends.
TEST(PreferenceFields, RangesTakeTheirDefaultsAndBothEnds) {
    struct Row {
        const char* key;
        int defaultValue;
        int low, high;
    };
    // Both ends belong to the range. For the last row the default is also the lower end, so 500
    // must be taken and 499 refused.
    const Row rows[] = {
        {"MaxRecvNums", 50, 1, 300},
        {"SENDTIMESPACE", 10, 1, 120},
        {"MaxDial", 2, 0, 10},
        {"MaxTries", 3, 0, 10},
        {"KillTime", 5, 1, 24},
        // The library's default count (500) must not trap the page.
        {"MoveToSubFolderFileCount", 500, 500, 5000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        const IntegerField* field = faxsheet::integerField(r.key);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->defaultValue, r.defaultValue);
        for (int taken : {r.defaultValue, r.low, r.high}) {
            const faxsheet::FieldRead read = faxsheet::readInteger(std::to_string(taken), *field);
            ASSERT_TRUE(read.value) << taken;
            EXPECT_EQ(*read.value, taken);
        }
        // For MaxDial these are -1 and 11, then a number with trailing text, nothing at all, and a
        // value beyond a 32-bit int. Each refusal has to name both ends of the range.
        for (const std::string& refused :
             {std::to_string(r.low - 1), std::to_string(r.high + 1), std::string("7x"),
              std::string(""), std::string("99999999999")}) {
            const faxsheet::FieldRead read = faxsheet::readInteger(refused, *field);
            EXPECT_FALSE(read.value) << refused;
            EXPECT_NE(read.refusal.find(std::to_string(r.low)), std::string::npos) << read.refusal;
            EXPECT_NE(read.refusal.find(std::to_string(r.high)), std::string::npos);
        }
    }
    // The repeat interval takes any integer, nothing else.
    const IntegerField* repeat = faxsheet::integerField("CycleAwokeMinute");
    ASSERT_NE(repeat, nullptr);
    // Surrounding spaces are dropped and negative values taken; a fraction is refused instead of
    // being cut to 3.
    EXPECT_EQ(faxsheet::readInteger(" -3 ", *repeat).value, -3.0);
    EXPECT_FALSE(faxsheet::readInteger("3.5", *repeat).value);
    EXPECT_FALSE(faxsheet::readInteger("", *repeat).refusal.empty());
}

TEST(PreferenceFields, TheCheckIntervalIsARealNumberAndTheArchiveTimeItsWholeMinutes) {
    // The whole text must be a finite number, with a point and not a comma before any decimals;
    // nan and inf are refused although strtod would read them.
    EXPECT_EQ(faxsheet::readReal("2.5").value, 2.5);
    EXPECT_EQ(faxsheet::readReal(" 0 ").value, 0.0);
    for (const char* refused : {"", "abc", "2,5", "nan", "inf"})
        EXPECT_FALSE(faxsheet::readReal(refused).value) << refused;
    // The minutes are cut, not rounded: 2.5 gives 2 and 0.9 gives 0. With the archive off the
    // result is 0, and 1e12 is held at the largest 32-bit int.
    EXPECT_EQ(faxsheet::archiveTimeFor(2.5, true), 2);
    EXPECT_EQ(faxsheet::archiveTimeFor(2.5, false), 0);
    EXPECT_EQ(faxsheet::archiveTimeFor(0.9, true), 0);
    EXPECT_EQ(faxsheet::archiveTimeFor(1e12, true), 2147483647);
}

TEST(PreferenceFields, AChosenFolderEndsWithASlash) {
    // A slash is added when the last character is not one. The empty text stays empty, since
    // adding one would turn no folder into the root folder.
    EXPECT_EQ(faxsheet::folderWithSlash("/home/li/faxes"), "/home/li/faxes/");
    EXPECT_EQ(faxsheet::folderWithSlash("/home/li/faxes/"), "/home/li/faxes/");
    EXPECT_EQ(faxsheet::folderWithSlash(""), "");
}
