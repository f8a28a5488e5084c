// The file panel's listing on kit volumes, driven step by step without a
// window, against ntfsls, fls and ils; the packed items and the item array.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "host/Heap.h"
#include "ntfs/NtfsRuns.h"
#include "tests/ntfsui/FilePanelRig.h"
#include "tests/support/NtfsKit.h"

namespace {

using panel_test::Line;
using panel_test::PanelRig;
using panel_test::RunShell;

TEST(PanelItem, PackAndUnpackKeepEveryFieldUpToItsLimit) {
  struct Case {
    int64_t record;
    int32_t kind;
    int64_t value;
    bool packs;
  } cases[] = {
      {0, MftItemKind, 0, true},
      {5, IndexItemKind, 0, true},
      // Record numbers past 22 bits and index positions past 24 bits.
      {4194304, MftItemKind, 0, true},
      {4194304, IndexItemKind, 16777216, true},
      {MaxItemRecord, IndexItemKind, MaxItemValue, true},
      {MaxItemRecord, 255, 0, true},
      {123456, 0, 0, true},
      {-1, MftItemKind, 0, false},
      {MaxItemRecord + 1, MftItemKind, 0, false},
      {7, IndexItemKind, MaxItemValue + 1, false},
      {7, IndexItemKind, -1, false},
      {7, -3, 0, false},
  };
  for (const Case& c : cases) {
    PanelItem item;
    ASSERT_EQ(PackPanelItem(c.record, c.kind, c.value, item), c.packs) << c.record << " " << c.kind << " " << c.value;
    if (!c.packs) {
      EXPECT_EQ(item.Bits, 0u);
      continue;
    }
    int32_t record = -5, kind = -5;
    int64_t value = -5;
    UnpackPanelItem(item, record, kind, value);
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(value, c.kind == IndexItemKind ? c.value : 0);
    EXPECT_EQ(ItemRecord(item), c.record);
    EXPECT_EQ(ItemKind(item), c.kind);
  }
}

TEST(PanelItemArray, InsertionsAndRemovalsAnywhereKeepTheOrderPastManyBlocks) {
  InstallHeapErrorHandler();
  PanelItemArray items;
  std::vector<uint64_t> model;
  std::mt19937 random(7);
  for (int i = 0; i < 30000; ++i) {
    const int kind = int(random() % 10);
    if (kind < 6) {
      // Most insertions at a front split or the end, as the listings make them.
      const int32_t at = kind < 3 ? int32_t(model.size()) : int32_t(random() % (model.size() + 1));
      ASSERT_TRUE(items.Insert(at, uint64_t(i)));
      model.insert(model.begin() + at, uint64_t(i));
    } else if (kind < 7 && !model.empty()) {
      const int32_t at = int32_t(random() % model.size());
      items.Erase(at);
      model.erase(model.begin() + at);
    } else {
      ASSERT_TRUE(items.Append(uint64_t(i)));
      model.push_back(uint64_t(i));
    }
  }
  ASSERT_EQ(items.Count(), int32_t(model.size()));
  for (int32_t i = 0; i < items.Count(); ++i) ASSERT_EQ(items.At(i), model[size_t(i)]) << i;
  for (int32_t i = items.Count(); i-- > 0;) ASSERT_EQ(items.At(i), model[size_t(i)]) << i;
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
  EXPECT_TRUE(host::HeapConsistent());
}

TEST(PanelItemArray, FullAtItsLimitOrWhenTheHeapHasNoBlock) {
  InstallHeapErrorHandler();
  PanelItemArray items;
  items.Limit = 3;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(items.Append(uint64_t(i)));
  EXPECT_TRUE(items.Full());
  EXPECT_FALSE(items.Append(9));
  EXPECT_FALSE(items.Exhausted());
  items.Limit = 0x7FFFFFFF;
  for (int i = 3; i < PanelItemArray::BlockItems; ++i) ASSERT_TRUE(items.Append(uint64_t(i)));
  host::FailHeapAllocation(1);
  EXPECT_FALSE(items.Append(1));
  host::FailHeapAllocation(0);
  EXPECT_TRUE(items.Exhausted());
  EXPECT_TRUE(items.Full());
  EXPECT_EQ(items.Count(), PanelItemArray::BlockItems);
}

// Folder listings in the normal view hold what ntfsls lists, each once,
// folders first; sizes as the image was made with.
TEST(FilePanelListing, EachFolderListsItsIndexAsNtfslsDoes) {
  struct Case {
    const char* image;
    const char* path;
  } cases[] = {
      {"ntfs-names", "/"},        {"ntfs-names", "/Case"},  {"ntfs-names", "/Links"},
      {"ntfs-names", "/Unicode"}, {"ntfs-names", "/Deep"},  {"ntfs-c65536-index", "/Many"},
      {"ntfs-c4096", "/"},        {"ntfs-c4096", "/DOCS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.path);
    PanelRig rig;
    const std::string image = ntfs_test::KitImage(c.image);
    ASSERT_TRUE(rig.Mount(image));
    std::map<std::string, int32_t> expected;
    for (const auto& [name, record] : panel_test::Ntfsls(image, c.path))
      expected[panel_test::Utf8FromCp866(panel_test::Cp866FromUtf8(name))] = record;
    ASSERT_FALSE(expected.empty());
    int32_t folder = 5;
    if (std::string(c.path) != "/") {
      const std::string name = std::string(c.path).substr(1);
      ASSERT_TRUE(panel_test::Ntfsls(image, "/").count(name));
      folder = panel_test::Ntfsls(image, "/").at(name);
    }
    rig.List(folder);
    std::vector<Line> lines = rig.Lines();
    std::map<std::string, int32_t> got;
    bool filesBegun = false;
    for (const Line& line : lines) {
      if (line.Name == ".") continue;  // the root's entry for itself, which ntfsls shows as "."
      const std::string name = panel_test::Utf8FromCp866(line.Name);
      EXPECT_FALSE(got.count(name)) << name << " listed twice";
      got[name] = line.Record;
      EXPECT_EQ(line.Kind, IndexItemKind) << line.Name;
      if (!line.Folder) filesBegun = true;
      EXPECT_FALSE(line.Folder && filesBegun) << line.Name << ": a folder after the files";
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(rig.list.Range, int32_t(lines.size()) + 2);
    EXPECT_EQ(rig.list.Split, rig.scan.FrontCount);
    EXPECT_EQ(rig.list.Progress, std::to_string(lines.size()) + " items  ");
    for (const auto& f : ntfs_kit::Files(image)) {
      const std::size_t slash = f.path.rfind('/');
      const std::string parent = slash == std::string::npos ? "/" : "/" + f.path.substr(0, slash);
      if (parent != c.path || !f.stream.empty()) continue;
      const std::string name = panel_test::Cp866FromUtf8(f.path.substr(slash == std::string::npos ? 0 : slash + 1));
      const auto line = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.Name == name; });
      ASSERT_NE(line, lines.end()) << name;
      EXPECT_EQ(uint64_t(line->Size), f.size) << name;
    }
  }
}

TEST(FilePanelListing, ARecordWithADosAndAWin32NameIsListedOnceByItsLongName) {
  PanelRig rig;
  ASSERT_TRUE(rig.Mount(ntfs_test::KitImage("ntfs-names")));
  rig.List(5);
  int longName = 0;
  for (const Line& line : rig.Lines()) {
    EXPECT_NE(line.Name, "ALONGF~1.TXT");
    if (line.Name == "A long file name for testing.txt") ++longName;
  }
  EXPECT_EQ(longName, 1);
}

// The deleted view lists the records fls names deleted in the folder and
// ils lists as unallocated: ntfs-3g leaves them with a link count of 0.
TEST(FilePanelListing, TheDeletedViewListsTheFreeRecordsThatNameTheFolder) {
  const std::string image = ntfs_test::KitImage("ntfs-deleted");
  const auto unallocated = panel_test::UnallocatedRecords(image);
  for (const char* path : {"/", "/DOCS", "/Work"}) {
    SCOPED_TRACE(path);
    PanelRig rig;
    ASSERT_TRUE(rig.Mount(image));
    const int32_t folder = std::string(path) == "/" ? 5 : panel_test::Ntfsls(image, "/").at(path + 1);
    std::map<std::string, int32_t> expected;
    for (const auto& [name, record] : panel_test::FlsDeleted(image, folder))
      if (unallocated.count(record) && name.rfind("$OrphanFiles", 0) != 0) expected[name] = record;
    rig.List(folder, true);
    std::map<std::string, int32_t> got;
    for (const Line& line : rig.Lines()) {
      EXPECT_EQ(line.Kind, MftItemKind);
      got[line.Name] = line.Record;
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(rig.list.Range, int32_t(got.size()) + 1);
  }
}

// A FILE record's absolute sector, through the volume's own $MFT.
int64_t RecordSector(PanelRig& rig, int32_t record) {
  const NtfsVolume& v = *rig.m.volume;
  const int64_t byte = int64_t(record) * v.MftRecordSize;
  const int64_t lcn = VcnToLcn(rig.scan.MftData, byte / v.BytesPerCluster);
  return lcn < 0 ? -1 : v.StartSector + lcn * v.SectorsPerCluster + (byte % v.BytesPerCluster) / v.BytesPerSector;
}

std::string CopyImage(const std::string& image, const std::string& name) {
  const std::string copy = ntfs_kit::BinaryDir() + "/images/" + name + ".img";
  RunShell("cp '" + image + "' '" + copy + "'");
  return copy;
}

void WriteBytes(const std::string& path, int64_t at, const std::vector<char>& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<char> ReadBytes(const std::string& path, int64_t at, std::size_t count) {
  std::vector<char> bytes(count);
  std::ifstream f(path, std::ios::binary);
  f.seekg(at);
  f.read(bytes.data(), std::streamsize(count));
  return bytes;
}

// The top level: the root is first collected as lost (records 0 to 4 name it
// as parent) and moves to the seen folders when record 5 is read; with a
// folder's record zeroed, that folder stays lost, and listing it (by the
// records that name it) gives its files.
TEST(FilePanelListing, TheTopLevelKeepsOnlyFoldersWithoutARecordAndListsThem) {
  const std::string kit = ntfs_test::KitImage("ntfs-deleted");
  const int32_t work = panel_test::Ntfsls(kit, "/").at("Work");
  const auto inWork = panel_test::Ntfsls(kit, "/Work");
  std::string image;
  {
    PanelRig rig;
    ASSERT_TRUE(rig.Mount(kit));
    rig.List(5);
    const int64_t sector = RecordSector(rig, work);
    ASSERT_GT(sector, 0);
    rig.Close();
    image = CopyImage(kit, "panel-lost-folder");
    WriteBytes(image, sector * 512, std::vector<char>(1024, 0));
  }
  PanelRig rig;
  ASSERT_TRUE(rig.Mount(image));
  rig.Start(-1, true);
  for (int32_t record = 0; record < 5; ++record) ScanStep(rig.scan);
  ASSERT_EQ(rig.scan.FrontCount, 1);
  EXPECT_EQ(rig.items.At(0), 5u);
  EXPECT_EQ(rig.list.Range, 2);
  ScanStep(rig.scan);
  EXPECT_EQ(rig.scan.FrontCount, 0);
  EXPECT_EQ(rig.list.Range, 1);
  rig.Finish();
  ASSERT_EQ(rig.scan.FrontCount, 1);
  EXPECT_EQ(rig.items.At(0), uint64_t(work));
  EXPECT_EQ(rig.list.Range, 2);

  rig.List(work);
  std::map<std::string, int32_t> got;
  for (const Line& line : rig.Lines()) got[line.Name] = line.Record;
  EXPECT_EQ(got, inWork);
}

// A folder whose $INDEX_ROOT moved to an extension record is seen through
// its base record.
TEST(FilePanelListing, AnIndexRootInAnExtensionRecordMarksItsBaseRecordSeen) {
  PanelRig rig;
  ASSERT_TRUE(rig.Mount(ntfs_test::KitImage("ntfs-deleted")));
  rig.Start(-1, true);
  rig.Finish();
  ASSERT_EQ(rig.scan.FrontCount, 0);
  // Record 70 made an extension record of folder 64, holding an $INDEX_ROOT.
  std::vector<std::byte> record(1024);
  ASSERT_EQ(ReadMftRecord(rig.m.volume, 64, record.data()), NtfsOk);
  const uint64_t base = 64;
  std::memcpy(record.data() + 0x20, &base, 8);
  rig.items.Clear();
  rig.scan.FrontCount = 0;
  AddLostFolderRef(rig.scan, 64);
  ASSERT_EQ(rig.scan.FrontCount, 1);
  rig.scan.CurrentRecord = 70;
  EXPECT_TRUE(ProcessTopLevelRecord(rig.scan, record));
  // Its $FILE_NAME names the root, lost again in this fresh listing; 64 is seen.
  ASSERT_EQ(rig.scan.FrontCount, 1);
  ASSERT_EQ(rig.items.Count(), 2);
  EXPECT_EQ(rig.items.At(0), 5u);
  EXPECT_EQ(rig.items.At(1), 64u);
}

// Stale copies of MFT records that detection found outside the live $MFT
// are listed in the deleted view beside the live records; fragment records
// inside the live $MFT are never read; a volume without $MFT lists its
// fragments alone.
TEST(FilePanelListing, TheFragmentPassListsRecordsOutsideTheLiveMft) {
  const std::string kit = ntfs_test::KitImage("ntfs-deleted");
  const int32_t docs = panel_test::Ntfsls(kit, "/").at("DOCS");
  const auto deleted = panel_test::FlsDeleted(kit, docs);
  int64_t live = 0;
  const int64_t copyAt = 12000;  // free sectors near the volume's end
  std::string image;
  {
    PanelRig rig;
    ASSERT_TRUE(rig.Mount(kit));
    rig.List(5);
    live = RecordSector(rig, 0);
    ASSERT_EQ(RecordSector(rig, 79), live + 79 * 2) << "the first records lie in one run";
    rig.Close();
    image = CopyImage(kit, "panel-stale-mft");
    WriteBytes(image, copyAt * 512, ReadBytes(image, live * 512, 80 * 1024));
  }
  auto fragment = [](MftFragment& f, int64_t sector) {
    f.FirstSector = int32_t(sector);
    f.FirstRecord = 0;
    f.RecordCount = 80;
    f.SectorsPerRecord = 2;
    f.SectorsPerCluster = 8;
    f.Included = 1;
  };
  for (bool withMft : {true, false}) {
    SCOPED_TRACE(withMft ? "with $MFT" : "without $MFT");
    PanelRig rig;
    ASSERT_TRUE(rig.Mount(image, withMft));
    rig.fragments.Count = 2;
    fragment(rig.fragments.Fragments[0], live);
    fragment(rig.fragments.Fragments[1], copyAt);
    BuildFragmentOrder(rig.order, &rig.fragments);
    ASSERT_EQ(rig.order.Count, 2);
    rig.List(docs, true);
    std::multimap<std::string, int32_t> got;
    for (const Line& line : rig.Lines()) {
      got.insert({line.Name, line.Kind});
      EXPECT_EQ(line.Record, deleted.at(line.Name)) << line.Name;
    }
    for (const auto& [name, record] : deleted) {
      SCOPED_TRACE(name);
      if (withMft) {
        // The live record, and the copy's (fragment 1); fragment 0 is the live $MFT.
        EXPECT_EQ(got.count(name), 2u);
        auto kinds = got.equal_range(name);
        std::set<int32_t> k;
        for (auto i = kinds.first; i != kinds.second; ++i) k.insert(i->second);
        EXPECT_EQ(k, (std::set<int32_t>{MftItemKind, 1}));
      } else {
        EXPECT_EQ(got.count(name), 2u);  // both fragments, each read at its sector
      }
    }
    EXPECT_NE(rig.list.Progress.find(" items  "), std::string::npos);
  }
}

TEST(FilePanelListing, NextFragmentRecordStopsAtTheOrdersEnd) {
  PanelItemArray items;
  MftFragmentTable table;
  FragmentOrder order;
  table.Count = 2;
  table.Fragments[0] = MftFragment{100, 0, 2, 2, 8, 8, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 1, 0};
  table.Fragments[1] = MftFragment{900, 50, 1, 2, 8, 8, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 1, 0};
  BuildFragmentOrder(order, &table);
  ASSERT_EQ(order.Count, 2);
  // The byte after the order's last valid entry names a fragment that does
  // not exist: it must never be read.
  order.Order[2] = 200;
  PanelScanState scan;
  scan.Document = {nullptr, &table, &order, &items};
  std::vector<std::pair<int32_t, int32_t>> seen{{scan.FragmentIndex, scan.CurrentRecord = 0}};
  while (NextFragmentRecord(scan)) seen.push_back({scan.FragmentIndex, scan.CurrentRecord});
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}, {1, 50}}));
  EXPECT_EQ(scan.FragmentIndex, 2);
  EXPECT_FALSE(NextFragmentRecord(scan));
}

