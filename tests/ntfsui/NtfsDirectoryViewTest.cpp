// The NTFS directory view and the attribute-list view on the headless
// machine, over kit volumes and checked against sleuthkit: a folder of 300
// files (its root, then each INDX block with its status line and VCN, the
// blocks its $I30 bitmap calls free drawn grey, the entries of the blocks
// in use as fls lists them, the cursor's entry the one its row shows); a
// raw INDX block found at a disk sector; the way up from a folder's first
// line and an empty folder's last entry; recovery of a file entry's data
// (as icat reads it); an attribute list read from its own data with its
// sizes from the disk held to what a list can be.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/AttributeListView.h"
#include "ntfsui/NtfsDirectoryView.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsStreamContext.h"
#include "shell/Commands.h"
#include "shell/HintText.h"
#include "tests/ntfsui/MftRecordRig.h"
#include "tests/ui/TestEvents.h"

namespace mft_rig {
namespace {

using test_events::CommandEvent;
using test_events::TakePosted;

// The entries fls lists in a folder: record number by name.
std::map<std::string, int64_t> FlsEntries(const std::string& image, int64_t folder, const std::string& offset = "") {
  std::map<std::string, int64_t> entries;
  std::istringstream lines(ntfs_kit::Shell("fls " + offset + " '" + image + "' " + std::to_string(folder)));
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string name = line.substr(tab + 1);
    if (name.find(':') != std::string::npos) continue;  // a named stream, not an index entry
    entries[name] = std::strtoll(line.c_str() + line.find_first_of("0123456789"), nullptr, 10);
  }
  return entries;
}

int64_t RecordOf(const std::string& image, const std::string& name, const std::string& offset = "") {
  const auto entries = FlsEntries(image, 5, offset);
  const auto it = entries.find(name);
  return it == entries.end() ? -1 : it->second;
}

class DirectoryViewTest : public MftViewTest {
 protected:
  void TearDown() override {
    DisposeView(dir);
    dir = nullptr;
    MftViewTest::TearDown();
  }
  // The object in the slot shown in the view of its kind.
  template <class View>
  View* Show(ObjectView* (*make)(const Rect&, ObjectDescriptor&), int32_t record = 0, int32_t item = 0) {
    DisposeView(dir);
    dir = make(Rect(0, 0, 132, 60), slot);
    Root().Insert(dir);
    dir->OwnerSlot = &owner;
    dir->SetPosition(record, item, 0, true);
    dir->Select();
    return static_cast<View*>(dir);
  }
  NtfsDirectoryView* Dir() { return static_cast<NtfsDirectoryView*>(dir); }
  // The first data row of the view's rows for (record, row), as drawn.
  int ScreenRow(int32_t record, int32_t row) { return dir->ScreenRowOf(record, row); }
  std::string RowText(int32_t record, int32_t row) {
    dir->SetPosition(record, row, 0, true);
    dir->DrawView();
    const int y = ScreenRow(record, row);
    if (y < 0) return "<off screen>";
    std::string text = CellText(0, 131, y);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // The colour of a status line, the cursor on the line above it.
  uint8_t StatusAttr(int32_t record) {
    dir->SetPosition(record, 0, 0, true);
    dir->SetPosition(record - 1, dir->ItemCountOf(record - 1) - 1, 0, true);
    dir->DrawView();
    const int y = ScreenRow(record, 0);
    return y < 0 ? 0 : AttrAt(100, y);
  }

  ObjectView* dir = nullptr;
  ObjectDescriptor owner;
};

TEST_F(DirectoryViewTest, AFolderOfManyFilesShowsItsRootAndBlocksAsSleuthkitReadsThem) {
  ASSERT_TRUE(Mount("ntfs-c65536-index"));
  const std::string image = ntfs_kit::Image("ntfs-c65536-index");
  const int64_t many = RecordOf(image, "Many");
  ASSERT_GT(many, 0);
  ASSERT_TRUE(OpenFolderObject(mounted.volume, mounted.disk, int32_t(many), -1, slot));
  ASSERT_EQ(slot.ViewKind, ViewKind::NtfsDirectory);
  auto* v = Show<NtfsDirectoryView>(NewNtfsDirectoryView);

  // The blocks: the allocation's size in 4 KiB blocks, numbered in 512-byte
  // units (the cluster is larger than a block); which are in use, by the
  // $I30 bitmap as icat reads it.
  const std::string istat = ntfs_kit::Shell("istat '" + image + "' " + std::to_string(many));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(istat, m, std::regex(R"(\$INDEX_ALLOCATION \(160-\d+\)\s+Name: \$I30\s+Non-Resident\s+size: (\d+))")));
  const int64_t blocks = std::stoll(m[1]) / 4096;
  ASSERT_TRUE(std::regex_search(istat, m, std::regex(R"(\$BITMAP \(176-(\d+)\))")));
  const std::string bitmap =
      ntfs_kit::Shell("icat '" + image + "' " + std::to_string(many) + "-176-" + m[1].str() + " | xxd -p");
  const uint64_t bits = std::stoull(bitmap.substr(0, 2), nullptr, 16) | std::stoull(bitmap.substr(2, 2), nullptr, 16) << 8;
  EXPECT_EQ(v->RecordCount(), 1 + blocks);
  EXPECT_EQ(v->GetHelpCtx(), 0x164) << "the root's first line leads up";
  EXPECT_EQ(RowText(0, 0), std::string(7 - std::to_string(many).size(), ' ') + std::to_string(many) + " ..");

