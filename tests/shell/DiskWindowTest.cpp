// The disk window: what it opens on, its layout and menu bar, how a new
// object view replaces the old one (the four modes, the back slot, the
// cursor clamp, the file panel's half), closing the view, the hint context,
// and the one-owner rule for descriptors at every heap squeeze.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "shell/Commands.h"
#include "shell/FilePanelBase.h"
#include "shell/HintLine.h"
#include "shell/HintText.h"
#include "shell/MainProgram.h"
#include "shell/MemoryIndicator.h"
#include "shell/VolumeDocument.h"
#include "tests/shell/DiskWindowRig.h"
#include "ui/CommandSet.h"
#include "ui/ScreenWriteCount.h"
#include "ui/Splitter.h"
#include "viewer/BootRecordView.h"
#include "viewer/PartitionTableView.h"
#include "viewer/HexTextView.h"

namespace {

using namespace window_rig;
namespace img = disk_images;

// Drives a disk window over test disk images and checks what it owns and shows after each step.
// Open builds the window; a test then fills DescriptorSlot and calls RebuildObjectView, which
// hands the slot's record buffer to a new CurrentView or empties the slot when that fails. The
// object left behind goes to BackSlot or is dropped, as the mode says, and BottomView follows the
// new cursor. A record buffer has one owner at a time, so several tests compare MemAvail before
// the window opens with MemAvail after DestroyView.
class DiskWindowTest : public WindowTest {
 protected:
  std::string Row(int y) { return host::DumpRow(y); }

  // 2880 sectors make a 1.44 MB floppy, so the last valid record is 2879. The clamp test depends
  // on that number.
  const std::string plainFloppy = img::Stamped(2880);
};

TEST_F(DiskWindowTest, AFloppyOpensOnSectorZeroWithTheMenuBarAndTheRowsBelow) {
  Open(Attach(0x00, plainFloppy));
  ASSERT_NE(window->CurrentView, nullptr);
  // Stamped bytes are no boot sector: the data view kind.
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::Text);
  EXPECT_EQ(window->CurrentView->Descriptor.CursorRecord, 0);
  EXPECT_EQ(window->CurrentView->Descriptor.Range.SectorCount, 2880);
  // The bottom view is Hex although the main view is Text: its kind does not follow what sector 0
  // holds.
  EXPECT_EQ(window->BottomView->Descriptor.ViewKind, ViewKind::Hex);
  EXPECT_EQ(window->BottomView->Descriptor.Range.SectorCount, 2880);
  EXPECT_EQ(window->BottomView->Title, nullptr);
  EXPECT_EQ(window->CurrentView->Partner, window->BottomView);
  EXPECT_TRUE(window->CurrentView->IsMainView);
  EXPECT_EQ(window->Current, window->CurrentView);
  EXPECT_EQ(window->CurrentSector, 0);

  // Menu bar, work area, splitter, bottom view, hint row with the figure.
  EXPECT_EQ(window->Bounds(), Rect(0, 0, 80, 25));
  // Rectangles exclude their right and bottom edges. Of the 25 rows, the menu bar takes row 0, the
  // main view rows 1 to 21, the splitter row 22, the bottom view row 23 and the hint row 24.
  EXPECT_EQ(window->CurrentView->Bounds(), Rect(0, 1, 80, 22));
  EXPECT_EQ(window->HorizontalSplitter->Bounds(), Rect(0, 22, 80, 23));
  EXPECT_EQ(window->BottomView->Bounds(), Rect(0, 23, 80, 24));
  EXPECT_EQ(window->HintView->Bounds(), Rect(0, 24, 80, 25));
  ASSERT_NE(window->MemoryView, nullptr);
  // The memory figure lies over the last ten columns of the hint row, 70 to 79, which leaves
  // columns 0 to 69 for the hint text.
  EXPECT_EQ(window->MemoryView->Bounds(), Rect(70, 24, 80, 25));
  // The vertical splitter exists from the start but belongs to no group until a panel and a view
  // stand side by side.
  EXPECT_EQ(window->VerticalSplitter->Owner, nullptr);

