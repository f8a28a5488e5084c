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

}  // namespace

bool IsBootSector(std::span<const uint8_t> buffer, int32_t, uint16_t sectorSize) {
  if (buffer.size() < ProbeBytes) return false;
  SectorBytes in(buffer);
  if (in.U16(SignatureOffset) != BootSignature) return false;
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
