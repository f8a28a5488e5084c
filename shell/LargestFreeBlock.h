// Sizing the file panels' item arrays to the memory there is.
#pragma once

#include <cstdint>

#include "core/MemBlock.h"

// The largest free heap block in bytes (FFF8h at most, 0 below 32), measured
// while two 4 KB blocks are held, so that 8 KB stay for the rest of the
// program beside the block the caller takes next. 0 when those two cannot
// be had.
uint16_t LargestFreeBlock();

// A block of as many items of itemSize bytes as the largest free block
// takes, never fewer than 32; capacity gets the item count, 0 (and nil)
// when no block could be had.
MemBlock AllocLargestArray(uint16_t itemSize, uint16_t& capacity);
