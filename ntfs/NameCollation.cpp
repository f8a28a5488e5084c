// Name collation of folder indexes and the code page 866 conversion.
#include "ntfs/NameCollation.h"

#include <algorithm>

#include "host/CodePage866.h"
#include "ntfs/UpcaseTable.h"

namespace {

constexpr std::array<uint8_t, 256> MakeLatinTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool small = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
    t[std::size_t(c)] = uint8_t(small ? c - 0x20 : c);
  }
  return t;
}

// The simple upper case of the Cyrillic block, except for the letters that
// the table has always left as they are (added to Unicode after it was
// made): these keep the sort order of indexes built with it.
constexpr bool KeptAsIs(int c) {
  constexpr int kept[] = {0x50, 0x5D, 0x8B, 0x8D, 0x8F, 0xC6, 0xCA, 0xCE, 0xCF, 0xED, 0xF7, 0xFB, 0xFD, 0xFF};
  for (int k : kept)
    if (k == c) return true;
  return false;
}

constexpr std::array<uint8_t, 256> MakeCyrillicTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    int u = c;
    if (KeptAsIs(c)) {
      u = c;
    } else if (c >= 0x30 && c <= 0x4F) {
      u = c - 0x20;  // а-я
    } else if (c >= 0x50 && c <= 0x5F) {
      u = c - 0x50;  // ѐ-џ
    } else if (((c >= 0x60 && c <= 0x81) || (c >= 0x8A && c <= 0xBF) || c >= 0xD0) && c % 2 == 1) {
      u = c - 1;  // pairs with the capital first
    } else if (c > 0xC1 && c <= 0xCE && c % 2 == 0) {
      u = c - 1;  // Ӂ ӂ ... pairs with the capital odd
    }
    t[std::size_t(c)] = uint8_t(u);
  }
  return t;
}

}  // namespace

const std::array<uint8_t, 256> LatinUpcaseTable = MakeLatinTable();
const std::array<uint8_t, 256> CyrillicUpcaseTable = MakeCyrillicTable();

void OemToUtf16(std::span<std::byte> dest, std::span<const uint8_t> source) {
  const std::size_t count = std::min(source.size(), dest.size() / 2);
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t b = source[i];
    const uint16_t unit = b < 0x80 ? b : uint16_t(host::kCp866Unicode[b]);
    dest[2 * i] = std::byte(unit & 0xFF);
    dest[2 * i + 1] = std::byte(unit >> 8);
  }
}

uint16_t UpcaseUtf16(uint16_t unit) {
  if (unit < 0x100) return LatinUpcaseTable[unit];
  if ((unit >> 8) == 0x04) return uint16_t(0x0400 | CyrillicUpcaseTable[unit & 0xFF]);
  return unit;
}

int CompareNamesNoCase(Utf16Bytes a, Utf16Bytes b, const UpcaseTable* upcase) {
  const std::size_t unitsA = Utf16Units(a), unitsB = Utf16Units(b);
  const std::size_t common = std::min(unitsA, unitsB);
  for (std::size_t i = 0; i < common; ++i) {
    const uint16_t x = Utf16Unit(a, i), y = Utf16Unit(b, i);
    if (x == y) continue;
    const uint16_t ux = UpcaseUnit(upcase, x), uy = UpcaseUnit(upcase, y);
    if (ux != uy) return ux < uy ? -1 : 1;
  }
  if (unitsA == unitsB) return 0;
  return unitsA < unitsB ? -1 : 1;
}

int CollateFileNames(Utf16Bytes a, Utf16Bytes b, const UpcaseTable* upcase) {
  const int noCase = CompareNamesNoCase(a, b, upcase);
  return noCase != 0 ? noCase : CompareNamesExact(a, b);
}
