// The runs of a loaded non-resident attribute. Each fragment (an attribute
// record of the attribute) is decoded once, when it is chained, into a table
// of runs kept in its descriptor, so finding the run of a VCN costs two
// binary searches and walking on to the next run costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ntfs/MappingPairs.h"
#include "ntfs/NtfsAttr.h"
#include "ntfs/NtfsResult.h"

// Frees every loaded fragment copy and its runs (the descriptors from
// `attr` on, FragmentsLoaded of them), resets their states and counts.
void ReleaseFragments(NtfsAttr* attr);
// Chains one more fragment (its record copy, a MemBlock, is taken over on
// success) and decodes its runs: its start VCN must continue the VCNs loaded
// so far, else ErrInvalid with "Extended record runlist error" on the
// message line; ErrNoMemory. A fragment may hold no runs at all (its last
// VCN just before its first): it is chained and maps nothing.
NtfsResult AddFragment(NtfsAttr* attr, std::byte* recordCopy);
uint32_t TotalRuns(const NtfsAttr* attr);
// The last VCN of the last loaded fragment + 1, or 0.
int64_t VcnCount(const NtfsAttr* attr);

// Run `n` over all fragments: its first VCN, LCN (RunSparse, RunUnmapped or
// a cluster) and length. False past the last run.
struct RunInfo {
  int64_t Vcn = 0;
  int64_t Lcn = RunUnmapped;
  int64_t Length = 0;
};
bool GetRunByIndex(const NtfsAttr* attr, int64_t n, RunInfo& run);
// The run holding `vcn`: its index over all fragments (so that
// GetRunByIndex(index + 1) is the next run), the LCN of `vcn` itself (a
// negative run kind for a hole) and the clusters left in the run from it.
// -1 when no loaded run holds it.
int64_t FindRun(const NtfsAttr* attr, int64_t vcn, int64_t& lcn, int64_t& clustersLeft);
// The cluster of `vcn`, or -1 (a hole, unmapped, or past the runs).
int64_t VcnToLcn(const NtfsAttr* attr, int64_t vcn);
// The VCN mapping to cluster `lcn`, or -1: from the first fragment that maps
// it, and there from the later of two runs that both do, as the mapping pairs
// answer.
int64_t LcnToVcn(const NtfsAttr* attr, int64_t lcn);
