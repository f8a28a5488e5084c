// Reading the nodes of a folder index ($I30): the root node inside the
// $INDEX_ROOT value and the INDX blocks of $INDEX_ALLOCATION, each checked
// before anything walks it, and the parts of an entry the walks take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/NtfsResult.h"
#include "ntfs/Utf16Name.h"

struct NtfsFile;
struct NtfsAttr;

// The deepest index a walk follows. A tree of 32 levels of 4 KiB blocks
// would hold more names than any volume has records; a deeper one is
// damaged (a child that points back at an ancestor).
inline constexpr uint16_t MaxIndexDepth = 32;

// Reads the $INDEX_ROOT $I30 value into `buffer` (at least the volume's MFT
// record size) and checks its node; `length` is the value's length.
// ErrBadRecord for a damaged node; the read's error otherwise.
NtfsResult ReadIndexRoot(NtfsFile& folder, std::span<std::byte> buffer, uint32_t& length);

// Reads the INDX block at `vcn` of the folder's loaded $INDEX_ALLOCATION
// `allocation` into `buffer` (at least `blockSize`), applies its fix-ups and
// checks it. ErrBadRecord for a VCN that is no block start inside the
// allocation, a torn block (also when its node would pass), a block that
// names another VCN as its own, or a damaged node; ErrIo for a short read.
NtfsResult ReadIndexBlock(NtfsFile& folder, NtfsAttr& allocation, int64_t vcn, uint32_t vcnsPerBlock,
                          uint32_t blockSize, std::span<std::byte> buffer);

// The offset of the first entry in a node buffer: a root value (node VCN -1)
// or an INDX block.
uint64_t FirstEntryOffset(std::span<const std::byte> node, int64_t nodeVcn);

// The entry at `offset` of a checked node: its bytes, from its start to its
// length (empty when they do not lie in the node).
std::span<const std::byte> IndexEntryAt(std::span<const std::byte> node, uint64_t offset);
// The name of an entry's $FILE_NAME key; empty for an end entry or when the
// name does not lie inside the entry (before its child VCN).
Utf16Bytes IndexEntryName(std::span<const std::byte> entry);
// The record number of the entry's file reference (48 bits).
int64_t IndexEntryRecord(std::span<const std::byte> entry);

// The number of entries in the node before the entry at `entryOffset`: its
// ordinal from 0. The walk starts at the node's own first-entry offset and
// stops at an entry length that could not be walked.
uint32_t CountEntriesBefore(int64_t nodeVcn, std::span<const std::byte> node, uint64_t entryOffset);
