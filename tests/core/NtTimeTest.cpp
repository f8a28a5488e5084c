/*
 * Converts 64-bit counts of 100 ns units since 1 January 1601 into date and time fields and checks
 * them against std::chrono. One test walks through every day up to the end of 9999, another takes
 * chosen edges such as leap days and century years, and the last takes the largest possible stamp.
 * Stamp and DaysSince1601 build the inputs from a calendar date.
 */
#include "core/NtTime.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// 86400 seconds of 10000000 units each.
constexpr uint64_t kUnitsPerDay = 864000000000ull;  // 100 ns units

// The rest is in units below a millisecond, 0 to 9999, which the conversion has to drop. Days are
// widened before the multiplication, since the product passes 32 bits from the first day on.
uint64_t Stamp(int days, int hour, int minute, int second, int millisecond, int rest = 0) {
  return uint64_t(days) * kUnitsPerDay +
         ((uint64_t(hour) * 3600 + uint64_t(minute) * 60 + uint64_t(second)) * 1000 +
          uint64_t(millisecond)) * 10000 + uint64_t(rest);
}

int DaysSince1601(std::chrono::year_month_day date) {
  using namespace std::chrono;
  return (sys_days(date) - sys_days(year(1601) / January / 1)).count();
}

// Every day from 1601 to 9999, each at a different time of day.
TEST(NtTimeToDateTime, AgreesWithTheCalendarOnEveryDay) {
  using namespace std::chrono;
  const sys_days first = year(1601) / January / 1;
  const int last = DaysSince1601(year(9999) / December / 31);
  int failures = 0;
  // Stops after ten failures, as one wrong rule could otherwise report millions of days.
  for (int d = 0; d <= last && failures < 10; ++d) {
    const year_month_day ymd(first + days(d));
    // The fields run at different rates to mix their values: day 1000 gets 16:41:22 and 0 ms. The
    // stamp's rest varies as well, so wrong rounding would show.
    const int hour = d % 24, minute = d / 24 % 60, second = d / 7 % 60, ms = d % 1000;
    DateTimeRec rec;
    NtTimeToDateTime(Stamp(d, hour, minute, second, ms, d % 10000), rec);
    const bool same = rec.Year == int(ymd.year()) && rec.Month == unsigned(ymd.month()) &&
                      rec.Day == unsigned(ymd.day()) && rec.Hour == hour && rec.Minute == minute &&
                      rec.Second == second && rec.Millisecond == ms;
    if (!same) {
      ++failures;
      ADD_FAILURE() << "day " << d << ": " << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-"
                    << unsigned(ymd.day()) << " came out as " << rec.Year << "-" << rec.Month
                    << "-" << rec.Day;
    }
  }
}

TEST(NtTimeToDateTime, Examples) {
  using namespace std::chrono;
  struct Case {
    uint64_t time;
    DateTimeRec expected;
  } cases[] = {
      {0, {1601, 1, 1, 0, 0, 0, 0}},
      {kUnitsPerDay - 1, {1601, 1, 1, 23, 59, 59, 999}},
      {Stamp(DaysSince1601(year(2000) / February / 29), 12, 34, 56, 789),
       {2000, 2, 29, 12, 34, 56, 789}},
      {Stamp(DaysSince1601(year(1900) / March / 1), 0, 0, 0, 0), {1900, 3, 1, 0, 0, 0, 0}},
      {Stamp(DaysSince1601(year(2100) / February / 28), 23, 59, 59, 999, 9999),
       {2100, 2, 28, 23, 59, 59, 999}},
      {Stamp(DaysSince1601(year(2100) / March / 1), 0, 0, 0, 0), {2100, 3, 1, 0, 0, 0, 0}},
      {Stamp(DaysSince1601(year(1970) / January / 1), 0, 0, 0, 0), {1970, 1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    DateTimeRec rec;
    NtTimeToDateTime(Quad::of(c.time), rec);
    EXPECT_EQ(rec.Year, c.expected.Year) << c.time;
    EXPECT_EQ(rec.Month, c.expected.Month) << c.time;
    EXPECT_EQ(rec.Day, c.expected.Day) << c.time;
    EXPECT_EQ(rec.Hour, c.expected.Hour) << c.time;
    EXPECT_EQ(rec.Minute, c.expected.Minute) << c.time;
    EXPECT_EQ(rec.Second, c.expected.Second) << c.time;
    EXPECT_EQ(rec.Millisecond, c.expected.Millisecond) << c.time;
  }
}

// The largest stamp on disk still gives a true date (year 60056); the
// calendar repeats every 400 years, which brings it into std::chrono's range.
TEST(NtTimeToDateTime, AllOnesStamp) {
  using namespace std::chrono;
  const uint64_t t = ~0ull;
  // This gives 21350398 days, which is 146 periods of 400 years and 20236 days. The remainder
  // falls in 1656, and 146 * 400 years more make 60056.
  const uint64_t days = t / kUnitsPerDay;
  constexpr uint64_t kDaysPer400Years = 146097;
  const year_month_day ymd(sys_days(year(1601) / January / 1) +
                           std::chrono::days(days % kDaysPer400Years));
  DateTimeRec rec;
  NtTimeToDateTime(t, rec);
  EXPECT_EQ(rec.Year, int(ymd.year()) + 400 * int(days / kDaysPer400Years));
  EXPECT_EQ(rec.Month, unsigned(ymd.month()));
  EXPECT_EQ(rec.Day, unsigned(ymd.day()));
  EXPECT_EQ(rec.Millisecond, t / 10000 % 1000);
}

}  // namespace
