/*
 * Turns a boot sector into mount parameters and loops over form, check and question until the
 * volume is opened, the user cancels, or a detection range is handed back. The form and the check
 * share `params` and `corrected`, so each pass starts from the values the last one left.
 */
#include "ntfsui/MountFromBootSector.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/FormatArgs.h"
#include "disk/ParameterForms.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/NtfsBootSector.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/NtfsVolumeParams.h"
#include "ntfs/RecordBytes.h"
#include "ui/Commands.h"
#include "ui/MessageBox.h"

namespace {

constexpr char AskDetectWithoutMft[] = "\3Press <Ok> to auto detect NTFS parameters.\r\3Otherwise work without mft.";
constexpr char AskDetectOrRetry[] = "\3Press <Ok> to auto detect NTFS parameters.\r\3Otherwise set another parameters.";

bool AskDetection(const char* text) { return MessageBox(text, FormatArgs(), MbOk | MbCancel) == CmdOk; }

// The volume's sectors as a scan range, kept on the disk.
void ScanRange(const PhysicalDisk* disk, const NtfsVolumeParams& p, int32_t& first, int32_t& last) {
  const int32_t lastSector = std::max(disk->TotalSectors - 1, 0);
  // On a disk of 1000 sectors, a volume at 900 with 200 sectors gives 900..999; with 0 sectors it
  // gives 900..900, never an empty range.
  const int64_t end = std::min<int64_t>(int64_t(p.StartSector) + p.TotalSectors, disk->TotalSectors);
  first = std::clamp(p.StartSector, 0, lastSector);
  last = int32_t(std::max<int64_t>(end - 1, first));
}

}  // namespace

NtfsVolume* MountFromBootSector(PhysicalDisk* disk, int32_t sector, bool primary, int32_t& first, int32_t& last) {
  first = -1;
  if (!disk) return nullptr;
  // A sector that cannot be read leaves zeros, which the check refuses.
  std::array<std::byte, 512> boot{};
  ReadDiskBytes(disk, sector, 0, boot.data(), uint32_t(boot.size()));
  int64_t start = sector;
  if (!primary) {
    const RecordBytes in(boot);
    // A backup at sector 1062 with a total of 999 puts the start at 63.
    start -= int64_t(uint32_t(in.Get(NtfsBootSector::TotalSectors)));
  }
  NtfsVolumeParams params;
  // Clamping keeps an impossible start negative: 100 - 4294967295 would wrap to 101 in 32 bits.
  ParamsFromBootSector(int32_t(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX)), boot, params);

  bool corrected = false;
  bool askedWithoutMft = false;
  for (;;) {
    if (RunMountNtfsDialog(params, corrected) != CmdOk) return nullptr;
    const bool valid = ValidateVolumeParams(disk, params, corrected);
    const bool hasMft = params.MftCluster != 0 || params.MftMirrCluster != 0;
    if (valid && (hasMft || askedWithoutMft)) return OpenVolume(disk, params);
    // The check changed the parameters, so the form shows them again without a question.
    if (!valid && corrected) continue;
    if (valid) {
      // Set before the question: after Cancel, confirming valid parameters without an MFT opens
      // the volume without asking again.
      askedWithoutMft = true;
      if (!AskDetection(AskDetectWithoutMft)) continue;
    } else if (!AskDetection(AskDetectOrRetry)) {
      continue;
    }
    ScanRange(disk, params, first, last);
    return nullptr;
  }
}
