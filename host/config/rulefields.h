#pragma once
// The pieces of rule and plug-in lines that both server generations write alike: fields split
// at a separator, the fax-state and weekday words, time windows and user lists.

#include <memory>
#include <span>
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
// Deletes every record of such a table and empties it.
template <class T>
void deleteAll(std::vector<T*>& table) {
    for (T* record : table)
        delete record;
    table.clear();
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
// Removes the first occurrence of part, if any.
void eraseFirst(std::string& text, std::string_view part);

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
// How the rule fields of a file are read.
// Words (the control files): the states are whole words between "|"; the weekdays stand before
// the time window, where "Al" means every day when the field allows it; a user list negated
// with "ALL EXCEPT" starts with it ("ALL EXCEPT" alone: every user but none).
// Anywhere (the configuration of the older generation): a state word, weekday or "Al" counts
// wherever it stands in its field, and "ALL EXCEPT " anywhere in the user list negates it.
enum class RuleDialect { Words, Anywhere };
// The bits of the words found in a states field.
int readStates(const std::string& field, std::span<const Word> words, RuleDialect dialect);
// A schedule field: days, every-day flag and "HHMM-HHMM" window. allowEveryDay matters only to
// Words, whose time switches have no every-day flag.
Schedule readSchedule(const std::string& field, RuleDialect dialect, bool allowEveryDay = true);
// A "kind:states:users:schedule:target" line of the send or the receive kind (exactly five
// fields) appended to the rules of its kind. Any other line is passed over.
void readUserRule(const std::string& line, const char* sendKind, const char* recvKind,
                  std::vector<IFaxHost::PLUGIN_USERCTRL_PARAM*>& sendRules,
                  std::vector<IFaxHost::PLUGIN_USERCTRL_PARAM*>& recvRules, RuleDialect dialect);
// "ALL", or the ids joined with "," after "ALL EXCEPT " when negated.
std::string writeUsers(const IFaxHost::PLUGIN_USERCTRL_PARAM& rule);

}  // namespace fax::config
