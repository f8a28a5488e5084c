#include "shell/SectorTools.h"

#include <algorithm>
#include <cstring>

#include "core/DosFile.h"
#include "core/Events.h"
#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "disk/ParameterForms.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "shell/SectorToolLoop.h"
#include "ui/Commands.h"
#include "ui/MessageBox.h"
#include "viewer/ViewCommands.h"

namespace {

// What a copy to a file moves at a time: 127 sectors of 512 bytes, the
// most one BIOS call moves and one DOS write takes.
constexpr uint32_t CopyRunBytes = 65024;

// The range the user chose, proposed from start (0 when start is -1) with
// the given count; false when the form was cancelled or the range does not
// lie on the disk.
bool AskSectorRange(PhysicalDisk* disk, int32_t start, int32_t& first, int32_t& count) {
  first = start < 0 ? 0 : start;
  if (RunSelectSectorsDialog(first, count) != CmdOk) return false;
  return SectorRangeFits(disk, first, count);
}

void ShowSectorProgress(const char* format, int64_t sector, int32_t done, int32_t count) {
  FormatArgs args;
  args.Push32(uint32_t(sector)).Push32(uint32_t(Percent(done, count)));
  ShowMessageLineF(format, args);
}

// After sectors were written: the partition list is read again when a
// table was among them, the summary is shown, and then the views are told
// to reload. The broadcast comes last: a message box's modal loop would
// take it and it would never reach the views.
void EndWrite(PhysicalDisk* disk, int32_t first, int32_t written, const char* readError, const char* writeError) {
  if (written > 0) InvalidatePartitionsOnWrite(disk, first, written);
  ShowErrorSummary(readError, writeError);
  if (written > 0) PostCommand((uint32_t(EvBroadcast) << 16) | CmdSectorWritten, first);
}

struct FileCopy {
  int32_t first = 0;
  int32_t written = 0;  // sectors the loop went through
  bool readError = false;
  bool writeError = false;
};

// The part of WriteFileToSectors while the file is open: the range, the
// question and the copy. The caller closes the file whatever happens here.
void CopyFileToSectors(PhysicalDisk* disk, DosHandle file, int32_t start, FileCopy& copy) {
  // Only whole sectors of the file are written; a partial tail is left.
  const int64_t size = DosFileSize(file);
  const int64_t whole = size > 0 ? size / disk->SectorSize : 0;
  const int32_t n = whole > INT32_MAX ? INT32_MAX : int32_t(whole);
  if (n == 0) return;
  int32_t count = n;
  if (!AskSectorRange(disk, start, copy.first, count) || count > n) return;
  switch (ConfirmSectorOverwrite(disk, copy.first, count)) {
    case WriteConsent::Declined: return;
    case WriteConsent::Refused: copy.writeError = true; return;
    case WriteConsent::Granted: break;
  }
  auto* buffer = static_cast<uint8_t*>(MemAlloc(disk->SectorSize));
  if (!buffer) return;
  LoopEnd end = LoopEnd::Done;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t s = copy.first + i;
    uint16_t done = 0;
    if (!DosRead(file, buffer, disk->SectorSize, done) || done != disk->SectorSize) {
      copy.readError = true;
      end = LoopEnd::Stopped;
      break;
    }
    if (!WriteDiskSector(disk, s, buffer)) copy.writeError = true;
    ++copy.written;
    ShowSectorProgress("sector: %11lu %ld%%  Press <Esc> to cancel", int64_t(s) + 1, copy.written, count);
    if (EscapePolled()) {
      end = LoopEnd::Cancelled;
      break;
    }
  }
  MemFree(buffer);
  ShowLoopEnd(end, copy.writeError, copy.written, count, "written");
  if (end == LoopEnd::Cancelled) ShowCancelled();
}

// The file for "Write sectors to file": created, or an existing one
// replaced once the user agreed; NoHandle when refused or when it cannot be
// made (the message says why).
DosHandle CreateSectorFile(const char* name) {
  constexpr char CouldNotCreate[] = "\3Could not create: %S\r\3%S";
  if (IsBlankName(name)) {
    ShowCouldNotCreate(CouldNotCreate, name);
    return NoHandle;
  }
  DosHandle file = DosOpenEx(name, DosModeReadWrite, DosActionCreateNew, 0, LongNameFlags);
  if (file != NoHandle) return file;
  if (DosError != DosErrFileExists) {
    ShowCouldNotCreate(CouldNotCreate, name);
    return NoHandle;
  }
  // Asked only when it could be replaced: opened for writing, untouched.
  file = DosOpenEx(name, DosModeReadWrite, DosActionOpen, 0, LongNameFlags);
  if (file == NoHandle) {
    ShowCouldNotCreate(CouldNotCreate, name);
    return NoHandle;
  }
  DosClose(file);
  FormatArgs args;
  args.PushText(name);
  if (MessageBox("\3Replace the existing file?\r\3%S", args, MbYes | MbNo | MbFocusLast) != CmdYes) return NoHandle;
  file = DosCreate(name, 0, LongNameFlags);
  if (file == NoHandle) ShowCouldNotCreate(CouldNotCreate, name);
  return file;
}

}  // namespace

