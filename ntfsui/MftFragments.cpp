// MFT fragments: growing, storing, following the $MFT runlist.
#include "ntfsui/MftFragments.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/Events.h"
#include "core/FormatArgs.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/Fixups.h"
#include "ntfs/MappingPairs.h"
#include "ntfs/MftRecordAnalysis.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"
#include "ntfsui/CandidateVolumes.h"
#include "ntfsui/DetectionRecords.h"
#include "ntfsui/NtfsDetectDialog.h"
#include "ntfsui/StartSectorVoting.h"

namespace {

// Only this many bytes of pairs are copied out of record 0; runs encoded beyond them are not
// visited.
constexpr int MaxPairBytes = 1024;  // mapping pairs of $MFT followed
// Progress on the message line every so many records or sectors.
constexpr int32_t ProgressEvery = 64;

// Saturates instead of cutting bits off, so an oversized cluster number stays recognisably large
// and cannot wrap into a plausible small one.
int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// The % operator keeps the sign of its left operand, so -3 % 8 is -3; this gives 5. Callers pass
// negated or reduced sectors and need a result from 0 to m - 1.
int64_t FloorMod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// Reads `sectors` sectors at `sector` and fixes them up as a FILE record.
bool ReadFileRecordSectors(NtfsDetector& d, int64_t sector, uint16_t sectors, std::byte* buffer) {
  const uint32_t bytes = uint32_t(sectors) * d.Disk->SectorSize;
  // The size is held against the buffer's capacity and the range against the disk before anything
  // is read into the buffer.
  if (sectors == 0 || bytes > uint32_t(ScanBufferBytes) || sector < 0 || sector + sectors > d.DiskSectorCount)
    return false;
  ReadSectorsAt(d.Disk, sector, sectors, buffer);
  // The record's own update sequence count must declare exactly the size that was read, or the
  // fixups would be applied over the wrong span.
  if (FixupRecordSize(UpdateSequenceCount(buffer)) != bytes) return false;
  return ApplyFixups({buffer, bytes}, FileMagic);
}

// Drops the keys and clicks queued during a long walk, which would otherwise be acted on once it
// ends.
void DiscardPendingInput() {
  Event e;
  while (PollEvent(e, EvMouse | EvKeyboard)) {
  }
}

// Entry 0 is kept as the lowest record number; the others are in no sorted order. Adding 5, 9, 3
// and 7 gives 3, 5, 9, 7.
bool AddDirectory(MftFragment& c, int32_t record) {
  if (c.DirectoryCount >= MaxFragmentDirectories) return false;
  // The capacity is not stored: a count that is a multiple of DirectoryListGrowth means the block
  // is full, or not yet allocated at 0, so it grows before the write.
  if (c.DirectoryCount % DirectoryListGrowth == 0) {
    const int32_t bytes = int32_t(sizeof(int32_t)) * (c.DirectoryCount + DirectoryListGrowth);
    if (!MemRealloc(c.DirectoryList, bytes)) return false;
  }
  if (c.DirectoryCount > 0 && record < c.DirectoryList[0]) {
    std::memmove(c.DirectoryList + 1, c.DirectoryList, sizeof(int32_t) * size_t(c.DirectoryCount));
    c.DirectoryList[0] = record;
  } else {
    c.DirectoryList[c.DirectoryCount] = record;
  }
  ++c.DirectoryCount;
  return true;
}

}  // namespace

int FragmentHoldingSector(const MftFragmentTable& table, int64_t sector) {
  for (int i = 0; i < table.Count; ++i)
    if (table.Fragments[size_t(i)].HoldsSector(sector)) return i;
  return -1;
}

int16_t FragmentOffset(int64_t firstSector, int32_t firstRecord, uint16_t spr, uint16_t spc) {
  if (spc == 0 || spr == 0) return -1;
  if (spc == 1) return 0;
  // A record larger than a cluster starts on a cluster boundary whatever its number, so the number
  // is not needed here.
  if (spr > spc) return int16_t(FloorMod(firstSector, spc));
  if (firstRecord < 0) return -1;
  // Several records share a cluster, so the first sector is moved back to the cluster's start.
  // With sector 101, record 5, 2 sectors per record and 8 per cluster: 5 mod 4 is 1, 101 - 2 is
  // 99, and 99 mod 8 is 3.
  const int64_t perCluster = spc / spr;
  return int16_t(FloorMod(firstSector - (firstRecord % perCluster) * spr, spc));
}

