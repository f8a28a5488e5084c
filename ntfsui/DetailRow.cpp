// The work line of the structure rows, the shared field readers, and the
// extents of attribute records and values.
#include "ntfsui/DetailRow.h"

#include <algorithm>
#include <cstring>

#include "core/FormatText.h"
#include "core/NtTime.h"
#include "core/TextConversions.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/MftDetailLines.h"
#include "viewer/TextEncoding.h"

DetailRow::DetailRow(std::span<Cell> cells)
    : cells_(cells), width_(int(std::min<std::size_t>(cells.size(), MaxDetailWidth))) {
  line_.fill(' ');
}

int DetailRow::Format(int column, const char* format, ArgView args, int limit) {
  if (column < 0 || column >= width_) return column;
  const int room = std::min(limit, width_ - column);
  if (room <= 0) return column;
  // FormatText writes its NUL after the text: into a line of its own, so
  // that the characters after the column stay as they are.
  std::array<char, MaxDetailWidth + 1> text;
  const char* end = FormatText(text.data(), format, args, uint16_t(room));
  const int length = int(end - text.data());
  std::memcpy(line_.data() + column, text.data(), std::size_t(length));
  return column + length;
}

int DetailRow::Text(int column, const char* text, std::size_t length) {
  if (column < 0 || column >= width_) return column;
  const std::size_t n = std::min<std::size_t>(length, std::size_t(width_ - column));
  std::memcpy(line_.data() + column, text, n);
  return column + int(n);
}

void DetailRow::Put(uint8_t colour) const {
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const uint8_t ch = i < std::size_t(width_) ? uint8_t(line_[i]) : uint8_t(' ');
    cells_[i] = Cell(colour << 8 | ch);
  }
}

bool PushField(FormatArgs& args, const RecordBytes& in, const RecordField& field, uint64_t base) {
  const std::span<const std::byte> bytes = in.Bytes(base + field.Offset, field.Size);
  if (bytes.size() != field.Size) return false;
  args.PushBytes(bytes.data(), bytes.size());
  return true;
}

void PushNtTime(FormatArgs& args, uint64_t time) {
  DateTimeRec t;
  NtTimeToDateTime(time, t);
  args.Push16(t.Day).Push16(t.Month).Push16(t.Year).Push16(t.Hour).Push16(t.Minute).Push16(t.Second).Push16(
      t.Millisecond);
}

void DrawLabelledRow(DetailRow& row, const char* label, const char* format, const FormatArgs* value) {
  const int at = row.Format(0, "%36S: ", FormatArgs().PushText(label), row.Width());
  if (value) row.Format(at, format, *value, row.Width());
}

std::size_t NameToOem(Utf16Bytes name, std::size_t maxUnits, std::span<char> text) {
  if (text.empty()) return 0;
  const std::size_t n = std::min({Utf16Units(name), maxUnits, text.size() - 1});
  std::array<char16_t, 256> units;
  std::size_t done = 0;
  // In pieces: a name may have up to 255 units, the caller's room decides.
  while (done < n) {
    const std::size_t piece = std::min(n - done, units.size());
    for (std::size_t i = 0; i < piece; ++i) units[i] = char16_t(Utf16Unit(name, done + i));
    Utf16ToOem(units.data(), reinterpret_cast<uint8_t*>(text.data() + done), UnicodeEncoding.Units.data(), piece);
    done += piece;
  }
  text[n] = '\0';
  return n;
}

AttrExtent AttributeExtent(RecordSpan record, int32_t attr) {
  AttrExtent e;
  if (attr < 0 || uint64_t(attr) >= record.size()) return e;
  const RecordBytes in(record);
  const uint64_t a = uint64_t(attr);
  const uint64_t rest = record.size() - a;
  e.Offset = uint32_t(a);
  // A negative, larger or unreadable length: the bytes up to the record's end.
  const int64_t length = in.Holds(a + AttrHeader::Length.Offset, 4) ? in.GetSigned(AttrHeader::Length, a) : -1;
  e.Length = uint32_t(length < 0 || uint64_t(length) > rest ? rest : uint64_t(length));
  const uint64_t end = a + e.Length;
  // The value's place needs the resident header's two fields inside the
  // attribute; without them there is no value.
  if (a + ResidentAttr::ValueOffset.End() > end) {
    e.ValueOffset = uint32_t(end);
    return e;
  }
  const uint64_t v = a + in.Get(ResidentAttr::ValueOffset, a);
  const uint64_t n = in.Get(ResidentAttr::ValueLength, a) & 0xFFFF;
  e.ValueOffset = uint32_t(std::min(v, end));
  if (v < end) e.ValueLength = uint32_t(std::min(n, end - v));
  return e;
}

RecordSpan ResidentValueOf(RecordSpan record, int32_t attr) {
  const AttrExtent e = AttributeExtent(record, attr);
  if (!e.ValueInside()) return {};
  return record.subspan(e.ValueOffset, e.ValueLength);
}

Utf16Bytes FileNameOfValue(RecordSpan value) {
  const RecordBytes in(value);
  const uint64_t units = in.Get(FileNameValue::NameLength);
  if (in.Fault()) return {};
  const Utf16Bytes name = in.Bytes(FileNameValue::Name.Offset, 2 * units);
  return in.Fault() ? Utf16Bytes{} : name;
}
