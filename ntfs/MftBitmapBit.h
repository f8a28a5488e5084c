// One record's bit in the $MFT's $BITMAP.
#pragma once

#include <cstdint>

#include "ntfs/NtfsResult.h"

struct NtfsVolume;

// Sets (in use) or clears the bit of record `number`: its byte read,
// changed and written back, then the $MFT's record written (FlushFile).
// ErrInvalid without a $MFT $BITMAP or for a bit past it; ErrIo for a
// transfer of other than one byte.
NtfsResult SetMftRecordBit(NtfsVolume& vol, int32_t number, bool inUse);
