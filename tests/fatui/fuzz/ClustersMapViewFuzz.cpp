// The clusters map's next values of a mutated small FAT volume from memory,
// before and after it is linked: found run by run for rows of several
// widths, they must be those that every cluster gives alone, with the owner
// that the link table gives it, and every cell must have a character. The
// input is that of ClusterLinkFuzz (whose seeds these are): a list of
// sectors of a 40 MiB volume of 512-byte sectors, each a 3-byte
// little-endian sector number (taken modulo the volume's size) and its 512
// bytes; the sectors not given are zeros. The clusters checked are the
// first ones and a window chosen by the input.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fat/ClusterLinking.h"
#include "fat/FatTable.h"
#include "fatui/ClustersMapView.h"
#include "host/Heap.h"
#include "host/Xms.h"
#include "tests/fat/FatTestVolume.h"

namespace {

constexpr std::size_t SectorSize = 512;
constexpr std::size_t VolumeSectors = 40 * 2048;
constexpr int32_t Checked = 3000;

void Require(bool ok) {
  if (!ok) std::abort();
}

void CheckClusters(FatVolume& v, int32_t from, int32_t to) {
  to = std::min(to, v.HighestCluster);
  for (int32_t per : {1, 77, 129}) {
    uint32_t values[129];
    bool owned[129];
    for (int32_t first = from; first <= to; first += per) {
      const int32_t n = std::min(per, to + 1 - first);
      MapClusterValues(v, first, n, values, owned);
      uint32_t previous = first > 0 ? MapNextCluster(&v, first - 1) : 0xFFFFFFFF;
      for (int32_t i = 0; i < n; ++i) {
        const int32_t c = first + i;
        Require(values[i] == MapNextCluster(&v, c));
        Require(values[i] <= FatEndOfChain);
        int32_t cursor = -1, holder = -1;
        Require(owned[i] == (c >= 2 && OwnerOfCluster(v, c, cursor, holder) != -1));
        Require(MapCellChar(c, values[i], previous) != 0);
        previous = values[i];
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const int fd = memfd_create("fat-map-fuzz", 0);
  if (fd < 0) return 0;
  bool written = ::ftruncate(fd, off_t(VolumeSectors * SectorSize)) == 0;
  uint32_t window = 0;
  for (std::size_t at = 0; written && at + 3 + SectorSize <= size; at += 3 + SectorSize) {
    const std::size_t sector = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % VolumeSectors;
    window = window * 31 + uint32_t(sector);
    written = ::pwrite(fd, data + at + 3, SectorSize, off_t(sector * SectorSize)) == ssize_t(SectorSize);
  }
  host::SetXmsSize(host::DefaultXmsKiB);
  const std::size_t heapFree = host::HeapFreeTotal();
  fat_test::MountedImage m;
  if (written && fat_test::AttachImage("/proc/self/fd/" + std::to_string(fd), "", m)) {
    const bool checked = fat_test::CheckParams(m, 0);
    if (checked || FatParamsUsable(m.disk, m.params)) m.volume = FatOpenVolume(m.disk, m.params);
    if (m.volume) {
      FatVolume& v = *m.volume;
      const int32_t from = v.HighestCluster > Checked ? int32_t(window % uint32_t(v.HighestCluster - Checked)) : 0;
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && LinkVolume(v) != LinkOutcome::Linked) break;
        CheckClusters(v, 0, Checked);
        CheckClusters(v, from, from + Checked);
      }
    }
    FreeFatVolume(m.volume);
    Require(host::XmsHandlesInUse() == 0);
    fat_test::Unmount(m);
  }
  Require(host::HeapFreeTotal() == heapFree);
  ::close(fd);
  return 0;
}
