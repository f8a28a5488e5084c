// Writing the nodes of a folder index ($I30): the root node, which is the
// value of $INDEX_ROOT and reaches the disk with the folder's record
// (FlushFile), and INDX blocks, written to their clusters at once; the
// contents of a new, empty INDX block and of a new folder's empty root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/NtfsResult.h"

struct NtfsFile;
struct NtfsVolume;

// The value of a new folder's $INDEX_ROOT: the header, a node header and an
// end entry.
inline constexpr uint32_t EmptyIndexRootSize = 48;

// Writes a node held in `node` (checked before anything is written) whose
// first `usedBytes` bytes are in use. `vcn` -1: the root; the node header's
// index and allocated lengths become usedBytes - 16 and the $INDEX_ROOT
// $I30 value is resized to usedBytes and overwritten (ErrInvalid without
// one; ErrRecordFull, with the value as it was, when the record cannot hold
// it). Any other VCN: an INDX block inside the $INDEX_ALLOCATION $I30's data
// (never grown here: ErrInvalid past it); its index length becomes
// usedBytes - 24 and blockSize bytes are written with a fresh update
// sequence (the caller's buffer stays fixed up). A short write gives ErrIo;
// a node that fails its check ErrBadRecord.
NtfsResult WriteIndexNode(NtfsFile& folder, int64_t vcn, uint32_t vcnsPerBlock, uint32_t blockSize,
                          std::span<std::byte> node, uint32_t usedBytes);

// Fills `buffer` (the block size) as an empty INDX block of VCN `vcn`: an
// update sequence of one word per 512 bytes at 0x28, the first entry at the
// next multiple of 8 and one end entry; a leaf.
void InitIndexBlock(std::span<std::byte> buffer, const NtfsVolume& vol, int64_t vcn);

// The empty root of a folder index over $FILE_NAME (collation rule 1), with
// the volume's index block size and VCNs per block.
void BuildEmptyIndexRoot(const NtfsVolume& vol, std::span<std::byte, EmptyIndexRootSize> value);
// Adds that root as the $INDEX_ROOT $I30 of a new folder (AddResidentAttr).
NtfsResult AddIndexRoot(NtfsFile& file);
