// Feeds arbitrary bytes to the FILE and INDX record primitives: the bytes as
// a record (raw and, when they pass, fixed up), as an index node and as a run
// list. Besides memory errors it stops on any result that points outside the
// bytes it was given or breaks the decoder's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "ntfs/AttrRecord.h"
#include "ntfs/Fixups.h"
#include "ntfs/IndexNode.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/MftRecordAnalysis.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/SystemFiles.h"

namespace {

using Span = std::span<const std::byte>;

void Require(bool ok) {
  if (!ok) std::abort();
}

// Whether `part` lies inside `whole` (an empty part anywhere counts).
bool Inside(Span part, Span whole) {
  if (part.empty()) return true;
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// Decodes a list; each run again from bytes that end with it, which takes
// the decoder's byte-by-byte path instead of its 8-byte load.
void Runs(Span pairs, std::size_t from) {
  std::size_t cursor = from;
  MappingPair run;
  for (;;) {
    const std::size_t at = cursor;
    const MappingPair before = run;
    if (DecodeMappingPair(pairs, cursor, run) != 0) break;
    Require(cursor <= pairs.size());
    Require(run.Length >= 1 && run.Length <= uint64_t(MaxClusterNumber));
    // A sparse run carries the previous cluster number, whatever its length.
    Require(run.Sparse || (run.Lcn >= 0 && run.Lcn + int64_t(run.Length) - 1 <= MaxClusterNumber));
    std::size_t again = at;
    MappingPair same = before;
    Require(DecodeMappingPair(pairs.first(cursor), again, same) == 0 && again == cursor);
    Require(same.Length == run.Length && same.Lcn == run.Lcn && same.Sparse == run.Sparse);
  }
}

void Node(Span node) {
  for (int64_t vcn : {int64_t(-1), int64_t(0)}) {
    ValidateIndexNode(node, vcn, IndexKeys::FileName);
    ValidateIndexNode(node, vcn, IndexKeys::Opaque);
  }
  IsRealIndexEntry(node);
  HasSubNode(node);
  SubNodeVcn(node);
}

void Attribute(Span attr, Span record) {
  Require(Inside(attr, record) && ValidateAttrRecord(attr));
  Require(Inside(AttrName(attr), attr));
  const Span value = ResidentValue(attr);
  Require(Inside(value, attr));
  IsStdInfoRecord(attr);
  IsAttrListRecord(attr);
  IsUnnamedDataRecord(attr);
  IsIndexAllocI30Record(attr);
  if (IsFileNameRecord(attr)) {
    const int64_t n = SystemFileNumber(attr);
    Require(n >= -1 && n < 8);
  }
  if (IsIndexRootI30Record(attr)) {
    FolderNumberFromIndexRoot(attr);
    Node(value);
  }
  if (!IsResident(attr)) {
    const RecordBytes in(attr);
    Runs(attr, std::size_t(in.Get(NonResidentAttr::PairsOffset)));
    MappingPairsLcnToVcn(attr, 0);
    MappingPairsLcnToVcn(attr, int64_t(in.U32(attr.size() - 4)));
  }
}

void Record(Span record) {
  for (AttrWalk walk(record); !walk.Done(); walk.Next()) {
    Require(walk.Offset() < record.size());
    if (!walk.Record().empty()) Attribute(walk.Record(), record);
  }
  for (uint16_t sector : {512, 1024, 4096}) {
    const auto a = AnalyseMftRecord(record, sector);
    if (!a) continue;
    Require(Inside(a->StdInfo, record) && Inside(a->IndexAllocation, record) && Inside(a->Data, record));
    Require(a->SectorsPerCluster <= 256 && a->SectorsPerRecord >= 1 && a->RecordNumber >= -1);
  }
  Node(record);
  Runs(record, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(data), reinterpret_cast<const std::byte*>(data) + size);
  Record(bytes);
  for (uint32_t magic : {FileMagic, IndxMagic}) {
    uint32_t declared = 0;
    const bool verified = VerifyFixups(bytes, magic, declared);
    Require(declared <= size);
    // The record the header declares, fixed up when it passes.
    std::vector<std::byte> record(bytes.begin(), bytes.begin() + std::ptrdiff_t(declared));
    const bool applied = ApplyFixups(record, magic);
    Require(!applied || verified);  // the checks without writing are the weaker
    if (applied) Record(record);
  }
  return 0;
}
