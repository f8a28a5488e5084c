// MftRecordView's rows: the header line, the attribute lines, the end and
// invalid lines, and the detail rows of the open line.
#include <algorithm>
#include <array>

#include "core/FormatArgs.h"
#include "core/NtTime.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"
#include "ntfsui/DetailRow.h"
#include "ntfsui/MftDetailLines.h"
#include "ntfsui/MftRecordView.h"

namespace {

// The type name field fills the gap exactly: column 12 plus 24 columns of name plus 2 for the
// colon and blank gives 38, so a change to the field width must move SummaryColumn too.
constexpr int TypeNameColumn = 12;
constexpr int SummaryColumn = 38;

// The number by position exists only for a Stream object; for other kinds it is shown as -1. The
// update sequence array holds its own number and then one saved word per sector, so a count of 3
// means 2 sectors.
void DrawHeaderLine(DetailRow& row, const ObjectDescriptor& d, int32_t record, const RecordBytes& in) {
  const int32_t shown = d.Kind == ObjectKind::Stream ? record : -1;
  const int32_t sectors = int32_t(in.Get(FileRecordHeader::UsaCount)) - 1;
  // The record's own number is read only when the array starts behind that field; in the older
  // layout the array lies over those bytes, and -1 is shown.
  const int32_t own = in.Get(FileRecordHeader::UsaOffset) >= FileRecordHeader::RecordNumberUsaOffset
                          ? int32_t(uint32_t(in.Get(FileRecordHeader::RecordNumber)))
                          : -1;
  row.Format(0, " MFT record: %-10ld  /%4ld sectors/ number: %-10ld sequence no: %lu",
             FormatArgs()
                 .Push32(uint32_t(shown))
                 .Push32(uint32_t(sectors))
                 .Push32(uint32_t(own))
                 .Push32(uint32_t(in.Get(FileRecordHeader::SequenceNumber))),
             row.Width());
}

// Builds the line in layers: id and type, type name, the attribute's own name, then a summary from
// SummaryColumn. Later text overwrites earlier text in the same columns, so the order matters.
void DrawAttributeLine(DetailRow& row, RecordSpan record, std::size_t offset, std::span<const std::byte> attr) {
  const RecordBytes in(attr);
  const uint32_t type = uint32_t(in.Get(AttrHeader::Type));
  // The id takes 8 columns with its brackets and blank, so type 0x80 ends at column 12 and type
  // 0x100 at 13; typeEnd carries that to the name below.
  const int typeEnd =
      row.Format(0, "[%5lu] 0x%lx", FormatArgs().Push32(uint32_t(in.Get(AttrHeader::AttrId))).Push32(type), row.Width());
  if (const char* name = AttrTypeName(type))
    row.Format(TypeNameColumn, "%24S: ", FormatArgs().PushText(name), row.Width());
  if (const Utf16Bytes name = AttrName(attr); !name.empty()) {
    // After a type too wide for its columns (above 0xFF), not over it.
    std::array<char, 80> text;
    NameToOem(name, 79, text);
    row.Format(std::max(TypeNameColumn, typeEnd), "%S ", FormatArgs().PushText(text.data()), row.Width());
  }
  if (in.Get(AttrHeader::NonResident) != 0) {
    // The sizes are read only if the whole non-resident header fits in the record; otherwise the
    // line keeps just type and names.
    if (offset + NonResidentAttr::HeaderSize > record.size()) return;
    int at = row.Format(SummaryColumn, "Size:%Id Alloc:%Id",
                        FormatArgs()
                            .Push64(in.Get(NonResidentAttr::DataSize))
                            .Push64(in.Get(NonResidentAttr::AllocatedSize)),
                        row.Width());
    // The compressed size lies beyond the ordinary non-resident header, so the flag alone is not
    // enough: the longer header must fit in the record and the field in the attribute.
    if ((in.Get(AttrHeader::Flags) & AttrHeader::FlagCompressed) &&
        offset + NonResidentAttr::CompressedHeaderSize <= record.size() &&
        in.Holds(NonResidentAttr::CompressedSize.Offset, 8))
      row.Format(at, " Comp:%Id", FormatArgs().Push64(in.Get(NonResidentAttr::CompressedSize)), row.Width());
    return;
  }
  const RecordSpan value = ResidentValue(attr);
  if (IsStdInfoRecord(attr)) {
    const RecordBytes v(value);
    if (!v.Holds(StandardInformation::Modified.Offset, 8)) return;
    FormatArgs time;
    PushNtTime(time, v.Get(StandardInformation::Modified));
    row.Format(SummaryColumn, "%02hu.%02hu.%04hu %02hu:%02hu:%02hu.%03hu", time, row.Width());
  } else if (IsFileNameRecord(attr)) {
    // An empty name leaves the summary blank. The limit is the columns left up to LastTextColumn,
    // not the full row width that the other fields pass.
    const Utf16Bytes name = FileNameOfValue(value);
    if (name.empty()) return;
    std::array<char, 80> text;
    NameToOem(name, 79, text);
    row.Format(SummaryColumn, "\"%S\"", FormatArgs().PushText(text.data()), LastTextColumn - SummaryColumn);
  } else {
    // This is the length the attribute header states, not the size of `value`.
    row.Format(SummaryColumn, "size:%lu", FormatArgs().Push32(uint32_t(in.Get(ResidentAttr::ValueLength))),
               row.Width());
  }
}

// `attr` is the attribute's byte offset in the record, not its position number. Kinds without a
// case of their own are shown as a hex dump.
void DrawDetail(MftDetailKind kind, RecordSpan record, int32_t attr, int32_t index, uint8_t colour,
                std::span<Cell> cells) {
  switch (kind) {
    case MftDetailKind::StdInfo: DrawStdInfoDetail(ResidentValueOf(record, attr), index, colour, cells); break;
    case MftDetailKind::AttrList: DrawAttrListEntry(record, attr, index, colour, cells); break;
    case MftDetailKind::FileName: DrawFileNameDetail(ResidentValueOf(record, attr), index, colour, cells); break;
    case MftDetailKind::VolumeInfo:
      DrawVolumeInfoDetail(ResidentValueOf(record, attr), index, colour, cells);
      break;
    case MftDetailKind::IndexRoot: DrawIndexEntry(record, attr, index, colour, cells); break;
    case MftDetailKind::NonResident: DrawNonResidentDetail(record, attr, index, colour, cells); break;
    default: DrawHexDumpDetail(record, attr, index, colour, cells); break;
  }
}

}  // namespace

