#pragma once
// What the fax rule wizard decides without widgets: the wizard's shared state, the values its
// condition and action pages hold, the checks that let a page move on, the storing of a finished
// rule into the configuration's rule list and the caller-identity list's text.

#include <string>
#include <utility>
#include <vector>

class IFaxRuleConfig;
class IFaxRuleConfigVector;

namespace fax::rulewizard {

// Pages by their form.
enum RulePage : int {
    PAGE_START = 212,
    PAGE_LIST = 205,
    PAGE_TYPE = 204,
    PAGE_RECV_CONDITION = 202,
    PAGE_RECV_ACTIONS = 203,
    PAGE_SEND_CONDITION = 199,
    PAGE_SEND_ACTIONS = 201,
};
// The modal result of a finished wizard.
inline constexpr int kFinishResult = 12325;

enum RuleMode : int { MODE_ADD = 0, MODE_CHANGE = 1, MODE_NONE = 2 };
enum RuleType : int { TYPE_RECEIVE = 0, TYPE_SEND = 1, TYPE_DELETED = 999 };

// Condition kinds, and the stored forms of a flag.
inline constexpr int kConditionAccount = 0;
inline constexpr int kConditionPrefix = 1;
inline constexpr char kTrue[] = "TRUE";
inline constexpr char kFalse[] = "FALSE";

// Shared by the sheet and its pages for one run. The rule is borrowed from the rule list.
struct RuleWizardState {
    int mode = MODE_NONE;
    IFaxRuleConfig* rule = nullptr;
    int ruleType = TYPE_SEND;
};

// What the condition and action pages hold; the opener stores it after a finish.
struct RuleChoices {
    std::string account;  // receive condition
    std::string printer;
    std::string moveFolder;
    std::string osFolder;
    std::string callerList;
    bool onlyMine = false;
    bool addressBook = false;
    bool recvStop = false;
    std::string prefix;  // send condition
    std::string sendServer;
    bool sendStop = false;
};

// A rule the wizard shows: every type but the deleted ones.
bool ruleVisible(IFaxRuleConfig* rule);
// The rules the wizard shows, in list order.
std::vector<IFaxRuleConfig*> visibleRules(IFaxRuleConfigVector* rules);

// Which labels of the receive actions page are shown.
struct ReceiveTicks {
    bool moveFolder = false;
    bool printer = false;
    bool onlyMine = false;
    bool osFolder = false;
    bool callerList = false;
    bool addressBook = false;
    bool stop = false;
};
// Finish on the receive actions page: values of hidden labels are emptied and the flags set;
// the stop flag only holds with a printer, a move folder, only-mine or the address book. True
// when some action other than stop is chosen.
bool finishReceiveActions(const ReceiveTicks& ticks, RuleChoices& choices);
// Finish on the send actions page: true when the send-server label is shown.
bool finishSendActions(bool serverShown, bool stopShown, RuleChoices& choices);

// Writes the finished rule of the state into its lists: when changing, the old conditions and
// actions go first; the condition when its value is not empty, then the chosen actions in their
// fixed order and always the stop action last. Nothing without a rule being edited.
void storeRule(const RuleWizardState& state, const RuleChoices& choices);
// After a cancel: a rule being added (the list's last) is removed; changes made on existing
// rules stay.
void cancelRule(IFaxRuleConfigVector* rules, const RuleWizardState& state);

// A value label's text: the item's text alone, or followed by " <value>".
std::string labelText(const std::string& item, const std::string& value);
// A folder's path inside its store file: its full path after ".fsd\" (unchanged without it).
std::string pathInStore(const std::string& fullPath);
// A chosen directory ends with "/".
std::string directoryPath(const std::string& path);

// The caller-identity list: pairs joined by "#", each identity "-" folder.
using CallerPair = std::pair<std::string, std::string>;
// The pairs in stored order, each split at its first "-"; a piece without "-" is no pair.
std::vector<CallerPair> parseCallerList(const std::string& text);
std::string joinCallerList(const std::vector<CallerPair>& pairs);
// The string id of what is wrong with a new pair (empty identity or folder, "-" or "#" in the
// identity, "#" in the folder); 0 when it can be added.
unsigned checkCallerPair(const std::string& identity, const std::string& folder);

}  // namespace fax::rulewizard
