// The file panel of a volume found by the detection on the disks whose
// partition table, boot sectors and first $MFT extent were wiped: after a
// full scan the candidate is mounted as the mount form offers it (its MFT
// read from the mirror's record 0) and with no MFT at all (the fragments
// alone), the detection's fragments attached to the document as the dialog
// leaves them, and the panel walked from the root: a folder whose record
// survives lists what ntfsls listed in it on the intact volume; a folder
// whose record was wiped lists the files fls named in it whose records
// survive, and is a lost folder of the top level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/MemBlock.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/FilePanel.h"
#include "ntfsui/FragmentOrder.h"
#include "ntfsui/NtfsDetectionScan.h"
#include "ntfsui/NtfsDetector.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "ntfsui/OpenDetectedVolume.h"
#include "ntfsui/StartSectorVoting.h"
#include "tests/ntfsui/DetectionRig.h"
#include "tests/shell/SectorToolsRig.h"
#include "viewer/ObjectDescriptor.h"

namespace sector_rig {
namespace {

// A line of a folder: name, MFT record number, size ("<FOLDER>" for a folder).
using Line = std::tuple<std::string, int32_t, std::string>;

// What the kit noted of the intact volume: the surviving record ranges, and
// the entries fls and ntfsls listed, by folder.
struct Intact {
  std::vector<std::pair<int32_t, int32_t>> survivors;
  std::multimap<int32_t, Line> fls, ntfsls;
  std::set<int32_t> folders;

  explicit Intact(const std::string& facts) {
    std::ifstream in(facts);
    for (std::string text; std::getline(in, text);) {
      std::istringstream line(text);
      std::string key;
      line >> key;
      if (key == "survivors") {
        for (std::string range; line >> range;)
          survivors.push_back({std::stoi(range), std::stoi(range.substr(range.find('-') + 1))});
      } else if (key == "fls" || key == "ntfsls") {
        int32_t folder = 0, record = 0;
        std::string size, type, name;
        line >> folder >> record >> size;
        if (key == "fls") line >> type;
        std::getline(line, name);
        name.erase(0, 1);
        if (type == "d") folders.insert(record);
        (key == "fls" ? fls : ntfsls).insert({folder, Line{name, record, size}});
      }
    }
    // ntfsls gives a folder's size as 0; the panel shows what it is.
    for (auto& [folder, line] : ntfsls)
      if (folders.count(std::get<1>(line))) std::get<2>(line) = "<FOLDER>";
    for (auto& [folder, line] : fls)
      if (folders.count(std::get<1>(line))) std::get<2>(line) = "<FOLDER>";
  }
  bool Survives(int32_t record) const {
    for (const auto& [first, last] : survivors)
      if (record >= first && record <= last) return true;
    return false;
  }
  // What the panel must list in the folder: its index as ntfsls listed it
  // when its record survives, else the surviving records fls named in it.
  std::vector<Line> Expected(int32_t folder) const {
    std::vector<Line> out;
    const bool whole = Survives(folder);
    const auto& from = whole ? ntfsls : fls;
    for (auto [i, end] = from.equal_range(folder); i != end; ++i)
      if (whole || Survives(std::get<1>(i->second))) out.push_back(i->second);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The folders that surviving records name but whose own record is gone.
  std::vector<int32_t> LostFolders() const {
    std::set<int32_t> lost;
    for (const auto& [folder, line] : fls)
      if (Survives(std::get<1>(line)) && !Survives(folder)) lost.insert(folder);
    return {lost.begin(), lost.end()};
  }
};

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class LostVolumePanel : public ToolTest, public testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    delete doc;  // closes the panel, frees the volume
    FreeDescriptor(slot);
    if (buffer) MemFree(buffer);
    ToolTest::TearDown();
  }

