// The Partitions dialog and the scan range dialog on a headless screen over
// the partition fixture images: the list's lines, the buttons, the
// correspondence choice, the tracking that makes the disk window follow,
// and the range correction.
#include "disk/PartitionDialog.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/MessageLine.h"
#include "disk/PartitionCommands.h"
#include "disk/PhysicalDisk.h"
#include "disk/ScanRangeDialog.h"
#include "host/Heap.h"
#include "host/Keyboard.h"
#include "host/Mouse.h"
#include "host/ScreenDump.h"
#include "tests/disk/PartitionViewsRig.h"
#include "tests/ui/ScriptedUi.h"
#include "tests/ui/TestEvents.h"
#include "ui/Commands.h"

namespace {

using partition_views::OpenDisk;
using partition_views::PartitionImage;
using partition_views::ScreenText;
using test_events::TakePosted;  // the events left in the queue once the dialog has gone

constexpr uint8_t Enter = 0x1C, Esc = 0x01, Down = 0x50, Up = 0x48, Tab = 0x0F;
constexpr uint8_t LetterR = 0x13, LetterL = 0x26, LetterN = 0x31, LetterP = 0x19;

// Stands for the disk window under the dialog: takes the broadcasts that
// the tracked list sends, as the window would.
class WindowStandIn : public View {
 public:
  WindowStandIn() : View(Rect(0, 0, 80, 24)) { EventMask |= EvBroadcast; }
  void HandleOwnEvent(Event& event) override {
    if (event.what != EvBroadcast) return;
    if (event.command == CmdShowPartitionSector) {
      const auto* e = reinterpret_cast<const PartitionEntry*>(event.info);
      seen.push_back("sector " + std::to_string(e->FirstSector));
    } else if (event.command == CmdGotoTableEntry) {
      seen.push_back("entry of row " + std::to_string(event.info));
    }
  }
  std::vector<std::string> seen;
};

// A click at (x, y) of a view where the view stands now.
[[maybe_unused]] void ClickAt(const View* view, int x, int y) {
  Point p;
  view->MakeGlobal(Point{int16_t(x), int16_t(y)}, p);
  host::QueueMouseReport(p.x, p.y, 0);
  host::QueueMouseReport(p.x, p.y, 1);
  host::QueueMouseReport(p.x, p.y, 0);
}

class PartitionDialogTest : public scripted::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window = new WindowStandIn();
    TheScreenView->Insert(window);
  }
  void TearDown() override {
    DestroyView(window);
    UiTest::TearDown();
  }
  // The dialog on the screen (the front view), nil when none.
  static PartitionDialog* Front() {
    return dynamic_cast<PartitionDialog*>(TheScreenView->ChildAt(0));
  }
  // Every line of the list over the disk's rows; grey rows marked "~".
  static std::vector<std::string> Lines(PartitionList& list) {
    auto* view = new PartitionListView(Rect(0, 0, 62, 8), &list, false);
    std::vector<std::string> lines;
    for (int16_t i = 0; i < list.RowCount; ++i) {
      char text[MaxItemText + 1];
      ListColours colours;
      colours.Attr = ListItemAttr;
      view->GetText(i, text, 60, colours);
      lines.push_back((colours.Attr == 0x87 ? "~" : " ") + ScreenText(text));
    }
    DestroyView(view);
    return lines;
  }
  // Moves the list's focus to the row shown at `position` with the Down key.
  static void FocusByKeys(int position) {
    Key(0x47, 0, true);  // Home
    for (int i = 0; i < position; ++i) Key(Down, 0, true);
  }

  WindowStandIn* window = nullptr;
  OpenDisk image;
};

