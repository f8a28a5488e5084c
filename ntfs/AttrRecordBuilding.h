// New attribute records built from an existing one (its type, name and id
// kept): a resident record with a value of a new length, and an empty
// non-resident record, for the conversions of the write engine. Each is a
// zero-filled MemBlock the caller owns, or nil when memory is short or the
// old record is unsound.
#pragma once

#include <cstddef>
#include <cstdint>

// A resident record whose value is `newValueLength` bytes: as much of the
// old value as fits (none when the old record is not resident), the rest 0.
// Its length is 24 + the name padded to 8 + the value padded to 8; the name
// follows the header, the value the name.
std::byte* BuildResidentAttrRecord(const std::byte* record, uint32_t newValueLength);
// A non-resident record without runs (last VCN -1, sizes 0): the header (72
// bytes when the old record is compressed, else 64), the name padded to 8,
// then the mapping pairs, which hold only their terminator, padded to 8.
std::byte* BuildNonResidentAttrRecord(const std::byte* record);
