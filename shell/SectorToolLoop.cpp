/*
 * Gives the sector loops their shared checks, questions and closing messages. A tool validates its
 * range first, obtains consent if it writes to the disk, polls for Esc while it runs, then reports
 * how far it got and which errors occurred. The functions keep no state of their own; failure
 * reasons come from the global DosError.
 */
#include "shell/SectorToolLoop.h"

#include "core/DosFile.h"
#include "core/Events.h"
#include "core/FormatArgs.h"
#include "core/FormatText.h"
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
  // Subtracting avoids the overflow that first + count could cause. With 1000 sectors and first
  // 990, a count of 10 fits and 11 does not.
  return int64_t(count) <= int64_t(disk->TotalSectors) - first;
}

bool EscapePolled() {
  Event event;
  if (!WaitEvent(event, EvAll, false)) return false;
  return event.what == EvKeyDown && event.keyCode == KbEsc;
}

void ShowCancelled() { MessageBox("\r\3Cancelled", nullptr, MbOk); }

void ShowLoopEnd(LoopEnd end, bool errors, int32_t done, int32_t count, const char* verb) {
  FormatArgs args;
  switch (end) {
    case LoopEnd::Done:
      // Only a finished loop mentions errors here; the other two endings ignore the flag and show
      // the total instead.
      args.PushText(errors ? " Done with errors" : " Done").Push32(uint32_t(done)).PushText(verb);
      ShowMessageLineF("%S: %lu sector(s) %S", args);
      return;
    case LoopEnd::Cancelled:
    case LoopEnd::Stopped:
      args.PushText(end == LoopEnd::Cancelled ? " Cancelled" : " Stopped by an error")
          .Push32(uint32_t(done))
          .Push32(uint32_t(count))
          .PushText(verb);
      ShowMessageLineF("%S: %lu of %lu sector(s) %S", args);
      return;
  }
}

bool IsBlankName(const char* name) {
  // A null name skips the loop and counts as blank.
  for (const char* c = name; c && *c; ++c)
    if (*c != ' ') return false;
  return true;
}

const char* CreateFailureReason(const char* name, char* buffer, std::size_t size) {
  if (IsBlankName(name)) return "no file name";
  // DosError must still hold the failed call's code, so no other DOS call may come between the
  // failure and this.
  switch (DosError) {
    case DosErrInAttachedData: return "in an attached drive's data";
    case DosErrAccessDenied: return "no permission";
    case DosErrDiskFull: return "no space left";
    case DosErrPathNotFound: return "no such folder";
    case DosErrWriteProtected: return "write-protected";
    default:
      // The size must be at least 1, as size - 1 would wrap at 0. The result then points into the
      // caller's buffer, not to a literal.
      FormatText(buffer, "DOS error %u", FormatArgs().Push32(DosError), uint16_t(size - 1));
      return buffer;
  }
}

void ShowCouldNotCreate(const char* format, const char* name) {
  // Must outlive the MessageBox call, because the reason may be text stored here.
  char number[24];
  FormatArgs args;
  args.PushText(CreateFailureReason(name, number, sizeof number)).PushText(name);
  MessageBox(format, args, MbOk);
}

void ShowErrorSummary(const char* readError, const char* writeError) {
  if (!readError && !writeError) return;
  FormatArgs args;
  // A missing text becomes an empty one, since the format takes two.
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
    // The line shows the write-protected text whatever made the host refuse.
    ShowMessageLine(DiskErrorText(WriteProtected));
    return WriteConsent::Refused;
  }
  return WriteConsent::Granted;
}
