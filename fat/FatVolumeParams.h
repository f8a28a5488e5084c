// The parameters a FAT volume is mounted with: taken from its boot sector
// or typed by the user, checked and corrected against the open disk rule by
// rule, and handed to FatOpenVolume.
#pragma once

#include <cstdint>
#include <span>

struct PhysicalDisk;

enum FatType : uint8_t { Fat12 = 0, Fat16 = 1, Fat32 = 2 };

// The widths' boundaries: a volume of fewer than 4085 clusters is FAT12, of
// fewer than 65525 FAT16, else FAT32; these are also the most clusters each
// width is given, so that no cluster number reaches the width's marks.
inline constexpr int32_t MostFat12Clusters = 4084;
inline constexpr int32_t MostFat16Clusters = 65524;
inline constexpr int32_t MostFat32Clusters = 0x0FFFFFF5;

// Fields in the order of the mount form; a form that edits them transfers
// its values field by field (the record has padding between some).
struct FatVolumeParams {
  uint16_t BytesPerSector = 0;
  uint16_t SectorsPerCluster = 0;
  uint16_t ReservedSectors = 0;
  uint16_t FatCount = 0;
  uint16_t RootEntries = 0;    // 0 on FAT32
  int32_t TotalSectors = 0;    // of the volume
  int32_t SectorsPerFat = 0;
  int32_t RootCluster = 0;     // FAT32 only; 0 otherwise
  uint16_t Type = Fat12;       // a FatType; the form may hold anything
  int32_t StartSector = 0;     // absolute sector of the boot sector
  // 1, 2 or 3: the copy of the table in use; 0: the volume is worked
  // without a table (every chain is taken as contiguous).
  uint16_t ActiveFat = 1;
};

// Fills every field from the boot sector `boot` (at least its first 512
// bytes; a shorter span reads as zeros where it ends) that lies at absolute
// sector `startSector`. The width follows from the cluster count.
void FatParamsFromBootSector(int32_t startSector, std::span<const uint8_t> boot, FatVolumeParams& params);

// The sectors in front of cluster 2: reserved sectors, the tables and the
// FAT12/16 root region (computed in 64 bits; 0 sectors per sector size is
// no root region).
int64_t FatMetadataSectors(const FatVolumeParams& params);
// The widest cluster count that a table of the parameters' width and size
// can describe, and that the width allows.
int64_t FatTableCapacity(const FatVolumeParams& params);

// Checks the parameters against the disk, rule by rule, and stops at the
// first rule that fires: its message is on the message line, a value it can
// mend is mended in `params` and `corrected` tells that the caller should
// show the parameters again; `rootError` tells that every rule but the
// look at the root folder passed. True when the volume may be mounted.
bool FatValidateVolumeParams(PhysicalDisk* disk, FatVolumeParams& params, bool& corrected, bool& rootError);

// Whether the parameters can be opened on the disk without any value
// leading a computation astray: the sector size is the disk's, the cluster
// size one of 1 to 128 sectors and at most 64 KiB, the width known, the
// start on the disk, one to three tables of at least one sector with the
// active one among them, and the areas in front of cluster 2 inside the
// disk's sector numbers. Every set that FatValidateVolumeParams accepts
// passes; FatOpenVolume refuses any other.
bool FatParamsUsable(const PhysicalDisk* disk, const FatVolumeParams& params);

// Whether `sectorCount` sectors from `firstSector` look like a root folder:
// unreadable sectors are skipped; the first one read must be a folder
// sector (or empty, or hold only the volume label: a fresh volume's root)
// that does not start a subfolder; later sectors that are not count
// against it; a subfolder whose "." and ".." entries name it and the root
// settles it at once. `buffer` holds one sector.
bool CheckRootDirectory(PhysicalDisk* disk, int32_t firstSector, int32_t sectorCount, int32_t firstDataSector,
                        int32_t highestCluster, uint16_t sectorsPerCluster, std::span<uint8_t> buffer,
                        FatType type);
