// The detection dialog under the user's keys and clicks, on a detector
// state set by hand (no scan runs): where the focus starts, the marks that
// Space and Ins toggle in the fragment list, Enter and a double click on a
// candidate, the answers to a mount request that cannot be carried out, and
// the manual parameters form with what it takes and what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "host/Machine.h"
#include "host/ScreenDump.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/MftFragments.h"
#include "ntfsui/NtfsDetectDialog.h"
#include "ntfsui/NtfsDetectionScan.h"
#include "ntfsui/NtfsDetector.h"
#include "ntfsui/OpenDetectedVolume.h"
#include "tests/shell/SectorToolsRig.h"
#include "ui/Button.h"

namespace sector_rig {
namespace {

constexpr uint8_t Space = 0x39, Ins = 0x52, ShiftMods = host::ModShift, AltMods = host::ModAlt;
constexpr uint8_t KeyM = 0x32, KeyV = 0x2F;
constexpr char CheckMark = char(0xFB);

class DetectionDialogTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    disk = OpenImage(KitImage("ntfs-basic"), "ro");
    ASSERT_NE(disk, nullptr);
    ASSERT_TRUE(CreateNtfsDetector(disk));
    d = NtfsDetectorOf(disk);
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    if (disk) FreePartitionList(disk);
    ToolTest::TearDown();
  }

  // A fragment of `count` records of 2 sectors (4 KB clusters, 4 KB index
  // records) at `sector`, its records numbered from `first`, of a volume
  // at 2048.
  void AddFragment(int32_t sector, int32_t first, int32_t count) {
    MftFragment& f = d->Fragments->Fragments[size_t(d->Fragments->Count++)];
    f = MftFragment{};
    f.FirstSector = sector;
    f.FirstRecord = first;
    f.RecordCount = count;
    f.SectorsPerRecord = 2;
    f.SectorsPerCluster = 8;
    f.SectorsPerIndexRecord = 8;
    f.Offset = 0;
    f.VolumeStart = 2048;
    SortFragmentsByStart(*d->Fragments);
  }
  void AddCandidate(const FoundNtfsVolume& v) { d->Volumes[size_t(d->VolumeCount++)] = v; }

  // The detection run as the menu runs it; the volume mounted, or nil.
  NtfsVolume* RunDetection() { return OpenDetectedVolume(disk, -1, -1, 0); }

  // Where the dialog's focus is.
  std::string FocusName() const {
    const NtfsDetectDialog* dialog = d->Dialog;
    if (!dialog || !dialog->Current) return "<none>";
    if (dialog->Current == dialog->CandidateList) return "candidates";
    if (dialog->Current == dialog->FragmentList) return "fragments";
    if (dialog->Current == dialog->StartList) return "starts";
    if (const auto* b = dynamic_cast<const Button*>(dialog->Current)) return b->Title;
    return "<other>";
  }
  // Whether the dialog is on the screen.
  static bool DialogShown() {
    for (int y = 0; y < 25; ++y)
      if (Row(y).find("Detect NTFS logical disks") != std::string::npos) return true;
    return false;
  }
  // The text rows inside the front view (a message box), trimmed and
  // joined by "|", noted as the next step; then the key answers it.
  void AnswerBox(uint8_t key, uint8_t mods = 0) {
    Then([this] {
      const View* box = TheScreenView->ChildAt(0);
      std::string text;
      Point at;
      box->MakeGlobal(Point{0, 0}, at);
      for (int y = at.y + 1; box && y < at.y + box->Size.y - 1; ++y) {
        std::string row = Row(y).substr(size_t(at.x + 1), size_t(box->Size.x - 2));
        const size_t a = row.find_first_not_of(' ');
        if (a == std::string::npos || row.find("OK") != std::string::npos || row.find("Yes") != std::string::npos ||
            row[a] == char(0xDF))
          continue;
        if (!text.empty()) text += "|";
        text += row.substr(a, row.find_last_not_of(' ') - a + 1);
      }
      boxes.push_back(text);
    });
    Key(key, mods);
  }
  // The value the screen shows after `label` (up to the next blank).
  static std::string ShownValue(const char* label) {
    for (int y = 0; y < 25; ++y) {
      const std::string row = Row(y);
      const size_t at = row.find(label);
      if (at == std::string::npos) continue;
      const size_t from = row.find_first_not_of(' ', at + std::strlen(label));
      if (from == std::string::npos) return "";
      return row.substr(from, row.find(' ', from) - from);
    }
    return "<none>";
  }
  // The marks of the fragment list's lines as the screen shows them: 'v'
  // for a check mark, '.' for none.
  std::string MarksShown(int lines) const {
    std::string marks;
    const Point at = FragmentLine(0);
    for (int i = 0; i < lines; ++i) marks += Row(at.y + i)[size_t(at.x)] == CheckMark ? 'v' : '.';
    return marks;
  }
  // The screen cell of fragment line i's first character (after the list's
  // own blank).
  Point FragmentLine(int i) const {
    Point p;
    d->Dialog->FragmentList->MakeGlobal(Point{1, int16_t(i)}, p);
    return p;
  }
  static void ClickOn(const View* view, int x, int y) {
    Point p;
    view->MakeGlobal(Point{int16_t(x), int16_t(y)}, p);
    host::QueueMouseReport(p.x, p.y, 0);
    host::QueueMouseReport(p.x, p.y, 1);
    host::QueueMouseReport(p.x, p.y, 0);
  }

