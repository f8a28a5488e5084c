// The FAT object openers, but for the owner of a cluster.
#include "fatui/FatObjectOpeners.h"

#include <algorithm>
#include <cstring>

#include "disk/IoRequest.h"
#include "fat/ChainRead.h"
#include "fat/FatChain.h"
#include "fat/FatDirEntry.h"
#include "fat/FatLayout.h"
#include "fat/FatVolume.h"
#include "fat/FolderSearch.h"
#include "fatui/FatStreamContext.h"
#include "viewer/DefaultViewKind.h"

namespace {

using namespace FatDirEntryLayout;

bool IsFolderEntry(const FatDirEntry& e) { return e.Attributes() & AttrFolder; }

// The array type admits only literals of 11 characters, the space-padded 8+3 name; their closing
// zero is not compared.
bool NameIs(const FatDirEntry& e, const char (&name)[12]) { return std::memcmp(e.Bytes.data(), name, 11) == 0; }

// Whether `cluster` names the root folder: 0, or the FAT32 root cluster.
bool IsRoot(const FatVolume& v, int32_t cluster) { return cluster == 0 || (v.Type == Fat32 && cluster == v.RootCluster); }

// The field is cleared first and its last byte never written, so a longer name is cut but still
// ends in a zero; nil leaves it empty.
void StoreName(FatStreamContext& c, const char* name) {
  std::memset(c.Fields.Name, 0, sizeof c.Fields.Name);
  if (name) std::strncpy(c.Fields.Name, name, sizeof c.Fields.Name - 1);
}

// Least significant byte first, as directory entries store numbers: 0x00012345 becomes 45 23 01
// 00.
void SetSize(FatDirEntry& e, uint32_t size) {
  for (int i = 0; i < 4; ++i) e.Bytes[FileSize.Offset + i] = uint8_t(size >> (8 * i));
}

}  // namespace

// The base of the other stream openers: they call it first, since it clears the descriptor, and
// then put their own entry, parent and view over its defaults.
bool OpenChainObject(FatVolume& v, int32_t start, uint32_t size, ObjectDescriptor& d) {
  d = ObjectDescriptor{};
  if (v.Type == Fat32 && start == 0) start = v.RootCluster;
  // On FAT12/16 a start of 0 passes, for it means the root region; on FAT32 a 0 has already become
  // the root cluster.
  if (start < 0 || start > v.HighestCluster || (v.Type == Fat32 && start < 2)) return false;
  if (!FatInitDescriptor(d, &v, v.Disk, ObjectKind::Stream)) return false;
  FatStreamContext& c = *FatStreamOf(d);
  // The FAT32 root is recorded as 0 too, so the root has the same number on every width.
  c.Fields.FirstCluster = v.Type == Fat32 && start == v.RootCluster ? 0 : start;
  // -1 says that no parent is known; 0 would name the root folder.
  c.Fields.ParentCluster = -1;
  SetSize(c.Fields.Entry, size);
  FatResult chain = FatOk;
  // A chain that cannot be built leaves no runs: an object of no records.
  OpenChain(v, start, size, c.Runs, &chain);
  // Only a lack of memory fails the opening. The descriptor is already set up by now, so it has to
  // be freed before returning.
  if (chain == FatNoMemory) {
    FreeDescriptor(d);
    return false;
  }
  // The FAT12/16 root lies outside the clusters, so its length comes from the volume's layout and
  // not from a chain.
  if (v.Type != Fat32 && start == 0) {
    c.Fields.LengthInSectors = RootRegionSectors(v);
  } else {
    // Runs count clusters: 3 clusters of 8 sectors give 24. The result is capped to fit the 32-bit
    // field.
    const int64_t sectors = c.Runs.TotalLength() * v.SectorsPerCluster;
    c.Fields.LengthInSectors = int32_t(std::min<int64_t>(sectors, INT32_MAX));
  }
  return true;
}

