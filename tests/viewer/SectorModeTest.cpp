// A stream shown by records or by its sectors: the switch keeps the cursor
// on its byte and its screen row, and edit mode works on sectors only.
#include <gtest/gtest.h>

#include "tests/viewer/EditRig.h"
#include "tests/viewer/ScriptedView.h"

namespace viewer_rig {
namespace {

// Four records of two sectors each, lying on the disk from sector 100; in
// sector mode the records are those eight sectors. A stream without the
// mode ignores the switch.
class TwoSectorRecords : public StreamContext {
 public:
  TwoSectorRecords(PhysicalDisk* disk, bool hasSectorMode) : disk_(disk), hasMode_(hasSectorMode) {}
  // The clone keeps the current mode and shares the disk pointer, which this class does not own.
  StreamContext* Clone() const override { return new TwoSectorRecords(*this); }
  VolumeLocator* Volume() override { return nullptr; }
  // Count and size change together, so both modes cover the same bytes: 4 * 1024 = 8 * 512 = 4096.
  int32_t RecordCount() override { return sectors_ ? 8 : 4; }
  int32_t SizeInSectors() override { return 8; }
  int32_t RecordSize(int32_t) override { return sectors_ ? 512 : 1024; }
  bool HasData() override { return true; }
  bool IsSectorMapped() override { return sectors_; }
  bool RecordInUse(int32_t) override { return true; }
  bool SectorMode() const override { return sectors_; }
  // A stream without the mode gives no error; the caller can tell only because SectorMode() stays
  // false.
  void SetSectorMode(bool on) override {
    if (hasMode_) sectors_ = on;
  }
  // In record mode, record 2 offset 700 is object sector 2 * 2 + 1 = 5, offset 188. In sector mode
  // the position passes through unchanged.
  ObjectPosition RecordToObjectSector(int32_t record, int32_t offset) override {
    return sectors_ ? ObjectPosition{record, offset} : ObjectPosition{record * 2 + offset / 512, offset % 512};
  }
  // The inverse of RecordToObjectSector: in record mode, sector 5 offset 188 gives record 2,
  // offset 1 * 512 + 188 = 700. The two must agree, or a switch there and back would move the
  // cursor.
  void ObjectSectorToRecord(ObjectPosition p, int32_t& record, int32_t& offset) override {
    record = sectors_ ? p.Sector : p.Sector / 2;
    offset = sectors_ ? p.Offset : p.Sector % 2 * 512 + p.Offset;
  }
  ObjectPosition RecordToPhysicalSector(int32_t record, int32_t offset) override {
    const ObjectPosition p = RecordToObjectSector(record, offset);
    return {100 + p.Sector, p.Offset};
  }
  // The first disk sector depends on the mode: record 2 is read from sector 104 by records and
  // from 102 by sectors. All the bytes asked for count as data.
  ObjectStatus ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                          uint16_t& dataEnd) override {
    const int32_t first = 100 + (sectors_ ? record : record * 2);
    ReadDiskBytes(disk_, first, 0, buffer, size);
    dataStart = 0;
    dataEnd = size;
    return StatusOk;
  }
  // The position is an object sector in either mode, so sectors_ plays no part here.
  ObjectStatus ReadSector(ObjectPosition p, uint32_t count, uint8_t* dest, uint32_t& read) override {
    read = count;
    return ReadDiskBytes(disk_, 100 + p.Sector, uint32_t(p.Offset), dest, uint16_t(count)) ? StatusReadError : 0;
  }

