// The opener of the file or folder that owns a cluster, by the volume's
// cluster link table.
#include "fatui/FatObjectOpeners.h"

#include <algorithm>

#include "fat/ClusterLinking.h"
#include "fat/FatChain.h"
#include "fat/FatDirEntry.h"
#include "fat/FatVolume.h"
#include "fat/FolderSearch.h"
#include "fat/LongName.h"
#include "fat/RunList.h"
#include "fatui/FatStreamContext.h"

bool OpenOwnerOfCluster(FatVolume& v, int32_t cluster, ObjectDescriptor& d) {
  d = ObjectDescriptor{};
  // -1 is no cluster; 0 and 1 stand for the FAT32 root.
  if (cluster < 0) return false;
  if (cluster < 2) {
    if (v.Type != Fat32) return false;
    cluster = v.RootCluster;
  }
  int32_t owner = -1, holder = -1;
  if (v.Type == Fat32 && cluster == v.RootCluster) {
    owner = holder = cluster;
  } else {
    int32_t cursor = -1;
    owner = OwnerOfCluster(v, cluster, cursor, holder);
  }
  if (owner < 0) return false;
  if (v.Type == Fat32 && owner == v.RootCluster) {
    if (!OpenRootDirectoryObject(v, d)) return false;
  } else {
    // The owner's entry in the folder that holds it.
    RunList folder;
    if (!OpenChain(v, holder, 0, folder)) return false;
    FatDirEntry entry;
    const int32_t slot = FindEntryOfCluster(v, folder, owner, &entry);
    if (slot < 0) return false;
    char name[MaxLongName + 1];
    LongNameOfEntry(v, folder, uint32_t(slot) * 32, name);
    folder.Free();
    if (!OpenDirEntry(v, holder, slot, entry, name, d)) return false;
  }
  // On the cluster's first sector. A chain opened otherwise than it was
  // linked (the guessed start of a deleted entry) may not hold it: then at
  // the object's start.
  const FatStreamContext* c = FatStreamOf(d);
  const int64_t unit = c ? c->Runs.ClusterToVcn(cluster) : -1;
  const int64_t record = unit < 0 ? 0 : unit * v.SectorsPerCluster;
  d.CursorRecord = int32_t(std::clamp<int64_t>(record, 0, std::max(ObjectRecordCount(d) - 1, 0)));
  d.CursorOffset = 0;
  d.CursorItem = 0;
  return true;
}
