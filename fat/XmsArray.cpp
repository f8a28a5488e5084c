/*
 * Maps element indexes onto a list of extended memory blocks and splits each transfer at the block
 * boundaries. Reserve adds blocks at the end, so elements keep their places as the array grows.
 * Reads, writes and copies locate the first block once, then continue from the start of each
 * following one. A transfer that fails midway leaves the parts already moved in place.
 */
#include "fat/XmsArray.h"

#include <algorithm>
#include <cstring>

#include "fat/ExtendedMemory.h"

namespace {
constexpr uint32_t ZeroBytes = 8192;
}

bool XmsArray::Reserve(int64_t elements) {
  while (capacity_ < elements) {
    if (blocks_ == MaxBlocks) return false;
    const int64_t n = BlockElements(blocks_);
    // The driver is asked in KiB with a 16-bit size, so a block that comes to nothing or exceeds
    // 65535 KiB is refused before the call.
    const int64_t kib = n * elementSize_ / 1024;
    if (kib <= 0 || kib > 0xFFFF) return false;
    const uint16_t handle = XmsAlloc(uint16_t(kib));
    if (handle == XmsNoHandle) return false;
    handles_[blocks_++] = handle;
    capacity_ += n;
  }
  return true;
}

bool XmsArray::Locate(int64_t index, int& block, int64_t& within) const {
  if (index < 0 || index >= capacity_) return false;
  // Subtracts whole blocks until the index falls inside one. With a first block of 1024 elements
  // the second holds 2048, so index 1500 lies in block 1 at place 476.
  for (block = 0; block < blocks_; ++block) {
    const int64_t n = BlockElements(block);
    if (index < n) {
      within = index;
      return true;
    }
    index -= n;
  }
  return false;
}

bool XmsArray::Read(int64_t index, uint32_t count, void* buffer) const {
  if (count == 0) return true;
  if (index < 0 || index + count > capacity_) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  int block = 0;
  int64_t within = 0;
  if (!Locate(index, block, within)) return false;
  while (count > 0) {
    // Takes no more than the rest of this block; the next round starts at place 0 of the next
    // block.
    const auto n = uint32_t(std::min<int64_t>(count, BlockElements(block) - within));
    const uint32_t bytes = n * elementSize_;
    if (!XmsRead(handles_[block], uint32_t(within * elementSize_), out, bytes)) return false;
    out += bytes;
    count -= n;
    ++block;
    within = 0;
  }
  return true;
}

bool XmsArray::Write(int64_t index, uint32_t count, const void* buffer) {
  if (count == 0) return true;
  if (index < 0 || index + count > capacity_) return false;
  const auto* in = static_cast<const uint8_t*>(buffer);
  int block = 0;
  int64_t within = 0;
  if (!Locate(index, block, within)) return false;
  while (count > 0) {
    const auto n = uint32_t(std::min<int64_t>(count, BlockElements(block) - within));
    const uint32_t bytes = n * elementSize_;
    if (!XmsWrite(handles_[block], uint32_t(within * elementSize_), in, bytes)) return false;
    in += bytes;
    count -= n;
    ++block;
    within = 0;
  }
  return true;
}

bool XmsArray::CopyFrom(const XmsArray& source, int64_t index, int64_t count) {
  if (count <= 0) return true;
  // Equal element and first block sizes put every index at the same block and offset in both
  // arrays, so one location serves source and destination.
  if (source.elementSize_ != elementSize_ || source.firstBlock_ != firstBlock_) return false;
  if (index < 0 || index + count > capacity_ || index + count > source.capacity_) return false;
  int block = 0;
  int64_t within = 0;
  if (!Locate(index, block, within)) return false;
  while (count > 0) {
    const int64_t n = std::min<int64_t>(count, BlockElements(block) - within);
    const auto offset = uint32_t(within * elementSize_);
    if (!XmsMove(uint32_t(n * elementSize_), source.handles_[block], offset, handles_[block], offset)) return false;
    count -= n;
    ++block;
    within = 0;
  }
  return true;
}

bool XmsArray::Clear(int64_t count) {
  static const uint8_t zeros[ZeroBytes] = {};
  // The number of whole elements the zero buffer covers: 2048 for elements of 4 bytes. The last
  // write is cut to what remains of the count.
  const uint32_t step = ZeroBytes / elementSize_;
  for (int64_t at = 0; at < count; at += step)
    if (!Write(at, uint32_t(std::min<int64_t>(step, count - at)), zeros)) return false;
  return true;
}

void XmsArray::Free() {
  for (int b = 0; b < blocks_; ++b) XmsFree(handles_[b]);
  // With handles, block count and capacity all reset, the array can be reserved again, and a
  // second Free does nothing.
  std::memset(handles_, 0, sizeof handles_);
  blocks_ = 0;
  capacity_ = 0;
}

// Only the bookkeeping changes hands; no extended memory is moved. Each array afterwards frees the
// blocks it received.
void XmsArray::Swap(XmsArray& other) {
  std::swap(elementSize_, other.elementSize_);
  std::swap(firstBlock_, other.firstBlock_);
  std::swap(handles_, other.handles_);
  std::swap(blocks_, other.blocks_);
  std::swap(capacity_, other.capacity_);
}
