// What a sector is: a FAT, FAT32 or NTFS boot sector, another boot sector,
// or a partition table; and the probes that turn what is found at and around
// partition boundaries into rows of the disk's partition list.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct PhysicalDisk;
struct PartitionList;

// The tests look only at the bytes and the sector size; the sector number is
// passed along by the callers. A buffer shorter than 512 bytes is nothing.
bool IsBootSector(std::span<const uint8_t> buffer, int32_t sector, uint16_t sectorSize);
bool IsFatBootSector(std::span<const uint8_t> buffer, int32_t sector, uint16_t sectorSize,
                     bool& isFat32);
bool IsNtfsBootSector(std::span<const uint8_t> buffer, int32_t sector, uint16_t sectorSize);
// A partition table at `sector` of a disk of `totalSectors`: the signature,
// at least one entry in use, and every entry in use not bootable, not empty
// and starting inside the disk (a data entry counts from the table's own
// sector; a link counts from an earlier sector, so only its own start is
// bounded). Entries may start anywhere: on 1 MiB as on track boundaries.
bool IsExtendedBootRecord(std::span<const uint8_t> buffer, int32_t sector, int64_t totalSectors);

// 0 FAT, 1 FAT32, 2 NTFS, -1 anything else.
int ClassifyBootRecord(PhysicalDisk* disk, int32_t sector);
// Whether the boot sector at `sector`, read as `kind` (ClassifyBootRecord's
// 1 FAT32 or 2 NTFS), is a volume's backup rather than its main boot
// sector. A backup lies where its main one puts it: an NTFS one in the
// volume's last sector, a FAT32 one in the sector that the boot sector
// names (usually the sixth). Told by a matching main or backup sector at
// that distance, then by the partition rows (a partition that starts at
// the sector, or ends there or starts that far before it), then, for NTFS,
// by whether the volume would fit on the disk from there. Any other kind,
// or a sector of which nothing tells, is a main boot sector.
bool IsBootSectorCopy(PhysicalDisk* disk, int32_t sector, int kind);

// The first MBR slot 0..3 whose partition holds `sector` (its entry copied
// into `entry`), or -1. With `extendedOnly`, only an extended partition
// (05h, 0Fh) counts: the one whose chain an EBR at `sector` belongs to.
int FindMbrSlot(PhysicalDisk* disk, int32_t sector, std::array<uint8_t, 16>& entry,
                bool extendedOnly = false);

// Reads the first 512 bytes of `sector` into buffer (zeros when it cannot
// be read or lies outside the disk).
void ReadProbeSector(PhysicalDisk* disk, int64_t sector, std::span<uint8_t> buffer);

// The adders: a row of the list for what the buffer holds, or -1. The buffer
// holds the sector's first 512 bytes.
int AddFatBootEntry(PartitionList& list, int32_t sector, bool isMain,
                    std::span<const uint8_t> buffer);
int AddNtfsBootEntry(PartitionList& list, int32_t sector, bool isMain,
                     std::span<const uint8_t> buffer);
int AddUnknownBootEntry(PartitionList& list, int32_t sector, bool isMain,
                        std::span<const uint8_t> buffer);
int AddFoundTable(PartitionList& list, int32_t sector, std::span<const uint8_t> buffer);

// Reads `sector` into buffer and offers it as a main boot sector. -1 without
// reading when the list is full; `read` (optional) says whether it read.
int ProbeSector(PartitionList& list, int32_t sector, std::span<uint8_t> buffer,
                bool* read = nullptr);
void ProbeBoundary(PartitionList& list, int64_t sector, std::span<uint8_t> buffer, bool tryTable,
                   bool probeMain, bool probeBefore);

// The search behind "Load boot inf": probes around every gap, loose row and
// partition of the list.
void LoadBootInfo(PartitionList& list);
