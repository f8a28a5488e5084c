// Writing an open file's changed attributes back into its MFT record.
#pragma once

#include <cstdint>

#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsResult.h"

// Lays the file's attribute records into its base record in table order
// (changed ones from their copies, with the sizes of non-resident ones taken
// from their descriptors; the others as the record holds them) and writes
// the record (WriteMftRecord). Nothing is written when no descriptor is
// changed. On success the stored descriptors are loaded again and placed
// where the record now holds them; on failure the file and the disk are as
// they were. ErrUnsupported for a change outside the base record; ErrInvalid
// when the attributes no longer fit the record, for a record whose
// attribute records the table does not account for, and for a file whose
// record size is not the volume's.
NtfsResult FlushFile(NtfsFile& file);
// Whether a descriptor held in `recordNumber` is changed.
bool RecordHasChanges(const NtfsFile& file, int32_t recordNumber);
