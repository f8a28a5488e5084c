// Attributes taken out of a file.
#include "ntfs/AttrRemoval.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/ClusterAllocation.h"
#include "ntfs/FileDeletion.h"
#include "ntfs/MftRecordWrite.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

// The descriptor's memory is released before its slot is overwritten. Later descriptors move down
// one slot, so a reference to this index afterwards names the next attribute: callers finish with
// theirs first. With 5 descriptors and index 2, two are moved; for the last index, none.
void TakeOutOfTable(NtfsFile& file, int index) {
  FreeAttr(file.Attrs[index]);
  std::memmove(&file.Attrs[index], &file.Attrs[index + 1], std::size_t(file.AttrCount - index - 1) * sizeof(NtfsAttr));
  --file.AttrCount;
}

// The base record is compared apart from the list, so it counts even when the list is empty.
bool IsFileRecord(const NtfsFile& file, int32_t record) {
  for (int i = 0; i < file.RecordCount; ++i)
    if (file.Records[i] == record) return true;
  return record == file.BaseRecord;
}

}  // namespace

NtfsResult DropNewAttr(NtfsFile& file, int index) {
  if (index < 0 || index >= file.AttrCount) return ErrInvalid;
  NtfsAttr& e = file.Attrs[index];
  // A record offset of 0 marks a descriptor that has no place in an MFT record yet.
  if (e.OffsetInRecord != 0 || e.Continuation || e.FragmentCount > 1) return ErrInvalid;
  NtfsResult result = NtfsOk;
  if (e.NonResident && file.Volume) {
    for (int64_t i = 0; i < int64_t(TotalRuns(&e)); ++i) {
      RunInfo run;
      // A negative LCN is a run without clusters, so there is nothing to give back.
      if (!GetRunByIndex(&e, i, run) || run.Lcn < 0) continue;
      // One failure does not stop the loop: the other runs are still freed, the descriptor still
      // leaves the table, and the last error is returned.
      if (const NtfsResult r = FreeClusters(*file.Volume, run.Lcn, run.Length); r != NtfsOk) result = r;
    }
  }
  TakeOutOfTable(file, index);
  return result;
}

NtfsResult RemoveAttrRecord(NtfsFile& file, int index, int linkChange) {
  NtfsVolume* vol = file.Volume;
  // The image below is allocated with the file's record size but read and written as a record of
  // the volume, so the two sizes must agree.
  if (!vol || index < 0 || index >= file.AttrCount || file.RecordSize != vol->MftRecordSize) return ErrInvalid;
  const NtfsAttr& e = file.Attrs[index];
  if (e.Continuation || e.FragmentCount > 1 || !IsFileRecord(file, e.HoldingRecord)) return ErrUnsupported;
  if (e.State == AttrChanged || e.OffsetInRecord == 0) return ErrInvalid;
  const int32_t number = e.HoldingRecord;
  const uint32_t size = file.RecordSize;
  int sharing = 0;
  // The count includes the attribute itself, so 1 means that nothing else lives in the record.
  for (const NtfsAttr& other : file.Table()) sharing += other.HoldingRecord == number ? 1 : 0;
  if (number != file.BaseRecord && sharing == 1) {
    // An extension record that would hold nothing: it is freed instead.
    const NtfsResult freed = FreeMftRecord(*vol, number);
    if (freed != NtfsOk) return freed;
    // Entry 0 of the list is left alone; the entries behind the freed record close the gap.
    for (int i = 1; i < file.RecordCount; ++i) {
      if (file.Records[i] != number) continue;
      std::memmove(&file.Records[i], &file.Records[i + 1], std::size_t(file.RecordCount - i - 1) * sizeof(int32_t));
      --file.RecordCount;
      break;
    }
    TakeOutOfTable(file, index);
    return NtfsOk;
  }
  auto* image = static_cast<std::byte*>(MemAlloc(int32_t(size)));
  if (!image) return ErrNoMemory;
  NtfsResult result = NtfsOk;
  // The cut is made on a copy, so a failed check or write leaves the file's own record as it was.
  // The base record comes from memory, another one from the volume.
  if (number == file.BaseRecord)
    std::memcpy(image, file.Record, size);
  else
    result = ReadMftRecord(vol, number, image);
  const std::span<std::byte> out(image, size);
  const RecordBytes in(out);
  const uint64_t at = e.OffsetInRecord, length = e.LengthInRecord;
  // A used size larger than the record is cut to it, which keeps the moves below inside the image.
  const uint64_t used = std::min<uint64_t>(in.Get(FileRecordHeader::BytesInUse), size);
  if (result == NtfsOk) {
    // The bytes must be the very attribute described, by length, type and id, before anything is
    // cut. That it ends within the used part also keeps the subtraction in the move from wrapping.
    const std::span<const std::byte> attr = in.Bytes(at, length);
    if (attr.empty() || !ValidateAttrRecord(attr) || RecordBytes(attr).Get(AttrHeader::Length) != length ||
        RecordBytes(attr).Get(AttrHeader::Type) != e.Type || RecordBytes(attr).Get(AttrHeader::AttrId) != e.AttrId ||
        at + length > used)
      result = ErrInvalid;
  }
  if (result == NtfsOk) {
    // With 400 bytes used and 96 cut at 152, the 152 bytes from 248 on move down to 152, the bytes
    // from 304 to 399 become zeros and 304 are used. The end marker moves along with the tail.
    std::memmove(image + at, image + at + length, std::size_t(used - at - length));
    std::memset(image + used - length, 0, std::size_t(length));
    PutField(out, FileRecordHeader::BytesInUse, used - length);
    const int links = int(in.Get(FileRecordHeader::HardLinks)) + linkChange;
    // A sum below zero is stored as 0 instead of wrapping to a large count.
    PutField(out, FileRecordHeader::HardLinks, uint64_t(std::max(links, 0)));
    result = WriteMftRecord(*vol, number, image);
  }
  if (result == NtfsOk) {
    if (number == file.BaseRecord) std::memcpy(file.Record, image, size);
    // Attributes behind the cut now start `length` bytes earlier, as the one at 248 in the example
    // above now starts at 152. Descriptors not yet placed have offset 0 and are not touched.
    for (NtfsAttr& other : file.Table())
      if (other.HoldingRecord == number && other.OffsetInRecord > at) other.OffsetInRecord = uint16_t(other.OffsetInRecord - length);
    TakeOutOfTable(file, index);
  }
  MemFree(image);
  return result;
}
