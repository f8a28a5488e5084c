// The extended memory manager of the emulated PC (XMS). The program finds it
// through the multiplex interrupt 2Fh and calls it through its entry point,
// as a DOS program finds and far-calls an XMS driver. Blocks are host memory
// up to a total that the machine's set-up chooses (HOST_XMS); a total of 0
// means no driver.
//
// int 2Fh (`Int2F`): AX = 4300h gives AL = 80h when the driver is present
// (AL stays 00h otherwise); AX = 4310h gives the entry point in
// `Regs::entry` (nullptr without a driver). Nothing else answers on int 2Fh:
// other functions come back unchanged.
//
// The entry point takes the function in AH:
// - 09h allocate: DX = size in KiB (0 to 65535). AX = 1 and DX = the handle.
// - 0Ah free: DX = handle. AX = 1.
// - 0Bh move: `Regs::packet` points at an `XmsMoveStructure`. AX = 1.
// Failure gives AX = 0 with the error code in BL (`xmserr`); any other
// function fails with 80h, and so does every call to an entry point kept
// from before the driver went away (SetXmsSize(0)). Handles are never 0 or FFFFh, and a freed handle
// is not handed out again soon, so a stale one fails with A2h/A3h/A5h.
//
// Handle 0 in a move stands for conventional memory. A 32-bit segment:offset
// cannot hold a pointer on this machine, so conventional memory is the
// caller's buffer in `Regs::buffer`, `Regs::bufferSize` bytes long, and the
// offset that goes with handle 0 is a byte offset into that buffer (0 when
// the buffer is the memory itself). A move with handle 0 on both sides moves
// inside that buffer.
//
// A move fails on a handle that is not allocated (A3h source, A5h
// destination), an odd length (A7h), an offset past the end of its block or
// buffer (A4h source, A6h destination), or a length that runs past that end
// (A7h); nothing is moved then. Overlapping moves within one block move as
// if through a copy. A new block holds no particular bytes: the host fills
// it with F6h, so that code counting on zeros fails alike on every run.
#pragma once

#include <cstdint>
#include <optional>

#include "host/Machine.h"

namespace host {

void Int2F(Regs& regs);

// The move structure of function 0Bh, in the driver's field order. With a
// handle of 0 the offset beside it is a byte offset into Regs::buffer.
struct XmsMoveStructure {
  uint32_t length = 0;        // bytes, even
  uint16_t sourceHandle = 0;
  uint32_t sourceOffset = 0;
  uint16_t destHandle = 0;
  uint32_t destOffset = 0;
};

// Error codes in BL.
namespace xmserr {
constexpr uint8_t NotImplemented = 0x80;
constexpr uint8_t GeneralFailure = 0x8E;       // a move without its structure
constexpr uint8_t OutOfMemory = 0xA0;          // all extended memory is allocated
constexpr uint8_t OutOfHandles = 0xA1;         // every handle is in use
constexpr uint8_t InvalidHandle = 0xA2;
constexpr uint8_t InvalidSourceHandle = 0xA3;
constexpr uint8_t InvalidSourceOffset = 0xA4;
constexpr uint8_t InvalidDestHandle = 0xA5;
constexpr uint8_t InvalidDestOffset = 0xA6;
constexpr uint8_t InvalidLength = 0xA7;
}  // namespace xmserr

// The total when HOST_XMS does not say: 64 MiB, as much as the largest block
// one allocation can ask for. Host memory is taken only as blocks are.
constexpr uint32_t DefaultXmsKiB = 64u << 10;
constexpr uint32_t MaxXmsKiB = 4u << 20;  // 4 GiB
constexpr uint16_t XmsHandleCount = 64;   // blocks live at once

// The total a HOST_XMS text asks for, in KiB: a number of KiB, or a number
// with a K or M suffix (0 to 4096M); nothing for anything else, which leaves
// the default. 0 means no driver.
std::optional<uint32_t> XmsSizeSetting(const char* text);

// Replaces the driver by a new one with `kib` KiB and no blocks (0: no
// driver); handles of the old one are invalid from then on. Unless this came
// first, the driver is made on first use with the total that HOST_XMS gives,
// or DefaultXmsKiB.
void SetXmsSize(uint32_t kib);
uint32_t XmsSizeKiB();
uint32_t XmsFreeKiB();
uint16_t XmsHandlesInUse();

// For tests of the refused paths: the n-th allocation from now on (1 = the
// next) fails with A0h as if the memory were all allocated; 0 lets every
// allocation through again. XmsAllocations counts the allocations asked for.
void FailXmsAllocation(uint64_t n);
uint64_t XmsAllocations();

}  // namespace host
