// Attribute records: the check, the walk and the recognisers.
#include "ntfs/AttrRecord.h"

#include <algorithm>

#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"

namespace {

// The attribute record's own bytes: the span cut to its length field, or
// empty when that length does not lie inside the span.
std::span<const std::byte> OwnBytes(std::span<const std::byte> attr) {
  const RecordBytes in(attr);
  const uint64_t length = in.Get(AttrHeader::Length);
  if (in.Fault() || length > attr.size()) return {};
  return attr.first(std::size_t(length));
}

// The record at the cursor, when it is sound; `whole` asks for a length that
// is a multiple of 4 too.
std::span<const std::byte> RecordAtCursor(const AttrCursor& cursor, bool whole) {
  const auto rest = cursor.Record.subspan(cursor.Offset);
  const RecordBytes in(rest);
  if (in.Get(AttrHeader::Type) == AttrEnd || rest.size() < ResidentAttr::HeaderSize) return {};
  const uint64_t length = in.Get(AttrHeader::Length);
  // A length of 30 is refused for the first record but may pass for a later one; either way
  // NextAttrRecord ends the walk there, since it steps only by multiples of 4.
  if ((whole && length % 4 != 0) || length < 8 || length > rest.size()) return {};
  const auto attr = rest.first(std::size_t(length));
  return ValidateAttrRecord(attr) ? attr : std::span<const std::byte>{};
}

}  // namespace

bool ValidateAttrRecord(std::span<const std::byte> attr) {
  const RecordBytes in(attr);
  if (attr.size() < ResidentAttr::HeaderSize || in.Get(AttrHeader::Type) == AttrEnd) return false;
  const uint64_t length = in.Get(AttrHeader::Length);
  const bool nonResident = in.Get(AttrHeader::NonResident) != 0;
  // Once the length is known to lie in the span, the name, value and mapping pairs are measured
  // against it and not the span, so that none of them can start in the next record.
  if (length < ResidentAttr::HeaderSize || length > attr.size()) return false;
  if (nonResident && length < NonResidentAttr::HeaderSize) return false;
  const uint64_t nameLength = in.Get(AttrHeader::NameLength);
  if (nameLength != 0) {
    const uint64_t nameOffset = in.Get(AttrHeader::NameOffset);
    // The offset is tested first so that the subtraction cannot wrap. The name length counts
    // UTF-16 units: with a length of 96 and an offset of 64, 16 units fit and 17 do not.
    if (nameOffset >= length || 2 * nameLength > length - nameOffset) return false;
  }
  if (!nonResident) {
    const uint64_t valueLength = in.Get(ResidentAttr::ValueLength);
    if (valueLength == 0) return true;
    const uint64_t valueOffset = in.Get(ResidentAttr::ValueOffset);
    return valueOffset < length && length - valueOffset >= valueLength;
  }
  if (in.Get(NonResidentAttr::CompressionUnit) != 0 && length < NonResidentAttr::CompressedHeaderSize) return false;
  // Without runs there is no list to find, so PairsOffset is not looked at.
  if (in.GetSigned(NonResidentAttr::LastVcn) == -1) return true;  // no runs
  if (in.Get(NonResidentAttr::AllocatedSize) == 0 && in.Get(NonResidentAttr::DataSize) == 0) return true;
  // Only the start of the mapping pairs is checked; whoever decodes them has to watch the record's
  // end.
  return in.Get(NonResidentAttr::PairsOffset) < length;
}

std::span<const std::byte> FirstAttrRecord(std::span<const std::byte> fileRecord, AttrCursor& cursor) {
  // The cursor starts out ended, so the early return below leaves a finished walk.
  cursor = AttrCursor{fileRecord, 0, true};
  const RecordBytes in(fileRecord);
  const uint64_t first = in.Get(FileRecordHeader::FirstAttribute);
  if (in.Fault() || fileRecord.size() <= 4 || first >= fileRecord.size() - 4) return {};
  cursor.Offset = std::size_t(first);
  // From here the position counts even when the result is empty, so a loop must go by Ended, not
  // by an empty record.
  cursor.Ended = false;
  return RecordAtCursor(cursor, true);
}

