// The FAT on-disk records as layout tables, one namespace per record: each
// field once, with its offset, size, label and format, and `Fields` listing
// the record's rows in offset order. The engine reads every field through
// these rows (FieldValue over a bounded SectorBytes reader), and so do the
// tests; the structure views label and format the fields from them. All
// integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/BootSectorBytes.h"

struct FatField {
  uint16_t Offset = 0;
  uint16_t Size = 0;       // bytes
  const char* Label = "";  // the structure view's label
  const char* Format = ""; // FormatText format of the shown value

  constexpr uint32_t End() const { return uint32_t(Offset) + Size; }
};

// A field of 1, 2 or 4 bytes of a record that starts `base` bytes into the
// reader's bytes; 0 (and the reader's fault flag) when it lies outside them.
inline uint32_t FieldValue(const SectorBytes& in, const FatField& field, std::size_t base = 0) {
  switch (field.Size) {
    case 1: return in.U8(base + field.Offset);
    case 2: return in.U16(base + field.Offset);
    case 4: return in.U32(base + field.Offset);
    default: return 0;
  }
}

// The fields of the boot sector's parameter block that a mount reads.
namespace FatBootSector {
inline constexpr FatField BytesPerSector{0x0B, 2, "Bytes per Sector", "%hu"};
inline constexpr FatField SectorsPerCluster{0x0D, 1, "Sectors per Cluster", "%hu"};
inline constexpr FatField ReservedSectors{0x0E, 2, "Reserved Sectors", "%hu"};
inline constexpr FatField FatCount{0x10, 1, "Number of FATs", "%hu"};
inline constexpr FatField RootEntries{0x11, 2, "Root Dir Entries", "%hu"};
inline constexpr FatField TotalSectors16{0x13, 2, "Total Sectors", "%hu"};  // 0: the 32-bit field
inline constexpr FatField SectorsPerFat16{0x16, 2, "Sectors per FAT", "%hu"};  // 0: the 32-bit field
inline constexpr FatField TotalSectors32{0x20, 4, "Total Sectors", "%lu"};
inline constexpr FatField SectorsPerFat32{0x24, 4, "Big Sectors per FAT", "%lu"};
inline constexpr FatField RootCluster{0x2C, 4, "Root Start Cluster", "%lu"};
inline constexpr FatField Fields[] = {BytesPerSector,  SectorsPerCluster, ReservedSectors, FatCount,
                                      RootEntries,     TotalSectors16,    SectorsPerFat16, TotalSectors32,
                                      SectorsPerFat32, RootCluster};
inline constexpr uint32_t Size = 512;
}  // namespace FatBootSector

// The 32-byte directory entry.
namespace FatDirEntryLayout {
inline constexpr FatField Name{0x00, 8, "name", "%-8c"};  // blank-padded
inline constexpr FatField Extension{0x08, 3, "extension", "%-3c"};
inline constexpr FatField Attributes{0x0B, 1, "attributes", "%08hbb"};
// Reserved; Windows NT keeps in bits 3 and 4 that the name and the
// extension are shown in small letters.
inline constexpr FatField CaseFlags{0x0C, 1, "case flags", "%02hx"};
inline constexpr FatField CreationTenMs{0x0D, 1, "creation 10 ms", "%hu"};
inline constexpr FatField CreationTime{0x0E, 2, "creation time", "%04hx"};
inline constexpr FatField CreationDate{0x10, 2, "creation date", "%04hx"};
inline constexpr FatField AccessDate{0x12, 2, "access date", "%04hx"};
inline constexpr FatField ClusterHigh{0x14, 2, "cluster high word", "%hu"};  // FAT32 only
inline constexpr FatField WriteTime{0x16, 2, "write time", "%04hx"};
inline constexpr FatField WriteDate{0x18, 2, "write date", "%04hx"};
inline constexpr FatField ClusterLow{0x1A, 2, "cluster low word", "%hu"};
inline constexpr FatField FileSize{0x1C, 4, "size", "%lu"};
inline constexpr FatField Fields[] = {Name,         Extension,  Attributes,  CaseFlags, CreationTenMs,
                                      CreationTime, CreationDate, AccessDate, ClusterHigh, WriteTime,
                                      WriteDate,    ClusterLow, FileSize};
inline constexpr uint32_t Size = 32;

inline constexpr uint8_t AttrReadOnly = 0x01;
inline constexpr uint8_t AttrHidden = 0x02;
inline constexpr uint8_t AttrSystem = 0x04;
inline constexpr uint8_t AttrLabel = 0x08;
inline constexpr uint8_t AttrFolder = 0x10;
inline constexpr uint8_t AttrArchive = 0x20;
inline constexpr uint8_t AttrLongName = 0x0F;  // with a 0 type byte: a long-name piece

inline constexpr uint8_t EndMark = 0x00;      // first name byte: the folder ends here
inline constexpr uint8_t DeletedMark = 0xE5;  // first name byte of a deleted entry
// First name byte of a live entry whose name starts with the byte E5h.
inline constexpr uint8_t KanjiE5Mark = 0x05;

inline constexpr uint8_t SmallName = 0x08;       // CaseFlags bits
inline constexpr uint8_t SmallExtension = 0x10;
}  // namespace FatDirEntryLayout

// A long-name piece: 13 UTF-16 units of the name in three parts.
namespace LongNamePiece {
// Bits 0-4 the piece's number from 1 (the piece nearest the short entry),
// 40h on the last piece; E5h once deleted.
inline constexpr FatField Sequence{0x00, 1, "sequence", "%02hx"};
inline constexpr FatField Chars1{0x01, 10, "characters 1-5", ""};
inline constexpr FatField Attributes{0x0B, 1, "attributes", "%02hx"};  // 0Fh
inline constexpr FatField Type{0x0C, 1, "type", "%hu"};                 // 0
inline constexpr FatField Checksum{0x0D, 1, "checksum", "%02hx"};       // of the short name
inline constexpr FatField Chars2{0x0E, 12, "characters 6-11", ""};
inline constexpr FatField Cluster{0x1A, 2, "cluster", "%hu"};           // 0
inline constexpr FatField Chars3{0x1C, 4, "characters 12-13", ""};
inline constexpr FatField Fields[] = {Sequence, Chars1, Attributes, Type, Checksum, Chars2, Cluster, Chars3};
inline constexpr FatField CharParts[] = {Chars1, Chars2, Chars3};
inline constexpr uint32_t UnitsPerPiece = 13;
inline constexpr uint8_t LastPiece = 0x40;
inline constexpr uint8_t NumberMask = 0x1F;
// A name of 255 units takes 20 pieces.
inline constexpr uint32_t MostPieces = 20;
}  // namespace LongNamePiece

