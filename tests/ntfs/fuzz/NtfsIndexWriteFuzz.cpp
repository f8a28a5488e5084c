// Changes the folder indexes of a mutated small NTFS volume mounted from
// memory (the input as NtfsIndexFuzz's, and its seeds): in each of the first
// folders of the MFT, files with a short and with a long name are created,
// one of them and the file of the folder's first entry are deleted, and the
// folder is repaired; after each change its index is walked again. Besides
// memory errors it stops when a walk does not end within the bound the
// volume's size sets, or when a mount and its changes do not give back
// every byte of the heap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ntfs/ClusterAllocation.h"
#include "ntfs/FileCreation.h"
#include "ntfs/FileDeletion.h"
#include "ntfs/FlushFile.h"
#include "ntfs/FolderRepair.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexCursor.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "tests/ntfs/fuzz/SectorListVolume.h"

namespace {

using namespace ntfs_fuzz;

constexpr int32_t MostRecords = 200;
constexpr int MostFolders = 6;
constexpr uint64_t MostSteps = VolumeSectors * SectorBytes / 16 + 4096;

// The first real entry's record, or -1; the walk must end in bounds.
int64_t Walk(NtfsFile& folder) {
  IndexCursor c;
  NtfsResult error = NtfsOk;
  int64_t first = -1;
  if (!FindFirstEntry(c, folder, error)) return -1;
  uint64_t steps = 0;
  do {
    Require(++steps < MostSteps);
    Require(c.Node != nullptr && !c.Entry().empty());
    if (c.IsReal && first < 0) first = IndexEntryRecord(c.Entry());
  } while (FindNextEntry(c, error));
  FindCloseEntry(c);
  return first;
}

// Writes as the NT tools enable them, without the check of the volume's
// state ($LogFile is not part of the input).
bool MakeWritable(NtfsVolume& vol) {
  int index = 0;
  if (!vol.Bitmap || !FindAndLoadAttr(*vol.Bitmap, AttrData, {}, index)) return false;
  InitMftZone(vol);
  vol.WriteReady = 1;
  return true;
}

// False when the record is no folder.
bool Change(NtfsVolume* volume, int32_t record) {
  NtfsFile folder;
  int index = 0;
  if (OpenFile(folder, volume, record) != NtfsOk || !FindAttr(folder, AttrIndexRoot, I30Name, index)) {
    CloseFile(folder);
    return false;
  }
  int32_t made = -1;
  const std::string names[] = {"a.txt", std::string(200, 'L')};
  for (const std::string& name : names) {
    NtfsFile file;
    if (CreateEmptyFile(folder, file, name.data(), uint32_t(name.size())) == NtfsOk && made < 0) made = file.BaseRecord;
    CloseFile(file);
    Walk(folder);
  }
  for (const int64_t victim : {int64_t(made), Walk(folder)}) {
    if (victim < 24 || victim == record || victim > INT32_MAX) continue;
    NtfsFile file;
    if (OpenFile(file, volume, int32_t(victim)) == NtfsOk) DeleteNtFile(file);
    CloseFile(file);
    Walk(folder);
  }
  RepairFolderIndex(folder);
  FlushFile(folder);
  Walk(folder);
  CloseFile(folder);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint8_t> image = VolumeFromSectorList(data, size);
  WithMountedVolume(image, [](NtfsVolume* volume, PhysicalDisk*) {
    if (!volume || !volume->SystemFiles || !host::ConfirmDiskWrite(ntfs_test::TestDrive) || !MakeWritable(*volume))
      return;
    int folders = 0;
    for (int32_t r = 0; r < std::min(volume->MftRecordCount, MostRecords) && folders < MostFolders; ++r)
      folders += Change(volume, r) ? 1 : 0;
  });
  return 0;
}
