// The detection scan: its order, its step, the runs of folder sectors it
// meets and the geometries their subfolders give.
#include "fat/FatDetectionScan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "disk/PhysicalDisk.h"
#include "fat/SectorRecognisers.h"

namespace {

// The highest cluster the scan's folder test allows: the volume is not
// known yet.
constexpr int32_t AnyCluster = 0x0FFFFFFF;
constexpr int MostSectorsPerCluster = 256;
constexpr std::size_t MostSectorBytes = 2048;
constexpr int RootRegionEntries = 65536;

using SectorBuffer = std::array<uint8_t, MostSectorBytes>;

int64_t FloorMod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The smallest sector at or after `from` congruent to the sweep's half step
// modulo its step.
int64_t NextLatticePosition(const FatScanSweep& s, int64_t from) {
  if (s.Step <= 0) return from;
  return from + FloorMod(int64_t(s.HalfStep) - from, s.Step);
}

// The lowest position whose chunk reaches into a range starting at `first`.
int64_t SweepFloor(int32_t first, int32_t chunk) { return std::max<int64_t>(0, int64_t(first) - chunk + 1); }

// Reads one sector; zeros (and false) when it cannot be read or lies
// outside the disk.
bool ReadSector(PhysicalDisk* disk, int64_t sector, uint8_t* buffer) {
  if (sector < 0 || sector >= disk->TotalSectors) {
    std::fill_n(buffer, disk->SectorSize, uint8_t(0));
    return false;
  }
  return ReadWriteSectors(2, disk, int32_t(sector), 1, buffer) == 0;
}

bool IsFolderSector(const PhysicalDisk* disk, const uint8_t* bytes, bool& startsSubfolder) {
  return IsDirectorySector(disk->SectorSize, {bytes, disk->SectorSize}, AnyCluster, &startsSubfolder);
}

bool AllZero(const uint8_t* bytes, std::size_t size) {
  static constexpr std::array<uint8_t, MostSectorBytes> zeros{};
  return std::memcmp(bytes, zeros.data(), std::min(size, zeros.size())) == 0;
}

// The structures in front of a data start `dataStart`: the FAT32 root
// folder in cluster 2 (its first sector a folder sector that starts no
// subfolder), or the FAT12/16 root region below it (the first sector below
// that is not empty, within a root region's reach, is such a folder
// sector).
bool RootBeforeOrAt(PhysicalDisk* disk, int64_t dataStart) {
  SectorBuffer buffer{};
  bool starts = false;
  ReadSector(disk, dataStart, buffer.data());
  if (IsFolderSector(disk, buffer.data(), starts) && !starts) return true;
  const int64_t window = RootRegionEntries / std::max(1, disk->SectorSize / 32);
  for (int64_t s = dataStart - 1; s >= 0 && dataStart - s <= window; --s) {
    ReadSector(disk, s, buffer.data());
    if (AllZero(buffer.data(), disk->SectorSize)) continue;
    return IsFolderSector(disk, buffer.data(), starts) && !starts;
  }
  return false;
}

// A new candidate, and a hit for each first-level subfolder kept earlier
// that fits it.
void AddCandidate(FatDetector& d, int32_t k, int64_t dataStart) {
  const int16_t before = d.VolumeCount;
  AddFoundFatVolume(d, uint16_t(k), int32_t(dataStart));
  if (d.VolumeCount == before) return;
  for (FirstLevelFolder& f : d.FirstLevel) {
    if (f.Sector < 0 || int64_t(f.Cluster - 2) * k + dataStart != f.Sector) continue;
    ConfirmFoundFatVolume(d, before);
    f.Sector = -1;
  }
}

// A subfolder at `s` of cluster c whose parent is cluster p (not the root):
// the first cluster size k = 1, 2, 4, ... 256 for which the parent's first
// sector is a subfolder's first sector naming p gives the geometry.
void DeriveFromParent(FatDetector& d, int32_t s, int32_t c, int32_t p) {
  SectorBuffer parent{};
  for (int32_t k = 1; k <= MostSectorsPerCluster; k *= 2) {
    const int64_t offset = int64_t(c - 2) * k;
    if (offset >= s) return;
    const int64_t dataStart = s - offset;
    const int64_t parentSector = dataStart + int64_t(p - 2) * k;
    if (parentSector >= d.Disk->TotalSectors) continue;
    ReadSector(d.Disk, parentSector, parent.data());
    bool starts = false;
    if (IsFolderSector(d.Disk, parent.data(), starts) && starts &&
        DotEntryCluster({parent.data(), d.Disk->SectorSize}, 0) == p) {
      AddCandidate(d, k, dataStart);
      return;
    }
  }
}

// A first-level subfolder (its ".." names the root) at `s` of cluster c.
// Two of them of one volume give the cluster size exactly: the distance of
// their sectors over the distance of their clusters. A FAT32 root folder
// in cluster 2 gives it by itself (the first k whose data start holds a
// folder sector after a sector that is none); a FAT12/16 root lies before
// the data start, where one subfolder alone cannot tell the cluster size.
void DeriveFirstLevel(FatDetector& d, int32_t s, int32_t c) {
  for (const FirstLevelFolder& f : d.FirstLevel) {
    if (f.Sector < 0 || f.Cluster == c) continue;
    const int64_t sectors = int64_t(s) - f.Sector, clusters = int64_t(c) - f.Cluster;
    if (sectors % clusters != 0) continue;
    const int64_t k = sectors / clusters;
    if (k < 1 || k > MostSectorsPerCluster || !std::has_single_bit(uint64_t(k))) continue;
    const int64_t dataStart = s - int64_t(c - 2) * k;
    if (dataStart <= 0 || !RootBeforeOrAt(d.Disk, dataStart)) continue;
    AddCandidate(d, int32_t(k), dataStart);
    return;
  }
  SectorBuffer buffer{};
  for (int32_t k = 1; k <= MostSectorsPerCluster; k *= 2) {
    const int64_t offset = int64_t(c - 2) * k;
    if (offset >= s) break;
    const int64_t dataStart = s - offset;
    ReadSector(d.Disk, dataStart, buffer.data());
    bool starts = false;
    if (!IsFolderSector(d.Disk, buffer.data(), starts) || starts) continue;
    // The sector before cluster 2 is the last one of a table: a folder
    // sector there puts this data start inside a folder.
    ReadSector(d.Disk, dataStart - 1, buffer.data());
    if (IsFolderSector(d.Disk, buffer.data(), starts)) continue;
    AddCandidate(d, k, dataStart);
    return;
  }
  FirstLevelFolder& slot = d.FirstLevel[size_t(d.FirstLevelNext)];
  slot = {s, c};
  d.FirstLevelNext = int16_t((d.FirstLevelNext + 1) % MaxFirstLevelFolders);
}

// A step of ScanFatChunk: the scan buffer holds sector c. When it is a
// folder sector, its run is recorded at its first sector (walking back to
// `lower` at most) and passed over up to the chunk's end; c then names the
// sector after the run (`loaded` when the buffer holds it).
bool ScanDirectoryRun(FatDetector& d, int32_t lower, int32_t end, int32_t& c, bool& loaded) {
  uint8_t* buffer = d.ScanBuffer;
  bool startsSubfolder = false;
  if (!IsFolderSector(d.Disk, buffer, startsSubfolder)) return false;
  int32_t s = c;
  while (!startsSubfolder && s > lower) {
    --s;
    ReadSector(d.Disk, s, buffer);
    bool starts = false;
    if (!IsFolderSector(d.Disk, buffer, starts)) {
      ++s;
      ReadSector(d.Disk, s, buffer);
      break;
    }
    if (starts) startsSubfolder = true;
  }
  // A run that reaches back to the lower bound without a subfolder start
  // belongs to the chunk before, which records it.
  if (startsSubfolder || s > lower || c == lower)
    RecordDirectoryCluster(d, {buffer, d.Disk->SectorSize}, s, startsSubfolder);
  for (;;) {
    if (c + 1 >= end) {
      c = end;
      loaded = false;
      return true;
    }
    ++c;
    ReadSector(d.Disk, c, buffer);
    bool starts = false;
    if (!IsFolderSector(d.Disk, buffer, starts) || starts) {
      loaded = true;
      return true;
    }
  }
}

}  // namespace

