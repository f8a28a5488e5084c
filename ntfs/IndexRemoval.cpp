// Folder index removal and key replacement.
#include "ntfs/IndexRemoval.h"

#include <algorithm>
#include <cstring>

#include "core/MemBlock.h"
#include "ntfs/FlushFile.h"
#include "ntfs/IndexBlockAllocation.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexInsertion.h"
#include "ntfs/IndexNode.h"
#include "ntfs/IndexNodeEdit.h"
#include "ntfs/IndexNodeWrite.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NameCollation.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"

namespace {

uint32_t Length(const std::byte* entry) { return uint32_t(RecordBytes({entry, MemSize(entry)}).Get(IndexEntry::Length)); }

// What one removal leaves to do once its nodes are written: entries to put
// back by a new search, and blocks to free.
class Removal {
 public:
  Removal(IndexCursor& c) : c_(&c), folder_(*c.Folder) {}
  ~Removal() {
    for (uint16_t i = 0; i < reinserts_; ++i) MemFree(reinsert_[i]);
    if (second_.Levels) FindCloseEntry(second_);
    if (key_) MemFree(key_);
  }
  Removal(const Removal&) = delete;
  Removal& operator=(const Removal&) = delete;

  NtfsResult RemoveEntry() { return HasSubNode(c_->Entry()) ? RemoveInner() : RemoveLeaf(); }

  NtfsResult RemoveLeaf() {
    const std::span<std::byte> node = Node();
    CutEntryBytes(node, c_->NodeVcn, c_->EntryOffset);
    if (c_->NodeVcn == -1 || LastRealEntry(node, c_->NodeVcn) != NoEntry) return Write();
    // An emptied leaf block: nothing will point at it.
    if (!Free(c_->NodeVcn)) return ErrInvalid;
    NtfsResult error = NtfsOk;
    CursorAscend(*c_, error);
    return error != NtfsOk ? error : DetachEmptyChild();
  }

  // Puts back the entries taken out, writes the folder's record and frees
  // the blocks no node points at any more. A failure on the way leaves the
  // blocks in use.
  NtfsResult Finish(NtfsResult result) {
    for (uint16_t i = 0; i < reinserts_; ++i) {
      if (result == NtfsOk) result = AddEntryToFolder(folder_, {reinsert_[i], Length(reinsert_[i])});
      MemFree(reinsert_[i]);
    }
    reinserts_ = 0;
    const NtfsResult flushed = FlushFile(folder_);
    if (result == NtfsOk) result = flushed;
    if (result != NtfsOk) return result;
    for (uint16_t i = 0; i < freed_ && result == NtfsOk; ++i) result = Release(freedVcns_[i]);
    const NtfsResult last = FlushFile(folder_);
    return result == NtfsOk ? last : result;
  }

 private:
  std::span<std::byte> Node() const { return {c_->Node, c_->NodeSize}; }
  NtfsResult Write() {
    const NtfsResult result =
        WriteIndexNode(folder_, c_->NodeVcn, c_->VcnsPerBlock, c_->BlockSize, Node(), NodeUsed(Node(), c_->NodeVcn));
    if (result == NtfsOk) ++c_->NodesWritten;
    return result;
  }
  // A block no node points at: written empty first, since readers that
  // take every block as it lies (sleuthkit's) would list its old entries as
  // present, then its bit cleared.
  NtfsResult Release(int64_t vcn) {
    auto* block = static_cast<std::byte*>(MemAlloc(int32_t(c_->BlockSize)));
    if (!block) return ErrNoMemory;
    const std::span<std::byte> b(block, c_->BlockSize);
    InitIndexBlock(b, *folder_.Volume, vcn);
    NtfsResult result = WriteIndexNode(folder_, vcn, c_->VcnsPerBlock, c_->BlockSize, b, NodeUsed(b, vcn));
    MemFree(block);
    if (result == NtfsOk) result = FreeIndexBlock(folder_, vcn, c_->VcnsPerBlock, c_->BlockSize);
    return result;
  }
  bool Free(int64_t vcn) {
    if (vcn < 0 || freed_ >= sizeof freedVcns_ / sizeof freedVcns_[0]) return false;
    freedVcns_[freed_++] = vcn;
    return true;
  }
  bool PutBack(std::span<const std::byte> entry) {
    if (reinserts_ >= sizeof reinsert_ / sizeof reinsert_[0]) return false;
    reinsert_[reinserts_] = CopyEntryWithChild(entry, -1);
    if (!reinsert_[reinserts_]) return false;
    ++reinserts_;
    return true;
  }

