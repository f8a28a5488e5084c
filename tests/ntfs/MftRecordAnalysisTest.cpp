/*
 * Feeds hand-built NTFS file records to AnalyseMftRecord and checks the volume geometry it infers
 * from a single record: sector counts per cluster, file record and index record, the record's own
 * number and the clusters its runs reach. Each test assembles attributes as bytes, wraps them in a
 * record and varies one property at a time. An empty result means the record is refused, while a
 * zero count or a number of -1 means that one value could not be derived.
 */
#include "ntfs/MftRecordAnalysis.h"

#include <gtest/gtest.h>

#include "NtfsRecords.h"

namespace {

using namespace ntfs_test;

const Bytes kStdInfo = Resident(AttrStandardInformation, Bytes(72));

// A base record with $STANDARD_INFORMATION and an unnamed $DATA of
// `allocated` bytes in one run of `clusters` at LCN 0x40.
Bytes DataRecord(uint64_t allocated, uint8_t clusters, int64_t lastVcn) {
  // The run's first byte 0x11 announces a one-byte length and a one-byte LCN offset; the closing 0
  // ends the list.
  return FileRecord({.attrs = {kStdInfo, NonResident({.pairs = Of({0x11, clusters, 0x40, 0}), .lastVcn = lastVcn,
                                                      .allocated = allocated})},
                     .number = 33});
}

TEST(AnalyseMftRecord, SectorsPerClusterFromTheAllocatedSize) {
  const struct {
    uint64_t allocated;
    uint8_t clusters;
    uint16_t bytesPerSector;
    uint16_t sectorsPerCluster;
  } cases[] = {
      {65536, 16, 512, 8},   {65536, 24, 512, 0},  {65536, 2, 512, 64}, {65536, 1, 512, 128},
      {131072, 1, 512, 256}, {262144, 1, 512, 0},  {65536, 16, 4096, 1}, {65536, 3, 512, 0},
      {4096 * 48, 48, 512, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.allocated << " over " << int(c.clusters));
    const Bytes r = DataRecord(c.allocated, c.clusters, c.clusters - 1);
    Bytes big = r;
    // A 1024-byte record cannot hold a whole 4096-byte sector, so this case needs a record of 4096
    // bytes.
    if (c.bytesPerSector == 4096) {
      big = FileRecord({.attrs = {kStdInfo, NonResident({.pairs = Of({0x11, c.clusters, 0x40, 0}),
                                                         .lastVcn = c.clusters - 1, .allocated = c.allocated})},
                        .size = 4096});
    }
    const auto a = AnalyseMftRecord(big, c.bytesPerSector);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->SectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(a->SectorsPerRecord, c.bytesPerSector == 4096 ? 1 : 2);
    EXPECT_EQ(a->LcnOfVcn0, 0x40);
    EXPECT_EQ(a->HighestLcn, 0x40 + c.clusters - 1);
    EXPECT_FALSE(a->Data.empty());
    EXPECT_FALSE(a->StdInfo.empty());
  }
}

// A last VCN of 0 lets the runs run to the end of the list; the clusters
// they reach count.
TEST(AnalyseMftRecord, LastVcnZeroCountsTheRunsReached) {
  const auto a = AnalyseMftRecord(DataRecord(65536, 16, 0), 512);
  ASSERT_TRUE(a);
  // Taking the last VCN literally would count one cluster and give 65536 / 512 = 128.
  EXPECT_EQ(a->SectorsPerCluster, 8);
}

TEST(AnalyseMftRecord, NeedsTimesFirstAndABaseRecord) {
  const Bytes data = NonResident({.pairs = Of({0x11, 16, 0x40, 0}), .lastVcn = 15, .allocated = 65536});
  const auto noTimes = AnalyseMftRecord(FileRecord({.attrs = {data, kStdInfo}}), 512);
  ASSERT_TRUE(noTimes);
  EXPECT_EQ(noTimes->SectorsPerCluster, 0);
  EXPECT_FALSE(noTimes->Data.empty());
  // The zero hard link count is what marks this record as an extension; its attributes are
  // otherwise in the accepted order.
  const auto extension = AnalyseMftRecord(FileRecord({.attrs = {kStdInfo, data}, .hardLinks = 0}), 512);
  ASSERT_TRUE(extension);
  EXPECT_EQ(extension->SectorsPerCluster, 0);
  EXPECT_TRUE(extension->Data.empty());
  EXPECT_TRUE(extension->StdInfo.empty());
  EXPECT_EQ(extension->HighestLcn, 0x40 + 15) << "an extension record's runs still count";
}

TEST(AnalyseMftRecord, RecordNumberFromHeaderNameOrIndexRoot) {
  const Bytes mirr = Resident(AttrFileName, FileNameValueOf(5, u"$MFTMirr"));
  EXPECT_EQ(AnalyseMftRecord(FileRecord({.attrs = {kStdInfo, mirr}, .number = 1}), 512)->RecordNumber, 1);
  // An update sequence array at 0x2A overlaps the header's record number field at 0x2C, so the
  // number has to come from the name $MFTMirr.
  EXPECT_EQ(AnalyseMftRecord(FileRecord({.attrs = {kStdInfo, mirr}, .usaOffset = 0x2A}), 512)->RecordNumber, 1);
  const Bytes other = Resident(AttrFileName, FileNameValueOf(5, u"notes.txt"));
  EXPECT_EQ(AnalyseMftRecord(FileRecord({.attrs = {kStdInfo, other}, .usaOffset = 0x2A}), 512)->RecordNumber, -1);

  // An index root of a folder in record 64 with 4096-byte blocks.
  Bytes value(IndexRootValue::NodeHeaderAt + IndexNodeHeader::Size);
  Put(value, IndexRootValue::IndexedType, AttrFileName);
  Put(value, IndexRootValue::BlockSize, 4096);
  Bytes entry(IndexEntry::HeaderSize);
  // A file name key carries its parent's reference, so an entry in a folder's index gives the
  // folder's own number, 64.
  const Bytes key = FileNameValueOf(64, u"a");
  entry.insert(entry.end(), key.begin(), key.end());
  entry.resize(Align8(entry.size()));
  Put(entry, IndexEntry::Length, entry.size());
  Put(entry, IndexEntry::KeyLength, key.size());
  value.insert(value.end(), entry.begin(), entry.end());
  Bytes end(IndexEntry::HeaderSize);
  Put(end, IndexEntry::Length, 16);
  Put(end, IndexEntry::Flags, IndexEntry::FlagLast);
  value.insert(value.end(), end.begin(), end.end());
  // Both offsets count from the node header, not from the start of the value, and the length can
  // be set only once all entries are appended.
  Put(value, IndexNodeHeader::FirstEntry, IndexNodeHeader::Size, IndexRootValue::NodeHeaderAt);
  Put(value, IndexNodeHeader::IndexLength, value.size() - IndexRootValue::NodeHeaderAt, IndexRootValue::NodeHeaderAt);
  const Bytes root = Resident(AttrIndexRoot, value, u"$I30");
  const auto folder = AnalyseMftRecord(FileRecord({.attrs = {kStdInfo, other, root}, .usaOffset = 0x2A}), 512);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->RecordNumber, 64);
  EXPECT_EQ(folder->SectorsPerIndexRecord, 8);
  EXPECT_EQ(AnalyseMftRecord(FileRecord({.attrs = {kStdInfo, root}}), 4096 / 8)->SectorsPerIndexRecord, 8);
}

