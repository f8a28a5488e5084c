// Little-endian stores into an NTFS record held in memory, the counterpart
// of RecordBytes for the write engine. A store that would not lie wholly
// inside the span is not made and answers false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/RecordField.h"

inline bool PutLe(std::span<std::byte> bytes, uint64_t offset, std::size_t size, uint64_t value) {
  if (size > 8 || offset > bytes.size() || bytes.size() - offset < size) return false;
  for (std::size_t i = 0; i < size; ++i) bytes[std::size_t(offset) + i] = std::byte(uint8_t(value >> (8 * i)));
  return true;
}

// A field of a layout table, for a structure that starts `base` bytes into
// the span.
inline bool PutField(std::span<std::byte> bytes, const RecordField& field, uint64_t value, uint64_t base = 0) {
  return PutLe(bytes, base + field.Offset, field.Size, value);
}

inline constexpr uint64_t RoundUp8(uint64_t n) { return (n + 7) & ~uint64_t(7); }
