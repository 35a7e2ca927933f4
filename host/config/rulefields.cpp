/*
 * Reads and writes the single fields of colon-separated rule lines. readUserRule drives the
 * reading: it splits a line, passes the states, users and schedule fields to readStates,
 * readUserIds and readSchedule, and appends the finished record to one of two tables. The write
 * functions each return one field, which the caller joins into a line. Unknown words are ignored
 * and unreadable times become 00:00, so bad text inside a field does not stop the reading.
 */
#include "host/config/rulefields.h"

#include <cstdio>
#include <utility>

#include "common/faxapputils.h"
#include "platform/text.h"

namespace fax::config {

Fields split(const std::string& line, char separator) {
    Fields fields;
    CFaxAppUtils::convertStringToList(line, separator, &fields);
    return fields;
}

std::string join(const Fields& fields, std::size_t from, char separator) {
    std::string text;
    // With the same separator this undoes split from a given field on: "a:b:c" split and joined
    // from 1 is "b:c". A start past the last field gives an empty text.
    for (std::size_t i = from; i < fields.size(); ++i) {
        if (i > from)
            text += separator;
        text += fields[i];
    }
    return text;
}

std::string withoutQuotes(std::string text) {
    std::erase(text, '"');
    return text;
}

void eraseFirst(std::string& text, std::string_view part) {
    // The test is needed because erasing at npos would throw.
    if (const std::size_t at = text.find(part); at != std::string::npos)
        text.erase(at, part.size());
}

int readStates(const std::string& field, std::span<const Word> words, RuleDialect dialect) {
    int states = 0;
    if (dialect == RuleDialect::Anywhere) {
        // Plain substring search, so the separator does not matter: "done|failed" gives 1 + 2 = 3,
        // and so does "done,failed".
        for (const Word& w : words)
            if (field.find(w.text) != std::string::npos)
                states |= w.bit;
        return states;
    }
    for (const std::string& token : split(field, '|'))
        for (const Word& w : words)
            if (token == w.text)
                states |= w.bit;
    return states;
}

Schedule readSchedule(const std::string& field, RuleDialect dialect, bool allowEveryDay) {
    Schedule s;
    if (dialect == RuleDialect::Anywhere) {
        std::string rest = field;
        s.everyDay = rest.find("Al") != std::string::npos;
        for (const Word& day : kDays)
            if (rest.find(day.text) != std::string::npos)
                s.days |= day.bit;
        // The day tokens are cut out after they have been read, wherever they stand, so that only
        // the window is left: "MoTu0800-1700" has days 3 and leaves "0800-1700".
        for (const char* token : {"Al", "Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"})
            for (std::size_t at; (at = rest.find(token)) != std::string::npos;)
                rest.erase(at, 2);
        readWindow(rest, s);
        return s;
    }
    // The first digit or dash ends the day part: "MoFr0800-1700" splits at 4 into days 1 + 16 = 17
    // and the window. With neither present the whole field is day part and both times are 00:00.
    const std::size_t window = field.find_first_of("0123456789-");
    const std::string dayPart = field.substr(0, window);
    if (allowEveryDay && dayPart.find("Al") != std::string::npos) {
        s.everyDay = true;
    } else {
        for (const Word& day : kDays)
            if (dayPart.find(day.text) != std::string::npos)
                s.days |= day.bit;
    }
    readWindow(window == std::string::npos ? std::string() : field.substr(window), s);
    return s;
}

void readUserRule(const std::string& line, const char* sendKind, const char* recvKind,
                  std::vector<IFaxHost::PLUGIN_USERCTRL_PARAM*>& sendRules,
                  std::vector<IFaxHost::PLUGIN_USERCTRL_PARAM*>& recvRules, RuleDialect dialect) {
    const Fields f = split(line);
    // A colon inside the target would make a sixth field, so such a line is passed over whole.
    if (f.size() != 5)
        return;
    const bool send = f[0] == sendKind;
    if (!send && f[0] != recvKind)
        return;
    auto rule = std::make_unique<IFaxHost::PLUGIN_USERCTRL_PARAM>();
    rule->states =
        send ? readStates(f[1], kSendStates, dialect) : readStates(f[1], kRecvStates, dialect);
    std::string users = f[2];
    // Must be read before eraseFirst takes the words out below. "ALL EXCEPT 3,5" then leaves "3,5"
    // for readUserIds.
    if (dialect == RuleDialect::Anywhere)
        rule->allExcept = users.find(kAllExcept) != std::string::npos ? 1 : 0;
    if (users == "ALL") {
        rule->allUsers = 1;
    } else {
        if (dialect == RuleDialect::Anywhere) {
            eraseFirst(users, kAllExcept);
        } else if (users == "ALL EXCEPT") {  // the list was empty, the field trimmed
            rule->allExcept = 1;
            users.clear();
        } else if (takeAllExcept(users)) {
            rule->allExcept = 1;
        }
        readUserIds(users, rule->users);
    }
    const Schedule schedule = readSchedule(f[3], dialect);
    rule->everyDay = schedule.everyDay ? 1 : 0;
    // The mask stays 0 under the every-day flag, even where the Anywhere reading found weekdays
    // beside "Al".
    rule->days = schedule.everyDay ? 0 : schedule.days;
    rule->startTime = schedule.start;
    rule->endTime = schedule.end;
    rule->target = f[4];
    append(send ? sendRules : recvRules, std::move(rule));
}

void readWindow(const std::string& text, Schedule& schedule) {
    const std::size_t dash = text.find('-');
    schedule.start = readWindowEnd(text.substr(0, dash));
    // Without a dash the first substr has taken the whole text as the start.
    schedule.end = readWindowEnd(dash == std::string::npos ? std::string() : text.substr(dash + 1));
}

void readUserIds(const std::string& text, std::vector<int>& ids) {
    for (const std::string& id : split(text, ','))
        if (!id.empty())
            ids.push_back(fax::text::toInt(id));
}

bool takeAllExcept(std::string& text) {
    if (!text.starts_with(kAllExcept))
        return false;
    // sizeof counts the terminating zero, 12 in all, so 11 characters are removed, the trailing
    // space included.
    text.erase(0, sizeof(kAllExcept) - 1);
    return true;
}

COleDateTime readWindowEnd(std::string text) {
    // Both spellings of midnight become one value; writeWindowEnd decides later which of them is
    // written.
    if (text == "2400")
        text = "0000";
    COleDateTime time(2000, 1, 1, 0, 0, 0);
    const bool fourDigits =
        text.size() == 4 && text.find_first_not_of("0123456789") == std::string::npos;
    if (fourDigits) {
        COleDateTime parsed;
        // Four digits can still name no time, such as "2561"; the parse then fails and the
        // midnight set above stays.
        if (parsed.ParseDateTime("2000-01-01 " + text.substr(0, 2) + ":" + text.substr(2, 2) +
                                 ":00"))
            time = parsed;
    }
    return time;
}

namespace {

// Hour and minute; a time that does not exist is 00:00.
std::pair<int, int> hourMinute(const COleDateTime& time) {
    if (time.GetStatus() != COleDateTime::valid)
        return {0, 0};
    return {time.GetHour(), time.GetMinute()};
}

bool isMidnight(const COleDateTime& time) {
    return hourMinute(time) == std::pair{0, 0};
}

}  // namespace

std::string writeWindowEnd(const COleDateTime& time, bool midnightAs2400) {
    const auto [hour, minute] = hourMinute(time);
    if (midnightAs2400 && hour == 0 && minute == 0)
        return "2400";
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d", hour, minute);
    return text;
}

std::string writeSchedule(int days, bool everyDay, const COleDateTime& start,
                          const COleDateTime& end, MidnightEnd midnight) {
    std::string text;
    if (everyDay)
        text = "Al";
    else
        for (const Word& day : kDays)
            if (days & day.bit)
                text += day.text;
    // With WholeDayOnly, 00:00 to 00:00 is "0000-2400" but 08:00 to 00:00 is "0800-0000"; with
    // Always the latter is "0800-2400". The start is written "0000" in both cases.
    const bool endAs2400 = midnight == MidnightEnd::Always || isMidnight(start);
    return text + writeWindowEnd(start, false) + "-" + writeWindowEnd(end, endAs2400);
}

std::string writeUsers(const IFaxHost::PLUGIN_USERCTRL_PARAM& rule) {
    // allUsers wins over the id list and the negation, which are then not written.
    if (rule.allUsers)
        return "ALL";
    std::string text = rule.allExcept ? kAllExcept : "";
    for (std::size_t i = 0; i < rule.users.size(); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(rule.users[i]);
    }
    return text;
}

}  // namespace fax::config
