// The cluster allocator of the write engine: runs of free clusters found in
// the volume's $Bitmap (bit n of the bitmap stands for cluster n, 1 = in
// use), runs marked used or free, free clusters counted, and the MftZone:
// the free clusters right after the $MFT's last cluster that ordinary
// allocations leave alone, so that the $MFT can grow contiguously. The zone
// lives in memory only and is worked out again on every mount.
//
// The bitmap is read and written in blocks of at most 1024 bytes through the
// $Bitmap handle. Bits for clusters at or past the cluster count (the padding
// of the bitmap's last bytes) count as used whatever they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/NtfsResult.h"

struct NtfsVolume;

// Allocation flags.
// The run must begin at the LCN given; the MftZone is not excluded.
inline constexpr uint16_t AllocAtLcn = 1;
// Only a run of the whole length wanted counts as success.
inline constexpr uint16_t AllocWhole = 2;

// Sets up the MftZone: the free run that starts right after the $MFT's last
// cluster, at most half the volume. An empty zone when that cluster is in
// use (ErrNoSpace); ErrInvalid when the $MFT has no usable $DATA.
NtfsResult InitMftZone(NtfsVolume& vol);

// Searches the bitmap for `count` free clusters (the length wanted on
// entry). Without AllocAtLcn: the first free run of the whole length
// outside the MftZone, else the longest (the first of equally long ones).
// With AllocAtLcn: the free run that starts at `lcn`, up to the length
// wanted. On success `lcn` and `count` describe the run. ErrNoSpace when no
// free cluster is found (or none at `lcn`; `lcn` -1 and `count` 0 then), and
// with AllocWhole when the run found is shorter than wanted (`lcn` and
// `count` then describe it). Read errors are passed on.
NtfsResult FindFreeClusters(NtfsVolume& vol, int64_t& lcn, int64_t& count, uint16_t flags);

// Finds a run as FindFreeClusters does and marks it used; `lcn` and `count`
// receive it. Without AllocAtLcn, `lcn` is a placement hint (NoCluster for
// none): the free run starting there is taken first, also when shorter than
// wanted unless AllocWhole is given. When nothing outside the MftZone is
// free, the zone hands out its last clusters and ends earlier.
NtfsResult AllocateClusters(NtfsVolume& vol, int64_t& lcn, int64_t& count, uint16_t flags);

// Marks a run free.
NtfsResult FreeClusters(NtfsVolume& vol, int64_t lcn, int64_t count);

// Sets (value true) or clears `count` bits from `firstBit`. Whole 1024-byte
// blocks inside the range are written without being read. ErrInvalid for a
// range that does not lie inside the volume's clusters; a block that fails
// to be read or written ends the call with the blocks before it changed.
NtfsResult SetBitmapRange(NtfsVolume& vol, int64_t firstBit, int64_t count, bool value);

// The volume's free clusters; `longestRun` gets the longest run of them. A
// read error ends the count.
uint64_t CountFreeClusters(NtfsVolume& vol, int64_t& longestRun);

// The scanning step: from bit `bitPos` of `bytes` (bit 0 the least
// significant of byte 0; bits from `bitEnd` on do not count) skips set bits
// and measures the clear bits that follow, at most `wanted`. False when no
// clear bit is left; otherwise `bitPos` is the run's first bit and
// `runLength` its length.
bool FindZeroBitRun(std::span<const std::byte> bytes, uint64_t bitEnd, uint64_t& bitPos, uint64_t& runLength,
                    uint64_t wanted);
