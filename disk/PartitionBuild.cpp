// Building the partition list: the MBR, the chain of extended boot records,
// then the pass that marks overlaps and fills the gaps between partitions.
#include <algorithm>
#include <array>

#include "core/Events.h"
#include "disk/BootSectorBytes.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"

namespace {

// Links in an EBR chain.
bool IsLinkType(uint8_t type) { return type == 0x05 || type == 0x0F; }

bool IsTreeRow(const PartitionEntry& e, int r) {
  return (r == 0 || e.PrimarySlot >= 0) && e.Kind != PartitionKind::Unallocated;
}

struct Builder {
  PartitionList& list;
  PhysicalDisk& disk;
  int64_t spt;
  int64_t total;
  int64_t capacity;
  std::array<TableEntryBytes, 4> mbr{};
  // The table sectors read so far, the MBR first. Every EBR read adds a row,
  // so the list's room bounds them.
  std::array<int64_t, MaxPartitionRows + 1> visited{};
  int visitedCount = 0;

  PartitionEntry& Row(int r) { return list.Rows[r]; }

  bool Visited(int64_t sector) const {
    return std::find(visited.begin(), visited.begin() + visitedCount, sector) !=
           visited.begin() + visitedCount;
  }
  void Visit(int64_t sector) {
    if (visitedCount < int(visited.size())) visited[visitedCount++] = sector;
  }

  void ReadSector(int64_t lba, std::array<uint8_t, ProbeBytes>& buffer) {
    buffer.fill(0);
    if (lba < 0 || lba >= total) return;
    ReadDiskBytes(&disk, int32_t(lba), 0, buffer.data(), uint16_t(buffer.size()));
  }

  // Adds a row from a table entry: InBounds := ok, EndExceeds when not ok.
  // `first` lies on the disk.
  int AddChecked(int parent, int slot, uint8_t type, int64_t first, int64_t count, bool ok) {
    const int r = AddEntry(list, parent, slot, type, int32_t(first), count);
    if (r >= 0 && !ok) {
      Row(r).InBounds = 0;
      Row(r).EndExceeds = 1;
    }
    return r;
  }

  // Link entry k of the table in row `link` leads to a table already read.
  void MarkLoop(int link, int k) {
    Row(link).SlotErrors |= uint8_t(1u << k);
    Row(link).LoopSlots |= uint8_t(1u << k);
  }

  // Follows primary entry i and, for an extended partition, its chain of
  // EBRs. False when the list is full: the build ends there.
  bool WalkExtendedChain(int i) {
    if (list.RowCount >= MaxPartitionRows) return false;
    const TableEntryBytes& e = mbr[i];
    const int64_t eFirst = e.Start;
    const int64_t eCount = e.Count;
    if (eFirst >= total) {
      Row(0).SlotErrors |= uint8_t(1u << i);
      return true;
    }
    if (eFirst + eCount > total) Row(0).SlotErrors |= uint8_t(1u << (4 + i));
    const int extRow = AddEntry(list, 0, i, e.Type, int32_t(eFirst), eCount);
    if (extRow < 0) return false;
    if (!IsLinkType(e.Type)) return true;
    // An extended partition at the MBR's sector or at another one's start
    // holds a table already read: it is not read twice.
    if (Visited(eFirst)) {
      MarkLoop(0, i);
      return true;
    }

    const int64_t extEnd = eFirst + eCount;
    int link = extRow;
    int64_t area = eCount;
    int64_t ebr = eFirst;
    std::array<uint8_t, ProbeBytes> sector;
    // A link back to a table already read is marked and not followed, so
    // the chain ends; every turn also adds a row.
    for (;;) {
      Visit(ebr);
      ReadSector(ebr, sector);
      if (!HasBootSignature(sector)) {
        Row(link).BadSignature = 1;
        Row(link).BootState = NotFound;
        return true;
      }
      Row(link).BootState = Found;
      int next = -1;
      int64_t nextEbr = -1, nextArea = 0;
      for (int k = 0; k < 4; ++k) {
        const TableEntryBytes entry = ReadTableEntry(sector, k);
        if (entry.Type == 0x00) continue;
        if (!IsLinkType(entry.Type)) {
          const int64_t start = ebr + entry.Start;
          if (start >= extEnd || start >= total) {
            Row(link).SlotErrors |= uint8_t(1u << k);
            continue;
          }
          bool ok = true;
          if (entry.Start >= area) {
            Row(link).SlotErrors |= uint8_t(1u << k);
            Row(link).EndExceeds = 1;
            ok = false;
          } else if (entry.Count > area - entry.Start) {
            Row(link).SlotErrors |= uint8_t(1u << (4 + k));
            Row(link).EndExceeds = 1;
            ok = false;
          }
          if (AddChecked(link, k, entry.Type, start, entry.Count, ok) < 0) return false;
        } else {
          const int64_t rel = entry.Start;
          const int64_t cnt = entry.Count;
          if (rel == 0 && cnt == 0) continue;  // a blank link entry
          if (rel >= eCount || eFirst + rel >= total) {
            Row(link).SlotErrors |= uint8_t(1u << k);
            continue;
          }
          const int64_t target = eFirst + rel;
          if (Visited(target) || target == nextEbr) {
            MarkLoop(link, k);
            continue;
          }
          bool ok = true;
          if (cnt > eCount - rel) {
            Row(link).SlotErrors |= uint8_t(1u << (4 + k));
            Row(extRow).EndExceeds = 1;
            ok = false;
          }
          // A second link entry keeps its row but is not read: nothing is
          // known of its area (its B stays "not looked at").
          const int r = AddChecked(link, k, entry.Type, target, cnt, ok);
          if (r < 0) return false;
          if (next < 0) {
            next = r;
            nextEbr = target;
            nextArea = cnt;
          }
        }
      }
      if (next < 0) return true;
      link = next;
      ebr = nextEbr;
      area = nextArea;
    }
  }

