// Attribute data writes and new resident attributes.
#include "ntfs/AttrWrite.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "ntfs/AttrSize.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

// Small enough for the 16-bit count of an IoRequest.
constexpr uint32_t ZeroPiece = 4096;

// Writes zeros over [from, to) of a non-resident attribute's clusters.
NtfsResult WriteZeros(NtfsVolume* vol, NtfsAttr& attr, uint64_t from, uint64_t to) {
  if (from >= to) return NtfsOk;
  auto* zeros = static_cast<uint8_t*>(MemAlloc(ZeroPiece));
  if (!zeros) return ErrNoMemory;
  std::memset(zeros, 0, ZeroPiece);
  NtfsResult result = NtfsOk;
  // From 5000 to 14000 it writes pieces of 4096, 4096 and 808 bytes. Each piece gets a fresh
  // request, so the buffer pointer and count of one transfer do not carry over to the next.
  for (uint64_t at = from; at < to && result == NtfsOk;) {
    const auto n = uint16_t(std::min<uint64_t>(ZeroPiece, to - at));
    IoRequest io{1, zeros, n};
    result = TransferAt(vol, &attr, 0, at, io);
    // A short transfer counts as an error, since the caller will treat the whole range as zeroed.
    if (result == NtfsOk && io.Count != n) result = ErrIo;
    at += n;
  }
  MemFree(zeros);
  return result;
}

}  // namespace

NtfsResult WriteAttrData(NtfsVolume* vol, NtfsFile* file, NtfsAttr& attr, uint64_t offset, IoRequest& io) {
  io.Write = 1;
  // The wanted length is kept apart, because io.Count becomes the result: the number of bytes
  // written, set to 0 on the refusals below.
  uint64_t count = io.Count;
  if (count == 0) return NtfsOk;
  if (attr.Flags != 0) {
    io.Count = 0;
    return ErrUnsupported;
  }
  if (!file) {
    io.Count = 0;
    return ErrFailed;
  }
  // The last test keeps `end` from wrapping to a small number that would pass for a write inside
  // the attribute.
  if (attr.State == AttrUnloaded || attr.Continuation || offset > UINT64_MAX - count) {
    io.Count = 0;
    return ErrInvalid;
  }
  const uint64_t end = offset + count;
  // A resident value holds exactly its data size; a non-resident attribute
  // can be written up to its allocation.
  const auto room = [&] { return attr.NonResident ? attr.AllocatedSize : attr.DataSize; };
  // The larger of the two sizes is asked for, so a write can only grow the attribute. `room` is
  // worked out again after the attempt, since a resident value may have moved into clusters.
  if (end > room() && SetAttrSize(*file, attr, std::max(end, attr.DataSize)) != NtfsOk) {
    // No growth: the write is cut at what the attribute holds.
    if (offset >= room()) {
      io.Count = 0;
      return NtfsOk;
    }
    // With room for 100 bytes, 30 bytes at offset 90 become 10. The call still returns NtfsOk, so
    // a caller must look at io.Count to notice a short write.
    count = room() - offset;
  }
  if (attr.NonResident) {
    if (!vol) {
      io.Count = 0;
      return ErrInvalid;
    }
    // The bytes up to the write that read as zeros until now are zeros on
    // disk before the initialized size covers them.
    NtfsResult result = WriteZeros(vol, attr, attr.InitializedSize, offset);
    if (result != NtfsOk) {
      io.Count = 0;
      return result;
    }
    io.Count = uint16_t(count);
    result = TransferAt(vol, &attr, 0, offset, io);
    if (result != NtfsOk) return result;
    // The sizes move only after the data is written. With 8192 bytes allocated and both sizes
    // 1000, 200 bytes at 3000 first zero 1000 to 2999 and then set both to 3200. A write inside
    // both sizes leaves the state alone, so it needs no record update.
    if (attr.DataSize < offset + count || attr.InitializedSize < offset + count) {
      attr.DataSize = std::max(attr.DataSize, offset + count);
      attr.InitializedSize = std::max(attr.InitializedSize, offset + count);
      attr.State = AttrChanged;
    }
    return NtfsOk;
  }
  const NtfsResult result = WriteResidentValue(*file, attr, uint32_t(offset), uint32_t(count),
                                               reinterpret_cast<const std::byte*>(io.Buffer));
  if (result != NtfsOk) {
    io.Count = 0;
    return result;
  }
  // The buffer pointer moves past the bytes written; a caller that needs its start must keep it.
  io.Buffer += count;
  io.Count = uint16_t(count);
  return NtfsOk;
}

