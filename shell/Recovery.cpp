#include "shell/Recovery.h"

#include <algorithm>
#include <cstring>

#include "core/DosFile.h"
#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "disk/ParameterForms.h"
#include "disk/PhysicalDisk.h"
#include "shell/Commands.h"
#include "shell/RecoveryName.h"
#include "shell/SectorToolLoop.h"
#include "ui/Commands.h"
#include "ui/InputBox.h"
#include "ui/MessageBox.h"
#include "viewer/ObjectDescriptor.h"

char RecoveryDirectory[PathBufferSize] = {};
char RecoveryFileName[PathBufferSize] = {};
const ObjectDescriptor* RecoverySource = nullptr;
int32_t RecoverySectors = 0;
RecoveryNameProc RecoveryNameOf = nullptr;

namespace {

constexpr std::size_t MaxPath = PathBufferSize - 1;
constexpr std::size_t MaxTempText = 258;

void Post(uint16_t command, ObjectDescriptor& descriptor) {
  PostCommand((uint32_t(EvCommand) << 16) | command, reinterpret_cast<intptr_t>(&descriptor));
}

void ShowNamed(const char* format, const char* name) {
  FormatArgs args;
  args.PushText(name);
  MessageBox(format, args, MbOk);
}

constexpr char CouldNotCreate[] = "\3Could not create: %S\r\3\"%S\"";

// The file being written: its handle (NoHandle once closed), the bytes it
// holds, and whether this recovery made it (it did not exist before).
struct Target {
  DosHandle handle = NoHandle;
  int64_t bytes = 0;
  bool created = false;
};

// Creates the file named; the target's handle is NoHandle when it cannot be
// made (a blank name makes none).
Target CreateTarget(const char* name) {
  Target target;
  if (IsBlankName(name)) return target;
  target.handle = DosCreate(name, 0, LongNameFlags);
  target.created = target.handle != NoHandle && DosOpenAction == 2;
  return target;
}

void CloseTarget(Target& target) {
  if (target.handle != NoHandle) DosClose(target.handle);
  target.handle = NoHandle;
}

// A file that this recovery made and that got nothing (its disk was full)
// is not left behind when the copy goes on elsewhere.
void DropIfEmpty(Target& target, const char* name) {
  CloseTarget(target);
  if (target.created && target.bytes == 0) DosDelete(name);
  target.created = false;
}

// Appends count bytes; the bytes that reached the file, or -1 when that
// cannot be told. A failed or short write is measured by the file's size.
int64_t Append(Target& target, const uint8_t* data, uint32_t count) {
  uint16_t done = 0;
  if (DosWrite(target.handle, data, uint16_t(count), done) && done == count) {
    target.bytes += count;
    return count;
  }
  const int64_t size = DosSeek(target.handle, 0, 2);
  if (size < 0) return -1;
  const int64_t written = size - target.bytes;
  if (written < 0 || written > count) return -1;
  target.bytes = size;
  return written;
}

struct Copy {
  Target target;
  int32_t continuation = 0;             // the number of the last continuation name
  char firstName[PathBufferSize] = {};  // the recovery's first file
  bool readError = false;
  bool writeError = false;
  bool cancelled = false;
};

// The target is full: asks for the next file until one takes some of the
// rest of the sector (it may fill up as well) or the user cancels. False
// when cancelled.
bool ContinueInNextFile(Copy& copy, const uint8_t* data, uint32_t count, uint32_t& put) {
  DropIfEmpty(copy.target, RecoveryFileName);
  NextContinuationName(RecoveryFileName, copy.continuation, copy.firstName);
  for (;;) {
    char* name = RecoveryFileName;
    if (InputBox("\3Recovery to file", "Can't write more. Continue writing to the next file:", "%S",
                 uint16_t(MaxPath), name) != CmdOk) {
      copy.cancelled = true;
      return false;
    }
    copy.target = CreateTarget(RecoveryFileName);
    if (copy.target.handle == NoHandle) {
      ShowCouldNotCreate(CouldNotCreate, RecoveryFileName);
      continue;
    }
    const int64_t written = Append(copy.target, data + put, count - put);
    if (written <= 0) {
      // Nothing of it is in the file, which goes again: the same name may
      // be given again or another one.
      DropIfEmpty(copy.target, RecoveryFileName);
      ShowNamed("\3Could not write to \r\3\"%S\"", RecoveryFileName);
      continue;
    }
    put += uint32_t(written);
    return true;
  }
}

// One sector's bytes into the files; false when the copy ends here.
bool PutSector(Copy& copy, const uint8_t* data, uint32_t count) {
  if (count == 0) return true;
  const int64_t written = Append(copy.target, data, count);
  if (written < 0) {
    copy.writeError = true;
    return false;
  }
  // A file that took less than all is full; a continuation file may fill
  // up as well.
  for (uint32_t put = uint32_t(written); put < count;)
    if (!ContinueInNextFile(copy, data, count, put)) return false;
  return true;
}

void CopyObject(const ObjectDescriptor& source, int32_t sectors, Copy& copy) {
  const uint16_t sectorSize = source.Disk->SectorSize;
  auto* buffer = static_cast<uint8_t*>(MemAlloc(sectorSize));
  if (!buffer) {
    MessageBox("\r\3Out of memory", nullptr, MbOk);
    return;
  }
  std::memcpy(copy.firstName, RecoveryFileName, PathBufferSize);
  copy.target = CreateTarget(RecoveryFileName);
  if (copy.target.handle == NoHandle) {
    ShowCouldNotCreate(CouldNotCreate, RecoveryFileName);
    MemFree(buffer);
    return;
  }
  int32_t copied = 0;
  for (int32_t i = 0; i < sectors; ++i) {
    uint32_t read = 0;
    if (ReadObjectSector(source, ObjectPosition{i, 0}, sectorSize, buffer, read) != StatusOk)
      copy.readError = true;
    read = std::min<uint32_t>(read, sectorSize);
    // Only the last sector may be short (the end of a stream); a short one
    // before it is filled up, so that what follows keeps its place.
    if (read < sectorSize && i + 1 < sectors) {
      std::memset(buffer + read, 0, sectorSize - read);
      read = sectorSize;
      copy.readError = true;
    }
    if (!PutSector(copy, buffer, read)) break;
    ++copied;
    FormatArgs args;
    args.Push32(uint32_t(i)).Push32(uint32_t(Percent(i + 1, sectors)));
    ShowMessageLineF("sector:%11lu %ld%%  Press <Esc> to cancel", args);
    if (EscapePolled()) {
      copy.cancelled = true;
      break;
    }
  }
  CloseTarget(copy.target);
  MemFree(buffer);
  const LoopEnd end = copy.cancelled    ? LoopEnd::Cancelled
                      : copied < sectors ? LoopEnd::Stopped
                                         : LoopEnd::Done;
  ShowLoopEnd(end, copy.readError, copied, sectors, "recovered");
  if (copy.cancelled) ShowCancelled();
}

}  // namespace

