// The FAT table view: FAT12 records and their entries on 512-, 1024- and
// 2048-byte sectors (against a direct decode of random tables and against
// fsstat's chains of real volumes), the rows on the screen against the
// image's bytes, the layout at every width, the grey entries past the
// volume, F5, and edits saved into the image: FAT16 and FAT32 entries, and
// FAT12 entries with their neighbours' bits kept over two sectors.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "core/MessageLine.h"
#include "fatui/FatObjectOpeners.h"
#include "tests/fatui/FatTableViewRig.h"
#include "ui/CommandSet.h"
#include "viewer/DefaultViewKind.h"

namespace fat_views {
namespace {

constexpr uint16_t CmdViewFatTable = 145;

// The entries of a record's row as the view decodes them.
std::vector<uint32_t> RowEntries(FatTableView* v, int32_t record, int32_t row) {
  std::vector<uint8_t> bytes(size_t(v->RecordSize(record)));
  uint16_t start = 0, end = 0;
  v->ReadRecord(record, bytes.data(), uint16_t(bytes.size()), start, end);
  FieldImage image{};
  EXPECT_TRUE(v->GetFieldValue(bytes.data(), record, row, image, nullptr));
  std::vector<uint32_t> out;
  const int32_t n = v->ItemsInRow(record, row);
  const bool wide = v->Descriptor.ViewKind == ViewKind::Fat32Table;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* p = image.data() + (wide ? 4 : 2) * i;
    out.push_back(wide ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) : uint32_t(p[0] | p[1] << 8));
  }
  return out;
}

// Every entry of the view's object in order, through its records and rows.
std::vector<uint32_t> AllEntries(FatTableView* v) {
  std::vector<uint32_t> all;
  for (int32_t r = 0; r < v->RecordCount(); ++r)
    for (int32_t row = 0; row < v->RowCountOf(r); ++row)
      for (uint32_t e : RowEntries(v, r, row)) all.push_back(e);
  return all;
}

class FatTableViewTest : public FatViewTest {};

// Records of FAT12 tables on three sector sizes: each holds the entries
// that begin in its sector, whole (one byte longer when the last one ends
// in the next sector), and every item's offset gives the item back.
TEST_F(FatTableViewTest, Fat12RecordsHoldTheEntriesThatBeginInThem) {
  for (uint32_t s : {512u, 1024u, 2048u}) {
    SCOPED_TRACE(s);
    const std::string options = "ss=" + std::to_string(s);
    PhysicalDisk* disk = OpenImage(img::Stamped(64, s), options.c_str());
    ASSERT_NE(disk, nullptr);
    FatTableView* v = MakeTable(RangeSlot(disk, 4, 12, ViewKind::Fat12Table), nullptr);
    int64_t next = 0;  // the entry the next record must begin with
    for (int32_t r = 0; r < 12; ++r) {
      SCOPED_TRACE(r);
      const int64_t first = Fat12FirstEntry(r, s);
      EXPECT_EQ(first, next) << "no entry left out or shown twice";
      const int32_t count = v->ItemCount(r, nullptr, v->RecordSize(r));
      next = first + count;
      EXPECT_EQ(v->RecordSize(r), int32_t(s) + (r % 3 != 2 ? 1 : 0));
      for (int32_t n = 0; n < count; ++n) {
        const int64_t k = first + n;
        ASSERT_EQ(v->OffsetOfItem(r, n), int64_t(k * 3 / 2) - int64_t(r) * s) << n;
        ASSERT_EQ(v->ItemOfOffset(r, v->OffsetOfItem(r, n)), n);
      }
      // The first entry begins in the record, the last ends inside it.
      EXPECT_GE(first * 3 / 2, int64_t(r) * s);
      EXPECT_LT((first - 1) * 12 / 8, int64_t(r) * s);
      EXPECT_LE((next * 12 + 7) / 8, int64_t(r) * s + v->RecordSize(r));
    }
    if (s == 512) {
      EXPECT_EQ(Fat12FirstEntry(1, s), 342);
      EXPECT_EQ(Fat12FirstEntry(2, s), 683);
      EXPECT_EQ(Fat12FirstEntry(3, s), 1024);
    }
    DisposeViews();
  }
}

