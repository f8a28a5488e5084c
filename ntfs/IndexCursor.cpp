// The folder index cursor.
#include "ntfs/IndexCursor.h"

#include <algorithm>
#include <cstring>

#include "core/MemBlock.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexNode.h"
#include "ntfs/NameCollation.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"

namespace {

// Walks a folder's index tree, either through the entries in order or down to one name. Opening
// reads the root and seeks; each step moves to the next entry and dives into its child nodes, and
// an enumeration climbs back at a node's end entry. Each level keeps its own buffer, so climbing
// needs no second read. State is 1 while a step may follow, 0 when the name was found and -1 when
// a search ended without it. A successful open must be matched by FindCloseEntry; a failed one has
// already released its buffers.
constexpr uint16_t PathGrowth = 8;

NtfsAttr* Allocation(const IndexCursor& c) {
  return c.AllocationIndex >= 0 && c.Folder && c.AllocationIndex < c.Folder->AttrCount
             ? &c.Folder->Attrs[c.AllocationIndex]
             : nullptr;
}

// The fields that follow from the current entry's offset.
void TakeEntry(IndexCursor& c) {
  c.IsReal = IsRealIndexEntry(c.Entry());
  // Positions put the root first and the blocks behind it: with a 1024-byte record, 4096-byte
  // blocks and one VCN per block, offset 64 in the block at VCN 2 is 8192 + 1024 + 64 = 9280.
  c.Position = c.NodeVcn == -1 ? int64_t(c.EntryOffset)
                               : c.NodeVcn / c.VcnsPerBlock * int64_t(c.BlockSize) + c.MftRecordSize + c.EntryOffset;
}

// Room on the path for one more ancestor and a buffer slot for its child.
bool GrowPath(IndexCursor& c) {
  if (c.Depth < c.Capacity) return true;
  const int32_t capacity = c.Capacity + PathGrowth;
  if (!MemRealloc(c.Path, int32_t(capacity * sizeof(IndexPathStep)))) return false;
  if (!MemRealloc(c.Levels, int32_t((capacity + 1) * sizeof(std::byte*)))) return false;
  // Levels has one slot more than Path, for the root. New slots must be null because CursorDescend
  // allocates only into null slots and FindCloseEntry frees the others. Capacity is raised last,
  // so a failed growth exposes no unset slot.
  std::fill(c.Levels + c.Capacity + 1, c.Levels + capacity + 1, nullptr);
  c.Capacity = uint16_t(capacity);
  return true;
}

// An enumeration enters each block once: a block met again (two entries
// pointing at one child) or more descents than blocks is a damaged index.
bool FirstVisit(IndexCursor& c, int64_t vcn) {
  if (++c.Descents > c.BlockCount) return false;
  const uint64_t block = uint64_t(vcn) / c.VcnsPerBlock;
  if (uint64_t(vcn) % c.VcnsPerBlock != 0 || block >= c.BlockCount) return true;  // the read refuses it
  if (!c.Visited) {
    const uint64_t bytes = (uint64_t(c.BlockCount) + 7) / 8;
    if (bytes > uint64_t(MaxMemBlock)) return true;  // the count alone bounds the walk
    c.Visited = static_cast<uint8_t*>(MemAlloc(int32_t(bytes)));
    if (!c.Visited) return true;
    std::memset(c.Visited, 0, std::size_t(bytes));
  }
  const uint8_t bit = uint8_t(1u << (block % 8));
  if (c.Visited[block / 8] & bit) return false;
  c.Visited[block / 8] |= bit;
  return true;
}

// A search that met an entry equal to the key without regard to case, and
// none equal exactly, stands on the first such entry.
void ReturnToCandidate(IndexCursor& c) {
  NtfsResult ignored = NtfsOk;
  while (c.Depth > c.CandidateDepth) CursorAscend(c, ignored);
  // The search has gone past the candidate in its node, so the offset restored from the path is
  // replaced.
  c.EntryOffset = c.CandidateOffset;
  TakeEntry(c);
  c.State = 0;
}

bool StartWalk(IndexCursor& c, NtfsFile& folder, Utf16Bytes key, bool search, IndexMatch match,
               NtfsResult& error) {
  c = IndexCursor{};
  error = NtfsOk;
  NtfsVolume* v = folder.Volume;
  int index = 0;
  NtfsAttr* root = v ? FindAndLoadAttr(folder, AttrIndexRoot, I30Name, index) : nullptr;
  if (!root) {
    error = ErrInvalid;
    return false;
  }
  c.Key = key;
  c.Searching = search;
  c.Match = match;
  c.Folder = &folder;
  c.Upcase = v->Upcase;
  c.NodeVcn = -1;
  std::byte head[32];
  IoRequest request{0, reinterpret_cast<uint8_t*>(head), sizeof head};
  if ((error = ReadAttrData(v, &folder, *root, 0, request)) != NtfsOk) return false;
  if (request.Count < sizeof head) {
    error = ErrIo;
    return false;
  }
  const RecordBytes in(head);
  c.MftRecordSize = v->MftRecordSize;
  c.BlockSize = uint32_t(in.Get(IndexRootValue::BlockSize));
  c.VcnsPerBlock = uint32_t(in.Get(IndexRootValue::ClustersPerBlock));
  // Both values are divisors further on, here and in TakeEntry, so zero must stop the walk now.
  if (c.BlockSize == 0 || c.VcnsPerBlock == 0 || c.BlockSize % c.VcnsPerBlock != 0) {
    error = ErrBadRecord;
    return false;
  }
  NtfsAttr* allocation = FindAttr(folder, AttrIndexAllocation, I30Name, index);
  if (allocation) {
    if (allocation->State == AttrUnloaded && (error = LoadAttr(folder, index)) != NtfsOk) return false;
    c.AllocationIndex = index;
    c.BlockCount = uint32_t(std::min<uint64_t>(folder.Attrs[index].DataSize / c.BlockSize, UINT32_MAX));
  }
  // One size serves every level: a 1024-byte record and 4096-byte blocks give 4096, so a buffer
  // can hold either kind of node.
  c.NodeSize = std::max(c.MftRecordSize, allocation ? c.BlockSize : 0);
  if (c.NodeSize > uint32_t(MaxMemBlock) || !(c.Levels = static_cast<std::byte**>(MemAlloc(sizeof(std::byte*))))) {
    error = ErrNoMemory;
    return false;
  }
  c.Levels[0] = static_cast<std::byte*>(MemAlloc(int32_t(c.NodeSize)));
  if (!c.Levels[0]) {
    error = ErrNoMemory;
  } else {
    error = ReadIndexRoot(folder, {c.Levels[0], c.NodeSize}, c.NodeLength);
  }
  if (error != NtfsOk) {
    FindCloseEntry(c);
    return false;
  }
  c.Node = c.Levels[0];
  c.EntryOffset = uint32_t(FirstEntryOffset(c.NodeBytes(), -1));
  TakeEntry(c);
  c.State = 1;
  if (!CursorSeek(c, error)) {
    FindCloseEntry(c);
    return false;
  }
  return true;
}

}  // namespace