// A listing whose array takes only 32 items ends its pass at the 32nd add;
// the $MFT pass after it adds nothing.
TEST(FilePanelListing, AFullArrayEndsThePassAtItsLastItem) {
  PanelRig rig;
  const std::string image = ntfs_test::KitImage("ntfs-names");
  ASSERT_TRUE(rig.Mount(image));
  const int32_t deep = panel_test::Ntfsls(image, "/").at("Deep");
  rig.items.Limit = 32;
  rig.Start(deep, false);
  int steps = 0;
  while (rig.scan.Mode == ScanMode::IndexScan) {
    ScanStep(rig.scan);
    ++steps;
  }
  EXPECT_EQ(rig.items.Count(), 32);
  EXPECT_LE(steps, 40);
  rig.Finish();
  EXPECT_EQ(rig.items.Count(), 32);
  EXPECT_EQ(rig.list.Range, 34);
  for (const Line& line : rig.Lines()) EXPECT_NE(line.Name, "--");
}

// A heap that has no block for more items says so on the progress row.
TEST(FilePanelListing, AnExhaustedHeapIsShownOnTheProgressRow) {
  PanelRig rig;
  const std::string image = ntfs_test::KitImage("ntfs-names");
  ASSERT_TRUE(rig.Mount(image));
  const int32_t deep = panel_test::Ntfsls(image, "/").at("Deep");
  rig.Start(deep, false);
  for (int i = 0; i < 5; ++i) ScanStep(rig.scan);
  ASSERT_GT(rig.items.Count(), 0);
  // The next allocation is the array's second block; fill the first.
  while (rig.items.Count() < PanelItemArray::BlockItems) rig.items.Append(rig.items.At(0));
  host::FailHeapAllocation(1);
  rig.Finish();
  host::FailHeapAllocation(0);
  EXPECT_EQ(rig.items.Count(), PanelItemArray::BlockItems);
  EXPECT_NE(rig.list.Progress.find("Out of memory"), std::string::npos) << rig.list.Progress;
}

