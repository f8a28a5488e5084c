/*
 * Turns a format and a packed block of values into text in a caller's buffer, cut to the given
 * room. FormatText walks the format once and keeps a byte position in the block; integer
 * conversions go through FormatNumber, which gets its digits from DigitText and places them in the
 * field. The format alone decides how many bytes a value takes, so the pushes must match it in
 * order and size. The decimal number texts share DecimalDigits with it, and FormatSize builds a
 * small block and calls FormatText itself.
 */
#include "core/FormatText.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Longest digit text: 64 binary digits, 21 group characters and a sign.
constexpr std::size_t kMaxDigitText = 92;

// Little-endian value of size bytes at pos; bytes past the block read as 0.
uint64_t ReadValue(ArgView args, std::size_t pos, std::size_t size) {
  if (pos >= args.size()) return 0;
  size = std::min(size, args.size() - pos);
  const std::byte* bytes = args.data() + pos;
  uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= uint64_t(std::to_integer<uint8_t>(bytes[i])) << (8 * i);
  return value;
}

// A slot that does not lie wholly inside the block gives null, since part of a pointer would be no
// address at all.
const char* ReadRef(ArgView args, std::size_t pos) {
  const char* ref = nullptr;
  if (pos <= args.size() && FormatArgs::kRefSize <= args.size() - pos)
    std::memcpy(&ref, args.data() + pos, FormatArgs::kRefSize);
  return ref;
}

