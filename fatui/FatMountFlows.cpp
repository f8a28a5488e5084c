#include "fatui/FatMountFlows.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "core/FormatArgs.h"
#include "disk/BootSectorBytes.h"
#include "disk/PhysicalDisk.h"
#include "fat/FatDetector.h"
#include "fat/FatVolume.h"
#include "ui/Button.h"
#include "ui/Commands.h"
#include "ui/CommandSet.h"
#include "ui/FormDialog.h"
#include "ui/MessageBox.h"
#include "ui/StaticText.h"
#include "shell/Commands.h"

namespace {

constexpr char AskDetectInvalidRoot[] =
    "\3Press <Ok> to auto detect FAT parameters.\r\3Otherwise work with invalid root.";
constexpr char AskDetectOrRetry[] =
    "\3Press <Ok> to auto detect FAT parameters.\r\3Otherwise set another parameters.";

// Where a FAT32 boot sector names its backup copy, and where the copy lies
// when it names none.
constexpr std::size_t BackupSectorAt = 0x32;
constexpr int32_t UsualBackupDistance = 6;

FatDetection* detection = nullptr;

// The form's record: the parameters' fields one after the other, as the
// lines transfer them (the parameters themselves have padding).
struct FormField {
  std::size_t offset;  // in FatVolumeParams
  uint8_t size;
  const char* format;
};
constexpr FormField FormFields[] = {
    {offsetof(FatVolumeParams, BytesPerSector), 2, "%hu"},
    {offsetof(FatVolumeParams, SectorsPerCluster), 2, "%hu"},
    {offsetof(FatVolumeParams, ReservedSectors), 2, "%hu"},
    {offsetof(FatVolumeParams, FatCount), 2, "%hu"},
    {offsetof(FatVolumeParams, RootEntries), 2, "%hu"},
    {offsetof(FatVolumeParams, TotalSectors), 4, "%lu"},
    {offsetof(FatVolumeParams, SectorsPerFat), 4, "%lu"},
    {offsetof(FatVolumeParams, RootCluster), 4, "%lu"},
    {offsetof(FatVolumeParams, Type), 2, "%hu"},
    {offsetof(FatVolumeParams, StartSector), 4, "%lu"},
    {offsetof(FatVolumeParams, ActiveFat), 2, "%hu"},
};
constexpr std::size_t FormRecordSize = 30;

// The lines are added from the last field up (so that Tab walks them from
// the first field down): the record holds the fields in that order.
void ToRecord(const FatVolumeParams& p, std::array<std::byte, FormRecordSize>& record) {
  std::size_t at = 0;
  for (std::size_t i = std::size(FormFields); i-- > 0;) {
    const FormField& f = FormFields[i];
    std::memcpy(record.data() + at, reinterpret_cast<const std::byte*>(&p) + f.offset, f.size);
    at += f.size;
  }
}

void FromRecord(const std::array<std::byte, FormRecordSize>& record, FatVolumeParams& p) {
  std::size_t at = 0;
  for (std::size_t i = std::size(FormFields); i-- > 0;) {
    const FormField& f = FormFields[i];
    std::memcpy(reinterpret_cast<std::byte*>(&p) + f.offset, record.data() + at, f.size);
    at += f.size;
  }
}

bool AskDetection(const char* text) { return MessageBox(text, FormatArgs(), MbOk | MbCancel) == CmdOk; }

// The volume's sectors as a scan range, kept on the disk.
void ScanRange(const PhysicalDisk* disk, const FatVolumeParams& p, int32_t& first, int32_t& last) {
  const int32_t lastSector = std::max(disk->TotalSectors - 1, 0);
  const int64_t end = std::min<int64_t>(int64_t(p.StartSector) + std::max(p.TotalSectors, 0), disk->TotalSectors);
  first = std::clamp(p.StartSector, 0, lastSector);
  last = int32_t(std::max<int64_t>(end - 1, first));
}

// The start of the volume whose FAT32 backup boot sector lies at `sector`.
int64_t VolumeStartOfCopy(int32_t sector, std::span<const uint8_t> boot) {
  const uint32_t named = SectorBytes(boot).U16(BackupSectorAt);
  const int64_t distance = named == 0 || named == 0xFFFF ? UsualBackupDistance : named;
  return int64_t(sector) - distance;
}

// The form until its values can be used, each refusal told by the check
// on the message line (and mended where it can be); nil when cancelled.
FatVolume* MountThroughForm(PhysicalDisk* disk, FatVolumeParams params) {
  bool corrected = false;
  for (;;) {
    if (RunMountFatDialog(params, corrected) != CmdOk) return nullptr;
    if (FatParamsUsable(disk, params)) return FatOpenVolume(disk, params);
    bool rootError = false;
    FatValidateVolumeParams(disk, params, corrected, rootError);
  }
}

int64_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }

}  // namespace

