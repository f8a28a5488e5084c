// Edits of a folder index node held in memory: the root node inside an
// $INDEX_ROOT value (node VCN -1) or the node of an INDX block, read and
// checked by ReadIndexRoot or ReadIndexBlock. Entries are moved as whole
// byte runs; the node header's index length follows. Nothing here reaches
// the disk (WriteIndexNode writes a node).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// No entry: the answer of the lookups below when there is none.
inline constexpr uint32_t NoEntry = UINT32_MAX;

// Where the node header lies: 0x10 in a root value, 0x18 in an INDX block.
uint32_t NodeHeaderOf(int64_t nodeVcn);
// The bytes of the node in use: the header's position and its index length.
uint32_t NodeUsed(std::span<const std::byte> node, int64_t nodeVcn);
// Sets the index length for `used` bytes; in a root value the allocated
// length too, which equals it there.
void SetNodeUsed(std::span<std::byte> node, int64_t nodeVcn, uint32_t used);
// The offset of the first entry.
uint32_t NodeFirstEntry(std::span<const std::byte> node, int64_t nodeVcn);
// Whether the node's entries have child nodes (the header's flag).
bool NodeHasChildren(std::span<const std::byte> node, int64_t nodeVcn);
void SetNodeHasChildren(std::span<std::byte> node, int64_t nodeVcn, bool children);

// The length of the entry at `offset` (0 when it does not lie in the node).
uint32_t EntryLengthAt(std::span<const std::byte> node, uint32_t offset);
// The offset of the end entry, of the entry that ends where `offset` starts,
// and of the last real entry: NoEntry when there is none.
uint32_t EndEntryOf(std::span<const std::byte> node, int64_t nodeVcn);
uint32_t EntryBefore(std::span<const std::byte> node, int64_t nodeVcn, uint32_t offset);
uint32_t LastRealEntry(std::span<const std::byte> node, int64_t nodeVcn);
// The number of entries, the end entry included.
uint32_t EntryCount(std::span<const std::byte> node, int64_t nodeVcn);

// Moves the used bytes from `at` up and copies `entry` there; the caller has
// checked that the node's buffer holds used + entry length bytes.
void InsertEntryBytes(std::span<std::byte> node, int64_t nodeVcn, uint32_t at, std::span<const std::byte> entry);
// Cuts the entry at `at` out of the node.
void CutEntryBytes(std::span<std::byte> node, int64_t nodeVcn, uint32_t at);
// The child VCN of the entry at `offset`, which has one.
void SetEntryChild(std::span<std::byte> node, uint32_t offset, int64_t vcn);

// An end entry: 16 bytes, or 24 with the child `childVcn` (not -1).
uint32_t PutEndEntry(std::span<std::byte> at, int64_t childVcn);
// A copy of an entry (a MemBlock) with a child field holding `childVcn`, or
// without one when it is -1; nil when memory is short.
std::byte* CopyEntryWithChild(std::span<const std::byte> entry, int64_t childVcn);
