/*
 * Converts between separate date and time fields and the packed 32-bit DOS form by shifts and
 * masks.
 */
#include "fat/DosDateTime.h"

uint32_t PackDosDateTime(const DateTimeRec& r) {
  // Seconds are kept in steps of two: 59 is stored as 29 and unpacks as 58.
  const uint32_t time = uint32_t(r.Hour & 0x1F) << 11 | uint32_t(r.Minute & 0x3F) << 5 | uint32_t(r.Second / 2 & 0x1F);
  const uint32_t date = uint32_t((r.Year - 1980) & 0x7F) << 9 | uint32_t(r.Month & 0x0F) << 5 | uint32_t(r.Day & 0x1F);
  return date << 16 | time;
}

void UnpackDosDateTime(uint32_t packed, DateTimeRec& r) {
  const uint32_t time = packed & 0xFFFF;
  const uint32_t date = packed >> 16;
  r.Second = uint16_t((time & 0x1F) * 2);
  r.Minute = uint16_t(time >> 5 & 0x3F);
  r.Hour = uint16_t(time >> 11);
  r.Day = uint16_t(date & 0x1F);
  r.Month = uint16_t(date >> 5 & 0x0F);
  r.Year = uint16_t(date / 512 + 1980);
}
