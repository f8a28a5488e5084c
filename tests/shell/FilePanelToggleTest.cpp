// The file panel command with a mounted volume's document: the panel opens
// in the left part beside the object view, the splitter between them, and
// the same command closes it; without a document or a partition list it
// does nothing.
#include <gtest/gtest.h>

#include "disk/Partition.h"
#include "shell/Commands.h"
#include "tests/shell/DispatchRig.h"
#include "ui/Splitter.h"

namespace {

using namespace window_rig;

TEST_F(DispatchTest, TheFilesPanelCommandOpensThePanelBesideTheViewAndClosesIt) {
  Open(Attach(0x00, floppy));
  ASSERT_NE(window->CurrentView, nullptr);
  Command(CmdToggleFilesPanel);
  EXPECT_EQ(window->Panel, nullptr) << "no volume";

  window->Document = new TestDocument(&window->DescriptorSlot);
  Command(CmdToggleFilesPanel);
  EXPECT_EQ(window->Panel, nullptr) << "no partition list";

  ASSERT_NE(CreatePartitionList(window->Disk), nullptr);
  FillSlot(ViewKind::Hex, 3);
  Command(CmdShowLinkedObject, reinterpret_cast<intptr_t>(&window->DescriptorSlot));
  ASSERT_EQ(window->BackCount, 1);
  Command(CmdToggleFilesPanel);
  ASSERT_NE(window->Panel, nullptr);
  EXPECT_EQ(window->Current, window->Panel);
  EXPECT_EQ(window->BackCount, 0) << "the back object is dropped";
  EXPECT_EQ(window->Panel->Bounds(), Rect(0, 1, 39, 22));
  EXPECT_EQ(window->VerticalSplitter->Owner, window);
  EXPECT_EQ(window->VerticalSplitter->Bounds(), Rect(39, 1, 40, 22));
  EXPECT_EQ(window->CurrentView->Bounds(), Rect(40, 1, 80, 22));
  EXPECT_EQ(Shown(), 3);

  window->CurrentView->Select();
  Command(CmdToggleFilesPanel);
  EXPECT_EQ(window->Panel, nullptr) << "the command closes an open panel";
  EXPECT_EQ(window->CurrentView->Bounds(), Rect(0, 1, 80, 22));
}

}  // namespace
