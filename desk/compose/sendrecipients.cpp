/*
 * Turns what the recipients page collects into job data, without touching the form or keeping
 * state. Typed texts and address-book contacts both become a destination through splitSubaddress,
 * while accountByRules and sendTimeFor work out the sending account and the time. A missing result
 * is told by an empty optional, -1 or 0.
 */
#include "desk/compose/sendrecipients.h"

#include "ifaxruleconfig.h"
#include "platform/text.h"

namespace {

// Number and subaddress split at the first `mark` after the first character.
void splitSubaddress(const std::string& text, const std::string& marks,
                     IFaxSendFileData::DEST_DATA& dest) {
    // The search starts at position 1, so a leading mark stays part of the number: "12@34" gives
    // 12 and 34, but "@12" stays whole.
    const auto at = text.find_first_of(marks, 1);
    if (at == std::string::npos) {
        dest.number = text;
        return;
    }
    dest.number = text.substr(0, at);
    dest.subaddress = text.substr(at + 1);
}

}  // namespace

std::optional<RecipientEntry> typedRecipient(const TypedRecipient& typed,
                                             const std::string& separator) {
    std::string receiver = typed.receiver;
    std::string number = fax::text::trim(typed.number);
    std::string extension = typed.extension;
    const auto open = receiver.find('<');
    // A "<" in the receiver means a completion entry was picked; its number is used only when the
    // number field is empty.
    const bool completed = open != std::string::npos;
    if (number.empty() && !completed)
        return std::nullopt;
    RecipientEntry entry;
    if (!number.empty() && !receiver.empty() && !completed)
        entry.completion = receiver + "<" + number +
                           (extension.empty() ? std::string() : separator + extension) + ">";
    if (number.empty() && completed) {
        const std::string rest = receiver.substr(open + 1);
        const auto sep = separator.empty() ? std::string::npos : rest.find(separator);
        // With ",,," as separator, "Li<123,,,45>" leaves "123,,,45>" here, which gives number 123
        // and extension 45 once the ">" is dropped.
        if (sep != std::string::npos) {
            number = rest.substr(0, sep);
            extension = fax::text::replaceAll(rest.substr(sep + separator.size()), ">", "");
        } else {
            number = rest.substr(0, rest.find('>'));
            extension.clear();
        }
    }
    if (completed)
        receiver = receiver.substr(0, open);
    splitSubaddress(number, "@", entry.dest);
    entry.dest.receiver = fax::text::trim(receiver);
    if (entry.dest.receiver.empty())
        entry.dest.receiver = entry.dest.number;
    // A subaddress typed into the number with "@" wins over the extension field.
    if (entry.dest.subaddress.empty())
        entry.dest.subaddress = extension;
    return entry;
}

std::optional<IFaxSendFileData::DEST_DATA> contactRecipient(const std::string& name,
                                                            const std::string& fax) {
    if (fax.empty())
        return std::nullopt;
    IFaxSendFileData::DEST_DATA dest;
    // Both marks are made the same first, so "12@34" and "12#34" split alike.
    if (fax.find_first_of("#@", 1) != std::string::npos)
        splitSubaddress(fax::text::replaceAll(fax, "@", "#"), "#", dest);
    else
        dest.number = fax;
    dest.receiver = name;
    return dest;
}

int accountByRules(const std::vector<std::string>& numbers, IFaxRuleConfigVector* rules,
                   const std::vector<std::string>& accounts) {
    if (!rules)
        return -1;
    // Numbers are the outer loop: a later rule that matches the first number wins over an earlier
    // rule that matches only the second.
    for (const std::string& number : numbers)
        for (int r = 0; r < rules->count(); ++r) {
            IFaxRuleConfig* rule = rules->item(r);
            if (!rule || rule->getType() != 1)
                continue;
            IFaxRuleConditonConfigVector* conditions = rule->getConditions();
            IFaxRuleConditonConfig* first =
                conditions && conditions->count() > 0 ? conditions->item(0) : nullptr;
            // An empty value would match every number; such a rule picks nothing.
            if (!first || first->getValue().empty() ||
                number.find(first->getValue()) == std::string::npos)
                continue;
            IFaxRuleActionConfigVector* actions = rule->getActions();
            for (int a = 0; actions && a < actions->count(); ++a) {
                IFaxRuleActionConfig* action = actions->item(a);
                if (!action || action->getType() != IFaxRuleActionConfig::ACTION_SEND_SERVER)
                    continue;
                // An action naming an account that isn't in the list picks nothing, and the search
                // goes on with the next action, rule or number.
                for (std::size_t i = 0; i < accounts.size(); ++i)
                    if (accounts[i] == action->getValue())
                        return static_cast<int>(i);
            }
        }
    return -1;
}

std::int64_t sendTimeFor(bool atTime, const std::tm& date, const std::tm& clock, std::time_t now) {
    if (!atTime)
        return 0;
    // tm counts years from 1900 and months from 0, so both are shifted to calendar values: 124 and
    // 0 become 2024 and 1.
    std::tm when = fax::text::localTm(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday,
                                      clock.tm_hour, clock.tm_min, clock.tm_sec);
    const std::time_t chosen = std::mktime(&when);
    // A time that mktime can't represent also means now; a time equal to now is kept.
    return chosen == static_cast<std::time_t>(-1) || chosen < now ? 0 : chosen;
}