  // The current entry points at a subtree that was freed.
  NtfsResult DetachEmptyChild() {
    for (;;) {
      const std::span<std::byte> node = Node();
      const std::span<const std::byte> q = c_->Entry();
      if (IsRealIndexEntry(q)) {
        if (!PutBack(q)) return ErrNoMemory;
        CutEntryBytes(node, c_->NodeVcn, c_->EntryOffset);
        return Write();
      }
      const uint32_t before = EntryBefore(node, c_->NodeVcn, c_->EntryOffset);
      if (before != NoEntry) {
        // The end entry takes over the child of the entry before it, which
        // goes back in as a leaf entry.
        const std::span<const std::byte> b = IndexEntryAt(node, before);
        SetEntryChild(node, c_->EntryOffset, SubNodeVcn(b));
        if (!PutBack(b)) return ErrNoMemory;
        CutEntryBytes(node, c_->NodeVcn, before);
        return Write();
      }
      if (c_->NodeVcn == -1) {
        // A root with nothing below it: a small index again.
        const uint32_t first = NodeFirstEntry(node, -1);
        const uint32_t length = PutEndEntry(node.subspan(first), -1);
        SetNodeHasChildren(node, -1, false);
        SetNodeUsed(node, -1, first + length);
        return Write();
      }
      if (!Free(c_->NodeVcn)) return ErrInvalid;
      NtfsResult error = NtfsOk;
      CursorAscend(*c_, error);
      if (error != NtfsOk) return error;
    }
  }

  // From the current entry's child down through the end entries to a leaf:
  // the deepest node on the way holding a real entry, and its last one.
  NtfsResult DescendToLargest(int32_t& depth, uint32_t& offset) {
    depth = -1;
    offset = NoEntry;
    NtfsResult result = CursorDescend(*c_);
    while (result == NtfsOk) {
      const uint32_t last = LastRealEntry(Node(), c_->NodeVcn);
      if (last != NoEntry) {
        depth = c_->Depth;
        offset = last;
      }
      const uint32_t end = EndEntryOf(Node(), c_->NodeVcn);
      if (end == NoEntry) return ErrBadRecord;
      c_->EntryOffset = end;
      if (!HasSubNode(c_->Entry())) return NtfsOk;
      result = CursorDescend(*c_);
    }
    return result;
  }

  // Climbs to `depth`, each node left freed when `freeing`.
  NtfsResult AscendTo(int32_t depth, bool freeing) {
    while (c_->Depth > depth) {
      if (freeing && !Free(c_->NodeVcn)) return ErrInvalid;
      NtfsResult error = NtfsOk;
      CursorAscend(*c_, error);
      if (error != NtfsOk) return error;
    }
    return NtfsOk;
  }

  NtfsResult RemoveInner() {
    const int32_t depthE = c_->Depth;
    const uint32_t atE = c_->EntryOffset;
    const int64_t childE = SubNodeVcn(c_->Entry());
    int32_t depthP = -1;
    uint32_t atP = NoEntry;
    NtfsResult result = DescendToLargest(depthP, atP);
    if (result != NtfsOk) return result;
    if (depthP < 0) {
      // Nothing below the entry but empty nodes: they go with it.
      result = AscendTo(depthE, true);
      if (result != NtfsOk) return result;
      CutEntryBytes(Node(), c_->NodeVcn, atE);
      return Write();
    }
    // The predecessor, with the entry's child, takes the entry's place
    // first, so that a failure leaves it twice rather than lost; its old
    // entry then leaves the subtree.
    std::byte* p = CopyEntryWithChild(IndexEntryAt({c_->Levels[depthP], c_->NodeSize}, atP), childE);
    key_ = p ? static_cast<std::byte*>(MemDup(p)) : nullptr;
    if (!p || !key_) {
      if (p) MemFree(p);
      return ErrNoMemory;
    }
    result = AscendTo(depthE, false);
    if (result == NtfsOk && c_->EntryOffset != atE) result = ErrInvalid;
    if (result != NtfsOk) {
      MemFree(p);
      return result;
    }
    if (Length(p) == c_->Entry().size()) {
      std::memcpy(c_->Node + atE, p, Length(p));
      MemFree(p);
      result = Write();
    } else {
      CutEntryBytes(Node(), c_->NodeVcn, atE);
      c_->PendingEntry = p;
      c_->Key = IndexEntryName({p, Length(p)});
      result = InsertWithSplits(*c_, atE);
      if (c_->PendingEntry) MemFree(c_->PendingEntry);
      c_->PendingEntry = nullptr;
    }
    return result != NtfsOk ? result : RemoveDuplicate();
  }

  // The predecessor's old entry: the largest one below its new place, found
  // by a new search (the insertion may have split the nodes on the way).
  NtfsResult RemoveDuplicate() {
    const std::span<const std::byte> p(key_, Length(key_));
    bool found = false;
    NtfsResult error = NtfsOk;
    if (!FindEntry(second_, folder_, IndexEntryName(p), found, error, IndexMatch::Exact))
      return error != NtfsOk ? error : ErrInvalid;
    second_.NodesWritten = c_->NodesWritten;
    c_ = &second_;
    if (!found || IndexEntryRecord(c_->Entry()) != IndexEntryRecord(p) || !HasSubNode(c_->Entry())) return ErrInvalid;
    int32_t depth = -1;
    uint32_t at = NoEntry;
    NtfsResult result = DescendToLargest(depth, at);
    if (result != NtfsOk) return result;
    const std::span<const std::byte> old =
        depth < 0 ? std::span<const std::byte>() : IndexEntryAt({c_->Levels[depth], c_->NodeSize}, at);
    if (old.empty() || IndexEntryRecord(old) != IndexEntryRecord(p) ||
        CompareNamesExact(IndexEntryName(old), IndexEntryName(p)) != 0)
      return ErrInvalid;
    if (!HasSubNode(old)) {
      c_->EntryOffset = at;
      return RemoveLeaf();
    }
    // In an inner node whose end entry leads only to empty nodes: those go,
    // and the end entry takes over the old entry's child.
    const int64_t child = SubNodeVcn(old);
    result = AscendTo(depth, true);
    if (result != NtfsOk) return result;
    SetEntryChild(Node(), c_->EntryOffset, child);
    CutEntryBytes(Node(), c_->NodeVcn, at);
    return Write();
  }

