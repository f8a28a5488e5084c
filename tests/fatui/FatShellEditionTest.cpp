// The shell of brindemar-fat in a headless disk window: its menu bar and
// version text as the screen shows them, the hints of the boot record
// views, the Partitions dialog's FAT rows and scan button, and the FAT
// sector searches (a table sector's view counted from its table's start,
// kept inside the range it is shown in; folder sectors of a FAT32 volume
// whose files lie far above cluster 4095).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/Partition.h"
#include "disk/PartitionDialog.h"
#include "fat/FatVolume.h"
#include "fatui/FatCommands.h"
#include "fatui/FatMountFlows.h"
#include "fatui/FatShellEdition.h"
#include "fatui/FatVolumeDoc.h"
#include "shell/Recovery.h"
#include "tests/fatui/FatOracle.h"
#include "tests/shell/ToolsWindowRig.h"
#include "host/ScreenDump.h"
#include "viewer/ObjectViewEdition.h"

namespace tools_rig {
namespace {

using fat_oracle::Fsstat;

constexpr int32_t Fat32Start = 45057;

class FatShellEditionTest : public ToolsWindowTest {
 protected:
  void SetUp() override {
    ToolsWindowTest::SetUp();
    InstallFatShellEdition();
  }
  void TearDown() override {
    ToolsWindowTest::TearDown();
    SetObjectViewEdition(nullptr);
    SetPartitionDialogEdition(nullptr);
    SetFatDetection(nullptr);
    RecoveryNameOf = nullptr;
  }
  void Post(uint16_t command, intptr_t info = 0) {
    Then([this, command, info] { window->PostEvent(EvCommand, command, info); });
  }
  void At(int32_t sector) {
    Then([this, sector] { window->CurrentSector = sector; });
  }
  // Mounts the volume of the boot sector at `sector` through the form.
  void Mount(int32_t sector) {
    Post(CmdMountFatBoot, sector);
    Key(Enter);
  }
  FatVolumeDoc* Doc() const { return FatDocumentOf(*window); }
  // The box of the menu open under the bar: its rows between the frame, each
  // cut where two blanks part the item from its key ("-" for a separator).
  static std::vector<std::string> OpenMenuRows() {
    std::vector<std::string> rows;
    const std::string top = Row(1);
    const size_t left = top.find('\xC9');
    if (left == std::string::npos) return rows;
    const size_t right = top.find('\xBB', left);
    for (int y = 2; y < 24; ++y) {
      const std::string row = Row(y);
      if (row[left] == '\xC8') break;
      std::string inner = row.substr(left + 1, right - left - 1);
      if (inner.find('\xC4') != std::string::npos) {
        rows.push_back("-");
        continue;
      }
      const size_t a = inner.find_first_not_of(' ');
      inner = a == std::string::npos ? "" : inner.substr(a, inner.find_last_not_of(' ') - a + 1);
      const size_t gap = inner.find("  ");
      if (gap != std::string::npos) {
        const size_t key = inner.find_first_not_of(' ', gap);
        inner = inner.substr(0, gap) + "|" + inner.substr(key);
      }
      rows.push_back(inner);
    }
    return rows;
  }
};

TEST_F(FatShellEditionTest, TheMenusAreTheFatPrograms) {
  ASSERT_NE(OpenWindow(KitImage("fat-partitioned"), "ro"), nullptr);
  constexpr uint8_t ScanO = 0x18, ScanW = 0x11, ScanE = 0x12, ScanG = 0x22, ScanL = 0x26, ScanV = 0x2F, ScanH = 0x23;
  const struct {
    uint8_t scan;
    std::vector<std::string> rows;
  } menus[] = {
      {ScanO, {"Drive...|Alt+D", "Partitions...|Ctrl+P", "Detected FAT disks...", "-", "Quit|Alt+X"}},
      {ScanW, {"Toggle files panel|Ctrl+F1"}},
      {ScanE, {"Fill zero selection", "Copy|Ctrl+C", "Paste|Ctrl+V", "Select block|Ctrl+B", "-",
               "Write changes...|Ctrl+W", "Discard changes/read again|Ctrl+R", "-", "Edit/read only mode|Ctrl+E"}},
      {ScanG, {"Partitions Table|Alt+A", "Boot Sector|Alt+B", "Root Folder|Alt+R", "FAT1|Alt+1", "FAT2|Alt+2",
               "Volume Cluster...|Alt+C", "Volume Sector...|Alt+S", "Physical Sector...|Alt+P", "-",
               "Clusters Map|Alt+M", "-", "Object Record..."}},
      {ScanL, {"to File data|Ctrl+F", "to Dir|Ctrl+D", "to FAT1|Ctrl+T", "to Clusters Map|Ctrl+M"}},
      {ScanV, {"Hexadecimal|F2", "Text|F3", "FAT directory|F4", "FAT12/FAT16/FAT32|F5", "Partitions|F6",
               "FAT/FAT32/NTFS Boot record|F7", "-", "Encoding...|F8"}},
      {ScanT, {"Recovery file...|Ctrl+U", "Link Clusters", "-", "Search string in object...|Ctrl+S",
               "Search special sector|\x10", "Search again|Ctrl+G", "-", "Edit/read only mode|Ctrl+E", "-",
               "Write sectors to file...", "Write file to sectors...", "Fill zero sectors..."}},
      {ScanH, {"About..."}},
  };
  std::vector<std::vector<std::string>> seen;
  std::string bar;
  Then([&] { bar = Row(0); });
  for (const auto& m : menus) {
    Key(m.scan, host::ModAlt);
    Then([&] { seen.push_back(OpenMenuRows()); });
    Key(Esc);
  }
  // The special sectors' searches.
  Key(ScanT, host::ModAlt);
  for (int i = 0; i < 6; ++i) Key(Up, 0, true);
  Key(Enter);
  std::vector<std::string> special;
  Then([&] {
    for (int y = 0; y < 25; ++y) {
      const std::string row = Row(y);
      const size_t at = row.find(" Search ", 2);
      if (at != std::string::npos && row.find("table sector") != std::string::npos) special.push_back(row.substr(at + 1, 30));
    }
  });
  // Out of the submenu, its menu and the bar.
  for (int i = 0; i < 3; ++i) Key(Esc);
  Run();
  EXPECT_EQ(bar, " Open  View  Edit  Goto  Link  View as  Tools  Help                  v01.35(fat)");
  ASSERT_EQ(seen.size(), std::size(menus));
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], menus[i].rows) << i;
  EXPECT_EQ(special, (std::vector<std::string>{"Search partition table sector ", "Search FAT16 table sector     ",
                                               "Search FAT32 table sector     "}));
}