std::span<const std::byte> IndexCursor::Entry() const { return IndexEntryAt(NodeBytes(), EntryOffset); }

bool FindFirstEntry(IndexCursor& cursor, NtfsFile& folder, NtfsResult& error) {
  return StartWalk(cursor, folder, {}, false, IndexMatch::NoCase, error);
}

bool FindFirstEntry(IndexCursor& cursor, NtfsFile& folder, Utf16Bytes key, NtfsResult& error, IndexMatch match) {
  return StartWalk(cursor, folder, key, true, match, error);
}

bool FindNextEntry(IndexCursor& cursor, NtfsResult& error) { return CursorNext(cursor, error); }

void FindCloseEntry(IndexCursor& c) {
  if (c.Levels) {
    for (int d = 0; d <= c.Capacity; ++d)
      if (c.Levels[d]) MemFree(c.Levels[d]);
    MemFree(c.Levels);
  }
  if (c.Path) MemFree(c.Path);
  if (c.Visited) MemFree(c.Visited);
  c.Node = nullptr;
  c.NodeLength = 0;
  c.Depth = c.Capacity = 0;
}

// The cursor stays open when true is returned, also with found false; it then stands in a leaf at
// the entry before which the name belongs, and the caller still has to close it.
bool FindEntry(IndexCursor& cursor, NtfsFile& folder, Utf16Bytes name, bool& found, NtfsResult& error,
               IndexMatch match) {
  found = false;
  if (!FindFirstEntry(cursor, folder, name, error, match)) return false;
  while (cursor.State == 1 && FindNextEntry(cursor, error)) {
  }
  if (error != NtfsOk) {
    FindCloseEntry(cursor);
    return false;
  }
  found = cursor.State == 0;
  return true;
}

