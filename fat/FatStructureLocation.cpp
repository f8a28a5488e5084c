// Locating a candidate's root folder, allocation tables and boot sector.
#include "fat/FatStructureLocation.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "disk/BootSector.h"
#include "disk/BootSectorBytes.h"
#include "disk/PhysicalDisk.h"
#include "fat/FatDetector.h"
#include "fat/FatLayout.h"
#include "fat/FatSectorCache.h"
#include "fat/SectorRecognisers.h"

namespace {

constexpr std::size_t MostSectorBytes = 2048;
constexpr int64_t BootWindow = 512;        // sectors below a table that the boot search reads first
constexpr int64_t MostReserved = 0xFFFF;   // the reserved sectors a boot sector can name
constexpr int RootRegionEntries = 65536;
constexpr std::size_t BackupSectorAt = 0x32;  // FAT32: the backup boot sector's distance
constexpr std::array<uint8_t, MostSectorBytes> Zeros{};

bool ReadSector(PhysicalDisk* disk, int64_t sector, uint8_t* buffer) {
  if (sector < 0 || sector >= disk->TotalSectors) {
    std::fill_n(buffer, disk->SectorSize, uint8_t(0));
    return false;
  }
  return ReadWriteSectors(2, disk, int32_t(sector), 1, buffer) == 0;
}

// A FAT (FAT12/16) or FAT32 boot sector of a volume whose cluster 2 is at
// `dataStart`: 0 no, 1 the volume's boot sector, 2 (FAT32) its backup
// copy, at `backup` sectors after the boot sector.
int BootSectorOf(std::span<const uint8_t> bytes, int64_t sector, uint16_t bps, bool fat32, int64_t dataStart,
                 int64_t& backup) {
  bool isFat32 = false;
  if (!IsFatBootSector(bytes, int32_t(sector), bps, isFat32) || isFat32 != fat32) return 0;
  const SectorBytes in(bytes);
  const int64_t reserved = FieldValue(in, FatBootSector::ReservedSectors);
  const int64_t fats = FieldValue(in, FatBootSector::FatCount);
  backup = in.U16(BackupSectorAt);
  if (fat32) {
    const int64_t end = sector + reserved + fats * int64_t(FieldValue(in, FatBootSector::SectorsPerFat32));
    return end == dataStart ? 1 : end == dataStart + backup ? 2 : 0;
  }
  const int64_t rootSectors = (int64_t(FieldValue(in, FatBootSector::RootEntries)) * 32 + bps - 1) / bps;
  const int64_t end = sector + reserved + fats * int64_t(FieldValue(in, FatBootSector::SectorsPerFat16)) + rootSectors;
  return end == dataStart ? 1 : 0;
}

class Locator {
 public:
  Locator(FatDetector& d, FoundFatVolume& f) : disk_(d.Disk), f_(f) {
    bps_ = disk_->SectorSize;
    spc_ = f.SectorsPerCluster;
    D_ = f.DataStart;
    N_ = disk_->TotalSectors;
    const int64_t clusters = (N_ - D_) / spc_ + 1;
    h_ = int32_t(std::clamp<int64_t>(clusters, 0, 0x0FFFFFFF));
    m_ = clusters / std::max(1, bps_ / 4) + 1;
    if (2 * m_ + 1 > D_) m_ = (D_ - 1) / 2;
    w_ = std::min<int64_t>(RootRegionEntries / std::max(1, bps_ / 32), D_);
  }

  void Run() {
    FindRootCluster();
    BackwardScan();
  }

 private:
  std::span<uint8_t> Buffer() { return {buffer_.data(), bps_}; }
  bool Read(int64_t sector) { return ReadSector(disk_, sector, buffer_.data()); }
  bool Folder(bool& starts) { return IsDirectorySector(bps_, Buffer(), h_, &starts); }

  // The FAT32 root folder in the data area: the first folder sector from D
  // on that starts no subfolder. Unreadable sectors are passed over only
  // in cluster 2, so that an unreadable area does not hold the step.
  void FindRootCluster() {
    for (int64_t s = D_; s < N_; ++s) {
      const bool ok = Read(s);
      bool starts = false;
      if (Folder(starts)) {
        if (!starts) f_.RootCluster = int32_t((s - D_) / spc_ + 2);
        return;
      }
      if (ok || s + 1 >= D_ + spc_) return;
    }
  }

  void BackwardScan() {
    s_ = D_;
    for (;;) {
      if (s_ <= 0) return;
      --s_;
      if (s_ + w_ < D_ && s_ + 2 * m_ < D_) return;
      Read(s_);
      // An empty sector (a table's free tail, an unused root sector, an
      // unreadable one) is neither a folder's nor a table's.
      if (std::memcmp(buffer_.data(), Zeros.data(), bps_) == 0) continue;
      bool starts = false;
      if (s_ + w_ >= D_ && Folder(starts) && !starts) {
        WalkRootRegion();
        continue;
      }
      // A table sector whose index puts its table's start before the disk
      // belongs to no table here.
      int32_t i = 0;
      if (IsFat32TableSector(bps_, Buffer(), i) && i < 2 * m_) {
        if (i <= s_ && Fat32Candidate(s_ - i, i)) return;
      } else if (IsFat16TableSector(bps_, Buffer(), i) && i < 2 * m_) {
        if (i <= s_ && Fat16Candidate(Fat16, s_ - i, i)) return;
      } else if (IsFat12TableSector(bps_, Buffer(), i) && i < 2 * m_) {
        if (i <= s_ && Fat16Candidate(Fat12, s_ - i, i)) return;
      }
    }
  }

