// The two tables of the start-sector voting: the votes for volume start
// sectors, and the table of folder index blocks seen by the scan.
#pragma once

#include <cstdint>

#include "ntfsui/NtfsDetector.h"

// Adds `count` votes to a start. A start without a row takes one while
// fewer than 128 are in use; with the table full it takes the place of the
// first row from the top whose votes are not above `count` (that row's
// votes go to the other row), or, below the last row's votes, its votes
// only go to the other row. The row then moves up past every row whose
// votes are not greater.
void AddStartVote(StartSectorVotes& votes, int32_t start, int32_t count, bool tested);
int32_t VotesOfStart(const StartSectorVotes& votes, int32_t start);
bool IsStartTested(const StartSectorVotes& votes, int32_t start);
void SetStartTested(StartSectorVotes& votes, int32_t start, bool flag);
// The row of a start, or -1.
int FindStartRow(const StartSectorVotes& votes, int32_t start);

// Bisection over the first `count` pairs. With pairs of the directory: the
// index of its first pair, and place the first of its pairs whose sector is
// not below `sector` (or the one after its last). Without: -1, and place
// where the directory would go.
int16_t FindDirIndexPair(const DirIndexTable& table, int16_t count, int32_t directory, int32_t sector,
                         int16_t& place);
// Whether the table holds {directory, sector}.
bool HoldsDirIndexPair(const DirIndexTable& table, int16_t count, int32_t directory, int32_t sector);
// Stores the pair at place (place below MaxDirIndexPairs); a full table
// drops its last pair.
void InsertDirIndexPair(DirIndexTable& table, int16_t& count, int16_t place, int32_t directory, int32_t sector);
// How many different directories the first count pairs hold.
int16_t CountDistinctDirs(const DirIndexTable& table, int16_t count);

// Whether a fragment with c confirmations among n folders is settled.
inline bool IsSettled(int64_t c, int64_t n) { return c >= n || (n >= 5 && 3 * c >= n) || c >= 12; }
