// Start-sector tests and the sources of votes.
#include "ntfsui/StartSectorVoting.h"

#include <algorithm>
#include <array>

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/Fixups.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/DetectionRecords.h"
#include "ntfsui/NtfsDetectDialog.h"
#include "ntfsui/NtfsDetectionScan.h"
#include "ntfsui/StartSectorVotes.h"

namespace {

// The % operator gives a negative remainder for a negative a: -3 % 8 is -3, which becomes 5 here,
// so the result can be compared with an offset from 0 to m - 1.
int64_t FloorMod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// Whether a start fits the fragment's cluster alignment.
bool OffsetFits(const MftFragment& f, int64_t start) {
  // An Offset of -1 is an unknown alignment and lets every start through, as do clusters of one
  // sector. The test for 0 comes before FloorMod, which would divide by it.
  return f.SectorsPerCluster == 1 || f.Offset == -1 ||
         (f.SectorsPerCluster != 0 && FloorMod(start, f.SectorsPerCluster) == f.Offset);
}

// A fragment without folders counts as settled, since 0 >= 0, so the tests below rule out a
// DirectoryCount of 0 before they ask.
bool IsFragmentSettled(const MftFragment& f) { return IsSettled(f.Confirmations, f.DirectoryCount); }

// Whether the first index block of directory d lies at sector p.
bool IndexBlockOfAt(PhysicalDisk* disk, int64_t p, int32_t lastSector, int32_t d, std::byte* buffer) {
  // The range is checked while p still has 64 bits; after that the cast to int32_t loses nothing.
  if (p < 0 || p > lastSector) return false;
  uint16_t size = 0;
  if (!ReadIndexRecordAtSector(disk, int32_t(p), buffer, size)) return false;
  uint16_t sequence = 0;
  // The entry's parent must be the folder itself and the block its first. The sequence number is
  // read but not compared, so callers that care about it check it themselves.
  return FirstEntryParent(buffer, size, sequence) == d && IndexBlockVcn(buffer) == 0;
}

// The first start is taken as it is, and the same one again adds a confirmation. A different start
// changes nothing here: only the tests, which count confirmations, can replace it. The limit keeps
// the 16-bit count from wrapping to 0.
void TakeStart(MftFragment& f, int32_t start) {
  if (f.VolumeStart == -1) {
    f.VolumeStart = start;
    f.Confirmations = 1;
  } else if (f.VolumeStart == start && f.Confirmations < UINT16_MAX) {
    ++f.Confirmations;
  }
}

void RefreshStartList(NtfsDetector& d) {
  if (!d.Dialog || !d.Dialog->StartList) return;
  // The other row gets votes only once the table is full, so it is then shown as one line after
  // all the start rows.
  d.Dialog->StartList->SetRange(d.Votes.Other().Votes ? int16_t(MaxStartRows + 1) : d.Votes.RowCount);
  d.Dialog->StartList->DrawView();
}

}  // namespace

bool InScanRange(const NtfsDetector& d, int64_t sector) { return d.RangeFirst <= sector && sector <= d.RangeLast; }

