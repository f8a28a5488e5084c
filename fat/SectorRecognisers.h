// Whether a raw sector is a sector of a FAT folder, or of a FAT16 or FAT32
// allocation table, judged by its bytes alone: the mount check, the folder
// reader, the detection scan and the physical sector searches ask.
#pragma once

#include <cstdint>
#include <span>

#include "fat/FatVolumeParams.h"

// Whether the first `bytesPerSector` bytes of `sector` (at most its size)
// look like a folder sector whose live entries start at clusters up to
// `highestCluster`. A sector that begins with the "." and ".." entries is
// one and starts a subfolder (`*startsFolder`, when given). Otherwise every
// entry must be plausible: no unknown attribute bits, at most one label,
// long-name pieces with their cluster word 0, names of valid characters,
// folders with a cluster and no size, empty files without one; after the
// end mark only end marks. At least one file, folder or well-formed
// long-name piece must stand before the end mark or the sector's end. The
// high cluster word is part of the start cluster on FAT32 only; a sector
// of a volume whose width is unknown is judged as FAT32's.
bool IsDirectorySector(uint16_t bytesPerSector, std::span<const uint8_t> sector, int32_t highestCluster,
                       bool* startsFolder = nullptr, FatType type = Fat32);

// Whether the sector looks like a sector of a FAT16 (FAT32) allocation
// table: entries that link to the next slot vote for the sector's index in
// the table, and must agree; more than 2 (4) of them must confirm the first
// one; no entry holds a reserved value or 1, and (FAT16) no cluster number
// stands twice. `index` gets the sector's index in its table, 0 when the
// answer is no. FAT32 entries are read as 28-bit values.
bool IsFat16TableSector(uint16_t bytesPerSector, std::span<const uint8_t> sector, int32_t& index);
bool IsFat32TableSector(uint16_t bytesPerSector, std::span<const uint8_t> sector, int32_t& index);
// The same for a FAT12 table, whose 12-bit entries run across sector
// boundaries: three sectors hold 2 × bytesPerSector whole entries, and the
// sector is read at each of the three places it may have among them, the
// entries cut by its edges left out. Links vote for the index as above, and
// more than 2 must confirm the first one; no entry holds a reserved value
// or 1, and no cluster number stands twice.
bool IsFat12TableSector(uint16_t bytesPerSector, std::span<const uint8_t> sector, int32_t& index);
// The test of `type`'s width.
bool IsFatTableSector(FatType type, uint16_t bytesPerSector, std::span<const uint8_t> sector, int32_t& index);
