// HexTextView rows: the offset column, the hex cells, the text cells, the
// colours of bytes outside the data, selected and modified, and the cursor.
#include <algorithm>
#include <array>
#include <cstdint>

#include "viewer/HexTextView.h"
#include "viewer/TextEncoding.h"

namespace {

constexpr char Digits[] = "0123456789ABCDEF";

// Writes into one row of cells; columns outside the row are dropped.
class RowCells {
 public:
  explicit RowCells(std::span<Cell> cells) : cells_(cells) {}
  void Put(int64_t x, uint8_t ch, uint8_t attr) {
    if (Inside(x)) cells_[size_t(x)] = Cell(attr << 8 | ch);
  }
  void Char(int64_t x, uint8_t ch) {
    if (Inside(x)) cells_[size_t(x)] = Cell((cells_[size_t(x)] & 0xFF00) | ch);
  }
  uint8_t Attr(int64_t x) const { return Inside(x) ? uint8_t(cells_[size_t(x)] >> 8) : 0; }
  void SetAttr(int64_t x, uint8_t attr) {
    if (Inside(x)) cells_[size_t(x)] = Cell(attr << 8 | (cells_[size_t(x)] & 0xFF));
  }
  void Foreground(int64_t x, uint8_t colour) { SetAttr(x, uint8_t((Attr(x) & 0xF0) | (colour & 0x0F))); }
  void Background(int64_t x, uint8_t colour) { SetAttr(x, uint8_t((colour & 0xF0) | (Attr(x) & 0x0F))); }
  int64_t Width() const { return int64_t(cells_.size()); }

 private:
  bool Inside(int64_t x) const { return x >= 0 && x < int64_t(cells_.size()); }
  std::span<Cell> cells_;
};

}  // namespace

void HexTextView::DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) {
  const ObjectDescriptor& d = Descriptor;
  const bool hex = d.ViewKind == ViewKind::Hex;
  if (!hex && d.ViewKind != ViewKind::Text) return;
  if (!image.shown || row < 0) return;
  const int w = !hex && ItemWide ? 1 : 0;  // bytes per item, as a shift
  // Bytes per character, as a shift: the encoding's own width, which is
  // what DecodeText reads.
  const int unitShift = CurrentEncoding && CurrentEncoding->Wide ? 1 : 0;
  const int64_t perRow = int64_t(PerRow()) << w;
  const int64_t r0 = int64_t(row) * perRow;
  if (r0 >= image.size) return;
  const int64_t n = std::min(perRow, int64_t(image.size) - r0);
  const uint8_t* shown = image.shown + r0;
  const uint8_t* stored = image.stored ? image.stored + r0 : nullptr;
  const ObjectViewPalette& p = GetPalette();
  const uint8_t selection = PaletteColour(p, PalSelection);
  const uint8_t modified = PaletteColour(p, PalModified);
  const uint8_t outside = PaletteColour(p, PalError);
  RowCells out(cells);

  // The meaningful bytes; an edited record whose stored copy could not be
  // read again keeps those of its loaded copy.
  int64_t dataStart = image.dataStart, dataEnd = image.dataEnd;
  if (!image.stored && record == d.CursorRecord && d.Loaded) {
    dataStart = d.DataStart;
    dataEnd = d.DataEnd;
  }
  // The block's bytes in this record.
  int64_t selBegin = 0, selEnd = 0;
  if (d.BlockBeginRecord <= record && d.BlockEndRecord >= record) {
    selBegin = d.BlockBeginRecord < record ? 0 : d.BlockBeginOffset;
    selEnd = d.BlockEndRecord > record ? int64_t(image.size) : d.BlockEndOffset;
  }
  auto isOutside = [&](int64_t i) { return r0 + i < dataStart || r0 + i >= dataEnd; };
  auto isSelected = [&](int64_t i) { return r0 + i >= selBegin && r0 + i < selEnd; };
  auto isModified = [&](int64_t i) { return stored && shown[i] != stored[i]; };
  const bool rowSelected = std::max(selBegin, r0) < std::min(selEnd, r0 + n);

  // 1. The offset in the record.
  const uint8_t offsetAttr = PaletteColour(p, PalRecordLine);
  for (int k = 0; k < 4; ++k) out.Put(1 + k, uint8_t(Digits[(r0 >> (12 - 4 * k)) & 0xF]), offsetAttr);
  out.Put(5, ':', offsetAttr);

  // 2. The hex cells.
  const int64_t first = FirstItemColumn;
  if (hex) {
    for (int64_t i = 0; i < n; ++i) {
      const int64_t c = first + i * CharsPerItem;
      if (c >= out.Width()) break;
      uint8_t a = attr;
      if (isOutside(i)) a = uint8_t((a & 0xF0) | (outside & 0x0F));
      if (isSelected(i)) {
        a = selection;
        if (i > 0) out.SetAttr(c - 1, selection);
      }
      if (isModified(i)) a = uint8_t((a & 0xF0) | (modified & 0x0F));
      out.Put(c, uint8_t(Digits[shown[i] >> 4]), a);
      out.Put(c + 1, uint8_t(Digits[shown[i] & 0xF]), a);
    }
  }

  // 3. The text cells: one a character, which is two bytes when wide. A
  // last byte that makes no whole character has no cell.
  const int64_t text = hex ? first + int64_t(PerRow()) * CharsPerItem + Gap - 1 : first;
  std::array<uint8_t, 256> decoded;
  const int64_t units = std::clamp<int64_t>(std::min(out.Width() - text, int64_t(decoded.size())), 0, n >> unitShift);
  DecodeText(shown, decoded.data(), size_t(units), CurrentEncoding);
  for (int64_t u = 0; u < units; ++u) {
    const int64_t t = text + u;
    out.Put(t, decoded[size_t(u)] == 0 ? uint8_t('.') : decoded[size_t(u)], attr);
    bool isOut = false, isSel = false, isMod = false;
    for (int64_t i = u << unitShift; i < (u + 1) << unitShift; ++i) {
      isOut = isOut || isOutside(i);
      isSel = isSel || isSelected(i);
      isMod = isMod || isModified(i);
    }
    if (isOut) out.Foreground(t, outside);
    if (isSel) out.SetAttr(t, selection);
    if (isMod) out.Foreground(t, modified);
  }

  // 4. The cursor, unless the row holds part of the block.
  if (record != d.CursorRecord || row != CursorRow || rowSelected) return;
  const uint8_t cursor = PaletteColour(p, PalCursor);
  const bool focused = (State & SfFocused) != 0;
  auto mark = [&](int64_t x) {
    if (focused)
      out.Background(x, cursor);
    else
      out.Foreground(x, cursor);
  };
  if (hex) {
    const int64_t c = first + int64_t(CursorColumn) * CharsPerItem;
    mark(c);
    mark(c + 1);
    mark(text + (CursorColumn >> unitShift));
  } else {
    mark(text + CursorColumn);
  }
}
