// The FAT detection dialog on a headless screen: the full scan of the kit's
// disk whose MBR and boot sectors were zeroed, its candidates' lines as the
// screen shows them against what fsstat gave of the volumes, the choice of
// a candidate by Enter and by a double click, reopening, the scan range
// from a partition row, a typed range and the range dialog, and the pacing
// of the progress line.
#include "fatui/FatDetectDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "disk/Partition.h"
#include "disk/ScanRangeDialog.h"
#include "fat/FatDetectionScan.h"
#include "fatui/FatDetectionRun.h"
#include "tests/fat/FatTestVolume.h"
#include "tests/support/KitImage.h"
#include "tests/ui/ScriptedUi.h"
#include "ui/Commands.h"

namespace {

constexpr uint8_t Enter = 0x1C, Esc = 0x01;

// A facts line of a kit image: "name key=value ...".
std::vector<std::map<std::string, std::string>> ReadFacts(const std::string& image) {
  std::vector<std::map<std::string, std::string>> volumes;
  std::ifstream in(image.substr(0, image.size() - 4) + ".files");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::map<std::string, std::string> v;
    words >> v["name"];
    for (std::string w; words >> w;) v[w.substr(0, w.find('='))] = w.substr(w.find('=') + 1);
    volumes.push_back(v);
  }
  return volumes;
}

class FatDetectDialogTest : public scripted::UiTest {
 protected:
  void TearDown() override {
    if (image_.disk) FreePartitionList(image_.disk);
    fat_test::Unmount(image_);
    UiTest::TearDown();
  }
  PhysicalDisk* Open(const std::string& path) {
    EXPECT_TRUE(fat_test::AttachImage(path, "", image_)) << image_.error;
    return image_.disk;
  }
  FatDetector& Detector() { return *FatDetectorOf(image_.disk); }
  FatDetectDialog& Dialog() { return *static_cast<FatDetectDialog*>(Detector().Dialog); }

  // Script steps: n idle steps of the scan (its end at most), and the scan
  // to its end.
  static void ScanSteps(int n) {
    Then([n] {
      for (int i = 0; i < n && ActiveFatDetectDialog && ActiveFatDetectDialog->Scanning; ++i) FatDetectionIdle();
    });
  }
  static void ScanToEnd() { ScanSteps(1 << 30); }
  // The screen's rows, as they stand when the step runs.
  static void Capture(std::string& screen) {
    Then([&screen] {
      screen.clear();
      for (int y = 0; y < 25; ++y) screen += Row(y) + "\n";
    });
  }
  static void Capture(std::string& screen, std::string& progress) {
    Capture(screen);
    Then([&progress] { progress = ActiveFatDetectDialog->ProgressLine->Text(); });
  }

  fat_test::MountedImage image_;
};

// The candidate's line from its cluster size on, as the list shows it.
std::string LineOf(const std::map<std::string, std::string>& v, int hits) {
  const bool boot = v.at("boot") != "-1";
  char line[80];
  std::snprintf(line, sizeof line, ": %5s %10s %s %c    +    +    +    %d", v.at("cluster").c_str(), v.at("data").c_str(),
                v.at("type").c_str(), boot ? '+' : '-', hits);
  return line;
}

int Count(const std::string& list, char sep) {
  int n = list.empty() ? 0 : 1;
  for (char c : list) n += c == sep;
  return n;
}

// Open > Detected FAT disks over the whole disk, Start, the full scan: each
// volume is listed with the cluster size, data start and type fsstat gave,
// both tables and the root found, the boot sector only where its backup
// survived; Enter on the focused line mounts candidate 0.
TEST_F(FatDetectDialogTest, FullScanListsEveryVolumeAndEnterChoosesOne) {
  const std::string path = test_support::KitImage("lost-fat");
  ASSERT_FALSE(path.empty());
  PhysicalDisk* disk = Open(path);
  ASSERT_NE(disk, nullptr);
  std::string opened, scanned, progress;
  Capture(opened);
  Key(Enter);  // the focus is on "Start/Stop"
  ScanToEnd();
  Capture(scanned, progress);
  Key(Enter);  // the scan moved the focus to the list: its line 0
  FoundFatVolume chosen;
  ASSERT_TRUE(ChooseDetectedFatVolume(disk, -1, -1, 0, chosen));
  EXPECT_EQ(chosen.DataStart, Detector().Volumes[0].DataStart);
  EXPECT_EQ(Detector().SelectedVolume, 0);
  EXPECT_FALSE(Dialog().Scanning) << "the scan stops with the dialog";

  EXPECT_NE(opened.find("Detect FAT logical disks"), std::string::npos) << opened;
  EXPECT_NE(opened.find("Disks:  clus data_start FS   Boot Fat1 Fat2 Root found"), std::string::npos);
  for (const char* button : {"Mount volume", "Start/Stop", "Scan range", "Cancel"})
    EXPECT_NE(opened.find(button), std::string::npos) << button;
  EXPECT_NE(opened.find("Scan range: 0 - 727039 (727040 sectors, 355.0 MiB)"), std::string::npos) << opened;
  for (const auto& v : ReadFacts(path)) {
    SCOPED_TRACE(v.at("name"));
    EXPECT_NE(scanned.find(LineOf(v, Count(v.at("folders"), ','))), std::string::npos)
        << LineOf(v, Count(v.at("folders"), ',')) << "\n" << scanned;
  }
  EXPECT_EQ(progress, "Sectors scanned: 727040 (100%)");
}

