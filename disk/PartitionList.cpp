// The partition list's rows: creation and release, placing rows in the
// display tree, merging what the probes find, and lookups.
#include <algorithm>
#include <new>

#include "core/MemBlock.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"

// Keeps the rows of a disk's partition list and the order in which they are shown. Rows are only
// appended, so a row number stays good until the whole list is dropped, while DisplayOrder holds
// the row numbers in tree order and is shifted on each insertion. AddEntry places table entries
// below their parent, and MergeEntry matches other finds to existing rows or adds them.
// EnsurePartitionList creates and builds the list on demand; InvalidatePartitionsOnWrite drops its
// rows when a write touches the start of the disk or of a partition.
PartitionKind KindOfSystemId(uint8_t systemId) {
  switch (systemId) {
    case 0x00: return PartitionKind::Unallocated;
    case 0x01: case 0x04: case 0x06: case 0x0E: return PartitionKind::Fat;
    case 0x0B: case 0x0C: case 0x1B: case 0x1C: return PartitionKind::Fat32;
    case 0x07: case 0x17: return PartitionKind::Ntfs;
    case 0x05: case 0x0F: return PartitionKind::Extended;
    default: return PartitionKind::Unknown;
  }
}

PartitionList* CreatePartitionList(PhysicalDisk* disk) {
  if (!disk) return nullptr;
  void* block = MemAlloc(int32_t(sizeof(PartitionList)));
  if (!block) return nullptr;
  // MemAlloc gives a raw block, so the list is constructed in place; FreePartitionList accordingly
  // calls the destructor itself before MemFree.
  auto* list = new (block) PartitionList{};
  list->Disk = disk;
  list->SectorsCorrespond = 1;
  disk->DiskPartitions = list;
  return list;
}

void FreePartitionList(PhysicalDisk* disk) {
  if (!disk || !disk->DiskPartitions) return;
  PartitionList* list = disk->DiskPartitions;
  // The detector goes first, as both its pointer and the function that frees it are held in the
  // list. Without such a function it is released as a plain memory block.
  if (list->Detector) {
    if (list->FreeDetector) {
      list->FreeDetector(list->Detector);
    } else {
      MemFree(list->Detector);
    }
    list->Detector = nullptr;
  }
  list->~PartitionList();
  MemFree(list);
  disk->DiskPartitions = nullptr;
}

// DiskPartitions stays null when creation fails, so callers must test it. BuildPartitionList does
// not set Built for a disk that is no hard disk; the build is then tried again on the next call.
void EnsurePartitionList(PhysicalDisk* disk) {
  if (!disk) return;
  if (!disk->DiskPartitions && !CreatePartitionList(disk)) return;
  if (!disk->DiskPartitions->Built) BuildPartitionList(*disk->DiskPartitions);
}

// The inverse of DisplayOrder, by linear search; -1 for a negative row or one no longer in the
// list.
int DisplayPositionOf(const PartitionList& list, int row) {
  if (row < 0) return -1;
  for (int j = 0; j < list.RowCount; ++j) {
    if (list.DisplayOrder[j] == row) return j;
  }
  return -1;
}

