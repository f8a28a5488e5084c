// Free MFT records and the growth of the $MFT.
#include "ntfs/MftAllocation.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/MemBlock.h"
#include "ntfs/AttrSize.h"
#include "ntfs/AttrWrite.h"
#include "ntfs/ClusterAllocation.h"
#include "ntfs/FlushFile.h"
#include "ntfs/MftRecordWrite.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordPut.h"

namespace {

// Searches the $MFT's $BITMAP for a clear bit and, separately, lengthens the $MFT by one record
// formatted as free. The search only reports a number and leaves its bit clear. Growth runs in a
// fixed order: clusters if needed, data size and record count, $BITMAP, the new record's bytes,
// the $MFT's own record, then the mirror. Both paths rely on the volume's MftRecordCount, which
// bounds the search.
constexpr uint32_t BlockBytes = 1024;
// Records 0-23 belong to the system: the search starts at byte 3.
constexpr uint64_t FirstUserByte = 3;

uint64_t RoundDown(uint64_t n, uint64_t unit) { return n / unit * unit; }

// The new bytes of the $MFT's $BITMAP, up to `newSize`, as zeros.
NtfsResult GrowMftBitmap(NtfsVolume& vol, int64_t records) {
  NtfsFile& mft = *vol.Mft();
  int index = 0;
  NtfsAttr* bitmap = FindAndLoadAttr(mft, AttrBitmap, {}, index);
  if (!bitmap) return ErrInvalid;
  if (bitmap->DataSize * 8 >= uint64_t(records)) return NtfsOk;
  const uint64_t oldSize = bitmap->DataSize;
  // Adds 1 to 8 bytes and ends on a multiple of 8: 8 becomes 16, and so does 13. The eight zero
  // bytes below therefore always suffice.
  const uint64_t newSize = RoundDown(oldSize + 8, 8);
  if (newSize * 8 < uint64_t(records)) return ErrInvalid;
  NtfsResult result = SetAttrSize(mft, *bitmap, newSize);
  // A resident bitmap that no longer fits its record is moved out to clusters, then sized again.
  if (result == ErrRecordFull && !bitmap->NonResident) {
    result = MakeNonResident(mft, *bitmap, newSize);
    if (result == NtfsOk) result = SetAttrSize(mft, *bitmap, newSize);
  }
  if (result != NtfsOk) return result;
  std::byte zeros[8] = {};
  IoRequest io{1, reinterpret_cast<uint8_t*>(zeros), uint16_t(newSize - oldSize)};
  result = WriteAttrData(&vol, &mft, *bitmap, oldSize, io);
  if (result == NtfsOk && io.Count != newSize - oldSize) result = ErrIo;
  return result;
}

// How far the $MFT's allocation grows: 0.1% of the free clusters in units of
// eight records (or one cluster), kept to the longest free run and to the
// MftZone, and at least to hold one more record.
uint64_t NewMftAllocation(NtfsVolume& vol, const NtfsAttr& data, NtfsResult& result) {
  const uint64_t bpc = vol.BytesPerCluster, rs = vol.MftRecordSize;
  int64_t longest = 0;
  const uint64_t free = CountFreeClusters(vol, longest);
  if (free == 0) {
    result = ErrNoSpace;
    return 0;
  }
  result = NtfsOk;
  const uint64_t allocated = data.AllocatedSize;
  // With 4096-byte clusters, 1024-byte records and 3500 free clusters, growth is 3 clusters. From
  // 65536 bytes allocated that makes 77824, rounded up to 81920, so 4 clusters are added.
  const uint64_t growth = std::max<uint64_t>(free / 1000, 1) * bpc;
  const uint64_t unit = std::max<uint64_t>(8 * rs, bpc);
  uint64_t wanted = RoundDown(allocated + growth + unit - 1, unit);
  const auto added = [&] { return wanted / bpc - allocated / bpc; };
  if (added() > uint64_t(longest)) wanted = RoundDown(uint64_t(longest) * bpc + allocated, unit);
  const uint64_t zone = uint64_t(std::max<int64_t>(0, int64_t(vol.MftZoneEnd) - vol.MftZoneFirst));
  // Without the test against allocated, the unsigned difference in added() could wrap, since the
  // cap above may have rounded wanted below it. A zone no larger than one record is ignored.
  if (zone > (rs + bpc - 1) / bpc && wanted > allocated && added() > zone)
    wanted = RoundDown(zone * bpc + allocated, unit);
  // Rounding down may have left no growth at all, so room for one more record is the floor, even
  // off the unit.
  return std::max(wanted, data.DataSize + rs);
}

}  // namespace

