// The field framework of the structure views: the cursor field's format,
// value and text, the in-place editor that types into it, the store of an
// edited value into the record, and the drawing of field rows.
#include <algorithm>
#include <cstring>

#include "core/FormatText.h"
#include "core/ScanText.h"
#include "core/TextConversions.h"
#include "viewer/ObjectView.h"
#include "viewer/ScanFormat.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSizeLetter(char c) { return c == 'I' || c == 'b' || c == 'h' || c == 'l'; }

bool IsIntegerLetter(char c) { return c != 0 && std::strchr("bdioux", c) != nullptr; }

// The longest edit text (EditText keeps a NUL after it).
constexpr int MaxEditText = int(sizeof(FieldEditRecord::EditText)) - 1;

// (record, offset) positions in object order.
bool Before(int32_t r1, int32_t o1, int32_t r2, int32_t o2) { return r1 < r2 || (r1 == r2 && o1 < o2); }

ArgView ValueArgs(const uint8_t* value, std::size_t size) { return std::as_bytes(std::span(value, size)); }

}  // namespace

bool ReduceScanFormat(const char* format, std::span<char> out) {
  if (out.empty()) return false;
  out[0] = '\0';
  if (!format || std::strlen(format) >= out.size()) return false;
  std::size_t n = 0;
  const char* f = format;
  while (*f && *f != '%') out[n++] = *f++;
  if (*f == '%') {
    out[n++] = *f++;
    if (*f == '-') {
      out[n++] = *f++;
      while (IsDigit(*f)) out[n++] = *f++;
    } else {
      while (IsDigit(*f)) ++f;
    }
    if (IsSizeLetter(*f) && IsIntegerLetter(f[1])) {
      out[n++] = *f++;
      out[n++] = *f++;
    } else if (*f) {
      out[n++] = *f++;
    }
  }
  out[n] = '\0';
  return true;
}

// The field framework ------------------------------------------------------------

bool ObjectView::GetFieldFormat() {
  FieldInfo info;
  if (!GetFieldInfo(Descriptor.CursorRecord, CursorRow, int16_t(CursorColumn), info)) return false;
  // The value is held in EditValue and taken from a FieldImage: a field
  // larger than either cannot be edited.
  if (info.Size > sizeof FieldEdit.EditValue || size_t(info.Offset) + info.Size > FieldImage().size())
    return false;
  FieldEdit.Offset = info.Offset;
  FieldEdit.Size = info.Size;
  FieldEdit.Column = info.Column;
  FieldEdit.Width = info.Width;
  return ReduceScanFormat(info.Format, FieldEdit.ScanFormat);
}

bool ObjectView::LoadFieldValue() {
  const ObjectDescriptor& d = Descriptor;
  if (!d.Loaded || !d.RecordBuffer || FieldEdit.Size == 0) return false;
  FieldImage image{};
  if (!GetFieldValue(d.RecordBuffer, d.CursorRecord, CursorRow, image, nullptr)) return false;
  std::memset(FieldEdit.EditValue, 0, sizeof FieldEdit.EditValue);
  std::memcpy(FieldEdit.EditValue, image.data() + FieldEdit.Offset, FieldEdit.Size);
  FieldEdit.TextModified = 0;
  UpdateCommands();
  return true;
}

bool ObjectView::FormatFieldText() {
  if (FieldEdit.Size == 0) return false;
  char* end = FormatText(FieldEdit.EditText, FieldEdit.ScanFormat,
                         ValueArgs(FieldEdit.EditValue, sizeof FieldEdit.EditValue), uint16_t(MaxEditText));
  FieldEdit.TextLength = uint16_t(end - FieldEdit.EditText);
  // A raw-byte field copies its NUL bytes into the text; they are edited as
  // the blanks they show, or whatever is typed after one would vanish
  // behind it.
  std::replace(FieldEdit.EditText, end, '\0', ' ');
  return true;
}

bool ObjectView::BeginFieldEdit() {
  if (!GetFieldFormat() || !LoadFieldValue() || !FormatFieldText()) return false;
  SetCursor(FieldEdit.Column, ScreenRowOf(Descriptor.CursorRecord, CursorRow));
  return true;
}

