// The detector's creation on the disk's PartitionList and its release.
#include "ntfsui/NtfsDetector.h"

#include <new>

#include "core/MemBlock.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "ntfsui/NtfsDetectDialog.h"

namespace {

// The list's way of releasing the detector it holds.
void FreeNtfsDetector(void* block) {
  // The order matters: the dispose step reads the detector's pointers, so it runs before the
  // destructor, and the block goes back last. MemFree matches the MemAlloc in NewZeroed, so delete
  // must not be used here.
  auto* detector = static_cast<NtfsDetector*>(block);
  DisposeNtfsDetector(detector);
  detector->~NtfsDetector();
  MemFree(detector);
}

template <class T>
T* NewZeroed() {
  void* block = MemAlloc(int32_t(sizeof(T)));
  return block ? new (block) T{} : nullptr;
}

}  // namespace

NtfsDetector* NtfsDetectorOf(const PhysicalDisk* disk) {
  if (!disk || !disk->DiskPartitions) return nullptr;
  const PartitionList* list = disk->DiskPartitions;
  // The list holds its detector as an untyped pointer, so the release function is what tells its
  // type. Only a match makes the cast below valid.
  if (!list->Detector || list->FreeDetector != FreeNtfsDetector) return nullptr;
  return static_cast<NtfsDetector*>(list->Detector);
}

bool CreateNtfsDetector(PhysicalDisk* disk) {
  if (!disk) return false;
  if (!disk->DiskPartitions && !CreatePartitionList(disk)) return false;
  PartitionList* list = disk->DiskPartitions;
  // Another edition's detector is not this one's to keep.
  if (list->Detector && list->FreeDetector != FreeNtfsDetector) return false;
  auto* detector = static_cast<NtfsDetector*>(list->Detector);
  if (!detector) {
    detector = NewZeroed<NtfsDetector>();
    if (!detector) return false;
    detector->Disk = disk;
    detector->SelectedVolume = -1;
    detector->DiskSectorCount = disk->TotalSectors;
    detector->LastDiskSector = disk->TotalSectors - 1;
    detector->RangeFirst = 0;
    detector->RangeLast = disk->TotalSectors - 1;
    // With 512-byte sectors this gives 16384 / 512 = 32 sectors, with 4096-byte sectors 4. A
    // sector larger than the chunk would give 0, which the next line raises to 1.
    detector->Chunk = disk->SectorSize ? ScanChunkBytes / disk->SectorSize : 32;
    if (detector->Chunk < 1) detector->Chunk = 1;
    list->Detector = detector;
    list->FreeDetector = FreeNtfsDetector;
    detector->Fragments = NewZeroed<MftFragmentTable>();
    if (!detector->Fragments) {
      FreeNtfsDetector(detector);
      list->Detector = nullptr;
      list->FreeDetector = nullptr;
      return false;
    }
  }
  if (!detector->DirIndex) {
    detector->DirIndex = NewZeroed<DirIndexTable>();
    if (!detector->DirIndex) {
      // This also drops a detector that existed before the call, with its fragments. Both list
      // fields are cleared so that the list keeps no pointer to freed memory.
      FreeNtfsDetector(detector);
      list->Detector = nullptr;
      list->FreeDetector = nullptr;
      return false;
    }
  }
  return true;
}

// Call it once, just before the detector itself is freed, since the table pointers keep their old
// values.
void DisposeNtfsDetector(NtfsDetector* detector) {
  if (!detector) return;
  if (detector->Dialog) {
    DestroyView(detector->Dialog);
    detector->Dialog = nullptr;
  }
  if (detector->DirIndex) MemFree(detector->DirIndex);
  if (detector->Fragments) {
    // The buffers hang on the table's entries, so they go before the table.
    FreeAllFragmentBuffers(*detector->Fragments);
    MemFree(detector->Fragments);
  }
}

void FreeFragmentBuffers(MftFragment& fragment) {
  if (fragment.PairBlock) MemFree(fragment.PairBlock);
  if (fragment.DirectoryList) MemFree(fragment.DirectoryList);
}

void FreeAllFragmentBuffers(MftFragmentTable& table) {
  // The second bound keeps the index inside the array whatever Count says.
  for (int i = 0; i < table.Count && i < MaxMftFragments; ++i) FreeFragmentBuffers(table.Fragments[size_t(i)]);
}
