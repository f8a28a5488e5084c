// Testing fragments against a candidate volume, and ordering a volume's
// fragments by record number.
#include "ntfsui/FragmentOrder.h"

#include <algorithm>

namespace {

// A size of 0 means not known and agrees with anything, so 0 and 8 pass while 8 and 16 do not.
bool SizesAgree(uint16_t a, uint16_t b) { return a == 0 || b == 0 || a == b; }
template <class T>
bool KnownAgree(T a, T b) { return a == -1 || b == -1 || a == b; }

}  // namespace

bool FragmentMatches(const MftFragment& f, const FoundNtfsVolume& v) {
  if (f.FirstRecord == -1) return false;
  if (v.SectorsPerRecord == 0 && f.VolumeStart == -1) return false;
  if (!SizesAgree(f.SectorsPerCluster, v.SectorsPerCluster)) return false;
  if (!SizesAgree(f.SectorsPerRecord, v.SectorsPerRecord)) return false;
  if (!SizesAgree(f.SectorsPerIndexRecord, v.SectorsPerIndexRecord)) return false;
  if (!KnownAgree(f.Offset, v.Offset)) return false;
  if (!KnownAgree(f.VolumeStart, v.StartSector)) return false;
  if (v.StartSector != -1 && v.StartSector >= f.FirstSector) return false;
  return true;
}

void FilterFragments(const FoundNtfsVolume& v, MftFragmentTable& table) {
  for (int i = 0; i < table.Count; ++i) {
    MftFragment& f = table.Fragments[size_t(i)];
    // A fragment that knows its volume start is dropped when the volume's own start is unknown.
    // FragmentMatches alone would let it pass, as -1 agrees with any start.
    if (f.FirstRecord == -1 || (f.VolumeStart != -1 && v.StartSector == -1) || !FragmentMatches(f, v))
      f.Included = 0;
  }
}

// The order must have a free slot, as Count is not checked here. Coverage is counted before the
// insertion, or the fragment would be found covering itself. With 0..100 and 150..200 ordered
// (ends exclusive), a fragment 50..180 moves `from` to 100, adds 50 for the gap up to 150, then
// moves `from` to 200 and adds no tail.
void InsertFragmentOrdered(FragmentOrder& order, const MftFragmentTable& table, int number) {
  const MftFragment& f = table.Fragments[size_t(number)];
  // The part of the fragment's records not covered yet, walked against the
  // ordered fragments in ascending order of first record.
  int64_t from = f.FirstRecord;
  const int64_t end = f.EndRecord();
  for (int i = 0; i < order.Count && from < end; ++i) {
    const MftFragment& g = table.Fragments[order.Order[size_t(i)]];
    const int64_t gFirst = g.FirstRecord, gEnd = g.EndRecord();
    if (gEnd <= from) continue;
    if (gFirst >= end) break;
    if (gFirst > from) order.CoveredRecords += int32_t(gFirst - from);
    from = std::max(from, gEnd);
  }
  if (from < end) order.CoveredRecords += int32_t(end - from);
  // Passing equal first records keeps them in table order, because BuildFragmentOrder inserts by
  // ascending number.
  int at = 0;
  while (at < order.Count && table.Fragments[order.Order[size_t(at)]].FirstRecord <= f.FirstRecord) ++at;
  for (int i = order.Count; i > at; --i) order.Order[size_t(i)] = order.Order[size_t(i - 1)];
  order.Order[size_t(at)] = uint8_t(number);
  ++order.Count;
}

void BuildFragmentOrder(FragmentOrder& order, MftFragmentTable* table) {
  if (!table) return;
  order = FragmentOrder{};
  for (int i = 0; i < table->Count && i < MaxMftFragments; ++i) {
    MftFragment& f = table->Fragments[size_t(i)];
    if (!f.Included) continue;
    if (f.FirstRecord == -1) {
      f.Included = 0;
      continue;
    }
    InsertFragmentOrdered(order, *table, i);
    // Clamped while still 64 bits wide, since narrowing first could turn a large end negative.
    order.HighestEnd = std::max<int32_t>(order.HighestEnd, int32_t(std::min<int64_t>(f.EndRecord(), INT32_MAX)));
  }
}
