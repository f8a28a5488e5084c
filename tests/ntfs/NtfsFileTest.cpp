// The attribute table: insertion order and fragments, attribute lists that
// are damaged, extension records that belong to another file, and LZNT1
// chunks made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NtfsRecords.h"
#include "core/MemBlock.h"
#include "host/Heap.h"
#include "ntfs/Lznt1.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsTransfer.h"
#include "tests/host/DiskImages.h"
#include "tests/ntfs/NtfsEngineImages.h"
#include "tests/ntfs/NtfsTestVolume.h"

namespace {

using namespace ntfs_test;

TEST(NtfsTable, InsertionKeepsTheOrderAndChainsFragments) {
  InstallHeapErrorHandler();
  NtfsFile file;
  file.Record = static_cast<std::byte*>(MemAlloc(16));
  int index = 0;
  bool existed = false;
  const Bytes name = Utf16(u"s");
  ASSERT_EQ(InsertAttr(file, AttrData, {}, 0, index, existed, false), NtfsOk);
  ASSERT_EQ(InsertAttr(file, AttrFileName, {}, 0, index, existed, false), NtfsOk);
  ASSERT_EQ(InsertAttr(file, AttrData, {}, 4096, index, existed, false), NtfsOk);
  ASSERT_EQ(InsertAttr(file, AttrData, name, 0, index, existed, false), NtfsOk);
  ASSERT_EQ(InsertAttr(file, AttrData, name, 7, index, existed, false), NtfsOk);
  ASSERT_EQ(file.AttrCount, 5);
  const auto& a = file.Attrs;
  EXPECT_EQ(a[0].Type, AttrFileName);
  EXPECT_EQ(a[1].Type, AttrData);
  EXPECT_EQ(a[1].FragmentCount, 2);
  EXPECT_EQ(a[2].StartVcn, 4096);
  EXPECT_TRUE(a[2].Continuation);
  EXPECT_EQ(a[3].NameLength, 1);
  EXPECT_TRUE(a[4].Continuation);
  EXPECT_EQ(a[4].Name, a[3].Name) << "fragments share the first fragment's name";
  ASSERT_EQ(InsertAttr(file, AttrData, name, 7, index, existed, true), NtfsOk);
  EXPECT_TRUE(existed);
  EXPECT_EQ(index, 4);
  int found = 0;
  EXPECT_EQ(FindAttr(file, AttrData, name, found), &file.Attrs[3]);
  EXPECT_EQ(FindAttr(file, AttrData, {}, found), &file.Attrs[1]);
  EXPECT_EQ(FindAttr(file, AttrStandardInformation, {}, found), nullptr);
  found = 4;
  EXPECT_EQ(FirstFragment(file, found), &file.Attrs[3]);
  EXPECT_EQ(found, 3);
  CloseFile(file);
  EXPECT_EQ(file.Attrs, nullptr);
}

// A damaged list can name a second first fragment of a named attribute
// (start VCN 0 again) after a continuation of the first: a copy of the file
// keeps one name per first fragment, so both copies close cleanly.
TEST(NtfsTable, CloneKeepsOneNamePerFirstFragment) {
  InstallHeapErrorHandler();
  NtfsFile file;
  file.Record = static_cast<std::byte*>(MemAlloc(16));
  const Bytes name = Utf16(u"s");
  for (const int64_t vcn : {0, 5, 0}) {
    int at = 0;
    bool existed = false;
    ASSERT_EQ(InsertAttr(file, AttrData, name, vcn, at, existed, false), NtfsOk);
  }
  ASSERT_EQ(file.AttrCount, 3);
  ASSERT_EQ(file.Attrs[0].FragmentCount, 2);
  ASSERT_FALSE(file.Attrs[1].Continuation);
  NtfsFile copy;
  ASSERT_TRUE(CloneFile(copy, file));
  ASSERT_EQ(copy.AttrCount, 3);
  EXPECT_NE(copy.Attrs[0].Name, copy.Attrs[1].Name) << "each first fragment owns its name";
  int at = 0;
  EXPECT_NE(FindAttr(copy, AttrData, name, at), nullptr);
  CloseFile(copy);
  CloseFile(file);
}

Bytes ListEntry(uint32_t type, uint16_t length, uint64_t record, uint16_t id, std::u16string_view name = u"",
                uint64_t vcn = 0) {
  // An entry too short for its fields still takes 32 bytes of the list.
  Bytes e(std::max<std::size_t>(length, 32));
  Put(e, AttrListEntry::Type, type);
  Put(e, AttrListEntry::Length, length);
  Put(e, AttrListEntry::NameLength, name.size());
  Put(e, AttrListEntry::NameOffset, AttrListEntry::HeaderSize);
  Put(e, AttrListEntry::StartVcn, vcn);
  Put(e, AttrListEntry::Reference, record);
  Put(e, AttrListEntry::AttrId, id);
  const Bytes n = Utf16(name);
  if (e.size() < AttrListEntry::HeaderSize + n.size()) e.resize(AttrListEntry::HeaderSize + n.size());
  std::copy(n.begin(), n.end(), e.begin() + AttrListEntry::HeaderSize);
  e.resize(std::max<std::size_t>(length, 32));
  return e;
}

Bytes Prefix(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(NtfsTable, AttributeListsThatEndOrBreak) {
  InstallHeapErrorHandler();
  struct Case {
    const char* what;
    Bytes list;
    NtfsResult result;
    uint32_t left;
    int attrs;
  } cases[] = {
      {"two entries", Join({ListEntry(0x10, 32, 9, 0), ListEntry(0x80, 40, 12, 3, u"ab")}), NtfsOk, 0, 2},
      {"an entry going on behind the data", Join({ListEntry(0x10, 32, 9, 0), Prefix(ListEntry(0x80, 40, 12, 3), 30)}),
       NtfsOk, 30, 1},
      {"an entry of length 0", Join({ListEntry(0x10, 32, 9, 0), ListEntry(0x80, 0, 12, 3)}), ErrInvalid, 32, 1},
      {"an entry shorter than its header", Join({ListEntry(0x80, 16, 12, 3), ListEntry(0x10, 32, 9, 0)}), ErrInvalid,
       64, 0},
      {"an entry length not a multiple of 8", Join({ListEntry(0x80, 28, 12, 3), ListEntry(0x10, 32, 9, 0)}), ErrInvalid,
       64, 0},
      {"a name past its entry is passed over",
       Join({[] {
               Bytes e = ListEntry(0x80, 32, 12, 3, u"abc");
               Put(e, AttrListEntry::NameLength, 8);
               return e;
             }(),
             ListEntry(0x10, 32, 9, 0)}),
       NtfsOk, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NtfsFile file;
    file.Record = static_cast<std::byte*>(MemAlloc(16));
    uint32_t left = 0;
    EXPECT_EQ(ParseAttributeList(file, c.list, left), c.result);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(file.AttrCount, c.attrs);
    CloseFile(file);
  }
}

// A tiny LZNT1 compressor: literals, and back-references of the longest
// match within reach at each position, with the offset/length split of
// that position. Round trips show every split the decoder must know.
Bytes Compress(const Bytes& data) {
  Bytes out;
  for (std::size_t chunk = 0; chunk < data.size(); chunk += 4096) {
    const std::size_t n = std::min<std::size_t>(4096, data.size() - chunk);
    Bytes body;
    std::size_t pos = 0;
    while (pos < n) {
      const std::size_t flagAt = body.size();
      body.push_back(std::byte(0));
      for (int bit = 0; bit < 8 && pos < n; ++bit) {
        unsigned lengthBits = 12;
        for (std::size_t p = pos - 1; pos > 0 && p >= 0x10; p >>= 1) --lengthBits;
        const std::size_t maxLength = (std::size_t(1) << lengthBits) + 2;
        const std::size_t maxBack = std::size_t(1) << (16 - lengthBits);
        std::size_t bestLength = 0, bestBack = 0;
        for (std::size_t back = 1; back <= std::min(pos, maxBack); ++back) {
          std::size_t l = 0;
          while (pos + l < n && l < maxLength && data[chunk + pos + l] == data[chunk + pos + l - back]) ++l;
          if (l > bestLength) bestLength = l, bestBack = back;
        }
        if (bestLength >= 3) {
          const auto token = uint16_t(((bestBack - 1) << lengthBits) | (bestLength - 3));
          body[flagAt] |= std::byte(1 << bit);
          body.push_back(std::byte(token & 0xFF));
          body.push_back(std::byte(token >> 8));
          pos += bestLength;
        } else {
          body.push_back(data[chunk + pos++]);
        }
      }
    }
    const auto header = uint16_t(0xB000 | (body.size() - 1));
    out.push_back(std::byte(header & 0xFF));
    out.push_back(std::byte(header >> 8));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

TEST(Lznt1, RoundTrips) {
  std::mt19937 random(7);
  Bytes text;
  const std::string words[] = {"the ", "disk ", "cluster ", "run ", "of ", "records ", "\n"};
  while (text.size() < 3 * 4096 + 100) {
    for (char c : words[random() % 7]) text.push_back(std::byte(c));
  }
  text.resize(3 * 4096 + 100);
  const Bytes packed = Compress(text);
  ASSERT_LT(packed.size(), text.size());
  Bytes out(text.size());
  const Lznt1Decoded whole = DecompressLznt1(out, packed);
  EXPECT_EQ(whole.Produced, text.size());
  EXPECT_FALSE(whole.Damaged);
  EXPECT_EQ(out, text);

  // A plain chunk, then a header of 0 that ends the data.
  Bytes plain = {std::byte(0xFF), std::byte(0x3F)};
  for (int i = 0; i < 4096; ++i) plain.push_back(std::byte(i * 7));
  plain.push_back(std::byte(0));
  plain.push_back(std::byte(0));
  Bytes two(8192, std::byte(0xEE));
  const Lznt1Decoded ended = DecompressLznt1(two, plain);
  EXPECT_EQ(ended.Produced, 4096u);
  EXPECT_FALSE(ended.Damaged);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(two[i], std::byte(i * 7));
  EXPECT_EQ(two[4096], std::byte(0xEE)) << "nothing written after the end";

  // Data that the source cuts off ends decoding there: what the caller did
  // not read is not damage.
  Bytes cut = Compress(text);
  cut.resize(40);
  Bytes some(4096);
  const Lznt1Decoded partial = DecompressLznt1(some, cut);
  EXPECT_LE(partial.Produced, 4096u);
  EXPECT_FALSE(partial.Damaged);
}

// One compressed chunk (its header made from the body's size) whose tokens
// cannot all be decoded: decoding stops at the token, keeps what came
// before it and says so.
TEST(Lznt1, DamagedTokensEndDecodingAndSaySo) {
  const auto chunk = [](Bytes body) {
    const auto header = uint16_t(0xB000 | (body.size() - 1));
    body.insert(body.begin(), {std::byte(header & 0xFF), std::byte(header >> 8)});
    return body;
  };
  const auto b = [](char c) { return std::byte(c); };
  struct Case {
    const char* what;
    Bytes body;
    std::size_t produced;
  } cases[] = {
      // Flag bit set: the first token is a back-reference, to nothing yet.
      {"a back-reference at the chunk's first byte", Of({0x01, 0x00, 0x00}), 0},
      // At position 1 the token's top 4 bits hold the offset - 1: 2 back.
      {"a back-reference before the chunk's start", {std::byte(0x02), b('a'), std::byte(0x00), std::byte(0x10)}, 1},
      // 4095 + 3 bytes from position 1 pass the chunk's 4096.
      {"a back-reference past the chunk's 4096 bytes", {std::byte(0x02), b('a'), std::byte(0xFF), std::byte(0x0F)}, 1},
      {"a token cut off by the end of its chunk", {std::byte(0x02), b('a'), std::byte(0x05)}, 1},
      // 'a' and 4095 copies of it fill the chunk; 'b' has no room.
      {"a token after the chunk's 4096th byte",
       {std::byte(0x02), b('a'), std::byte(0xFC), std::byte(0x0F), b('b')},
       4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(8192, std::byte(0xEE));
    const Lznt1Decoded decoded = DecompressLznt1(out, chunk(c.body));
    EXPECT_TRUE(decoded.Damaged);
    EXPECT_EQ(decoded.Produced, c.produced);
    for (std::size_t i = 0; i < c.produced; ++i) ASSERT_EQ(out[i], std::byte('a')) << i;
  }
}

// A record read at a raw sector can be smaller than the volume's records;
// another record of the file, read through $MFT, needs room for the
// volume's record size. The heap is first fit: a hole that holds just the
// load's blocks at the file's record size, with a canary block behind it,
// shows whether the record read overran its block.
TEST(NtfsFileMemory, RecordsReadThroughTheMftGetTheVolumesRecordSize) {
  MountedImage m;
  ASSERT_TRUE(MountImage(KitImage("ntfs-c4096"), 0, m)) << m.error;
  ASSERT_EQ(m.volume->MftRecordSize, 1024);
  constexpr uint16_t Small = 256;
  const Bytes data = NonResident({.pairs = Of({0x11, 0x01, 0x10, 0}), .lastVcn = 0});
  Bytes record = FileRecord({.attrs = {data}, .size = 512});
  record.resize(Small);
  const std::size_t at = Get(record, FileRecordHeader::FirstAttribute);
  auto* buffer = static_cast<std::byte*>(MemAlloc(Small));
  ASSERT_NE(buffer, nullptr);
  std::memcpy(buffer, record.data(), Small);
  NtfsFile file;
  ASSERT_EQ(InitFile(file, m.volume, -1, 1000, buffer, Small, false), NtfsOk);
  // The first fragment in this record, the next one in record 64.
  for (const int32_t holder : {-1, 64}) {
    int index = 0;
    bool existed = false;
    ASSERT_EQ(InsertAttr(file, AttrData, {}, holder == -1 ? 0 : 1, index, existed, false), NtfsOk);
    NtfsAttr& e = file.Attrs[index];
    e.HoldingRecord = holder;
    e.NonResident = 1;
    e.OffsetInRecord = uint16_t(at);
    e.LengthInRecord = uint16_t(data.size());
  }
  ASSERT_EQ(file.Attrs[0].FragmentCount, 2);
  const auto block = [](std::size_t n) { return (n + 2 + 7) & ~std::size_t(7); };
  host::SetHeapSize(64 * 1024);
  void* hole = MemAlloc(int32_t(block(data.size()) + block(2 * sizeof(CachedRun)) + block(Small) - 2));
  auto* canary = static_cast<uint8_t*>(MemAlloc(62));
  ASSERT_NE(hole, nullptr);
  ASSERT_NE(canary, nullptr);
  std::memset(canary, 0xC5, 62);
  MemFree(hole);
  EXPECT_NE(LoadAttr(file, 0), NtfsOk) << "record 64 holds no such fragment";
  EXPECT_TRUE(std::all_of(canary, canary + 62, [](uint8_t b) { return b == 0xC5; })) << "the record overran its block";
  MemFree(canary);
  host::SetHeapSize(host::DefaultHeapSize);
  // The record of the next fragment, in a buffer of this file's record size:
  // what fits of record 64.
  std::vector<std::byte> holding(Small);
  std::vector<std::byte> want(m.volume->MftRecordSize);
  ASSERT_EQ(ReadMftRecord(m.volume, 64, want.data()), NtfsOk);
  EXPECT_EQ(ReadRecordOfAttr(file, file.Attrs[1], holding.data()), NtfsOk);
  EXPECT_TRUE(std::equal(holding.begin(), holding.end(), want.begin()));
  CloseFile(file);
  Unmount(m);
}

// Extension records named by a list but not naming this file as their base
// (another file's, a free one, a later file's in a reused record) are not
// adopted and leave the file's record list.
TEST(NtfsTable, ExtensionRecordsOfOtherFilesAreNotAdopted) {
  bool kit = false;
  for (const std::string& n : NtfsImageNames()) kit = kit || n == "ntfs-data";
  if (!kit) GTEST_SKIP() << "the kit has no ntfs-data volume";
  const std::string image = KitImage("ntfs-data");
  constexpr int32_t Streams = 70, Extension = 73;
  MountedImage clean;
  ASSERT_TRUE(MountImage(image, 0, clean)) << clean.error;
  NtfsFile reference;
  ASSERT_EQ(OpenFile(reference, clean.volume, Streams), NtfsOk);
  ASSERT_GT(reference.RecordCount, 2);
  const uint64_t recordSize = clean.volume->MftRecordSize;
  const uint64_t bpc = clean.volume->BytesPerCluster;
  int mftIndex = 0;
  const NtfsAttr* mftData = FindAndLoadAttr(*clean.volume->Mft(), AttrData, {}, mftIndex);
  ASSERT_NE(mftData, nullptr);
  const uint64_t inMft = Extension * recordSize;
  const uint64_t where = uint64_t(VcnToLcn(mftData, int64_t(inMft / bpc))) * bpc + inMft % bpc;
  // Which streams live in the extension record.
  std::vector<std::pair<std::vector<std::byte>, bool>> streams;
  for (const NtfsAttr& a : reference.Table())
    if (a.Type == AttrData && a.NameLength && !a.Continuation)
      streams.emplace_back(std::vector<std::byte>(a.Name, a.Name + 2 * a.NameLength), a.HoldingRecord == Extension);
  ASSERT_GT(streams.size(), 20u);
  CloseFile(reference);
  Unmount(clean);
  struct Case {
    const char* what;
    std::size_t at;
    std::size_t size;
    uint64_t value;
  } cases[] = {
      {"another base record", 0x20, 6, 64},
      {"another sequence number", 0x26, 2, 7},
      {"not in use", 0x16, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const disk_images::Scoped copy(disk_images::Copy(image, "ntfs-stale"));
    {
      std::FILE* f = std::fopen(copy.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      const long at = long(where + c.at);
      unsigned char bytes[8];
      for (std::size_t i = 0; i < c.size; ++i) bytes[i] = uint8_t(c.value >> (8 * i));
      ASSERT_EQ(std::fseek(f, at, SEEK_SET), 0);
      ASSERT_EQ(std::fwrite(bytes, 1, c.size, f), c.size);
      std::fclose(f);
    }
    MountedImage m;
    ASSERT_TRUE(MountImage(copy.path, 0, m)) << m.error;
    NtfsFile file;
    ASSERT_EQ(OpenFile(file, m.volume, Streams), NtfsOk);
    bool listed = false;
    for (int i = 0; i < file.RecordCount; ++i) listed = listed || file.Records[i] == Extension;
    EXPECT_FALSE(listed);
    int placedThere = 0;
    for (const NtfsAttr& a : file.Table()) placedThere += a.HoldingRecord == Extension && a.OffsetInRecord != 0;
    EXPECT_EQ(placedThere, 0);
    // The streams held in the other records still read.
    for (const auto& [name, there] : streams) {
      int index = 0;
      EXPECT_EQ(FindAndLoadAttr(file, AttrData, name, index) != nullptr, !there);
    }
    CloseFile(file);
    Unmount(m);
  }
}

}  // namespace