void AskRecoveryFileName(ObjectDescriptor& descriptor) {
  ShowMessageLine("");
  RecoverySource = nullptr;
  RecoverySectors = 0;
  if (RecoveryDirectory[0] == 0) {
    std::strncpy(RecoveryDirectory, DosGetEnv("TEMP"), MaxTempText);
    RecoveryDirectory[MaxTempText] = 0;
    AddBackslash(RecoveryDirectory);
  }
  char name[PathBufferSize] = {};
  if (!RecoveryNameOf || !RecoveryNameOf(descriptor, std::span<char>(name)) || name[0] == 0) {
    FreeDescriptor(descriptor);
    return;
  }
  name[MaxPath] = 0;
  std::strncpy(RecoveryFileName, RecoveryDirectory, MaxPath);
  RecoveryFileName[MaxPath] = 0;
  const std::size_t used = std::strlen(RecoveryFileName);
  std::strncat(RecoveryFileName, name, MaxPath - used);
  if (StringInputBoxWithNote("\3Recovery file", "Save as file:",
                             "Do not save on the same media which you are recover from!",
                             RecoveryFileName) != CmdOk) {
    FreeDescriptor(descriptor);
    return;
  }
  if (const char* last = std::strrchr(RecoveryFileName, PathSeparator)) {
    const std::size_t length = std::size_t(last - RecoveryFileName) + 1;
    std::memcpy(RecoveryDirectory, RecoveryFileName, length);
    RecoveryDirectory[length] = 0;
  }
  Post(CmdRecoverPrepare, descriptor);
}

void PrepareRecovery(ObjectDescriptor& descriptor) {
  RecoverySource = &descriptor;
  RecoverySectors = ObjectSizeInSectors(descriptor);
  Post(CmdRecoverWrite, descriptor);
}

void WriteRecoveryFile(ObjectDescriptor& descriptor) {
  Copy copy;
  if (RecoverySource && RecoverySectors > 0 && RecoverySource->Disk) CopyObject(*RecoverySource, RecoverySectors, copy);
  FreeDescriptor(descriptor);
  RecoverySource = nullptr;
  RecoverySectors = 0;
  ShowErrorSummary(copy.readError ? ReadDataErrorText : nullptr, copy.writeError ? WriteFileErrorText : nullptr);
}

bool HandleRecoveryCommand(const Event& event) {
  if (event.what != EvCommand || event.info == 0) return false;
  auto& descriptor = *reinterpret_cast<ObjectDescriptor*>(event.info);
  switch (event.command) {
    case CmdRecoverObject: AskRecoveryFileName(descriptor); return true;
    case CmdRecoverPrepare: PrepareRecovery(descriptor); return true;
    case CmdRecoverWrite: WriteRecoveryFile(descriptor); return true;
    default: return false;
  }
}
