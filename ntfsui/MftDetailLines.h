// The detail rows of the NTFS structure views: the fields of a FILE record
// header, of $STANDARD_INFORMATION, $FILE_NAME and $VOLUME_INFORMATION, the
// entries of an $ATTRIBUTE_LIST, the entries of an index node ($INDEX_ROOT
// or INDX block), the header values and runs of a non-resident attribute,
// and a hex dump of any other resident value. Each kind has a counter (how
// many rows; 0 opens nothing) and a drawer (one row by its index from 0).
// The MFT record view opens them under a line; the directory and
// attribute-list views draw their lines with the entry drawers.
//
// Every routine reads a copy of the record bytes and nothing outside them:
// each length, offset and count found in the bytes is held against the
// record (and the attribute, value or node that holds it) before it is
// used. A field that does not lie wholly inside is drawn as blanks; a row
// with nothing to show is blank. A row depends only on the bytes, its index
// and (the hex dump's text) the current text encoding.
//
// A drawer fills all of `cells` with blanks in `colour`, then writes its
// text; only as many characters as there are cells are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/CellBuffer.h"
#include "ntfs/Utf16Name.h"

// The bytes of one FILE record, one INDX block or one bare list value.
using RecordSpan = std::span<const std::byte>;

// Where the routines that take an attribute record find it: its offset in
// the record bytes, or WholeRecord when the record bytes themselves are the
// list (an attribute list's data) or the node (an INDX block).
inline constexpr int32_t WholeRecord = -1;

// The extent of the attribute record at `attr`, as far as the record holds
// it: its length (the length field, or the bytes to the record's end when
// that field is negative, larger or unreadable) and its resident value
// (the value offset and the low 16 bits of the value length, the length cut
// at the attribute's end). Empty (Length 0) for an offset outside the
// record.
struct AttrExtent {
  uint32_t Offset = 0;       // of the attribute record in the record bytes
  uint32_t Length = 0;       // bytes of the attribute record inside the record
  uint32_t ValueOffset = 0;  // of the value in the record bytes
  uint32_t ValueLength = 0;  // 0 when the value starts at or beyond the attribute's end
  // Whether the value starts before the attribute's end.
  bool ValueInside() const { return uint64_t(ValueOffset) < uint64_t(Offset) + Length; }
  uint32_t End() const { return Offset + Length; }
};
AttrExtent AttributeExtent(RecordSpan record, int32_t attr);
// The resident value of the attribute at `attr`, bounded as its extent
// says (empty when it lies beyond the attribute).
RecordSpan ResidentValueOf(RecordSpan record, int32_t attr);
// The name of a $FILE_NAME value (or index key): its UTF-16 bytes when the
// whole name lies inside the value, else empty.
Utf16Bytes FileNameOfValue(RecordSpan value);

// The FILE record header: 15 rows when the update-sequence array starts at
// 0x30 or later (the record carries its own number), else 13.
uint16_t HeaderDetailLines(RecordSpan record);
void DrawHeaderDetail(RecordSpan record, int32_t row, uint8_t colour, std::span<Cell> cells);

// $STANDARD_INFORMATION: 8 rows for a value of 48 bytes or less (the value
// length of the attribute at `attr`), else 12. The drawer is given the
// value.
int32_t StdInfoDetailLines(RecordSpan record, int32_t attr);
void DrawStdInfoDetail(RecordSpan value, int32_t row, uint8_t colour, std::span<Cell> cells);

// $FILE_NAME, given its value.
inline constexpr int32_t FileNameDetailLines() { return 11; }
void DrawFileNameDetail(RecordSpan value, int32_t row, uint8_t colour, std::span<Cell> cells);

// $VOLUME_INFORMATION, given its value.
inline constexpr int32_t VolumeInfoDetailLines() { return 5; }
void DrawVolumeInfoDetail(RecordSpan value, int32_t row, uint8_t colour, std::span<Cell> cells);

// The entries of an $ATTRIBUTE_LIST: the resident value of the attribute
// at `attr`, or with WholeRecord the record bytes. The count is at least 1
// (a list without a whole entry shows one blank row), 0 for an attribute
// record shorter than 32 bytes or without a value. AttrListEntryAt gives
// the offset of entry n in the record bytes, -1 when there is none.
uint16_t AttrListEntryCount(RecordSpan record, int32_t attr);
int32_t AttrListEntryAt(RecordSpan record, int32_t attr, int32_t n);
void DrawAttrListEntry(RecordSpan record, int32_t attr, int32_t row, uint8_t colour, std::span<Cell> cells);

// The entries of an index node: the $INDEX_ROOT value of the attribute at
// `attr`, or with WholeRecord an INDX block. The count includes the last
// entry (0 when no first entry can be found). IndexEntryAt gives the
// offset of entry n in the record bytes, -1 when there is none (an entry
// that does not hold its key's name inside the node); a view's cursor and
// its rows use this one locator.
uint16_t IndexEntryCount(RecordSpan record, int32_t attr);
int32_t IndexEntryAt(RecordSpan record, int32_t attr, int32_t n);
void DrawIndexEntry(RecordSpan record, int32_t attr, int32_t row, uint8_t colour, std::span<Cell> cells);

// A hex dump of the resident value of the attribute at `attr`, along the
// record's 16-byte lines that hold it; 0 rows for an attribute record
// shorter than 24 bytes or a value beyond it.
uint16_t HexDumpDetailLines(RecordSpan record, int32_t attr);
void DrawHexDumpDetail(RecordSpan record, int32_t attr, int32_t row, uint8_t colour, std::span<Cell> cells);

// A non-resident attribute: six header values (seven when compressed),
// one row per run, and "<terminating null>" when the runs end with their
// zero byte; 0 rows for an attribute record shorter than 64 bytes.
uint16_t NonResidentDetailLines(RecordSpan record, int32_t attr);
void DrawNonResidentDetail(RecordSpan record, int32_t attr, int32_t row, uint8_t colour, std::span<Cell> cells);
