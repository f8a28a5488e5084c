// Turning recognised sectors into rows of the partition list, and the
// boundary probes of LoadBootInfo.
#include <algorithm>

#include "disk/BootSector.h"
#include "disk/BootSectorBytes.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"

namespace {

constexpr std::size_t Total16At = 0x13;    // word
constexpr std::size_t Total32At = 0x20;    // dword
constexpr std::size_t NtfsTotalAt = 0x28;  // qword
constexpr int32_t Fat32BackupDistance = 6;

bool Full(const PartitionList& list) { return list.RowCount >= MaxPartitionRows; }

bool IsTableLink(uint8_t type) { return type == 0x05 || type == 0x0F; }

// Partitioning tools since about 2008 start partitions, and the logical
// drive after each extended boot record, on 1 MiB boundaries: the probes
// look there as well as a track away.
constexpr int64_t AlignedStep = 2048;

// The first 1 MiB boundary after `sector`.
int64_t NextAligned(int64_t sector) { return (sector / AlignedStep + 1) * AlignedStep; }

}  // namespace

int AddFatBootEntry(PartitionList& list, int32_t sector, bool isMain,
                    std::span<const uint8_t> buffer) {
  if (!list.Disk) return -1;
  bool isFat32 = false;
  if (!IsFatBootSector(buffer, sector, list.Disk->SectorSize, isFat32)) return -1;
  if (!isFat32 && !isMain) return -1;  // only FAT32 keeps a backup
  const int64_t start = isMain ? int64_t(sector) : int64_t(sector) - Fat32BackupDistance;
  if (start < 0 || Full(list)) return -1;
  SectorBytes in(buffer);
  const uint16_t total16 = in.U16(Total16At);
  const uint32_t count = (isFat32 || total16 == 0) ? in.U32(Total32At) : total16;
  if (count > uint32_t(INT32_MAX)) return -1;  // no volume of this program's sizes
  return MergeEntry(list, isFat32 ? PartitionKind::Fat32 : PartitionKind::Fat, int32_t(start),
                    int32_t(count),
                    isMain ? MergeSource::FromBootSector : MergeSource::FromBootCopy);
}

int AddNtfsBootEntry(PartitionList& list, int32_t sector, bool isMain,
                     std::span<const uint8_t> buffer) {
  if (!list.Disk) return -1;
  if (!IsNtfsBootSector(buffer, sector, list.Disk->SectorSize)) return -1;
  const uint64_t total = SectorBytes(buffer).U64(NtfsTotalAt);
  const uint32_t n = uint32_t(total);
  // The volume spans total + 1 sectors (the backup sits in the last); a count
  // that a row cannot hold is no volume.
  if (n >= uint32_t(INT32_MAX) || sector < 0) return -1;
  int64_t start = sector;
  if (!isMain) {
    if ((total >> 32) != 0 || n > uint32_t(sector)) return -1;
    start = int64_t(sector) - n;
  } else {
    // A main boot sector is a volume only where the volume fits: on the disk,
    // or inside the partition that a table puts there (a disk that is cut
    // short, or larger than can be reached).
    const int64_t room = int64_t(list.Disk->TotalSectors) - sector;
    if (total >= uint64_t(std::max<int64_t>(room, 0)) &&
        ((total >> 32) != 0 ||
         FindPartitionHolding(list, PartitionKind::Ntfs, sector, int64_t(n) + 1) < 0)) {
      return -1;
    }
  }
  if (Full(list)) return -1;
  return MergeEntry(list, PartitionKind::Ntfs, int32_t(start), int64_t(n) + 1,
                    isMain ? MergeSource::FromBootSector : MergeSource::FromBootCopy);
}

int AddUnknownBootEntry(PartitionList& list, int32_t sector, bool isMain,
                        std::span<const uint8_t> buffer) {
  if (!list.Disk || !isMain || Full(list)) return -1;
  if (!IsBootSector(buffer, sector, list.Disk->SectorSize)) return -1;
  return MergeEntry(list, PartitionKind::Unknown, sector, 0, MergeSource::FromBootSector);
}