// The caller must already have read the buffer from the place next to the candidate; this only
// judges the contents and takes them into the run. False ends the walk in that direction.
bool ReadAdjacentMftRecord(NtfsDetector& d, MftFragment& c, std::byte* buffer, bool forward) {
  const uint16_t bps = d.Disk->SectorSize;
  const uint16_t spr = RecordSectorsOf(buffer, bps);
  if (spr == 0 || spr != c.SectorsPerRecord) return false;
  const auto analysis = AnalyseMftRecord({buffer, size_t(ScanBufferBytes)}, bps);
  if (!analysis) return false;
  const MftRecordAnalysis& a = *analysis;
  const RecordBytes in({buffer, size_t(spr) * bps});
  const int32_t sequence = in.U16(FileRecordHeader::SequenceNumber.Offset);
  const bool inUse = in.U16(FileRecordHeader::Flags.Offset) & FileRecordHeader::FlagInUse;
  // NTFS raises the sequence number when it frees a record, so a free record showing 5 was last in
  // use as 4. With 1 or less no earlier number can be told, hence -1.
  const int32_t inUseSequence = inUse ? sequence : sequence <= 1 ? -1 : sequence - 1;
  // Record 0 (the $MFT) is always in use: a free record that names itself 0
  // names no number (mkntfs leaves its reserved records 16 to 23 so), and
  // takes the one its place in the run gives.
  const int64_t recordNumber = a.RecordNumber == 0 && !inUse ? -1 : a.RecordNumber;

  if (recordNumber != -1) {
    // A record takes at least one sector, so no number can exceed the disk's sector count.
    if (recordNumber < 0 || recordNumber > d.DiskSectorCount) return false;
    const auto n = int32_t(recordNumber);
    if (c.FirstRecord == -1) {
      // The first record that names its number dates the whole run. Forward, with 3 records
      // already accepted, number 10 puts the first at 7. Backward, n + 1 is the number of the
      // record that is still first; it is stepped down to n below.
      c.FirstRecord = forward ? n - c.RecordCount : n + 1;
      if (c.FirstRecord < 0) {
        c.FirstRecord = -1;
        return false;
      }
    } else if (int64_t(n) != (forward ? c.EndRecord() : int64_t(c.FirstRecord) - 1)) {
      return false;
    }
  }
  // Zero means that the record or the run tells nothing about the size, so only two known values
  // can conflict.
  if (a.SectorsPerCluster && c.SectorsPerCluster && a.SectorsPerCluster != c.SectorsPerCluster) return false;
  if (a.SectorsPerIndexRecord && c.SectorsPerIndexRecord && a.SectorsPerIndexRecord != c.SectorsPerIndexRecord)
    return false;

  ++c.RecordCount;
  if (c.RecordCount % ProgressEvery == 1)
    ShowMessageLineF(" Wait... loading MFT fragment #%ld: %ld",
                     LongArgs(int32_t(d.Fragments->Count), c.RecordCount));
  // Growing backward moves the start along with the count; growing forward changes the count
  // alone.
  if (!forward) {
    if (c.FirstRecord != -1) --c.FirstRecord;
    c.FirstSector -= spr;
  }
  if (!c.SectorsPerCluster) c.SectorsPerCluster = a.SectorsPerCluster;
  if (!c.SectorsPerIndexRecord) c.SectorsPerIndexRecord = a.SectorsPerIndexRecord;
  c.HighestCluster = std::max<int32_t>(c.HighestCluster, Clamp32(a.HighestLcn));
  // Must follow the updates of the start and the cluster size above. It stays -1, and is tried
  // again with the next record, until both suffice.
  if (c.Offset == -1) c.Offset = FragmentOffset(c.FirstSector, c.FirstRecord, c.SectorsPerRecord, c.SectorsPerCluster);

  // A folder record: it votes for the starts its first index block fits.
  int64_t number = recordNumber;
  // The count already includes this record, so going forward its place is the last one,
  // EndRecord() - 1.
  if (number == -1 && c.FirstRecord != -1) number = forward ? c.EndRecord() - 1 : c.FirstRecord;
  if (!a.StdInfo.empty() && !a.IndexAllocation.empty() && a.LcnOfVcn0 != -1 && number >= 0 && number <= INT32_MAX) {
    const auto record = int32_t(number);
    AddDirectory(c, record);
    // The index block is given as a cluster number, so no vote is cast before the cluster size is
    // known; the folder is listed all the same.
    if (c.SectorsPerCluster)
      VoteFromDirectoryRecord(c, buffer, Clamp32(a.LcnOfVcn0), inUseSequence, record, d);
  }
  return true;
}

