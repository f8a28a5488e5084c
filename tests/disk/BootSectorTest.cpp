// Boot sector and table recognition from bytes, and what the adders make of
// recognised sectors.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "disk/BootSector.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"

namespace {

using Sector = std::array<uint8_t, 512>;

void Put16(Sector& s, std::size_t at, uint16_t v) {
  s[at] = uint8_t(v);
  s[at + 1] = uint8_t(v >> 8);
}
void Put32(Sector& s, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = uint8_t(v >> (8 * i));
}
void Put64(Sector& s, std::size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) s[at + i] = uint8_t(v >> (8 * i));
}

Sector Fat16Boot(uint16_t total16 = 5040) {
  Sector s{};
  Put16(s, 11, 512);
  s[13] = 4;
  s[16] = 2;
  Put16(s, 17, 512);
  Put16(s, 19, total16);
  Put16(s, 22, 20);
  s[38] = 0x29;
  Put16(s, 510, 0xAA55);
  return s;
}

Sector Fat32Boot(uint32_t total = 67032) {
  Sector s{};
  Put16(s, 11, 512);
  s[13] = 1;
  s[16] = 2;
  Put32(s, 32, total);
  s[66] = 0x29;
  Put16(s, 510, 0xAA55);
  return s;
}

Sector NtfsBoot(uint64_t total) {
  Sector s{};
  Put16(s, 11, 512);
  s[13] = 8;
  Put64(s, 40, total);
  Put32(s, 64, 0xF6);
  Put32(s, 68, 1);
  Put16(s, 510, 0xAA55);
  return s;
}

Sector Table(std::vector<std::array<uint32_t, 5>> entries) {  // boot, chs sector, type, start, count
  Sector s{};
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::size_t at = 446 + 16 * k;
    s[at] = uint8_t(entries[k][0]);
    s[at + 2] = uint8_t(entries[k][1]);
    s[at + 4] = uint8_t(entries[k][2]);
    Put32(s, at + 8, entries[k][3]);
    Put32(s, at + 12, entries[k][4]);
  }
  Put16(s, 510, 0xAA55);
  return s;
}

struct Case {
  const char* name;
  std::function<void(Sector&)> change;
  Sector base;
  bool boot, fat, fat32, ntfs;
};

TEST(BootSector, Predicates) {
  const Case cases[] = {
      {"fat16", [](Sector&) {}, Fat16Boot(), true, true, false, false},
      {"fat32", [](Sector&) {}, Fat32Boot(), true, true, true, false},
      {"ntfs", [](Sector&) {}, NtfsBoot(5039), true, false, false, true},
      {"no signature", [](Sector& s) { s[511] = 0; }, Fat16Boot(), false, false, false, false},
      {"other sector size", [](Sector& s) { Put16(s, 11, 1024); }, Fat16Boot(), false, false,
       false, false},
      {"3 sectors per cluster", [](Sector& s) { s[13] = 3; }, Fat16Boot(), false, false, false,
       false},
      {"128 sectors per cluster", [](Sector& s) { s[13] = 128; }, Fat16Boot(), true, true, false,
       false},
      {"no extended signature", [](Sector& s) { s[38] = 0; }, Fat16Boot(), true, false, false,
       false},
      {"ntfs with a FAT count", [](Sector& s) { s[16] = 1; }, NtfsBoot(5039), true, false, false,
       false},
      {"ntfs with root entries", [](Sector& s) { Put16(s, 17, 1); }, NtfsBoot(5039), true, false,
       false, false},
      {"ntfs without record size", [](Sector& s) { Put32(s, 64, 0); }, NtfsBoot(5039), true,
       false, false, false},
      {"ntfs without index size", [](Sector& s) { Put32(s, 68, 0); }, NtfsBoot(5039), true, false,
       false, false},
      {"ntfs without total", [](Sector& s) { Put64(s, 40, 0); }, NtfsBoot(5039), true, false,
       false, false},
  };
  for (const Case& c : cases) {
    Sector s = c.base;
    c.change(s);
    bool isFat32 = !c.fat32;
    EXPECT_EQ(IsBootSector(s, 0, 512), c.boot) << c.name;
    EXPECT_EQ(IsFatBootSector(s, 0, 512, isFat32), c.fat) << c.name;
    if (c.fat) {
      EXPECT_EQ(isFat32, c.fat32) << c.name;
    }
    EXPECT_EQ(IsNtfsBootSector(s, 0, 512), c.ntfs) << c.name;
  }
  // A buffer shorter than a sector is nothing, and is not read past its end.
  const Sector fat = Fat16Boot();
  bool isFat32 = false;
  EXPECT_FALSE(IsBootSector(std::span(fat).first(100), 0, 512));
  EXPECT_FALSE(IsFatBootSector(std::span(fat).first(511), 0, 512, isFat32));
  EXPECT_FALSE(IsNtfsBootSector(std::span(fat).first(0), 0, 512));
  EXPECT_FALSE(IsExtendedBootRecord(std::span(fat).first(300), 0, 20160));
}

