// The attribute records of a FILE record: the check of one record, the walk
// over all of them, and the recognisers of the attributes that the engine
// looks for. An attribute record is handled as the span of its bytes, from
// its header to the end its length field gives; the routines never read
// outside the span they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/Utf16Name.h"

// Whether the span starts with a sound attribute record: at least 24 bytes,
// not the end marker, a length that lies inside the span and covers the
// header (64 bytes non-resident, 72 compressed), a name inside the record, a
// resident value inside the record, and mapping pairs that start inside the
// record (unless it has no runs).
bool ValidateAttrRecord(std::span<const std::byte> attr);

// A position of the walk over a FILE record's attribute records: the walked
// bytes of the record and the offset of the cursor in them. `Ended` is the
// walk without a position (a nil cursor).
struct AttrCursor {
  std::span<const std::byte> Record;
  std::size_t Offset = 0;
  bool Ended = true;
};

// The first attribute position of `fileRecord` (the bytes that may be
// walked). The cursor is set to the position whenever the first-attribute
// offset leaves room for a type there; the result is the record at the
// cursor when it is sound, else empty (the end marker, or a record to skip).
std::span<const std::byte> FirstAttrRecord(std::span<const std::byte> fileRecord, AttrCursor& cursor);
// Steps from the record at the cursor by its length field. The cursor ends
// at the end marker or when that length is unsound (not a multiple of 4,
// below 8 or leaving no room for the next type); otherwise as above.
std::span<const std::byte> NextAttrRecord(AttrCursor& cursor);

// The walk as a loop:
//   for (AttrWalk walk(record); !walk.Done(); walk.Next())
//     if (auto attr = walk.Record(); !attr.empty()) ...
// Positions that hold no sound record (and the end marker) come with an
// empty Record().
class AttrWalk {
 public:
  explicit AttrWalk(std::span<const std::byte> fileRecord) : record_(FirstAttrRecord(fileRecord, cursor_)) {}
  bool Done() const { return cursor_.Ended; }
  std::size_t Offset() const { return cursor_.Offset; }
  std::span<const std::byte> Record() const { return record_; }
  void Next() { record_ = NextAttrRecord(cursor_); }

 private:
  AttrCursor cursor_;
  std::span<const std::byte> record_;
};

// The attribute record's name (empty when it has none or it does not lie
// inside the record) and, for a sound resident record, its value (empty
// for a non-resident one).
Utf16Bytes AttrName(std::span<const std::byte> attr);
std::span<const std::byte> ResidentValue(std::span<const std::byte> attr);
bool IsResident(std::span<const std::byte> attr);

// Whether the span starts with a sound attribute record of `type` whose name
// is exactly `name` (an empty name: a record without a name).
bool IsAttrRecordOf(std::span<const std::byte> attr, uint32_t type, Utf16Bytes name = {});

bool IsStdInfoRecord(std::span<const std::byte> attr);        // resident $STANDARD_INFORMATION
bool IsAttrListRecord(std::span<const std::byte> attr);       // $ATTRIBUTE_LIST
bool IsFileNameRecord(std::span<const std::byte> attr);       // resident $FILE_NAME of 68 bytes or more
bool IsUnnamedDataRecord(std::span<const std::byte> attr);    // $DATA without a name
bool IsIndexRootI30Record(std::span<const std::byte> attr);   // resident $INDEX_ROOT $I30 of 48 bytes or more
bool IsIndexAllocI30Record(std::span<const std::byte> attr);  // $INDEX_ALLOCATION $I30