  EXPECT_EQ(Row(0), " Open  View  Edit  Goto  Link  View as  Tools  NTTools  Help        v01.35(ntfs)");
  // AttrAt takes the column first, then the row. The high half of an attribute is the background
  // and the low half the foreground, so the hot letter differs from its neighbours in foreground
  // only, 4 instead of 0.
  EXPECT_EQ(viewer_rig::AttrAt(0, 0), 0xF0);
  EXPECT_EQ(viewer_rig::AttrAt(1, 0), 0xF4) << "the hot letter of Open";
  EXPECT_EQ(viewer_rig::AttrAt(2, 0), 0xF0);
  EXPECT_EQ(viewer_rig::AttrAt(79, 0), 0xF0);

  EXPECT_TRUE(CommandEnabled(CmdGotoPhysicalSector));
  EXPECT_TRUE(CommandEnabled(CmdGotoBootSector));
  EXPECT_FALSE(CommandEnabled(CmdGotoPartitionsTable));
}

// The contents of the sector decide, not the drive number: both floppies are drive 0x00 and still
// open in different views.
TEST_F(DiskWindowTest, WhatSectorZeroHoldsChoosesTheFirstView) {
  struct Case {
    const char* name;
    std::string image;
    uint8_t bios;
    ViewKind kind;
  } cases[] = {
      {"plain floppy", img::Stamped(2880), 0x00, ViewKind::Text},
      {"FAT12 floppy", img::Make("floppy.img", "floppy.sh"), 0x00, ViewKind::FatBoot},
      {"hard disk", img::Make("partitioned.img", "partitioned.sh"), 0x80, ViewKind::PartitionTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.image.empty());
    Open(Attach(c.bios, c.image, "ro"));
    ASSERT_NE(window->CurrentView, nullptr);
    EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, c.kind);
    // The window has to go before the disk it was opened on is detached. The pointer is cleared so
    // that nothing uses the destroyed window before the next case opens its own.
    DestroyView(window);
    window = nullptr;
    host::DetachAllDisks();
  }
}

TEST_F(DiskWindowTest, AKindWithoutAViewLeavesTheBottomViewAlone) {
  // The partition table view is not in this program yet.
  Factory().kinds = {ViewKind::Hex, ViewKind::Text};
  const std::string disk = img::Make("partitioned.img", "partitioned.sh");
  // Sector 0 of this image calls for a partition table view, and the factory now builds only Hex
  // and Text. The window must still open, with the bottom view taking the focus.
  Open(Attach(0x80, disk, "ro"));
  EXPECT_EQ(window->CurrentView, nullptr);
  EXPECT_EQ(window->Current, window->BottomView);
  EXPECT_EQ(window->DescriptorSlot.ViewKind, ViewKind::None);
  EXPECT_EQ(window->DescriptorSlot.RecordBuffer, nullptr) << "the slot was freed";
  // The Goto commands depend on what the disk holds, not on which view could be built: this one is
  // enabled even though no partition table view exists.
  EXPECT_TRUE(CommandEnabled(CmdGotoPartitionsTable));
  EXPECT_FALSE(CommandEnabled(CmdGotoBootSector));
}

TEST_F(DiskWindowTest, AutoLoadBuildsThePartitionListAndAsksForThePartitionsDialog) {
  const std::string disk = img::Make("partitioned.img", "partitioned.sh");
  DriveInfo drive = Attach(0x80, disk, "ro");
  drive.AutoLoadPartitions = 1;
  Open(drive);
  PartitionList* list = window->Disk->DiskPartitions;
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->AutoLoad);
  // Row 0 stands for the disk itself, so a count above 1 means that reading the tables added at
  // least one row.
  EXPECT_GT(list->RowCount, 1);
  std::vector<std::pair<uint16_t, intptr_t>> commands;
  Event e;
  while (PollEvent(e, EvCommand)) commands.push_back({e.command, e.info});
  // The command carries the window's address as its info. Its place in the queue does not matter,
  // which is why the whole queue is collected first and then searched.
  EXPECT_NE(std::find(commands.begin(), commands.end(),
                      std::make_pair(CmdPartitions, reinterpret_cast<intptr_t>(window))),
            commands.end());

  // Without the flag, and on a floppy with it, there is no list.
  DestroyView(window);
  drive.AutoLoadPartitions = 0;
  Open(drive);
  EXPECT_EQ(window->Disk->DiskPartitions, nullptr);
  DestroyView(window);
  DriveInfo floppy = Attach(0x00, plainFloppy);
  floppy.AutoLoadPartitions = 1;
  Open(floppy);
  EXPECT_EQ(window->Disk->DiskPartitions, nullptr);
}