  std::set<int64_t> listed;
  int freeBlocks = 0;
  for (int32_t record = 0; record < v->RecordCount(); ++record) {
    SCOPED_TRACE(record);
    const bool inUse = record == 0 || (bits >> (record - 1) & 1);
    if (record > 0) {
      const std::string status = RowText(record, 0);
      EXPECT_EQ(status.rfind("record size: 8 sectors   clusno: " + std::to_string((record - 1) * 8), 0), 0u) << status;
      if (inUse) {
        EXPECT_NE(status.find("   folder MFT number: " + std::to_string(many)), std::string::npos) << status;
      }
      freeBlocks += !inUse;
    }
    if (!inUse) continue;
    const int32_t items = v->ItemCountOf(record);
    for (int32_t item = 1; item < items; ++item) {
      const std::string row = RowText(record, item);
      const int32_t number = v->EntryRecordNumber;
      if (item == items - 1) {
        EXPECT_EQ(number, -1) << "the last entry";
        EXPECT_NE(row.find("<LAST ENTRY>"), std::string::npos) << row;
        EXPECT_EQ(v->GetHelpCtx(), HintBack);
        continue;
      }
      // The entry under the cursor is the one its row shows.
      EXPECT_EQ(std::strtoll(row.c_str(), nullptr, 10), number) << row;
      EXPECT_EQ(v->GetHelpCtx(), 0x161 | HintRecovery);
      EXPECT_TRUE(v->CanRecover());
      listed.insert(number);
    }
  }
  EXPECT_EQ(freeBlocks, 0);
  std::set<int64_t> fls;
  for (const auto& [name, record] : FlsEntries(image, many)) fls.insert(record);
  EXPECT_EQ(listed, fls);
  EXPECT_EQ(fls.size(), 300u);
}

// A raw INDX block at a disk sector (as the index-record search finds
// one): its entries, Enter on one asks for the record's content, and there
// is no recovery from a sector range.
TEST_F(DirectoryViewTest, ARawIndexBlockAtADiskSectorListsItsEntries) {
  const std::string image = ntfs_kit::Image("ntfs-c65536-index");
  const int64_t many = RecordOf(image, "Many");
  const std::string istat = ntfs_kit::Shell("istat '" + image + "' " + std::to_string(many));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(istat, m, std::regex(R"(\$INDEX_ALLOCATION \(160-\d+\)[^\n]*\n(\d+))")));
  const int32_t sector = int32_t(std::stoll(m[1]) * 65536 / 512);
  disk = OpenImage(image, "ro");
  ASSERT_NE(disk, nullptr);
  WholeDisk(slot, disk, sector, ViewKind::NtfsDirectory);
  auto* v = Show<NtfsDirectoryView>(NewNtfsDirectoryView, sector, 0);
  EXPECT_EQ(v->RecordSize(sector), 4096);
  EXPECT_EQ(RowText(sector, 0).rfind("record size: 8 sectors   clusno: 0   folder MFT number: " + std::to_string(many), 0), 0u);
  EXPECT_EQ(v->EntryRecordNumber, -1);
  EXPECT_EQ(v->GetHelpCtx(), HintBack);
  const std::string row = RowText(sector, 1);
  const int32_t number = v->EntryRecordNumber;
  ASSERT_GT(number, 0) << row;
  EXPECT_EQ(std::strtoll(row.c_str(), nullptr, 10), number);
  EXPECT_EQ(v->GetHelpCtx(), 0x161);
  EXPECT_FALSE(v->CanRecover());
  TakePosted();
  Deliver(v, Key(KbEnter, 13));
  const std::vector<Event> posted = TakePosted();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().command, CmdOpenRecordContent);
  EXPECT_EQ(posted.back().info, number);
}

