// File deletion and the removal of one name.
#include "ntfs/FileDeletion.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "ntfs/AttrRemoval.h"
#include "ntfs/AttrSize.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/ClusterAllocation.h"
#include "ntfs/FlushFile.h"
#include "ntfs/IndexRemoval.h"
#include "ntfs/MftBitmapBit.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

constexpr uint32_t RecordHeadBytes = 24;
// Records 0-11 are the system files: never freed here.
constexpr int32_t FirstFreeableRecord = 12;
constexpr uint8_t Win32Names = 1, DosNames = 2;

bool IsName(const NtfsAttr& e) { return e.Type == AttrFileName && !e.Continuation && e.NameLength == 0; }

// What a loaded $FILE_NAME descriptor says: its parent, namespace and name
// (into `value`).
struct NameInfo {
  int32_t parent = -1;
  uint8_t nameSpace = 0;
  Utf16Bytes name;
};
bool ReadName(NtfsFile& file, NtfsAttr& attr, std::span<std::byte> value, NameInfo& info) {
  const auto length = uint32_t(std::min<uint64_t>(attr.DataSize, value.size()));
  if (attr.NonResident || ReadResidentValue(file, attr, 0, length, value.data()) != NtfsOk) return false;
  const RecordBytes in(value.first(length));
  const uint64_t parent = RecordNumberOf(in.Get(FileNameValue::ParentReference));
  info.parent = parent > uint64_t(INT32_MAX) ? -1 : int32_t(parent);
  info.nameSpace = uint8_t(in.Get(FileNameValue::Namespace));
  info.name = in.Bytes(FileNameValue::Name.Offset, 2 * in.Get(FileNameValue::NameLength));
  return !in.Fault() && !info.name.empty();
}

// Takes the name of the descriptor at `index` out of its parent folder:
// ErrNameNotFound when the folder has no entry for it.
NtfsResult RemoveFromParent(NtfsFile& file, int index, int32_t parent) {
  NtfsFile folder;
  NtfsResult result = OpenFile(folder, file.Volume, parent);
  if (result == NtfsOk) result = RemoveNameFromFolder(folder, file, file.Attrs[index]);
  CloseFile(folder);
  return result;
}

// Cuts the entry of the attribute (type, record, id) out of the file's
// $ATTRIBUTE_LIST, in memory and, for a list in clusters, on disk.
NtfsResult RemoveListEntry(NtfsFile& file, uint32_t type, int32_t record, uint16_t id) {
  int index = 0;
  NtfsAttr* list = FindAndLoadAttr(file, AttrAttributeList, {}, index);
  if (!list) return ErrInvalid;
  if (list->DataSize > uint64_t(MaxMemBlock) || list->DataSize == 0) return ErrUnsupported;
  const auto size = uint32_t(list->DataSize);
  auto* data = static_cast<std::byte*>(MemAlloc(int32_t(size)));
  if (!data) return ErrNoMemory;
  IoRequest read{0, reinterpret_cast<uint8_t*>(data), uint16_t(size)};
  NtfsResult result = ReadAttrData(file.Volume, &file, *list, 0, read);
  if (result == NtfsOk && read.Count != size) result = ErrIo;
  uint32_t at = 0, length = 0;
  bool found = false;
  while (result == NtfsOk && !found && size - at >= AttrListEntry::HeaderSize) {
    const RecordBytes e({data + at, size - at});
    length = uint32_t(e.Get(AttrListEntry::Length));
    if (length < AttrListEntry::HeaderSize || length % 8 != 0 || length > size - at) {
      result = ErrInvalid;
      break;
    }
    found = e.Get(AttrListEntry::Type) == type && RecordNumberOf(e.Get(AttrListEntry::Reference)) == uint64_t(record) &&
            e.Get(AttrListEntry::AttrId) == id && e.Get(AttrListEntry::StartVcn) == 0;
    if (!found) at += length;
  }
  if (result == NtfsOk && !found) result = ErrInvalid;
  if (result == NtfsOk) {
    std::memmove(data + at, data + at + length, size - at - length);
    const uint32_t kept = size - length;
    // The entries first, then the size: an interruption between leaves a
    // last entry twice rather than one missing.
    IoRequest write{1, reinterpret_cast<uint8_t*>(data), uint16_t(kept)};
    result = WriteAttrData(file.Volume, &file, file.Attrs[index], 0, write);
    if (result == NtfsOk && write.Count != kept) result = ErrIo;
    if (result == NtfsOk) result = SetAttrSize(file, file.Attrs[index], kept);
  }
  MemFree(data);
  return result;
}