int32_t CheckPredictedIndexRecord(PhysicalDisk* disk, int32_t lastSector, MftFragment& f, int32_t start,
                                  std::byte* buffer) {
  // A volume starts before any of its MFT fragments, so a start at or behind the fragment cannot
  // be its own.
  if (start >= f.FirstSector) return 0;
  if (f.SectorsPerCluster == 0 || f.DirectoryCount == 0 || !OffsetFits(f, start)) return 0;
  // A settled fragment answers from its stored count without reading the disk, and gives 0 for
  // every other start.
  if (IsFragmentSettled(f)) return f.VolumeStart == start ? f.Confirmations : 0;
  int32_t confirmed = 0;
  for (int32_t k = 0; k < f.DirectoryCount && f.DirectoryList; ++k) {
    const int32_t dir = f.DirectoryList[k];
    ShowMessageLineF("test start sector: %lu", LongArgs(f.DirectoryCount - k));
    if (dir < f.FirstRecord || dir >= f.EndRecord()) continue;
    // The folder's record is found by its distance from the fragment's first record: with first
    // record 1000 at sector 5000 and 2 sectors per record, folder 1005 lies at sector 5010.
    const int64_t sector = int64_t(dir - f.FirstRecord) * f.SectorsPerRecord + f.FirstSector;
    if (sector > INT32_MAX) continue;
    int32_t sequence = 0;
    const int32_t cluster = FirstClusterAtSector(int32_t(sector), buffer, disk, RunsOfIndex, sequence);
    if (cluster == -1) continue;
    // With start 63, cluster 100 and 8 sectors per cluster, the block is expected at sector 863.
    // The read reuses the buffer, so nothing from the folder's record may be needed after this
    // point.
    if (IndexBlockOfAt(disk, start + int64_t(cluster) * f.SectorsPerCluster, lastSector, dir, buffer)) ++confirmed;
  }
  ShowMessageLine(nullptr);
  // Only a greater count replaces the fragment's start, so on a tie the earlier one stays.
  if (confirmed > f.Confirmations) {
    f.VolumeStart = start;
    f.Confirmations = uint16_t(std::min<int32_t>(confirmed, UINT16_MAX));
  }
  return confirmed;
}

// The full test reads the folders' records again and always returns true; its result is the votes
// it adds and the starts it sets in the fragments. The quick test adds no votes, and its return
// value is the answer.
bool TestStartSector(NtfsDetector& d, int32_t start, bool quick, std::byte* buffer) {
  MftFragmentTable& table = *d.Fragments;
  if (!quick) {
    ShowMessageLine("test start sector: ");
    int64_t sum = 0;
    for (int i = 0; i < table.Count; ++i) {
      MftFragment& f = table.Fragments[size_t(i)];
      if (f.FirstRecord != -1) sum += CheckPredictedIndexRecord(d.Disk, d.LastDiskSector, f, start, buffer);
    }
    // The sum is added even when it is 0, which gives the start a row if there is room. The flag
    // passed here does not reach a row that exists already, which is why the callers also call
    // SetStartTested.
    AddStartVote(d.Votes, start, int32_t(std::min<int64_t>(sum, INT32_MAX)), true);
    ShowMessageLine(nullptr);
    return true;
  }
  int total = 0;
  for (int i = 0; i < table.Count; ++i) {
    MftFragment& f = table.Fragments[size_t(i)];
    // Settled fragments are left out, so the three confirmations must come from fragments whose
    // start is still open.
    if (!f.PairBlock || f.FirstSector <= start || !OffsetFits(f, start) || f.DirectoryCount == 0 ||
        f.SectorsPerCluster == 0 || IsFragmentSettled(f))
      continue;
    int32_t own = 0;
    for (int j = 0; j < f.PairCount; ++j) {
      ShowMessageLineF("test start sector: %ld%%", LongArgs(Percent(j + 1, f.PairCount)));
      const DirClusterPair& pair = f.PairBlock[j];
      const int64_t p = start + int64_t(pair.FirstCluster) * f.SectorsPerCluster;
      // A block the scan has already listed counts without a disk read. The limit on p is checked
      // first because the table holds 32-bit sectors.
      const bool known = p <= INT32_MAX && HoldsDirIndexPair(*d.DirIndex, d.DirIndexCount, pair.Directory, int32_t(p));
      if (!known && !IndexBlockOfAt(d.Disk, p, d.LastDiskSector, pair.Directory, buffer)) continue;
      ++total;
      ++own;
      // Few confirmations can settle a small fragment: with 6 folders, 2 are enough, since 3 * 2
      // >= 6.
      if (own >= f.Confirmations && IsSettled(own, f.DirectoryCount)) {
        f.VolumeStart = start;
        f.Confirmations = uint16_t(own);
      }
      // The total runs over all fragments, and the third confirmation ends the test, so own may be
      // less than the fragment's real count.
      if (total >= 3) {
        ShowMessageLine(nullptr);
        return true;
      }
    }
  }
  ShowMessageLine(nullptr);
  return false;
}

