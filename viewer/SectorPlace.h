// A (sector, offset) pair with the offset brought below the sector size by
// a floor division, in 64 bits: how the stream objects of both file systems
// turn a position whose offset runs past (or before) its sector into one
// within it.
#pragma once

#include <cstdint>

struct SectorPlace {
  int64_t Sector = 0;
  int64_t Offset = 0;
};

inline SectorPlace NormaliseSectorPlace(int64_t sector, int64_t offset, uint32_t sectorSize) {
  SectorPlace p{sector + offset / sectorSize, offset % sectorSize};
  if (p.Offset < 0) {
    p.Offset += sectorSize;
    --p.Sector;
  }
  return p;
}
