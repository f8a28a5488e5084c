// Locators of mounted NTFS volumes, and the list of the published ones.
#include "ntfsui/NtfsVolumeLocator.h"

#include "ntfs/NtfsVolume.h"

namespace {

NtfsVolumeLocator* published = nullptr;  // the most recently published first

}  // namespace

// Unlinks the locator before it goes, so the published list keeps no pointer to a destroyed one.
NtfsVolumeLocator::~NtfsVolumeLocator() { Withdraw(); }

void NtfsVolumeLocator::GetVolumeRange(int32_t& firstSector, int32_t& sectorCount) {
  firstSector = Volume ? Volume->StartSector : 0;
  sectorCount = Volume ? Volume->TotalSectors : 0;
}

int32_t NtfsVolumeLocator::ClusterOfSector(int32_t sector) {
  if (!Volume) return -1;
  const int64_t cluster = NtfsSectorToCluster(*Volume, sector);
  // A cluster beyond 32 bits gives -1, the same answer as no volume.
  return cluster >= 0 && cluster <= INT32_MAX ? int32_t(cluster) : -1;
}

int32_t NtfsVolumeLocator::SectorsPerCluster() { return Volume ? Volume->SectorsPerCluster : 0; }

void NtfsVolumeLocator::Publish() {
  // Linking a published locator again would close the list into a ring, and a search for an
  // unlisted volume would never end.
  if (published_) return;
  next_ = published;
  published = this;
  published_ = true;
}

void NtfsVolumeLocator::Withdraw() {
  if (!published_) return;
  // Walks the links rather than the locators, so that taking out the head or a later one is the
  // same assignment.
  for (NtfsVolumeLocator** link = &published; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
  next_ = nullptr;
  published_ = false;
}

VolumeLocator* PublishedVolumeLocator(const NtfsVolume* volume) {
  if (!volume) return nullptr;
  for (NtfsVolumeLocator* l = published; l; l = l->next_)
    if (l->Volume == volume) return l;
  return nullptr;
}
