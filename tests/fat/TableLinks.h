// A cluster link table over a table of next values held in memory, for the
// chain tests: a FatVolume that holds one reads every chain from it, with
// no disk. It answers as the allocation table would.
#pragma once

#include <vector>

#include "core/MemBlock.h"
#include "fat/ClusterLinkTable.h"
#include "fat/FatTable.h"
#include "fat/FatVolume.h"

namespace fat_test {

class TableLinks : public ClusterLinkTable {
 public:
  explicit TableLinks(std::vector<uint32_t> next) : next_(std::move(next)) {}
  int32_t QueryLinkRun(int32_t& cluster, int32_t& cursor, int32_t count, uint16_t mode) override {
    ++calls;
    lastCount = count;
    cursor = 7;
    int32_t length = 0;
    for (uint32_t c = uint32_t(cluster);; ++c) {
      const uint32_t value = c < next_.size() ? next_[c] : FatFree;
      if (mode == RunDecide) mode = value != FatFree ? RunAllocated : RunFree;
      if (mode == RunAllocated) {
        ++length;
        if (length >= count || value != c + 1) {
          cluster = int32_t(value);
          return length;
        }
      } else {
        if (value != FatFree || length >= count) {
          cluster = 0;
          return length;
        }
        ++length;
      }
    }
  }
  int calls = 0;
  int32_t lastCount = -1;

 private:
  std::vector<uint32_t> next_;
};

// A FAT32 volume of clusters 2 .. highest whose chains come from `links`
// alone; its data cannot be read.
inline FatVolume LinkedVolume(TableLinks& links, int32_t highest, uint32_t bytesPerCluster = 4096) {
  InstallHeapErrorHandler();
  FatVolume v;
  v.Type = Fat32;
  v.BytesPerSector = 512;
  v.SectorsPerCluster = uint8_t(bytesPerCluster / 512);
  v.BytesPerCluster = bytesPerCluster;
  v.FatSector = 1;
  v.HighestCluster = highest;
  v.ClusterCount = highest - 1;
  v.LinkTable = &links;
  return v;
}

}  // namespace fat_test