int AddFoundTable(PartitionList& list, int32_t sector, std::span<const uint8_t> buffer) {
  if (!list.Disk || buffer.size() < ProbeBytes || !HasBootSignature(buffer)) return -1;
  std::array<TableEntryBytes, 4> entries;
  int64_t end = 0;
  for (int k = 0; k < 4; ++k) {
    entries[k] = ReadTableEntry(buffer, k);
    if ((entries[k].BootIndicator & 0x7F) != 0) return -1;
    const uint8_t type = entries[k].Type;
    if (type == 0 || IsTableLink(type)) continue;
    end = std::max(end, int64_t(entries[k].Start) + entries[k].Count);
  }
  if (end == 0) return -1;  // a table without a data partition is not taken
  // A table of the tree that was read at this sector is that same table.
  for (int r = 0; r < list.RowCount; ++r) {
    const PartitionEntry& row = list.Rows[r];
    if (row.FirstSector == sector && row.Kind == PartitionKind::Extended && row.FromTable &&
        row.BootState == Found && (r == 0 || row.PrimarySlot >= 0)) {
      return -1;
    }
  }
  // Its own row, or the row of the same table found before; never a row
  // that came from a table entry.
  const int t = MergeEntry(list, PartitionKind::Extended, sector, 0, MergeSource::FromFoundTable);
  if (t < 0) return -1;
  list.Rows[t].BootState = Found;
  const int64_t total = list.Disk->TotalSectors;
  int lowest = -1;
  for (int k = 0; k < 4; ++k) {
    const TableEntryBytes& e = entries[k];
    if (e.Type == 0 || IsTableLink(e.Type)) continue;
    const int64_t start = int64_t(sector) + e.Start;
    // An entry that names the table's own sector would make the table row
    // its own child (or parent); one beyond the disk holds nothing to show.
    if (e.Start == 0 || start >= total) {
      list.Rows[t].SlotErrors |= uint8_t(1u << k);
      continue;
    }
    if (list.Rows[t].Children[k] >= 0) continue;  // found before
    const int found = FindEntry(list, e.Type, int32_t(start), e.Count);
    if (found >= 0) {
      PartitionEntry& row = list.Rows[found];
      if (row.Parent < 0) {
        // A loose row (found by its boot sector) is this entry's partition.
        row.Parent = int16_t(t);
        row.SlotInParent = int16_t(k);
        list.Rows[t].Children[k] = int16_t(found);
      } else if (row.Parent != t || row.SlotInParent != k) {
        // Another table holds it: a row has one parent, the link is a mark.
        list.Rows[t].LinkedRows[k] = int16_t(found);
      }
      continue;
    }
    const int r = MergeEntry(list, e.Type, int32_t(start), e.Count,
                             MergeSource::FromPartitionTable);
    if (r < 0) return -1;
    list.Rows[r].Parent = int16_t(t);
    list.Rows[r].SlotInParent = int16_t(k);
    list.Rows[t].Children[k] = int16_t(r);
    if (lowest < 0 || r < lowest) lowest = r;
  }
  return lowest;
}

int ProbeSector(PartitionList& list, int32_t sector, std::span<uint8_t> buffer, bool* read) {
  if (read) *read = false;
  if (Full(list) || !list.Disk) return -1;
  ReadProbeSector(list.Disk, sector, buffer);
  if (read) *read = true;
  int r = AddFatBootEntry(list, sector, true, buffer);
  if (r < 0) r = AddNtfsBootEntry(list, sector, true, buffer);
  if (r < 0) r = AddUnknownBootEntry(list, sector, true, buffer);
  return r;
}

void ProbeBoundary(PartitionList& list, int64_t sector, std::span<uint8_t> buffer, bool tryTable,
                   bool probeMain, bool probeBefore) {
  if (!list.Disk || buffer.size() < ProbeBytes) return;
  const int64_t total = list.Disk->TotalSectors;
  if (probeBefore && sector > 0 && sector - 1 < total) {
    ReadProbeSector(list.Disk, sector - 1, buffer);
    AddNtfsBootEntry(list, int32_t(sector - 1), false, buffer);
  }
  if (probeMain && sector >= 0 && sector < total) {
    bool read = false;
    if (ProbeSector(list, int32_t(sector), buffer, &read) < 0 && read && tryTable) {
      AddFoundTable(list, int32_t(sector), buffer);
    }
  }
  if (probeMain && sector >= 0 && total - sector > Fat32BackupDistance) {
    ReadProbeSector(list.Disk, sector + Fat32BackupDistance, buffer);
    AddFatBootEntry(list, int32_t(sector + Fat32BackupDistance), false, buffer);
  }
}

