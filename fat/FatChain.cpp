// Chains, their continuation, and the guess of a lost high cluster word.
#include "fat/FatChain.h"

#include <algorithm>

#include "core/MessageLine.h"
#include "disk/IoRequest.h"
#include "fat/ChainRead.h"
#include "fat/FatTable.h"
#include "fat/FatVolume.h"
#include "fat/RunList.h"

namespace {

FatResult FatError() {
  ShowMessageLine("FAT error");
  return FatNotReadable;
}

// A loop of the chain shows as a repeat in the sequence of run starts, which
// is a function of the start alone (each run reaches as far as the table
// links its clusters one to the next). Brent's method finds the repeat with
// no memory beyond the runs already held: `tortoise` is a start seen `lam`
// runs ago, and jumps ahead each time `lam` reaches the next power of two.
struct LoopWatch {
  int32_t tortoise = -1;
  int32_t power = 1;
  int32_t lam = 0;
  // True when `start`, the start of the next run, repeats the start `lam`
  // runs before it.
  bool Repeats(int32_t start) {
    if (start == tortoise) return true;
    if (lam == power || tortoise < 0) {
      tortoise = start;
      power *= 2;
      lam = 0;
    }
    ++lam;
    return false;
  }
};

// How many clusters of a looping chain to keep: each once, up to the link
// that goes back. The runs held end where `next`, the start of the next
// run, repeats the start `period` runs before it; those runs are one turn
// round the loop. The walk along the runs first comes back at the first
// unit whose cluster comes again one turn later (the link back may end a
// run, or lead on contiguously into clusters already passed).
int64_t LoopCut(const RunList& runs, int32_t next, int32_t period) {
  int64_t turn = 0;
  for (int32_t i = runs.Count() - period; i < runs.Count(); ++i) {
    int32_t first = -1, length = 0;
    runs.GetRun(i, first, length);
    turn += length;
  }
  const int64_t total = runs.TotalLength();
  const auto at = [&](int64_t unit) { return unit < total ? runs.VcnToCluster(unit) : next; };
  int64_t mu = 0;
  while (at(mu) != at(mu + turn)) ++mu;
  return mu + turn;
}

}  // namespace

FatResult BuildChainRunList(FatVolume& v, RunList& runs, int32_t start) {
  runs.Free();
  if (start <= 0) return FatNotReadable;
  int32_t cluster = start;
  int32_t cursor = -1;
  int64_t total = 0;
  LoopWatch watch;
  for (;;) {
    if (uint32_t(cluster) >= FatEndFirst) return FatOk;
    if (cluster < 2 || cluster > v.HighestCluster || total > v.ClusterCount) return FatError();
    if (watch.Repeats(cluster)) {
      runs.KeepUnits(LoopCut(runs, cluster, watch.lam));
      return FatError();
    }
    int32_t next = cluster;
    int32_t length = FatRunAt(v, next, cursor, 0, RunAllocated);
    if (length <= 0) length = 1;
    if (!runs.Append(cluster, length)) {
      ShowMessageLine("Not enough memory to process runs");
      runs.Free();
      return FatNoMemory;
    }
    total += length;
    cluster = next;
  }
}

bool OpenChain(FatVolume& v, int32_t start, uint32_t expectedSize, RunList& runs, FatResult* chain) {
  if (chain) *chain = FatOk;
  if (v.Type != Fat32 && start == 0) {
    runs.Free();
    if (runs.Append(0, 1)) return true;
    if (chain) *chain = FatNoMemory;
    return false;
  }
  if (start < 2 || start > v.HighestCluster) {
    runs.Free();
    if (chain) *chain = FatNotReadable;
    return false;
  }
  const FatResult result = BuildChainRunList(v, runs, start);
  if (chain) *chain = result;
  if (result == FatNoMemory) return false;
  const uint64_t bpc = v.BytesPerCluster;
  uint64_t expected = expectedSize;
  const int64_t clusters = runs.TotalLength();
  // A folder whose chain breaks off while its last slot is still in use
  // goes on past the break: read on as far as a large folder would.
  if (expected == 0 && result != FatOk && bpc >= 32 && clusters > 0 && bpc / 32 * uint64_t(clusters) < 65536) {
    uint8_t first = 0;
    IoRequest request{0, &first, 1};
    ReadChainBytes(v, runs, uint64_t(clusters) * bpc - 32, request);
    if (request.Count == 1 && first != 0) expected = 0x200000;
  }
  const int64_t wanted = bpc ? int64_t((expected + bpc - 1) / bpc) : 0;
  if (clusters > 0 && clusters < wanted) {
    int32_t first = -1, length = 0;
    runs.GetRun(runs.Count() - 1, first, length);
    const int64_t room = int64_t(v.HighestCluster) - (int64_t(first) + length - 1);
    const int64_t more = std::min<int64_t>(wanted - clusters, room);
    if (more > 0) runs.ExtendLast(int32_t(more));
  }
  return true;
}

int32_t GuessStartCluster(FatVolume& v, uint16_t low16, uint32_t) {
  for (int64_t candidate = low16; candidate <= v.HighestCluster; candidate += 0x10000) {
    if (candidate < 2) continue;
    int32_t cluster = int32_t(candidate);
    int32_t cursor = -1;
    if (FatRunAt(v, cluster, cursor, 1, RunDecide) > 0 && cluster == 0) return int32_t(candidate);
  }
  return -1;
}