// A table at sector 10000 of a 20160-sector disk: entries may start
// anywhere inside the disk, on 1 MiB boundaries as on track starts.
TEST(BootSector, ExtendedBootRecordTakesEntriesStartingInsideTheDisk) {
  Sector unsigned_ = Table({{0, 1, 0x06, 63, 945}});
  unsigned_[510] = 0;
  const struct {
    const char* what;
    Sector table;
    bool taken;
  } cases[] = {
      {"on track starts", Table({{0, 1, 0x06, 63, 945}, {0, 1, 0x05, 1008, 1008}}), true},
      {"on 1 MiB boundaries (sector 33 of a track)", Table({{0, 33, 0x07, 2048, 4096}, {0, 33, 0x05, 8192, 6144}}),
       true},
      {"sector 2 of a track", Table({{0, 2, 0x06, 64, 945}}), true},
      {"the cylinder bits in the sector byte", Table({{0, 0xC1, 0x83, 63, 945}}), true},
      {"a data entry on the disk's last sector", Table({{0, 1, 0x06, 10159, 1}}), true},
      {"bootable", Table({{0x80, 1, 0x06, 63, 945}}), false},
      {"nothing in use", Table({}), false},
      {"no signature", unsigned_, false},
      {"an entry that names the table itself", Table({{0, 1, 0x06, 0, 945}}), false},
      {"an entry without sectors", Table({{0, 1, 0x06, 63, 0}}), false},
      {"a data entry past the disk's end", Table({{0, 1, 0x06, 10160, 100}}), false},
      {"a link past the disk's end", Table({{0, 1, 0x06, 63, 945}, {0, 1, 0x05, 20160, 1008}}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsExtendedBootRecord(c.table, 10000, 20160), c.taken) << c.what;
}

// Adders over a list whose disk is never read.
class BootSectorAdders : public testing::Test {
 protected:
  void SetUp() override {
    disk_.SectorSize = 512;
    disk_.TotalSectors = 100000;
    list_.Disk = &disk_;
    disk_.DiskPartitions = &list_;
    AddEntry(list_, -1, -1, 0x05, 0, 100000);
  }
  void TearDown() override { disk_.DiskPartitions = nullptr; }
  const PartitionEntry& Row(int r) const { return list_.Rows[r]; }
  PhysicalDisk disk_;
  PartitionList list_;
};

TEST_F(BootSectorAdders, Fat32BackupSixSectorsOn) {
  const int r = AddFatBootEntry(list_, 1006, false, Fat32Boot(5000));
  ASSERT_GE(r, 0);
  EXPECT_EQ(Row(r).FirstSector, 1000);
  EXPECT_EQ(Row(r).SectorCount, 5000);
  EXPECT_EQ(Row(r).Kind, PartitionKind::Fat32);
  EXPECT_EQ(Row(r).CopyState, Found);
  EXPECT_EQ(Row(r).BootState, NotLookedAt);
  // FAT12/FAT16 keep no backup there.
  EXPECT_EQ(AddFatBootEntry(list_, 2006, false, Fat16Boot()), -1);
  // A main FAT16 sector; its 16-bit total, else the 32-bit one.
  const int m = AddFatBootEntry(list_, 3000, true, Fat16Boot(4000));
  EXPECT_EQ(Row(m).SectorCount, 4000);
  EXPECT_EQ(Row(m).BootState, Found);
  Sector big = Fat16Boot(0);
  Put32(big, 32, 70000);
  EXPECT_EQ(Row(AddFatBootEntry(list_, 4000, true, big)).SectorCount, 70000);
  // A count no row can hold is no volume.
  EXPECT_EQ(AddFatBootEntry(list_, 5000, true, Fat32Boot(0x80000000u)), -1);
  EXPECT_EQ(AddFatBootEntry(list_, 3, false, Fat32Boot()), -1);  // would start before 0
}

TEST_F(BootSectorAdders, NtfsBackupInTheLastSector) {
  int r = AddNtfsBootEntry(list_, 5, false, NtfsBoot(5));
  ASSERT_GE(r, 0);
  EXPECT_EQ(Row(r).FirstSector, 0);
  EXPECT_EQ(Row(r).SectorCount, 6);
  EXPECT_EQ(Row(r).CopyState, Found);
  EXPECT_EQ(AddNtfsBootEntry(list_, 5, false, NtfsBoot(6)), -1);
  // The high half of the total: no volume of that size fits the disk, as a
  // main sector or as a backup.
  const uint64_t high = (uint64_t(1) << 32) | 999;
  EXPECT_EQ(AddNtfsBootEntry(list_, 7000, true, NtfsBoot(high)), -1);
  EXPECT_EQ(AddNtfsBootEntry(list_, 9000, false, NtfsBoot(high)), -1);
  // Totals read unsigned: FFFFFFFFh neither wraps the count to 0 nor passes
  // for a backup below its start.
  EXPECT_EQ(AddNtfsBootEntry(list_, 9000, true, NtfsBoot(0xFFFFFFFFu)), -1);
  EXPECT_EQ(AddNtfsBootEntry(list_, 9000, false, NtfsBoot(0x80000000u)), -1);
  // The main sector of the first volume merges into its row.
  EXPECT_EQ(AddNtfsBootEntry(list_, 0, true, NtfsBoot(5)), AddNtfsBootEntry(list_, 5, false, NtfsBoot(5)));
  EXPECT_EQ(Row(AddNtfsBootEntry(list_, 0, true, NtfsBoot(5))).BootState, Found);
}

TEST_F(BootSectorAdders, FoundTableTakesItsDataEntries) {
  AddEntry(list_, 0, 0, 0x06, 2000, 500);  // a tree row the table names too
  const int tree = 1;
  const Sector table =
      Table({{0x80, 1, 0x0C, 63, 4000}, {0x00, 1, 0x05, 5000, 100}, {0, 1, 0x06, 2000 - 1000, 500}});
  const int first = AddFoundTable(list_, 1000, table);
  ASSERT_GE(first, 0);
  const int t = FindEntryByStart(&disk_, 1000);
  ASSERT_GE(t, 0);
  EXPECT_EQ(Row(t).Kind, PartitionKind::Extended);
  EXPECT_EQ(Row(t).BootState, Found);
  EXPECT_EQ(Row(t).FromTable, 0);
  EXPECT_EQ(Row(first).Kind, PartitionKind::Fat32);
  EXPECT_EQ(Row(first).FirstSector, 1063);
  EXPECT_EQ(Row(first).Parent, t);
  EXPECT_EQ(Row(first).SlotInParent, 0);
  EXPECT_EQ(Row(first).FromTable, 1);
  EXPECT_EQ(Row(t).Children[0], first);
  EXPECT_EQ(Row(t).Children[1], -1);  // the extended entry is not followed
  // The row already in the tree keeps its one parent; the table's link to
  // it is a mark, not a second parent.
  EXPECT_EQ(Row(tree).Parent, 0);
  EXPECT_EQ(Row(tree).SlotInParent, 0);
  EXPECT_EQ(Row(t).Children[2], -1);
  EXPECT_EQ(Row(t).LinkedRows[2], tree);
  EXPECT_EQ(ChildOfTableSlot(&disk_, 1000, 0), first);
  EXPECT_EQ(ChildOfTableSlot(&disk_, 1000, 2), tree);

  EXPECT_EQ(AddFoundTable(list_, 3000, Table({{0x01, 1, 0x06, 63, 100}})), -1);  // bad flag
  EXPECT_EQ(AddFoundTable(list_, 3000, Table({{0, 1, 0x05, 63, 100}})), -1);     // no data entry
}

TEST_F(BootSectorAdders, FoundTableAdoptsLooseRow) {
  const int loose = AddFatBootEntry(list_, 1063, true, Fat32Boot(4000));
  ASSERT_GE(loose, 0);
  EXPECT_EQ(AddFoundTable(list_, 1000, Table({{0, 1, 0x0C, 63, 4000}})), -1);  // none created
  const int t = FindEntryByStart(&disk_, 1000);
  EXPECT_EQ(Row(loose).Parent, t);
  EXPECT_EQ(Row(loose).SlotInParent, 0);
  EXPECT_EQ(Row(t).Children[0], loose);
}

TEST_F(BootSectorAdders, FoundTableEntryNamingItsOwnSectorIsSkipped) {
  // Entry 0 names the table's own sector with a size of 0 and a type of
  // unknown kind, which would match the table row itself; entry 1 is sound.
  const Sector table = Table({{0, 1, 0x83, 0, 0}, {0, 1, 0x06, 63, 500}});
  const int first = AddFoundTable(list_, 1000, table);
  ASSERT_GE(first, 0);
  const int t = FindEntryByStart(&disk_, 1000);
  ASSERT_GE(t, 0);
  EXPECT_NE(t, first);
  EXPECT_EQ(Row(t).Parent, -1);
  EXPECT_EQ(Row(t).SlotInParent, -1);
  EXPECT_EQ(Row(t).Children[0], -1);
  EXPECT_EQ(Row(t).Children[1], first);
  EXPECT_EQ(Row(first).FirstSector, 1063);
  // Found again by a later probe: still no row is its own parent or child.
  EXPECT_EQ(AddFoundTable(list_, 1000, table), -1);
  for (int r = 0; r < list_.RowCount; ++r) {
    EXPECT_NE(Row(r).Parent, r) << r;
    for (int16_t c : Row(r).Children) EXPECT_NE(c, r) << r;
  }
}

TEST_F(BootSectorAdders, MergeMatchesStartSizeAndKind) {
  const int fat = AddEntry(list_, 0, 0, 0x06, 63, 945);
  const int unknown = AddEntry(list_, 0, 1, 0x83, 2000, 1000);
  // Same start, size and kind: the row gets the mark of the source.
  EXPECT_EQ(MergeEntry(list_, PartitionKind::Fat, 63, 945, MergeSource::FromBootSector), fat);
  EXPECT_EQ(Row(fat).BootState, Found);
  // A size of 0 matches any; an Unknown row takes the kind it meets.
  EXPECT_EQ(MergeEntry(list_, PartitionKind::Ntfs, 2000, 0, MergeSource::FromBootCopy), unknown);
  EXPECT_EQ(Row(unknown).Kind, PartitionKind::Ntfs);
  EXPECT_EQ(Row(unknown).CopyState, Found);
  // A volume larger than the partition: a loose row, placed before the
  // first row that starts later.
  const int loose = MergeEntry(list_, PartitionKind::Fat, 63, 1000, MergeSource::FromBootSector);
  ASSERT_GE(loose, 0);
  EXPECT_EQ(Row(loose).Level, 4);
  EXPECT_EQ(Row(loose).PrimarySlot, -1);
  EXPECT_EQ(Row(loose).FromTable, 0);
  EXPECT_EQ(DisplayPositionOf(list_, loose), DisplayPositionOf(list_, unknown) - 1);
  // Until the list is full.
  while (list_.RowCount < MaxPartitionRows) {
    ASSERT_GE(MergeEntry(list_, PartitionKind::Fat, 50000 + list_.RowCount, 1,
                         MergeSource::FromBootSector), 0);
  }
  EXPECT_EQ(MergeEntry(list_, PartitionKind::Fat, 90000, 1, MergeSource::FromBootSector), -1);
  EXPECT_EQ(AddEntry(list_, 0, 2, 0x06, 90000, 1), -1);
  EXPECT_EQ(MergeEntry(list_, PartitionKind::Fat, 63, 945, MergeSource::FromBootCopy), fat);
}

}  // namespace
