// Reading the active allocation table of a mounted volume: entries
// normalised to 28 bits so that the three widths read alike, and runs of
// clusters that link one to the next or are free.
#pragma once

#include <cstdint>

#include "fat/FatVolumeParams.h"

struct FatVolume;

// Entry values after normalising. Any value from FatReservedFirst up ends a
// walk along a chain.
inline constexpr uint32_t FatFree = 0;
inline constexpr uint32_t FatReservedFirst = 0x0FFFFFF0;  // to 0x0FFFFFF6
inline constexpr uint32_t FatBadCluster = 0x0FFFFFF7;
inline constexpr uint32_t FatEndFirst = 0x0FFFFFF8;        // to FatEndOfChain
inline constexpr uint32_t FatEndOfChain = 0x0FFFFFFF;

// The queries of a run: RunDecide takes RunAllocated when the first entry
// is not free and RunFree when it is.
enum FatRunMode : uint16_t {
  RunDecide = 0,
  RunAllocated = 1,  // consecutive clusters, each linking to the next
  RunFree = 2,       // consecutive free clusters
};

// A raw entry of the width as its 28-bit value: the width's bad-cluster
// and end marks (FAT12 FF7h-FFFh, FAT16 FFF7h-FFFFh) become the FAT32 ones,
// and a FAT32 entry loses its top four bits. FAT12 FF0h-FF6h and FAT16
// FFF0h-FFF6h stay cluster numbers: the last clusters of the largest
// volumes of each width have them.
uint32_t NormaliseFatEntry(FatType type, uint32_t raw);

// The run of at most `maxCount` clusters from `cluster` in the mode, read
// from the active table; its length. `cluster` receives the last value
// read: in RunAllocated the chain's next cluster or an end, bad or
// reserved value after the run, in RunFree 0. Table sectors that cannot be
// read count as free. Without an active table every cluster is free:
// RunFree and RunDecide give maxCount, RunAllocated 0 with value -1.
int32_t ReadFatRun(FatVolume& volume, int32_t& cluster, int32_t maxCount, uint16_t mode);

// The chain query every caller uses: `count` is cut to the clusters left to
// the highest one (0 means all of them); a linked volume answers from its
// link table (`cursor` carries the table's record from one call to the
// next, -1 when unknown; clusters that no linked run holds still come from
// the allocation table), any other from the table, with the cursor -1. A
// cluster above the highest one (or negative) gives 0 with cluster and
// cursor -1.
int32_t FatRunAt(FatVolume& volume, int32_t& cluster, int32_t& cursor, int32_t count, uint16_t mode);

// The normalised entry of one cluster as the active table holds it (a link
// table is not asked); FatFree outside the table or without one.
uint32_t FatEntryOf(FatVolume& volume, int32_t cluster);
