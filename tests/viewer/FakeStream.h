// A test-only stream object: `Records` records of 512 bytes, its object
// sectors numbered as its records, no record on a disk sector, and reads of
// object sectors that give nothing. A test derives from it, names itself as
// Derived (so that clones are of its own kind) and replaces what it scripts,
// usually ReadRecord.
#pragma once

#include <cstdint>

#include "viewer/ObjectDescriptor.h"

namespace viewer_rig {

template <class Derived, int32_t Records>
class FakeStream : public StreamContext {
 public:
  StreamContext* Clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
  VolumeLocator* Volume() override { return nullptr; }
  int32_t RecordCount() override { return Records; }
  int32_t SizeInSectors() override { return Records; }
  int32_t RecordSize(int32_t) override { return 512; }
  bool HasData() override { return true; }
  bool IsSectorMapped() override { return false; }
  bool RecordInUse(int32_t) override { return true; }
  bool SectorMode() const override { return false; }
  void SetSectorMode(bool) override {}
  ObjectPosition RecordToObjectSector(int32_t r, int32_t o) override { return {r, o}; }
  void ObjectSectorToRecord(ObjectPosition p, int32_t& r, int32_t& o) override {
    r = p.Sector;
    o = p.Offset;
  }
  ObjectPosition RecordToPhysicalSector(int32_t, int32_t) override { return {-1, 0}; }
  ObjectStatus ReadSector(ObjectPosition, uint32_t, uint8_t*, uint32_t& read) override {
    read = 0;
    return StatusOk;
  }
};

}  // namespace viewer_rig
