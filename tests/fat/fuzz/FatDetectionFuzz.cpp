// Runs the FAT detection over a mutated small disk in memory: the scan to
// its end, then every subfolder start given recorded again and every given
// sector (of a few) taken as a candidate's data start, so that the structure location
// meets mutated tables, roots and boot sectors below it. The input is a
// list of sectors of a 4 MiB disk of 512-byte sectors, each a 3-byte
// little-endian sector number (taken modulo the disk's size) and its 512
// bytes; the sectors not given are zeros. Besides memory errors it stops
// when a candidate names a sector outside the disk, a cluster size outside
// 1 to 256 or no hits, when the list of folder runs holds a sector twice or
// outside the disk, or when the detector does not give back every byte of
// the heap.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "disk/Partition.h"
#include "fat/FatDetectionScan.h"
#include "fat/FatDetector.h"
#include "host/Heap.h"
#include "tests/fat/FatTestVolume.h"

namespace {

constexpr std::size_t SectorSize = 512;
constexpr std::size_t DiskSectors = 8192;
constexpr int MostLocated = 3;

void Require(bool ok) {
  if (!ok) std::abort();
}

bool OnDiskOrNone(int32_t sector) { return sector == -1 || (sector >= 0 && std::size_t(sector) < DiskSectors); }

void CheckDetector(const FatDetector& d) {
  Require(d.VolumeCount >= 0 && d.VolumeCount <= MaxFoundFatVolumes);
  for (int i = 0; i < d.VolumeCount; ++i) {
    const FoundFatVolume& v = d.Volumes[std::size_t(i)];
    Require(v.SectorsPerCluster >= 1 && v.SectorsPerCluster <= 256 && v.Hits >= 1);
    Require(v.DataStart > 0 && std::size_t(v.DataStart) < DiskSectors);
    Require(OnDiskOrNone(v.RootDirectorySector) && OnDiskOrNone(v.FatPosition) && OnDiskOrNone(v.BootSector));
    Require(v.Kind <= FoundKindFat12 && v.Fat1Found <= 1 && v.Fat2Found <= 1);
  }
  std::set<int32_t> listed;
  for (int32_t i = 0; i < d.DirectorySectors.Count(); ++i) {
    const int32_t s = d.DirectorySectors.At(i);
    Require(s >= 0 && std::size_t(s) < DiskSectors && listed.insert(s).second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const int fd = memfd_create("fat-detection-fuzz", 0);
  if (fd < 0) return 0;
  std::vector<std::pair<std::size_t, std::size_t>> given;  // input offset, sector
  bool written = ::ftruncate(fd, off_t(DiskSectors * SectorSize)) == 0;
  for (std::size_t at = 0; written && at + 3 + SectorSize <= size; at += 3 + SectorSize) {
    const std::size_t sector = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % DiskSectors;
    written = ::pwrite(fd, data + at + 3, SectorSize, off_t(sector * SectorSize)) == ssize_t(SectorSize);
    given.push_back({at + 3, sector});
  }
  const std::size_t heapFree = host::HeapFreeTotal();
  fat_test::MountedImage m;
  if (written && fat_test::AttachImage("/proc/self/fd/" + std::to_string(fd), "", m)) {
    const std::size_t diskFree = host::HeapFreeTotal();
    if (CreateFatDetector(m.disk)) {
      FatDetector& d = *FatDetectorOf(m.disk);
      if (AllocFatScanBuffer(d)) {
        InitFatScanOrder(d);
        int steps = 0;
        while (ScanFatChunk(d)) Require(++steps < 1000);
      }
      CheckDetector(d);
      int located = 0;
      for (const auto& [at, sector] : given) {
        const std::span<const uint8_t> bytes(data + at, SectorSize);
        RecordDirectoryCluster(d, bytes, int32_t(sector), bytes[0] == '.' && bytes[32] == '.');
        // A few candidates an input: each locating reads thousands of sectors.
        if (located < MostLocated && bytes[12] % 16 == 0) {
          ++located;
          AddFoundFatVolume(d, uint16_t(1u << (bytes[13] % 9)), int32_t(sector));
        }
      }
      CheckDetector(d);
    }
    FreePartitionList(m.disk);
    Require(host::HeapFreeTotal() == diskFree);
    fat_test::Unmount(m);
  }
  Require(host::HeapFreeTotal() == heapFree);
  ::close(fd);
  return 0;
}
