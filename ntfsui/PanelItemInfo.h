// Reading the file panel's items back for display: the index entry or the
// MFT record an item names, and the description of its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/MemBlock.h"
#include "ntfsui/PanelItem.h"

struct MftFragmentTable;
struct NtfsVolume;
struct PanelScanState;
struct PhysicalDisk;

inline constexpr int MaxLineName = 25;  // characters of a name on a line

// The description of one line.
struct FileLineInfo {
  PanelItem Key;
  char Name[32] = {};            // at most 25 characters shown, 31 stored
  uint8_t ExtensionRecord = 0;   // a record without $STANDARD_INFORMATION
  uint8_t Folder = 0;
  uint8_t SizeKnown = 0;
  int64_t Size = 0;              // bytes
  int32_t RecordNumber = 0;
  uint32_t FileNameFlags = 0;    // of an index entry's $FILE_NAME; 0 for records
  uint64_t Modified = 0;         // NTFS time
  uint16_t Sequence = 0;
};

// The index entry at `position` of the listed folder's index (the scan's
// open folder), read into `buffer` (a MemBlock the caller frees; nil when
// nothing is given). Empty unless the position is still the start of an
// entry of its node that holds a sound $FILE_NAME: the folder may have
// changed on the disk since it was listed.
std::span<const std::byte> ReadIndexEntryAt(PanelScanState& scan, MemBlock& buffer, int64_t position);
// Bit 28 of the entry's $FILE_NAME flags; false when it cannot be read.
bool IndexEntryIsFolder(PanelScanState& scan, int64_t position);
// The record number, kind and disk sector of an item: the sector of a
// fragment record, -1 for the other kinds and a number outside its fragment.
void FragmentRecordSector(const MftFragmentTable* table, PanelItem item, int32_t& recordNumber, int32_t& kind,
                          int32_t& sector);
// One MFT record (a MemBlock of recordSize bytes), through $MFT (sector -1)
// or at a disk sector; nil when it cannot be read.
std::byte* ReadItemRecord(PhysicalDisk* disk, NtfsVolume* volume, uint16_t recordSize, int32_t recordNumber,
                          int32_t sector);
// The record of a folder listing's item (nil at the top level); size gets
// the record size, the record number and sector as FragmentRecordSector.
std::byte* ReadPanelItemRecord(PanelScanState& scan, PanelItem item, uint16_t& size, int32_t& recordNumber,
                               int32_t& sector);
// Fills info for the item of folder `folder`, and fullName (when not empty)
// with the whole name (empty when there is none). False when the entry or
// record cannot be read.
bool GetPanelItemInfo(PanelScanState& scan, int32_t folder, PanelItem item, FileLineInfo& info,
                      std::span<char> fullName);

// The 32 most recently used line descriptions, most recent first.
struct FileLineCache {
  static constexpr int Size = 32;
  FileLineInfo Entries[Size];
  int16_t Count = 0;
  // The item's description as entry 0 (moved there on a hit, read on a
  // miss); nil when it cannot be read.
  const FileLineInfo* Lookup(PanelScanState& scan, int32_t folder, PanelItem item);
  void Clear() { Count = 0; }
};
