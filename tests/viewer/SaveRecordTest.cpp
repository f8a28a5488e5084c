// Writing a modified sector back: the save question, the bytes that land on
// the image (checked with cmp against a pristine copy), the drive becoming
// writable only through a confirmed save, a write fault, the question when a
// modified sector is left, and discarding changes.
#include <gtest/gtest.h>

#include <string>

#include "tests/viewer/EditRig.h"
#include "tests/viewer/ScriptedView.h"
#include "ui/Commands.h"
#include "viewer/BootRecordView.h"
#include "viewer/HexTextView.h"

namespace viewer_rig {
namespace {

bool DriveWritable() {
  for (const host::AttachedDrive& d : host::AttachedDrives())
    if (d.drive == 0x80) return d.writable;
  return false;
}

// Answers the next modal question with `keys`, keeping the screen as it was
// asked in `asked`.
void Answer(std::vector<Event> keys, std::string* asked) {
  Steps().push_back([keys, asked] {
    if (asked) *asked = ScreenRows(0, 25);
    for (const Event& k : keys) QueueEvent(k);
  });
}
const std::vector<Event> Yes = {Key(KbEnter, 0x0D)};                     // the focus starts on Yes
// Tab goes backwards: Yes, No in the save question; Yes, Cancel, No when
// the question has Cancel too.
const std::vector<Event> No = {Key(KbTab, 0x09), Key(KbEnter, 0x0D)};
const std::vector<Event> NoOfThree = {Key(KbTab, 0x09), Key(KbTab, 0x09), Key(KbEnter, 0x0D)};
const std::vector<Event> Cancel = {Key(KbEsc, 0x1B)};

std::vector<Event> Broadcasts(const std::vector<Event>& events) {
  std::vector<Event> out;
  for (const Event& e : events)
    if (e.what == EvBroadcast) out.push_back(e);
  return out;
}

// The volume label of the sample's FAT32 boot sector, edited and saved.
class SaveBootRecordTest : public ViewerTest {
 protected:
  static constexpr int32_t LabelRow = 26;  // entry 33, at 047h
  static constexpr uint32_t LabelOffset = 0x47;
  void SetUp() override {
    ViewerTest::SetUp();
    pristine = sample::Image();
    ASSERT_FALSE(pristine.empty());
    copy = std::make_unique<img::Scoped>(img::Copy(pristine, "save-boot"));
    disk = OpenImage(copy->path);
    ASSERT_NE(disk, nullptr);
    WholeDisk(slot, disk, sample::Fat32, ViewKind::Fat32Boot);
    view = new BootRecordView(Rect(0, 0, 80, 25), slot);
    Root().Insert(view);
    view->SetPosition(sample::Fat32, LabelRow, 0, true);
  }
  void TearDown() override {
    DisposeView(view);
    ViewerTest::TearDown();
  }
  // Edit mode on the label, its text cleared and `label` typed.
  void TypeLabel(const std::string& label) {
    Deliver(view, Command(CmdEditMode));
    ASSERT_TRUE(view->FieldEditActive);
    ASSERT_STREQ(view->FieldEdit.EditText, "FAT32SAMPLE");
    for (int i = 0; i < 11; ++i) Deliver(view, Key(KbDel));
    Type(view, label);
  }
  std::vector<Difference> Changes() { return CmpList(pristine, copy->path); }

  std::string pristine;
  std::unique_ptr<img::Scoped> copy;
  PhysicalDisk* disk = nullptr;
  ObjectDescriptor slot;
  BootRecordView* view = nullptr;
};

TEST_F(SaveBootRecordTest, ASavedLabelChangesExactlyItsBytesOnTheImage) {
  TypeLabel("NEWLABEL");
  ASSERT_TRUE(view->Descriptor.Modified);
  EXPECT_TRUE(CommandEnabled(CmdWriteChanges));
  EXPECT_FALSE(DriveWritable()) << "drives are opened read-only";
  std::string asked;
  Answer(Yes, &asked);
  Deliver(view, Command(CmdWriteChanges));
  EXPECT_NE(asked.find("Sector 67584 was modified."), std::string::npos) << asked;
  EXPECT_NE(asked.find("Save?"), std::string::npos) << asked;
  EXPECT_FALSE(view->Descriptor.Modified);
  EXPECT_TRUE(DriveWritable()) << "the confirmed save made the drive writable";

  const std::vector<Event> written = Broadcasts(Pump());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].command, CmdSectorWritten);
  EXPECT_EQ(written[0].info, sample::Fat32);

  const std::string before = "FAT32SAMPLE", after = "NEWLABEL   ";
  std::vector<Difference> want;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i])
      want.push_back({uint64_t(sample::Fat32) * 512 + LabelOffset + i, uint8_t(before[i]), uint8_t(after[i])});
  EXPECT_EQ(Changes(), want);
  // What the view reloaded after the broadcast is what the disk holds.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(view->Descriptor.RecordBuffer) + LabelOffset, 11), after);
}

