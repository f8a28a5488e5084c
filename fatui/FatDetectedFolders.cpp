/*
 * Serves the FAT detector's folder sectors to the panel through one static adapter that holds just
 * a disk pointer, so a list handed out earlier follows the disk of the latest successful call.
 */
#include "fatui/FatDetectedFolders.h"

#include "fat/FatDetector.h"

namespace {

class DetectedFolderSectors final : public FatFolderSectors {
 public:
  int32_t Count() const override {
    const FatDetector* d = FatDetectorOf(Disk);
    return d ? d->DirectorySectors.Count() : 0;
  }
  int32_t At(int32_t index) const override {
    const FatDetector* d = FatDetectorOf(Disk);
    return d ? d->DirectorySectors.At(index) : -1;
  }
  PhysicalDisk* Disk = nullptr;
};

}  // namespace

const FatFolderSectors* FatDetectedFolderSectors(PhysicalDisk* disk) {
  static DetectedFolderSectors sectors;
  if (!FatDetectorOf(disk)) return nullptr;
  sectors.Disk = disk;
  return &sectors;
}