// The lines of every row of real layouts, one table row per image: the
// tree of the 05h chain with its gaps; the loose rows that "Load boot inf"
// finds (B and C, no Pri or Log, grey); a found table and its children;
// overlapping primaries and an extended partition cut at the disk's end;
// the surplus beyond the geometry.
TEST_F(PartitionDialogTest, ListLinesOfRealLayouts) {
  struct Case {
    const char* image;
    bool bootInfo;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"chain05", true,
       {"~    Table             ■            0 -      20159 ",
        "~ unallocated          ╞           63 -       2047 992.5 kiB",
        "  06:FAT     Pri   Tx. ├x        2048 -       6143  2.00 MiB",
        "~ 05:Extended          └■        6144 -      20159 ",
        "~ unallocated           ╞        6207 -       8191 992.5 kiB",
        "  83:Unknown Log   Tx.  ├x       8192 -      10239  1.00 MiB",
        "~ 05:Table              ├■      10240 -      15287 ",
        "~ unallocated           │╞      10303 -      12287 992.5 kiB",
        "  07:NTFS    Log   Txx  │└x     12288 -      15287  1.46 MiB",
        "~ 05:Table              └■      15288 -      20159 ",
        "~ unallocated            ╞      15351 -      17335 992.5 kiB",
        "  0B:FAT32   Log   Txx   └x     17336 -      20159  1.38 MiB"}},
      {"lost", true,
       {"~    Table             ■            0 -      83663 ",
        "  06:FAT     Pri   TB. ├■          63 -       5039  2.43 MiB",
        "~ unallocated          ╞         5040 -      82151 37.65 MiB",
        "~    FAT           .B. │         5040 -      10079  2.46 MiB",
        "~    FAT32         .xC │        10080 -      77111 32.73 MiB",
        "~    NTFS          .xC │        77112 -      82151  2.46 MiB",
        "  01:FAT     Pri   TB. ├■       82152 -      83159 504.0 kiB",
        "~ unallocated          ╘        83160 -      83663 252.0 kiB"}},
      {"named", true,
       {"~    Table             ■            0 -      20159 ",
        "  06:FAT     Pri   Tx. ├x          63 -       5039  2.43 MiB",
        "~ unallocated          ╞         5040 -      10079  2.46 MiB",
        "~    Table found       │         5040              ",
        "~ 06:FAT           Tx. │  x      5103 -      10079  2.43 MiB",
        "  07:NTFS    Pri   Txx ├x       10080 -      15119  2.46 MiB",
        "~ 05:Extended          └■       15120 -      20159 ",
        "  0B:FAT32   Log   Txx  └x      15183 -      20159  2.43 MiB"}},
      {"overlong", false,
       {"~    Table             ■            0 -      20159 ",
        "  06:FAT     Pri   T.. ├           63 -      10079! 4.89 MiB",
        "  83:Unknown Pri   T.. ├         2016!-       3023 504.0 kiB",
        "  07:NTFS    Pri   T.. ├         6048!-       7055 504.0 kiB",
        "~ 05:Extended          └■       10080 -      20159!",
        "  06:FAT     Log   T..  ├       10143 -      12095 976.5 kiB",
        "~ unallocated           ╘       12096 -      20159  3.94 MiB"}},
      // 700 sectors past the last whole cylinder: the disk still ends at
      // its last sector, as the drive reports it.
      {"surplus", true,
       {"~    Table             ■            0 -      20859 ",
        "~ unallocated          ╞           63 -       2047 992.5 kiB",
        "  06:FAT     Pri   Tx. ├x        2048 -      10239  4.00 MiB",
        "~ unallocated          ╘        10240 -      20859  5.19 MiB"}},
      // Partitioned on 1 MiB boundaries, the last logical drive ending at
      // the disk's last sector: nothing runs past the disk; every boot
      // sector and NTFS backup is found.
      {"aligned", true,
       {"~    Table             ■            0 -     102399 ",
        "~ unallocated          ╞           63 -       2047 992.5 kiB",
        "  06:FAT     Pri   TB. ├■        2048 -      10239  4.00 MiB",
        "  07:NTFS    Pri   TBC ├■       10240 -      18431  4.00 MiB",
        "  0C:FAT32   Pri   TBC ├■       18432 -      88063 33.99 MiB",
        "~ 05:Extended          └■       88064 -     102399 ",
        "~ unallocated           ╞       88127 -      90111 992.5 kiB",
        "  01:FAT     Log   TB.  ├■      90112 -      94207  2.00 MiB",
        "~ 05:Table              └■      94208 -     102399 ",
        "~ unallocated            ╞      94271 -      96255 992.5 kiB",
        "  07:NTFS    Log   TBC   └■     96256 -     102399  3.00 MiB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    OpenDisk d;
    ASSERT_TRUE(d.Open(PartitionImage(c.image), c.bootInfo));
    EXPECT_EQ(Lines(d.List()), c.lines);
  }
}

// The lines of a list made by hand: a primary NTFS partition of 1000
// sectors at 63, the last row of level 1, its boot sector found, then its
// backup too.
TEST_F(PartitionDialogTest, ListLineOfAnNtfsPrimary) {
  PartitionList list;
  ASSERT_EQ(AddEntry(list, -1, -1, 0x05, 0, 20160), 0);
  const int ntfs = AddEntry(list, 0, 0, 0x07, 63, 1000);
  ASSERT_EQ(ntfs, 1);
  list.Rows[1].BootState = Found;
  EXPECT_EQ(Lines(list)[1], "  07:NTFS    Pri   TB. └■          63 -       1062 500.0 kiB");
  list.Rows[1].CopyState = Found;
  EXPECT_EQ(Lines(list)[1], "  07:NTFS    Pri   TBC └■          63 -       1062 500.0 kiB");
  // A loose row whose boot sector was looked for and not found.
  const int loose = MergeEntry(list, PartitionKind::Fat, 2000, 100, MergeSource::FromBootCopy);
  ASSERT_GE(loose, 0);
  list.Rows[std::size_t(loose)].BootState = NotFound;
  list.Rows[std::size_t(loose)].CopyState = NotFound;
  EXPECT_EQ(Lines(list)[2], "~    FAT           .xx    x      2000 -       2099 50.00 kiB");
}

// Ten-digit sectors keep a blank after the dash ("0 -2147472809" reads as a
// negative number).
TEST_F(PartitionDialogTest, TenDigitLastSectorsKeepABlankAfterTheDash) {
  PartitionList list;
  ASSERT_EQ(AddEntry(list, -1, -1, 0x05, 0, 2147472810), 0);
  ASSERT_EQ(AddEntry(list, 0, 0, 0x07, 1000000000, 1147472810), 1);
  const std::vector<std::string> lines = Lines(list);
  EXPECT_EQ(lines[0], "~    Table                          0 - 2147472809 ");
  EXPECT_NE(lines[1].find("└   1000000000 - 2147472809 547.2 GiB"), std::string::npos) << lines[1];
}

// A boot sector whose volume ends inside its partition belongs to the
// partition's row, which keeps the partition's sectors and shows the
// volume's size; so does a row whose entry gives no size.
TEST_F(PartitionDialogTest, ListLineShowsTheVolumesOwnSize) {
  PartitionList list;
  ASSERT_EQ(AddEntry(list, -1, -1, 0x05, 0, 20160), 0);
  const int fat = AddEntry(list, 0, 0, 0x06, 63, 1000);
  const int ntfs = AddEntry(list, 0, 1, 0x07, 2000, 0);
  ASSERT_EQ(MergeEntry(list, PartitionKind::Fat, 63, 900, MergeSource::FromBootSector), fat);
  ASSERT_EQ(MergeEntry(list, PartitionKind::Ntfs, 2000, 1001, MergeSource::FromBootSector), ntfs);
  EXPECT_EQ(Lines(list)[1], "  06:FAT     Pri   TB. ├■          63 -       1062 450.0 kiB");
  EXPECT_EQ(Lines(list)[2], "  07:NTFS    Pri   TB. └■        2000              500.5 kiB");
}

// Every partition that mmls lists is a line with the same first and last
// sector.
TEST_F(PartitionDialogTest, FirstAndLastSectorsAgreeWithMmls) {
  for (const char* name : {"four", "chain05", "chain0f", "classic", "lost", "named"}) {
    SCOPED_TRACE(name);
    const std::string path = PartitionImage(name);
    OpenDisk d;
    ASSERT_TRUE(d.Open(path, true));
    std::set<std::pair<long long, long long>> listed;
    for (const std::string& line : Lines(d.List())) {
      std::smatch m;
      static const std::regex sectors(R"(\s(\d+)!? -\s*(\d+))");
      if (std::regex_search(line, m, sectors)) listed.insert({std::stoll(m[1]), std::stoll(m[2])});
    }
    const std::string mmls = partition_views::RunCommand("mmls '" + path + "'");
    static const std::regex row(R"(\d+:\s+\d+:\d+\s+(\d+)\s+(\d+)\s+\d+\s+(.*))");
    int partitions = 0;
    std::istringstream lines(mmls);
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, row)) continue;
      ++partitions;
      EXPECT_TRUE(listed.count({std::stoll(m[1]), std::stoll(m[2])})) << line;
    }
    EXPECT_GT(partitions, 0) << mmls;
  }
}

