/*
 * Walks a format and an input text side by side and stores the fields it reads into a packed
 * argument buffer at a running byte offset. Literals must match, while blanks, '*' and '?' skip
 * input. The result is 0 when the whole format was used, otherwise the number of fields stored so
 * far, or -1 if there were none. Fields stored before a mismatch keep their new values.
 */
#include "core/ScanText.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsIntegerLetter(char c) {
  return c == 'b' || c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x';
}

int ReadCount(const char*& f) {
  int value = 0;
  while (IsDigit(*f)) {
    // The cap keeps the next step, at most 655359, within int however many digits follow.
    value = std::min(value * 10 + (*f - '0'), 65535);
    ++f;
  }
  return value;
}

bool Fits(ArgSpan args, std::size_t pos, std::size_t size) {
  // Subtracting after the first test avoids a sum that could wrap for a large pos.
  return pos <= args.size() && size <= args.size() - pos;
}

void StoreValue(ArgSpan args, std::size_t pos, std::size_t size, uint64_t value) {
  // Lowest byte first: 0x1234 in two bytes is stored as 34 12.
  for (std::size_t i = 0; i < size; ++i) args[pos + i] = std::byte(uint8_t(value >> (8 * i)));
}

// Whether one more decimal digit keeps the value within the field's size.
bool DecimalDigitFits(uint64_t value, int digit, std::size_t size) {
  switch (size) {
    case 2:
      return value * 10 + uint64_t(digit) <= 0xFFFF;
    case 4:
      return value * 10 + uint64_t(digit) <= 0xFFFFFFFFull;
    default:
      // Ten times this bound is 0x7FFFFFF800000000, so the next digit cannot overflow 64 bits.
      return value < 0x0CCCCCCC00000000ull;
  }
}

// The same for a hexadecimal digit: a value the field cannot hold is
// refused rather than stored with its high digits dropped.
bool HexDigitFits(uint64_t value, std::size_t size) {
  switch (size) {
    case 2:
      return value <= 0xFFF;
    case 4:
      return value <= 0xFFFFFFF;
    default:
      return value <= 0x0FFFFFFFFFFFFFFFull;
  }
}

// Moves p over a separator between two digits; true when a digit follows.
bool SkipSeparator(const char*& p, char sep, bool hex) {
  // p stays put when no digit follows, leaving a trailing separator to the format: with ',' the
  // text "1,234" reads as 1234, but "12, x" stops before the comma.
  auto isDigit = [hex](char c) { return hex ? HexValue(c) >= 0 : IsDigit(c); };
  const char* q = p;
  if (sep == '?') {
    while (*q != 0 && !isDigit(*q)) ++q;
  } else if (sep != 0 && *q == sep) {
    ++q;
  }
  if (!isDigit(*q)) return false;
  p = q;
  return true;
}

// Whether a format character after a text field is a literal that must
// follow the field in the input.
bool IsLiteral(char c) { return c != 0 && c != ' ' && c != '%' && c != '*' && c != '?'; }

}  // namespace

