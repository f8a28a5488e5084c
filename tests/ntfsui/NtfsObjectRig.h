// A kit volume mounted for the opener tests, with the same volume mounted a
// second time without its MFT (as a volume whose $MFT cannot be used is),
// and the absolute sector of each MFT record as istat places it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/ntfsui/NtfsObjectOracle.h"
#include "viewer/ObjectDescriptor.h"

namespace objects_test {

// Whether a descriptor is as a failed opener must leave it: all zeros.
inline bool IsEmpty(const ObjectDescriptor& d) {
  const ObjectDescriptor zero{};
  return d.Capacity == 0 && d.RecordBuffer == nullptr && d.Stream == nullptr && d.Disk == nullptr &&
         d.Kind == zero.Kind && d.ViewKind == ViewKind::None && d.CursorRecord == 0 && d.CursorItem == 0 &&
         d.CursorOffset == 0 && d.Range.SectorCount == 0 && d.Range.FirstSector == 0 && d.Range.RangeDisk == nullptr;
}

class KitRig {
 public:
  bool Mount(const std::string& name, uint64_t start = 0) {
    v.Image = ntfs_test::KitImage(name);
    v.Start = start;
    v.Bare = v.Image;
    if (v.Image.empty() || !ntfs_test::MountImage(v.Image, start, m)) {
      ADD_FAILURE() << name << ": " << m.error;
      return false;
    }
    NtfsVolumeParams p = m.params;
    p.MftCluster = p.MftMirrCluster = 0;
    noMft = OpenVolume(m.disk, p);
    mft = IstatAttrs(v, 0);
    return noMft && !noMft->SystemFiles;
  }
  ~KitRig() {
    FreeVolume(noMft);
    ntfs_test::Unmount(m);
  }

  NtfsVolume* Volume() const { return m.volume; }
  PhysicalDisk* Disk() const { return m.disk; }
  // The absolute sector where MFT record `record` starts.
  int32_t SectorOf(uint64_t record) const {
    const NtfsVolume& vol = *m.volume;
    return int32_t(SectorOfByte(FindIstat(mft, AttrData)->Runs, record * vol.MftRecordSize, vol.BytesPerCluster,
                                vol.BytesPerSector, v.Start));
  }

  ntfs_test::MountedImage m;
  NtfsVolume* noMft = nullptr;
  objects_test::Volume v;
  std::vector<IstatAttr> mft;
};

}  // namespace objects_test
