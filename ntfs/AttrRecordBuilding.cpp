// Building resident and non-resident attribute records.
#include "ntfs/AttrRecordBuilding.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

// The old record as far as its length field and its block reach.
std::span<const std::byte> OldRecord(const std::byte* record) {
  // A null record gives an empty span, which both builders turn away with their size check before
  // they read a field.
  if (!record) return {};
  const std::span<const std::byte> block(record, MemSize(record));
  const uint64_t length = RecordBytes(block).Get(AttrHeader::Length);
  // The smaller of the two sizes wins, so a damaged length field cannot lead a reader out of the
  // block: a length of 200 in a block of 96 bytes gives 96.
  return block.first(std::size_t(std::min<uint64_t>(length, block.size())));
}

// The size is compared before it is narrowed to the allocator's 32-bit argument. The builders
// count on the zeros: padding, sizes and the mapping pairs' terminator are not written separately.
std::byte* ZeroBlock(uint64_t size) {
  if (size > uint64_t(MaxMemBlock)) return nullptr;
  auto* block = static_cast<std::byte*>(MemAlloc(int32_t(size)));
  if (block) std::memset(block, 0, std::size_t(size));
  return block;
}

}  // namespace

std::byte* BuildResidentAttrRecord(const std::byte* record, uint32_t newValueLength) {
  const auto old = OldRecord(record);
  // The whole resident header is copied from the old record below, so that many bytes must exist.
  if (old.size() < ResidentAttr::HeaderSize) return nullptr;
  const Utf16Bytes name = AttrName(old);
  const uint64_t nameBytes = RoundUp8(name.size());
  const uint64_t valueAt = ResidentAttr::HeaderSize + nameBytes;
  // With a name of 10 bytes and a new value of 5, the name takes 16, the value starts at 24 + 16 =
  // 40 and the record is 40 + 8 = 48 bytes long.
  const uint64_t size = valueAt + RoundUp8(newValueLength);
  std::byte* made = ZeroBlock(size);
  if (!made) return nullptr;
  const std::span<std::byte> out(made, std::size_t(size));
  // Brings over the type and the attribute id; the fields that depend on the new form or layout
  // are overwritten after it.
  std::memcpy(made, old.data(), ResidentAttr::HeaderSize);
  PutField(out, AttrHeader::Length, size);
  PutField(out, AttrHeader::NonResident, 0);
  PutField(out, AttrHeader::NameLength, name.size() / 2);
  PutField(out, AttrHeader::NameOffset, ResidentAttr::HeaderSize);
  PutField(out, AttrHeader::Flags, 0);
  if (!name.empty()) std::memcpy(made + ResidentAttr::HeaderSize, name.data(), name.size());
  PutField(out, ResidentAttr::ValueLength, newValueLength);
  PutField(out, ResidentAttr::ValueOffset, valueAt);
  if (!IsResident(old)) {
    PutLe(out, ResidentAttr::Indexed.Offset, 2, 0);  // the indexed flag and its padding: once the start VCN
  } else if (const auto value = ResidentValue(old); !value.empty()) {
    // A smaller new length cuts the value, a larger one leaves the zeros behind it: of 10 old
    // bytes, 6 are copied for a new length of 6 and 10 for a new length of 20.
    std::memcpy(made + valueAt, value.data(), std::min<std::size_t>(value.size(), newValueLength));
  }
  return made;
}

std::byte* BuildNonResidentAttrRecord(const std::byte* record) {
  const auto old = OldRecord(record);
  if (old.size() < ResidentAttr::HeaderSize) return nullptr;
  const RecordBytes in(old);
  const bool compressed = (in.Get(AttrHeader::Flags) & AttrHeader::FlagCompressed) != 0;
  // The header size decides where the name and the pairs go: with a name of 8 bytes the pairs
  // start at 72 and the record ends at 80, or at 80 and 88 when compressed.
  const uint64_t header = compressed ? NonResidentAttr::CompressedHeaderSize : NonResidentAttr::HeaderSize;
  const Utf16Bytes name = AttrName(old);
  const uint64_t pairsAt = header + RoundUp8(name.size());
  // The mapping pairs hold their terminator: the record ends 8 bytes later.
  const uint64_t size = pairsAt + 8;
  std::byte* made = ZeroBlock(size);
  if (!made) return nullptr;
  const std::span<std::byte> out(made, std::size_t(size));
  // Only the first 16 bytes mean the same in both forms. What follows them in a resident record
  // would be misread as VCNs and sizes. The flags lie in this part and are kept.
  std::memcpy(made, old.data(), 16);
  PutField(out, AttrHeader::Length, size);
  PutField(out, AttrHeader::NonResident, 1);
  PutField(out, AttrHeader::NameLength, name.size() / 2);
  // Where a name would start, also without one, as NTFS itself writes it.
  PutField(out, AttrHeader::NameOffset, header);
  if (!name.empty()) std::memcpy(made + header, name.data(), name.size());
  // With the start VCN left at 0, a last VCN of -1 states a range of no clusters.
  PutField(out, NonResidentAttr::LastVcn, uint64_t(-1));
  PutField(out, NonResidentAttr::PairsOffset, pairsAt);
  return made;
}
