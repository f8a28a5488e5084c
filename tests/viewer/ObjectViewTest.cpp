// The object view's model on a stamped disk: taking the descriptor over and
// giving it back, construction without memory, the cursor clamps, the
// selection, the partner view, leaving a record, focus and the commands it
// enables.
#include <gtest/gtest.h>

#include <memory>

#include "tests/viewer/FakeStream.h"
#include "tests/viewer/ScriptedView.h"
#include "tests/viewer/ViewerRig.h"
#include "ui/CommandSet.h"
#include "viewer/Clipboard.h"
#include "viewer/ObjectViewTitle.h"
#include "viewer/ViewCommands.h"

namespace viewer_rig {
namespace {

// Drives a ScriptedView over sector ranges of a stamped disk and checks the descriptor and cursor
// it ends up with. A test fills a slot, a view is constructed from it and takes its descriptor,
// and SetPosition then loads a record and settles the cursor, from which the selection, partner
// and command checks follow. Ownership is the shared thread: a record buffer belongs either to a
// slot or to a view. Views put on the views list are left to the base fixture, while the memory
// tests free theirs themselves so that they can compare the heap with a baseline.
class ObjectViewTest : public ViewsTest<ScriptedView> {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    disk = OpenStamped(2048);
    ASSERT_NE(disk, nullptr);
  }
  // A range of `count` sectors from `first`, into `slot`.
  void FillSlot(ObjectDescriptor& s, int32_t first, int32_t count, int32_t cursorRecord = 0,
                int32_t cursorOffset = 0, int32_t cursorItem = -1) {
    // InitDescriptor gives the slot its record buffer, so a slot has to be empty or freed before
    // it is filled again.
    InitDescriptor(s, nullptr, disk, ObjectKind::SectorRange);
    s.Range.FirstSector = first;
    s.Range.SectorCount = count;
    s.CursorRecord = cursorRecord;
    s.CursorOffset = cursorOffset;
    s.CursorItem = cursorItem;
    // Any kind but None marks the slot as holding a descriptor; the tests read None as proof that
    // a view took it.
    s.ViewKind = ViewKind::Hex;
  }
  // The range starts at sector 0, so record numbers equal disk sector numbers. With one item per
  // row the cursor row is also the item number; with 16 a Down key moves 16 items.
  ScriptedView* Make(int32_t count, int16_t perRow = 1, Rect bounds = Rect(0, 0, 80, 25)) {
    FillSlot(slot, 0, count);
    auto* v = new ScriptedView(bounds, slot, perRow);
    views.push_back(v);
    return v;
  }
  void Forget(ScriptedView* v) { std::erase(views, v); }

