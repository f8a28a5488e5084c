// The FAT directory view on the kit's fat12-names volume in the disk
// window: into a subfolder (the cursor on its ".." entry) and back up
// (the cursor on the folder's entry); the entry a long-name piece belongs
// to (live pieces by their number, 1 to 20 slots on, never a piece or a
// slot past the folder; deleted pieces by their checksum), with damaged
// numbers on a copy; a subfolder's ".." that names another cluster.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "disk/PartitionDialog.h"
#include "fatui/FatCommands.h"
#include "fatui/FatDirectoryView.h"
#include "fatui/FatShellEdition.h"
#include "shell/Recovery.h"
#include "tests/shell/ToolsWindowRig.h"
#include "tests/support/CommandOutput.h"
#include "viewer/ObjectViewEdition.h"

namespace tools_rig {
namespace {

class FatDirectoryViewTest : public ToolsWindowTest {
 protected:
  void SetUp() override {
    ToolsWindowTest::SetUp();
    InstallFatShellEdition();
  }
  void TearDown() override {
    ToolsWindowTest::TearDown();
    SetObjectViewEdition(nullptr);
    SetPartitionDialogEdition(nullptr);
    RecoveryNameOf = nullptr;
  }
  FatDirectoryView* Folder() { return dynamic_cast<FatDirectoryView*>(window->CurrentView); }
  void Mount(const std::string& image) {
    ASSERT_NE(OpenWindow(image, "ro"), nullptr);
    window->PostEvent(EvCommand, CmdMountFatBoot, 0);
    Key(Enter);
    // The folder's view focused, not the file panel the mount opens.
    Then([this] { window->CurrentView->Select(); });
    Run();
    ASSERT_NE(Folder(), nullptr);
  }
  // The slot (record, row) of the first entry of the root's first records
  // that `match` takes, -1 when none.
  template <class Match>
  std::pair<int32_t, int32_t> Find(Match match) {
    FatDirectoryView* view = Folder();
    for (int32_t record = 0; record < std::min(view->RecordCount(), 14); ++record)
      for (int32_t row = 0; row < view->ItemCountOf(record); ++row) {
        uint8_t e[32];
        view->ReadObjectBytes(record, row * 32, 32, false, e);
        if (match(e)) return {record, row};
      }
    return {-1, -1};
  }
  std::pair<int32_t, int32_t> Named(const char (&name)[12]) {
    return Find([&](const uint8_t* e) { return std::memcmp(e, name, 11) == 0; });
  }
  // The first piece of the long name whose short entry is `name`: the
  // slot `pieces` before it.
  std::pair<int32_t, int32_t> FirstPieceOf(const char (&name)[12], int pieces) {
    auto [record, row] = Named(name);
    const int32_t slot = record * 16 + row - pieces;
    return {slot / 16, slot % 16};
  }
  void CursorTo(std::pair<int32_t, int32_t> slot) { Folder()->SetPosition(slot.first, slot.second, 0, true); }
  // The byte offset in the image of a root slot (the root region of
  // fat12-names starts at sector 19).
  static int64_t ImageOffset(std::pair<int32_t, int32_t> slot) { return (19 + slot.first) * 512 + slot.second * 32; }
};

TEST_F(FatDirectoryViewTest, EnteringAFolderAndGoingBackUp) {
  Mount(KitImage("fat12-names"));
  const auto docs = Named("DOCS       ");
  ASSERT_GE(docs.first, 0);
  CursorTo(docs);
  EXPECT_EQ(Folder()->GetHelpCtx(), 0x4112);
  Key(Enter);
  Run();
  ASSERT_NE(Folder(), nullptr);
  EXPECT_EQ(Folder()->Descriptor.CursorRecord, 0);
  EXPECT_EQ(Folder()->Descriptor.CursorItem, 1) << "on the way back up";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Folder()->Entry.Bytes.data()), 11), "..         ");
  // "." opens nothing.
  const ObjectView* inside = Folder();
  Folder()->SetPosition(0, 0, 0, true);
  Key(Enter);
  Run();
  EXPECT_EQ(window->CurrentView, inside);
  Folder()->SetPosition(0, 1, 0, true);
  Key(Enter);
  Run();
  ASSERT_NE(Folder(), nullptr);
  EXPECT_EQ(Folder()->Descriptor.CursorRecord, docs.first);
  EXPECT_EQ(Folder()->Descriptor.CursorItem, docs.second) << "back on the folder's entry";
}

TEST_F(FatDirectoryViewTest, APieceBelongsToTheEntryItsNumberOrChecksumLeadsTo) {
  const std::string kit = KitImage("fat12-names");
  const std::string image = Private(kit, "pieces");
  {
    // Names and numbers as the kit has them, on a copy to be damaged.
    Mount(kit);
    const auto exactly = FirstPieceOf("EXACTL~1TXT", 1);
    const auto twenty = FirstPieceOf("TWENTY~1TEX", 2);
    const auto naive = FirstPieceOf("NA\xD8VEC~1TXT", 2);
    DestroyView(window);
    window = nullptr;
    host::DetachAllDisks();
    Plant(image, ImageOffset(exactly), {0x40});       // number 0
    Plant(image, ImageOffset(twenty), {0x41});        // one on: its other piece
    Plant(image, ImageOffset(naive), {0x40 | 25});    // past the most pieces a name has
  }
  Mount(image);
  const struct {
    const char* what;
    std::pair<int32_t, int32_t> slot;
    bool valid;
    std::string name;  // of the 8.3 entry found
    std::string longName;
  } cases[] = {
      {"the last of 20 pieces, 20 slots before its entry", FirstPieceOf("LLLLLL~1TXT", 20), true, "LLLLLL~1TXT",
       std::string(251, 'L') + ".txt"},
      {"a piece numbered 0", FirstPieceOf("EXACTL~1TXT", 1), false, "", ""},
      {"a piece numbered 25", FirstPieceOf("NA\xD8VEC~1TXT", 2), false, "", ""},
      {"a number that leads to another piece", FirstPieceOf("TWENTY~1TEX", 2), false, "", ""},
      // Its pieces no longer number a long name: the 8.3 name.
      {"a piece numbered 1", FirstPieceOf("TWENTY~1TEX", 1), true, "TWENTY~1TEX", "TWENTY~1.TEX"},
      {"a deleted piece, by its checksum",
       Find([](const uint8_t* e) { return e[0] == 0xE5 && e[11] == 0x0F; }), true, "\xE5" "LDFOL~1   ",
       "Old folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.slot.first, 0);
    CursorTo(c.slot);
    EXPECT_EQ(Folder()->EntryValid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Folder()->Entry.Bytes.data()), 11), c.name);
    EXPECT_EQ(std::string(Folder()->LongName), c.longName);
  }
}