std::span<const std::byte> NextAttrRecord(AttrCursor& cursor) {
  if (cursor.Ended) return {};
  cursor.Ended = true;
  const auto rest = cursor.Record.subspan(cursor.Offset);
  const RecordBytes in(rest);
  if (rest.size() < 4 || in.Get(AttrHeader::Type) == AttrEnd) return {};
  const uint64_t length = in.Get(AttrHeader::Length);
  // The minimum of 8 makes each step move forward, so a zero length cannot hold the walk in place.
  // With 100 bytes left a length of 96 is allowed: the last 4 can hold the end marker.
  if (in.Fault() || length % 4 != 0 || length < 8 || length > rest.size() - 4) return {};
  cursor.Offset += std::size_t(length);
  cursor.Ended = false;
  return RecordAtCursor(cursor, false);
}

Utf16Bytes AttrName(std::span<const std::byte> attr) {
  const RecordBytes in(attr);
  const uint64_t nameLength = in.Get(AttrHeader::NameLength);
  if (nameLength == 0) return {};
  // The record need not have been validated here, so the name is looked up within the shorter of
  // the length field and the span.
  const uint64_t length = std::min<uint64_t>(in.Get(AttrHeader::Length), attr.size());
  const RecordBytes own(attr.first(std::size_t(length)));
  return own.Bytes(in.Get(AttrHeader::NameOffset), 2 * nameLength);
}

bool IsResident(std::span<const std::byte> attr) {
  const RecordBytes in(attr);
  return in.Get(AttrHeader::NonResident) == 0 && !in.Fault();
}

std::span<const std::byte> ResidentValue(std::span<const std::byte> attr) {
  const auto own = OwnBytes(attr);
  if (!ValidateAttrRecord(own) || !IsResident(own)) return {};
  const RecordBytes in(own);
  return in.Bytes(in.Get(ResidentAttr::ValueOffset), in.Get(ResidentAttr::ValueLength));
}

bool IsAttrRecordOf(std::span<const std::byte> attr, uint32_t type, Utf16Bytes name) {
  const auto own = OwnBytes(attr);
  if (!ValidateAttrRecord(own) || RecordBytes(own).Get(AttrHeader::Type) != type) return false;
  return CompareNamesExact(AttrName(own), name) == 0;
}

bool IsStdInfoRecord(std::span<const std::byte> attr) {
  return IsAttrRecordOf(attr, AttrStandardInformation) && IsResident(attr);
}

bool IsAttrListRecord(std::span<const std::byte> attr) { return IsAttrRecordOf(attr, AttrAttributeList); }

bool IsFileNameRecord(std::span<const std::byte> attr) {
  // The order matters: ValueLength exists only in a resident record; a non-resident one keeps its
  // lowest VCN in those bytes.
  return IsAttrRecordOf(attr, AttrFileName) && IsResident(attr) &&
         RecordBytes(attr).Get(ResidentAttr::ValueLength) >= FileNameValue::MinSize;
}

// Both resident and non-resident data pass; a named stream does not.
bool IsUnnamedDataRecord(std::span<const std::byte> attr) { return IsAttrRecordOf(attr, AttrData); }

bool IsIndexRootI30Record(std::span<const std::byte> attr) {
  return IsAttrRecordOf(attr, AttrIndexRoot, I30Name) && IsResident(attr) &&
         RecordBytes(attr).Get(ResidentAttr::ValueLength) >= IndexRootValue::MinFolderRootSize;
}

// The form is not checked here, so a caller that needs runs asks IsResident itself.
bool IsIndexAllocI30Record(std::span<const std::byte> attr) {
  return IsAttrRecordOf(attr, AttrIndexAllocation, I30Name);
}