  PhysicalDisk* disk = nullptr;
  NtfsDetector* d = nullptr;
};

// The dialog opens with the focus on Start/Stop, so that Space starts the
// scan; the scan, once started, hands the focus to the candidate list.
TEST_F(DetectionDialogTest, OpensWithTheFocusOnStartStop) {
  std::vector<std::string> focus;
  bool scanning = false;
  Then([&] { focus.push_back(FocusName()); });
  Key(Space);
  Then([&] {
    scanning = d->Dialog->Scanning;
    focus.push_back(FocusName());
  });
  Key(Esc);
  EXPECT_EQ(RunDetection(), nullptr);
  EXPECT_EQ(focus, (std::vector<std::string>{"&Start/Stop", "candidates"}));
  EXPECT_TRUE(scanning);
  EXPECT_FALSE(d->Dialog->Scanning) << "the scan stops with the dialog";
}

// While the dialog is open the scan advances one step per idle turn. A
// step that passes over a known fragment reads nothing, yet it is work:
// the machine must not sleep until the next key before the step after it.
TEST_F(DetectionDialogTest, EveryScanStepCountsAsWorkForTheIdleWait) {
  // A fragment over the whole disk: every chunk is passed over.
  AddFragment(0, 0, disk->TotalSectors / 2);
  OpenNtfsDetection(disk, -1, -1, 0);
  ASSERT_NE(d->Dialog, nullptr);
  StartNtfsScan(*d->Dialog);
  int steps = 0;
  while (d->Dialog->Scanning && steps < 1000) {
    const uint64_t before = host::ActivityCount();
    NtfsScanStep(*d->Dialog);
    if (d->Dialog->Scanning) {
      EXPECT_GT(host::ActivityCount(), before) << "step " << steps;
    }
    ++steps;
  }
  EXPECT_FALSE(d->Dialog->Scanning);
  EXPECT_GT(steps, 1);
}

// Space inverts the focused fragment's mark and stays on its line; Ins
// inverts it and moves to the next line, and on the last line only
// inverts it. Without a selected candidate nothing else changes.
TEST_F(DetectionDialogTest, SpaceAndInsToggleTheFocusedFragmentsMark) {
  AddFragment(2048 + 32, 0, 16);
  AddFragment(2048 + 400, 16, 16);
  AddFragment(2048 + 900, 32, 16);
  const struct {
    uint8_t key;
    const char* marks;  // after the key, lines 0..2
    int16_t focused;
  } steps[] = {
      {Space, "v..", 0}, {Space, "...", 0}, {Ins, "v..", 1}, {Ins, "vv.", 2},
      {Ins, "vvv", 2},   {Space, "vv.", 2}, {Ins, "vvv", 2},
  };
  std::vector<std::string> marks;
  std::vector<int16_t> focused;
  std::vector<std::string> flags;
  Then([&] { ClickOn(d->Dialog->FragmentList, 3, 0); });
  for (const auto& s : steps) {
    Key(s.key);
    Then([&] {
      marks.push_back(MarksShown(3));
      focused.push_back(d->Dialog->FragmentList->Focused);
      std::string f;
      for (int i = 0; i < 3; ++i) f += d->Fragments->Fragments[size_t(i)].Included ? 'v' : '.';
      flags.push_back(f);
    });
  }
  Key(Esc);
  EXPECT_EQ(RunDetection(), nullptr);
  ASSERT_EQ(marks.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(marks[i], steps[i].marks);
    EXPECT_EQ(flags[i], steps[i].marks);
    EXPECT_EQ(focused[i], steps[i].focused);
  }
}

