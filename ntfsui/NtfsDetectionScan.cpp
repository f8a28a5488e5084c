// The detection scan: its order, its step, and the boot sectors it reads.
#include "ntfsui/NtfsDetectionScan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "core/FormatText.h"
#include "core/MemBlock.h"
#include "disk/BootSector.h"
#include "disk/PhysicalDisk.h"
#include "host/Machine.h"
#include "ntfs/Fixups.h"
#include "ntfs/NtfsBootSector.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"
#include "ntfsui/DetectionRecords.h"
#include "ntfsui/MftFragments.h"
#include "ntfsui/NtfsDetectDialog.h"
#include "ntfsui/StartSectorVoting.h"

namespace {

constexpr int32_t RefreshEvery = 16;  // steps between refreshes of the progress
// Fragments beyond this many are left out of a chunk's list, so their sectors are examined again
// instead of jumped over.
constexpr int MaxChunkFragments = 16;

// The remainder brought into 0..m-1 for a positive m, where % keeps the sign of a: FloorMod(-1, 8)
// is 7.
int64_t FloorMod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

ScanSweep SweepOf(const NtfsDetector& d) { return {d.Step, d.HalfStep, d.SweepStart, d.Position, d.Chunk}; }

// Chunk is not written back: the detector keeps its own value, even where FirstSweep worked with
// at least 1.
void SetSweep(NtfsDetector& d, const ScanSweep& s) {
  d.Step = s.Step;
  d.HalfStep = s.HalfStep;
  d.SweepStart = s.SweepStart;
  d.Position = s.Position;
}

// The lowest lattice point whose chunk may reach into the range.
int64_t SweepFloor(int32_t first, int32_t chunk) { return std::max<int64_t>(0, int64_t(first) - chunk + 1); }

// The fragments that overlap sectors [from, to).
int FragmentsIn(const MftFragmentTable& table, int64_t from, int64_t to, std::array<int, MaxChunkFragments>& out) {
  int n = 0;
  for (int i = 0; i < table.Count && n < MaxChunkFragments; ++i) {
    const MftFragment& f = table.Fragments[size_t(i)];
    if (f.FirstSector < to && f.EndSector() > from) out[size_t(n++)] = i;
  }
  return n;
}

// The end of a listed fragment holding the sector, or -1.
int64_t SkipPast(const MftFragmentTable& table, const std::array<int, MaxChunkFragments>& list, int n, int64_t sector) {
  int64_t end = -1;
  for (int k = 0; k < n; ++k) {
    const MftFragment& f = table.Fragments[size_t(list[size_t(k)])];
    if (f.HoldsSector(sector)) end = std::max(end, f.EndSector());
  }
  return end;
}

}  // namespace

// The first position at or after `from` that lies HalfStep past a multiple of Step. With Step 8,
// HalfStep 4 and from 5, the remainder of -1 is 7 and the result 12.
int64_t NextLatticePosition(const ScanSweep& s, int64_t from) {
  if (s.Step <= 0) return from;
  return from + FloorMod(int64_t(s.HalfStep) - from, s.Step);
}

// The step becomes the smallest power of two above half the range, so the first sweep touches only
// a few places: 1000 sectors give 512. It is raised to the chunk size for small ranges, since a
// smaller step would read as a finished order.
ScanSweep FirstSweep(int32_t first, int32_t last, int32_t chunk) {
  ScanSweep s;
  s.Chunk = std::max(chunk, 1);
  const int64_t count = int64_t(last) + 1 - first;
  int64_t step = 1;
  while (step <= count / 2) step *= 2;
  s.Step = int32_t(std::max<int64_t>(step, s.Chunk));
  s.HalfStep = 0;
  s.SweepStart = s.Position = Clamp32(NextLatticePosition(s, SweepFloor(first, s.Chunk)));
  return s;
}

// Each sweep visits the midpoints the earlier ones left. From Step 512 the positions are 0, 512;
// then 256, 768 with the same step; then 128, 384, 640 with step 256. The step halves only once
// HalfStep is set, so the second sweep keeps the first one's.
ScanSweep NextSweep(const ScanSweep& prev, int32_t first) {
  ScanSweep s = prev;
  if (prev.HalfStep != 0) s.Step = prev.Step / 2;
  s.HalfStep = s.Step / 2;
  if (s.Step < s.Chunk || s.HalfStep == 0) {
    // A step below the chunk is the end mark that ScanStep tests; the position stays where it was.
    s.Step = std::min(s.Step, s.Chunk - 1);
    return s;
  }
  s.SweepStart = s.Position = Clamp32(NextLatticePosition(s, SweepFloor(first, s.Chunk)));
  return s;
}

