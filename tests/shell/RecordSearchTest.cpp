// The record-signature search on kit NTFS volumes and damaged copies: every
// hit, found by searching again from the last one, equals sigfind's
// candidates whose update sequence checks (by a check written here from the
// record layout); each sector is read once, past the cache; the 32 KB
// buffer goes back on every way out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/MemBlock.h"
#include "shell/SectorSearch.h"
#include "tests/shell/RecordOracle.h"
#include "tests/shell/SectorToolsRig.h"
#include "tests/viewer/ViewerRig.h"

namespace sector_rig {
namespace {

class RecordSearchTest : public ToolTest {
 protected:
  static std::vector<int32_t> AllHits(PhysicalDisk* disk, int kind) {
    std::vector<int32_t> hits;
    for (int32_t at = -1; (at = SearchRecordSignature(kind, disk, at)) >= 0;) hits.push_back(at);
    return hits;
  }
  static std::vector<int32_t> Checked(const std::string& signature, const std::string& image) {
    return CheckedRecords(signature, image, FileBytes(image));
  }
};

TEST_F(RecordSearchTest, HitsAreSigfindsCandidatesWhoseUpdateSequenceChecks) {
  for (const char* volume : {"ntfs-c4096", "ntfs-c512", "ntfs-data"}) {
    SCOPED_TRACE(volume);
    const std::string image = KitImage(volume);
    PhysicalDisk* disk = OpenImage(image);
    ASSERT_NE(disk, nullptr);
    const std::vector<int32_t> files = Checked("46494C45", image);
    const std::vector<int32_t> indexes = Checked("494E4458", image);
    ASSERT_GT(files.size(), 20u);
    ASSERT_GT(indexes.size(), 0u);
    EXPECT_EQ(AllHits(disk, FileRecordSignature), files);
    EXPECT_EQ(AllHits(disk, IndexRecordSignature), indexes);
    EXPECT_STREQ(MessageLine.text, "Not found");
  }
}

TEST_F(RecordSearchTest, TornAndFalseRecordsArePassedOverAndEachSectorIsReadOnce) {
  const std::string image = Private(KitImage("ntfs-c4096"), "torn");
  const std::vector<int32_t> records = Checked("46494C45", image);
  ASSERT_GT(records.size(), 10u);
  // Tear the third record's second block, give the fifth an update
  // sequence longer than the buffer, and fill a free stretch with sectors
  // that say "FILE" over torn 4 KB records, one after the other.
  Plant(image, int64_t(records[2]) * 512 + 1022, {0xDE, 0xAD});
  Plant(image, int64_t(records[4]) * 512 + 6, {0x42, 0x00});  // 65 blocks
  const int64_t stretch = 12000;
  for (int64_t s = stretch; s < stretch + 300; ++s) {
    Plant(image, s * 512, {'F', 'I', 'L', 'E', 0x30, 0, 9, 0});
    Plant(image, s * 512 + 0x30, {0x34, 0x12});
  }
  Plant(image, (stretch + 300) * 512, {'F', 'I', 'L', 'E', 0x30, 0, 3, 0, 0, 0});
  Plant(image, (stretch + 300) * 512 + 0x30, {7, 0});
  Plant(image, (stretch + 300) * 512 + 510, {7, 0});
  Plant(image, (stretch + 300) * 512 + 1022, {7, 0});
  PhysicalDisk* disk = OpenImage(image);
  ASSERT_NE(disk, nullptr);
  std::vector<int32_t> expected = Checked("46494C45", image);
  ASSERT_EQ(expected.size(), records.size() - 1) << "the torn one fails, the planted one passes";
  EXPECT_EQ(std::count(expected.begin(), expected.end(), records[2]), 0);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), records[4]), 0);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), int32_t(stretch + 300)), 1);

  host::ClearDiskCallLog();
  std::vector<int32_t> hits;
  int32_t from = -1;
  while ((from = SearchRecordSignature(FileRecordSignature, disk, from)) >= 0) hits.push_back(from);
  EXPECT_EQ(hits, expected);
  std::vector<int> reads(size_t(disk->TotalSectors), 0);
  for (const host::DiskCall& c : host::DiskCallLog()) {
    EXPECT_EQ(c.function, 0x42);
    EXPECT_EQ(c.count, 1u);
    if (c.lba < reads.size()) ++reads[size_t(c.lba)];
  }
  // The search that finds the planted record reads the stretch, each sector
  // once however many candidates cover it; the sectors it held beyond its
  // hit are read again by the next search, which reads the rest once.
  const int64_t hit = stretch + 300;
  ASSERT_EQ(hits.back(), hit);
  for (int64_t s = stretch - 50; s <= hit; ++s) EXPECT_EQ(reads[size_t(s)], 1) << s;
  for (int64_t s = hit + 1; s <= hit + 6; ++s) EXPECT_EQ(reads[size_t(s)], 2) << s;  // the 4 KB candidate before it
  for (int64_t s = hit + 7; s < disk->TotalSectors; ++s) EXPECT_EQ(reads[size_t(s)], 1) << s;
}

TEST_F(RecordSearchTest, TheBufferGoesBackOnEveryWayOut) {
  PhysicalDisk* disk = OpenImage(KitImage("ntfs-c4096"));
  ASSERT_NE(disk, nullptr);
  const int32_t before = MemAvail();
  EXPECT_GE(SearchRecordSignature(FileRecordSignature, disk, -1), 0);
  EXPECT_EQ(MemAvail(), before) << "hit";
  EXPECT_EQ(SearchRecordSignature(FileRecordSignature, disk, disk->TotalSectors - 1), -1);
  EXPECT_EQ(MemAvail(), before) << "not found";
  Event esc;
  esc.what = EvKeyDown;
  esc.keyCode = KbEsc;
  QueueEvent(esc);
  EXPECT_EQ(SearchRecordSignature(IndexRecordSignature, disk, 10000), -1);
  EXPECT_EQ(MemAvail(), before) << "Esc";
  EXPECT_STREQ(MessageLine.text, " Search cancelled at phys. sector 10257");
  {
    viewer_rig::HeapSqueeze squeeze(30000);
    ShowMessageLine(nullptr);
    EXPECT_EQ(SearchRecordSignature(FileRecordSignature, disk, -1), -1) << "no buffer: nothing searched";
    EXPECT_STREQ(MessageLine.text, "");
  }
  EXPECT_EQ(MemAvail(), before);
}

}  // namespace
}  // namespace sector_rig
