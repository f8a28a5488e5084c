// The NTFS program's own work through the disk window: the record searches
// from the Tools menu and Search again (every record sigfind finds whose
// update sequence checks, in turn; a hit inside a mounted NTFS volume shown
// in the volume's range, one outside it on the whole disk), and Ctrl+U on a
// file's data, recovered under its own name as icat reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ntfs/NtfsVolume.h"
#include "ntfs/NtfsVolumeParams.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsRecoveryName.h"
#include "ntfsui/NtfsShellEdition.h"
#include "shell/Recovery.h"
#include "shell/DiskWindow.h"
#include "shell/VolumeDocument.h"
#include "tests/shell/RecordOracle.h"
#include "tests/shell/ToolsWindowRig.h"
#include "viewer/ObjectDescriptor.h"

namespace tools_rig {
namespace {

class NtfsToolsDispatchTest : public ToolsWindowTest {
 protected:
  void SetUp() override {
    ToolsWindowTest::SetUp();
    InstallNtfsShellEdition();
  }
  // The view a record is shown in: its structure view where the program has
  // one, else the data view.
  static ViewKind ShownFor(ViewKind kind) { return CurrentShellEdition().BuilderFor(kind) ? kind : ViewKind::Text; }
  // Every hit of the search behind the cursor, and what is shown past the
  // last one.
  void Walk(int item, size_t hits) {
    SpecialSearch(item);
    Note();
    for (size_t i = 0; i < hits; ++i) {
      SearchAgainKey();
      Note();
    }
    Run();
  }
};

TEST_F(NtfsToolsDispatchTest, TheRecordSearchesWalkEveryRecordWhoseUpdateSequenceChecks) {
  const std::string image = KitImage("ntfs-c4096");
  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  const std::vector<uint8_t> bytes = FileBytes(image);
  const struct {
    int item;
    const char* signature;
    ViewKind kind;
  } searches[] = {
      {MftRecordItem, "46494C45", ViewKind::MftRecord},
      {DirRecordItem, "494E4458", ViewKind::NtfsDirectory},
  };
  for (const auto& search : searches) {
    SCOPED_TRACE(search.signature);
    const std::vector<int32_t> expected = CheckedRecords(search.signature, image, bytes);
    ASSERT_GT(expected.size(), 0u);
    ASSERT_GT(expected.front(), 0) << "behind the cursor";
    GotoSector(0);
    shown.clear();
    Walk(search.item, expected.size());
    ASSERT_EQ(shown.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(shown[i].record, expected[i]);
      EXPECT_EQ(shown[i].first, 0);
      EXPECT_EQ(shown[i].kind, ShownFor(search.kind));
      EXPECT_NE(shown[i].message.find("<Ctrl+G> - search next"), std::string::npos) << shown[i].message;
    }
    EXPECT_EQ(shown.back().message, "Not found");
    EXPECT_EQ(shown.back().record, expected.back());
  }
}

// A mounted volume: its range when asked for the boot sector.
class VolumeAt : public VolumeDocument {
 public:
  VolumeAt(ObjectDescriptor* slot, PhysicalDisk* disk, uint16_t type, int32_t first, int32_t count)
      : VolumeDocument(slot), disk_(disk), first_(first), count_(count) {
    Type = type;
  }
  void GetVolumeRange(int32_t& first, int32_t& count) override { first = first_, count = count_; }
  int32_t LastCluster() override { return count_ - 1; }
  int32_t ClusterOfSector(int32_t sector) override { return sector - first_; }
  void ShowBootSector() override {
    InitDescriptor(*DescriptorSlot, nullptr, disk_, ObjectKind::SectorRange);
    DescriptorSlot->Range.FirstSector = first_;
    DescriptorSlot->Range.SectorCount = count_;
    DescriptorSlot->ViewKind = ViewKind::NtfsBoot;
  }
  void GotoCluster(int32_t) override {}
  void HandleCommand(uint16_t, intptr_t) override {}
  FilePanelBase* OpenFilePanel(const Rect&, View*) override { return nullptr; }
  void EnableLinkCommands(bool) override {}

