// Recovery of FAT files from the directory view (Ctrl+U on an entry, the
// proposal taken as it stands): a fragmented file of each volume of the
// partitioned kit disk equals what icat reads; a deleted FAT32 file whose
// entry lost the high word of its start cluster is the file as it was
// written (icat reads the file its low word points into); a folder offers
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fatui/FatCommands.h"
#include "fatui/FatDirectoryView.h"
#include "fatui/FatShellEdition.h"
#include "host/Dos.h"
#include "disk/PartitionDialog.h"
#include "shell/Recovery.h"
#include "tests/shell/ToolsWindowRig.h"
#include "tests/support/CommandOutput.h"
#include "viewer/ObjectViewEdition.h"
#include "viewer/ViewCommands.h"

namespace tools_rig {
namespace {

class FatRecoveryTest : public ToolsWindowTest {
 protected:
  void SetUp() override {
    ToolsWindowTest::SetUp();
    InstallFatShellEdition();
    RecoveryDirectory[0] = 0;
    host::SetEnv("TEMP", dir.c_str());
  }
  void TearDown() override {
    ToolsWindowTest::TearDown();
    SetObjectViewEdition(nullptr);
    SetPartitionDialogEdition(nullptr);
    RecoveryNameOf = nullptr;
  }
  FatDirectoryView* Folder() { return dynamic_cast<FatDirectoryView*>(window->CurrentView); }
  // Puts the directory view's cursor on the 8.3 entry `name` (11 bytes as
  // stored); false when the folder's first records have none.
  bool CursorOn(const char (&name)[12]) {
    FatDirectoryView* view = Folder();
    if (!view) return false;
    for (int32_t record = 0; record < std::min(view->RecordCount(), 8); ++record)
      for (int32_t row = 0; row < view->ItemCountOf(record); ++row) {
        view->SetPosition(record, row, 0, true);
        if (std::memcmp(view->Descriptor.RecordBuffer + row * 32, name, 11) == 0) return true;
      }
    return false;
  }
  // Ctrl+U in the view, the proposal taken; the name the box proposed.
  std::string Recover() {
    std::string proposed;
    window->CurrentView->PostEvent(EvCommand, CmdRecoveryFile, 0);
    Then([&] {
      for (int y = 0; y < 25; ++y) {
        const std::string row = host::DumpRow(y);
        const size_t at = row.find(dir);
        if (at != std::string::npos) proposed = row.substr(at, row.find("  ", at) - at);
      }
    });
    Key(Enter);
    Run();
    return proposed;
  }
  static std::string Icat(const std::string& image, int64_t start, int64_t inode) {
    return test_support::CommandOutput("icat -o " + std::to_string(start) + " '" + image + "' " + std::to_string(inode));
  }
  static int64_t InodeOf(const std::string& image, int64_t start, const std::string& name) {
    std::istringstream fls(test_support::CommandOutput("fls -o " + std::to_string(start) + " '" + image + "'"));
    for (std::string line; std::getline(fls, line);)
      if (line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0 &&
          line[line.size() - name.size() - 1] == '\t')
        return std::strtoll(line.c_str() + line.find_first_of("0123456789"), nullptr, 10);
    return -1;
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // As the boot record view asks for the mount; `unmount`: the question
  // before the mounted volume goes, answered Yes.
  void MountAt(int32_t start, bool unmount = false) {
    window->PostEvent(EvCommand, CmdMountFatBoot, start);
    if (unmount) Key(Enter);
    Key(Enter);
    // The folder's view focused, not the file panel the mount opens.
    Then([this] { window->CurrentView->Select(); });
    Run();
  }
};

TEST_F(FatRecoveryTest, AFragmentedFileOfEachVolumeIsWhatIcatReads) {
  const std::string image = KitImage("fat-partitioned");
  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  for (int32_t start : {2048, 12288, 45057}) {
    SCOPED_TRACE(start);
    MountAt(start, start != 2048);
    ASSERT_NE(Folder(), nullptr) << "the root folder";
    ASSERT_TRUE(CursorOn("FRAGME~1BIN"));
    const std::string target = dir + "/Fragmented file.bin";
    std::remove(target.c_str());
    EXPECT_EQ(Recover(), target);
    const int64_t inode = InodeOf(image, start, "Fragmented file.bin");
    ASSERT_GT(inode, 0);
    const std::string recovered = Bytes(target);
    EXPECT_FALSE(recovered.empty());
    EXPECT_TRUE(recovered == Icat(image, start, inode)) << recovered.size();
  }
}

TEST_F(FatRecoveryTest, ADeletedFileWhoseHighClusterWordWasLostIsTheFileAsWritten) {
  const std::string image = KitImage("fat-partitioned");
  std::istringstream files(Bytes(image.substr(0, image.size() - 4) + ".files"));
  std::string name, sha;
  int64_t cluster = 0, size = 0;
  for (std::string line; std::getline(files, line);) {
    std::istringstream words(line);
    words >> name;
    if (name == "DELETED.BIN") {
      words >> cluster >> size >> sha;
      break;
    }
  }
  ASSERT_EQ(name, "DELETED.BIN");
  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  MountAt(45057);
  ASSERT_TRUE(CursorOn("\xE5" "ELETED BIN"));
  const std::string target = dir + "/_ELETED.BIN";
  EXPECT_EQ(Recover(), target);
  EXPECT_EQ(test_support::CommandOutput("sha256sum '" + target + "' | cut -d' ' -f1"), sha + "\n");
  EXPECT_EQ(Bytes(target).size(), size_t(size));
  // What icat reads there is another file's data: the low word's cluster.
  const int64_t inode = InodeOf(image, 45057, "_ELETED.BIN");
  EXPECT_NE(Icat(image, 45057, inode), Bytes(target));

  // A folder offers no recovery.
  ASSERT_TRUE(CursorOn("DOCS       "));
  EXPECT_FALSE(Folder()->CanRecover());
  Then([this] { window->CurrentView->PostEvent(EvCommand, CmdRecoveryFile, 0); });
  Run();
  EXPECT_EQ(window->DescriptorSlot.ViewKind, ViewKind::None);
}

}  // namespace
}  // namespace tools_rig
