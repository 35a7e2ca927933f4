/*
 * Translates between the rule editor's choices and rule values, and keeps the current index in
 * step with a private copy of the rule list. Moves and removal change the list first and return
 * the index to select, so the caller redraws its rows afterwards.
 */
#include "desk/appliance/tftp/aclrulelist.h"

#include "resources/stringids.h"

std::vector<AclTargetEntry> aclTargetEntries(int op) {
    // The item picks the word shown and the target is what the rule stores; the two numbers
    // differ, as upload item 4 sets target 1.
    if (op == acl_rule::OpDownload)
        return {{0, -1}, {1, 2}, {2, 1}, {3, 0}};
    if (op == acl_rule::OpUpload)
        return {{0, -1}, {1, 3}, {2, 2}, {4, 1}, {3, 0}};
    return {};
}

std::string aclActionText(const acl_rule& rule, const std::vector<std::string>& words) {
    const int item = rule.actionItem();
    return item >= 0 && item < static_cast<int>(words.size())
               ? words[static_cast<std::size_t>(item)]
               : "?";
}

unsigned readAclRule(int op, const std::string& address, const std::string& mask, int target,
                     acl_rule& rule) {
    if (op != acl_rule::OpDownload && op != acl_rule::OpUpload)
        return fax::strid::NO_TFTP_OPERATION;
    // Read into a local so that the caller's rule stays untouched on failure.
    acl_rule read;
    read.op = op;
    if (!fax::tftp::parseDottedAddress(address, read.address))
        return fax::strid::INVALID_IP_ADDRESS;
    if (!fax::tftp::parseDottedAddress(mask, read.mask))
        return fax::strid::INVALID_NETMASK;
    read.target = target;
    if (!read.isValid())
        return fax::strid::INVALID_TFTP_RULE;
    rule = read;
    return 0;
}

bool CAclRuleList::replace(const acl_rule& rule) {
    if (m_current < 0)
        return false;
    m_rules[m_current] = rule;
    return true;
}

int CAclRuleList::removeCurrent() {
    if (m_current < 0)
        return -1;
    const bool wasLast = m_current == m_rules.count() - 1;
    m_rules.remove(m_current);
    m_current = -1;
    const int newLast = m_rules.count() - 1;
    // Of three rules, removing index 2 makes index 1 current; of two, removing index 1 leaves
    // none, as the new last is index 0.
    if (wasLast && newLast > 0)
        m_current = newLast;
    return m_current;
}

int CAclRuleList::swapWith(int other) {
    if (m_current < 0 || other < 0 || other >= m_rules.count())
        return -1;
    std::swap(m_rules[m_current], m_rules[other]);
    m_current = other;
    return other;
}

int CAclRuleList::moveUp() {
    // From the first rule this passes -1, and without a current rule -2; swapWith() refuses both.
    return swapWith(m_current - 1);
}

int CAclRuleList::moveDown() {
    return m_current < 0 ? -1 : swapWith(m_current + 1);
}

AclButtons CAclRuleList::buttons(bool rowSelected) const {
    AclButtons b;
    b.remove = rowSelected || m_current >= 0;
    if (m_current >= 0) {
        b.replace = true;
        b.up = m_current > 0;
        b.down = m_current < m_rules.count() - 1;
    }
    return b;
}
