// Mapping-pair edits and the run-level operations built on them.
#include "ntfs/MappingPairEditing.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

unsigned LengthSize(uint64_t n) { return n < 0x80 ? 1 : n < 0x8000 ? 2 : n < 0x800000 ? 3 : 4; }

unsigned DiffSize(int64_t d) {
  const uint64_t m = d < 0 ? uint64_t(-d) : uint64_t(d);
  return m <= 127 ? 1 : m <= 32767 ? 2 : m <= 8388607 ? 3 : 4;
}

// The bytes of one pair: header, length, cluster difference (none when
// sparse, or `lcnSize` 0).
struct EncodedPair {
  std::byte bytes[9] = {};
  unsigned size = 0;
};

EncodedPair Encode(uint64_t length, unsigned lcnSize, int64_t diff) {
  EncodedPair p;
  const unsigned lengthSize = LengthSize(length);
  p.bytes[0] = std::byte(uint8_t(lcnSize << 4 | lengthSize));
  for (unsigned i = 0; i < lengthSize; ++i) p.bytes[1 + i] = std::byte(uint8_t(length >> (8 * i)));
  for (unsigned i = 0; i < lcnSize; ++i) p.bytes[1 + lengthSize + i] = std::byte(uint8_t(uint64_t(diff) >> (8 * i)));
  p.size = 1 + lengthSize + lcnSize;
  return p;
}

// The run list of a record copy, walked up to where an editor works.
struct PairWalk {
  std::size_t pairsOffset = 0;
  std::size_t limit = 0;       // the bytes the pairs may occupy: the record's length
  int64_t startVcn = 0;
  int64_t lastVcn = -1;
  // The pair found (the last one, or the one a cut falls in).
  std::size_t at = 0;          // its offset; the terminator's when the list is empty
  std::size_t end = 0;         // the offset behind it
  int64_t vcn = 0;             // its first VCN
  uint64_t length = 0;
  bool sparse = false;
  int64_t lcnAfter = 0;        // the running cluster after it: the base of the next pair
  uint32_t index = 0;          // its index in the list
  bool empty = false;
};

// The header fields every editor checks: a non-resident record whose name
// ends before its mapping pairs and whose pairs start inside it.
bool Prepare(const std::byte* record, PairWalk& w) {
  if (!record) return false;
  const std::span<const std::byte> block(record, MemSize(record));
  const RecordBytes in(block);
  const uint64_t length = in.Get(AttrHeader::Length);
  if (in.Fault() || in.Get(AttrHeader::NonResident) == 0 || length < NonResidentAttr::HeaderSize ||
      length > block.size())
    return false;
  const uint64_t pairsOffset = in.Get(NonResidentAttr::PairsOffset);
  const uint64_t nameLength = in.Get(AttrHeader::NameLength);
  if (nameLength != 0 && in.Get(AttrHeader::NameOffset) + 2 * nameLength > pairsOffset) return false;
  if (pairsOffset < NonResidentAttr::HeaderSize || pairsOffset >= length) return false;
  w.pairsOffset = std::size_t(pairsOffset);
  w.limit = std::size_t(length);
  w.startVcn = in.GetSigned(NonResidentAttr::StartVcn);
  w.lastVcn = in.GetSigned(NonResidentAttr::LastVcn);
  return w.startVcn >= 0 && w.startVcn <= MaxClusterNumber && w.lastVcn >= w.startVcn - 1 &&
         w.lastVcn <= MaxClusterNumber;
}

// Walks the pairs until one ends at `stop` (exclusive end VCN; `reach`
// instead: until the first one whose end reaches it). False when the list
// ends or breaks first, or passes `stop` without ending exactly there.
bool WalkTo(const std::byte* record, PairWalk& w, int64_t stop, bool reach) {
  const std::span<const std::byte> pairs(record, w.limit);
  std::size_t cursor = w.pairsOffset;
  MappingPair pair;
  int64_t vcn = w.startVcn;
  for (uint32_t index = 0;; ++index) {
    const std::size_t at = cursor;
    if (DecodeMappingPair(pairs, cursor, pair) != 0) return false;
    const int64_t end = vcn + int64_t(pair.Length);
    w.at = at;
    w.end = cursor;
    w.vcn = vcn;
    w.length = pair.Length;
    w.sparse = pair.Sparse;
    w.lcnAfter = pair.Lcn;
    w.index = index;
    if (reach ? end >= stop : end == stop) return true;
    if (end > stop) return false;
    vcn = end;
  }
}

