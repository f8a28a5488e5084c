// The work line that the NTFS structure rows are built in: blanks, texts
// formatted into it at fixed columns, then copied into the row's cells in
// one colour. And the small readers the row drawers share: a field's bytes
// as a FormatText argument, an NT time as day, month, year and time of day,
// a UTF-16 name in code page 866.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/CellBuffer.h"
#include "core/FormatArgs.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordField.h"
#include "ntfs/Utf16Name.h"

// The widest row built; rows of the screen are at most 132 columns.
inline constexpr int MaxDetailWidth = 160;
// The column that texts "limited to column 132" stop at.
inline constexpr int LastTextColumn = 132;

class DetailRow {
 public:
  explicit DetailRow(std::span<Cell> cells);

  // Formats at `column`, at most `limit` characters and never past the
  // row; the text's NUL is not kept. Returns the column after the text.
  int Format(int column, const char* format, ArgView args, int limit = MaxDetailWidth);
  // Plain characters at `column` (cut at the row's end).
  int Text(int column, const char* text, std::size_t length);
  // The character at a column, for drawers that touch up what they wrote.
  char& At(int column) { return line_[std::size_t(column)]; }
  int Width() const { return width_; }
  // Blanks in `colour` over every cell, then the characters.
  void Put(uint8_t colour) const;

 private:
  std::span<Cell> cells_;
  int width_;
  std::array<char, MaxDetailWidth + 1> line_;
};

// The bytes of `field` at `base` pushed as they lie: little-endian, which is
// the packing that the field's format reads. False (nothing pushed) when
// they are not all inside.
bool PushField(FormatArgs& args, const RecordBytes& in, const RecordField& field, uint64_t base = 0);
// The calendar parts of an NT time in the order the time and date formats
// read them: day, month, year, hours, minutes, seconds, milliseconds.
void PushNtTime(FormatArgs& args, uint64_t time);
// "%36S: " and the label, then the value in `format` when `value` is given
// (nil: the value's bytes are not all there, and its place stays blank).
void DrawLabelledRow(DetailRow& row, const char* label, const char* format, const FormatArgs* value);

// At most `maxUnits` units of a UTF-16 name in code page 866, as the
// views show NTFS names, NUL-terminated in `text` (at least maxUnits + 1
// bytes); returns the characters written.
std::size_t NameToOem(Utf16Bytes name, std::size_t maxUnits, std::span<char> text);
