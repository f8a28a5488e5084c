// The FAT file panel's listing driven without a window: a kit volume
// mounted, the scan state over it with a list that records what it was
// told, and the scans run step by step to their end; with what sleuthkit's
// fls and istat say about the same folders.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fat/FatVolume.h"
#include "fatui/FatPanelLines.h"
#include "fatui/FatPanelScan.h"
#include "host/CodePage866.h"
#include "tests/fat/FatKit.h"
#include "tests/fat/MountedVolume.h"

namespace fat_panel_test {

using namespace fat_test;

class RecordingList : public FatPanelListSink {
 public:
  void UpdateListRange(int32_t range, int32_t focusLine, int32_t folders) override {
    Range = range;
    Focus = focusLine < range ? focusLine : range - 1;
    Folders = folders;
    ++Updates;
  }
  void ResetListRange(int32_t range, int32_t focusLine, int32_t folders) override {
    UpdateListRange(range, focusLine, folders);
    ++Resets;
  }
  void ShowScanProgress(std::string_view text) override { Progress = std::string(text); }

  int32_t Range = 0, Focus = -1, Folders = 0;
  int Updates = 0, Resets = 0;
  std::string Progress;
};

// A candidate list as the detection would hand it over.
class SectorList : public FatFolderSectors {
 public:
  int32_t Count() const override { return int32_t(Sectors.size()); }
  int32_t At(int32_t index) const override {
    return index >= 0 && index < Count() ? Sectors[std::size_t(index)] : -1;
  }
  std::vector<int32_t> Sectors;
};

// One item line: the name as the panel shows it, its start cluster, its
// folder flag and size, and the line's text.
struct Line {
  std::string Name;
  int32_t Cluster = 0;
  bool Folder = false;
  bool Deleted = false;
  uint32_t Size = 0;
  std::string Text;
};

class PanelRig {
 public:
  explicit PanelRig(const KitVolume& v) : mounted(v) { Wire(); }
  // The first volume of kit image `name`.
  explicit PanelRig(const std::string& name) : PanelRig(VolumesOf(name).at(0)) {}
  ~PanelRig() {
    FatReleaseScan(scan);
    state.Items.Clear();
  }

  FatVolume& volume() { return *mounted; }

  // Starts a listing of `folder` (-1: the top level), as the panel's
  // rescan does, with the focus on `focusedLine`.
  void Start(int32_t folder, bool deleted = false, int32_t parent = -1, int32_t focusedLine = 0) {
    state.CurrentFolder = folder;
    state.DeletedView = deleted || folder == -1;
    if (folder == -1) {
      FatStartTopLevelScan(scan, focusedLine);
    } else {
      FatStartFolderScan(scan, folder, parent, deleted, focusedLine);
    }
  }
  // Runs steps until the scan is idle; the number of steps.
  int Finish(int limit = 10000000) {
    int steps = 0;
    while (scan.Mode != FatScanMode::Idle && steps < limit) {
      FatScanStep(scan);
      ++steps;
    }
    return steps;
  }
  std::vector<Line> List(int32_t folder, bool deleted = false, int32_t parent = -1) {
    Start(folder, deleted, parent);
    Finish();
    return Lines();
  }

  Line LineOf(int32_t i) {
    Line line;
    const FatPanelItem item = state.Items.At(i);
    line.Cluster = item.Cluster;
    FatDirEntry entry;
    LongName name;
    if (!scan.ChainOpen || !ReadPanelEntry(*mounted, scan.Folder, uint32_t(item.Second), entry, name)) {
      line.Name = "--";
      return line;
    }
    char text[MaxLongName + 1];
    PanelEntryName(entry, name, text);
    line.Name = text;
    line.Folder = entry.IsFolder();
    line.Deleted = entry.IsDeleted();
    line.Size = entry.Size();
    char formatted[256];
    FormatFatPanelLine(entry, text, mounted->Type, formatted);
    line.Text = formatted;
    return line;
  }
  std::vector<Line> Lines() {
    std::vector<Line> out;
    for (int32_t i = 0; i < state.Items.Count(); ++i) out.push_back(LineOf(i));
    return out;
  }

  MountedVolume mounted;
  FatPanelState state;
  FatPanelScanState scan;
  RecordingList list;
  SectorList sectors;

 private:
  void Wire() {
    scan.Volume = mounted.ok() ? &*mounted : nullptr;
    scan.Document = &state;
    scan.Panel = &list;
    scan.Sectors = &sectors;
  }
};

// Names as the panel shows them from the tools' UTF-8: a character below
// 100h as its own byte, others in code page 866, "." for what it lacks.
inline std::string Cp866FromUtf8(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t unit = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + k < text.size(); ++k) unit = unit << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += std::size_t(n);
    char byte = '.';
    if (unit < 0x100) byte = char(unit);
    for (int b = 128; b < 256 && unit >= 0x100; ++b)
      if (host::kCp866Unicode[std::size_t(b)] == unit) byte = char(b);
    out += byte;
  }
  return out;
}

}  // namespace fat_panel_test
