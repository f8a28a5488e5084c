// New entries of a folder index: a file's reference and a copy of one of its
// $FILE_NAME values as the key.
#pragma once

#include <cstddef>

struct NtfsAttr;
struct NtfsFile;
struct DuplicatedInfo;

// An entry (a MemBlock) for the loaded $FILE_NAME descriptor `fileName` of
// `file`: its length the header and key rounded up to 8, the reference the
// file's base record and sequence number, the key the value, whose
// duplicated information is replaced by `info` when one is given. Nil when
// memory is short or the descriptor holds no sound $FILE_NAME value.
std::byte* BuildIndexEntry(NtfsFile& file, NtfsAttr& fileName, const DuplicatedInfo* info);
