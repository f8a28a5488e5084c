// DOS dates and times as FAT directory entries hold them: the time word
// hour × 2048 + minute × 32 + second ÷ 2, the date word (year − 1980) × 512
// + month × 32 + day; packed into 32 bits the date is the high word.
#pragma once

#include <cstdint>

#include "core/NtTime.h"

// The packed date and time of `rec` (seconds halved; each field masked to
// its width).
uint32_t PackDosDateTime(const DateTimeRec& rec);
// The date and time of a packed value; the millisecond field is left as
// it was.
void UnpackDosDateTime(uint32_t packed, DateTimeRec& rec);
