// Editing the run list of a non-resident attribute: the mapping pairs inside
// an in-memory copy of its attribute record, and the same edits applied to
// the last loaded fragment of a descriptor with its run table kept in step.
// Nothing here reaches the disk: the edited copies are written by FlushFile.
//
// Pairs are encoded with the fewest bytes that keep each field's top bit
// clear of the value: a length below 0x80 in one byte, below 0x8000 in two,
// below 0x800000 in three, else four; a cluster difference of -127..127 in
// one byte, -32767..32767 in two, -8388607..8388607 in three, else four; a
// sparse run has no cluster field. After an edit the record length is the
// end of the terminator rounded up to 8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ntfs/NtfsAttr.h"
#include "ntfs/NtfsResult.h"

// Each editor works on a MemBlock copy of one non-resident attribute record
// that the caller owns through `record`; when the record must grow the block
// is reallocated and `record` updated. ErrInvalid for a record or run list
// that does not allow the edit (the copy is then unchanged), ErrNoMemory
// before any byte changed.

// Appends a run of `length` clusters at `lcn` (NoCluster: a sparse run).
NtfsResult AppendMappingPair(std::byte*& record, int64_t lcn, int64_t length);
// Lengthens the last run, which must not be sparse, by `clusters`.
NtfsResult ExtendLastMappingPair(std::byte*& record, int64_t clusters);
// Cuts the runs so that they end before `vcn` (start VCN <= vcn <= last
// VCN). The run holding vcn - 1 is shortened to end there and later runs
// are dropped; a cut at the record's start VCN leaves an empty list.
// `runsKept` gets the runs left.
NtfsResult TruncateMappingPairs(std::byte*& record, int64_t vcn, uint32_t& runsKept);

// The same edits on the last loaded fragment of `attr` (a first fragment),
// which is marked changed with the attribute; its run table and the run
// counts follow. False when nothing is loaded, the edit is refused or memory
// is short; the fragment is then as it was.
bool AppendRun(NtfsAttr* attr, int64_t lcn, int64_t length);
bool ExtendLastRun(NtfsAttr* attr, int64_t clusters);
// False also when `vcn` lies in no run of the last fragment.
bool TruncateRuns(NtfsAttr* attr, int64_t vcn);