NtfsResult WriteAttrByName(NtfsFile& file, uint32_t type, Utf16Bytes name, uint64_t offset, IoRequest& io) {
  io.Write = 1;
  int index = 0;
  if (!FindAttr(file, type, name, index)) {
    io.Count = 0;
    return ErrInvalid;
  }
  // Remembered so that an attribute loaded only for this write is unloaded again afterwards, while
  // one the caller had loaded stays loaded.
  const bool wasLoaded = file.Attrs[index].State != AttrUnloaded;
  if (!wasLoaded) {
    const NtfsResult loaded = LoadAttr(file, index);
    if (loaded != NtfsOk) {
      io.Count = 0;
      return loaded;
    }
  }
  const NtfsResult result = WriteAttrData(file.Volume, &file, file.Attrs[index], offset, io);
  // A change to the descriptor stays until the record is written.
  if (!wasLoaded && file.Attrs[index].State == AttrLoaded) UnloadAttr(file.Attrs[index]);
  return result;
}

// Checks that the record has room, builds the attribute record in a block of its own, and then
// enters it in the table as a changed descriptor. The MFT record gets no attribute bytes here, but
// its next attribute id does advance. `attr` is null unless the call succeeds.
NtfsResult AddResidentAttr(NtfsFile& file, uint32_t type, Utf16Bytes name, const std::byte* value,
                           uint32_t valueLength, NtfsAttr*& attr, bool beside) {
  attr = nullptr;
  const uint32_t recordSize = file.Volume ? file.Volume->MftRecordSize : file.RecordSize;
  const uint32_t fileName = file.Volume ? file.Volume->AttrTypes[2] : AttrFileName;
  // The new attribute is assigned to the base record, so files with several records are refused.
  // The name length is stored in one byte, hence at most 255 UTF-16 units.
  if (file.RecordCount != 1 || valueLength > recordSize || name.size() / 2 > 255) return ErrUnsupported;
  // Dividing and multiplying by 2 drops an odd last byte: 7 bytes count as 6 and are padded to 8.
  const uint64_t nameBytes = RoundUp8(name.size() / 2 * 2);
  const uint64_t valueAt = ResidentAttr::HeaderSize + nameBytes;
  const uint64_t size = valueAt + RoundUp8(valueLength);
  if (RecordBytesUsed(file, file.BaseRecord) + size > recordSize) return ErrRecordFull;
  auto* made = static_cast<std::byte*>(MemAlloc(int32_t(size)));
  if (!made) return ErrNoMemory;
  std::memset(made, 0, std::size_t(size));
  const std::span<std::byte> out(made, std::size_t(size));
  const std::span<std::byte> header(file.Record, file.RecordSize);
  const auto id = uint16_t(RecordBytes(header).Get(FileRecordHeader::NextAttrId));
  PutField(out, AttrHeader::Type, type);
  PutField(out, AttrHeader::Length, size);
  PutField(out, AttrHeader::NameLength, name.size() / 2);
  PutField(out, AttrHeader::NameOffset, ResidentAttr::HeaderSize);
  PutField(out, AttrHeader::AttrId, id);
  if (!name.empty()) std::memcpy(made + ResidentAttr::HeaderSize, name.data(), name.size() / 2 * 2);
  PutField(out, ResidentAttr::ValueLength, valueLength);
  PutField(out, ResidentAttr::ValueOffset, valueAt);
  PutField(out, ResidentAttr::Indexed, type == fileName ? 1 : 0);
  if (valueLength) std::memcpy(made + valueAt, value, valueLength);
  int index = 0;
  bool existed = false;
  const NtfsResult inserted = InsertAttr(file, type, name, 0, index, existed, !beside);
  // An attribute already there is an error too. In both cases the block is still ours to free, and
  // the id counter has not been advanced.
  if (inserted != NtfsOk || existed) {
    MemFree(made);
    return inserted != NtfsOk ? inserted : ErrExists;
  }
  // Advanced only once the descriptor is in the table, so a failed call uses up no id.
  PutField(header, FileRecordHeader::NextAttrId, uint16_t(id + 1));
  NtfsAttr& e = file.Attrs[index];
  e.HoldingSector = -1;
  e.HoldingRecord = file.BaseRecord;
  e.LastLoadError = 0;
  // Offset and length 0 mean that no MFT record holds it yet; DropNewAttr and RemoveAttrRecord
  // tell new descriptors from placed ones by that offset.
  SetAttrFromHeader(e, out, 0, 0);
  e.RecordCopy = made;
  e.FragmentsLoaded = 1;
  e.State = AttrChanged;
  // Points into the file's table: taking out a descriptor with a lower index shifts the entries,
  // and the pointer then names another attribute.
  attr = &e;
  return NtfsOk;
}