bool QuickTestStartSector(NtfsDetector& d, int32_t start, std::byte* buffer) {
  const bool passed = TestStartSector(d, start, true, buffer);
  if (passed) {
    // The full test comes before the flag is set, because it is what gives the start its row.
    TestStartSector(d, start, false, buffer);
    SetStartTested(d.Votes, start, true);
  }
  ShowMessageLine(nullptr);
  return passed;
}

// A start without votes goes through the quick test first, and one that fails it gets a single
// untested vote. When a later vote raises it above 1, the full test runs, once, and adds what it
// finds.
void VoteStartSector(NtfsDetector& d, int32_t start, bool fromIndex, std::byte* buffer) {
  if (start < 0) return;
  if (VotesOfStart(d.Votes, start) == 0) {
    if (!QuickTestStartSector(d, start, buffer)) AddStartVote(d.Votes, start, 1, false);
  } else if (!(fromIndex && IsStartTested(d.Votes, start))) {
    AddStartVote(d.Votes, start, 1, false);
  }
  if (VotesOfStart(d.Votes, start) > 1 && !IsStartTested(d.Votes, start)) {
    TestStartSector(d, start, false, buffer);
    SetStartTested(d.Votes, start, true);
  }
  RefreshStartList(d);
}

void ProcessFoundIndexRecord(NtfsDetector& d, int32_t step, int32_t sector, std::byte* buffer) {
  const uint16_t bps = d.Disk->SectorSize;
  const uint16_t n = RecordSectorsOf(buffer, bps);
  if (n == 0) return;
  // Back to the folder's first block, within less than a scan step and
  // never before the scan range.
  int64_t position = sector;
  // The scan may meet any block of a folder, but only the one with VCN 0 can be paired with the
  // record's first cluster.
  while (IndexBlockVcn(buffer) != 0) {
    position -= n;
    // With a step of 64 and blocks of 8 sectors, the walk tries the blocks 8 to 56 sectors back
    // and gives up at 64.
    if (position + step <= sector || position < d.RangeFirst || position < 0) return;
    // One sector is enough to see the magic and the VCN; the rest of the block is read only once
    // VCN 0 is found.
    ReadSectorsAt(d.Disk, position, 1, buffer);
    if (RecordMagic(buffer) != IndxMagic) return;
    if (IndexBlockVcn(buffer) != 0) continue;
    ReadSectorsAt(d.Disk, position + 1, n - 1, buffer + bps);
    // A torn first block names no parent that can be trusted.
    if (!ApplyFixups({buffer, size_t(n) * bps}, IndxMagic)) return;
    break;
  }
  uint16_t sequence = 0;
  const int32_t dir = FirstEntryParent(buffer, uint32_t(n) * bps, sequence);
  // A record takes at least one sector, so a record number above the disk's sector count is
  // rejected.
  if (dir == -1 || dir > d.DiskSectorCount) return;
  VoteFromIndexRecord(d, dir, sequence, int32_t(position), buffer);
}