// Rebuilds Order by insertion and leaves the fragments in their slots, so fragment numbers held
// elsewhere stay valid. Starts 500, 100, 300 give the order 1, 2, 0; equal starts keep their slot
// order.
void SortFragmentsByStart(MftFragmentTable& table) {
  for (int i = 0; i < table.Count; ++i) {
    int at = 0;
    while (at < i && table.Fragments[table.Order[size_t(at)]].FirstSector <= table.Fragments[size_t(i)].FirstSector)
      ++at;
    for (int k = i; k > at; --k) table.Order[size_t(k)] = table.Order[size_t(k - 1)];
    table.Order[size_t(at)] = uint8_t(i);
  }
}

int StoreMftFragment(NtfsDetector& d, MftFragment& c) {
  MftFragmentTable& table = *d.Fragments;
  for (int i = 0; i < table.Count; ++i) {
    const MftFragment& f = table.Fragments[size_t(i)];
    if (f.FirstSector == c.FirstSector && f.SectorsPerRecord == c.SectorsPerRecord && f.RecordCount == c.RecordCount) {
      FreeFragmentBuffers(c);
      return i;
    }
  }
  if (table.Count >= MaxMftFragments) {
    FreeFragmentBuffers(c);
    return -1;
  }
  const int number = table.Count++;
  table.Fragments[size_t(number)] = c;
  // The table's copy now holds the same two pointers; clearing them here leaves it the single
  // owner.
  c.PairBlock = nullptr;
  c.DirectoryList = nullptr;
  SortFragmentsByStart(table);
  if (d.Dialog && d.Dialog->FragmentList) {
    MftFragmentListView* list = d.Dialog->FragmentList;
    list->SetRange(table.Count);
    // List lines follow Order, not slot numbers, so the new fragment's line has to be looked up
    // after the sort.
    for (int line = 0; line < table.Count; ++line)
      if (table.Order[size_t(line)] == number) list->SetFocused(int16_t(line), true);
    list->DrawView();
  }
  return number;
}

// The buffer is reused for the neighbours, so the caller's record is gone afterwards. created is
// also true when -1 is returned; test the number first.
int LoadMftFragment(NtfsDetector& d, int32_t recordNumber, std::byte* buffer, int32_t sector, bool& created) {
  created = true;
  const uint16_t bps = d.Disk->SectorSize;
  const uint16_t spr = RecordSectorsOf(buffer, bps);
  if (spr == 0) return -1;
  MftFragmentTable& table = *d.Fragments;
  const int held = FragmentHoldingSector(table, sector);
  if (held >= 0) {
    MftFragment& f = table.Fragments[size_t(held)];
    // A run stored without numbers can still be numbered when the caller knows the number of its
    // first record.
    if (f.FirstRecord == -1 && recordNumber != -1 && sector == f.FirstSector) f.FirstRecord = recordNumber;
    created = false;
    return held;
  }
  // A full table stores nothing more: walking the run would be lost work.
  if (table.Count >= MaxMftFragments) return -1;

  MftFragment c;
  c.FirstSector = sector;
  c.FirstRecord = recordNumber;
  c.SectorsPerRecord = spr;
  // Forward from the record in the buffer.
  int64_t next = sector;
  // The first pass accepts the caller's record itself, later passes the one just read after it.
  // The forward walk therefore has to come before the backward one, which overwrites the buffer.
  while (ReadAdjacentMftRecord(d, c, buffer, true)) {
    next += spr;
    if (next + spr > d.DiskSectorCount || !ReadFileRecordSectors(d, next, spr, buffer)) break;
  }
  // Backward from the first record.
  if (c.RecordCount > 0) {
    // ReadAdjacentMftRecord lowers FirstSector with each accepted record, and that is what moves
    // this loop on.
    while (int64_t(c.FirstSector) - spr >= 0) {
      if (!ReadFileRecordSectors(d, int64_t(c.FirstSector) - spr, spr, buffer)) break;
      if (!ReadAdjacentMftRecord(d, c, buffer, false)) break;
    }
  }
  ShowMessageLine(nullptr);
  DiscardPendingInput();
  // A run starting past record 2 cannot lead to the runlist, so it counts as processed. An unknown
  // start, -1, stays open.
  c.Processed = c.FirstRecord > 2;
  c.Included = 1;
  if (c.RecordCount == 0) {
    FreeFragmentBuffers(c);
    return -1;
  }
  return StoreMftFragment(d, c);
}