// The first line of a folder opened through $MFT leads to its entry in
// its parent; an empty folder's only entry is the last one, which leads
// nowhere; Ctrl+U on a file's entry puts its data, as icat reads it, into
// the slot for the recovery, and nothing on a folder's.
TEST_F(DirectoryViewTest, TheWayUpTheLastEntryAndRecoveringAnEntry) {
  ASSERT_TRUE(Mount("ntfs-c65536-index"));
  const std::string image = ntfs_kit::Image("ntfs-c65536-index");
  const int64_t few = RecordOf(image, "Few");
  ASSERT_GT(few, 0);
  ASSERT_TRUE(OpenFolderObject(mounted.volume, mounted.disk, int32_t(few), -1, slot));
  auto* v = Show<NtfsDirectoryView>(NewNtfsDirectoryView);
  EXPECT_EQ(v->EntryRecordNumber, few);
  TakePosted();
  Deliver(v, Key(KbEnter, 13));
  std::vector<Event> posted = TakePosted();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().command, CmdShowLinkedObject);
  EXPECT_EQ(owner.ViewKind, ViewKind::NtfsDirectory);
  const NtfsStreamContext* parent = NtfsStreamOf(owner);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->Fields.File.BaseRecord, 5);
  FreeDescriptor(owner);

  // a.txt and B.txt: a file's data for the recovery, as icat reads it.
  const auto files = FlsEntries(image, few);
  ASSERT_EQ(files.size(), 2u);
  const int64_t a = files.at("a.txt");
  for (int32_t item = 1; item <= 2; ++item) {
    v->SetPosition(0, item, 0, true);
    if (v->EntryRecordNumber == a) break;
  }
  ASSERT_EQ(v->EntryRecordNumber, a);
  EXPECT_TRUE(v->CanRecover());
  Deliver(v, CommandEvent(EvCommand, CmdRecoveryFile));
  posted = TakePosted();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().command, CmdRecoverObject);
  ASSERT_EQ(owner.Kind, ObjectKind::Stream);
  const std::string icat = ntfs_kit::Shell("icat '" + image + "' " + std::to_string(a));
  ASSERT_FALSE(icat.empty());
  // A small file's data is resident: its record, the cursor on the value.
  std::vector<uint8_t> got(size_t(ObjectRecordSize(owner, owner.CursorRecord)));
  uint16_t start = 0, end = 0;
  ReadObjectRecord(owner, owner.CursorRecord, got.data(), uint16_t(got.size()), start, end);
  ASSERT_LE(size_t(owner.CursorOffset) + icat.size(), got.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data()) + owner.CursorOffset, icat.size()), icat);
  FreeDescriptor(owner);

  // The root folder's entry for Many is a folder: no recovery.
  FreeDescriptor(slot);
  ASSERT_TRUE(OpenFolderObject(mounted.volume, mounted.disk, 5, -1, slot));
  v = Show<NtfsDirectoryView>(NewNtfsDirectoryView);
  bool sawFolder = false;
  for (int32_t record = 0; record < v->RecordCount() && !sawFolder; ++record)
    for (int32_t item = 1; item < v->ItemCountOf(record) && !sawFolder; ++item) {
      v->SetPosition(record, item, 0, true);
      if (v->EntryRecordNumber != few) continue;
      sawFolder = true;
      EXPECT_FALSE(v->CanRecover());
      EXPECT_EQ(v->GetHelpCtx(), 0x162);
      TakePosted();
      Deliver(v, CommandEvent(EvCommand, CmdRecoveryFile));
      EXPECT_TRUE(TakePosted().empty());
      EXPECT_EQ(owner.ViewKind, ViewKind::None);
      Deliver(v, Key(KbEnter, 13));
      posted = TakePosted();
      ASSERT_FALSE(posted.empty());
      EXPECT_EQ(posted.back().command, CmdOpenRecordContent);
      EXPECT_EQ(posted.back().info, few);
    }
  EXPECT_TRUE(sawFolder);
}