void InitScanOrder(NtfsDetector& d) {
  SetSweep(d, FirstSweep(d.RangeFirst, d.RangeLast, d.Chunk));
}

// True when one single fragment covers the whole chunk, clipped to the range's start and the
// disk's end. `next` is set in both cases.
bool SkipKnownChunk(NtfsDetector& d, int32_t position, int32_t step, int32_t& next) {
  next = Clamp32(std::min<int64_t>(int64_t(position) + step, d.DiskSectorCount));
  const int64_t from = std::max(position, d.RangeFirst);
  const int64_t to = std::min<int64_t>(int64_t(position) + d.Chunk, d.DiskSectorCount);
  const MftFragmentTable& table = *d.Fragments;
  for (int i = 0; i < table.Count; ++i) {
    const MftFragment& f = table.Fragments[size_t(i)];
    if (f.FirstSector <= from && to <= f.EndSector()) {
      ScanSweep s = SweepOf(d);
      s.Step = step;
      // The first lattice position whose chunk reaches past the fragment. With chunk 128, step 256
      // and a fragment ending at 1000, position 256 leads to 1024, because the chunk at 768 ends
      // at 896, still inside. The lower bound of one step guarantees progress.
      next = Clamp32(std::max<int64_t>(NextLatticePosition(s, f.EndSector() - d.Chunk + 1), int64_t(position) + step));
      return true;
    }
  }
  return false;
}

// A record inside a known fragment is dropped here, so the loading runs only for sectors that are
// new to the table.
void ProcessFoundFileRecord(NtfsDetector& d, std::byte* buffer, int32_t sector) {
  if (FragmentHoldingSector(*d.Fragments, sector) >= 0) return;
  LoadFragmentsAround(d, -1, buffer, 0, sector, 0);
  LoadAllMftFragments(d, buffer);
}

// The record size in sectors, or 0 when the boot sector gives no usable one. A positive size byte
// counts clusters; a negative one is a power of two in bytes, so 0xF6 (-10) means 1024 bytes, 2
// sectors of 512. `boot` must hold at least NtfsBootSector::Size bytes.
uint16_t BootSectorsPerRecord(const uint8_t* boot, uint16_t bps) {
  if (bps == 0) return 0;
  const RecordBytes in({reinterpret_cast<const std::byte*>(boot), NtfsBootSector::Size});
  const uint32_t spc = in.U8(NtfsBootSector::SectorsPerCluster.Offset);
  const auto c = int8_t(in.U8(NtfsBootSector::ClustersPerMftRecord.Offset));
  const uint32_t whole = in.U32(NtfsBootSector::ClustersPerMftRecord.Offset);
  int64_t bytes;
  if (c > 0)
    bytes = whole <= 256 ? int64_t(spc) * whole * bps : 1024;
  else if (-c >= 9 && -c <= 15)
    bytes = int64_t(1) << -c;
  else
    return 0;
  // The record must fill whole sectors and fit the record buffer.
  if (bytes < bps || bytes % bps != 0 || bytes > ScanBufferBytes) return 0;
  return uint16_t(bytes / bps);
}

void LoadFragmentsFromBoot(NtfsDetector& d, int32_t sector, std::byte* buffer, uint16_t spr, bool isMft) {
  if (spr == 0) return;
  // The length is in sectors: with 2 sectors per record, 64 for the MFT and 16 for the mirror.
  const int64_t length = int64_t(isMft ? 32 : 8) * spr;
  LoadFragmentsAround(d, 0, buffer, spr, sector, int32_t(length));
  LoadAllMftFragments(d, buffer);
}

namespace {

// The MFT and mirror of the NTFS boot sector at `sector`, for a volume
// starting at `start`.
void LoadFromBootAt(NtfsDetector& d, std::byte* buffer, int64_t sector, int64_t start) {
  const uint16_t bps = d.Disk->SectorSize;
  if (sector < 0 || sector > d.LastDiskSector || start < 0) return;
  ReadSectorsAt(d.Disk, sector, 1, buffer);
  const std::span<const uint8_t> boot(reinterpret_cast<const uint8_t*>(buffer), bps);
  if (bps < NtfsBootSector::Size || !IsNtfsBootSector(boot, int32_t(sector), bps)) return;
  const RecordBytes in({buffer, bps});
  const int64_t spc = in.U8(NtfsBootSector::SectorsPerCluster.Offset);
  if (spc == 0) return;
  const uint16_t spr = BootSectorsPerRecord(boot.data(), bps);
  if (spr == 0) return;
  // Both cluster numbers are taken out before the loop, because the loading is handed the same
  // buffer the boot sector lies in.
  const uint64_t clusters[2] = {in.Get(NtfsBootSector::MftCluster), in.Get(NtfsBootSector::MftMirrCluster)};
  const int64_t limit = (int64_t(d.LastDiskSector) + 1) / spc;
  for (int k = 0; k < 2; ++k) {
    // Comparing unsigned cluster numbers with the disk's size in clusters rejects huge values
    // before the multiplication could overflow. The sector is checked again below, since `start`
    // moves it further on.
    if (clusters[k] >= uint64_t(limit)) continue;
    const int64_t at = start + int64_t(clusters[k]) * spc;
    if (at > d.LastDiskSector) continue;
    LoadFragmentsFromBoot(d, int32_t(at), buffer, spr, k == 0);
  }
}

}  // namespace