NtfsResult CursorDescend(IndexCursor& c) {
  NtfsAttr* allocation = Allocation(c);
  const std::span<const std::byte> entry = c.Entry();
  if (!allocation || !HasSubNode(entry)) return ErrInvalid;
  const int64_t child = SubNodeVcn(entry);
  if (child < 0 || c.Depth >= MaxIndexDepth || child == c.NodeVcn) return ErrBadRecord;
  for (uint16_t d = 0; d < c.Depth; ++d)
    if (c.Path[d].Vcn == child) return ErrBadRecord;
  if (!c.Searching && !FirstVisit(c, child)) return ErrBadRecord;
  if (!GrowPath(c)) return ErrNoMemory;
  // The slot is taken after GrowPath, which may move the array. A buffer left from an earlier
  // descent is reused, so spans into the sibling node it held are no longer valid.
  std::byte*& buffer = c.Levels[c.Depth + 1];
  if (!buffer && !(buffer = static_cast<std::byte*>(MemAlloc(int32_t(c.NodeSize))))) return ErrNoMemory;
  const NtfsResult result =
      ReadIndexBlock(*c.Folder, *allocation, child, c.VcnsPerBlock, c.BlockSize, {buffer, c.NodeSize});
  if (result != NtfsOk) return result;
  // Saved only once the child has been read and checked, so a failed descent leaves the cursor on
  // the parent entry.
  c.Path[c.Depth] = {c.NodeVcn, c.EntryOffset, c.NodeLength};
  ++c.Depth;
  c.Node = buffer;
  c.NodeVcn = child;
  c.NodeLength = c.BlockSize;
  c.EntryOffset = uint32_t(FirstEntryOffset(c.NodeBytes(), child));
  TakeEntry(c);
  return NtfsOk;
}

void CursorAscend(IndexCursor& c, NtfsResult& error) {
  error = NtfsOk;
  if (c.Depth == 0) {
    error = ErrInvalid;
    return;
  }
  --c.Depth;
  const IndexPathStep& step = c.Path[c.Depth];
  c.Node = c.Levels[c.Depth];
  c.NodeVcn = step.Vcn;
  c.NodeLength = step.Length;
  c.EntryOffset = step.EntryOffset;
  TakeEntry(c);
}

bool CursorSeek(IndexCursor& c, NtfsResult& error) {
  error = NtfsOk;
  if (!c.Searching) {
    // The child of an entry holds the names before it, so an enumeration goes down to the leftmost
    // leaf first.
    while (HasSubNode(c.Entry()))
      if ((error = CursorDescend(c)) != NtfsOk) return false;
    return true;
  }
  for (;;) {
    const std::span<const std::byte> entry = c.Entry();
    if (!c.IsReal) {
      // The end entry has no name and counts as lying after every key, so the search continues in
      // its child.
      c.State = -1;
    } else {
      const Utf16Bytes name = IndexEntryName(entry);
      int order = CompareNamesNoCase(c.Key, name, c.Upcase);
      if (order == 0) {
        // Names equal without regard to case stand in the order of their
        // exact units (POSIX names that differ only in case).
        order = CompareNamesExact(c.Key, name);
        // Only the first such entry is kept. A search for readme that passes README and then
        // ReadMe notes README, since capitals have lower units, and comes back to it if no exact
        // readme follows.
        if (order != 0 && c.Match == IndexMatch::NoCase && c.CandidateDepth < 0) {
          c.CandidateDepth = c.Depth;
          c.CandidateOffset = c.EntryOffset;
        }
      }
      c.State = int16_t(order);
      // A key after this entry skips the entry's child, which holds only smaller names; CursorNext
      // takes the next step.
      if (order >= 0) return true;
    }
    if (!HasSubNode(entry)) {
      if (c.CandidateDepth >= 0) ReturnToCandidate(c);
      return true;
    }
    if ((error = CursorDescend(c)) != NtfsOk) return false;
  }
}

bool CursorNext(IndexCursor& c, NtfsResult& error) {
  error = NtfsOk;
  if (c.State < 1) return false;
  if (!c.IsReal) {
    // End entries are stepped onto like others, so a caller tests IsReal before taking a name. The
    // step after the root's own end entry answers false without an error.
    if (c.Depth == 0 || c.Searching) return false;
    // The parent entry sorts after all names in the child just finished and was not yet answered,
    // so it becomes the current entry without moving on.
    CursorAscend(c, error);
    ++c.BlocksFinished;
    return error == NtfsOk;
  }
  const std::span<const std::byte> entry = c.Entry();
  // An empty entry would not move the offset on, and the walk would never end.
  if (entry.empty()) {
    error = ErrBadRecord;
    return false;
  }
  c.EntryOffset += uint32_t(entry.size());
  TakeEntry(c);
  return CursorSeek(c, error);
}
