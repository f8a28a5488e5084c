// Taking attributes out of an open file: one added in memory and never
// written, and one whose record is cut out of the MFT record that holds it.
#pragma once

#include <cstdint>

#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsResult.h"

// Takes the descriptor at `index`, added by AddResidentAttr (and perhaps
// made non-resident) and not yet written, out of the table; the clusters it
// took are freed. ErrInvalid for a descriptor placed in a record.
NtfsResult DropNewAttr(NtfsFile& file, int index);

// Cuts the attribute record of the descriptor at `index` (one fragment, not
// changed since it was written) out of the MFT record that holds it and
// writes that record at once, its link count raised by `linkChange`; the
// descriptor then leaves the table. An extension record that would hold
// nothing else is freed instead (FreeMftRecord) and leaves the file's
// record list. Other changes held in the record stay pending. ErrInvalid when the record does not hold the attribute where the
// descriptor says; ErrUnsupported for an attribute of several fragments or
// held in a record that is none of the file's.
NtfsResult RemoveAttrRecord(NtfsFile& file, int index, int linkChange);
