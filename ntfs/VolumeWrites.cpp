// Enabling writes, and the clean-volume check.
#include "ntfs/VolumeWrites.h"

#include <algorithm>
#include <cstring>

#include "core/MemBlock.h"
#include "ntfs/ClusterAllocation.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"

namespace {

constexpr int32_t LogFileRecordNumber = 2;
constexpr int32_t VolumeRecordNumber = 3;
// $VOLUME_INFORMATION: major and minor version, then the flags.
constexpr RecordField VolumeFlags{0x0A, 2, "flags", "0x%04hx"};

// The $LogFile restart page and its restart area.
constexpr uint32_t RestartMagic = 0x52545352;  // "RSTR"
constexpr RecordField SystemPageSize{0x10, 4, "system page size", "%lu"};
constexpr RecordField RestartAreaOffset{0x18, 2, "restart area offset", "0x%04hx"};
constexpr RecordField CurrentLsn{0x00, 8, "current LSN", "%Iu"};
constexpr RecordField ClientInUseList{0x0C, 2, "clients in use", "0x%04hx"};
constexpr RecordField RestartFlags{0x0E, 2, "flags", "0x%04hx"};
constexpr uint16_t NoClient = 0xFFFF;
constexpr uint16_t RestartVolumeIsClean = 0x0002;
constexpr uint32_t PageBytes = 4096;

NtfsResult ReadStream(NtfsVolume& vol, int32_t record, uint32_t type, uint64_t offset, std::byte* buffer,
                      uint16_t count, uint16_t& got) {
  NtfsFile file;
  NtfsResult result = OpenFile(file, &vol, record);
  if (result != NtfsOk) return result;
  IoRequest request{0, reinterpret_cast<uint8_t*>(buffer), count};
  result = ReadAttrByName(file, type, {}, offset, request);
  got = result == NtfsOk ? request.Count : 0;
  CloseFile(file);
  return result;
}

// A restart page: -1 when it is no restart page, else whether it says
// that no client has changes open, with its current LSN.
int RestartPageClean(const std::byte* page, uint16_t size, uint64_t& lsn) {
  const RecordBytes in({page, size});
  if (in.U32(0) != RestartMagic) return -1;
  const uint64_t area = in.Get(RestartAreaOffset);
  // The restart area's fields lie before the first update-sequence word.
  if (area < 0x1E || area + RestartFlags.End() > 510) return -1;
  lsn = in.Get(CurrentLsn, area);
  return in.Get(ClientInUseList, area) == NoClient || (in.Get(RestartFlags, area) & RestartVolumeIsClean) ? 1 : 0;
}

bool LogFileClean(NtfsVolume& vol, bool& readable) {
  readable = false;
  auto* page = static_cast<std::byte*>(MemAlloc(PageBytes));
  if (!page) return false;
  uint16_t got = 0;
  bool clean = false;
  if (ReadStream(vol, LogFileRecordNumber, AttrData, 0, page, PageBytes, got) == NtfsOk && got > 0) {
    readable = true;
    // An emptied log (as mkntfs and ntfsfix leave it) is all 0xFF.
    clean = std::all_of(page, page + got, [](std::byte b) { return b == std::byte{0xFF}; });
    uint64_t lsn0 = 0, lsn1 = 0;
    const int first = clean ? 1 : RestartPageClean(page, got, lsn0);
    if (!clean && first >= 0) {
      // Of the two restart pages the later one holds.
      const uint32_t pageSize = uint32_t(RecordBytes({page, got}).Get(SystemPageSize));
      uint16_t got1 = 0;
      int second = -1;
      if (pageSize >= 512 && pageSize <= 65536 &&
          ReadStream(vol, LogFileRecordNumber, AttrData, pageSize, page, PageBytes, got1) == NtfsOk)
        second = RestartPageClean(page, got1, lsn1);
      clean = second >= 0 && lsn1 > lsn0 ? second == 1 : first == 1;
    }
  }
  MemFree(page);
  return clean;
}

}  // namespace

VolumeState CheckVolumeState(NtfsVolume& vol) {
  NtfsFile file;
  if (OpenFile(file, &vol, VolumeRecordNumber) != NtfsOk) return VolumeState::Unreadable;
  std::byte info[12] = {};
  IoRequest request{0, reinterpret_cast<uint8_t*>(info), sizeof info};
  const NtfsResult read = ReadAttrByName(file, AttrVolumeInformation, {}, 0, request);
  CloseFile(file);
  if (read != NtfsOk || request.Count < VolumeFlags.End()) return VolumeState::Unreadable;
  if (RecordBytes(info).Get(VolumeFlags) & VolumeIsDirty) return VolumeState::Dirty;
  bool readable = false;
  if (!LogFileClean(vol, readable)) return readable ? VolumeState::LogNotClean : VolumeState::Unreadable;
  return VolumeState::Clean;
}

bool EnableVolumeWrites(NtfsVolume& vol) {
  if (vol.WriteReady) return true;
  if (!vol.SystemFiles || !vol.Mft()->Record || !vol.Bitmap) return false;
  if (CheckVolumeState(vol) != VolumeState::Clean) return false;
  // The allocator reads the bitmap block by block: its runs stay loaded.
  int index = 0;
  if (!FindAndLoadAttr(*vol.Bitmap, AttrData, {}, index)) return false;
  InitMftZone(vol);
  vol.WriteReady = 1;
  return true;
}
