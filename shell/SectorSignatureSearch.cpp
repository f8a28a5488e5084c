/*
 * Scans a disk for sectors ending in the boot signature and formats the message line texts of a
 * running search. SearchSpecialSector reads each sector, tests it and returns at the first hit;
 * between sectors SearchInterrupted counts, reports and polls for Esc. The counter belongs to the
 * calling loop, which must raise it once per sector.
 */
#include <array>

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "core/MessageLine.h"
#include "disk/BootSector.h"
#include "disk/PhysicalDisk.h"
#include "shell/DiskWindow.h"
#include "shell/SectorSearch.h"
#include "shell/SectorToolLoop.h"

namespace {

constexpr int32_t ProgressEvery = 256;

int32_t PercentOf(int64_t sector, int32_t totalSectors) {
  // Adding in 64 bits keeps the last int32_t sector from overflowing. Sector 99 of 200 passes 100
  // and 200 to Percent.
  const int64_t part = sector + 1;
  return Percent(part > INT32_MAX ? INT32_MAX : int32_t(part), totalSectors);
}

}  // namespace

void ShowSearchProgress(int64_t sector, int32_t totalSectors) {
  FormatArgs args;
  args.Push32(uint32_t(sector)).Push32(uint32_t(PercentOf(sector, totalSectors)));
  ShowMessageLineF(" Phys. sector: %11lu %ld%%  Press <Esc> to cancel", args);
}

void ShowSearchHit(int32_t sector, int32_t totalSectors) {
  FormatArgs args;
  args.Push32(uint32_t(sector)).Push32(uint32_t(PercentOf(sector, totalSectors)));
  ShowMessageLineF(" Phys. sector: %11lu %ld%%  <Ctrl+G> - search next", args);
}

bool SearchInterrupted(int64_t sector, int32_t totalSectors, int32_t& counter) {
  if (counter < ProgressEvery) return false;
  counter = 0;
  ShowSearchProgress(sector, totalSectors);
  if (!EscapePolled()) return false;
  ShowMessageLineF(" Search cancelled at phys. sector %lu", FormatArgs().Push32(uint32_t(sector)));
  return true;
}

int32_t SearchSpecialSector(PhysicalDisk* disk, int32_t from, SearchKind type) {
  std::array<uint8_t, 512> buffer{};
  const int32_t total = disk->TotalSectors;
  int32_t counter = 0;
  // A hit at sector 63, given back as from, resumes at 64, so it isn't found twice. The counter
  // first reaches 256 on the 257th sector read.
  for (int64_t s = from < 0 ? 0 : int64_t(from) + 1; s < total; ++s, ++counter) {
    // Always the first 512 bytes, whatever the sector size.
    ReadDiskBytes(disk, int32_t(s), 0, buffer.data(), uint16_t(buffer.size()));
    if (buffer[510] == 0x55 && buffer[511] == 0xAA) {
      // A type other than these three never hits, so the loop runs on to "Not found" or Esc.
      const bool hit = type == SearchKind::BootSignature ||
                       (type == SearchKind::PartitionTable && IsExtendedBootRecord(buffer, int32_t(s), total)) ||
                       (type == SearchKind::BootSector && IsBootSector(buffer, int32_t(s), disk->SectorSize));
      if (hit) {
        ShowSearchHit(int32_t(s), total);
        return int32_t(s);
      }
    }
    if (SearchInterrupted(s, total, counter)) return -1;
  }
  ShowMessageLine("Not found");
  return -1;
}