NtfsResult FindFreeMftRecord(NtfsVolume& vol, int32_t& recordNumber) {
  recordNumber = -1;
  if (!vol.Mft()) return ErrInvalid;
  int index = 0;
  NtfsAttr* bitmap = FindAndLoadAttr(*vol.Mft(), AttrBitmap, {}, index);
  if (!bitmap) return ErrInvalid;
  auto* block = static_cast<uint8_t*>(MemAlloc(BlockBytes));
  if (!block) return ErrNoMemory;
  const auto records = uint64_t(std::max<int32_t>(vol.MftRecordCount, 0));
  NtfsResult result = ErrNoSpace;
  // With 24 records or fewer the loop never runs and the answer is ErrNoSpace.
  for (uint64_t byte = FirstUserByte; byte * 8 < records && recordNumber < 0;) {
    const auto want = uint16_t(std::min<uint64_t>(BlockBytes, (records + 7) / 8 - byte));
    IoRequest io{0, block, want};
    if (ReadAttrData(&vol, vol.Mft(), *bitmap, byte, io) != NtfsOk) {
      byte += want;  // an unreadable block is passed over
      continue;
    }
    for (uint32_t i = 0; i < io.Count && recordNumber < 0; ++i) {
      if (block[i] == 0xFF) continue;
      for (unsigned bit = 0; bit < 8; ++bit) {
        const uint64_t number = (byte + i) * 8 + bit;
        // The last byte can have bits past the record count: with 30 records, bits 6 and 7 of byte
        // 3 are no records.
        if (number >= records) break;
        if (!((block[i] >> bit) & 1)) {
          recordNumber = int32_t(number);
          result = NtfsOk;
          break;
        }
      }
    }
    // A short read means the bitmap ends before the record count does, so there is nothing further
    // to search.
    if (io.Count < want) break;
    byte += want;
  }
  MemFree(block);
  return result;
}

NtfsResult GrowMft(NtfsVolume& vol) {
  if (!vol.Mft() || vol.MftRecordSize == 0 || vol.BytesPerCluster == 0) return ErrInvalid;
  NtfsFile& mft = *vol.Mft();
  int index = 0;
  if (!FindAndLoadAttr(mft, AttrData, {}, index)) return ErrInvalid;
  const uint64_t rs = vol.MftRecordSize;
  if (mft.Attrs[index].DataSize + rs > mft.Attrs[index].AllocatedSize) {
    NtfsResult result = NtfsOk;
    uint64_t wanted = NewMftAllocation(vol, mft.Attrs[index], result);
    if (result != NtfsOk) return result;
    result = ExtendAllocation(mft, mft.Attrs[index], wanted, AllocWhole);
    if (result != NtfsOk) return result;
    InitMftZone(vol);
  }
  // The descriptor is looked up again: the table can move when the
  // $BITMAP changes.
  const auto data = [&]() -> NtfsAttr& {
    FindAttr(mft, AttrData, {}, index);
    return mft.Attrs[index];
  };
  const uint64_t oldSize = data().DataSize;
  // Record numbers are int32_t, so the count is checked before anything is raised.
  if ((oldSize + rs) / rs > uint64_t(INT32_MAX)) return ErrNoSpace;
  // Size and count move together, and both are put back if the bitmap cannot follow.
  data().DataSize = oldSize + rs;
  data().State = AttrChanged;
  ++vol.MftRecordCount;
  // Growing from 65536 to 66560 bytes with 1024-byte records gives number 64. The bitmap must then
  // cover 65 records, so 8 bytes are not enough.
  const auto number = int32_t(data().DataSize / rs) - 1;
  NtfsResult result = GrowMftBitmap(vol, int64_t(number) + 1);
  if (result != NtfsOk) {
    data().DataSize = oldSize;
    --vol.MftRecordCount;
    return result;
  }
  // The new record, formatted as a free one.
  auto* record = static_cast<std::byte*>(MemAlloc(int32_t(rs)));
  if (!record) return ErrNoMemory;
  std::memset(record, 0, rs);
  const std::span<std::byte> image(record, rs);
  InitFileRecordHeader(image, vol, number, 1);
  // Cleared flags mark the record as not in use. Both fields must be set before the stamp, which
  // prepares the finished image for disk.
  PutField(image, FileRecordHeader::Flags, 0);
  PutField(image, FileRecordHeader::HardLinks, 0);
  StampUpdateSequence(image);
  IoRequest io{1, reinterpret_cast<uint8_t*>(record), uint16_t(rs)};
  result = WriteAttrData(&vol, &mft, data(), uint64_t(number) * rs, io);
  if (result == NtfsOk && io.Count != rs) result = ErrIo;
  MemFree(record);
  if (result != NtfsOk) return result;
  // Flushed after the new record's bytes are written, and before the mirror is brought up to date.
  result = FlushFile(mft);
  if (result != NtfsOk) return result;
  SyncMftMirror(vol);
  return NtfsOk;
}
