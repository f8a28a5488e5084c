// Ctrl+P and the partition list's two broadcasts to the disk window: the sector of a
// row ("Sectors correspond", with the backup boot sectors when only those
// were seen) and the table entry that describes a row.
#include <gtest/gtest.h>

#include "disk/Partition.h"
#include "disk/PartitionDialog.h"
#include "disk/PhysicalDisk.h"
#include "tests/shell/DispatchRig.h"

namespace {

using namespace window_rig;
namespace img = disk_images;
using viewer_rig::CommandEvent;

// Checks both directions between the partition list and the disk window. One broadcast carries the
// address of a PartitionEntry and shows the row's sector, the other carries a row number and shows
// the table slot that describes it; once the queued work has run, the main view's kind, sector and
// item are compared. The second test goes the other way, from the focused view to the row on which
// the Partitions dialog opens. It has to build the list first, because its expected rows are
// looked up there.
TEST_F(DispatchTest, ThePartitionListShowsARowsSectorOrItsTableEntry) {
  Open(Attach(0x80, img::Make("partitioned.img", "partitioned.sh"), "ro"));
  // A volume size of 0 stands for unknown, and the partition's own sector count is used to find
  // the backup instead.
  auto entry = [](PartitionKind kind, int32_t first, int32_t count, uint8_t boot, uint8_t copy,
                  int32_t volume = 0) {
    PartitionEntry e;
    e.Kind = kind;
    e.FirstSector = first;
    e.SectorCount = count;
    e.BootState = boot;
    e.CopyState = copy;
    e.VolumeSectors = volume;
    return e;
  };
  // An NTFS backup lies in the last sector: 2048 + 16384 - 1 = 18431 by the partition's size, but
  // 2048 + 10000 - 1 = 12047 when the volume size is known. A FAT32 backup lies six sectors after
  // the start, 40960 + 6 = 40966. An entry with no start, -1, falls back to sector 0.
  const struct {
    const char* name;
    PartitionEntry e;
    ViewKind kind;
    int32_t shown;
  } cases[] = {
      {"FAT boot seen", entry(PartitionKind::Fat, 2048, 16384, Found, NotLookedAt), ViewKind::FatBoot, 2048},
      {"NTFS copy only", entry(PartitionKind::Ntfs, 2048, 16384, NotFound, Found), ViewKind::NtfsBootCopy, 18431},
      // The backup lies in the volume's last sector, not the partition's.
      {"NTFS copy only, volume shorter than the partition",
       entry(PartitionKind::Ntfs, 2048, 16384, NotFound, Found, 10000), ViewKind::NtfsBootCopy, 12047},
      {"NTFS copy only, entry without a size", entry(PartitionKind::Ntfs, 2048, 0, NotFound, Found, 10000),
       ViewKind::NtfsBootCopy, 12047},
      {"FAT32 copy only", entry(PartitionKind::Fat32, 40960, 16384, NotFound, Found), ViewKind::Fat32BootCopy,
       40966},
      {"FAT copy only", entry(PartitionKind::Fat, 22528, 16384, NotFound, Found), ViewKind::FatBoot, 0},
      {"extended", entry(PartitionKind::Extended, 18432, 96256, NotLookedAt, NotLookedAt), ViewKind::PartitionTable,
       18432},
      {"unknown, no start", entry(PartitionKind::Unknown, -1, 0, NotLookedAt, NotLookedAt), ViewKind::Text, 0},
      {"unknown, stamped start", entry(PartitionKind::Unknown, 700, 10, NotLookedAt, NotLookedAt), ViewKind::Text,
       700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The focus is moved away first, so that the last check of the pass proves that the broadcast
    // brought it back.
    window->BottomView->Select();
    // The event carries only the entry's address, so the entry has to live until the queue is
    // drained; the table outlasts the loop.
    Event e = CommandEvent(EvBroadcast, CmdShowPartitionSector, reinterpret_cast<intptr_t>(&c.e));
    Root().HandleEvent(e);
    EXPECT_EQ(e.what, EvBroadcast) << "a broadcast is not consumed";
    Drain();
    ASSERT_NE(window->CurrentView, nullptr);
    EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, c.kind);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(window->Current, window->CurrentView) << "the object view is selected";
  }

  // Entries: the table that describes a row, the cursor on its slot.
  PartitionList* list = CreatePartitionList(window->Disk);
  ASSERT_NE(list, nullptr);
  BuildPartitionList(*list);
  int logical = -1;
  // Looks for a row whose parent is not row 0, the disk itself, and which sits in the first slot
  // of its parent's table. There is no early exit, so the last match is used.
  for (int r = 1; r < list->RowCount; ++r)
    if (list->Rows[size_t(r)].Parent > 0 && list->Rows[size_t(r)].SlotInParent == 0) logical = r;
  ASSERT_GT(logical, 0);
  const PartitionEntry& parent = list->Rows[size_t(list->Rows[size_t(logical)].Parent)];
  Route(CommandEvent(EvBroadcast, CmdGotoTableEntry, logical));
  EXPECT_EQ(window->CurrentView->Descriptor.ViewKind, ViewKind::PartitionTable);
  // The parent's first sector holds the table that describes the row, so the view goes there and
  // not to the row's own start.
  EXPECT_EQ(Shown(), parent.FirstSector);
  EXPECT_EQ(window->CurrentView->Descriptor.CursorItem, 0);
  Route(CommandEvent(EvBroadcast, CmdGotoTableEntry, 0));
  EXPECT_EQ(Shown(), 0);
  // Items 0 to 3 are the four table entries and item 4 is the signature row below them.
  EXPECT_EQ(window->CurrentView->Descriptor.CursorItem, 4) << "the disk itself: the signature row";
  // Rows just below the range, just past its end and far outside it are ignored, so the view stays
  // on sector 0 from the command before.
  for (intptr_t row : {intptr_t(-1), intptr_t(list->RowCount), intptr_t(1000)}) {
    Route(CommandEvent(EvBroadcast, CmdGotoTableEntry, row));
    EXPECT_EQ(Shown(), 0) << row;
  }
}

// Ctrl+P opens the Partitions dialog in mount mode on the row of what the
// focused object view shows: the partition that starts at its sector
// ("Sectors correspond"), or the one its cursor entry describes.
TEST_F(DispatchTest, PartitionsOpensOnTheRowOfTheFocusedView) {
  Open(Attach(0x80, img::Make("partitioned.img", "partitioned.sh"), "ro"));
  PartitionList* list = CreatePartitionList(window->Disk);
  ASSERT_NE(list, nullptr);
  BuildPartitionList(*list);
  // Slot 1 of the disk's first table is expected to be the extended partition. Its row is looked
  // up, since its position depends on how the list was built.
  const int extended = ChildOfTableSlot(window->Disk, 0, 1);
  ASSERT_GT(extended, 0);
  ASSERT_EQ(list->Rows[size_t(extended)].Kind, PartitionKind::Extended);
  const int32_t first = list->Rows[1].FirstSector;
  // With sectorsCorrespond at 1 the view's sector is matched against the partition starts; with 0
  // the cursor's item picks the table slot. Row -1 means that nothing matches, which is also the
  // result when the bottom view has the focus.
  const struct {
    const char* name;
    uint8_t sectorsCorrespond;
    int32_t sector, item;
    bool bottom;
    int row;
  } cases[] = {
      {"sectors: the partition at the sector", 1, first, 0, false, FindEntryByStart(window->Disk, first)},
      {"sectors: no partition starts there", 1, 5, 0, false, -1},
      {"entries: the cursor entry's row", 0, 0, 1, false, extended},
      {"entries: the signature row", 0, 0, 4, false, -1},
      {"the bottom view focused", 1, first, 0, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list->SectorsCorrespond = c.sectorsCorrespond;
    FillSlot(ViewKind::PartitionTable, c.sector);
    window->DescriptorSlot.CursorItem = c.item;
    window->RebuildObjectView(RebuildMode::ReplaceObject);
    ASSERT_NE(window->CurrentView, nullptr);
    (c.bottom ? static_cast<View*>(window->BottomView) : window->CurrentView)->Select();
    Drain();
    // Starts at -2 because -1 is a valid result, no matching row. If the dialog were not reached,
    // the comparison would still fail.
    int focused = -2;
    bool mountMode = false;
    // The dialog runs its own event loop, so Command returns only after it has closed. The checks
    // are therefore queued as a step that runs while the dialog is open, and the step ends by
    // sending Esc to close it.
    viewer_rig::Steps().push_back([&] {
      auto* dialog = dynamic_cast<PartitionDialog*>(Root().ChildAt(0));
      ASSERT_NE(dialog, nullptr);
      focused = dialog->RowList->FocusedRow();
      // The presence of the mount button is what tells mount mode apart here.
      mountMode = dialog->MountButton != nullptr;
      QueueEvent(viewer_rig::KeyEvent(KbEsc));
    });
    Command(CmdPartitions);
    EXPECT_EQ(focused, c.row);
    EXPECT_TRUE(mountMode);
  }
}

}  // namespace