uint16_t RunMountFatDialog(FatVolumeParams& params, bool corrected) {
  constexpr int Width = 45, Height = 16;
  auto* form = new FormDialog(Rect(0, 0, Width, Height), "\3Mount FAT disk");
  if (!form) return CmdCancel;
  bool whole = true;
  auto take = [&](View* view) {
    if (view)
      form->Insert(view);
    else
      whole = false;
  };
  take(new StaticText(Rect(3, 2, 29, 13),
                      "Bytes per Sector:\rSectors per Cluster:\rReserved Sectors Number:\rNumber of FATs:\r"
                      "Root Dir Entries Number:\rTotal Sectors Number:\rSectors per FAT:\r"
                      "Root Cluster (for FAT32):\rFAT12/FAT16/FAT32(0/1/2):\rStart Sector:\r"
                      "use FAT# (0=without FAT):"));
  // Tab walks from a view to the one inserted before it: the buttons come
  // after the last line, the first line after the buttons.
  constexpr int LastRow = 2 + int(std::size(FormFields)) - 1;
  take(new Button(Rect(25, 14, 36, 16), "&Cancel", CmdCancel, 0));
  take(new Button(Rect(10, 14, 21, 16), "&OK", CmdOk, BfDefault));
  if (corrected) take(new StaticText(Rect(3, LastRow + 1, Width - 3, LastRow + 2), "\3corrected; try again"));
  InputLine* first = nullptr;
  int row = LastRow;
  for (std::size_t i = std::size(FormFields); i-- > 0;) {
    const FormField& f = FormFields[i];
    InputLine* line = whole ? form->AddInputLine(Rect(29, row, 42, row + 1), f.size, 0, f.format) : nullptr;
    if (!line) whole = false;
    first = line;
    --row;
  }
  uint16_t result = CmdCancel;
  if (whole && first) {
    first->Select();
    std::array<std::byte, FormRecordSize> record{};
    ToRecord(params, record);
    result = ExecuteDialog(form, std::span<std::byte>(record));
    if (result == CmdOk) FromRecord(record, params);
  }
  DestroyView(form);
  return result;
}

FatVolume* FatMountFromBootSector(PhysicalDisk* disk, int32_t sector, bool primary, int32_t& first, int32_t& last) {
  first = -1;
  if (!disk) return nullptr;
  // A sector that cannot be read leaves zeros, which the check refuses.
  std::array<uint8_t, 512> boot{};
  ReadDiskBytes(disk, sector, 0, boot.data(), uint32_t(boot.size()));
  const int64_t start = primary ? sector : VolumeStartOfCopy(sector, boot);
  FatVolumeParams params;
  FatParamsFromBootSector(int32_t(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX)), boot, params);

  bool corrected = false;
  bool askedRoot = false;
  for (;;) {
    if (RunMountFatDialog(params, corrected) != CmdOk) return nullptr;
    bool rootError = false;
    if (FatValidateVolumeParams(disk, params, corrected, rootError)) return FatOpenVolume(disk, params);
    if (corrected) continue;
    if (rootError) {
      // Asked once: the user knows, and works with the root as it is.
      if (askedRoot) return FatOpenVolume(disk, params);
      if (!AskDetection(AskDetectInvalidRoot)) {
        askedRoot = true;
        continue;
      }
    } else if (!AskDetection(AskDetectOrRetry)) {
      continue;
    }
    ScanRange(disk, params, first, last);
    return nullptr;
  }
}

