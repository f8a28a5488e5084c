// The physical searches: they walk the disk sector by sector from the
// sector after `from` (from sector 0 when from is -1), show their progress
// every 256 sectors, stop on Esc and answer the sector found or -1.
// "Not found" goes to the message line when the disk's end is reached; a hit
// leaves " Phys. sector: ...  <Ctrl+G> - search next" there.
#pragma once

#include <cstdint>

struct PhysicalDisk;
enum class SearchKind : uint8_t;  // shell/DiskWindow.h
extern SearchKind SearchType;

// A sector that ends in the boot signature (55h AAh at byte 510) and is, by
// `type` (SearchType unless given): BootSignature any such sector,
// PartitionTable a partition table, BootSector a boot sector. Read through
// the sector cache.
int32_t SearchSpecialSector(PhysicalDisk* disk, int32_t from, SearchKind type = SearchType);

// The NTFS record signatures of SearchRecordSignature.
constexpr int FileRecordSignature = 0;   // "FILE": MFT records
constexpr int IndexRecordSignature = 1;  // "INDX": index records

// A sector that starts an NTFS record of the kind whose update sequence
// checks. Read past the cache, each sector once. NTFS edition only.
int32_t SearchRecordSignature(int kind, PhysicalDisk* disk, int32_t from);

// The progress and hit texts the searches leave on the message line.
void ShowSearchProgress(int64_t sector, int32_t totalSectors);
void ShowSearchHit(int32_t sector, int32_t totalSectors);
// Every 256 sectors: progress and the Esc poll; true when Esc stops the
// search.
bool SearchInterrupted(int64_t sector, int32_t totalSectors, int32_t& counter);
