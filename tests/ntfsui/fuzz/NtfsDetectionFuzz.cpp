// Runs the NTFS volume detection over a mutated small disk: the scan to its
// end, the fragments, votes and candidates it builds, and the order of a
// candidate's fragments. The input is a list of sectors of a 2 MiB disk of
// 512-byte sectors, each a 2-byte little-endian sector number and its 512
// bytes (the form of NtfsMountFuzz); the sectors not given are zeros. The
// disk is attached from an in-memory file.
// Besides memory errors it stops when a fragment lies off the disk, the
// tables lose their order, a count leaves its bounds, the scan does not end,
// or the heap does not come back whole.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/DriveTable.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "host/Heap.h"
#include "core/MemBlock.h"
#include "ntfsui/FragmentOrder.h"
#include "ntfsui/NtfsDetectionScan.h"
#include "ntfsui/NtfsDetector.h"
#include "ntfsui/StartSectorVoting.h"
#include "tests/ntfs/fuzz/SectorListVolume.h"

namespace {

using ntfs_fuzz::Require;

void CheckDetector(const NtfsDetector& d) {
  const MftFragmentTable& t = *d.Fragments;
  Require(t.Count >= 0 && t.Count <= MaxMftFragments);
  for (int i = 0; i < t.Count; ++i) {
    const MftFragment& f = t.Fragments[size_t(i)];
    Require(f.RecordCount > 0 && f.SectorsPerRecord > 0);
    Require(f.FirstSector >= 0 && f.EndSector() <= d.DiskSectorCount);
    Require(f.DirectoryCount >= 0 && f.DirectoryCount <= MaxFragmentDirectories);
    Require(f.PairCount >= 0 && f.PairCount <= MaxFragmentPairs);
    Require(f.Offset >= -1 && (f.SectorsPerCluster == 0 || f.Offset < f.SectorsPerCluster));
    if (i > 0) Require(t.Fragments[t.Order[size_t(i - 1)]].FirstSector <= t.Fragments[t.Order[size_t(i)]].FirstSector);
  }
  Require(d.Votes.RowCount >= 0 && d.Votes.RowCount <= MaxStartRows);
  for (int i = 1; i < d.Votes.RowCount; ++i) Require(d.Votes.Rows[size_t(i - 1)].Votes >= d.Votes.Rows[size_t(i)].Votes);
  Require(d.DirIndexCount >= 0 && d.DirIndexCount <= MaxDirIndexPairs);
  for (int i = 1; i < d.DirIndexCount; ++i) {
    const DirIndexPair& a = (*d.DirIndex)[size_t(i - 1)];
    const DirIndexPair& b = (*d.DirIndex)[size_t(i)];
    Require(a.Directory < b.Directory || (a.Directory == b.Directory && a.Sector <= b.Sector));
  }
  Require(d.VolumeCount >= 0 && d.VolumeCount <= MaxFoundVolumes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> image = ntfs_fuzz::VolumeFromSectorList(data, size);
  const int fd = memfd_create("ntfs-detect-fuzz", 0);
  if (fd < 0) return 0;
  if (::write(fd, image.data(), image.size()) != ssize_t(image.size())) {
    ::close(fd);
    return 0;
  }
  InstallHeapErrorHandler();
  host::DetachAllDisks();
  std::string error;
  host::DriveOptions options;
  if (host::AttachDisk(0x80, "/proc/self/fd/" + std::to_string(fd), options, error)) {
    static DriveTable table;
    EnumerateDrives(table);
    PhysicalDisk* disk = nullptr;
    for (int i = 0; i < table.Count; ++i)
      if (table.Drives[size_t(i)].BiosDrive == 0x80) disk = CreateDisk(table.Drives[size_t(i)]);
    if (disk) {
      const std::size_t heapFree = host::HeapFreeTotal();
      if (CreateNtfsDetector(disk)) {
        NtfsDetector& d = *NtfsDetectorOf(disk);
        auto* buffer = static_cast<std::byte*>(MemAlloc(ScanAreaBytes));
        if (buffer) {
          InitScanOrder(d);
          VoteKnownStarts(d, buffer);
          int32_t counter = 0;
          int steps = 0;
          while (ScanStep(d, buffer, counter)) Require(++steps < 10000);
          CheckDetector(d);
          for (int j = 0; j < d.VolumeCount; ++j) {
            FilterFragments(d.Volumes[size_t(j)], *d.Fragments);
            FragmentOrder order;
            BuildFragmentOrder(order, d.Fragments);
            Require(order.CoveredRecords >= 0 && order.CoveredRecords <= order.HighestEnd);
          }
          MemFree(buffer);
        }
      }
      FreePartitionList(disk);
      Require(host::HeapFreeTotal() == heapFree);
      FreeDisk(disk);
    }
  }
  host::DetachAllDisks();
  ::close(fd);
  return 0;
}