// In mount mode the window follows the focus: the row given at the start at
// once, then each row the keys reach; Scan needs a size, Mount an NTFS row.
TEST_F(PartitionDialogTest, TrackedFocusMovesTheWindowAndSetsTheButtons) {
  ASSERT_TRUE(image.Open(PartitionImage("named"), true));
  struct Seen {
    int row;
    bool scan, mount;
  };
  std::vector<Seen> seen;
  std::vector<std::string> before;
  auto look = [&] {
    PartitionDialog* d = Front();
    seen.push_back({d->RowList->FocusedRow(), !d->ScanButton->Disabled, !d->MountButton->Disabled});
  };
  Then([&] {
    before = window->seen;
    look();
  });
  Key(Up, 0, true);  // the loose FAT16 that the found table names
  Then(look);
  Key(Up, 0, true);  // the found table: no size
  Then(look);
  Key(Esc);
  EXPECT_EQ(RunPartitionDialog(image.disk, true, 2), -1);
  EXPECT_EQ(before, std::vector<std::string>{"sector 10080"}) << "shown before the first key";
  EXPECT_EQ(window->seen,
            (std::vector<std::string>{"sector 10080", "sector 5103", "sector 5040"}));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].row, 2);
  EXPECT_TRUE(seen[0].scan);
  EXPECT_TRUE(seen[0].mount);
  EXPECT_FALSE(seen[1].mount) << "a FAT row is not mounted from a focus move";
  EXPECT_TRUE(seen[1].scan);
  EXPECT_FALSE(seen[2].scan) << "the found table has no size";
  EXPECT_TRUE(TakePosted().empty()) << "Cancel posts nothing";
}

