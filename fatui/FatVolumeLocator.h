// The record line's view of a mounted FAT volume (its range on the disk and
// the cluster of a sector), as an adapter over the volume. Stream objects
// carry one of their own. A sector range over a volume only links to one,
// so the owner of a mounted volume (its document) keeps a locator published
// for as long as the volume is mounted; the openers find it by volume.
#pragma once

#include <cstdint>

#include "viewer/VolumeLocator.h"

struct FatVolume;

// The published locator of a volume, or nil (a range then shows no volume
// sector or cluster).
VolumeLocator* PublishedFatVolumeLocator(const FatVolume* volume);

class FatVolumeLocator final : public VolumeLocator {
 public:
  explicit FatVolumeLocator(FatVolume* volume = nullptr) : Volume(volume) {}
  FatVolumeLocator(const FatVolumeLocator&) = delete;
  FatVolumeLocator& operator=(const FatVolumeLocator&) = delete;
  ~FatVolumeLocator() override;

  // From the boot sector on, the volume's total sectors.
  void GetVolumeRange(int32_t& firstSector, int32_t& sectorCount) override;
  // -1 for the sectors in front of cluster 2 (boot sector, tables, the
  // FAT12/16 root region) and past the highest cluster.
  int32_t ClusterOfSector(int32_t sector) override;
  int32_t SectorsPerCluster() override;

  // Makes this locator the one that sector ranges over its volume link to,
  // until Withdraw (or its destruction).
  void Publish();
  void Withdraw();

  FatVolume* Volume;  // not owned

 private:
  friend VolumeLocator* PublishedFatVolumeLocator(const FatVolume* volume);
  FatVolumeLocator* next_ = nullptr;
  bool published_ = false;
};