TEST_F(FatShellEditionTest, TheBootRecordViewsOfferTheMountOfFatVolumesOnly) {
  ASSERT_NE(OpenWindow(KitImage("sample"), "ro"), nullptr);
  std::vector<std::string> hints;
  for (int32_t sector : {67584, 2048}) {  // FAT32, NTFS
    GotoSector(sector);
    Key(0x41);  // F7
    Then([&] {
      std::string row = Row(24);
      hints.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    });
  }
  Run();
  ASSERT_EQ(hints.size(), 2u);
  EXPECT_NE(hints[0].find("<Enter> - mount  FAT volume  <F7> - view next boot type"), std::string::npos) << hints[0];
  EXPECT_EQ(hints[1].find("mount"), std::string::npos) << hints[1];
  EXPECT_NE(hints[1].find("<F7> - view next boot type"), std::string::npos) << hints[1];
}

// A detection that tells which row it was asked to scan, and chooses
// nothing.
class AskedDetection final : public FatDetection {
 public:
  bool ChooseVolume(PhysicalDisk*, int16_t row, int32_t, int32_t, FoundFatVolume&) override {
    rows.push_back(row);
    return false;
  }
  void IdleStep() override {}
  std::vector<int> rows;
};

// Moving through the list offers Mount on the FAT rows alone; switching the
// correspondence on offers it on the NTFS row too. Scan for FAT hands the
// focused row to the detection.
TEST_F(FatShellEditionTest, ThePartitionsDialogMountsFatRowsAndScansForFat) {
  ASSERT_NE(OpenWindow(KitImage("sample"), "ro"), nullptr);
  AskedDetection detection;
  SetFatDetection(&detection);
  using Seen = std::pair<PartitionKind, bool>;  // the focused row's kind, Mount enabled
  std::vector<Seen> seen;
  auto front = [] { return dynamic_cast<PartitionDialog*>(TheScreenView->Current); };
  auto look = [&] {
    PartitionDialog* d = front();
    ASSERT_NE(d, nullptr);
    const int r = d->RowList->FocusedRow();
    ASSERT_GE(r, 0);
    seen.push_back({d->RowList->PartitionData->Rows[size_t(r)].Kind, !d->MountButton->Disabled});
  };
  std::string scanText;
  Key(ScanP, host::ModCtrl);
  Then([&] {
    PartitionDialog* d = front();
    ASSERT_NE(d, nullptr);
    const Rect b = d->ScanButton->Bounds();
    EXPECT_EQ(b, Rect(36, 15, 52, 17));
    scanText = Row(d->Bounds().a.y + 15).substr(size_t(d->Bounds().a.x + 36), 16);
  });
  // The disk's row, the gap before the first partition, then NTFS, FAT32, FAT16.
  for (int i = 0; i < 5; ++i) {
    Key(0x50, 0, true);  // Down
    if (i >= 2) Then(look);
  }
  Key(0x48, 0, true);  // Up
  Key(0x48, 0, true);  // back on the NTFS row
  Then(look);
  auto choose = [&](int item) {
    Then([=] {
      Point p;
      front()->CorrespondChoice->MakeGlobal(Point{5, int16_t(item)}, p);
      host::QueueMouseReport(p.x, p.y, 0);
      host::QueueMouseReport(p.x, p.y, 1);
      host::QueueMouseReport(p.x, p.y, 0);
    });
  };
  choose(1);
  choose(0);
  Then(look);
  // Scan for FAT on the NTFS row.
  Key(0x21, host::ModAlt);  // Alt+F
  Run();
  EXPECT_EQ(scanText.substr(0, 15), " Scan for FAT  ");
  EXPECT_EQ(seen, (std::vector<Seen>{{PartitionKind::Ntfs, false},
                                     {PartitionKind::Fat32, true},
                                     {PartitionKind::Fat, true},
                                     {PartitionKind::Ntfs, false},
                                     {PartitionKind::Ntfs, true}}));
  ASSERT_EQ(detection.rows.size(), 1u);
  EXPECT_EQ(window->Disk->DiskPartitions->Rows[size_t(detection.rows[0])].FirstSector, 2048);
  EXPECT_EQ(window->Document, nullptr);
}