// "Entries correspond" shows the table entry that describes the row and
// disables Mount; back to "Sectors correspond" the row's sectors show and
// Mount comes back, there for FAT rows too.
TEST_F(PartitionDialogTest, TheCorrespondenceChoiceSwitchesTheWindowAndMount) {
  ASSERT_TRUE(image.Open(PartitionImage("named"), true));
  std::vector<bool> mount;
  std::vector<uint8_t> mode;
  auto look = [&] {
    mount.push_back(!Front()->MountButton->Disabled);
    mode.push_back(image.List().SectorsCorrespond);
  };
  auto choose = [&](int item) { Then([=] { ClickAt(Front()->CorrespondChoice, 5, item); }); };
  Then(look);
  choose(1);
  Then(look);
  choose(0);
  Then(look);
  Then([] { ClickAt(Front()->RowList, 3, 4); });  // the loose FAT16
  Then(look);
  choose(1);
  choose(0);
  Then(look);
  Key(Esc);
  EXPECT_EQ(RunPartitionDialog(image.disk, true, 2), -1);
  EXPECT_EQ(mount, (std::vector<bool>{true, false, true, false, true}));
  EXPECT_EQ(mode, (std::vector<uint8_t>{1, 0, 1, 1, 1}));
  EXPECT_EQ(window->seen, (std::vector<std::string>{"sector 10080", "entry of row 2", "sector 10080",
                                                    "sector 5103", "entry of row 7", "sector 5103"}));
}

