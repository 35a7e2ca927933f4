#include "common/internal/localtimes.h"

#include "platform/text.h"

#include <time.h>

#include <array>
#include <climits>
#include <ctime>

namespace fax::records {

namespace {

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar; a day past the end of its
// month runs on into the next, as mktime reads it.
std::int64_t civilDays(std::int64_t year, int month, int day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

bool asked(int year, int month, int day, int hour, int minute, int second, std::int64_t& at) {
    std::tm tm = fax::text::localTm(year, month, day, hour, minute, second);
    const std::time_t t = std::mktime(&tm);
    at = static_cast<std::int64_t>(t);
    return t != static_cast<std::time_t>(-1);
}

// The zone's offset from UTC at an instant, in seconds east.
bool offsetAt(std::int64_t at, std::int64_t& offset) {
    const auto t = static_cast<std::time_t>(at);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return false;
    offset = tm.tm_gmtoff;
    return true;
}

// What a calendar day needs to turn its times into instants.
struct Day {
    std::int64_t key = LLONG_MIN;  // days since 1970
    enum Kind : std::int32_t { ASK, ONE_OFFSET, CHANGE } kind = ASK;
    // ONE_OFFSET: the instant of its midnight. CHANGE: the offsets before and after the change.
    std::int64_t midnight = 0;
    std::int32_t before = 0, after = 0;
};

// The days seen, and the zone they were seen in.
struct Cache {
    std::array<Day, 512> days;
    const char* names[2] = {nullptr, nullptr};
    long west = 0;
    int daylight = 0;
    std::int64_t checkedAt = LLONG_MIN;  // monotonic seconds
};
thread_local Cache t_cache;

// Forgets the days when the zone changed: at once after a tzset, within a second otherwise.
void checkZone(Cache& cache) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (now.tv_sec != cache.checkedAt) {
        cache.checkedAt = now.tv_sec;
        tzset();
    }
    if (cache.names[0] == tzname[0] && cache.names[1] == tzname[1] && cache.west == timezone &&
        cache.daylight == ::daylight)
        return;
    cache.days.fill(Day{});
    cache.names[0] = tzname[0];
    cache.names[1] = tzname[1];
    cache.west = timezone;
    cache.daylight = ::daylight;
}

Day makeDay(std::int64_t key, int year, int month, int day) {
    Day made;
    made.key = key;
    std::int64_t first = 0, last = 0, firstOffset = 0, lastOffset = 0;
    if (!asked(year, month, day, 0, 0, 0, first) || !asked(year, month, day, 23, 59, 59, last) ||
        !offsetAt(first, firstOffset) || !offsetAt(last, lastOffset))
        return made;
    const std::int64_t civil = key * 86400;
    if (firstOffset == lastOffset && first == civil - firstOffset &&
        last == civil + 86399 - lastOffset) {
        made.kind = Day::ONE_OFFSET;
        made.midnight = first;
        return made;
    }
    // The offsets half a day before and after it: no zone changes twice that close.
    std::int64_t before = 0, after = 0;
    if (!offsetAt(first - 43200, before) || !offsetAt(last + 43200, after) || before == after)
        return made;
    made.kind = Day::CHANGE;
    made.before = static_cast<std::int32_t>(before);
    made.after = static_cast<std::int32_t>(after);
    return made;
}

}  // namespace

std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::int64_t at = 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return asked(year, month, day, hour, minute, second, at) ? at : 0;
    Cache& cache = t_cache;
    checkZone(cache);
    const std::int64_t key = civilDays(year, month, day);
    Day& entry = cache.days[static_cast<std::uint64_t>(key) % cache.days.size()];
    if (entry.key != key)
        entry = makeDay(key, year, month, day);
    const std::int64_t clock = hour * 3600 + minute * 60 + second;
    switch (entry.kind) {
        case Day::ONE_OFFSET:
            return entry.midnight + clock;
        case Day::CHANGE: {
            // Before the change, or its first showing when shown twice; then after it; a time
            // the clock skipped reads with the offset before.
            const std::int64_t civil = key * 86400 + clock;
            std::int64_t offset = 0;
            const std::int64_t early = civil - entry.before;
            if (offsetAt(early, offset) && offset == entry.before)
                return early;
            const std::int64_t late = civil - entry.after;
            if (offsetAt(late, offset) && offset == entry.after)
                return late;
            return early;
        }
        case Day::ASK:
            break;
    }
    return asked(year, month, day, hour, minute, second, at) ? at : 0;
}

}  // namespace fax::records