// The $FILE_NAME at `index` leaves the file's records: with an attribute
// list, the list entry and the link count first (the base record), then the
// attribute's own record.
NtfsResult RemoveNameAttr(NtfsFile& file, int index) {
  int listIndex = 0;
  if (!FindAttr(file, AttrAttributeList, {}, listIndex)) return RemoveAttrRecord(file, index, -1);
  const int32_t record = file.Attrs[index].HoldingRecord;
  const uint16_t id = file.Attrs[index].AttrId;
  NtfsResult result = RemoveListEntry(file, AttrFileName, record, id);
  if (result != NtfsOk) return result;
  const std::span<std::byte> header(file.Record, file.RecordSize);
  const uint64_t links = RecordBytes(header).Get(FileRecordHeader::HardLinks);
  PutField(header, FileRecordHeader::HardLinks, links > 0 ? links - 1 : 0);
  result = FlushFile(file);
  if (result != NtfsOk) {
    PutField(header, FileRecordHeader::HardLinks, links);
    return result;
  }
  int at = 0;
  if (!FindAttrById(file, record, id, at)) return ErrInvalid;
  return RemoveAttrRecord(file, at, 0);
}

}  // namespace

NtfsResult FreeMftRecord(NtfsVolume& vol, int32_t n) {
  if (!vol.Mft() || n < FirstFreeableRecord || n >= vol.MftRecordCount) return ErrInvalid;
  std::byte head[RecordHeadBytes] = {};
  const uint64_t at = uint64_t(n) * vol.MftRecordSize;
  IoRequest read{0, reinterpret_cast<uint8_t*>(head), RecordHeadBytes};
  NtfsResult result = ReadAttrByName(*vol.Mft(), AttrData, {}, at, read);
  if (result != NtfsOk) return result;
  if (read.Count != RecordHeadBytes) return ErrIo;
  const std::span<std::byte> out(head);
  const RecordBytes in(out);
  const auto sequence = uint16_t(in.Get(FileRecordHeader::SequenceNumber));
  PutField(out, FileRecordHeader::SequenceNumber, sequence == 0 ? 0 : sequence == 0xFFFF ? 1 : sequence + 1);
  PutField(out, FileRecordHeader::Flags, in.Get(FileRecordHeader::Flags) & ~uint64_t(FileRecordHeader::FlagInUse));
  // The header says free before the bitmap does, so that the record is
  // never handed out while it still reads as in use.
  IoRequest write{1, reinterpret_cast<uint8_t*>(head), RecordHeadBytes};
  result = WriteAttrByName(*vol.Mft(), AttrData, {}, at, write);
  if (result == NtfsOk && write.Count != RecordHeadBytes) result = ErrIo;
  return result != NtfsOk ? result : SetMftRecordBit(vol, n, false);
}

NtfsResult FreeFileRecords(NtfsFile& file) {
  if (!file.Volume || file.RecordCount == 0) return ErrInvalid;
  // The base record first: the file leaves the MFT with it, and its
  // extension records, freed next, are never left in use under a base
  // record that says so while they are free.
  if (const NtfsResult r = FreeMftRecord(*file.Volume, file.BaseRecord); r != NtfsOk) return r;
  for (int i = file.RecordCount - 1; i >= 0; --i) {
    if (file.Records[i] == file.BaseRecord) continue;
    if (const NtfsResult r = FreeMftRecord(*file.Volume, file.Records[i]); r != NtfsOk) return r;
  }
  return NtfsOk;
}

NtfsResult FreeAttrClusters(NtfsFile& file, NtfsAttr& attr) {
  if (!attr.NonResident || attr.AllocatedSize == 0) return NtfsOk;
  if (!file.Volume || attr.State == AttrUnloaded) return ErrInvalid;
  const int64_t runs = int64_t(TotalRuns(&attr));
  for (int64_t i = 0; i < runs; ++i) {
    RunInfo run;
    if (!GetRunByIndex(&attr, i, run)) return ErrInvalid;
    if (run.Lcn < 0) continue;  // a hole
    if (const NtfsResult r = SetBitmapRange(*file.Volume, run.Lcn, run.Length, false); r != NtfsOk) return r;
  }
  return NtfsOk;
}

