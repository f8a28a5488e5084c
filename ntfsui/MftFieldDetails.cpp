// The fixed-field detail rows: the FILE record header, $STANDARD_INFORMATION,
// $FILE_NAME and $VOLUME_INFORMATION, one labelled field a row.
#include <array>

#include "ntfs/NtfsLayout.h"
#include "ntfsui/DetailRow.h"
#include "ntfsui/MftDetailLines.h"

namespace {

// The first word of the update-sequence array: the number every 512-byte
// block of the record carries in its last word.
constexpr RecordField UpdateSequenceNumber{0, 2, "update seq. num", "%hu"};

// A plain field of the table: its bytes as they lie, or an NT time.
bool PushValue(FormatArgs& args, const RecordBytes& in, const RecordField& field) {
  // A time is taken only when all its 8 bytes lie inside; false makes the caller draw the row
  // without a value.
  if (field.Kind == FieldKind::NtTime) {
    if (!in.Holds(field.Offset, 8)) return false;
    PushNtTime(args, in.U64(field.Offset));
    return true;
  }
  return PushField(args, in, field);
}

// A file reference as its low 32 bits and its sequence number (16 or 32
// bits wide, as the row's format reads it).
bool PushReference(FormatArgs& args, const RecordBytes& in, const RecordField& field, bool wideSequence) {
  // The whole 8-byte reference must be present, so a cut one never shows half its parts.
  if (!in.Holds(field.Offset, 8)) return false;
  const uint64_t reference = in.U64(field.Offset);
  args.Push32(uint32_t(reference));
  // The width pushed has to match what the row's format string consumes, or the arguments after
  // the record number would be misread.
  if (wideSequence)
    args.Push32(SequenceOf(reference));
  else
    args.Push16(SequenceOf(reference));
  return true;
}

// Turns a failed push into a null argument pointer, so the label and format still reach the row
// but no stale or partial arguments do.
void DrawField(DetailRow& row, const RecordField& field, const char* label, bool pushed, const FormatArgs& args) {
  DrawLabelledRow(row, label, field.Format, pushed ? &args : nullptr);
}

}  // namespace

// The row count also selects the layout: DrawHeaderDetail calls this again and compares the result
// with 13, so the two must change together.
uint16_t HeaderDetailLines(RecordSpan record) {
  const RecordBytes in(record);
  return in.Get(FileRecordHeader::UsaOffset) >= FileRecordHeader::RecordNumberUsaOffset ? 15 : 13;
}

void DrawHeaderDetail(RecordSpan record, int32_t index, uint8_t colour, std::span<Cell> cells) {
  DetailRow row(cells);
  const RecordBytes in(record);
  const int32_t rows = HeaderDetailLines(record);
  const uint64_t usa = in.Get(FileRecordHeader::UsaOffset);
  FormatArgs args;
  if (index >= 0 && index < rows) {
    // The last row is the update sequence number in both layouts. With 15 rows, indexes 0 to 13
    // come from the field table and 14 is the number; with 13 rows, 0 to 11 come from the table
    // and 12 is the number.
    const bool last = index == rows - 1;
    if (last && rows == 13) {
      // The older layout keeps the array at 0x2A: the row of that word shows
      // the update sequence number, in decimal.
      const bool pushed = PushField(args, in, UpdateSequenceNumber, usa);
      DrawLabelledRow(row, FileRecordHeader::Reserved2A.Label, UpdateSequenceNumber.Format, pushed ? &args : nullptr);
    } else if (last) {
      // The field's own offset is 0, so the array's offset from the header is passed as the base
      // to read from.
      const bool pushed = PushField(args, in, UpdateSequenceNumber, usa);
      DrawField(row, UpdateSequenceNumber, UpdateSequenceNumber.Label, pushed, args);
    } else {
      const RecordField& field = FileRecordHeader::Fields[std::size_t(index)];
      // The base record is a file reference and must be split into record and sequence number,
      // here with a 16-bit sequence; the other fields go out as they lie.
      const bool pushed = field.Offset == FileRecordHeader::BaseRecord.Offset ? PushReference(args, in, field, false)
                                                                              : PushValue(args, in, field);
      DrawField(row, field, field.Label, pushed, args);
    }
  }
  // Done outside the range test, so an index without a row still fills the cells with blanks in
  // the colour.
  row.Put(colour);
}

