// Taking names out of a folder's $I30 index and rewriting an entry's key.
//
// An entry of a leaf is cut out; a leaf block that holds no entry then is
// freed, and its parent entry, which pointed at it, is taken out and put
// back as a leaf entry (an end entry instead takes over the child of the
// entry before it, which goes back in). An inner entry is replaced by its
// in-order predecessor (the largest name below it) with the inner entry's
// child, and the predecessor then leaves its leaf as above. Nodes are never
// merged. Every changed node is written before the walk goes on; blocks are
// freed (their $BITMAP bits cleared) only after the folder's record and the
// nodes that pointed at them are written. The folder's record is written at
// the end (FlushFile).
//
// Entries are found by their exact name and must name the file's record, so
// that removing case.txt leaves Case.txt, and a stale record whose name a
// newer file took leaves that file's entry alone.
#pragma once

#include <cstddef>
#include <span>

#include "ntfs/IndexCursor.h"
#include "ntfs/NtfsResult.h"

struct NtfsAttr;
struct NtfsFile;

// Removes the entry of the loaded $FILE_NAME descriptor `fileName` of
// `file`: the one with that exact name whose reference is the file's base
// record. ErrNameNotFound when there is none.
NtfsResult RemoveNameFromFolder(NtfsFile& folder, NtfsFile& file, NtfsAttr& fileName);

// Replaces the key of the entry with `entry`'s exact name and record by
// `entry`'s key (ReplaceEntryKey). ErrNameNotFound when there is none.
NtfsResult UpdateNameInFolder(NtfsFile& folder, std::span<const std::byte> entry);

// The steps, on a cursor that stands on the entry (state 0).
// Removes the current entry, leaf or inner.
NtfsResult RemoveIndexEntry(IndexCursor& cursor);
// Removes the current entry of a leaf.
NtfsResult RemoveLeafEntry(IndexCursor& cursor);
// Copies `entry`'s key over the current entry's and writes the node; the
// key lengths must be equal (ErrInvalid, nothing changed, otherwise).
NtfsResult ReplaceEntryKey(IndexCursor& cursor, std::span<const std::byte> entry);
