// LZNT1, the compression of NTFS: chunks of up to 4096 bytes, each behind a
// 2-byte header (bits 0-11 the stored size - 3 with the header, i.e. the
// bytes after the header - 1; bit 15 set for a compressed chunk, clear for
// 4096 bytes stored plainly).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr uint32_t Lznt1ChunkSize = 4096;
inline constexpr uint16_t Lznt1Compressed = 0x8000;
inline constexpr uint16_t Lznt1SizeMask = 0x0FFF;

struct Lznt1Decoded {
  std::size_t Produced = 0;  // bytes written from the start of dest
  // A token that cannot be decoded ended decoding: a back-reference at a
  // chunk's first byte or before its start, one growing the chunk past 4096
  // bytes, a token cut off by the end of its chunk, or tokens after the
  // chunk's 4096th byte. The bytes before it are in dest.
  bool Damaged = false;
};

// Decodes the chunks in `source` into `dest` until dest is full, the
// source ends, a header of size 0 ends the data, or a damaged chunk.
Lznt1Decoded DecompressLznt1(std::span<std::byte> dest, std::span<const std::byte> source);
