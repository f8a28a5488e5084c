// Recovery of NTFS files through the disk window's recovery steps: the data
// of resident, fragmented, compressed and sparse files of kit volumes
// written to files equal to what icat reads; a target that fills at 1 MiB
// continues in numbered files whose concatenation equals icat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Dos.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/NtfsVolumeParams.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsRecoveryName.h"
#include "ntfsui/NtfsShellEdition.h"
#include "shell/Commands.h"
#include "shell/DiskWindow.h"
#include "shell/Recovery.h"
#include "tests/shell/ToolsWindowRig.h"
#include "tests/support/NtfsKit.h"
#include "viewer/ObjectDescriptor.h"

namespace tools_rig {
namespace {

class NtfsFileRecoveryTest : public ToolsWindowTest {
 protected:
  void SetUp() override {
    ToolsWindowTest::SetUp();
    InstallNtfsShellEdition();
    InstallNtfsRecoveryName();
    RecoveryDirectory[0] = 0;
    host::SetEnv("TEMP", dir.c_str());
  }
  void TearDown() override {
    FreeVolume(volume);
    RecoveryNameOf = nullptr;
    ToolsWindowTest::TearDown();
  }
  bool Mount(const std::string& image) {
    if (!OpenWindow(image, "ro")) return false;
    uint8_t boot[512];
    if (ReadDiskBytes(window->Disk, 0, 0, boot, sizeof boot) != 0) return false;
    NtfsVolumeParams params;
    ParamsFromBootSector(0, std::as_bytes(std::span(boot)), params);
    bool corrected = false;
    if (!ValidateVolumeParams(window->Disk, params, corrected)) return false;
    volume = OpenVolume(window->Disk, params);
    return volume && volume->SystemFiles;
  }
  // The image mounted and the data of the file at `path` open in the
  // window's slot; `file` as the image's list gives it.
  bool OpenData(const std::string& image, const std::string& path, ntfs_kit::File& file) {
    const auto files = ntfs_kit::Files(image);
    const ntfs_kit::File* listed = ntfs_kit::Find(files, path);
    EXPECT_NE(listed, nullptr) << path;
    if (!listed || !Mount(image)) return false;
    file = *listed;
    return OpenDataObject(volume, int32_t(file.record), window->DescriptorSlot);
  }
  // The volume freed, the window closed and the image detached, for the
  // next case.
  void Unmount() {
    FreeVolume(volume);
    DestroyView(window);
    window = nullptr;
    host::DetachAllDisks();
  }
  // The recovery of the object in the window's slot, as Ctrl+U starts it:
  // the proposal taken as it stands (and each continuation's).
  void Recover(int continuations) {
    PostCommand((uint32_t(EvCommand) << 16) | CmdRecoverObject, reinterpret_cast<intptr_t>(&window->DescriptorSlot));
    Key(Enter);
    for (int i = 0; i < continuations; ++i) {
      Then([] {
        host::DosFaults f;
        f.diskFullAfter = 1 << 20;
        host::SetDosFaults(f);
      });
      Key(Enter);
    }
    Run();
    EXPECT_EQ(window->DescriptorSlot.ViewKind, ViewKind::None);
    EXPECT_TRUE(NoHandleLeftOpen());
  }
  std::vector<uint8_t> Icat(const std::string& image, uint64_t record) {
    const std::string out = dir + "/icat-" + std::to_string(record);
    EXPECT_EQ(Sh("icat '" + image + "' " + std::to_string(record) + " > '" + out + "'"), 0);
    return FileBytes(out);
  }

  NtfsVolume* volume = nullptr;
};

TEST_F(NtfsFileRecoveryTest, ResidentFragmentedCompressedAndSparseFilesEqualIcat) {
  struct Case {
    const char* image;
    const char* path;
  } cases[] = {
      {"ntfs-c4096", "resident.txt"},    {"ntfs-c4096", "fragmented.bin"}, {"ntfs-c4096", "Packed/packed.txt"},
      {"ntfs-compressed", "text.txt"},   {"ntfs-compressed", "mixed.bin"}, {"ntfs-compressed", "zeros.bin"},
      {"ntfs-compressed", "tail.txt"},   {"ntfs-data", "sparse.bin"},      {"ntfs-data", "truncated.bin"},
      {"ntfs-data", "initialized.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.path);
    const std::string image = KitImage(c.image);
    ntfs_kit::File file;
    ASSERT_TRUE(OpenData(image, c.path, file));
    Recover(0);
    const std::string name = std::string(c.path).substr(std::string(c.path).rfind('/') + 1);
    const std::vector<uint8_t> recovered = FileBytes(dir + "/" + name);
    EXPECT_EQ(recovered.size(), file.size);
    EXPECT_TRUE(recovered == Icat(image, file.record));
    EXPECT_TRUE(boxes.empty());
    Unmount();
  }
}

TEST_F(NtfsFileRecoveryTest, ATargetFullAtOneMegabyteContinuesInNumberedFilesThatJoinToIcat) {
  struct Case {
    const char* image;
    const char* path;
    std::vector<const char*> parts;
  } cases[] = {
      {"ntfs-c4096", "large.bin", {"large.bin", "large.001", "large.002"}},
      {"ntfs-data", "sparse.bin", {"sparse.bin", "sparse.001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.path);
    const std::string image = KitImage(c.image);
    ntfs_kit::File file;
    ASSERT_TRUE(OpenData(image, c.path, file));
    host::DosFaults f;
    f.diskFullAfter = 1 << 20;
    host::SetDosFaults(f);
    Recover(int(c.parts.size()) - 1);
    host::SetDosFaults(host::DosFaults{});
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < c.parts.size(); ++i) {
      const std::vector<uint8_t> part = FileBytes(dir + "/" + c.parts[i]);
      if (i + 1 < c.parts.size()) {
        EXPECT_EQ(part.size(), 1u << 20) << c.parts[i];
      }
      joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined.size(), file.size);
    EXPECT_TRUE(joined == Icat(image, file.record));
    EXPECT_TRUE(boxes.empty());
    Unmount();
  }
}

}  // namespace
}  // namespace tools_rig
