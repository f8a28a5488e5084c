// Runs every counter and drawer of the NTFS detail rows, and the MFT record
// view's own rows, over arbitrary bytes taken as one FILE record (as read,
// and fixed up when its update sequence checks), as an INDX block and as a
// bare attribute list. The bytes lie in a block of exactly their size, so
// that the sanitizers stop any read outside the record. The attribute
// routines are given every attribute position of the walk and a spread of
// other offsets; every row a counter gives is drawn (up to a bound, and the
// rows just beyond), at several widths, the hex dump in every encoding.
// Besides memory errors it stops when a locator answers an offset outside
// the record.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "ntfs/AttrRecord.h"
#include "ntfs/Fixups.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/MftDetailKind.h"
#include "ntfsui/MftDetailLines.h"
#include "ntfsui/MftRecordRows.h"
#include "ntfsui/MftRecordView.h"
#include "viewer/TextEncoding.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// Rows drawn for one counter: all of them up to a bound, and two past.
constexpr int32_t MostRows = 64;

std::array<Cell, 160> wide;
std::array<Cell, 80> screen;
std::array<Cell, 1> narrow;

template <class Draw>
void Rows(int32_t count, Draw draw) {
  const int32_t last = std::min(count, MostRows);
  for (int32_t i = -1; i < last + 2; ++i) {
    draw(i, std::span<Cell>(screen));
    if (i == 0 || i == last - 1) {
      draw(i, std::span<Cell>(wide));
      draw(i, std::span<Cell>(narrow));
      draw(i, std::span<Cell>());
    }
  }
}

void Attribute(RecordSpan record, int32_t attr) {
  const AttrExtent e = AttributeExtent(record, attr);
  Require(e.Length == 0 || (uint64_t(e.Offset) + e.Length <= record.size()));
  Require(!e.ValueInside() || uint64_t(e.ValueOffset) + e.ValueLength <= e.End());
  const RecordSpan value = ResidentValueOf(record, attr);
  const Utf16Bytes name = FileNameOfValue(value);
  Require(name.size() <= value.size());
  Rows(StdInfoDetailLines(record, attr), [&](int32_t i, std::span<Cell> c) { DrawStdInfoDetail(value, i, 0x0F, c); });
  Rows(FileNameDetailLines(), [&](int32_t i, std::span<Cell> c) { DrawFileNameDetail(value, i, 0x0F, c); });
  Rows(VolumeInfoDetailLines(), [&](int32_t i, std::span<Cell> c) { DrawVolumeInfoDetail(value, i, 0x0F, c); });
  const uint16_t entries = AttrListEntryCount(record, attr);
  for (int32_t n = 0; n < std::min<int32_t>(entries, MostRows); ++n) {
    const int32_t at = AttrListEntryAt(record, attr, n);
    Require(at == -1 || uint64_t(at) < record.size());
  }
  Rows(entries, [&](int32_t i, std::span<Cell> c) { DrawAttrListEntry(record, attr, i, 0x0F, c); });
  const uint16_t keys = IndexEntryCount(record, attr);
  for (int32_t n = 0; n < std::min<int32_t>(keys, MostRows); ++n) {
    const int32_t at = IndexEntryAt(record, attr, n);
    Require(at == -1 || uint64_t(at) < record.size());
  }
  Rows(keys, [&](int32_t i, std::span<Cell> c) { DrawIndexEntry(record, attr, i, 0x0F, c); });
  // The dump's text in every encoding.
  for (const TextEncoding* encoding : EncodingTable) {
    SetCurrentEncoding(encoding);
    Rows(HexDumpDetailLines(record, attr), [&](int32_t i, std::span<Cell> c) { DrawHexDumpDetail(record, attr, i, 0x0F, c); });
  }
  SetCurrentEncoding(nullptr);
  Rows(NonResidentDetailLines(record, attr),
       [&](int32_t i, std::span<Cell> c) { DrawNonResidentDetail(record, attr, i, 0x0F, c); });
}

// The MFT record view's rows over the record, with detail rows of `kind`
// open at `line`, as the drawing finds them (a kind that does not suit the
// line's attribute included).
void ViewRows(RecordSpan record, int16_t line, MftDetailKind kind) {
  static MftRecordView* view = [] {
    ObjectDescriptor d{};
    d.Kind = ObjectKind::SectorRange;
    return new MftRecordView(Rect(0, 0, 80, 25), d);
  }();
  view->OpenDetailLine = line;
  view->OpenDetailKind = kind;
  view->OpenDetailCount = line == 0 ? HeaderDetailLines(record) : line < 0 ? 0 : 40;
  RecordImage image;
  image.size = int32_t(record.size());
  image.shown = image.stored = reinterpret_cast<const uint8_t*>(record.data());
  const int32_t rows = view->ItemCount(0, image.shown, image.size);
  for (int32_t r = 0; r < std::min(rows, MostRows) + 2; ++r) {
    const RowPlace place = view->PlaceOfRow(0, r);
    Require(place.Line >= 0 && place.Detail >= -1);
    view->DrawRow(image, 0, r, 0x0F, std::span<Cell>(screen));
  }
}

void Record(RecordSpan record) {
  Rows(HeaderDetailLines(record), [&](int32_t i, std::span<Cell> c) { DrawHeaderDetail(record, i, 0x0F, c); });
  // Every attribute position, and offsets that no walk reaches.
  int32_t positions = 0;
  for (AttrWalk walk(record); !walk.Done(); walk.Next()) {
    Require(walk.Offset() < record.size());
    DetailKindOf(walk.Record());
    Attribute(record, int32_t(walk.Offset()));
    ++positions;
  }
  Require(positions == AttrPositionCount(record));
  const AttrPosition last = AttrPositionAt(record, positions);
  Require(positions == 0 || last.Reached);
  for (std::size_t at = 0; at < record.size(); at += 1 + record.size() / 8) Attribute(record, int32_t(at));
  Attribute(record, int32_t(record.size()) - 1);
  Attribute(record, int32_t(record.size()));
  // The record bytes as the list of an attribute-list view and as the node
  // of a directory view.
  Rows(AttrListEntryCount(record, WholeRecord),
       [&](int32_t i, std::span<Cell> c) { DrawAttrListEntry(record, WholeRecord, i, 0x0F, c); });
  Rows(IndexEntryCount(record, WholeRecord),
       [&](int32_t i, std::span<Cell> c) { DrawIndexEntry(record, WholeRecord, i, 0x0F, c); });
  // The view with nothing open, the header's rows, and each kind on a line.
  ViewRows(record, -1, MftDetailKind::None);
  ViewRows(record, 0, MftDetailKind::None);
  for (int16_t kind = 2; kind <= 8; ++kind) ViewRows(record, int16_t(1 + kind % 3), MftDetailKind(kind));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Records are at most 64 KiB; the views buffer at most 32 KiB.
  size = std::min<std::size_t>(size, MaxBufferedRecord);
  std::unique_ptr<std::byte[]> bytes(new std::byte[size == 0 ? 1 : size]);
  if (size) std::memcpy(bytes.get(), data, size);
  const std::span<std::byte> record(bytes.get(), size);
  Record(record);
  // As the view reads it: fixed up, when the update sequence checks, or as
  // ApplyFixups leaves a record that fails part way.
  ApplyFixups(record, FileMagic);
  Record(record);
  return 0;
}
