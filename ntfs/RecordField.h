// One row of an on-disk record's layout table: where a field lies, how it is
// labelled and how its value is shown. The parsers read fields through these
// rows (RecordBytes::Get), the structure views label and format them, and the
// tests check both against the same rows.
#pragma once

#include <cstdint>

enum class FieldKind : uint8_t {
  Value,      // little-endian number or raw bytes; Format applies to the field's bytes
  NtTime,     // 64-bit NT time; Format applies to its DateTimeRec
  Utf16Name,  // UTF-16LE name whose length is another field; Size is 0
  Bytes,      // a variable part (a key, a value); Size is 0
};

struct RecordField {
  uint16_t Offset = 0;
  uint16_t Size = 0;             // bytes; 0 for a variable part
  const char* Label = "";        // the structure view's label
  const char* Format = "";       // FormatText format of the shown value
  FieldKind Kind = FieldKind::Value;

  constexpr uint32_t End() const { return uint32_t(Offset) + Size; }
};

// The format of every time field: day, month, year, then the time of day.
inline constexpr const char* NtTimeFormat = "%02hu.%02hu.%04hu %6#%02hu:%02hu:%02hu.%03hu";
