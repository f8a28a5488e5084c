// One bit per cluster of a volume in extended memory: the clusters that a
// linking has stored so far, so that a chain that comes back to itself,
// and a folder entry that leads to a folder already walked, are known.
#pragma once

#include <cstdint>

#include "fat/XmsArray.h"

class ClusterMarks {
 public:
  // Room for clusters 0 .. highest, all unmarked; false when extended
  // memory is short.
  bool Prepare(int32_t highest);
  // The lowest marked cluster of [first, first + length), or -1 when none
  // is (clusters outside 0 .. highest are not marked).
  int64_t FirstMarked(int32_t first, int64_t length);
  bool Any(int32_t first, int64_t length) { return FirstMarked(first, length) >= 0; }
  // Marks [first, first + length) (within 0 .. highest).
  void Mark(int32_t first, int64_t length);
  void Free() { words_.Free(); }

 private:
  // Looks for a marked cluster of the range, or marks the range.
  int64_t Visit(int32_t first, int64_t length, bool mark);

  XmsArray words_{2, 131072};  // 16 clusters a word, cluster k at bit k mod 16 of word k / 16
  int32_t highest_ = -1;
};