// Folders found late go after the folders before them and before every
// file, and the focused item keeps its line's item.
TEST(FilePanelListing, TheFocusedItemStaysOnItsItemWhileFoldersAreInserted) {
  PanelRig rig;
  ASSERT_TRUE(rig.Mount(ntfs_test::KitImage("ntfs-names")));
  rig.Start(5, false);
  PanelItem focused{};
  while (rig.scan.Mode == ScanMode::IndexScan) {
    const int updates = rig.list.Updates;
    ScanStep(rig.scan);
    if (rig.items.Count() == 3 && rig.scan.FocusedItem < 0) {
      rig.scan.FocusedItem = 2;
      focused.Bits = rig.items.At(2);
    } else if (rig.scan.FocusedItem >= 0) {
      ASSERT_EQ(rig.items.At(rig.scan.FocusedItem), focused.Bits);
      if (rig.list.Updates != updates) {
        EXPECT_EQ(rig.list.Focus, rig.scan.FocusedItem + 2);
      }
    }
  }
  EXPECT_GT(rig.scan.FocusedItem, 2);
}

// Items read back: a position that is no longer the start of an entry
// gives nothing; names of records are cut after 25 characters; the line
// cache keeps the 32 most recent, most recent first.
TEST(FilePanelReadBack, PositionsNamesAndTheLineCache) {
  PanelRig rig;
  const std::string image = ntfs_test::KitImage("ntfs-names");
  ASSERT_TRUE(rig.Mount(image));
  const int32_t deep = panel_test::Ntfsls(image, "/").at("Deep");
  rig.List(deep);
  ASSERT_GT(rig.items.Count(), 40);
  int32_t record = 0, kind = 0;
  int64_t position = 0;
  UnpackPanelItem(PanelItem{rig.items.At(0)}, record, kind, position);
  MemBlock buffer = nullptr;
  EXPECT_FALSE(ReadIndexEntryAt(rig.scan, buffer, position).empty());
  MemFree(buffer);
  for (int64_t wrong : {position + 8, position - 8, int64_t(-1), int64_t(1) << 40}) {
    EXPECT_TRUE(ReadIndexEntryAt(rig.scan, buffer, wrong).empty()) << wrong;
    if (buffer) MemFree(buffer);
  }

  FileLineInfo info;
  char full[260];
  ASSERT_TRUE(GetPanelItemInfo(rig.scan, deep, PanelItem{rig.items.At(0)}, info, full));
  EXPECT_EQ(std::strlen(full), 180u);
  EXPECT_EQ(std::strlen(info.Name), 25u);
  PanelItem asRecord;
  ASSERT_TRUE(PackPanelItem(info.RecordNumber, MftItemKind, 0, asRecord));
  ASSERT_TRUE(GetPanelItemInfo(rig.scan, deep, asRecord, info, full));
  EXPECT_EQ(std::string(info.Name), std::string(full, 22) + "...");
  EXPECT_EQ(info.ExtensionRecord, 0);
  EXPECT_NE(info.Modified, 0u);

  FileLineCache cache;
  for (int32_t i = 0; i < 33; ++i) ASSERT_NE(cache.Lookup(rig.scan, deep, PanelItem{rig.items.At(i)}), nullptr);
  EXPECT_EQ(cache.Count, 32);
  EXPECT_EQ(cache.Entries[0].Key.Bits, rig.items.At(32));
  EXPECT_EQ(cache.Entries[31].Key.Bits, rig.items.At(1));  // item 0 was dropped
  const FileLineInfo* hit = cache.Lookup(rig.scan, deep, PanelItem{rig.items.At(5)});
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit, &cache.Entries[0]);
  EXPECT_EQ(cache.Entries[0].Key.Bits, rig.items.At(5));
  EXPECT_EQ(cache.Entries[1].Key.Bits, rig.items.At(32));
  EXPECT_EQ(cache.Count, 32);
}

}  // namespace
