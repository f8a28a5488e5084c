// Update-sequence fix-ups of FILE and INDX records. Before a record is
// written, the last word of each of its 512-byte blocks is saved in the
// record's update-sequence array and replaced by the update sequence number;
// a block whose last word does not carry that number was torn by an
// interrupted write. The stride is 512 bytes whatever the sector size: a
// 4096-byte record has an update-sequence count of 9 on any disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Checks a whole record (the span is exactly the record) and puts the saved
// words back in place. False when the magic differs, when the
// update-sequence array does not lie inside the record, when the count does
// not cover the record in 512-byte blocks, or when a block is torn. A record
// that fails part way is left partly restored: read it again before any use.
bool ApplyFixups(std::span<std::byte> record, uint32_t magic);

// The same checks without writing, over the bytes available. `size` is set
// to the record size that the header declares (count - 1 blocks of 512) once
// that is known to fit, also when a later check fails; before that it is the
// number of bytes available.
bool VerifyFixups(std::span<const std::byte> bytes, uint32_t magic, uint32_t& size);

// The record size that an update-sequence count declares: 0 for a count
// below 2.
inline constexpr uint32_t FixupRecordSize(uint16_t count) { return count < 2 ? 0 : uint32_t(count - 1) * 512; }