NtfsResult FreeAllClusters(NtfsFile& file) {
  for (int i = 0; i < file.AttrCount; ++i) {
    NtfsAttr& e = file.Attrs[i];
    if (e.Continuation || !e.NonResident) continue;
    if (e.State == AttrUnloaded)
      if (const NtfsResult r = LoadAttr(file, i); r != NtfsOk) return r;
    if (const NtfsResult r = FreeAttrClusters(file, file.Attrs[i]); r != NtfsOk) return r;
  }
  return NtfsOk;
}

NtfsResult RemoveAllNames(NtfsFile& file) {
  int first = 0;
  if (!FindAttr(file, AttrFileName, {}, first)) return ErrInvalid;
  NtfsResult result = NtfsOk;
  std::byte value[FileNameValue::FixedSize + 2 * 255];
  for (int i = first; i < file.AttrCount && file.Attrs[i].Type == AttrFileName; ++i) {
    if (!IsName(file.Attrs[i])) continue;
    const bool wasLoaded = file.Attrs[i].State != AttrUnloaded;
    NtfsResult r = LoadAttr(file, i);
    NameInfo info;
    if (r == NtfsOk && !ReadName(file, file.Attrs[i], value, info)) r = ErrInvalid;
    if (r == NtfsOk) r = RemoveFromParent(file, i, info.parent);
    if (!wasLoaded && file.Attrs[i].State == AttrLoaded) UnloadAttr(file.Attrs[i]);
    // A folder without the entry is noted; anything else stops here, before
    // anything is freed.
    if (r == ErrNameNotFound) result = r;
    else if (r != NtfsOk) return r;
  }
  return result;
}

NtfsResult DeleteNtFile(NtfsFile& file) {
  if (!file.Volume || !file.Record) return ErrFailed;
  // The runs are read now: the records that hold them are freed before the
  // clusters.
  for (int i = 0; i < file.AttrCount; ++i)
    if (!file.Attrs[i].Continuation && file.Attrs[i].NonResident && file.Attrs[i].State == AttrUnloaded)
      LoadAttr(file, i);
  const NtfsResult names = RemoveAllNames(file);
  if (names != NtfsOk && names != ErrNameNotFound) return names;
  const NtfsResult records = FreeFileRecords(file);
  // While a record may still map the clusters, they stay in use.
  if (records != NtfsOk) return records;
  const NtfsResult clusters = FreeAllClusters(file);
  return clusters != NtfsOk ? clusters : names;
}

NtfsResult UnlinkNtFile(NtfsFile& file, int32_t parent, Utf16Bytes name) {
  if (!file.Volume || !file.Record) return ErrFailed;
  std::byte value[FileNameValue::FixedSize + 2 * 255];
  int target = -1, partner = -1, others = 0;
  // First the name itself, then a DOS name beside a Win32 one.
  uint8_t targetSpace = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < file.AttrCount; ++i) {
      if (!IsName(file.Attrs[i]) || LoadAttr(file, i) != NtfsOk) continue;
      NameInfo info;
      if (!ReadName(file, file.Attrs[i], value, info)) continue;
      if (pass == 0 && info.parent == parent && CompareNamesExact(info.name, name) == 0 && target < 0) {
        target = i;
        targetSpace = info.nameSpace;
      } else if (pass == 1 && i != target) {
        if (targetSpace == Win32Names && info.nameSpace == DosNames && info.parent == parent && partner < 0)
          partner = i;
        else if (info.nameSpace != DosNames)
          ++others;
      }
    }
    if (target < 0) return ErrNameNotFound;
  }
  if (others == 0) return DeleteNtFile(file);
  // Each name by its place, since the table shrinks as they go.
  struct Place {
    int32_t record;
    uint16_t id;
  } places[2] = {{file.Attrs[target].HoldingRecord, file.Attrs[target].AttrId}, {-1, 0}};
  if (partner >= 0) places[1] = {file.Attrs[partner].HoldingRecord, file.Attrs[partner].AttrId};
  for (const Place& p : places) {
    if (p.record < 0) continue;
    int at = 0;
    if (!FindAttrById(file, p.record, p.id, at)) return ErrInvalid;
    NtfsResult result = RemoveFromParent(file, at, parent);
    if (result != NtfsOk && result != ErrNameNotFound) return result;
    if (!FindAttrById(file, p.record, p.id, at)) return ErrInvalid;
    result = RemoveNameAttr(file, at);
    if (result != NtfsOk) return result;
  }
  return NtfsOk;
}