// A table of random bytes read through the records, at widths that give
// even and odd items per row, equals the direct decode of its bytes.
TEST_F(FatTableViewTest, Fat12EntriesThroughTheRecordsEqualADirectDecode) {
  std::mt19937 random(39);
  for (uint32_t s : {512u, 1024u}) {
    SCOPED_TRACE(s);
    constexpr int32_t First = 8, Count = 30;
    img::Scoped copy(img::Copy(img::Stamped(64, s), "fat12-random"));
    std::vector<uint8_t> table(size_t(Count) * s);
    for (uint8_t& b : table) b = uint8_t(random());
    {
      std::fstream f(copy.path, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(std::streamoff(First) * s);
      f.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    }
    const std::string options = "ss=" + std::to_string(s);
    PhysicalDisk* disk = OpenImage(copy.path, options.c_str());
    ASSERT_NE(disk, nullptr);
    for (int width : {40, 80, 132}) {
      SCOPED_TRACE(width);
      FatTableView* v = MakeTable(RangeSlot(disk, First, Count, ViewKind::Fat12Table), nullptr, width);
      const std::vector<uint32_t> all = AllEntries(v);
      // The last record ends with the table: 30 sectors hold 20 x s entries.
      ASSERT_EQ(all.size(), size_t(Count) * s * 2 / 3);
      for (size_t k = 0; k < all.size(); ++k) ASSERT_EQ(all[k], DirectEntry(table, 12, k)) << "entry " << k;
    }
  }
}

// The chains of real FAT12 volumes (512- and 1024-byte sectors, made by
// mkfs.fat and mtools, a fragmented file among them) read through the view
// are fsstat's.
TEST_F(FatTableViewTest, Fat12ChainsThroughTheRecordsAreFsstats) {
  img::Scoped made(img::Dir() + "/fat12-s1024-" + std::to_string(::getpid()) + ".img");
  bool ok = false;
  std::string script = "set -e; img=" + fat_test::Quote(made.path) +
                       "; rm -f \"$img\"; mkfs.fat -F 12 -S 1024 -s 1 -C -n T12 \"$img\" 3000 >/dev/null;"
                       " d=$(mktemp -d); for i in $(seq 1 30); do head -c $((i*1500)) /dev/urandom > $d/f;"
                       " mcopy -i \"$img\" $d/f ::F$i.BIN; done;"
                       " for i in $(seq 2 2 30); do mdel -i \"$img\" ::F$i.BIN; done;"
                       " head -c 200000 /dev/urandom > $d/f; mcopy -i \"$img\" $d/f ::BIG.BIN; rm -r $d";
  fat_test::Shell("sh -c " + fat_test::Quote(script), &ok);
  ASSERT_TRUE(ok) << "mkfs.fat and mtools are needed";
  struct Case {
    std::string image;
    uint32_t sectorSize;
  };
  for (const Case& c : {Case{fat_test::KitImage("fat12-names"), 512}, Case{made.path, 1024}}) {
    SCOPED_TRACE(c.image);
    FatVolume* volume = MountImage(c.image, c.sectorSize);
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->Type, Fat12);
    FatTableView* v = MakeTable(TableSlot(*volume, 0, ViewKind::Fat12Table), volume);
    const std::vector<uint32_t> all = AllEntries(v);
    std::map<int64_t, int64_t> chains;
    for (const FsstatRun& run : FsstatRuns(fat_test::Quote(c.image))) {
      for (int64_t k = run.first; k < run.last; ++k) chains[k] = k + 1;
      chains[run.last] = run.next;
    }
    ASSERT_GT(chains.size(), 100u);
    ASSERT_GT(all.size(), size_t(volume->HighestCluster));
    for (int64_t k = 2; k <= volume->HighestCluster; ++k) {
      const auto it = chains.find(k);
      const uint32_t e = all[size_t(k)];
      if (it == chains.end())
        ASSERT_EQ(e, 0u) << "cluster " << k;
      else if (it->second == -1)
        ASSERT_GE(e, 0xFF8u) << "cluster " << k;
      else
        ASSERT_EQ(e, uint32_t(it->second)) << "cluster " << k;
    }
    DisposeViews();
    Unmount();
  }
}