namespace {

// Needs RowCount still without the new row, so callers raise it afterwards. With the order 0, 1,
// 2, inserting row 3 at position 1 gives 0, 3, 1, 2.
void InsertDisplay(PartitionList& list, int position, int row) {
  for (int j = list.RowCount; j > position; --j) list.DisplayOrder[j] = list.DisplayOrder[j - 1];
  list.DisplayOrder[position] = uint8_t(row);
}

// A count of 0 stands for a size not known and agrees with any other.
bool SameSize(int64_t a, int64_t b) { return a == b || a == 0 || b == 0; }

bool IsDataKind(PartitionKind kind) {
  return kind == PartitionKind::Fat || kind == PartitionKind::Fat32 ||
         kind == PartitionKind::Ntfs || kind == PartitionKind::Unknown;
}

// Whether `row` may be what a source of `kind` describes. Unknown stands for
// any data partition; a gap is never a partition, a table never a data
// partition, and a table found by the probes is only ever a table found
// there before, never a row that came from a table entry.
bool SameKind(const PartitionEntry& row, PartitionKind kind, MergeSource source) {
  if (source == MergeSource::FromFoundTable) {
    return row.Kind == PartitionKind::Extended && row.FromTable == 0;
  }
  if (IsDataKind(row.Kind) && IsDataKind(kind)) {
    return row.Kind == kind || row.Kind == PartitionKind::Unknown ||
           kind == PartitionKind::Unknown;
  }
  return row.Kind == kind && kind != PartitionKind::Unallocated;
}

// Sets the row's count as stated and cuts what the row holds at the disk's
// end, so that no row reaches past it (or past the largest sector number).
void SetCount(const PartitionList& list, PartitionEntry& e, int64_t count) {
  count = std::clamp<int64_t>(count, 0, UINT32_MAX);
  e.StatedCount = uint32_t(count);
  const int64_t end = list.Disk ? std::max<int32_t>(list.Disk->TotalSectors, 0) : INT32_MAX;
  // Not below 0, so a row that starts at or past the end holds no sectors. On a disk of 1000
  // sectors, a row at 900 with count 200 has room for 100: StatedCount is 200, SectorCount 100,
  // and both end flags are set.
  const int64_t room = std::max<int64_t>(end - e.FirstSector, 0);
  if (count > room) {
    e.SectorCount = int32_t(room);
    e.EndCapped = 1;
    e.EndExceeds = 1;
  } else {
    e.SectorCount = int32_t(count);
  }
}

// A partition that a table states with room for a volume of `count` sectors.
bool Holds(const PartitionEntry& row, int64_t count) {
  // Compares with the stated count, not the held one, so a partition cut at the disk's end can
  // still match its volume. An unknown count of 0 never fits.
  return row.FromTable && IsDataKind(row.Kind) && count > 0 && count <= row.StatedCount;
}

void MarkSource(PartitionEntry& row, MergeSource source) {
  switch (source) {
    case MergeSource::FromPartitionTable: row.FromTable = 1; break;
    case MergeSource::FromBootSector: row.BootState = Found; break;
    case MergeSource::FromBootCopy: row.CopyState = Found; break;
    // FromTable stays 0, which is what SameKind asks for when the same table is found again.
    case MergeSource::FromFoundTable: break;
  }
}

}  // namespace

// Appends a row and shows it below `parent`; a negative parent makes the root. Returns the row
// number, or -1 when the list is full or the parent does not exist. A negative slot, as for a gap,
// gives a row that no table slot points to.
int AddEntry(PartitionList& list, int parent, int slot, uint8_t systemId, int32_t first,
             int64_t count) {
  if (list.RowCount >= MaxPartitionRows) return -1;
  if (parent >= list.RowCount) return -1;
  const int r = list.RowCount;
  PartitionEntry e;
  e.Kind = KindOfSystemId(systemId);
  int position = 0;
  if (parent < 0) {
    e.Level = 0;
  } else {
    const PartitionEntry& p = list.Rows[parent];
    e.Level = uint8_t(p.Level + 1);
    // EBR links stay one level below the extended partition however long
    // the chain is.
    if (e.Kind == PartitionKind::Extended && p.Level > 1) e.Level = 2;
    position = DisplayPositionOf(list, parent) + 1;
    // Passes over earlier siblings together with their subtrees. It stops where the parent's
    // subtree ends or at a sibling that starts later: with siblings at 63 and 5000, a row at 2000
    // goes after everything below 63. Equal starts keep the order in which they were added.
    while (position < list.RowCount) {
      const PartitionEntry& q = list.Rows[list.DisplayOrder[position]];
      if (q.Level < e.Level) break;
      if (q.Level == e.Level && q.FirstSector > first) break;
      ++position;
    }
  }
  e.SystemId = systemId;
  e.FirstSector = first;
  SetCount(list, e, count);
  if (slot < 0 || e.Level == 0) {
    e.PrimarySlot = -1;
  } else if (e.Level == 1) {
    e.PrimarySlot = int16_t(slot);
  } else {
    // Rows deeper in the tree inherit the MBR slot they descend from. A PrimarySlot of 0 or more
    // thus also tells partitions and tables of the tree from gaps, which other functions here rely
    // on.
    e.PrimarySlot = list.Rows[parent].PrimarySlot;
  }
  e.IsPrimary = (e.Level == 1 && slot >= 0) ? 1 : 0;
  e.Parent = int16_t(parent);
  e.SlotInParent = int16_t(slot >= 0 && slot < 4 ? slot : -1);
  e.FromTable = 1;
  list.Rows[r] = e;
  InsertDisplay(list, position, r);
  if (parent >= 0 && slot >= 0 && slot < 4) list.Rows[parent].Children[slot] = int16_t(r);
  // Raised after InsertDisplay, which needs the old count, and before MarkOverlap, which ignores
  // rows at or beyond the count.
  list.RowCount = int16_t(r + 1);
  if (e.EndCapped) MarkOverlap(list, r, false, true);
  return r;
}

