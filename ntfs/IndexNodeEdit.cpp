// Index node edits in memory.
#include "ntfs/IndexNodeEdit.h"

#include <cstring>

#include "core/MemBlock.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexNode.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

// The walk over a node's entries; each is at least a header long, so it
// ends within the node.
template <class Visit>
void WalkEntries(std::span<const std::byte> node, int64_t nodeVcn, Visit visit) {
  // Both bounds come from the node itself: the used end limits the chain, and Holds stops a header
  // that would run past the span when the index length is too large.
  const RecordBytes in(node);
  const uint64_t end = NodeUsed(node, nodeVcn);
  for (uint64_t at = NodeFirstEntry(node, nodeVcn); at < end && in.Holds(at, IndexEntry::HeaderSize);) {
    const uint64_t length = in.Get(IndexEntry::Length, at);
    const bool last = (in.Get(IndexEntry::Flags, at) & IndexEntry::FlagLast) != 0;
    // A length below 16 ends the walk before `visit` sees the entry; a zero length would otherwise
    // keep `at` in place for ever. The end entry is visited too, then stops the walk whatever
    // `visit` answers.
    if (length < IndexEntry::HeaderSize || !visit(uint32_t(at), uint32_t(length), last) || last) return;
    at += length;
  }
}

}  // namespace

uint32_t NodeHeaderOf(int64_t nodeVcn) {
  return nodeVcn == -1 ? IndexRootValue::NodeHeaderAt : IndexBlockHeader::NodeHeaderAt;
}

uint32_t NodeUsed(std::span<const std::byte> node, int64_t nodeVcn) {
  const uint32_t header = NodeHeaderOf(nodeVcn);
  // The stored length counts from the node header, not from the start of the buffer: a root with
  // index length 32 uses 16 + 32 = 48 bytes.
  return header + uint32_t(RecordBytes(node).Get(IndexNodeHeader::IndexLength, header));
}

void SetNodeUsed(std::span<std::byte> node, int64_t nodeVcn, uint32_t used) {
  const uint32_t header = NodeHeaderOf(nodeVcn);
  // `used` must be at least the header's position, or the unsigned subtraction wraps.
  PutField(node, IndexNodeHeader::IndexLength, used - header, header);
  // An INDX block keeps its allocated length, which covers the room up to the block's end and does
  // not follow the entries.
  if (nodeVcn == -1) PutField(node, IndexNodeHeader::AllocatedLength, used - header, header);
}

uint32_t NodeFirstEntry(std::span<const std::byte> node, int64_t nodeVcn) {
  return uint32_t(FirstEntryOffset(node, nodeVcn));
}

bool NodeHasChildren(std::span<const std::byte> node, int64_t nodeVcn) {
  return (RecordBytes(node).Get(IndexNodeHeader::Flags, NodeHeaderOf(nodeVcn)) & IndexNodeHeader::FlagHasChildren) != 0;
}

// Changes the header's flag alone. The entries' own child flags must be brought in line by the
// caller, since ValidateIndexNode wants them equal.
void SetNodeHasChildren(std::span<std::byte> node, int64_t nodeVcn, bool children) {
  const uint32_t header = NodeHeaderOf(nodeVcn);
  uint64_t flags = RecordBytes(node).Get(IndexNodeHeader::Flags, header);
  flags = children ? flags | IndexNodeHeader::FlagHasChildren : flags & ~uint64_t(IndexNodeHeader::FlagHasChildren);
  PutField(node, IndexNodeHeader::Flags, flags, header);
}

uint32_t EntryLengthAt(std::span<const std::byte> node, uint32_t offset) {
  return uint32_t(IndexEntryAt(node, offset).size());
}

// A chain that breaks off before an entry flagged as last gives NoEntry, which callers can take as
// a damaged node.
uint32_t EndEntryOf(std::span<const std::byte> node, int64_t nodeVcn) {
  uint32_t found = NoEntry;
  WalkEntries(node, nodeVcn, [&](uint32_t at, uint32_t, bool last) {
    if (last) found = at;
    return true;
  });
  return found;
}

uint32_t EntryBefore(std::span<const std::byte> node, int64_t nodeVcn, uint32_t offset) {
  uint32_t found = NoEntry;
  WalkEntries(node, nodeVcn, [&](uint32_t at, uint32_t length, bool) {
    if (at + length == offset) found = at;
    // Goes on only while entries end short of `offset`. With an entry at 0x40 of length 0x60,
    // offset 0xA0 finds 0x40; the first entry's offset, or one in the middle of an entry, finds
    // nothing.
    return at + length < offset;
  });
  return found;
}

