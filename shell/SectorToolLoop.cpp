#include "shell/SectorToolLoop.h"

#include "core/Events.h"
#include "core/FormatArgs.h"
#include "core/MessageLine.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "ui/Commands.h"
#include "ui/MessageBox.h"

namespace {

constexpr DiskStatus WriteProtected = 0x03;

}  // namespace

bool SectorRangeFits(const PhysicalDisk* disk, int32_t first, int32_t count) {
  if (!disk || first < 0 || count < 1 || first >= disk->TotalSectors) return false;
  return int64_t(count) <= int64_t(disk->TotalSectors) - first;
}

bool EscapePolled() {
  Event event;
  if (!WaitEvent(event, EvAll, false)) return false;
  return event.what == EvKeyDown && event.keyCode == KbEsc;
}

void ShowCancelled() { MessageBox("\r\3Cancelled", nullptr, MbOk); }

void ShowErrorSummary(const char* readError, const char* writeError) {
  if (!readError && !writeError) return;
  FormatArgs args;
  args.PushText(readError ? readError : "").PushText(writeError ? writeError : "");
  MessageBox("%S\r%S", args, MbOk);
}

WriteConsent ConfirmSectorOverwrite(PhysicalDisk* disk, int32_t first, int32_t count) {
  FormatArgs args;
  args.Push32(uint32_t(count)).Push32(uint32_t(first));
  const uint16_t answer = MessageBox(
      "\3%lu sector(s) starting from physical\r\3sector %lu will be overwritten.\r\3Continue this operation?", args,
      MbOk | MbCancel | MbFocusLast);
  if (answer != CmdOk) return WriteConsent::Declined;
  if (!host::ConfirmDiskWrite(disk->BiosDrive)) {
    ShowMessageLine(DiskErrorText(WriteProtected));
    return WriteConsent::Refused;
  }
  return WriteConsent::Granted;
}
