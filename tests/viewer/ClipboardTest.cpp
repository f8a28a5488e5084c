// The block commands on a stamped disk: copy within a record and across two,
// the unsaved bytes of the cursor record copied as shown, paste cut at the
// record's end, fill zero, and what outside edit mode does nothing.
#include <gtest/gtest.h>

#include <vector>

#include "tests/viewer/EditRig.h"
#include "tests/viewer/ScriptedView.h"
#include "ui/CommandSet.h"
#include "viewer/Clipboard.h"

namespace viewer_rig {
namespace {

class ClipboardTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    ClearClipboard();
    disk = OpenStamped(2048);
    ASSERT_NE(disk, nullptr);
    WholeDisk(slot, disk, 0, ViewKind::Hex);
    view = new ScriptedView(Rect(0, 0, 80, 25), slot, 16);
    view->hexLike = true;
    Root().Insert(view);
    view->SetPosition(10, 0, 0, true);
  }
  void TearDown() override {
    ClearClipboard();
    DisposeView(view);
    ViewerTest::TearDown();
  }
  void Select(int32_t beginRecord, int32_t beginOffset, int32_t endRecord, int32_t endOffset) {
    ObjectDescriptor& d = view->Descriptor;
    d.BlockBeginRecord = beginRecord;
    d.BlockBeginOffset = beginOffset;
    d.BlockEndRecord = endRecord;
    d.BlockEndOffset = endOffset;
  }
  std::vector<uint8_t> Clip() const {
    return Clipboard.Data ? std::vector<uint8_t>(Clipboard.Data, Clipboard.Data + Clipboard.Size)
                          : std::vector<uint8_t>{};
  }
  static std::vector<uint8_t> Stamps(uint64_t sector, uint32_t from, uint32_t to) {
    std::vector<uint8_t> out;
    for (uint32_t i = from; i < to; ++i) out.push_back(img::StampByte(sector, i));
    return out;
  }
  uint8_t* Bytes() const { return view->Descriptor.RecordBuffer; }

  PhysicalDisk* disk = nullptr;
  ObjectDescriptor slot;
  ScriptedView* view = nullptr;
};

TEST_F(ClipboardTest, CopyTakesOneRecordOrTwoNeighboursButNoMore) {
  Select(10, 100, 10, 120);
  Deliver(view, Key(KeyCode(0x5204)));  // Ctrl+Ins
  EXPECT_EQ(Clip(), Stamps(10, 100, 120));

  // The tail of record 10 and the head of 11.
  Select(10, 500, 11, 8);
  Deliver(view, Command(CmdCopy));
  std::vector<uint8_t> want = Stamps(10, 500, 512);
  for (uint8_t b : Stamps(11, 0, 8)) want.push_back(b);
  EXPECT_EQ(Clip(), want);

  // From 10 to 12: nothing is copied, the clipboard keeps what it had.
  Select(10, 500, 12, 8);
  Deliver(view, Command(CmdCopy));
  EXPECT_EQ(Clip(), want);
  // An empty selection copies nothing either.
  Select(10, 30, 10, 30);
  Deliver(view, Command(CmdCopy));
  EXPECT_EQ(Clip(), want);
}

TEST_F(ClipboardTest, CopyTakesTheUnsavedBytesOfTheCursorRecord) {
  Bytes()[101] = 0xEE;
  view->Descriptor.Modified = 1;
  Select(10, 100, 10, 103);
  view->CopySelection();
  EXPECT_EQ(Clip(), (std::vector<uint8_t>{img::StampByte(10, 100), 0xEE, img::StampByte(10, 102)}));
}

TEST_F(ClipboardTest, PasteNearTheEndOfASectorCopiesOnlyWhatFits) {
  Select(20, 0, 20, 40);
  view->CopySelection();
  ASSERT_EQ(Clipboard.Size, 40);
  view->SetPosition(10, 500, 0, true);
  Deliver(view, Key(KeyCode(0x5203)));  // Shift+Ins
  EXPECT_FALSE(view->Descriptor.Modified) << "pasting needs edit mode";
  EXPECT_TRUE(img::HasStamp(Bytes(), 10, 512));

  Deliver(view, Command(CmdEditMode));
  ASSERT_TRUE(view->State & SfEditMode);
  EXPECT_TRUE(CommandEnabled(CmdPaste));
  Deliver(view, Key(KeyCode(0x5203)));
  EXPECT_TRUE(view->Descriptor.Modified);
  for (uint32_t i = 0; i < 500; ++i) ASSERT_EQ(Bytes()[i], img::StampByte(10, i)) << i;
  for (uint32_t i = 500; i < 512; ++i) EXPECT_EQ(Bytes()[i], img::StampByte(20, i - 500)) << i;
  EXPECT_EQ(view->Descriptor.RecordLength, 512u);
}

TEST_F(ClipboardTest, FillZeroClearsASelectionInsideTheCursorRecordInEditModeOnly) {
  Select(10, 16, 10, 32);
  Deliver(view, Command(CmdFillZeroSelection));
  EXPECT_TRUE(img::HasStamp(Bytes(), 10, 512)) << "not in edit mode";

  Deliver(view, Command(CmdEditMode));
  Select(10, 16, 10, 32);
  view->UpdateCommands();
  EXPECT_TRUE(CommandEnabled(CmdFillZeroSelection));
  Deliver(view, Command(CmdFillZeroSelection));
  EXPECT_TRUE(view->Descriptor.Modified);
  for (uint32_t i = 0; i < 512; ++i)
    ASSERT_EQ(Bytes()[i], i >= 16 && i < 32 ? 0 : img::StampByte(10, i)) << i;

  // A selection reaching into the next record is not filled.
  view->Descriptor.Modified = 0;
  Select(10, 500, 11, 4);
  Deliver(view, Command(CmdFillZeroSelection));
  EXPECT_FALSE(view->Descriptor.Modified);
  EXPECT_EQ(Bytes()[500], img::StampByte(10, 500));
}

}  // namespace
}  // namespace viewer_rig