TEST_F(PartitionDialogTest, TheChoiceStartsOnTheListsCorrespondence) {
  ASSERT_TRUE(image.Open(PartitionImage("four")));
  for (uint8_t sectors : {0, 1}) {
    image.List().SectorsCorrespond = sectors;
    PartitionDialog* dialog = PartitionDialog::Create(&image.List(), true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->CorrespondChoice->Value, sectors ? 0u : 1u);
    EXPECT_EQ(dialog->Current, dialog->RowList);
    EXPECT_EQ(dialog->RowList->Focused, -1);
    DestroyView(dialog);
  }
}

// "Load boot inf" inserts the rows it finds before the focused one, which
// keeps the focus; "Reload tables" drops it.
TEST_F(PartitionDialogTest, LoadBootInfoKeepsTheRowAndReloadDropsIt) {
  ASSERT_TRUE(image.Open(PartitionImage("lost")));
  ASSERT_EQ(DisplayPositionOf(image.List(), 2), 3) << "the FAT12 primary";
  std::vector<int> rows, positions, counts;
  auto look = [&] {
    PartitionDialog* d = Front();
    rows.push_back(d->RowList->FocusedRow());
    positions.push_back(d->RowList->Focused);
    counts.push_back(image.List().RowCount);
  };
  Then(look);
  Key(LetterL, host::ModAlt);
  Then(look);
  Key(LetterR, host::ModAlt);
  Then(look);
  Key(Enter);
  EXPECT_EQ(RunPartitionDialog(image.disk, false, 2), -1) << "OK without a focus";
  EXPECT_EQ(rows, (std::vector<int>{2, 2, -1}));
  EXPECT_EQ(positions, (std::vector<int>{3, 6, -1}));
  EXPECT_EQ(counts, (std::vector<int>{5, 8, 5}));
}

// A double click presses the default button: OK gives the row; Mount, when
// enabled, also posts the mount command; a disabled Mount does nothing.
TEST_F(PartitionDialogTest, ADoubleClickPressesTheDefaultButton) {
  ASSERT_TRUE(image.Open(PartitionImage("named"), true));
  auto doubleClick = [&](int position) {
    Then([=] { ClickAt(Front()->RowList, 3, position); });
    Then([=] { ClickAt(Front()->RowList, 3, position); });
  };
  doubleClick(5);  // the NTFS primary
  EXPECT_EQ(RunPartitionDialog(image.disk, false, -1), 2);
  EXPECT_TRUE(TakePosted().empty()) << "nothing to mount outside mount mode";

  doubleClick(5);
  EXPECT_EQ(RunPartitionDialog(image.disk, true, -1), 2);
  std::vector<Event> events = TakePosted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].what, EvCommand);
  EXPECT_EQ(events[0].command, CmdMountFromBoot);
  EXPECT_EQ(events[0].view, nullptr);

  bool stayed = false;
  doubleClick(1);  // a FAT primary: Mount stays disabled
  Then([&] { stayed = Front() != nullptr; });
  Key(Esc);
  EXPECT_EQ(RunPartitionDialog(image.disk, true, -1), -1);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(TakePosted().empty());
}

// Scan closes the dialog and posts the row for the window, without a view
// (the list that sent it is gone by then). Outside mount mode it stays off.
TEST_F(PartitionDialogTest, ScanForNtfsPostsTheRowAfterTheDialogCloses) {
  ASSERT_TRUE(image.Open(PartitionImage("named"), true));
  Key(LetterN, host::ModAlt);
  EXPECT_EQ(RunPartitionDialog(image.disk, true, 2), -1);
  std::vector<Event> events = TakePosted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].command, CmdScanForNtfs);
  EXPECT_EQ(events[0].info, 2);
  EXPECT_EQ(events[0].view, nullptr);

  bool disabled = false;
  Then([&] { disabled = Front()->ScanButton->Disabled; });
  Key(LetterN, host::ModAlt);
  Key(Esc);
  EXPECT_EQ(RunPartitionDialog(image.disk, false, 2), -1);
  EXPECT_TRUE(disabled);
  EXPECT_TRUE(TakePosted().empty());
}