bool OpenRootDirectoryObject(FatVolume& v, ObjectDescriptor& d) {
  if (!OpenChainObject(v, v.Type == Fat32 ? v.RootCluster : 0, 0, d)) return false;
  FatStreamContext& c = *FatStreamOf(d);
  c.Fields.FirstCluster = 0;
  // The root has no directory entry of its own, so an empty one with just the folder attribute
  // marks the object as a folder.
  c.Fields.Entry = FatDirEntry{};
  c.Fields.Entry.Bytes[Attributes.Offset] = AttrFolder;
  d.ViewKind = ViewKind::FatDirectory;
  return true;
}

bool OpenFatDirectoryObject(FatVolume& v, int32_t cluster, ObjectDescriptor& d) {
  // The root goes its own way because it has no "." and ".." entries to read.
  if (IsRoot(v, cluster)) return OpenRootDirectoryObject(v, d);
  if (!OpenChainObject(v, cluster, 0, d)) return false;
  FatStreamContext& c = *FatStreamOf(d);
  c.Fields.Entry = FatDirEntry{};
  // Its own "." entry, and the ".." entry after it, when they are there.
  uint8_t first[2 * Size] = {};
  IoRequest request{0, first, uint16_t(sizeof first)};
  ReadChainBytes(v, c.Runs, 0, request);
  const FatDirEntry dot = FatDirEntry::From(std::span(first, Size));
  // Both entries must have been read in full, and the first must point back to this cluster.
  // Otherwise the chain may not be a folder's start, and the parent stays -1.
  if (request.Count == sizeof first && dot.StartCluster(v.Type) == cluster) {
    c.Fields.Entry = dot;
    c.Fields.ParentCluster = FatDirEntry::From(std::span(first + Size, Size)).StartCluster(v.Type);
  }
  // Or-ed in, so that the other attributes of a "." entry are kept, while an empty entry still
  // counts as a folder.
  c.Fields.Entry.Bytes[Attributes.Offset] |= AttrFolder;
  d.ViewKind = ViewKind::FatDirectory;
  return true;
}

bool OpenEntryObject(FatVolume& v, int32_t parent, int32_t start, const FatDirEntry& entry, const char* name,
                     ObjectDescriptor& d) {
  d = ObjectDescriptor{};
  // An empty file has start 0, which OpenChainObject would take for the root folder.
  if (start < 2) return false;
  if (v.Type == Fat32 && parent == v.RootCluster) parent = 0;
  // Deleting a FAT32 entry may clear the high word of its start cluster:
  // the first free cluster with the low word is taken for the start.
  if (v.Type == Fat32 && entry.IsDeleted() && start <= 0xFFFF) {
    // For a stored start of 0x1234 the candidates are 0x1234, 0x11234, 0x21234 and so on. A
    // negative answer keeps the stored start.
    const int32_t guessed = GuessStartCluster(v, uint16_t(start), entry.Size());
    if (guessed >= 0) start = guessed;
  }
  if (!OpenChainObject(v, start, entry.Size(), d)) return false;
  FatStreamContext& c = *FatStreamOf(d);
  c.Fields.Entry = entry;
  c.Fields.ParentCluster = parent;
  StoreName(c, name);
  d.ViewKind = IsFolderEntry(entry) ? ViewKind::FatDirectory : DefaultViewKind;
  return true;
}

bool OpenDirectoryAtEntry(FatVolume& v, int32_t folder, int32_t start, ObjectDescriptor& d) {
  if (!OpenFatDirectoryObject(v, IsRoot(v, folder) ? 0 : folder, d)) return false;
  const int32_t perSector = v.BytesPerSector / int32_t(Size);
  // A sector size below 32 gives no entries per sector; the search is then skipped, which also
  // keeps the divisions below from dividing by zero.
  const int32_t slot = perSector > 0 ? FindEntryOfCluster(v, FatStreamOf(d)->Runs, start, nullptr) : -1;
  if (slot >= 0) {
    // With 512-byte sectors, 16 entries each, slot 37 is item 5 of record 2, at byte 160.
    d.CursorRecord = slot / perSector;
    d.CursorOffset = slot % perSector * int32_t(Size);
    d.CursorItem = slot % perSector;
  }
  d.ViewKind = ViewKind::FatDirectory;
  return true;
}

