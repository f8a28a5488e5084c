// Adding names to a folder's $I30 index, a B-tree whose root is the
// $INDEX_ROOT value and whose other nodes are INDX blocks: an entry goes
// into the leaf where the search for its name ends; a node it overfills is
// split at the middle of its bytes, the entries from the middle on moving to
// a new block and the middle entry going up into the parent, which may split
// in turn; a root that no longer fits its record moves all its entries into
// a new block and keeps one end entry pointing at it.
//
// Before the first node is written the whole insertion is planned: every
// split it needs is known, each half is checked to fit its block, the root's
// record to hold the root, and the new blocks are taken (and the folder's
// record written when the allocation grew). A refusal or a failure up to
// then changes no node; the root changes last, in the folder's record in
// memory (the caller's FlushFile writes it), and a root that did not change
// is never left cut. Nodes are written bottom-up: the new block, then the
// split node, then its parent. A write that fails part-way leaves the nodes
// written so far on disk, which the folder repair (RepairFolderIndex) puts
// right.
//
// Names are compared as the volume collates them (IndexCursor.h). Results
// are NtfsResult codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/IndexCursor.h"
#include "ntfs/NtfsResult.h"

struct DuplicatedInfo;
struct NtfsAttr;
struct NtfsFile;

// Enters the loaded $FILE_NAME descriptor `fileName` of `file` into the
// folder's index (BuildIndexEntry with `info`). `duplicates` says which name
// already there refuses it with ErrExists: NoCase one equal without regard
// to case (a new name), Exact only an equal one (names that differ only in
// case, POSIX names, both stay). `indexChanged`, when given, tells whether
// any node was written or changed, also on failure.
NtfsResult AddNameToFolder(NtfsFile& folder, NtfsFile& file, NtfsAttr& fileName, const DuplicatedInfo* info,
                           IndexMatch duplicates = IndexMatch::NoCase, bool* indexChanged = nullptr);

// Enters a copy of an existing entry (a file's entry taken out of the index
// and put back elsewhere) by its name in exact order; its child field, if
// any, is dropped.
NtfsResult AddEntryToFolder(NtfsFile& folder, std::span<const std::byte> entry, bool* indexChanged = nullptr);

// The steps, on a cursor that searched for the pending entry's name
// (IndexCursor::PendingEntry, a MemBlock the cursor owns; it is released
// when the insertion is done or fails).
// Moves on while the state is 1; state 0 (the name is there): ErrExists;
// state -1: InsertWithSplits at the current entry.
NtfsResult InsertAtCursor(IndexCursor& cursor);
// Inserts the pending entry before the entry at `position` of the cursor's
// current node, splitting upwards along the cursor's path as needed.
NtfsResult InsertWithSplits(IndexCursor& cursor, uint32_t position);

// The record number of the entry named `name` (a NUL-terminated code page
// 866 text, compared without regard to case), or -1 with `err` 0 when it is
// absent. A name of 256 characters or more: -1 and ErrInvalid; an empty
// one: -1 and ErrNoMemory (no key can be made); a damaged index: -1 and the
// walk's error. The sequence number of the reference is not compared.
int32_t LookupNameInFolder(NtfsFile& folder, const char* name, NtfsResult& err);
