// Result codes of the FAT engine: the values the NTFS engine and the object
// descriptors use for the same outcomes, so that a view shows either alike.
#pragma once

#include <cstdint>

using FatResult = uint16_t;

constexpr FatResult FatOk = 0;
constexpr FatResult FatNoMemory = 0x8001;    // a run list or buffer could not be had
// The area is not allocated or not readable: a chain that breaks off, a
// hole, a failed disk read, a write asked of a reader (the buffer part is
// zero-filled).
constexpr FatResult FatNotReadable = 0x8004;
constexpr FatResult FatBeyondVolume = 0x8005;  // a read past the volume's last cluster (zero-filled)
