// Fragments and the run table of a loaded non-resident attribute.
#include "ntfs/NtfsRuns.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"

namespace {

// VCNs beyond this are refused: far past any volume the engine can mount.
// Their sums stay far from overflowing 64 bits; their bytes, on 64 KiB
// clusters, can reach 2^64 and are counted with that in mind.
constexpr int64_t MaxVcn = int64_t(1) << 48;

std::span<const std::byte> CopyBytes(const std::byte* copy) {
  return {copy, copy ? std::size_t(MemSize(copy)) : 0};
}

// Decodes the fragment's runs into `out` (room for `room` entries, the
// closing one included), or only counts them when out is nil. The runs
// cover start VCN .. last VCN exactly: a run reaching past the last VCN is
// cut there, and when the mapping pairs end or break before it, the rest is
// one unmapped run. Returns the runs, -1 for a record that cannot hold runs.
int64_t DecodeRuns(std::span<const std::byte> attr, CachedRun* out, int64_t room) {
  const RecordBytes in(attr);
  const int64_t start = in.GetSigned(NonResidentAttr::StartVcn);
  const int64_t last = in.GetSigned(NonResidentAttr::LastVcn);
  if (in.Fault() || start < 0 || start > MaxVcn || last < start - 1 || last > MaxVcn) return -1;
  const uint64_t pairsOffset = in.Get(NonResidentAttr::PairsOffset);
  std::size_t cursor = pairsOffset < attr.size() ? std::size_t(pairsOffset) : attr.size();
  MappingPair pair;
  int64_t vcn = start, runs = 0;
  const auto put = [&](int64_t lcn) {
    if (out && runs < room) out[runs] = CachedRun{vcn, lcn};
    ++runs;
  };
  while (vcn <= last) {
    if (DecodeMappingPair(attr, cursor, pair) != 0) {
      put(RunUnmapped);
      vcn = last + 1;
      break;
    }
    put(pair.Sparse ? RunSparse : pair.Lcn);
    vcn = std::min(vcn + int64_t(pair.Length), last + 1);
  }
  if (out && runs < room) out[runs] = CachedRun{vcn, RunUnmapped};
  return runs;
}

// The loaded fragment holding `vcn`, by binary search on their start VCNs;
// -1 when none does.
int FragmentOf(const NtfsAttr* attr, int64_t vcn) {
  int lo = 0, hi = int(attr->FragmentsLoaded);
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (attr[mid].Runs[0].Vcn <= vcn) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const int f = lo - 1;
  if (f < 0) return -1;
  const NtfsAttr& frag = attr[f];
  return vcn < frag.Runs[frag.RunsInFragment].Vcn ? f : -1;
}

// The run of fragment `f` holding `vcn` (which it holds).
uint32_t RunOf(const NtfsAttr& frag, int64_t vcn) {
  const CachedRun* end = frag.Runs + frag.RunsInFragment;
  const CachedRun* run = std::upper_bound(static_cast<const CachedRun*>(frag.Runs), end, vcn, [](int64_t v, const CachedRun& r) { return v < r.Vcn; });
  return uint32_t(run - frag.Runs - 1);
}

}  // namespace

void ReleaseFragments(NtfsAttr* attr) {
  for (uint16_t i = 0; i < attr->FragmentsLoaded; ++i) {
    NtfsAttr& frag = attr[i];
    if (frag.RecordCopy) MemFree(frag.RecordCopy);
    if (frag.Runs) MemFree(frag.Runs);
    frag.RunsInFragment = 0;
    if (i > 0) frag.State = AttrUnloaded;
  }
  attr->FragmentsLoaded = 0;
  attr->TotalRuns = 0;
}