TEST_F(DiskWindowTest, ACursorOutsideTheObjectLandsOnItsNearestRecord) {
  Open(Attach(0x00, plainFloppy));
  // With 2880 records the valid cursors are 0 to 2879, so 2880 lands on 2879 and -1 on 0. A
  // negative record is simply out of range here, unlike CursorItem, where -1 has a meaning of its
  // own. The two INT32 limits would expose a clamp that overflows by doing arithmetic on the
  // cursor before comparing it.
  const struct {
    int32_t asked, shown;
  } cases[] = {{5, 5}, {-1, 0}, {-2, 0}, {INT32_MIN, 0}, {2879, 2879}, {2880, 2879}, {INT32_MAX, 2879}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    FillSlot(ViewKind::Hex, c.asked);
    ASSERT_TRUE(window->RebuildObjectView(RebuildMode::ReplaceObject));
    EXPECT_EQ(window->CurrentView->Descriptor.CursorRecord, c.shown);
    EXPECT_EQ(window->BottomView->Descriptor.CursorRecord, c.shown) << "the bottom view follows";
    EXPECT_EQ(window->CurrentSector, c.shown);
  }
}

TEST_F(DiskWindowTest, TheItemComesFromTheOffsetWhenTheSlotAsksForIt) {
  Open(Attach(0x00, plainFloppy));
  FillSlot(ViewKind::Hex, 3);
  // An item of -1 asks the window to work the item out from the offset. The hex view has one item
  // for each byte, so offset 37 gives item 37.
  window->DescriptorSlot.CursorOffset = 37;
  window->DescriptorSlot.CursorItem = -1;
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::ReplaceObject));
  EXPECT_EQ(window->CurrentView->Descriptor.CursorItem, 37);
  EXPECT_EQ(window->CurrentView->Descriptor.CursorOffset, 37);
  EXPECT_EQ(window->BottomView->Descriptor.CursorRecord, 3);
}

TEST_F(DiskWindowTest, WithAPanelAndNoViewTheSplitterSitsLeftOfTheMiddle) {
  Open(Attach(0x00, plainFloppy));
  TestPanel* panel = OpenPanelWithoutView();
  EXPECT_EQ(panel->Bounds(), Rect(0, 1, 80, 22)) << "the panel takes the width back";
  EXPECT_EQ(window->Current, panel);

  FillSlot(ViewKind::Hex, 9);
  // KeepPanel is the mode that leaves the panel open and focused, so the new view has to share the
  // work area with it.
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::KeepPanel));
  ASSERT_EQ(window->VerticalSplitter->Owner, window);
  // The splitter takes one of the 80 columns. Of the remaining 79 the panel gets 39, columns 0 to
  // 38, and the view gets 40, columns 40 to 79.
  EXPECT_EQ(window->VerticalSplitter->Bounds(), Rect(39, 1, 40, 22));
  EXPECT_EQ(panel->Bounds(), Rect(0, 1, 39, 22));
  EXPECT_EQ(window->CurrentView->Bounds(), Rect(40, 1, 80, 22));
  // Behind the panel: the splitter, then the view it resizes.
  EXPECT_EQ(window->IndexOf(window->VerticalSplitter), window->IndexOf(panel) + 1);
  EXPECT_EQ(window->IndexOf(window->CurrentView), window->IndexOf(panel) + 2);
  EXPECT_EQ(window->Current, panel) << "the panel keeps the focus";

  // A view replaced beside the panel keeps its place and bounds.
  FillSlot(ViewKind::Text, 10);
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::KeepPanel));
  EXPECT_EQ(window->CurrentView->Bounds(), Rect(40, 1, 80, 22));
  EXPECT_EQ(window->Document->Panel, panel);

  // Any other mode closes a selected panel and gives the view the width.
  FillSlot(ViewKind::Hex, 11);
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::ReplaceObject));
  // The window and its document both point to the panel, so closing it has to clear both pointers;
  // one left behind would refer to a destroyed view.
  EXPECT_EQ(window->Panel, nullptr);
  EXPECT_EQ(window->Document->Panel, nullptr);
  // The splitter is taken out of the window but not destroyed: its Owner can still be read here,
  // and the same object can be inserted again for the next panel.
  EXPECT_EQ(window->VerticalSplitter->Owner, nullptr);
  EXPECT_EQ(window->CurrentView->Bounds(), Rect(0, 1, 80, 22));
  EXPECT_EQ(window->Current, window->CurrentView);
}

