// The Tools menu through the disk window with the shared views, as a user
// types it: the special-sector searches and Search again (every hit of
// sigfind, the view each hit is shown in with the backup-copy rules), the
// record searches that this edition does not have, the three sector-range
// tools at the cursor (against dd and cmp -l, the question, a No that
// leaves the drive read-only, the views asked first), the recovery's steps
// after Ctrl+U, and which program carries the record search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/DiskWindow.h"
#include "shell/Recovery.h"
#include "shell/SectorSearch.h"
#include "tests/shell/DiskWindowRig.h"
#include "tests/shell/MemoryStream.h"
#include "tests/shell/ToolsWindowRig.h"
#include "viewer/ObjectView.h"

namespace tools_rig {
namespace {

namespace fs = std::filesystem;

class ToolsDispatchTest : public ToolsWindowTest {};

std::string Padded(int32_t sector) {
  char text[16];
  std::snprintf(text, sizeof text, "%11d", sector);
  return text;
}

TEST_F(ToolsDispatchTest, TheBootSignatureSearchAndSearchAgainWalkEverySigfindHitBehindTheCursor) {
  const std::string sample = KitImage("sample");
  ASSERT_NE(OpenWindow(sample, "ro"), nullptr);
  const std::vector<int32_t> all = SigfindBlocks("-o 510 55AA", sample);
  ASSERT_GT(all.size(), 5u);
  ASSERT_EQ(all.front(), 0) << "the cursor's own sector";
  ASSERT_EQ(window->CurrentSector, 0);
  const std::vector<int32_t> expected(all.begin() + 1, all.end());

  SpecialSearch(BootSignatureItem);
  Note();
  for (size_t i = 0; i < expected.size(); ++i) {
    SearchAgainKey();
    Note();
  }
  Run();
  ASSERT_EQ(shown.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(shown[i].record, expected[i]);
    EXPECT_EQ(shown[i].first, 0) << "on the whole disk";
    EXPECT_EQ(shown[i].kind, ViewKind::Text);
    EXPECT_EQ(shown[i].sector, expected[i]);
    EXPECT_NE(shown[i].message.find(" Phys. sector: " + Padded(expected[i])), std::string::npos) << shown[i].message;
    EXPECT_NE(shown[i].message.find("<Ctrl+G> - search next"), std::string::npos) << shown[i].message;
  }
  // Past the last one: "Not found", and the view stays.
  EXPECT_EQ(shown.back().message, "Not found");
  EXPECT_EQ(shown.back().record, expected.back());
  EXPECT_EQ(SearchType, SearchKind::BootSignature);
}


// Boot sectors of the sample's volumes planted where the backup-copy rules
// do and do not apply: each hit is shown in the boot record view of its
// kind, copies as copies.
TEST_F(ToolsDispatchTest, TheBootSectorSearchShowsEachHitInTheBootRecordViewOfItsKind) {
  const std::string sample = KitImage("sample");
  const std::string image = PrivateStamped(4000, "boot-kinds");
  ASSERT_NE(OpenWindow(image), nullptr);
  const int32_t track = window->Disk->SectorsPerTrack;
  ASSERT_GT(track, 8);
  const std::vector<uint8_t> disk = FileBytes(sample);
  auto sectorOf = [&](int64_t s) { return std::vector<uint8_t>(disk.begin() + s * 512, disk.begin() + s * 512 + 512); };
  // Pairs of a main boot sector and its backup where the volume puts them
  // (the NTFS totals rewritten to fit this disk), placed where track rules
  // would misread them: a FAT32 main 6 sectors into a track, an NTFS main
  // on a track's last sector. A lone NTFS backup near the end, its main
  // gone, is a copy because its volume would not fit on the disk from it.
  const struct {
    int64_t source;  // a boot sector of the sample
    int32_t at;
    int64_t ntfsTotal;  // 0: as it is
    ViewKind kind;
  } cases[] = {
      {149504, 3 * track + 10, 0, ViewKind::FatBoot},
      {67584, 5 * track + 6, 0, ViewKind::Fat32Boot},
      {67584, 5 * track + 12, 0, ViewKind::Fat32BootCopy},
      {2048, 8 * track - 1, 1000, ViewKind::NtfsBoot},
      {2048, 8 * track - 1 + 1000, 1000, ViewKind::NtfsBootCopy},
      {2048, 3990, 3000, ViewKind::NtfsBootCopy},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = sectorOf(c.source);
    for (int i = 0; c.ntfsTotal && i < 8; ++i) bytes[0x28 + i] = uint8_t(c.ntfsTotal >> (8 * i));
    FILE* f = std::fopen(image.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, long(c.at) * 512, SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  SpecialSearch(BootSectorItem);
  Note();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SearchAgainKey();
    Note();
  }
  Run();
  ASSERT_EQ(shown.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].at);
    EXPECT_EQ(shown[i].record, cases[i].at);
    EXPECT_EQ(shown[i].kind, cases[i].kind);
  }
  EXPECT_EQ(shown.back().message, "Not found");
}

struct MmlsRow {
  int32_t start;
  std::string what;
};
std::vector<MmlsRow> Mmls(const std::string& image) {
  std::vector<MmlsRow> rows;
  FILE* pipe = ::popen(("mmls '" + image + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return rows;
  char line[512];
  int slot = 0;
  long start = 0, end = 0, length = 0;
  char what[256];
  while (std::fgets(line, sizeof line, pipe))
    if (std::sscanf(line, "%d: %*s %ld %ld %ld %255[^\n]", &slot, &start, &end, &length, what) == 5)
      rows.push_back({int32_t(start), what});
  ::pclose(pipe);
  return rows;
}

// An edition without some of the structure views.
class EditionWithout : public ShellEdition {
 public:
  explicit EditionWithout(std::vector<ViewKind> missing) : missing_(std::move(missing)) {}
  ViewBuilder BuilderFor(ViewKind kind) override {
    for (ViewKind m : missing_)
      if (m == kind) return nullptr;
    return ShellEdition::BuilderFor(kind);
  }

 private:
  std::vector<ViewKind> missing_;
};

// The extended tables of a track-aligned disk, in the partition table view;
// a program without that view shows them as data, and Search again goes on
// behind each one instead of finding it again.
TEST_F(ToolsDispatchTest, ThePartitionTableSearchShowsTablesInTheirViewOrAsDataWithoutOne) {
  const std::string folder = img::Dir() + "/partitions";
  ASSERT_EQ(Sh("tools/images/partitions-images.bash '" + folder + "' classic >/dev/null 2>&1"), 0);
  const std::string image = folder + "/classic.img";
  std::vector<int32_t> tables;
  for (const MmlsRow& r : Mmls(image))
    if (r.what.find("Extended Table") != std::string::npos) tables.push_back(r.start);
  ASSERT_GE(tables.size(), 3u);

  EditionWithout noTableView({ViewKind::PartitionTable});
  for (ShellEdition* edition : {static_cast<ShellEdition*>(&window_rig::Edition()),
                                static_cast<ShellEdition*>(&noTableView)}) {
    const bool hasView = edition != &noTableView;
    SCOPED_TRACE(hasView ? "with the view" : "without it");
    SetShellEdition(edition);
    shown.clear();
    ASSERT_NE(OpenWindow(image, "ro"), nullptr);
    SpecialSearch(PartitionTableItem);
    Note();
    for (size_t i = 0; i < tables.size(); ++i) {
      SearchAgainKey();
      Note();
    }
    Run();
    ASSERT_EQ(shown.size(), tables.size() + 1);
    for (size_t i = 0; i < tables.size(); ++i) {
      EXPECT_EQ(shown[i].record, tables[i]);
      EXPECT_EQ(shown[i].kind, hasView ? ViewKind::PartitionTable : ViewKind::Text);
    }
    EXPECT_EQ(shown.back().message, "Not found");
    DestroyView(window);
    window = nullptr;
    host::DetachAllDisks();
  }
}

// This edition has no record search: the commands are taken, Search again
// repeats them, and nothing is read or shown.
TEST_F(ToolsDispatchTest, TheRecordSearchesOfAProgramWithoutThemDoNothing) {
  ASSERT_NE(OpenWindow(KitImage("ntfs-c4096"), "ro"), nullptr);
  for (int item : {MftRecordItem, DirRecordItem}) {
    SpecialSearch(item);
    Note();
    SearchAgainKey();
    Note();
  }
  Then([] { host::ClearDiskCallLog(); });
  SearchAgainKey();
  Then([] { EXPECT_TRUE(host::DiskCallLog().empty()); });
  Run();
  for (const Shown& s : shown) {
    EXPECT_EQ(s.record, shown.front().record);
    EXPECT_EQ(s.message, "");
  }
  EXPECT_EQ(SearchType, SearchKind::IndexRecord);
  EXPECT_TRUE(CommandEnabled(CmdSearchAgain));
}

TEST_F(ToolsDispatchTest, WriteSectorsToFileTakesTheRangeFromTheCursorAndEqualsDd) {
  const std::string image = img::Stamped(3000);
  ASSERT_NE(OpenWindow(image, "ro"), nullptr);
  const std::string out = dir + "/dump.bin";
  GotoSector(1234);
  Tools(SectorsToFileItem);
  // The count; the first sector stays as proposed.
  ClearLine();
  Type("10");
  Key(Enter);
  EnterName(out);
  Run();
  ASSERT_EQ(window->CurrentSector, 1234);
  ASSERT_EQ(Sh("dd if='" + image + "' of='" + out + ".dd' bs=512 skip=1234 count=10 2>/dev/null"), 0);
  EXPECT_EQ(FileBytes(out), FileBytes(out + ".dd"));
  EXPECT_EQ(FileBytes(out).size(), 5120u);
}

// Fill zero sectors asks first: Cancel leaves the image and the drive as
// they were; OK zeroes exactly the sectors chosen, and the view at the
// cursor shows them reloaded.
TEST_F(ToolsDispatchTest, FillZeroSectorsAsksFirstAndChangesExactlyTheSectorsChosen) {
  const std::string pristine = img::Stamped(3000);
  const std::string image = PrivateStamped(3000, "fill-zero");
  ASSERT_NE(OpenWindow(image), nullptr);
  GotoSector(100);
  Tools(FillZeroItem);
  ClearLine();
  Type("3");
  Key(Enter);
  Answer(Enter);  // the focus is on Cancel
  Then([&] {
    EXPECT_TRUE(CmpLines(pristine, image).empty());
    EXPECT_FALSE(DriveWritable());
  });
  Tools(FillZeroItem);
  ClearLine();
  Type("3");
  Key(Enter);
  Key(Tab);  // from Cancel to OK
  Answer(Enter);
  Run();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "3 sector(s) starting from physical|sector 100 will be overwritten.|Continue this operation?");
  EXPECT_EQ(boxes[1], boxes[0]);
  EXPECT_TRUE(DriveWritable());
  EXPECT_EQ(DifferingSectors(pristine, image), (std::vector<int64_t>{100, 101, 102}));
  const std::vector<uint8_t> bytes = FileBytes(image);
  for (size_t i = 100 * 512; i < 103 * 512; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // The broadcast reached the view: it holds the zeros now.
  ASSERT_NE(window->CurrentView, nullptr);
  EXPECT_EQ(window->CurrentView->Descriptor.CursorRecord, 100);
  const uint8_t* shownBytes = window->CurrentView->Descriptor.RecordBuffer;
  ASSERT_NE(shownBytes, nullptr);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(shownBytes[i], 0) << i;
}

TEST_F(ToolsDispatchTest, WriteFileToSectorsWritesTheWholeSectorsOfTheFileAtTheCursor) {
  const std::string pristine = img::Stamped(3000);
  const std::string image = PrivateStamped(3000, "file-to-sectors");
  ASSERT_NE(OpenWindow(image), nullptr);
  const std::string file = dir + "/source.bin";
  std::vector<uint8_t> data(3 * 512 + 100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + 5);
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  GotoSector(2000);
  Tools(FileToSectorsItem);
  EnterName(file);
  Key(Enter);  // 3 sectors from 2000, as proposed
  Key(Tab);
  Answer(Enter);
  Run();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "3 sector(s) starting from physical|sector 2000 will be overwritten.|Continue this operation?");
  EXPECT_EQ(DifferingSectors(pristine, image), (std::vector<int64_t>{2000, 2001, 2002}));
  const std::vector<uint8_t> bytes = FileBytes(image);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 3 * 512, bytes.begin() + 2000 * 512));
  EXPECT_TRUE(NoHandleLeftOpen());
}

