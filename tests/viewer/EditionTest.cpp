// The per-program seam of the object views: an installed edition replaces
// the event handling, the command enabling and the record line of every
// view, derived ones included, and can still reach the shared bodies.
#include <gtest/gtest.h>

#include "tests/viewer/ScriptedView.h"
#include "tests/viewer/ViewerRig.h"
#include "ui/CommandSet.h"
#include "viewer/ObjectViewEdition.h"

namespace viewer_rig {
namespace {

// Leaves CmdToggleSectorMode to the owner, has its own record line and
// never enables CmdEditMode.
class OtherEdition : public ObjectViewEdition {
 public:
  void HandleOwnEvent(ObjectView& view, Event& event) override {
    ++events;
    if (event.what == EvCommand && event.command == CmdToggleSectorMode) return;
    ObjectViewEdition::HandleOwnEvent(view, event);
  }
  void UpdateCommands(ObjectView& view) override {
    ObjectViewEdition::UpdateCommands(view);
    EnableCommand(CmdEditMode, false);
  }
  void DrawRecordLine(ObjectView&, int32_t record, uint8_t attr, std::span<Cell> cells) override {
    const std::string text = " other line " + std::to_string(record);
    for (size_t i = 0; i < text.size() && i < cells.size(); ++i) cells[i] = Cell(attr << 8 | uint8_t(text[i]));
  }
  int events = 0;
};

class EditionTest : public ViewerTest {
 protected:
  void TearDown() override {
    SetObjectViewEdition(nullptr);
    ViewerTest::TearDown();
  }
};

TEST_F(EditionTest, AnInstalledEditionServesEveryView) {
  PhysicalDisk* disk = OpenStamped(64);
  ASSERT_NE(disk, nullptr);
  OtherEdition edition;
  SetObjectViewEdition(&edition);
  ObjectDescriptor slot;
  InitDescriptor(slot, nullptr, disk, ObjectKind::SectorRange);
  slot.Range.SectorCount = 64;
  slot.CursorItem = 0;
  auto* v = new ScriptedView(Rect(0, 0, 80, 25), slot, 1);
  Root().Insert(v);
  v->SetPosition(2, 0, 0, true);
  v->DrawView();
  EXPECT_EQ(CellText(0, 13, 1), " other line 0");
  EXPECT_FALSE(CommandEnabled(CmdEditMode));
  EXPECT_TRUE(CommandEnabled(CmdSelectBlock)) << "the shared enabling still ran";

  Event e = CommandEvent(EvCommand, CmdToggleSectorMode);
  v->HandleEvent(e);
  EXPECT_EQ(e.what, EvCommand) << "left to the owner";
  e = KeyEvent(KbDown);
  v->HandleEvent(e);
  EXPECT_EQ(v->Descriptor.CursorItem, 1) << "the shared navigation";
  EXPECT_GE(edition.events, 2);

  SetObjectViewEdition(nullptr);
  v->DrawView();
  EXPECT_EQ(CellText(0, 11, 1), " phys.sec:0");
  DisposeView(v);
  ResetEventQueues();
}

}  // namespace
}  // namespace viewer_rig
