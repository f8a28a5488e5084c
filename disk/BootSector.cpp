// Recognising boot sectors and partition tables from their bytes.
#include "disk/BootSector.h"

#include "disk/BootSectorBytes.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"

namespace {

// Boot parameter block fields read here.
constexpr std::size_t BytesPerSectorAt = 0x0B;   // word
constexpr std::size_t SectorsPerClusterAt = 0x0D;
constexpr std::size_t NumberOfFatsAt = 0x10;
constexpr std::size_t RootEntriesAt = 0x11;      // word
constexpr std::size_t SectorsPerFatAt = 0x16;    // word
constexpr std::size_t FatSignatureAt = 0x26;     // 29h in a FAT12/FAT16 layout
constexpr std::size_t NtfsTotalAt = 0x28;        // qword
constexpr std::size_t NtfsFileRecordAt = 0x40;   // dword
constexpr std::size_t NtfsIndexBlockAt = 0x44;   // dword
constexpr std::size_t Fat32SignatureAt = 0x42;   // 29h in a FAT32 layout
constexpr uint8_t ExtendedBootSignature = 0x29;
constexpr std::size_t Fat32TotalAt = 0x20;       // dword
constexpr std::size_t Fat32BackupAt = 0x32;      // word: the backup's distance
constexpr std::size_t Fat32SerialAt = 0x43;      // dword
constexpr std::size_t NtfsSerialAt = 0x48;       // qword

bool IsPartitionKind(PartitionKind kind) {
  return kind == PartitionKind::Fat || kind == PartitionKind::Fat32 || kind == PartitionKind::Ntfs ||
         kind == PartitionKind::Unknown;
}

}  // namespace

bool IsBootSector(std::span<const uint8_t> buffer, int32_t, uint16_t sectorSize) {
  if (buffer.size() < ProbeBytes) return false;
  SectorBytes in(buffer);
  if (in.U16(SignatureOffset) != BootSignatureWord) return false;
  if (in.U16(BytesPerSectorAt) != sectorSize) return false;
  switch (in.U8(SectorsPerClusterAt)) {
    case 1: case 2: case 4: case 8: case 16: case 32: case 64: case 128: return true;
    default: return false;
  }
}

bool IsFatBootSector(std::span<const uint8_t> buffer, int32_t sector, uint16_t sectorSize,
                     bool& isFat32) {
  isFat32 = false;
  if (!IsBootSector(buffer, sector, sectorSize)) return false;
  SectorBytes in(buffer);
  if (in.U8(FatSignatureAt) == ExtendedBootSignature) return true;
  if (in.U8(Fat32SignatureAt) == ExtendedBootSignature) {
    isFat32 = true;
    return true;
  }
  return false;
}

bool IsNtfsBootSector(std::span<const uint8_t> buffer, int32_t sector, uint16_t sectorSize) {
  if (!IsBootSector(buffer, sector, sectorSize)) return false;
  SectorBytes in(buffer);
  return in.U8(NumberOfFatsAt) == 0 && in.U16(SectorsPerFatAt) == 0 &&
         in.U16(RootEntriesAt) == 0 && in.U32(NtfsFileRecordAt) != 0 &&
         in.U32(NtfsIndexBlockAt) != 0 && in.U64(NtfsTotalAt) != 0;
}

bool IsExtendedBootRecord(std::span<const uint8_t> buffer, int32_t sector, int64_t totalSectors) {
  if (buffer.size() < ProbeBytes || !HasBootSignature(buffer) || sector < 0) return false;
  bool used = false;
  for (int k = 0; k < 4; ++k) {
    const TableEntryBytes e = ReadTableEntry(buffer, k);
    if (e.Type == 0) continue;
    if (e.BootIndicator != 0 || e.Start == 0 || e.Count == 0) return false;
    const bool link = e.Type == 0x05 || e.Type == 0x0F;
    const int64_t start = link ? int64_t(e.Start) : int64_t(sector) + e.Start;
    if (start >= totalSectors) return false;
    used = true;
  }
  return used;
}

void ReadProbeSector(PhysicalDisk* disk, int64_t sector, std::span<uint8_t> buffer) {
  const std::size_t n = buffer.size() < ProbeBytes ? buffer.size() : ProbeBytes;
  for (std::size_t i = 0; i < n; ++i) buffer[i] = 0;
  if (!disk || sector < 0 || sector >= disk->TotalSectors) return;
  ReadDiskBytes(disk, int32_t(sector), 0, buffer.data(), uint16_t(n));
}

