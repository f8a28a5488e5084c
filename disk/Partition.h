// The disk's partition model: the rows built from the MBR and the extended
// chain, completed with gaps, the surplus beyond the geometry and what the
// boot sector probes find. One list hangs on each PhysicalDisk.
#pragma once

#include <array>
#include <cstdint>

struct PhysicalDisk;

enum class PartitionKind : uint8_t {
  Unallocated = 0,
  Extended = 1,  // extended partitions, EBR links, rows that stand for a table
  Fat = 2,
  Fat32 = 3,
  Ntfs = 4,
  Unknown = 5,
  Surplus = 6,
};

PartitionKind KindOfSystemId(uint8_t systemId);

// B and C of a row: whether its boot sector / backup boot sector was seen.
inline constexpr uint8_t NotLookedAt = 0;
inline constexpr uint8_t NotFound = 1;
inline constexpr uint8_t Found = 2;

struct PartitionEntry {
  PartitionKind Kind = PartitionKind::Unallocated;
  uint8_t SystemId = 0;
  int32_t FirstSector = 0;
  // 0: size not known yet. Never reaches past the disk's end: a larger count
  // is cut there (EndCapped) and kept as stated in StatedCount.
  int32_t SectorCount = 0;
  int16_t PrimarySlot = -1;
  uint8_t Level = 0;
  uint8_t IsPrimary = 0;
  int16_t Parent = -1;
  int16_t SlotInParent = -1;
  uint8_t InBounds = 1;
  uint8_t BadSignature = 0;
  uint8_t SlotErrors = 0;  // bit s: entry s starts badly; bit 4+s: ends badly
  std::array<int16_t, 4> Children{-1, -1, -1, -1};
  uint8_t StartOverlaps = 0;
  uint8_t EndExceeds = 0;
  uint8_t FromTable = 0;
  uint8_t BootState = NotLookedAt;
  uint8_t CopyState = NotLookedAt;
  std::array<uint8_t, 5> Probed{};  // boundary probes done (see LoadBootInfo)
  // The count as the table entry or boot sector states it, before the cut
  // at the disk's end (for the field views).
  uint32_t StatedCount = 0;
  uint8_t EndCapped = 0;  // the stated end lies beyond the disk's end
  // The size its boot sector gives the volume, where that differs from the
  // partition's (a volume that ends inside its partition); 0 otherwise.
  int32_t VolumeSectors = 0;
  // Table rows: bit s, link entry s leads back to a table already read; it
  // is not followed (and bit s of SlotErrors is set).
  uint8_t LoopSlots = 0;
  // Found tables: the row that entry s names where another table already
  // holds it. It stays that table's child; the link is only recorded here.
  std::array<int16_t, 4> LinkedRows{-1, -1, -1, -1};
};

inline constexpr int MaxPartitionRows = 64;

struct PartitionList {
  PhysicalDisk* Disk = nullptr;
  uint8_t Built = 0;
  int16_t RowCount = 0;
  std::array<PartitionEntry, MaxPartitionRows> Rows{};
  std::array<uint8_t, MaxPartitionRows> DisplayOrder{};
  std::array<PartitionEntry, 4> Primaries{};
  uint8_t AutoLoad = 0;
  uint8_t SectorsCorrespond = 1;
  int16_t BootInfoRuns = 0;
  // The volume detector's state, owned by the list. Whoever hangs a detector
  // here also sets FreeDetector, which disposes of it and frees its memory.
  void* Detector = nullptr;
  void (*FreeDetector)(void* detector) = nullptr;
};

enum class MergeSource : uint8_t {
  FromPartitionTable = 0,  // the argument is a type byte
  FromBootSector = 1,      // for these the argument is a PartitionKind
  FromBootCopy = 2,
  FromFoundTable = 3,
};

// Broadcast after every build; info is the disk.
inline constexpr uint16_t CmdPartitionsReloaded = 0x4041;

PartitionList* CreatePartitionList(PhysicalDisk* disk);
void FreePartitionList(PhysicalDisk* disk);
void EnsurePartitionList(PhysicalDisk* disk);
void BuildPartitionList(PartitionList& list);
void InvalidatePartitionsOnWrite(PhysicalDisk* disk, int32_t first, int32_t count);

// Counts are taken as stated (unsigned 32-bit from a table); the row holds
// them cut at the disk's end, marked EndCapped and EndExceeds where cut.
int AddEntry(PartitionList& list, int parent, int slot, uint8_t systemId, int32_t first,
             int64_t count);
// Merging matches a row that starts at `first` with a size that agrees and a
// kind that may be the same partition. Gaps never match, nor does a table
// match a partition. A boot sector also belongs to a partition of the tree
// whose stated size holds its volume.
int MergeEntry(PartitionList& list, uint8_t typeOrKind, int32_t first, int64_t count,
               MergeSource source);
inline int MergeEntry(PartitionList& list, PartitionKind kind, int32_t first, int64_t count,
                      MergeSource source) {
  return MergeEntry(list, uint8_t(kind), first, count, source);
}
int FindEntry(const PartitionList& list, uint8_t systemId, int32_t first, int64_t count);
// The partition of a table at `first` whose stated size holds a volume of
// `kind` and `count` sectors, or -1.
int FindPartitionHolding(const PartitionList& list, PartitionKind kind, int32_t first,
                         int64_t count);
void MarkOverlap(PartitionList& list, int row, bool startOverlaps, bool endExceeds);
int DisplayPositionOf(const PartitionList& list, int row);
int FindEntryByStart(const PhysicalDisk* disk, int32_t sector);
// The row that entry `slot` of the table at `sector` describes: its child,
// or for a found table the row another table holds (LinkedRows).
int ChildOfTableSlot(const PhysicalDisk* disk, int32_t sector, int slot);

// Sector counts and starts read from a disk are unsigned 32-bit; rows hold
// signed 32-bit values. Larger values are held as the largest a row can.
inline int32_t SaturateSectors(int64_t value) {
  if (value < 0) return 0;
  return value > INT32_MAX ? INT32_MAX : int32_t(value);
}
