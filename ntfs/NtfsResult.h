// Result codes of the NTFS engine, also used by the object descriptors and
// the FAT layer. 0 is success. Writers that show them to the user show
// "Error 0x%04hx".
#pragma once

#include <cstdint>

using NtfsResult = uint16_t;

constexpr NtfsResult NtfsOk = 0;
constexpr NtfsResult ErrNoMemory = 0x8001;     // allocating a memory block failed
constexpr NtfsResult ErrUnsupported = 0x8003;  // not supported for this attribute or file
// Disk error, short transfer, access beyond the end of the volume, unmapped
// area read (the buffer is zero-filled).
constexpr NtfsResult ErrIo = 0x8004;
// Structure missing or inconsistent: attribute not found, bad run list,
// record number out of range, no $MFT, cluster larger than 64 KiB.
constexpr NtfsResult ErrInvalid = 0x8005;
constexpr NtfsResult ErrBadRecord = 0x8006;   // a FILE or INDX record fails its checks
constexpr NtfsResult ErrNoSpace = 0x8007;     // no free clusters or MFT record
constexpr NtfsResult ErrRecordFull = 0x8008;  // the attributes would not fit the MFT record
constexpr NtfsResult ErrExists = 0x8010;      // attribute or name already there
constexpr NtfsResult ErrNameNotFound = 0x8011;
constexpr NtfsResult ErrFailed = 0xFFFF;  // no volume or file handle; compressed data damaged