TEST_F(DiskWindowTest, ClosingTheViewHandsTheFocusOn) {
  Open(Attach(0x00, plainFloppy));
  // With true the object is dropped and nothing is kept to go back to. With false, further down,
  // its descriptor moves to the back slot.
  window->CloseObjectView(true);
  EXPECT_EQ(window->CurrentView, nullptr);
  EXPECT_EQ(window->BackCount, 0);
  EXPECT_EQ(window->Current, window->BottomView);

  FillSlot(ViewKind::Hex, 4);
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::ReplaceObject));
  EXPECT_EQ(window->Current, window->CurrentView) << "without a panel the new view is selected";
  window->CloseObjectView(false);
  EXPECT_EQ(window->BackCount, 1);
  EXPECT_EQ(window->BackSlot.CursorRecord, 4);
  // The record buffer went along with the descriptor, so the back slot is now its owner and has to
  // free it.
  EXPECT_NE(window->BackSlot.RecordBuffer, nullptr);
  // The menu state is not refreshed on the spot: closing posts a command for it, which may stand
  // behind others in the queue.
  Event e;
  bool posted = false;
  while (PollEvent(e, EvCommand)) posted |= e.command == CmdUpdateCommands;
  EXPECT_TRUE(posted);
}

TEST_F(DiskWindowTest, PushBackKeepsTheObjectLeftAndOtherModesDropIt) {
  Open(Attach(0x00, plainFloppy));
  // The address is noted before the rebuild, because afterwards this view and its descriptor are
  // no longer there to ask.
  uint8_t* first = window->CurrentView->Descriptor.RecordBuffer;
  FillSlot(ViewKind::Hex, 100);
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::PushBack));
  EXPECT_EQ(window->BackCount, 1);
  EXPECT_EQ(window->BackSlot.ViewKind, ViewKind::Text);
  EXPECT_EQ(window->BackSlot.CursorRecord, 0);
  EXPECT_EQ(window->BackSlot.RecordBuffer, first) << "moved, not copied";
  EXPECT_EQ(window->CurrentView->Descriptor.CursorRecord, 100);

  // A second link replaces the back object.
  FillSlot(ViewKind::Hex, 200);
  // There is room for one object only. The view at sector 100 moves into the slot, and the one
  // from sector 0 that was there is dropped, so the count stays at 1.
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::PushBack));
  EXPECT_EQ(window->BackCount, 1);
  EXPECT_EQ(window->BackSlot.CursorRecord, 100);

  FillSlot(ViewKind::Text, 300);
  // ReplaceObject starts afresh: it keeps neither the view it replaces nor the object already in
  // the back slot.
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::ReplaceObject));
  EXPECT_EQ(window->BackCount, 0);
  EXPECT_EQ(window->BackSlot.ViewKind, ViewKind::None);
  EXPECT_EQ(window->BackSlot.RecordBuffer, nullptr);
}

