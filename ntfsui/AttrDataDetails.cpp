// The detail rows of an attribute's data: a hex dump of a resident value,
// the header values and runs of a non-resident attribute.
#include <algorithm>
#include <array>

#include "core/FormatText.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/DetailRow.h"
#include "ntfsui/MftDetailLines.h"
#include "viewer/TextEncoding.h"

namespace {

constexpr uint32_t BytesPerLine = 16;
constexpr int OffsetColumn = 4;
constexpr int BytesColumn = 10;
constexpr int TextColumn = 60;
constexpr char HexDigit[] = "0123456789ABCDEF";

// The runs of a non-resident attribute record as the rows count them: from
// its first VCN, until the last VCN is passed (a last VCN of 0 does not
// stop them) or the pairs end.
class RunWalk {
 public:
  RunWalk(RecordSpan record, const AttrExtent& e) {
    const RecordBytes in(record);
    vcn_ = int32_t(uint32_t(in.Get(NonResidentAttr::StartVcn, e.Offset)));
    last_ = int32_t(uint32_t(in.Get(NonResidentAttr::LastVcn, e.Offset)));
    const uint64_t pairs = in.Get(NonResidentAttr::PairsOffset, e.Offset);
    if (pairs < e.Length) pairs_ = record.subspan(e.Offset + std::size_t(pairs), std::size_t(e.Length - pairs));
  }
  // The next run into Run(); false when the runs end.
  bool Next() {
    if (last_ != 0 && last_ < vcn_) return false;
    if (DecodeMappingPair(pairs_, cursor_, run_) != 0) return false;
    vcn_ += run_.Length;
    return true;
  }
  const MappingPair& Run() const { return run_; }
  // Whether the runs end with their zero byte at the cursor.
  bool AtTerminator() const { return cursor_ < pairs_.size() && pairs_[cursor_] == std::byte{0}; }

 private:
  RecordSpan pairs_;
  std::size_t cursor_ = 0;
  MappingPair run_;
  int64_t vcn_ = 0;
  int64_t last_ = 0;
};

bool IsCompressed(RecordSpan record, const AttrExtent& e) {
  return (RecordBytes(record).Get(AttrHeader::Flags, e.Offset) & AttrHeader::FlagCompressed) != 0;
}

// The compressed size has a row of its own when the longer header is there;
// the counter and the drawer agree on it, so that no run row is lost.
bool HasCompressedRow(RecordSpan record, const AttrExtent& e) {
  return IsCompressed(record, e) && e.Length >= NonResidentAttr::CompressedHeaderSize;
}

}  // namespace

uint16_t HexDumpDetailLines(RecordSpan record, int32_t attr) {
  const AttrExtent e = AttributeExtent(record, attr);
  if (e.Length < ResidentAttr::HeaderSize || !e.ValueInside() || e.ValueLength == 0) return 0;
  const uint64_t s = e.ValueOffset;
  const uint64_t rows = (s + e.ValueLength + BytesPerLine - 1) / BytesPerLine - s / BytesPerLine;
  return uint16_t(rows);
}

void DrawHexDumpDetail(RecordSpan record, int32_t attr, int32_t index, uint8_t colour, std::span<Cell> cells) {
  DetailRow row(cells);
  const AttrExtent e = AttributeExtent(record, attr);
  const uint32_t s = e.ValueOffset;
  const uint32_t lead = s % BytesPerLine;
  if (index >= 0 && e.Length >= ResidentAttr::HeaderSize && e.ValueInside()) {
    // Row 0 starts at the value's first byte in its record line; the others
    // at the record's 16-byte lines.
    const uint64_t start = index == 0 ? 0 : uint64_t(index) * BytesPerLine - lead;
    const uint32_t column0 = index == 0 ? lead : 0;
    if (start < e.ValueLength) {
      const uint32_t count = uint32_t(std::min<uint64_t>(BytesPerLine - column0, e.ValueLength - start));
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record.data()) + s + start;
      const NumberText offset = HexWord(uint16_t(s + start));
      row.Text(OffsetColumn, offset.c_str(), offset.length);
      row.Text(OffsetColumn + offset.length, ":", 1);
      for (uint32_t i = 0; i < count; ++i) {
        const int c = int(column0 + i);
        const char digits[2] = {HexDigit[bytes[i] >> 4], HexDigit[bytes[i] & 0x0F]};
        row.Text(BytesColumn + 3 * c, digits, 2);
      }
      // The text in the current encoding: one character per unit.
      std::array<uint8_t, BytesPerLine> text;
      const std::size_t characters = count >> CurrentEncodingWide;
      DecodeText(bytes, text.data(), characters, CurrentEncoding);
      for (std::size_t i = 0; i < characters; ++i)
        if (text[i] < 32) text[i] = '.';
      row.Text(TextColumn + int(column0 >> CurrentEncodingWide), reinterpret_cast<const char*>(text.data()),
               characters);
    }
  }
  row.Put(colour);
}

uint16_t NonResidentDetailLines(RecordSpan record, int32_t attr) {
  const AttrExtent e = AttributeExtent(record, attr);
  if (e.Length < NonResidentAttr::HeaderSize) return 0;
  RunWalk walk(record, e);
  uint32_t runs = 0;
  while (runs < UINT16_MAX - 8 && walk.Next()) ++runs;
  if (walk.AtTerminator()) ++runs;
  if (HasCompressedRow(record, e)) ++runs;
  return uint16_t(runs + 6);
}

void DrawNonResidentDetail(RecordSpan record, int32_t attr, int32_t index, uint8_t colour, std::span<Cell> cells) {
  using namespace NonResidentAttr;
  DetailRow row(cells);
  const AttrExtent e = AttributeExtent(record, attr);
  const RecordBytes in(record);
  const bool compressedRow = e.Length >= HeaderSize && HasCompressedRow(record, e);
  static constexpr std::array<const RecordField*, 7> header = {&StartVcn,      &LastVcn,  &CompressionUnit,
                                                               &AllocatedSize, &DataSize, &InitializedSize,
                                                               &CompressedSize};
  if (index < 0 || e.Length < HeaderSize) {
    // Nothing to show.
  } else if (index < 6 || (index == 6 && compressedRow)) {
    const RecordField& field = *header[std::size_t(index)];
    // The compression unit is shown with the two bytes after it.
    const uint64_t value = &field == &CompressionUnit ? in.U32(e.Offset + field.Offset) : in.Get(field, e.Offset);
    row.Format(0, "%36S: %Id", FormatArgs().PushText(field.Label).Push64(value));
  } else {
    const int64_t wanted = int64_t(index) - 6 - (compressedRow ? 1 : 0);
    RunWalk walk(record, e);
    int64_t runs = 0;
    bool found = false;
    while (runs <= wanted && walk.Next()) found = runs++ == wanted;
    if (found) {
      const MappingPair& run = walk.Run();
      const int32_t lcn = run.Sparse ? -1 : int32_t(run.Lcn);
      row.Format(0, "        cluster allocation: %10ld length: %ld",
                 FormatArgs().Push32(uint32_t(lcn)).Push32(run.Length));
    } else if (runs == wanted && walk.AtTerminator()) {
      row.Format(0, "        <terminating null>", {});
    }
  }
  row.Put(colour);
}
