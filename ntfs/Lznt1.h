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

// Decodes the chunks in `source` into `dest` until dest is full, the
// source ends, or a header of size 0 ends the data. Returns the bytes
// written. A back-reference before the chunk's start, or a chunk growing
// past 4096 bytes, ends decoding there.
std::size_t DecompressLznt1(std::span<std::byte> dest, std::span<const std::byte> source);
