// The table walker over hand-made tables: sectors in, rows out.
#include <gtest/gtest.h>

#include "core/Events.h"
#include "disk/BootSector.h"
#include "disk/Partition.h"
#include "tests/disk/PartitionListChecks.h"
#include "tests/disk/PartitionRawImage.h"
#include "tests/disk/PartitionTestDisk.h"

namespace {

using partition_test::RawImage;

constexpr int64_t Total = 20160;  // 20 cylinders of 16 heads x 63 sectors

class PartitionWalk : public testing::Test {
 protected:
  void Open(const RawImage& image, const char* name, int64_t total = Total) {
    std::string error;
    disk_ = partition_test::OpenImage(image.Write(name, total), error);
    ASSERT_NE(disk_, nullptr) << error;
    EnsurePartitionList(disk_);
    ASSERT_NE(disk_->DiskPartitions, nullptr);
  }
  void TearDown() override { partition_test::CloseImage(disk_); }
  PartitionList& List() { return *disk_->DiskPartitions; }
  const PartitionEntry& Row(int r) { return List().Rows[r]; }
  int RowAt(int64_t first, PartitionKind kind) {
    for (int r = 0; r < List().RowCount; ++r) {
      if (Row(r).FirstSector == first && Row(r).Kind == kind) return r;
    }
    return -1;
  }
  PhysicalDisk* disk_ = nullptr;
};

TEST_F(PartitionWalk, MbrWithoutSignatureHasRootAndOneGap) {
  RawImage image;
  image.Entry(0, 0, 0x06, 63, 1000);  // entries are not read without AA55h
  Open(image, "walk-unsigned");
  ASSERT_EQ(List().RowCount, 2);
  EXPECT_EQ(Row(0).BadSignature, 1);
  EXPECT_EQ(Row(0).BootState, NotFound);
  EXPECT_EQ(Row(0).SectorCount, Total);
  EXPECT_EQ(Row(1).Kind, PartitionKind::Unallocated);
  EXPECT_EQ(Row(1).FirstSector, 63);
  EXPECT_EQ(Row(1).SectorCount, Total - 63);
  EXPECT_EQ(List().Built, 1);
  EXPECT_EQ(List().Primaries[0].SystemId, 0);
}

TEST_F(PartitionWalk, OverlappingPrimariesMarkBothEnds) {
  RawImage image;
  image.Entry(0, 0, 0x06, 63, 2000).Entry(0, 1, 0x07, 1000, 3000).Sign(0);
  Open(image, "walk-overlap");
  const int first = RowAt(63, PartitionKind::Fat), second = RowAt(1000, PartitionKind::Ntfs);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(Row(first).EndExceeds, 1);
  EXPECT_EQ(Row(first).StartOverlaps, 0);
  EXPECT_EQ(Row(second).StartOverlaps, 1);
  EXPECT_EQ(Row(second).EndExceeds, 0);
  EXPECT_EQ(Row(0).SlotErrors, (1 << (4 + 0)) | (1 << 1));
  // The MBR entries as read.
  const PartitionEntry& p = List().Primaries[1];
  EXPECT_EQ(p.Kind, PartitionKind::Ntfs);
  EXPECT_EQ(p.SystemId, 0x07);
  EXPECT_EQ(p.FirstSector, 1000);
  EXPECT_EQ(p.SectorCount, 3000);
  EXPECT_EQ(p.PrimarySlot, 1);
  EXPECT_EQ(p.SlotInParent, 1);
  EXPECT_EQ(p.Parent, 0);
  EXPECT_EQ(p.Level, 1);
  EXPECT_EQ(p.IsPrimary, 1);
  EXPECT_EQ(List().Primaries[2].SystemId, 0);
}

TEST_F(PartitionWalk, TableClaimsOnlyItsOwnSector) {
  // A protective entry at sector 1, right after the MBR, overlaps nothing;
  // an entry at the table's own sector does.
  RawImage image;
  image.Entry(0, 0, 0xEE, 1, 5000).Sign(0);
  Open(image, "walk-first-track");
  const int r = RowAt(1, PartitionKind::Unknown);
  ASSERT_GE(r, 0);
  EXPECT_EQ(Row(r).StartOverlaps, 0);
  EXPECT_EQ(Row(r).EndExceeds, 0);
  EXPECT_EQ(Row(0).SlotErrors, 0);
  EXPECT_EQ(Row(0).EndExceeds, 0);
  partition_test::CloseImage(disk_);

  RawImage atTable;
  atTable.Entry(0, 0, 0x06, 0, 5000).Sign(0);
  Open(atTable, "walk-at-table");
  const int s = RowAt(0, PartitionKind::Fat);
  ASSERT_GE(s, 0);
  EXPECT_EQ(Row(s).StartOverlaps, 1);
  EXPECT_EQ(Row(0).SlotErrors, 1 << 0);
}

TEST_F(PartitionWalk, HugeStartsAndCountsAreReadUnsigned) {
  RawImage image;
  image.Entry(0, 0, 0x06, 0xFFFFFFF0u, 100)   // starts beyond the disk: no row
      .Entry(0, 1, 0x07, 63, 0xFFFFFFFFu)      // runs far past the end: row kept
      .Entry(0, 2, 0x05, 10080, 5040)          // extended, its EBR below
      .Sign(0);
  image.Entry(10080, 0, 0x06, 0xFFFFFFFFu, 100)  // data entry far outside
      .Entry(10080, 1, 0x06, 63, 0x80000000u)    // count too long for the link
      .Entry(10080, 2, 0x05, 0xFFFFFFFFu, 10)    // link outside: not followed
      .Entry(10080, 3, 0x05, 2016, 0xFFFFFFFFu)  // link too long: followed, marked
      .Sign(10080);
  Open(image, "walk-huge");
  EXPECT_EQ(RowAt(int32_t(0xFFFFFFF0u), PartitionKind::Fat), -1);
  // Ends beyond the disk are cut at its end; the stated count is kept.
  const int big = RowAt(63, PartitionKind::Ntfs);
  ASSERT_GE(big, 0);
  EXPECT_EQ(Row(big).SectorCount, Total - 63);
  EXPECT_EQ(Row(big).StatedCount, 0xFFFFFFFFu);
  EXPECT_EQ(Row(big).EndCapped, 1);
  EXPECT_EQ(Row(big).EndExceeds, 1);
  EXPECT_EQ(List().Primaries[1].SectorCount, Total - 63);
  EXPECT_EQ(List().Primaries[1].StatedCount, 0xFFFFFFFFu);
  // Slot 0 starts outside the disk; slot 1 is too long and runs over the
  // extended partition in slot 2, which therefore starts inside it.
  EXPECT_EQ(Row(0).SlotErrors, (1 << 0) | (1 << (4 + 1)) | (1 << 2));

  const int ext = RowAt(10080, PartitionKind::Extended);
  ASSERT_GE(ext, 0);
  // Entry 0 outside, entry 1 too long (and so running into the link of
  // entry 3, which starts inside it), entry 2 outside, entry 3 too long.
  EXPECT_EQ(Row(ext).SlotErrors,
            (1 << 0) | (1 << (4 + 1)) | (1 << 2) | (1 << 3) | (1 << (4 + 3)));
  EXPECT_EQ(Row(ext).EndExceeds, 1);
  const int logical = RowAt(10080 + 63, PartitionKind::Fat);
  ASSERT_GE(logical, 0);
  EXPECT_EQ(Row(logical).InBounds, 0);
  EXPECT_EQ(Row(logical).SectorCount, Total - 10080 - 63);
  EXPECT_EQ(Row(logical).StatedCount, 0x80000000u);
  const int link = RowAt(10080 + 2016, PartitionKind::Extended);
  ASSERT_GE(link, 0);
  EXPECT_EQ(Row(link).InBounds, 0);
  EXPECT_EQ(Row(link).BadSignature, 1);  // nothing written there
  for (int r = 0; r < List().RowCount; ++r) {
    EXPECT_GE(Row(r).FirstSector, 0) << r;
    EXPECT_GE(Row(r).SectorCount, 0) << r;
    EXPECT_LE(int64_t(Row(r).FirstSector) + Row(r).SectorCount, Total) << r;
  }
}

TEST_F(PartitionWalk, LogicalOutsideItsLinkAreaIsMarked) {
  RawImage image;
  image.Entry(0, 0, 0x05, 1008, 10080).Sign(0);
  image.Entry(1008, 0, 0x06, 63, 945)      // fits the first link's area
      .Entry(1008, 1, 0x05, 2016, 2016)    // link to 3024
      .Sign(1008);
  image.Entry(3024, 0, 0x06, 3000, 100)   // starts beyond its link's area (2016)
      .Entry(3024, 1, 0x06, 63, 3000)     // longer than the link's area
      .Sign(3024);
  Open(image, "walk-outside");
  const int link = RowAt(3024, PartitionKind::Extended);
  ASSERT_GE(link, 0);
  // Entry 0 starts beyond the area and, being the last logical, ends beyond
  // the link; entry 1 is too long and runs into entry 0.
  EXPECT_EQ(Row(link).SlotErrors, (1 << 0) | (1 << 4) | (1 << (4 + 1)));
  EXPECT_EQ(Row(link).EndExceeds, 1);
  const int beyond = RowAt(3024 + 3000, PartitionKind::Fat);
  const int longer = RowAt(3024 + 63, PartitionKind::Fat);
  ASSERT_GE(beyond, 0);
  ASSERT_GE(longer, 0);
  EXPECT_EQ(Row(beyond).InBounds, 0);
  EXPECT_EQ(Row(longer).InBounds, 0);
  EXPECT_EQ(Row(RowAt(1008 + 63, PartitionKind::Fat)).InBounds, 1);
}

TEST_F(PartitionWalk, LookupsAndInvalidationOnWrite) {
  RawImage image;
  image.Entry(0, 0, 0x06, 63, 945).Entry(0, 1, 0x05, 1008, 4032).Sign(0);
  image.Entry(1008, 0, 0x06, 63, 945).Entry(1008, 1, 0x05, 1008, 1008).Sign(1008);
  image.Entry(2016, 0, 0x0B, 63, 945).Sign(2016);
  Open(image, "walk-lookups");
  const int ext = FindEntryByStart(disk_, 1008);
  ASSERT_GE(ext, 0);
  EXPECT_EQ(Row(ext).Kind, PartitionKind::Extended);
  EXPECT_EQ(Row(ChildOfTableSlot(disk_, 1008, 0)).FirstSector, 1071);
  EXPECT_EQ(Row(ChildOfTableSlot(disk_, 2016, 0)).Kind, PartitionKind::Fat32);
  EXPECT_EQ(ChildOfTableSlot(disk_, 2016, 1), -1);
  EXPECT_EQ(ChildOfTableSlot(disk_, 2016, 4), -1);
  EXPECT_EQ(ChildOfTableSlot(disk_, 5, 0), -1);
  EXPECT_EQ(FindEntryByStart(disk_, 0), 0);

  // Every build announces itself with the disk as info.
  Event event;
  while (PollEvent(event, EvBroadcast)) {
  }
  BuildPartitionList(List());
  ASSERT_TRUE(PollEvent(event, EvBroadcast));
  EXPECT_EQ(event.command, CmdPartitionsReloaded);
  EXPECT_EQ(event.info, reinterpret_cast<intptr_t>(disk_));

  const int rows = List().RowCount;
  InvalidatePartitionsOnWrite(disk_, 5040, 100);  // a gap: nothing happens
  EXPECT_EQ(List().RowCount, rows);
  InvalidatePartitionsOnWrite(disk_, 2000, 17);  // covers the EBR at 2016
  EXPECT_EQ(List().RowCount, 0);
  EXPECT_EQ(List().Built, 1);
  BuildPartitionList(List());
  EXPECT_EQ(List().RowCount, rows);
  List().AutoLoad = 1;
  InvalidatePartitionsOnWrite(disk_, 0, 1);
  EXPECT_EQ(List().RowCount, rows);
}

TEST_F(PartitionWalk, ReadErrorsCountAsMissingSignatures) {
  RawImage image;
  image.Entry(0, 0, 0x06, 63, 945).Entry(0, 1, 0x05, 1008, 4032).Sign(0);
  image.Entry(1008, 0, 0x06, 63, 945).Entry(1008, 1, 0x05, 1008, 1008).Sign(1008);
  image.Entry(2016, 0, 0x0B, 63, 945).Sign(2016);
  const std::string path = image.Write("walk-read-errors", Total);
  std::string error;
  disk_ = partition_test::OpenImage(path, error);
  ASSERT_NE(disk_, nullptr) << error;
  host::DiskFault fault;
  fault.firstLba = fault.lastLba = 2016;
  host::AddDiskFault(partition_test::TestDrive, fault);
  EnsurePartitionList(disk_);
  const int link = RowAt(2016, PartitionKind::Extended);
  ASSERT_GE(link, 0);
  EXPECT_EQ(Row(link).BadSignature, 1);
  EXPECT_EQ(Row(link).BootState, NotFound);
  EXPECT_EQ(RowAt(2079, PartitionKind::Fat32), -1);
  EXPECT_EQ(Row(RowAt(1008, PartitionKind::Extended)).BadSignature, 0);

  fault.firstLba = fault.lastLba = 0;
  host::AddDiskFault(partition_test::TestDrive, fault);
  RereadDiskSector(disk_, 0);
  BuildPartitionList(List());
  ASSERT_EQ(List().RowCount, 2);
  EXPECT_EQ(Row(0).BadSignature, 1);
  EXPECT_EQ(Row(1).Kind, PartitionKind::Unallocated);
}

TEST_F(PartitionWalk, DisplayOrderIsTheTreeDepthFirst) {
  RawImage image;
  image.Entry(0, 1, 0x05, 5040, 15120).Entry(0, 0, 0x06, 63, 4977).Sign(0);
  // The link entry comes before the data entry in the first EBR.
  image.Entry(5040, 0, 0x05, 4032, 4032).Entry(5040, 1, 0x01, 63, 3969).Sign(5040);
  image.Entry(9072, 0, 0x83, 63, 3969).Sign(9072);
  Open(image, "walk-order");
  struct Expected {
    PartitionKind kind;
    int32_t first;
    uint8_t level;
  };
  const Expected order[] = {
      {PartitionKind::Extended, 0, 0},       {PartitionKind::Fat, 63, 1},
      {PartitionKind::Extended, 5040, 1},    {PartitionKind::Fat, 5103, 2},
      {PartitionKind::Extended, 9072, 2},    {PartitionKind::Unknown, 9135, 3},
      {PartitionKind::Unallocated, 13104, 2},
  };
  ASSERT_EQ(List().RowCount, int(std::size(order)));
  for (int j = 0; j < List().RowCount; ++j) {
    const PartitionEntry& e = Row(List().DisplayOrder[j]);
    EXPECT_EQ(e.Kind, order[j].kind) << j;
    EXPECT_EQ(e.FirstSector, order[j].first) << j;
    EXPECT_EQ(e.Level, order[j].level) << j;
    EXPECT_EQ(DisplayPositionOf(List(), List().DisplayOrder[j]), j);
  }
  EXPECT_EQ(DisplayPositionOf(List(), -1), -1);
}

TEST_F(PartitionWalk, BootInfoRunsProbeOnlyWhatIsNew) {
  RawImage image;
  image.Entry(0, 0, 0x06, 63, 945).Sign(0);
  // A FAT16 boot sector at the start of the gap after the partition.
  auto& boot = image.Sector(1008);
  boot[11] = 0x00, boot[12] = 0x02, boot[13] = 1, boot[19] = 0xF0, boot[20] = 0x03, boot[38] = 0x29;
  image.Sign(1008);
  Open(image, "walk-boot-runs");
  LoadBootInfo(List());
  const int rows = List().RowCount;
  const int loose = RowAt(1008, PartitionKind::Fat);
  ASSERT_GE(loose, 0);
  EXPECT_EQ(Row(loose).SectorCount, 1008);
  EXPECT_EQ(Row(loose).BootState, Found);
  EXPECT_EQ(Row(RowAt(63, PartitionKind::Fat)).BootState, NotFound);
  for (int r = 0; r < List().RowCount; ++r) {
    if (Row(r).Kind == PartitionKind::Unallocated) {
      EXPECT_EQ(Row(r).Probed[1], 1) << r;
    }
  }
  LoadBootInfo(List());
  EXPECT_EQ(List().RowCount, rows);
  EXPECT_EQ(List().BootInfoRuns, 2);
  for (int i = 0; i < 300; ++i) LoadBootInfo(List());
  EXPECT_EQ(List().BootInfoRuns, 256);
  BuildPartitionList(List());
  EXPECT_EQ(List().BootInfoRuns, 0);
}

TEST_F(PartitionWalk, EntryWithoutSizeKeepsItWhenItsBootSectorIsFound) {
  // An entry of 0 sectors claims nothing, so the area after it is a gap; its
  // boot sector belongs to it without the row growing over that gap.
  RawImage image;
  image.Entry(0, 0, 0x06, 63, 0).Entry(0, 1, 0x07, 5040, 5040).Sign(0);
  auto& boot = image.Sector(63);
  boot[11] = 0x00, boot[12] = 0x02, boot[13] = 4, boot[19] = 0x71, boot[20] = 0x13, boot[38] = 0x29;
  image.Sign(63);
  Open(image, "walk-no-size");
  const int gap = RowAt(64, PartitionKind::Unallocated);
  ASSERT_GE(gap, 0);
  EXPECT_EQ(Row(gap).SectorCount, 5040 - 64);
  LoadBootInfo(List());
  const int fat = RowAt(63, PartitionKind::Fat);
  ASSERT_GE(fat, 0);
  EXPECT_EQ(Row(fat).BootState, Found);
  EXPECT_EQ(Row(fat).SectorCount, 0);
  EXPECT_EQ(Row(fat).VolumeSectors, 4977);
  EXPECT_EQ(partition_test::CheckPartitionList(List()), "");
}

TEST_F(PartitionWalk, SuperfloppyBootCodeReadAsTable) {
  // A whole disk formatted without partitions: its boot code and BPB bytes
  // are read as table entries.
  const std::string path = partition_test::ImagePath("superfloppy");
  const std::string make = "rm -f '" + path + "' && truncate -s 10321920 '" + path +
                           "' && mkfs.fat -F 16 '" + path + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::string error;
  disk_ = partition_test::OpenImage(path, error);
  ASSERT_NE(disk_, nullptr) << error;
  EnsurePartitionList(disk_);
  LoadBootInfo(List());
  EXPECT_LE(List().RowCount, MaxPartitionRows);
  EXPECT_EQ(Row(0).BootState, Found);
  EXPECT_EQ(ClassifyBootRecord(disk_, 0), 0);
}

}  // namespace
