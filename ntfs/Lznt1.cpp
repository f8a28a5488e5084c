// LZNT1 decoding.
#include "ntfs/Lznt1.h"

#include <algorithm>

namespace {

uint16_t U16(std::span<const std::byte> s, std::size_t at) {
  return uint16_t(uint16_t(s[at]) | uint16_t(s[at + 1]) << 8);
}

// Decodes one compressed chunk's tokens (`in`, without its header) into
// `out` (at most one chunk). Returns the bytes produced, or -1 when the
// chunk is damaged (a back-reference before its start, or more than 4096
// bytes): decoding then ends.
long DecodeChunk(std::span<std::byte> out, std::span<const std::byte> in, bool& damaged) {
  std::size_t src = 0, pos = 0;
  while (src < in.size()) {
    const auto flags = uint8_t(in[src++]);
    for (int bit = 0; bit < 8 && src < in.size(); ++bit) {
      if (pos >= out.size()) return long(pos);
      if (!(flags & (1u << bit))) {
        out[pos++] = in[src++];
        continue;
      }
      if (in.size() - src < 2) return long(pos);
      const uint16_t token = U16(in, src);
      src += 2;
      // The split of a token between offset and length moves with the
      // position: the more bytes lie behind, the more offset bits.
      unsigned lengthBits = 12;
      for (std::size_t p = pos - 1; pos > 0 && p >= 0x10; p >>= 1) --lengthBits;
      const std::size_t back = (std::size_t(token) >> lengthBits) + 1;
      std::size_t length = (std::size_t(token) & ((1u << lengthBits) - 1)) + 3;
      if (pos == 0 || back > pos || pos + length > Lznt1ChunkSize) {
        damaged = true;
        return long(pos);
      }
      length = std::min(length, out.size() - pos);
      for (std::size_t i = 0; i < length; ++i, ++pos) out[pos] = out[pos - back];
    }
  }
  return long(pos);
}

}  // namespace

std::size_t DecompressLznt1(std::span<std::byte> dest, std::span<const std::byte> source) {
  std::size_t src = 0, chunkAt = 0, produced = 0;
  while (chunkAt < dest.size() && source.size() - src >= 2) {
    const uint16_t header = U16(source, src);
    if ((header & Lznt1SizeMask) == 0) break;  // the end of the data
    const std::size_t want = std::min<std::size_t>(Lznt1ChunkSize, dest.size() - chunkAt);
    src += 2;
    if (!(header & Lznt1Compressed)) {
      // Stored plainly: 4096 bytes follow the header.
      if (source.size() - src < want) break;
      std::copy_n(source.begin() + std::ptrdiff_t(src), want, dest.begin() + std::ptrdiff_t(chunkAt));
      produced = chunkAt + want;
      src += Lznt1ChunkSize;
      if (src > source.size()) break;
    } else {
      const std::size_t stored = std::size_t(header & Lznt1SizeMask) + 1;
      const std::size_t end = std::min(source.size(), src + stored);
      bool damaged = false;
      const long n = DecodeChunk(dest.subspan(chunkAt, want), source.subspan(src, end - src), damaged);
      produced = chunkAt + std::size_t(n);
      if (damaged || end < src + stored) break;
      src = end;
    }
    chunkAt += Lznt1ChunkSize;
  }
  return produced;
}
