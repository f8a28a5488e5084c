// Mount parameters from a boot sector, and their check against the disk.
#include "fat/FatVolumeParams.h"

#include <algorithm>

#include "core/FormatArgs.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "disk/BootSectorBytes.h"
#include "disk/PhysicalDisk.h"
#include "fat/FatLayout.h"

namespace {

// Returns false so that a rule can show its message and refuse in one return statement.
bool Fails(const char* text) {
  ShowMessageLine(text);
  return false;
}

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The byte limit can bind before the sector limit: 128 sectors of 512 bytes give exactly 65536 and
// pass, while 32 sectors of 4096 bytes give 131072 and fail.
bool ValidClusterSize(uint16_t bytesPerSector, uint16_t sectorsPerCluster) {
  return IsPowerOfTwo(sectorsPerCluster) && sectorsPerCluster <= 128 &&
         uint32_t(bytesPerSector) * sectorsPerCluster <= 65536;
}

int64_t RootRegion(const FatVolumeParams& p) {
  if (p.BytesPerSector == 0) return 0;
  // Entries take 32 bytes each and a partly filled sector counts whole: at 512 bytes per sector,
  // 224 entries fill 14 sectors and 10 entries still take one.
  return (int64_t(p.RootEntries) * 32 + p.BytesPerSector - 1) / p.BytesPerSector;
}

int64_t MostClusters(uint16_t type) {
  switch (type) {
    case Fat12: return MostFat12Clusters;
    case Fat16: return MostFat16Clusters;
    default: return MostFat32Clusters;
  }
}

}  // namespace

int64_t FatMetadataSectors(const FatVolumeParams& p) {
  return int64_t(p.ReservedSectors) + int64_t(p.FatCount) * p.SectorsPerFat + RootRegion(p);
}

int64_t FatTableCapacity(const FatVolumeParams& p) {
  const int64_t bytes = int64_t(p.BytesPerSector) * std::max<int32_t>(p.SectorsPerFat, 0);
  // Entries 0 and 1 stand for no cluster, hence the 2 taken off below. A FAT12 table of 9 sectors
  // of 512 bytes has 4608 * 2 / 3 = 3072 entries and describes 3070 clusters.
  int64_t entries = p.Type == Fat12 ? bytes * 2 / 3 : p.Type == Fat16 ? bytes / 2 : bytes / 4;
  return std::min(entries - 2, MostClusters(p.Type));
}

void FatParamsFromBootSector(int32_t startSector, std::span<const uint8_t> boot, FatVolumeParams& p) {
  const SectorBytes in(boot);
  const uint32_t bps = FieldValue(in, FatBootSector::BytesPerSector);
  // A sector size that is no power of two in 32..32768 is replaced by 512, and a cluster size of 0
  // by 1, so the divisions further down have usable divisors.
  p.BytesPerSector = uint16_t(IsPowerOfTwo(bps) && bps >= 32 && bps <= 32768 ? bps : 512);
  p.SectorsPerCluster = uint16_t(std::max<uint32_t>(FieldValue(in, FatBootSector::SectorsPerCluster), 1));
  p.ReservedSectors = uint16_t(FieldValue(in, FatBootSector::ReservedSectors));
  p.FatCount = uint16_t(FieldValue(in, FatBootSector::FatCount));
  p.RootEntries = uint16_t(FieldValue(in, FatBootSector::RootEntries));
  // The 16-bit total and table size win when they are not 0; otherwise the 32-bit fields are
  // taken.
  const uint32_t total16 = FieldValue(in, FatBootSector::TotalSectors16);
  const uint32_t fat16 = FieldValue(in, FatBootSector::SectorsPerFat16);
  // 32-bit fields above the signed range come out negative, which the
  // check refuses.
  p.TotalSectors = int32_t(total16 ? total16 : FieldValue(in, FatBootSector::TotalSectors32));
  p.SectorsPerFat = int32_t(fat16 ? fat16 : FieldValue(in, FatBootSector::SectorsPerFat32));
  int64_t clusters = 0;
  // When the reserved sectors or the tables alone use up the volume, the count stays 0 and the
  // width comes out as FAT12. Testing FatCount first keeps the division from a zero divisor.
  if (p.ReservedSectors < p.TotalSectors &&
      !(p.FatCount != 0 && p.TotalSectors / p.FatCount <= p.SectorsPerFat))
    clusters = (p.TotalSectors - FatMetadataSectors(p)) / p.SectorsPerCluster;
  // A floppy of 2880 sectors with 1 reserved, two tables of 9 and 14 root sectors has 2880 - 33 =
  // 2847 one-sector clusters, which makes it FAT12. RootCluster depends on this result and is read
  // after it.
  p.Type = clusters < 4085 ? Fat12 : clusters < 65525 ? Fat16 : Fat32;
  p.RootCluster = p.Type == Fat32 ? int32_t(FieldValue(in, FatBootSector::RootCluster)) : 0;
  p.ActiveFat = 1;
  p.StartSector = startSector;
}