// Loads the fragment at the sector, then searches from its two ends for further fragments, each of
// which moves the search past itself.
void LoadFragmentsAround(NtfsDetector& d, int32_t recordNumber, std::byte* buffer, uint16_t sectorsPerRecord,
                         int32_t sector, int32_t length) {
  const uint16_t bps = d.Disk->SectorSize;
  int64_t s = 0, before = 0, after = 0;
  bool loaded = false;
  uint16_t size = 0;
  if (length <= 0 || ReadFileRecordAt(d.Disk, sector, buffer, size)) {
    bool created = false;
    const int number = LoadMftFragment(d, recordNumber, buffer, sector, created);
    // For a single record, a fragment that was already stored means its surroundings need no
    // second search.
    if (number < 0 || (length <= 0 && !created)) return;
    const MftFragment& f = d.Fragments->Fragments[size_t(number)];
    s = f.SectorsPerRecord;
    before = f.FirstSector;
    after = f.EndSector();
    // Brings the search back onto the area's record grid: from sector 100 with 2 sectors per
    // record, an end at 107 becomes 106.
    if (length > 0 && after > sector) after = sector + s * ((after - sector) / s);
    loaded = true;
  }
  // Without a record at the sector there is no backward search, and the forward one starts one
  // record further on.
  if (!loaded) {
    s = sectorsPerRecord;
    before = 0;
    after = int64_t(sector) + s;
  }
  if (s <= 0 || s * bps > ScanBufferBytes) return;
  // 0 serves as the stop value, so a record at sector 0 is not tried.
  before = before <= s ? 0 : before - s;
  while (before != 0) {
    if (!ReadFileRecordSectors(d, before, uint16_t(s), buffer)) break;
    bool created = false;
    const int number = LoadMftFragment(d, -1, buffer, int32_t(before), created);
    if (number < 0) break;
    const MftFragment& f = d.Fragments->Fragments[size_t(number)];
    if (f.FirstSector < s) break;
    before = f.FirstSector - s;
  }
  const int64_t areaEnd = int64_t(sector) + std::max(length, 0);
  int32_t idle = 0;
  while (after + s <= d.DiskSectorCount) {
    if (ReadFileRecordSectors(d, after, uint16_t(s), buffer)) {
      bool created = false;
      const int number = LoadMftFragment(d, -1, buffer, int32_t(after), created);
      if (number < 0) break;
      const int64_t end = d.Fragments->Fragments[size_t(number)].EndSector();
      // Moves on by at least one record, even when the fragment found ends earlier, so the loop
      // cannot stall.
      after = std::max(end, after + s);
    } else {
      // Inside the expected area unreadable records are stepped over; past its end the first one
      // stops the search. With length 0 the area is empty.
      if (after >= areaEnd) break;
      if (++idle % ProgressEvery == 1) ShowMessageLineF("Wait... %lu", LongArgs(int32_t(areaEnd - after)));
      after += s;
    }
  }
  ShowMessageLine(nullptr);
}

