// Mapping pairs: the run list of a non-resident attribute. Each run is a
// header byte (low nibble: bytes of the run length, high nibble: bytes of the
// cluster offset), the length (unsigned) and the offset (signed, from the
// previous run's first cluster; the first run's from 0). An offset of no
// bytes makes the run sparse; a header byte of 0 ends the list.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// Cluster numbers (LCN) and virtual cluster numbers (VCN) are signed; -1
// stands for no value.
inline constexpr int64_t NoCluster = -1;
// The largest cluster number and run length the engine handles: its length
// and offset fields are at most four bytes.
inline constexpr int64_t MaxClusterNumber = INT32_MAX;

struct MappingPair {
  uint32_t Length = 0;  // clusters, 1 to MaxClusterNumber
  int64_t Lcn = 0;      // the run's first cluster; unchanged by a sparse run
  bool Sparse = false;
};

// Decodes the run at `cursor` in `pairs`. `run.Lcn` holds the previous run's
// cluster (0 before the first run) and is replaced only when a run is
// decoded. 0: one run decoded, the cursor past it. -1: the end of the list
// (fewer than 2 bytes left or a header byte of 0: the cursor stays on it) or
// a damaged run: a length or offset field of no or more than 4 bytes, a
// field past the end, a length of 0 or above MaxClusterNumber, or clusters
// outside 0..MaxClusterNumber (the cursor then stands past what was read).
// Defined below, inline: it is the hot path of every run-list walk.
inline int DecodeMappingPair(std::span<const std::byte> pairs, std::size_t& cursor, MappingPair& run);

// The VCN that maps to cluster `lcn` in the runs of a non-resident attribute
// record (the span holds the record), or -1. The runs are walked from the
// record's start VCN to its last VCN; when two runs cover the cluster, the
// later one answers.
int64_t MappingPairsLcnToVcn(std::span<const std::byte> attr, int64_t lcn);

namespace mapping_pairs_detail {

// `size` (0 to 8) little-endian bytes at `p`, which the caller has
// bounds-checked.
inline uint64_t ReadLe(const std::byte* p, unsigned size) {
  uint64_t value = 0;
  for (unsigned i = size; i-- > 0;) value = value << 8 | uint64_t(p[i]);
  return value;
}

inline uint64_t LowBytes(uint64_t value, unsigned size) { return size >= 8 ? value : value & ((uint64_t(1) << (8 * size)) - 1); }

}  // namespace mapping_pairs_detail

// One bounds check covers the whole pair; where 8 bytes follow the header
// both fields come from one load.
inline int DecodeMappingPair(std::span<const std::byte> pairs, std::size_t& cursor, MappingPair& run) {
  using namespace mapping_pairs_detail;
  if (cursor > pairs.size() || pairs.size() - cursor < 2) return -1;
  const std::size_t left = pairs.size() - cursor;
  const std::byte* p = pairs.data() + cursor;
  const unsigned header = unsigned(p[0]);
  if (header == 0) return -1;
  const unsigned lengthSize = header & 0x0F, offsetSize = header >> 4;
  if (1 + lengthSize + offsetSize > left) {
    cursor += 1;
    return -1;
  }
  cursor += 1 + lengthSize + offsetSize;
  if (lengthSize < 1 || lengthSize > 4 || offsetSize > 4) return -1;
  uint64_t fields;
  if (std::endian::native == std::endian::little && left >= 9)
    std::memcpy(&fields, p + 1, 8);
  else
    fields = ReadLe(p + 1, lengthSize + offsetSize);
  const uint64_t length = LowBytes(fields, lengthSize);
  if (length == 0 || length > uint64_t(MaxClusterNumber)) return -1;
  int64_t lcn = run.Lcn;
  if (offsetSize != 0) {
    // The offset sign-extended from its top byte.
    const unsigned shift = 64 - 8 * offsetSize;
    lcn += int64_t((fields >> (8 * lengthSize)) << shift) >> shift;
    // A run's clusters are real ones: never below 0, never past the largest
    // cluster number.
    if (lcn < 0 || lcn > MaxClusterNumber - int64_t(length) + 1) return -1;
  }
  run.Length = uint32_t(length);
  run.Lcn = lcn;
  run.Sparse = offsetSize == 0;
  return 0;
}