 private:
  PhysicalDisk* disk_;
  bool hasMode_;
  bool sectors_ = false;
};

class SectorModeTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    disk = OpenStamped(2048);
    ASSERT_NE(disk, nullptr);
  }
  void TearDown() override {
    DisposeView(view);
    ViewerTest::TearDown();
  }
  // The fields are set after InitDescriptor has prepared the slot. The view becomes the one that
  // TearDown disposes of.
  ScriptedView* Make(ViewKind kind, bool hasSectorMode = true) {
    InitDescriptor(slot, nullptr, disk, ObjectKind::Stream);
    slot.Stream = new TwoSectorRecords(disk, hasSectorMode);
    slot.ViewKind = kind;
    view = new ScriptedView(Rect(0, 0, 80, 25), slot, 16);
    view->hexLike = true;
    Root().Insert(view);
    return view;
  }
  // Asks the stream in the view's own descriptor, since that is the one the commands act on.
  bool SectorMode() const { return view->Descriptor.Stream->SectorMode(); }

  PhysicalDisk* disk = nullptr;
  ObjectDescriptor slot;
  ScriptedView* view = nullptr;
};

TEST_F(SectorModeTest, TheSwitchKeepsTheCursorOnItsByteAndItsScreenRow) {
  Make(ViewKind::Hex);
  view->SetPosition(2, 700, 0, true);
  const int16_t y = view->ScreenRowOf(2, view->CursorRow);
  // The cursor has to be on the screen, or comparing rows after the switch would prove nothing.
  ASSERT_GE(y, 0);
  Deliver(view, Command(CmdToggleSectorMode));
  ASSERT_TRUE(SectorMode());
  EXPECT_EQ(view->Descriptor.CursorRecord, 5);
  EXPECT_EQ(view->Descriptor.CursorOffset, 188);
  EXPECT_TRUE(img::HasStamp(view->Descriptor.RecordBuffer, 105, 512)) << "the record loaded is sector 105";
  // The row within the record changes from 700 / 16 = 43 to 188 / 16 = 11, yet it must appear on
  // the same screen row.
  EXPECT_EQ(view->ScreenRowOf(5, view->CursorRow), y);
  Deliver(view, Command(CmdToggleSectorMode));
  EXPECT_FALSE(SectorMode());
  EXPECT_EQ(view->Descriptor.CursorRecord, 2);
  EXPECT_EQ(view->Descriptor.CursorOffset, 700);
  EXPECT_EQ(view->ScreenRowOf(2, view->CursorRow), y);
}

// Offset 600 of record 1 lies in its second sector, so edit mode shows sector 1 * 2 + 1 = 3 at
// offset 600 - 512 = 88. Leaving edit mode brings back the records and the first position.
TEST_F(SectorModeTest, EditModeTakesAStreamByItsSectorsAndGivesItBack) {
  Make(ViewKind::Hex);
  view->SetPosition(1, 600, 0, true);
  Deliver(view, Command(CmdEditMode));
  EXPECT_TRUE(view->State & SfEditMode);
  EXPECT_TRUE(SectorMode()) << "edited sector by sector";
  EXPECT_EQ(view->Descriptor.CursorRecord, 3);
  EXPECT_EQ(view->Descriptor.CursorOffset, 88);
  Deliver(view, Command(CmdEditMode));
  EXPECT_FALSE(view->State & SfEditMode);
  EXPECT_FALSE(SectorMode());
  EXPECT_EQ(view->Descriptor.CursorRecord, 1);
  EXPECT_EQ(view->Descriptor.CursorOffset, 600);
}

// Each half fails one condition only: first a stream that has the mode but a structure view, then
// a hex view whose stream ignores the switch.
TEST_F(SectorModeTest, AStreamIsEditedOnlyAsDataAndOnlyWhereItHasSectors) {
  Make(ViewKind::MftRecord);
  view->SetPosition(0, 0, 0, true);
  Deliver(view, Command(CmdEditMode));
  EXPECT_FALSE(view->State & SfEditMode) << "a structure view of a stream";
  EXPECT_FALSE(SectorMode());
  // Make overwrites the view pointer and TearDown disposes of one view, so the first has to go
  // here.
  DisposeView(view);

  Make(ViewKind::Hex, false);
  view->SetPosition(0, 0, 0, true);
  Deliver(view, Command(CmdEditMode));
  EXPECT_FALSE(view->State & SfEditMode) << "records that are not disk sectors could never be saved";
}

}  // namespace
}  // namespace viewer_rig
