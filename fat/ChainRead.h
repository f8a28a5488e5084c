// Reading the bytes of a chain through its runs: holes and whatever lies
// past the runs read as zeros, the FAT12/16 root region straight from its
// sectors. Nothing here writes.
#pragma once

#include <cstdint>

#include "disk/IoRequest.h"
#include "fat/FatResult.h"

struct FatVolume;
class RunList;

// The per-run reader that ReadThroughRuns calls for each piece that lies in
// one run: `Transfer` moves the request's count of bytes that start
// `byteOffset` bytes into unit `cluster` (the offset may pass the unit),
// advancing the buffer by them.
struct ClusterReader {
  void* Context = nullptr;  // the FatVolume for FatTransferClusters
  FatResult (*Transfer)(void* context, int32_t cluster, uint32_t byteOffset, IoRequest& request) = nullptr;
  uint32_t UnitSize = 0;    // bytes of a unit (the volume's cluster)
};

// The request's bytes from `byteOffset` bytes into unit `unit` of the
// list. On return the count is the bytes inside the list and the buffer is
// advanced by them; the rest of what was asked is zeros. Holes read as
// zeros and give FatNotReadable; a failing piece gives its result.
FatResult ReadThroughRuns(const ClusterReader& reader, const RunList& runs, int64_t unit, uint32_t byteOffset,
                          IoRequest& request);

// The ClusterReader callback of a volume: the bytes at `byteOffset` of
// cluster `cluster` (the offset may pass the cluster). A piece that is not
// wholly in clusters 2 .. highest gives "read/write beyond the end of
// volume" on the message line, zeros and FatBeyondVolume; a failed disk
// read FatNotReadable (zeros); a write request FatNotReadable, the caller's
// bytes untouched. The buffer advances by the count.
FatResult FatTransferClusters(void* volume, int32_t cluster, uint32_t byteOffset, IoRequest& request);

// Reads (never writes) the request's count of bytes at `byteOffset` of the
// chain; on return the count is the bytes that belong to the chain, the
// buffer is advanced by them and the rest of what was asked is zeros. A
// list whose first run starts at cluster 0 is the FAT12/16 root region,
// read from its sectors: nothing at or past its end (FatNotReadable).
FatResult ReadChainBytes(FatVolume& volume, const RunList& runs, uint64_t byteOffset, IoRequest& request);
