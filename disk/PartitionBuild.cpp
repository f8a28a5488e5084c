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

struct Builder {
  PartitionList& list;
  PhysicalDisk& disk;
  int64_t spt;
  int64_t total;
  int64_t capacity;
  std::array<TableEntryBytes, 4> mbr{};

  PartitionEntry& Row(int r) { return list.Rows[r]; }

  void ReadSector(int64_t lba, std::array<uint8_t, ProbeBytes>& buffer) {
    buffer.fill(0);
    if (lba < 0 || lba >= total) return;
    ReadDiskBytes(&disk, int32_t(lba), 0, buffer.data(), uint16_t(buffer.size()));
  }

  // Adds a row from a table entry: InBounds := ok, EndExceeds when not ok.
  int AddChecked(int parent, int slot, uint8_t type, int64_t first, int64_t count, bool ok) {
    const int r = AddEntry(list, parent, slot, type, SaturateSectors(first),
                           SaturateSectors(count));
    if (r >= 0 && !ok) {
      Row(r).InBounds = 0;
      Row(r).EndExceeds = 1;
    }
    return r;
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
    const int extRow = AddEntry(list, 0, i, e.Type, int32_t(eFirst), SaturateSectors(eCount));
    if (extRow < 0) return false;
    int link = extRow;
    if (!IsLinkType(e.Type)) return true;

    const int64_t extEnd = eFirst + eCount;
    int64_t area = eCount;
    int64_t ebr = eFirst;
    std::array<uint8_t, ProbeBytes> sector;
    // Every turn adds the row of the next link, so the list's 64 rows bound
    // a chain that loops back.
    for (;;) {
      ReadSector(ebr, sector);
      if (!HasBootSignature(sector)) {
        Row(link).BadSignature = 1;
        Row(link).BootState = NotFound;
        return true;
      }
      Row(link).BootState = Found;
      int next = -1;
      int64_t nextEbr = 0, nextArea = 0;
      for (int k = 0; k < 4; ++k) {
        const TableEntryBytes entry = ReadTableEntry(sector, k);
        if (entry.Type == 0x00) continue;
        if (!IsLinkType(entry.Type)) {
          const int64_t start = ebr + entry.Start;
          if (start >= extEnd || start > INT32_MAX) {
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
          if (rel >= eCount || eFirst + rel > INT32_MAX) {
            Row(link).SlotErrors |= uint8_t(1u << k);
            continue;
          }
          bool ok = true;
          if (cnt > eCount - rel) {
            Row(link).SlotErrors |= uint8_t(1u << (4 + k));
            Row(extRow).EndExceeds = 1;
            ok = false;
          }
          if (rel == 0) continue;
          const int r = AddChecked(link, k, entry.Type, eFirst + rel, cnt, ok);
          if (r < 0) return false;
          if (next < 0) {
            next = r;
            nextEbr = eFirst + rel;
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
  // The gap and overlap pass over the rows below container c, which start
  // at display position j; on return j is the position after c's subtree.
  // Rows one level below c are checked against the running position; an
  // extended partition or EBR link among them gets the same pass over its
  // own rows. False when the list is full.
  bool CheckContainer(int c, int64_t containerEnd, int& j) {
    const int level = Row(c).Level;
    int64_t pos = int64_t(Row(c).FirstSector) + spt;  // the first track holds the table
    int prev = -1;
    while (j < list.RowCount) {
      const int r = list.DisplayOrder[j];
      const int rowLevel = Row(r).Level;
      if (rowLevel <= level) break;
      if (rowLevel != level + 1) {
        ++j;
        continue;
      }
      const int64_t first = Row(r).FirstSector;
      if (first < pos) {
        if (prev >= 0) MarkOverlap(list, prev, false, true);
        MarkOverlap(list, r, true, false);
      } else if (first > pos) {
        if (AddEntry(list, c, -1, 0, int32_t(pos), int32_t(first - pos)) < 0) return false;
        j = DisplayPositionOf(list, r);
      }
      prev = r;
      pos = first + Row(r).SectorCount;
      ++j;
      if (Row(r).Kind == PartitionKind::Extended && rowLevel <= 2) {
        const int64_t end = int64_t(Row(r).FirstSector) + Row(r).SectorCount;
        if (!CheckContainer(r, end, j)) return false;
      }
    }
    if (containerEnd < pos) {
      if (prev >= 0) MarkOverlap(list, prev, false, true);
    } else if (containerEnd > pos && pos <= INT32_MAX) {
      const int gap = AddEntry(list, c, -1, 0, int32_t(pos), SaturateSectors(containerEnd - pos));
      if (gap < 0) return false;
      j = DisplayPositionOf(list, gap) + 1;
    }
    return true;
  }
};

}  // namespace

void BuildPartitionList(PartitionList& list) {
  if (!list.Disk || !list.Disk->IsHardDisk) return;
  PhysicalDisk& disk = *list.Disk;
  list.RowCount = 0;
  list.BootInfoRuns = 0;
  list.Primaries = {};  // a sector 0 without the signature leaves no entries
  list.Built = 1;
  Builder b{list, disk, disk.SectorsPerTrack, std::max<int64_t>(disk.TotalSectors, 0),
            int64_t(disk.Cylinders) * disk.Heads * disk.SectorsPerTrack};
  std::array<uint8_t, ProbeBytes> mbr;
  b.ReadSector(0, mbr);

  AddEntry(list, -1, -1, 0x05, 0, SaturateSectors(b.capacity));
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
      p.SectorCount = SaturateSectors(b.mbr[i].Count);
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
  if (!full) {
    int j = 1;
    full = !b.CheckContainer(0, b.capacity, j);
  }
  if (!full && b.capacity < b.total) {
    MergeEntry(list, PartitionKind::Surplus, SaturateSectors(b.capacity),
               SaturateSectors(b.total - b.capacity), MergeSource::FromBootSector);
  }
  PostCommand((uint32_t(EvBroadcast) << 16) | CmdPartitionsReloaded,
              reinterpret_cast<intptr_t>(list.Disk));
}