// A block that the folder's $I30 bitmap calls free (its bit cleared in a
// copy of the volume) is drawn grey, the blocks in use as they were.
TEST_F(DirectoryViewTest, ABlockTheBitmapCallsFreeIsGrey) {
  const KitVolume kit("ntfs-c65536-index");
  const int64_t many = RecordOf(kit.v.Image, "Many");
  ASSERT_GT(many, 0);
  const Bytes record = kit.Record(uint64_t(many));
  const size_t bitmap = AttrOffset(record, AttrBitmap);
  ASSERT_GT(bitmap, 0u);
  const size_t value = bitmap + Word(record, bitmap + 0x14);
  ASSERT_EQ(record.at(value + 1) & 0x80, 0x80) << "block 15 in use";
  ASSERT_NE((value + 1) % 512, 510u);
  ASSERT_NE((value + 1) % 512, 511u);
  const std::string copy = img::Copy(kit.v.Image, "free-block");
  const img::Scoped removed(copy);
  {
    FILE* f = std::fopen(copy.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, long(kit.OffsetOf(uint64_t(many)) + value + 1), SEEK_SET);
    std::fputc(record.at(value + 1) & 0x7F, f);
    std::fclose(f);
  }
  ASSERT_TRUE(ntfs_test::MountImage(copy, 0, mounted)) << mounted.error;
  disk = mounted.disk;
  ASSERT_TRUE(OpenFolderObject(mounted.volume, mounted.disk, int32_t(many), -1, slot));
  auto* v = Show<NtfsDirectoryView>(NewNtfsDirectoryView);
  ASSERT_EQ(v->RecordCount(), 17);
  const uint8_t normal = PaletteColour(v->GetPalette(), PalDataRow);
  EXPECT_EQ(StatusAttr(15), normal);
  EXPECT_EQ(StatusAttr(16), (normal & 0xF0) | 7);
  FreeDescriptor(slot);
  DisposeView(dir);
  dir = nullptr;
  ntfs_test::Unmount(mounted);
  mounted = {};
}

TEST_F(DirectoryViewTest, AnEmptyFoldersOnlyEntryIsTheLastOne) {
  const std::string image = ntfs_kit::Image("sample");
  ASSERT_FALSE(image.empty());
  ASSERT_TRUE(ntfs_test::MountImage(image, 2048, mounted)) << mounted.error;
  disk = mounted.disk;
  const int64_t empty = RecordOf(image, "Empty", "-o 2048");
  ASSERT_GT(empty, 0);
  ASSERT_TRUE(FlsEntries(image, empty, "-o 2048").empty());
  ASSERT_TRUE(OpenFolderObject(mounted.volume, mounted.disk, int32_t(empty), -1, slot));
  auto* v = Show<NtfsDirectoryView>(NewNtfsDirectoryView);
  EXPECT_EQ(v->RecordCount(), 1);
  EXPECT_EQ(v->ItemCountOf(0), 2);
  EXPECT_EQ(RowText(0, 1), "        <LAST ENTRY>");
  EXPECT_EQ(v->EntryRecordNumber, -1);
  EXPECT_EQ(v->GetHelpCtx(), HintBack);
  TakePosted();
  Deliver(v, Key(KbEnter, 13));
  EXPECT_TRUE(TakePosted().empty());
  EXPECT_EQ(owner.ViewKind, ViewKind::None);
}

