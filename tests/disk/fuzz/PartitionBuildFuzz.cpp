// Builds the partition list of a fuzzed disk held in memory and runs the
// boot-sector probes over it twice; after each step the list must keep its
// structure (see PartitionListChecks.h), else the run aborts.
//
// Input: a 12-byte header, then pieces of 4 + 512 bytes, each a sector
// number (taken modulo the disk's size) and the first 512 bytes of that
// sector; everything else on the disk reads as zeros.
//   bytes 0-3  sectors on the disk (little-endian, 1 at least)
//   byte 4     bit 0: no BIOS extensions; bit 1: the geometry of bytes 5-8;
//              bits 2-3: sector size 512, 1024, 2048 (3: 512)
//   bytes 5-6  cylinders, byte 7 heads, byte 8 sectors per track
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "core/Screen.h"
#include "disk/BootSector.h"
#include "disk/DriveTable.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "host/MemoryImage.h"
#include "host/Video.h"
#include "tests/disk/PartitionListChecks.h"

namespace {

constexpr std::size_t HeaderBytes = 12;
constexpr std::size_t PieceBytes = 4 + 512;
constexpr int MaxPieces = 64;
constexpr uint8_t Drive = 0x80;

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Check(const PartitionList& list, const char* when) {
  const std::string fault = partition_test::CheckPartitionList(list);
  if (fault.empty()) return;
  std::fprintf(stderr, "partition list broken %s: %s\n", when, fault.c_str());
  std::abort();
}

host::MemoryImage& Image() {
  static host::MemoryImage* image = new host::MemoryImage;
  return *image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  host::SetVideoMode(132, 25);
  InitVideo();
  if (!Image().Valid()) {
    std::fprintf(stderr, "no memory image\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < HeaderBytes) return 0;
  const uint32_t stated = Le32(data);
  const int64_t sectors = stated == 0 ? 1 : stated > INT32_MAX ? INT32_MAX : stated;
  const uint8_t flags = data[4];
  static constexpr uint32_t SectorSizes[] = {512, 1024, 2048, 512};
  host::DriveOptions options;
  options.noExt = flags & 1;
  if (flags & 2) {
    options.cylinders = 1 + (data[5] | data[6] << 8) % 1024;
    options.heads = 1 + data[7] % 255;
    options.sectorsPerTrack = 1 + data[8] % 63;
  }
  const uint32_t sectorSize = SectorSizes[(flags >> 2) & 3];
  options.sectorSize = sectorSize;

  host::MemoryImage& image = Image();
  if (!image.Reset(uint64_t(sectors) * sectorSize)) return 0;
  std::size_t at = HeaderBytes;
  for (int piece = 0; piece < MaxPieces && at < size; ++piece, at += PieceBytes) {
    const std::size_t n = size - at < PieceBytes ? size - at : PieceBytes;
    if (n <= 4) break;
    const uint64_t lba = Le32(data + at) % uint64_t(sectors);
    image.Write(lba * sectorSize, std::span(data + at + 4, n - 4));
  }
  std::string error;
  if (!image.Attach(Drive, options, error)) return 0;

  static DriveTable table;
  EnumerateDrives(table);
  PhysicalDisk* disk = nullptr;
  for (int i = 0; i < table.Count; ++i) {
    // As the drive dialog opens a drive: only a geometry that passes the checks.
    if (table.Drives[i].BiosDrive == Drive && ValidateGeometry(table.Drives[i])) {
      disk = CreateDisk(table.Drives[i]);
    }
  }
  if (disk) {
    if (PartitionList* list = CreatePartitionList(disk)) {
      BuildPartitionList(*list);
      Check(*list, "after the build");
      LoadBootInfo(*list);
      Check(*list, "after the boot-sector probes");
      LoadBootInfo(*list);
      Check(*list, "after the second run of the probes");
      // Main or backup, from the fuzzed boot sectors and the rows, for the
      // sectors of every row's start and end and the ones the pieces wrote.
      for (int r = 0; r < list->RowCount; ++r) {
        const int64_t first = list->Rows[r].FirstSector;
        for (int64_t s : {first, first + 6, first + int64_t(list->Rows[r].SectorCount) - 1}) {
          if (s < 0 || s > INT32_MAX) continue;
          IsBootSectorCopy(disk, int32_t(s), 1);
          IsBootSectorCopy(disk, int32_t(s), 2);
        }
      }
    }
    for (std::size_t p = HeaderBytes; p + 4 < size; p += PieceBytes) {
      const int32_t s = int32_t(Le32(data + p) % uint64_t(sectors));
      std::array<uint8_t, 512> bytes{};
      ReadDiskBytes(disk, s, 0, bytes.data(), uint16_t(bytes.size()));
      IsExtendedBootRecord(bytes, s, disk->TotalSectors);
      IsBootSectorCopy(disk, s, ClassifyBootRecord(disk, s));
    }
    FreePartitionList(disk);
    FreeDisk(disk);
  }
  host::DetachAllDisks();
  host::ClearDiskCallLog();
  return 0;
}
