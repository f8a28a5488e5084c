// The collation of folder indexes: names compare by their upper-case forms,
// unit by unit as unsigned 16-bit values, the shorter name first when one
// is the start of the other. The upper case comes from the volume's own
// $UpCase table when the volume has one loaded, else from two built-in
// tables (Latin-1 and Cyrillic). Also the conversion of code page 866 names
// into UTF-16.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/Utf16Name.h"

struct UpcaseTable;

// Converts min(source bytes, dest bytes / 2) bytes of code page 866 text to
// UTF-16LE: bytes below 80h become the same unit, the others the unit of
// the code page's table.
void OemToUtf16(std::span<std::byte> dest, std::span<const uint8_t> source);

// The built-in upper-case tables. Latin: U+0000-U+00FF to its simple upper
// case when that lies in the same range. Cyrillic: the low byte of the
// upper case of U+0400-U+04FF.
extern const std::array<uint8_t, 256> LatinUpcaseTable;
extern const std::array<uint8_t, 256> CyrillicUpcaseTable;

// The upper case of a unit through the built-in tables; units outside their
// two ranges are their own upper case.
uint16_t UpcaseUtf16(uint16_t unit);

// -1, 0 or 1: the sign of A minus B without regard to case, through the
// volume's table `upcase`, or the built-in tables when it is nil.
int CompareNamesNoCase(Utf16Bytes a, Utf16Bytes b, const UpcaseTable* upcase);

// The order of the entries of a folder index: without regard to case, and
// names equal that way (POSIX names such as Case.txt and case.txt) by their
// exact units.
int CollateFileNames(Utf16Bytes a, Utf16Bytes b, const UpcaseTable* upcase);