// The rows of FAT 1 as the screen shows them: each item the entry of its
// cluster in its width's format, record after record.
TEST_F(FatTableViewTest, RowsShowTheTablesEntries) {
  for (const std::string name : {"fat12-names", "fat-loop", "fat32-s1024"}) {
    SCOPED_TRACE(name);
    const KitVolume kit = fat_test::VolumesOf(name).at(0);
    FatVolume* volume = Mount(kit);
    ASSERT_NE(volume, nullptr);
    const ViewKind kind = TableKindOf(volume->Type);
    const std::vector<uint8_t> table = TableBytes(*volume, kit.image);
    FatTableView* v = MakeTable(TableSlot(*volume, 0, kind), volume);
    v->DrawView();
    char title[16];
    v->GetTitle(title, sizeof title - 1);
    EXPECT_EQ(CellText(0, int(std::strlen(title)), 0), title);
    const char* format = kind == ViewKind::Fat12Table ? "%4hu" : kind == ViewKind::Fat16Table ? "%5hu" : "%10lu";
    const int bits = BitsOf(kind);
    int32_t record = 0, row = -1;
    int64_t entry = 0;
    int checked = 0;
    for (int y = 1; y < 60; ++y) {
      if (row == -1) {
        EXPECT_EQ(CellText(0, 10, y), " phys.sec:") << "record line at " << y;
        row = 0;
        continue;
      }
      for (int32_t i = 0; i < v->ItemsInRow(record, row); ++i, ++entry, ++checked) {
        const uint32_t value = DirectEntry(table, bits, uint64_t(entry));
        FormatArgs args;
        if (bits == 32)
          args.Push32(value);
        else
          args.Push16(uint16_t(value));
        char text[16];
        FormatText(text, format, args, 15);
        const int x = v->FirstItemColumn + i * v->CharsPerItem;
        ASSERT_EQ(CellText(x, x + int(std::strlen(text)), y), text) << "entry " << entry << " at row " << y;
      }
      if (++row == v->RowCountOf(record)) {
        ++record;
        row = -1;
      }
    }
    EXPECT_GT(checked, 300);
    if (kind == ViewKind::Fat12Table) {
      EXPECT_EQ(v->ItemCount(0, nullptr, v->RecordSize(0)), 342) << "record 0 holds entries 0 to 341";
      EXPECT_EQ(RowEntries(v, 0, v->RowCountOf(0) - 1).back(), DirectEntry(table, 12, 341));
    }
    DisposeViews();
    Unmount();
  }
}

struct LayoutCase {
  ViewKind kind;
  int width;
  int16_t perRow, charsPerItem, firstColumn;
};

// The items a row at each width: the widest items that fit, the rows
// filled evenly, FAT12 in pairs (two even in a view of 8 columns).
TEST_F(FatTableViewTest, LayoutAtEveryWidth) {
  PhysicalDisk* disk = OpenImage(img::Stamped(64));
  ASSERT_NE(disk, nullptr);
  const LayoutCase cases[] = {
      {ViewKind::Fat16Table, 78, 12, 6, 1}, {ViewKind::Fat12Table, 78, 14, 5, 1},
      {ViewKind::Fat32Table, 80, 7, 11, 1}, {ViewKind::Fat12Table, 8, 2, 3, 0},
      {ViewKind::Fat12Table, 12, 2, 5, 0},  {ViewKind::Fat12Table, 132, 25, 5, 1},
      {ViewKind::Fat16Table, 132, 20, 6, 1}, {ViewKind::Fat32Table, 132, 13, 10, 0},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << BitsOf(c.kind) << " at " << c.width);
    FatTableView* v = MakeTable(RangeSlot(disk, 4, 12, c.kind), nullptr, c.width, 30);
    EXPECT_EQ(v->ItemsPerRow, c.perRow);
    EXPECT_EQ(v->CharsPerItem, c.charsPerItem);
    EXPECT_EQ(v->FirstItemColumn, c.firstColumn);
    // Every row but the last of a record holds as many items.
    EXPECT_EQ(v->RowCountOf(0), (v->ItemCount(0, nullptr, v->RecordSize(0)) + c.perRow - 1) / c.perRow);
    DisposeViews();
  }
}

