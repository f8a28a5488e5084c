// Folder index insertion: planning, block splits and the root.
#include "ntfs/IndexInsertion.h"

#include <algorithm>
#include <cstring>

#include "core/MemBlock.h"
#include "ntfs/AttrSize.h"
#include "ntfs/FlushFile.h"
#include "ntfs/IndexBlockAllocation.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexEntryBuilding.h"
#include "ntfs/IndexNode.h"
#include "ntfs/IndexNodeEdit.h"
#include "ntfs/IndexNodeWrite.h"
#include "ntfs/NameCollation.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

constexpr uint32_t MaxNameUnits = 255;
constexpr uint32_t EndWithChild = IndexEntry::HeaderSize + IndexEntry::ChildVcnSize;

uint32_t Length(const std::byte* entry) { return uint32_t(RecordBytes({entry, MemSize(entry)}).Get(IndexEntry::Length)); }

// One node of the insertion path, from the cursor: its buffer, VCN (-1 the
// root) and the place where the entry coming from below goes in.
struct Level {
  std::byte* node = nullptr;
  int64_t vcn = -1;
  uint32_t position = 0;
};

Level LevelAt(const IndexCursor& c, uint16_t depth, uint32_t position) {
  if (depth == c.Depth) return {c.Node, c.NodeVcn, position};
  return {c.Levels[depth], c.Path[depth].Vcn, c.Path[depth].EntryOffset};
}

// Where the first entry of a new INDX block of `size` bytes lies.
uint32_t NewBlockFirstEntry(uint32_t size) {
  return IndexBlockHeader::NodeHeaderAt + (IndexNodeHeader::Size + 2 * (size / FixupStride + 1) + 7) / 8 * 8;
}

// How a node holding `used` bytes with a pending entry inserted (`node` of
// that many bytes) splits: the entry from which the bytes move to the new
// block, and the middle entry before it, which goes up. Each half keeps at
// least one entry and must fit a block; false otherwise.
bool ChooseSplit(std::span<const std::byte> node, int64_t vcn, uint32_t blockSize, uint32_t& split, uint32_t& middle) {
  const uint32_t used = NodeUsed(node, vcn);
  const uint32_t count = EntryCount(node, vcn);  // the end entry included
  if (count < 4) return false;                   // three real entries at least
  uint32_t index = 0, at = NodeFirstEntry(node, vcn), previous = NoEntry, chosen = NoEntry, before = NoEntry;
  // The first entry at or past the middle of the bytes, kept between the
  // third entry and the last real one.
  for (; index < count; ++index) {
    if ((at >= used / 2 && index >= 2) || index == count - 2) {
      chosen = at;
      before = previous;
      break;
    }
    previous = at;
    at += EntryLengthAt(node, at);
  }
  if (chosen == NoEntry || before == NoEntry) return false;
  split = chosen;
  middle = before;
  const uint32_t endLength = NodeHasChildren(node, vcn) ? EndWithChild : IndexEntry::HeaderSize;
  return middle + endLength <= blockSize && NewBlockFirstEntry(blockSize) + (used - split) <= blockSize;
}

// The plan: how many levels split, and what the root does.
enum class RootStep : uint8_t { None, Insert, Split, SplitNew };

struct Plan {
  uint16_t splits = 0;  // block levels that split
  RootStep root = RootStep::None;
  uint16_t Blocks() const { return uint16_t(splits + (root == RootStep::Split || root == RootStep::SplitNew ? 1 : 0)); }
};

class Insertion {
 public:
  Insertion(IndexCursor& c, uint32_t position) : c_(c), folder_(*c.Folder), position_(position) {}
  // Blocks taken and not used go back; when the folder's record was
  // written with them in use, it is written again.
  ~Insertion() {
    if (taken_ == count_) return;
    for (uint16_t i = taken_; i < count_; ++i) FreeIndexBlock(folder_, vcns_[i], c_.VcnsPerBlock, c_.BlockSize);
    if (flushed_) FlushFile(folder_);
  }
  Insertion(const Insertion&) = delete;
  Insertion& operator=(const Insertion&) = delete;

