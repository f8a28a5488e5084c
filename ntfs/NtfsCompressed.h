// Reads of compressed attributes. The data is stored in compression units
// of 16 clusters; a unit is stored plainly (16 data clusters), entirely
// sparse (zeros), or compressed: LZNT1 data in its first clusters and the
// rest of the unit sparse.
#pragma once

#include <cstdint>

#include "disk/IoRequest.h"
#include "ntfs/NtfsAttr.h"
#include "ntfs/NtfsResult.h"

struct NtfsVolume;

inline constexpr uint32_t CompressionUnitClusters = 16;

// Reads the request's count bytes of the attribute's data at `offset`. On
// return the count is the bytes produced (zeros included).
NtfsResult ReadCompressed(NtfsVolume* volume, NtfsAttr& attr, uint64_t offset, IoRequest& request);
