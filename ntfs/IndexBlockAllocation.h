// The INDX blocks of a folder index: bit n of the $BITMAP $I30 marks block n
// of the $INDEX_ALLOCATION $I30 (VCN n x VCNs per block) in use. Blocks are
// handed out lowest first; one past the allocation's end grows it. Freed
// blocks keep their bytes and the allocation never shrinks.
#pragma once

#include <cstdint>

#include "ntfs/NtfsResult.h"

struct NtfsFile;

// Takes a block: the first one whose bit is clear, else one more at the end
// of the allocation (an empty INDX block is written there, growing it, before
// its bit is set), the bitmap growing by 8 bytes when all its bits are in
// use. A folder without $INDEX_ALLOCATION $I30 first gets one (made
// non-resident with one block allocated) with a $BITMAP $I30 of 8 zero
// bytes; when anything after that fails, both leave the file again. `vcn` is
// the block's VCN, -1 on failure. A block inside the data keeps its old
// bytes: the caller overwrites them. The folder's record changes in memory
// only: FlushFile writes it. ErrInvalid for a missing $BITMAP or one that
// does not cover the blocks; ErrNoSpace, ErrRecordFull and the other
// errors of the growth; ErrIo for a short transfer.
NtfsResult AllocateIndexBlock(NtfsFile& folder, uint32_t vcnsPerBlock, uint32_t blockSize, int64_t& vcn);

// Takes an $INDEX_ALLOCATION $I30 and its $BITMAP $I30 that
// AllocateIndexBlock added and that were not yet written out of the folder
// again, freeing their clusters.
void DropNewIndexAllocation(NtfsFile& folder);

// Clears the block's bit. ErrInvalid without a $BITMAP $I30 or for a bit
// beyond it.
NtfsResult FreeIndexBlock(NtfsFile& folder, int64_t vcn, uint32_t vcnsPerBlock, uint32_t blockSize);