  NtfsResult Run() {
    NtfsResult result = MakePlan();
    if (result != NtfsOk) return result;
    if (plan_.root == RootStep::SplitNew) return SplitNewRoot();
    result = TakeBlocks();
    if (result != NtfsOk) return result;
    for (uint16_t d = c_.Depth;; --d) {
      const Level level = LevelAt(c_, d, position_);
      if (d == 0) return plan_.root == RootStep::Split ? SplitRoot(level) : InsertIntoRoot(level);
      if (NodeUsed(NodeOf(level), level.vcn) + Length(c_.PendingEntry) <= c_.BlockSize) return InsertIntoBlock(level);
      result = SplitBlock(level, LevelAt(c_, uint16_t(d - 1), 0));
      if (result != NtfsOk) return result;
    }
  }

 private:
  std::span<std::byte> NodeOf(const Level& l) const { return {l.node, c_.NodeSize}; }

  NtfsAttr* Root() {
    int index = 0;
    return FindAttr(folder_, AttrIndexRoot, I30Name, index);
  }
  bool HasAllocation() {
    int index = 0;
    return FindAttr(folder_, AttrIndexAllocation, I30Name, index) != nullptr;
  }

  // Whether the root's record can hold a root value of `bytes`.
  bool RootFits(uint32_t bytes) {
    NtfsAttr* root = Root();
    if (!root || !root->RecordCopy) return false;
    const uint32_t now = uint32_t(RecordBytes({root->RecordCopy, MemSize(root->RecordCopy)}).Get(AttrHeader::Length));
    const uint64_t wanted = uint64_t(root->ValueOffset) + RoundUp8(bytes);
    return uint64_t(RecordBytesUsed(folder_, root->HoldingRecord)) - now + wanted <= folder_.Volume->MftRecordSize;
  }

  NtfsResult MakePlan() {
    if (!c_.PendingEntry || !folder_.Volume || c_.BlockSize == 0 || c_.BlockSize > UINT16_MAX) return ErrInvalid;
    uint32_t length = Length(c_.PendingEntry);
    std::byte* scratch = nullptr;
    NtfsResult result = NtfsOk;
    for (uint16_t d = c_.Depth;; --d) {
      const Level level = LevelAt(c_, d, position_);
      const std::span<std::byte> node = NodeOf(level);
      const uint32_t used = NodeUsed(node, level.vcn);
      if (d == 0) {
        NtfsAttr* root = Root();
        if (!root || root->NonResident || root->Flags != 0) {
          result = ErrInvalid;
        } else if (!HasAllocation()) {
          plan_.root = RootFits(used + length) ? RootStep::Insert : RootStep::SplitNew;
        } else {
          plan_.root = used + length <= NodeFirstEntry(node, -1) + EndWithChild ? RootStep::Insert : RootStep::Split;
        }
        if (result == NtfsOk && plan_.root != RootStep::Insert &&
            NewBlockFirstEntry(c_.BlockSize) + used - NodeFirstEntry(node, -1) + length > c_.BlockSize)
          result = ErrUnsupported;
        if (result == NtfsOk && plan_.root == RootStep::SplitNew && c_.Depth != 0) result = ErrInvalid;
        break;
      }
      if (used + length <= c_.BlockSize) break;
      // The node with the entry in it, to see where it splits.
      if (scratch) MemFree(scratch);
      if (!(scratch = static_cast<std::byte*>(MemAlloc(int32_t(used + length))))) {
        result = ErrNoMemory;
        break;
      }
      std::memcpy(scratch, level.node, used);
      const std::span<std::byte> joined(scratch, used + length);
      InsertEntryBytes(joined, level.vcn, level.position, PendingOf(d, length));
      uint32_t split = 0, middle = 0;
      if (!ChooseSplit(joined, level.vcn, c_.BlockSize, split, middle)) {
        result = ErrUnsupported;
        break;
      }
      ++plan_.splits;
      length = EntryLengthAt(joined, middle) + (NodeHasChildren(joined, level.vcn) ? 0 : IndexEntry::ChildVcnSize);
      // Upper levels only need the middle entry's length: a stand-in of it.
      if (!StandIn(length)) {
        result = ErrNoMemory;
        break;
      }
    }
    if (scratch) MemFree(scratch);
    if (standIn_) MemFree(standIn_);
    return result;
  }

  // The entry that goes into level d while planning: the pending entry at
  // the cursor's level, a stand-in of the right length above.
  std::span<const std::byte> PendingOf(uint16_t d, uint32_t length) const {
    return {d == c_.Depth ? c_.PendingEntry : standIn_, length};
  }
  bool StandIn(uint32_t length) {
    if (standIn_) MemFree(standIn_);
    standIn_ = static_cast<std::byte*>(MemAlloc(int32_t(length)));
    if (!standIn_) return false;
    std::memset(standIn_, 0, length);
    PutField({standIn_, length}, IndexEntry::Length, length);
    return true;
  }