  PhysicalDisk* disk = nullptr;
  ObjectDescriptor slot;
};

TEST_F(ObjectViewTest, ConstructionTakesTheDescriptorOverAndLeavesTheSlotEmpty) {
  FillSlot(slot, 100, 10, 3, 40);
  // Kept before construction clears the slot's pointer; finding the same address in the view shows
  // that the buffer moved and was not copied.
  uint8_t* buffer = slot.RecordBuffer;
  auto* v = new ScriptedView(Rect(0, 0, 80, 25), slot, 1, 2, "header");
  views.push_back(v);
  EXPECT_EQ(slot.ViewKind, ViewKind::None);
  EXPECT_EQ(slot.RecordBuffer, nullptr);
  EXPECT_EQ(v->Descriptor.RecordBuffer, buffer);
  EXPECT_EQ(v->Descriptor.ViewKind, ViewKind::Hex);
  EXPECT_EQ(v->OwnerSlot, &slot);
  // The constructor reads no record; that waits for the first positioning.
  EXPECT_EQ(v->Descriptor.Loaded, 0);
  ASSERT_NE(v->Title, nullptr);
  EXPECT_EQ(v->Title->Size.y, 3);
  EXPECT_EQ(v->FirstDataRow(), 3);
  ASSERT_NE(v->VBar, nullptr);
  // The range holds 10 sectors but the bar runs to 1000, so a bar position is not a record number.
  EXPECT_EQ(v->VBar->Max, 1000);
  EXPECT_EQ(v->ChildAt(0), v->VBar);
  // The item comes from the byte offset once the view is complete.
  v->SetPosition(v->Descriptor.CursorRecord, 40, 0, true);
  EXPECT_EQ(v->Descriptor.CursorItem, 3) << "40 bytes into a record of 4 items is clamped to the last";
  EXPECT_EQ(v->CursorRow, 3);
}

TEST_F(ObjectViewTest, ACursorItemOfMinusOneIsDerivedFromTheOffset) {
  FillSlot(slot, 0, 10, 2, 3);
  auto* v = new ScriptedView(Rect(0, 0, 80, 25), slot, 1);
  views.push_back(v);
  // The item size has to be set before the view is inserted and drawn, because no SetPosition is
  // called here and the -1 is resolved on the way to the first drawing: offset 3 / 2 bytes = item
  // 1.
  v->itemBytes = 2;
  v->defaultItems = 8;
  Root().Insert(v);
  v->DrawView();
  EXPECT_EQ(v->Descriptor.CursorItem, 1);
  EXPECT_EQ(v->CursorRow, 1);
}

// Every byte the test allocates comes back, whatever point the heap runs
// out at: the descriptor stays with the slot when the view cannot be had,
// moves to the view when it can, and is freed exactly once.
TEST_F(ObjectViewTest, NoDescriptorHasTwoOwnersWhenMemoryRunsOut) {
  // Taken before any slot is filled, so the descriptor's own buffer counts as a leak too if it is
  // not returned.
  const int32_t baseline = MemAvail();
  int built = 0, refused = 0;
  // Steps of 8 bytes let the heap run out at many different points of construction and of the
  // first positioning.
  for (int32_t left = 0; left <= 4096; left += 8) {
    // Filled outside the squeeze, so the slot starts each round with a complete descriptor and
    // only the view's own allocations can fail.
    FillSlot(slot, 0, 10, 1, 0, 0);
    ScriptedView* v = nullptr;
    {
      HeapSqueeze squeeze(left);
      // A failed construction yields null here rather than an exception, which is why the result
      // is tested before use.
      v = new ScriptedView(Rect(0, 0, 80, 25), slot, 16);
      if (v) v->SetPosition(1, 0, 0, true);
    }
    if (v) {
      ++built;
      EXPECT_EQ(slot.ViewKind, ViewKind::None);
      DisposeView(v);
    } else {
      ++refused;
      EXPECT_EQ(slot.ViewKind, ViewKind::Hex) << "the slot keeps what no view took";
      FreeDescriptor(slot);
    }
    // Stops at the first mismatch, since one lost block would shift the figure for each later
    // round.
    ASSERT_EQ(MemAvail(), baseline) << "left " << left;
    ASSERT_TRUE(host::HeapConsistent());
  }
  // Both outcomes must occur, or the loop would have checked only one of the two owners.
  EXPECT_GT(built, 0);
  EXPECT_GT(refused, 0);
}

// The window's hand-overs: the old view's descriptor moved byte for byte
// into a back slot, a new view built from the slot, the old view disposed
// without freeing, then everything freed by its last owner.
TEST_F(ObjectViewTest, HandOversThroughSlotsFreeEachDescriptorOnce) {
  const int32_t baseline = MemAvail();
  FillSlot(slot, 0, 10);
  auto* first = new ScriptedView(Rect(0, 0, 80, 25), slot, 16);
  first->hexLike = true;
  first->SetPosition(2, 5, 0, true);
  ObjectDescriptor back = first->Descriptor;  // the back slot now owns it
  // The slot can be refilled without freeing it, because constructing the first view emptied it.
  FillSlot(slot, 100, 5);
  auto* second = new ScriptedView(Rect(0, 0, 80, 25), slot, 16);
  second->SetPosition(0, 0, 0, true);
  // DestroyView leaves the descriptor alone, whereas DisposeView frees it as well; the latter
  // would release the buffer that the back slot still points to.
  DestroyView(first);  // its descriptor lives on in the back slot
  // Esc: the back slot's descriptor goes through the slot into a new view.
  slot = back;
  // Cleared so that the buffer is reachable from the slot alone before the third view takes it.
  back = ObjectDescriptor{};
  auto* third = new ScriptedView(Rect(0, 0, 80, 25), slot, 16);
  third->hexLike = true;
  third->SetPosition(third->Descriptor.CursorRecord, third->Descriptor.CursorItem, 0, true);
  EXPECT_EQ(third->Descriptor.CursorRecord, 2);
  EXPECT_EQ(third->Descriptor.CursorItem, 5);
  DisposeView(second);
  DisposeView(third);
  EXPECT_EQ(MemAvail(), baseline);
}

TEST_F(ObjectViewTest, ARecordThatCannotBeBufferedIsNotLoaded) {
  ScriptedView* v = Make(10, 16);
  FreeDescriptor(slot);
  MemFree(v->Descriptor.RecordBuffer);
  // With its buffer gone and a capacity of 0, the view must allocate at the next load, and the
  // squeeze to 0 bytes makes that fail.
  v->Descriptor.Capacity = 0;
  {
    HeapSqueeze squeeze(0);
    v->SetPosition(4, 0, 0, true);
  }
  EXPECT_EQ(v->Descriptor.Loaded, 0);
  EXPECT_EQ(v->Descriptor.CursorRecord, 4);
  // Asking for the same position is enough to retry, because the record is still marked as not
  // loaded.
  v->SetPosition(4, 0, 0, true);
  EXPECT_EQ(v->Descriptor.Loaded, 1);
  EXPECT_TRUE(img::HasStamp(v->Descriptor.RecordBuffer, 4, 512));
}

TEST_F(ObjectViewTest, ItemsAreClampedToTheRecordAndAnEmptyRecordKeepsItemZero) {
  ScriptedView* v = Make(10, 1);
  // Record 3 has no items and record 4 has six, so item 99 in record 4 becomes 5, at byte 5 * 32 =
  // 160.
  v->items = {{3, 0}, {4, 6}};
  v->itemBytes = 32;
  v->SetPosition(4, 99, 0, true);
  EXPECT_EQ(v->Descriptor.CursorItem, 5);
  EXPECT_EQ(v->CursorRow, 5);
  EXPECT_EQ(v->Descriptor.CursorOffset, 5 * 32);
  v->SetPosition(3, 2, 7, true);
  EXPECT_EQ(v->Descriptor.CursorItem, 0);
  EXPECT_EQ(v->CursorColumn, 0);
  EXPECT_EQ(v->Descriptor.CursorOffset, 0) << "never before the record";
  v->SetPosition(-5, 0, 0, true);
  EXPECT_EQ(v->Descriptor.CursorRecord, 0);
  v->SetPosition(50, 0, 0, true);
  EXPECT_EQ(v->Descriptor.CursorRecord, 9);
}

TEST_F(ObjectViewTest, ExtendingBackwardsAcrossARecordSelectsWholeItemsOfBoth) {
  ScriptedView* v = Make(10, 1);
  v->itemBytes = 32;
  v->defaultItems = 4;
  v->SetPosition(5, 1, 0, true);
  // Extending applies to the positionings made while it is set, so it is raised for one move and
  // lowered again at once.
  v->Extending = 1;
  v->SetPosition(4, 2, 0, true);
  v->Extending = 0;
  const ObjectDescriptor& d = v->Descriptor;
  EXPECT_EQ(d.AnchorRecord, 5);
  EXPECT_EQ(d.AnchorOffset, 32);
  EXPECT_EQ(d.BlockBeginRecord, 4);
  EXPECT_EQ(d.BlockBeginOffset, 64);
  EXPECT_EQ(d.BlockEndRecord, 5);
  EXPECT_EQ(d.BlockEndOffset, 64) << "one past the anchor's item";
  // A move without extending drops the selection.
  v->SetPosition(4, 0, 0, true);
  // An empty selection is one whose begin and end coincide, not one with a special value.
  EXPECT_EQ(d.BlockBeginRecord, d.BlockEndRecord);
  EXPECT_EQ(d.BlockBeginOffset, d.BlockEndOffset);
}

TEST_F(ObjectViewTest, ShiftKeysAndBlockModeExtendTheSelection) {
  ScriptedView* v = Make(10, 16);
  v->hexLike = true;
  Root().Insert(v);
  v->SetPosition(2, 20, 0, true);
  // Either low bit on its own extends the selection: the cursor goes from 20 to 21 and then 22,
  // and the end, one past the cursor's byte, reaches 23.
  Event e = KeyEvent(KbRight | 0x0002);
  v->HandleEvent(e);
  e = KeyEvent(KbRight | 0x0001);
  v->HandleEvent(e);
  const ObjectDescriptor& d = v->Descriptor;
  EXPECT_EQ(d.CursorItem, 22);
  EXPECT_EQ(d.BlockBeginOffset, 20);
  EXPECT_EQ(d.BlockEndOffset, 23);
  // Block mode starts a new selection at the cursor, dropping 20 to 23 in favour of the single
  // byte 22.
  e = CommandEvent(EvCommand, CmdSelectBlock);
  v->HandleEvent(e);
  EXPECT_EQ(v->BlockMode, 1);
  EXPECT_EQ(d.BlockBeginOffset, 22);
  EXPECT_EQ(d.BlockEndOffset, 23);
  // No shift bit is needed now: one row down is 22 + 16 = 38, so the block ends at 39.
  e = KeyEvent(KbDown);
  v->HandleEvent(e);
  EXPECT_EQ(d.BlockBeginOffset, 22);
  EXPECT_EQ(d.BlockEndOffset, 39);
  EXPECT_EQ(v->Extending, 0);
}

TEST_F(ObjectViewTest, ARefusedLeaveKeepsTheCursorInItsRecord) {
  ScriptedView* v = Make(10, 1);
  v->SetPosition(3, 1, 0, true);
  v->refuseLeave = true;
  // The whole request is dropped, so item 2 is not applied to the old record either.
  v->SetPosition(6, 2, 0, true);
  EXPECT_EQ(v->Descriptor.CursorRecord, 3);
  EXPECT_EQ(v->Descriptor.CursorItem, 1);
  v->SetPosition(3, 2, 0, true);  // moves inside the record are not asked about
  EXPECT_EQ(v->Descriptor.CursorItem, 2);
}

// A stream whose records 0 and 1 have no disk sector and 2 lies at sector 7.
class HoleStream : public FakeStream<HoleStream, 3> {
 public:
  bool IsSectorMapped() override { return true; }
  bool SectorMode() const override { return true; }
  // A sector of -1 stands for no place on the disk; the offset passes through, so item 33 of
  // record 2 arrives as byte 33 of sector 7.
  ObjectPosition RecordToPhysicalSector(int32_t r, int32_t o) override {
    return r == 2 ? ObjectPosition{7, o} : ObjectPosition{-1, 0};
  }
  ObjectStatus ReadRecord(int32_t, uint8_t* b, uint16_t size, uint16_t&, uint16_t&) override {
    std::memset(b, 0, size);
    return StatusNotMapped;
  }
  ObjectStatus ReadSector(ObjectPosition, uint32_t, uint8_t*, uint32_t& read) override {
    read = 0;
    return StatusNotMapped;
  }
};

TEST_F(ObjectViewTest, ThePartnerFollowsTheCursorsSectorOrGoesToTheDisksLastSector) {
  // Covers the disk from sector 0, so the partner's record number can be compared directly with a
  // physical sector.
  ScriptedView* bottom = Make(disk->TotalSectors, 16, Rect(0, 24, 80, 25));
  bottom->hexLike = true;
  ObjectDescriptor streamSlot;
  InitDescriptor(streamSlot, nullptr, disk, ObjectKind::Stream);
  streamSlot.Stream = new HoleStream;
  auto* v = new ScriptedView(Rect(0, 0, 80, 24), streamSlot, 16);
  views.push_back(v);
  v->hexLike = true;
  v->Partner = bottom;
  v->SetPosition(2, 33, 0, true);
  EXPECT_EQ(bottom->Descriptor.CursorRecord, 7);
  EXPECT_EQ(bottom->Descriptor.CursorItem, 33);
  v->SetPosition(1, 0, 0, true);
  EXPECT_EQ(bottom->Descriptor.CursorRecord, disk->TotalSectors - 1);
  EXPECT_EQ(bottom->Descriptor.CursorItem, 0);
}

TEST_F(ObjectViewTest, TheOwnerHearsOfEveryPositioning) {
  class Listener : public View {
   public:
    using View::View;
    void HandleOwnEvent(Event& e) override {
      if (e.what == EvCommand && e.command == CmdCursorSectorChanged) {
        ++heard;
        sender = e.info;
      }
    }
    int heard = 0;
    intptr_t sender = 0;
  };
  auto* owner = new Listener(Rect(0, 0, 80, 25));
  // The listener receives the command only with this bit in its mask.
  owner->EventMask |= EvCommand;
  Root().Insert(owner);
  ScriptedView* v = Make(10, 1);
  owner->Insert(v);
  v->SetPosition(3, 0, 0, true);
  EXPECT_EQ(owner->heard, 1);
  EXPECT_EQ(owner->sender, reinterpret_cast<intptr_t>(v));
  // The view is also on the views list, so it leaves the owner before the owner is destroyed.
  owner->Remove(v);
  DestroyView(owner);
}

// The command set of a focused view, against the table of when each
// command is enabled.
TEST_F(ObjectViewTest, TheCommandSetFollowsTheViewsState) {
  ScriptedView* v = Make(10, 16);
  v->hexLike = true;
  Root().Insert(v);
  v->SetPosition(1, 0, 0, true);
  ASSERT_TRUE(v->State & SfFocused);
  auto enabled = [](uint16_t c) { return CommandEnabled(c); };
  EXPECT_TRUE(enabled(CmdSelectBlock));
  EXPECT_TRUE(enabled(CmdDiscardChanges));
  EXPECT_TRUE(enabled(CmdSearchString));
  EXPECT_TRUE(enabled(CmdEditMode)) << "a sector range is sector-mapped";
  EXPECT_FALSE(enabled(CmdToggleSectorMode));
  EXPECT_FALSE(enabled(CmdRecoveryFile));
  EXPECT_FALSE(enabled(CmdCopy));
  EXPECT_FALSE(enabled(CmdPaste));
  EXPECT_FALSE(enabled(CmdFillZeroSelection));
  EXPECT_FALSE(enabled(CmdWriteChanges));

  // Selects bytes 0 to 9 of record 1, a block within one record, which is what copying is then
  // allowed on.
  v->Extending = 1;
  v->SetPosition(1, 9, 0, true);
  v->Extending = 0;
  v->UpdateCommands();
  EXPECT_TRUE(enabled(CmdCopy));
  EXPECT_FALSE(enabled(CmdFillZeroSelection)) << "only in edit mode";
  v->State |= SfEditMode;
  v->UpdateCommands();
  EXPECT_TRUE(enabled(CmdFillZeroSelection));
  EXPECT_FALSE(enabled(CmdPaste)) << "nothing on the clipboard";
  uint8_t clip[4] = {};
  Clipboard.Data = clip;
  Clipboard.Size = 4;
  v->UpdateCommands();
  EXPECT_TRUE(enabled(CmdPaste));
  // The clipboard points at a local array, so it must be emptied before the test returns.
  Clipboard = ClipboardBlock{};
  v->Descriptor.Modified = 1;
  v->UpdateCommands();
  EXPECT_TRUE(enabled(CmdWriteChanges));
  v->Descriptor.Modified = 0;

  // A selection that spans three records cannot be copied.
  v->Extending = 1;
  v->SetPosition(3, 0, 0, true);
  v->Extending = 0;
  v->UpdateCommands();
  EXPECT_FALSE(enabled(CmdCopy));
  // Edit mode is still on from above, so it is the span of the selection that disables the fill.
  EXPECT_FALSE(enabled(CmdFillZeroSelection));
}

TEST_F(ObjectViewTest, LosingTheFocusEndsBlockModeAndDisablesTheCommands) {
  ScriptedView* v = Make(10, 16);
  v->hexLike = true;
  Root().Insert(v);
  v->SetPosition(0, 0, 0, true);
  Event e = CommandEvent(EvCommand, CmdSelectBlock);
  v->HandleEvent(e);
  ASSERT_EQ(v->BlockMode, 1);
  ASSERT_TRUE(CommandEnabled(CmdSelectBlock));
  // Emptied first, so that the command polled below can only come from the loss of focus.
  ResetEventQueues();
  v->SetState(SfFocused, false);
  EXPECT_EQ(v->BlockMode, 0);
  for (uint16_t c : {CmdCopy, CmdPaste, CmdFillZeroSelection, CmdSelectBlock, CmdWriteChanges, CmdDiscardChanges,
                     CmdEditMode, CmdToggleSectorMode, CmdRecoveryFile, CmdSearchString})
    EXPECT_FALSE(CommandEnabled(c)) << c;
  Event posted;
  ASSERT_TRUE(PollEvent(posted, EvCommand));
  EXPECT_EQ(posted.command, CmdUpdateCommands);
  v->SetState(SfFocused, true);
  EXPECT_TRUE(CommandEnabled(CmdSelectBlock));
  ResetEventQueues();
}

TEST_F(ObjectViewTest, AWrittenSectorIsReadAgainUnlessTheRecordWasEdited) {
  ScriptedView* v = Make(10, 16);
  v->hexLike = true;
  v->SetPosition(2, 0, 0, true);
  const int before = v->reads;
  Event e = CommandEvent(EvBroadcast, CmdSectorWritten, 2);
  v->HandleEvent(e);
  EXPECT_GT(v->reads, before);
  EXPECT_EQ(e.what, EvBroadcast) << "every view sees the broadcast";
  v->Descriptor.Modified = 1;
  // Differs from what is on the disk only in memory, so a second read of the sector would
  // overwrite it and show up.
  v->Descriptor.RecordBuffer[0] = 0xEE;
  e = CommandEvent(EvBroadcast, CmdSectorWritten, 2);
  v->HandleEvent(e);
  EXPECT_EQ(v->Descriptor.RecordBuffer[0], 0xEE) << "unsaved edits are kept";
}

TEST_F(ObjectViewTest, EnterActivatesAndReadBytesComeFromTheLoadedCopy) {
  ScriptedView* v = Make(10, 16);
  v->hexLike = true;
  v->SetPosition(3, 0, 0, true);
  Event e = KeyEvent(KbEnter);
  v->HandleEvent(e);
  EXPECT_EQ(v->activations, 1);
  EXPECT_EQ(e.what, EvNothing);
  // Changed in the buffer alone. Reading 2 bytes from offset 9 puts byte 10 in bytes[1]: with true
  // it comes from the buffer, with false from the disk.
  v->Descriptor.RecordBuffer[10] = 0x5A;
  uint8_t bytes[4] = {};
  EXPECT_EQ(v->ReadObjectBytes(3, 9, 2, true, bytes), StatusOk);
  EXPECT_EQ(bytes[1], 0x5A);
  EXPECT_EQ(v->ReadObjectBytes(3, 9, 2, false, bytes), StatusOk);
  EXPECT_EQ(bytes[1], img::StampByte(3, 10));
  // 510 + 4 = 514 runs past the 512-byte record, so the read fails as a whole and the output is
  // zeroed.
  EXPECT_EQ(v->ReadObjectBytes(3, 510, 4, false, bytes), StatusReadError);
  EXPECT_EQ(bytes[0], 0);
}

TEST_F(ObjectViewTest, SizeLimitsLeaveRoomForTheRestOfTheWindow) {
  auto* owner = new View(Rect(0, 0, 80, 25));
  Root().Insert(owner);
  ScriptedView* v = Make(10, 1);
  owner->Insert(v);
  Point min, max;
  v->SizeLimits(min, max);
  EXPECT_EQ(min.x, 8);
  EXPECT_EQ(min.y, 1);
  // 25 rows less 6 are left to an ordinary view; as the main view it may take 25 - 3 = 22 but
  // needs at least 4.
  EXPECT_EQ(max.y, 19);
  v->IsMainView = 1;
  v->SizeLimits(min, max);
  EXPECT_EQ(min.y, 4);
  EXPECT_EQ(max.y, 22);
  EXPECT_EQ(max.x, 80);
  owner->Remove(v);
  DestroyView(owner);
}

}  // namespace
}  // namespace viewer_rig
