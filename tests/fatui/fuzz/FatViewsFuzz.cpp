// The FAT views over the folders and files of a mutated small volume. The
// input is FatVolumeFuzz's (a list of sectors of a 40 MiB volume of
// 512-byte sectors, each a 3-byte little-endian sector number and its 512
// bytes; the sectors not given are zeros), mounted from its boot sector as
// FatVolumeFuzz mounts it. The folders are walked from the root by their
// clusters, and each is shown in the directory view: every row of its
// first records decoded with its marks, drawn, its fields laid out, edited
// back into the loaded record, the cursor put on it (the entry and long
// name it belongs to found) and Enter given (what it opens checked and
// freed); the record lines of the view's records and of the volume's
// region boundaries drawn. Every file opened from a folder is shown in the
// hex view, its hint, recovery and Enter asked.
// Besides memory errors it stops when a row's fields lie outside the
// decoded value or the row, the entry under the cursor lies outside the
// object, a name is longer than 255 characters, or the heap does not come
// back whole.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Events.h"
#include "fat/FatVolume.h"
#include "fatui/FatDirectoryView.h"
#include "fatui/FatObjectOpeners.h"
#include "fatui/FatStreamContext.h"
#include "fatui/FatViewerEdition.h"
#include "host/Heap.h"
#include "tests/fat/fuzz/FatFuzzVolume.h"

namespace {

using fat_fuzz::Require;
using fat_fuzz::SectorSize;
constexpr std::size_t MostFolders = 16;
constexpr int32_t MostRecords = 3;
constexpr int MostFiles = 12;

// What Enter or Ctrl+U put into the view's slot, checked and freed.
void TakeSlot(ObjectDescriptor& slot) {
  if (slot.ViewKind != ViewKind::None) {
    const int32_t records = ObjectRecordCount(slot);
    Require(records >= 0);
    if (records > 0 && slot.CursorItem != -1) Require(slot.CursorRecord >= 0 && slot.CursorRecord < records);
  }
  FreeDescriptor(slot);
  ResetEventQueues();
}

void ShowFile(ObjectDescriptor& d) {
  ObjectDescriptor slot{};
  ObjectView* view = NewFatHexTextView(Rect(0, 0, 80, 20), d);
  if (!view) {
    FreeDescriptor(d);
    return;
  }
  view->OwnerSlot = &slot;
  view->GetHelpCtx();
  view->CanRecover();
  Event e;
  view->Activate(e);
  TakeSlot(slot);
  FreeDescriptor(view->Descriptor);
  DestroyView(view);
}

void ShowFolder(FatVolume& v, ObjectDescriptor& d, std::vector<int32_t>& folders, int& files) {
  static std::vector<uint8_t> buffer(SectorSize);
  std::array<Cell, 132> cells{};
  ObjectDescriptor slot{};
  auto* view = static_cast<FatDirectoryView*>(NewFatDirectoryView(Rect(0, 0, 80, 20), d));
  if (!view) {
    FreeDescriptor(d);
    return;
  }
  view->OwnerSlot = &slot;
  const int32_t records = std::min(view->RecordCount(), MostRecords);
  for (int32_t r = 0; r < records; ++r) {
    const int32_t size = view->RecordSize(r);
    Require(size >= 0 && size <= int32_t(SectorSize));
    uint16_t ds = 0, de = 0;
    RecordImage image;
    image.status = view->ReadRecord(r, buffer.data(), uint16_t(size), ds, de);
    image.size = size;
    image.shown = image.stored = buffer.data();
    view->DrawRecordLine(r, 0x1F, cells);
    const int32_t rows = view->ItemCount(r, buffer.data(), size);
    Require(rows >= 0 && rows * 32 <= size);
    for (int32_t row = 0; row < rows; ++row) {
      FieldImage value{};
      FieldMarks marks{};
      Require(view->GetFieldValue(buffer.data(), r, row, value, &marks));
      view->DrawRow(image, r, row, 0x1F, cells);
      const int32_t fields = view->ItemsInRow(r, row);
      Require(fields == 11 || fields == 23);
      for (int16_t f = 0; f < fields; ++f) {
        FieldInfo info;
        Require(view->GetFieldInfo(r, row, f, info));
        Require(size_t(info.Offset) + info.Size <= value.size());
        Require(info.Column + info.Width <= 80);
      }
      // The cursor on the row, as a move puts it there.
      view->Descriptor.CursorRecord = r;
      view->Descriptor.CursorItem = row;
      view->CursorRow = row;
      view->LoadCursorRecord();
      view->CursorMoved(view->Descriptor.RecordBuffer);
      if (view->EntryValid) {
        Require(view->EntryRecord >= r && view->EntryRecord < view->RecordCount());
        Require(view->EntryOffset >= 0 && view->EntryOffset + 32 <= size && view->EntryOffset % 32 == 0);
        Require(std::strlen(view->LongName) <= MaxLongName);
      }
      view->GetHelpCtx();
      if (view->Descriptor.Loaded) view->SetFieldValue(value, view->Descriptor.RecordBuffer);
      view->Descriptor.Modified = 0;
      Event e;
      view->Activate(e);
      if (const FatStreamContext* c = FatStreamOf(slot)) {
        if (c->IsFolder()) {
          if (folders.size() < MostFolders &&
              std::find(folders.begin(), folders.end(), c->Fields.FirstCluster) == folders.end())
            folders.push_back(c->Fields.FirstCluster);
        } else if (files < MostFiles) {
          ++files;
          ObjectDescriptor file = slot;
          slot = ObjectDescriptor{};
          ShowFile(file);
        }
      }
      TakeSlot(slot);
    }
  }
  FreeDescriptor(view->Descriptor);
  DestroyView(view);
  (void)v;
}

void RecordLines(const FatVolume& v) {
  const int64_t tables = int64_t(v.FatCount) * v.SectorsPerFat;
  for (int64_t s : {int64_t(v.StartSector) - 1, int64_t(v.StartSector), int64_t(v.StartSector) + v.ReservedSectors,
                    int64_t(v.StartSector) + v.ReservedSectors + tables, int64_t(v.RootSector),
                    int64_t(v.FirstDataSector) - 1, int64_t(v.FirstDataSector),
                    int64_t(v.StartSector) + v.TotalSectors - 1, int64_t(v.StartSector) + v.TotalSectors}) {
    if (s < 0 || s > INT32_MAX) continue;
    char text[96];
    FatRecordLineVolumePart(v, int32_t(s), text);
    Require(std::strlen(text) < sizeof text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static bool installed = [] {
    InstallFatViewerEdition();
    return true;
  }();
  (void)installed;
  fat_fuzz::WithFuzzVolume("fat-views-fuzz", data, size, [](FatVolume* volume, const auto&) {
    if (volume) {
      RecordLines(*volume);
      std::vector<int32_t> folders = {0};
      int files = 0;
      for (std::size_t f = 0; f < folders.size(); ++f) {
        ObjectDescriptor d{};
        if (OpenFatDirectoryObject(*volume, folders[f], d)) ShowFolder(*volume, d, folders, files);
      }
    }
  });
  return 0;
}
