// Decoding of mapping pairs.
#include "ntfs/MappingPairs.h"

#include <algorithm>

#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"

// Turns a cluster number back into a VCN by decoding the list from its front, because each offset
// counts from the run before. A damaged pair ends the walk, and whatever was found up to there is
// returned.
int64_t MappingPairsLcnToVcn(std::span<const std::byte> attr, int64_t lcn) {
  const RecordBytes in(attr);
  if (in.Get(AttrHeader::NonResident) == 0 || !in.Holds(0, NonResidentAttr::HeaderSize)) return NoCluster;
  const uint64_t length = std::min<uint64_t>(in.Get(AttrHeader::Length), attr.size());
  const uint64_t pairsOffset = in.Get(NonResidentAttr::PairsOffset);
  const int64_t startVcn = in.GetSigned(NonResidentAttr::StartVcn);
  const int64_t lastVcn = in.GetSigned(NonResidentAttr::LastVcn);
  if (pairsOffset >= length || startVcn < 0 || startVcn > MaxClusterNumber) return NoCluster;
  const auto pairs = attr.first(std::size_t(length));
  std::size_t cursor = std::size_t(pairsOffset);
  MappingPair run;
  int64_t vcn = startVcn, answer = NoCluster;
  while (vcn <= lastVcn && DecodeMappingPair(pairs, cursor, run) == 0) {
    // Testing Lcn first keeps the difference from going negative. A run of 8 clusters at 100 from
    // VCN 20 answers 23 for cluster 103.
    if (!run.Sparse && run.Lcn <= lcn && lcn - run.Lcn < int64_t(run.Length)) answer = vcn + (lcn - run.Lcn);
    vcn += run.Length;
  }
  return answer;
}