TEST_F(SaveBootRecordTest, NoAtTheSaveQuestionWritesNothingAndLeavesTheDriveReadOnly) {
  TypeLabel("NEWLABEL");
  Answer(No, nullptr);
  EXPECT_EQ(view->SaveRecord(true), StatusReadError);
  EXPECT_TRUE(view->Descriptor.Modified);
  EXPECT_FALSE(DriveWritable());
  EXPECT_TRUE(Broadcasts(TakePosted()).empty()) << "no broadcast without a write";
  EXPECT_TRUE(Changes().empty());
}

TEST_F(SaveBootRecordTest, AWriteFaultKeepsTheChangesAndShowsTheDiskError) {
  host::AddDiskFault(0x80, {uint64_t(sample::Fat32), uint64_t(sample::Fat32), host::FaultOp::Write, 0x03});
  TypeLabel("NEWLABEL");
  Answer(Yes, nullptr);
  EXPECT_EQ(view->SaveRecord(true), StatusReadError);
  EXPECT_TRUE(view->Descriptor.Modified) << "the changes are still there to save again";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(view->Descriptor.RecordBuffer) + LabelOffset, 11), "NEWLABEL   ");
  EXPECT_NE(ScreenRows(24, 25).find("write protect"), std::string::npos) << ScreenRows(24, 25);
  EXPECT_TRUE(CommandEnabled(CmdWriteChanges));
  Pump();
  EXPECT_TRUE(view->Descriptor.Modified) << "the broadcast does not reload a modified record";
  EXPECT_TRUE(Changes().empty());

  host::ClearDiskFaults(0x80);
  Answer(Yes, nullptr);
  EXPECT_EQ(view->SaveRecord(true), StatusOk) << "saved once the fault is gone";
  EXPECT_EQ(Changes().size(), 11u) << "all eleven characters differ";
}

// A hex-like view over a private stamped disk, with a change in sector 3.
class LeaveModifiedTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    pristine = img::Stamped(2048);
    copy = std::make_unique<img::Scoped>(img::Copy(pristine, "leave"));
    disk = OpenImage(copy->path);
    ASSERT_NE(disk, nullptr);
  }
  void TearDown() override {
    for (ScriptedView* v : {view, bottom})
      DisposeView(v);
    ViewerTest::TearDown();
  }
  ScriptedView* Make(Rect bounds) {
    WholeDisk(slot, disk, 0, ViewKind::Hex);
    auto* v = new ScriptedView(bounds, slot, 16);
    v->hexLike = true;
    Root().Insert(v);
    return v;
  }
  void ModifySector3() {
    view->SetPosition(3, 0, 0, true);
    view->Descriptor.RecordBuffer[10] = 0xEE;
    view->Descriptor.Modified = 1;
  }

  std::string pristine;
  std::unique_ptr<img::Scoped> copy;
  PhysicalDisk* disk = nullptr;
  ObjectDescriptor slot;
  ScriptedView* view = nullptr;
  ScriptedView* bottom = nullptr;
};

TEST_F(LeaveModifiedTest, LeavingAModifiedSectorAsksYesNoOrCancel) {
  struct Case {
    const char* name;
    std::vector<Event> answer;
    int32_t record;     // where the cursor is afterwards
    bool modified;
    bool written;
  } cases[] = {
      {"Enter answers Yes, where the focus starts: saved, moved on", Yes, 4, false, true},
      {"No: the sector is read again and left", NoOfThree, 4, false, false},
      {"Cancel: the cursor stays with the changes", Cancel, 3, true, false},
  };
  view = Make(Rect(0, 0, 80, 25));
  for (const Case& c : cases) {
    ModifySector3();
    std::string asked;
    Answer(c.answer, &asked);
    view->SetPosition(4, 0, 0, true);
    EXPECT_NE(asked.find("Sector 3 was modified."), std::string::npos) << c.name;
    EXPECT_NE(asked.find("Yes"), std::string::npos) << c.name;
    EXPECT_NE(asked.find("No"), std::string::npos) << c.name;
    EXPECT_NE(asked.find("Cancel"), std::string::npos) << c.name;
    EXPECT_EQ(view->Descriptor.CursorRecord, c.record) << c.name;
    EXPECT_EQ(bool(view->Descriptor.Modified), c.modified) << c.name;
    const std::vector<uint8_t> onDisk = img::ReadFile(copy->path, 3 * 512, 512);
    ASSERT_EQ(onDisk.size(), 512u);
    EXPECT_EQ(onDisk[10] == 0xEE, c.written) << c.name;
    EXPECT_EQ(CmpList(pristine, copy->path).size(), c.written ? 1u : 0u) << c.name;
    if (c.record == 3) {
      EXPECT_EQ(view->Descriptor.RecordBuffer[10], 0xEE) << c.name;
      view->Descriptor.Modified = 0;
    }
    Pump();
    // Put sector 3 back on the disk for the next case.
    if (c.written) {
      ASSERT_TRUE(WriteDiskSector(disk, 3, img::ReadFile(pristine, 3 * 512, 512).data()));
    }
  }
}