void VoteFromIndexRecord(NtfsDetector& d, int32_t dir, uint16_t parentSequence, int32_t sector, std::byte* buffer) {
  // A block already in the table has had its turn, so meeting it again neither votes nor raises
  // the count.
  if (HoldsDirIndexPair(*d.DirIndex, d.DirIndexCount, dir, sector)) return;
  ++d.IndexRecordsFound;
  MftFragmentTable& table = *d.Fragments;
  for (int i = 0; i < table.Count; ++i) {
    MftFragment& f = table.Fragments[size_t(i)];
    if (!f.PairBlock || f.SectorsPerCluster == 0 || f.Offset == -1 || f.FirstRecord == -1) continue;
    if (dir < f.FirstRecord || dir >= f.EndRecord() || f.DirectoryCount == 0) continue;
    if (FloorMod(sector, f.SectorsPerCluster) != f.Offset) continue;
    const int64_t recordSector = int64_t(dir - f.FirstRecord) * f.SectorsPerRecord + f.FirstSector;
    if (recordSector > INT32_MAX) continue;
    int32_t sequence = 0;
    const int32_t cluster = FirstClusterAtSector(int32_t(recordSector), buffer, d.Disk, RunsOfIndex, sequence);
    // NTFS changes a record's sequence number when the record is reused, so a mismatch means the
    // block belonged to an earlier folder with the same number.
    if (cluster == -1 || sequence != parentSequence) continue;
    const int64_t offset = int64_t(cluster) * f.SectorsPerCluster;
    if (offset > sector) continue;
    // The reverse of the prediction: a block at sector 863 and cluster 100 of 8 sectors give start
    // 63.
    const int64_t start = sector - offset;
    if (start >= f.FirstSector) continue;
    const int64_t c = f.Confirmations, n = f.DirectoryCount;
    // A block that agrees with a start confirmed this well ends the work for all fragments, and is
    // not stored in the table.
    if (f.VolumeStart == start && (c >= n || (n >= 5 && 3 * c >= n))) return;
    if (start <= d.LastDiskSector) VoteStartSector(d, int32_t(start), true, buffer);
  }
  int16_t place = 0;
  FindDirIndexPair(*d.DirIndex, d.DirIndexCount, dir, sector, place);
  if (place < d.DirIndexCount && (*d.DirIndex)[size_t(place)].Directory == dir &&
      (*d.DirIndex)[size_t(place)].Sector == sector)
    return;
  // The block is stored even when no fragment matched, so VoteFromDirectoryRecord can pair it once
  // the folder's record turns up. A place at the very end of a full table means the pair sorts
  // behind all others and is left out.
  if (place < MaxDirIndexPairs) InsertDirIndexPair(*d.DirIndex, d.DirIndexCount, place, dir, sector);
}

