// Creating an empty file or folder in a folder of a writable volume: a new
// FILE record (a free record, the $MFT grown only when none is left) with a
// 48-byte $STANDARD_INFORMATION, a POSIX $FILE_NAME naming the folder as its
// parent, and an empty resident $DATA (a file) or an empty $INDEX_ROOT $I30
// (a folder), entered into the folder's index.
//
// Order on disk, so that an interruption loses nothing: the record's
// $MFT $BITMAP bit is set first, the complete record is written next, and
// the folder's entry (and the folder's record) last. A name already in the
// folder in any case is refused before anything is written; a creation that
// fails gives its record back (the record marked free, then its bit
// cleared), unless the folder's index was already changed, when the file
// stays, in use and named, for the folder repair to find.
//
// When the name cannot be entered into the folder, the engine asks
// FolderEntryQuestion (EngineQuestion.h): Yes keeps the file without a
// folder entry (the creation succeeds), No fails the creation.
#pragma once

#include <cstdint>

#include "ntfs/NtfsResult.h"

struct DuplicatedInfo;
struct NtfsFile;

// 2006-01-01 00:00:00 in 100-nanosecond units from 1601-01-01: the times of
// new files.
inline constexpr uint64_t DefaultNtTime = 0x01C60E664EE94000;
void DefaultFileTime(uint64_t& time);

// The attributes given to a creation: a file's, and a folder's (the folder
// flag of the duplicated information).
inline constexpr uint32_t NewFileAttributes = 0x20;
inline constexpr uint32_t NewFolderAttributes = 0x10000000;

// `name` is nameLen bytes of code page 866 text, 1 to 255 of them, without
// NUL or "/" and neither "." nor "..". On success `file` is the open handle
// of the new file or folder, already written with the folder's entry (the
// caller closes it; a FlushFile of either then writes nothing).
// ErrInvalid for a bad name, a folder that is no folder, or no $MFT $DATA;
// ErrExists for a name already there in any case; ErrNoSpace when no record
// is free and the $MFT cannot grow; ErrBadRecord when the free record's
// header says it is in use; the errors of the attribute, record and index
// writes.
NtfsResult CreateEmptyFile(NtfsFile& folder, NtfsFile& file, const char* name, uint32_t nameLen);
NtfsResult CreateEmptyFolder(NtfsFile& folder, const char* name, uint32_t nameLen, NtfsFile& file);
// The part common to both: `attributes` NewFileAttributes or
// NewFolderAttributes.
NtfsResult CreateFileRecord(NtfsFile& folder, NtfsFile& file, const char* name, uint32_t nameLen,
                            uint32_t attributes);

// The steps on the new file's handle. The $STANDARD_INFORMATION of the
// creation: the creation-time bytes "Quelvar" and a zero, the other three
// times DefaultNtTime, the attributes without the folder flag.
NtfsResult AddStandardInfo(NtfsFile& file, uint32_t attributes);
// Adds a $FILE_NAME in `nameSpace` naming `folder` as the parent (with
// `info` as its duplicated information, zeros when nil; a file that has a
// name already gets one link more), writes the file's records and enters
// the name into the folder's index, then writes the folder's record; the
// question above when the entry cannot be made. Files in several records
// get no name here (ErrUnsupported).
// `indexChanged` tells whether the folder's index changed, also on failure.
NtfsResult AddFileName(NtfsFile& file, NtfsFile& folder, uint32_t nameLen, uint8_t nameSpace, const char* name,
                       const DuplicatedInfo* info, bool* indexChanged = nullptr);
NtfsResult AddEmptyData(NtfsFile& file);