TEST_F(DiskWindowTest, ViewAsTakesTheSameBufferOverOrLeavesTheViewWithItsEdits) {
  // Measured before the window opens, so the comparison at the end covers the window itself as
  // well as the buffers.
  const int32_t before = MemAvail();
  Open(Attach(0x00, plainFloppy));
  WindowTestView* view = Current();
  // This reference points into the view, so it may be used only while that view is in place. After
  // the successful switch the checks go through window->CurrentView instead.
  ObjectDescriptor& d = view->Descriptor;
  ASSERT_TRUE(d.Loaded);
  // Flipping every bit guarantees a changed byte whatever value was there before.
  d.RecordBuffer[10] ^= 0xFF;
  d.Modified = 1;
  const uint8_t edited = d.RecordBuffer[10];

  // Refused: the slot, a byte copy of the view's descriptor, is emptied
  // without freeing what the view still uses.
  view->refuseClose = true;
  // From here until the call returns, two descriptors name one buffer. FillSlot is different: it
  // gives the slot a buffer of its own, which a failed rebuild must free. In ViewAs mode a failure
  // must only forget the pointer, or the view would be left with freed memory.
  window->DescriptorSlot = d;
  window->DescriptorSlot.CursorItem = -1;
  window->DescriptorSlot.ViewKind = ViewKind::Hex;
  EXPECT_FALSE(window->RebuildObjectView(RebuildMode::ViewAs));
  EXPECT_EQ(window->CurrentView, view);
  EXPECT_EQ(window->DescriptorSlot.ViewKind, ViewKind::None);
  EXPECT_EQ(window->DescriptorSlot.RecordBuffer, nullptr);
  ASSERT_NE(d.RecordBuffer, nullptr);
  EXPECT_EQ(d.RecordBuffer[10], edited);
  EXPECT_TRUE(d.Modified);

  // Agreed: the new view has the same buffer; the old one is not freed.
  view->refuseClose = false;
  d.Modified = 0;
  // Kept in a local because d goes away together with the old view.
  uint8_t* buffer = d.RecordBuffer;
  window->DescriptorSlot = d;
  window->DescriptorSlot.CursorItem = -1;
  window->DescriptorSlot.ViewKind = ViewKind::Hex;
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::ViewAs));
  EXPECT_NE(window->CurrentView, view);
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::Hex);
  EXPECT_EQ(window->CurrentView->Descriptor.RecordBuffer, buffer);

  // A ViewAs whose new view cannot be built leaves the slot empty too.
  Factory().failAll = true;
  // The slot shares the current view's buffer once more, so this failure, too, must empty the slot
  // and leave the buffer alone.
  window->DescriptorSlot = window->CurrentView->Descriptor;
  window->DescriptorSlot.ViewKind = ViewKind::PartitionTable;
  EXPECT_FALSE(window->RebuildObjectView(RebuildMode::ViewAs));
  EXPECT_EQ(window->DescriptorSlot.RecordBuffer, nullptr);
  EXPECT_EQ(window->CurrentView->Descriptor.RecordBuffer, buffer);

  DestroyView(window);
  window = nullptr;
  EXPECT_EQ(MemAvail(), before) << "every block freed once";
}

TEST_F(DiskWindowTest, ARefusedOrUnbuildableViewFreesTheSlotAndKeepsTheOldView) {
  const int32_t before = MemAvail();
  Open(Attach(0x00, plainFloppy));
  ObjectView* view = window->CurrentView;
  Current()->refuseClose = true;
  // This buffer belongs to the slot alone. When the view refuses to close nobody takes it over, so
  // the rebuild has to free it.
  FillSlot(ViewKind::Hex, 7);
  EXPECT_FALSE(window->RebuildObjectView(RebuildMode::PushBack));
  EXPECT_EQ(window->CurrentView, view);
  // A refused PushBack must not touch the back slot, since the object is still on the screen.
  EXPECT_EQ(window->BackCount, 0);
  EXPECT_EQ(window->DescriptorSlot.RecordBuffer, nullptr);

  Current()->refuseClose = false;
  Factory().failAll = true;
  // The slot is filled again because the failed call before it left it empty.
  FillSlot(ViewKind::Hex, 7);
  EXPECT_FALSE(window->RebuildObjectView(RebuildMode::ReplaceObject));
  EXPECT_EQ(window->CurrentView, view);
  EXPECT_EQ(window->DescriptorSlot.RecordBuffer, nullptr);

  // Nothing to show: an empty range.
  Factory().failAll = false;
  FillSlot(ViewKind::Hex, 0);
  // With no sectors there is no nearest record for the cursor to be moved to, so the rebuild fails
  // instead of clamping.
  window->DescriptorSlot.Range.SectorCount = 0;
  EXPECT_FALSE(window->RebuildObjectView(RebuildMode::ReplaceObject));
  EXPECT_EQ(window->CurrentView, view);
  EXPECT_EQ(window->DescriptorSlot.RecordBuffer, nullptr);

  DestroyView(window);
  window = nullptr;
  EXPECT_EQ(MemAvail(), before);
}