  // The row above `row` in the display tree, -1 for the root.
  int DisplayParent(int row) const {
    const int level = list.Rows[row].Level;
    for (int j = DisplayPositionOf(list, row) - 1; j >= 0; --j) {
      const int r = list.DisplayOrder[j];
      if (list.Rows[r].Level < level) return r;
    }
    return -1;
  }

  // Adds the unallocated rows of container c for first..end - 1: the part
  // of it on the disk that no partition or table of the tree covers, other
  // than the containers c lies in. False when the list is full.
  bool AddGap(int c, int64_t first, int64_t end) {
    first = std::max<int64_t>(first, 0);
    end = std::min(end, total);
    if (first >= end) return true;
    std::array<bool, MaxPartitionRows> container{};
    for (int up = c, steps = 0; up >= 0 && steps <= MaxPartitionRows; up = DisplayParent(up), ++steps) {
      container[up] = true;
    }
    std::array<std::pair<int64_t, int64_t>, MaxPartitionRows> covered;
    int n = 0;
    for (int r = 0; r < list.RowCount; ++r) {
      const PartitionEntry& e = Row(r);
      if (container[r] || !IsTreeRow(e, r)) continue;
      const int64_t f = e.FirstSector, l = f + std::max<int32_t>(e.SectorCount, 1);
      if (l > first && f < end) covered[n++] = {f, l};
    }
    std::sort(covered.begin(), covered.begin() + n);
    int64_t at = first;
    for (int k = 0; k <= n && at < end; ++k) {
      const int64_t stop = k < n ? std::min(covered[k].first, end) : end;
      if (stop > at && AddEntry(list, c, -1, 0, int32_t(at), stop - at) < 0) return false;
      if (k < n) at = std::max(at, covered[k].second);
    }
    return true;
  }

