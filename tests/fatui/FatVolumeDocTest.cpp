// The FAT volume document in the disk window, on the FAT16 volume of the
// partitioned kit disk: the Goto entries, and the links from the place
// under the cursor (to the owning file's data at the same byte, to its
// entry in its folder, to the cluster's entry in the first FAT) against
// istat and icat, with the offer to link the volume first.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "disk/PartitionDialog.h"
#include "fat/FatVolume.h"
#include "fatui/ClustersMapView.h"
#include "fatui/FatCommands.h"
#include "fatui/FatDirectoryView.h"
#include "fatui/FatShellEdition.h"
#include "fatui/FatStreamContext.h"
#include "fatui/FatTableView.h"
#include "fatui/FatVolumeDoc.h"
#include "host/Xms.h"
#include "shell/Commands.h"
#include "shell/Recovery.h"
#include "tests/fatui/FatOracle.h"
#include "tests/shell/ToolsWindowRig.h"
#include "tests/support/CommandOutput.h"
#include "ui/CommandSet.h"
#include "viewer/ObjectViewEdition.h"

namespace tools_rig {
namespace {

using fat_oracle::Fsstat;

constexpr int32_t Start = 12288;
constexpr uint8_t ScanC = 0x2E, ScanB = 0x30, ScanR = 0x13, Scan1 = 0x02, Scan2 = 0x03;

class FatVolumeDocTest : public ToolsWindowTest {
 protected:
  void SetUp() override {
    ToolsWindowTest::SetUp();
    InstallFatShellEdition();
    host::SetXmsSize(host::DefaultXmsKiB);
  }
  void TearDown() override {
    ToolsWindowTest::TearDown();
    SetObjectViewEdition(nullptr);
    SetPartitionDialogEdition(nullptr);
    RecoveryNameOf = nullptr;
  }
  FatVolumeDoc* Doc() const { return FatDocumentOf(*window); }
  ObjectDescriptor& Obj() const { return window->CurrentView->Descriptor; }
  void Command(uint16_t command) {
    window->PostEvent(EvCommand, command, 0);
    Run();
  }
  void Prompt(uint8_t scan, int64_t value) {
    Key(scan, host::ModAlt);
    ClearLine();
    Type(std::to_string(value));
    Key(Enter);
    Run();
  }
  static void Alt(uint8_t scan) {
    Key(scan, host::ModAlt);
    Run();
  }
  // The directory view's row of the 8.3 entry `name` (in record 0).
  int32_t RowOf(const char (&name)[12]) {
    ObjectView* view = window->CurrentView;
    for (int32_t row = 0; row < view->ItemCountOf(0); ++row) {
      uint8_t bytes[32];
      view->ReadObjectBytes(0, row * 32, 32, false, bytes);
      if (std::memcmp(bytes, name, 11) == 0) return row;
    }
    return -1;
  }
};

TEST_F(FatVolumeDocTest, TheLinksLeadFromAPlaceToItsFileItsEntryAndItsTableEntry) {
  const std::string image = KitImage("fat-partitioned");
  const Fsstat fs(image, Start);
  ASSERT_TRUE(fs.ok);
  const int64_t spc = fs.sectorsPerCluster;
  // The file's sectors as istat lists them (relative to the volume).
  std::istringstream fls(test_support::CommandOutput("fls -o 12288 '" + image + "'"));
  int64_t inode = -1;
  for (std::string line; std::getline(fls, line);)
    if (line.find("\tFragmented file.bin") != std::string::npos)
      inode = std::strtoll(line.c_str() + line.find_first_of("0123456789"), nullptr, 10);
  ASSERT_GT(inode, 0);
  const std::string istat = test_support::CommandOutput("istat -o 12288 '" + image + "' " + std::to_string(inode));
  std::istringstream words(istat.substr(istat.find("Sectors:") + 8));
  std::vector<int64_t> sectors;
  for (int64_t s; words >> s;) sectors.push_back(s);
  ASSERT_GE(sectors.size(), 2 * size_t(spc) + 1);
  // A sector of its second cluster, 100 bytes into it.
  const int64_t at = sectors[size_t(spc) + 1];
  const int64_t cluster = (at - fs.clusterAreaStart) / spc + 2;
  const std::string data = test_support::CommandOutput("icat -o 12288 '" + image + "' " + std::to_string(inode));

  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  window->PostEvent(EvCommand, CmdMountFatBoot, Start);
  Key(Enter);
  // The folder's view focused, not the file panel the mount opens.
  Then([this] { window->CurrentView->Select(); });
  Run();
  ASSERT_NE(Doc(), nullptr);
  ASSERT_EQ(Obj().ViewKind, ViewKind::FatDirectory);
  const int32_t entryRow = RowOf("FRAGME~1BIN");
  ASSERT_GE(entryRow, 0);

  // Enter on the entry: the file's data. From there the link to the file's
  // data stays, the one to its folder lands on its entry (no link table
  // needed).
  window->CurrentView->SetPosition(0, entryRow, 0, true);
  Key(Enter);
  Run();
  ASSERT_NE(FatStreamOf(Obj()), nullptr);
  EXPECT_EQ(Obj().ViewKind, ViewKind::Text);
  const ObjectView* file = window->CurrentView;
  Command(CmdLinkToFileData);
  EXPECT_EQ(window->CurrentView, file);
  Command(CmdLinkToDir);
  EXPECT_EQ(Obj().ViewKind, ViewKind::FatDirectory);
  EXPECT_EQ(Obj().CursorRecord, 0);
  EXPECT_EQ(Obj().CursorItem, entryRow);
  // Enter in the file's data goes to its entry as well.
  Key(Esc);
  Run();
  ASSERT_NE(FatStreamOf(Obj()), nullptr);
  Key(Enter);
  Run();
  EXPECT_EQ(Obj().ViewKind, ViewKind::FatDirectory);
  EXPECT_EQ(Obj().CursorItem, entryRow);

  // The whole volume at the cluster: its table entry, linked or not.
  Prompt(ScanC, cluster);
  ASSERT_EQ(Obj().Kind, ObjectKind::SectorRange);
  EXPECT_EQ(Obj().Range.FirstSector, Start);
  EXPECT_EQ(Obj().CursorRecord, fs.clusterAreaStart + (cluster - 2) * spc);
  window->CurrentView->SetPosition(int32_t(at), 100, 0, true);
  Command(CmdLinkToFat1);
  EXPECT_EQ(Obj().Range.FirstSector, Start + fs.reserved);
  EXPECT_EQ(Obj().CursorRecord, cluster * 2 / 512);
  EXPECT_EQ(Obj().CursorOffset, cluster * 2 % 512);
  Key(Esc);
  Run();
  ASSERT_EQ(Obj().CursorRecord, at);

  // The owning file asks for the link table first: Cancel leaves all as it
  // was, OK links the volume, and the link is given again.
  ASSERT_FALSE(Doc()->IsLinked());
  const ObjectView* place = window->CurrentView;
  window->PostEvent(EvCommand, CmdLinkToFileData, 0);
  Answer(Esc);
  Run();
  EXPECT_EQ(window->CurrentView, place);
  EXPECT_FALSE(Doc()->IsLinked());
  window->PostEvent(EvCommand, CmdLinkToFileData, 0);
  Answer(Enter);
  Run();
  EXPECT_EQ(window->CurrentView, place) << "the command is not repeated";
  EXPECT_TRUE(Doc()->IsLinked());
  EXPECT_EQ(boxes, (std::vector<std::string>{"Current volume has not been linked yet.|Link volume?",
                                             "Current volume has not been linked yet.|Link volume?"}));
  Command(CmdLinkToFileData);
  ASSERT_NE(FatStreamOf(Obj()), nullptr);
  const int64_t byte = int64_t(Obj().CursorRecord) * 512 + Obj().CursorOffset;
  EXPECT_EQ(byte, spc * 512 + 512 + 100) << "the same byte of the file";
  uint8_t bytes[16];
  window->CurrentView->ReadObjectBytes(Obj().CursorRecord, Obj().CursorOffset, 16, false, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 16), data.substr(size_t(byte), 16));
  Key(Esc);
  Run();
  Command(CmdLinkToDir);
  EXPECT_EQ(Obj().ViewKind, ViewKind::FatDirectory);
  EXPECT_EQ(Obj().CursorItem, entryRow);

