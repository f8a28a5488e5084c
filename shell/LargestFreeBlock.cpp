/*
 * Measures the heap under a temporary reserve and sizes an array to the result.
 */
#include "shell/LargestFreeBlock.h"

namespace {

constexpr int32_t ReserveBlock = 4096;
constexpr int32_t LargestReported = 0xFFF8;
constexpr int32_t SmallestReported = 32;
constexpr int32_t MinItems = 32;

}  // namespace

uint16_t LargestFreeBlock() {
  MemBlock first = MemAlloc(ReserveBlock);
  MemBlock second = first ? MemAlloc(ReserveBlock) : nullptr;
  int32_t result = 0;
  if (second) {
    const int32_t largest = MemMaxAvail();
    result = largest >= LargestReported ? LargestReported : largest >= SmallestReported ? largest : 0;
  }
  if (second) MemFree(second);
  if (first) MemFree(first);
  return uint16_t(result);
}

MemBlock AllocLargestArray(uint16_t itemSize, uint16_t& capacity) {
  capacity = 0;
  if (itemSize == 0) return nullptr;
  const int32_t largest = LargestFreeBlock();
  // The block's size word comes out of the free block too.
  int32_t items = largest > 2 ? (largest - 2) / itemSize : 0;
  // With 100 bytes free and 20-byte items only 4 would fit, yet 32 are requested; if that
  // allocation fails, capacity stays 0 and nil is returned.
  if (items < MinItems) items = MinItems;
  MemBlock block = MemAlloc(items * itemSize);
  if (block) capacity = uint16_t(items);
  return block;
}
