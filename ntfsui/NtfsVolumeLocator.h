// The record line's view of a mounted NTFS volume (its range on the disk and
// the cluster of a sector), as an adapter over the volume. Stream objects
// carry one of their own. A sector range over a volume only links to one,
// so the owner of a mounted volume (its document) keeps a locator published
// for as long as the volume is mounted; the openers find it by volume.
#pragma once

#include <cstdint>

#include "viewer/VolumeLocator.h"

struct NtfsVolume;

// The published locator of a volume, or nil (a range then shows no volume
// sector or cluster).
VolumeLocator* PublishedVolumeLocator(const NtfsVolume* volume);

class NtfsVolumeLocator final : public VolumeLocator {
 public:
  explicit NtfsVolumeLocator(NtfsVolume* volume = nullptr) : Volume(volume) {}
  NtfsVolumeLocator(const NtfsVolumeLocator&) = delete;
  NtfsVolumeLocator& operator=(const NtfsVolumeLocator&) = delete;
  ~NtfsVolumeLocator() override;

  void GetVolumeRange(int32_t& firstSector, int32_t& sectorCount) override;
  int32_t ClusterOfSector(int32_t sector) override;
  int32_t SectorsPerCluster() override;

  // Makes this locator the one that sector ranges over its volume link to,
  // until Withdraw (or its destruction).
  void Publish();
  void Withdraw();

  NtfsVolume* Volume;  // not owned

 private:
  friend VolumeLocator* PublishedVolumeLocator(const NtfsVolume* volume);
  NtfsVolumeLocator* next_ = nullptr;
  bool published_ = false;
};