TEST_F(DiskWindowTest, TheHintContextOffersBackOnlyWhenThereIsSomethingToGoBackTo) {
  Open(Attach(0x00, plainFloppy));
  // The back flag is all this context holds. Once it is taken off nothing remains, and the window
  // answers with the neutral context.
  Current()->helpCtx = HintBack;
  EXPECT_EQ(window->GetHelpCtx(), HintNeutral) << "nothing behind: the neutral context";
  Current()->helpCtx = HintBack | 0x162 | HintRecovery;
  // Only the back flag is removed: 0x162 and the recovery flag, 0x8000, come through unchanged.
  EXPECT_EQ(window->GetHelpCtx(), 0x8162);

  FillSlot(ViewKind::Hex, 1);
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::PushBack));
  Current()->helpCtx = HintBack | 0x162;
  // Now the back slot is filled and the flag, 0x4000, stays: 0x4000 | 0x162 is 0x4162.
  EXPECT_EQ(window->GetHelpCtx(), 0x4162);
  Current()->helpCtx = 0;
  EXPECT_EQ(window->GetHelpCtx(), 0) << "a view without a context lets the status text through";

  // The bottom view (or anything else focused) never offers "back".
  static_cast<WindowTestView*>(window->BottomView)->helpCtx = HintBack | 0x121;
  window->BottomView->Select();
  // The back slot is still filled at this point, so it is the focus on the bottom view that takes
  // the flag off.
  EXPECT_EQ(window->GetHelpCtx(), 0x121);
}

TEST_F(DiskWindowTest, DestroyingTheWindowFreesWhatEverySlotHolds) {
  const int32_t before = MemAvail();
  Open(Attach(0x00, plainFloppy));
  FillSlot(ViewKind::Hex, 1);
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::PushBack));
  // The document and panel are put in place by hand so that the window has something in every
  // place it must free: the main view, the back slot, the descriptor slot, the document, the panel
  // and the partition list.
  window->Document = new TestDocument(&window->DescriptorSlot);
  Rect r;
  window->GetClientRect(r);
  window->Panel = window->Document->OpenFilePanel(r, window->HorizontalSplitter);
  // The inserted panel is now reachable as a child of the window, through window->Panel and
  // through the document, yet it may be freed only once.
  window->Insert(window->Panel);
  // An object handed over and not shown yet.
  FillSlot(ViewKind::Hex, 2);
  ASSERT_NE(CreatePartitionList(window->Disk), nullptr);
  // Switched on by hand, so that finding it off after the window is destroyed shows that the
  // destruction did it.
  EnableCommand(CmdToggleFilesPanel, true);
  DestroyView(window);
  window = nullptr;
  EXPECT_EQ(MemAvail(), before);
  EXPECT_FALSE(CommandEnabled(CmdGotoPhysicalSector));
  EXPECT_FALSE(CommandEnabled(CmdToggleFilesPanel));
}