  IndexCursor* c_;
  NtfsFile& folder_;
  IndexCursor second_;
  std::byte* key_ = nullptr;  // the predecessor's entry, while it is moved
  int64_t freedVcns_[2 * MaxIndexDepth + 2] = {};
  uint16_t freed_ = 0;
  std::byte* reinsert_[2] = {};
  uint16_t reinserts_ = 0;
};

// The file-name value of a loaded descriptor: its name.
Utf16Bytes NameOfValue(NtfsFile& file, NtfsAttr& fileName, std::byte* buffer, uint32_t room) {
  const auto length = uint32_t(std::min<uint64_t>(fileName.DataSize, room));
  if (ReadResidentValue(file, fileName, 0, length, buffer) != NtfsOk) return {};
  const RecordBytes value({buffer, length});
  const Utf16Bytes name = value.Bytes(FileNameValue::Name.Offset, 2 * value.Get(FileNameValue::NameLength));
  return value.Fault() ? Utf16Bytes() : name;
}

// A search for `name` standing on the entry of `record` (state 0 and true),
// false with `result` ErrNameNotFound or the walk's error otherwise (the
// cursor then closed).
bool FindEntryOf(IndexCursor& c, NtfsFile& folder, Utf16Bytes name, int64_t record, NtfsResult& result) {
  bool found = false;
  result = NtfsOk;
  if (name.empty()) {
    result = ErrNameNotFound;
    return false;
  }
  if (!FindEntry(c, folder, name, found, result, IndexMatch::Exact)) {
    if (result == NtfsOk) result = ErrNameNotFound;
    return false;
  }
  if (!found || IndexEntryRecord(c.Entry()) != record) {
    FindCloseEntry(c);
    result = ErrNameNotFound;
    return false;
  }
  return true;
}

}  // namespace

NtfsResult RemoveIndexEntry(IndexCursor& cursor) {
  if (!cursor.Folder || !cursor.Node || !IsRealIndexEntry(cursor.Entry())) return ErrInvalid;
  Removal removal(cursor);
  return removal.Finish(removal.RemoveEntry());
}

NtfsResult RemoveLeafEntry(IndexCursor& cursor) {
  if (!cursor.Folder || !cursor.Node || !IsRealIndexEntry(cursor.Entry()) || HasSubNode(cursor.Entry()))
    return ErrInvalid;
  Removal removal(cursor);
  return removal.Finish(removal.RemoveLeaf());
}

NtfsResult ReplaceEntryKey(IndexCursor& c, std::span<const std::byte> entry) {
  const std::span<const std::byte> current = c.Entry();
  const RecordBytes now(current), next(entry);
  const uint64_t keyLength = now.Get(IndexEntry::KeyLength);
  if (!c.Folder || !IsRealIndexEntry(current) || next.Get(IndexEntry::KeyLength) != keyLength ||
      !next.Holds(IndexEntry::Key.Offset, keyLength) || !now.Holds(IndexEntry::Key.Offset, keyLength))
    return ErrInvalid;
  const std::span<std::byte> node(c.Node, c.NodeSize);
  std::memcpy(node.data() + c.EntryOffset + IndexEntry::Key.Offset, entry.data() + IndexEntry::Key.Offset,
              std::size_t(keyLength));
  const NtfsResult result =
      WriteIndexNode(*c.Folder, c.NodeVcn, c.VcnsPerBlock, c.BlockSize, node, NodeUsed(node, c.NodeVcn));
  if (result == NtfsOk) ++c.NodesWritten;
  return result;
}

NtfsResult RemoveNameFromFolder(NtfsFile& folder, NtfsFile& file, NtfsAttr& fileName) {
  std::byte value[FileNameValue::FixedSize + 2 * 255];
  const Utf16Bytes name = NameOfValue(file, fileName, value, sizeof value);
  IndexCursor c;
  NtfsResult result = NtfsOk;
  if (!FindEntryOf(c, folder, name, file.BaseRecord, result)) return result;
  result = RemoveIndexEntry(c);
  FindCloseEntry(c);
  return result;
}

NtfsResult UpdateNameInFolder(NtfsFile& folder, std::span<const std::byte> entry) {
  IndexCursor c;
  NtfsResult result = NtfsOk;
  if (!FindEntryOf(c, folder, IndexEntryName(entry), IndexEntryRecord(entry), result)) return result;
  result = ReplaceEntryKey(c, entry);
  FindCloseEntry(c);
  return result;
}