// With a candidate selected, a mark set on a fragment that does not fit it
// is cleared again at once, and one that fits stays.
TEST_F(DetectionDialogTest, AMarkOnAFragmentOfAnotherVolumeDoesNotStay) {
  AddFragment(2048 + 32, 0, 16);
  AddFragment(9000, 16, 16);
  d->Fragments->Fragments[1].VolumeStart = 8000;  // another volume's records
  AddCandidate({2, 8, 8, 0, 2048, 0, -1});
  d->SelectedVolume = 0;
  std::vector<std::string> marks;
  Then([&] { ClickOn(d->Dialog->FragmentList, 3, 0); });
  for (uint8_t key : {Space, Ins, Space}) {
    Key(key);
    Then([&] { marks.push_back(MarksShown(2)); });
  }
  Key(Esc);
  EXPECT_EQ(RunDetection(), nullptr);
  EXPECT_EQ(marks, (std::vector<std::string>{"v.", "..", ".."}));
}

// Enter on a candidate line, or a double click with the left button, asks
// to mount it: its parameters come up in the mount form (cancelled here).
TEST_F(DetectionDialogTest, EnterAndADoubleClickOnACandidateAskToMountIt) {
  AddCandidate({2, 8, 8, 0, 2048, 16000, -1});
  d->SelectedVolume = 0;
  std::vector<std::string> forms;
  auto noteForm = [&] { Then([&] { forms.push_back(ShownValue("Start Sector:")); }); };
  // Enter: the focus goes to the candidate list first (a click on it).
  Then([&] { ClickOn(d->Dialog->CandidateList, 3, 0); });
  Key(Enter);
  noteForm();
  Key(Esc);
  EXPECT_EQ(RunDetection(), nullptr);

  Then([&] { ClickOn(d->Dialog->CandidateList, 3, 0); });
  Then([&] { ClickOn(d->Dialog->CandidateList, 3, 0); });
  noteForm();
  Key(Esc);
  EXPECT_EQ(RunDetection(), nullptr);
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms, (std::vector<std::string>{"2048", "2048"}));
}

