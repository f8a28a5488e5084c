// Bounds-checked little-endian reads of one sector's bytes, and the classic
// partition table entry. Sector bytes come from a disk and are untrusted: a
// field that does not lie wholly inside the buffer reads as 0 and sets the
// reader's fault flag, it is never read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The classic partition table: four 16-byte entries from byte 446, the
// signature AA55h at byte 510.
inline constexpr std::size_t TableOffset = 0x1BE;
inline constexpr std::size_t TableEntrySize = 16;
inline constexpr std::size_t SignatureOffset = 0x1FE;
inline constexpr uint16_t BootSignatureWord = 0xAA55;
inline constexpr std::size_t ProbeBytes = 512;  // every test reads this much

class SectorBytes {
 public:
  explicit SectorBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t U8(std::size_t offset) const { return uint8_t(Read(offset, 1)); }
  uint16_t U16(std::size_t offset) const { return uint16_t(Read(offset, 2)); }
  uint32_t U32(std::size_t offset) const { return uint32_t(Read(offset, 4)); }
  uint64_t U64(std::size_t offset) const { return Read(offset, 8); }
  bool Fault() const { return fault_; }
  std::size_t Size() const { return bytes_.size(); }

 private:
  uint64_t Read(std::size_t offset, std::size_t size) const {
    if (offset > bytes_.size() || bytes_.size() - offset < size) {
      fault_ = true;
      return 0;
    }
    uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes_[offset + i];
    return value;
  }

  std::span<const uint8_t> bytes_;
  mutable bool fault_ = false;
};

// One entry of a partition table as it stands on the disk. Start and count
// stay unsigned 32-bit: callers sum them in 64 bits.
struct TableEntryBytes {
  uint8_t BootIndicator = 0;
  uint8_t StartHead = 0;
  uint8_t StartSector = 0;    // bits 0-5 sector, 6-7 cylinder bits 8-9
  uint8_t StartCylinder = 0;  // cylinder bits 0-7
  uint8_t Type = 0;
  uint32_t Start = 0;
  uint32_t Count = 0;
};

inline TableEntryBytes ReadTableEntry(std::span<const uint8_t> sector, int k) {
  SectorBytes in(sector);
  const std::size_t at = TableOffset + TableEntrySize * std::size_t(k & 3);
  TableEntryBytes e;
  e.BootIndicator = in.U8(at + 0);
  e.StartHead = in.U8(at + 1);
  e.StartSector = in.U8(at + 2);
  e.StartCylinder = in.U8(at + 3);
  e.Type = in.U8(at + 4);
  e.Start = in.U32(at + 8);
  e.Count = in.U32(at + 12);
  return e;
}

inline bool HasBootSignature(std::span<const uint8_t> sector) {
  return SectorBytes(sector).U16(SignatureOffset) == BootSignatureWord;
}
