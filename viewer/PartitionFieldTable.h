// The fields of a classic partition table entry as one layout table: where
// each lives in the 16-byte entry (the cylinder and sector packed in the
// BIOS way), where it lives in the decoded image that the partition table
// view edits, and where and how the view shows it. The decoder, the encoder,
// the view and the tests all read this table.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// The entries of a table sector and its signature.
inline constexpr int PartitionTableOffset = 446;
inline constexpr int PartitionEntrySize = 16;
inline constexpr int PartitionEntryCount = 4;
inline constexpr int PartitionSignatureOffset = 510;

// How a field is held in the entry.
enum class EntryPart : uint8_t {
  Byte,      // one byte
  Cylinder,  // 10 bits: the byte after EntryOffset, and bits 6-7 of EntryOffset's byte as bits 8-9
  Sector,    // the low 6 bits of the byte at EntryOffset
  DWord,     // four bytes, little-endian
};

struct PartitionField {
  const char* Name;
  uint16_t ImageOffset;  // in the EntryImage
  uint16_t Size;         // bytes typed into (a byte field holds a 16-bit slot)
  uint16_t Column;
  uint16_t Width;
  const char* Format;
  uint8_t EntryOffset;   // in the 16-byte entry
  EntryPart Part;
};

inline constexpr int PartitionFieldCount = 10;
enum PartitionFieldIndex : int {
  FieldSystemId = 0,
  FieldBootFlag = 1,
  FieldStartCylinder = 2,
  FieldStartHead = 3,
  FieldStartSector = 4,
  FieldEndCylinder = 5,
  FieldEndHead = 6,
  FieldEndSector = 7,
  FieldRelativeSector = 8,
  FieldSectorCount = 9,
};

extern const std::array<PartitionField, PartitionFieldCount> PartitionFieldTable;
// The signature row's one field: the word at byte 510 (image offset 0).
extern const PartitionField SignatureField;

// The decoded entry: 16-bit slots for type, boot flag, cylinders, heads and
// sectors, 32-bit relative sector and count, at the table's image offsets.
inline constexpr int EntryImageSize = 24;
using EntryImage = std::array<uint8_t, EntryImageSize>;

// Decodes the 16 bytes of an entry (fewer: nothing is decoded, the image
// stays zero).
EntryImage DecodeEntry(std::span<const uint8_t> entry);
// Rebuilds an entry from its image. Values that the packing cannot hold are
// cut to it: the sector to 6 bits, the cylinder to 10, so that neither runs
// into the other's bits.
void EncodeEntry(const EntryImage& image, std::span<uint8_t, PartitionEntrySize> entry);

// A field's value in an image.
uint32_t EntryValue(const EntryImage& image, int field);