void CheckBootAtStarts(NtfsDetector& d, std::byte* buffer, bool inRangeOnly) {
  // Loading casts votes, which reorders the rows: look for the next unread
  // row afresh each time.
  for (int round = 0; round < 4 * MaxStartRows; ++round) {
    int row = -1;
    for (int i = 0; i < d.Votes.RowCount && i < MaxStartRows && row < 0; ++i) {
      const StartVoteRow& r = d.Votes.Rows[size_t(i)];
      if (!r.BootRead && (!inRangeOnly || InScanRange(d, r.Start))) row = i;
    }
    if (row < 0) return;
    // Marked before the read, so a row whose sector turns out not to be a boot sector is not
    // picked again. The start is copied out because the loading may move the row.
    d.Votes.Rows[size_t(row)].BootRead = 1;
    const int32_t start = d.Votes.Rows[size_t(row)].Start;
    LoadFromBootAt(d, buffer, start, start);
  }
}

// Reads the volume's last sector as a boot sector, while its cluster numbers still count from
// `start`: start 2048 and size 1000 read sector 3047.
void CheckBackupBoots(NtfsDetector& d, std::byte* buffer, int32_t start, int32_t size) {
  if (size <= 0) return;
  const int64_t last = int64_t(start) + size - 1;
  if (last > d.LastDiskSector) return;
  LoadFromBootAt(d, buffer, last, start);
}

// Handles one chunk, or only moves to the next sweep; false means the order is used up. `area`
// holds the record buffer in its first ScanBufferBytes and the chunk after it, so that loading
// fragments and boot sectors through `record` leaves the chunk intact.
bool ScanStep(NtfsDetector& d, std::byte* area, int32_t& counter) {
  if (d.Step == 0) InitScanOrder(d);
  if (d.Position > d.RangeLast) {
    SetSweep(d, NextSweep(SweepOf(d), d.RangeFirst));
    if (d.Step < d.Chunk) return false;
    // The new sweep may have no position inside the range; the following call then goes on to the
    // one after it.
    if (d.Position > d.RangeLast) return true;
  }
  if (d.Step < d.Chunk) return false;
  if (counter >= RefreshEvery) {
    RefreshDetectionDialog(d, d.Position, false);
    counter = 0;
  }
  // Counted here and again at the end, so a chunk that is read weighs two and a skipped one weighs
  // one: the refresh comes after 8 read chunks or 16 skipped ones.
  ++counter;
  const int32_t step = d.Step;
  // A sweep may begin up to a chunk before the range, so the front is cut off. The back is cut
  // only at the disk's end and may pass RangeLast.
  const int64_t from = std::max(d.Position, d.RangeFirst);
  const int64_t to = std::min<int64_t>(int64_t(d.Position) + d.Chunk, d.DiskSectorCount);
  int32_t next = 0;
  if (SkipKnownChunk(d, d.Position, step, next)) {
    d.Position = next;
    return true;
  }
  const uint16_t bps = d.Disk->SectorSize;
  std::byte* record = area;
  std::byte* chunk = area + ScanBufferBytes;
  if (to > from) {
    const auto count = int32_t(to - from);
    // Sectors that no read fills stay zero and match neither signature, instead of showing the
    // previous chunk's data.
    std::memset(chunk, 0, size_t(count) * bps);
    // One read for the chunk; where it fails, sector by sector so that
    // only the bad sectors are lost.
    if (ReadWriteSectors(2, d.Disk, int32_t(from), count, chunk) != 0) ReadSectorsAt(d.Disk, from, count, chunk);
  }
  auto sectorAt = [&](int64_t i) { return chunk + size_t(i - from) * bps; };
  std::array<int, MaxChunkFragments> known{};
  int knownCount = FragmentsIn(*d.Fragments, from, to, known);
  for (int64_t i = from; i < to;) {
    if (knownCount) {
      const int64_t past = SkipPast(*d.Fragments, known, knownCount, i);
      if (past > i) {
        i = past;
        continue;
      }
    }
    const std::byte* s = sectorAt(i);
    const uint32_t magic = RecordMagic(s);
    if (magic != FileMagic && magic != IndxMagic) {
      ++i;
      continue;
    }
    const uint16_t n = RecordSectorsOf(s, bps);
    const uint16_t usaCount = UpdateSequenceCount(s);
    if (n == 0) {
      ++i;
      continue;
    }
    // A record may run over the chunk's end: with 8 sectors and only 4 left, 4 are copied and 4
    // read from the disk.
    const int64_t inChunk = std::min<int64_t>(n, to - i);
    std::memcpy(record, s, size_t(inChunk) * bps);
    if (inChunk < n) ReadSectorsAt(d.Disk, i + inChunk, int32_t(n - inChunk), record + size_t(inChunk) * bps);
    // The fixups change the copy only. When they fail the signature may be chance, so the search
    // moves on by one sector, not by a whole record.
    if (!ApplyFixups({record, size_t(n) * bps}, magic)) {
      ++i;
      continue;
    }
    if (magic == IndxMagic) {
      ProcessFoundIndexRecord(d, step, int32_t(i), record);
      CheckBootAtStarts(d, record, false);
      // The skipping looks at the raw chunk, which works because the fields compared lie at the
      // block's start, away from the sector ends that fixups replace. A block with VCN 0 begins
      // another index and ends the skipping.
      i += n;
      // The following blocks of the same index are passed over.
      while (i < to && RecordMagic(sectorAt(i)) == IndxMagic && UpdateSequenceCount(sectorAt(i)) == usaCount &&
             IndexBlockVcn(sectorAt(i)) != 0)
        i += n;
    } else {
      ProcessFoundFileRecord(d, record, int32_t(i));
      CheckBootAtStarts(d, record, false);
      i += n;
      // The fragments just loaded may cover the rest of this chunk; with the list renewed the loop
      // jumps over them.
      knownCount = FragmentsIn(*d.Fragments, from, to, known);
    }
    RefreshDetectionDialog(d, d.Position, true);
  }
  // The comparison is made in 64 bits, so the addition runs only when its result stays within the
  // range. Otherwise the position goes one past the end, which makes the next call start a new
  // sweep.
  d.Position = d.Position <= int64_t(d.RangeLast) - step ? d.Position + step : Clamp32(int64_t(d.RangeLast) + 1);
  ++counter;
  return true;
}