TEST_F(DiskWindowTest, AWindowThatCannotBeBuiltWholeKeepsNoMemory) {
  const DriveInfo drive = Attach(0x00, plainFloppy);
  // Measured after the disk is attached, so that only memory taken by building the window counts.
  const int32_t before = MemAvail();
  bool built = false;
  int refused = 0;
  // The heap left grows in steps of 64 bytes, up to 768 tries below 48 KB, so that creation runs
  // out of memory at many different points. The loop ends with the first size that is enough.
  for (int32_t left = 0; left < 48 * 1024 && !built; left += 64) {
    Rect r;
    Root().GetClientRect(r);
    DiskWindow* w = nullptr;
    {
      // The squeeze lasts until the end of this block, so MemAvail below is read with the heap
      // back at its normal size.
      viewer_rig::HeapSqueeze squeeze(left);
      w = DiskWindow::Create(r, drive);
      if (w) {
        built = true;
        EXPECT_NE(w->Disk, nullptr);
        EXPECT_NE(w->BottomView, nullptr);
        EXPECT_NE(w->HintView, nullptr);
        EXPECT_NE(w->HorizontalSplitter, nullptr);
        DestroyView(w);
      } else {
        ++refused;
      }
    }
    // Stops at the first difference: once a block is lost, each later comparison would fail as
    // well.
    ASSERT_EQ(MemAvail(), before) << "left " << left;
  }
  EXPECT_TRUE(built);
  // At least one attempt must have failed, otherwise the clean-up after a partial build was not
  // exercised.
  EXPECT_GT(refused, 0);
}

TEST_F(DiskWindowTest, WithoutTheBottomViewThereIsNoWindow) {
  // No view can be built at all now. A missing main view is tolerated, as shown above, but without
  // the bottom view Create must give up and return null.
  Factory().failAll = true;
  const DriveInfo drive = Attach(0x00, plainFloppy);
  const int32_t before = MemAvail();
  Rect r;
  Root().GetClientRect(r);
  EXPECT_EQ(DiskWindow::Create(r, drive), nullptr);
  EXPECT_EQ(MemAvail(), before);
}

TEST_F(DiskWindowTest, TheMemoryFigureRedrawsOnlyWhenItsDigitsChange) {
  Open(Attach(0x00, plainFloppy));
  MemoryIndicator* m = window->MemoryView;
  m->Update();
  const std::string figure = std::to_string(MemAvail());
  EXPECT_STREQ(m->Text, figure.c_str());
  // The figure is right-aligned to the screen's edge: with six digits it starts at column 80 - 6 =
  // 74.
  EXPECT_EQ(viewer_rig::CellText(80 - int(figure.size()), 80, 24), figure);
  EXPECT_EQ(viewer_rig::AttrAt(79, 24), 0x30);
  EXPECT_EQ(viewer_rig::AttrAt(70, 24), 0x30);

  // Brings the hint line up to date before counting starts, so that a redraw still due is not
  // counted.
  window->HintView->Update();
  StartCountingScreenWrites();
  m->Update();
  window->HintView->Update();
  EXPECT_EQ(ScreenWritesTotal(), 0) << "nothing changed, nothing drawn";
  // The block is held until the text has been compared, because freeing it would change the
  // available memory again.
  void* block = MemAlloc(100);
  m->Update();
  EXPECT_GT(ScreenWritesAt(79, 24), 0);
  // Column 69 is the last one of the hint line before the figure begins.
  EXPECT_EQ(ScreenWritesAt(69, 24), 0) << "the hint line is not drawn";
  StopCountingScreenWrites();
  EXPECT_STREQ(m->Text, std::to_string(MemAvail()).c_str());
  MemFree(block);
}

TEST_F(DiskWindowTest, APinnedStatusTextStaysUntilKeyOrClickThenTheHintReturns) {
  Open(Attach(0x00, plainFloppy));
  Current()->helpCtx = HintBack | 0x162;
  FillSlot(ViewKind::Hex, 1);
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::PushBack));
  // The rebuild put a new view in place, and the context has to be set on that one. The object in
  // the back slot is what lets the Esc hint appear.
  Current()->helpCtx = HintBack | 0x162;
  window->HintView->Update();
  EXPECT_EQ(Row(24).substr(0, 70), " <Esc> - back  <Enter> - enter directory");

  ShowMessageLine("Sector not found");
  window->HintView->Update();
  // Context 0 means that the row shows the status text and not a hint of the focused view.
  EXPECT_EQ(window->HintView->Context, 0);
  EXPECT_EQ(Row(24).substr(0, 70), " Sector not found");
  EXPECT_EQ(viewer_rig::AttrAt(1, 24), 0x30);
  window->HintView->Update();
  EXPECT_EQ(Row(24).substr(0, 70), " Sector not found") << "still pinned";

  MessageShown = false;  // what a key press does in the main loop
  // Clearing the flag changes nothing on the screen by itself. This update drops the pinned text
  // and draws the hint again.
  window->HintView->Update();
  EXPECT_EQ(Row(24).substr(0, 70), " <Esc> - back  <Enter> - enter directory");
  EXPECT_EQ(MessageLine.text[0], '\0') << "the status text is gone";
}

