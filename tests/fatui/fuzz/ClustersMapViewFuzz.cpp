// The clusters map's next values of a mutated small FAT volume from memory,
// before and after it is linked: found run by run for rows of several
// widths, they must be those that every cluster gives alone, with the owner
// that the link table gives it, and every cell must have a character. The
// input is that of ClusterLinkFuzz (whose seeds these are): a list of
// sectors of a 40 MiB volume of 512-byte sectors, each a 3-byte
// little-endian sector number (taken modulo the volume's size) and its 512
// bytes; the sectors not given are zeros. The clusters checked are the
// first ones and a window chosen by the input.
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
#include "tests/fat/fuzz/FatFuzzVolume.h"

namespace {

using fat_fuzz::Require;
constexpr int32_t Checked = 3000;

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
  host::SetXmsSize(host::DefaultXmsKiB);
  fat_fuzz::WithFuzzVolume("fat-map-fuzz", data, size, [](FatVolume* volume, const auto& given) {
    if (!volume) return;
    FatVolume& v = *volume;
    uint32_t window = 0;
    for (const fat_fuzz::GivenSector& g : given) window = window * 31 + uint32_t(g.Sector);
    const int32_t from = v.HighestCluster > Checked ? int32_t(window % uint32_t(v.HighestCluster - Checked)) : 0;
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1 && LinkVolume(v) != LinkOutcome::Linked) break;
      CheckClusters(v, 0, Checked);
      CheckClusters(v, from, from + Checked);
    }
  });
  return 0;
}
