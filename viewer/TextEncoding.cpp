#include "viewer/TextEncoding.h"

#include <algorithm>
#include <cstring>

#include "core/TextConversions.h"
#include "host/CodePage866.h"

namespace {

struct BytePair {
  uint8_t oem, other;
};

// Characters that both code pages have, outside the letters.
constexpr BytePair kCommon1251[] = {
    {0xF0, 0xA8}, {0xF1, 0xB8},  // Yo, yo
    {0xF2, 0xAA}, {0xF3, 0xBA},  // Ukrainian Ye, ye
    {0xF4, 0xAF}, {0xF5, 0xBF},  // Yi, yi
    {0xF6, 0xA1}, {0xF7, 0xA2},  // short U, u
    {0xF8, 0xB0},                // degree
    {0xFA, 0xB7},                // middle dot
    {0xFC, 0xB9},                // numero
    {0xFD, 0xA4},                // currency sign
    {0xFF, 0xA0},                // no-break space
};

struct LookAlike {
  uint8_t from, to;
};

// Code page 866 characters that 1251 lacks, shown by a look-alike; every
// other one of them becomes "_".
constexpr LookAlike kOemLookAlikes[] = {
    {0xB3, 0xA6},  // vertical line: broken bar
    {0xBF, 0xAC},  // corner: not sign
    {0xC4, 0x97},  // horizontal line: em dash
    {0xC5, 0x86},  // cross: dagger
    {0xD8, 0x87},  // double cross: double dagger
    {0xF9, 0x95},  // bullet operator: bullet
};

// Code page 1251 characters that 866 lacks, shown by a look-alike; every
// other one of them becomes "_".
constexpr LookAlike k1251LookAlikes[] = {
    {0x82, 0x2C}, {0x84, 0x22}, {0x86, 0xC5}, {0x87, 0xD8}, {0x8B, 0x3C},
    {0x91, 0x60}, {0x92, 0x27}, {0x93, 0x22}, {0x94, 0x22}, {0x95, 0xF9},
    {0x96, 0x2D}, {0x97, 0xC4}, {0x9B, 0x3E}, {0xA3, 0x4A}, {0xA5, 0x83},
    {0xA6, 0xB3}, {0xA7, 0x15}, {0xA9, 0x63}, {0xAB, 0x3C}, {0xAC, 0xBF},
    {0xAD, 0x2D}, {0xAE, 0x52}, {0xB1, 0x2B}, {0xB2, 0x49}, {0xB3, 0x69},
    {0xB4, 0xA3}, {0xB5, 0x75}, {0xB6, 0x14}, {0xBB, 0x3E}, {0xBC, 0x6A},
    {0xBD, 0x53}, {0xBE, 0x73},
};

constexpr uint8_t kNoCharacter = 0x5F;  // "_"

constexpr std::array<uint8_t, 128> OemTo1251() {
  std::array<uint8_t, 128> t{};
  t.fill(kNoCharacter);
  for (int c = 0x80; c <= 0xAF; ++c) t[c - 0x80] = uint8_t(c + 0x40);  // A-Ya, a-pe: C0h-EFh
  for (int c = 0xE0; c <= 0xEF; ++c) t[c - 0x80] = uint8_t(c + 0x10);  // er-ya: F0h-FFh
  for (BytePair p : kCommon1251) t[p.oem - 0x80] = p.other;
  for (LookAlike p : kOemLookAlikes) t[p.from - 0x80] = p.to;
  return t;
}

constexpr std::array<uint8_t, 128> From1251ToOem() {
  std::array<uint8_t, 128> t{};
  t.fill(kNoCharacter);
  for (int c = 0xC0; c <= 0xEF; ++c) t[c - 0x80] = uint8_t(c - 0x40);
  for (int c = 0xF0; c <= 0xFF; ++c) t[c - 0x80] = uint8_t(c - 0x10);
  for (BytePair p : kCommon1251) t[p.other - 0x80] = p.oem;
  for (LookAlike p : k1251LookAlikes) t[p.from - 0x80] = p.to;
  return t;
}

constexpr std::array<char16_t, 128> OemUpperHalfUnits() {
  std::array<char16_t, 128> t{};
  for (int i = 0; i < 128; ++i) t[std::size_t(i)] = host::kCp866Unicode[std::size_t(0x80 + i)];
  return t;
}

}  // namespace

const TextEncoding Cp1251Encoding = {"CP-1251 (Windows russian)", false, OemTo1251(), From1251ToOem(), {}};
const TextEncoding UnicodeEncoding = {"Unicode (Russian)", true, {}, {}, OemUpperHalfUnits()};

const std::array<const TextEncoding*, EncodingCount> EncodingTable = {nullptr, &Cp1251Encoding,
                                                                      &UnicodeEncoding};

const TextEncoding* CurrentEncoding = nullptr;
uint8_t CurrentEncodingWide = 0;

void SetCurrentEncoding(const TextEncoding* encoding) {
  CurrentEncoding = encoding;
  CurrentEncodingWide = encoding != nullptr && encoding->Wide ? 1 : 0;
}

void DecodeText(const uint8_t* src, uint8_t* dst, std::size_t count, const TextEncoding* encoding) {
  if (encoding == nullptr) {
    if (count != 0 && src != dst) std::memmove(dst, src, count);
    return;
  }
  if (!encoding->Wide) {
    for (std::size_t i = 0; i < count; ++i)
      dst[i] = src[i] < 0x80 ? src[i] : encoding->EncodingToOem[src[i] - 0x80];
    return;
  }
  // Record data need not be aligned: the units are assembled a chunk at a
  // time. A chunk is read whole before its characters are written, so the
  // characters never overtake the units still to be read.
  char16_t units[64];
  while (count != 0) {
    const std::size_t n = std::min(count, std::size(units));
    for (std::size_t i = 0; i < n; ++i) units[i] = char16_t(src[2 * i] | src[2 * i + 1] << 8);
    Utf16ToOem(units, dst, encoding->Units.data(), n);
    src += 2 * n;
    dst += n;
    count -= n;
  }
}

void EncodeText(uint8_t* dst, const uint8_t* src, std::size_t count, const TextEncoding* encoding) {
  if (encoding == nullptr) {
    if (count != 0 && src != dst) std::memmove(dst, src, count);
    return;
  }
  if (!encoding->Wide) {
    for (std::size_t i = 0; i < count; ++i)
      dst[i] = src[i] < 0x80 ? src[i] : encoding->OemToEncoding[src[i] - 0x80];
    return;
  }
  // From the last character back, so that a conversion in place does not
  // overwrite characters still to be read.
  for (std::size_t i = count; i-- > 0;) {
    const uint8_t c = src[i];
    const char16_t unit = c < 0x80 ? char16_t(c) : encoding->Units[c - 0x80];
    dst[2 * i] = uint8_t(unit);
    dst[2 * i + 1] = uint8_t(unit >> 8);
  }
}
