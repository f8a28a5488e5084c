// Locators of mounted FAT volumes, and the list of the published ones.
#include "fatui/FatVolumeLocator.h"

#include "fat/FatVolume.h"

namespace {

FatVolumeLocator* published = nullptr;  // the most recently published first

}  // namespace

// Keeps the published list from pointing to a destroyed locator.
FatVolumeLocator::~FatVolumeLocator() { Withdraw(); }

void FatVolumeLocator::GetVolumeRange(int32_t& firstSector, int32_t& sectorCount) {
  // Without a volume the range is empty, so no sector falls inside it.
  firstSector = Volume ? Volume->StartSector : 0;
  sectorCount = Volume ? Volume->TotalSectors : 0;
}

int32_t FatVolumeLocator::ClusterOfSector(int32_t sector) { return Volume ? FatSectorToCluster(*Volume, sector) : -1; }

int32_t FatVolumeLocator::SectorsPerCluster() { return Volume ? Volume->SectorsPerCluster : 0; }

void FatVolumeLocator::Publish() {
  // Linking a locator in twice could make next_ point back to itself and lookups run forever.
  if (published_) return;
  next_ = published;
  published = this;
  published_ = true;
}

void FatVolumeLocator::Withdraw() {
  if (!published_) return;
  // Walking the links rather than the nodes lets the head be removed like any other.
  for (FatVolumeLocator** link = &published; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
  next_ = nullptr;
  published_ = false;
}

VolumeLocator* PublishedFatVolumeLocator(const FatVolume* volume) {
  if (!volume) return nullptr;
  // If two locators share a volume, the one published last is found.
  for (FatVolumeLocator* l = published; l; l = l->next_)
    if (l->Volume == volume) return l;
  return nullptr;
}