FatScanSweep FirstFatSweep(int32_t first, int32_t last, int32_t chunk) {
  FatScanSweep s;
  s.Chunk = std::max(chunk, 1);
  const int64_t count = int64_t(last) + 1 - first;
  int64_t step = 1;
  while (step <= count / 2) step *= 2;
  s.Step = Clamp32(std::max<int64_t>(step, s.Chunk));
  s.HalfStep = 0;
  s.SweepStart = Clamp32(NextLatticePosition(s, SweepFloor(first, s.Chunk)));
  return s;
}

FatScanSweep NextFatSweep(const FatScanSweep& prev, int32_t first) {
  FatScanSweep s = prev;
  if (prev.HalfStep != 0) s.Step = prev.Step / 2;
  s.HalfStep = s.Step / 2;
  if (s.Step < s.Chunk || s.HalfStep == 0) {
    s.Step = std::min(s.Step, s.Chunk - 1);
    return s;
  }
  s.SweepStart = Clamp32(NextLatticePosition(s, SweepFloor(first, s.Chunk)));
  return s;
}

void InitFatScanOrder(FatDetector& d) {
  const FatScanSweep s = FirstFatSweep(d.RangeFirst, d.RangeLast, d.Chunk);
  d.Step = s.Step;
  d.HalfStep = s.HalfStep;
  d.SweepStart = d.Position = s.SweepStart;
}