void FollowMftRunlist(NtfsDetector& d, int number, std::byte* buffer) {
  MftFragment& f = d.Fragments->Fragments[size_t(number)];
  const uint16_t bps = d.Disk->SectorSize;
  const int64_t spr = f.SectorsPerRecord, spc = f.SectorsPerCluster;
  if (spr == 0) return;
  int64_t used = 0, record0 = 0;
  // $MFTMirr copies the first four records, or one cluster if that is more. A longer run is
  // therefore taken as the $MFT itself, and its record 0 gives the first cluster. A shorter one is
  // treated as the mirror, whose first cluster stands in record 1.
  if (f.RecordCount > 4 && spc < f.RecordCount * spr) {
    if (f.FirstRecord != 0) return;
    used = record0 = f.FirstSector;
  } else {
    if (!(f.FirstRecord == 0 || f.FirstRecord == 1) || f.EndRecord() <= 1) return;
    record0 = f.FirstSector - spr * f.FirstRecord;
    used = record0 + spr;
  }
  int32_t sequence = 0;
  const int32_t c = used <= INT32_MAX ? FirstClusterAtSector(int32_t(used), buffer, d.Disk, RunsOfData, sequence) : -1;
  if (c != -1 && spc != 0 && int64_t(c) * spc <= record0) {
    // The run's sector less its distance into the volume is the volume's start: sector 2111 with
    // first cluster 256 and 8 sectors per cluster gives 2111 - 2048 = 63.
    const int64_t start = record0 - int64_t(c) * spc;
    if (start <= d.LastDiskSector) {
      VoteStartSector(d, int32_t(start), false, buffer);
      if (f.VolumeStart == -1) f.VolumeStart = int32_t(start);
    }
  }
  if (f.VolumeStart == -1 || spc == 0 || record0 < 0 || record0 > INT32_MAX) return;
  uint16_t size = uint16_t(spr * bps);
  // The buffer has been used for other reads since, so record 0 is read again. In the mirror it is
  // a copy and maps the same $MFT.
  if (!ReadFileRecordAt(d.Disk, int32_t(record0), buffer, size) || size != spr * bps) return;
  const std::span<const std::byte> record(buffer, size);
  const auto attr = FindRunsAttrRecord(record, RunsOfData);
  if (attr.empty()) return;
  const RecordBytes a(attr);
  const uint64_t pairsAt = a.Get(NonResidentAttr::PairsOffset);
  if (pairsAt >= attr.size()) return;
  // The pairs are copied out because loading each run overwrites the buffer they lie in.
  std::array<std::byte, MaxPairBytes> pairs{};
  const size_t pairBytes = std::min<size_t>(attr.size() - pairsAt, MaxPairBytes);
  std::memcpy(pairs.data(), attr.data() + pairsAt, pairBytes);
  const int64_t startVcn = a.GetSigned(NonResidentAttr::StartVcn);
  const int64_t lastVcn = a.GetSigned(NonResidentAttr::LastVcn);
  if (startVcn < 0 || startVcn > MaxClusterNumber) return;
  const int64_t volumeStart = f.VolumeStart;

  const std::span<const std::byte> list(pairs.data(), pairBytes);
  size_t cursor = 0;
  MappingPair run;
  int64_t vcn = startVcn;
  while ((lastVcn == 0 || vcn <= lastVcn) && DecodeMappingPair(list, cursor, run) == 0) {
    const int64_t v = vcn;
    // Advanced before the sparse test, since a skipped run still takes up cluster numbers.
    vcn += run.Length;
    if (run.Sparse) continue;
    // The first whole record of the run, counted in the MFT's own clusters.
    int64_t firstByteSector = v * spc;
    // Matters when a record spans clusters: with 1 sector per cluster and 2 per record, a run at
    // cluster 5 begins inside record 2, so 1 sector is skipped and record 3 comes first.
    int64_t skip = FloorMod(-firstByteSector, spr);  // sectors up to the next record boundary
    int64_t firstRecord = (firstByteSector + skip) / spr;
    int64_t sector = run.Lcn * spc + volumeStart + skip;
    int64_t length = int64_t(run.Length) * spc - skip;
    if (length < spr || sector < 0 || sector > d.LastDiskSector || firstRecord > INT32_MAX) continue;
    length = std::min<int64_t>(length, int64_t(d.DiskSectorCount) - sector);
    LoadFragmentsAround(d, int32_t(firstRecord), buffer, uint16_t(spr), int32_t(sector), int32_t(length));
  }
  // The early returns above leave the mark unset, so a later call tries the fragment again.
  d.Fragments->Fragments[size_t(number)].Processed = 1;
}

void LoadAllMftFragments(NtfsDetector& d, std::byte* buffer) {
  // Count is read anew on each pass: following a runlist appends fragments, and those are visited
  // too.
  for (int i = 0; i < d.Fragments->Count; ++i)
    if (!d.Fragments->Fragments[size_t(i)].Processed) FollowMftRunlist(d, i, buffer);
  bool selectedChanged = false, fragmentDropped = false;
  GroupFragmentsIntoVolumes(d, selectedChanged, fragmentDropped);
  if (selectedChanged && d.SelectedVolume >= 0) FormatVolumeLocation(d);
  if (fragmentDropped && d.Dialog && d.Dialog->FragmentList) d.Dialog->FragmentList->DrawView();
}