  NtfsResult TakeBlocks() {
    const uint16_t wanted = plan_.Blocks();
    if (wanted == 0) return NtfsOk;
    if (wanted > MaxIndexDepth + 1) return ErrInvalid;
    for (count_ = 0; count_ < wanted; ++count_) {
      int64_t vcn = -1;
      const NtfsResult result = AllocateIndexBlock(folder_, c_.VcnsPerBlock, c_.BlockSize, vcn);
      if (result != NtfsOk) return result;
      vcns_[count_] = vcn;
    }
    // The grown allocation and the bitmap reach the disk before any node
    // points at the new blocks.
    flushed_ = true;
    return FlushFile(folder_);
  }
  int64_t NextBlock() { return vcns_[taken_++]; }
  // A block taken and not pointed at after all goes back with the others.
  void GiveBack() { --taken_; }

  NtfsResult Write(const Level& l, uint32_t used) {
    const NtfsResult result = WriteIndexNode(folder_, l.vcn, c_.VcnsPerBlock, c_.BlockSize, NodeOf(l), used);
    if (result == NtfsOk) ++c_.NodesWritten;
    return result;
  }

  void ReleasePending() {
    if (c_.PendingEntry) MemFree(c_.PendingEntry);
    c_.PendingEntry = nullptr;
    c_.Key = {};
  }

  NtfsResult InsertIntoBlock(const Level& l) {
    const std::span<std::byte> node = NodeOf(l);
    InsertEntryBytes(node, l.vcn, l.position, {c_.PendingEntry, Length(c_.PendingEntry)});
    ReleasePending();
    return Write(l, NodeUsed(node, l.vcn));
  }

  NtfsResult InsertIntoRoot(const Level& l) {
    const std::span<std::byte> node = NodeOf(l);
    const uint32_t used = NodeUsed(node, -1);
    std::byte* saved = static_cast<std::byte*>(MemAlloc(int32_t(used)));
    if (!saved) return ErrNoMemory;
    std::memcpy(saved, l.node, used);
    InsertEntryBytes(node, -1, l.position, {c_.PendingEntry, Length(c_.PendingEntry)});
    const NtfsResult result = Write(l, NodeUsed(node, -1));
    if (result != NtfsOk) std::memcpy(l.node, saved, used);  // the root as it was
    else ReleasePending();
    MemFree(saved);
    return result;
  }

  // Splits the block at `l` with the pending entry in it: the upper half
  // into a new block, the middle entry pending for `parent`, whose entry
  // pointing at `l` is pointed at the new block.
  NtfsResult SplitBlock(const Level& l, const Level& parent) {
    const uint32_t used = NodeUsed(NodeOf(l), l.vcn), length = Length(c_.PendingEntry);
    auto* joined = static_cast<std::byte*>(MemAlloc(int32_t(used + length)));
    auto* fresh = static_cast<std::byte*>(MemAlloc(int32_t(c_.BlockSize)));
    NtfsResult result = joined && fresh ? NtfsOk : ErrNoMemory;
    uint32_t split = 0, middle = 0;
    const std::span<std::byte> whole(joined, used + length);
    if (result == NtfsOk) {
      std::memcpy(joined, l.node, used);
      InsertEntryBytes(whole, l.vcn, l.position, {c_.PendingEntry, length});
      if (!ChooseSplit(whole, l.vcn, c_.BlockSize, split, middle)) result = ErrInvalid;
    }
    const int64_t vcn = result == NtfsOk ? NextBlock() : -1;
    const bool inner = result == NtfsOk && NodeHasChildren(whole, l.vcn);
    if (result == NtfsOk) {
      const std::span<std::byte> block(fresh, c_.BlockSize);
      InitIndexBlock(block, *folder_.Volume, vcn);
      SetNodeHasChildren(block, vcn, inner);
      const uint32_t first = NodeFirstEntry(block, vcn);
      std::memcpy(fresh + first, joined + split, used + length - split);
      result = WriteIndexNode(folder_, vcn, c_.VcnsPerBlock, c_.BlockSize, block, first + used + length - split);
    }
    std::byte* up = nullptr;
    bool written = false;
    if (result == NtfsOk) {
      const std::span<const std::byte> m = IndexEntryAt(whole, middle);
      up = CopyEntryWithChild(m, l.vcn);
      if (!up) result = ErrNoMemory;
      if (result == NtfsOk) {
        // The lower half stays, ended by an entry taking the middle's child.
        std::memcpy(l.node, joined, middle);
        const uint32_t endLength = PutEndEntry(NodeOf(l).subspan(middle), inner ? SubNodeVcn(m) : -1);
        std::memset(l.node + middle + endLength, 0, c_.BlockSize - middle - endLength);
        SetNodeUsed(NodeOf(l), l.vcn, middle + endLength);
        result = Write(l, middle + endLength);
        written = result == NtfsOk;
      }
    }
    if (joined) MemFree(joined);
    if (fresh) MemFree(fresh);
    if (result != NtfsOk) {
      if (up) MemFree(up);
      if (vcn >= 0 && !written) GiveBack();  // the split node still holds everything
      return result;
    }
    ReleasePending();
    c_.PendingEntry = up;
    c_.SplitVcn = vcn;
    SetEntryChild(NodeOf(parent), parent.position, vcn);
    return NtfsOk;
  }

