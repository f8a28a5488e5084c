// The partition table view over the partition fixture images: the entry
// decoding and encoding of the packed cylinder/head/sector, the rows on the
// screen against sfdisk, the marks from the tree and the boot flags, the
// links that Enter follows, and edits saved to a private image and read
// back with sfdisk.
#include "viewer/PartitionTableView.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/disk/PartitionViewsRig.h"
#include "tests/viewer/EditRig.h"
#include "ui/CommandSet.h"
#include "viewer/PartitionFieldTable.h"

namespace viewer_rig {
namespace {

using partition_views::PartitionImage;
using partition_views::SfdiskDump;
using partition_views::SfdiskPrimaries;
using partition_views::SfdiskPrimary;

// Bytes of a 16-byte entry.
using Entry = std::array<uint8_t, PartitionEntrySize>;

struct Values {
  uint32_t type, boot, startCyl, startHead, startSec, endCyl, endHead, endSec, relative, count;
  bool operator==(const Values&) const = default;
};
Values Decoded(const Entry& e) {
  const EntryImage image = DecodeEntry(e);
  auto v = [&](int f) { return EntryValue(image, f); };
  return {v(FieldSystemId), v(FieldBootFlag), v(FieldStartCylinder), v(FieldStartHead), v(FieldStartSector),
          v(FieldEndCylinder), v(FieldEndHead), v(FieldEndSector), v(FieldRelativeSector), v(FieldSectorCount)};
}
EntryImage ImageOf(const Values& v) {
  EntryImage image{};
  const uint32_t values[] = {v.type, v.boot, v.startCyl, v.startHead, v.startSec,
                             v.endCyl, v.endHead, v.endSec, v.relative, v.count};
  for (int f = 0; f < PartitionFieldCount; ++f) {
    const PartitionField& field = PartitionFieldTable[size_t(f)];
    const int bytes = field.Part == EntryPart::DWord ? 4 : 2;
    for (int i = 0; i < bytes; ++i) image[field.ImageOffset + size_t(i)] = uint8_t(values[f] >> (8 * i));
  }
  return image;
}

// The BIOS packing: the sector's low six bits, the cylinder's bits 8 and 9
// in bits 6 and 7 of the same byte, its low eight bits in the next.
TEST(PartitionEntryImage, DecodesAndEncodesThePackedCylinderAndSector) {
  struct Case {
    const char* what;
    Entry bytes;
    Values values;
  };
  const Case cases[] = {
      {"an sfdisk entry of the chain05 MBR",
       {0x00, 0x20, 0x21, 0x00, 0x06, 0x61, 0x21, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00},
       {0x06, 0, 0, 32, 33, 0, 97, 33, 2048, 4096}},
      {"cylinder 1023, head 254, sector 63; 80h boot flag; the largest 32-bit values",
       {0x80, 0xFE, 0xFF, 0xFF, 0x07, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       {0x07, 0x80, 1023, 254, 63, 1023, 254, 63, 0xFFFFFFFF, 0xFFFFFFFF}},
      {"cylinder 256 and 512 set one high bit each",
       {0x00, 0x01, 0x41, 0x00, 0x0C, 0x02, 0x82, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
       {0x0C, 0, 256, 1, 1, 512, 2, 2, 63, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decoded(c.bytes), c.values);
    Entry rebuilt{};
    EncodeEntry(ImageOf(c.values), rebuilt);
    EXPECT_EQ(rebuilt, c.bytes);
  }
}

// Values the packing cannot hold are cut to it, never into the other
// field's bits: a sector of 64 or more keeps the cylinder, a cylinder
// beyond 1023 keeps the sector.
TEST(PartitionEntryImage, ValuesBeyondThePackingAreCutToIt) {
  struct Case {
    uint32_t cylinder, sector;
    uint8_t sectorByte, cylinderByte;
  };
  const Case cases[] = {
      {1023, 64, 0xC0, 0xFF},  // sector 64 would have set cylinder bit 8 as 1024
      {1023, 255, 0xFF, 0xFF},
      {0, 200, 0x08, 0x00},    // 200 = C8h: its top bits do not become a cylinder of 768
      {1024, 5, 0x05, 0x00},   // bit 10 has no place
      {0xFFFF, 1, 0xC1, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cylinder) + "/" + std::to_string(c.sector));
    Values v{};
    v.startCyl = v.endCyl = c.cylinder;
    v.startSec = v.endSec = c.sector;
    Entry e{};
    EncodeEntry(ImageOf(v), e);
    EXPECT_EQ(e[2], c.sectorByte);
    EXPECT_EQ(e[3], c.cylinderByte);
    EXPECT_EQ(e[6], c.sectorByte);
    EXPECT_EQ(e[7], c.cylinderByte);
    const Values back = Decoded(e);
    EXPECT_EQ(back.startCyl, c.cylinder & 0x3FF);
    EXPECT_EQ(back.startSec, c.sector & 0x3F);
  }
}

// One partition table view at a time over a fixture image.
class PartitionTableViewTest : public ViewerTest {
 protected:
  void TearDown() override {
    Close();
    FreeDescriptor(slot);
    ViewerTest::TearDown();
  }
  void Open(const std::string& path) { disk = OpenWithPartitions(path); }
  PartitionTableView* Show(int32_t sector, int32_t row = 0, int width = 80) {
    Close();
    WholeDisk(slot, disk, sector, ViewKind::PartitionTable);
    view = new PartitionTableView(Rect(0, 0, int16_t(width), 25), slot);
    Root().Insert(view);
    view->SetPosition(sector, row, 0, true);
    view->DrawView();
    return view;
  }
  void Close() {
    DisposeView(view);
    view = nullptr;
  }
  // The text of a row of the table on the screen.
  std::string RowText(int32_t row) {
    const int16_t y = view->ScreenRowOf(view->Descriptor.CursorRecord, row);
    EXPECT_GE(y, 0);
    return CellText(0, 80, y < 0 ? 0 : y);
  }
  // The marks of a row's fields.
  FieldMarks Marks(int32_t row) {
    FieldMarks marks{};
    FieldImage image{};
    EXPECT_TRUE(view->GetFieldValue(view->Descriptor.RecordBuffer, view->Descriptor.CursorRecord, row, image,
                                    &marks));
    return marks;
  }
  // Enter on row `row`; the linked object the view asked for (kind None
  // when it asked for none).
  struct Link {
    ViewKind kind = ViewKind::None;
    int32_t sector = -1;
    bool operator==(const Link&) const = default;
  };
  Link Enter(int32_t row) {
    view->SetPosition(view->Descriptor.CursorRecord, row, 0, true);
    TakePosted();
    Deliver(view, Key(KbEnter, 0x0D));
    Link link;
    for (const Event& e : TakePosted()) {
      if (e.what != EvCommand || e.command != CmdShowLinkedObject) continue;
      EXPECT_EQ(e.info, reinterpret_cast<intptr_t>(&slot));
      EXPECT_EQ(slot.Range.SectorCount, disk->TotalSectors) << "over the whole disk";
      EXPECT_EQ(slot.Range.FirstSector, 0);
      link = {slot.ViewKind, slot.CursorRecord};
      FreeDescriptor(slot);
    }
    return link;
  }
  // Writes bytes into the image (a private copy) and drops the cached sector.
  void Poke(const std::string& path, uint64_t offset, std::vector<uint8_t> bytes) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, long(offset), SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    RereadDiskSector(disk, int32_t(offset / 512));
  }

  PhysicalDisk* disk = nullptr;
  ObjectDescriptor slot;
  PartitionTableView* view = nullptr;
};

// The MBR of the 05h chain at 80 columns: the title, the column header, the
// entries with their type names, the link mark and sizes, the empty entries
// in grey and the signature row.
TEST_F(PartitionTableViewTest, TheMbrOnTheScreen) {
  Open(PartitionImage("chain05"));
  Show(0);
  EXPECT_EQ(ScreenRows(0, 9),
            " PARTITIONS\n"
            " SYSTEM ID    BOOT   STARTING      ENDING     RELATIVE   NUMBER OF\n"
            "              FLAG CYL/HEAD/SEC CYL/HEAD/SEC   SECTOR     SECTORS\n"
            " phys.sec:0         [CHS:0:0:1]                                                ↑\n"
            " 06: FAT16    00h    0  32  33     0  97  33       2048       4096    2.00 MiB ■\n"
            " 05: DOSEXT ► 00h    0  97  34     1  64  63       6144      14016    6.84 MiB ▒\n"
            " 00:          00h    0   0   0     0   0   0          0          0             ▒\n"
            " 00:          00h    0   0   0     0   0   0          0          0             ▒\n"
            " Boot sector signature (0xAA55): AA55                                          ▒\n");
  // Used entries in the row colour, empty ones in light grey, the link mark
  // a glyph of code page 866 (10h), the size's foreground that of labels.
  const int16_t y = view->ScreenRowOf(0, 0);
  EXPECT_EQ(AttrAt(1, y + 1), 0x8F);
  EXPECT_EQ(AttrAt(1, y + 2), 0x87);
  EXPECT_EQ(uint8_t(CellAt(12, y + 1)), 0x10);
  EXPECT_EQ(AttrAt(70, y + 1), 0x8B);
  EXPECT_EQ(AttrAt(1, y + 4), 0x8B);
}

// Alt+A's view of the MBR shows each primary as sfdisk --dump has it.
TEST_F(PartitionTableViewTest, EntriesAgreeWithSfdisk) {
  for (const char* name : {"four", "chain05", "chain0f", "named"}) {
    SCOPED_TRACE(name);
    const std::string path = PartitionImage(name);
    Open(path);
    Show(0);
    const std::string dump = SfdiskDump(path);
    const std::vector<SfdiskPrimary> primaries = SfdiskPrimaries(dump);
    for (const SfdiskPrimary& p : primaries) {
      const std::string row = RowText(p.number - 1);
      std::istringstream words(row);
      std::string type;
      words >> type;
      EXPECT_EQ(std::stoul(type.substr(0, type.size() - 1), nullptr, 16), p.type) << row;
      EXPECT_EQ(std::stoul(row.substr(45, 10)), p.start) << row;
      EXPECT_EQ(std::stoul(row.substr(56, 10)), p.size) << row;
    }
    EXPECT_GT(primaries.size(), 0u) << dump;
  }
}

// Enter follows an entry: the MBR's extended entry to the first EBR; in an
// EBR at X inside the extended partition at E, the link with relative
// sector R to E + R and the data entry with R' to X + R'; the boot record
// view by type. Nothing for empty entries, the signature row, or entries
// that point beyond the disk.
TEST_F(PartitionTableViewTest, EnterFollowsTheEntries) {
  Open(PartitionImage("chain05"));
  struct Case {
    int32_t table, row;
    Link link;
  };
  const Case cases[] = {
      {0, 0, {ViewKind::FatBoot, 2048}},
      {0, 1, {ViewKind::PartitionTable, 6144}},
      {0, 2, {}},
      {0, 4, {}},
      {6144, 0, {ViewKind::FatBoot, 8192}},         // 83h: a FAT boot record view all the same
      {6144, 1, {ViewKind::PartitionTable, 10240}},
      {10240, 0, {ViewKind::NtfsBoot, 12288}},       // X + R'
      {10240, 1, {ViewKind::PartitionTable, 15288}}, // E + R, not X + R = 19384
      {15288, 0, {ViewKind::Fat32Boot, 17336}},
      {15288, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.table) + " row " + std::to_string(c.row));
    Show(c.table);
    ASSERT_TRUE(view->State & SfFocused);
    EXPECT_EQ(Enter(c.row), c.link);
  }
}

// Targets from the entry as it stands in the buffer, unsaved edits
// included, taken unsigned: past the disk (or past 2^31) is nothing.
TEST_F(PartitionTableViewTest, EnterTakesTheEditedEntryAndRefusesTargetsBeyondTheDisk) {
  const std::string pristine = PartitionImage("chain05");
  img::Scoped copy(img::Copy(pristine, "ptv-enter"));
  Open(copy.path);
  Show(10240);
  struct Case {
    uint32_t relative;
    int32_t row;
    Link link;
  };
  const Case cases[] = {
      {100, 0, {ViewKind::NtfsBoot, 10340}},
      {20160 - 10240 - 1, 0, {ViewKind::NtfsBoot, 20159}},
      {20160 - 10240, 0, {}},
      {0x80000000u, 0, {}},
      {0xFFFFFFF0u, 0, {}},  // read as signed it would be a target below X
      {0xFFFFFFF0u, 1, {}},
      {14015, 1, {ViewKind::PartitionTable, 20159}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    uint8_t* entry = view->Descriptor.RecordBuffer + PartitionTableOffset + 16 * c.row;
    for (int i = 0; i < 4; ++i) entry[8 + i] = uint8_t(c.relative >> (8 * i));
    EXPECT_EQ(Enter(c.row), c.link);
  }
  // An EBR that no MBR entry holds: its link has no base.
  Poke(copy.path, 446 + 16 + 12, {0x00, 0x01, 0x00, 0x00});  // the extended partition now ends at 6400
  Show(10240);
  EXPECT_EQ(Enter(1), Link{});
  EXPECT_EQ(Enter(0), (Link{ViewKind::NtfsBoot, 12288})) << "a data entry needs no base";
  // Not focused: nothing.
  view->SetState(SfFocused, false);
  EXPECT_EQ(Enter(0), Link{});
}

// A link counts from the extended partition's start also on a disk whose
// first primary runs over the extended partition and so holds its EBRs too.
TEST_F(PartitionTableViewTest, ALinkCountsFromTheExtendedPartitionThatHoldsItsTable) {
  const std::string pristine = PartitionImage("chain05");
  img::Scoped copy(img::Copy(pristine, "ptv-overlap"));
  Open(copy.path);
  Poke(copy.path, 446 + 12, {0xC0, 0x46, 0x00, 0x00});  // the FAT16 at 2048 now runs to the disk's end
  Show(10240);
  EXPECT_EQ(Enter(1), (Link{ViewKind::PartitionTable, 15288})) << "6144 + R, not 2048 + R";
  EXPECT_EQ(Enter(0), (Link{ViewKind::NtfsBoot, 12288}));
  // An extended partition of another type (85h) still gives the base when
  // no 05h/0Fh entry holds the table.
  Poke(copy.path, 446 + 12, {0x00, 0x10, 0x00, 0x00});
  Poke(copy.path, 446 + 16 + 4, {0x85});
  Show(10240);
  EXPECT_EQ(Enter(1), (Link{ViewKind::PartitionTable, 15288}));
}

TEST_F(PartitionTableViewTest, HelpContextsByTheCursorEntry) {
  Open(PartitionImage("chain05"));
  Show(0);
  const std::pair<int32_t, uint16_t> cases[] = {
      {0, HelpGotoBootSector}, {1, HelpGotoPartitionTable}, {2, HelpBackOnly}, {4, HelpBackOnly}};
  for (auto [row, help] : cases) {
    view->SetPosition(0, row, 0, true);
    EXPECT_EQ(view->GetHelpCtx(), help) << row;
  }
}

// Boot flags are judged in the MBR only, for used entries: one that is not
// 00h or 80h, and two 80h. The signature row marks anything but AA55h.
TEST_F(PartitionTableViewTest, BootFlagAndSignatureMarks) {
  const std::string pristine = PartitionImage("chain05");
  img::Scoped copy(img::Copy(pristine, "ptv-flags"));
  Open(copy.path);
  struct Case {
    int32_t table;
    std::array<uint8_t, 4> flags;
    std::array<bool, 4> marked;
  };
  const Case cases[] = {
      {0, {0x80, 0x00, 0x00, 0x00}, {false, false, false, false}},
      {0, {0x80, 0x80, 0x00, 0x00}, {true, true, false, false}},
      {0, {0x01, 0x00, 0x00, 0x00}, {true, false, false, false}},
      {0, {0x81, 0x00, 0x00, 0x00}, {true, false, false, false}},
      {0, {0x00, 0x7F, 0x80, 0x80}, {false, true, false, false}},  // slots 2 and 3 are empty
      {6144, {0x80, 0x80, 0x00, 0x00}, {false, false, false, false}},
      {6144, {0x01, 0x00, 0x00, 0x00}, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.table) + ": " + std::to_string(c.flags[0]) + " " + std::to_string(c.flags[1]));
    Show(c.table);
    for (int r = 0; r < 4; ++r) view->Descriptor.RecordBuffer[PartitionTableOffset + 16 * r] = c.flags[size_t(r)];
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(Marks(r)[FieldBootFlag] == PalInvalid, c.marked[size_t(r)]) << "entry " << r;
  }
  Show(0);
  EXPECT_EQ(Marks(4)[0], 0);
  view->Descriptor.RecordBuffer[510] = 0x56;
  EXPECT_EQ(Marks(4)[0], PalInvalid);
}

// The tree's findings mark the relative sector (a bad start: outside its
// container, over its predecessor, a link back to a table already read)
// and the count (too long, into the next, cut at the disk's end).
TEST_F(PartitionTableViewTest, MarksFromThePartitionTree) {
  struct Case {
    const char* image;
    int32_t table;
    std::array<bool, 4> start, end;
  };
  const Case cases[] = {
      {"chain05", 0, {false, false, false, false}, {false, false, false, false}},
      {"overlong", 0, {false, true, true, false}, {true, false, false, true}},
      {"loop", 13104, {false, true, false, false}, {false, false, false, false}},     // back to the second EBR
      {"loopself", 7056, {false, true, false, false}, {false, false, false, false}}, // to itself
      {"beyond", 0, {false, true, false, false}, {true, false, false, false}},       // cut at the end; beyond it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    Open(PartitionImage(c.image));
    Show(c.table);
    for (int r = 0; r < 4; ++r) {
      const FieldMarks marks = Marks(r);
      EXPECT_EQ(marks[FieldRelativeSector] == PalInvalid, c.start[size_t(r)]) << "entry " << r;
      EXPECT_EQ(marks[FieldSectorCount] == PalInvalid, c.end[size_t(r)]) << "entry " << r;
    }
  }
}

// Edits typed into the fields and saved land in the entry's bytes with the
// BIOS packing; sfdisk reads the saved table back. A sector typed beyond 63
// is cut to its six bits and leaves the cylinder alone.
TEST_F(PartitionTableViewTest, EditsAreSavedPackedAndSfdiskReadsThem) {
  const std::string pristine = PartitionImage("four");
  img::Scoped copy(img::Copy(pristine, "ptv-edit"));
  Open(copy.path);
  Show(0);
  Deliver(view, Command(CmdEditMode));
  auto typeInto = [&](int field, const std::string& text) {
    view->SetPosition(0, 0, field, true);
    ASSERT_TRUE(view->FieldEditActive) << field;
    for (int i = 0; i < 12; ++i) Deliver(view, Key(KbDel));
    Type(view, text);
  };
  auto save = [&] {
    view->SetPosition(0, 1, 0, true);  // leaving the field stores its text
    Steps().push_back([] { QueueEvent(Key(KbEnter, 0x0D)); });  // Yes to the save question
    Deliver(view, Command(CmdWriteChanges));
    EXPECT_FALSE(view->Descriptor.Modified);
    Pump();
  };
  auto entryBytes = [&] { return img::ReadFile(copy.path, PartitionTableOffset, PartitionEntrySize); };
  const std::vector<uint8_t> before = entryBytes();
  ASSERT_EQ(before.size(), 16u);

  typeInto(FieldStartCylinder, "1023");
  typeInto(FieldStartSector, "63");
  typeInto(FieldSystemId, "83");
  typeInto(FieldSectorCount, "4000");
  save();
  std::vector<uint8_t> after = entryBytes();
  ASSERT_EQ(after.size(), 16u);
  EXPECT_EQ(after[1], before[1]) << "the head stays";
  EXPECT_EQ(after[2], 63 | 0xC0) << "cylinder bits 8 and 9 in the sector byte";
  EXPECT_EQ(after[3], 0xFF);
  EXPECT_EQ(after[4], 0x83);
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 8, after.end()),
            (std::vector<uint8_t>{63, 0, 0, 0, 0xA0, 0x0F, 0, 0}));
  const std::string dump = SfdiskDump(copy.path);
  EXPECT_NE(dump.find("img1 : start=          63, size=        4000, type=83, bootable"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("img2 : start=        5040, size=        5040, type=7"), std::string::npos) << dump;

  typeInto(FieldStartSector, "64");
  save();
  after = entryBytes();
  EXPECT_EQ(after[2], 0xC0) << "sector 0, the cylinder's high bits kept";
  EXPECT_EQ(after[3], 0xFF);
  // What the view shows is what the sector now holds.
  EXPECT_EQ(RowText(0).substr(18, 12), "1023   1   0");
}

// DrawRow writes only the cells it is given.
TEST_F(PartitionTableViewTest, RowsAreCutToTheirWidth) {
  Open(PartitionImage("chain05"));
  Show(0);
  RecordImage image;
  image.size = 512;
  image.shown = image.stored = view->Descriptor.RecordBuffer;
  std::vector<Cell> wide(80);
  for (int32_t row = 0; row < 5; ++row) {
    view->DrawRow(image, 0, row, 0x8F, wide);
    for (size_t width : {0, 1, 13, 40, 70, 79}) {
      std::vector<Cell> narrow(width + 1, Cell(0xABCD));
      view->DrawRow(image, 0, row, 0x8F, std::span(narrow).first(width));
      EXPECT_EQ(narrow[width], Cell(0xABCD)) << "row " << row << " width " << width;
      EXPECT_TRUE(std::equal(narrow.begin(), narrow.begin() + long(width), wide.begin()));
    }
  }
}

}  // namespace
}  // namespace viewer_rig
