// The argument block of FormatText and ScanText: a packed run of values in
// the order of the conversions. A value takes 2 bytes without size letter or
// with "h", 4 with "l", 8 with "I"; each "*" takes a 4-byte slot holding a
// 16-bit word, after the value it belongs to; a text reference ("S", "s")
// takes a pointer-sized slot; "%c" takes 2 bytes (the low one is the
// character) and a field of raw bytes "%Nc" takes N.
// Blocks are built through FormatArgs, never as padded structs, so the
// layout is always the packed one the formats expect. An existing record may
// be passed as a block too (RecordArgs), for formats that skip about in it
// with "%N#".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "core/Quad.h"

using ArgView = std::span<const std::byte>;
using ArgSpan = std::span<std::byte>;

class FormatArgs {
 public:
  static constexpr std::size_t kCapacity = 128;
  static constexpr std::size_t kRefSize = sizeof(void*);

  FormatArgs& Push16(uint16_t value) { return Put(&value, 2); }
  FormatArgs& Push32(uint32_t value) { return Put(&value, 4); }
  FormatArgs& Push64(uint64_t value) { return Put(&value, 8); }
  FormatArgs& PushQuad(const Quad& value) { return Push64(value.value()); }
  // A "*" width or precision: a 16-bit word in a 4-byte slot.
  FormatArgs& PushStar(uint16_t value) { return Push32(value); }
  // A reference slot: "S" (NUL-terminated text, or the destination of a
  // scanned text), "s" (length-prefixed text).
  FormatArgs& PushRef(const void* ref) { return Put(&ref, kRefSize); }
  FormatArgs& PushText(const char* text) { return PushRef(text); }
  // Raw bytes, as for "%8c".
  FormatArgs& PushBytes(const void* data, std::size_t count) { return Put(data, count); }

  // Values at a byte offset (after ScanText stored them); 0 past the end.
  uint16_t Get16(std::size_t at) const { return Get<uint16_t>(at); }
  uint32_t Get32(std::size_t at) const { return Get<uint32_t>(at); }
  uint64_t Get64(std::size_t at) const { return Get<uint64_t>(at); }

  std::size_t Size() const { return size_; }
  // True when a push did not fit; the block then stops at the last whole value.
  bool Overflowed() const { return overflowed_; }

  operator ArgView() const { return {bytes_, size_}; }
  operator ArgSpan() { return {bytes_, size_}; }

 private:
  FormatArgs& Put(const void* data, std::size_t count) {
    if (count > kCapacity - size_) {
      overflowed_ = true;
      return *this;
    }
    std::memcpy(bytes_ + size_, data, count);
    size_ += count;
    return *this;
  }
  template <class T>
  T Get(std::size_t at) const {
    T value = 0;
    if (at <= size_ && sizeof(T) <= size_ - at) std::memcpy(&value, bytes_ + at, sizeof(T));
    return value;
  }

  alignas(8) std::byte bytes_[kCapacity] = {};
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

// An existing plain record as an argument block.
template <class T>
ArgView RecordArgs(const T& record) {
  static_assert(std::is_trivially_copyable_v<T>);
  return std::as_bytes(std::span<const T, 1>(&record, 1));
}
template <class T>
ArgSpan RecordArgsMut(T& record) {
  static_assert(std::is_trivially_copyable_v<T>);
  return std::as_writable_bytes(std::span<T, 1>(&record, 1));
}