// Looks for a row with the same start, a fitting kind and an agreeing size, and marks it with the
// source. Failing that, it takes a table partition large enough for the volume, and only then adds
// a row. `typeOrKind` is a system ID for FromPartitionTable and a PartitionKind for every other
// source. Returns the row, or -1 when a new one finds the list full.
int MergeEntry(PartitionList& list, uint8_t typeOrKind, int32_t first, int64_t count,
               MergeSource source) {
  const PartitionKind kind = source == MergeSource::FromPartitionTable
                                 ? KindOfSystemId(typeOrKind)
                                 : PartitionKind(typeOrKind);
  const bool bootSector =
      source == MergeSource::FromBootSector || source == MergeSource::FromBootCopy;
  int holder = -1;  // a partition of a table whose stated size holds the volume
  int position = -1;  // a new row goes before the first that starts later
  for (int j = 0; j < list.RowCount; ++j) {
    const int i = list.DisplayOrder[j];
    PartitionEntry& row = list.Rows[i];
    if (position < 0 && row.FirstSector > first) position = j;
    if (row.FirstSector != first || !SameKind(row, kind, source)) continue;
    if (!SameSize(row.StatedCount, count)) {
      // Only remembered, because a later row may still agree in size and that match is preferred.
      if (bootSector && holder < 0 && Holds(row, count)) holder = i;
      continue;
    }
    if (row.SystemId == 0 && source == MergeSource::FromPartitionTable) row.SystemId = typeOrKind;
    if (row.Kind == PartitionKind::Unknown) row.Kind = kind;
    if (row.StatedCount == 0 && count != 0) {
      // A partition of the tree keeps the size its entry gives, which the
      // gaps beside it were listed by; the volume's own size is noted.
      if (row.PrimarySlot >= 0) {
        row.VolumeSectors = SaturateSectors(count);
      } else {
        SetCount(list, row, count);
      }
    }
    MarkSource(row, source);
    return i;
  }
  // A partition stated with 2048000 sectors whose boot sector says 2047999 ends up here: the row
  // keeps its stated size and 2047999 goes into VolumeSectors.
  if (holder >= 0) {
    PartitionEntry& row = list.Rows[holder];
    if (row.Kind == PartitionKind::Unknown) row.Kind = kind;
    row.VolumeSectors = SaturateSectors(count);
    MarkSource(row, source);
    return holder;
  }
  if (list.RowCount >= MaxPartitionRows) return -1;
  if (position < 0) position = list.RowCount;
  const int r = list.RowCount;
  PartitionEntry e;
  e.Kind = kind;
  e.SystemId = source == MergeSource::FromPartitionTable ? typeOrKind : 0;
  e.FirstSector = first;
  SetCount(list, e, count);
  // Deeper than the levels 0 to 3 that the build gives to tree rows, so AddEntry's sibling search
  // and CheckContainer step over these rows.
  e.Level = 4;
  MarkSource(e, source);
  list.Rows[r] = e;
  InsertDisplay(list, position, r);
  list.RowCount = int16_t(r + 1);
  return r;
}

// The match MergeEntry makes for a table entry, without changing the row. System ID 0 finds
// nothing, since SameKind refuses gaps.
int FindEntry(const PartitionList& list, uint8_t systemId, int32_t first, int64_t count) {
  const PartitionKind kind = KindOfSystemId(systemId);
  for (int position = 0; position < list.RowCount; ++position) {
    const int i = list.DisplayOrder[position];
    const PartitionEntry& row = list.Rows[i];
    if (row.FirstSector == first && SameSize(row.StatedCount, count) &&
        SameKind(row, kind, MergeSource::FromPartitionTable)) {
      return i;
    }
  }
  return -1;
}

