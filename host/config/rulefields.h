#pragma once
// The pieces of rule and plug-in lines that both server generations write alike: fields split
// at a separator, the fax-state and weekday words, time windows and user lists.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ifaxhost.h"

namespace fax::config {

using Fields = std::vector<std::string>;

inline constexpr char kAllExcept[] = "ALL EXCEPT ";

// Items between the separators, empty ones kept.
Fields split(const std::string& line, char separator = ':');
// The items from `from` on, joined with the separator.
std::string join(const Fields& fields, std::size_t from, char separator = ':');
std::string withoutQuotes(std::string text);
// Hands the record to a table of raw pointers, which then owns it.
template <class T>
void append(std::vector<T*>& table, std::unique_ptr<T> record) {
    table.push_back(record.release());
}

// A key and value rule line as a record.
inline std::unique_ptr<IFaxHost::CTRLS_PARAM> makeRule(std::string key, std::string value,
                                                       bool allExcept = false) {
    auto rule = std::make_unique<IFaxHost::CTRLS_PARAM>();
    rule->key = std::move(key);
    rule->value = std::move(value);
    rule->allExcept = allExcept ? 1 : 0;
    return rule;
}

// Strips "ALL EXCEPT " from the front of the text; true when it was there.
bool takeAllExcept(std::string& text);

struct Word {
    const char* text;
    int bit;
};
// State words of send rules and of receive rules, and the weekday tokens, in writing order.
inline constexpr Word kSendStates[] = {{"done", 1},    {"failed", 2},    {"rejected", 4},
                                       {"blocked", 8}, {"requeued", 16}, {"removed", 32},
                                       {"killed", 64}, {"timedout", 128}};
inline constexpr Word kRecvStates[] = {{"recv", 1}, {"disp", 2}};
inline constexpr Word kDays[] = {{"Mo", 1},  {"Tu", 2},  {"We", 4}, {"Th", 8},
                                 {"Fr", 16}, {"Sa", 32}, {"Su", 64}};

// The words of the set bits joined with "|".
template <std::size_t N>
std::string writeStates(int states, const Word (&words)[N]) {
    std::string text;
    for (const Word& w : words) {
        if ((states & w.bit) == 0)
            continue;
        if (!text.empty())
            text += '|';
        text += w.text;
    }
    return text;
}

// One end of a time window: four digits are hour and minute, "2400" is midnight, anything
// else (or a time that does not exist) is 00:00. Kept on 2000-01-01.
COleDateTime readWindowEnd(std::string text);
// "HHMM"; 00:00 as "2400" when asked.
std::string writeWindowEnd(const COleDateTime& time, bool midnightAs2400);
// Which windows write an end at 00:00 as "2400": every one, or only the window from 00:00 to
// 00:00 (the others end "0000").
enum class MidnightEnd { Always, WholeDayOnly };
// A schedule field as read: the day mask, the every-day flag and the time window.
struct Schedule {
    int days = 0;
    bool everyDay = false;
    COleDateTime start;
    COleDateTime end;
};
// The "HHMM-HHMM" window of a schedule field; a missing end reads as 00:00.
void readWindow(const std::string& text, Schedule& schedule);
// The ids of a "," list, empty items passed over.
void readUserIds(const std::string& text, std::vector<int>& ids);
// "Al" or the day tokens of the mask, then "HHMM-HHMM".
std::string writeSchedule(int days, bool everyDay, const COleDateTime& start,
                          const COleDateTime& end, MidnightEnd midnight = MidnightEnd::Always);
// A "kind:states:users:schedule:target" line of the send or the receive kind (exactly five
// fields) appended to the rules of its kind; read sets the states and users from the fields
// (send for the send kind) and returns the schedule. Any other line is passed over.
using UserRuleFields =
    std::function<Schedule(const Fields& fields, bool send, IFaxHost::PLUGIN_USERCTRL_PARAM& rule)>;
void readUserRuleLine(const std::string& line, const char* sendKind, const char* recvKind,
                      std::vector<IFaxHost::PLUGIN_USERCTRL_PARAM*>& sendRules,
                      std::vector<IFaxHost::PLUGIN_USERCTRL_PARAM*>& recvRules,
                      const UserRuleFields& read);
// "ALL", or the ids joined with "," after "ALL EXCEPT " when negated.
std::string writeUsers(const IFaxHost::PLUGIN_USERCTRL_PARAM& rule);

}  // namespace fax::config
