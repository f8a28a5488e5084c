// The detection scan: the coarse-to-fine order of its chunks over the scan
// range, one step of it, and what it does with the FILE and INDX records
// and the boot sectors it finds.
//
// The first sweep reads a chunk at every multiple of the step from the
// range's first multiple on; each later sweep halves the step and reads the
// midpoints between the positions of the sweep before, until the step is
// the chunk and its positions the odd multiples of half a chunk. The last
// sweep thus reads the whole range once more: its positions lie half a
// chunk apart from those read before, and each position counts half a
// chunk in the progress.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ntfsui/NtfsDetector.h"

class NtfsDetectDialog;

// The scan order as data, for the detector and for its tests.
struct ScanSweep {
  int32_t Step = 0;
  int32_t HalfStep = 0;
  int32_t SweepStart = 0;
  int32_t Position = 0;
  int32_t Chunk = 0;
};
// The scan buffer: a record buffer of ScanBufferBytes, then room for one
// chunk.
inline constexpr int ScanAreaBytes = ScanBufferBytes + ScanChunkBytes;
// The first sweep over first..last for chunks of `chunk` sectors.
ScanSweep FirstSweep(int32_t first, int32_t last, int32_t chunk);
// The sweep after `sweep`; its Step below the chunk ends the scan. A
// sweep's first position is the first of its lattice whose chunk reaches
// into the range (the chunk is then read from the range's first sector),
// so that the sectors just after an unaligned range start are read too.
ScanSweep NextSweep(const ScanSweep& sweep, int32_t first);
// The smallest sector at or after `from` that lies on the sweep's lattice
// (congruent to its half step modulo its step).
int64_t NextLatticePosition(const ScanSweep& sweep, int64_t from);

void InitNtfsScanOrder(NtfsDetectDialog& dialog);
void StartNtfsScan(NtfsDetectDialog& dialog);
void StopNtfsScan(NtfsDetectDialog& dialog);
void NtfsScanStep(NtfsDetectDialog& dialog);

// The order set up on the detector alone (range line and known starts are
// the dialog's part).
void InitScanOrder(NtfsDetector& detector);
// One chunk of the scan with `buffer` (ScanAreaBytes); the dialog's step
// counter counts the steps. False once the scan has ended.
bool ScanStep(NtfsDetector& detector, std::byte* buffer, int32_t& stepCounter);

// Whether the chunk at `position` need not be read (it lies wholly inside a
// known fragment); next is where the sweep goes on: the first position of
// its lattice whose chunk reaches past the fragment.
bool SkipKnownChunk(NtfsDetector& detector, int32_t position, int32_t step, int32_t& next);
// A FILE record found at `sector` and held in the buffer: grown into a
// fragment unless a known one holds it, then the $MFT runlists followed.
void ProcessFoundFileRecord(NtfsDetector& detector, std::byte* buffer, int32_t sector);

// The voted starts whose sector was not read yet, read as possible boot
// sectors; inRangeOnly: only those inside the scan range.
void CheckBootAtStarts(NtfsDetector& detector, std::byte* buffer, bool inRangeOnly);
// The backup boot sector in the last sector of a partition.
void CheckBackupBoots(NtfsDetector& detector, std::byte* buffer, int32_t start, int32_t size);
void LoadFragmentsFromBoot(NtfsDetector& detector, int32_t sector, std::byte* buffer,
                           uint16_t sectorsPerRecord, bool isMft);
// The sectors per MFT record that an NTFS boot sector gives, 0 when its
// clusters-per-record value is not one of a sound record size (a record of
// 512 B to 32 KB that is a whole number of sectors).
uint16_t BootSectorsPerRecord(const uint8_t* boot, uint16_t bytesPerSector);
