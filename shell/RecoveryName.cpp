#include "shell/RecoveryName.h"

#include <algorithm>
#include <cstring>

#include "core/FilePath.h"
#include "core/FormatText.h"
#include "core/TextConversions.h"
#include "host/CodePage866.h"

namespace {

// $FILE_NAME value: the name's length in characters, then the name in
// UTF-16.
constexpr std::size_t NameLengthAt = 0x40;
constexpr std::size_t NameAt = 0x42;
constexpr std::size_t MaxNameLength = 255;

constexpr std::size_t MaxPath = PathBufferSize - 1;  // 259 characters
// Up to this length a first continuation name may grow behind the name.
constexpr std::size_t AppendBelow = 248;

bool IllegalInName(uint8_t ch) {
  return ch < 0x20 || ch == 0x7F || std::strchr("/\\:*?\"<>|", ch) != nullptr;
}

// n in at least three digits (001, ..., 999, 1000, ...). "%03ld" would cut
// 1000 to 000, and part 1001 would then overwrite part 1.
NumberText Digits(int32_t n) {
  NumberText text = LongToDec(n);
  if (text.length < 3) {
    const uint8_t pad = uint8_t(3 - text.length);
    std::memmove(text.text + pad, text.text, size_t(text.length) + 1);
    std::memset(text.text, '0', pad);
    text.length = 3;
  }
  return text;
}

bool EndsWith(const char* text, std::size_t length, std::string_view tail) {
  return length >= tail.size() && std::memcmp(text + length - tail.size(), tail.data(), tail.size()) == 0;
}

}  // namespace

bool RecoveryNameFromFileName(std::span<const uint8_t> value, std::span<char> name) {
  if (name.empty()) return false;
  name[0] = 0;
  if (value.size() <= NameLengthAt) return false;
  std::size_t length = value[NameLengthAt];
  // A damaged record may claim more characters than were read.
  const std::size_t held = value.size() > NameAt ? (value.size() - NameAt) / 2 : 0;
  length = std::min({length, held, name.size() - 1, MaxNameLength});
  if (length == 0) return false;
  char16_t units[MaxNameLength];
  for (std::size_t i = 0; i < length; ++i)
    units[i] = char16_t(value[NameAt + 2 * i] | (value[NameAt + 2 * i + 1] << 8));
  auto* out = reinterpret_cast<uint8_t*>(name.data());
  Utf16ToOem(units, out, host::kCp866Unicode.data() + 128, length);
  bool onlyDots = true;
  for (std::size_t i = 0; i < length; ++i) {
    if (IllegalInName(out[i])) out[i] = '_';
    if (out[i] != '.') onlyDots = false;
  }
  // "." and ".." name folders, not files.
  if (onlyDots) std::fill(out, out + length, uint8_t('_'));
  name[length] = 0;
  return true;
}

void FormContinuationName(char* name, int32_t n) {
  std::size_t length = std::min(std::strlen(name), MaxPath);
  name[length] = 0;
  const char* namePart = ExtractFileName(name);
  const std::size_t nameStart = std::size_t(namePart - name);
  const std::size_t nameLength = length - nameStart;
  const char* extension = ExtractExtension(name);
  const std::size_t extensionLength = std::strlen(extension);
  const NumberText digits = Digits(n);

  // Where the digits go; the text ends behind them.
  auto lastThree = [&] { return nameLength < 3 ? nameStart : length - 3; };
  std::size_t at = 0;
  if (n <= 1) {
    if (extensionLength == 0 && nameLength <= 8) {
      name[length] = '.';
      at = length + 1;
    } else if (extensionLength > 0 && nameLength <= 9 && extensionLength <= 3) {
      at = std::size_t(extension - name);
    } else {
      at = length < AppendBelow ? length : lastThree();
    }
  } else {
    const NumberText previous = Digits(n - 1);
    at = nameLength >= previous.length && EndsWith(name, length, previous.view()) ? length - previous.length
                                                                                   : lastThree();
  }
  if (at + digits.length > MaxPath) at = MaxPath - digits.length;
  std::memcpy(name + at, digits.text, digits.length);
  name[at + digits.length] = 0;
}

void NextContinuationName(char* name, int32_t& n, const char* firstName) {
  char full[PathBufferSize];
  std::strncpy(full, name, MaxPath);
  full[MaxPath] = 0;
  // One number is passed over at most once for each name to avoid.
  for (int tries = 0; tries < 3; ++tries) {
    std::memcpy(name, full, PathBufferSize);
    FormContinuationName(name, ++n);
    if (std::strcmp(name, full) != 0 && (!firstName || std::strcmp(name, firstName) != 0)) return;
  }
}
