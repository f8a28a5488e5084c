// The MFT fragments of one detected volume, ordered by MFT record number:
// the walk through which a volume mounted from the detection reaches its
// records; and the test of a fragment against a candidate volume.
#pragma once

#include <array>
#include <cstdint>

#include "ntfsui/NtfsDetector.h"

struct FragmentOrder {
  int16_t Count = 0;
  int32_t CoveredRecords = 0;  // distinct MFT record numbers the ordered fragments cover
  int32_t HighestEnd = 0;      // the largest first record + record count
  // Fragment numbers in ascending order of first MFT record; equal first
  // records in table order. Count of them are valid.
  std::array<uint8_t, MaxMftFragments> Order{};
};

// Orders the included fragments of the table (nothing without a table).
// An included fragment whose first record is still undetermined loses its
// included flag and is left out.
void BuildFragmentOrder(FragmentOrder& order, MftFragmentTable* table);
// Inserts fragment `number` of the table into the order, counting the
// record numbers it adds to those covered.
void InsertFragmentOrdered(FragmentOrder& order, const MftFragmentTable& table, int number);

// Whether the fragment can belong to the volume: a known first record,
// geometry and start that agree wherever both sides know them, a known
// volume start below the fragment.
bool FragmentMatches(const MftFragment& fragment, const FoundNtfsVolume& volume);
// Clears the included flag of every fragment that cannot belong to the
// volume; never sets it.
void FilterFragments(const FoundNtfsVolume& volume, MftFragmentTable& table);