  // The gap and overlap pass over the rows one level below container c in
  // its display subtree. A table claims its own sector: a row that starts
  // there or inside an earlier row is marked, and so is every earlier row
  // that it runs into. The rest of the table's track is no gap but may hold
  // a partition. An extended partition or EBR link among the rows gets the
  // same pass over its own rows, once its table was read. False when the
  // list is full.
  bool CheckContainer(int c) {
    std::array<int16_t, MaxPartitionRows> rows;
    int n = 0;
    const int level = Row(c).Level;
    for (int j = DisplayPositionOf(list, c) + 1; j < list.RowCount; ++j) {
      const int r = list.DisplayOrder[j];
      if (Row(r).Level <= level) break;
      if (Row(r).Level == level + 1) rows[n++] = int16_t(r);
    }
    const int64_t start = Row(c).FirstSector;
    const int64_t end = start + Row(c).SectorCount;
    const int64_t track = start + spt;
    int64_t pos = start + 1;
    for (int k = 0; k < n; ++k) {
      const int r = rows[k];
      const int64_t first = Row(r).FirstSector;
      if (first < pos) {
        for (int p = 0; p < k; ++p) {
          if (first < int64_t(Row(rows[p]).FirstSector) + Row(rows[p]).SectorCount) {
            MarkOverlap(list, rows[p], false, true);
          }
        }
        MarkOverlap(list, r, true, false);
      } else if (first > std::max(pos, track)) {
        if (!AddGap(c, std::max(pos, track), first)) return false;
      }
      pos = std::max(pos, first + Row(r).SectorCount);
      if (Row(r).Kind == PartitionKind::Extended && Row(r).Level <= 2 &&
          Row(r).BootState != NotLookedAt && !CheckContainer(r)) {
        return false;
      }
    }
    for (int k = 0; k < n; ++k) {
      if (int64_t(Row(rows[k]).FirstSector) + Row(rows[k]).SectorCount > end) {
        MarkOverlap(list, rows[k], false, true);
      }
    }
    return AddGap(c, std::max(pos, track), end);
  }
};

// Where the disk ends for the rows. A drive reached through the extended
// calls reports its own sector count, and that is its end: the geometry
// shown for it is made up and rounded down to whole cylinders. With the
// classic calls the disk ends where its geometry does, and sectors beyond
// it (a geometry typed smaller than the drive) are surplus.
int64_t DiskCapacity(const PhysicalDisk& disk) {
  const int64_t total = std::max<int64_t>(disk.TotalSectors, 0);
  if (disk.AccessMode == 1) return total;
  return int64_t(disk.Cylinders) * disk.Heads * disk.SectorsPerTrack;
}

}  // namespace

void BuildPartitionList(PartitionList& list) {
  if (!list.Disk || !list.Disk->IsHardDisk) return;
  PhysicalDisk& disk = *list.Disk;
  list.RowCount = 0;
  list.BootInfoRuns = 0;
  list.Primaries = {};  // a sector 0 without the signature leaves no entries
  list.Built = 1;
  Builder b{list, disk, disk.SectorsPerTrack, std::max<int64_t>(disk.TotalSectors, 0),
            DiskCapacity(disk)};
  std::array<uint8_t, ProbeBytes> mbr;
  b.ReadSector(0, mbr);

  AddEntry(list, -1, -1, 0x05, 0, b.capacity);
  b.Visit(0);
  bool full = false;
  if (!HasBootSignature(mbr)) {
    list.Rows[0].BadSignature = 1;
    list.Rows[0].BootState = NotFound;
  } else {
    list.Rows[0].BootState = Found;
    for (int i = 0; i < 4; ++i) {
      b.mbr[i] = ReadTableEntry(mbr, i);
      PartitionEntry p;
      p.Kind = KindOfSystemId(b.mbr[i].Type);
      p.SystemId = b.mbr[i].Type;
      p.FirstSector = SaturateSectors(b.mbr[i].Start);
      // As the rows: the count as stated, what lies on the disk as held.
      p.StatedCount = b.mbr[i].Count;
      const int64_t room = std::max<int64_t>(b.total - p.FirstSector, 0);
      p.SectorCount = int32_t(std::min<int64_t>(p.StatedCount, room));
      p.EndCapped = p.StatedCount > room ? 1 : 0;
      p.PrimarySlot = int16_t(i);
      p.Level = 1;
      p.IsPrimary = 1;
      p.Parent = 0;
      p.SlotInParent = int16_t(i);
      p.FromTable = 1;
      list.Primaries[i] = p;
    }
    for (int i = 0; i < 4 && !full; ++i) {
      if (b.mbr[i].Type == 0) continue;
      full = !b.WalkExtendedChain(i);
    }
  }
  if (!full) full = !b.CheckContainer(0);
  if (!full && b.capacity < b.total) {
    MergeEntry(list, PartitionKind::Surplus, int32_t(b.capacity), b.total - b.capacity,
               MergeSource::FromBootSector);
  }
  PostCommand((uint32_t(EvBroadcast) << 16) | CmdPartitionsReloaded,
              reinterpret_cast<intptr_t>(list.Disk));
}
