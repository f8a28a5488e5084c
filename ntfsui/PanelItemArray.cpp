/*
 * Keeps a long sequence of 64-bit items in a table of separately allocated blocks and finds an
 * item by adding up block counts. Reads, writes, insertions and erasures share one search, which
 * starts at the block it last found, so neighbouring accesses take few steps. Insertion splits a
 * full block and erasure frees an emptied one, so no block is left empty. Both must keep the
 * remembered block and its first position in step with the table.
 */
#include "ntfsui/PanelItemArray.h"

#include <algorithm>
#include <cstring>

#include "core/MemBlock.h"

namespace {

constexpr int32_t BlockBytes = PanelItemArray::BlockItems * int32_t(sizeof(uint64_t));
constexpr int32_t TableGrowth = 16;

}  // namespace

// Needs at least one block: Insert handles an empty table itself, and the other callers refuse
// every index then.
int32_t PanelItemArray::Locate(int32_t index, int32_t& first) const {
  int32_t b = std::min(lastBlock_, blockCount_ - 1);
  int32_t start = b == lastBlock_ ? lastFirst_ : 0;
  if (b != lastBlock_) b = 0;
  while (b > 0 && index < start) {
    --b;
    start -= blocks_[b].Count;
  }
  // Stopping at the last block lets an index equal to Count land there, which is where an append
  // belongs.
  while (b + 1 < blockCount_ && index >= start + blocks_[b].Count) {
    start += blocks_[b].Count;
    ++b;
  }
  lastBlock_ = b;
  lastFirst_ = start;
  first = start;
  return b;
}

uint64_t PanelItemArray::At(int32_t index) const {
  if (index < 0 || index >= count_) return 0;
  int32_t first = 0;
  const int32_t b = Locate(index, first);
  return blocks_[b].Items[index - first];
}

void PanelItemArray::Set(int32_t index, uint64_t value) {
  if (index < 0 || index >= count_) return;
  int32_t first = 0;
  const int32_t b = Locate(index, first);
  blocks_[b].Items[index - first] = value;
}

bool PanelItemArray::InsertBlock(int32_t at) {
  if (blockCount_ == blockCapacity_) {
    const int32_t capacity = blockCapacity_ + TableGrowth;
    // The table itself must fit in one MemBlock, which bounds the number of blocks.
    if (int64_t(capacity) * int64_t(sizeof(Block)) > MaxMemBlock) return false;
    if (!MemRealloc(blocks_, int32_t(capacity * int32_t(sizeof(Block))))) return false;
    blockCapacity_ = capacity;
  }
  auto* items = static_cast<uint64_t*>(MemAlloc(BlockBytes));
  if (!items) return false;
  std::memmove(blocks_ + at + 1, blocks_ + at, std::size_t(blockCount_ - at) * sizeof(Block));
  blocks_[at] = Block{items, 0};
  ++blockCount_;
  return true;
}

void PanelItemArray::RemoveBlock(int32_t at) {
  MemFree(blocks_[at].Items);
  std::memmove(blocks_ + at, blocks_ + at + 1, std::size_t(blockCount_ - at - 1) * sizeof(Block));
  --blockCount_;
  // The remembered block may be the removed one or lie after it, so the next search restarts from
  // the beginning.
  lastBlock_ = lastFirst_ = 0;
}

bool PanelItemArray::Insert(int32_t index, uint64_t value) {
  if (index < 0 || index > count_ || count_ >= Limit) return false;
  int32_t first = 0;
  int32_t b = 0;
  if (blockCount_ == 0) {
    if (!InsertBlock(0)) {
      exhausted_ = true;
      return false;
    }
  } else {
    b = Locate(index, first);
  }
  if (blocks_[b].Count == BlockItems) {
    const int32_t offset = index - first;
    if (offset == BlockItems) {
      // At the end of a full block: the start of the next one, or a new one.
      if (b + 1 < blockCount_ && blocks_[b + 1].Count < BlockItems) {
        ++b;
      } else if (!InsertBlock(b + 1)) {
        exhausted_ = true;
        return false;
      } else {
        ++b;
      }
      // The new item opens this block, so the block's first position is the index itself and the
      // offset below is 0.
      first = index;
    } else {
      // Inside a full block: its upper half moves to a new block after it.
      if (!InsertBlock(b + 1)) {
        exhausted_ = true;
        return false;
      }
      const int32_t keep = BlockItems / 2;
      std::memcpy(blocks_[b + 1].Items, blocks_[b].Items + keep, std::size_t(BlockItems - keep) * sizeof(uint64_t));
      blocks_[b + 1].Count = BlockItems - keep;
      blocks_[b].Count = keep;
      // An offset of 2048 is appended to the lower half; 3000 goes to the upper block at 3000 -
      // 2048 = 952.
      if (offset > keep) {
        ++b;
        first += keep;
      }
    }
  }
  Block& block = blocks_[b];
  const int32_t offset = index - first;
  std::memmove(block.Items + offset + 1, block.Items + offset, std::size_t(block.Count - offset) * sizeof(uint64_t));
  block.Items[offset] = value;
  ++block.Count;
  ++count_;
  lastBlock_ = b;
  lastFirst_ = first;
  return true;
}

void PanelItemArray::Erase(int32_t index) {
  if (index < 0 || index >= count_) return;
  int32_t first = 0;
  const int32_t b = Locate(index, first);
  Block& block = blocks_[b];
  const int32_t offset = index - first;
  std::memmove(block.Items + offset, block.Items + offset + 1, std::size_t(block.Count - offset - 1) * sizeof(uint64_t));
  --block.Count;
  --count_;
  // The removed item leaves a free slot, so insertions may be tried again.
  exhausted_ = false;
  if (block.Count == 0) RemoveBlock(b);
}

void PanelItemArray::Clear() {
  for (int32_t b = 0; b < blockCount_; ++b) MemFree(blocks_[b].Items);
  if (blocks_) MemFree(blocks_);
  blocks_ = nullptr;
  blockCount_ = blockCapacity_ = count_ = 0;
  lastBlock_ = lastFirst_ = 0;
  exhausted_ = false;
}