// Decimal digits of value, most significant first; returns the count.
std::size_t DecimalDigits(uint64_t value, char* out) {
  // Twenty digits hold the largest 64-bit value, 18446744073709551615. Digits come out lowest
  // first and are reversed below; the do loops give "0" for 0, where a while loop would give
  // nothing.
  char tmp[20];
  std::size_t n = 0;
  if (value <= UINT32_MAX) {  // the common case, in 32-bit arithmetic
    auto v = uint32_t(value);
    do {
      tmp[n++] = char('0' + v % 10);
      v /= 10;
    } while (v != 0);
  } else {
    do {
      tmp[n++] = char('0' + value % 10);
      value /= 10;
    } while (value != 0);
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

// Digits of value in base 2^shift, most significant first.
std::size_t PowerOfTwoDigits(uint64_t value, unsigned shift, char* out) {
  char tmp[64];
  std::size_t n = 0;
  const uint64_t mask = (1u << shift) - 1;
  do {
    tmp[n++] = kDigits[value & mask];
    value >>= shift;
  } while (value != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

// The digit text of a number with its sign and group characters; returns
// its length (at most kMaxDigitText).
std::size_t DigitText(char letter, uint64_t value, bool is64, char groupChar, char* out,
                      bool* negative) {
  char raw[64];
  std::size_t n = 0;
  *negative = false;
  switch (letter) {
    case 'd':
    case 'i': {
      uint64_t magnitude;
      if (is64) {
        *negative = int64_t(value) < 0;
        // Unsigned negation also holds for the lowest 64-bit value, whose magnitude has no signed
        // counterpart.
        magnitude = *negative ? 0 - value : value;
      } else {
        int32_t low = int32_t(uint32_t(value));
        *negative = low < 0;
        magnitude = *negative ? uint64_t(-int64_t(low)) : uint64_t(low);
      }
      n = DecimalDigits(magnitude, raw);
      break;
    }
    case 'x':
      n = PowerOfTwoDigits(value, 4, raw);
      break;
    case 'b':
      n = PowerOfTwoDigits(value, 1, raw);
      break;
    case 'o': {
      // Octal: three bits a digit, most significant first.
      char tmp[24];
      do {
        tmp[n++] = char('0' + (value & 7));
        value >>= 3;
      } while (value != 0);
      for (std::size_t i = 0; i < n; ++i) raw[i] = tmp[n - 1 - i];
      break;
    }
    default:  // 'u'
      n = DecimalDigits(value, raw);
      break;
  }
  std::size_t len = 0;
  if (*negative) out[len++] = '-';
  for (std::size_t i = 0; i < n; ++i) {
    // A group character goes before a digit when a multiple of three digits is left: 1234567 has 7
    // digits, so it falls at i = 1 and i = 4, giving 1,234,567 with a comma.
    if (groupChar != 0 && i > 0 && (n - i) % 3 == 0) out[len++] = groupChar;
    out[len++] = raw[i];
  }
  return len;
}

bool IsIntegerLetter(char c) {
  return c == 'b' || c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x';
}

// Reads decimal digits, saturating at 65535.
int ReadCount(const char*& f) {
  int value = 0;
  while (*f >= '0' && *f <= '9') {
    // Capped at each step, the product stays within int however long the run of digits is.
    value = std::min(value * 10 + (*f - '0'), 65535);
    ++f;
  }
  return value;
}

char* CopyCut(char* out, const char* text, std::size_t count, std::size_t room) {
  std::size_t n = std::min(count, room);
  std::memcpy(out, text, n);
  return out + n;
}

char* FillCut(char* out, char fill, std::size_t count, std::size_t room) {
  std::size_t n = std::min(count, room);
  std::memset(out, fill, n);
  return out + n;
}

}  // namespace

char* FormatNumber(char letter, char* out, std::size_t room, int width, uint64_t value, bool is64,
                   bool zeroPad, bool leftJustify, char groupChar) {
  char digits[kMaxDigitText];
  bool negative = false;
  const std::size_t n = DigitText(letter, value, is64, groupChar, digits, &negative);
  const std::size_t w = width > 0 ? std::size_t(width) : 0;
  // Without a width the field is as long as the digits, so nothing is padded or cut. With width 3,
  // 12345 ends up as 345.
  const std::size_t field = w > 0 ? w : n;
  // The number is dropped whole, since its first digits alone would read as another number.
  if (field > room) {
    *out = 0;
    return out;
  }
  if (w > n) {
    const std::size_t pad = w - n;
    if (leftJustify) {
      std::memcpy(out, digits, n);
      std::memset(out + n, ' ', pad);
    } else if (zeroPad) {
      // Zeros go between the sign and the digits.
      std::size_t sign = negative ? 1 : 0;
      std::memcpy(out, digits, sign);
      std::memset(out + sign, '0', pad);
      std::memcpy(out + sign + pad, digits + sign, n - sign);
    } else {
      std::memset(out, ' ', pad);
      std::memcpy(out + pad, digits, n);
    }
  } else {
    // A number wider than its field is cut from the left.
    std::memcpy(out, digits + (n - field), field);
  }
  out += field;
  *out = 0;
  return out;
}

char* FormatText(char* dest, const char* format, ArgView args, uint16_t maxLen) {
  char* out = dest;
  char* const end = dest + maxLen;
  std::size_t pos = 0;
  const char* f = format != nullptr ? format : "";
  while (out < end && *f != 0) {
    char ch = *f++;
    if (ch != '%') {
      *out++ = ch;
      continue;
    }
    if (*f == '%') {
      *out++ = '%';
      ++f;
      continue;
    }
    char group = 0;
    if (*f == ' ' || *f == '\'' || *f == ',') group = *f++;
    bool left = false, zero = false;
    // Just one of the two flags is read: in "%-05d" the 0 goes into the width, which is 5.
    if (*f == '-') {
      left = true;
      ++f;
    } else if (*f == '0') {
      zero = true;
      ++f;
    }
    int width = 0, precision = -1, stars = 0;
    bool widthStar = false, precisionStar = false;
    if (*f == '*') {
      widthStar = true;
      ++stars;
      ++f;
    } else {
      width = ReadCount(f);
    }
    if (*f == '.') {
      ++f;
      if (*f == '*') {
        precisionStar = true;
        ++stars;
        ++f;
      } else {
        precision = ReadCount(f);
      }
    }
    char letter = *f;
    if (letter == 0) break;  // the format ends inside a conversion
    ++f;
    std::size_t size = 2;
    if (letter == 'h' || letter == 'l' || letter == 'I') {
      size = letter == 'h' ? 2 : letter == 'l' ? 4 : 8;
      if (IsIntegerLetter(*f))
        letter = *f++;
      else
        letter = 'd';  // the size letter alone reads as "d"; what follows is text
    }
    if (letter == 'S' || letter == 's') size = FormatArgs::kRefSize;
    // The star words lie behind the value, width before precision, each in a 4-byte slot of which
    // 2 bytes are read. With 8-byte references, "%*.*S" finds the reference at pos, the width at
    // pos + 8, the precision at pos + 12 and the next value at pos + 16.
    if (widthStar) width = int(ReadValue(args, pos + size, 2));
    if (precisionStar) precision = int(ReadValue(args, pos + size + (widthStar ? 4 : 0), 2));
    // The loop condition makes this at least 1, which is why single characters below are written
    // without a test of their own.
    const std::size_t room = std::size_t(end - out);
    std::size_t advance = size + 4 * std::size_t(stars);

    if (IsIntegerLetter(letter)) {
      out = FormatNumber(letter, out, room, width, ReadValue(args, pos, size), size == 8, zero,
                         left, group);
    } else if (letter == 'S') {
      const char* text = ReadRef(args, pos);
      if (text == nullptr) text = "";
      const std::size_t len = std::strlen(text);
      // A text longer than the precision is shortened to it and ignores the width. With precision
      // 8, "directory/name" keeps its end and becomes ".../name"; with "-" it keeps its start and
      // becomes "direc...". A precision of 0 cuts nothing, the same as none.
      if (precision > 0 && len > std::size_t(precision)) {
        const std::size_t p = std::size_t(precision);
        const char* from = left ? text : text + (len - p);
        const std::size_t n = std::min(p, room);
        std::memcpy(out, from, n);
        if (n >= 3) std::memcpy(left ? out + n - 3 : out, "...", 3);
        out += n;
      } else if (width > 0 && std::size_t(width) > len) {
        const std::size_t pad = std::size_t(width) - len;
        if (left) {
          out = CopyCut(out, text, len, room);
          out = FillCut(out, ' ', pad, std::size_t(end - out));
        } else {
          out = FillCut(out, ' ', pad, room);
          out = CopyCut(out, text, len, std::size_t(end - out));
        }
      } else {
        out = CopyCut(out, text, len, room);
      }
    } else if (letter == 's') {
      const char* text = ReadRef(args, pos);
      // The first byte is the length, read as unsigned so that lengths from 128 to 255 do not turn
      // negative.
      const std::size_t len = text != nullptr ? uint8_t(text[0]) : 0;
      if (len >= room) break;  // does not fit with a character to spare: formatting ends
      if (len > 0) std::memcpy(out, text + 1, len);
      out += len;
    } else if (letter == 'c') {
      if (width > 0) {
        const std::size_t n = std::size_t(width);
        if (n > room) break;  // a fixed-byte field that does not fit ends formatting
        for (std::size_t i = 0; i < n; ++i) out[i] = char(ReadValue(args, pos + i, 1));
        out += n;
        advance = n + 4 * std::size_t(stars);
      } else {
        *out++ = char(ReadValue(args, pos, 1));
      }
    } else if (letter == '#') {
      // The width is an offset from the start of the block, so the position can go back as well as
      // forward, and no advance is added.
      pos = std::size_t(width);
      continue;
    } else {
      *out++ = letter;  // no conversion: the letter itself, no argument used
      continue;
    }
    // The position moves on even when FormatNumber dropped the number, so later conversions still
    // find their own values.
    pos += advance;
  }
  *out = 0;
  return out;
}

char* FormatText(std::span<char> dest, const char* format, ArgView args) {
  // An empty buffer has no byte for the NUL, and size() - 1 would wrap round to a huge value.
  if (dest.empty()) return nullptr;
  const std::size_t maxLen = std::min<std::size_t>(dest.size() - 1, 0xFFFF);
  return FormatText(dest.data(), format, args, uint16_t(maxLen));
}

NumberText UInt64ToDec(uint64_t value) {
  NumberText t;
  t.length = uint8_t(DecimalDigits(value, t.text));
  t.text[t.length] = 0;
  return t;
}

NumberText LongToDec(int32_t value) {
  NumberText t;
  // Widening before the negation covers -2147483648, whose magnitude does not fit in int32_t.
  uint64_t magnitude = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
  std::size_t n = 0;
  if (value < 0) t.text[n++] = '-';
  n += DecimalDigits(magnitude, t.text + n);
  t.length = uint8_t(n);
  t.text[n] = 0;
  return t;
}

NumberText HexDigits(uint32_t value, int n) {
  NumberText t;
  n = std::clamp(n, 0, 8);
  // Goes from the highest of the n digits down: 0x1A2B with n = 2 shifts by 4, then by 0, and
  // gives "2B".
  for (int i = 0; i < n; ++i) t.text[i] = kDigits[(value >> (4 * (n - 1 - i))) & 15];
  t.length = uint8_t(n);
  t.text[n] = 0;
  return t;
}

NumberText HexWord(uint16_t value) { return HexDigits(value, 4); }

int32_t Percent(int32_t part, int32_t total) {
  if (total == 0 || part == total) return 100;
  if (total <= 21474836) return int32_t(int64_t(part) * 100 / total);
  // For larger totals, part is divided by a hundredth of the total, rounded up so that an
  // unfinished part stays below 100: 21474836 of 21474837 is divided by 214749 and gives 99, where
  // 214748 would give 100.
  int32_t hundredth = total / 100 + (total % 100 != 0 ? 1 : 0);
  return part / hundredth;
}

char* FormatSize(char* buffer, uint32_t count, uint16_t unitSize) {
  // Thousandths of the unit, starting with kibibytes.
  uint64_t q = uint64_t(count) * unitSize * 1000 / 1024;
  static constexpr char kUnits[] = "kMGT";
  int unit = 0;
  // 3000 units of 512 bytes start as q = 1500000; one division leaves 1464 thousandths of a MiB,
  // shown as " 1.46 MiB".
  while (q >= 1024000 && unit < 2) {
    q /= 1024;
    ++unit;
  }
  // Beyond 99999 GiB the five digits would not hold the figure.
  if (q >= 99999500) {
    q /= 1024;
    ++unit;
  }
  FormatArgs args;
  const char* format;
  // The limits lie where rounding would need another digit: 99994 still gives 99.99, but 99995
  // would give 100.00 and widen the field. In the same way 999950 would turn 999.9 into 1000.0.
  if (q < 99995) {
    uint64_t r = (q + 5) / 10;
    args.Push16(uint16_t(r / 100)).Push16(uint16_t(r % 100));
    format = "%2d.%02d  iB";
  } else if (q < 999950) {
    uint64_t r = (q / 10 + 5) / 10;
    args.Push16(uint16_t(r / 10)).Push16(uint16_t(r % 10));
    format = "%3d.%d  iB";
  } else {
    args.Push32(uint32_t((q + 500) / 1000));
    format = "%5ld  iB";
  }
  char* end = FormatText(buffer, format, args, 9);
  // All three formats give nine characters with a blank at index 6, which is kept for the unit
  // letter.
  if (end - buffer > 6) buffer[6] = kUnits[unit];
  return buffer + 9;
}