// Finds the row MergeEntry would take as holder; a stated size equal to `count` is accepted too.
int FindPartitionHolding(const PartitionList& list, PartitionKind kind, int32_t first,
                         int64_t count) {
  for (int j = 0; j < list.RowCount; ++j) {
    const int i = list.DisplayOrder[j];
    const PartitionEntry& row = list.Rows[i];
    if (row.FirstSector == first && SameKind(row, kind, MergeSource::FromBootSector) &&
        Holds(row, count)) {
      return i;
    }
  }
  return -1;
}

// Sets the flags on the row and also in its parent's SlotErrors, where bit `slot` stands for the
// start and bit 4 + `slot` for the end: slot 2 gives 0x04 and 0x40. Rows without a table slot,
// such as gaps, get only their own flags. Bits are added, never cleared.
void MarkOverlap(PartitionList& list, int row, bool startOverlaps, bool endExceeds) {
  if (row < 0 || row >= list.RowCount) return;
  PartitionEntry& e = list.Rows[row];
  if (startOverlaps) e.StartOverlaps = 1;
  if (endExceeds) e.EndExceeds = 1;
  if (e.Parent < 0 || e.Parent >= list.RowCount || e.SlotInParent < 0 || e.SlotInParent > 3) {
    return;
  }
  uint8_t& errors = list.Rows[e.Parent].SlotErrors;
  if (startOverlaps) errors = uint8_t(errors | (1u << e.SlotInParent));
  if (endExceeds) errors = uint8_t(errors | (1u << (4 + e.SlotInParent)));
}

// Several rows can start at one sector. The root or a row of the tree wins at once; otherwise the
// last match in row order is returned.
int FindEntryByStart(const PhysicalDisk* disk, int32_t sector) {
  if (!disk || !disk->DiskPartitions) return -1;
  const PartitionList& list = *disk->DiskPartitions;
  int last = -1;
  for (int i = 0; i < list.RowCount; ++i) {
    const PartitionEntry& row = list.Rows[i];
    if (row.FirstSector != sector) continue;
    if (i == 0 || row.PrimarySlot >= 0) return i;
    last = i;
  }
  return last;
}

int ChildOfTableSlot(const PhysicalDisk* disk, int32_t sector, int slot) {
  if (slot < 0 || slot > 3) return -1;
  int row = FindEntryByStart(disk, sector);
  // A row was found, so the disk and its list are known to exist below.
  if (row < 0) return -1;
  // A partition whose first sector holds a table found there: the table's row.
  const PartitionList& list = *disk->DiskPartitions;
  for (int r = 0; r < list.RowCount && list.Rows[row].Kind != PartitionKind::Extended; ++r) {
    if (list.Rows[r].FirstSector == sector && list.Rows[r].Kind == PartitionKind::Extended) row = r;
  }
  const PartitionEntry& table = list.Rows[row];
  // The child that AddEntry recorded comes first; LinkedRows is consulted only for a slot without
  // one.
  return table.Children[slot] >= 0 ? table.Children[slot] : table.LinkedRows[slot];
}

void InvalidatePartitionsOnWrite(PhysicalDisk* disk, int32_t first, int32_t count) {
  if (!disk || !disk->DiskPartitions || count <= 0) return;
  PartitionList& list = *disk->DiskPartitions;
  // Summed in 64 bits, as first + count can pass the int32_t range.
  const int64_t end = int64_t(first) + count;
  for (int i = 0; i < list.RowCount; ++i) {
    const PartitionEntry& row = list.Rows[i];
    // Only the starts of the root and of tree rows count, not gaps or rows merged in beside the
    // tree. A write of 8 sectors at 60 covers 60 to 67 and so hits a partition at 63; a write
    // further inside that partition leaves the list alone.
    if (i != 0 && row.PrimarySlot < 0) continue;
    if (row.FirstSector >= first && row.FirstSector < end) {
      list.RowCount = 0;
      if (list.AutoLoad) BuildPartitionList(list);
      // The loop cannot go on, as the rows it walks have been dropped or rebuilt.
      return;
    }
  }
}
