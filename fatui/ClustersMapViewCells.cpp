// The clusters map's cells: the next value of each cluster, from the link
// table run by run on a linked volume and from the allocation table run by
// run elsewhere, and the character that a next value shows.
#include <algorithm>

#include "fat/ClusterLinkTable.h"
#include "fat/ClusterLinking.h"
#include "fat/FatTable.h"
#include "fat/FatVolume.h"
#include "fatui/ClustersMapView.h"

namespace {

constexpr uint8_t FreeOrNext = 0xF9;  // small centred dot
constexpr uint8_t JumpForward = 0x10;
constexpr uint8_t JumpBack = 0x11;
constexpr uint8_t BackOne = 0x1B;
constexpr uint8_t ToItself = 0x1D;

// The values of clusters from .. from + n - 1 of a run whose last cluster
// is `last` (past them when the run goes on): each leads into the next, the
// last one to `after`.
void FillRun(int32_t from, int32_t n, int64_t last, uint32_t after, uint32_t* values) {
  for (int32_t i = 0; i < n; ++i) {
    const int64_t c = int64_t(from) + i;
    values[i] = c == last ? after : uint32_t(c + 1);
  }
}

// At most n clusters from c (n >= 1) as the allocation table gives them:
// a free run, or a run of clusters each leading into the next. The cells
// filled, at least 1.
int32_t TableSegment(FatVolume& v, int32_t c, int32_t n, uint32_t* values) {
  const bool allocated = FatEntryOf(v, c) != FatFree;
  int32_t next = c, cursor = -1;
  const int32_t length = std::min(FatRunAt(v, next, cursor, n, allocated ? RunAllocated : RunFree), n);
  if (length <= 0) {
    values[0] = FatEntryOf(v, c);
    return 1;
  }
  if (allocated)
    FillRun(c, length, int64_t(c) + length - 1, uint32_t(next), values);
  else
    std::fill(values, values + length, FatFree);
  return length;
}

// FAT12 FF0h-FF6h and FAT16 FFF0h-FFF6h number clusters only on the
// largest volumes of the width; above this volume's highest cluster they
// are the width's reserved values, and the map shows them so.
uint32_t AsMapValue(const FatVolume& v, uint32_t value) {
  const uint32_t first = v.Type == Fat12 ? 0xFF0 : v.Type == Fat16 ? 0xFFF0 : 0;
  if (first != 0 && value >= first && value <= first + 6 && int64_t(value) > v.HighestCluster)
    return FatReservedFirst + (value - first);
  return value;
}

}  // namespace

uint32_t MapNextCluster(FatVolume* volume, int32_t c) {
  if (!volume || c < 0 || c > volume->HighestCluster) return FatFree;
  if (c < 2) return AsMapValue(*volume, FatEntryOf(*volume, c));
  int32_t value = c, cursor = -1;
  const int32_t length = FatRunAt(*volume, value, cursor, 1, RunDecide);
  if (length <= 0) return FatFree;
  // A linked run answers whole: inside it the chain goes on.
  if (length > 1 && value != 0) return uint32_t(c) + 1;
  return AsMapValue(*volume, uint32_t(value));
}

void MapClusterValues(FatVolume& v, int32_t first, int32_t count, uint32_t* values, bool* owned) {
  const int64_t end = std::min<int64_t>(int64_t(first) + std::max(count, 0), int64_t(v.HighestCluster) + 1);
  ClusterLinkTable* table = v.LinkTable;
  for (int64_t c = std::max(first, 0); c < end;) {
    const int32_t at = int32_t(c - first);
    const int32_t left = int32_t(end - c);
    if (c < 2) {
      values[at] = FatEntryOf(v, int32_t(c));
      owned[at] = false;
      ++c;
      continue;
    }
    if (!table) {
      const int32_t n = TableSegment(v, int32_t(c), left, values + at);
      std::fill(owned + at, owned + at + n, false);
      c += n;
      continue;
    }
    // The run that judges c: the one with the greatest first cluster not
    // above it; and where the next run in first-cluster order starts.
    const int32_t position = table->LinkIndexFloor(int32_t(c));
    const int32_t record = table->ReadLinkIndexEntry(position);
    const LinkRun run = table->ReadLinkRun(record);
    int64_t nextStart = int64_t(v.HighestCluster) + 1;
    if (record >= 0 && run.First > c) {
      nextStart = run.First;
    } else {
      const int32_t following = table->ReadLinkIndexEntry(position + 1);
      if (following >= 0) nextStart = table->ReadLinkRun(following).First;
    }
    nextStart = std::max(nextStart, c + 1);
    const int64_t runEnd = int64_t(run.First) + run.Length;
    if (record >= 0 && run.First <= c && c < runEnd) {
      const int64_t segmentEnd = std::min({runEnd, nextStart, end});
      const int32_t n = int32_t(segmentEnd - c);
      uint32_t after = 0;
      if (runEnd <= segmentEnd) {
        // One query of the run: the first cluster of the chain's next run,
        // or its end.
        int32_t next = int32_t(c), cursor = record;
        FatRunAt(v, next, cursor, n, RunDecide);
        after = uint32_t(next);
      }
      FillRun(int32_t(c), n, runEnd - 1, after, values + at);
      int32_t cursor = record, holder = -1;
      const bool known = OwnerOfCluster(v, int32_t(c), cursor, holder) != -1;
      std::fill(owned + at, owned + at + n, known);
      c = segmentEnd;
    } else {
      // Between linked runs the allocation table answers.
      const int32_t n = TableSegment(v, int32_t(c), int32_t(std::min<int64_t>(nextStart, end) - c), values + at);
      std::fill(owned + at, owned + at + n, false);
      c += n;
    }
  }
  for (int64_t c = std::max(first, 0); c < end; ++c) values[c - first] = AsMapValue(v, values[c - first]);
}

uint8_t MapCellChar(int32_t cluster, uint32_t v, uint32_t previous) {
  const int64_t c = cluster;
  const int64_t value = v;
  uint8_t ch = 0;
  if (v >= FatEndFirst)
    ch = ']';
  else if (v == FatBadCluster)
    ch = 'B';
  else if (v >= FatReservedFirst)
    ch = 'R';
  else if (value == 0 || value == c + 1)
    ch = FreeOrNext;
  else if (value > c + 1)
    ch = JumpForward;
  else if (value < c - 1)
    ch = JumpBack;
  else if (value == c - 1)
    ch = BackOne;
  else
    ch = ToItself;
  // Nothing leads into the cluster from the left: a run starts here.
  if (v != 0 && int64_t(previous) != c) {
    if (value == c + 1) ch = '[';
    if (v == FatEndOfChain) ch = '|';
  }
  return ch;
}
