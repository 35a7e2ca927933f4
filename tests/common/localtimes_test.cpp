// Local wall-clock times to instants, checked against mktime minute by minute around the changes of
// zones with daylight-saving time, and after the zone itself changes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "common/internal/faxsendfiledata.h"
#include "common/internal/localtimes.h"

namespace {

struct Wall {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

std::optional<std::int64_t> mktimeWith(const Wall& w, int isdst) {
    std::tm tm{};
    tm.tm_year = w.year - 1900;
    tm.tm_mon = w.month - 1;
    tm.tm_mday = w.day;
    tm.tm_hour = w.hour;
    tm.tm_min = w.minute;
    tm.tm_sec = w.second;
    tm.tm_isdst = isdst;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

// True when the clock shows the wall time at that instant.
bool shows(std::int64_t at, const Wall& w) {
    const auto t = static_cast<std::time_t>(at);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year == w.year - 1900 && tm.tm_mon == w.month - 1 && tm.tm_mday == w.day &&
           tm.tm_hour == w.hour && tm.tm_min == w.minute && tm.tm_sec == w.second;
}

// What mktime gives; for a time the clock shows twice, its first showing (mktime's own choice
// then depends on the calls before it).
std::int64_t expected(const Wall& w) {
    const auto standard = mktimeWith(w, 0), summer = mktimeWith(w, 1);
    if (standard && summer && *standard != *summer && shows(*standard, w) && shows(*summer, w))
        return std::min(*standard, *summer);
    return mktimeWith(w, -1).value_or(0);
}

// The date `days` days after the wall time's.
Wall dayAfter(const Wall& w, int days) {
    std::tm tm{};
    tm.tm_year = w.year - 1900;
    tm.tm_mon = w.month - 1;
    tm.tm_mday = w.day + days;
    tm.tm_hour = 12;
    const std::time_t t = timegm(&tm);
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 0, 0, 0};
}

class LocalTimes : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

struct ZoneDays {
    const char* zone;
    Wall changes[2];  // the days the clock is set forward and back
};

// Changes at 02:00 or 03:00 in either hemisphere, at midnight (Havana), and in a zone that kept
// summer time for a few years only (Shanghai); each zone after another in the same thread.
constexpr ZoneDays kZones[] = {
    {"Europe/Berlin", {{2024, 3, 31}, {2024, 10, 27}}},
    {"America/New_York", {{2023, 3, 12}, {2023, 11, 5}}},
    {"Australia/Sydney", {{2024, 10, 6}, {2024, 4, 7}}},
    {"America/Havana", {{2024, 3, 10}, {2024, 11, 3}}},
    {"Asia/Shanghai", {{1988, 4, 17}, {1988, 9, 11}}},
    {"Europe/Berlin", {{1996, 3, 31}, {1996, 10, 27}}},
};

TEST_F(LocalTimes, MinuteByMinuteAroundBothChangesOfTheYear) {
    for (const ZoneDays& z : kZones) {
        useZone(z.zone);
        for (const Wall& change : z.changes) {
            // The day before, the day of the change and the day after, every minute; each
            // minute's last second too.
            for (int dayOffset = -1; dayOffset <= 1; ++dayOffset) {
                const Wall date = dayAfter(change, dayOffset);
                for (int minute = 0; minute < 24 * 60; ++minute) {
                    for (int second : {0, 59}) {
                        const Wall w{date.year,   date.month,  date.day,
                                     minute / 60, minute % 60, second};
                        const std::int64_t got = fax::records::localSeconds(
                            w.year, w.month, w.day, w.hour, w.minute, w.second);
                        ASSERT_EQ(got, expected(w))
                            << z.zone << " " << w.year << "-" << w.month << "-" << w.day << " "
                            << w.hour << ":" << w.minute << ":" << w.second;
                    }
                }
            }
        }
    }
}

// The same dates read again after the zone changed give the new zone's instants, also for days
// read before the change.
TEST_F(LocalTimes, DaysReadBeforeAZoneChangeAreReadAgain) {
    const Wall dates[] = {
        {2024, 1, 15, 9, 30, 0}, {2024, 7, 15, 9, 30, 0}, {2024, 10, 27, 2, 30, 0}};
    for (const char* zone : {"Europe/Berlin", "Asia/Shanghai", "America/New_York", "UTC"}) {
        useZone(zone);
        for (const Wall& w : dates) {
            SCOPED_TRACE(zone);
            EXPECT_EQ(
                fax::records::localSeconds(w.year, w.month, w.day, w.hour, w.minute, w.second),
                expected(w));
        }
    }
}

// Fields past their ranges carry into the next day, month or year as mktime carries them.
TEST_F(LocalTimes, FieldsOutOfRangeCarryAsMktime) {
    useZone("Europe/Berlin");
    const Wall walls[] = {{2024, 1, 32, 9, 0, 0},    {2024, 13, 1, 0, 0, 0},
                          {2024, 6, 30, 26, 30, 0},  {2024, 0, 0, 0, 0, 0},
                          {2024, 6, 15, 12, 75, 90}, {2024, 6, 15, -1, 0, 0}};
    for (const Wall& w : walls)
        EXPECT_EQ(fax::records::localSeconds(w.year, w.month, w.day, w.hour, w.minute, w.second),
                  mktimeWith(w, -1).value_or(0))
            << w.year << "-" << w.month << "-" << w.day << " " << w.hour << ":" << w.minute << ":"
            << w.second;
}

// A listing line's send and kill times: a time Berlin skips and one New York shows twice, read
// in one zone, then the other, then the first again.
TEST_F(LocalTimes, ListingTimesInTurnInTwoZones) {
    const Wall send{2024, 3, 31, 2, 30, 0}, kill{2024, 11, 3, 1, 30, 0};
    std::string line;
    for (int i = 0; i < 18; ++i)
        line += i == 9 ? "17\t" : "0\t";
    for (int i = 0; i < 26; ++i) {
        if (i == 18)
            line += "2024.11.03 01:30:00";
        else if (i == 24)
            line += "2024.03.31 02:30:00";
        line += '\t';
    }
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        useZone(zone);
        std::unique_ptr<CFaxSendFileData> data(CFaxSendFileData::parseListLine(nullptr, line));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->getSendTime(), expected(send));
        EXPECT_EQ(data->getKillTime(), expected(kill) - expected(send));
    }
}

}  // namespace
