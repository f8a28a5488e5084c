// The search for NTFS records at disk sectors. Each sector is read once,
// past the sector cache, into a window of the 32 KB buffer that slides with
// the search; a sector with the record's signature gets the sectors behind
// it that its update sequence covers, and is a hit when that checks.
#include <algorithm>
#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/Fixups.h"
#include "ntfs/NtfsLayout.h"
#include "shell/SectorSearch.h"

namespace {

constexpr int32_t WindowBytes = 32768;
constexpr int ReadOp = 2;

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The sectors of the record that starts at `record`, by its update-sequence
// count; 0 when it declares none or more than the window holds.
int32_t RecordSectors(const uint8_t* record, uint16_t sectorSize, int32_t capacity) {
  const uint16_t count = uint16_t(record[FileRecordHeader::UsaCount.Offset] |
                                  record[FileRecordHeader::UsaCount.Offset + 1] << 8);
  const int64_t bytes = FixupRecordSize(count);
  const int64_t sectors = (bytes + sectorSize - 1) / sectorSize;
  return bytes == 0 || sectors > capacity ? 0 : int32_t(std::max<int64_t>(sectors, 1));
}

void ReadSector(PhysicalDisk* disk, int64_t sector, uint8_t* dest) {
  if (sector < disk->TotalSectors)
    ReadWriteSectors(ReadOp, disk, int32_t(sector), 1, dest);
  else
    std::memset(dest, 0, disk->SectorSize);  // past the disk's end
}

}  // namespace

int32_t SearchRecordSignature(int kind, PhysicalDisk* disk, int32_t from) {
  const uint32_t magic = kind == IndexRecordSignature ? IndxMagic : FileMagic;
  const uint16_t sectorSize = disk->SectorSize;
  const int32_t capacity = sectorSize ? WindowBytes / sectorSize : 0;
  if (capacity < 1) return -1;
  auto* buffer = static_cast<uint8_t*>(MemAlloc(WindowBytes));
  if (!buffer) return -1;
  const int32_t total = disk->TotalSectors;
  int32_t found = -1;
  // The window: `held` consecutive sectors from s, `start` sectors into the
  // buffer.
  int32_t start = 0, held = 0, counter = 0;
  for (int64_t s = from < 0 ? 0 : int64_t(from) + 1;; ++s, ++counter, ++start, --held) {
    if (s >= total) {
      ShowMessageLine("Not found");
      break;
    }
    if (held == 0) {
      start = 0;
      ReadSector(disk, s, buffer);
      held = 1;
    }
    uint8_t* record = buffer + int64_t(start) * sectorSize;
    if (U32(record) == magic) {
      const int32_t need = RecordSectors(record, sectorSize, capacity);
      if (need > 0) {
        if (start + need > capacity) {
          std::memmove(buffer, record, size_t(held) * sectorSize);
          start = 0;
          record = buffer;
        }
        for (; held < need; ++held) ReadSector(disk, s + held, record + int64_t(held) * sectorSize);
        uint32_t size = 0;
        const auto bytes = std::as_bytes(std::span<const uint8_t>(record, size_t(held) * sectorSize));
        if (VerifyFixups(bytes, magic, size)) {
          found = int32_t(s);
          ShowSearchHit(found, total);
          break;
        }
      }
    }
    if (SearchInterrupted(s, total, counter)) break;
  }
  MemFree(buffer);
  return found;
}
