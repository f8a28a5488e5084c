// The FAT directory view's fields: an entry decoded into the value its rows
// address, and the edited value encoded back into the entry.
#include <algorithm>
#include <cstring>

#include "fat/DosDateTime.h"
#include "fat/FatLayout.h"
#include "fatui/FatDirectoryView.h"
#include "fatui/FatDirectoryViewLayout.h"
#include "viewer/TextEncoding.h"

namespace {

using namespace fat_dir_view;
namespace L = FatDirEntryLayout;

uint16_t Get16(std::span<const uint8_t> b, std::size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Get32(std::span<const uint8_t> b, std::size_t at) { return Get16(b, at) | uint32_t(Get16(b, at + 2)) << 16; }
void Put16(std::span<uint8_t> b, std::size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::span<uint8_t> b, std::size_t at, uint32_t v) {
  Put16(b, at, uint16_t(v));
  Put16(b, at + 2, uint16_t(v >> 16));
}

constexpr char AttrLetters[] = "RHSVDA";

// Two digits of a year as the rows show it.
uint16_t ShortYear(uint16_t year) { return uint16_t(year < 2000 ? year - 1900 : year - 2000); }
// And back: 80 to 99 are 1980 to 1999, 0 to 79 are 2000 to 2079.
uint16_t FullYear(uint16_t shown) { return uint16_t(shown < 80 ? 2000 + shown : 1900 + shown); }

void PutDate(FieldImage& image, std::size_t at, const DateTimeRec& rec) {
  const std::span<uint8_t> b(image);
  Put16(b, at, rec.Day);
  Put16(b, at + 2, rec.Month);
  Put16(b, at + 4, ShortYear(rec.Year));
  Put16(b, at + 6, rec.Hour);
  Put16(b, at + 8, rec.Minute);
  Put16(b, at + 10, rec.Second);
}

DateTimeRec GetDate(const FieldImage& image, std::size_t at) {
  const std::span<const uint8_t> b(image);
  DateTimeRec rec;
  rec.Day = Get16(b, at);
  rec.Month = Get16(b, at + 2);
  rec.Year = FullYear(Get16(b, at + 4));
  rec.Hour = Get16(b, at + 6);
  rec.Minute = Get16(b, at + 8);
  rec.Second = Get16(b, at + 10);
  return rec;
}

// The 13 characters of a piece, in their three parts.
constexpr std::size_t PieceParts[][2] = {{1, 5}, {14, 6}, {28, 2}};

}  // namespace

bool IsLongNamePieceRow(std::span<const uint8_t, 32> e) {
  return e[L::Attributes.Offset] == L::AttrLongName && e[L::CaseFlags.Offset] == 0;
}

void DecodeFatDirEntry(std::span<const uint8_t, 32> e, FieldImage& image) {
  image.fill(0);
  const std::span<uint8_t> out(image);
  const uint8_t attributes = e[L::Attributes.Offset];
  for (int i = 0; i < 6; ++i) image[ValAttr + 4 * i] = (attributes >> i) & 1 ? uint8_t(AttrLetters[i]) : '-';
  if (IsLongNamePieceRow(e)) {
    const uint8_t sequence = e[0];
    const bool deleted = (sequence & 0x20) != 0;
    image[ValFlag] = deleted ? 0xE5 : (sequence & LongNamePiece::LastPiece) ? 0x07 : ' ';
    Put16(out, ValSequence, deleted ? 0 : uint16_t(sequence & LongNamePiece::NumberMask));
    image[ValChecksum] = e[LongNamePiece::Checksum.Offset];
    uint8_t units[2 * LongNamePiece::UnitsPerPiece];
    std::size_t n = 0;
    for (const auto& part : PieceParts)
      for (std::size_t k = 0; k < part[1]; ++k, ++n) {
        units[2 * n] = e[part[0] + 2 * k];
        units[2 * n + 1] = e[part[0] + 2 * k + 1];
      }
    DecodeText(units, image.data() + ValChars, LongNamePiece::UnitsPerPiece, &UnicodeEncoding);
    // The name ends at its first NUL; what stands after it is padding.
    for (std::size_t k = 0; k < LongNamePiece::UnitsPerPiece; ++k) {
      if (units[2 * k] == 0 && units[2 * k + 1] == 0) {
        std::fill(image.begin() + ValChars + std::ptrdiff_t(k), image.begin() + ValChars + 13, uint8_t(' '));
        break;
      }
    }
    Put32(out, ValCluster, Get16(e, L::ClusterLow.Offset));
    return;
  }
  std::memcpy(image.data() + ValName, e.data(), 8);
  std::memcpy(image.data() + ValExtension, e.data() + 8, 3);
  Put32(out, ValSize, Get32(e, L::FileSize.Offset));
  Put32(out, ValCluster, (uint32_t(Get16(e, L::ClusterHigh.Offset) & 0x0FFF) << 16) | Get16(e, L::ClusterLow.Offset));
  DateTimeRec modified;
  UnpackDosDateTime(uint32_t(Get16(e, L::WriteDate.Offset)) << 16 | Get16(e, L::WriteTime.Offset), modified);
  PutDate(image, ValModified, modified);
  DateTimeRec created;
  UnpackDosDateTime(uint32_t(Get16(e, L::CreationDate.Offset)) << 16 | Get16(e, L::CreationTime.Offset), created);
  const uint8_t tenMs = e[L::CreationTenMs.Offset];
  created.Second = uint16_t(created.Second + tenMs / 100);
  PutDate(image, ValCreated, created);
  image[ValHundredths] = uint8_t(tenMs % 100);
}

void EncodeFatDirEntry(const FieldImage& image, std::span<uint8_t, 32> e) {
  const std::span<const uint8_t> in(image);
  // Only the values the user changed are encoded again: what the rows
  // cannot show exactly (years from 2080, a 10-ms byte above 199, the top
  // bits of the high cluster word, characters outside the code page, other
  // padding after a name's end) keeps its bytes when another field is
  // edited.
  FieldImage was;
  DecodeFatDirEntry(e, was);
  auto changed = [&](std::size_t at, std::size_t n) { return std::memcmp(was.data() + at, image.data() + at, n) != 0; };
  if (IsLongNamePieceRow(e)) {
    const uint8_t flag = image[ValFlag];
    const bool last = flag == 0x07;
    const bool flagChanged = changed(ValFlag, 1);
    if (flagChanged || changed(ValSequence, 2))
      e[0] = flag == 0xE5 ? 0xE5 : uint8_t((Get16(in, ValSequence) & LongNamePiece::NumberMask) | (last ? LongNamePiece::LastPiece : 0));
    e[LongNamePiece::Checksum.Offset] = image[ValChecksum];
    if (changed(ValCluster, 4)) Put16(e, L::ClusterLow.Offset, Get16(in, ValCluster));
    if (!flagChanged && !changed(ValChars, LongNamePiece::UnitsPerPiece)) return;
    uint8_t units[2 * LongNamePiece::UnitsPerPiece];
    EncodeText(units, image.data() + ValChars, LongNamePiece::UnitsPerPiece, &UnicodeEncoding);
    // The last piece ends its name: after the last character that is not a
    // blank a NUL, then FFFFh padding (a piece filled to its 13th
    // character needs none).
    if (last && image[ValChars + 12] == ' ') {
      int end = 11;
      while (end >= 0 && image[ValChars + std::size_t(end)] == ' ') --end;
      for (int k = end + 1; k < 13; ++k) {
        const uint8_t fill = k == end + 1 ? 0x00 : 0xFF;
        units[2 * k] = units[2 * k + 1] = fill;
      }
    }
    std::size_t n = 0;
    for (const auto& part : PieceParts)
      for (std::size_t k = 0; k < part[1]; ++k, ++n) {
        e[part[0] + 2 * k] = units[2 * n];
        e[part[0] + 2 * k + 1] = units[2 * n + 1];
      }
    return;
  }
  std::memcpy(e.data(), image.data() + ValName, 8);
  std::memcpy(e.data() + 8, image.data() + ValExtension, 3);
  Put32(e, L::FileSize.Offset, Get32(in, ValSize));
  if (changed(ValCluster, 4)) {
    const uint32_t cluster = Get32(in, ValCluster);
    Put16(e, L::ClusterLow.Offset, uint16_t(cluster));
    Put16(e, L::ClusterHigh.Offset, uint16_t(cluster >> 16));
  }
  if (changed(ValModified, 12)) {
    const uint32_t modified = PackDosDateTime(GetDate(image, ValModified));
    Put16(e, L::WriteTime.Offset, uint16_t(modified));
    Put16(e, L::WriteDate.Offset, uint16_t(modified >> 16));
  }
  if (!changed(ValCreated, 12) && !changed(ValHundredths, 1)) return;
  const DateTimeRec created = GetDate(image, ValCreated);
  const uint32_t packed = PackDosDateTime(created);
  Put16(e, L::CreationTime.Offset, uint16_t(packed));
  Put16(e, L::CreationDate.Offset, uint16_t(packed >> 16));
  // The odd second lives in the 10-ms byte.
  e[L::CreationTenMs.Offset] = uint8_t((created.Second & 1) * 100 + image[ValHundredths]);
}