// A resize keeps the top row's first entry at the top and the cursor on
// its entry.
TEST_F(FatTableViewTest, ResizeKeepsTheTopEntryAndTheCursor) {
  FatVolume* volume = Mount("fat12-names");
  ASSERT_NE(volume, nullptr);
  FatTableView* v = MakeTable(TableSlot(*volume, 0, ViewKind::Fat12Table, 3 * 500 / 2), volume, 132);
  ASSERT_EQ(v->CursorCluster, 500);
  v->TopRecord = 1;
  v->TopRow = 3;
  const int32_t topEntry = v->EntryNumber(1, 3 * v->ItemsPerRow);
  v->ChangeBounds(Rect(0, 0, 60, 40));
  EXPECT_LE(v->EntryNumber(v->TopRecord, v->TopRow * v->ItemsPerRow), topEntry);
  EXPECT_GT(v->EntryNumber(v->TopRecord, (v->TopRow + 1) * v->ItemsPerRow), topEntry);
  EXPECT_EQ(v->EntryNumber(v->Descriptor.CursorRecord, v->Descriptor.CursorItem), 500);
  EXPECT_EQ(v->CursorRow, v->Descriptor.CursorItem / v->ItemsPerRow);
}

// Entries numbered past the volume's highest cluster are grey (mark 11);
// without a volume, those past the width's largest cluster number.
TEST_F(FatTableViewTest, EntriesPastTheVolumeAreGrey) {
  struct Case {
    std::string kit;  // empty: a range of a disk without a volume
    ViewKind kind;
  };
  for (const Case& c : {Case{"fat12-names", ViewKind::Fat12Table}, Case{"fat-loop", ViewKind::Fat16Table},
                        Case{"", ViewKind::Fat12Table}}) {
    SCOPED_TRACE(c.kit);
    FatVolume* volume = c.kit.empty() ? nullptr : Mount(c.kit);
    ASSERT_TRUE(c.kit.empty() || volume);
    ObjectDescriptor slot =
        volume ? TableSlot(*volume, 0, c.kind) : RangeSlot(OpenImage(img::Stamped(64)), 4, 12, c.kind);
    FatTableView* v = MakeTable(slot, volume);
    const int32_t highest = volume ? volume->HighestCluster : 0x0FEF;
    EXPECT_EQ(v->MaxCluster, highest);
    const int32_t last = v->RecordCount() - 1;
    int grey = 0, plain = 0;
    std::vector<uint8_t> bytes(size_t(v->RecordSize(last)));
    uint16_t start = 0, end = 0;
    v->ReadRecord(last, bytes.data(), uint16_t(bytes.size()), start, end);
    for (int32_t row = 0; row < v->RowCountOf(last); ++row) {
      FieldImage image{};
      FieldMarks marks{};
      ASSERT_TRUE(v->GetFieldValue(bytes.data(), last, row, image, &marks));
      for (int32_t i = 0; i < v->ItemsInRow(last, row); ++i) {
        const int32_t entry = v->EntryNumber(last, row * v->ItemsPerRow + i);
        EXPECT_EQ(marks[size_t(i)], entry > highest ? PalPastLastCluster : 0) << entry;
        (entry > highest ? grey : plain)++;
      }
    }
    EXPECT_GT(grey, 0);
    EXPECT_GT(plain, 0);
    // On the screen: the last entry's text is grey on the row's background.
    v->SetPosition(last, 0, 0, true);
    v->DrawView();
    const int32_t lastRow = v->RowCountOf(last) - 1;
    const int y = v->ScreenRowOf(last, lastRow);
    ASSERT_GT(y, 0);
    const int x = v->FirstItemColumn + (v->ItemsInRow(last, lastRow) - 1) * v->CharsPerItem + 1;
    EXPECT_EQ(AttrAt(x, y), 0x87);
    DisposeViews();
    Unmount();
  }
}

