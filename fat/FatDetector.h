// The search for lost FAT volumes on one disk: the sectors where runs of
// folder sectors start, the candidate volumes that the subfolders among
// them give, and the scan's position. One detector hangs on the disk's
// PartitionList and lives as long as it, so that what it found survives the
// detection dialog, later mounts and the file panel's look at lost folders.
//
// Sector numbers and clusters are signed 32-bit, -1 for none; every product
// or sum of values read from a disk is taken in 64 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "fat/DirectorySectorList.h"
#include "fat/FoundFatVolume.h"

struct PhysicalDisk;

inline constexpr int MaxFoundFatVolumes = 32;
// The scan reads this much per step.
inline constexpr int32_t FatScanChunkBytes = 65536;

// FoundFatVolume::Kind.
inline constexpr uint8_t FoundKindUnknown = 0;
inline constexpr uint8_t FoundKindFat16 = 1;
inline constexpr uint8_t FoundKindFat32 = 2;
inline constexpr uint8_t FoundKindFat12 = 3;

// A first-level subfolder that gave no geometry by itself: its first sector
// and cluster, kept so that a later one of the same volume gives the
// cluster size with it.
struct FirstLevelFolder {
  int32_t Sector = -1;
  int32_t Cluster = 0;
};
inline constexpr int MaxFirstLevelFolders = 16;

// What the detector tells the dialog that shows it; the dialog belongs to
// the detector, which disposes of it through `Dispose`.
struct FatDetectorDialogHooks {
  void (*VolumeAdded)(void* dialog, int16_t row) = nullptr;  // row is counted already
  void (*Dispose)(void* dialog) = nullptr;
};

struct FatDetector {
  PhysicalDisk* Disk = nullptr;
  DirectorySectorList DirectorySectors;
  int32_t Chunk = 0;       // sectors read per scan step
  int32_t Step = 0;        // distance between the current sweep's positions; 0 until ordered
  int32_t Position = 0;    // first sector of the next chunk
  int32_t SweepStart = 0;  // first position of the current sweep
  int32_t HalfStep = 0;    // 0 in the first sweep, then Step / 2
  int32_t RangeFirst = 0;  // the scan range
  int32_t RangeLast = 0;
  uint8_t* ScanBuffer = nullptr;  // one sector, held while the scan runs
  void* Dialog = nullptr;         // owned, or nil
  const FatDetectorDialogHooks* DialogHooks = nullptr;
  int16_t VolumeCount = 0;
  std::array<FoundFatVolume, MaxFoundFatVolumes> Volumes{};
  int16_t SelectedVolume = -1;  // the candidate chosen in the dialog; -1 none
  // A ring of the first-level subfolders kept (Sector -1: a free entry).
  int16_t FirstLevelNext = 0;
  std::array<FirstLevelFolder, MaxFirstLevelFolders> FirstLevel{};
};

// Creates the disk's PartitionList when it has none and hangs a new
// detector on it when it has none; false (and no detector) when memory is
// short or another edition's detector hangs there.
bool CreateFatDetector(PhysicalDisk* disk);
// Releases what the detector owns (its dialog, its lists, its buffer); the
// record itself is freed by its owner.
void DisposeFatDetector(FatDetector* detector);
void FreeDirectorySectorList(FatDetector& detector);
// The FAT detector hung on the disk's PartitionList, or nil (no list, no
// detector, or another edition's detector).
FatDetector* FatDetectorOf(const PhysicalDisk* disk);

// The scan buffer: taken when the scan starts (false when memory is short),
// freed when it ends or stops.
bool AllocFatScanBuffer(FatDetector& detector);
void FreeFatScanBuffer(FatDetector& detector);

// A new candidate with its geometry, its structures located at once; the
// dialog hears of it. Nothing at MaxFoundFatVolumes rows, nor for a data
// start that is not a sector of the disk after its first.
void AddFoundFatVolume(FatDetector& detector, uint16_t sectorsPerCluster, int32_t dataStart);
void ConfirmFoundFatVolume(FatDetector& detector, int row);