// The views are asked before a tool starts: Cancel to the save question
// keeps the edit and runs no tool; No drops the edit and the tool asks for
// its range.
TEST_F(ToolsDispatchTest, TheViewsAreAskedFirstAndCancelRunsNoTool) {
  const std::string image = PrivateStamped(3000, "ask-first");
  ASSERT_NE(OpenWindow(image), nullptr);
  GotoSector(50);
  Key(ScanE, host::ModCtrl);  // edit mode
  Char('Z');
  Then([&] { ASSERT_TRUE(window->CurrentView->Descriptor.Modified); });
  for (int item : {SectorsToFileItem, FileToSectorsItem, FillZeroItem}) {
    Tools(item);
    Answer(Esc);  // "Sector 50 was modified. Save?" cancelled
    Then([&] { EXPECT_TRUE(window->CurrentView->Descriptor.Modified); });
  }
  Tools(FillZeroItem);
  Key(Tab);  // Yes, Cancel, No
  Key(Tab);
  Answer(Enter);
  Then([] { EXPECT_NE(host::DumpScreen().find("Select physical sectors"), std::string::npos); });
  Key(Esc);  // the range form
  Run();
  ASSERT_EQ(boxes.size(), 4u);
  for (const std::string& b : boxes) EXPECT_EQ(b, "Sector 50 was modified.|Save?");
  EXPECT_FALSE(window->CurrentView->Descriptor.Modified);
  EXPECT_TRUE(CmpLines(img::Stamped(3000), image).empty());
  EXPECT_FALSE(DriveWritable());
}