TEST_F(DiskWindowTest, TheProgramsOwnFactoryBuildsTheHexTextViewForData) {
  // A null edition brings back the program's own view builders in place of the rig's. It has to
  // happen before Open, which already builds two views.
  SetShellEdition(nullptr);
  Open(Attach(0x00, plainFloppy));
  // The class itself is checked, since a view from the test factory could carry the same ViewKind.
  ASSERT_NE(dynamic_cast<HexTextView*>(window->CurrentView), nullptr);
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::Text);
  ASSERT_NE(dynamic_cast<HexTextView*>(window->BottomView), nullptr);
  // The bottom row shows sector 0's first bytes, not a record line.
  EXPECT_EQ(Row(23).substr(0, 12), " 0000: 00 00");
  // Kinds without a view class in this program: the slot is emptied.
  for (ViewKind kind : {ViewKind::MftRecord, ViewKind::FatDirectory, ViewKind::ClustersMap}) {
    FillSlot(kind, 3);
    EXPECT_FALSE(window->RebuildObjectView(RebuildMode::ReplaceObject)) << int(kind);
    EXPECT_EQ(window->DescriptorSlot.RecordBuffer, nullptr);
  }
  // The boot record kinds have theirs.
  for (ViewKind kind : {ViewKind::FatBoot, ViewKind::Fat32Boot, ViewKind::Fat32BootCopy, ViewKind::NtfsBoot,
                        ViewKind::NtfsBootCopy}) {
    // Sector 3 of this image holds stamped bytes and no boot record: the class is chosen by the
    // kind asked for, not by what the sector contains.
    FillSlot(kind, 3);
    EXPECT_TRUE(window->RebuildObjectView(RebuildMode::ReplaceObject)) << int(kind);
    EXPECT_NE(dynamic_cast<BootRecordView*>(window->CurrentView), nullptr) << int(kind);
    // One class serves all five kinds, so the descriptor has to keep the exact kind that was asked
    // for.
    EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, kind);
  }
  FillSlot(ViewKind::PartitionTable, 3);
  EXPECT_TRUE(window->RebuildObjectView(RebuildMode::ReplaceObject));
  EXPECT_NE(dynamic_cast<PartitionTableView*>(window->CurrentView), nullptr);
  FillSlot(ViewKind::Hex, 3);
  EXPECT_TRUE(window->RebuildObjectView(RebuildMode::ReplaceObject));
  // The edition is shared state, so the rig's own is put back for the tests that run after this
  // one.
  SetShellEdition(&Edition());
}

TEST_F(DiskWindowTest, IdleWorkUpdatesTheBottomRowAndStepsThePanel) {
  Open(Attach(0x00, plainFloppy));
  TestPanel* panel = OpenPanelWithoutView();
  // IdleHandler finds its window through this global, which the test has to set itself.
  ActiveDiskWindow = window;
  // Emptied so that a correct figure afterwards can only come from the idle handler.
  window->MemoryView->Text[0] = '\0';
  IdleHandler();
  EXPECT_EQ(panel->idles, 1);
  EXPECT_STREQ(window->MemoryView->Text, std::to_string(MemAvail()).c_str());
  IdleHandler();
  EXPECT_EQ(panel->idles, 2);
  // With no active window the handler must do nothing, although the panel still exists.
  ActiveDiskWindow = nullptr;
  IdleHandler();
  EXPECT_EQ(panel->idles, 2) << "nothing without a window";
}

}  // namespace
