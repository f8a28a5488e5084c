// A stream object held in memory for the recovery tests: `bytes` bytes
// (byte i is i * 7 + 1) read a sector at a time, with one sector that
// delivers only 100 bytes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "tests/viewer/FakeStream.h"
#include "viewer/ObjectDescriptor.h"

namespace sector_rig {

// A stream of `bytes` held in memory (byte i is i * 7 + 1), read a sector
// at a time; the sector `shortAt` delivers only 100 bytes. Its records are
// its sectors, as in the viewer tests' fake stream.
class MemoryStream : public viewer_rig::FakeStream<MemoryStream, 0> {
 public:
  MemoryStream(uint32_t bytes, int32_t shortAt) : bytes_(bytes), shortAt_(shortAt) {}
  int32_t RecordCount() override { return SizeInSectors(); }
  int32_t SizeInSectors() override { return int32_t((bytes_ + 511) / 512); }
  ObjectStatus ReadRecord(int32_t record, uint8_t* dest, uint16_t size, uint16_t& dataStart,
                          uint16_t& dataEnd) override {
    uint32_t read = 0;
    if (dest) ReadSector(ObjectPosition{record, 0}, std::min<uint32_t>(size, 512), dest, read);
    dataStart = 0;
    dataEnd = uint16_t(read);
    return StatusOk;
  }
  ObjectStatus ReadSector(ObjectPosition p, uint32_t count, uint8_t* dest, uint32_t& read) override {
    const uint64_t at = uint64_t(p.Sector) * 512 + uint64_t(p.Offset);
    read = at >= bytes_ ? 0 : uint32_t(std::min<uint64_t>(count, bytes_ - at));
    if (p.Sector == shortAt_) read = std::min<uint32_t>(read, 100);
    for (uint32_t i = 0; i < read; ++i) dest[i] = Byte(at + i);
    return StatusOk;
  }
  static uint8_t Byte(uint64_t i) { return uint8_t(i * 7 + 1); }

 private:
  uint32_t bytes_;
  int32_t shortAt_;
};

}  // namespace sector_rig
