// Allocation-table entries and runs.
#include "fat/FatTable.h"

#include "disk/PhysicalDisk.h"
#include "fat/ClusterLinkTable.h"
#include "fat/FatSectorCache.h"
#include "fat/FatVolume.h"

namespace {

// The bytes of one table sector, or nil when it cannot be read (its entries
// then read as free).
const uint8_t* TableSector(PhysicalDisk* disk, int64_t sector) {
  // The cache takes 32-bit sector numbers, so a number outside that range is refused before the
  // cast could turn it into a different sector.
  if (sector < 0 || sector > INT32_MAX) return nullptr;
  DiskStatus status = 0;
  const uint8_t* data = CachedSectorPtr(disk, int32_t(sector), status);
  return status == 0 ? data : nullptr;
}

uint8_t ByteAt(const uint8_t* data, uint32_t offset) { return data ? data[offset] : 0; }

}  // namespace

// A FAT12 end mark FF8h becomes 0xFF8 | 0x0FFFF000 = 0x0FFFFFF8, which is FatEndFirst, so callers
// test one set of marks for the three widths.
uint32_t NormaliseFatEntry(FatType type, uint32_t raw) {
  switch (type) {
    case Fat12: return raw >= 0xFF7 ? raw | 0x0FFFF000 : raw;
    case Fat16: return raw >= 0xFFF7 ? raw | 0x0FFF0000 : raw;
    default: return raw & 0x0FFFFFFF;
  }
}

int32_t ReadFatRun(FatVolume& v, int32_t& cluster, int32_t maxCount, uint16_t mode) {
  if (v.FatSector < 0) {
    if (mode == RunAllocated) {
      cluster = -1;
      return 0;
    }
    cluster = 0;
    return maxCount;
  }
  if (maxCount <= 0 || cluster < 0 || v.BytesPerSector == 0) return 0;
  const uint32_t bps = v.BytesPerSector;
  uint32_t n = uint32_t(cluster);
  // Byte position of the entry in the table. FAT12 packs two entries into three bytes: cluster 341
  // begins at 341 * 3 / 2 = 511, the last byte of a 512-byte sector.
  const uint64_t first = v.Type == Fat12 ? uint64_t(n) * 3 / 2 : v.Type == Fat16 ? uint64_t(n) * 2 : uint64_t(n) * 4;
  int64_t sector = v.FatSector + int64_t(first / bps);
  uint32_t offset = uint32_t(first % bps);
  const uint8_t* data = TableSector(v.Disk, sector);
  int32_t length = 0;
  for (;;) {
    uint32_t raw = 0;
    if (v.Type == Fat32) {
      raw = uint32_t(ByteAt(data, offset)) | uint32_t(ByteAt(data, offset + 1)) << 8 |
            uint32_t(ByteAt(data, offset + 2)) << 16 | uint32_t(ByteAt(data, offset + 3)) << 24;
    } else {
      // A FAT12 entry that begins in a sector's last byte ends in the next.
      const uint8_t low = ByteAt(data, offset);
      // `data` is not read again once the next sector has been fetched here: the step below then
      // reaches the sector's end for odd and even clusters alike, and the pointer is renewed.
      const uint8_t high = offset + 1 < bps ? ByteAt(data, offset + 1) : ByteAt(TableSector(v.Disk, sector + 1), 0);
      raw = uint32_t(low) | uint32_t(high) << 8;
      if (v.Type == Fat12) raw = n & 1 ? raw >> 4 : raw & 0xFFF;
    }
    const uint32_t value = NormaliseFatEntry(v.Type, raw);
    if (mode == RunDecide) mode = value != FatFree ? RunAllocated : RunFree;
    // The cluster is counted before its link is tested, so the one where the run breaks still
    // belongs to it: links 5 to 6, 6 to 7 and 7 to 20 give length 3 and `cluster` 20.
    if (mode == RunAllocated) {
      ++length;
      if (length >= maxCount || value != n + 1) {
        cluster = int32_t(value);
        return length;
      }
    } else {
      if (value != FatFree || length >= maxCount) {
        cluster = 0;
        return length;
      }
      ++length;
    }
    offset += v.Type == Fat12 ? (n & 1 ? 2 : 1) : v.Type == Fat16 ? 2 : 4;
    ++n;
    // The entry after a sector's last one; a table sector that cannot be
    // read still moves the position on.
    if (offset >= bps) {
      offset -= bps;
      data = TableSector(v.Disk, ++sector);
    }
  }
}

int32_t FatRunAt(FatVolume& v, int32_t& cluster, int32_t& cursor, int32_t count, uint16_t mode) {
  if (cluster < 0 || cluster > v.HighestCluster) {
    cluster = -1;
    cursor = -1;
    return 0;
  }
  // Both ends count: from cluster 5 with 9 as the highest, five clusters are left.
  const int32_t most = v.HighestCluster + 1 - cluster;
  if (count <= 0 || count > most) count = most;
  if (v.LinkTable) return v.LinkTable->QueryLinkRun(cluster, cursor, count, mode);
  cursor = -1;
  return ReadFatRun(v, cluster, count, mode);
}

uint32_t FatEntryOf(FatVolume& v, int32_t cluster) {
  if (v.FatSector < 0 || cluster < 0 || cluster > v.HighestCluster) return FatFree;
  int32_t value = cluster;
  // With a limit of one, RunAllocated returns after the first entry and hands back its value, even
  // a free one; RunFree would store 0 instead.
  ReadFatRun(v, value, 1, RunAllocated);
  return uint32_t(value);
}
