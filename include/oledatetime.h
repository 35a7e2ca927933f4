#pragma once
// Stand-in for the framework's date-and-time value as the appliance settings use it: a calendar
// date and a time of day to the second, with a validity status. The zero value is
// 1899-12-30 00:00:00 and valid; a failed parse leaves the value invalid, and the getters of an
// invalid value answer -1.

#include <cstdio>
#include <string>

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1 };

    COleDateTime() = default;
    COleDateTime(int year, int month, int day, int hour, int minute, int second) {
        SetDateTime(year, month, day, hour, minute, second);
    }

    // Sets the value; false (and invalid) when a field is out of range.
    bool SetDateTime(int year, int month, int day, int hour, int minute, int second) {
        const bool ok = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                        day <= daysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
                        minute <= 59 && second >= 0 && second <= 59;
        m_status = ok ? valid : invalid;
        if (ok) {
            m_year = year;
            m_month = month;
            m_day = day;
            m_hour = hour;
            m_minute = minute;
            m_second = second;
        }
        return ok;
    }

    // Reads "Y-M-D", "Y-M-D H:M" or "Y-M-D H:M:S" (blanks around the text allowed); false and
    // invalid for anything else.
    bool ParseDateTime(const std::string& text) {
        int field[6] = {0, 0, 0, 0, 0, 0};
        int used = 0;
        int read =
            std::sscanf(text.c_str(), " %d-%d-%d %n", &field[0], &field[1], &field[2], &used);
        if (read == 3 && used < static_cast<int>(text.size())) {
            int more = 0;
            read += std::sscanf(text.c_str() + used, "%d:%d%n", &field[3], &field[4], &more);
            used += more;
            if (read == 5 && text[used] == ':') {
                int tail = 0;
                read += std::sscanf(text.c_str() + used, ":%d%n", &field[5], &tail);
                used += tail;
            }
        }
        while (used < static_cast<int>(text.size()) && text[used] == ' ')
            ++used;
        if ((read != 3 && read != 5 && read != 6) || used != static_cast<int>(text.size())) {
            m_status = invalid;
            return false;
        }
        return SetDateTime(field[0], field[1], field[2], field[3], field[4], field[5]);
    }

    DateTimeStatus GetStatus() const { return m_status; }
    int GetYear() const { return m_status == valid ? m_year : -1; }
    int GetMonth() const { return m_status == valid ? m_month : -1; }
    int GetDay() const { return m_status == valid ? m_day : -1; }
    int GetHour() const { return m_status == valid ? m_hour : -1; }
    int GetMinute() const { return m_status == valid ? m_minute : -1; }
    int GetSecond() const { return m_status == valid ? m_second : -1; }

    bool operator==(const COleDateTime& other) const {
        return m_status == other.m_status &&
               (m_status != valid || (m_year == other.m_year && m_month == other.m_month &&
                                      m_day == other.m_day && m_hour == other.m_hour &&
                                      m_minute == other.m_minute && m_second == other.m_second));
    }

private:
    static int daysInMonth(int year, int month) {
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return month == 2 && leap ? 29 : days[month - 1];
    }

    DateTimeStatus m_status = valid;
    int m_year = 1899;
    int m_month = 12;
    int m_day = 30;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
};
