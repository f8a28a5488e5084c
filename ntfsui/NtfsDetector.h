// The state of the search for lost NTFS volumes on one disk: the MFT
// fragments found on the raw disk, the votes for volume start sectors, the
// table of folder index blocks seen, the candidate volumes and the scan
// position. One detector hangs on the disk's PartitionList and lives as long
// as it, so that its results survive the detection dialog and later mounts.
//
// Sector numbers, record numbers and clusters are signed 32-bit, -1 for
// none; every product or sum of them that may come from a disk is taken in
// 64 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct PhysicalDisk;
class NtfsDetectDialog;

inline constexpr int MaxMftFragments = 256;
inline constexpr int MaxFoundVolumes = 16;
inline constexpr int MaxStartRows = 128;
inline constexpr int OtherStartRow = 128;  // the "other" row of the votes
inline constexpr int MaxDirIndexPairs = 512;
inline constexpr int MaxFragmentDirectories = 128;
inline constexpr int MaxFragmentPairs = 64;
inline constexpr int DirectoryListGrowth = 8;
// The scan reads 16 KB per step into a buffer of the largest record taken.
inline constexpr int ScanChunkBytes = 16384;
inline constexpr int ScanBufferBytes = 32768;

// A folder record of a fragment and the first cluster of its $I30
// allocation (where its VCN-0 index block must lie, counted from the
// volume's start).
struct DirClusterPair {
  int32_t Directory = 0;
  int32_t FirstCluster = 0;
};

// A run of consecutive MFT records found on the disk.
struct MftFragment {
  int32_t FirstSector = 0;          // disk sector of the first record
  int32_t FirstRecord = -1;         // MFT record number of the first record; -1 undetermined
  int32_t RecordCount = 0;
  uint16_t SectorsPerRecord = 0;    // the records' update-sequence count - 1
  uint16_t SectorsPerCluster = 0;   // 0 undetermined
  uint16_t SectorsPerIndexRecord = 0;  // 0 undetermined
  int16_t Offset = -1;              // volume start mod sectors per cluster; -1 undetermined
  int32_t VolumeStart = -1;         // -1 undetermined
  uint16_t Confirmations = 0;       // index blocks found where VolumeStart predicts them
  int32_t HighestCluster = 0;       // the highest cluster any record of the run uses
  int32_t DirectoryCount = 0;       // entries of DirectoryList (at most 128)
  int16_t PairCount = 0;            // entries of PairBlock
  DirClusterPair* PairBlock = nullptr;  // room for 64, MemAlloc'd at the first pair, or nil
  int32_t* DirectoryList = nullptr;     // ascending folder record numbers, grown by 8, or nil
  uint8_t Included = 0;             // belongs to the selected candidate volume
  uint8_t Processed = 0;            // its $MFT runlist needs no (further) following

  // The sector after the run's last record.
  int64_t EndSector() const { return int64_t(FirstSector) + int64_t(RecordCount) * SectorsPerRecord; }
  bool HoldsSector(int64_t sector) const { return FirstSector <= sector && sector < EndSector(); }
  // The first record number after the run (meaningful with a known first record).
  int64_t EndRecord() const { return int64_t(FirstRecord) + RecordCount; }
};

struct MftFragmentTable {
  int16_t Count = 0;
  std::array<MftFragment, MaxMftFragments> Fragments{};
  // Fragment numbers in ascending order of first sector; equal sectors in
  // the order of storing. Count of them are valid.
  std::array<uint8_t, MaxMftFragments> Order{};
};

// A candidate volume. Sizes are in sectors.
struct FoundNtfsVolume {
  uint16_t SectorsPerRecord = 0;       // 0 undetermined
  uint16_t SectorsPerCluster = 0;      // 0 undetermined
  uint16_t SectorsPerIndexRecord = 0;  // 0 undetermined
  int16_t Offset = -1;                 // start mod sectors per cluster; -1 undetermined
  int32_t StartSector = -1;            // -1 undetermined
  int32_t SizeInSectors = 0;           // the smallest size that holds what its records use
  int16_t MftRecord0Fragment = -1;     // the fragment holding MFT record 0; -1 none
};

struct StartVoteRow {
  int32_t Start = 0;
  int32_t Votes = 0;
  uint8_t Tested = 0;    // the start has been through the full test
  uint8_t BootRead = 0;  // its sector has been read as a possible boot sector
};

// Rows 0..RowCount-1 hold single start sectors in descending order of
// votes (of equal votes, the one that reached the number last first). Row
// OtherStartRow only sums the votes of starts that found no row.
struct StartSectorVotes {
  int16_t RowCount = 0;
  std::array<StartVoteRow, MaxStartRows + 1> Rows{};
  StartVoteRow& Other() { return Rows[OtherStartRow]; }
  const StartVoteRow& Other() const { return Rows[OtherStartRow]; }
};

// Where the VCN-0 index block of a folder was seen: a directory record
// number and the disk sector of an INDX record whose first entry names it
// as parent. The table keeps them sorted by directory, then by sector.
struct DirIndexPair {
  int32_t Directory = 0;
  int32_t Sector = 0;
};
using DirIndexTable = std::array<DirIndexPair, MaxDirIndexPairs>;

struct NtfsDetector {
  PhysicalDisk* Disk = nullptr;
  MftFragmentTable* Fragments = nullptr;  // owned
  int32_t Chunk = 0;        // sectors read per scan step
  int32_t Step = 0;         // distance between the current sweep's positions; 0 until ordered
  int32_t SweepStart = 0;   // first position of the current sweep
  int32_t HalfStep = 0;     // 0 in the first sweep, then Step / 2
  int32_t Position = 0;     // first sector of the next chunk
  int32_t RangeFirst = 0;   // the scan range
  int32_t RangeLast = 0;
  NtfsDetectDialog* Dialog = nullptr;  // owned, or nil
  DirIndexTable* DirIndex = nullptr;   // owned
  int16_t DirIndexCount = 0;
  int32_t IndexRecordsFound = 0;
  int32_t DiskSectorCount = 0;  // bound for plausible MFT record numbers
  int32_t LastDiskSector = 0;   // DiskSectorCount - 1
  StartSectorVotes Votes;
  int16_t VolumeCount = 0;
  std::array<FoundNtfsVolume, MaxFoundVolumes> Volumes{};
  int16_t SelectedVolume = -1;  // the candidate chosen in the dialog; -1 none
};

// Creates the disk's PartitionList when it has none and hangs a new
// detector on it when it has none; false (and no detector) when memory is
// short.
bool CreateNtfsDetector(PhysicalDisk* disk);
// Releases what the detector owns (its dialog, its tables and the
// fragments' buffers); the record itself is freed by its owner.
void DisposeNtfsDetector(NtfsDetector* detector);
// The NTFS detector hung on the disk's PartitionList, or nil (no list, no
// detector, or another edition's detector).
NtfsDetector* NtfsDetectorOf(const PhysicalDisk* disk);

// Frees a fragment's pair block and directory list.
void FreeFragmentBuffers(MftFragment& fragment);
void FreeAllFragmentBuffers(MftFragmentTable& table);
