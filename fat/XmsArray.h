// An array of fixed-size elements in extended memory that grows a block at
// a time: block k holds `firstBlock` << min(k, MaxShift) elements, so that
// a small volume's table costs little extended memory and a large one few
// handles. Elements move to and from conventional buffers, or between two
// arrays of the same shape, with even-length XMS moves (the element size is
// even).
#pragma once

#include <cstdint>

class XmsArray {
 public:
  // `elementSize` even; `firstBlock` × `elementSize` a whole number of KiB,
  // and that << MaxShift at most 65535 KiB.
  XmsArray(uint32_t elementSize, uint32_t firstBlock) : elementSize_(elementSize), firstBlock_(firstBlock) {}
  ~XmsArray() { Free(); }
  XmsArray(const XmsArray&) = delete;
  XmsArray& operator=(const XmsArray&) = delete;

  // Room for `elements`: blocks are added until there is; false when the
  // driver refuses one (the blocks already held stay).
  bool Reserve(int64_t elements);
  int64_t Capacity() const { return capacity_; }
  // `count` elements from element `index` to or from `buffer`; false when
  // they pass the capacity or a move fails.
  bool Read(int64_t index, uint32_t count, void* buffer) const;
  bool Write(int64_t index, uint32_t count, const void* buffer);
  // Elements [index, index + count) of `source`, an array of the same
  // shape, into the same places of this one, block to block.
  bool CopyFrom(const XmsArray& source, int64_t index, int64_t count);
  // Zeros over the first `count` elements.
  bool Clear(int64_t count);
  // Gives every block back; the capacity is 0.
  void Free();
  // Exchanges the blocks of two arrays of the same shape.
  void Swap(XmsArray& other);

  int BlockCount() const { return blocks_; }
  uint16_t BlockHandle(int block) const { return block >= 0 && block < blocks_ ? handles_[block] : 0; }

  static constexpr int MaxShift = 4;
  static constexpr int MaxBlocks = 32;

 private:
  int64_t BlockElements(int block) const { return int64_t(firstBlock_) << (block < MaxShift ? block : MaxShift); }
  // The block that holds element `index` and its place in the block.
  bool Locate(int64_t index, int& block, int64_t& within) const;

  uint32_t elementSize_;
  uint32_t firstBlock_;
  uint16_t handles_[MaxBlocks] = {};
  int blocks_ = 0;
  int64_t capacity_ = 0;
};
