// Bounds-checked little-endian reads of an NTFS record held in memory. Record
// bytes come from a disk and are untrusted: a field that does not lie wholly
// inside the span reads as 0 and sets the reader's fault flag; nothing is
// ever read past the end. Offsets are added in 64 bits, so no length or
// offset field of a record can wrap round to a position inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/RecordField.h"

class RecordBytes {
 public:
  explicit RecordBytes(std::span<const std::byte> bytes) : bytes_(bytes) {}

  // Whether `size` bytes at `offset` lie inside the span.
  bool Holds(uint64_t offset, uint64_t size) const {
    return offset <= bytes_.size() && bytes_.size() - offset >= size;
  }

  uint64_t Unsigned(uint64_t offset, std::size_t size) const {
    if (size > 8 || !Holds(offset, size)) {
      fault_ = true;
      return 0;
    }
    uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | uint64_t(bytes_[offset + i]);
    return value;
  }
  // A two's-complement field of 1 to 8 bytes, sign-extended.
  int64_t Signed(uint64_t offset, std::size_t size) const {
    const uint64_t value = Unsigned(offset, size);
    if (size == 0 || size >= 8) return int64_t(value);
    const uint64_t sign = uint64_t(1) << (8 * size - 1);
    return int64_t(value ^ sign) - int64_t(sign);
  }

  uint8_t U8(uint64_t offset) const { return uint8_t(Unsigned(offset, 1)); }
  uint16_t U16(uint64_t offset) const { return uint16_t(Unsigned(offset, 2)); }
  uint32_t U32(uint64_t offset) const { return uint32_t(Unsigned(offset, 4)); }
  uint64_t U64(uint64_t offset) const { return Unsigned(offset, 8); }

  // A field of a layout table, for a structure that starts `base` bytes
  // into the span (an index node header inside a value, an entry in a node).
  uint64_t Get(const RecordField& field, uint64_t base = 0) const {
    return Unsigned(base + field.Offset, field.Size);
  }
  int64_t GetSigned(const RecordField& field, uint64_t base = 0) const {
    return Signed(base + field.Offset, field.Size);
  }

  // The `size` bytes at `offset`, or an empty span (and the fault flag)
  // when they do not all lie inside.
  std::span<const std::byte> Bytes(uint64_t offset, uint64_t size) const {
    if (!Holds(offset, size)) {
      fault_ = true;
      return {};
    }
    return bytes_.subspan(std::size_t(offset), std::size_t(size));
  }

  std::size_t Size() const { return bytes_.size(); }
  std::span<const std::byte> Span() const { return bytes_; }
  bool Fault() const { return fault_; }

 private:
  std::span<const std::byte> bytes_;
  mutable bool fault_ = false;
};
