// What the detection locates of a candidate volume known only by its
// sectors per cluster and its data start D (the sector of cluster 2): the
// FAT32 root folder's cluster, the FAT12/16 root region, the allocation
// table (its first sector, which copies were found) and the boot sector,
// and the table's width. It reads backwards from D, recognises table
// sectors by their contents, lets consistent sectors vote for the table's
// first sector and compares sectors of one table with those of another to
// find the second copy.
#pragma once

#include <cstdint>
#include <span>

#include "fat/FatVolumeParams.h"

struct FatDetector;
struct PhysicalDisk;

// Fills row `row` of the detector's candidates (its geometry set): root
// directory sector, root cluster, FAT position and flags, boot sector and
// kind. Reads are bounded: the root search passes over unreadable sectors
// of cluster 2 only, the backward scan covers at most the larger of a root
// region's reach and twice the largest table below D, and the boot search
// the reserved sectors a boot sector can name.
void LocateFatStructures(FatDetector& detector, int row);

// Whether a second copy of the table that starts at `tableStart` lies at a
// distance that fits (between `lower` and `upper` sectors below it); the
// search starts at the table's sector `sector`, whose bytes are in
// `buffer` (read again as the search steps back). On true `other` is the
// first sector of the first copy; on false `found` tells that another
// table position was seen, which `other` gives (-1 otherwise).
bool FindOtherFatCopy(PhysicalDisk* disk, FatType width, int64_t tableStart, int64_t upper, int64_t lower,
                      int64_t sector, int64_t tableBound, std::span<uint8_t> buffer, bool& found, int64_t& other);