  // The root's entries with the pending one, laid into the block `vcn`.
  NtfsResult WriteRootBlock(const Level& l, int64_t vcn) {
    const std::span<std::byte> node = NodeOf(l);
    const uint32_t used = NodeUsed(node, -1), first = NodeFirstEntry(node, -1), length = Length(c_.PendingEntry);
    auto* fresh = static_cast<std::byte*>(MemAlloc(int32_t(c_.BlockSize)));
    if (!fresh) return ErrNoMemory;
    const std::span<std::byte> block(fresh, c_.BlockSize);
    InitIndexBlock(block, *folder_.Volume, vcn);
    SetNodeHasChildren(block, vcn, NodeHasChildren(node, -1));
    const uint32_t at = NodeFirstEntry(block, vcn);
    std::memcpy(fresh + at, l.node + first, used - first);
    SetNodeUsed(block, vcn, at + used - first);
    InsertEntryBytes(block, vcn, at + (l.position - first), {c_.PendingEntry, length});
    const NtfsResult result = WriteIndexNode(folder_, vcn, c_.VcnsPerBlock, c_.BlockSize, block, NodeUsed(block, vcn));
    MemFree(fresh);
    if (result == NtfsOk) ++c_.NodesWritten;
    return result;
  }

  // The root keeps one end entry pointing at `vcn`.
  NtfsResult PointRootAt(const Level& l, int64_t vcn) {
    const std::span<std::byte> node = NodeOf(l);
    const uint32_t first = NodeFirstEntry(node, -1);
    PutEndEntry(node.subspan(first), vcn);
    SetNodeHasChildren(node, -1, true);
    SetNodeUsed(node, -1, first + EndWithChild);
    return Write(l, first + EndWithChild);
  }

  NtfsResult SplitRoot(const Level& l) {
    const int64_t vcn = NextBlock();
    NtfsResult result = WriteRootBlock(l, vcn);
    if (result != NtfsOk) GiveBack();
    if (result == NtfsOk) result = PointRootAt(l, vcn);
    if (result == NtfsOk) ReleasePending();
    return result;
  }

  // A root without allocation that no longer fits its record: the root is
  // cut first (making room in the record for the new allocation), the
  // allocation made, the block written and the record written last; any
  // failure before that puts the root back and takes the allocation away.
  NtfsResult SplitNewRoot() {
    const Level l = LevelAt(c_, 0, position_);
    const uint32_t used = NodeUsed(NodeOf(l), -1);
    auto* saved = static_cast<std::byte*>(MemAlloc(int32_t(used)));
    if (!saved) return ErrNoMemory;
    std::memcpy(saved, l.node, used);
    const uint32_t before = c_.NodesWritten;
    NtfsResult result = PointRootAt(l, 0);
    int64_t vcn = -1;
    if (result == NtfsOk) result = AllocateIndexBlock(folder_, c_.VcnsPerBlock, c_.BlockSize, vcn);
    if (result == NtfsOk && vcn != 0) result = PointRootAt(l, vcn);
    if (result == NtfsOk) {
      // The entries were cut from the root: lay them out from the copy.
      std::byte* cut = static_cast<std::byte*>(MemDup(l.node));
      if (!cut) {
        result = ErrNoMemory;
      } else {
        std::memcpy(l.node, saved, used);
        result = WriteRootBlock(l, vcn);
        std::memcpy(l.node, cut, MemSize(cut));
        MemFree(cut);
      }
    }
    if (result == NtfsOk) result = FlushFile(folder_);
    if (result != NtfsOk) {
      if (vcn >= 0) DropNewIndexAllocation(folder_);
      std::memcpy(l.node, saved, used);
      WriteIndexNode(folder_, -1, c_.VcnsPerBlock, c_.BlockSize, NodeOf(l), used);
      c_.NodesWritten = before;
    } else {
      ReleasePending();
    }
    MemFree(saved);
    return result;
  }

