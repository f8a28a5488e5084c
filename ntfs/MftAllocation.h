// Finding a free MFT record, and growing the $MFT when none is left.
#pragma once

#include <cstdint>

#include "ntfs/NtfsResult.h"

struct NtfsVolume;

// The lowest free record from 24 on, by the $MFT's $BITMAP (records 0-23 are
// never handed out); ErrNoSpace when every record is in use.
NtfsResult FindFreeMftRecord(NtfsVolume& vol, int32_t& recordNumber);

// Adds one record to the $MFT, written as a free record (not in use,
// sequence number 1) that the $MFT's $BITMAP marks free. When the
// allocation is full it first grows by a batch: 0.1% of the free clusters,
// in units of eight records or one cluster, kept to the longest free run and
// to the MftZone, and never less than the one record. The $MFT's record and
// the record-0 copy in $MFTMirr are written. ErrNoSpace when no cluster can
// be had.
NtfsResult GrowMft(NtfsVolume& vol);
