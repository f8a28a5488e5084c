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

namespace {

// Whether the sector, read as the sector at `phase` (0 to 2) of a group of
// three, passes the FAT12 test; the index of the group when it does.
bool Fat12PhasePasses(std::span<const uint8_t> s, int phase, int32_t& group) {
  const int64_t bits = int64_t(s.size()) * 8;
  const int64_t perGroup = int64_t(s.size()) * 2;  // entries in three sectors
  const int64_t startBit = phase * bits;
  IndexVote vote;
  std::bitset<0x1000> seen;
  auto entryAt = [&](int64_t e) -> int32_t {
    if ((e + 1) * 12 > startBit + bits) return -1;  // cut by the sector's end
    const int64_t bit = e * 12 - startBit;
    const auto byte = std::size_t(bit / 8);
    return bit % 8 == 0 ? s[byte] | (s[byte + 1] & 0x0F) << 8 : s[byte] >> 4 | s[byte + 1] << 4;
  };
  for (int64_t e = (startBit + 11) / 12;; ++e) {
    const int32_t value = entryAt(e);
    if (value < 0) break;
    const int64_t lead = value - 1 - e;
    if (value >= 2 && value <= 0xFEF && lead >= 0 && lead % perGroup == 0) {
      if (!vote.Cast(lead + 1, 1)) return false;
      const int32_t after = entryAt(e + 2);
      if (after == 0 || (after >= 0xFF0 && after <= 0xFFE)) return false;
    } else if (value == 1 || (value >= 0xFF0 && value <= 0xFFE)) {
      return false;
    }
    if (value >= 2 && value <= 0xFEF) {
      if (seen[std::size_t(value)]) return false;
      seen[std::size_t(value)] = true;
    }
  }
  if (vote.index < 0 || vote.confirmations <= 2) return false;
  group = int32_t(vote.index / perGroup);
  return true;
}

}  // namespace

bool IsFat12TableSector(uint16_t bytesPerSector, std::span<const uint8_t> sector, int32_t& index) {
  index = 0;
  sector = sector.first(std::min<std::size_t>(bytesPerSector, sector.size()));
  if (sector.size() < 3) return false;
  for (int phase = 0; phase < 3; ++phase) {
    int32_t group = 0;
    if (Fat12PhasePasses(sector, phase, group)) {
      index = group * 3 + phase;
      return true;
    }
  }
  return false;
}

bool IsFatTableSector(FatType type, uint16_t bytesPerSector, std::span<const uint8_t> sector, int32_t& index) {
  switch (type) {
    case Fat12: return IsFat12TableSector(bytesPerSector, sector, index);
    case Fat16: return IsFat16TableSector(bytesPerSector, sector, index);
    default: return IsFat32TableSector(bytesPerSector, sector, index);
  }
}