// Candidate lines of every kind: the cluster size of 128 sectors, the
// root column from the root region of FAT12/16 and from the root cluster
// otherwise.
TEST_F(FatDetectDialogTest, CandidateLinesOfEveryKind) {
  const std::string path = test_support::KitImage("lost-fat-reserved");
  ASSERT_FALSE(path.empty());
  ASSERT_NE(Open(path), nullptr);
  OpenFatDetection(image_.disk, -1, -1, 0);
  FatDetector& d = Detector();
  struct Case {
    FoundFatVolume v;
    const char* line;
  } cases[] = {
      {{128, 600, 500, -1, 100, 1, 1, -1, FoundKindFat16, 7}, "   0: 65536        600 FAT16 -    +    +    +    7"},
      {{8, 600, 500, -1, 100, 1, 0, 40, FoundKindFat32, 1}, "   1:  4096        600 FAT32 +    +    -    -    1"},
      {{8, 600, -1, 2, -1, 0, 1, -1, FoundKindFat32, 2}, "   2:  4096        600 FAT32 -    -    +    +    2"},
      {{4, 700, 650, -1, 40, 0, 0, -1, FoundKindFat12, 3}, "   3:  2048        700 FAT12 -    -    -    +    3"},
      {{1, 5, -1, 2, -1, 0, 0, -1, FoundKindUnknown, 1}, "   4:   512          5       -    -    -    +    1"},
  };
  d.VolumeCount = 0;
  for (const Case& c : cases) d.Volumes[size_t(d.VolumeCount++)] = c.v;
  for (int i = 0; i < d.VolumeCount; ++i) {
    char text[MaxItemText + 1];
    ListColours colours;
    Dialog().CandidateList->GetText(int16_t(i), text, 60, colours);
    EXPECT_EQ(std::string(text), cases[i].line);
  }
}

