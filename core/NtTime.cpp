/*
 * Splits a stamp into a day count and a time of day, then turns the days into year, month and day
 * by removing four-year cycles, single years and months in turn.
 */
#include "core/NtTime.h"

namespace {

bool IsLeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

void NtTimeToDateTime(uint64_t time, DateTimeRec& rec) {
  uint64_t t = time / 10000;  // milliseconds
  rec.Millisecond = uint16_t(t % 1000);
  t /= 1000;  // seconds
  uint32_t second = uint32_t(t % 3600);
  t /= 3600;  // hours
  second += uint32_t(t % 24) * 3600;
  const uint32_t days = uint32_t(t / 24);  // since 1601-01-01; below 2^25 for any stamp

  // Four-year cycles of 1461 days, then the centuries that are no leap years.
  uint32_t y = days / 1461 * 4;
  uint32_t d = days % 1461;
  // At most three years come off, so the last day of a cycle, 1460, stays in the fourth year as
  // day 365.
  for (int i = 0; i < 3 && d >= 365; ++i) {
    ++y;
    d -= 365;
  }
  // The cycles count every fourth year as leap; for 2024 y is 423, and 4 - 1 = 3 days are given
  // back.
  d += y / 100 - y / 400;
  uint32_t year = y + 1601;
  while (d >= 365) {
    if (IsLeapYear(year)) {
      if (d < 366) break;
      ++year;
      d -= 366;
    } else {
      ++year;
      d -= 365;
    }
  }

  static constexpr uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  while (month < 11) {
    const uint32_t length = kMonthDays[month] + (month == 1 && IsLeapYear(year) ? 1 : 0);
    if (d < length) break;
    d -= length;
    ++month;
  }
  rec.Year = uint16_t(year);
  rec.Month = uint16_t(month + 1);
  rec.Day = uint16_t(d + 1);
  rec.Hour = uint16_t(second / 3600);
  rec.Minute = uint16_t(second % 3600 / 60);
  rec.Second = uint16_t(second % 60);
}
