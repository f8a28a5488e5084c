// The text encodings of the viewers: how record bytes become screen
// characters (code page 866) and typed characters become record bytes.
// Besides the program's own code page there are code page 1251 and UTF-16
// (little-endian); nil stands for code page 866 itself, no conversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct TextEncoding {
  const char* Name;  // the menu text
  bool Wide;         // two bytes (one UTF-16 unit) per character
  // Byte encodings: code page 866 80h-FFh to the encoding's bytes, and the
  // encoding's bytes 80h-FFh to code page 866. Bytes below 80h are the same
  // in both and never go through a table.
  std::array<uint8_t, 128> OemToEncoding;
  std::array<uint8_t, 128> EncodingToOem;
  // Wide encodings: the UTF-16 units of code page 866 80h-FFh.
  std::array<char16_t, 128> Units;
};

// Code page 1251 (Windows Cyrillic). A character that the other code page
// lacks becomes a look-alike where there is one, else "_".
extern const TextEncoding Cp1251Encoding;
// UTF-16 little-endian, for names and texts of NTFS and long FAT names.
extern const TextEncoding UnicodeEncoding;

// The encodings in menu order: DOS (nil), code page 1251, UTF-16.
constexpr int EncodingCount = 3;
extern const std::array<const TextEncoding*, EncodingCount> EncodingTable;

// The encoding every view shows its text in (nil: DOS), and its wide flag.
// Shared by all views for the whole run.
extern const TextEncoding* CurrentEncoding;
extern uint8_t CurrentEncodingWide;

// count units of record data (count bytes, or 2 x count bytes when wide)
// to count code page 866 characters. dst may be src.
//  nil: copied. Wide: each little-endian unit through Utf16ToOem with the
//  encoding's table (a unit below 100h gives its low byte, a unit that the
//  table lacks "."). Byte encoding: bytes 80h and up through the table.
void DecodeText(const uint8_t* src, uint8_t* dst, std::size_t count, const TextEncoding* encoding);

// count typed code page 866 characters to record data (count bytes, or 2 x
// count bytes when the encoding is wide). dst may be src.
//  nil: copied. Wide: one little-endian unit per character, 80h and up from
//  the table, the others zero-extended. Byte encoding: 80h and up through
//  the table; a character the encoding lacks gives its look-alike or "_".
void EncodeText(uint8_t* dst, const uint8_t* src, std::size_t count, const TextEncoding* encoding);

// Makes `encoding` the current one (nil: DOS), with its wide flag.
void SetCurrentEncoding(const TextEncoding* encoding);
