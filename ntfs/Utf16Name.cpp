// Exact comparison of NTFS names.
#include "ntfs/Utf16Name.h"

#include <algorithm>

// Orders names by their first differing unit; length decides only when one name is a prefix of the
// other, so "$MFT" precedes "$MFTMirr".
int CompareNamesExact(Utf16Bytes a, Utf16Bytes b) {
  const std::size_t unitsA = Utf16Units(a), unitsB = Utf16Units(b);
  const std::size_t common = std::min(unitsA, unitsB);
  for (std::size_t i = 0; i < common; ++i) {
    const uint16_t x = Utf16Unit(a, i), y = Utf16Unit(b, i);
    if (x != y) return x < y ? -1 : 1;
  }
  if (unitsA == unitsB) return 0;
  return unitsA < unitsB ? -1 : 1;
}