int16_t ScanText(const char* input, const char* format, ArgSpan args) {
  const char* in = input != nullptr ? input : "";
  const char* f = format != nullptr ? format : "";
  int count = -1;
  std::size_t pos = 0;
  auto stored = [&count] { count = count == -1 ? 1 : count + 1; };

  // Without this, the blank case below would skip the first word of an input that does not start
  // with a blank.
  if (*f == ' ' && !IsBlank(*in))
    while (*f == ' ') ++f;

  while (*f != 0 && *in != 0) {
    if (*f == ' ') {
      while (*f == ' ') ++f;
      while (*in != 0 && !IsBlank(*in)) ++in;
      while (IsBlank(*in)) ++in;
      continue;
    }
    if (*f == '*') {
      while (*f == '*') ++f;
      // At least one character is skipped; the scan then stops at the format's next character, or
      // at the end of the input if the format ends here.
      ++in;
      while (*in != 0 && *in != *f) ++in;
      continue;
    }
    if (*f == '?') {
      ++f;
      ++in;
      continue;
    }
    if (*f != '%') {
      if (*f != *in) return int16_t(count);
      ++f;
      ++in;
      continue;
    }

    ++f;
    char sep = 0;
    // The separator comes before '-', the width and the size letter, and is part of the field only
    // in this place.
    if (*f == ' ' || *f == '\'' || *f == ',' || *f == '?') sep = *f++;
    bool left = false;
    if (*f == '-') {
      left = true;
      ++f;
    }
    const int width = ReadCount(f);
    char letter = *f;
    if (letter == 0) return int16_t(count);
    ++f;
    std::size_t size = 2;
    if (letter == 'h' || letter == 'l' || letter == 'I') {
      size = letter == 'h' ? 2 : letter == 'l' ? 4 : 8;
      if (!IsIntegerLetter(*f)) return int16_t(count);
      letter = *f++;
    }

    switch (letter) {
      case 'd':
      case 'i':
      case 'u':
      case 'x': {
        const bool hex = letter == 'x';
        const int maxDigits = width > 0 ? width : hex ? 16 : 20;
        // No sign is accepted, so 'd' and 'i' read unsigned digits as 'u' does.
        if (hex ? HexValue(*in) < 0 : !IsDigit(*in)) return int16_t(count);
        uint64_t value = 0;
        int digits = 0;
        // p runs ahead of in, and nothing is stored until the number is complete and has room; a
        // digit too many, as in 65536 for two bytes, leaves the field untouched.
        const char* p = in;
        while (digits < maxDigits) {
          if (digits > 0 && !SkipSeparator(p, sep, hex)) break;
          const int digit = hex ? HexValue(*p) : *p - '0';
          if (hex ? !HexDigitFits(value, size) : !DecimalDigitFits(value, digit, size))
            return int16_t(count);
          value = hex ? value * 16 + uint64_t(digit) : value * 10 + uint64_t(digit);
          ++p;
          ++digits;
        }
        if (!Fits(args, pos, size)) return int16_t(count);
        in = p;
        StoreValue(args, pos, size, value);
        break;
      }
      case 'S': {
        // The argument slot holds the address of the destination, which must have room for the
        // text and its NUL. A width limits the text to that many characters.
        size = FormatArgs::kRefSize;
        if (!Fits(args, pos, size)) return int16_t(count);
        char* dest = nullptr;
        std::memcpy(&dest, args.data() + pos, size);
        if (dest == nullptr) return int16_t(count);
        const char* fieldEnd = in + std::strlen(in);
        if (sep == ' ') fieldEnd = std::find(in, fieldEnd, ' ');
        // A literal after the field (as the closing quote of "\"%S\"")
        // ends it at its last occurrence, so it is not taken into the text.
        if (IsLiteral(*f)) {
          for (const char* q = fieldEnd; q > in; --q) {
            if (q[-1] == *f) {
              fieldEnd = q - 1;
              break;
            }
          }
        }
        std::size_t len = std::size_t(fieldEnd - in);
        const char* from = in;
        const std::size_t w = std::size_t(width);
        if (width > 0 && w < len) {
          // A text longer than the width keeps its start if '-' is given or something other than a
          // blank follows; otherwise it keeps its end. From "abcdef", %-3S takes "abc" and %3S
          // takes "def".
          if (left || (*f != ' ' && *f != 0)) {
            fieldEnd = in + w;
          } else {
            from = fieldEnd - w;
          }
          len = w;
        }
        std::memmove(dest, from, len);
        dest[len] = 0;
        in = fieldEnd;
        break;
      }
      case 'c': {
        if (width == 0) {
          if (!Fits(args, pos, 1)) return int16_t(count);
          // The character fills one byte, but size is still 2, so the next field starts two bytes
          // on.
          args[pos] = std::byte(uint8_t(*in++));
        } else {
          size = std::size_t(width);
          if (!Fits(args, pos, size)) return int16_t(count);
          const std::size_t n = std::min(size, std::strlen(in));
          std::byte* field = args.data() + pos;
          std::memset(field, ' ', size);
          // Short input is set to the right, or to the left with '-': "ab" in %4c gives two blanks
          // and "ab". No NUL is added.
          std::memcpy(field + (left ? 0 : size - n), in, n);
          in += n;
        }
        break;
      }
      case '#':
        // The number is a byte offset for the next field, so %4# continues at byte 4; continue
        // keeps it from being counted or advanced.
        pos = std::size_t(width);
        continue;
      default:
        return int16_t(count);
    }
    stored();
    pos += size;
  }
  // Input left over after the format's end does not matter: "12 abc" with "%d" gives 0, but with
  // "%d %d" it gives 1.
  return *f == 0 ? 0 : int16_t(count);
}
