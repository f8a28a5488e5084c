// Index nodes: the root node inside an $INDEX_ROOT value and the node of an
// INDX block. A node header gives the first entry and the end of the last;
// entries follow one another by their lengths up to the end entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The entry (the span starts at it) is not the end entry of its node; false
// for a span too short to hold an entry header.
bool IsRealIndexEntry(std::span<const std::byte> entry);
// The entry has a child node, whose VCN is in its last 8 bytes.
bool HasSubNode(std::span<const std::byte> entry);
// That child VCN, or -1 when the entry has none or its length does not lie
// inside the span.
int64_t SubNodeVcn(std::span<const std::byte> entry);

// What the keys of a node are: the $FILE_NAME values of a folder index,
// whose names the engine reads, or keys of any other index.
enum class IndexKeys : uint8_t { FileName, Opaque };

// Checks the chain of entries of a node. `vcn` -1: the span is an
// $INDEX_ROOT value (node header at 0x10); any other: an INDX block (header
// at 0x18). The node must end inside the span; each entry must be a multiple
// of 8 bytes long and at least 16, end inside the node, have its child flag
// equal to the node's, and hold its key (and its child VCN) inside itself;
// a $FILE_NAME key must hold its name. The chain must end with an end entry
// exactly at the node's end.
bool ValidateIndexNode(std::span<const std::byte> node, int64_t vcn, IndexKeys keys = IndexKeys::FileName);

// The folder that a folder index root belongs to, from the parent reference
// of its entries: its record number when every real entry names the same
// parent, else -1 (no real entry, differing parents, or a damaged chain).
// `attr` is the $INDEX_ROOT attribute record.
int64_t FolderNumberFromIndexRoot(std::span<const std::byte> attr);