TEST(AnalyseMftRecord, RefusesRecordsWithoutAGeometry) {
  const Bytes r = DataRecord(65536, 16, 15);
  EXPECT_FALSE(AnalyseMftRecord(r, 0));
  EXPECT_FALSE(AnalyseMftRecord(r, 768));
  EXPECT_FALSE(AnalyseMftRecord(r, 2048)) << "1024 bytes are no whole number of 2048-byte sectors";
  EXPECT_FALSE(AnalyseMftRecord(std::span(r).first(1000), 512)) << "short of the declared size";
  // The count is one more than the record's sectors: 0 and 1 leave no sector, and 66 means 65
  // sectors, one above the limit of 64.
  for (uint16_t count : {0, 1, 66}) {
    Bytes bad = r;
    // Room for 65 sectors ensures that 66 is refused for the count itself and not for a short
    // buffer.
    bad.resize(65 * 512);
    Put(bad, FileRecordHeader::UsaCount, count);
    EXPECT_FALSE(AnalyseMftRecord(bad, 512)) << count;
  }
  Bytes largest = r;
  largest.resize(32768);
  Put(largest, FileRecordHeader::UsaCount, 65);
  EXPECT_EQ(AnalyseMftRecord(largest, 512)->SectorsPerRecord, 64);
}

}  // namespace