// streams.txt of ntfs-data: 40 named streams, its $ATTRIBUTE_LIST
// non-resident. The entries are istat's reading of the list; the list's
// sizes from the disk are held to what a list can be; Enter opens the
// attribute an entry names.
TEST_F(DirectoryViewTest, ANonResidentAttributeListShowsIstatsEntries) {
  ASSERT_TRUE(Mount("ntfs-data"));
  const std::string image = ntfs_kit::Image("ntfs-data");
  const int64_t file = RecordOf(image, "streams.txt");
  ASSERT_GT(file, 0);
  ASSERT_TRUE(OpenRecordAttributeObject(mounted.volume, int32_t(file), AttrAttributeList, {}, slot));
  NtfsStreamContext* stream = NtfsStreamOf(slot);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(stream->Attr()->NonResident);
  auto* v = Show<AttributeListView>(NewAttributeListView);
  EXPECT_EQ(v->RecordCount(), 1);
  EXPECT_EQ(uint64_t(v->RecordSize(0)), stream->Attr()->AllocatedSize);

  struct Want {
    int type, id, record, vcn;
  };
  std::vector<Want> want;
  std::istringstream istat(ntfs_kit::Shell("istat '" + image + "' " + std::to_string(file)));
  for (std::string line; std::getline(istat, line);) {
    Want w{};
    if (std::sscanf(line.c_str(), "Type: %d-%d \tMFT Entry: %d \tVCN: %d", &w.type, &w.id, &w.record, &w.vcn) == 4)
      want.push_back(w);
  }
  ASSERT_GT(want.size(), 40u);
  ASSERT_EQ(v->ItemCountOf(0), int32_t(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    v->SetPosition(0, int32_t(i), 0, true);
    EXPECT_EQ(v->EntryRecordNumber, want[i].record);
    EXPECT_EQ(v->EntryAttrId, want[i].id);
    char head[40];
    std::snprintf(head, sizeof head, "[%5d] 0x%X", want[i].id, want[i].type);
    dir->DrawView();
    const int y = dir->ScreenRowOf(0, int32_t(i));
    ASSERT_GE(y, 0);
    EXPECT_EQ(CellText(0, 131, y).rfind(head, 0), 0u) << CellText(0, 131, y);
  }

  // Enter on the last entry: its attribute, from the record that holds it.
  TakePosted();
  Deliver(v, Key(KbEnter, 13));
  const std::vector<Event> posted = TakePosted();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().command, CmdOpenAttribute);
  const NtfsStreamContext* opened = NtfsStreamOf(owner);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->Attr()->AttrId, want.back().id);
  EXPECT_EQ(opened->Attr()->HoldingRecord, want.back().record);
  FreeDescriptor(owner);

  // Sizes from a damaged record: an allocation far beyond a list falls back
  // to the data size, and no size goes past what the v buffers.
  const uint64_t dataSize = stream->Attr()->DataSize;
  NtfsStreamContext* shown = NtfsStreamOf(v->Descriptor);
  ASSERT_NE(shown, nullptr);
  shown->Attr()->AllocatedSize = uint64_t(1) << 40;
  EXPECT_EQ(uint64_t(v->RecordSize(0)), dataSize);
  shown->Attr()->DataSize = 0xFFFFFFFFull;
  EXPECT_EQ(v->RecordSize(0), MaxAttributeListBytes);
}

}  // namespace
}  // namespace mft_rig