// A table sector found in a mounted volume: its view counts records from
// the table's first sector and ends where the volume does. A sector whose
// contents claim a place before the disk's start is shown from sector 0.
TEST_F(FatShellEditionTest, ATableSectorIsShownFromItsTablesStartInsideItsRange) {
  const std::string image = KitImage("fat-partitioned");
  const Fsstat fs(image, Fat32Start);
  ASSERT_TRUE(fs.ok);
  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  Mount(Fat32Start);
  const int32_t fat1 = Fat32Start + fs.reserved;
  At(fat1 + 8);
  Post(CmdSearchFat32Table);
  Note();
  Run();
  ASSERT_NE(Doc(), nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, fat1) << shown[0].message;
  EXPECT_EQ(shown[0].record, 9);
  EXPECT_EQ(window->CurrentView->Descriptor.Range.SectorCount, Fat32Start + fs.totalSectors - fat1);
  EXPECT_EQ(SearchType, SearchKind::Fat32Table);
  // Search again goes on from there, into the second copy (whose sector 0
  // starts with the media mark, which no table sector holds; its sector 1
  // links low.bin's clusters).
  Key(ScanG, host::ModCtrl);
  Note();
  Run();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].first, fat1 + fs.sectorsPerFat);
  EXPECT_EQ(shown[1].record, 1);
}

TEST_F(FatShellEditionTest, ATableSectorThatClaimsAPlaceBeforeTheDiskIsShownFromItsStart) {
  // A FAT16 table sector at 5 whose links name it the table's sector 100.
  const std::string image = PrivateStamped(64, "table");
  std::vector<uint8_t> sector(512, 0);
  for (int i = 0; i < 10; ++i) {
    const uint16_t next = uint16_t(100 * 256 + i + 1);
    sector[size_t(2 * i)] = uint8_t(next);
    sector[size_t(2 * i + 1)] = uint8_t(next >> 8);
  }
  for (int i : {10, 11}) sector[size_t(2 * i)] = sector[size_t(2 * i + 1)] = 0xFF;
  Plant(image, 5 * 512, sector);
  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  At(0);
  Post(CmdSearchFat16Table);
  Note();
  Run();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, 0);
  EXPECT_EQ(shown[0].record, 5);
  EXPECT_EQ(window->CurrentView->Descriptor.Range.SectorCount, 64);
}

// The FAT32 root holds HIGH.BIN from cluster 70000 on: a search for folder
// sectors finds it, on the whole disk and in the mounted volume.
TEST_F(FatShellEditionTest, AFolderSectorOfALargeVolumeIsFound) {
  const std::string image = KitImage("fat-partitioned");
  const Fsstat fs(image, Fat32Start);
  ASSERT_TRUE(fs.ok);
  const int32_t root = Fat32Start + fs.clusterAreaStart;
  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  At(Fat32Start);
  Post(CmdSearchFatDirectory);
  Note();
  Mount(Fat32Start);
  At(Fat32Start);
  Post(CmdSearchFatDirectory);
  Note();
  Run();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].first, 0);
  EXPECT_EQ(shown[0].record, root);
  EXPECT_EQ(shown[0].kind, ViewKind::FatDirectory);
  EXPECT_EQ(shown[1].first, Fat32Start);
  EXPECT_EQ(shown[1].record, fs.clusterAreaStart);
  EXPECT_EQ(shown[1].kind, ViewKind::FatDirectory);
}

}  // namespace
}  // namespace tools_rig
