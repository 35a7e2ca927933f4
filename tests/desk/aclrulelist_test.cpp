// The access-rule page's decisions: the actions per operation, reading the editor, and which
// rule is current after deletes and moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/appliance/tftp/aclrulelist.h"
#include "resources/stringids.h"

namespace {

// The address serves as a mark that tells rules apart after deletes and moves; the third member
// stays 0.
acl_rule rule(int op, int target, std::uint32_t address = 0) {
    return {op, address, 0, target};
}

TEST(AclRules, ActionsOfEachOperation) {
    // Collects the pairs in the order offered, so the comparisons below check the order as well as
    // the values.
    const auto items = [](int op) {
        std::vector<std::pair<int, int>> out;
        for (const AclTargetEntry& e : aclTargetEntries(op))
            out.emplace_back(e.item, e.target);
        return out;
    };
    // Default, deny, prompt, grant; uploads add "prompt if the file exists" before grant.
    EXPECT_EQ(items(1), (std::vector<std::pair<int, int>>{{0, -1}, {1, 2}, {2, 1}, {3, 0}}));
    // The first number picks the word and the second is the stored target, whose meaning depends
    // on the operation: deny is 2 for operation 1 but 3 for operation 2.
    EXPECT_EQ(items(2),
              (std::vector<std::pair<int, int>>{{0, -1}, {1, 3}, {2, 2}, {4, 1}, {3, 0}}));
    EXPECT_TRUE(items(0).empty());
    EXPECT_TRUE(items(-1).empty());

    // Indexed by item, not by target. Target 1 of operation 1 has item 2 and reads "prompt";
    // target 1 of operation 2 has item 4 and reads "if exists". A target the operation does not
    // offer, or an unknown operation, gives "?".
    const std::vector<std::string> words = {"default", "deny", "prompt", "grant", "if exists"};
    EXPECT_EQ(aclActionText(rule(1, 1), words), "prompt");
    EXPECT_EQ(aclActionText(rule(2, 1), words), "if exists");
    EXPECT_EQ(aclActionText(rule(2, 3), words), "deny");
    EXPECT_EQ(aclActionText(rule(1, 3), words), "?");
    EXPECT_EQ(aclActionText(rule(3, 0), words), "?");
}

TEST(AclRules, ReadingTheEditor) {
    const struct {
        const char* name;
        int op;
        const char* address;
        const char* mask;
        int target;
        // The string id of the message to show; 0 means that the rule was accepted.
        unsigned failure;
    } kCases[] = {
        {"broadcast address is valid", 1, "255.255.255.255", "255.255.255.255", 2, 0},
        {"short form", 2, "10.1", "255.0.0.0", 3, 0},
        {"no operation", -1, "1.2.3.4", "255.0.0.0", 0, fax::strid::NO_TFTP_OPERATION},
        {"letters in the address", 1, "1.2.x", "255.0.0.0", 0, fax::strid::INVALID_IP_ADDRESS},
        {"empty address", 1, "", "255.0.0.0", 0, fax::strid::INVALID_IP_ADDRESS},
        {"blank after the address", 1, "1.2.3.4 ", "255.0.0.0", 0, fax::strid::INVALID_IP_ADDRESS},
        {"bad mask", 1, "1.2.3.4", "255.0.0.256", 0, fax::strid::INVALID_NETMASK},
        {"download action of uploads only", 1, "1.2.3.4", "255.0.0.0", 3,
         fax::strid::INVALID_TFTP_RULE},
        {"address checked before the rule", 1, "x", "255.0.0.0", 7, fax::strid::INVALID_IP_ADDRESS},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        // None of the cases uses 9 as operation or target, so a write to `read` on a failing path
        // would show.
        acl_rule read = rule(9, 9);
        EXPECT_EQ(readAclRule(row.op, row.address, row.mask, row.target, read), row.failure);
        if (row.failure == 0) {
            EXPECT_EQ(read.op, row.op);
            EXPECT_EQ(read.target, row.target);
        } else {
            EXPECT_EQ(read, rule(9, 9));  // left as it was
        }
    }
}

TEST(AclRules, CurrentRuleAfterDeleting) {
    const struct {
        const char* name;
        int count;
        int removed;
        // The index that is current after the delete, -1 for none. Deleting the last rule moves on
        // to the new last one, but only if that is not index 0: of three rules, deleting 2 selects
        // 1; of two, deleting 1 selects nothing.
        int selected;
    } kCases[] = {
        {"the only rule", 1, 0, -1},
        {"the last of three selects the new last", 3, 2, 1},
        {"the first of three", 3, 0, -1},
        {"the middle of three", 3, 1, -1},
        {"the last of two: the new last is the first", 2, 1, -1},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        acl_rules_t rules;
        for (int i = 0; i < row.count; ++i)
            rules.add(rule(1, 0, static_cast<std::uint32_t>(i)));
        CAclRuleList list(rules);
        // Makes the rule to be deleted the current one, since removeCurrent takes no index.
        list.setCurrent(row.removed);
        EXPECT_EQ(list.removeCurrent(), row.selected);
        EXPECT_EQ(list.current(), row.selected);
        ASSERT_EQ(list.rules().count(), row.count - 1);
        // Each address equals the rule's first index, so this proves that the right rule went and
        // not just that the count fell.
        for (int i = 0; i < list.rules().count(); ++i)
            EXPECT_NE(list.rules()[i].address, static_cast<std::uint32_t>(row.removed));
    }
    CAclRuleList empty({});
    EXPECT_EQ(empty.removeCurrent(), -1);  // nothing current: nothing removed
}

TEST(AclRules, MovesAndButtons) {
    acl_rules_t rules;
    for (std::uint32_t i = 0; i < 3; ++i)
        rules.add(rule(1, 0, i));
    CAclRuleList list(rules);
    // The argument says whether a row is selected. Remove follows it even without a current rule,
    // whereas replace and the moves need a current one.
    AclButtons b = list.buttons(false);
    EXPECT_TRUE(b.add);
    EXPECT_FALSE(b.replace || b.up || b.down || b.remove);
    EXPECT_FALSE(list.replace(rule(2, 0)));  // no current rule
    EXPECT_TRUE(list.buttons(true).remove);  // a selected row

    list.setCurrent(0);
    b = list.buttons(true);
    EXPECT_TRUE(b.replace && b.down && b.remove);
    EXPECT_FALSE(b.up);
    // Already at the top: -1 reports that nothing moved, and rule 0 stays current, as the next
    // move shows.
    EXPECT_EQ(list.moveUp(), -1);
    // A move returns the new index and the current position follows the rule. The addresses go
    // from 0, 1, 2 to 1, 0, 2.
    EXPECT_EQ(list.moveDown(), 1);
    EXPECT_EQ(list.current(), 1);
    EXPECT_EQ(list.rules()[1].address, 0u);
    EXPECT_EQ(list.rules()[0].address, 1u);
    EXPECT_EQ(list.moveDown(), 2);
    EXPECT_FALSE(list.buttons(true).down);
    // Here -1 is a refusal, not the new position: index 2 stays current.
    EXPECT_EQ(list.moveDown(), -1);
    EXPECT_EQ(list.current(), 2);

    list.setCurrent(5);  // beyond the list
    EXPECT_EQ(list.current(), -1);
}

}  // namespace