FatVolumeParams DetectedFatVolumeParams(const PhysicalDisk& disk, const FoundFatVolume& f) {
  FatVolumeParams p;
  const int64_t bps = disk.SectorSize;
  const int64_t spc = f.SectorsPerCluster;
  const int64_t spt = disk.SectorsPerTrack;
  const int64_t dataStart = f.DataStart;
  const bool fat1 = f.Fat1Found != 0, fat2 = f.Fat2Found != 0;
  const bool table = fat1 || fat2;
  int64_t room = int64_t(disk.TotalSectors) - dataStart;
  int64_t fats = 2;
  int64_t perFat = 0;
  int64_t rootSectors = 0;
  int64_t start = 0;
  int64_t reserved = 0;
  // A detected geometry has a cluster size; a nonsensical one leads no
  // division astray here and is refused by the form's check.
  const int64_t clusters = Div(room, spc);
  if (f.Kind == 2) {
    const int64_t perSector = bps / 4;
    if (fat1) {
      if (!fat2) fats = 1;
      perFat = (dataStart - f.FatPosition) / fats;
    } else if (fat2) {
      perFat = dataStart - f.FatPosition;
    } else {
      perFat = Div(clusters + perSector - 1, perSector);
      if (2 * perFat > dataStart - 1) perFat = (dataStart - 1) / 2;
    }
    // A backup boot sector lies that far into its volume.
    start = f.BootSector != -1 ? std::max<int64_t>(0, int64_t(f.BootSector) - f.BootBackupOffset)
                               : Div(dataStart - fats * perFat - 8, spt) * spt;
    if (!table && start + 8 + 2 * perFat > dataStart) fats = 1;
    reserved = dataStart - fats * perFat - start;
    p.RootCluster = f.RootCluster != -1 ? f.RootCluster : 2;
    p.Type = Fat32;
  } else {
    const bool fat12 = f.Kind == FoundKindFat12;
    const int64_t perSector = bps / 2;
    if (f.RootDirectorySector != -1 && table) {
      if (fat1) {
        if (!fat2) fats = 1;
        perFat = (f.RootDirectorySector - f.FatPosition) / fats;
      } else {
        perFat = f.RootDirectorySector - f.FatPosition;
      }
    } else {
      // A FAT12 entry takes a byte and a half.
      perFat = fat12 ? Div(((clusters + 2) * 3 + 1) / 2 + bps - 1, bps) : Div(clusters + perSector - 1, perSector);
      if (2 * perFat > dataStart - 2) perFat = (dataStart - 2) / 2;
    }
    rootSectors = f.RootDirectorySector != -1 ? dataStart - f.RootDirectorySector
                                              : std::min<int64_t>(32, dataStart - 1 - fats * perFat);
    start = f.BootSector != -1 ? f.BootSector : Div(dataStart - fats * perFat - rootSectors - 1, spt) * spt;
    if (!table && start + 1 + rootSectors + 2 * perFat > dataStart) fats = 1;
    reserved = dataStart - fats * perFat - rootSectors - start;
    p.RootCluster = 0;
    p.Type = fat12 ? Fat12 : Fat16;
    p.RootEntries = uint16_t(std::clamp<int64_t>(bps / 32 * rootSectors, 0, 0xFFFF));
  }
  // With a table the volume has no more clusters than the table describes.
  if (table) {
    const int64_t largest = f.Kind == FoundKindFat12 ? bps * 2 * perFat / 3 - 2
                                                     : (f.Kind == 2 ? bps / 4 : bps / 2) * perFat - 2;
    if (Div(room, spc) > largest) room = std::max<int64_t>(largest, 0) * spc;
  }
  const int64_t total = reserved + fats * perFat + rootSectors + room;
  auto to32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  auto to16 = [](int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 0xFFFF)); };
  p.BytesPerSector = disk.SectorSize;
  p.SectorsPerCluster = f.SectorsPerCluster;
  p.ReservedSectors = to16(reserved);
  p.FatCount = to16(fats);
  p.TotalSectors = to32(total);
  p.SectorsPerFat = to32(perFat);
  p.StartSector = to32(start);
  p.ActiveFat = !table ? 0 : fat1 ? 1 : 2;
  return p;
}

FatDetection* CurrentFatDetection() { return detection; }
void SetFatDetection(FatDetection* d) { detection = d; }

FatVolume* MountDetectedFatVolume(PhysicalDisk* disk, const FoundFatVolume& found) {
  if (!disk) return nullptr;
  return MountThroughForm(disk, DetectedFatVolumeParams(*disk, found));
}

FatVolume* FatOpenDetectedVolume(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last) {
  if (!disk || !detection) return nullptr;
  FoundFatVolume chosen;
  if (!detection->ChooseVolume(disk, row, first, last, chosen)) return nullptr;
  EnableCommand(CmdToggleFilesPanel, true);
  return MountDetectedFatVolume(disk, chosen);
}
