/*
 * Records a set of non-negative record numbers as bits in 32 KB blocks, each allocated when a
 * number first falls in it. The block table grows to the highest block touched, and a null slot
 * stands for a range with no members, which the membership test and the release both rely on.
 */
#include "ntfsui/RecordBitmap.h"

#include <algorithm>

#include "core/MemBlock.h"

namespace {

constexpr int32_t BlockBytes = 32768;
constexpr int32_t BlockRecords = BlockBytes * 8;

}  // namespace

bool RecordBitmap::Add(int32_t record) {
  if (record < 0) return false;
  // A block covers 262144 records: number 300000 is in block 1 at bit 37856, which is bit 0 of
  // byte 4732.
  const int32_t b = record / BlockRecords;
  if (b >= blockCount_) {
    const int32_t count = b + 1;
    if (int64_t(count) * int64_t(sizeof(uint8_t*)) > MaxMemBlock || !MemRealloc(blocks_, int32_t(count * sizeof(uint8_t*)))) {
      failed_ = true;
      return false;
    }
    std::fill(blocks_ + blockCount_, blocks_ + count, nullptr);
    blockCount_ = count;
  }
  if (!blocks_[b]) {
    blocks_[b] = static_cast<uint8_t*>(MemAlloc(BlockBytes));
    if (!blocks_[b]) {
      failed_ = true;
      return false;
    }
    std::fill(blocks_[b], blocks_[b] + BlockBytes, uint8_t(0));
  }
  const int32_t bit = record % BlockRecords;
  blocks_[b][bit >> 3] = uint8_t(blocks_[b][bit >> 3] | (1 << (bit & 7)));
  return true;
}

bool RecordBitmap::Holds(int32_t record) const {
  if (record < 0) return false;
  const int32_t b = record / BlockRecords;
  if (b >= blockCount_ || !blocks_[b]) return false;
  const int32_t bit = record % BlockRecords;
  return (blocks_[b][bit >> 3] >> (bit & 7)) & 1;
}

void RecordBitmap::Clear() {
  for (int32_t b = 0; b < blockCount_; ++b)
    if (blocks_[b]) MemFree(blocks_[b]);
  if (blocks_) MemFree(blocks_);
  blocks_ = nullptr;
  blockCount_ = 0;
  failed_ = false;
}
