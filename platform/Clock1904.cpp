// The 1904 clock: local wall-clock time as seconds since 1904-01-01 00:00.
#include "platform/Clock1904.h"

#include <limits>

namespace norvi::clock1904
{

namespace
{

// Days from 1970-01-01 to 1904-01-01 subtracted: day 0 of the 1904 clock.
constexpr std::int64_t kDays1904To1970 = kSeconds1904To1970 / kSecondsPerDay;

constexpr std::int64_t
floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
// Computed in 128 bits so that no year overflows.
__int128
daysFromCivil(__int128 y, int m, int d)
{
    y -= m <= 2;
    __int128 era = (y >= 0 ? y : y - 399) / 400;
    __int128 yoe = y - era * 400;                                  // [0, 399]
    __int128 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1; // [0, 365]
    __int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;          // [0, 146096]
    return era * 146097 + doe - 719468;
}

// The date of a count of days since 1970-01-01.
void
civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d)
{
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;                                      // [0, 146096]
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // [0, 399]
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);               // [0, 365]
    std::int64_t mp = (5 * doy + 2) / 153;                                    // [0, 11]
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

} // namespace

CalendarDateTime
LongSecondsToDate(std::int64_t seconds)
{
    CalendarDateTime out;
    // Floor division without forming days * 86400, which overflows near the limits.
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    if (rest < 0)
    {
        rest += kSecondsPerDay;
        days -= 1;
    }
    civilFromDays(days - kDays1904To1970, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    out.dayOfWeek = static_cast<int>(((days % 7) + 7 + 5) % 7) + 1; // day 0 was a Friday
    return out;
}

std::int64_t
dateToLongSeconds(const CalendarDateTime& date)
{
    // Carry months out of range into the year, as mktime does.
    __int128 year = static_cast<__int128>(date.year) + floorDiv(date.month - 1, 12);
    int month = static_cast<int>(date.month - 1 - floorDiv(date.month - 1, 12) * 12) + 1;
    __int128 days = daysFromCivil(year, month, 1) + kDays1904To1970 + (date.day - 1);
    __int128 s = days * kSecondsPerDay + static_cast<__int128>(date.hour) * 3600 +
                 static_cast<__int128>(date.minute) * 60 + date.second;

    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    return s < lo ? lo : s > hi ? hi : static_cast<std::int64_t>(s);
}

std::int64_t
longSecondsFromUnixTime(std::time_t instant)
{
    std::tm tm{};
    if (!::localtime_r(&instant, &tm))
        return 0;

    // The wall clock's fields, whatever offset from UTC the zone had then.
    CalendarDateTime wall;
    wall.year = static_cast<std::int64_t>(tm.tm_year) + 1900;
    wall.month = tm.tm_mon + 1;
    wall.day = tm.tm_mday;
    wall.hour = tm.tm_hour;
    wall.minute = tm.tm_min;
    wall.second = tm.tm_sec;
    return dateToLongSeconds(wall);
}

std::int64_t
GetDateTime()
{
    return longSecondsFromUnixTime(std::time(nullptr));
}

} // namespace norvi::clock1904
