// Geometry from a single FILE record.
#include "ntfs/MftRecordAnalysis.h"

#include <algorithm>
#include <bit>

#include "ntfs/AttrRecord.h"
#include "ntfs/Fixups.h"
#include "ntfs/IndexNode.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/SystemFiles.h"

namespace {

constexpr uint32_t MaxRecordBytes = 32768;
// A larger result is taken as not shown, and SectorsPerCluster stays 0.
constexpr uint64_t MaxSectorsPerCluster = 256;

// Walks the runs of a non-resident attribute record: updates the highest
// cluster, and the first cluster when `owned` (the attribute is the one the
// analysis holds). Returns the runs decoded and the VCN reached.
struct RunWalk {
  int runs = 0;
  int64_t vcn = 0;
};

RunWalk WalkRuns(std::span<const std::byte> attr, bool owned, MftRecordAnalysis& out) {
  const RecordBytes in(attr);
  RunWalk walk;
  const int64_t startVcn = in.GetSigned(NonResidentAttr::StartVcn);
  const int64_t lastVcn = in.GetSigned(NonResidentAttr::LastVcn);
  const uint64_t pairsOffset = in.Get(NonResidentAttr::PairsOffset);
  // Leaves with no runs counted, which the caller takes as nothing to learn from this attribute.
  if (pairsOffset >= attr.size() || startVcn < 0 || startVcn > MaxClusterNumber) return walk;
  std::size_t cursor = std::size_t(pairsOffset);
  // Declared outside the loop because mapping pairs store each LCN as a difference from the one
  // before, so the decoder needs the previous run.
  MappingPair run;
  walk.vcn = startVcn;
  // A LastVcn of 0 sets no bound, and then only the end of the mapping pairs stops the walk. With
  // LastVcn 9 it stops once the VCN reaches 10.
  while ((lastVcn == 0 || walk.vcn <= lastVcn) && DecodeMappingPair(attr, cursor, run) == 0) {
    ++walk.runs;
    if (!run.Sparse) {
      // Only a run that really starts at VCN 0 counts: after a leading hole the VCN has moved on
      // and LcnOfVcn0 stays -1.
      if (owned && startVcn == 0 && walk.vcn == 0) out.LcnOfVcn0 = run.Lcn;
      out.HighestLcn = std::max(out.HighestLcn, run.Lcn + int64_t(run.Length) - 1);
    }
    walk.vcn += run.Length;
  }
  return walk;
}

}  // namespace

std::optional<MftRecordAnalysis> AnalyseMftRecord(std::span<const std::byte> record, uint16_t bytesPerSector) {
  // Zero is no single bit either, so the divisions below never divide by 0.
  if (!std::has_single_bit(bytesPerSector)) return std::nullopt;
  const RecordBytes in(record);
  const uint32_t recordBytes = FixupRecordSize(uint16_t(in.Get(FileRecordHeader::UsaCount)));
  if (in.Fault() || recordBytes == 0 || recordBytes > MaxRecordBytes || recordBytes % bytesPerSector != 0 ||
      recordBytes > record.size())
    return std::nullopt;

  MftRecordAnalysis out;
  out.SectorsPerRecord = uint16_t(recordBytes / bytesPerSector);
  // With an update-sequence array that starts earlier, the array itself would cover the record
  // number's place, so the number stays -1 here and the attributes below may supply it.
  if (in.Get(FileRecordHeader::UsaOffset) >= FileRecordHeader::RecordNumberUsaOffset)
    out.RecordNumber = int64_t(in.Get(FileRecordHeader::RecordNumber));
  // A link count of 0 is taken as the mark of an extension record, whose attributes then fill none
  // of the spans.
  const bool base = in.Get(FileRecordHeader::HardLinks) != 0;

  for (AttrWalk walk(record.first(recordBytes)); !walk.Done(); walk.Next()) {
    const auto attr = walk.Record();
    if (attr.empty()) continue;
    const RecordBytes a(attr);
    if (IsResident(attr)) {
      if (!base) continue;
      if (IsStdInfoRecord(attr)) {
        out.StdInfo = attr;
      } else if (IsFileNameRecord(attr)) {
        if (out.RecordNumber == -1) out.RecordNumber = SystemFileNumber(attr);
      } else if (IsIndexRootI30Record(attr)) {
        if (out.RecordNumber == -1) out.RecordNumber = FolderNumberFromIndexRoot(attr);
        const uint64_t blockSize = RecordBytes(ResidentValue(attr)).Get(IndexRootValue::BlockSize);
        // A block size of 4096 with 512-byte sectors gives 8.
        if (blockSize % bytesPerSector == 0 && blockSize / bytesPerSector <= UINT16_MAX)
          out.SectorsPerIndexRecord = uint16_t(blockSize / bytesPerSector);
      }
      continue;
    }
    const uint64_t allocated = a.Get(NonResidentAttr::AllocatedSize);
    if (allocated == 0) continue;
    bool owned = false;
    if (base && IsIndexAllocI30Record(attr)) {
      out.IndexAllocation = attr;
      owned = true;
    } else if (base && IsUnnamedDataRecord(attr)) {
      out.Data = attr;
      owned = true;
    }
    // Forgets the cluster of an attribute held earlier, so that LcnOfVcn0 describes the one found
    // last.
    if (owned) out.LcnOfVcn0 = -1;
    const RunWalk runs = WalkRuns(attr, owned, out);

    // Bytes per cluster from the allocated size and the clusters the runs
    // cover, when the record is a base record that shows its times first.
    if (runs.runs == 0 || a.GetSigned(NonResidentAttr::StartVcn) != 0 || out.StdInfo.empty() || !base) continue;
    const int64_t lastVcn = a.GetSigned(NonResidentAttr::LastVcn);
    // An attribute of one cluster also has LastVcn 0, so the VCN its runs reached is used then.
    // LastVcn 15 with 65536 bytes allocated gives 16 clusters of 4096 bytes, or 8 sectors of 512.
    const uint64_t clusters = lastVcn > 0 ? uint64_t(lastVcn) + 1 : uint64_t(std::max<int64_t>(runs.vcn, 0));
    // Cleared before the tests, so the last attribute judged decides, even when it yields no size.
    out.SectorsPerCluster = 0;
    if (clusters == 0) continue;  // a run list whose VCN came back to 0 tells nothing
    const uint64_t bytesPerCluster = allocated / clusters;
    const uint64_t sectors = bytesPerCluster / bytesPerSector;
    // A cluster smaller than one sector gives 0 sectors, which is no single bit and is refused.
    if (bytesPerCluster % bytesPerSector == 0 && std::has_single_bit(sectors) && sectors <= MaxSectorsPerCluster)
      out.SectorsPerCluster = uint16_t(sectors);
  }
  return out;
}