// A mount request (Mount volume, Alt+V) that cannot be carried out says why
// and leaves the dialog open; a candidate whose start is unknown is mounted
// only when the user declines to scan on.
TEST_F(DetectionDialogTest, AMountRequestWithoutAUsableSelectionSaysWhy) {
  const std::string noDisks = "No logical disks found.|Scan drive first.";
  const std::string selectFirst = "Select logical disk first.";
  const std::string notDetected =
      "Some parameters were not detected.|Continue drive scanning?|(Otherwise allocated data will be unavailable).";
  const struct {
    const char* what;
    std::vector<FoundNtfsVolume> candidates;
    int16_t selected;
    int answer;  // the key that answers the box, 0 for no box
    std::string box;
    bool mounted;
  } cases[] = {
      {"no candidates", {}, -1, Enter, noDisks, false},
      {"none selected", {{2, 8, 8, 0, 2048, 1000, -1}}, -1, Enter, selectFirst, false},
      {"no MFT record size: nothing said, nothing mounted", {{0, 8, 8, 0, 2048, 1000, -1}}, 0, 0, "", false},
      {"unknown start, Yes: the scan goes on", {{2, 0, 0, -1, -1, 0, -1}}, 0, Enter, notDetected, false},
      {"unknown start, the box cancelled", {{2, 0, 0, -1, -1, 0, -1}}, 0, Esc, notDetected, false},
      {"unknown start, No: mounted over the whole disk", {{2, 0, 0, -1, -1, 0, -1}}, 0, Tab, notDetected, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d->VolumeCount = 0;
    for (const auto& v : c.candidates) AddCandidate(v);
    d->SelectedVolume = c.selected;
    boxes.clear();
    bool stayed = false;
    Key(KeyV, AltMods);
    if (c.answer == Tab) {
      // "&No" is the second button: Tab there, then Enter.
      AnswerBox(Tab);
      Key(Enter);
    } else if (c.answer != 0) {
      AnswerBox(uint8_t(c.answer));
    }
    if (!c.mounted) {
      Then([&] { stayed = DialogShown(); });
      Key(Esc);
    }
    NtfsVolume* volume = RunDetection();
    EXPECT_EQ(boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_EQ(volume != nullptr, c.mounted);
    if (!c.mounted) {
      EXPECT_TRUE(stayed);
    }
    if (volume) {
      EXPECT_EQ(volume->StartSector, 0);
      EXPECT_EQ(volume->TotalSectors, disk->TotalSectors);
      EXPECT_EQ(volume->SectorsPerCluster, 1);
      FreeVolume(volume);
    }
    EXPECT_TRUE(scripted::Steps().empty());
    scripted::Steps().clear();
  }
}

// The manual form (Manual params, Alt+M): the values typed become the
// selected candidate (a new one when there is none); a start of 0 is a
// start, -1 stands for an unknown one; sizes the volume cannot have are
// refused with a message and the form comes back; a cancelled form leaves
// no empty candidate.
TEST_F(DetectionDialogTest, TheManualFormTakesTheTypedValuesAndRefusesUnsoundOnes) {
  const std::string clusterFault = "The cluster size must be 1 to 256 sectors.";
  const std::string recordFault = "The MFT record size must be a whole number|of sectors, at most 32768 bytes.";
  const std::string startFault = "The start sector must be -1 (unknown) or more.";
  struct Row {
    uint16_t spr, spc, spi;
    int16_t offset;
    int32_t start, size;
  };
  const struct {
    const char* what;
    bool fromCandidate;  // a candidate at 2048 is selected, else there is none
    std::vector<std::string> typed;  // cluster, record, index, start, total; "" keeps the value shown
    std::vector<std::string> refused;  // the messages, in order; each followed by Esc on the form
    bool cancelled;
    int16_t count;  // candidates afterwards
    Row row;
  } cases[] = {
      {"a volume at sector 0", false, {"8192", "1024", "4096", "0", "16384"}, {}, false, 1, {2, 16, 8, 0, 0, 16384}},
      {"the start made unknown", true, {"", "", "", "-1", "500"}, {}, false, 1, {2, 8, 8, -1, -1, 500}},
      {"a start off the cluster lattice", true, {"4096", "", "", "2049", "9000"}, {}, false, 1, {2, 8, 8, 1, 2049, 9000}},
      {"a cluster below the sector size", false, {"256", "", "", "", ""}, {clusterFault}, true, 0, {}},
      {"a cluster of more than 256 sectors", false, {"262144", "", "", "", ""}, {clusterFault}, true, 0, {}},
      {"a record of no whole sectors", false, {"", "1000", "", "", ""}, {recordFault}, true, 0, {}},
      {"a start below -1", false, {"", "", "", "-2", ""}, {startFault}, true, 0, {}},
      {"the form cancelled", false, {}, {}, true, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d->VolumeCount = 0;
    d->SelectedVolume = -1;
    if (c.fromCandidate) {
      AddCandidate({2, 8, 8, 0, 2048, 7000, -1});
      d->SelectedVolume = 0;
    }
    boxes.clear();
    Key(KeyM, AltMods);
    if (c.typed.empty()) {
      Key(Esc);
    } else {
      // The focus starts on the first line; Shift+Tab goes to the line
      // below it.
      for (size_t i = 0; i < c.typed.size(); ++i) {
        if (!c.typed[i].empty()) {
          ClearLine();
          Type(c.typed[i]);
        }
        if (i + 1 < c.typed.size()) Key(Tab, ShiftMods);
      }
      Key(Enter);
      for (size_t i = 0; i < c.refused.size(); ++i) {
        AnswerBox(Enter);
        Key(Esc);  // the form again: cancelled
      }
    }
    Key(Esc);  // the dialog
    EXPECT_EQ(RunDetection(), nullptr);
    EXPECT_EQ(boxes, c.refused);
    EXPECT_EQ(d->VolumeCount, c.count);
    if (c.count == 1) {
      EXPECT_EQ(d->SelectedVolume, 0);
      const FoundNtfsVolume& v = d->Volumes[0];
      EXPECT_EQ(v.SectorsPerRecord, c.row.spr);
      EXPECT_EQ(v.SectorsPerCluster, c.row.spc);
      EXPECT_EQ(v.SectorsPerIndexRecord, c.row.spi);
      EXPECT_EQ(v.Offset, c.row.offset);
      EXPECT_EQ(v.StartSector, c.row.start);
      EXPECT_EQ(v.SizeInSectors, c.row.size);
    } else {
      EXPECT_EQ(d->SelectedVolume, -1);
    }
    EXPECT_TRUE(scripted::Steps().empty());
    scripted::Steps().clear();
  }
}

// The form shows the selected candidate: 128-sector clusters as 65536.
TEST_F(DetectionDialogTest, TheManualFormShowsTheSelectedCandidate) {
  AddCandidate({2, 128, 8, 0, 2048, 7000, -1});
  d->SelectedVolume = 0;
  std::string cluster, start;
  Key(KeyM, AltMods);
  Then([&] {
    cluster = ShownValue("Cluster size:");
    start = ShownValue("Start sector:");
  });
  Key(Esc);
  Key(Esc);
  EXPECT_EQ(RunDetection(), nullptr);
  EXPECT_EQ(cluster, "65536");
  EXPECT_EQ(start, "2048");
}

}  // namespace
}  // namespace sector_rig
