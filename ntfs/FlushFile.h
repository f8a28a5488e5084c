// Writing an open file's changed attributes back into its MFT records.
#pragma once

#include <cstdint>

#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsResult.h"

// Lays the attribute records of each of the file's MFT records that holds a
// changed descriptor into that record in table order (changed ones from
// their copies, with the sizes of non-resident ones taken from their
// descriptors; the others as the record holds them) and writes it
// (WriteMftRecord): the extension records first, each read as it stands,
// then the base record. Nothing is written when no descriptor is changed.
// On success the stored descriptors are loaded again and placed where the
// records now hold them; a record that fails is as it was on disk and in the
// file (records written before it stay written). ErrUnsupported for a change
// held in a record that is none of the file's; ErrInvalid when the
// attributes no longer fit a record, for a record whose attribute records
// the table does not account for, and for a file whose record size is not
// the volume's.
NtfsResult FlushFile(NtfsFile& file);
// Whether a descriptor held in `recordNumber` is changed.
bool RecordHasChanges(const NtfsFile& file, int32_t recordNumber);