int ClassifyBootRecord(PhysicalDisk* disk, int32_t sector) {
  if (!disk) return -1;
  std::array<uint8_t, ProbeBytes> buffer;
  ReadProbeSector(disk, sector, buffer);
  bool isFat32 = false;
  if (IsFatBootSector(buffer, sector, disk->SectorSize, isFat32)) return isFat32 ? 1 : 0;
  if (IsNtfsBootSector(buffer, sector, disk->SectorSize)) return 2;
  return -1;
}

int FindMbrSlot(PhysicalDisk* disk, int32_t sector, std::array<uint8_t, 16>& entry,
                bool extendedOnly) {
  entry.fill(0);
  if (!disk) return -1;
  std::array<uint8_t, ProbeBytes> mbr;
  ReadProbeSector(disk, 0, mbr);
  for (int i = 0; i < 4; ++i) {
    for (std::size_t b = 0; b < entry.size(); ++b) entry[b] = mbr[TableOffset + 16 * i + b];
    const TableEntryBytes e = ReadTableEntry(mbr, i);
    if (extendedOnly && e.Type != 0x05 && e.Type != 0x0F) continue;
    // Start and count are unsigned on the disk: an entry never wraps round
    // to hold sectors below its start.
    if (e.Type != 0 && sector >= 0 && int64_t(e.Start) <= sector &&
        int64_t(sector) - e.Start < int64_t(e.Count)) {
      return i;
    }
  }
  return -1;
}

namespace {

// The boot sector at `other` is of the same volume as `self`: the same
// layout, total and serial number.
bool SameVolume(PhysicalDisk* disk, int64_t other, std::span<const uint8_t> self, bool ntfs) {
  if (other < 0 || other >= disk->TotalSectors) return false;
  std::array<uint8_t, ProbeBytes> bytes;
  ReadProbeSector(disk, other, bytes);
  SectorBytes a(self), b(bytes);
  if (ntfs) {
    return IsNtfsBootSector(bytes, int32_t(other), disk->SectorSize) && a.U64(NtfsTotalAt) == b.U64(NtfsTotalAt) &&
           a.U64(NtfsSerialAt) == b.U64(NtfsSerialAt);
  }
  bool isFat32 = false;
  return IsFatBootSector(bytes, int32_t(other), disk->SectorSize, isFat32) && isFat32 &&
         a.U32(Fat32TotalAt) == b.U32(Fat32TotalAt) && a.U16(Fat32BackupAt) == b.U16(Fat32BackupAt) &&
         a.U32(Fat32SerialAt) == b.U32(Fat32SerialAt);
}

}  // namespace

bool IsBootSectorCopy(PhysicalDisk* disk, int32_t sector, int kind) {
  if (!disk || sector < 0 || (kind != 1 && kind != 2)) return false;
  const bool ntfs = kind == 2;
  std::array<uint8_t, ProbeBytes> self;
  ReadProbeSector(disk, sector, self);
  SectorBytes in(self);
  int64_t distance = 0;  // from the main boot sector to the backup
  if (ntfs) {
    if (!IsNtfsBootSector(self, sector, disk->SectorSize)) return false;
    const uint64_t total = in.U64(NtfsTotalAt);
    if ((total >> 32) != 0) return false;  // no backup states such a total
    distance = int64_t(total);
  } else {
    bool isFat32 = false;
    if (!IsFatBootSector(self, sector, disk->SectorSize, isFat32) || !isFat32) return false;
    distance = in.U16(Fat32BackupAt);
    if (distance == 0 || distance == 0xFFFF) return false;  // the volume keeps no backup
  }
  const int64_t main = int64_t(sector) - distance;
  if (main < 0) return false;
  // The other sector of the pair, where it is still there.
  if (SameVolume(disk, main, self, ntfs)) return true;
  if (SameVolume(disk, int64_t(sector) + distance, self, ntfs)) return false;
  // The partition rows: a volume starts at a partition's first sector.
  if (const PartitionList* list = disk->DiskPartitions) {
    for (int r = 1; r < list->RowCount; ++r) {
      const PartitionEntry& row = list->Rows[r];
      if (IsPartitionKind(row.Kind) && row.FirstSector == sector) return false;
    }
    for (int r = 1; r < list->RowCount; ++r) {
      const PartitionEntry& row = list->Rows[r];
      if (!IsPartitionKind(row.Kind) || row.FirstSector != main) continue;
      if (!ntfs) return true;
      // NTFS: the backup in the partition's (or its volume's) last sector.
      const int64_t size = row.VolumeSectors ? row.VolumeSectors : row.SectorCount;
      if (size == 0 || int64_t(row.FirstSector) + size - 1 == sector) return true;
    }
  }
  // An NTFS volume that would run past the disk's end from here, but fits
  // before it, ends here.
  return ntfs && int64_t(sector) + distance >= disk->TotalSectors;
}