  // A cluster no chain holds, and a place before the clusters: nothing.
  Prompt(ScanC, fs.lastCluster);
  place = window->CurrentView;
  Command(CmdLinkToDir);
  Command(CmdLinkToFileData);
  EXPECT_EQ(window->CurrentView, place);
  Alt(ScanB);
  place = window->CurrentView;
  Command(CmdLinkToFat1);
  EXPECT_EQ(window->CurrentView, place);
}

TEST_F(FatVolumeDocTest, TheGotoEntriesShowTheVolumesParts) {
  const std::string image = KitImage("fat-partitioned");
  const Fsstat fs(image, Start);
  ASSERT_TRUE(fs.ok);
  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  window->PostEvent(EvCommand, CmdMountFatBoot, Start);
  Key(Enter);
  // The folder's view focused, not the file panel the mount opens.
  Then([this] { window->CurrentView->Select(); });
  Run();
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(Doc()->LastCluster(), fs.lastCluster);
  Alt(ScanB);
  EXPECT_EQ(Obj().ViewKind, ViewKind::FatBoot);
  EXPECT_EQ(Obj().Range.FirstSector, Start);
  EXPECT_EQ(Obj().Range.SectorCount, fs.totalSectors);
  // The FAT copies in the table view, as wide as the volume's entries.
  Alt(Scan1);
  EXPECT_EQ(window->CurrentSector, Start + fs.reserved);
  EXPECT_NE(dynamic_cast<FatTableView*>(window->CurrentView), nullptr);
  EXPECT_EQ(Obj().ViewKind, ViewKind::Fat16Table);
  EXPECT_EQ(Obj().Range.SectorCount, fs.sectorsPerFat);
  Alt(Scan2);
  EXPECT_EQ(window->CurrentSector, Start + fs.fat1Start);
  EXPECT_EQ(Obj().ViewKind, ViewKind::Fat16Table);
  // Links do not lead out of a table.
  ObjectView* place = window->CurrentView;
  Command(CmdLinkToFat1);
  Command(CmdLinkToClustersMap);
  EXPECT_EQ(window->CurrentView, place);
  Alt(ScanR);
  EXPECT_EQ(Obj().ViewKind, ViewKind::FatDirectory);
  EXPECT_EQ(window->CurrentSector, Start + fs.rootStart);
  // Cluster 0 is the root region; one past the highest is none.
  Prompt(ScanC, 0);
  EXPECT_EQ(window->CurrentSector, Start + fs.rootStart);
  EXPECT_EQ(Obj().Range.SectorCount, fs.clusterAreaStart - fs.rootStart);
  Prompt(ScanC, fs.lastCluster + 1);
  EXPECT_EQ(window->CurrentSector, Start + fs.rootStart);
}

// Alt+M shows the map at once and then asks to link the volume: Cancel
// leaves it unlinked, OK links it. Ctrl+M from a cluster's sector opens
// the map on that cluster (no question once linked); from a place outside
// the clusters, or from the map itself, nothing happens.
TEST_F(FatVolumeDocTest, TheClustersMapOpensOnItsClusterAndOffersToLink) {
  const std::string image = KitImage("fat-partitioned");
  const Fsstat fs(image, Start);
  ASSERT_TRUE(fs.ok);
  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  window->PostEvent(EvCommand, CmdMountFatBoot, Start);
  Key(Enter);
  Run();
  ASSERT_NE(Doc(), nullptr);
  const std::string question = "Current volume has not been linked yet.|Link current volume?";
  for (uint8_t answer : {Esc, Enter}) {
    Key(0x32, host::ModAlt);  // Alt+M
    Answer(answer);
    Run();
    ASSERT_NE(dynamic_cast<ClustersMapView*>(window->CurrentView), nullptr);
    EXPECT_EQ(Obj().Range.FirstSector, Start);
    EXPECT_EQ(Obj().Range.SectorCount, 1);
    EXPECT_EQ(Doc()->IsLinked(), answer == Enter);
  }
  EXPECT_EQ(boxes, (std::vector<std::string>{question, question}));
  ObjectView* place = window->CurrentView;
  Command(CmdLinkToClustersMap);
  Command(CmdLinkToFat1);
  EXPECT_EQ(window->CurrentView, place);

  const int32_t cluster = fs.lastCluster - 3;
  Prompt(ScanC, cluster);
  Command(CmdLinkToClustersMap);
  ASSERT_NE(dynamic_cast<ClustersMapView*>(window->CurrentView), nullptr);
  EXPECT_EQ(Obj().CursorItem, cluster);
  EXPECT_EQ(boxes.size(), 2u);
  Alt(ScanB);
  place = window->CurrentView;
  Command(CmdLinkToClustersMap);
  EXPECT_EQ(window->CurrentView, place);
}

// A volume of one FAT: FAT2 shows the sectors after the first copy, as the
// table would stand there. Unmounting disables the volume's Goto entries;
// "Link Clusters" stays and does nothing without a volume.
TEST_F(FatVolumeDocTest, OneFatsSecondCopyAndTheEntriesLeftAfterUnmounting) {
  const std::string image = KitImage("fat16-s2048");
  const Fsstat fs(image, 0, "-b 2048");
  ASSERT_TRUE(fs.ok);
  ASSERT_EQ(fs.fatCount, 1);
  ASSERT_NE(OpenWindow(image, "ss=2048,ro"), nullptr);
  window->PostEvent(EvCommand, CmdMountFatBoot, 0);
  Key(Enter);
  Run();
  ASSERT_NE(Doc(), nullptr);
  Alt(Scan2);
  EXPECT_EQ(window->CurrentSector, fs.reserved + fs.sectorsPerFat);
  EXPECT_EQ(window->CurrentSector, fs.rootStart);

  // Mounting again asks to unmount first; yes, then the form cancelled:
  // no volume.
  window->PostEvent(EvCommand, CmdMountFatBoot, 0);
  Answer(Enter);
  Key(Esc);
  Run();
  ASSERT_EQ(window->Document, nullptr);
  EXPECT_EQ(boxes, std::vector<std::string>{"Current logical volume will be unmounted.|Continue?"});
  for (uint16_t c : {CmdGotoBootSector, CmdGotoRootFolder, CmdGotoFat1, CmdGotoFat2, CmdGotoCluster,
                     CmdGotoVolumeSector, CmdGotoClustersMap})
    EXPECT_FALSE(CommandEnabled(c)) << c;
  EXPECT_TRUE(CommandEnabled(CmdLinkClusters));
  const ObjectView* place = window->CurrentView;
  const int32_t sector = window->CurrentSector;
  Command(CmdLinkClusters);
  EXPECT_EQ(window->CurrentView, place);
  EXPECT_EQ(window->CurrentSector, sector);
  EXPECT_EQ(window->Document, nullptr);
}

}  // namespace
}  // namespace tools_rig
