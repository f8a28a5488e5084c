// The physical searches on the sample disk and on images with planted
// records: every hit, found by searching again from the last one, against
// sigfind (and mmls/fsstat for what the hits are); where a search starts and
// ends; Esc and the other events the progress poll takes; read faults.
#include "shell/DiskWindow.h"
#include "shell/SectorSearch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/RecordOracle.h"
#include "tests/shell/SectorToolsRig.h"
#include "tests/support/CommandOutput.h"
#include "viewer/ViewCommands.h"

namespace sector_rig {
namespace {

using test_support::CommandOutput;

class SectorSearchTest : public ToolTest {
 protected:
  // Every hit from the disk's start: each search starts behind the last hit.
  static std::vector<int32_t> AllHits(PhysicalDisk* disk, SearchKind type) {
    std::vector<int32_t> hits;
    for (int32_t at = -1; (at = SearchSpecialSector(disk, at, type)) >= 0;) hits.push_back(at);
    return hits;
  }
  static std::string Sample() { return KitImage("sample"); }
};

TEST_F(SectorSearchTest, BootSignatureHitsEqualSigfind) {
  const std::string sample = Sample();
  PhysicalDisk* disk = OpenImage(sample);
  ASSERT_NE(disk, nullptr);
  const std::vector<int32_t> expected = SigfindBlocks("-o 510 55AA", sample);
  ASSERT_GT(expected.size(), 5u);
  EXPECT_EQ(AllHits(disk, SearchKind::BootSignature), expected);
  EXPECT_STREQ(MessageLine.text, "Not found");
}

TEST_F(SectorSearchTest, OnlyTheFirst512BytesCountOnLargerSectors) {
  const std::string image = PrivateStamped(600, "big-sectors", 2048);
  for (int64_t s : {3, 255, 256, 599}) Plant(image, s * 2048 + 510, {0x55, 0xAA});
  Plant(image, 100 * 2048 + 2046, {0x55, 0xAA});  // the end of a large sector is not looked at
  PhysicalDisk* disk = OpenImage(image, "ss=2048");
  ASSERT_NE(disk, nullptr);
  ASSERT_EQ(disk->SectorSize, 2048);
  const std::vector<int32_t> expected = SigfindBlocks("-b 2048 -o 510 55AA", image);
  EXPECT_EQ(expected, (std::vector<int32_t>{3, 255, 256, 599}));
  EXPECT_EQ(AllHits(disk, SearchKind::BootSignature), expected);
}

// The rows of mmls: (slot, start, description).
struct MmlsRow {
  std::string slot;
  int32_t start;
  std::string what;
};
std::vector<MmlsRow> Mmls(const std::string& image) {
  std::vector<MmlsRow> rows;
  std::istringstream lines(CommandOutput("mmls '" + image + "'"));
  std::string line;
  const std::regex row(R"(^\d+:\s+(\S+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(.*)$)");
  std::smatch m;
  while (std::getline(lines, line))
    if (std::regex_match(line, m, row)) rows.push_back({m[1], int32_t(std::stol(m[2])), m[5]});
  return rows;
}

TEST_F(SectorSearchTest, BootSectorsAreTheVolumesAndBackupsThatMmlsAndFsstatName) {
  const std::string sample = Sample();
  PhysicalDisk* disk = OpenImage(sample);
  ASSERT_NE(disk, nullptr);
  std::set<int32_t> boots;
  for (const MmlsRow& r : Mmls(sample))
    if (r.slot != "Meta" && r.slot != "-------") boots.insert(r.start);
  ASSERT_EQ(boots.size(), 4u);
  // The backups: NTFS behind its volume, FAT32 where it says.
  std::smatch m;
  for (int32_t start : std::set<int32_t>(boots)) {
    const std::string info = CommandOutput("fsstat -o " + std::to_string(start) + " '" + sample + "'");
    if (info.find("File System Type: NTFS") != std::string::npos &&
        std::regex_search(info, m, std::regex(R"(Total Sector Range: 0 - (\d+))")))
      boots.insert(start + int32_t(std::stol(m[1])) + 1);
    if (std::regex_search(info, m, std::regex(R"(Backup Boot Sector: (\d+))")))
      boots.insert(start + int32_t(std::stol(m[1])));
  }
  EXPECT_EQ(AllHits(disk, SearchKind::BootSector), std::vector<int32_t>(boots.begin(), boots.end()));
}

// What passes for a partition table is an extended boot record: entries
// that start inside the disk and are not active, on track starts (the
// classic chain) as on 1 MiB boundaries (the sample). The MBRs of these
// disks have an active partition.
TEST_F(SectorSearchTest, PartitionTablesAreTheExtendedTablesOfMmls) {
  const std::string folder = img::Dir() + "/partitions";
  ASSERT_EQ(Sh("tools/images/partitions-images.bash '" + folder + "' classic >/dev/null 2>&1"), 0);
  for (const std::string& image : {folder + "/classic.img", Sample()}) {
    SCOPED_TRACE(image);
    PhysicalDisk* disk = OpenImage(image);
    ASSERT_NE(disk, nullptr);
    std::vector<int32_t> tables;
    for (const MmlsRow& r : Mmls(image))
      if (r.what.find("Extended Table") != std::string::npos) tables.push_back(r.start);
    ASSERT_FALSE(tables.empty());
    EXPECT_EQ(AllHits(disk, SearchKind::PartitionTable), tables);
  }
}

TEST_F(SectorSearchTest, WhereASearchStartsAndEnds) {
  PhysicalDisk* disk = OpenImage(Sample());
  ASSERT_NE(disk, nullptr);
  const int32_t last = disk->TotalSectors - 1;
  EXPECT_EQ(SearchSpecialSector(disk, -1, SearchKind::BootSignature), 0) << "no cursor: from sector 0";
  EXPECT_STREQ(MessageLine.text, " Phys. sector:           0 0%  <Ctrl+G> - search next");
  EXPECT_EQ(SearchSpecialSector(disk, 0, SearchKind::BootSignature), 2048) << "from the sector after the cursor";
  host::ClearDiskCallLog();
  EXPECT_EQ(SearchSpecialSector(disk, last, SearchKind::BootSignature), -1);
  EXPECT_STREQ(MessageLine.text, "Not found");
  EXPECT_TRUE(host::DiskCallLog().empty()) << "nothing is read past the disk's end";
  EXPECT_EQ(SearchSpecialSector(disk, INT32_MAX, SearchKind::BootSignature), -1);
  EXPECT_STREQ(MessageLine.text, "Not found");
}

TEST_F(SectorSearchTest, EscStopsTheSearchAtItsNextProgressAndOtherEventsAreDropped) {
  PhysicalDisk* disk = OpenImage(Sample());
  ASSERT_NE(disk, nullptr);
  Event posted;
  posted.what = EvBroadcast;
  posted.command = CmdSectorWritten;
  QueueEvent(posted);  // taken by the first poll and dropped
  Event esc;
  esc.what = EvKeyDown;
  esc.keyCode = KbEsc;
  QueueEvent(esc);
  EXPECT_EQ(SearchSpecialSector(disk, 2048, SearchKind::BootSignature), -1);
  EXPECT_STREQ(MessageLine.text, " Search cancelled at phys. sector 2561")
      << "at the second progress text; no \"Not found\"";
  Event left;
  EXPECT_FALSE(PollEvent(left, EvAll));
}

TEST_F(SectorSearchTest, ASectorThatCannotBeReadIsNoHit) {
  PhysicalDisk* disk = OpenImage(Sample());
  ASSERT_NE(disk, nullptr);
  host::DiskFault fault;
  fault.firstLba = fault.lastLba = 2048;
  host::AddDiskFault(0x80, fault);
  EXPECT_EQ(SearchSpecialSector(disk, 0, SearchKind::BootSector), 67583);
}

}  // namespace
}  // namespace sector_rig