// F5 reads the table at the next width in place, the cursor on the entry
// that holds its byte; three presses come back to the first width and, for
// an odd FAT12 entry too, to the same entry.
TEST_F(FatTableViewTest, F5CyclesTheWidthKeepingTheCursorsByte) {
  struct Case {
    ViewKind kind;
    int32_t item;
    std::vector<int32_t> after;  // the cursor's entry after each F5
  };
  const Case cases[] = {
      {ViewKind::Fat16Table, 10, {5, 13, 9}},
      {ViewKind::Fat12Table, 3, {2, 1, 3}},
      {ViewKind::Fat32Table, 100, {267, 200, 100}},
  };
  FatVolume* volume = Mount("fat-loop");
  ASSERT_NE(volume, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(BitsOf(c.kind));
    ObjectDescriptor slot = TableSlot(*volume, 0, c.kind);
    slot.CursorItem = c.item;
    FatTableView* v = MakeTable(slot, volume);
    v->TopRow = 2;
    ViewKind kind = c.kind;
    for (int32_t expected : c.after) {
      const int32_t topByte = v->OffsetOfItem(v->TopRecord, v->TopRow * v->ItemsPerRow);
      ASSERT_TRUE(Deliver(v, Command(CmdViewFatTable)));
      kind = kind == ViewKind::Fat12Table ? ViewKind::Fat16Table
             : kind == ViewKind::Fat16Table ? ViewKind::Fat32Table : ViewKind::Fat12Table;
      EXPECT_EQ(v->Descriptor.ViewKind, kind);
      EXPECT_EQ(v->CursorCluster, expected);
      EXPECT_EQ(CellText(0, 6, 0), " FAT" + std::to_string(BitsOf(kind)));
      // The top row is the one that holds the byte it started with.
      const int32_t row = v->ItemOfOffset(v->TopRecord, topByte) / v->ItemsPerRow;
      EXPECT_EQ(v->TopRow, row);
      EXPECT_EQ(v->MaxCluster, volume->HighestCluster);
    }
    DisposeViews();
  }
}

// FAT16 and FAT32 entries typed in edit mode land in the image, at their
// entry only, after the save question; a pending edit is offered for
// saving before F5 reads the record again.
TEST_F(FatTableViewTest, EditedEntriesAreSavedIntoTheImage) {
  struct Case {
    std::string kit;
    int32_t entry;
    std::string typed;
    uint32_t value;
  };
  for (const Case& c : {Case{"fat-loop", 300, "54321", 54321}, Case{"fat32-s1024", 700, "268435455", 0x0FFFFFFF}}) {
    SCOPED_TRACE(c.kit);
    fat_test::ScratchImage scratch(c.kit);
    const KitVolume kit = fat_test::VolumesOf(c.kit).at(0);
    FatVolume* volume = MountImage(scratch.path(), kit.sectorSize);
    ASSERT_NE(volume, nullptr);
    const ViewKind kind = TableKindOf(volume->Type);
    const int bytes = BitsOf(kind) / 8;
    const std::vector<uint8_t> before = TableBytes(*volume, scratch.path());
    FatTableView* v = MakeTable(TableSlot(*volume, 0, kind, int64_t(c.entry) * bytes), volume);
    ASSERT_EQ(v->CursorCluster, c.entry);
    ASSERT_TRUE(Deliver(v, Command(CmdEditMode)));
    ASSERT_TRUE(v->FieldEditActive);
    for (int i = 0; i < 10; ++i) Deliver(v, Key(KbDel));
    Type(v, c.typed);
    EXPECT_TRUE(v->Descriptor.Modified);
    // F5 asks first; Cancel keeps the width and the edit.
    Steps().push_back([] { QueueEvent(Key(KbEsc, 0x1B)); });
    Deliver(v, Command(CmdViewFatTable));
    EXPECT_EQ(v->Descriptor.ViewKind, kind);
    EXPECT_TRUE(v->Descriptor.Modified);
    // Saved after Yes.
    Steps().push_back([] { QueueEvent(Key(KbEnter, 0x0D)); });
    Deliver(v, Command(CmdWriteChanges));
    EXPECT_FALSE(v->Descriptor.Modified);
    const std::vector<uint8_t> after = TableBytes(*volume, scratch.path());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      if (i / size_t(bytes) == size_t(c.entry)) continue;
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
    EXPECT_EQ(DirectEntry(after, BitsOf(kind), uint64_t(c.entry)), c.value);
    DisposeViews();
    Unmount();
  }
}

