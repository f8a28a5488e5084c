// The cursor over a folder index ($I30): an in-order walk of the B+ tree,
// for an enumeration of every entry or a search for one name.
//
// Enumeration: FindFirstEntry without a name, then FindNextEntry while it
// answers true, taking the current entry whenever IsReal is set (end
// entries pass by with IsReal clear). Search: FindFirstEntry with the name,
// then FindNextEntry while the state is 1; state 0 is found (the current
// entry is the name's), state -1 absent (the cursor stands where the name
// would be inserted). FindCloseEntry follows whenever FindFirstEntry
// answered true; after a false answer (with its error) the cursor must not
// be used again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/NtfsResult.h"
#include "ntfs/Utf16Name.h"

struct NtfsFile;
struct UpcaseTable;

// How a search takes case. Both find an entry whose name equals the key
// exactly, also where the folder holds POSIX names that differ only in case.
enum class IndexMatch : uint8_t {
  NoCase,  // else the first entry equal to the key without regard to case
  Exact,   // else absent, standing where the name belongs in the index order
};

// One ancestor of the current node: its VCN (-1 the root), the offset of
// the entry whose child the walk went down, and the bytes of its buffer
// that hold it.
struct IndexPathStep {
  int64_t Vcn = -1;
  uint32_t EntryOffset = 0;
  uint32_t Length = 0;
};

struct IndexCursor {
  Utf16Bytes Key;                   // the name searched for; not owned
  bool Searching = false;           // false: an enumeration
  IndexMatch Match = IndexMatch::NoCase;
  std::byte* PendingEntry = nullptr;  // for the insertion path; nil after FindFirstEntry
  int64_t SplitVcn = -1;              // for the insertion path
  uint32_t NodesWritten = 0;          // by the insertion and removal paths
  NtfsFile* Folder = nullptr;       // not owned
  const UpcaseTable* Upcase = nullptr;  // the volume's table, or nil for the built-in tables
  int64_t NodeVcn = -1;             // of the node in Node; -1 the root
  uint32_t EntryOffset = 0;         // of the current entry in Node
  uint32_t NodeSize = 0;            // bytes of each node buffer
  std::byte* Node = nullptr;        // the current node, checked and fixed up: Levels[Depth]
  uint32_t NodeLength = 0;          // bytes of Node that hold the node (the root value's length, the block size)
  bool IsReal = false;              // the current entry is not an end entry
  int16_t State = 1;                // 1 go on, 0 found, -1 absent
  uint32_t VcnsPerBlock = 0;
  uint32_t MftRecordSize = 0;
  uint32_t BlockSize = 0;
  int AllocationIndex = -1;         // of $INDEX_ALLOCATION $I30 in the folder's table; -1 none
  int64_t Position = 0;             // of the current entry in the whole index
  uint32_t BlockCount = 1;
  uint32_t BlocksFinished = 0;      // raised whenever the walk leaves a child node
  uint16_t Depth = 0;               // ancestors on the path
  uint16_t Capacity = 0;            // of Path and Levels
  IndexPathStep* Path = nullptr;    // MemBlock of Capacity steps; the ancestors, root first
  // MemBlock of Capacity + 1 node buffers (MemBlocks, nil until a level is
  // first reached), one per level, so that going up needs no read: the node
  // at depth d stays in Levels[d] while the walk is below it.
  std::byte** Levels = nullptr;
  // A search's first entry equal to the key without regard to case: its
  // depth and offset (Depth -1: none).
  int32_t CandidateDepth = -1;
  uint32_t CandidateOffset = 0;
  // An enumeration's record of the blocks it went into (a MemBlock of
  // BlockCount bits, nil when too large) and the count of descents.
  uint8_t* Visited = nullptr;
  uint32_t Descents = 0;

  // The current entry: from its start to its length.
  std::span<const std::byte> Entry() const;
  std::span<const std::byte> NodeBytes() const { return {Node, NodeLength}; }
};

// Starts an enumeration of the folder's $I30 index, or a search for `key`.
// False with `error` set when the index cannot be walked: ErrInvalid
// without an $INDEX_ROOT $I30 (or for a child without $INDEX_ALLOCATION),
// ErrBadRecord for a damaged node or a loop of nodes, ErrNoMemory, ErrIo.
bool FindFirstEntry(IndexCursor& cursor, NtfsFile& folder, NtfsResult& error);
bool FindFirstEntry(IndexCursor& cursor, NtfsFile& folder, Utf16Bytes key, NtfsResult& error,
                    IndexMatch match = IndexMatch::NoCase);
bool FindNextEntry(IndexCursor& cursor, NtfsResult& error);
void FindCloseEntry(IndexCursor& cursor);

// A whole search: FindFirstEntry and FindNextEntry until the state is
// settled. True when the walk worked (then the cursor must be closed);
// `found` tells whether the state is 0.
bool FindEntry(IndexCursor& cursor, NtfsFile& folder, Utf16Bytes name, bool& found, NtfsResult& error,
               IndexMatch match = IndexMatch::NoCase);

// The steps of the walk.
NtfsResult CursorDescend(IndexCursor& cursor);
void CursorAscend(IndexCursor& cursor, NtfsResult& error);
bool CursorSeek(IndexCursor& cursor, NtfsResult& error);
bool CursorNext(IndexCursor& cursor, NtfsResult& error);
