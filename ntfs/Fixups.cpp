// Update-sequence fix-ups. INDX blocks start with the same magic,
// update-sequence offset and count fields as FILE records.
#include "ntfs/Fixups.h"

#include "ntfs/NtfsLayout.h"
#include "ntfs/RecordBytes.h"

namespace {

// Stores the low byte first, as the on-disk fields are little-endian. The caller must have checked
// that at + 1 lies inside the span.
void PutU16(std::span<std::byte> bytes, std::size_t at, uint16_t value) {
  bytes[at] = std::byte(value & 0xFF);
  bytes[at + 1] = std::byte(value >> 8);
}

}  // namespace

bool ApplyFixups(std::span<std::byte> record, uint32_t magic) {
  const RecordBytes in(record);
  const uint64_t size = record.size();
  if (in.Get(FileRecordHeader::Magic) != magic || in.Fault()) return false;
  const uint64_t usaOffset = in.Get(FileRecordHeader::UsaOffset);
  const uint64_t count = in.Get(FileRecordHeader::UsaCount);
  if (in.Fault() || usaOffset + 2 > size || usaOffset + 2 * count > size) return false;
  if (count == 0) return false;
  const uint64_t blocks = count - 1;
  // The count includes the update sequence number itself, so a count of 3 means 2 blocks and
  // passes only for a span of exactly 1024 bytes.
  if (size == 0 || blocks * FixupStride != size) return false;
  const uint16_t usn = in.U16(usaOffset);
  for (uint64_t k = 1; k <= blocks; ++k) {
    // Slot 0 of the array holds the number and slot k the saved word of block k: for k = 2 the
    // word at 1022 is restored from usaOffset + 4.
    const uint64_t last = k * FixupStride - 2;
    if (in.U16(last) != usn) return false;
    PutU16(record, last, in.U16(usaOffset + 2 * k));
  }
  return true;
}

bool VerifyFixups(std::span<const std::byte> bytes, uint32_t magic, uint32_t& size) {
  const RecordBytes in(bytes);
  size = uint32_t(bytes.size() > UINT32_MAX ? UINT32_MAX : bytes.size());
  if (in.Get(FileRecordHeader::Magic) != magic) return false;
  const uint64_t count = in.Get(FileRecordHeader::UsaCount);
  if (in.Fault() || count < 2) return false;
  const uint64_t declared = (count - 1) * FixupStride;
  // Here the span may run on past the record, so only a declared size larger than the span is
  // refused.
  if (declared > bytes.size()) return false;
  size = uint32_t(declared);
  const uint64_t usaOffset = in.Get(FileRecordHeader::UsaOffset);
  if (usaOffset + 2 > declared) return false;
  const uint16_t usn = in.U16(usaOffset);
  for (uint64_t k = 1; k <= count - 1; ++k)
    if (in.U16(k * FixupStride - 2) != usn) return false;
  return true;
}
