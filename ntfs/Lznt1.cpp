// LZNT1 decoding.
#include "ntfs/Lznt1.h"

#include <algorithm>

namespace {

uint16_t U16(std::span<const std::byte> s, std::size_t at) {
  return uint16_t(uint16_t(s[at]) | uint16_t(s[at + 1]) << 8);
}

// Decodes one compressed chunk's tokens (`in`, without its header) into
// `out` (at most one chunk) and returns the bytes produced. `whole` says
// that `in` holds all the chunk's stored bytes: a token cut off at its end
// is then damage, not the end of what the caller read. Decoding ends when
// out is full or at the first damaged token (`damaged` set).
std::size_t DecodeChunk(std::span<std::byte> out, std::span<const std::byte> in, bool whole, bool& damaged) {
  std::size_t src = 0, pos = 0;
  while (src < in.size()) {
    const auto flags = uint8_t(in[src++]);
    for (int bit = 0; bit < 8 && src < in.size(); ++bit) {
      if (pos >= out.size()) {
        // Out is full; only a chunk that goes on past its 4096 bytes is damaged.
        damaged = pos >= Lznt1ChunkSize;
        return pos;
      }
      if (!(flags & (1u << bit))) {
        out[pos++] = in[src++];
        continue;
      }
      if (in.size() - src < 2) {
        damaged = whole;
        return pos;
      }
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
        return pos;
      }
      length = std::min(length, out.size() - pos);
      for (std::size_t i = 0; i < length; ++i, ++pos) out[pos] = out[pos - back];
    }
  }
  return pos;
}

}  // namespace

Lznt1Decoded DecompressLznt1(std::span<std::byte> dest, std::span<const std::byte> source) {
  Lznt1Decoded decoded;
  std::size_t src = 0, chunkAt = 0;
  while (chunkAt < dest.size() && source.size() - src >= 2) {
    const uint16_t header = U16(source, src);
    if ((header & Lznt1SizeMask) == 0) break;  // the end of the data
    const std::size_t want = std::min<std::size_t>(Lznt1ChunkSize, dest.size() - chunkAt);
    src += 2;
    if (!(header & Lznt1Compressed)) {
      // Stored plainly: 4096 bytes follow the header.
      if (source.size() - src < want) break;
      std::copy_n(source.begin() + std::ptrdiff_t(src), want, dest.begin() + std::ptrdiff_t(chunkAt));
      decoded.Produced = chunkAt + want;
      src += Lznt1ChunkSize;
      if (src > source.size()) break;
    } else {
      const std::size_t stored = std::size_t(header & Lznt1SizeMask) + 1;
      const bool whole = source.size() - src >= stored;
      const std::size_t end = whole ? src + stored : source.size();
      const std::size_t n =
          DecodeChunk(dest.subspan(chunkAt, want), source.subspan(src, end - src), whole, decoded.Damaged);
      decoded.Produced = chunkAt + n;
      if (decoded.Damaged || !whole) break;
      src = end;
    }
    chunkAt += Lznt1ChunkSize;
  }
  return decoded;
}
