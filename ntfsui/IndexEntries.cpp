// The entries of an index node ($INDEX_ROOT value or INDX block) as detail
// rows and as the lines of the directory view.
#include <array>

#include "core/TextConversions.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/DetailRow.h"
#include "ntfsui/MftDetailLines.h"

namespace {

// The node's entries: the first one and the node's end, in the record
// bytes. Positions are compared in 64 bits, so that a short node never
// wraps round to a large one.
struct Node {
  uint64_t First = 0;
  uint64_t End = 0;
  bool Present = false;
};

// An entry is looked at when its flags byte lies inside the node.
constexpr uint64_t EntryMinimum = IndexEntry::Flags.Offset + 1;
// The key's $FILE_NAME fields, at the key's offset in an entry.
constexpr uint64_t KeyAt = IndexEntry::Key.Offset;

Node NodeOf(RecordSpan record, int32_t attr) {
  const RecordBytes in(record);
  if (attr == WholeRecord) {
    constexpr uint64_t header = IndexBlockHeader::NodeHeaderAt;
    const uint64_t first = in.Get(IndexNodeHeader::FirstEntry, header) & 0xFFFF;
    if (in.Fault() || header + first + EntryMinimum > record.size()) return {};
    return {header + first, record.size(), true};
  }
  const AttrExtent e = AttributeExtent(record, attr);
  if (!e.ValueInside() || e.Length < 32) return {};
  const uint64_t header = uint64_t(e.ValueOffset) + IndexRootValue::NodeHeaderAt;
  const uint64_t end = uint64_t(e.ValueOffset) + e.ValueLength;
  const uint64_t first = in.Get(IndexNodeHeader::FirstEntry, header) & 0xFFFF;
  if (in.Fault() || header + first + EntryMinimum > end) return {};
  return {header + first, end, true};
}

bool LastEntry(const RecordBytes& in, uint64_t at) {
  return (in.U8(at + IndexEntry::Flags.Offset) & IndexEntry::FlagLast) != 0;
}

// The entry's length when it can hold a header and a child VCN and lies
// inside the node; 0 otherwise (such an entry ends the node).
uint64_t SoundLength(const RecordBytes& in, const Node& node, uint64_t at) {
  const uint64_t length = in.Get(IndexEntry::Length, at);
  return length >= IndexEntry::HeaderSize && length <= node.End - at ? length : 0;
}

// Walks to entry n: its offset, or -1 when the node ends before it. The
// walk stops at the last entry, at an entry with too few bytes left and at
// an entry whose length is unsound.
int64_t Walk(const RecordBytes& in, const Node& node, int64_t n) {
  if (!node.Present || n < 0) return -1;
  uint64_t at = node.First;
  for (int64_t k = 0; k < n; ++k) {
    if (node.End - at < EntryMinimum || LastEntry(in, at)) return -1;
    const uint64_t length = SoundLength(in, node, at);
    if (length == 0) return -1;
    at += length;
  }
  return int64_t(at);
}

}  // namespace

uint16_t IndexEntryCount(RecordSpan record, int32_t attr) {
  const Node node = NodeOf(record, attr);
  if (!node.Present) return 0;
  const RecordBytes in(record);
  uint32_t count = 0;
  uint64_t at = node.First;
  while (count < UINT16_MAX) {
    ++count;
    if (node.End - at < EntryMinimum || LastEntry(in, at)) break;
    const uint64_t length = SoundLength(in, node, at);
    if (length == 0) break;
    at += length;
  }
  return uint16_t(count);
}

int32_t IndexEntryAt(RecordSpan record, int32_t attr, int32_t n) {
  const Node node = NodeOf(record, attr);
  const RecordBytes in(record);
  const int64_t at = Walk(in, node, n);
  if (at < 0 || node.End - uint64_t(at) < EntryMinimum) return -1;
  if (LastEntry(in, uint64_t(at))) return int32_t(at);
  // Any other entry holds its key's name inside the node.
  const uint64_t units = in.U8(uint64_t(at) + KeyAt + FileNameValue::NameLength.Offset);
  if (KeyAt + FileNameValue::Name.Offset + 2 * units > node.End - uint64_t(at)) return -1;
  return int32_t(at);
}

void DrawIndexEntry(RecordSpan record, int32_t attr, int32_t index, uint8_t colour, std::span<Cell> cells) {
  using namespace FileNameValue;
  DetailRow row(cells);
  const int32_t found = IndexEntryAt(record, attr, index);
  if (found >= 0) {
    const Node node = NodeOf(record, attr);
    const uint64_t at = uint64_t(found);
    // The entry and what follows it up to the node's end.
    const RecordBytes in(record.subspan(std::size_t(at), std::size_t(node.End - at)));
    if (LastEntry(in, 0)) {
      row.Format(8, "<LAST ENTRY>", {});
    } else {
      row.Format(0, "%7lu ", FormatArgs().Push32(uint32_t(in.Get(IndexEntry::FileReference))), 80);
      const uint64_t units = in.U8(KeyAt + NameLength.Offset);
      if (units != 0) {
        std::array<char, 256> name;
        std::array<char, 19> shown;
        NameToOem(in.Bytes(KeyAt + Name.Offset, 2 * units), units, name);
        ShortenFileName(shown.data(), name.data(), 18);
        row.Format(8, "%S", FormatArgs().PushText(shown.data()));
      }
      const uint64_t flags = in.Get(FileAttributes, KeyAt);
      if (flags & FileAttrFolder)
        row.Format(27, "   <FOLDER> ", {}, 80);
      else
        row.Format(27, " %10Iu ", FormatArgs().Push64(in.Get(DataSize, KeyAt)), 80);
      const int digits = row.Format(39, "%016hb", FormatArgs().Push16(uint16_t(flags)), 80);
      for (int c = 39; c < digits; ++c)
        if (row.At(c) == '0') row.At(c) = '.';
      FormatArgs date;
      PushNtTime(date, in.Get(Modified, KeyAt));
      row.Format(56, "%02hu.%02hu.%04hu ", date, 20);
    }
    // A sub-node's VCN in the entry's last 8 bytes, when its length holds them.
    const uint64_t length = in.Get(IndexEntry::Length);
    if ((in.U8(IndexEntry::Flags.Offset) & IndexEntry::FlagSubNode) && length >= IndexEntry::HeaderSize &&
        length <= in.Size())
      row.Format(66, "/sub: %Id", FormatArgs().Push64(in.U64(length - IndexEntry::ChildVcnSize)), 80);
  }
  row.Put(colour);
}