// A row that is not in the list (gone after a rebuild) leaves the list
// without focus and tells the window nothing.
TEST_F(PartitionDialogTest, ARowNotInTheListLeavesItWithoutFocus) {
  ASSERT_TRUE(image.Open(PartitionImage("four")));
  for (int row : {-1, 40, 63}) {
    int16_t focused = 0;
    Then([&] { focused = Front()->RowList->Focused; });
    Key(Esc);
    EXPECT_EQ(RunPartitionDialog(image.disk, true, row), -1);
    EXPECT_EQ(focused, -1) << row;
  }
  EXPECT_TRUE(window->seen.empty());
}

TEST_F(PartitionDialogTest, TheDialogOnTheScreen) {
  ASSERT_TRUE(image.Open(PartitionImage("chain05"), true));
  std::string picture;
  Then([&] {
    for (int y = 3; y < 22; ++y) picture += host::DumpRow(y) + "\n";
  });
  Key(Esc);
  RunPartitionDialog(image.disk, true, 5);
  // The NTFS logical focused and made visible, the root scrolled away.
  EXPECT_EQ(picture,
            "                                   Partitions\n"
            "\n"
            "            FSystem   Part. TBC      first sec -   last sec\n"
            "           unallocated          ╞           63 -       2047 992.5 kiB ↑\n"
            "           06:FAT     Pri   Tx. ├x        2048 -       6143  2.00 MiB ▒\n"
            "           05:Extended          └■        6144 -      20159           ■\n"
            "           unallocated           ╞        6207 -       8191 992.5 kiB ▒\n"
            "           83:Unknown Log   Tx.  ├x       8192 -      10239  1.00 MiB ▒\n"
            "           05:Table              ├■      10240 -      15287           ▒\n"
            "           unallocated           │╞      10303 -      12287 992.5 kiB ▒\n"
            "           07:NTFS    Log   Txx  │└x     12288 -      15287  1.46 MiB ↓\n"
            "         T - information from partitions tables  (•) Sectors correspond\n"
            "         B - information from boot sectors       ( ) Entries correspond\n"
            "         C - information from boot sectors copies\n"
            "\n"
            "                        Reload tables ▄                        Cancel  ▄\n"
            "                        ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀                       ▀▀▀▀▀▀▀▀▀▀\n"
            "                        Load boot inf ▄    Scan for NTFS ▄     Mount   ▄\n"
            "                        ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀    ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀    ▀▀▀▀▀▀▀▀▀▀\n");
}

// No memory for the dialog at any step: nil, and nothing kept.
TEST_F(PartitionDialogTest, DialogsThatCannotBeBuiltAreNilAndKeepNoMemory) {
  ASSERT_TRUE(image.Open(PartitionImage("four")));
  constexpr size_t Arena = 1 << 17;
  auto tryAt = [&](auto create) {
    bool built = false;
    for (size_t room = 0; !built && room < 16384; room += 8) {
      host::SetHeapSize(Arena);
      void* filler = host::HeapAlloc(Arena - room);
      ASSERT_NE(filler, nullptr);
      Dialog* made = create();
      built = made != nullptr;
      DestroyView(made);
      EXPECT_EQ(size_t(MemAvail()), room) << room << " bytes";
      host::HeapRelease(filler, Arena - room);
    }
    EXPECT_TRUE(built);
  };
  tryAt([&] { return PartitionDialog::Create(&image.List(), true); });
  tryAt([&] { return ScanRangeDialog::Create(&image.List()); });
  host::SetHeapSize(host::DefaultHeapSize);
}

// The scan range dialog ------------------------------------------------------------

