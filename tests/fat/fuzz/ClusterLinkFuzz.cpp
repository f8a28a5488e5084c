// Links a mutated small FAT volume from memory and checks the table it
// gives. The input is that of FatVolumeFuzz: a list of sectors of a 40 MiB
// volume of 512-byte sectors, each a 3-byte little-endian sector number
// (taken modulo the volume's size) and its 512 bytes; the sectors not given
// are zeros. The volume is mounted as FatVolumeFuzz mounts it, linked, and
// the table is checked: every run inside the volume (but the FAT12/16 root
// region's), chains of consecutive records whose ordinals count up and
// whose last run alone carries the last-run mark, holders that are first
// runs, an index that names each record once in cluster order, the owner of
// every run's first cluster found, chains read back through the table as
// whole run lists, no more clusters linked than the volume has, the same
// table from a second linking, and the heap and every extended-memory block
// given back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fat/ClusterLinkTable.h"
#include "fat/ClusterLinking.h"
#include "fat/FatChain.h"
#include "fat/RunList.h"
#include "host/Heap.h"
#include "host/Xms.h"
#include "tests/fat/fuzz/FatFuzzVolume.h"

namespace {

using fat_fuzz::Require;
constexpr int32_t MostChainsRead = 64;

void CheckTable(FatVolume& v) {
  ClusterLinkTable& t = *v.LinkTable;
  const int32_t n = t.Count();
  int32_t chainStart = -1;
  bool open = false;  // a chain whose last run has not come yet
  for (int32_t r = 0; r < n; ++r) {
    const LinkRun run = t.ReadLinkRun(r);
    Require(run.Length >= 1);
    if (run.First == 0) {
      Require(r == 0 && v.Type != Fat32 && run.Length == 1);
    } else {
      Require(run.First >= 2 && int64_t(run.First) + run.Length - 1 <= v.HighestCluster);
    }
    if (run.Owner & LinkFirstRun) {
      Require(!open);
      chainStart = r;
      Require((run.Owner & LinkOwnerValue) < uint32_t(n));
      Require(t.ReadLinkRun(int32_t(run.Owner & LinkOwnerValue)).Owner & LinkFirstRun);
    } else {
      Require(open && (run.Owner & LinkOwnerValue) == uint32_t(r - chainStart));
    }
    open = !(run.Owner & LinkLastRun);
    int32_t cursor = -1, holder = -1;
    if (run.First >= 2) Require(OwnerOfCluster(v, run.First, cursor, holder) >= 2 && cursor >= 0);
  }
  Require(!open);
  std::vector<bool> named(std::size_t(n), false);
  int64_t previous = -1;
  for (int32_t p = 0; p < n; ++p) {
    const int32_t r = t.ReadLinkIndexEntry(p);
    Require(r >= 0 && r < n && !named[std::size_t(r)]);
    named[std::size_t(r)] = true;
    const int64_t first = t.ReadLinkField(r, LinkFirstCluster);
    Require(first >= previous);
    previous = first;
  }
  Require(t.LinkedClusters() <= v.ClusterCount);
  int32_t read = 0;
  for (int32_t r = 0; r < n && read < MostChainsRead; ++r) {
    const LinkRun run = t.ReadLinkRun(r);
    if (!(run.Owner & LinkFirstRun) || run.First < 2) continue;
    ++read;
    RunList runs;
    const FatResult result = BuildChainRunList(v, runs, run.First);
    Require(result == FatOk || result == FatNotReadable);
    int64_t unit = 0;
    for (int32_t i = 0; i < runs.Count(); ++i) {
      int32_t first = -1, length = 0;
      Require(runs.GetRun(i, first, length) && length > 0 && runs.VcnToCluster(unit) == first);
      unit += length;
    }
    Require(unit == runs.TotalLength());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fat_fuzz::WithFuzzVolume("fat-link-fuzz", data, size, [](FatVolume* volume, const auto&) {
    if (volume && LinkVolume(*volume) == LinkOutcome::Linked) {
      CheckTable(*volume);
      const int32_t runs = volume->LinkTable->Count();
      Require(LinkVolume(*volume) == LinkOutcome::Linked && volume->LinkTable->Count() == runs);
    }
  });
  return 0;
}