bool ObjectView::ParseFieldText() {
  if (!FieldEditActive || !FieldEdit.TextModified || FieldEdit.Size == 0) return false;
  // Scanned into a copy, so that a text that does not scan leaves the last
  // stored value whole.
  uint8_t value[sizeof FieldEdit.EditValue];
  std::memcpy(value, FieldEdit.EditValue, sizeof value);
  if (ScanText(FieldEdit.EditText, FieldEdit.ScanFormat, std::as_writable_bytes(std::span(value))) != 0)
    return false;
  // The bytes past the field are zero as loaded; a value that reaches into
  // them does not fit the field (300 in one byte) and is refused rather
  // than cut to its low bytes.
  for (std::size_t i = FieldEdit.Size; i < sizeof value; ++i)
    if (value[i] != 0) return false;
  std::memcpy(FieldEdit.EditValue, value, sizeof value);
  return true;
}

bool ObjectView::StoreFieldValue() {
  ObjectDescriptor& d = Descriptor;
  if (!d.Loaded || !d.RecordBuffer || !FieldEditActive || !FieldEdit.TextModified) return false;
  FieldImage image{};
  if (!GetFieldValue(d.RecordBuffer, d.CursorRecord, CursorRow, image, nullptr)) return false;
  std::memcpy(image.data() + FieldEdit.Offset, FieldEdit.EditValue, FieldEdit.Size);
  SetFieldValue(image, d.RecordBuffer);
  FieldEdit.TextModified = 0;
  UpdateCommands();
  return true;
}

void ObjectView::EndFieldEdit() {
  if (!FieldEditActive) return;
  if (!ParseFieldText()) {
    // The text goes back to the value last stored, which is in the record
    // already: nothing is left to store.
    FormatFieldText();
    FieldEdit.TextModified = 0;
  }
  if (StoreFieldValue()) DrawView();
}

int32_t ObjectView::RecordBytesHeld(int32_t record, const uint8_t* buffer) {
  const int32_t size = std::max(RecordSize(record), 0);
  if (buffer && buffer == Descriptor.RecordBuffer && Descriptor.Loaded)
    return int32_t(std::min<int64_t>(size, Descriptor.RecordLength));
  return size;
}

// The in-place editor ---------------------------------------------------------------

void ObjectView::EditFieldKey(Event& event) {
  if (!FieldEditActive || event.what != EvKeyDown) return;
  FieldEditRecord& f = FieldEdit;
  char* text = f.EditText;
  const int w = std::min<int>(f.Width, MaxEditText);
  int length = std::min<int>(f.TextLength, MaxEditText);
  int p = std::clamp(Cursor.x - int(f.Column), 0, length);
  const KeyCode key = event.keyCode;
  const KeyCode plain = KeyCode(key & ~KbShiftBits);
  bool consumed = false, changed = false;

  if (key == KbLeft) {
    if (p > 0) {
      --p;
      consumed = true;
    }
  } else if (key == KbRight) {
    if (p < length && p + 1 < w) {
      ++p;
      consumed = true;
    }
  } else if (plain == KbUp || plain == KbDown) {
    // Navigation's.
  } else if (plain == KbBack) {
    if (p > 0) {
      std::memmove(text + p - 1, text + p, size_t(length - p));
      --length;
      --p;
      consumed = changed = true;
    }
  } else if (plain == KbDel && event.charCode < 32) {
    if (p < length) {
      std::memmove(text + p, text + p + 1, size_t(length - p - 1));
      --length;
      changed = true;
    }
    consumed = true;
  } else if (event.charCode >= 32 && !(key & (KbCtrlBit | KbAltBit))) {
    if (p < w) {
      // A full text makes room by dropping its last character.
      const bool full = length >= w;
      std::memmove(text + p + 1, text + p, size_t(full ? length - p - 1 : length - p));
      text[p] = char(event.charCode);
      if (!full) ++length;
      if (p + 1 < w) ++p;
      consumed = changed = true;
    }
  }
  if (!consumed) return;

  if (length == 0) {
    text[0] = ' ';
    length = 1;
  }
  text[length] = '\0';
  f.TextLength = uint16_t(length);
  if (changed) {
    f.TextModified = 1;
    UpdateCommands();
    if (ParseFieldText()) {
      StoreFieldValue();
      // Kept set, so that the write command stays enabled.
      f.TextModified = 1;
    }
  }
  ClearEvent(event);
  SetCursor(f.Column + p, ScreenRowOf(Descriptor.CursorRecord, CursorRow));
  DrawView();
}