NtfsResult AddFragment(NtfsAttr* attr, std::byte* recordCopy) {
  const auto bytes = CopyBytes(recordCopy);
  const RecordBytes in(bytes);
  const uint64_t length = in.Get(AttrHeader::Length);
  if (length < NonResidentAttr::HeaderSize || length > 65535 || length > bytes.size()) return ErrInvalid;
  if (attr->FragmentsLoaded >= std::max<uint16_t>(attr->FragmentCount, 1)) return ErrInvalid;
  const auto record = bytes.first(std::size_t(length));
  if (in.GetSigned(NonResidentAttr::StartVcn) != VcnCount(attr)) {
    ShowMessageLine("Extended record runlist error");
    return ErrInvalid;
  }
  const int64_t runs = DecodeRuns(record, nullptr, 0);
  if (runs < 0) return ErrInvalid;
  // A record of up to 64 KiB holds at most one run for every two bytes: a
  // large block, where one of 64 KiB would not do.
  auto* table = static_cast<CachedRun*>(MemAllocLarge(uint32_t((runs + 1) * int64_t(sizeof(CachedRun)))));
  if (!table) return ErrNoMemory;
  DecodeRuns(record, table, runs + 1);
  NtfsAttr& frag = attr[attr->FragmentsLoaded];
  frag.RecordCopy = recordCopy;
  frag.Runs = table;
  frag.RunsInFragment = uint32_t(runs);
  attr->TotalRuns += uint32_t(runs);
  ++attr->FragmentsLoaded;
  return NtfsOk;
}

uint32_t TotalRuns(const NtfsAttr* attr) { return attr->TotalRuns; }

int64_t VcnCount(const NtfsAttr* attr) {
  if (attr->FragmentsLoaded == 0) return 0;
  const NtfsAttr& last = attr[attr->FragmentsLoaded - 1];
  return last.Runs ? last.Runs[last.RunsInFragment].Vcn : 0;
}

bool GetRunByIndex(const NtfsAttr* attr, int64_t n, RunInfo& run) {
  run = RunInfo{};
  if (n < 0 || n >= int64_t(attr->TotalRuns) || !attr->NonResident) return false;
  for (uint16_t f = 0; f < attr->FragmentsLoaded; ++f) {
    const NtfsAttr& frag = attr[f];
    if (n >= int64_t(frag.RunsInFragment)) {
      n -= frag.RunsInFragment;
      continue;
    }
    const CachedRun& r = frag.Runs[n];
    run.Vcn = r.Vcn;
    run.Lcn = r.Lcn;
    run.Length = frag.Runs[n + 1].Vcn - r.Vcn;
    return true;
  }
  return false;
}

int64_t FindRun(const NtfsAttr* attr, int64_t vcn, int64_t& lcn, int64_t& clustersLeft) {
  lcn = NoCluster;
  clustersLeft = 0;
  if (!attr->NonResident || vcn < 0) return -1;
  const int f = FragmentOf(attr, vcn);
  if (f < 0) return -1;
  const NtfsAttr& frag = attr[f];
  const uint32_t r = RunOf(frag, vcn);
  const CachedRun& run = frag.Runs[r];
  clustersLeft = frag.Runs[r + 1].Vcn - vcn;
  lcn = run.Lcn < 0 ? run.Lcn : run.Lcn + (vcn - run.Vcn);
  int64_t index = r;
  for (int i = 0; i < f; ++i) index += attr[i].RunsInFragment;
  return index;
}

int64_t VcnToLcn(const NtfsAttr* attr, int64_t vcn) {
  int64_t lcn = NoCluster, left = 0;
  FindRun(attr, vcn, lcn, left);
  return lcn < 0 ? NoCluster : lcn;
}

int64_t LcnToVcn(const NtfsAttr* attr, int64_t lcn) {
  if (lcn < 0) return NoCluster;
  // The first fragment that maps the cluster answers; within a fragment, as
  // in its mapping pairs, the later of two runs that both map it.
  for (uint16_t f = 0; f < attr->FragmentsLoaded; ++f) {
    const NtfsAttr& frag = attr[f];
    int64_t vcn = NoCluster;
    for (uint32_t r = 0; r < frag.RunsInFragment; ++r) {
      const CachedRun& run = frag.Runs[r];
      if (run.Lcn >= 0 && run.Lcn <= lcn && lcn - run.Lcn < frag.Runs[r + 1].Vcn - run.Vcn)
        vcn = run.Vcn + (lcn - run.Lcn);
    }
    if (vcn != NoCluster) return vcn;
  }
  return NoCluster;
}