  // The detection's full scan of the disk, as the dialog's Start runs it.
  NtfsDetector* Scan() {
    if (!CreateNtfsDetector(disk)) return nullptr;
    NtfsDetector* d = NtfsDetectorOf(disk);
    buffer = static_cast<std::byte*>(MemAlloc(ScanAreaBytes));
    InitScanOrder(*d);
    VoteKnownStarts(*d, buffer);
    int32_t counter = 0;
    while (ScanStep(*d, buffer, counter)) {
    }
    return d;
  }
  // The volume mounted with `params` and its document made as a mount from
  // the detection makes it: the dialog's marked fragments put in order, the
  // panel opened in the root folder.
  FilePanel* Mount(const NtfsVolumeParams& params) {
    delete doc;
    doc = nullptr;
    NtfsVolume* volume = OpenVolume(disk, params);
    if (!volume) return nullptr;
    doc = NtfsVolumeDoc::Create(volume, &slot);
    AttachScanInfo(*doc, volume, false);
    doc->CurrentFolder = 5;
    doc->NavStack[0] = NavEntry{5, 0, 0};
    doc->NavDepth = 1;
    std::strcpy(doc->Path, "\\\\");
    auto* panel = static_cast<FilePanel*>(doc->OpenFilePanel(Rect(0, 0, 80, 40), nullptr));
    if (panel) panel->Rescan();
    return panel;
  }
  static void Finish(FilePanel& panel) {
    for (int i = 0; i < 100000 && panel.Scan.Mode != ScanMode::Idle; ++i) panel.Idle();
  }
  // The panel's item lines, as they read.
  static std::vector<Line> Lines(FilePanel& panel) {
    Finish(panel);
    std::vector<Line> out;
    FileListView& list = *panel.List;
    for (int32_t i = panel.Scan.PseudoLines; i < list.Range; ++i) {
      char text[MaxItemText + 1];
      ListColours colours;
      list.GetText(i, text, FileLineWidth, colours);
      const std::string line = text;
      if (line.size() < 67) {
        out.push_back(Line{line, -1, ""});
        continue;
      }
      out.push_back(Line{Trim(line.substr(0, 26)), std::stoi(line.substr(56)), Trim(line.substr(26, 10))});
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static void Enter(FilePanel& panel, int32_t line) {
    panel.List->SetFocused(line, true);
    PanelEnter(*panel.List, false);
  }
  static int32_t LineOf(FilePanel& panel, int32_t record) {
    Finish(panel);
    for (int32_t i = panel.Scan.PseudoLines; i < panel.List->Range; ++i) {
      char text[MaxItemText + 1];
      ListColours colours;
      panel.List->GetText(i, text, FileLineWidth, colours);
      if (std::strlen(text) >= 67 && std::stoi(text + 56) == record) return i;
    }
    return -1;
  }

  PhysicalDisk* disk = nullptr;
  std::byte* buffer = nullptr;
  ObjectDescriptor slot;
  NtfsVolumeDoc* doc = nullptr;
};

TEST_P(LostVolumePanel, TheMountedVolumesPanelListsWhatSurvives) {
  const std::string image = KitImage(GetParam());
  ASSERT_FALSE(image.empty());
  const std::string factsPath = image.substr(0, image.size() - 4) + ".files";
  const Intact intact(factsPath);
  const int32_t start = std::stoi(detection_rig::ReadFacts(factsPath)["start"]);
  ASSERT_GT(intact.fls.size(), 1000u);
  disk = OpenImage(image, "ro");
  ASSERT_NE(disk, nullptr);
  NtfsDetector* d = Scan();
  ASSERT_NE(d, nullptr);
  int16_t row = -1;
  for (int16_t j = 0; j < d->VolumeCount; ++j)
    if (d->Volumes[size_t(j)].StartSector == start) row = j;
  ASSERT_NE(row, -1);
  // The candidate chosen in the dialog marks the fragments that fit it.
  d->SelectedVolume = row;
  for (int i = 0; i < d->Fragments->Count; ++i) d->Fragments->Fragments[size_t(i)].Included = 1;
  FilterFragments(d->Volumes[size_t(row)], *d->Fragments);
  NtfsVolumeParams offered;
  ASSERT_FALSE(DetectedVolumeParams(*disk, d->Volumes[size_t(row)], d->Fragments, offered)) << "a full candidate";
  ASSERT_NE(offered.MftCluster, 0);

  for (bool withMft : {true, false}) {
    SCOPED_TRACE(withMft ? "the MFT as the mount form offers it" : "no MFT: the fragments alone");
    NtfsVolumeParams params = offered;
    if (!withMft) params.MftCluster = params.MftMirrCluster = 0;
    FilePanel* panel = Mount(params);
    ASSERT_NE(panel, nullptr);
    ASSERT_GT(doc->Order.Count, 1);
    EXPECT_EQ(doc->Volume->SystemFiles != nullptr, withMft);

    // The root, and each folder listed in it, entered and left again.
    EXPECT_EQ(Lines(*panel), intact.Expected(5));
    std::vector<int32_t> inRoot;
    for (const Line& line : intact.Expected(5))
      if (std::get<2>(line) == "<FOLDER>") inRoot.push_back(std::get<1>(line));
    ASSERT_FALSE(inRoot.empty());
    for (int32_t folder : inRoot) {
      SCOPED_TRACE("folder " + std::to_string(folder));
      const int32_t line = LineOf(*panel, folder);
      ASSERT_GE(line, 0);
      Enter(*panel, line);
      EXPECT_EQ(doc->CurrentFolder, folder);
      EXPECT_EQ(Lines(*panel), intact.Expected(folder));
      Enter(*panel, 0);
      EXPECT_EQ(doc->CurrentFolder, 5);
    }

    // ".." from the root: the top level, its lost folders, each listing the
    // files that survive in it.
    Enter(*panel, 0);
    Finish(*panel);
    ASSERT_EQ(doc->CurrentFolder, -1);
    std::vector<int32_t> lost;
    for (int32_t i = 0; i < panel->Scan.FrontCount; ++i) lost.push_back(int32_t(doc->Items.At(i)));
    EXPECT_EQ(lost, intact.LostFolders());
    for (size_t i = 0; i < lost.size(); ++i) {
      SCOPED_TRACE("lost folder " + std::to_string(lost[i]));
      Enter(*panel, int32_t(i + 1));
      EXPECT_EQ(doc->CurrentFolder, lost[i]);
      EXPECT_EQ(Lines(*panel), intact.Expected(lost[i]));
      Enter(*panel, 0);
      Finish(*panel);
      ASSERT_EQ(doc->CurrentFolder, -1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, LostVolumePanel, testing::Values("lost-ntfs", "lost-ntfs-odd"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param) == "lost-ntfs" ? "At2048" : "AtOddSector";
                         });

}  // namespace
}  // namespace sector_rig
