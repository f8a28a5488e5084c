// Cluster chains as run lists: the chain the allocation table (or the link
// table) gives, the chain a file or folder is read through, and the first
// cluster of a deleted FAT32 entry whose high cluster word is lost.
#pragma once

#include <cstdint>

#include "fat/FatResult.h"

struct FatVolume;
class RunList;

// Fills `runs` (freed first) with the chain from `start`. FatOk when it
// ends with an end mark. When it leaves the clusters 2 .. highest, meets a
// bad or reserved mark, or comes back to a cluster it has passed (a loop),
// "FAT error" is on the message line and the result is FatNotReadable with
// the runs up to there: a looping chain keeps each of its clusters once, up
// to the link that goes back. A start of 0 or less gives FatNotReadable and
// no runs. When the list cannot grow, "Not enough memory to process runs",
// the list is freed and the result is FatNoMemory.
FatResult BuildChainRunList(FatVolume& volume, RunList& runs, int32_t start);

// The run list a file or folder is read through: the chain from `start`,
// continued contiguously (never past the highest cluster) when it is
// shorter than `expectedSize` bytes, so that a cut chain, or a volume
// worked without a table, still reads. A folder (`expectedSize` 0) whose
// chain breaks off while its last slot is in use is taken as 2 MiB. On
// FAT12/16, start 0 is the root region: the single run (0, 1). False when
// no list was built: a start outside 2 .. highest (but that root), or no
// memory. `chain`, when given, receives BuildChainRunList's result (FatOk
// for a whole chain; the root region is one; FatNoMemory when even the
// root's one run could not be had).
bool OpenChain(FatVolume& volume, int32_t start, uint32_t expectedSize, RunList& runs, FatResult* chain = nullptr);

// The first cluster of a deleted FAT32 entry whose high cluster word was
// cleared: the first of low16, low16 + 65536, low16 + 2 × 65536, ... up to
// the highest cluster whose table entry is free; -1 when none is. Without a
// table every cluster is free, so that is low16 itself when it is a valid
// cluster. `size` (bytes) is not used to judge a candidate.
int32_t GuessStartCluster(FatVolume& volume, uint16_t low16, uint32_t size);
