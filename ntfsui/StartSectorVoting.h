// Where a lost volume starts, by voting. The first index block (VCN 0) of
// a folder lies at the cluster its MFT record names as the first of its
// $I30 allocation, so an INDX block of folder d at sector s and d's record
// naming cluster L vote for the start s - L x sectors per cluster. Such
// pairings, the partition rows and the $MFT's runlist cast votes; a start
// is then tested by predicting where the first index blocks of the
// fragments' folders must lie and counting those really there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ntfsui/NtfsDetector.h"

// How many of the fragment's folders have their first index block where a
// volume starting at `start` puts it (the settled answer when settled).
int32_t CheckPredictedIndexRecord(PhysicalDisk* disk, int32_t lastSector, MftFragment& fragment, int32_t start,
                                  std::byte* buffer);
// Full test (every fragment's folders, the sum added as votes) or the quick
// one (the pairs kept in memory; true at 3 confirmations).
bool TestStartSector(NtfsDetector& detector, int32_t start, bool quick, std::byte* buffer);
bool QuickTestStartSector(NtfsDetector& detector, int32_t start, std::byte* buffer);
void VoteStartSector(NtfsDetector& detector, int32_t start, bool fromIndex, std::byte* buffer);
bool InScanRange(const NtfsDetector& detector, int64_t sector);

// An INDX record that the scan found and fixed up at `sector`, in the buffer.
void ProcessFoundIndexRecord(NtfsDetector& detector, int32_t step, int32_t sector, std::byte* buffer);
void VoteFromIndexRecord(NtfsDetector& detector, int32_t directory, uint16_t parentSequence, int32_t sector,
                         std::byte* buffer);
// A folder record r, whose first index cluster is L, just accepted into the
// fragment.
void VoteFromDirectoryRecord(MftFragment& fragment, std::byte* buffer, int32_t firstCluster, int32_t inUseSequence,
                             int32_t record, NtfsDetector& detector);
// The starts the partition list suggests, and their boot sectors.
void VoteKnownStarts(NtfsDetector& detector, std::byte* buffer);
