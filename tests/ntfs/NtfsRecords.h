// Building NTFS records for the tests, through the same layout tables the
// engine reads them with, and reading the xxd fixtures of tests/ntfs.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordField.h"

namespace ntfs_test {

using Bytes = std::vector<std::byte>;

// Builds NTFS structures as little-endian byte vectors from the inside out: raw values are wrapped
// into padded attribute records, and these are laid end to end in a FILE record. StampFixups comes
// last, since a later change to the end of a 512-byte block would overwrite the stamp. The readers
// at the end turn hex dumps into the same vectors.
inline Bytes Of(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) b.push_back(std::byte(v));
  return b;
}

// Grows the vector with zeros when the field lies past its end. The low byte goes first: 0x1234 in
// 2 bytes is stored as 34 12.
inline void PutLe(Bytes& b, std::size_t at, std::size_t size, uint64_t value) {
  if (b.size() < at + size) b.resize(at + size);
  for (std::size_t i = 0; i < size; ++i) b[at + i] = std::byte(value >> (8 * i));
}
// `base` is where the structure holding the field starts within the vector.
inline void Put(Bytes& b, const RecordField& f, uint64_t value, std::size_t base = 0) {
  PutLe(b, base + f.Offset, f.Size, value);
}
// Goes from the highest byte down, shifting each one in. Reading past the end throws, because of
// at(), instead of growing the vector as PutLe does.
inline uint64_t GetLe(const Bytes& b, std::size_t at, std::size_t size) {
  uint64_t v = 0;
  for (std::size_t i = size; i-- > 0;) v = (v << 8) | uint64_t(b.at(at + i));
  return v;
}
inline uint64_t Get(const Bytes& b, const RecordField& f, std::size_t base = 0) {
  return GetLe(b, base + f.Offset, f.Size);
}

// UTF-16LE bytes of an ASCII or UTF-16 text.
inline Bytes Utf16(std::u16string_view text) {
  Bytes b;
  for (char16_t c : text) {
    b.push_back(std::byte(c & 0xFF));
    b.push_back(std::byte(c >> 8));
  }
  return b;
}

// Rounds up to a multiple of 8: 54 becomes 56, and 56 stays.
inline std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t(7); }

// A resident attribute record: header, name, value, padded to 8.
inline Bytes Resident(uint32_t type, const Bytes& value, std::u16string_view name = u"", uint16_t id = 0) {
  Bytes a(ResidentAttr::HeaderSize);
  const std::size_t nameAt = ResidentAttr::HeaderSize;
  const std::size_t valueAt = Align8(nameAt + 2 * name.size());
  const Bytes n = Utf16(name);
  a.resize(valueAt);
  std::copy(n.begin(), n.end(), a.begin() + std::ptrdiff_t(nameAt));
  a.insert(a.end(), value.begin(), value.end());
  a.resize(Align8(a.size()));
  Put(a, AttrHeader::Type, type);
  // Taken after the last resize, so it includes the padding, while ValueLength below is the exact
  // size of the value.
  Put(a, AttrHeader::Length, a.size());
  Put(a, AttrHeader::NameLength, name.size());
  Put(a, AttrHeader::NameOffset, name.empty() ? 0 : nameAt);
  Put(a, AttrHeader::AttrId, id);
  Put(a, ResidentAttr::ValueLength, value.size());
  Put(a, ResidentAttr::ValueOffset, valueAt);
  return a;
}

struct NonResidentSpec {
  uint32_t type = AttrData;
  Bytes pairs;  // with its terminating 0
  int64_t startVcn = 0;
  // Inclusive: eight clusters from VCN 0 end at 7.
  int64_t lastVcn = 0;
  // Also written as the data size and the initialized size.
  uint64_t allocated = 0;
  std::u16string_view name = u"";
  uint16_t compressionUnit = 0;
  uint16_t id = 0;
};

inline Bytes NonResident(const NonResidentSpec& s) {
  // A compressed attribute has a longer header, which moves the name and the mapping pairs after
  // it.
  const std::size_t header = s.compressionUnit ? NonResidentAttr::CompressedHeaderSize : NonResidentAttr::HeaderSize;
  const Bytes n = Utf16(s.name);
  const std::size_t pairsAt = Align8(header + n.size());
  Bytes a(pairsAt);
  std::copy(n.begin(), n.end(), a.begin() + std::ptrdiff_t(header));
  a.insert(a.end(), s.pairs.begin(), s.pairs.end());
  a.resize(Align8(a.size()));
  Put(a, AttrHeader::Type, s.type);
  Put(a, AttrHeader::Length, a.size());
  Put(a, AttrHeader::NonResident, 1);
  Put(a, AttrHeader::NameLength, s.name.size());
  Put(a, AttrHeader::NameOffset, s.name.empty() ? 0 : header);
  Put(a, AttrHeader::AttrId, s.id);
  Put(a, NonResidentAttr::StartVcn, uint64_t(s.startVcn));
  Put(a, NonResidentAttr::LastVcn, uint64_t(s.lastVcn));
  Put(a, NonResidentAttr::PairsOffset, pairsAt);
  Put(a, NonResidentAttr::CompressionUnit, s.compressionUnit);
  Put(a, NonResidentAttr::AllocatedSize, s.allocated);
  Put(a, NonResidentAttr::DataSize, s.allocated);
  Put(a, NonResidentAttr::InitializedSize, s.allocated);
  return a;
}