void WriteSectorsToFile(PhysicalDisk* disk, int32_t start) {
  int32_t first = 0, count = 1;
  if (!AskSectorRange(disk, start, first, count)) return;

  char prompt[40 + 9 + 80 + 1];
  FormatArgs countArg;
  countArg.Push32(uint32_t(count));
  char* at = FormatText(prompt, "Write %lu sector(s) (", countArg, 40);
  at = FormatSize(at, uint32_t(count), disk->SectorSize);
  FormatArgs firstArg;
  firstArg.Push32(uint32_t(first));
  FormatText(at, ") starting\rfrom physical sector %lu to file:", firstArg, 80);
  char name[MaxNameText + 1] = "";
  if (StringInputBox("\3Write sectors to file", prompt, name) != CmdOk) return;

  // The copy goes in runs of whole sectors, each read in large calls past
  // the sector cache (a failed sector still reads as zeros), written in
  // one call, with its progress and the Esc poll once: a sector at a time
  // costs several times the copy itself.
  const int32_t run = std::max<int32_t>(1, int32_t(CopyRunBytes / disk->SectorSize));
  auto* buffer = static_cast<uint8_t*>(MemAlloc(int32_t(run * disk->SectorSize)));
  if (!buffer) return;
  bool readError = false, writeError = false;
  const DosHandle file = CreateSectorFile(name);
  if (file != NoHandle) {
    LoopEnd end = LoopEnd::Done;
    int32_t copied = 0;
    for (int32_t i = 0; i < count;) {
      const int32_t n = std::min(run, count - i);
      const uint16_t bytes = uint16_t(n * disk->SectorSize);
      if (ReadDiskSectors(disk, first + i, n, buffer) != 0) readError = true;
      uint16_t done = 0;
      if (!DosWrite(file, buffer, bytes, done) || done != bytes) {
        writeError = true;
        end = LoopEnd::Stopped;
        // The progress of the last sector that went whole into the file.
        copied = i + done / int32_t(disk->SectorSize);
        if (copied > 0)
          ShowSectorProgress(" sector: %11lu %ld%%  Press <Esc> to cancel", int64_t(first) + copied, copied, count);
        break;
      }
      i += n;
      copied = i;
      ShowSectorProgress(" sector: %11lu %ld%%  Press <Esc> to cancel", int64_t(first) + i, i, count);
      if (EscapePolled()) {
        end = LoopEnd::Cancelled;
        break;
      }
    }
    // A close that could not write what it held is a write error too.
    if (!DosClose(file)) {
      writeError = true;
      if (end == LoopEnd::Done) end = LoopEnd::Stopped;
    }
    ShowLoopEnd(end, readError, copied, count, "copied");
    if (end == LoopEnd::Cancelled) ShowCancelled();
  }
  MemFree(buffer);
  ShowErrorSummary(readError ? ReadDataErrorText : nullptr, writeError ? WriteFileErrorText : nullptr);
}

void WriteFileToSectors(PhysicalDisk* disk, int32_t start) {
  char name[MaxNameText + 1] = "";
  if (RunOpenFileDialog(name) != CmdOk) return;
  const DosHandle file = DosOpen(name, DosModeRead);
  if (file == NoHandle) {
    FormatArgs args;
    args.PushText(name);
    MessageBox("\3Could not open \r\3\"%S\"", args, MbOk);
    return;
  }
  FileCopy copy;
  CopyFileToSectors(disk, file, start, copy);
  DosClose(file);
  EndWrite(disk, copy.first, copy.written, copy.readError ? ReadFileErrorText : nullptr,
           copy.writeError ? WriteDataErrorText : nullptr);
}

void FillZeroSectors(PhysicalDisk* disk, int32_t start) {
  int32_t first = 0, count = 1;
  if (!AskSectorRange(disk, start, first, count)) return;
  switch (ConfirmSectorOverwrite(disk, first, count)) {
    case WriteConsent::Declined: return;
    case WriteConsent::Refused: ShowErrorSummary(nullptr, WriteDataErrorText); return;
    case WriteConsent::Granted: break;
  }
  auto* buffer = static_cast<uint8_t*>(MemAlloc(disk->SectorSize));
  if (!buffer) return;
  std::memset(buffer, 0, disk->SectorSize);
  bool writeError = false;
  int32_t written = 0;
  LoopEnd end = LoopEnd::Done;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t s = first + i;
    if (!WriteDiskSector(disk, s, buffer)) writeError = true;
    ++written;
    ShowSectorProgress("sector: %11lu %ld%%  Press <Esc> to cancel", int64_t(s) + 1, written, count);
    if (EscapePolled()) {
      end = LoopEnd::Cancelled;
      break;
    }
  }
  MemFree(buffer);
  ShowLoopEnd(end, writeError, written, count, "zero-filled");
  if (end == LoopEnd::Cancelled) ShowCancelled();
  EndWrite(disk, first, written, nullptr, writeError ? WriteDataErrorText : nullptr);
}
