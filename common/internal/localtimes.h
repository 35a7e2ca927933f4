#pragma once
// Local wall-clock times of the calendar as seconds since 1970, for parsers that read many dates
// of the same days (a server's listing): the zone is asked twice per calendar day, and a day whose
// offset stays the same adds hours, minutes and seconds to its midnight.

#include <cstdint>

namespace fax::records {

// The instant the local clock shows the given time (month 1-12, day 1-31, hour 0-23, minute and
// second 0-59; other values are carried by mktime). As mktime with tm_isdst -1, except that a time
// shown twice (the clock set back) is always its first showing; a time the clock skips (set
// forward) reads with the offset before the change. 0 when the time cannot be represented.
// The zone is the process's (TZ or the system's): a change made with tzset is seen at the next
// call, one made without it within a second. Any thread.
std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace fax::records