// A $FILE_NAME value in `parent` named `name`.
inline Bytes FileNameValueOf(uint64_t parent, std::u16string_view name) {
  Bytes v(FileNameValue::FixedSize);
  Put(v, FileNameValue::ParentReference, parent);
  // Counted in UTF-16 units, not in bytes.
  Put(v, FileNameValue::NameLength, name.size());
  Put(v, FileNameValue::Namespace, 3);
  const Bytes n = Utf16(name);
  v.insert(v.end(), n.begin(), n.end());
  return v;
}

// Stamps the update sequence over a record whose array is at `usaOffset`:
// the last word of every 512-byte block saved in the array and replaced by
// `usn`.
inline void StampFixups(Bytes& record, uint16_t usaOffset, uint16_t usn = 1) {
  const std::size_t blocks = record.size() / FixupStride;
  Put(record, FileRecordHeader::UsaOffset, usaOffset);
  // One more than the blocks, because the first entry of the array holds `usn` itself.
  Put(record, FileRecordHeader::UsaCount, blocks + 1);
  PutLe(record, usaOffset, 2, usn);
  for (std::size_t k = 1; k <= blocks; ++k) {
    // The word must be saved before it is overwritten. With 1024 bytes and the array at 48, the
    // words at 510 and 1022 go to 50 and 52. Stamping twice would save `usn` in place of the data.
    PutLe(record, usaOffset + 2 * k, 2, GetLe(record, k * FixupStride - 2, 2));
    PutLe(record, k * FixupStride - 2, 2, usn);
  }
}

struct FileRecordSpec {
  std::vector<Bytes> attrs;
  std::size_t size = 1024;
  uint16_t usaOffset = 0x30;
  uint16_t hardLinks = 1;
  uint32_t number = 0;
};

// A FILE record holding the attribute records in order, then the end
// marker; fixed up (not stamped) unless stamped afterwards.
inline Bytes FileRecord(const FileRecordSpec& s) {
  Bytes r(s.size);
  const uint16_t blocks = uint16_t(s.size / FixupStride);
  // The attributes start after the array: for 1024 bytes, 48 + 2 * 3 = 54, aligned to 56.
  const std::size_t first = Align8(s.usaOffset + 2 * (blocks + 1));
  Put(r, FileRecordHeader::Magic, FileMagic);
  Put(r, FileRecordHeader::UsaOffset, s.usaOffset);
  Put(r, FileRecordHeader::UsaCount, blocks + 1);
  Put(r, FileRecordHeader::SequenceNumber, 1);
  Put(r, FileRecordHeader::HardLinks, s.hardLinks);
  Put(r, FileRecordHeader::FirstAttribute, first);
  Put(r, FileRecordHeader::Flags, FileRecordHeader::FlagInUse);
  Put(r, FileRecordHeader::BytesAllocated, s.size);
  // Written only when the array starts late enough to leave room for this field in the header.
  if (s.usaOffset >= FileRecordHeader::RecordNumberUsaOffset) Put(r, FileRecordHeader::RecordNumber, s.number);
  std::size_t at = first;
  for (const Bytes& a : s.attrs) {
    // The copy does not grow the record, so the attributes have to fit in `size` along with the
    // end marker.
    std::copy(a.begin(), a.end(), r.begin() + std::ptrdiff_t(at));
    at += a.size();
  }
  PutLe(r, at, 4, AttrEnd);
  // Counts the 4-byte end marker and 4 bytes after it, which keeps the used size a multiple of 8.
  Put(r, FileRecordHeader::BytesInUse, at + 8);
  return r;
}

// A position of the attribute walk over a FILE record, and whether a sound
// attribute record stands there.
struct Position {
  std::size_t offset;
  bool valid;
  bool operator==(const Position&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << "{0x" << std::hex << p.offset << std::dec << (p.valid ? "" : " invalid") << "}";
}

// The bytes of an xxd dump (plain or with runs of zeros folded to "*").
inline Bytes FromXxd(const std::string& text) {
  Bytes out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t colon = line.find(':');
    // A "*" line needs no work of its own, as the next offset shows how much was folded.
    if (line.empty() || line[0] == '*' || colon == std::string::npos) continue;
    const std::size_t at = std::stoul(line.substr(0, colon), nullptr, 16);
    // Two spaces end the hex column, so the text column is not read as digits.
    const std::size_t end = line.find("  ", colon + 2);
    std::string hex;
    for (char c : line.substr(colon + 2, end == std::string::npos ? std::string::npos : end - colon - 2))
      if (c != ' ') hex += c;
    // Fills a folded gap with zeros: after 16 bytes, a line at 0x1f0 adds 480 of them.
    if (out.size() < at) out.resize(at);
    out.resize(at);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      out.push_back(std::byte(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The path is relative, so the tests must run from the source root. A missing fixture fails the
// test but still returns an empty vector.
inline Bytes Fixture(const std::string& name) {
  std::ifstream in("tests/ntfs/fixtures/" + name + ".xxd");
  EXPECT_TRUE(in) << "no fixture " << name;
  std::stringstream text;
  text << in.rdbuf();
  return FromXxd(text.str());
}

}  // namespace ntfs_test