TEST_F(FatDirectoryViewTest, ASubfoldersDotDotNamingAnotherClusterIsMarked) {
  const std::string kit = KitImage("fat12-names");
  const std::string image = Private(kit, "dotdot");
  int32_t docsCluster = 0;
  {
    Mount(kit);
    const auto docs = Named("DOCS       ");
    CursorTo(docs);
    docsCluster = int32_t(Folder()->Entry.StoredStartCluster());
    DestroyView(window);
    window = nullptr;
    host::DetachAllDisks();
  }
  // fat12-names: cluster 2 at sector 33, one sector a cluster.
  Plant(image, int64_t(33 + docsCluster - 2) * 512 + 32 + 26, {77, 0});
  Mount(image);
  CursorTo(Named("DOCS       "));
  Key(Enter);
  Run();
  ASSERT_NE(Folder(), nullptr);
  std::vector<int> marked[2];
  for (int row = 0; row < 2; ++row) {
    FieldImage value{};
    FieldMarks marks{};
    ASSERT_TRUE(Folder()->GetFieldValue(Folder()->Descriptor.RecordBuffer, 0, row, value, &marks));
    for (int f = 0; f < 23; ++f)
      if (marks[size_t(f)]) marked[row].push_back(f);
  }
  EXPECT_TRUE(marked[0].empty());
  EXPECT_EQ(marked[1], std::vector<int>{3}) << "the cluster of \"..\"";
}

// In edit mode Space toggles the attribute letter under the cursor (outside
// it nothing), a two-digit year 79 is 2079; Ctrl+W ends the field's edit
// and writes the entry's sector, and only those bytes change: fsck.fat finds the volume sound and
// mtools reads the new attributes and date.
TEST_F(FatDirectoryViewTest, AnEditedEntryIsWrittenAsTheToolsReadIt) {
  const std::string image = Private(KitImage("fat12-names"), "edit");
  const std::string before = test_support::CommandOutput("MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 mattrib -i '" + image + "' ::/README.TXT");
  ASSERT_NE(before.find("A"), std::string::npos) << before;
  ASSERT_NE(OpenWindow(image), nullptr);
  window->PostEvent(EvCommand, CmdMountFatBoot, 0);
  Key(Enter);
  // The folder's view focused, not the file panel the mount opens.
  Then([this] { window->CurrentView->Select(); });
  Run();
  ASSERT_NE(Folder(), nullptr);
  const auto readme = Named("README  TXT");
  ASSERT_GE(readme.first, 0);
  auto at = [&](int field) { Folder()->SetPosition(readme.first, readme.second, field, true); };
  at(9);
  Char(' ');
  Run();
  EXPECT_FALSE(Folder()->Descriptor.Modified) << "not in edit mode";
  Key(ScanE, host::ModCtrl);
  Run();
  ASSERT_TRUE(Folder()->State & SfEditMode);
  Char(' ');  // A off
  Run();
  at(4);
  Char(' ');  // R on
  Run();
  EXPECT_EQ(Folder()->Entry.Attributes(), 0x01);
  at(12);  // the modification year
  ASSERT_TRUE(Folder()->FieldEditActive);
  Key(Del);
  Key(Del);
  Type("79");
  constexpr uint8_t ScanW = 0x11;
  Key(ScanW, host::ModCtrl);
  Answer(Enter);
  Run();
  EXPECT_FALSE(Folder()->Descriptor.Modified);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(std::to_string(19 + readme.first)), std::string::npos) << boxes[0];

  const int64_t entry = ImageOffset(readme);
  const std::string changed = test_support::CommandOutput("cmp -l '" + KitImage("fat12-names") + "' '" + image + "'");
  std::istringstream lines(changed);
  std::vector<int64_t> offsets;
  for (int64_t offset, a, b; lines >> offset >> a >> b;) offsets.push_back(offset - 1);
  EXPECT_EQ(offsets, (std::vector<int64_t>{entry + 11, entry + 25})) << changed;
  EXPECT_EQ(test_support::CommandOutput("fsck.fat -n '" + image + "' >/dev/null 2>&1; echo $?"), "0\n");
  const std::string after = test_support::CommandOutput("MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 mattrib -i '" + image + "' ::/README.TXT");
  EXPECT_EQ(after.substr(0, after.find("::")).find_first_not_of(" R"), std::string::npos) << after;
  EXPECT_NE(test_support::CommandOutput("MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 mdir -i '" + image + "' ::/README.TXT").find("2079-"), std::string::npos);
}

}  // namespace
}  // namespace tools_rig
