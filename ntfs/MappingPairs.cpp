// Decoding of mapping pairs.
#include "ntfs/MappingPairs.h"

#include <algorithm>

#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"

int DecodeMappingPair(std::span<const std::byte> pairs, std::size_t& cursor, MappingPair& run) {
  if (cursor > pairs.size() || pairs.size() - cursor < 2) return -1;
  const RecordBytes in(pairs.subspan(cursor));
  const uint8_t header = in.U8(0);
  if (header == 0) return -1;
  const std::size_t lengthSize = header & 0x0F, offsetSize = header >> 4;
  if (1 + lengthSize + offsetSize > in.Size()) {
    cursor += 1;
    return -1;
  }
  cursor += 1 + lengthSize + offsetSize;
  if (lengthSize < 1 || lengthSize > 4 || offsetSize > 4) return -1;
  const uint64_t length = in.Unsigned(1, lengthSize);
  if (length == 0 || length > uint64_t(MaxClusterNumber)) return -1;
  int64_t lcn = run.Lcn;
  if (offsetSize != 0) {
    lcn += in.Signed(1 + lengthSize, offsetSize);
    // A run's clusters are real ones: never below 0, never past the largest
    // cluster number.
    if (lcn < 0 || lcn > MaxClusterNumber - int64_t(length) + 1) return -1;
  }
  run.Length = uint32_t(length);
  run.Lcn = lcn;
  run.Sparse = offsetSize == 0;
  return 0;
}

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
    if (!run.Sparse && run.Lcn <= lcn && lcn - run.Lcn < int64_t(run.Length)) answer = vcn + (lcn - run.Lcn);
    vcn += run.Length;
  }
  return answer;
}
