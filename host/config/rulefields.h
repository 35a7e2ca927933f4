#pragma once
// The pieces of rule and plug-in lines that both server generations write alike: fields split
// at a separator, the fax-state and weekday words, time windows and user lists.

#include <string>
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
// "HHMM"; an end at 00:00 is "2400".
std::string writeWindowEnd(const COleDateTime& time, bool isEnd);
// "Al" or the day tokens of the mask, then "HHMM-HHMM".
std::string writeSchedule(int days, bool everyDay, const COleDateTime& start,
                          const COleDateTime& end);
// "ALL", or the ids joined with "," after "ALL EXCEPT " when negated.
std::string writeUsers(const IFaxHost::PLUGIN_USERCTRL_PARAM& rule);

}  // namespace fax::config