// A click on another record asks the question while the button is down;
// the question takes the release. The press ends with the answer, whatever
// it is, and the keys after it reach the program (a press still waiting for
// its release would drop them).
TEST_F(LeaveModifiedTest, AClickThatAsksEndsWithTheAnswer) {
  struct Case {
    const char* name;
    std::vector<Event> answer;
    int32_t record;
  } cases[] = {
      {"Yes: saved, the click lands", Yes, 4},
      {"Cancel: the move is refused", Cancel, 3},
  };
  view = Make(Rect(0, 0, 80, 25));
  for (const Case& c : cases) {
    ModifySector3();
    view->TopRecord = 3;
    view->TopRow = 28;
    const int16_t y = view->ScreenRowOf(4, 0);
    ASSERT_GT(y, 0);
    std::vector<Event> answer = {MouseEvent(EvMouseUp, 10, y, 0)};
    answer.insert(answer.end(), c.answer.begin(), c.answer.end());
    std::string asked;
    Answer(answer, &asked);
    Event e = MouseEvent(EvMouseDown, 10, y);
    Root().HandleEvent(e);
    EXPECT_NE(asked.find("Sector 3 was modified."), std::string::npos) << c.name;
    EXPECT_EQ(view->Descriptor.CursorRecord, c.record) << c.name;
    EXPECT_EQ(view->Extending, 0) << c.name;
    if (c.record == 3) view->Descriptor.Modified = 0;
    Pump();
    if (c.record == 4) {
      ASSERT_TRUE(WriteDiskSector(disk, 3, img::ReadFile(pristine, 3 * 512, 512).data()));
    }
  }
}

TEST_F(LeaveModifiedTest, DiscardRestoresTheSectorInThisViewAndTheBottomView) {
  view = Make(Rect(0, 0, 80, 20));
  bottom = Make(Rect(0, 20, 80, 21));
  view->Partner = bottom;
  view->Select();
  ModifySector3();
  ASSERT_EQ(bottom->Descriptor.CursorRecord, 3);
  Deliver(view, Command(CmdDiscardChanges));
  EXPECT_FALSE(view->Descriptor.Modified);
  EXPECT_TRUE(img::HasStamp(view->Descriptor.RecordBuffer, 3, 512)) << "this view shows the disk's bytes";
  const int readsBefore = bottom->reads;
  const std::vector<Event> written = Broadcasts(Pump());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].command, CmdSectorWritten);
  EXPECT_EQ(written[0].info, 3);
  EXPECT_GT(bottom->reads, readsBefore) << "the bottom view read its sector again";
  EXPECT_TRUE(img::HasStamp(bottom->Descriptor.RecordBuffer, 3, 512));
  EXPECT_TRUE(CmpList(pristine, copy->path).empty()) << "a discard writes nothing";
  EXPECT_FALSE(DriveWritable());
}

// Typing in the hex view of a main view with the whole-disk bottom view as
// its partner: discard gives both the disk's bytes back; typing again and
// saving writes just the typed bytes.
TEST_F(LeaveModifiedTest, HexTypingDiscardedThenSaved) {
  WholeDisk(slot, disk, 7, ViewKind::Hex);
  auto* hex = new HexTextView(Rect(0, 0, 80, 20), slot);
  WholeDisk(slot, disk, 7, ViewKind::Hex);
  auto* whole = new HexTextView(Rect(0, 20, 80, 21), slot);
  Root().Insert(whole);
  Root().Insert(hex);
  hex->Partner = whole;
  hex->SetPosition(7, 0, 0, true);
  ASSERT_EQ(whole->Descriptor.CursorRecord, 7);
  Deliver(hex, Command(CmdEditMode));
  ASSERT_TRUE(hex->State & SfEditMode);
  Type(hex, "4142");
  ASSERT_TRUE(hex->Descriptor.Modified);
  EXPECT_EQ(hex->Descriptor.RecordBuffer[0], 0x41);
  EXPECT_EQ(hex->Descriptor.RecordBuffer[1], 0x42);

  Deliver(hex, Command(CmdDiscardChanges));
  Pump();
  EXPECT_FALSE(hex->Descriptor.Modified);
  EXPECT_TRUE(img::HasStamp(hex->Descriptor.RecordBuffer, 7, 512));
  EXPECT_TRUE(img::HasStamp(whole->Descriptor.RecordBuffer, 7, 512));

  hex->SetPosition(7, 0, 0, true);
  Type(hex, "4142");
  Answer(Yes, nullptr);
  Deliver(hex, Command(CmdWriteChanges));
  Pump();
  EXPECT_FALSE(hex->Descriptor.Modified);
  const uint64_t at = 7 * 512;
  EXPECT_EQ(CmpList(pristine, copy->path),
            (std::vector<Difference>{{at, img::StampByte(7, 0), 0x41}, {at + 1, img::StampByte(7, 1), 0x42}}));
  EXPECT_EQ(whole->Descriptor.RecordBuffer[0], 0x41) << "the bottom view reloaded the written sector";
  for (HexTextView* v : {hex, whole}) {
    DisposeView(v);
  }
}

}  // namespace
}  // namespace viewer_rig
