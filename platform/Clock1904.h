// The 1904 clock: local wall-clock time as seconds since 1904-01-01 00:00.
//
// A value counts the seconds of the local wall clock from midnight at the
// start of 1904-01-01, as if every day had 86400 seconds.  It is not an
// instant: it names what a clock on the wall shows, with no time zone and no
// daylight-saving offset in it.  Converting it to a calendar date is therefore
// pure calendar arithmetic (proleptic Gregorian calendar), and adding 86400
// always gives the same time of day on the next day, also across a change to
// or from daylight-saving time.  Only GetDateTime() consults the C library's
// local time zone (localtime_r), to read what the wall clock shows now.
#pragma once

#include <cstdint>
#include <ctime>

namespace norvi::clock1904
{

inline constexpr std::int64_t kSecondsPerDay = 86400;

// Seconds from 1904-01-01 00:00 to 1970-01-01 00:00 (24107 days).
inline constexpr std::int64_t kSeconds1904To1970 = 24107 * kSecondsPerDay;

struct CalendarDateTime // a wall-clock date and time
{
    std::int64_t year = 1904; // e.g. 2024; years before 1 are not named specially
    int month = 1;            // 1 to 12
    int day = 1;              // 1 to 31
    int hour = 0;             // 0 to 23
    int minute = 0;           // 0 to 59
    int second = 0;           // 0 to 59
    int dayOfWeek = 6;        // 1 Sunday to 7 Saturday (1904-01-01 was a Friday)
    bool operator==(const CalendarDateTime&) const = default;
};

//
// 'GetDateTime()' - What the local wall clock shows now, in seconds since
// 1904-01-01 00:00.
//
std::int64_t GetDateTime();

//
// 'LongSecondsToDate()' - The calendar date and time of a wall-clock value.
// Negative values are dates before 1904.  Defined for every 64-bit value.
//
CalendarDateTime LongSecondsToDate(std::int64_t seconds);

//
// 'dateToLongSeconds()' - The wall-clock value of a calendar date and time;
// the inverse of LongSecondsToDate() (the day of the week is ignored).  Fields
// out of range carry over as in mktime (month 13 is January of the next year).
// Saturates at the 64-bit limits for absurd years.
//
std::int64_t dateToLongSeconds(const CalendarDateTime& date);

//
// 'longSecondsFromUnixTime()' - What the local wall clock showed at an instant,
// in seconds since 1904-01-01 00:00, through the C library's local time zone
// (TZ).  Returns 0 when the C library cannot convert the instant.
//
std::int64_t longSecondsFromUnixTime(std::time_t instant);

} // namespace norvi::clock1904
