// Drawing of an object view on a stamped disk: the record line exactly as
// the program shows it (with and without a mounted volume, outside it, and
// for a place without a disk sector), the title rows, records from the top
// position with their record lines, the end markers, and the colours of
// unreadable records, unbufferable records, edited records and the cursor.
#include <gtest/gtest.h>

#include <string>

#include "host/Disk.h"
#include "tests/viewer/FakeStream.h"
#include "tests/viewer/ScriptedView.h"
#include "tests/viewer/ViewerRig.h"
#include "viewer/ObjectViewTitle.h"

namespace viewer_rig {
namespace {

// A volume from sector 63 of 1000 sectors, 8 to a cluster, whose first
// eight sectors lie before the clusters.
class TestVolume : public VolumeLocator {
 public:
  void GetVolumeRange(int32_t& first, int32_t& count) override {
    first = 63;
    count = 1000;
  }
  // A sector's place in the volume counts from sector 63, and anything outside relative sectors 8
  // to 999 gets -1, which also covers sectors before the volume. For sector 100 the relative place
  // is 37, so the cluster is 37 / 8 = 4 and 5 sectors remain, the "CLUS:4 sec:5" expected below.
  int32_t ClusterOfSector(int32_t sector) override {
    const int32_t relative = sector - 63;
    return relative < 8 || relative >= 1000 ? -1 : relative / 8;
  }
  int32_t SectorsPerCluster() override { return 8; }
};

// Two records, neither with a disk sector.
class UnmappedStream : public FakeStream<UnmappedStream, 2> {
 public:
  // Fills the buffer and reports success, leaving both uint16_t results as the caller set them.
  ObjectStatus ReadRecord(int32_t, uint8_t* b, uint16_t size, uint16_t&, uint16_t&) override {
    std::memset(b, 0x11, size);
    return StatusOk;
  }
};

class DrawingTest : public ViewsTest<ScriptedView> {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    disk = OpenStamped(2048);
    ASSERT_NE(disk, nullptr);
    // The CHS texts below depend on this geometry: sector 100 is 1 * 63 + 37, which gives head 1
    // and, as sectors count from 1, sector 38.
    disk->Heads = 255;
    disk->SectorsPerTrack = 63;
  }
  // Records of two 32-byte items, one to a row.
  ScriptedView* Make(int32_t count, VolumeLocator* on = nullptr, Rect bounds = Rect(0, 0, 80, 12),
                     int16_t titleRows = 0, const char* header = nullptr) {
    ObjectDescriptor slot;
    InitDescriptor(slot, on, disk, ObjectKind::SectorRange);
    slot.Range.SectorCount = count;
    slot.CursorItem = 0;
    slot.ViewKind = ViewKind::Hex;
    auto* v = new ScriptedView(bounds, slot, 1, titleRows, header);
    views.push_back(v);
    // Item 1 starts at byte 32, so its row shows the stamp of that byte: "r0.1 20" for record 0
    // and "r1.1 21" for record 1.
    v->defaultItems = 2;
    v->itemBytes = 32;
    return v;
  }
  // Draws one record line into a private row of cells, without inserting the view, and checks that
  // each cell kept the attribute passed in. A row of blanks comes back empty, because npos + 1
  // wraps to 0.
  std::string RecordLine(ScriptedView* v, int32_t record) {
    std::array<Cell, 80> cells;
    cells.fill(Cell(0x8B << 8 | ' '));
    v->DrawRecordLine(record, 0x8B, cells);
    std::string s;
    for (Cell c : cells) {
      EXPECT_EQ(c >> 8, 0x8B);
      s += char(uint8_t(c));
    }
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // The data columns of a row (the bar stands in the last), trailing
  // blanks dropped.
  static std::string Text(int y) {
    // Column 79 holds the scroll bar and would otherwise end every row with a character that is
    // not a blank.
    std::string s = CellText(0, 79, y);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  static std::string Lines(int y0, int y1) {
    std::string out;
    for (int y = y0; y < y1; ++y) out += Text(y) + "\n";
    return out;
  }
  PhysicalDisk* disk = nullptr;
  TestVolume volume;
};

// The sectors sit on the edges of the volume: 50 lies before its start, 63 is its first sector but
// still before the clusters, 1062 its last (63 + 999) and 1063 the first one past it. Outside the
// volume the number stands between dashes in place of the volume part.
TEST_F(DrawingTest, TheRecordLineShowsThePhysicalPlaceAndTheVolumePart) {
  ScriptedView* plain = Make(2048);
  ScriptedView* mounted = Make(2048, &volume);
  EXPECT_EQ(RecordLine(mounted, 100), " phys.sec:100       [CHS:0:1:38]       vol.sec:37         CLUS:4 sec:5");
  EXPECT_EQ(RecordLine(plain, 100), " phys.sec:100       [CHS:0:1:38]");
  EXPECT_EQ(RecordLine(mounted, 50), " phys.sec:50        [CHS:0:0:51]       -50-");
  EXPECT_EQ(RecordLine(mounted, 1063), " phys.sec:1063      [CHS:0:16:56]      -1063-");
  EXPECT_EQ(RecordLine(mounted, 63), " phys.sec:63        [CHS:0:1:1]        vol.sec:0");
  EXPECT_EQ(RecordLine(mounted, 1062), " phys.sec:1062      [CHS:0:16:55]      vol.sec:999        CLUS:124 sec:7");
  EXPECT_EQ(RecordLine(plain, 2047), " phys.sec:2047      [CHS:0:32:32]");

  ObjectDescriptor slot;
  InitDescriptor(slot, nullptr, disk, ObjectKind::Stream);
  // This stream maps its records to sector -1, so the line shows a dash and falls back to the
  // record number.
  slot.Stream = new UnmappedStream;
  auto* stream = new ScriptedView(Rect(0, 0, 80, 12), slot, 1);
  views.push_back(stream);
  EXPECT_EQ(RecordLine(stream, 1), " phys.sec: -  record: 1");
}

TEST_F(DrawingTest, RecordsFollowTheirRecordLinesDownToTheEndMarker) {
  ScriptedView* v = Make(3, nullptr, Rect(0, 0, 80, 12));
  Root().Insert(v);
  v->SetPosition(2, 1, 0, true);
  // The top is set after SetPosition, which may scroll to the cursor. A top row of -1 starts at
  // the record line of record 0. The title, three records of three rows each, the end marker and
  // one blank row then fill the 12 rows exactly.
  v->TopRecord = 0;
  v->TopRow = -1;
  v->DrawView();
  EXPECT_EQ(Lines(0, 12),
            "Scripted view\n"
            " phys.sec:0         [CHS:0:0:1]\n"
            "r0.0 00\n"
            "r0.1 20\n"
            " phys.sec:1         [CHS:0:0:2]\n"
            "r1.0 01\n"
            "r1.1 21\n"
            " phys.sec:2         [CHS:0:0:3]\n"
            "r2.0 02\n"
            "r2.1 22\n"
            " <END OF RECORDS>\n"
            "\n");
  EXPECT_EQ(AttrAt(0, 0), TitleRowAttr);
  EXPECT_EQ(AttrAt(78, 0), TitleRowAttr) << "the title row spans the view";
  EXPECT_EQ(AttrAt(0, 1), 0x8B);
  EXPECT_EQ(AttrAt(0, 2), 0x8F);
  EXPECT_EQ(AttrAt(0, 10), 0x8B);
  EXPECT_EQ(AttrAt(40, 11), 0x8B);

  // A top row of k starts with row k and no record line.
  v->TopRow = 1;
  v->DrawView();
  EXPECT_EQ(Lines(1, 4), "r0.1 20\n phys.sec:1         [CHS:0:0:2]\nr1.0 01\n");
  v->TopRow = 0;
  v->DrawView();
  EXPECT_EQ(Text(1), "r0.0 00");
}

TEST_F(DrawingTest, AnObjectWithoutRecordsShowsTheEndMarkerOnBlanks) {
  ScriptedView* v = Make(0);
  Root().Insert(v);
  v->DrawView();
  EXPECT_EQ(Lines(1, 4), " <END OF RECORDS>\n\n\n");
  for (int y = 1; y < 12; ++y) EXPECT_EQ(AttrAt(5, y), 0x8B) << y;
  // Record 0 does not exist here, and asking for its counts must give 0.
  EXPECT_EQ(v->ItemCountOf(0), 0);
  EXPECT_EQ(v->RowCountOf(0), 0);
}

TEST_F(DrawingTest, OneRecordModeShowsTheNextRecordMarkerAfterTheTopRecord) {
  ScriptedView* v = Make(3);
  v->OneRecordMode = 1;
  Root().Insert(v);
  v->SetPosition(1, 0, 0, true);
  v->DrawView();
  EXPECT_EQ(Lines(1, 6), " phys.sec:1         [CHS:0:0:2]\nr1.0 01\nr1.1 21\n <PgDn - NEXT RECORD>\n\n");
  // The last record too is followed by the marker; the page after it shows
  // the end.
  v->SetPosition(2, 0, 0, true);
  v->DrawView();
  EXPECT_EQ(Lines(1, 6), " phys.sec:2         [CHS:0:0:3]\nr2.0 02\nr2.1 22\n <PgDn - NEXT RECORD>\n\n");
  v->ScrollBarChanged(CmdVScrollChanged, SpPageFwd, 0, v->VBar);
  EXPECT_EQ(Lines(1, 3), " <END OF RECORDS>\n\n");
}

TEST_F(DrawingTest, UnreadableRecordsAreDrawnInTheErrorColour) {
  // The fault has to be in place before the draw reads record 1. The cursor stays on record 0, row
  // 2, so the rows checked below are free of the cursor colour.
  host::AddDiskFault(0x80, host::DiskFault{1, 1, host::FaultOp::Read, 0x10});
  ScriptedView* v = Make(3);
  Root().Insert(v);
  v->SetPosition(0, 0, 0, true);
  v->DrawView();
  // Cleared before the checks, so that the fault does not outlive the one draw that needs it.
  host::ClearDiskFaults(0x80);
  EXPECT_EQ(AttrAt(0, 3), 0x8F) << "record 0 reads";
  EXPECT_EQ(AttrAt(0, 5), 0x8A);
  EXPECT_EQ(AttrAt(0, 6), 0x8A);
  EXPECT_EQ(Text(5), "r1.0 00") << "the failed sector reads as zeros";
  EXPECT_EQ(AttrAt(0, 4), 0x8B) << "its record line is not";
}

TEST_F(DrawingTest, ARecordThatCannotBeBufferedIsDrawnFromANilImage) {
  ScriptedView* v = Make(3);
  Root().Insert(v);
  v->SetPosition(0, 0, 0, true);
  {
    // SetPosition loaded record 0 before the squeeze, so its rows still show text, while records 1
    // and 2 find no buffer. The block keeps the squeeze to the draw alone.
    HeapSqueeze squeeze(0);
    v->DrawView();
  }
  EXPECT_EQ(Lines(1, 8), " phys.sec:0         [CHS:0:0:1]\nr0.0 00\nr0.1 20\n phys.sec:1         [CHS:0:0:2]\n\n\n"
                         " phys.sec:2         [CHS:0:0:3]\n");
  EXPECT_EQ(AttrAt(0, 5), 0x8F) << "blank rows in the data colour";
  // The last row drawn belongs to record 2, which had no buffer either. Its status stays 0, which
  // is why such rows are not in the error colour 0x8A.
  EXPECT_EQ(v->lastImage.shown, nullptr);
  EXPECT_EQ(v->lastImage.stored, nullptr);
  EXPECT_EQ(v->lastImage.status, 0);
}

TEST_F(DrawingTest, AnEditedCursorRecordIsShownAgainstWhatTheDiskHolds) {
  ScriptedView* v = Make(3);
  Root().Insert(v);
  v->SetPosition(1, 1, 0, true);
  // Byte 32 is the first byte of item 1, so only row 6 differs from the disk and gets the "mod"
  // mark. Item 0 of the same record stays unmarked.
  v->Descriptor.RecordBuffer[32] = 0xEE;
  v->Descriptor.Modified = 1;
  v->DrawView();
  EXPECT_EQ(Text(5), "r1.0 01");
  EXPECT_EQ(Text(6), "r1.1 EE mod");
  EXPECT_EQ(Text(8), "r2.0 02");
}

TEST_F(DrawingTest, TheCursorRowTakesTheCursorColourOnlyWithoutASelection) {
  ScriptedView* v = Make(3);
  Root().Insert(v);
  v->SetPosition(1, 1, 0, true);
  v->DrawView();
  ASSERT_TRUE(v->State & SfFocused);
  // The data colour is 0x8F. With focus the cursor replaces its high nibble, giving 0x0F, and
  // without focus its low nibble, giving 0x83.
  EXPECT_EQ(AttrAt(0, 6), 0x0F) << "focused: the cursor's background";
  EXPECT_EQ(AttrAt(0, 5), 0x8F);
  v->SetState(SfFocused, false);
  v->DrawView();
  EXPECT_EQ(AttrAt(0, 6), 0x83) << "not focused: the cursor's foreground";
  v->SetState(SfFocused, true);
  // Extending is set just for this move, which turns the step from item 1 to item 0 into a
  // selection. Row 5 is then the cursor row and still keeps the plain data colour.
  v->Extending = 1;
  v->SetPosition(1, 0, 0, true);
  v->Extending = 0;
  v->DrawView();
  EXPECT_EQ(AttrAt(0, 5), 0x8F) << "no cursor colour while a block is selected";
  ResetEventQueues();
}

TEST_F(DrawingTest, HeaderRowsShowTheColumnTextBelowTheTitle) {
  ScriptedView* v = Make(3, nullptr, Rect(0, 0, 80, 12), 1, "Offset  Field");
  Root().Insert(v);
  v->SetPosition(0, 0, 0, true);
  v->DrawView();
  EXPECT_EQ(Text(1), "Offset  Field");
  EXPECT_EQ(AttrAt(0, 1), TitleHeaderAttr);
  EXPECT_EQ(AttrAt(70, 1), TitleHeaderAttr);
  EXPECT_EQ(Text(2), " phys.sec:0         [CHS:0:0:1]");
  // The owner may dispose the title rows; the view then draws from row 0.
  DestroyView(v->Title);
  // The pointer must be cleared before the relayout, or the view would go on using the destroyed
  // title. The bounds passed next are unchanged; the call is there to move the first data row from
  // 2 to 0.
  v->Title = nullptr;
  v->SetBoundsAndRelayout(v->Bounds());
  v->DrawView();
  EXPECT_EQ(v->FirstDataRow(), 0);
  EXPECT_EQ(Text(0), " phys.sec:0         [CHS:0:0:1]");
}

}  // namespace
}  // namespace viewer_rig