// Reopened without a range, the dialog shows what it found and does not
// scan; the same partition row resumes the scan where it stopped, another
// row orders it afresh; an explicit range is held to the disk; a double
// click on a line asks to mount it, and a mount with no line focused
// chooses nothing.
TEST_F(FatDetectDialogTest, ReopeningRangesAndChoosing) {
  const std::string path = test_support::KitImage("lost-fat-reserved");
  ASSERT_FALSE(path.empty());
  PhysicalDisk* disk = Open(path);
  ASSERT_NE(disk, nullptr);
  ASSERT_TRUE(CreatePartitionList(disk) != nullptr);
  PartitionList& list = *disk->DiskPartitions;
  const int volume32 = AddEntry(list, -1, 0, 0x0B, 2048, 73728);
  const int volume16 = AddEntry(list, -1, 1, 0x06, 80000, 32768);
  ASSERT_GE(volume32, 0);
  ASSERT_GE(volume16, 0);
  FoundFatVolume chosen;

  // Row of the FAT32 volume: a few steps, then Cancel.
  ScanSteps(10);
  Key(Esc);
  EXPECT_FALSE(ChooseDetectedFatVolume(disk, int16_t(volume32), -1, 0, chosen));
  FatDetector& d = Detector();
  EXPECT_EQ(d.RangeFirst, 2048);
  EXPECT_EQ(d.RangeLast, 2048 + 73728 - 1);
  const int32_t position = d.Position, step = d.Step;
  EXPECT_GT(position, 2048);

  // Without a range: the dialog as it was, no scan.
  std::string screen;
  Then([this] { EXPECT_FALSE(Dialog().Scanning); });
  Capture(screen);
  Key(Esc);
  EXPECT_FALSE(ChooseDetectedFatVolume(disk, -1, -1, 0, chosen));
  EXPECT_EQ(d.Position, position);
  EXPECT_NE(screen.find("Scan range: 2048 - 75775 (73728 sectors"), std::string::npos) << screen;

  // The same row resumes, running; another row starts afresh.
  Then([this, position, step] {
    EXPECT_TRUE(Dialog().Scanning);
    EXPECT_EQ(Detector().Position, position);
    EXPECT_EQ(Detector().Step, step);
  });
  Key(Esc);
  EXPECT_FALSE(ChooseDetectedFatVolume(disk, int16_t(volume32), -1, 0, chosen));
  Then([this] {
    EXPECT_TRUE(Dialog().Scanning);
    EXPECT_EQ(Detector().RangeFirst, 80000);
    EXPECT_EQ(Detector().Position, Detector().SweepStart);
  });
  ScanToEnd();
  // A double click on line 0 of the list.
  Then([this] {
    Point p;
    Dialog().CandidateList->MakeGlobal(Point{2, 0}, p);
    for (int i = 0; i < 2; ++i) {
      host::QueueMouseReport(p.x, p.y, 0);
      host::QueueMouseReport(p.x, p.y, 1);
      host::QueueMouseReport(p.x, p.y, 0);
    }
  });
  ASSERT_TRUE(ChooseDetectedFatVolume(disk, int16_t(volume16), -1, 0, chosen));
  EXPECT_EQ(d.SelectedVolume, 0);
  EXPECT_EQ(chosen.DataStart, d.Volumes[0].DataStart);
  bool fat16 = false;
  for (int i = 0; i < d.VolumeCount; ++i)
    fat16 |= d.Volumes[size_t(i)].DataStart == 80796 && d.Volumes[size_t(i)].BootSector == 80000;
  EXPECT_TRUE(fat16) << "the FAT16 volume of the row was found";

  // An explicit range: a first sector beyond the disk starts at 0, a last
  // one beyond it or not above the first ends at the disk's last sector.
  struct Range {
    int32_t first, last, takenFirst, takenLast;
  };
  const int32_t lastSector = disk->TotalSectors - 1;
  for (const Range& r : {Range{lastSector + 1, 5000, 0, 5000}, Range{100, lastSector + 10, 100, lastSector},
                         Range{300, 300, 300, lastSector}, Range{300, 299, 300, lastSector}}) {
    Key(Esc);
    EXPECT_FALSE(ChooseDetectedFatVolume(disk, -1, r.first, r.last, chosen));
    EXPECT_EQ(d.RangeFirst, r.takenFirst);
    EXPECT_EQ(d.RangeLast, r.takenLast);
  }

  // "Mount volume" with the focus taken off the list's lines.
  Then([this] { Dialog().CandidateList->SetFocused(-1, false); });
  Key(0x2F, host::ModAlt);  // Alt+V
  EXPECT_FALSE(ChooseDetectedFatVolume(disk, -1, -1, 0, chosen));
  EXPECT_EQ(d.SelectedVolume, -1);
}

// "Scan range" takes a typed range and scans it from its start; the
// progress line changes every fourth step.
TEST_F(FatDetectDialogTest, ScanRangeButtonAndTheProgressPace) {
  const std::string path = test_support::KitImage("lost-fat");
  ASSERT_FALSE(path.empty());
  PhysicalDisk* disk = Open(path);
  ASSERT_NE(disk, nullptr);
  std::vector<std::string> progress;
  Key(Enter);  // Start
  for (int i = 0; i < 9; ++i) {
    ScanSteps(1);
    Then([&progress] { progress.push_back(ActiveFatDetectDialog->ProgressLine->Text()); });
  }
  Key(0x13, host::ModAlt);  // Alt+R: the range dialog
  Then([] {
    auto* range = dynamic_cast<ScanRangeDialog*>(TheScreenView->ChildAt(0));
    ASSERT_NE(range, nullptr);
    Point p;
    range->RangeLine->MakeGlobal(Point{1, 0}, p);
    host::QueueMouseReport(p.x, p.y, 0);
    host::QueueMouseReport(p.x, p.y, 1);
    host::QueueMouseReport(p.x, p.y, 0);
  });
  for (char c : std::string("12288-77776")) Char(uint8_t(c));
  Key(Enter);
  std::string screen;
  Then([this] {
    EXPECT_TRUE(Dialog().Scanning);
    EXPECT_EQ(Detector().RangeFirst, 12288);
    EXPECT_EQ(Detector().RangeLast, 77776);
  });
  ScanToEnd();
  Capture(screen);
  Key(Esc);
  FoundFatVolume chosen;
  EXPECT_FALSE(ChooseDetectedFatVolume(disk, -1, -1, 0, chosen));
  ASSERT_EQ(progress.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    if (i == 3 || i == 7) {
      EXPECT_NE(progress[size_t(i)], progress[size_t(i - 1)]);
    } else if (i > 0) {
      EXPECT_EQ(progress[size_t(i)], progress[size_t(i - 1)]);
    }
  }
  EXPECT_NE(screen.find("Scan range: 12288 - 77776 (65489 sectors"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Sectors scanned: 65489 (100%)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("12452 FAT16 -    +    +    +    2"), std::string::npos) << screen;
}

}  // namespace
