// The write engine's routines one by one: mapping-pair edits on hand-made
// records, the attribute records built for conversions, update sequences and
// new FILE headers, and, on a mounted copy of a kit volume, the allocator's
// choices over bitmaps laid out for each case and the refusals of the record
// and attribute writers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/MemBlock.h"
#include "host/Disk.h"
#include "ntfs/AttrRecordBuilding.h"
#include "ntfs/AttrSize.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/ClusterAllocation.h"
#include "ntfs/MappingPairEditing.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/MftAllocation.h"
#include "ntfs/MftRecordWrite.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/VolumeWrites.h"
#include "tests/ntfs/NtfsRecords.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/ntfs/WritableVolume.h"
#include "tests/support/NtfsKit.h"

namespace {

using namespace ntfs_test;

// The copy goes into a MemAlloc block of exactly the record's size, since Contents takes a
// record's size from MemSize and not from its header. The test that asks for a block frees it with
// MemFree, or hands it on as InitFile's record.
std::byte* Block(const Bytes& b) {
  auto* m = static_cast<std::byte*>(MemAlloc(int32_t(b.size())));
  std::memcpy(m, b.data(), b.size());
  return m;
}

Bytes Contents(const std::byte* m) { return Bytes(m, m + MemSize(m)); }

// The mapping pairs of a record copy, from its pairs offset to its end.
Bytes Pairs(const std::byte* m) {
  // Everything up to the block's end is returned, so padding after the terminator comes along and
  // callers cut it to the length they expect.
  const Bytes b = Contents(m);
  return Bytes(b.begin() + std::ptrdiff_t(Get(b, NonResidentAttr::PairsOffset)), b.end());
}

// Each case runs one edit on a fresh record, then checks the pair bytes, the header's length and
// the last VCN together. In a pair's first byte the low nibble is the size of the length field and
// the high nibble the size of the cluster field, which holds a signed distance from the previous
// run: 21 64 88 13 is 100 clusters at 0x1388 = 5000.
TEST(MappingPairEditing, EditsEncodeTheSmallestFieldsAndKeepTheRecordLength) {
  InstallHeapErrorHandler();
  struct Case {
    const char* name;
    Bytes pairs;  // before, terminated
    // The last VCN is the cluster count less one, so an empty list has -1 and appending 100
    // clusters to it gives 99.
    int64_t lastVcn;
    int op;       // 0 append (lcn, length), 1 extend (length), 2 truncate (at)
    int64_t a, b;
    Bytes after;  // the pairs after, up to and with the terminator
    int64_t lastAfter;
    // The runs left after a truncation, a shortened one included: [10][5] cut at 12 keeps 10 + 2
    // clusters in 2 runs. It is compared for op 2 alone.
    uint32_t kept;
  };
  // Both fields are signed, which sets their smallest size. From 500 back to 300 is -200, too low
  // for one byte, so it is stored as 38 FF. A length of 0x80 would read as negative in one byte
  // and becomes 80 00; 0x800000 needs a fourth byte for the same reason.
  const Case cases[] = {
      {"append to an empty list", Of({0}), -1, 0, 5000, 100, Of({0x21, 0x64, 0x88, 0x13, 0}), 99, 0},
      {"a run 200 clusters back needs 2 bytes", Of({0x21, 0x0A, 0xF4, 0x01, 0}), 9, 0, 300, 5,
       Of({0x21, 0x0A, 0xF4, 0x01, 0x21, 0x05, 0x38, 0xFF, 0}), 14, 0},
      {"a length of 0x800000 takes 4 bytes", Of({0}), -1, 0, 1, 0x800000, Of({0x14, 0, 0, 0x80, 0, 1, 0}), 0x7FFFFF, 0},
      {"a sparse run has no cluster field", Of({0x11, 0x0A, 0x64, 0}), 9, 0, NoCluster, 5,
       Of({0x11, 0x0A, 0x64, 0x01, 0x05, 0}), 14, 0},
      {"extending 0x7F by 1 widens the length", Of({0x11, 0x7F, 0x64, 0}), 0x7E, 1, 1, 0,
       Of({0x12, 0x80, 0x00, 0x64, 0}), 0x7F, 0},
      {"truncating [10][5] at 12", Of({0x11, 0x0A, 0x64, 0x11, 0x05, 0x0A, 0}), 14, 2, 12, 0,
       Of({0x11, 0x0A, 0x64, 0x11, 0x02, 0x0A, 0}), 11, 2},
      {"truncating [10][5] at 10 keeps the first whole", Of({0x11, 0x0A, 0x64, 0x11, 0x05, 0x0A, 0}), 14, 2, 10, 0,
       Of({0x11, 0x0A, 0x64, 0}), 9, 1},
      {"truncating at the start leaves no run", Of({0x11, 0x0A, 0x64, 0x11, 0x05, 0x0A, 0}), 14, 2, 0, 0, Of({0}),
       -1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    NonResidentSpec spec;
    spec.pairs = k.pairs;
    spec.lastVcn = k.lastVcn;
    std::byte* record = Block(NonResident(spec));
    uint32_t kept = 0;
    const NtfsResult r = k.op == 0   ? AppendMappingPair(record, k.a, k.b)
                         : k.op == 1 ? ExtendLastMappingPair(record, k.a)
                                     : TruncateMappingPairs(record, k.a, kept);
    EXPECT_EQ(r, NtfsOk);
    const Bytes after = Pairs(record);
    // The min keeps the slice inside the record: if the result is shorter than expected, the
    // comparison fails instead of reading past the end.
    EXPECT_EQ(Bytes(after.begin(), after.begin() + std::ptrdiff_t(std::min(after.size(), k.after.size()))), k.after);
    const Bytes whole = Contents(record);
    const uint64_t pairsAt = Get(whole, NonResidentAttr::PairsOffset);
    // The record ends with the terminator rounded up to 8 (an append that
    // fits keeps a longer record).
    if (k.op == 0) {
      EXPECT_GE(Get(whole, AttrHeader::Length), Align8(pairsAt + k.after.size()));
    } else {
      EXPECT_EQ(Get(whole, AttrHeader::Length), Align8(pairsAt + k.after.size()));
    }
    // The header's length and the heap block must change together, because one is what NTFS reads
    // and the other what Contents measures.
    EXPECT_EQ(Get(whole, AttrHeader::Length), whole.size());
    EXPECT_EQ(int64_t(Get(whole, NonResidentAttr::LastVcn)), k.lastAfter);
    if (k.op == 2) {
      EXPECT_EQ(kept, k.kept);
    }
    MemFree(record);
  }
}

TEST(MappingPairEditing, RefusesWhatTheListDoesNotAllow) {
  NonResidentSpec sparse;
  // One sparse run of 5 clusters, VCNs 0 to 4. It has no cluster field, so there is no place on
  // disk to extend it from.
  sparse.pairs = Of({0x01, 0x05, 0});
  sparse.lastVcn = 4;
  std::byte* record = Block(NonResident(sparse));
  const Bytes before = Contents(record);
  uint32_t kept = 0;
  EXPECT_EQ(ExtendLastMappingPair(record, 3), ErrInvalid);  // a sparse last run
  EXPECT_EQ(TruncateMappingPairs(record, 5, kept), ErrInvalid);  // past the last VCN
  // Both refusals must come before any byte of the record is changed.
  EXPECT_EQ(Contents(record), before);
  MemFree(record);
  NonResidentSpec broken;
  // The run covers VCNs 0 to 9 while the header says 20. Appending has to notice the mismatch, or
  // the new run would start at the wrong VCN.
  broken.pairs = Of({0x11, 0x0A, 0x64, 0});
  broken.lastVcn = 20;  // the pairs end before the last VCN
  record = Block(NonResident(broken));
  EXPECT_EQ(AppendMappingPair(record, 300, 1), ErrInvalid);
  MemFree(record);
  std::byte* resident = Block(Resident(AttrData, Of({1, 2, 3})));
  EXPECT_EQ(AppendMappingPair(resident, 300, 1), ErrInvalid);
  MemFree(resident);
}

TEST(AttrRecordBuilding, NonResidentRecordHoldsItsTerminatorAndResidentKeepsTheValue) {
  // The name sits between the header and the pairs, so its padded size moves them: "stream" takes
  // 12 bytes, rounded up to 16, and an empty name takes none.
  for (const std::u16string_view name : {std::u16string_view(u""), std::u16string_view(u"stream")}) {
    std::byte* old = Block(Resident(AttrData, Of({1, 2, 3, 4, 5}), name, 7));
    std::byte* made = BuildNonResidentAttrRecord(old);
    ASSERT_NE(made, nullptr);
    const Bytes b = Contents(made);
    const uint64_t pairsAt = NonResidentAttr::HeaderSize + Align8(2 * name.size());
    EXPECT_EQ(Get(b, NonResidentAttr::PairsOffset), pairsAt);
    EXPECT_EQ(Get(b, AttrHeader::Length), pairsAt + 8) << "the terminator lies inside the record";
    EXPECT_EQ(b.size(), pairsAt + 8);
    EXPECT_EQ(b[pairsAt], std::byte{0});
    // No clusters yet: -1 is the last VCN of an empty list, the state from which the first append
    // starts.
    EXPECT_EQ(int64_t(Get(b, NonResidentAttr::LastVcn)), -1);
    EXPECT_EQ(Get(b, AttrHeader::AttrId), 7u);
    EXPECT_EQ(Get(b, AttrHeader::NameLength), name.size());
    // A non-resident record carries no value to copy, so the 3 bytes asked for come out as zeros.
    std::byte* back = BuildResidentAttrRecord(made, 3);
    const Bytes r = Contents(back);
    EXPECT_EQ(Get(r, ResidentAttr::ValueLength), 3u);
    EXPECT_EQ(Bytes(r.begin() + std::ptrdiff_t(Get(r, ResidentAttr::ValueOffset)), r.begin() + std::ptrdiff_t(Get(r, ResidentAttr::ValueOffset)) + 3),
              Of({0, 0, 0}));
    // Built from the first record, which is still intact because the builders return new blocks:
    // its 5 bytes are kept and the 3 added ones are zero.
    std::byte* grown = BuildResidentAttrRecord(old, 8);
    const Bytes g = Contents(grown);
    const auto v = std::ptrdiff_t(Get(g, ResidentAttr::ValueOffset));
    EXPECT_EQ(Bytes(g.begin() + v, g.begin() + v + 8), Of({1, 2, 3, 4, 5, 0, 0, 0}));
    for (std::byte* m : {old, made, back, grown}) MemFree(m);
  }
}

TEST(MftRecordWrite, UpdateSequenceEvery512BytesSkippingZero) {
  // 2048 bytes are four 512-byte blocks, so the count is 5: the sequence number itself and one
  // saved word for each block.
  Bytes record(2048);
  Put(record, FileRecordHeader::UsaOffset, 0x30);
  Put(record, FileRecordHeader::UsaCount, 5);
  // Adding 1 to 0xFFFF wraps to 0, which has to be skipped, so the next number is 1.
  PutLe(record, 0x30, 2, 0xFFFF);
  // A different word at the end of each block, 0x1101 to 0x1104, shows up a word saved in the
  // wrong slot.
  for (std::size_t k = 1; k <= 4; ++k) PutLe(record, k * 512 - 2, 2, 0x1100 + k);
  ASSERT_TRUE(StampUpdateSequence(record));
  EXPECT_EQ(GetLe(record, 0x30, 2), 1u) << "0 is never a sequence number";
  for (std::size_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(GetLe(record, k * 512 - 2, 2), 1u);
    EXPECT_EQ(GetLe(record, 0x30 + 2 * k, 2), 0x1100 + k);
  }
  Bytes shortRecord(1024);
  Put(shortRecord, FileRecordHeader::UsaOffset, 0x30);
  // A count of 5 needs 4 * 512 = 2048 bytes, and this record has 1024.
  Put(shortRecord, FileRecordHeader::UsaCount, 5);  // names blocks past the record
  EXPECT_FALSE(StampUpdateSequence(shortRecord));
}

// The new header takes its update sequence offset from the volume's record 0. The first attribute
// follows the array, rounded up to 8: 0x30 + 2 * 5 = 0x3A gives 0x40. With the array at 0x2A, its
// words cover the place of the record number, so none is stored.
TEST(MftRecordWrite, NewHeaderFollowsTheVolumesRecordZero) {
  struct Case {
    uint16_t usaOffset;
    std::size_t size;
    uint64_t count, first;
    bool number;
  };
  for (const Case& k : {Case{0x2A, 1024, 3, 0x30, false}, Case{0x30, 1024, 3, 0x38, true},
                        Case{0x30, 2048, 5, 0x40, true}, Case{0x30, 4096, 9, 0x48, true}}) {
    SCOPED_TRACE(k.size);
    Bytes zero = FileRecord({{}, k.size, k.usaOffset});
    NtfsFile mft;
    mft.Record = zero.data();
    mft.RecordSize = uint16_t(k.size);
    NtfsVolume vol;
    vol.SystemFiles = &mft;
    Bytes made(k.size);
    InitFileRecordHeader(made, vol, 77, 5);
    EXPECT_EQ(Get(made, FileRecordHeader::UsaOffset), k.usaOffset);
    EXPECT_EQ(Get(made, FileRecordHeader::UsaCount), k.count);
    EXPECT_EQ(Get(made, FileRecordHeader::FirstAttribute), k.first);
    // The end marker alone, 4 bytes rounded up to 8, counts as used after the header.
    EXPECT_EQ(Get(made, FileRecordHeader::BytesInUse), k.first + 8);
    EXPECT_EQ(Get(made, FileRecordHeader::SequenceNumber), 5u);
    EXPECT_EQ(Get(made, FileRecordHeader::RecordNumber), k.number ? 77u : 0u);
    EXPECT_EQ(GetLe(made, k.first, 4), AttrEnd);
  }
}

TEST(ClusterAllocation, ChoosesRunsAsTheBitmapAllows) {
  WritableVolume w("ntfs-c512");  // 16383 clusters: two bitmap blocks
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  const int64_t total = ClusterCount(v);
  // An empty MFT zone, so that it plays no part in the searches until the zone case below sets
  // one.
  v.MftZoneFirst = v.MftZoneEnd = 0;
  // Lays out the free runs (all else used) for a case.
  const auto layout = [&](std::initializer_list<std::pair<int64_t, int64_t>> runs) {
    ASSERT_EQ(SetBitmapRange(v, 0, total, true), NtfsOk);
    for (const auto& [lcn, n] : runs) ASSERT_EQ(SetBitmapRange(v, lcn, n, false), NtfsOk);
  };
  int64_t lcn = 0, count = 0;
  // The start and the count are both input and output, so they are set again before each search;
  // otherwise one case's answer would be the next one's request.
  const auto find = [&](int64_t at, int64_t wanted, uint16_t flags) {
    lcn = at;
    count = wanted;
    return FindFreeClusters(v, lcn, count, flags);
  };
  layout({{100, 3}, {200, 10}});
  // The run of 3 at 100 is passed over for one that holds all 5, and the count stays at the 5
  // asked for, not the 10 free.
  EXPECT_EQ(find(NoCluster, 5, 0), NtfsOk);
  EXPECT_EQ(lcn, 200);
  EXPECT_EQ(count, 5);
  layout({{100, 3}, {200, 4}});
  // With no run long enough, the longest is offered and the count drops to 4. AllocWhole turns the
  // same finding into ErrNoSpace.
  EXPECT_EQ(find(NoCluster, 5, 0), NtfsOk);
  EXPECT_EQ(lcn, 200);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(find(NoCluster, 5, AllocWhole), ErrNoSpace);
  EXPECT_EQ(lcn, 200) << "the run found is still described";
  EXPECT_EQ(count, 4);
  // A 1024-byte block maps 8192 clusters, so 2 of these 6 bits end the first block and 4 begin the
  // second. The run has to be joined across the two reads.
  layout({{8190, 6}});  // across the boundary of the bitmap's 1024-byte blocks
  EXPECT_EQ(find(NoCluster, 6, AllocWhole), NtfsOk);
  EXPECT_EQ(lcn, 8190);
  layout({{500, 2}, {900, 20}});
  // At a hint the run found there is taken even when short: 2 clusters at 500, although 20 are
  // free at 900.
  EXPECT_EQ(find(500, 8, AllocAtLcn), NtfsOk);
  EXPECT_EQ(count, 2) << "a hint's shorter run";
  EXPECT_EQ(find(501 - 2, 8, AllocAtLcn), ErrNoSpace) << "the cluster at the hint is in use";
  lcn = 499;
  count = 8;
  EXPECT_EQ(AllocateClusters(v, lcn, count, AllocWhole), NtfsOk) << "a used hint falls back to a search";
  EXPECT_EQ(lcn, 900);
  EXPECT_EQ(count, 8);

  // Only the zone is free: its last clusters are handed out and it ends
  // earlier.
  layout({{3000, 100}});
  // The zone's end is exclusive. Ten clusters taken from its tail start at 3100 - 10 = 3090, which
  // becomes the new end, and the front stays free for the $MFT to grow into.
  v.MftZoneFirst = 3000;
  v.MftZoneEnd = 3100;
  lcn = NoCluster;
  count = 10;
  EXPECT_EQ(AllocateClusters(v, lcn, count, AllocWhole), NtfsOk);
  EXPECT_EQ(lcn, 3090);
  EXPECT_EQ(v.MftZoneEnd, 3090);
  v.MftZoneFirst = v.MftZoneEnd = 0;

  // Clear padding bits past the last cluster are never handed out.
  layout({});
  // The last byte's real clusters used, its padding bit clear.
  auto last = uint8_t(0xFF >> (8 - total % 8));
  IoRequest io{1, &last, 1};
  ASSERT_EQ(WriteAttrByName(*v.Bitmap, AttrData, {}, uint64_t(total) / 8, io), NtfsOk);
  EXPECT_EQ(find(NoCluster, 1, 0), ErrNoSpace);
  int64_t longest = 0;
  EXPECT_EQ(CountFreeClusters(v, longest), 0u) << "none counted";

  // 00 00 0F 00: 28 free clusters, the longest run 16.
  layout({});
  // Bits count from the lowest: 16 free, the 4 of 0x0F's low half used, then 4 + 8 = 12 free. That
  // makes 28 in all.
  const uint8_t pattern[4] = {0x00, 0x00, 0x0F, 0x00};
  IoRequest put{1, const_cast<uint8_t*>(pattern), 4};
  ASSERT_EQ(WriteAttrByName(*v.Bitmap, AttrData, {}, 0, put), NtfsOk);
  EXPECT_EQ(CountFreeClusters(v, longest), 28u);
  EXPECT_EQ(longest, 16);
  EXPECT_EQ(SetBitmapRange(v, total - 1, 2, false), ErrInvalid) << "past the last cluster";
}

TEST(MftRecordWrite, RefusesTheSystemRecordsAndWritesTheOthers) {
  WritableVolume w("ntfs-c4096");
  ASSERT_TRUE(w.ok());
  NtfsVolume& v = w.vol();
  std::vector<std::byte> record(v.MftRecordSize);
  // The last number is the record count itself, the first past the end of the $MFT. Record 0 is
  // not tried here.
  for (int32_t n : {-1, 1, 2, 3, 4, 6, 7, 8, 9, 10, v.MftRecordCount}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(WriteMftRecord(v, n, record.data()), ErrInvalid);
  }
  for (int32_t n : {5, 11}) {
    SCOPED_TRACE(n);
    // The read fills the whole buffer, so the loop above leaves nothing behind in the image that
    // is written back.
    ASSERT_EQ(ReadMftRecord(&v, n, record.data()), NtfsOk);
    const std::vector<std::byte> before = record;
    // Writing stamps the update sequence into the caller's buffer and has to undo it afterwards.
    // The number at 0x30 stays changed, so the comparison starts at 0x32.
    EXPECT_EQ(WriteMftRecord(v, n, record.data()), NtfsOk);
    // The caller's image is readable again; only the sequence number moved.
    EXPECT_EQ(std::memcmp(record.data() + 0x32, before.data() + 0x32, record.size() - 0x32), 0);
    std::vector<std::byte> reread(v.MftRecordSize);
    ASSERT_EQ(ReadMftRecord(&v, n, reread.data()), NtfsOk);
    EXPECT_EQ(reread, record);
  }
  int32_t free = -1;
  EXPECT_EQ(FindFreeMftRecord(v, free), NtfsOk);
  // The records below 24 are reserved by NTFS, so a search for a free one must not return them
  // even when they are unused.
  EXPECT_GE(free, 24);
}

TEST(AttrSize, RefusalsLeaveTheFileAsItWas) {
  WritableVolume w("ntfs-c4096");
  ASSERT_TRUE(w.ok());
  NtfsFile file;
  ASSERT_EQ(OpenFile(file, &w.vol(), 65), NtfsOk);  // resident.txt
  int index = 0;
  NtfsAttr* info = FindAndLoadAttr(file, AttrStandardInformation, {}, index);
  ASSERT_NE(info, nullptr);
  const Bytes before = Contents(info->RecordCopy);
  EXPECT_EQ(SetAttrSize(file, *info, 2000), ErrRecordFull) << "only $DATA and $BITMAP move out";
  // The attribute is looked up again, so the checks do not rest on a pointer obtained before the
  // refused call.
  info = FindAttr(file, AttrStandardInformation, {}, index);
  EXPECT_EQ(Contents(info->RecordCopy), before);
  EXPECT_NE(info->State, AttrChanged);
  NtfsAttr* added = nullptr;
  // The file already has an unnamed $DATA, and type and name together must be unique.
  EXPECT_EQ(AddResidentAttr(file, AttrData, {}, nullptr, 0, added), ErrExists);
  CloseFile(file);
  // A new record holding only a $STANDARD_INFORMATION gets its name.
  NtfsFile fresh;
  const Bytes record = FileRecord({{Resident(AttrStandardInformation, Bytes(48))}});
  // The record is passed as a heap block that the test does not free itself; CloseFile ends its
  // use.
  ASSERT_EQ(InitFile(fresh, &w.vol(), 100, -1, Block(record), uint16_t(record.size()), true), NtfsOk);
  const Bytes name = FileNameValueOf(5, u"other.txt");
  ASSERT_EQ(AddResidentAttr(fresh, AttrFileName, {}, name.data(), uint32_t(name.size()), added), NtfsOk);
  // A $FILE_NAME value is also kept in its folder's index, so the record must carry the indexed
  // flag.
  EXPECT_EQ(Get(Contents(added->RecordCopy), ResidentAttr::Indexed), 1u);
  EXPECT_EQ(added->State, AttrChanged);
  // A file may have several $FILE_NAME attributes, all without an attribute name, so here it is
  // the identical value that is refused.
  EXPECT_EQ(AddResidentAttr(fresh, AttrFileName, {}, name.data(), uint32_t(name.size()), added), ErrExists);
  CloseFile(fresh);
}

}  // namespace