bool OpenDirEntry(FatVolume& v, int32_t folder, int32_t slot, const FatDirEntry& entry, const char* name,
                  ObjectDescriptor& d) {
  d = ObjectDescriptor{};
  const int32_t start = entry.StartCluster(v.Type);
  if (IsFolderEntry(entry)) {
    // A folder's own "." opens nothing new; its ".." opens the parent on
    // the entry of the folder left.
    if (slot == 0 && NameIs(entry, ".          ") && !IsRoot(v, folder) && start == folder) return false;
    // Slot and name must both match, so an entry named ".." further down opens like an ordinary
    // folder. The folder being left is passed as the start cluster to look for in the parent.
    if (slot == 1 && NameIs(entry, "..         ")) return OpenDirectoryAtEntry(v, start, folder, d);
  }
  return OpenEntryObject(v, folder, start, entry, name, d);
}

bool OpenClusterSectors(FatVolume& v, int32_t cluster, ObjectDescriptor& d) {
  d = ObjectDescriptor{};
  if (cluster < 0 || cluster > v.HighestCluster) return false;
  // The FAT12/16 root region lies before the first data cluster and has no cluster number, so it
  // gets a range of its own.
  if (cluster < 2 && v.Type != Fat32) {
    const int32_t sectors = RootRegionSectors(v);
    if (sectors <= 0 || !FatInitDescriptor(d, &v, v.Disk, ObjectKind::SectorRange)) return false;
    d.Range.FirstSector = v.RootSector;
    d.Range.SectorCount = sectors;
    return true;
  }
  if (cluster < 2) cluster = v.RootCluster;
  const int32_t sector = FatClusterToSector(v, cluster);
  // A sector before the volume's start would give a negative cursor record.
  if (sector < v.StartSector || !FatInitDescriptor(d, &v, v.Disk, ObjectKind::SectorRange)) return false;
  d.Range.FirstSector = v.StartSector;
  d.Range.SectorCount = v.TotalSectors;
  // Records count from the volume's start: with the volume at sector 63, a cluster at sector 263
  // is record 200.
  d.CursorRecord = sector - v.StartSector;
  d.CursorOffset = 0;
  return true;
}

bool OpenFatTableObject(FatVolume& v, int32_t copy, ObjectDescriptor& d, int32_t cluster) {
  d = ObjectDescriptor{};
  // Cluster 0 is accepted here and puts the cursor on the table's first entry.
  if (cluster < 0 || cluster == 1 || cluster > v.HighestCluster) return false;
  if (copy < 0 || copy >= v.FatCount || v.SectorsPerFat <= 0 || v.BytesPerSector == 0) return false;
  // Copies follow each other after the reserved sectors: start 63, 32 reserved and 1000 sectors
  // per table put copy 1 at 1095. The sum is 64-bit so that the next check can see it exceed 32
  // bits.
  const int64_t first = int64_t(v.StartSector) + v.ReservedSectors + int64_t(copy) * v.SectorsPerFat;
  if (first > INT32_MAX || first + v.SectorsPerFat - 1 > INT32_MAX) return false;
  if (!FatInitDescriptor(d, &v, v.Disk, ObjectKind::SectorRange)) return false;
  d.Range.FirstSector = int32_t(first);
  d.Range.SectorCount = v.SectorsPerFat;
  const int64_t c = cluster;
  // FAT12: the byte where the entry begins (the table view's item of that
  // byte is the entry, also when the entry ends in the next sector).
  const int64_t byte = v.Type == Fat12 ? c * 3 / 2 : v.Type == Fat16 ? c * 2 : c * 4;
  // A table too small for the volume's clusters: the cursor at its end.
  const int64_t last = int64_t(v.SectorsPerFat) * v.BytesPerSector - 1;
  // FAT12 cluster 341 begins at byte 511, the last of a 512-byte record 0, though its entry ends
  // in record 1.
  const int64_t at = std::min(byte, last);
  d.CursorRecord = int32_t(at / v.BytesPerSector);
  d.CursorOffset = int32_t(at % v.BytesPerSector);
  // No item is given; the byte offset alone marks the entry.
  d.CursorItem = -1;
  d.ViewKind = v.Type == Fat12 ? ViewKind::Fat12Table : v.Type == Fat16 ? ViewKind::Fat16Table : ViewKind::Fat32Table;
  return true;
}