  // The FAT12/16 root region: from its highest folder sector down to the
  // sector below its lowest one.
  void WalkRootRegion() {
    int64_t first = s_;
    while (s_ > 0 && s_ + w_ >= D_) {
      --s_;
      const bool ok = Read(s_);
      bool starts = false;
      if (Folder(starts)) {
        if (!starts) first = s_;
        continue;
      }
      if (!ok) continue;
      f_.RootDirectorySector = int32_t(first);
      return;
    }
  }

  // A table accepted alone: the second copy when it lies nearer to the
  // data start than to the disk's start.
  void FlagLoneTable(int64_t t) {
    const bool second = D_ - t < t;
    f_.Fat1Found = !second;
    f_.Fat2Found = second;
    f_.FatPosition = int32_t(t);
  }

  // After a table was accepted: the boot sector below it, which may also
  // tell that a lone second copy is the first.
  void SearchBootAfterTable(bool fat32) {
    const bool lone2 = !f_.Fat1Found && f_.Fat2Found;
    const bool found = BootSearch(fat32, f_.FatPosition);
    if (found && lone2 && (D_ - f_.FatPosition) % 2 == 0) {
      f_.Fat1Found = 1;
      f_.Fat2Found = 0;
    } else if (!found && lone2) {
      BootSearch(fat32, int64_t(f_.FatPosition) - (D_ - f_.FatPosition));
    }
  }

  bool Fat32Candidate(int64_t c, int32_t i) {
    if (c == f_.FatPosition) {
      ++a_;
      return false;
    }
    if (t_ != -1 && (c == t_ || c == x_)) {
      if (c == x_) t_ = x_;
      ++v_;
      if (r_) return false;
    } else {
      t_ = c;
      v_ = 1;
      r_ = false;
    }
    if (v_ < 3 || v_ < a_) return false;
    bool found = false;
    int64_t other = -1;
    if (FindOtherFatCopy(disk_, Fat32, t_, D_ - t_, i, s_, m_, Buffer(), found, other)) {
      f_.Fat1Found = f_.Fat2Found = 1;
      f_.FatPosition = int32_t(t_ - (D_ - t_));
    } else if (found) {
      r_ = true;
      x_ = other;
      return false;
    } else {
      FlagLoneTable(t_);
      a_ = v_;
    }
    f_.BootSector = -1;
    f_.BootBackupOffset = 0;
    f_.Kind = FoundKindFat32;
    SearchBootAfterTable(true);
    return (f_.Fat1Found && f_.Fat2Found) || f_.BootSector != -1;
  }

  bool Fat16Candidate(FatType width, int64_t c, int32_t i) {
    if (c == f_.FatPosition) {
      ++a_;
      return false;
    }
    if (t_ != -1 && c == t_) {
      ++v_;
      if (r_) return false;
    } else {
      t_ = c;
      v_ = 1;
      r_ = false;
    }
    if (v_ < 3 || v_ < a_) return false;
    const int64_t upper = f_.RootDirectorySector != -1 ? f_.RootDirectorySector - t_ : D_ - t_ - 1;
    int64_t lower = D_ - t_ - 1;
    if (lower > 128) lower -= 128;
    lower = std::max<int64_t>(std::min(lower, upper), i);
    bool found = false;
    int64_t other = -1;
    if (FindOtherFatCopy(disk_, width, t_, upper, lower, s_, m_, Buffer(), found, other)) {
      f_.Fat1Found = f_.Fat2Found = 1;
      f_.FatPosition = int32_t(other);
      f_.RootDirectorySector = int32_t(other + 2 * (t_ - other));
    } else if (found) {
      r_ = true;
      x_ = other;
      return false;
    } else {
      FlagLoneTable(t_);
      a_ = v_;
    }
    f_.BootSector = -1;
    f_.BootBackupOffset = 0;
    f_.Kind = width == Fat12 ? FoundKindFat12 : FoundKindFat16;
    SearchBootAfterTable(false);
    return f_.Fat1Found && f_.Fat2Found;
  }

  // Takes the boot sector at `sector` (its test `kind` 1 main, 2 FAT32
  // backup); a backup gives way to its main sector when that is a FAT32
  // boot sector too, and otherwise says how far into the volume it lies,
  // so that the volume's start is still known.
  void TakeBoot(int64_t sector, int kind, int64_t backup) {
    f_.BootSector = int32_t(sector);
    f_.BootBackupOffset = 0;
    if (kind != 2 || backup > sector || backup == 0) return;
    bool isFat32 = false;
    Read(sector - backup);
    if (IsFatBootSector(Buffer(), int32_t(sector - backup), bps_, isFat32) && isFat32)
      f_.BootSector = int32_t(sector - backup);
    else
      f_.BootBackupOffset = uint16_t(backup);
  }

