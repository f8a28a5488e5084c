// Index entries built from $FILE_NAME values.
#include "ntfs/IndexEntryBuilding.h"

#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "ntfs/DuplicatedInfo.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

// Sizes and zeroes the entry, reads the resident value straight into its key, checks the name
// length there, and only then fills in the header. The caller owns the returned block and frees it
// with MemFree.
std::byte* BuildIndexEntry(NtfsFile& file, NtfsAttr& fileName, const DuplicatedInfo* info) {
  const uint64_t keyLength = fileName.DataSize;
  if (fileName.NonResident || !fileName.RecordCopy || keyLength < FileNameValue::MinSize || keyLength > 0x42 + 2 * 255)
    return nullptr;
  // A five-character name has a key of 0x42 + 10 = 76 bytes; the 16-byte header makes 92, rounded
  // up to 96, and the four spare bytes stay zero.
  const uint64_t length = RoundUp8(IndexEntry::HeaderSize + keyLength);
  auto* entry = static_cast<std::byte*>(MemAlloc(int32_t(length)));
  if (!entry) return nullptr;
  std::memset(entry, 0, std::size_t(length));
  const std::span<std::byte> out(entry, std::size_t(length));
  std::byte* key = entry + IndexEntry::HeaderSize;
  ReadResidentValue(file, fileName, 0, uint32_t(keyLength), key);
  const RecordBytes value({key, std::size_t(keyLength)});
  if (FileNameValue::FixedSize + 2 * value.Get(FileNameValue::NameLength) > keyLength ||
      value.Get(FileNameValue::NameLength) == 0) {
    MemFree(entry);
    return nullptr;
  }
  if (info) std::memcpy(key + DuplicatedInfoAt, info->Bytes, sizeof info->Bytes);
  // The cast keeps the record number within the low 32 bits, clear of the sequence number in the
  // top 16.
  PutField(out, IndexEntry::FileReference, uint64_t(uint32_t(file.BaseRecord)) | uint64_t(file.Sequence) << 48);
  PutField(out, IndexEntry::Length, length);
  PutField(out, IndexEntry::KeyLength, keyLength);
  PutField(out, IndexEntry::Flags, 0);
  return entry;
}
