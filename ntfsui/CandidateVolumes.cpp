// Grouping fragments into candidate volumes.
#include "ntfsui/CandidateVolumes.h"

#include <algorithm>

#include "ntfsui/FragmentOrder.h"
#include "ntfsui/NtfsDetectDialog.h"
#include "ntfsui/StartSectorVoting.h"
#include "ntfsui/StartSectorVotes.h"

namespace {

// Sizes are computed in 64 bits and stored in 32: above INT32_MAX they stop there, below zero they
// become 0.
int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < 0 ? 0 : int32_t(v); }

}  // namespace

bool ExtendVolume(FoundNtfsVolume& v, const MftFragmentTable& table, int number) {
  const MftFragment& f = table.Fragments[size_t(number)];
  const int32_t old = v.SizeInSectors;
  // The row never shrinks here: it covers the highest cluster used and, if its start is known, the
  // end of the fragment's own records. With HighestCluster 999 and 8 sectors per cluster it needs
  // 8000 sectors; from start 63, 32 records of 2 sectors at sector 10000 end at 10064 and raise
  // that to 10001.
  int64_t size = std::max<int64_t>(v.SizeInSectors, (int64_t(f.HighestCluster) + 1) * v.SectorsPerCluster);
  if (v.StartSector != -1) {
    const int64_t end = int64_t(f.FirstSector) + int64_t(f.RecordCount) * v.SectorsPerRecord;
    if (v.StartSector + size < end) size = end - v.StartSector;
  }
  v.SizeInSectors = Clamp32(size);
  // Among fragments that begin with record 0 the one with the most records wins, and a tie keeps
  // the earlier. This choice does not count as a change in the result.
  if (f.FirstRecord == 0 &&
      (v.MftRecord0Fragment < 0 || table.Fragments[size_t(v.MftRecord0Fragment)].RecordCount < f.RecordCount))
    v.MftRecord0Fragment = int16_t(number);
  return v.SizeInSectors != old;
}

void GroupFragmentsIntoVolumes(NtfsDetector& d, bool& selectedChanged, bool& fragmentDropped) {
  selectedChanged = fragmentDropped = false;
  MftFragmentTable& table = *d.Fragments;
  const int selected = d.SelectedVolume;
  for (int j = 0; j < d.VolumeCount; ++j) {
    // The other rows are measured afresh from the fragments, so their old extent must go first.
    if (j == selected) continue;
    d.Volumes[size_t(j)].SizeInSectors = 0;
    d.Volumes[size_t(j)].MftRecord0Fragment = -1;
  }
  bool anyChanged = false;
  FoundVolumeListView* list = d.Dialog ? d.Dialog->CandidateList : nullptr;
  for (int i = 0; i < table.Count; ++i) {
    MftFragment& f = table.Fragments[size_t(i)];
    if (f.FirstRecord == -1) continue;
    int match = -1;
    bool changed = false;
    for (int j = 0; j < d.VolumeCount; ++j) {
      FoundNtfsVolume& v = d.Volumes[size_t(j)];
      // A fragment may fit several rows. Once it has matched one, a fragment with a known start no
      // longer fits rows whose start is unknown, so it can't enlarge them too.
      const bool fits = FragmentMatches(f, v) && (match == -1 || f.VolumeStart == -1 || v.StartSector != -1);
      if (!fits) {
        if (j == selected && f.Included) {
          f.Included = 0;
          fragmentDropped = true;
        }
        continue;
      }
      // Only the first matching row learns from the fragment, and only fields it lacks: a row with
      // start -1 takes 63 from a fragment that knows it, while a known value is never overwritten.
      if (match == -1) {
        match = j;
        auto take = [&](auto& field, auto value, auto lacking) {
          if (field == lacking && value != lacking) {
            field = value;
            changed = true;
          }
        };
        take(v.SectorsPerCluster, f.SectorsPerCluster, uint16_t(0));
        take(v.SectorsPerRecord, f.SectorsPerRecord, uint16_t(0));
        take(v.SectorsPerIndexRecord, f.SectorsPerIndexRecord, uint16_t(0));
        take(v.Offset, f.Offset, int16_t(-1));
        take(v.StartSector, f.VolumeStart, int32_t(-1));
      }
      // A fragment without the included mark can't enlarge the selected row.
      if (!(j == selected && !f.Included) && ExtendVolume(v, table, i)) changed = true;
      if (j == selected && changed) selectedChanged = true;
    }
    // A fragment of unknown record size founds no row, and neither does one that comes when the
    // table is full.
    if (match == -1 && f.SectorsPerRecord != 0 && d.VolumeCount < MaxFoundVolumes) {
      FoundNtfsVolume& v = d.Volumes[size_t(d.VolumeCount)];
      v = {f.SectorsPerRecord, f.SectorsPerCluster, f.SectorsPerIndexRecord, f.Offset, f.VolumeStart, 0, -1};
      ExtendVolume(v, table, i);
      ++d.VolumeCount;
      changed = true;
      if (list) list->SetRange(d.VolumeCount);
    }
    if (changed) anyChanged = true;
  }
  if (anyChanged && list) list->DrawView();
}

void RecomputeVolumeExtent(FoundNtfsVolume& v, const MftFragmentTable& table) {
  // ExtendVolume keeps the larger size, so an extent not cleared beforehand would survive here.
  for (int i = 0; i < table.Count; ++i)
    if (table.Fragments[size_t(i)].Included) ExtendVolume(v, table, i);
}

void AddVolumeAtStart(NtfsDetector& d, int32_t start) {
  // Votes are gathered only if this start has none yet, and only while the dialog has a buffer to
  // read into.
  if (VotesOfStart(d.Votes, start) == 0 && d.Dialog && d.Dialog->ScanBuffer)
    VoteStartSector(d, start, false, d.Dialog->ScanBuffer);
  int row = -1;
  // The first row that has this start or no record size is taken, whichever comes earlier.
  for (int j = 0; j < d.VolumeCount && row < 0; ++j)
    if (d.Volumes[size_t(j)].StartSector == start || d.Volumes[size_t(j)].SectorsPerRecord == 0) row = j;
  const bool added = row < 0;
  if (added) {
    if (d.VolumeCount >= MaxFoundVolumes) return;
    row = d.VolumeCount++;
  }
  FoundNtfsVolume& v = d.Volumes[size_t(row)];
  // A row found with its geometry known keeps its values; only a new or empty one is reset.
  if (added || v.SectorsPerRecord == 0) v = {0, 0, 0, -1, start, 0, -1};
  if (d.Dialog && d.Dialog->CandidateList) {
    FoundVolumeListView* list = d.Dialog->CandidateList;
    // The range grows first, so that a new row is inside the list when it gets the focus.
    list->SetRange(d.VolumeCount);
    Event key{};
    key.what = EvKeyDown;
    list->FocusItem(int32_t(row), key);
    list->DrawView();
  }
}
