// The 32-byte directory entry as it stands in a folder, and what the engine
// reads from it: the markers of the folder's end and of deleted entries,
// long-name pieces, labels and folders, the start cluster and the 8.3 name.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fat/FatLayout.h"
#include "fat/FatVolumeParams.h"

struct FatDirEntry {
  std::array<uint8_t, FatDirEntryLayout::Size> Bytes{};  // as on the disk

  // The entry in the first 32 bytes of `bytes`; bytes it lacks are zeros.
  static FatDirEntry From(std::span<const uint8_t> bytes);

  uint32_t Field(const FatField& field) const { return FieldValue(SectorBytes(Bytes), field); }
  uint8_t FirstByte() const { return Bytes[0]; }
  uint8_t Attributes() const { return Bytes[FatDirEntryLayout::Attributes.Offset]; }
  uint32_t Size() const { return Field(FatDirEntryLayout::FileSize); }

  bool IsEnd() const { return FirstByte() == FatDirEntryLayout::EndMark; }
  // E5h only: 05h stands for a live name that starts with the byte E5h.
  bool IsDeleted() const { return FirstByte() == FatDirEntryLayout::DeletedMark; }
  bool IsLongNamePiece() const {
    return Attributes() == FatDirEntryLayout::AttrLongName && Bytes[FatDirEntryLayout::CaseFlags.Offset] == 0;
  }
  // A volume label: the label bit on anything but a long-name piece.
  bool IsLabel() const { return !IsLongNamePiece() && (Attributes() & FatDirEntryLayout::AttrLabel); }
  bool IsFolder() const { return !IsLongNamePiece() && !IsLabel() && (Attributes() & FatDirEntryLayout::AttrFolder); }
  // "." or "..", or any entry whose name starts with a full stop.
  bool IsDotEntry() const { return FirstByte() == '.'; }

  // The start cluster: the low word, and on FAT32 the low 12 bits of the
  // high word above it (the top four bits of a cluster number are not
  // part of it; on FAT12 and FAT16 the high word is another field).
  int32_t StartCluster(FatType type) const;
  // High word × 65536 + low word, as stored.
  uint32_t StoredStartCluster() const;
};

// The 8.3 text of an 11-byte name field (name, then extension): the name
// with trailing blanks cut, then a dot and the extension with trailing
// blanks cut when the extension is not all blanks; embedded blanks stay. A
// first byte 05h stands for E5h; a deleted entry keeps its E5h. `text`
// receives at most 12 characters and a NUL.
void FormatShortName(std::span<const uint8_t, 11> name, char (&text)[13]);

// The checksum that the long-name pieces of an entry carry: over the 11
// bytes of its name field.
uint8_t ShortNameChecksum(std::span<const uint8_t, 11> name);
