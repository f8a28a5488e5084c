// The FAT detection scan: the coarse-to-fine order of its chunks over the
// scan range, one step of it, and what it does with the runs of folder
// sectors it meets.
//
// The first sweep reads a chunk at every multiple of the step whose chunk
// reaches into the range; each later sweep halves the step and reads the
// midpoints between the positions of the sweep before, until the step is
// the chunk and its positions the odd multiples of half a chunk: the last
// sweep thus reads the whole range once more, shifted by half a chunk. A
// chunk that starts before the range is read from the range's first sector.
//
// Sectors are read one at a time, in ascending order within a chunk, so
// that the disk's read-ahead serves them. A sector that cannot be read
// reads as zeros and is no folder sector.
#pragma once

#include <cstdint>
#include <span>

#include "fat/FatDetector.h"

// The scan order as data, for the detector and its tests.
struct FatScanSweep {
  int32_t Step = 0;
  int32_t HalfStep = 0;
  int32_t SweepStart = 0;
  int32_t Chunk = 0;
};
// The first sweep over first..last for chunks of `chunk` sectors: the step
// is the smallest power of two above half the range's sector count, but at
// least the chunk.
FatScanSweep FirstFatSweep(int32_t first, int32_t last, int32_t chunk);
// The sweep after `sweep`; a Step below the chunk ends the scan.
FatScanSweep NextFatSweep(const FatScanSweep& sweep, int32_t first);

// Orders the scan from the start of the range.
void InitFatScanOrder(FatDetector& detector);
// One scan step: one chunk read and the folder runs in it recorded. False
// (and the scan buffer freed) once the scan has come to its end; false
// without a scan buffer.
bool ScanFatChunk(FatDetector& detector);

// A run of folder sectors met at `sector` (held in `bytes`), the first
// sector of its run: stored in the directory-sector list; when it starts a
// subfolder, it confirms the candidate whose geometry it fits, or derives
// the geometry of a new one.
void RecordDirectoryCluster(FatDetector& detector, std::span<const uint8_t> bytes, int32_t sector,
                            bool startsSubfolder);

// The cluster that entry 0 ("." ) or 1 ("..") of a subfolder's first
// sector names: the high word masked to its 12 low bits.
int32_t DotEntryCluster(std::span<const uint8_t> bytes, int entry);

// The sectors scanned so far as the progress line counts them: each
// position of the current and the earlier sweeps counts half a chunk, so
// that the end of the last sweep comes close to the range's size.
int64_t FatScannedSectors(const FatDetector& detector);
