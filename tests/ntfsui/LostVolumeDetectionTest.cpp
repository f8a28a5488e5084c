// The detection on disks whose partition table, boot sectors and first
// $MFT extent were wiped: what it finds must be what mkntfs was given and
// what sleuthkit reads of the intact volume.
#include <gtest/gtest.h>

#include <string>

#include "ntfsui/FragmentOrder.h"
#include "ntfsui/StartSectorVotes.h"
#include "tests/ntfsui/DetectionRig.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KitImage.h"

namespace {

using detection_rig::ReadFacts;
using detection_rig::ScanDisk;

class LostVolume : public testing::TestWithParam<const char*> {};

TEST_P(LostVolume, FullScanFindsTheVolumeMkntfsMade) {
  const std::string image = test_support::KitImage(GetParam());
  ASSERT_FALSE(image.empty());
  auto facts = ReadFacts(image.substr(0, image.size() - 4) + ".files");
  const int32_t start = std::stoi(facts["start"]);
  const int32_t minSize = std::stoi(facts["minsize"]);
  const uint32_t cluster = std::stoul(facts["cluster"]), record = std::stoul(facts["record"]),
                 index = std::stoul(facts["index"]);
  ScanDisk scan(image);
  ASSERT_NE(scan.disk, nullptr);
  scan.ScanToEnd();
  NtfsDetector& d = *scan.Detector();

  // The start list holds the start, at the top.
  ASSERT_GT(d.Votes.RowCount, 0);
  EXPECT_EQ(d.Votes.Rows[0].Start, start);
  EXPECT_GT(VotesOfStart(d.Votes, start), 1);

  // One candidate at that start with the geometry mkntfs was given.
  const FoundNtfsVolume* found = nullptr;
  for (int j = 0; j < d.VolumeCount; ++j)
    if (d.Volumes[size_t(j)].StartSector == start) found = &d.Volumes[size_t(j)];
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->SectorsPerCluster * 512u, cluster);
  EXPECT_EQ(found->SectorsPerRecord * 512u, record);
  EXPECT_EQ(found->SectorsPerIndexRecord * 512u, index);
  EXPECT_EQ(found->Offset, start % (cluster / 512));
  EXPECT_EQ(found->SizeInSectors, minSize);

  // Fragments: the mirror's four records (placed by its runlist), and the
  // surviving extents, whose records continue the numbering where the wiped
  // extent ended.
  const MftFragmentTable& table = *d.Fragments;
  bool mirror = false;
  int32_t highest = 0;
  for (int i = 0; i < table.Count; ++i) {
    const MftFragment& f = table.Fragments[size_t(i)];
    if (f.FirstRecord == -1) continue;
    if (f.FirstRecord == 0 && f.RecordCount == 4 && f.VolumeStart == start) mirror = true;
    if (f.FirstRecord > 3) {
      EXPECT_GE(f.FirstRecord, 684);
    }
    highest = std::max<int32_t>(highest, int32_t(f.EndRecord()));
  }
  EXPECT_TRUE(mirror);
  EXPECT_GT(highest, 1099);
  FragmentOrder order;
  BuildFragmentOrder(order, d.Fragments);
  EXPECT_GE(order.CoveredRecords, 4 + (1100 - 684));
}

// On an intact volume mkntfs made, the $MFT's records are one fragment as
// istat maps it: its free reserved records 16 to 23, whose headers name
// record 0, neither split it nor stand as more fragments of record 0.
TEST(MkntfsMft, TheReservedRecordsContinueTheFragment) {
  const std::string image = test_support::KitImage("sample");
  ASSERT_FALSE(image.empty());
  const std::string istat = test_support::CommandOutput("istat -o 2048 '" + image + "' 0");
  const size_t data = istat.find("Type: $DATA (128-1)");
  ASSERT_NE(data, std::string::npos) << istat;
  const int64_t size = std::stoll(istat.substr(istat.find("size: ", data) + 6));
  const int64_t firstCluster = std::stoll(istat.substr(istat.find('\n', data) + 1));
  ScanDisk scan(image);
  ASSERT_NE(scan.disk, nullptr);
  scan.ScanToEnd(2048, 2048 + 1024);
  const MftFragmentTable& table = *scan.Detector()->Fragments;
  int ofRecord0 = 0;
  const MftFragment* mft = nullptr;
  for (int i = 0; i < table.Count; ++i) {
    const MftFragment& f = table.Fragments[size_t(i)];
    if (f.FirstSector == 2048 + firstCluster * 8) mft = &f;
    if (f.FirstRecord == 0) ++ofRecord0;
  }
  ASSERT_NE(mft, nullptr);
  EXPECT_EQ(mft->FirstRecord, 0);
  EXPECT_EQ(mft->RecordCount, size / 1024);
  EXPECT_EQ(ofRecord0, 2) << "the $MFT and its mirror";
}

INSTANTIATE_TEST_SUITE_P(Disks, LostVolume, testing::Values("lost-ntfs", "lost-ntfs-odd"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param) == "lost-ntfs" ? "At2048" : "AtOddSector";
                         });

}  // namespace
