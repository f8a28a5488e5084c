// The file panel's listing over a mutated small NTFS volume mounted from
// memory (the input as NtfsIndexFuzz takes it: a list of sectors). Every
// folder among the first records is listed in the normal and the deleted
// view, and the top level is collected, each run step by step to its end;
// every item is read back as a line. Besides memory errors it stops when a
// listing does not end within the bound the volume's size sets, when the
// focus or the runs leave the array, when the lost folders are not in
// ascending order, or when the listings do not give back every byte of the
// heap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Events.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/FilePanelScan.h"
#include "ntfsui/FragmentOrder.h"
#include "ntfsui/PanelItemInfo.h"
#include "tests/ntfs/fuzz/SectorListVolume.h"

namespace {

using namespace ntfs_fuzz;

constexpr int32_t MostRecords = 24;
// Each step takes one record or one entry of at least 16 bytes.
constexpr int MostSteps = int(VolumeSectors * SectorBytes / 16) + 4096;

class NoList : public PanelListSink {
 public:
  void UpdateListRange(int32_t range, int32_t focusLine, int32_t) override {
    Require(range >= 1 && focusLine >= -2);
  }
  void ResetListRange(int32_t range, int32_t focusLine, int32_t split) override {
    UpdateListRange(range, focusLine, split);
  }
  void ShowScanProgress(std::string_view text) override { Require(text.size() < 132); }
};

void List(NtfsVolume* volume, PhysicalDisk* disk, int32_t folder, bool deleted) {
  PanelItemArray items;
  FragmentOrder order;
  NoList list;
  PanelScanState scan;
  scan.Disk = disk;
  scan.Document = {volume, nullptr, &order, &items};
  scan.Folder = folder;
  scan.DeletedView = deleted || folder == -1;
  scan.Panel = &list;
  scan.PseudoLines = int16_t(scan.DeletedView ? 1 : 2);
  scan.FocusedItem = 1;
  scan.Volume = volume;
  scan.RecordSize = volume->MftRecordSize;
  int index = -1;
  scan.MftData = FindAndLoadAttr(*volume->Mft(), AttrData, {}, index);
  if (folder == -1) {
    StartTopLevelScan(scan);
  } else {
    StartFolderScan(scan);
  }
  int steps = 0;
  while (scan.Mode != ScanMode::Idle) {
    ScanStep(scan);
    Require(++steps < MostSteps);
    Require(scan.FrontCount >= 0 && scan.FrontCount <= items.Count());
  }
  if (folder == -1) {
    for (int32_t i = 1; i < scan.FrontCount; ++i) Require(items.At(i - 1) < items.At(i));
  } else {
    FileLineCache cache;
    for (int32_t i = 0; i < items.Count(); ++i) {
      FileLineInfo info;
      char name[260];
      if (GetPanelItemInfo(scan, folder, PanelItem{items.At(i)}, info, name)) Require(info.Name[31] == 0);
      cache.Lookup(scan, folder, PanelItem{items.At(i)});
      Require(cache.Count <= FileLineCache::Size);
    }
  }
  ReleaseScan(scan);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> image = VolumeFromSectorList(data, size);
  ResetEventQueues();
  WithMountedVolume(image, [](NtfsVolume* volume, PhysicalDisk* disk) {
    if (!volume || !volume->SystemFiles) return;
    List(volume, disk, -1, true);
    for (int32_t r = 0; r < std::min(volume->MftRecordCount, MostRecords); ++r) {
      NtfsFile file;
      int index = 0;
      const bool folder = OpenFile(file, volume, r) == NtfsOk && FindAttr(file, AttrIndexRoot, I30Name, index);
      CloseFile(file);
      if (!folder) continue;
      List(volume, disk, r, false);
      List(volume, disk, r, true);
    }
  });
  return 0;
}
