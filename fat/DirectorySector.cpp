// The folder-sector recogniser.
#include <algorithm>
#include <cstring>

#include "fat/FatDirEntry.h"
#include "fat/SectorRecognisers.h"

namespace {

using namespace FatDirEntryLayout;

// Characters that no short name holds anywhere (lowercase letters among
// them: a name field is stored in capitals).
bool IsBadNameChar(uint8_t c) {
  return c < 0x20 || c == '"' || c == '*' || c == '.' || c == '/' || c == ':' || c == '?' || c == '\\' ||
         (c >= 'a' && c <= 'z');
}

// A space is bad only in first place, since shorter names are padded with spaces. The Kanji mark
// is let through before the general test, which would refuse it as a control character.
bool IsBadFirstChar(uint8_t c) { return c != KanjiE5Mark && (c == ' ' || IsBadNameChar(c)); }

bool BadAttributes(uint8_t a) { return (a & 0xC0) != 0 || (a & (AttrLabel | AttrFolder)) == (AttrLabel | AttrFolder); }

// A piece whose sequence byte is a deleted piece's or a piece number of a
// name of at most 255 characters.
bool WellFormedPiece(const FatDirEntry& e) {
  const uint8_t s = e.FirstByte();
  if (s == DeletedMark) return true;
  const uint8_t n = s & LongNamePiece::NumberMask;
  // Bits 7 and 5 must be clear, while bit 6 may be set: 0x43 passes as piece 3.
  return (s & 0xA0) == 0 && n >= 1 && n <= LongNamePiece::MostPieces;
}

bool StartsSubfolder(std::span<const uint8_t> sector) {
  static constexpr char dot[] = ".          ";
  static constexpr char dotdot[] = "..         ";
  return sector.size() >= 64 && std::memcmp(sector.data(), dot, 11) == 0 &&
         std::memcmp(sector.data() + 32, dotdot, 11) == 0;
}

}  // namespace

bool IsDirectorySector(uint16_t bytesPerSector, std::span<const uint8_t> sector, int32_t highestCluster,
                       bool* startsFolder, FatType type) {
  if (startsFolder) *startsFolder = false;
  sector = sector.first(std::min<std::size_t>(bytesPerSector, sector.size()));
  // This test has to come before the loop, whose name check refuses a leading dot.
  if (StartsSubfolder(sector)) {
    if (startsFolder) *startsFolder = true;
    return true;
  }
  int counted = 0;
  int labels = 0;
  const std::size_t entries = sector.size() / Size;
  for (std::size_t i = 0; i < entries; ++i) {
    const FatDirEntry e = FatDirEntry::From(sector.subspan(i * Size, Size));
    if (BadAttributes(e.Attributes())) return false;
    if (e.IsEnd()) {
      // An end mark with nothing counted before it refuses the sector, so one filled with zeros is
      // no folder sector.
      if (counted == 0) return false;
      for (std::size_t j = i + 1; j < entries; ++j) {
        const FatDirEntry rest = FatDirEntry::From(sector.subspan(j * Size, Size));
        // Past the first end mark every entry must be an end mark too; a stray used entry refuses
        // the sector.
        if (!rest.IsEnd() || BadAttributes(rest.Attributes())) return false;
      }
      return true;
    }
    if (e.IsLongNamePiece()) {
      if (e.Field(LongNamePiece::Cluster) != 0) return false;
      // A sector may hold nothing but the pieces of a long name.
      if (WellFormedPiece(e)) ++counted;
      continue;
    }
    if (e.IsLabel()) {
      // A label is not counted, so a label alone does not make a folder sector.
      if (++labels > 1) return false;
      continue;
    }
    // FAT32 cluster numbers have 28 bits, so the high word stays below 0x1000.
    if (type == Fat32 && e.Field(ClusterHigh) >= 0x1000) return false;
    const int32_t cluster = e.StartCluster(type);
    if (e.IsFolder()) {
      if (cluster == 0) return false;
      if (!e.IsDeleted() && e.Size() != 0) return false;
    } else if (e.Size() == 0 && cluster != 0) {
      return false;
    }
    if (IsBadFirstChar(e.FirstByte())) return false;
    for (std::size_t k = 1; k < 11; ++k)
      if (IsBadNameChar(e.Bytes[k])) return false;
    // A deleted entry may keep a cluster that is out of range; only live entries are held to the
    // limit.
    if (!e.IsDeleted() && cluster > highestCluster) return false;
    ++counted;
  }
  return counted > 0;
}
