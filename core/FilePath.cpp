/*
 * Splits and extends path texts in place: the results point into the caller's own text, and
 * nothing is allocated.
 */
#include "core/FilePath.h"

#include <cstring>

const char* ExtractFileName(const char* path) {
  if (!path) return nullptr;
  const char* last = std::strrchr(path, PathSeparator);
  return last ? last + 1 : path;
}
char* ExtractFileName(char* path) {
  return const_cast<char*>(ExtractFileName(static_cast<const char*>(path)));
}

const char* ExtractExtension(const char* path) {
  // Searching only the file name keeps a dot in a directory out of it: "a.b/c" gives the empty
  // text.
  const char* name = ExtractFileName(path);
  if (!name) return nullptr;
  const char* dot = std::strrchr(name, '.');
  return dot ? dot + 1 : name + std::strlen(name);
}
char* ExtractExtension(char* path) {
  return const_cast<char*>(ExtractExtension(static_cast<const char*>(path)));
}

bool AddBackslash(char* path) {
  if (!path) return false;
  std::size_t length = std::strlen(path);
  if (length == 0 || path[length - 1] == PathSeparator) return true;
  // A path of 258 characters still fits, with the separator at index 258 and the NUL at 259.
  if (length >= PathBufferSize - 1) return false;
  path[length] = PathSeparator;
  path[length + 1] = 0;
  return true;
}
