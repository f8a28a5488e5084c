// The detector's creation on the disk's PartitionList, its release, and its
// table of candidate volumes.
#include "fat/FatDetector.h"

#include <new>

#include "core/MemBlock.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "fat/FatStructureLocation.h"

namespace {

// The list's way of releasing the detector it holds.
void FreeFatDetector(void* block) {
  auto* detector = static_cast<FatDetector*>(block);
  // Disposing comes first because it needs the live record; the destructor and MemFree then stand
  // in for delete, as the record was built by placement new in MemAlloc memory.
  DisposeFatDetector(detector);
  detector->~FatDetector();
  MemBlock memory = detector;
  MemFree(memory);
}

}  // namespace

FatDetector* FatDetectorOf(const PhysicalDisk* disk) {
  if (!disk || !disk->DiskPartitions) return nullptr;
  const PartitionList* list = disk->DiskPartitions;
  // The address of the release function serves as the type tag of the untyped Detector pointer, so
  // the cast is made only for a detector that CreateFatDetector hung here.
  if (!list->Detector || list->FreeDetector != FreeFatDetector) return nullptr;
  return static_cast<FatDetector*>(list->Detector);
}

bool CreateFatDetector(PhysicalDisk* disk) {
  if (!disk || disk->SectorSize == 0) return false;
  if (!disk->DiskPartitions && !CreatePartitionList(disk)) return false;
  PartitionList* list = disk->DiskPartitions;
  // A second call keeps the detector already there, with all it has found.
  if (list->Detector) return list->FreeDetector == FreeFatDetector;
  void* block = MemAlloc(int32_t(sizeof(FatDetector)));
  if (!block) return false;
  auto* d = new (block) FatDetector{};
  d->Disk = disk;
  d->SelectedVolume = -1;
  // With 512-byte sectors this is 65536 / 512 = 128 sectors.
  d->Chunk = FatScanChunkBytes / disk->SectorSize;
  if (d->Chunk < 1) d->Chunk = 1;
  d->RangeFirst = 0;
  d->RangeLast = disk->TotalSectors - 1;
  list->Detector = d;
  list->FreeDetector = FreeFatDetector;
  return true;
}

void FreeDirectorySectorList(FatDetector& d) { d.DirectorySectors.Free(); }

void DisposeFatDetector(FatDetector* d) {
  if (!d) return;
  if (d->Dialog) {
    void* dialog = d->Dialog;
    // Cleared before the hook runs, so that a call back into this function finds no dialog and
    // cannot dispose of it twice.
    d->Dialog = nullptr;
    if (d->DialogHooks && d->DialogHooks->Dispose) d->DialogHooks->Dispose(dialog);
  }
  d->DialogHooks = nullptr;
  FreeFatScanBuffer(*d);
  FreeDirectorySectorList(*d);
}

bool AllocFatScanBuffer(FatDetector& d) {
  // A buffer already held is kept, so repeated calls take no second one.
  if (!d.ScanBuffer) d.ScanBuffer = static_cast<uint8_t*>(MemAlloc(d.Disk->SectorSize));
  return d.ScanBuffer != nullptr;
}

void FreeFatScanBuffer(FatDetector& d) {
  if (!d.ScanBuffer) return;
  MemBlock block = d.ScanBuffer;
  MemFree(block);
  d.ScanBuffer = nullptr;
}

void AddFoundFatVolume(FatDetector& d, uint16_t spc, int32_t dataStart) {
  if (d.VolumeCount >= MaxFoundFatVolumes || spc == 0 || dataStart <= 0 || dataStart >= d.Disk->TotalSectors) return;
  const int16_t row = d.VolumeCount;
  FoundFatVolume& v = d.Volumes[size_t(row)];
  v = FoundFatVolume{};
  v.SectorsPerCluster = spc;
  v.DataStart = dataStart;
  // Runs before the row is counted, which works because it checks the row against the table's size
  // and not against VolumeCount; the count must rise before the hook is called.
  LocateFatStructures(d, row);
  ++d.VolumeCount;
  if (d.Dialog && d.DialogHooks && d.DialogHooks->VolumeAdded) d.DialogHooks->VolumeAdded(d.Dialog, row);
}

void ConfirmFoundFatVolume(FatDetector& d, int row) {
  // Hits stays at INT32_MAX once there, since signed overflow is undefined.
  if (row >= 0 && row < d.VolumeCount && d.Volumes[size_t(row)].Hits < INT32_MAX) ++d.Volumes[size_t(row)].Hits;
}
