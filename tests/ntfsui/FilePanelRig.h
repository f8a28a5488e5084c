// The file panel's listing driven without a window: a kit volume mounted,
// the scan state over it with a list that records what it was told, and the
// scans run step by step to their end; with what ntfs-3g's ntfsls and
// sleuthkit's fls and ils say about the same folders.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/CodePage866.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/FilePanelScan.h"
#include "ntfsui/FragmentOrder.h"
#include "ntfsui/NtfsDetector.h"
#include "ntfsui/PanelItemInfo.h"
#include "tests/ntfs/NtfsEngineImages.h"
#include "tests/ntfs/NtfsTestVolume.h"

namespace panel_test {

using ntfs_test::RunShell;

class RecordingList : public PanelListSink {
 public:
  void UpdateListRange(int32_t range, int32_t focusLine, int32_t frontSplit) override {
    Range = range;
    Focus = focusLine < range ? focusLine : range - 1;
    Split = frontSplit;
    ++Updates;
  }
  void ResetListRange(int32_t range, int32_t focusLine, int32_t frontSplit) override {
    UpdateListRange(range, focusLine, frontSplit);
    ++Resets;
  }
  void ShowScanProgress(std::string_view text) override { Progress = std::string(text); }

  int32_t Range = 0, Focus = -1, Split = 0;
  int Updates = 0, Resets = 0;
  std::string Progress;
};

// One line of a listing: name, MFT record number, folder flag, size.
struct Line {
  std::string Name;
  int32_t Record = 0;
  bool Folder = false;
  int64_t Size = 0;
  int32_t Kind = 0;
  bool operator<(const Line& o) const { return Name != o.Name ? Name < o.Name : Record < o.Record; }
};

class PanelRig {
 public:
  ~PanelRig() { Close(); }

  bool Mount(const std::string& path, bool withMft = true) {
    image = path;
    if (path.empty() || !ntfs_test::MountImage(path, 0, m)) {
      ADD_FAILURE() << path << ": " << m.error;
      return false;
    }
    if (!withMft) {
      NtfsVolumeParams p = m.params;
      p.MftCluster = p.MftMirrCluster = 0;
      FreeVolume(m.volume);
      m.volume = OpenVolume(m.disk, p);
      if (!m.volume || m.volume->SystemFiles) return false;
    }
    return true;
  }
  void Close() {
    ReleaseScan(scan);
    items.Clear();
    ntfs_test::Unmount(m);
  }

  // Starts a listing of `folder` (-1: the top level), as the panel's
  // rescan does.
  void Start(int32_t folder, bool deleted, int32_t focusedItem = -1) {
    ReleaseScan(scan);
    scan.Disk = m.disk;
    scan.Document = {m.volume, fragments.Count ? &fragments : nullptr, &order, &items};
    scan.Folder = folder;
    scan.DeletedView = deleted || folder == -1;
    scan.Panel = &list;
    scan.Abort = 0;
    scan.PseudoLines = int16_t(folder == -1 || deleted ? 1 : 2);
    scan.FocusedItem = focusedItem;
    scan.Tick = 0;
    scan.Volume = m.volume;
    scan.RecordSize = m.volume->MftRecordSize;
    scan.MftData = nullptr;
    if (m.volume->SystemFiles) {
      int index = -1;
      scan.MftData = FindAndLoadAttr(*m.volume->Mft(), 0x80, {}, index);
    }
    if (folder == -1) {
      StartTopLevelScan(scan);
    } else {
      StartFolderScan(scan);
    }
  }
  // Runs steps until the scan is idle; the number of steps.
  int Finish(int limit = 10000000) {
    int steps = 0;
    while (scan.Mode != ScanMode::Idle && steps < limit) {
      ScanStep(scan);
      ++steps;
    }
    return steps;
  }
  void List(int32_t folder, bool deleted = false) {
    Start(folder, deleted);
    Finish();
  }

  Line LineOf(int32_t i) {
    Line line;
    FileLineInfo info;
    char name[260];
    const PanelItem item{items.At(i)};
    line.Kind = ItemKind(item);
    line.Record = ItemRecord(item);
    if (GetPanelItemInfo(scan, scan.Folder, item, info, name)) {
      line.Name = name;
      line.Folder = info.Folder;
      line.Size = info.Size;
      line.Record = info.RecordNumber;
    } else {
      line.Name = "--";
    }
    return line;
  }
  std::vector<Line> Lines() {
    std::vector<Line> out;
    for (int32_t i = 0; i < items.Count(); ++i) out.push_back(LineOf(i));
    return out;
  }

  ntfs_test::MountedImage m;
  std::string image;
  PanelItemArray items;
  MftFragmentTable fragments;
  FragmentOrder order;
  RecordingList list;
  PanelScanState scan;
};

// Names as the panel shows them (code page 866, "." for what it lacks) and
// as the tools print them (UTF-8).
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
inline std::string Utf8FromCp866(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    const char32_t u = c < 128 ? c : host::kCp866Unicode[c];
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// What ntfsls -a -s -i lists in a folder: name -> record, without the "."
// and ".." it adds of its own.
inline std::map<std::string, int32_t> Ntfsls(const std::string& image, const std::string& path) {
  std::map<std::string, int32_t> out;
  std::istringstream text(RunShell("ntfsls -a -s -i -p '" + path + "' '" + image + "' 2>/dev/null"));
  std::string line;
  while (std::getline(text, line)) {
    std::istringstream words(line);
    int32_t record = 0;
    words >> record;
    std::string name;
    std::getline(words, name);
    if (!name.empty() && name[0] == ' ') name.erase(0, name.find_first_not_of(' '));
    if (name == "." || name == "..") continue;
    out[name] = record;
  }
  return out;
}

// The MFT entries that ils lists as unallocated.
inline std::set<int32_t> UnallocatedRecords(const std::string& image) {
  std::set<int32_t> out;
  std::istringstream text(RunShell("ils '" + image + "' 2>/dev/null"));
  std::string line;
  while (std::getline(text, line)) {
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos || line.compare(bar, 3, "|f|") != 0) continue;
    out.insert(std::stoi(line.substr(0, bar)));
  }
  return out;
}

// The deleted entries fls names in the folder of `record`: name -> record.
inline std::map<std::string, int32_t> FlsDeleted(const std::string& image, int32_t record) {
  std::map<std::string, int32_t> out;
  std::istringstream text(RunShell("fls -d '" + image + "' " + std::to_string(record) + " 2>/dev/null"));
  std::string line;
  while (std::getline(text, line)) {
    const std::size_t star = line.find("* ");
    const std::size_t tab = line.find('\t');
    if (star == std::string::npos || tab == std::string::npos) continue;
    out[line.substr(tab + 1)] = std::stoi(line.substr(star + 2));
  }
  return out;
}

}  // namespace panel_test