bool ScanFatChunk(FatDetector& d) {
  if (!d.ScanBuffer || !d.Disk) return false;
  if (d.Step == 0) InitFatScanOrder(d);
  while (d.Step >= d.Chunk && d.Position > d.RangeLast) {
    const FatScanSweep s = NextFatSweep({d.Step, d.HalfStep, d.SweepStart, d.Chunk}, d.RangeFirst);
    d.Step = s.Step;
    d.HalfStep = s.HalfStep;
    if (d.Step >= d.Chunk) d.SweepStart = d.Position = s.SweepStart;
  }
  if (d.Step < d.Chunk) {
    FreeFatScanBuffer(d);
    return false;
  }
  const int32_t from = std::max(d.Position, d.RangeFirst);
  const auto end = int32_t(std::min<int64_t>(int64_t(d.Position) + d.Chunk, d.Disk->TotalSectors));
  int32_t lower = d.Position > d.Chunk ? d.Position - d.Chunk : 0;
  int32_t c = from;
  bool loaded = false;
  while (c < end) {
    if (!loaded) ReadSector(d.Disk, c, d.ScanBuffer);
    loaded = true;
    if (!ScanDirectoryRun(d, lower, end, c, loaded)) {
      ++c;
      loaded = false;
    }
    lower = c;
  }
  d.Position = d.Position <= int64_t(d.RangeLast) - d.Step ? d.Position + d.Step : d.RangeLast + 1;
  return true;
}

int32_t DotEntryCluster(std::span<const uint8_t> bytes, int entry) {
  const std::size_t at = std::size_t(entry) * 32;
  if (bytes.size() < at + 32) return 0;
  const uint32_t high = (bytes[at + 20] | bytes[at + 21] << 8) & 0x0FFF;
  const uint32_t low = bytes[at + 26] | bytes[at + 27] << 8;
  return int32_t(high << 16 | low);
}

void RecordDirectoryCluster(FatDetector& d, std::span<const uint8_t> bytes, int32_t s, bool startsSubfolder) {
  // Each run is seen again by later sweeps: only its first sighting counts.
  if (d.DirectorySectors.Add(s) == DirectorySectorList::AddResult::Present) return;
  if (!startsSubfolder) return;
  const int32_t c = DotEntryCluster(bytes, 0);
  if (c < 2) return;
  for (int i = 0; i < d.VolumeCount; ++i) {
    const FoundFatVolume& v = d.Volumes[size_t(i)];
    const int64_t offset = int64_t(c - 2) * v.SectorsPerCluster;
    if (offset < s && s - offset == v.DataStart) {
      ConfirmFoundFatVolume(d, i);
      return;
    }
  }
  const int32_t p = DotEntryCluster(bytes, 1);
  // A ".." naming the folder itself tells nothing of the geometry.
  if (p == 1 || p == c) return;
  if (p == 0)
    DeriveFirstLevel(d, s, c);
  else
    DeriveFromParent(d, s, c, p);
}

int64_t FatScannedSectors(const FatDetector& d) {
  const int64_t count = std::max<int64_t>(0, int64_t(d.RangeLast) + 1 - d.RangeFirst);
  if (d.Step <= 0 || d.Step < d.Chunk) return count;
  const int64_t b = std::max(d.SweepStart, d.RangeFirst);
  int64_t q = (int64_t(d.RangeLast) + 1 - b) / d.Step;
  if (q > 0) --q;
  if (d.Position > d.SweepStart) q += (int64_t(d.Position) - d.SweepStart) / d.Step;
  return std::clamp<int64_t>(q / 2 * d.Chunk, 0, count);
}
