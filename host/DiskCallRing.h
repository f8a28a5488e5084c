// The emulated disk controller's call log: a ring that keeps the last
// int 13h calls and counts the ones it had to drop, so that a long run
// neither grows it without end nor stops recording.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

namespace host {

// One int 13h call as the host saw it. For CHS calls both the decoded CHS
// and the sector number it names (with the drive's own geometry) are kept.
struct DiskCall {
  uint8_t function = 0;   // AH on entry
  uint8_t drive = 0;
  uint64_t lba = 0;
  uint16_t cylinder = 0;
  uint8_t head = 0;
  uint8_t sector = 0;     // 1-based, as in CL
  uint32_t count = 0;
  uint8_t status = 0;     // AH on return
};

class DiskCallRing {
 public:
  static constexpr std::size_t DefaultCapacity = std::size_t(1) << 16;
  // The capacity is rounded up to a power of two.
  explicit DiskCallRing(std::size_t capacity = DefaultCapacity) : capacity_(std::bit_ceil(capacity ? capacity : 1)) {}

  void Push(const DiskCall& call) {
    if (!calls_) calls_ = std::make_unique<DiskCall[]>(capacity_);
    calls_[(first_ + size_) & (capacity_ - 1)] = call;
    if (size_ < capacity_) {
      ++size_;
    } else {
      first_ = (first_ + 1) & (capacity_ - 1);
      ++dropped_;
    }
  }
  void Clear() { first_ = size_ = 0, dropped_ = 0; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  // Calls that were pushed out of the ring to make room for later ones.
  uint64_t dropped() const { return dropped_; }
  // Oldest kept call first.
  const DiskCall& operator[](std::size_t i) const { return calls_[(first_ + i) & (capacity_ - 1)]; }
  const DiskCall& front() const { return (*this)[0]; }
  const DiskCall& back() const { return (*this)[size_ - 1]; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = DiskCall;
    using difference_type = std::ptrdiff_t;
    using pointer = const DiskCall*;
    using reference = const DiskCall&;
    const_iterator(const DiskCallRing* ring, std::size_t i) : ring_(ring), i_(i) {}
    reference operator*() const { return (*ring_)[i_]; }
    pointer operator->() const { return &(*ring_)[i_]; }
    const_iterator& operator++() { return ++i_, *this; }
    const_iterator operator++(int) { const_iterator old = *this; ++i_; return old; }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const DiskCallRing* ring_;
    std::size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  std::size_t capacity_;
  std::unique_ptr<DiskCall[]> calls_;
  std::size_t first_ = 0, size_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace host
