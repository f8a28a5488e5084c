// Lists a mutated small FAT volume in the file panel's model. The input is
// the form of FatVolumeFuzz: a list of sectors of a 40 MiB volume of
// 512-byte sectors, each a 3-byte little-endian sector number (taken modulo
// the volume's size) and its 512 bytes; the sectors not given are zeros.
// The volume is mounted as the mount dialog takes it (or opened unchecked
// when its parameters describe a volume at all, as a detected volume may
// be). Then the top level is listed with every sector given as a lost-
// folder candidate, and the folders are walked from the root as Enter
// walks them, each in its normal and its deleted view, every line read back
// and laid out. Besides memory errors it stops when a lost folder lies off
// a cluster start or past the last cluster, when the folders do not stand
// in front of the files, when a line is not laid out in its columns, or
// when the listing does not give back every byte of the heap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fat/FatVolume.h"
#include "fatui/FatPanelLines.h"
#include "fatui/FatPanelScan.h"
#include "host/Heap.h"
#include "tests/fat/fuzz/FatFuzzVolume.h"

namespace {

using fat_fuzz::Require;
constexpr int MostFolders = 32;
constexpr int MostSteps = 200000;

class Sink : public FatPanelListSink {
 public:
  void UpdateListRange(int32_t range, int32_t, int32_t folders) override {
    Require(range >= 1 && folders >= 0 && folders <= range);
  }
  void ResetListRange(int32_t range, int32_t focusLine, int32_t folders) override {
    UpdateListRange(range, focusLine, folders);
  }
  void ShowScanProgress(std::string_view text) override { Require(text.size() <= 131); }
};

class Candidates : public FatFolderSectors {
 public:
  int32_t Count() const override { return int32_t(Sectors.size()); }
  int32_t At(int32_t index) const override { return index >= 0 && index < Count() ? Sectors[std::size_t(index)] : -1; }
  std::vector<int32_t> Sectors;
};

void Finish(FatPanelScanState& scan) {
  for (int n = 0; n < MostSteps && scan.Mode != FatScanMode::Idle; ++n) FatScanStep(scan);
  if (scan.Mode != FatScanMode::Idle) {
    scan.Abort = 1;
    FatScanStep(scan);
  }
  Require(scan.Mode == FatScanMode::Idle);
}

// Every item of the listing read back and laid out; the subfolders found.
void CheckLines(FatVolume& v, FatPanelScanState& scan, std::vector<int32_t>& folders) {
  const FatPanelItems& items = scan.Document->Items;
  Require(items.FolderCount() <= items.Count());
  for (int32_t i = 0; i < items.Count(); ++i) {
    const FatPanelItem item = items.At(i);
    FatDirEntry entry;
    LongName name;
    if (!scan.ChainOpen || !ReadPanelEntry(v, scan.Folder, uint32_t(item.Second), entry, name)) continue;
    Require(entry.IsFolder() == (i < items.FolderCount()));
    Require(entry.StartCluster(v.Type) == item.Cluster);
    char text[MaxLongName + 1];
    PanelEntryName(entry, name, text);
    char line[256];
    FormatFatPanelLine(entry, text, v.Type, line);
    Require(std::strlen(line) == 67);
    if (entry.IsFolder() && folders.size() < MostFolders && item.Cluster >= 2 && item.Cluster <= v.HighestCluster)
      folders.push_back(item.Cluster);
  }
}

void ListVolume(FatVolume& v, const Candidates& candidates) {
  FatPanelState state;
  Sink sink;
  FatPanelScanState scan;
  scan.Volume = &v;
  scan.Document = &state;
  scan.Panel = &sink;
  scan.Sectors = &candidates;
  FatStartTopLevelScan(scan, 0);
  Finish(scan);
  for (int32_t i = 0; i < state.Items.Count(); ++i) {
    const FatPanelItem item = state.Items.At(i);
    Require(item.Cluster >= 2 && item.Cluster <= v.HighestCluster);
    const int64_t sector = candidates.At(item.Second);
    Require((sector - v.FirstDataSector) % v.SectorsPerCluster == 0);
    Require((sector - v.FirstDataSector) / v.SectorsPerCluster + 2 == item.Cluster);
  }
  std::vector<int32_t> folders = {0};
  for (std::size_t f = 0; f < folders.size(); ++f) {
    for (const bool deleted : {false, true}) {
      FatStartFolderScan(scan, folders[f], f == 0 ? -1 : 0, deleted, 0);
      Finish(scan);
      CheckLines(v, scan, folders);
    }
  }
  FatReleaseScan(scan);
  state.Items.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fat_fuzz::WithFuzzVolume("fat-panel-fuzz", data, size, [](FatVolume* volume, const auto& given) {
    Candidates candidates;
    for (const fat_fuzz::GivenSector& g : given) candidates.Sectors.push_back(int32_t(g.Sector));
    if (volume) ListVolume(*volume, candidates);
  });
  return 0;
}
