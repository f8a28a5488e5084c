// Writing attribute data, and adding resident attributes to a file. Data of
// a non-resident attribute goes to its clusters at once; resident values
// and the sizes reach the disk with the file's record (FlushFile).
#pragma once

#include <cstdint>

#include "disk/IoRequest.h"
#include "ntfs/NtfsAttr.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsResult.h"
#include "ntfs/Utf16Name.h"

struct NtfsVolume;

// Writes the request's bytes at `offset` of a loaded attribute. A write
// past the allocation grows the attribute first (SetAttrSize); when it
// cannot grow, the write is cut at the allocation: one that starts beyond
// it writes nothing and succeeds with a count of 0, so every caller checks
// the count. Bytes between the old initialized size and `offset` are
// written as zeros first. The data and initialized sizes are raised to the
// write's end once it succeeded. Flagged attributes: ErrUnsupported with
// nothing written.
NtfsResult WriteAttrData(NtfsVolume* vol, NtfsFile* file, NtfsAttr& attr, uint64_t offset, IoRequest& io);
// A write of the attribute (type, name) of the file, loading it for the call
// when it is not loaded; ErrInvalid when there is none.
NtfsResult WriteAttrByName(NtfsFile& file, uint32_t type, Utf16Bytes name, uint64_t offset, IoRequest& io);

// Adds a resident attribute (type, name) holding `value` to a file of one
// record and answers its descriptor in `attr` (valid until the table
// changes). ErrExists when the file has one of that type and name already,
// unless `beside` is given: the new one then goes after those (one
// $FILE_NAME for each name of a file),
// ErrRecordFull when it does not fit the record, ErrUnsupported for a file
// of several records or a value longer than a record. A $FILE_NAME gets its
// indexed flag.
NtfsResult AddResidentAttr(NtfsFile& file, uint32_t type, Utf16Bytes name, const std::byte* value,
                           uint32_t valueLength, NtfsAttr*& attr, bool beside = false);
