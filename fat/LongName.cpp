// Long names and 8.3 names of directory entries.
#include "fat/LongName.h"

#include "core/TextConversions.h"
#include "disk/IoRequest.h"
#include "fat/ChainRead.h"
#include "fat/FatDirEntry.h"
#include "fat/FatVolume.h"
#include "host/CodePage866.h"

namespace {

using namespace FatDirEntryLayout;

// The slots of a chain.
struct ChainSlots {
  FatVolume& volume;
  const RunList& folder;
};

FatDirEntry ReadChainSlot(void* context, uint64_t position) {
  const auto& chain = *static_cast<const ChainSlots*>(context);
  // Zeroed beforehand, so a read that delivers nothing leaves an empty slot, which is no long-name
  // piece and ends the walk.
  std::array<uint8_t, Size> bytes{};
  IoRequest request{0, bytes.data(), uint16_t(Size)};
  ReadChainBytes(chain.volume, chain.folder, position, request);
  return FatDirEntry::From(bytes);
}

FatDirEntry ReadSlot(const SlotSource& slots, uint64_t position) {
  return slots.Read ? slots.Read(slots.Context, position) : FatDirEntry{};
}

// Appends the 13 units of a piece; false once the name's NUL was met.
bool TakeUnits(const FatDirEntry& piece, LongName& name) {
  // A unit is stored low byte first. A NUL ends the name at once, so the filler units behind it
  // are not taken.
  for (const FatField& part : LongNamePiece::CharParts) {
    for (uint32_t at = part.Offset; at < part.End(); at += 2) {
      const char16_t unit = char16_t(piece.Bytes[at] | piece.Bytes[at + 1] << 8);
      if (unit == 0) return false;
      // Units past 255 are dropped without stopping, because the walk must still reach the piece
      // marked as last. The limit also leaves room for the closing NUL.
      if (name.Length < MaxLongName) name.Units[name.Length++] = unit;
    }
  }
  return true;
}

// The long name from the pieces in front of `position`; false when they
// do not make one.
bool FromPieces(const SlotSource& slots, uint64_t position, const FatDirEntry& entry, LongName& name) {
  const std::span<const uint8_t, 11> nameField(entry.Bytes.data(), 11);
  const bool deleted = entry.IsDeleted();
  const uint8_t checksum = ShortNameChecksum(nameField);
  int deletedChecksum = -1;
  name.Length = 0;
  // The nearest piece lies directly in front of the entry and holds the start of the name, so
  // reading backwards appends in order. The position test stops at the folder's start: an entry at
  // byte 64 has two slots to try.
  for (uint32_t k = 1; k <= LongNamePiece::MostPieces && position >= uint64_t(k) * Size; ++k) {
    const FatDirEntry piece = ReadSlot(slots, position - uint64_t(k) * Size);
    // A live name is complete only at its marked last piece, so meeting another slot first fails
    // it. A deleted name has lost that mark and keeps what was gathered, if there was a piece.
    if (!piece.IsLongNamePiece()) return deleted && k > 1;
    const uint8_t sum = uint8_t(piece.Field(LongNamePiece::Checksum));
    const uint8_t sequence = piece.FirstByte();
    if (deleted) {
      // The checksum covers the name's first byte, which the deletion
      // overwrote: the pieces need only agree with each other.
      if (sequence != DeletedMark || (deletedChecksum >= 0 && sum != deletedChecksum)) return k > 1;
      deletedChecksum = sum;
      if (!TakeUnits(piece, name)) return true;
      continue;
    }
    // For a live entry the k-th slot back must carry number k. The A0h test also refuses a deleted
    // piece, whose first byte E5h has both bits set.
    if (sum != checksum || (sequence & LongNamePiece::NumberMask) != k || (sequence & 0xA0) != 0) return false;
    const bool more = TakeUnits(piece, name);
    // Tested before the NUL result, since a NUL may stand in the last piece but not in an earlier
    // one.
    if (sequence & LongNamePiece::LastPiece) return true;
    if (!more) return false;
  }
  return deleted && name.Length > 0;
}

void FromShortName(const FatDirEntry& entry, LongName& name) {
  char text[13];
  FormatShortName(std::span<const uint8_t, 11>(entry.Bytes.data(), 11), text);
  const uint8_t flags = entry.Bytes[CaseFlags.Offset];
  bool inExtension = false;
  name.Length = 0;
  for (const char* c = text; *c; ++c) {
    auto b = uint8_t(*c);
    // A dot in first place belongs to the name and does not start the extension. The two case
    // flags apply separately to the parts on either side of the dot.
    if (b == '.' && c != text) inExtension = true;
    if (b >= 'A' && b <= 'Z' && (flags & (inExtension ? SmallExtension : SmallName))) b = uint8_t(b + 0x20);
    name.Units[name.Length++] = b < 0x80 ? char16_t(b) : host::kCp866Unicode[b];
  }
}

}  // namespace

void LongNameOfEntry(const SlotSource& slots, uint64_t position, LongName& name) {
  const FatDirEntry entry = ReadSlot(slots, position);
  name.FromPieces = FromPieces(slots, position, entry, name);
  // A failed attempt may have left units behind; FromShortName resets the length before writing
  // its own.
  if (!name.FromPieces) FromShortName(entry, name);
  name.Units[name.Length] = 0;
}

void LongNameOfEntry(const SlotSource& slots, uint64_t position, char (&text)[MaxLongName + 1]) {
  LongName name;
  LongNameOfEntry(slots, position, name);
  // The conversion gets the upper half of the code page table, the characters from 80h on.
  Utf16ToOem(name.Units.data(), reinterpret_cast<uint8_t*>(text), host::kCp866Unicode.data() + 128, name.Length);
  text[name.Length] = 0;
}

void LongNameOfEntry(FatVolume& volume, const RunList& folder, uint32_t position, LongName& name) {
  ChainSlots chain{volume, folder};
  LongNameOfEntry(SlotSource{&chain, ReadChainSlot}, position, name);
}

void LongNameOfEntry(FatVolume& volume, const RunList& folder, uint32_t position, char (&text)[MaxLongName + 1]) {
  ChainSlots chain{volume, folder};
  LongNameOfEntry(SlotSource{&chain, ReadChainSlot}, position, text);
}
