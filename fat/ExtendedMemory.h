// The program's side of the extended memory manager (XMS): the driver is
// found through the multiplex interrupt (2Fh, 4300h and 4310h) and called
// through its entry point for blocks (09h allocate, 0Ah free) and moves
// (0Bh). One driver-present flag, entry point and move structure serve the
// whole program.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t XmsNoHandle = 0xFFFF;

// Looks for the driver; true when one answers. The driver-present flag
// becomes the outcome.
bool XmsInit();
// The driver-present flag: whether the last XmsInit found a driver.
bool XmsPresent();

// A block of `kib` KiB: its handle, or XmsNoHandle without a driver or when
// the driver refuses.
uint16_t XmsAlloc(uint16_t kib);
// Gives a block back; false without a driver or when the driver refuses.
bool XmsFree(uint16_t handle);

// Moves `length` bytes (an even number, as the driver requires) from
// (source handle, offset) to (destination handle, offset). Handle 0 is
// conventional memory: `conventional`, `conventionalSize` bytes long, the
// offset beside the handle a byte offset into it. False without a driver or
// when the driver refuses (an odd length, a move past a block's end, a
// handle not allocated).
bool XmsMove(uint32_t length, uint16_t sourceHandle, uint32_t sourceOffset, uint16_t destHandle, uint32_t destOffset,
             void* conventional = nullptr, std::size_t conventionalSize = 0);
// The same between a block and a buffer of conventional memory.
bool XmsRead(uint16_t handle, uint32_t offset, void* buffer, uint32_t length);
bool XmsWrite(uint16_t handle, uint32_t offset, const void* buffer, uint32_t length);