// Field rows ---------------------------------------------------------------------

void ObjectView::DrawFieldRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr,
                              std::span<Cell> cells) {
  if (!image.shown) return;
  const int64_t per = PerRow();
  const int64_t firstItem = int64_t(row) * per;
  if (firstItem > INT32_MAX || OffsetOfItem(record, int32_t(firstItem)) == -1) return;
  const ObjectViewPalette& p = GetPalette();
  const ObjectDescriptor& d = Descriptor;
  auto selected = [&d](int32_t rec, int32_t offset) {
    return !Before(rec, offset, d.BlockBeginRecord, d.BlockBeginOffset) &&
           Before(rec, offset, d.BlockEndRecord, d.BlockEndOffset);
  };

  FieldMarks marks{};
  FieldImage stored{}, shown{};
  if (!GetFieldValue(image.stored, record, row, stored, &marks)) return;
  if (image.shown == image.stored)
    shown = stored;
  else if (!GetFieldValue(image.shown, record, row, shown, &marks))
    return;

  const int32_t n = std::min<int32_t>(ItemsInRow(record, row), int32_t(marks.size()));
  uint8_t a = attr;
  if (per <= 1 && n > 1 && selected(record, OffsetOfItem(record, int32_t(firstItem))))
    a = PaletteColour(p, PalSelection);
  if (image.status != 0) a = uint8_t((a & 0xF0) | (PaletteColour(p, PalError) & 0x0F));
  for (Cell& c : cells) c = Cell(a << 8 | ' ');

  const bool cursorRow = record == d.CursorRecord && row == CursorRow;
  const bool noSelection = d.BlockBeginRecord == d.BlockEndRecord && d.BlockBeginOffset == d.BlockEndOffset;
  const bool focused = (State & SfFocused) != 0;
  for (int32_t i = 0; i < n; ++i) {
    FieldInfo info;
    if (!GetFieldInfo(record, row, int16_t(i), info)) continue;
    if (size_t(info.Offset) + info.Size > shown.size()) continue;
    // A one-byte field is widened, so that a 16- or 32-bit format reads a
    // clean value.
    uint8_t widened[4] = {shown[info.Offset], 0, 0, 0};
    const ArgView value = info.Size == 1 ? ValueArgs(widened, sizeof widened)
                                         : ValueArgs(shown.data() + info.Offset, shown.size() - info.Offset);
    uint8_t f = a;
    if (marks[size_t(i)] >= 1 && marks[size_t(i)] <= int32_t(p.size()))
      f = uint8_t((a & 0xF0) | (PaletteColour(p, marks[size_t(i)]) & 0x0F));
    if ((per > 1 || n <= 1) && selected(record, OffsetOfItem(record, int32_t(firstItem + i))))
      f = PaletteColour(p, PalSelection);
    if (info.Size > 0 && CompareBytes(shown.data() + info.Offset, stored.data() + info.Offset, info.Size) != 0)
      f = uint8_t((f & 0xF0) | (PaletteColour(p, PalModified) & 0x0F));

    const bool cursorField = cursorRow && i == CursorColumn;
    char formatted[133];
    const char* text = formatted;
    size_t length = 0;
    if (cursorField && FieldEditActive && focused) {
      text = FieldEdit.EditText;
      length = std::strlen(text);
      if (FieldEdit.TextModified) f = PaletteColour(p, PalModified);
    } else {
      // To the formatted end: a raw-byte field may hold NULs, which show
      // as blanks and do not hide the bytes after them.
      length = size_t(FormatText(formatted, info.Format ? info.Format : "", value, 132) - formatted);
    }
    for (size_t k = 0; k < length && info.Column + k < cells.size(); ++k)
      cells[info.Column + k] = Cell(f << 8 | uint8_t(text[k] ? text[k] : ' '));

    if (cursorField && noSelection) {
      const uint8_t cursor = PaletteColour(p, PalCursor);
      for (size_t k = info.Column; k < size_t(info.Column) + info.Width && k < cells.size(); ++k) {
        const uint8_t c = uint8_t(cells[k] >> 8);
        const uint8_t coloured = focused ? uint8_t((cursor & 0xF0) | (c & 0x0F)) : uint8_t((c & 0xF0) | (cursor & 0x0F));
        cells[k] = Cell(coloured << 8 | (cells[k] & 0xFF));
      }
    }
  }
}