  IndexCursor& c_;
  NtfsFile& folder_;
  uint32_t position_;
  Plan plan_;
  std::byte* standIn_ = nullptr;
  int64_t vcns_[MaxIndexDepth + 2] = {};
  uint16_t count_ = 0, taken_ = 0;
  bool flushed_ = false;
};

// A search for the entry's name that positions the cursor for inserting it.
NtfsResult SearchAndInsert(NtfsFile& folder, std::byte* entry, IndexMatch duplicates, bool* indexChanged) {
  if (indexChanged) *indexChanged = false;
  const Utf16Bytes name = IndexEntryName({entry, MemSize(entry)});
  IndexCursor c;
  NtfsResult error = NtfsOk;
  if (name.empty() || !FindFirstEntry(c, folder, name, error, duplicates)) {
    MemFree(entry);
    return error != NtfsOk ? error : ErrInvalid;
  }
  c.PendingEntry = entry;
  const NtfsResult result = InsertAtCursor(c);
  if (indexChanged) *indexChanged = c.NodesWritten != 0;
  if (c.PendingEntry) MemFree(c.PendingEntry);
  c.PendingEntry = nullptr;
  FindCloseEntry(c);
  return result;
}

}  // namespace

NtfsResult InsertAtCursor(IndexCursor& c) {
  NtfsResult error = NtfsOk;
  while (c.State == 1) {
    if (!FindNextEntry(c, error) && c.State == 1) return error != NtfsOk ? error : ErrInvalid;
  }
  if (error != NtfsOk) return error;
  if (c.State == 0) return ErrExists;
  return InsertWithSplits(c, c.EntryOffset);
}

NtfsResult InsertWithSplits(IndexCursor& c, uint32_t position) {
  if (!c.Folder || !c.Node) return ErrInvalid;
  Insertion insertion(c, position);
  return insertion.Run();
}

NtfsResult AddNameToFolder(NtfsFile& folder, NtfsFile& file, NtfsAttr& fileName, const DuplicatedInfo* info,
                           IndexMatch duplicates, bool* indexChanged) {
  if (indexChanged) *indexChanged = false;
  std::byte* entry = BuildIndexEntry(file, fileName, info);
  if (!entry) return ErrNoMemory;
  return SearchAndInsert(folder, entry, duplicates, indexChanged);
}

NtfsResult AddEntryToFolder(NtfsFile& folder, std::span<const std::byte> entry, bool* indexChanged) {
  if (indexChanged) *indexChanged = false;
  std::byte* copy = CopyEntryWithChild(entry, -1);
  if (!copy) return ErrNoMemory;
  return SearchAndInsert(folder, copy, IndexMatch::Exact, indexChanged);
}

int32_t LookupNameInFolder(NtfsFile& folder, const char* name, NtfsResult& err) {
  err = NtfsOk;
  const std::size_t length = name ? std::strlen(name) : 0;
  if (length > MaxNameUnits) {
    err = ErrInvalid;
    return -1;
  }
  auto* key = static_cast<std::byte*>(MemAlloc(int32_t(2 * length)));
  if (!key) {
    err = ErrNoMemory;
    return -1;
  }
  OemToUtf16({key, 2 * length}, {reinterpret_cast<const uint8_t*>(name), length});
  IndexCursor c;
  bool found = false;
  int32_t record = -1;
  if (FindEntry(c, folder, {key, 2 * length}, found, err)) {
    if (found) record = int32_t(uint32_t(RecordBytes(c.Entry()).Get(IndexEntry::FileReference)));
    FindCloseEntry(c);
  }
  MemFree(key);
  return record;
}
