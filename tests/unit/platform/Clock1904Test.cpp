// The 1904 wall clock: calendar conversion both ways and local time across daylight-saving changes.
#include "platform/Clock1904.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "tests/support/ScopedEnv.h"

namespace
{

using norvi::clock1904::CalendarDateTime;
using norvi::clock1904::dateToLongSeconds;
using norvi::clock1904::LongSecondsToDate;

TEST(Clock1904, CalendarDatesBothWays)
{
    struct Case
    {
        const char* name;
        std::int64_t seconds;
        CalendarDateTime date; // year, month, day, hour, minute, second, day of week (1 Sunday)
    } cases[] = {
        {"the epoch", 0, {1904, 1, 1, 0, 0, 0, 6}},
        {"last second before it", -1, {1903, 12, 31, 23, 59, 59, 5}},
        {"1904 is a leap year", 59 * 86400, {1904, 2, 29, 0, 0, 0, 2}},
        {"Unix epoch", 2082844800, {1970, 1, 1, 0, 0, 0, 5}},
        {"2000-02-29 is a leap day",
         3034627200 + 3600 * 13 + 60 * 7 + 9,
         {2000, 2, 29, 13, 7, 9, 3}},
        {"2100-03-01 follows 02-28", 6190387200, {2100, 3, 1, 0, 0, 0, 2}},
        {"1900-03-01 follows 02-28", -121046400, {1900, 3, 1, 0, 0, 0, 5}},
    };
    for (const Case& c : cases)
    {
        CalendarDateTime got = LongSecondsToDate(c.seconds);
        EXPECT_EQ(got, c.date) << c.name << ": got " << got.year << "-" << got.month << "-"
                               << got.day << " " << got.hour << ":" << got.minute << ":"
                               << got.second << " dow " << got.dayOfWeek;
        EXPECT_EQ(dateToLongSeconds(c.date), c.seconds) << c.name;
    }

    // Months out of range carry into the year; extreme values neither trap nor overflow.
    EXPECT_EQ(dateToLongSeconds({2023, 13, 1, 0, 0, 0, 0}),
              dateToLongSeconds({2024, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(dateToLongSeconds({2024, 0, 1, 0, 0, 0, 0}),
              dateToLongSeconds({2023, 12, 1, 0, 0, 0, 0}));
    for (std::int64_t s :
         {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        EXPECT_EQ(dateToLongSeconds(LongSecondsToDate(s)), s);
    EXPECT_EQ(dateToLongSeconds({std::numeric_limits<std::int64_t>::max(), 1, 1, 0, 0, 0, 0}),
              std::numeric_limits<std::int64_t>::max());
}

// Runs with a fixed TZ and restores the old one (the C library reads TZ again on tzset()).
class ScopedTimeZone
{
  public:
    explicit ScopedTimeZone(const char* tz) : tz_(std::in_place, "TZ", tz) { ::tzset(); }
    ~ScopedTimeZone()
    {
        tz_.reset();
        ::tzset();
    }

  private:
    std::optional<norvi::test::ScopedEnv> tz_;
};

TEST(Clock1904, LocalWallClockIgnoresDaylightSavingShifts)
{
    // Central Europe: summer time from the last Sunday of March 02:00 (2024-03-31).
    ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
    using norvi::clock1904::longSecondsFromUnixTime;

    // 2024-03-30 10:00 CET is 09:00 UTC; 2024-03-31 10:00 CEST is 08:00 UTC:
    // 23 hours apart, yet the wall clock moved one whole day.
    std::int64_t saturday = longSecondsFromUnixTime(1711789200);
    std::int64_t sunday = longSecondsFromUnixTime(1711872000);
    EXPECT_EQ(sunday - saturday, 86400);
    CalendarDateTime d = LongSecondsToDate(saturday + 86400);
    EXPECT_EQ(d, (CalendarDateTime{2024, 3, 31, 10, 0, 0, 1})) << "a day later is 10:00 again";

    // Around the switch: 01:30 CET and 03:30 CEST are one real hour apart.
    EXPECT_EQ(longSecondsFromUnixTime(1711848600) - longSecondsFromUnixTime(1711845000), 7200);
    EXPECT_EQ(longSecondsFromUnixTime(0), 2082844800 + 3600) << "1970-01-01 01:00 in Berlin";
}

TEST(Clock1904, NowIsTheLocalWallClock)
{
    ScopedTimeZone tz("UTC0");
    std::int64_t before =
        static_cast<std::int64_t>(std::time(nullptr)) + norvi::clock1904::kSeconds1904To1970;
    std::int64_t now = norvi::clock1904::GetDateTime();
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 5);
}

} // namespace