// Each rule relies on those before it, so their order matters. A rule that fires returns at once,
// and the caller has to call again with the mended values to reach the later ones.
bool FatValidateVolumeParams(PhysicalDisk* disk, FatVolumeParams& p, bool& corrected, bool& rootError) {
  corrected = false;
  rootError = false;
  // The disk's sector size wins over the given one. It is settled first because the root region
  // and the table capacity are computed from it.
  if (p.BytesPerSector != disk->SectorSize) {
    p.BytesPerSector = disk->SectorSize;
    corrected = true;
    return Fails("Invalid sector size was corrected");
  }
  if (!ValidClusterSize(p.BytesPerSector, p.SectorsPerCluster))
    return Fails("Valid sectors per cluster values are 1,2,4,8,16,32,64,128");
  if (p.Type > Fat32) {
    corrected = true;
    return Fails("Set correct File System value (0: FAT12  1: FAT16  2: FAT32)");
  }
  if (p.StartSector < 0 || p.StartSector >= disk->TotalSectors) {
    corrected = true;
    ShowMessageLineF("Start sector must be in range 0..%lu", FormatArgs().Push32(uint32_t(disk->TotalSectors - 1)));
    return false;
  }
  if (p.FatCount == 0 || p.FatCount > 3) {
    p.FatCount = 2;
    corrected = true;
    return Fails("Invalid FATs number was set to 2");
  }
  // This must precede the metadata sum, where leftover root entries would push the sector of
  // cluster 2 back.
  if (p.Type == Fat32 && p.RootEntries != 0) {
    p.RootEntries = 0;
    corrected = true;
    return Fails("Root entries number was set to 0 (FAT32 not uses)");
  }
  // A table of no sectors describes no cluster, and a negative size would
  // move every area in front of the volume.
  if (p.SectorsPerFat <= 0) return Fails("Sectors per FAT must be above 0");
  const int64_t spc = p.SectorsPerCluster;
  const int64_t room = int64_t(disk->TotalSectors) - p.StartSector;
  const int64_t metadata = FatMetadataSectors(p);
  if (metadata + spc >= room) return Fails("(res.secs+fatsnum*fatsize+entriesnum*32/512) is too big value");
  int64_t largest = FatTableCapacity(p);
  // The table may describe more clusters than the disk has room for. With room 10000, metadata 100
  // and 8 sectors per cluster, a capacity of 3070 is cut to 9900 / 8 = 1237.
  if (metadata + largest * spc > room) largest = (room - metadata) / spc;
  // Room for fewer than two clusters cannot be mended by the total: the
  // rules below would correct it to itself again and again.
  if (largest < 2) return Fails("(res.secs+fatsnum*fatsize+entriesnum*32/512) is too big value");
  // The total may exceed the last full cluster by less than one cluster: with metadata 33, largest
  // 3070 and 4 sectors per cluster, up to 12316 passes, while a mended total is 12313.
  if (p.TotalSectors <= 0 || p.TotalSectors > room || p.TotalSectors > metadata + (largest + 1) * spc - 1) {
    p.TotalSectors = int32_t(largest * spc + metadata);
    corrected = true;
    return Fails("Total sectors number was decreased");
  }
  if (metadata + spc >= p.TotalSectors) {
    p.TotalSectors = int32_t(largest * spc + metadata);
    corrected = true;
    return Fails("Total sectors number was increased");
  }
  // Numbering starts at 2, so the highest number is the count plus 1. It is only meaningful once
  // the total has passed the rules above, and the root cluster is checked against it.
  const int64_t highest = (p.TotalSectors - metadata) / spc + 1;
  if (p.Type != Fat32 && p.RootCluster != 0) {
    p.RootCluster = 0;
    corrected = true;
    return Fails("root cluster was set to 0 (FAT12, FAT16 not use)");
  }
  if (p.Type == Fat32 && (p.RootCluster < 2 || p.RootCluster > highest)) {
    p.RootCluster = 2;
    corrected = true;
    return Fails("Invalid root cluster number was set to 2");
  }
  if (p.ActiveFat > p.FatCount) {
    p.ActiveFat = 1;
    corrected = true;
    return Fails("Invalid active FAT number was set to 1 (0 - without FAT)");
  }
  // The root lies right behind the tables on FAT12/16. On FAT32 it is found through its cluster,
  // and only that first cluster is looked at: root cluster 5 with 8 sectors per cluster starts 24
  // sectors after firstData.
  const int64_t firstData = p.StartSector + metadata;
  int64_t first = p.StartSector + p.ReservedSectors + int64_t(p.FatCount) * p.SectorsPerFat;
  int64_t count = RootRegion(p);
  if (p.Type == Fat32) {
    first = (int64_t(p.RootCluster) - 2) * spc + firstData;
    count = spc;
  }
  const uint32_t size = p.BytesPerSector;
  auto* buffer = static_cast<uint8_t*>(MemAlloc(int32_t(size)));
  // Without memory the root cannot be looked at; the mount shows what it finds.
  if (!buffer) return true;
  const bool root = CheckRootDirectory(disk, int32_t(first), int32_t(count), int32_t(firstData), int32_t(highest),
                                       p.SectorsPerCluster, std::span(buffer, size), FatType(p.Type));
  MemFree(buffer);
  if (!root) {
    // `corrected` stays false here, so the caller can tell a doubtful root from a value that was
    // mended.
    rootError = true;
    return Fails("Root error");
  }
  return true;
}

// Shows no message and changes nothing. The total, the root entries and the root cluster have no
// rule of their own here; FatOpenVolume clamps the cluster count and keeps a fallback root sector.
bool FatParamsUsable(const PhysicalDisk* disk, const FatVolumeParams& p) {
  if (!disk || p.BytesPerSector == 0 || p.BytesPerSector != disk->SectorSize) return false;
  if (!ValidClusterSize(p.BytesPerSector, p.SectorsPerCluster) || p.Type > Fat32) return false;
  if (p.StartSector < 0 || p.StartSector >= disk->TotalSectors) return false;
  if (p.FatCount == 0 || p.FatCount > 3 || p.SectorsPerFat <= 0 || p.ActiveFat > p.FatCount) return false;
  // The sum includes one whole cluster, so the sector of cluster 2 fits the 32-bit fields that
  // FatOpenVolume fills.
  return p.StartSector + FatMetadataSectors(p) + p.SectorsPerCluster <= INT32_MAX;
}