int32_t StdInfoDetailLines(RecordSpan record, int32_t attr) {
  const AttrExtent e = AttributeExtent(record, attr);
  if (e.Length == 0) return 0;
  const RecordBytes in(record);
  // Uses the length as stored, not the extent's value length, which is cut at the attribute's end.
  // Being signed, a negative length gives the 8 short rows.
  const int64_t length = in.GetSigned(ResidentAttr::ValueLength, e.Offset);
  return length <= int64_t(StandardInformation::ShortSize) ? 8 : 12;
}

void DrawStdInfoDetail(RecordSpan value, int32_t index, uint8_t colour, std::span<Cell> cells) {
  DetailRow row(cells);
  constexpr auto& fields = StandardInformation::Fields;
  if (index >= 0 && std::size_t(index) < std::size(fields)) {
    const RecordField& field = fields[std::size_t(index)];
    FormatArgs args;
    // The push runs while the call's arguments are evaluated. As args is passed by reference,
    // DrawField sees the pushed value.
    DrawField(row, field, field.Label, PushValue(args, RecordBytes(value), field), args);
  }
  row.Put(colour);
}

void DrawFileNameDetail(RecordSpan value, int32_t index, uint8_t colour, std::span<Cell> cells) {
  using namespace FileNameValue;
  DetailRow row(cells);
  const RecordBytes in(value);
  // The rows: the name first, the namespace last.
  static constexpr std::array<const RecordField*, 11> rows = {
      &Name, &ParentReference, &Created, &Modified, &MftModified, &Accessed,
      &AllocatedSize, &DataSize, &FileAttributes, &Reparse, &Namespace};
  if (index >= 0 && std::size_t(index) < rows.size()) {
    const RecordField& field = *rows[std::size_t(index)];
    FormatArgs args;
    bool pushed = false;
    std::array<char, 80> name;
    // Rows are told apart by the address of their field descriptor, so the table must point at
    // these very constants and not at copies.
    if (&field == &Name) {
      const Utf16Bytes units = FileNameOfValue(value);
      // An empty result has two meanings. A length byte of 0 is a real empty name and counts as a
      // value; a length byte of 5 with only 3 characters left in the value is a cut name, and the
      // row gets none.
      pushed = !units.empty() || (in.Holds(NameLength.Offset, 1) && in.U8(NameLength.Offset) == 0);
      // The limit of 79 keeps one of the 80 bytes for the terminating null that PushText relies
      // on.
      NameToOem(units, 79, name);
      args.PushText(name.data());
    } else if (&field == &ParentReference) {
      pushed = PushReference(args, in, field, true);
    } else if (&field == &Namespace) {
      pushed = in.Holds(field.Offset, 1);
      // Pushed even when the byte is outside the value; `pushed` is then false and DrawField
      // ignores the arguments.
      args.Push32(in.U8(field.Offset));
    } else {
      pushed = PushValue(args, in, field);
    }
    DrawField(row, field, field.Label, pushed, args);
  }
  row.Put(colour);
}

void DrawVolumeInfoDetail(RecordSpan value, int32_t index, uint8_t colour, std::span<Cell> cells) {
  using namespace VolumeInformation;
  DetailRow row(cells);
  const RecordBytes in(value);
  FormatArgs args;
  switch (index) {
    case 0: DrawField(row, Reserved00, Reserved00.Label, PushField(args, in, Reserved00), args); break;
    case 1: DrawField(row, Reserved04, Reserved04.Label, PushField(args, in, Reserved04), args); break;
    case 2: {
      // Two one-byte fields share this row, so both must lie inside the value. Major 3 and minor 1
      // show as "3.1"; with the minor byte cut off, neither is shown.
      const bool pushed = in.Holds(MajorVersion.Offset, 1) && in.Holds(MinorVersion.Offset, 1);
      args.Push32(in.U8(MajorVersion.Offset)).Push32(in.U8(MinorVersion.Offset));
      DrawLabelledRow(row, "Version", "%ld.%ld", pushed ? &args : nullptr);
      break;
    }
    case 3: DrawField(row, Flags, Flags.Label, PushField(args, in, Flags), args); break;
    case 4: DrawField(row, Word0C, Word0C.Label, PushField(args, in, Word0C), args); break;
    default: break;
  }
  row.Put(colour);
}
