// Update sequences, MFT record writes, new FILE headers and the mirror.
#include "ntfs/MftRecordWrite.h"

#include <algorithm>
#include <cstring>

#include "core/MemBlock.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/Fixups.h"
#include "ntfs/FlushFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/RecordPut.h"

namespace {

// Records the engine never writes: $MFTMirr, $LogFile, $Volume, $AttrDef,
// $Bitmap, $Boot, $BadClus, $Secure and $UpCase.
bool Protected(int32_t number) { return (number >= 1 && number <= 4) || (number >= 6 && number <= 10); }

}  // namespace

bool StampUpdateSequence(std::span<std::byte> record) {
  const RecordBytes in(record);
  const uint64_t usaOffset = in.Get(FileRecordHeader::UsaOffset);
  const uint64_t count = in.Get(FileRecordHeader::UsaCount);
  // The order matters: count - 1 is formed only after counts below 2 are out, and every bound is
  // checked before the first byte changes.
  if (in.Fault() || count < 2 || usaOffset + 2 * count > record.size() || (count - 1) * FixupStride > record.size())
    return false;
  // 0xFFFF wraps to 0, which becomes 1.
  uint16_t usn = uint16_t(in.U16(usaOffset) + 1);
  if (usn == 0) usn = 1;
  PutLe(record, usaOffset, 2, usn);
  for (uint64_t k = 1; k < count; ++k) {
    // Block 1 ends with bytes 510-511, block 2 with bytes 1022-1023. The word there is saved in
    // the array before the number replaces it.
    const uint64_t last = k * FixupStride - 2;
    PutLe(record, usaOffset + 2 * k, 2, RecordBytes(record).U16(last));
    PutLe(record, last, 2, usn);
  }
  return true;
}

NtfsResult WriteMftRecord(NtfsVolume& vol, int32_t recordNumber, std::byte* buffer) {
  if (recordNumber < 0 || Protected(recordNumber) || recordNumber >= vol.MftRecordCount || !vol.Mft() || !buffer)
    return ErrInvalid;
  const uint16_t size = vol.MftRecordSize;
  const std::span<std::byte> record(buffer, size);
  // A refused stamp has changed nothing, so the buffer needs no fix-up on this way out.
  if (!StampUpdateSequence(record)) return ErrInvalid;
  IoRequest io{1, reinterpret_cast<uint8_t*>(buffer), size};
  NtfsResult result = WriteAttrByName(*vol.Mft(), AttrData, {}, uint64_t(recordNumber) * size, io);
  if (result == NtfsOk && io.Count != size) result = ErrIo;
  // The caller keeps a readable image whatever the write did.
  ApplyFixups(record, FileMagic);
  // Copied after the fix-ups, because ReadMftRecord hands out Record0 without applying them.
  if (result == NtfsOk && recordNumber == 0) std::memcpy(vol.Record0, buffer, size);
  return result;
}

void InitFileRecordHeader(std::span<std::byte> buffer, const NtfsVolume& vol, int32_t recordNumber,
                          uint16_t sequence) {
  const NtfsFile* mft = vol.Mft();
  // The layout follows the $MFT's loaded record; without one the newer layout at 0x30 is used.
  const bool old = mft && mft->Record &&
                   RecordBytes({mft->Record, mft->RecordSize}).Get(FileRecordHeader::UsaOffset) == 0x2A;
  const uint16_t usaOffset = old ? 0x2A : FileRecordHeader::RecordNumberUsaOffset;
  // A record of 1024 bytes has a count of 3: the number itself and one saved word for each of two
  // blocks.
  const auto count = uint16_t(buffer.size() / FixupStride + 1);
  // Rounded up to a multiple of 8: an array at 0x30 with 3 words ends at 54 and gives 56, one at
  // 0x2A ends at 48 and gives 48.
  const uint64_t first = (usaOffset + 2 * uint64_t(count) + 7) / 8 * 8;
  PutField(buffer, FileRecordHeader::Magic, FileMagic);
  PutField(buffer, FileRecordHeader::UsaOffset, usaOffset);
  PutField(buffer, FileRecordHeader::UsaCount, count);
  PutField(buffer, FileRecordHeader::SequenceNumber, sequence);
  PutField(buffer, FileRecordHeader::HardLinks, 1);
  PutField(buffer, FileRecordHeader::FirstAttribute, first);
  PutField(buffer, FileRecordHeader::Flags, FileRecordHeader::FlagInUse);
  // The end marker takes 4 bytes; counting 8 keeps the used size a multiple of 8.
  PutField(buffer, FileRecordHeader::BytesInUse, first + 8);
  PutField(buffer, FileRecordHeader::BytesAllocated, buffer.size());
  if (!old) PutField(buffer, FileRecordHeader::RecordNumber, uint32_t(recordNumber));
  // The number starts at 1 and StampUpdateSequence raises it to 2 for the first write. The saved
  // words rely on the cleared buffer.
  PutLe(buffer, usaOffset, 2, 1);
  PutLe(buffer, first, 4, AttrEnd);
}

void InitFileRecordBuffer(NtfsFile& file) {
  if (!file.Record || !file.Volume) return;
  // Only the record image is wiped. The attribute table stays, and the number and sequence come
  // from the descriptor, not from the old image.
  std::memset(file.Record, 0, file.RecordSize);
  InitFileRecordHeader({file.Record, file.RecordSize}, *file.Volume, file.BaseRecord, file.Sequence);
}

NtfsResult SyncMftMirror(NtfsVolume& vol) {
  if (!vol.Mft() || !vol.MftMirr) return ErrInvalid;
  // Must come first, since the copy below is taken from the disk and would otherwise miss changes
  // still held in memory.
  NtfsResult result = FlushFile(*vol.Mft());
  if (result != NtfsOk) return result;
  const uint16_t size = vol.MftRecordSize;
  auto* record = static_cast<std::byte*>(MemAlloc(size));
  if (!record) return ErrNoMemory;
  IoRequest read{0, reinterpret_cast<uint8_t*>(record), size};
  // Read as plain data, without fix-ups, so the image still carries its stamped block ends and can
  // go to the mirror without another stamp.
  result = ReadAttrByName(*vol.Mft(), AttrData, {}, 0, read);
  if (result == NtfsOk && read.Count != size) result = ErrIo;
  if (result == NtfsOk) {
    IoRequest write{1, reinterpret_cast<uint8_t*>(record), size};
    result = WriteAttrByName(*vol.MftMirr, AttrData, {}, 0, write);
    if (result == NtfsOk && write.Count != size) result = ErrIo;
  }
  // Reached after failed transfers too, so the buffer is released on every path.
  MemFree(record);
  if (result == NtfsOk) result = FlushFile(*vol.MftMirr);
  return result;
}
