// A mounted NTFS volume in the disk window of brindemar-ntfs, driven by
// keys: the mount from the sample disk's boot sector (posted as the boot
// record view posts it), the volume's goto prompts with numbers past their
// ends, the unmount question on a second mount, and the whole disk shown
// again at the cursor after the volume is left.
#include <gtest/gtest.h>

#include <string>

#include "core/MessageLine.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/NtfsShellEdition.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "tests/shell/ToolsWindowRig.h"
#include "ui/CommandSet.h"

namespace tools_rig {
namespace {

constexpr uint8_t ScanS = 0x1F, ScanC = 0x2E, ScanB = 0x30, ScanN = 0x31;
constexpr int32_t SampleStart = 2048, SampleSectors = 65536;

class VolumeDispatchTest : public ToolsWindowTest {
 protected:
  void SetUp() override {
    ToolsWindowTest::SetUp();
    InstallNtfsShellEdition();
  }
  void Post(uint16_t command, intptr_t info) {
    Then([this, command, info] { window->PostEvent(EvCommand, command, info); });
  }
  static void Prompt(uint8_t scan, const std::string& value) {
    Key(scan, host::ModAlt);
    ClearLine();
    Type(value);
    Key(Enter);
  }
  NtfsVolumeDoc* Doc() const { return static_cast<NtfsVolumeDoc*>(window->Document); }
};

TEST_F(VolumeDispatchTest, AVolumeMountedFromItsBootSectorIsBrowsedAndLeft) {
  ASSERT_NE(OpenWindow(KitImage("sample"), "ro"), nullptr);
  Post(CmdMountNtfsBoot, SampleStart);
  Key(Enter);  // the mount form's OK
  Note();
  Run();
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(Doc()->Type, NtfsDocumentType);
  EXPECT_EQ(Doc()->Volume->StartSector, SampleStart);
  EXPECT_EQ(Doc()->Volume->TotalSectors, SampleSectors);
  EXPECT_EQ(Doc()->NavDepth, 1);
  EXPECT_EQ(std::string(Doc()->Path), "\\\\");
  for (uint16_t c : {CmdGotoBootSector, CmdGotoRootFolder, CmdGotoMft, CmdGotoMftRecord, CmdGotoCluster,
                     CmdGotoVolumeSector, CmdToggleFilesPanel})
    EXPECT_TRUE(CommandEnabled(c)) << c;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, ViewKind::NtfsDirectory) << "the root folder";

  // Numbers past the ends: the volume's last sector; no cluster at all.
  shown.clear();
  Prompt(ScanS, "4294967295");
  Note();
  std::string clamped;
  Then([&clamped] { clamped = MessageLine.text; });
  Prompt(ScanC, "1021");
  Note();
  Prompt(ScanC, "4294967295");
  Note();
  Prompt(ScanC, "8191");
  Note();
  Run();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(clamped, "No sector 4294967295: the volume ends at sector 65535, shown instead");
  EXPECT_EQ(shown[0].first, SampleStart);
  EXPECT_EQ(shown[0].record, SampleSectors - 1);
  EXPECT_EQ(shown[1].record, 1021 * 8);
  EXPECT_EQ(shown[1].sector, SampleStart + 1021 * 8);
  EXPECT_EQ(shown[1].kind, ViewKind::Text);
  for (int i : {2, 3}) {
    EXPECT_EQ(shown[size_t(i)].record, 1021 * 8) << i;
    EXPECT_EQ(shown[size_t(i)].first, SampleStart) << i;
  }

  // A second mount asks first; No keeps the volume.
  NtfsVolumeDoc* before = Doc();
  Key(ScanB, host::ModAlt);
  Note();
  Post(CmdMountNtfsBoot, SampleStart);
  Then([this] { boxes.push_back(BoxText()); });
  Key(ScanN, host::ModAlt);
  Run();
  EXPECT_EQ(Doc(), before);
  EXPECT_EQ(boxes, std::vector<std::string>{"Current logical volume will be unmounted.|Continue?"});
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[4].kind, ViewKind::NtfsBoot);
  EXPECT_EQ(shown[4].first, SampleStart);
  EXPECT_EQ(shown[4].record, 0);

  // Yes, then the form cancelled: no volume, the whole disk at the boot
  // sector, still as a boot record.
  Post(CmdMountNtfsBoot, SampleStart);
  Key(Enter);  // Yes
  Key(0x01);   // the form's Esc
  Note();
  Run();
  EXPECT_EQ(window->Document, nullptr);
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[5].first, 0);
  EXPECT_EQ(shown[5].record, SampleStart);
  EXPECT_EQ(shown[5].kind, ViewKind::NtfsBoot);
  for (uint16_t c : {CmdGotoBootSector, CmdGotoRootFolder, CmdGotoCluster, CmdToggleFilesPanel})
    EXPECT_FALSE(CommandEnabled(c)) << c;

  // Without a volume the volume's prompts and commands do nothing.
  Key(ScanC, host::ModAlt);
  Key(ScanB, host::ModAlt);
  Note();
  Run();
  EXPECT_EQ(shown.back().record, SampleStart);
  EXPECT_EQ(shown.back().first, 0);
}

}  // namespace
}  // namespace tools_rig
