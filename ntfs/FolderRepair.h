// Keeping folder indexes right: the entries of a file brought up to date
// after its data changed, and a folder's index emptied and rebuilt from
// every MFT record that names the folder as a parent.
#pragma once

#include "ntfs/NtfsResult.h"

struct NtfsFile;

// Rewrites the key of each of the file's entries in its parent folders with
// a fresh DuplicatedInfo (sizes, times and attributes), each parent written
// after its entry (FlushFile). The entry must carry the file's exact name
// and record (ErrNameNotFound otherwise). The file's own $FILE_NAME values
// stay as they are. Goes on after a failing name and answers the last
// error; ErrInvalid for a file without a $FILE_NAME; ErrNoMemory at once.
NtfsResult RefreshFolderEntries(NtfsFile& file);

// Empties the folder's index (an empty root; every INDX block rewritten
// empty and the $BITMAP $I30 cleared, the allocation keeping its clusters)
// and rebuilds it (ReindexFromMft); the folder's record gets its folder
// flag. The caller writes the folder afterwards (FlushFile), also after an
// error, so that the record and the rewritten blocks agree on disk. Stops
// at once when the root cannot be written or a buffer cannot be had; failed
// writes of the bitmap or of blocks are reported while the repair goes on;
// the rebuild's error comes last.
NtfsResult RepairFolderIndex(NtfsFile& folder);

// Enters into the folder's index every $FILE_NAME of every record in use
// with links that names the folder as its parent (the parent's sequence
// number not compared), in exact order, so that names differing only in
// case (POSIX names) both stay. "mft record: %ld  %ld%%" on the message
// line for every record, " 100%" at the end when no error was met. Goes on
// after a failing record or name and answers the last error (ErrExists: a
// name was there twice). Cannot be cancelled.
NtfsResult ReindexFromMft(NtfsFile& folder);
