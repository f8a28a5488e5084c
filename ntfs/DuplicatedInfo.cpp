// Duplicated information of folder entries.
#include "ntfs/DuplicatedInfo.h"

#include <cstring>
#include <span>

#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

// The info is put together in memory from the file's attributes and record header, and nothing is
// written. Times and attributes come from $STANDARD_INFORMATION, loaded for the read if need be,
// and the sizes from the $DATA descriptor.
constexpr uint32_t TimesAndAttributes = StandardInformation::DosPermissions.End();

// A $FILE_NAME field in the info, which starts at its offset 0x08.
void Put(std::span<std::byte> info, const RecordField& field, uint64_t value) {
  // A field at 0x28 of the $FILE_NAME lands at 0x20 here.
  PutLe(info, field.Offset - DuplicatedInfoAt, field.Size, value);
}

}  // namespace

bool BuildDuplicatedInfo(NtfsFile& file, DuplicatedInfo& info) {
  info = DuplicatedInfo{};
  const std::span<std::byte> out(info.Bytes);
  int index = 0;
  NtfsAttr* si = FindAttr(file, AttrStandardInformation, {}, index);
  uint64_t attributes = 0;
  if (si) {
    const bool wasLoaded = si->State != AttrUnloaded;
    std::byte head[TimesAndAttributes] = {};
    if (wasLoaded || LoadAttr(file, index) == NtfsOk) {
      IoRequest io{0, reinterpret_cast<uint8_t*>(head), uint16_t(sizeof head)};
      // The result goes unchecked because `head` starts as zeros, and whatever is not read stays
      // 0.
      ReadAttrData(file.Volume, &file, file.Attrs[index], 0, io);
      if (!wasLoaded && file.Attrs[index].State == AttrLoaded) UnloadAttr(file.Attrs[index]);
    }
    // Both structures hold the four times in the same order, so they are copied as one block.
    std::memcpy(info.Bytes, head, StandardInformation::DosPermissions.Offset);
    attributes = RecordBytes(head).Get(StandardInformation::DosPermissions);
  }
  const RecordBytes header({file.Record, file.RecordSize});
  // AddStandardInfo strips this flag, so it is taken from the record header.
  if (header.Get(FileRecordHeader::Flags) & FileRecordHeader::FlagFolder) attributes |= FileNameValue::FileAttrFolder;
  Put(out, FileNameValue::FileAttributes, attributes);
  if (const NtfsAttr* data = FindAttr(file, AttrData, {}, index)) {
    Put(out, FileNameValue::AllocatedSize, data->AllocatedSize);
    Put(out, FileNameValue::DataSize, data->DataSize);
  }
  return si != nullptr;
}