// Puts the scan back to its first sweep, for the range now set in the detector. Known starts are
// voted for only when there is a buffer to read with.
void InitNtfsScanOrder(NtfsDetectDialog& dialog) {
  NtfsDetector& d = *dialog.Detector;
  if (dialog.ScanBuffer) VoteKnownStarts(d, dialog.ScanBuffer);
  const int32_t count = Clamp32(int64_t(d.RangeLast) + 1 - d.RangeFirst);
  FormatSize(dialog.RangeSizeText, uint32_t(std::max(count, 0)), d.Disk->SectorSize);
  dialog.SetScanRangeLine(d.RangeFirst, d.RangeLast, count, dialog.RangeSizeText);
  InitScanOrder(d);
}

// A detector whose Step is already set resumes at its stored position; only a fresh one gets a new
// order. Without memory the dialog stays idle, as Scanning is set last.
void StartNtfsScan(NtfsDetectDialog& dialog) {
  if (dialog.Scanning) return;
  dialog.StepCounter = 0;
  if (!dialog.ScanBuffer) dialog.ScanBuffer = static_cast<std::byte*>(MemAlloc(ScanAreaBytes));
  if (!dialog.ScanBuffer) return;
  if (dialog.CandidateList) dialog.CandidateList->Select();
  if (dialog.Detector->Step == 0)
    InitNtfsScanOrder(dialog);
  else
    VoteKnownStarts(*dialog.Detector, dialog.ScanBuffer);
  dialog.Scanning = true;
}

// The sweep stays in the detector, so a later start can resume it.
void StopNtfsScan(NtfsDetectDialog& dialog) {
  if (dialog.ScanBuffer) MemFree(dialog.ScanBuffer);
  dialog.Scanning = false;
}

// Runs one step and stops the scan once ScanStep reports the end of its order.
void NtfsScanStep(NtfsDetectDialog& dialog) {
  if (!dialog.Scanning) return;
  if (!dialog.ScanBuffer) {
    StopNtfsScan(dialog);
    return;
  }
  if (!ScanStep(*dialog.Detector, dialog.ScanBuffer, dialog.StepCounter)) {
    StopNtfsScan(dialog);
    return;
  }
  // A step may pass over known fragments or take its sectors from the
  // cache without a disk call: it is work all the same, so the machine
  // does not sleep before the next one.
  host::NoteActivity();
}
