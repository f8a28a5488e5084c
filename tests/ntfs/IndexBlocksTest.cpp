#include "ntfs/IndexBlocks.h"

#include <gtest/gtest.h>

#include "NtfsRecords.h"

namespace {

using namespace ntfs_test;

// An index entry with a $FILE_NAME key; `nameLength` overrides the key's
// name length byte when given.
Bytes Entry(std::u16string_view name, uint32_t flags = 0, int nameLength = -1) {
  Bytes e(IndexEntry::HeaderSize);
  if (!(flags & IndexEntry::FlagLast)) {
    const Bytes key = FileNameValueOf(5, name);
    e.insert(e.end(), key.begin(), key.end());
    Put(e, IndexEntry::KeyLength, key.size());
  }
  e.resize(Align8(e.size()));
  if (flags & IndexEntry::FlagSubNode) e.resize(e.size() + IndexEntry::ChildVcnSize);
  Put(e, IndexEntry::FileReference, 70);
  Put(e, IndexEntry::Length, e.size());
  Put(e, IndexEntry::Flags, flags);
  if (nameLength >= 0) Put(e, FileNameValue::NameLength, uint64_t(nameLength), IndexEntry::Key.Offset);
  return e;
}

// A root value whose first entry lies `gap` bytes after the node header.
Bytes Root(const std::vector<Bytes>& entries, std::size_t gap) {
  Bytes v(IndexRootValue::NodeHeaderAt + IndexNodeHeader::Size + gap);
  for (const Bytes& e : entries) v.insert(v.end(), e.begin(), e.end());
  Put(v, IndexNodeHeader::FirstEntry, IndexNodeHeader::Size + gap, IndexRootValue::NodeHeaderAt);
  Put(v, IndexNodeHeader::IndexLength, v.size() - IndexRootValue::NodeHeaderAt, IndexRootValue::NodeHeaderAt);
  return v;
}

TEST(IndexBlocks, CountEntriesBeforeStartsAtTheNodesOwnFirstEntry) {
  const std::vector<Bytes> entries = {Entry(u"a"), Entry(u"bb"), Entry(u"ccc"), Entry(u"", IndexEntry::FlagLast)};
  for (std::size_t gap : {0u, 8u, 24u}) {
    SCOPED_TRACE(gap);
    const Bytes root = Root(entries, gap);
    uint64_t at = FirstEntryOffset(root, -1);
    EXPECT_EQ(at, IndexRootValue::NodeHeaderAt + IndexNodeHeader::Size + gap);
    for (uint32_t ordinal = 0; ordinal < entries.size(); ++ordinal) {
      EXPECT_EQ(CountEntriesBefore(-1, root, at), ordinal);
      at += entries[ordinal].size();
    }
  }
  // A zero length stops the count instead of looping.
  Bytes root = Root(entries, 0);
  Put(root, IndexEntry::Length, 0, FirstEntryOffset(root, -1) + entries[0].size());
  EXPECT_EQ(CountEntriesBefore(-1, root, root.size()), 1u);
}

TEST(IndexBlocks, EntryNamesLieInsideTheirEntry) {
  struct Case {
    const char* what;
    Bytes entry;
    std::size_t units;  // of the name found; 0: none
  };
  const Case cases[] = {
      {"plain", Entry(u"name.txt"), 8},
      {"with a child", Entry(u"name.txt", IndexEntry::FlagSubNode), 8},
      {"end entry", Entry(u"", IndexEntry::FlagLast), 0},
      {"length past the entry", Entry(u"ab", 0, 200), 0},
      // 0x52 + 2n reaches into the child VCN.
      {"length into the child VCN", Entry(u"abcdefg", IndexEntry::FlagSubNode, 7 + 3), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf16Units(IndexEntryName(c.entry)), c.units);
  }
  EXPECT_EQ(IndexEntryRecord(cases[0].entry), 70);
  // A name exactly to the end of the entry is whole.
  Bytes exact = Entry(u"abc");
  const std::size_t room = (exact.size() - 0x52) / 2;
  Put(exact, FileNameValue::NameLength, room, IndexEntry::Key.Offset);
  EXPECT_EQ(Utf16Units(IndexEntryName(exact)), room);
  Put(exact, FileNameValue::NameLength, room + 1, IndexEntry::Key.Offset);
  EXPECT_EQ(Utf16Units(IndexEntryName(exact)), 0u);
}

}  // namespace
