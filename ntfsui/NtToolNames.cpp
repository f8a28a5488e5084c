// The names the NT tools create: what NTFS and the programs that read it
// take as a file name, and the lengths the file panel's path can hold.
#include <cstring>

#include "ntfsui/NtTools.h"

namespace {

constexpr std::size_t MaxNameLength = 255;
constexpr std::size_t MaxPathAndName = 256;

}  // namespace

const char* BadNewName(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length == 0) return "\3No name was given.";
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    return "\3\".\" and \"..\" cannot be created:\r\3they name the folder and its parent.";
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '\\' || c == '/' || c == ':') return "\3A name cannot hold \"\\\", \"/\" or \":\".";
    if (c < 0x20) return "\3A name cannot hold control characters.";
  }
  if (name[length - 1] == '.' || name[length - 1] == ' ') return "\3A name cannot end in \".\" or a blank.";
  return nullptr;
}

bool NewNameTooLong(const char* path, const char* name) {
  const std::size_t length = std::strlen(name);
  return length > MaxNameLength || std::strlen(path) + length > MaxPathAndName;
}
