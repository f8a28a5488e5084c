// The FAT object openers: they fill an object descriptor (normally the disk
// window's hand-over slot) with a FAT object to show: a chain as a stream,
// the root folder, a folder by its cluster (with its own entry and its
// parent from its "." and ".." entries), the object of a directory entry
// (the start of a deleted FAT32 entry guessed), a folder with the cursor on
// an entry, what Enter on an entry opens, the file or folder that owns a
// cluster (on a linked volume), the sectors of a cluster, and a copy of the
// allocation table at a cluster's entry.
//
// Ownership: every opener expects an empty descriptor (zero-filled); on
// success the descriptor owns what it holds (its record buffer, a stream's
// run list) until FreeDescriptor. A failed opener leaves the descriptor
// zero-filled. A chain that cannot be built still opens, as an object of no
// records (ObjectHasData false), which callers do not show. Openers that
// name the view set the descriptor's ViewKind; those of sector ranges leave
// it to the caller, except the table opener.
//
// Clusters are signed 32-bit; 0 stands for the root folder (the FAT12/16
// root region, or on FAT32 the root cluster, which a stream records as 0).
// Sector ranges link to the published locator of their volume (the record
// line then shows volume sectors and clusters).
#pragma once

#include <cstdint>

#include "viewer/ObjectDescriptor.h"

struct FatVolume;
struct FatDirEntry;

// A stream over the chain from `start`, continued contiguously to `size`
// bytes when shorter (a folder's chain, size 0, as OpenChain reads folders).
// The object is a file of `size` bytes with no entry, parent and name, until
// the caller gives it one. Refused above the highest cluster and for a
// negative start; on FAT32 also for cluster 1; a FAT32 start of 0 or of the
// root cluster is the root (first cluster 0). False when memory is short.
bool OpenChainObject(FatVolume& volume, int32_t start, uint32_t size, ObjectDescriptor& descriptor);
// The root folder (FatDirectory).
bool OpenRootDirectoryObject(FatVolume& volume, ObjectDescriptor& descriptor);
// The folder at `cluster` (FatDirectory): 0 or the FAT32 root cluster is
// the root. When the folder's first entry starts at the folder's own cluster
// (its "." entry) that entry becomes the object's entry and the second
// entry's start cluster (its "..") the parent; otherwise the entry stays
// empty but for the folder attribute, and the parent unset.
bool OpenFatDirectoryObject(FatVolume& volume, int32_t cluster, ObjectDescriptor& descriptor);
// The object of directory entry `entry` of folder `parent` (0 or the FAT32
// root cluster for the root), from `start` (FatDirectory for a folder, else
// DefaultViewKind), named `name` (nil: no name). A start below 2 is
// refused. A deleted FAT32 entry whose start is below 65536 (its high word
// lost) starts at the first free cluster of start, start + 65536, ... when
// there is one. The entry's size limits the data.
bool OpenEntryObject(FatVolume& volume, int32_t parent, int32_t start, const FatDirEntry& entry, const char* name,
                     ObjectDescriptor& descriptor);
// Folder `folder` (FatDirectory) with the cursor on the entry whose chain
// starts at `start` (record, byte offset and item of its slot), when the
// folder has one; else at the folder's start.
bool OpenDirectoryAtEntry(FatVolume& volume, int32_t folder, int32_t start, ObjectDescriptor& descriptor);
// What Enter on `entry`, in slot `slot` of folder `folder`, opens: nothing
// for the "." entry in slot 0 of a subfolder (false); for ".." in slot 1
// the parent with the cursor on the entry of the folder left; otherwise
// OpenEntryObject (the entry's start cluster, named `name`).
bool OpenDirEntry(FatVolume& volume, int32_t folder, int32_t slot, const FatDirEntry& entry, const char* name,
                  ObjectDescriptor& descriptor);
// The file or folder whose chain holds `cluster`, by the volume's link
// table (nothing on a volume that is not linked, but for the FAT32 root
// cluster, which is its own owner): its entry is looked up in the folder
// that holds it and opened as Enter opens it, with the cursor on the
// cluster's first sector (record 0 when the chain opened does not hold the
// cluster, as a guessed start of a deleted entry may not). On FAT32
// clusters 0 and 1 stand for the root cluster; on FAT12/16 they are
// refused, and so is a negative cluster (none) everywhere.
bool OpenOwnerOfCluster(FatVolume& volume, int32_t cluster, ObjectDescriptor& descriptor);
// A sector range: the whole volume with the cursor on the first sector of
// `cluster`. Clusters 0 and 1 stand for the root: on FAT12/16 a range of
// the root region, on FAT32 the root cluster. Refused for a negative
// cluster or one above the highest. ViewKind is the caller's.
bool OpenClusterSectors(FatVolume& volume, int32_t cluster, ObjectDescriptor& descriptor);
// Allocation table copy `copy` (0 for the first; the volume's every copy)
// as a sector range of its sectors, with the cursor on the byte of the
// entry of `cluster` (FAT12: the byte in which the entry begins); Fat12Table,
// Fat16Table or Fat32Table by the volume's width. Refused for a copy the
// volume does not have, a negative cluster, cluster 1, or one above the
// highest.
bool OpenFatTableObject(FatVolume& volume, int32_t copy, ObjectDescriptor& descriptor, int32_t cluster);