class ScanRangeTest : public PartitionDialogTest {
 protected:
  static ScanRangeDialog* Range() { return dynamic_cast<ScanRangeDialog*>(TheScreenView->ChildAt(0)); }
  // The line's text replaced by `text`, as the user types it.
  static void Type(const std::string& text) {
    Then([] { ClickAt(Range()->RangeLine, 1, 0); });
    Key(0x4F, 0, true);  // End
    for (int i = 0; i < 24; ++i) Key(0x0E);
    for (char c : text) Char(uint8_t(c));
  }
};

// A typed range is corrected to the disk (20160 sectors) on OK, and the
// message line says so.
TEST_F(ScanRangeTest, TheTypedRangeIsCorrectedToTheDisk) {
  ASSERT_TRUE(image.Open(PartitionImage("four")));
  struct Case {
    const char* typed;
    int32_t first, last;
  };
  const Case cases[] = {
      {"100-200", 100, 200},       {"500-100", 500, 20159},      {"63-99999", 63, 20159},
      {"20159-20159", 0, 20159},   {"4294967295-5", 0, 5},       {"7-7", 7, 20159},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int32_t first = 1, last = 2;
    ShowMessageLine(nullptr);
    Type(c.typed);
    Key(Enter);
    EXPECT_EQ(RunScanRangeDialog(&image.List(), first, last), CmdOk);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    const std::string typed = c.typed;
    const std::string taken = std::to_string(c.first) + "-" + std::to_string(c.last);
    EXPECT_EQ(MessageLine.text, typed == taken ? std::string()
                                               : "Range " + typed + " taken as " + taken + " (the disk's sectors: 0-20159)");
  }
  // The value is selected as the line takes the focus: a range typed over it.
  int32_t f = 1, l = 2;
  Then([] { ClickAt(Range()->RangeLine, 1, 0); });
  for (char c : std::string("300-400")) Char(uint8_t(c));
  Key(Enter);
  EXPECT_EQ(RunScanRangeDialog(&image.List(), f, l), CmdOk);
  EXPECT_EQ(f, 300);
  EXPECT_EQ(l, 400);
  int32_t first = 1, last = 2;
  Type("500-100");
  Key(Esc);  // the line's text back to the value
  Key(Esc);
  EXPECT_EQ(RunScanRangeDialog(&image.List(), first, last), CmdCancel);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
}

// "Select from partitions list" opens the Partitions dialog on the row the
// line names, and the row chosen there fills the line.
TEST_F(ScanRangeTest, APartitionChosenFillsTheRange) {
  ASSERT_TRUE(image.Open(PartitionImage("named"), true));
  struct Step {
    int32_t first, last;
    int moveTo;            // display position chosen, -1 to cancel
    int shownRow;          // the row focused when the list opens
    std::string text;      // the line afterwards
  };
  const Step steps[] = {
      {0, 0, 5, -1, "10080-15119"},       // the NTFS primary
      {10080, 15119, -1, 2, "10080-15119"},
      {10080, 15119, 3, 2, "5040-20159"},  // the found table has no size
      {0, 0, 0, -1, "0-20159"},            // the root
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    int shown = -2;
    std::string text;
    bool onLine = false;
    Key(LetterP, host::ModAlt);
    Then([&] { shown = Front()->RowList->FocusedRow(); });
    if (s.moveTo >= 0) {
      FocusByKeys(s.moveTo);
      Key(Enter);
    } else {
      Key(Esc);
    }
    Then([&] {
      text = Range()->RangeLine->Text();
      onLine = Range()->Current == Range()->RangeLine;
    });
    Key(Esc);
    int32_t first = s.first, last = s.last;
    EXPECT_EQ(RunScanRangeDialog(&image.List(), first, last), CmdCancel);
    EXPECT_EQ(shown, s.shownRow);
    EXPECT_EQ(text, s.text);
    EXPECT_EQ(onLine, s.moveTo >= 0) << "the line is selected once it was filled";
  }
}

}  // namespace
