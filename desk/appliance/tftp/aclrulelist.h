#pragma once
// What the access-rule page decides without widgets: the actions each operation offers, reading
// the editor into a rule, and which rule is current after an edit.

#include <string>
#include <vector>

#include "tftpacl.h"

// One entry of the action combo: the index into the action words and the rule target it sets.
struct AclTargetEntry {
    int item;
    int target;
};

// The actions offered for an operation, in list order; empty for an operation that is neither
// download nor upload.
std::vector<AclTargetEntry> aclTargetEntries(int op);

// The rule's action as one of the action words; "?" for a pair that has none.
std::string aclActionText(const acl_rule& rule, const std::vector<std::string>& words);

// Reads the editor's values into `rule`. 0 when they make a valid rule, else the id of the
// string that says what is wrong (the first failure in the order operation, address, mask,
// rule).
unsigned readAclRule(int op, const std::string& address, const std::string& mask, int target,
                     acl_rule& rule);

struct AclButtons {
    bool add = true;
    bool replace = false;
    bool up = false;
    bool down = false;
    bool remove = false;
};

// The page's own copy of the rules and the current rule (-1 for none).
class CAclRuleList {
public:
    explicit CAclRuleList(const acl_rules_t& rules) { m_rules.copy(rules); }

    const acl_rules_t& rules() const { return m_rules; }
    int current() const { return m_current; }
    // An index beyond the list means none.
    void setCurrent(int index) { m_current = index >= 0 && index < m_rules.count() ? index : -1; }

    // Appends the rule; its index.
    int add(const acl_rule& rule) { return m_rules.add(rule); }
    // Overwrites the current rule; false without one.
    bool replace(const acl_rule& rule);
    // Removes the current rule. The rule to select afterwards: the new last one when the last
    // was removed and the new last is not the first; otherwise none (-1).
    int removeCurrent();
    // Swaps the current rule with its neighbour; the moved rule's new index (it becomes
    // current), or -1 when it cannot move that way.
    int moveUp();
    int moveDown();

    AclButtons buttons(bool rowSelected) const;

private:
    int swapWith(int other);

    acl_rules_t m_rules;
    int m_current = -1;
};