bool ProposeName(const ObjectDescriptor&, std::span<char> name) {
  std::snprintf(name.data(), name.size(), "NAME");
  return true;
}

// Ctrl+U on a view of a stream: the view hands a copy of its object to the
// window, and the window runs the recovery's steps on it, one a turn.
TEST_F(ToolsDispatchTest, CtrlUOnAStreamRunsTheRecoveryStepsOnTheWindowsSlot) {
  ASSERT_NE(OpenWindow(img::Stamped(3000), "ro"), nullptr);
  RecoveryDirectory[0] = 0;
  RecoveryNameOf = ProposeName;
  host::SetEnv("TEMP", dir.c_str());
  ObjectDescriptor& slot = window->DescriptorSlot;
  InitDescriptor(slot, nullptr, window->Disk, ObjectKind::Stream);
  slot.Stream = new MemoryStream(1500, -1);
  slot.ViewKind = ViewKind::Hex;
  ASSERT_TRUE(window->RebuildObjectView(RebuildMode::ReplaceObject));
  ObjectView* view = window->CurrentView;
  std::string proposal;
  Key(ScanU, host::ModCtrl);
  Then([&] { proposal = RecoveryFileName; });
  Key(Enter);
  Run();
  RecoveryNameOf = nullptr;
  EXPECT_EQ(proposal, dir + "/NAME");
  const std::vector<uint8_t> file = FileBytes(dir + "/NAME");
  ASSERT_EQ(file.size(), 1500u);
  for (size_t i = 0; i < file.size(); ++i) ASSERT_EQ(file[i], MemoryStream::Byte(i)) << i;
  EXPECT_EQ(slot.ViewKind, ViewKind::None) << "the copy is freed at the end";
  EXPECT_EQ(RecoverySource, nullptr);
  EXPECT_EQ(window->CurrentView, view) << "the view stays";
  EXPECT_EQ(view->Descriptor.Kind, ObjectKind::Stream);
  EXPECT_TRUE(NoHandleLeftOpen());
}

// The record search is only in the NTFS program: the FAT program, whose
// edition is the shared one, must not carry it.
TEST(ShellEditions, OnlyTheNtfsProgramCarriesTheRecordSearch) {
  const char* binDir = std::getenv("BRINDEMAR_BINARY_DIR");
  const fs::path bin = binDir ? binDir : BRINDEMAR_BINARY_DIR;
  auto defines = [&](const std::string& program) {
    const std::string path = (bin / program).string();
    EXPECT_TRUE(fs::exists(path)) << path;
    return Sh("nm -C --defined-only '" + path + "' | grep -q 'SearchRecordSignature(int, PhysicalDisk\\*, int)'") == 0;
  };
  EXPECT_TRUE(defines("brindemar-ntfs"));
  EXPECT_FALSE(defines("brindemar-fat"));
}

}  // namespace
}  // namespace tools_rig
