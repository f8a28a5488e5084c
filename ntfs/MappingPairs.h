// Mapping pairs: the run list of a non-resident attribute. Each run is a
// header byte (low nibble: bytes of the run length, high nibble: bytes of the
// cluster offset), the length (unsigned) and the offset (signed, from the
// previous run's first cluster; the first run's from 0). An offset of no
// bytes makes the run sparse; a header byte of 0 ends the list.
#pragma once

#include <cstddef>
#include <cstdint>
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
int DecodeMappingPair(std::span<const std::byte> pairs, std::size_t& cursor, MappingPair& run);

// The VCN that maps to cluster `lcn` in the runs of a non-resident attribute
// record (the span holds the record), or -1. The runs are walked from the
// record's start VCN to its last VCN; when two runs cover the cluster, the
// later one answers.
int64_t MappingPairsLcnToVcn(std::span<const std::byte> attr, int64_t lcn);
