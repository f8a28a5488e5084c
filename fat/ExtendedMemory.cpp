// Calls into the XMS driver.
#include "fat/ExtendedMemory.h"

#include "host/Xms.h"

namespace {

bool driverPresent = false;
host::DriverEntry driverEntry = nullptr;
// Shared by every move and overwritten by each, so moves must not overlap.
host::XmsMoveStructure moveStructure;

// Calls the entry point with the function in AH; AX = 1 means success.
bool CallDriver(host::Regs& r) {
  if (!driverPresent || !driverEntry) return false;
  driverEntry(r);
  return r.ax == 1;
}

}  // namespace

bool XmsInit() {
  host::Regs r;
  r.ax = 0x4300;
  host::Int2F(r);
  // Cleared before the driver's answer is judged, so a failed repeat leaves every later call
  // refused by CallDriver.
  driverPresent = false;
  driverEntry = nullptr;
  // The entry point is asked for only after the driver has answered 0x80.
  if (r.al() != 0x80) return false;
  host::Regs e;
  e.ax = 0x4310;
  host::Int2F(e);
  driverEntry = e.entry;
  driverPresent = driverEntry != nullptr;
  return driverPresent;
}

bool XmsPresent() { return driverPresent; }

uint16_t XmsAlloc(uint16_t kib) {
  host::Regs r;
  r.setAh(0x09);
  r.dx = kib;
  // DX goes in as the size and comes back as the handle, so it counts as a handle only on success.
  return CallDriver(r) ? r.dx : XmsNoHandle;
}

bool XmsFree(uint16_t handle) {
  host::Regs r;
  r.setAh(0x0A);
  r.dx = handle;
  return CallDriver(r);
}

bool XmsMove(uint32_t length, uint16_t sourceHandle, uint32_t sourceOffset, uint16_t destHandle, uint32_t destOffset,
             void* conventional, std::size_t conventionalSize) {
  moveStructure = {length, sourceHandle, sourceOffset, destHandle, destOffset};
  host::Regs r;
  r.setAh(0x0B);
  r.packet = &moveStructure;
  r.buffer = conventional;
  // Without a buffer the size is forced to 0, whatever the caller passed.
  r.bufferSize = conventional ? conventionalSize : 0;
  return CallDriver(r);
}

bool XmsRead(uint16_t handle, uint32_t offset, void* buffer, uint32_t length) {
  // Handle 0 with offset 0 makes the start of buffer the destination.
  return XmsMove(length, handle, offset, 0, 0, buffer, length);
}

bool XmsWrite(uint16_t handle, uint32_t offset, const void* buffer, uint32_t length) {
  // The driver only reads the source side of a move.
  return XmsMove(length, 0, 0, handle, offset, const_cast<void*>(buffer), length);
}
