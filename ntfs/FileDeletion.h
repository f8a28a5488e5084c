// Deleting a file: its names leave the folder indexes, its MFT records are
// freed, then its clusters; and taking one name (a hard link) away from a
// file that keeps others.
//
// Order on disk, so that an interruption leaves at worst clusters or
// records marked used that nothing uses: the folder entries go first, the
// records (the base record first; each marked free in its header, then its
// $MFT $BITMAP bit cleared) next, the clusters last. A name whose removal fails for another
// reason than a folder without its entry stops the deletion before anything
// is freed.
#pragma once

#include <cstdint>

#include "ntfs/NtfsAttr.h"
#include "ntfs/NtfsResult.h"
#include "ntfs/Utf16Name.h"

struct NtfsFile;
struct NtfsVolume;

// Deletes the open file with every name; the caller closes the handle
// afterwards. The result: the error of freeing the records, else that of
// freeing the clusters, else that of the names (ErrNameNotFound when a
// folder had no entry for one; records and clusters are freed all the same).
NtfsResult DeleteNtFile(NtfsFile& file);

// Takes the name `name` (UTF-16, exact) in folder `parent` away from the
// file: the folder's entry, then the $FILE_NAME (with its attribute-list
// entry, and its extension record when that holds nothing else), the link
// count going down by one. A Win32 name takes its DOS name in the same
// folder with it. When no other name than DOS names would be left, the file
// is deleted (DeleteNtFile). ErrNameNotFound when the file has no such name.
NtfsResult UnlinkNtFile(NtfsFile& file, int32_t parent, Utf16Bytes name);

// The steps.
// Every name of the file leaves the folder its parent reference names.
NtfsResult RemoveAllNames(NtfsFile& file);
// The clusters of every non-resident attribute (loaded before the records
// were freed) are marked free.
NtfsResult FreeAllClusters(NtfsFile& file);
NtfsResult FreeAttrClusters(NtfsFile& file, NtfsAttr& attr);
// FreeMftRecord for each of the file's records, the base record first.
NtfsResult FreeFileRecords(NtfsFile& file);
// Record n: its header's in-use flag cleared and its sequence number raised
// (0 stays 0, 0xFFFF becomes 1), written raw (the rest of the record stays
// as it is), then its $MFT $BITMAP bit cleared.
NtfsResult FreeMftRecord(NtfsVolume& vol, int32_t n);