namespace {

// Probes the first sector (and the FAT32 backup) of every partition row whose
// B or C is still open, and the last sector of every NTFS row for its backup.
void PartitionPass(PartitionList& list, std::span<uint8_t> buffer) {
  const int64_t total = list.Disk->TotalSectors;
  const int count = list.RowCount;
  for (int i = 0; i < count; ++i) {
    if (list.Rows[i].Kind <= PartitionKind::Extended) continue;
    if (list.Rows[i].BootState == NotLookedAt || list.Rows[i].CopyState == NotLookedAt) {
      ProbeBoundary(list, list.Rows[i].FirstSector, buffer, false, true, false);
      PartitionEntry& row = list.Rows[i];
      if (row.BootState == NotLookedAt) row.BootState = NotFound;
      if (row.Kind == PartitionKind::Fat32 && row.CopyState == NotLookedAt) row.CopyState = NotFound;
    }
    const PartitionEntry& row = list.Rows[i];
    // The backup lies in the volume's last sector, which is the partition's
    // unless the volume ends inside it.
    const int32_t size = row.VolumeSectors ? row.VolumeSectors : row.SectorCount;
    if (row.Kind == PartitionKind::Ntfs && total - row.FirstSector >= size) {
      ProbeBoundary(list, int64_t(row.FirstSector) + size, buffer, false, false, true);
      if (list.Rows[i].CopyState == NotLookedAt) list.Rows[i].CopyState = NotFound;
    }
  }
}

}  // namespace

void LoadBootInfo(PartitionList& list) {
  if (!list.Disk) return;
  std::array<uint8_t, 2048> buffer{};
  const int64_t total = list.Disk->TotalSectors;
  const int64_t spt = list.Disk->SectorsPerTrack;
  if (list.BootInfoRuns < 256) ++list.BootInfoRuns;
  const bool firstRun = list.BootInfoRuns == 1;
  if (firstRun) PartitionPass(list, buffer);

  for (int j = 1; j < list.RowCount;) {
    const int i = list.DisplayOrder[j];
    const PartitionEntry& row = list.Rows[i];
    if (row.PrimarySlot >= 0 && row.Kind != PartitionKind::Unallocated) {
      ++j;
      continue;
    }
    const PartitionKind kind = row.Kind;
    const int64_t s = row.FirstSector;
    const bool hasEnd = row.SectorCount != 0 && total - s >= row.SectorCount;
    const int64_t e = s + row.SectorCount;
    std::array<uint8_t, 5>& probed = list.Rows[i].Probed;
    if (kind != PartitionKind::Extended && s >= spt && !probed[0]) {
      ProbeBoundary(list, s - spt, buffer, false, false, true);
      // The NTFS backup before an extended boot record 1 MiB ahead.
      if (s >= AlignedStep && AlignedStep != spt) ProbeBoundary(list, s - AlignedStep, buffer, false, false, true);
      probed[0] = 1;
    }
    if (!probed[1]) {
      ProbeBoundary(list, s, buffer, kind == PartitionKind::Unallocated, true, true);
      probed[1] = 1;
      PartitionEntry& r = list.Rows[i];
      if (r.Kind > PartitionKind::Extended && r.BootState == NotLookedAt) r.BootState = NotFound;
      if (r.Kind == PartitionKind::Fat32 && r.CopyState == NotLookedAt) r.CopyState = NotFound;
    }
    if ((kind == PartitionKind::Unallocated || kind == PartitionKind::Extended) && !probed[2]) {
      if (total - s > spt) ProbeBoundary(list, s + spt, buffer, false, true, false);
      // There an extended boot record may stand as well as a boot sector.
      const int64_t aligned = NextAligned(s);
      if (aligned != s + spt && aligned < total) ProbeBoundary(list, aligned, buffer, true, true, false);
      probed[2] = 1;
    }
    if (hasEnd && !probed[3]) {
      ProbeBoundary(list, e, buffer, true, true, true);
      probed[3] = 1;
      PartitionEntry& r = list.Rows[i];
      if (r.Kind == PartitionKind::Ntfs && r.CopyState == NotLookedAt) r.CopyState = NotFound;
    }
    if (hasEnd && !probed[4]) {
      if (total - e >= spt) ProbeBoundary(list, e + spt, buffer, false, true, false);
      // A volume that ends short of its partition: the next partition, or
      // extended boot record, starts on the boundary after it.
      const int64_t aligned = NextAligned(e);
      if (aligned != e + spt && aligned < total) ProbeBoundary(list, aligned, buffer, true, true, false);
      probed[4] = 1;
    }
    j = DisplayPositionOf(list, i) + 1;
  }
  PartitionPass(list, buffer);
}