uint32_t LastRealEntry(std::span<const std::byte> node, int64_t nodeVcn) {
  uint32_t found = NoEntry;
  WalkEntries(node, nodeVcn, [&](uint32_t at, uint32_t, bool last) {
    // Each real entry replaces the one before, so the last stays; a node with just its end entry
    // gives NoEntry.
    if (!last) found = at;
    return true;
  });
  return found;
}

uint32_t EntryCount(std::span<const std::byte> node, int64_t nodeVcn) {
  uint32_t n = 0;
  WalkEntries(node, nodeVcn, [&](uint32_t, uint32_t, bool) {
    ++n;
    return true;
  });
  return n;
}

// `entry` must not lie in the bytes being moved, as they shift before it is copied. With 48 bytes
// used, 96 bytes inserted at 32 push the 16-byte end entry to 128 and make 144 used.
void InsertEntryBytes(std::span<std::byte> node, int64_t nodeVcn, uint32_t at, std::span<const std::byte> entry) {
  const uint32_t used = NodeUsed(node, nodeVcn);
  std::memmove(node.data() + at + entry.size(), node.data() + at, used - at);
  std::memcpy(node.data() + at, entry.data(), entry.size());
  SetNodeUsed(node, nodeVcn, used + uint32_t(entry.size()));
}

void CutEntryBytes(std::span<std::byte> node, int64_t nodeVcn, uint32_t at) {
  const uint32_t used = NodeUsed(node, nodeVcn);
  // The length is read before the move, which puts the next entry's header at `at`.
  const uint32_t length = EntryLengthAt(node, at);
  std::memmove(node.data() + at, node.data() + at + length, used - at - length);
  // Clears the freed tail, so that no bytes of an old entry stay behind the used part; a block is
  // written at its full size. Cutting 96 bytes at 32 from 144 used clears 48 to 143.
  std::memset(node.data() + used - length, 0, length);
  SetNodeUsed(node, nodeVcn, used - length);
}

void SetEntryChild(std::span<std::byte> node, uint32_t offset, int64_t vcn) {
  const uint32_t length = EntryLengthAt(node, offset);
  // Only room for a header and a VCN is tested, not the child flag: on an entry without a child
  // the VCN would land on the end of its key.
  if (length >= IndexEntry::HeaderSize + IndexEntry::ChildVcnSize)
    PutLe(node, uint64_t(offset) + length - IndexEntry::ChildVcnSize, 8, uint64_t(vcn));
}

uint32_t PutEndEntry(std::span<std::byte> at, int64_t childVcn) {
  // VCN 0 is a valid child, so the test is for a negative number, not for zero.
  const uint32_t length = IndexEntry::HeaderSize + (childVcn >= 0 ? IndexEntry::ChildVcnSize : 0);
  std::memset(at.data(), 0, length);
  PutField(at, IndexEntry::Length, length);
  PutField(at, IndexEntry::Flags, IndexEntry::FlagLast | (childVcn >= 0 ? IndexEntry::FlagSubNode : 0));
  if (childVcn >= 0) PutLe(at, IndexEntry::HeaderSize, 8, uint64_t(childVcn));
  return length;
}

std::byte* CopyEntryWithChild(std::span<const std::byte> entry, int64_t childVcn) {
  const RecordBytes in(entry);
  const bool had = HasSubNode(entry);
  // `entry` must span exactly one entry, since its child field is found from the end. A 0x60-byte
  // entry with a child becomes 0x58 bytes without one; changes of 8 keep the length a multiple of
  // 8.
  const uint64_t body = entry.size() - (had ? IndexEntry::ChildVcnSize : 0);
  const uint64_t length = body + (childVcn >= 0 ? IndexEntry::ChildVcnSize : 0);
  auto* copy = static_cast<std::byte*>(MemAlloc(int32_t(length)));
  if (!copy) return nullptr;
  const std::span<std::byte> out(copy, std::size_t(length));
  std::memcpy(copy, entry.data(), std::size_t(body));
  // The copied header still holds the old length and flags, so both are written anew. Other flags
  // stay, so a copied end entry remains one.
  PutField(out, IndexEntry::Length, length);
  const uint64_t flags = in.Get(IndexEntry::Flags) & ~uint64_t(IndexEntry::FlagSubNode);
  PutField(out, IndexEntry::Flags, flags | (childVcn >= 0 ? IndexEntry::FlagSubNode : 0));
  if (childVcn >= 0) PutLe(out, body, 8, uint64_t(childVcn));
  return copy;
}