// Opened at a cluster's entry, the cursor is on that entry, also where a
// FAT12 entry begins in a sector's last byte and ends in the next.
TEST_F(FatTableViewTest, OpenedAtAClusterTheCursorIsOnItsEntry) {
  for (const std::string name : {"fat12-names", "fat-loop", "fat32-s1024"}) {
    SCOPED_TRACE(name);
    FatVolume* v = Mount(name);
    ASSERT_NE(v, nullptr);
    for (int32_t cluster : {0, 2, 3, 340, 341, 342, 682, 683, 1023, 1024, v->HighestCluster}) {
      ObjectDescriptor d;
      ASSERT_TRUE(OpenFatTableObject(*v, 0, d, cluster));
      FatTableView* t = MakeTable(d, v);
      EXPECT_EQ(t->CursorCluster, cluster);
      DisposeViews();
    }
    Unmount();
  }
}

// Enter shows the sectors of the cursor's cluster in the data view: the
// root region for entries 0 and 1 of FAT16, the root cluster for FAT32's;
// nothing beyond the highest cluster, or without a volume.
TEST_F(FatTableViewTest, EnterShowsTheClustersSectors) {
  auto showsLinked = [&] {
    const std::vector<Event> posted = test_events::TakePosted();
    return std::any_of(posted.begin(), posted.end(), [&](const Event& ev) {
      return ev.what == EvCommand && ev.command == CmdShowLinkedObject &&
             ev.info == reinterpret_cast<intptr_t>(&handOver);
    });
  };
  for (const std::string name : {"fat-loop", "fat32-s1024"}) {
    FatVolume* v = Mount(name);
    ASSERT_NE(v, nullptr);
    const bool fat32 = v->Type == Fat32;
    const int32_t root = fat32 ? FatClusterToSector(*v, v->RootCluster) : v->RootSector;
    struct Entry {
      int32_t entry;
      int32_t sector;  // the sector the cursor lands on, -1 for nothing
    } entries[] = {{0, root}, {1, root}, {20, FatClusterToSector(*v, 20)}, {v->HighestCluster, FatClusterToSector(*v, v->HighestCluster)},
                   {v->HighestCluster + 1, -1}};
    for (const Entry& e : entries) {
      SCOPED_TRACE(name + " entry " + std::to_string(e.entry));
      const int bytes = fat32 ? 4 : 2;
      FatTableView* t = MakeTable(TableSlot(*v, 0, TableKindOf(v->Type), int64_t(e.entry) * bytes), v);
      ASSERT_EQ(t->CursorCluster, e.entry);
      Deliver(t, Key(KbEnter, 0x0D));
      EXPECT_EQ(showsLinked(), e.sector != -1);
      if (e.sector != -1) {
        EXPECT_EQ(handOver.Kind, ObjectKind::SectorRange);
        EXPECT_EQ(handOver.Range.FirstSector + handOver.CursorRecord, e.sector);
        EXPECT_EQ(handOver.ViewKind, DefaultViewKind);
        if (!fat32 && e.entry < 2) {
          EXPECT_EQ(handOver.Range.SectorCount, RootRegionSectors(*v));
        }
      } else {
        EXPECT_EQ(handOver.ViewKind, ViewKind::None);
      }
      FreeDescriptor(handOver);
      DisposeViews();
    }
    Unmount();
  }
  // A range of a disk without a volume.
  FatTableView* t = MakeTable(RangeSlot(OpenImage(img::Stamped(64)), 4, 12, ViewKind::Fat16Table), nullptr);
  Deliver(t, Key(KbEnter, 0x0D));
  EXPECT_FALSE(showsLinked());
  EXPECT_EQ(handOver.ViewKind, ViewKind::None);
}

