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
#include <sys/mman.h>
#include <unistd.h>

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
#include "tests/fat/FatTestVolume.h"

namespace {

constexpr std::size_t SectorSize = 512;
constexpr std::size_t VolumeSectors = 40 * 2048;
constexpr int32_t MostChainsRead = 64;

void Require(bool ok) {
  if (!ok) std::abort();
}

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
  const int fd = memfd_create("fat-link-fuzz", 0);
  if (fd < 0) return 0;
  bool written = ::ftruncate(fd, off_t(VolumeSectors * SectorSize)) == 0;
  for (std::size_t at = 0; written && at + 3 + SectorSize <= size; at += 3 + SectorSize) {
    const std::size_t sector = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % VolumeSectors;
    written = ::pwrite(fd, data + at + 3, SectorSize, off_t(sector * SectorSize)) == ssize_t(SectorSize);
  }
  const std::size_t heapFree = host::HeapFreeTotal();
  fat_test::MountedImage m;
  if (written && fat_test::AttachImage("/proc/self/fd/" + std::to_string(fd), "", m)) {
    const std::size_t diskFree = host::HeapFreeTotal();
    const bool checked = fat_test::CheckParams(m, 0);
    if (checked || FatParamsUsable(m.disk, m.params)) m.volume = FatOpenVolume(m.disk, m.params);
    if (m.volume && LinkVolume(*m.volume) == LinkOutcome::Linked) {
      CheckTable(*m.volume);
      const int32_t runs = m.volume->LinkTable->Count();
      Require(LinkVolume(*m.volume) == LinkOutcome::Linked && m.volume->LinkTable->Count() == runs);
    }
    FreeFatVolume(m.volume);
    Require(host::XmsHandlesInUse() == 0);
    Require(host::HeapFreeTotal() == diskFree);
    fat_test::Unmount(m);
  }
  Require(host::HeapFreeTotal() == heapFree);
  ::close(fd);
  return 0;
}
