// The object views' FAT bodies: edit mode starts on any object, also where
// the field under the cursor has no text to edit (an attribute letter of
// the directory view, toggled by a key), and there is no sector mode.
#include <gtest/gtest.h>

#include "fatui/FatDirectoryView.h"
#include "fatui/FatViewerEdition.h"
#include "tests/shell/SectorToolsRig.h"
#include "ui/CommandSet.h"
#include "viewer/ObjectViewEdition.h"
#include "viewer/ViewCommands.h"

namespace sector_rig {
namespace {

class FatViewerEditionTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    InstallFatViewerEdition();
  }
  void TearDown() override {
    SetObjectViewEdition(nullptr);
    ToolTest::TearDown();
  }
};

TEST_F(FatViewerEditionTest, EditModeStartsOnAnAttributeLetterAndThereIsNoSectorMode) {
  PhysicalDisk* disk = OpenImage(PrivateStamped(64, "edit"), "ro");
  ASSERT_NE(disk, nullptr);
  ObjectDescriptor d;
  InitDescriptor(d, nullptr, disk, ObjectKind::SectorRange);
  d.Range.SectorCount = 64;
  d.ViewKind = ViewKind::FatDirectory;
  auto* view = static_cast<FatDirectoryView*>(NewFatDirectoryView(Rect(0, 0, 80, 20), d));
  ASSERT_NE(view, nullptr);
  TheScreenView->Insert(view);
  view->Select();
  view->SetPosition(3, 2, 4, true);  // the R letter of entry 2 of sector 3
  ASSERT_EQ(view->CursorColumn, 4);
  auto command = [&](uint16_t c) {
    Event e;
    e.what = EvCommand;
    e.command = c;
    view->HandleEvent(e);
    return e.what == EvNothing;
  };
  EXPECT_TRUE(command(CmdEditMode));
  EXPECT_TRUE(view->State & SfEditMode);
  EXPECT_FALSE(view->FieldEditActive) << "a letter is toggled, not typed";
  EXPECT_EQ(view->Cursor.x, 35) << "the cursor on the letter";
  EXPECT_FALSE(command(CmdToggleSectorMode));
  EXPECT_FALSE(CommandSet.test(CmdToggleSectorMode));
  // On the size the text edit starts.
  view->SetPosition(3, 2, 2, true);
  EXPECT_TRUE(view->FieldEditActive);
  EXPECT_TRUE(command(CmdEditMode));
  EXPECT_FALSE(view->State & SfEditMode);
  FreeDescriptor(view->Descriptor);
  DestroyView(view);
}

}  // namespace
}  // namespace sector_rig