void MftRecordView::DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) {
  if (!image.shown) return;
  // Free records are grey on the same background.
  if (image.status == StatusOk && !ObjectRecordInUse(Descriptor, record)) attr = uint8_t((attr & 0xF0) | 0x07);
  // A negative size counts as 0, as the cast would otherwise turn it into a huge span.
  const RecordSpan bytes(reinterpret_cast<const std::byte*>(image.shown), std::size_t(std::max(image.size, 0)));
  const RowPlace place = PlaceOfRow(record, row);
  if (place.Line == 0 && place.Detail >= 0) {
    DrawHeaderDetail(bytes, place.Detail, attr, cells);
    return;
  }
  DetailRow line(cells);
  if (row == 0) {
    DrawHeaderLine(line, Descriptor, record, RecordBytes(bytes));
  } else if (const AttrPosition at = AttrPositionAt(bytes, place.Line); at.Reached) {
    if (place.Detail >= 0) {
      // The open line's rows, drawn whole by their drawer; a position that
      // no longer holds a sound record has none.
      if (!at.Record.empty()) {
        DrawDetail(OpenDetailKind, bytes, int32_t(at.Offset), place.Detail, attr, cells);
        return;
      }
    } else if (at.EndMarker) {
      // The end marker is tested before the empty record, so that a position with both reads as
      // the end of the list and not as invalid.
      line.Text(0, "    <LAST ATTRIBUTE>", 20);
    } else if (at.Record.empty()) {
      line.Text(0, "    <INVALID/UNSUPPORTED ATTRIBUTE>", 35);
    } else {
      DrawAttributeLine(line, bytes, at.Offset, at.Record);
    }
  }
  // Rows past the last position get here with no text and are put out blank; the detail drawers
  // write to the cells themselves and return earlier.
  line.Put(attr);
}
