// The NTFS directory and attribute-list views over the objects of a mutated
// small volume (the input of NtfsObjectsFuzz: sectors of a 2 MiB volume,
// each a 2-byte sector number and its 512 bytes). Every folder that opens,
// through the MFT or as a raw record at a sector, and every attribute list
// of the MFT's records, is shown in its view: each record's size read,
// the record read, its items counted, located and drawn, the cursor moved
// onto each. A raw block at each sector starting with "INDX" is shown as
// the index-record search shows it.
// Besides memory errors it stops when a record size is negative or past
// what the views buffer, an item lies outside its record, or the heap does
// not come back whole.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/Heap.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/AttributeListView.h"
#include "ntfsui/NtfsDirectoryView.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "tests/ntfs/fuzz/SectorListVolume.h"

namespace {

using namespace ntfs_fuzz;

constexpr int32_t MostRecords = 24;
constexpr int32_t MostViewRecords = 4;
constexpr int32_t MostItems = 40;

void Show(ObjectDescriptor& d, ObjectView* (*make)(const Rect&, ObjectDescriptor&)) {
  ObjectView* view = make(Rect(0, 0, 80, 20), d);
  if (!view) {
    FreeDescriptor(d);
    return;
  }
  static std::vector<uint8_t> buffer(MaxBufferedRecord);
  std::array<Cell, 132> cells{};
  const int32_t records = std::min(view->RecordCount(), MostViewRecords);
  for (int32_t r = 0; r < records; ++r) {
    const int32_t size = view->RecordSize(r);
    Require(size >= 0);
    const auto n = uint16_t(std::min(size, MaxBufferedRecord));
    uint16_t ds = 0, de = 0;
    RecordImage image;
    image.status = view->ReadRecord(r, buffer.data(), n, ds, de);
    Require(ds <= de && de <= n);
    image.size = n;
    image.shown = image.stored = buffer.data();
    const int32_t items = std::min(view->ItemCount(r, buffer.data(), n), MostItems);
    for (int32_t item = 0; item < items; ++item) {
      const int32_t offset = view->OffsetOfItem(r, item);
      Require(offset >= 0 && (offset == 0 || offset < std::max<int32_t>(n, 1)));
      view->DrawRow(image, r, item, 0x1F, cells);
      view->Descriptor.CursorRecord = r;
      view->Descriptor.CursorItem = item;
      view->CursorMoved(buffer.data());
      view->CursorMoved(nullptr);
      view->GetHelpCtx();
    }
  }
  FreeDescriptor(view->Descriptor);
  DestroyView(view);
}

void ShowFolder(NtfsVolume* volume, PhysicalDisk* disk, int32_t record, int32_t sector) {
  ObjectDescriptor d{};
  if (OpenFolderObject(volume, disk, record, sector, d)) {
    d.ViewKind = ViewKind::NtfsDirectory;
    Show(d, NewNtfsDirectoryView);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> image = VolumeFromSectorList(data, size);
  WithMountedVolume(image, [&image](NtfsVolume* volume, PhysicalDisk* disk) {
    const std::size_t mounted = host::HeapFreeTotal();
    int raw = 0;
    for (std::size_t s = 0; s < VolumeSectors && raw < MostRecords; ++s) {
      const bool file = std::memcmp(&image[s * SectorBytes], "FILE", 4) == 0;
      const bool indx = std::memcmp(&image[s * SectorBytes], "INDX", 4) == 0;
      if (!file && !indx) continue;
      ++raw;
      if (file) ShowFolder(raw % 2 ? volume : nullptr, disk, -1, int32_t(s));
      ObjectDescriptor d{};
      InitVolumeSectorDescriptor(volume, disk, int32_t(s), d);
      d.ViewKind = ViewKind::NtfsDirectory;
      Show(d, NewNtfsDirectoryView);
    }
    if (volume && volume->SystemFiles) {
      for (int32_t r = 0; r < std::min(volume->MftRecordCount, MostRecords); ++r) {
        ShowFolder(volume, disk, r, -1);
        ObjectDescriptor d{};
        if (OpenRecordAttributeObject(volume, r, AttrAttributeList, {}, d)) Show(d, NewAttributeListView);
      }
    }
    Require(host::HeapFreeTotal() == mounted);
  });
  return 0;
}