 private:
  PhysicalDisk* disk_;
  int32_t first_, count_;
};

// On the sample disk, whose NTFS volume takes sectors 2048 to 67583, with a
// copy of its first MFT record planted at sector 100: the planted record is
// shown on the whole disk, the volume's own in the volume's range (counted
// from its start), unless the volume mounted is not an NTFS one.
TEST_F(NtfsToolsDispatchTest, AHitInsideTheMountedNtfsVolumeIsShownInItsRange) {
  const std::string sample = KitImage("sample");
  const std::string image = Private(sample, "record-in-volume");
  const std::vector<int32_t> inVolume = CheckedRecords("46494C45", sample, FileBytes(sample));
  ASSERT_GT(inVolume.size(), 1u);
  ASSERT_GE(inVolume.front(), 2048);
  {
    const std::vector<uint8_t> bytes = FileBytes(sample);
    FILE* f = std::fopen(image.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 100 * 512, SEEK_SET);
    std::fwrite(bytes.data() + size_t(inVolume.front()) * 512, 1, 1024, f);
    std::fclose(f);
  }
  for (uint16_t type : {NtfsDocumentType, FatDocumentType}) {
    SCOPED_TRACE(type);
    ASSERT_NE(OpenWindow(image, "ro"), nullptr);
    window->Document = new VolumeAt(&window->DescriptorSlot, window->Disk, type, 2048, 65536);
    shown.clear();
    Walk(MftRecordItem, 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].record, 100);
    EXPECT_EQ(shown[0].first, 0);
    if (type == NtfsDocumentType) {
      EXPECT_EQ(shown[1].first, 2048);
      EXPECT_EQ(shown[1].record, inVolume.front() - 2048);
    } else {
      EXPECT_EQ(shown[1].first, 0);
      EXPECT_EQ(shown[1].record, inVolume.front());
    }
    EXPECT_EQ(shown[1].sector, inVolume.front());
    DestroyView(window);
    window = nullptr;
    host::DetachAllDisks();
  }
}

// split.bin of ntfs-data: 1,000,000 bytes in 245 runs, MFT record 67.
TEST_F(NtfsToolsDispatchTest, CtrlUOnAFilesDataRecoversItUnderItsNameAsIcatReadsIt) {
  const std::string image = KitImage("ntfs-data");
  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  uint8_t boot[512];
  ASSERT_EQ(ReadDiskBytes(window->Disk, 0, 0, boot, sizeof boot), 0);
  NtfsVolumeParams params;
  ParamsFromBootSector(0, std::as_bytes(std::span(boot)), params);
  bool corrected = false;
  ASSERT_TRUE(ValidateVolumeParams(window->Disk, params, corrected));
  NtfsVolume* volume = OpenVolume(window->Disk, params);
  ASSERT_NE(volume, nullptr);
  ASSERT_NE(volume->SystemFiles, nullptr);
  RecoveryDirectory[0] = 0;
  host::SetEnv("TEMP", dir.c_str());
  InstallNtfsRecoveryName();
  ASSERT_TRUE(OpenDataObject(volume, 67, window->DescriptorSlot));
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::ReplaceObject));
  window->CurrentView->Select();
  std::string proposal;
  Key(ScanU, host::ModCtrl);
  Then([&] { proposal = RecoveryFileName; });
  Key(Enter);
  Run();
  EXPECT_EQ(proposal, dir + "/split.bin");
  ASSERT_EQ(Sh("icat '" + image + "' 67 > '" + dir + "/icat.bin'"), 0);
  const std::vector<uint8_t> recovered = FileBytes(dir + "/split.bin");
  EXPECT_EQ(recovered.size(), 1000000u);
  EXPECT_TRUE(recovered == FileBytes(dir + "/icat.bin"));
  EXPECT_EQ(window->DescriptorSlot.ViewKind, ViewKind::None);
  EXPECT_EQ(RecoverySource, nullptr);
  EXPECT_TRUE(NoHandleLeftOpen());
  DestroyView(window);
  window = nullptr;
  RecoveryNameOf = nullptr;
  FreeVolume(volume);
}

}  // namespace
}  // namespace tools_rig
