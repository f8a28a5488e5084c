/*
 * Copies a directory entry out of sector bytes and works out start clusters, 8.3 names and name
 * checksums, without changing the bytes it is given.
 */
#include "fat/FatDirEntry.h"

#include <algorithm>

FatDirEntry FatDirEntry::From(std::span<const uint8_t> bytes) {
  FatDirEntry e;
  std::copy_n(bytes.begin(), std::min(bytes.size(), e.Bytes.size()), e.Bytes.begin());
  return e;
}

uint32_t FatDirEntry::StoredStartCluster() const {
  return Field(FatDirEntryLayout::ClusterHigh) << 16 | Field(FatDirEntryLayout::ClusterLow);
}

int32_t FatDirEntry::StartCluster(FatType type) const {
  const uint32_t low = Field(FatDirEntryLayout::ClusterLow);
  if (type != Fat32) return int32_t(low);
  // A high word of F001h and a low word of 0002h give 10002h, cluster 65538.
  return int32_t((Field(FatDirEntryLayout::ClusterHigh) & 0x0FFF) << 16 | low);
}

void FormatShortName(std::span<const uint8_t, 11> name, char (&text)[13]) {
  int n = 8;
  while (n > 0 && name[std::size_t(n - 1)] == ' ') --n;
  int at = 0;
  for (int i = 0; i < n; ++i) text[at++] = char(name[std::size_t(i)]);
  // Swapped after the copy, so the name field keeps its 05h; an all-blank name has no first
  // character to test.
  if (at > 0 && uint8_t(text[0]) == FatDirEntryLayout::KanjiE5Mark) text[0] = char(FatDirEntryLayout::DeletedMark);
  int e = 3;
  while (e > 0 && name[std::size_t(8 + e - 1)] == ' ') --e;
  if (e > 0) {
    text[at++] = '.';
    for (int i = 0; i < e; ++i) text[at++] = char(name[std::size_t(8 + i)]);
  }
  text[at] = 0;
}

uint8_t ShortNameChecksum(std::span<const uint8_t, 11> name) {
  uint8_t sum = 0;
  // Rotates the sum right by one bit, then adds the byte modulo 256: 01h becomes 80h before the
  // addition.
  for (uint8_t b : name) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + b);
  return sum;
}
