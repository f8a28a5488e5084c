// What an object view needs from the mounted volume that an object belongs
// to: where the volume lies on the disk and which cluster holds a sector.
// The record line of a view uses it for its volume sector and cluster; the
// volume (or the document that mounts it) implements it. Descriptors hold
// it as a plain link, never as an owner.
#pragma once

#include <cstdint>

class VolumeLocator {
 public:
  // The volume's first absolute sector and its number of sectors.
  virtual void GetVolumeRange(int32_t& firstSector, int32_t& sectorCount) = 0;
  // The cluster that holds an absolute sector, -1 when none does (a sector
  // before the data area, or outside the volume).
  virtual int32_t ClusterOfSector(int32_t sector) = 0;
  virtual int32_t SectorsPerCluster() = 0;

 protected:
  virtual ~VolumeLocator() = default;
};
