// Damaged FILE records kept as xxd dumps in tests/ntfs/fixtures (made by
// make-fixtures.py there from a record of ntfs-basic). Each is read into a
// buffer of exactly its size, and attributes are copied out exactly, so a
// read past either shows under the address sanitizer.
#include <gtest/gtest.h>

#include "NtfsRecords.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/Fixups.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/MftRecordAnalysis.h"
#include "ntfs/SystemFiles.h"

namespace {

using namespace ntfs_test;

std::vector<Position> Walk(const Bytes& record) {
  std::vector<Position> positions;
  for (AttrWalk walk(record); !walk.Done(); walk.Next()) {
    positions.push_back({walk.Offset(), !walk.Record().empty()});
    if (!walk.Record().empty()) {
      const Bytes attr(walk.Record().begin(), walk.Record().end());
      // Every recogniser and reader on the attribute alone.
      (void)(IsStdInfoRecord(attr) + IsAttrListRecord(attr) + IsFileNameRecord(attr) + IsUnnamedDataRecord(attr) +
             IsIndexRootI30Record(attr) + IsIndexAllocI30Record(attr));
      (void)SystemFileNumber(attr);
      (void)MappingPairsLcnToVcn(attr, 375);
      (void)AttrName(attr);
      (void)ResidentValue(attr);
    }
  }
  return positions;
}

const std::vector<Position> kWhole = {{0x38, true}, {0x80, true}, {0xF0, true}, {0x158, true}, {0x2A0, true}, {0x2F8, false}};

TEST(DamagedRecords, WalkStopsOrStepsOverTheDamage) {
  const struct {
    const char* fixture;
    std::vector<Position> positions;
    uint16_t sectorsPerCluster;
  } cases[] = {
      {"file-record", kWhole, 8},
      {"attr-length-0", {{0x38, true}, {0x80, false}}, 0},
      {"attr-length-1", {{0x38, true}, {0x80, false}}, 0},
      {"attr-length-23", {{0x38, true}, {0x80, false}}, 0},
      {"attr-length-past-record", {{0x38, true}, {0x80, true}, {0xF0, true}, {0x158, true}, {0x2A0, false}}, 0},
      {"attr-name-past-attr", {{0x38, true}, {0x80, true}, {0xF0, true}, {0x158, true}, {0x2A0, false}, {0x2F8, false}}, 0},
      {"file-name-past-attr", kWhole, 8},
      {"runs-wrap-vcn", {{0x38, true}, {0x80, true}, {0xF0, true}, {0x158, true}, {0x2A0, true}, {0x300, false}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    Bytes record = Fixture(c.fixture);
    ASSERT_EQ(record.size(), 1024u);
    ASSERT_TRUE(ApplyFixups(record, FileMagic));
    EXPECT_EQ(Walk(record), c.positions);
    const auto a = AnalyseMftRecord(record, 512);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->RecordNumber, 65);
    EXPECT_EQ(a->SectorsPerCluster, c.sectorsPerCluster);
  }
}

TEST(DamagedRecords, TornSectorFailsItsFixups) {
  Bytes record = Fixture("torn-sector");
  uint32_t size = 0;
  EXPECT_FALSE(VerifyFixups(record, FileMagic, size));
  EXPECT_EQ(size, 1024u);
  EXPECT_FALSE(ApplyFixups(record, FileMagic));
  EXPECT_EQ(GetLe(record, 510, 2), GetLe(record, 0x32, 2)) << "the first block was put back";
}

TEST(DamagedRecords, FileNamePastItsAttributeNamesNothing) {
  Bytes record = Fixture("file-name-past-attr");
  ASSERT_TRUE(ApplyFixups(record, FileMagic));
  AttrCursor cursor;
  FirstAttrRecord(record, cursor);
  const auto fileName = NextAttrRecord(cursor);
  const Bytes attr(fileName.begin(), fileName.end());
  EXPECT_TRUE(IsFileNameRecord(attr));
  EXPECT_EQ(SystemFileNumber(attr), -1);
}

// Three sparse runs of 2^32 clusters in all: a 32-bit VCN would be back at
// 0 and the cluster size a division by zero.
TEST(DamagedRecords, RunsThatWrapTheVcnGiveNoClusterSize) {
  Bytes record = Fixture("runs-wrap-vcn");
  ASSERT_TRUE(ApplyFixups(record, FileMagic));
  const auto attr = std::span<const std::byte>(record).subspan(0x2A0, 0x60);
  std::size_t cursor = 0x50;
  MappingPair run;
  uint64_t clusters = 0;
  while (DecodeMappingPair(attr, cursor, run) == 0) clusters += run.Length;
  EXPECT_EQ(clusters, uint64_t(1) << 32);
  EXPECT_EQ(MappingPairsLcnToVcn(attr, 0), -1);
}

}  // namespace
