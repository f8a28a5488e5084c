/*
 * Wraps the int 21h services for files and interrupt vectors, and the lookup of environment
 * variables. File calls fill a register set and go through DosCall, which turns the carry flag
 * into a result and keeps the error in DosError; the vector calls issue int 21h directly. Open,
 * delete and seek can try a 71xxh service first and then an older one, each on its own condition.
 */
#include "core/DosFile.h"

#include "host/Dos.h"

uint16_t DosError = 0;
uint16_t DosOpenAction = 0;
uint8_t LongNameFlags = 0x07;

namespace {

constexpr uint16_t NoLongNameService = 0x7100;

host::Regs fileRegs(uint16_t ax, DosHandle handle) {
  host::Regs r;
  r.ax = ax;
  r.bx = uint16_t(handle);
  return r;
}

}  // namespace

bool DosCall(host::Regs& regs) {
  regs.carry = true;
  host::Int21(regs);
  DosError = regs.carry ? regs.ax : 0;
  return !regs.carry;
}

DosHandle DosOpenEx(const char* name, uint16_t mode, uint16_t action, uint16_t attributes, uint8_t flags) {
  // At most two passes: 716Ch, then 6C00h once LongNameFirst is cleared. Flags 07h allow both;
  // with 01h a failure of the first is final. Any error leads to the retry, and DosError then
  // tells of the last call.
  for (;;) {
    host::Regs r;
    r.ax = (flags & LongNameFirst) ? 0x716C : 0x6C00;
    r.bx = mode;
    r.cx = attributes;
    r.dx = action;
    r.name = name;
    r.di = 0;
    if (DosCall(r)) {
      DosOpenAction = r.cx;
      return DosHandle(r.ax);
    }
    if (!(flags & LongNameFirst)) return NoHandle;
    flags &= uint8_t(~LongNameFirst);
    if (!(flags & LongNameRetry)) return NoHandle;
  }
}

DosHandle DosCreate(const char* name, uint16_t attributes, uint8_t flags) {
  return DosOpenEx(name, DosModeReadWrite, DosActionCreate, attributes, flags);
}

DosHandle DosOpen(const char* name, uint16_t mode) {
  return DosOpenEx(name, mode, DosActionOpen, 0, LongNameFlags);
}

bool DosClose(DosHandle handle) {
  host::Regs r = fileRegs(0x3E00, handle);
  return DosCall(r);
}

bool DosDelete(const char* name) {
  const bool longFirst = (LongNameFlags & LongNameFirst) != 0;
  host::Regs r;
  r.ax = longFirst ? 0x7141 : 0x4100;
  r.name = name;
  if (DosCall(r)) return true;
  // Only a DOS without the long-name service gets the classic call.
  if (!longFirst || DosError != NoLongNameService) return false;
  // The failed call left its error code in AX, so the second call starts from a fresh register
  // set.
  r = host::Regs{};
  r.ax = 0x4100;
  r.name = name;
  return DosCall(r);
}

int64_t DosSeek(DosHandle handle, int64_t offset, uint8_t origin) {
  // The 64-bit seek first; a DOS without it gets the classic one, which
  // takes a signed 32-bit offset and reports up to 4 GiB - 1.
  host::Regs r = fileRegs(0x7142, handle);
  r.setCl(origin);
  // The packet carries the offset in and the new position out.
  int64_t position = offset;
  r.packet = &position;
  if (DosCall(r)) return position;
  if (DosError != NoLongNameService) return -1;
  if (offset < INT32_MIN || offset > INT32_MAX) {
    DosError = host::doserr::SeekError;
    return -1;
  }
  r = fileRegs(uint16_t(0x4200 | origin), handle);
  // CX:DX takes the two's-complement offset: -2 goes out as FFFFh:FFFEh.
  auto raw = uint32_t(int32_t(offset));
  r.cx = uint16_t(raw >> 16);
  r.dx = uint16_t(raw);
  if (!DosCall(r)) return -1;
  // Joined unsigned, so 8000h:0000h gives 2147483648 and not a negative position.
  return int64_t((uint32_t(r.dx) << 16) | r.ax);
}

int64_t DosFileSize(DosHandle handle) {
  // A move by 0 from the current position only reports it, to be restored after the seek to the
  // end.
  int64_t here = DosSeek(handle, 0, 1);
  if (here < 0) return -1;
  int64_t size = DosSeek(handle, 0, 2);
  // Runs even when the seek to the end failed; size is then already -1.
  if (DosSeek(handle, here, 0) < 0) return -1;
  return size;
}

bool DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t& done) {
  host::Regs r = fileRegs(0x3F00, handle);
  r.cx = count;
  r.buffer = buffer;
  r.bufferSize = count;
  if (!DosCall(r)) return false;
  done = r.ax;
  return true;
}

bool DosWrite(DosHandle handle, const void* buffer, uint16_t count, uint16_t& done) {
  host::Regs r = fileRegs(0x4000, handle);
  r.cx = count;
  r.buffer = const_cast<void*>(buffer);  // only read by the write service
  r.bufferSize = count;
  if (!DosCall(r)) return false;
  done = r.ax;
  return true;
}

bool SetIntVec(uint8_t vector, host::Vector handler) {
  SetIntVecOnly(vector, handler);
  return true;
}

host::Vector GetIntVec(uint8_t vector) {
  // AL carries the vector number: vector 09h gives 3509h.
  host::Regs r;
  r.ax = uint16_t(0x3500 | vector);
  host::Int21(r);
  return r.handler;
}

void SetIntVecOnly(uint8_t vector, host::Vector handler) {
  host::Regs r;
  r.ax = uint16_t(0x2500 | vector);
  r.handler = handler;
  host::Int21(r);
}

void GetIntVecInto(uint8_t vector, host::Vector& saved) { saved = GetIntVec(vector); }

const char* DosGetEnv(const char* name) {
  const char* value = host::GetEnv(name);
  return value ? value : "";
}