// Makes the block hold `newLength` bytes. When it must grow, a failure is
// ErrNoMemory; a shrink that fails keeps the larger block. The length field
// becomes the size of the block.
NtfsResult Resize(std::byte*& record, std::size_t newLength, bool mayKeepLarger) {
  if (newLength > std::size_t(MaxMemBlock) || newLength > 65535) return ErrInvalid;
  const std::size_t old = MemSize(record);
  if (newLength == old) return NtfsOk;
  if (newLength < old && mayKeepLarger) return NtfsOk;
  if (!MemRealloc(record, int32_t(newLength))) return newLength > old ? ErrNoMemory : NtfsOk;
  if (newLength > old) std::memset(record + old, 0, newLength - old);
  PutField({record, newLength}, AttrHeader::Length, newLength);
  return NtfsOk;
}

// Writes `pair` at `at` with a terminator behind it and clears the rest of
// the record's bytes (its padding).
void PlaceWithTerminator(std::byte* record, std::size_t at, const EncodedPair& pair) {
  const std::size_t size = MemSize(record);
  std::memcpy(record + at, pair.bytes, pair.size);
  std::memset(record + at + pair.size, 0, size - at - pair.size);
}

void SetLastVcn(std::byte* record, int64_t lastVcn) {
  PutField({record, MemSize(record)}, NonResidentAttr::LastVcn, uint64_t(lastVcn));
}

// The run table of the last loaded fragment decoded again from its record
// copy. On failure (memory) the fragment keeps its old table.
bool RedecodeLastFragment(NtfsAttr* attr) {
  NtfsAttr& frag = attr[attr->FragmentsLoaded - 1];
  CachedRun* oldRuns = frag.Runs;
  const uint32_t oldCount = frag.RunsInFragment;
  std::byte* copy = frag.RecordCopy;
  frag.Runs = nullptr;
  frag.RecordCopy = nullptr;
  frag.RunsInFragment = 0;
  attr->TotalRuns -= oldCount;
  --attr->FragmentsLoaded;
  if (AddFragment(attr, copy) != NtfsOk) {
    frag.Runs = oldRuns;
    frag.RecordCopy = copy;
    frag.RunsInFragment = oldCount;
    attr->TotalRuns += oldCount;
    ++attr->FragmentsLoaded;
    return false;
  }
  if (oldRuns) MemFree(oldRuns);
  return true;
}

// Applies `edit` to the last fragment's copy and keeps the run table in
// step. The copy as it was is restored when the table cannot follow.
template <class Edit>
bool EditLastFragment(NtfsAttr* attr, Edit edit) {
  if (!attr || !attr->NonResident || attr->FragmentsLoaded == 0) return false;
  NtfsAttr& frag = attr[attr->FragmentsLoaded - 1];
  if (!frag.RecordCopy) return false;
  std::byte* before = static_cast<std::byte*>(MemDup(frag.RecordCopy));
  if (!before) return false;
  std::byte* copy = frag.RecordCopy;
  const NtfsResult result = edit(copy);
  frag.RecordCopy = copy;
  if (result != NtfsOk || !RedecodeLastFragment(attr)) {
    MemFree(frag.RecordCopy);
    frag.RecordCopy = before;
    return false;
  }
  MemFree(before);
  frag.State = AttrChanged;
  attr->State = AttrChanged;
  return true;
}

}  // namespace

NtfsResult AppendMappingPair(std::byte*& record, int64_t lcn, int64_t length) {
  PairWalk w;
  if (!Prepare(record, w) || length <= 0 || length > MaxClusterNumber) return ErrInvalid;
  if (lcn != NoCluster && (lcn < 0 || lcn > MaxClusterNumber - length + 1)) return ErrInvalid;
  if (w.lastVcn + length > MaxClusterNumber) return ErrInvalid;
  std::size_t at = w.pairsOffset;
  int64_t base = 0;
  if (w.lastVcn >= w.startVcn) {
    if (!WalkTo(record, w, w.lastVcn + 1, false)) return ErrInvalid;
    at = w.end;
    base = w.lcnAfter;
  }
  const bool sparse = lcn == NoCluster;
  const int64_t diff = sparse ? 0 : lcn - base;
  const EncodedPair pair = Encode(uint64_t(length), sparse ? 0 : DiffSize(diff), diff);
  const std::size_t needed = std::size_t(RoundUp8(at + pair.size + 1));
  if (needed > w.limit) {
    const NtfsResult grown = Resize(record, needed, false);
    if (grown != NtfsOk) return grown;
  }
  PlaceWithTerminator(record, at, pair);
  SetLastVcn(record, w.lastVcn + length);
  return NtfsOk;
}