// FAT12 entries edited where they share bytes: the last entry of record 0
// (odd, its high byte in sector 1), the first of record 1 (beside the end
// of that one), the last of record 1 (even, its high nibble in sector 2)
// and the first of record 2 (in the other half of that byte). Each save
// changes that entry alone, as a direct decode and fsstat read it; typing
// the old value back gives the table's bytes back exactly. 4096 does not
// fit.
TEST_F(FatTableViewTest, Fat12EditsKeepTheNeighboursBits) {
  fat_test::ScratchImage scratch("fat12-names");
  FatVolume* volume = MountImage(scratch.path(), 512);
  ASSERT_NE(volume, nullptr);
  const KitVolume kit{"fat12-names", scratch.path(), 512, 0};
  const std::vector<uint8_t> original = TableBytes(*volume, scratch.path());
  const size_t entries = original.size() * 2 / 3;
  auto edit = [&](int32_t entry, uint32_t value) {
    FatTableView* v = MakeTable(TableSlot(*volume, 0, ViewKind::Fat12Table, int64_t(entry) * 3 / 2), volume);
    EXPECT_EQ(v->CursorCluster, entry);
    Deliver(v, Command(CmdEditMode));
    EXPECT_TRUE(v->FieldEditActive);
    for (int i = 0; i < 10; ++i) Deliver(v, Key(KbDel));
    Type(v, std::to_string(value));
    Steps().push_back([] { QueueEvent(Key(KbEnter, 0x0D)); });
    Deliver(v, Command(CmdWriteChanges));
    EXPECT_FALSE(v->Descriptor.Modified);
    DisposeViews();
  };
  const struct {
    int32_t entry;
    uint32_t value;
  } cases[] = {{341, 0xFFF}, {342, 0xABC}, {682, 0x5A5}, {683, 0x123}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const uint32_t old = DirectEntry(original, 12, uint64_t(c.entry));
    ASSERT_NE(old, c.value);
    edit(c.entry, c.value);
    const std::vector<uint8_t> after = TableBytes(*volume, scratch.path());
    for (size_t k = 0; k < entries; ++k)
      ASSERT_EQ(DirectEntry(after, 12, k), k == size_t(c.entry) ? c.value : DirectEntry(original, 12, k)) << k;
    if (c.entry == 341) {
      // The big file's chain now ends at 341 for sleuthkit too.
      const std::vector<FsstatRun> runs = FsstatRuns(kit.Sleuth());
      EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const FsstatRun& r) { return r.last == 341 && r.next == -1; }));
    }
    edit(c.entry, old);
    ASSERT_EQ(TableBytes(*volume, scratch.path()), original);
  }
  // Typed digit by digit, 409 is stored; 4096 does not fit 12 bits and
  // leaves 409 (not its low 12 bits, 0).
  FatTableView* v = MakeTable(TableSlot(*volume, 0, ViewKind::Fat12Table, 3), volume);
  Deliver(v, Command(CmdEditMode));
  for (int i = 0; i < 10; ++i) Deliver(v, Key(KbDel));
  ShowMessageLine(nullptr);
  Type(v, "4096");
  EXPECT_STREQ(MessageLine.text, Fat12RangeText);
  FieldImage image{};
  ASSERT_TRUE(v->GetFieldValue(v->Descriptor.RecordBuffer, 0, 0, image, nullptr));
  EXPECT_EQ(image[4] | image[5] << 8, 409);
  EXPECT_EQ(image[6] | image[7] << 8, int(DirectEntry(original, 12, 3)));
}

}  // namespace
}  // namespace fat_views
