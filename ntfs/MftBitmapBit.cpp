// Bits of the $MFT's $BITMAP.
#include "ntfs/MftBitmapBit.h"

#include "ntfs/AttrWrite.h"
#include "ntfs/FlushFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"

// One byte is changed through the $MFT's own attribute, so the seven neighbour bits, which belong
// to other records, go back as they were read. FlushFile runs only once that byte has been written
// whole.
NtfsResult SetMftRecordBit(NtfsVolume& vol, int32_t number, bool inUse) {
  NtfsFile* mft = vol.Mft();
  int index = 0;
  NtfsAttr* bitmap = mft ? FindAndLoadAttr(*mft, AttrBitmap, {}, index) : nullptr;
  if (!bitmap || number < 0 || uint64_t(number) / 8 >= bitmap->DataSize) return ErrInvalid;
  uint8_t byte = 0;
  IoRequest read{0, &byte, 1};
  NtfsResult result = ReadAttrData(&vol, mft, *bitmap, uint64_t(number) / 8, read);
  if (result != NtfsOk) return result;
  if (read.Count != 1) return ErrIo;
  // Bits count from the low end: record 27 is bit 3 of byte 3, mask 0x08.
  const auto mask = uint8_t(1u << (number % 8));
  byte = inUse ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
  IoRequest write{1, &byte, 1};
  result = WriteAttrData(&vol, mft, mft->Attrs[index], uint64_t(number) / 8, write);
  if (result == NtfsOk && write.Count != 1) result = ErrIo;
  return result != NtfsOk ? result : FlushFile(*mft);
}
