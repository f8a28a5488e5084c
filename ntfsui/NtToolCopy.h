// The copy of "Create NT file...": a host file's bytes into the data of an
// NTFS file, with the progress on the message line.
#pragma once

#include <cstdint>

#include "core/DosFile.h"

struct NtfsFile;

// The source is copied in pieces of CopyPiece bytes, the progress
// (" %ld%%") shown after each has reached the volume; the pieces are read
// and written in batches of up to CopyBatch bytes, in order, one read and
// one data write for each.
inline constexpr uint16_t CopyPiece = 1024;
inline constexpr uint16_t CopyBatch = 32768;

// Copies `count` bytes from the source's current position into the file's
// unnamed $DATA at `start` (whose size must already cover them). False
// after the message of the first failing read or write; the bytes copied
// before it stay written.
bool CopyIntoNtFile(NtfsFile& file, DosHandle source, uint64_t start, uint64_t count);

// Part of total in percent, in 64 bits (100 for a total of 0).
int32_t CopyPercent(uint64_t part, uint64_t total);