NtfsResult ExtendLastMappingPair(std::byte*& record, int64_t clusters) {
  PairWalk w;
  if (!Prepare(record, w) || clusters <= 0) return ErrInvalid;
  if (w.lastVcn < w.startVcn || !WalkTo(record, w, w.lastVcn + 1, false) || w.sparse) return ErrInvalid;
  const uint64_t length = w.length + uint64_t(clusters);
  if (length > uint64_t(MaxClusterNumber) || w.lastVcn + clusters > MaxClusterNumber) return ErrInvalid;
  // The cluster field is kept as it stands: same size, same difference.
  const unsigned oldLengthSize = unsigned(record[w.at]) & 0x0F;
  const unsigned lcnSize = unsigned(record[w.at]) >> 4;
  int64_t diff = 0;
  {
    const RecordBytes in({record, w.limit});
    diff = in.Signed(w.at + 1 + oldLengthSize, lcnSize);
  }
  const EncodedPair pair = Encode(length, lcnSize, diff);
  const std::size_t needed = std::size_t(RoundUp8(w.at + pair.size + 1));
  const NtfsResult sized = Resize(record, needed, false);
  if (sized != NtfsOk) return sized;
  PlaceWithTerminator(record, w.at, pair);
  SetLastVcn(record, w.lastVcn + clusters);
  return NtfsOk;
}

NtfsResult TruncateMappingPairs(std::byte*& record, int64_t vcn, uint32_t& runsKept) {
  PairWalk w;
  if (!Prepare(record, w) || w.lastVcn < w.startVcn || vcn < w.startVcn || vcn > w.lastVcn) return ErrInvalid;
  if (vcn == w.startVcn) {
    // Nothing is kept: an empty list, never a run of no clusters.
    PlaceWithTerminator(record, w.pairsOffset, EncodedPair{});
    Resize(record, std::size_t(RoundUp8(w.pairsOffset + 1)), false);
    SetLastVcn(record, vcn - 1);
    runsKept = 0;
    return NtfsOk;
  }
  if (!WalkTo(record, w, vcn, true)) return ErrInvalid;
  const unsigned oldLengthSize = unsigned(record[w.at]) & 0x0F;
  const unsigned lcnSize = unsigned(record[w.at]) >> 4;
  const int64_t diff = RecordBytes({record, w.limit}).Signed(w.at + 1 + oldLengthSize, lcnSize);
  const EncodedPair pair = Encode(uint64_t(vcn - w.vcn), lcnSize, diff);
  // The pair never grows: its length only shrinks.
  if (w.at + pair.size + 1 > w.limit) return ErrInvalid;
  PlaceWithTerminator(record, w.at, pair);
  Resize(record, std::size_t(RoundUp8(w.at + pair.size + 1)), false);
  SetLastVcn(record, vcn - 1);
  runsKept = w.index + 1;
  return NtfsOk;
}

bool AppendRun(NtfsAttr* attr, int64_t lcn, int64_t length) {
  return EditLastFragment(attr, [&](std::byte*& copy) { return AppendMappingPair(copy, lcn, length); });
}

bool ExtendLastRun(NtfsAttr* attr, int64_t clusters) {
  return EditLastFragment(attr, [&](std::byte*& copy) { return ExtendLastMappingPair(copy, clusters); });
}

bool TruncateRuns(NtfsAttr* attr, int64_t vcn) {
  if (!attr || !attr->NonResident || attr->FragmentsLoaded == 0) return false;
  int64_t lcn = NoCluster, left = 0;
  const NtfsAttr& last = attr[attr->FragmentsLoaded - 1];
  if (FindRun(attr, vcn, lcn, left) < 0 || !last.Runs || vcn < last.Runs[0].Vcn) return false;
  uint32_t kept = 0;
  return EditLastFragment(attr, [&](std::byte*& copy) { return TruncateMappingPairs(copy, vcn, kept); });
}
