// Growing single FILE records found on the raw disk into MFT fragments
// (runs of consecutive records that agree on size, numbering and geometry),
// storing them in the detector's table, and following the $MFT's own runs
// so that every extent of the MFT is loaded where it must lie.
//
// Limits: at most 1024 bytes of the $MFT's mapping pairs are followed, and
// an $MFT whose $DATA continues in extension records (through an
// $ATTRIBUTE_LIST) is followed only as far as record 0 maps it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ntfsui/NtfsDetector.h"

// The stored fragment that holds the sector, or -1.
int FragmentHoldingSector(const MftFragmentTable& table, int64_t sector);

// The volume start's remainder modulo the cluster size that a run of
// records gives, -1 while it cannot be told: 0 with one sector per
// cluster; the first sector's remainder when a record is larger than a
// cluster; else (first sector - (first record mod records per cluster) x
// sectors per record) mod sectors per cluster, never negative.
int16_t FragmentOffset(int64_t firstSector, int32_t firstRecord, uint16_t sectorsPerRecord,
                       uint16_t sectorsPerCluster);

// length 0: the buffer holds the FILE record read at the sector; length >
// 0: an area of that many sectors where MFT records are expected, whose
// first record has number recordNumber (-1 unknown).
void LoadFragmentsAround(NtfsDetector& detector, int32_t recordNumber, std::byte* buffer,
                         uint16_t sectorsPerRecord, int32_t sector, int32_t length);
// Grows the fragment of the record in the buffer (read at the sector):
// its number, or -1. created is false when a stored fragment held it.
int LoadMftFragment(NtfsDetector& detector, int32_t recordNumber, std::byte* buffer, int32_t sector,
                    bool& created);
// Accepts the record in the buffer as the next (forward) or previous record
// of the candidate.
bool ReadAdjacentMftRecord(NtfsDetector& detector, MftFragment& candidate, std::byte* buffer, bool forward);
// Stores the candidate (its buffers pass to the table): its number; a
// stored fragment equal to it (the candidate's buffers are freed); -1 when
// the table is full (freed too).
int StoreMftFragment(NtfsDetector& detector, MftFragment& candidate);
void SortFragmentsByStart(MftFragmentTable& table);
// Follows the runlists of the fragments not processed yet, then regroups
// the candidates.
void LoadAllMftFragments(NtfsDetector& detector, std::byte* buffer);
void FollowMftRunlist(NtfsDetector& detector, int number, std::byte* buffer);
