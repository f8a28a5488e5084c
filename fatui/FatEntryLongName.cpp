/*
 * Turns an object position into a flat byte position and lets LongNameOfEntry fetch directory
 * slots through a callback, which splits each position back into sector and offset. ObjectSlots
 * carries the descriptor and sector size to that callback and lives just for the call.
 */
#include "fatui/FatEntryLongName.h"

#include <array>

#include "disk/PhysicalDisk.h"
#include "fat/FatLayout.h"

namespace {

struct ObjectSlots {
  const ObjectDescriptor& descriptor;
  uint32_t sectorSize;
};

FatDirEntry ReadObjectSlot(void* context, uint64_t position) {
  const auto& slots = *static_cast<const ObjectSlots*>(context);
  std::array<uint8_t, FatDirEntryLayout::Size> bytes{};
  // With 512-byte sectors, position 544 is sector 1, offset 32.
  const uint64_t sector = position / slots.sectorSize;
  if (sector <= INT32_MAX) {
    uint32_t read = 0;
    const ObjectPosition at{int32_t(sector), int32_t(position % slots.sectorSize)};
    // A failed read gives an all-zero slot; a short one keeps its bytes and has the rest zeroed.
    if (ReadObjectSector(slots.descriptor, at, uint32_t(bytes.size()), bytes.data(), read) != StatusOk) bytes.fill(0);
    for (std::size_t i = read; i < bytes.size(); ++i) bytes[i] = 0;
  }
  return FatDirEntry::From(bytes);
}

}  // namespace

void GetEntryLongName(const ObjectDescriptor& descriptor, ObjectPosition entry, char (&text)[MaxLongName + 1]) {
  text[0] = 0;
  const uint32_t sectorSize = descriptor.Disk ? descriptor.Disk->SectorSize : 0;
  if (sectorSize == 0) return;
  const int64_t position = int64_t(entry.Sector) * sectorSize + entry.Offset;
  if (position < 0) return;
  ObjectSlots slots{descriptor, sectorSize};
  LongNameOfEntry(SlotSource{&slots, ReadObjectSlot}, uint64_t(position), text);
}
