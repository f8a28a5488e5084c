// Index node checks.
#include "ntfs/IndexNode.h"

#include "ntfs/AttrRecord.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"

namespace {

// Reads flags and child VCNs out of single entries, checks the entry chain of a whole node, and
// finds a folder's number from the parent that the keys in its index root share. Offsets in a node
// header count from that header, so both walks add its position before using them. An entry too
// short for its header reads as having no flags.
uint64_t EntryFlags(std::span<const std::byte> entry) {
  const RecordBytes in(entry);
  return in.Holds(0, IndexEntry::HeaderSize) ? in.Get(IndexEntry::Flags) : 0;
}

// The bytes FolderNumberFromIndexRoot needs of an entry: up to the record
// number part (48 bits) of its key's parent reference.
constexpr uint64_t ParentNumberEnd = IndexEntry::Key.Offset + FileNameValue::ParentReference.Offset + 6;

}  // namespace

// The size test is needed because EntryFlags answers 0 for a short entry, which would otherwise
// pass as a real one.
bool IsRealIndexEntry(std::span<const std::byte> entry) {
  return entry.size() >= IndexEntry::HeaderSize && (EntryFlags(entry) & IndexEntry::FlagLast) == 0;
}

bool HasSubNode(std::span<const std::byte> entry) { return (EntryFlags(entry) & IndexEntry::FlagSubNode) != 0; }

int64_t SubNodeVcn(std::span<const std::byte> entry) {
  if (!HasSubNode(entry)) return -1;
  const RecordBytes in(entry);
  const uint64_t length = in.Get(IndexEntry::Length);
  if (length < IndexEntry::HeaderSize + IndexEntry::ChildVcnSize || length > entry.size()) return -1;
  // The child VCN fills the last 8 bytes of the entry, after any key and padding: in an end entry
  // of 24 bytes it lies at offset 16.
  return in.Signed(length - IndexEntry::ChildVcnSize, 8);
}

bool ValidateIndexNode(std::span<const std::byte> node, int64_t vcn, IndexKeys keys) {
  const RecordBytes in(node);
  const uint64_t header = vcn == -1 ? IndexRootValue::NodeHeaderAt : IndexBlockHeader::NodeHeaderAt;
  if (!in.Holds(header, IndexNodeHeader::Size)) return false;
  const uint64_t end = header + in.Get(IndexNodeHeader::IndexLength, header);
  const uint64_t nodeFlag = in.Get(IndexNodeHeader::Flags, header) & IndexNodeHeader::FlagHasChildren;
  if (end > node.size()) return false;
  uint64_t at = header + in.Get(IndexNodeHeader::FirstEntry, header);
  // Each entry is at least 16 bytes long, so the walk ends within the node.
  while (at <= end && end - at >= IndexEntry::HeaderSize) {
    const uint64_t length = in.Get(IndexEntry::Length, at);
    const uint64_t keyLength = in.Get(IndexEntry::KeyLength, at);
    const uint64_t flags = in.Get(IndexEntry::Flags, at);
    if (length % 8 != 0 || length < IndexEntry::HeaderSize || length > end - at) return false;
    // An inner node has a child under every entry, the end entry included, and a leaf under none,
    // so a mix is refused.
    if ((flags & IndexEntry::FlagSubNode) != nodeFlag) return false;
    const uint64_t tail = nodeFlag ? IndexEntry::ChildVcnSize : 0;
    if (IndexEntry::HeaderSize + tail + keyLength > length) return false;
    // The one way to succeed: the chain must reach an end entry that finishes exactly at the
    // node's used length.
    if (flags & IndexEntry::FlagLast) return at + length == end;
    if (keys == IndexKeys::FileName) {
      const uint64_t key = at + IndexEntry::Key.Offset;
      if (keyLength < FileNameValue::FixedSize ||
          FileNameValue::FixedSize + 2 * in.Get(FileNameValue::NameLength, key) > keyLength)
        return false;
    }
    at += length;
  }
  return false;
}

int64_t FolderNumberFromIndexRoot(std::span<const std::byte> attr) {
  const RecordBytes value(ResidentValue(attr));
  const uint64_t header = IndexRootValue::NodeHeaderAt;
  if (!value.Holds(header, IndexNodeHeader::Size)) return -1;
  uint64_t at = header + value.Get(IndexNodeHeader::FirstEntry, header);
  int64_t folder = -1;
  while (value.Holds(at, ParentNumberEnd)) {
    const uint64_t flags = value.Get(IndexEntry::Flags, at);
    if (flags & IndexEntry::FlagLast) return folder;
    const uint64_t length = value.Get(IndexEntry::Length, at);
    const int64_t parent = int64_t(value.Unsigned(at + IndexEntry::Key.Offset + FileNameValue::ParentReference.Offset, 6));
    // The first key sets the folder; a later key with another parent makes the answer -1.
    if (folder == -1)
      folder = parent;
    else if (parent != folder)
      return -1;
    // A damaged chain gives no answer.
    if (length < IndexEntry::HeaderSize || length % 8 != 0) return -1;
    at += length;
  }
  // A bare 16-byte end entry at the end of the value is shorter than ParentNumberEnd, so the walk
  // stops here with the parent found so far, or -1 for an empty root.
  return folder;
}
