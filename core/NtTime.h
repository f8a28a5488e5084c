// NTFS time stamps (100-nanosecond units since 1601-01-01 00:00) as
// calendar dates and times of day.
#pragma once

#include <cstdint>

#include "core/Quad.h"

struct DateTimeRec {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint16_t Millisecond = 0;
};

// The proleptic Gregorian date and time of the stamp, in its own zone.
void NtTimeToDateTime(uint64_t time, DateTimeRec& rec);
inline void NtTimeToDateTime(const Quad& time, DateTimeRec& rec) { NtTimeToDateTime(time.value(), rec); }
