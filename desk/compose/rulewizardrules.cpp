/*
 * Turns what the wizard's pages hold into the conditions and actions of a stored rule. A finish
 * function first trims RuleChoices to what is ticked, then storeRule writes the result into the
 * rule that RuleWizardState points to. That order matters, because storeRule knows nothing of
 * ticks and writes whatever value is not empty and whatever flag is set. The functions keep no
 * state of their own between calls. The caller list helpers work as a set: checkCallerPair refuses
 * the characters that would keep parseCallerList from getting back what joinCallerList wrote.
 */
#include "desk/compose/rulewizardrules.h"

#include "ifaxruleconfig.h"
#include "resources/stringids.h"

namespace fax::rulewizard {

namespace {

using Action = IFaxRuleActionConfig;

void addCondition(IFaxRuleConfig* rule, int kind, const std::string& value) {
    if (!value.empty())
        rule->getConditions()->add(new IFaxRuleConditonConfig::CONFIG_DATA(kind, value));
}

void addAction(IFaxRuleConfig* rule, int kind, const std::string& value) {
    rule->getActions()->add(new Action::CONFIG_DATA(kind, value));
}

void addValueAction(IFaxRuleConfig* rule, int kind, const std::string& value) {
    if (!value.empty())
        addAction(rule, kind, value);
}

// A flag that is off leaves no entry at all; only the stop action is stored as an explicit kFalse.
void addFlagAction(IFaxRuleConfig* rule, int kind, bool on) {
    if (on)
        addAction(rule, kind, kTrue);
}

}  // namespace

bool ruleVisible(IFaxRuleConfig* rule) {
    return rule && rule->getType() != TYPE_DELETED;
}

std::vector<IFaxRuleConfig*> visibleRules(IFaxRuleConfigVector* rules) {
    std::vector<IFaxRuleConfig*> shown;
    // The null test sits in the loop condition, so a missing list gives an empty result.
    for (int i = 0; rules && i < rules->count(); ++i)
        if (IFaxRuleConfig* rule = rules->item(i); ruleVisible(rule))
            shown.push_back(rule);
    return shown;
}

bool finishReceiveActions(const ReceiveTicks& ticks, RuleChoices& choices) {
    if (!ticks.printer)
        choices.printer.clear();
    if (!ticks.moveFolder)
        choices.moveFolder.clear();
    if (!ticks.osFolder)
        choices.osFolder.clear();
    if (!ticks.callerList)
        choices.callerList.clear();
    choices.onlyMine = ticks.onlyMine;
    choices.addressBook = ticks.addressBook;
    // Reads the values after the clearing above, so a printer left over from an earlier tick
    // cannot hold the stop flag. With only stop and osFolder ticked, recvStop is false although
    // the function returns true.
    choices.recvStop = ticks.stop && (!choices.printer.empty() || !choices.moveFolder.empty() ||
                                      choices.onlyMine || choices.addressBook);
    // Goes by the ticks and not the values: a ticked printer counts even while its value is empty.
    return ticks.moveFolder || ticks.printer || ticks.onlyMine || ticks.osFolder ||
           ticks.callerList || ticks.addressBook;
}

bool finishSendActions(bool serverShown, bool stopShown, RuleChoices& choices) {
    if (!serverShown)
        choices.sendServer.clear();
    // Needs the clearing above: a hidden server label empties sendServer, which also drops the
    // stop flag.
    choices.sendStop = stopShown && !choices.sendServer.empty();
    return serverShown;
}

void storeRule(const RuleWizardState& state, const RuleChoices& choices) {
    IFaxRuleConfig* rule = state.rule;
    if (!rule)
        return;
    // In any other mode the lists are not emptied, and the entries are added to what the rule
    // already holds.
    const bool changing = state.mode == MODE_CHANGE;
    if (changing)
        rule->clearConditions();
    if (state.ruleType == TYPE_RECEIVE)
        addCondition(rule, kConditionAccount, choices.account);
    else
        addCondition(rule, kConditionPrefix, choices.prefix);
    if (changing)
        rule->clearActions();
    bool stop = false;
    if (state.ruleType == TYPE_RECEIVE) {
        addValueAction(rule, Action::ACTION_PRINT, choices.printer);
        addValueAction(rule, Action::ACTION_MOVE_TO_FOLDER, choices.moveFolder);
        addValueAction(rule, Action::ACTION_SAVE_TO_DISK, choices.osFolder);
        addFlagAction(rule, Action::ACTION_RECV_DISTRIBUTED, choices.onlyMine);
        addValueAction(rule, Action::ACTION_FOLDER_BY_CALLER, choices.callerList);
        addFlagAction(rule, Action::ACTION_CALLER_ADDRESS, choices.addressBook);
        stop = choices.recvStop;
    } else {
        addValueAction(rule, Action::ACTION_SEND_SERVER, choices.sendServer);
        stop = choices.sendStop;
    }
    // Written for both rule types even when off, so a stored rule ends with this entry whatever
    // else was chosen.
    addAction(rule, Action::ACTION_STOP_RULES, stop ? kTrue : kFalse);
}

void cancelRule(IFaxRuleConfigVector* rules, const RuleWizardState& state) {
    if (state.mode != MODE_ADD || !rules || rules->count() == 0)
        return;
    // Relies on the rule being added still standing last in the list; nothing here compares it
    // with state.rule.
    rules->remove(rules->item(rules->count() - 1));
}

std::string labelText(const std::string& item, const std::string& value) {
    return value.empty() ? item : item + " <" + value + ">";
}

std::string pathInStore(const std::string& fullPath) {
    static constexpr char kMark[] = ".fsd\\";
    const std::size_t at = fullPath.find(kMark);
    // sizeof counts the terminating zero, hence the minus one: the mark is five characters long.
    // "C:\a.fsd\In\Old" has it at 4, so the result starts at 9 and is "In\Old".
    return at == std::string::npos ? fullPath : fullPath.substr(at + sizeof kMark - 1);
}

std::string directoryPath(const std::string& path) {
    // An empty path stays empty instead of turning into "/", the root directory.
    if (path.empty() || path.back() == '/')
        return path;
    return path + '/';
}

std::vector<CallerPair> parseCallerList(const std::string& text) {
    std::vector<CallerPair> pairs;
    std::size_t start = 0;
    // The last piece sets end to the text's size, so start becomes size + 1 and the loop ends.
    // "12-A#34-B-C" gives (12, A) and (34, B-C); an empty text makes one pass and gives no pair.
    while (start <= text.size()) {
        std::size_t end = text.find('#', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        const std::size_t dash = piece.find('-');
        if (dash != std::string::npos)
            pairs.emplace_back(piece.substr(0, dash), piece.substr(dash + 1));
        start = end + 1;
    }
    return pairs;
}

std::string joinCallerList(const std::vector<CallerPair>& pairs) {
    std::string text;
    for (const CallerPair& pair : pairs) {
        // Each pair adds at least its "-", so the text is empty only before the first pair.
        if (!text.empty())
            text += '#';
        text += pair.first + '-' + pair.second;
    }
    return text;
}

unsigned checkCallerPair(const std::string& identity, const std::string& folder) {
    if (identity.empty() || folder.empty())
        return fax::strid::CALLER_PAIR_EMPTY;
    // The identity may not hold "-", since parsing splits at the first one; a folder may, because
    // everything after that split belongs to it.
    if (identity.find_first_of("-#") != std::string::npos)
        return fax::strid::CALLER_IDENTITY_SEPARATOR;
    if (folder.find('#') != std::string::npos)
        return fax::strid::CALLER_FOLDER_SEPARATOR;
    return 0;
}

}  // namespace fax::rulewizard
