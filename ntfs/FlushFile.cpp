// Rebuilding a file's base record from its descriptors and writing it.
#include "ntfs/FlushFile.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/AttrSize.h"
#include "ntfs/MftRecordWrite.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

bool HeldBy(const NtfsAttr& e, int32_t record) { return e.HoldingRecord == record || e.HoldingRecord == -1; }

uint32_t CopyLength(const std::byte* copy) {
  return uint32_t(RecordBytes({copy, MemSize(copy)}).Get(AttrHeader::Length));
}

// Every attribute record of the image is a descriptor of the table, placed
// where it stands: a record the table does not know would be lost.
bool TableCoversImage(const NtfsFile& file) {
  const std::span<const std::byte> image(file.Record, file.RecordSize);
  for (AttrWalk walk(image); !walk.Done(); walk.Next()) {
    const auto attr = walk.Record();
    if (attr.empty()) return RecordBytes(image.subspan(walk.Offset())).U32(0) == AttrEnd;
    bool known = false;
    for (const NtfsAttr& e : file.Table())
      known = known || (e.HoldingRecord == file.BaseRecord && e.OffsetInRecord == walk.Offset() &&
                        e.LengthInRecord == attr.size());
    if (!known) return false;
  }
  return true;
}

}  // namespace

bool RecordHasChanges(const NtfsFile& file, int32_t recordNumber) {
  for (const NtfsAttr& e : file.Table())
    if (e.State == AttrChanged && HeldBy(e, recordNumber)) return true;
  return false;
}

NtfsResult FlushFile(NtfsFile& file) {
  NtfsVolume* vol = file.Volume;
  if (!vol || !file.Record || file.RecordSize != vol->MftRecordSize) return ErrInvalid;
  bool changed = false;
  for (const NtfsAttr& e : file.Table()) {
    if (e.State != AttrChanged) continue;
    if (!HeldBy(e, file.BaseRecord)) return ErrUnsupported;
    if (!e.RecordCopy || (e.NonResident && !e.Continuation && e.FragmentsLoaded == 0)) return ErrInvalid;
    changed = true;
  }
  if (!changed) return NtfsOk;
  const uint32_t size = file.RecordSize;
  if (MaxRecordBytesUsed(file) > size || !TableCoversImage(file)) return ErrInvalid;
  const std::span<const std::byte> old(file.Record, size);
  const RecordBytes header(old);
  const uint64_t first = header.Get(FileRecordHeader::FirstAttribute);
  const uint64_t oldUsed = std::min<uint64_t>(header.Get(FileRecordHeader::BytesInUse), size);
  auto* image = static_cast<std::byte*>(MemDup(file.Record));
  auto* places = static_cast<uint16_t*>(MemAlloc(int32_t(std::max<int>(1, file.AttrCount) * 2 * sizeof(uint16_t))));
  if (!image || !places) {
    if (image) MemFree(image);
    if (places) MemFree(places);
    return ErrNoMemory;
  }
  const std::span<std::byte> out(image, size);
  NtfsResult result = NtfsOk;
  uint64_t position = first;
  for (int i = 0; i < file.AttrCount && result == NtfsOk; ++i) {
    const NtfsAttr& e = file.Attrs[i];
    places[2 * i] = places[2 * i + 1] = 0;
    if (!HeldBy(e, file.BaseRecord)) continue;
    std::span<const std::byte> bytes;
    if (e.State == AttrChanged) {
      bytes = {e.RecordCopy, CopyLength(e.RecordCopy)};
    } else if (e.OffsetInRecord != 0 && uint64_t(e.OffsetInRecord) + e.LengthInRecord <= size) {
      bytes = old.subspan(e.OffsetInRecord, e.LengthInRecord);
    } else {
      result = ErrInvalid;
      break;
    }
    if (bytes.size() > MemSize(e.State == AttrChanged ? e.RecordCopy : file.Record) ||
        position + bytes.size() + 8 > size) {
      result = ErrInvalid;
      break;
    }
    std::memcpy(image + position, bytes.data(), bytes.size());
    if (e.State == AttrChanged && e.NonResident && !e.Continuation) {
      // The sizes live in the descriptor; the first fragment's record holds them.
      const auto placed = out.subspan(std::size_t(position), bytes.size());
      PutField(placed, NonResidentAttr::AllocatedSize, e.AllocatedSize);
      PutField(placed, NonResidentAttr::DataSize, e.DataSize);
      PutField(placed, NonResidentAttr::InitializedSize, e.InitializedSize);
    }
    places[2 * i] = uint16_t(position);
    places[2 * i + 1] = uint16_t(bytes.size());
    position += bytes.size();
  }
  if (result == NtfsOk) {
    PutLe(out, position, 4, AttrEnd);
    PutLe(out, position + 4, 4, 0);
    // What the record held behind its new end is cleared.
    if (oldUsed > position + 8) std::memset(image + position + 8, 0, std::size_t(oldUsed - position - 8));
    PutField(out, FileRecordHeader::BytesInUse, position + 8);
    result = WriteMftRecord(*vol, file.BaseRecord, image);
  }
  if (result == NtfsOk) {
    std::memcpy(file.Record, image, size);
    for (int i = 0; i < file.AttrCount; ++i) {
      NtfsAttr& e = file.Attrs[i];
      if (!HeldBy(e, file.BaseRecord) || places[2 * i + 1] == 0) continue;
      e.OffsetInRecord = places[2 * i];
      e.LengthInRecord = places[2 * i + 1];
      e.HoldingRecord = file.BaseRecord;
      if (e.State == AttrChanged) {
        e.State = AttrLoaded;
        if (e.NonResident && !e.Continuation && e.RecordCopy) {
          // The copy matches the record as written.
          const std::span<std::byte> copy(e.RecordCopy, MemSize(e.RecordCopy));
          PutField(copy, NonResidentAttr::AllocatedSize, e.AllocatedSize);
          PutField(copy, NonResidentAttr::DataSize, e.DataSize);
          PutField(copy, NonResidentAttr::InitializedSize, e.InitializedSize);
        }
      }
    }
  }
  MemFree(image);
  MemFree(places);
  return result;
}
