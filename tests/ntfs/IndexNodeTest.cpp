/*
 * Builds index roots, INDX blocks and their entries byte by byte in memory and checks what the
 * index node functions accept, refuse or read from them. Entry makes one entry, Node chains
 * entries behind a node header, and RootValue and Block put the fields of the two containers in
 * front. The refusal cases start from such a node and change it, mostly in a single field, so
 * these builders must keep producing valid nodes and stable offsets. The last tests wrap values in
 * attributes to derive a folder's number and to recognise system files by name and parent.
 */
#include "ntfs/IndexNode.h"

#include <gtest/gtest.h>

#include "NtfsRecords.h"
#include "ntfs/SystemFiles.h"

namespace {

using namespace ntfs_test;

// An index entry with a $FILE_NAME key (none for an end entry).
Bytes Entry(uint64_t reference, const Bytes& key, uint32_t flags, int64_t child = -1) {
  // The order matters: header, key, padding to 8 bytes, then the child VCN, which is read from the
  // last 8 bytes of the entry. For the name "a" that is 16 + 68 = 84 bytes, padded to 88, or 96
  // with a child. KeyLength leaves the padding out, Length includes everything.
  Bytes e(IndexEntry::HeaderSize);
  e.insert(e.end(), key.begin(), key.end());
  e.resize(Align8(e.size()));
  if (flags & IndexEntry::FlagSubNode) PutLe(e, e.size(), 8, uint64_t(child));
  Put(e, IndexEntry::FileReference, reference);
  Put(e, IndexEntry::Length, e.size());
  Put(e, IndexEntry::KeyLength, key.size());
  Put(e, IndexEntry::Flags, flags);
  return e;
}
Bytes Named(uint64_t reference, uint64_t parent, std::u16string_view name, uint32_t flags = 0, int64_t child = -1) {
  return Entry(reference, FileNameValueOf(parent, name), flags, child);
}
// An end entry has reference 0 and no key, but may still carry a child for the names after the
// last real entry.
Bytes End(uint32_t flags = 0, int64_t child = -1) { return Entry(0, {}, IndexEntry::FlagLast | flags, child); }

// An index node at `header` of a buffer: the node header, then the entries;
// `slack` bytes follow the index length.
Bytes Node(std::size_t header, const std::vector<Bytes>& entries, uint32_t nodeFlags = 0, std::size_t slack = 0) {
  // The offsets and lengths written here count from the node header, not from the start of the
  // buffer. A root with just an end entry has index length 16 + 16 = 32 in a buffer of 48 bytes.
  Bytes n(header + IndexNodeHeader::Size);
  for (const Bytes& e : entries) n.insert(n.end(), e.begin(), e.end());
  const std::size_t length = n.size() - header;
  n.resize(n.size() + slack);
  Put(n, IndexNodeHeader::FirstEntry, IndexNodeHeader::Size, header);
  Put(n, IndexNodeHeader::IndexLength, length, header);
  Put(n, IndexNodeHeader::AllocatedLength, length + slack, header);
  Put(n, IndexNodeHeader::Flags, nodeFlags, header);
  return n;
}
// The node header lies at 0x10 and the first entry at 0x20; the damage cases below use these
// offsets as plain numbers.
Bytes RootValue(const std::vector<Bytes>& entries, uint32_t nodeFlags = 0) {
  Bytes v = Node(IndexRootValue::NodeHeaderAt, entries, nodeFlags);
  Put(v, IndexRootValue::IndexedType, AttrFileName);
  Put(v, IndexRootValue::CollationRule, 1);
  Put(v, IndexRootValue::BlockSize, 4096);
  Put(v, IndexRootValue::ClustersPerBlock, 1);
  return v;
}
// The VCN is 4, the same number the tests pass to ValidateIndexNode for a block. The 64 bytes of
// slack make the allocated length differ from the index length.
Bytes Block(const std::vector<Bytes>& entries, uint32_t nodeFlags = 0) {
  Bytes b = Node(IndexBlockHeader::NodeHeaderAt, entries, nodeFlags, 64);
  Put(b, IndexBlockHeader::Magic, IndxMagic);
  Put(b, IndexBlockHeader::Vcn, 4);
  return b;
}

TEST(ValidateIndexNode, AcceptsSoundChains) {
  EXPECT_TRUE(ValidateIndexNode(RootValue({End()}), -1)) << "an empty folder";
  EXPECT_TRUE(ValidateIndexNode(RootValue({Named(70, 5, u"a.txt"), Named(71, 5, u"b.txt"), End()}), -1));
  // In a node with children the node's flag and the flag of its entries, the end entry included,
  // must agree.
  EXPECT_TRUE(ValidateIndexNode(
      RootValue({Named(70, 5, u"m", IndexEntry::FlagSubNode, 0), End(IndexEntry::FlagSubNode, 1)},
                IndexNodeHeader::FlagHasChildren),
      -1));
  EXPECT_TRUE(ValidateIndexNode(Block({Named(70, 5, u"a.txt"), End()}), 4));
}

TEST(ValidateIndexNode, RefusesDamagedChains) {
  const Bytes a = Named(70, 5, u"a.txt");
  // Here `a` is 96 bytes long with a key of 76. A key length of 0x60 exceeds the 80 bytes behind
  // its header, and 20 name units would need 66 + 40 = 106 bytes of key. The lambdas capture
  // nothing, so they convert to plain function pointers.
  const struct {
    const char* what;
    Bytes node;
    void (*damage)(Bytes&);
  } cases[] = {
      {"end entry 8 bytes short of the index length", RootValue({End()}),
       [](Bytes& v) {
         // 40 is the 16-byte header, the 16-byte end entry and 8 bytes more. The buffer grows to
         // match, so the gap after the end entry is the one thing wrong.
         Put(v, IndexNodeHeader::IndexLength, 40, 0x10);
         v.resize(0x10 + 40);
       }},
      {"no end entry", RootValue({a}), [](Bytes&) {}},
      {"node past the buffer", RootValue({End()}), [](Bytes& v) { Put(v, IndexNodeHeader::IndexLength, 0x1000, 0x10); }},
      {"length 0", RootValue({a, End()}), [](Bytes& v) { Put(v, IndexEntry::Length, 0, 0x20); }},
      {"length 12", RootValue({a, End()}), [](Bytes& v) { Put(v, IndexEntry::Length, 12, 0x20); }},
      {"length not a multiple of 8", RootValue({a, End()}), [](Bytes& v) { Put(v, IndexEntry::Length, 84, 0x20); }},
      {"entry past the end", RootValue({a, End()}), [](Bytes& v) { Put(v, IndexEntry::Length, 0x400, 0x20); }},
      {"child flag unlike the node's", RootValue({a, End()}),
       [](Bytes& v) { Put(v, IndexNodeHeader::Flags, IndexNodeHeader::FlagHasChildren, 0x10); }},
      {"key longer than the entry", RootValue({a, End()}), [](Bytes& v) { Put(v, IndexEntry::KeyLength, 0x60, 0x20); }},
      {"key running into the child VCN",
       RootValue({Named(70, 5, u"m", IndexEntry::FlagSubNode, 0), End(IndexEntry::FlagSubNode, 1)},
                 IndexNodeHeader::FlagHasChildren),
       [](Bytes& v) { Put(v, IndexEntry::KeyLength, Get(v, IndexEntry::Length, 0x20) - 16, 0x20); }},
      {"name longer than the key", RootValue({a, End()}),
       [](Bytes& v) { Put(v, FileNameValue::NameLength, 20, 0x20 + IndexEntry::Key.Offset); }},
      {"key too short for a name", RootValue({Entry(70, Bytes(24), 0), End()}), [](Bytes&) {}},
      {"first entry past the node", RootValue({End()}), [](Bytes& v) { Put(v, IndexNodeHeader::FirstEntry, 0x400, 0x10); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The table is const, so the damage is done to a copy.
    Bytes v = c.node;
    c.damage(v);
    EXPECT_FALSE(ValidateIndexNode(v, -1));
  }
  // Keys of other indexes are only held to their entries.
  EXPECT_TRUE(ValidateIndexNode(RootValue({Entry(70, Bytes(24), 0), End()}), -1, IndexKeys::Opaque));
  // The header of an INDX block is at 0x18, not 0x10.
  EXPECT_FALSE(ValidateIndexNode(RootValue({a, End()}), 4));
  // 20 bytes end inside the node header, which would reach to 32.
  EXPECT_FALSE(ValidateIndexNode(Bytes(20), -1));
}

TEST(IndexEntry, FlagsAndChild) {
  const Bytes real = Named(70, 5, u"a");
  const Bytes child = Named(70, 5, u"a", IndexEntry::FlagSubNode, 42);
  EXPECT_TRUE(IsRealIndexEntry(real));
  EXPECT_FALSE(IsRealIndexEntry(End()));
  // 12 bytes are less than the 16-byte entry header, so there is no entry to judge.
  EXPECT_FALSE(IsRealIndexEntry(std::span(real).first(12)));
  EXPECT_FALSE(HasSubNode(real));
  EXPECT_TRUE(HasSubNode(child));
  EXPECT_EQ(SubNodeVcn(child), 42);
  EXPECT_EQ(SubNodeVcn(real), -1);
  // With one byte cut off, the entry no longer fits its stated length, and the answer is -1
  // instead of a VCN read from shifted bytes.
  EXPECT_EQ(SubNodeVcn(std::span(child).first(child.size() - 1)), -1);
}

TEST(FolderNumberFromIndexRoot, IsTheParentEveryEntryNames) {
  const auto root = [](const std::vector<Bytes>& entries) { return Resident(AttrIndexRoot, RootValue(entries), u"$I30"); };
  EXPECT_EQ(FolderNumberFromIndexRoot(root({Named(70, 64, u"a"), Named(71, 64, u"b"), End()})), 64);
  // The low 48 bits of a reference are the record number and the high 16 the sequence number: 0x40
  // is 64, and the 3 on top is ignored.
  EXPECT_EQ(FolderNumberFromIndexRoot(root({Named(70, 0x0003000000000040, u"a"), End()})), 64) << "sequence number aside";
  EXPECT_EQ(FolderNumberFromIndexRoot(root({Named(70, 64, u"a"), Named(71, 65, u"b"), End()})), -1);
  // An empty folder names no parent, so its number cannot be told; -1 also stands for entries that
  // disagree, as above.
  EXPECT_EQ(FolderNumberFromIndexRoot(root({End()})), -1);
  Bytes zero = root({Named(70, 64, u"a"), Named(71, 64, u"b"), End()});
  Put(zero, IndexEntry::Length, 0, 32 + 0x20);  // the first entry: value at 32, entries 0x20 into it
  EXPECT_EQ(FolderNumberFromIndexRoot(zero), -1) << "a damaged chain";
  EXPECT_EQ(FolderNumberFromIndexRoot(NonResident({.type = AttrIndexRoot, .lastVcn = -1})), -1);
}

TEST(SystemFileNumber, NamesTheRootFolderSystemFiles) {
  // The parent must be record 5 after the sequence number is cut off: 0x0005000000000005 is, while
  // 0x0000000100000005 has bit 32 set within the record number and is not. Names match in full and
  // with case, so "$mft" and "$MFTM" give -1.
  const struct {
    uint64_t parent;
    std::u16string_view name;
    int64_t number;
  } cases[] = {
      {5, u"$MFT", 0},     {5, u"$MFTMirr", 1}, {5, u"$LogFile", 2}, {5, u"$Volume", 3},  {5, u"$AttrDef", 4},
      {5, u".", 5},        {5, u"$Bitmap", 6},  {5, u"$Boot", 7},    {5, u"$mft", -1},    {5, u"$MFTM", -1},
      {6, u"$MFTMirr", -1}, {0x0005000000000005, u"$Boot", 7},       {0x0000000100000005, u"$Boot", -1},
      {5, u"$BadClus", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(SystemFileNumber(Resident(AttrFileName, FileNameValueOf(c.parent, c.name))), c.number);
  }
  Bytes past = Resident(AttrFileName, FileNameValueOf(5, u"$MFT"));
  // The value starts at 24 in this unnamed attribute. 40 units would need 66 + 80 = 146 bytes, but
  // the value with "$MFT" has 74.
  Put(past, FileNameValue::NameLength, 40, 24);
  EXPECT_EQ(SystemFileNumber(past), -1);
}

}  // namespace