  // The sectors b - 1 down to b - 513 (not below 0), the first boot sector
  // of the form found there taken; the backward scan goes on below the
  // last one read. The FAT12/16 form takes any FAT boot sector there. When
  // that finds none, the rest of the reserved sectors that a boot sector
  // can name are read (ascending, so that the disk reads ahead), where
  // only a boot sector that puts cluster 2 at D is taken.
  bool BootSearch(bool fat32, int64_t b) {
    int64_t s = b;
    bool found = false;
    while (s > 0 && s + BootWindow >= b) {
      --s;
      Read(s);
      int64_t backup = 0;
      const int kind = BootSectorOf(Buffer(), s, bps_, fat32, D_, backup);
      if (fat32 ? kind != 0 : IsFatBootSectorOfForm(s, false)) {
        TakeBoot(s, fat32 ? kind : 1, backup);
        found = true;
        break;
      }
    }
    s_ = std::min(s_, s);
    if (found) return true;
    const int64_t from = std::max<int64_t>(0, b - MostReserved), to = b - BootWindow - 2;
    int64_t best = -1, bestBackup = 0;
    int bestKind = 0;
    for (int64_t n = from; n <= to; ++n) {
      Read(n);
      int64_t backup = 0;
      if (const int kind = BootSectorOf(Buffer(), n, bps_, fat32, D_, backup)) {
        best = n;
        bestKind = kind;
        bestBackup = backup;
      }
    }
    if (best < 0) return false;
    TakeBoot(best, bestKind, bestBackup);
    return true;
  }

  bool IsFatBootSectorOfForm(int64_t sector, bool fat32) {
    bool isFat32 = false;
    return IsFatBootSector(Buffer(), int32_t(sector), bps_, isFat32) && isFat32 == fat32;
  }

  PhysicalDisk* disk_;
  FoundFatVolume& f_;
  uint16_t bps_ = 512;
  int64_t spc_ = 1, D_ = 0, N_ = 0, m_ = 0, w_ = 0;
  int32_t h_ = 0;
  int64_t s_ = 0;
  int64_t t_ = -1, v_ = 0, a_ = 0, x_ = -1;
  bool r_ = false;
  std::array<uint8_t, MostSectorBytes> buffer_{};
};

}  // namespace

void LocateFatStructures(FatDetector& d, int row) {
  if (!d.Disk || row < 0 || row >= MaxFoundFatVolumes) return;
  FoundFatVolume& f = d.Volumes[size_t(row)];
  if (d.Disk->SectorSize == 0 || d.Disk->SectorSize > MostSectorBytes || f.SectorsPerCluster == 0) return;
  if (f.DataStart <= 0 || f.DataStart >= d.Disk->TotalSectors) return;
  Locator(d, f).Run();
}

bool FindOtherFatCopy(PhysicalDisk* disk, FatType width, int64_t A, int64_t B, int64_t C, int64_t S, int64_t M,
                      std::span<uint8_t> buffer, bool& found, int64_t& other) {
  found = false;
  other = -1;
  if (A <= B) return false;
  const uint16_t bps = disk->SectorSize;
  // Sectors other than S come from the sector cache; before the disk's
  // start (or unreadable) they are zeros.
  auto sectorAt = [&](int64_t n) -> std::span<const uint8_t> {
    DiskStatus status = 0;
    const uint8_t* bytes = n >= 0 && n < disk->TotalSectors ? CachedSectorPtr(disk, int32_t(n), status) : nullptr;
    return {bytes ? bytes : Zeros.data(), bps};
  };
  auto sameAsBuffer = [&](int64_t n) { return std::memcmp(sectorAt(n).data(), buffer.data(), bps) == 0; };
  auto test = [&](std::span<const uint8_t> bytes, int32_t& i) { return IsFatTableSector(width, bps, bytes, i); };
  // The other table at u: true when its distance fits (FAT12/16).
  auto atDistance = [&](int64_t u) {
    other = u;
    if (width != Fat32 && C <= A - u && A - u <= B) return true;
    found = true;
    return false;
  };
  for (;;) {
    int32_t i = 0;
    const int64_t p = S - C;
    if (test(sectorAt(p), i)) {
      const int64_t u = p - i;
      if (width == Fat32 ? u != A - B && sameAsBuffer(S - (A - u)) : u != A && i < M && sameAsBuffer(S - (A - u)))
        return atDistance(u);
    }
    const int64_t q = S - B;
    if (test(sectorAt(q), i)) {
      const int64_t u = q - i;
      if (width == Fat32 && i == S - A) {
        other = q - i;
        return true;
      }
      if (u == A) {
        if (width == Fat32) return atDistance(A);
      } else if (i < M && sameAsBuffer(S - (A - u))) {
        return atDistance(u);
      }
    }
    for (;;) {
      if (S <= A) return false;
      --S;
      ReadSector(disk, S, buffer.data());
      if (test(buffer, i) && i == S - A) break;
    }
  }
}
