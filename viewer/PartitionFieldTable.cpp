// The partition entry's layout table and its decoder and encoder.
#include "viewer/PartitionFieldTable.h"

#include <cstring>

// The order must match PartitionFieldIndex, because EntryValue and the view index the table by it.
// A cylinder and its sector name the same EntryOffset (2 for the start, 6 for the end), as they
// share that byte.
const std::array<PartitionField, PartitionFieldCount> PartitionFieldTable = {{
    {"type", 0, 1, 1, 2, "%02hx:", 4, EntryPart::Byte},
    {"boot flag", 2, 1, 14, 2, "%02hxh", 0, EntryPart::Byte},
    {"start cylinder", 4, 2, 18, 4, "%4hu", 2, EntryPart::Cylinder},
    {"start head", 6, 1, 23, 3, "%3hu", 1, EntryPart::Byte},
    {"start sector", 8, 1, 28, 2, "%2hu", 2, EntryPart::Sector},
    {"end cylinder", 10, 2, 32, 4, "%4hu", 6, EntryPart::Cylinder},
    {"end head", 12, 1, 37, 3, "%3hu", 5, EntryPart::Byte},
    {"end sector", 14, 1, 42, 2, "%2hu", 6, EntryPart::Sector},
    {"relative sector", 16, 4, 45, 10, "%10lu", 8, EntryPart::DWord},
    {"number of sectors", 20, 4, 56, 10, "%10lu", 12, EntryPart::DWord},
}};

const PartitionField SignatureField = {"signature", 0, 2, 33, 4, "%04hx", 0, EntryPart::Byte};

namespace {

// Reads the slot little-endian, highest byte first: bytes 34 12 give 0x1234. Fields other than
// DWord take two bytes, even those one byte wide in the entry.
uint32_t Get(const EntryImage& image, const PartitionField& f) {
  uint32_t value = 0;
  for (int i = f.Part == EntryPart::DWord ? 3 : 1; i >= 0; --i) value = value << 8 | image[f.ImageOffset + i];
  return value;
}

// Writes the whole slot, so a one-byte value also gets a zero high byte, which Get reads back.
void Put(EntryImage& image, const PartitionField& f, uint32_t value) {
  for (int i = 0; i < (f.Part == EntryPart::DWord ? 4 : 2); ++i) image[f.ImageOffset + i] = uint8_t(value >> (8 * i));
}

}  // namespace

uint32_t EntryValue(const EntryImage& image, int field) {
  if (field < 0 || field >= PartitionFieldCount) return 0;
  return Get(image, PartitionFieldTable[std::size_t(field)]);
}

EntryImage DecodeEntry(std::span<const uint8_t> entry) {
  EntryImage image{};
  if (entry.size() < std::size_t(PartitionEntrySize)) return image;
  for (const PartitionField& f : PartitionFieldTable) {
    const uint8_t* at = entry.data() + f.EntryOffset;
    uint32_t value = 0;
    switch (f.Part) {
      case EntryPart::Byte: value = at[0]; break;
      // Bits 6-7 move up to bits 8-9: bytes C1 FF give 0x300 | 0xFF = 1023, and the sector case
      // takes 1 from the same C1.
      case EntryPart::Cylinder: value = uint32_t(at[1]) | uint32_t(at[0] & 0xC0) << 2; break;
      case EntryPart::Sector: value = at[0] & 0x3Fu; break;
      case EntryPart::DWord:
        value = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        break;
    }
    Put(image, f, value);
  }
  return image;
}

void EncodeEntry(const EntryImage& image, std::span<uint8_t, PartitionEntrySize> entry) {
  for (const PartitionField& f : PartitionFieldTable) {
    uint8_t* at = entry.data() + f.EntryOffset;
    const uint32_t value = Get(image, f);
    switch (f.Part) {
      case EntryPart::Byte: at[0] = uint8_t(value); break;
      case EntryPart::Cylinder:
        at[1] = uint8_t(value);
        // Keeps the sector's six bits, as the sector case keeps these two, so either may be
        // written first. Cylinder 1023 puts 0xC0 here; 1024 has only bit 10 set and is stored as
        // 0.
        at[0] = uint8_t((at[0] & 0x3F) | ((value >> 2) & 0xC0));
        break;
      case EntryPart::Sector: at[0] = uint8_t((at[0] & 0xC0) | (value & 0x3F)); break;
      case EntryPart::DWord:
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
        break;
    }
  }
}
