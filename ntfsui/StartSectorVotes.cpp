// The vote table and the folder index block table.
#include "ntfsui/StartSectorVotes.h"

#include <utility>

// The rows are ordered by votes and not by start, so the search goes through them one by one; the
// second bound keeps it inside the array whatever RowCount says.
int FindStartRow(const StartSectorVotes& votes, int32_t start) {
  for (int i = 0; i < votes.RowCount && i < MaxStartRows; ++i)
    if (votes.Rows[size_t(i)].Start == start) return i;
  return -1;
}

namespace {

// The sums are made in 64 bits and clamped here, so a very large vote count stays at the limit and
// does not wrap to a negative one, which would upset the order of the rows.
int64_t Saturated(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v; }

}  // namespace

void AddStartVote(StartSectorVotes& votes, int32_t start, int32_t count, bool tested) {
  int row = FindStartRow(votes, start);
  if (row >= 0) {
    StartVoteRow& r = votes.Rows[size_t(row)];
    r.Votes = int32_t(Saturated(int64_t(r.Votes) + count));
  } else if (votes.RowCount < MaxStartRows) {
    row = votes.RowCount++;
    // The tested flag is stored only with a new row; a start that already has one keeps its flag
    // until SetStartTested changes it.
    votes.Rows[size_t(row)] = {start, count, uint8_t(tested), 0};
  } else {
    StartVoteRow& other = votes.Other();
    if (count < votes.Rows[MaxStartRows - 1].Votes) {
      other.Votes = int32_t(Saturated(int64_t(other.Votes) + count));
      return;
    }
    // The row with the fewest votes (the last) gives way, so that a full
    // table never drops a start that has more votes than one it keeps.
    row = MaxStartRows - 1;
    other.Votes = int32_t(Saturated(int64_t(other.Votes) + votes.Rows[size_t(row)].Votes));
    votes.Rows[size_t(row)] = {start, count, uint8_t(tested), 0};
  }
  // Only the changed row can be out of order, and only upwards, so count must not be negative.
  // Equal votes let the newer change go first: a new start with 3 votes below rows of 5, 3 and 3
  // ends up second.
  while (row > 0 && votes.Rows[size_t(row - 1)].Votes <= votes.Rows[size_t(row)].Votes) {
    std::swap(votes.Rows[size_t(row - 1)], votes.Rows[size_t(row)]);
    --row;
  }
}

// 0 means either no row or a row whose full test confirmed nothing.
int32_t VotesOfStart(const StartSectorVotes& votes, int32_t start) {
  const int row = FindStartRow(votes, start);
  return row < 0 ? 0 : votes.Rows[size_t(row)].Votes;
}

bool IsStartTested(const StartSectorVotes& votes, int32_t start) {
  const int row = FindStartRow(votes, start);
  return row >= 0 && votes.Rows[size_t(row)].Tested;
}

// Has no effect on a start without a row, so the start must have been added first.
void SetStartTested(StartSectorVotes& votes, int32_t start, bool flag) {
  const int row = FindStartRow(votes, start);
  if (row >= 0) votes.Rows[size_t(row)].Tested = uint8_t(flag);
}

// Needs the pairs sorted by directory and then by sector. With {5,100}, {5,300}, {9,50}, a search
// for {5,200} returns 0 with place 1, and one for directory 7 returns -1 with place 2.
int16_t FindDirIndexPair(const DirIndexTable& table, int16_t count, int32_t directory, int32_t sector,
                         int16_t& place) {
  if (count < 0) count = 0;
  if (count > MaxDirIndexPairs) count = MaxDirIndexPairs;
  // The first pair whose directory is not below.
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (table[size_t(mid)].Directory < directory) lo = mid + 1;
    else hi = mid;
  }
  if (lo >= count || table[size_t(lo)].Directory != directory) {
    place = int16_t(lo);
    return -1;
  }
  const int first = lo;
  // The first pair of the directory whose sector is not below.
  hi = count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const DirIndexPair& p = table[size_t(mid)];
    if (p.Directory < directory || (p.Directory == directory && p.Sector < sector)) lo = mid + 1;
    else hi = mid;
  }
  place = int16_t(lo);
  return int16_t(first);
}

bool HoldsDirIndexPair(const DirIndexTable& table, int16_t count, int32_t directory, int32_t sector) {
  int16_t place = 0;
  FindDirIndexPair(table, count, directory, sector, place);
  // The place can equal count, when the pair would go after the last one, so it is checked before
  // the table is read.
  return place < count && table[size_t(place)].Directory == directory && table[size_t(place)].Sector == sector;
}

// Keeps the order only if place comes from FindDirIndexPair for the same pair; duplicates are not
// looked for here.
void InsertDirIndexPair(DirIndexTable& table, int16_t& count, int16_t place, int32_t directory, int32_t sector) {
  if (place < 0 || place >= MaxDirIndexPairs) return;
  if (count < MaxDirIndexPairs) ++count;
  for (int i = count - 1; i > place; --i) table[size_t(i)] = table[size_t(i - 1)];
  table[size_t(place)] = {directory, sector};
}

// Counts the changes between neighbours, which is enough because the pairs of a directory lie
// together.
int16_t CountDistinctDirs(const DirIndexTable& table, int16_t count) {
  int16_t runs = 0;
  for (int i = 0; i < count && i < MaxDirIndexPairs; ++i)
    if (i == 0 || table[size_t(i)].Directory != table[size_t(i - 1)].Directory) ++runs;
  return runs;
}
