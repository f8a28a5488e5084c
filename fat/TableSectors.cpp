// The allocation-table sector recognisers.
#include <algorithm>
#include <bitset>

#include "disk/BootSectorBytes.h"
#include "fat/SectorRecognisers.h"

namespace {

// The index vote of entry i of a table sector of n entries: a value that
// links to the next slot names the sector's place in its table.
struct IndexVote {
  int32_t index = -1;
  int confirmations = 0;
  // False when the vote contradicts an earlier one.
  bool Cast(int64_t value, uint32_t n) {
    const int32_t mine = int32_t((value - 1) / n);
    if (index < 0) {
      index = mine;
      return true;
    }
    if (mine != index) return false;
    ++confirmations;
    return true;
  }
};

}  // namespace

bool IsFat32TableSector(uint16_t bytesPerSector, std::span<const uint8_t> sector, int32_t& index) {
  index = 0;
  const SectorBytes in(sector);
  const uint32_t n = std::min<std::size_t>(bytesPerSector, sector.size()) / 4;
  if (n == 0) return false;
  IndexVote vote;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t value = in.U32(i * 4) & 0x0FFFFFFF;
    if (value % n == i + 1 && !vote.Cast(value, n)) return false;
    if (value == 1 || (value >= 0x0FFFFFF0 && value <= 0x0FFFFFFE)) return false;
  }
  if (vote.index < 0 || vote.confirmations <= 4) return false;
  index = vote.index;
  return true;
}

bool IsFat16TableSector(uint16_t bytesPerSector, std::span<const uint8_t> sector, int32_t& index) {
  index = 0;
  const SectorBytes in(sector);
  const uint32_t n = std::min<std::size_t>(bytesPerSector, sector.size()) / 2;
  if (n == 0) return false;
  IndexVote vote;
  std::bitset<0x10000> seen;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t value = in.U16(i * 2);
    if (value % n == i + 1) {
      if (!vote.Cast(value, n)) return false;
      if (i + 2 < n) {
        const uint16_t after = in.U16((i + 2) * 2);
        if (after == 0 || (after >= 0xFFF0 && after <= 0xFFFE)) return false;
      }
    } else if (value == 1 || (value >= 0xFFF0 && value <= 0xFFFE)) {
      return false;
    }
    // A cluster has one predecessor.
    if (value >= 1 && value <= 0xFFEF) {
      if (seen[value]) return false;
      seen[value] = true;
    }
  }
  if (vote.index < 0 || vote.confirmations <= 2) return false;
  index = vote.index;
  return true;
}
