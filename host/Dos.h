// DOS of the emulated PC: int 21h file services over the host's files, the
// interrupt vector calls, and the environment block.
//
// Functions: 25h set vector (AL, `handler`), 35h get vector (AL -> `handler`),
// 3Eh close (BX), 41h and 7141h delete (`name`; 7141h with SI = 0, no
// wildcards), 3Fh read and 40h write (BX, CX, `buffer`/`bufferSize`;
// AX = bytes done; a write that meets a full disk succeeds short; CX = 0 on
// write truncates at the current position), 42h seek (AL origin, CX:DX ->
// DX:AX), 7142h seek with 64-bit positions (CL origin, `packet` -> int64_t
// holding the offset in and the new position out; a long-file-name service,
// so it goes away with them), 6C00h and 716Ch extended
// open/create (BX mode, CX attributes, DX action, `name`; AX handle, CX the
// action taken: 1 opened, 2 created, 3 replaced). Failure sets carry with the
// DOS error in AX. Names are host paths with "/", in code page 866: they
// reach the system as UTF-8, and a name with a control code is refused
// (error 3).
//
// Writes of less than 32 KiB to a regular file are gathered and reach the
// file in pieces of up to 1 MiB: when a piece is full, and before a read,
// seek, truncation or close of the handle, an open of any file, and the
// program's end. A piece gathers only what the file surely has room for, so
// near a full disk the writes go straight to the file and a full disk is a
// short write of the very call that meets it. Where that room cannot be seen beforehand (a
// quota), the call that flushed reports it: a write as a write of nothing,
// a read, seek or close as its error; what did not get there is dropped, so
// the file holds a correct prefix of what was written.
//
// The host refuses to create, truncate, delete or open for writing anything
// that is not a regular file (error 5), and any file registered with
// ProtectFileIdentity (the images and devices attached as drives) or lying in
// the data of an attached drive (see DataIdentity.h: a loop device's backing
// file, a file system on an attached disk or its partitions) with error 20h,
// so that a recovery can never overwrite its own source and the program can
// say why.
#pragma once

#include <cstdint>

#include "host/Machine.h"

namespace host {

void Int21(Regs& regs);

constexpr uint16_t FirstDosHandle = 5;
constexpr uint16_t LastDosHandle = 20;

// DOS error codes the host returns.
namespace doserr {
constexpr uint16_t InvalidFunction = 0x01;
constexpr uint16_t FileNotFound = 0x02;
constexpr uint16_t PathNotFound = 0x03;
constexpr uint16_t TooManyOpenFiles = 0x04;
constexpr uint16_t AccessDenied = 0x05;
constexpr uint16_t InvalidHandle = 0x06;
constexpr uint16_t InvalidMemory = 0x09;
constexpr uint16_t InvalidAccess = 0x0C;
constexpr uint16_t WriteProtected = 0x13;
constexpr uint16_t SeekError = 0x19;
constexpr uint16_t GeneralFailure = 0x1F;
constexpr uint16_t InAttachedData = 0x20;  // DOS's sharing violation: the data is in use as a drive
constexpr uint16_t DiskFull = 0x27;
constexpr uint16_t FileExists = 0x50;
constexpr uint16_t NoLongNames = 0x7100;
}  // namespace doserr

// Never again create, truncate or write the file with this identity
// (st_dev, st_ino).
void ProtectFileIdentity(uint64_t dev, uint64_t ino);
void ClearProtectedFiles();

// Faults for tests. All off by default, except that HOST_NO_LFN=1 in the
// environment starts the machine without the long-file-name services.
struct DosFaults {
  bool noLongNames = false;        // 71xxh services fail: CF = 1, AX = 7100h
  int64_t diskFullAfter = -1;      // total bytes writable from now on, -1: no limit
  bool fullUnforeseen = false;     // that limit is not known before it is met (as a quota)
  bool noRoomForFiles = false;     // a new file cannot be made, as on a full disk (27h)
  int64_t readErrorAt = -1;        // a read covering this file offset fails (1Fh)
  uint16_t handleLimit = LastDosHandle;  // highest handle handed out
};
void SetDosFaults(const DosFaults& faults);
// Closes every open handle and clears the faults.
void ResetDos();

// The environment block: the process environment, with test overrides, in
// code page 866. nullptr when the variable is not set or its value has no
// form in the code page. The text stays valid until the next call for the
// same name.
const char* GetEnv(const char* name);
// Overrides a variable for tests; a nullptr value makes it unset.
void SetEnv(const char* name, const char* value);
void ClearEnvOverrides();

}  // namespace host