void VoteFromDirectoryRecord(MftFragment& f, std::byte* buffer, int32_t cluster, int32_t inUseSequence,
                             int32_t r, NtfsDetector& d) {
  const int64_t c = f.SectorsPerCluster, o = f.Offset;
  if (c != 0 && o != -1 && cluster >= 0) {
    const int64_t offset = int64_t(cluster) * c;
    const DirIndexTable& table = *d.DirIndex;
    // INT32_MIN lies below every sector, so first becomes the directory's first pair and the loop
    // sees all of them.
    int16_t first = 0;
    // 1. Known blocks that confirm known starts.
    if (FindDirIndexPair(table, d.DirIndexCount, r, INT32_MIN, first) >= 0) {
      for (int k = first; k < d.DirIndexCount && table[size_t(k)].Directory == r; ++k) {
        const int64_t s = table[size_t(k)].Sector;
        if (offset > s) continue;
        const int64_t start = s - offset;
        if (FloorMod(start, c) == o && start < f.FirstSector && VotesOfStart(d.Votes, int32_t(start)) > 0) {
          AddStartVote(d.Votes, int32_t(start), 1, false);
          TakeStart(f, int32_t(start));
        }
      }
    }
    // 2. Known starts that predict a block.
    std::array<int32_t, MaxStartRows> starts{};
    const int rows = std::min<int>(d.Votes.RowCount, MaxStartRows);
    // AddStartVote moves rows while the loop runs, so the starts are copied first; otherwise one
    // could be skipped or visited twice.
    for (int k = 0; k < rows; ++k) starts[size_t(k)] = d.Votes.Rows[size_t(k)].Start;
    for (int k = 0; k < rows; ++k) {
      const int64_t start = starts[size_t(k)];
      if (FloorMod(start, c) != o || start >= f.FirstSector) continue;
      const int64_t p = offset + start;
      // Blocks in the table were counted in the first step, so only the others are looked up on
      // the disk.
      if (p > INT32_MAX || HoldsDirIndexPair(table, d.DirIndexCount, r, int32_t(p))) continue;
      if (IndexBlockOfAt(d.Disk, p, d.LastDiskSector, r, buffer)) {
        AddStartVote(d.Votes, int32_t(start), 1, false);
        TakeStart(f, int32_t(start));
      }
    }
    // 3. Known blocks that suggest new starts.
    if (FindDirIndexPair(table, d.DirIndexCount, r, INT32_MIN, first) >= 0) {
      ShowMessageLine("wait... ");
      for (int k = first; k < d.DirIndexCount && table[size_t(k)].Directory == r; ++k) {
        const int64_t s = table[size_t(k)].Sector;
        if (offset > s) continue;
        const int64_t start = s - offset;
        // Starts that have votes were handled by the two steps above; leaving them out keeps one
        // block from voting twice.
        if (FloorMod(start, c) != o || start >= f.FirstSector || VotesOfStart(d.Votes, int32_t(start)) != 0) continue;
        uint16_t size = 0, sequence = 0;
        // The table keeps only directory and sector, so the block is read again to compare its
        // sequence number with the record's.
        if (!ReadIndexRecordAtSector(d.Disk, int32_t(s), buffer, size)) continue;
        if (FirstEntryParent(buffer, size, sequence) == r && int32_t(sequence) == inUseSequence &&
            IndexBlockVcn(buffer) == 0)
          VoteStartSector(d, int32_t(start), false, buffer);
      }
      ShowMessageLine(nullptr);
    }
  }
  // The pair is kept for the quick test, which works from these pairs without reading the folder
  // records. If the block cannot be allocated, the votes above still stand and only the pair is
  // lost.
  if (f.PairCount < MaxFragmentPairs) {
    if (!f.PairBlock) f.PairBlock = static_cast<DirClusterPair*>(MemAlloc(int32_t(sizeof(DirClusterPair) * MaxFragmentPairs)));
    if (f.PairBlock) f.PairBlock[f.PairCount++] = {r, cluster};
  }
}

void VoteKnownStarts(NtfsDetector& d, std::byte* buffer) {
  const PartitionList* list = d.Disk->DiskPartitions;
  // Without a partition list rows is 0, so neither loop below touches the null pointer.
  const int rows = list ? std::min<int>(list->RowCount, MaxPartitionRows) : 0;
  const int32_t spt = d.Disk->SectorsPerTrack;
  auto vote = [&](int64_t s) {
    // A start that already has votes is passed over, so a sector suggested by several sources is
    // voted for once.
    if (s >= 0 && s <= INT32_MAX && VotesOfStart(d.Votes, int32_t(s)) == 0 && InScanRange(d, s))
      VoteStartSector(d, int32_t(s), false, buffer);
  };
  for (int r = rows - 1; r >= 0; --r) {
    const PartitionEntry& e = list->Rows[size_t(r)];
    // An extended partition begins with a partition table, and by the classic layout its first
    // volume follows one track later: at 63 sectors per track, a row at 1000000 suggests 1000063.
    vote(int64_t(e.FirstSector) + (e.Kind == PartitionKind::Extended ? spt : 0));
  }
  vote(spt);
  CheckBootAtStarts(d, buffer, true);
  for (int r = 0; r < rows; ++r) {
    const PartitionEntry& e = list->Rows[size_t(r)];
    if (InScanRange(d, e.FirstSector)) CheckBackupBoots(d, buffer, e.FirstSector, e.SectorCount);
  }
  RefreshDetectionDialog(d, 0, true);
}
