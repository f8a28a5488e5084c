#include "fatui/FatRecovery.h"

#include <cstring>

#include "fatui/FatStreamContext.h"
#include "shell/Recovery.h"

namespace {

// Characters that no file name may hold.
bool IllegalInName(uint8_t ch) { return ch < 0x20 || ch == 0x7F || std::strchr("/\\:*?\"<>|", ch) != nullptr; }

}  // namespace

bool FatRecoveryName(const ObjectDescriptor& object, std::span<char> name) {
  if (name.empty()) return false;
  name[0] = '\0';
  const FatStreamContext* stream = FatStreamOf(object);
  if (!stream || stream->IsFolder()) return false;
  const char* stored = stream->Fields.Name;
  const std::size_t length = std::min(strnlen(stored, FatObjectNameSize), name.size() - 1);
  if (length == 0) return false;
  bool onlyDots = true;
  for (std::size_t i = 0; i < length; ++i) {
    uint8_t ch = uint8_t(stored[i]);
    // A deleted entry's first character; and what a damaged name holds
    // that would lead the path elsewhere.
    if ((i == 0 && ch == 0xE5) || IllegalInName(ch)) ch = '_';
    if (ch != '.') onlyDots = false;
    name[i] = char(ch);
  }
  if (onlyDots) std::memset(name.data(), '_', length);
  name[length] = '\0';
  return true;
}

void InstallFatRecoveryName() { RecoveryNameOf = FatRecoveryName; }
