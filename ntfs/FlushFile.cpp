// Rebuilding a file's MFT records from its descriptors and writing them.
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

// Descriptors added in memory and not yet placed (-1) belong to the base
// record.
bool HeldBy(const NtfsFile& file, const NtfsAttr& e, int32_t record) {
  return e.HoldingRecord == record || (e.HoldingRecord == -1 && record == file.BaseRecord);
}

bool IsFileRecord(const NtfsFile& file, int32_t record) {
  for (int i = 0; i < file.RecordCount; ++i)
    if (file.Records[i] == record) return true;
  return record == file.BaseRecord;
}

uint32_t CopyLength(const std::byte* copy) {
  return uint32_t(RecordBytes({copy, MemSize(copy)}).Get(AttrHeader::Length));
}

// Every attribute record of the image is a descriptor of the table, placed
// where it stands: a record the table does not know would be lost.
bool TableCoversImage(const NtfsFile& file, std::span<const std::byte> image, int32_t record) {
  for (AttrWalk walk(image); !walk.Done(); walk.Next()) {
    const auto attr = walk.Record();
    if (attr.empty()) return RecordBytes(image.subspan(walk.Offset())).U32(0) == AttrEnd;
    bool known = false;
    for (const NtfsAttr& e : file.Table())
      known = known || (e.HoldingRecord == record && e.OffsetInRecord == walk.Offset() &&
                        e.LengthInRecord == attr.size());
    if (!known) return false;
  }
  return true;
}

// Lays out and writes one of the file's records. `old` is the record as it
// stands (the base record's buffer, or an extension record read for the
// call); on success it holds the record as written.
NtfsResult FlushRecord(NtfsFile& file, int32_t record, std::byte* old) {
  NtfsVolume* vol = file.Volume;
  const uint32_t size = file.RecordSize;
  const std::span<const std::byte> before(old, size);
  if (!TableCoversImage(file, before, record)) return ErrInvalid;
  const RecordBytes header(before);
  const uint64_t first = header.Get(FileRecordHeader::FirstAttribute);
  const uint64_t oldUsed = std::min<uint64_t>(header.Get(FileRecordHeader::BytesInUse), size);
  auto* image = static_cast<std::byte*>(MemAlloc(int32_t(size)));
  auto* places = static_cast<uint16_t*>(MemAlloc(int32_t(std::max<int>(1, file.AttrCount) * 2 * sizeof(uint16_t))));
  if (!image || !places) {
    if (image) MemFree(image);
    if (places) MemFree(places);
    return ErrNoMemory;
  }
  std::memcpy(image, old, size);
  const std::span<std::byte> out(image, size);
  NtfsResult result = NtfsOk;
  uint64_t position = first;
  for (int i = 0; i < file.AttrCount && result == NtfsOk; ++i) {
    const NtfsAttr& e = file.Attrs[i];
    places[2 * i] = places[2 * i + 1] = 0;
    if (!HeldBy(file, e, record)) continue;
    std::span<const std::byte> bytes;
    if (e.State == AttrChanged) {
      bytes = {e.RecordCopy, CopyLength(e.RecordCopy)};
      if (bytes.size() > MemSize(e.RecordCopy)) result = ErrInvalid;
    } else if (e.OffsetInRecord != 0 && uint64_t(e.OffsetInRecord) + e.LengthInRecord <= size) {
      bytes = before.subspan(e.OffsetInRecord, e.LengthInRecord);
    } else {
      result = ErrInvalid;
    }
    if (result != NtfsOk || position + bytes.size() + 8 > size) {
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
    result = WriteMftRecord(*vol, record, image);
  }
  if (result == NtfsOk) {
    std::memcpy(old, image, size);
    for (int i = 0; i < file.AttrCount; ++i) {
      NtfsAttr& e = file.Attrs[i];
      if (!HeldBy(file, e, record) || places[2 * i + 1] == 0) continue;
      e.OffsetInRecord = places[2 * i];
      e.LengthInRecord = places[2 * i + 1];
      e.HoldingRecord = record;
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

}  // namespace

bool RecordHasChanges(const NtfsFile& file, int32_t recordNumber) {
  for (const NtfsAttr& e : file.Table())
    if (e.State == AttrChanged && HeldBy(file, e, recordNumber)) return true;
  return false;
}

NtfsResult FlushFile(NtfsFile& file) {
  NtfsVolume* vol = file.Volume;
  if (!vol || !file.Record || file.RecordSize != vol->MftRecordSize) return ErrInvalid;
  bool changed = false;
  for (const NtfsAttr& e : file.Table()) {
    if (e.State != AttrChanged) continue;
    if (!IsFileRecord(file, e.HoldingRecord) && e.HoldingRecord != -1) return ErrUnsupported;
    if (!e.RecordCopy || (e.NonResident && !e.Continuation && e.FragmentsLoaded == 0)) return ErrInvalid;
    changed = true;
  }
  if (!changed) return NtfsOk;
  if (MaxRecordBytesUsed(file) > file.RecordSize) return ErrInvalid;
  // The extension records first, each read as it stands, then the base
  // record.
  NtfsResult result = NtfsOk;
  for (int i = 0; i < file.RecordCount && result == NtfsOk; ++i) {
    const int32_t number = file.Records[i];
    if (number == file.BaseRecord || !RecordHasChanges(file, number)) continue;
    auto* other = static_cast<std::byte*>(MemAlloc(file.RecordSize));
    if (!other) return ErrNoMemory;
    result = ReadMftRecord(vol, number, other);
    if (result == NtfsOk) result = FlushRecord(file, number, other);
    MemFree(other);
  }
  if (result == NtfsOk && RecordHasChanges(file, file.BaseRecord)) result = FlushRecord(file, file.BaseRecord, file.Record);
  return result;
}
