/*
 * Hands out blocks of host memory by handle and copies between them and the caller's buffer. Int2F
 * gives the program entryPoint, which picks allocate, release or move by AH; each of these ends in
 * succeed or fail, which set the result registers. They share one Driver, made on first use, whose
 * table owns the blocks and whose usedKiB must stay the sum of their sizes.
 */
#include "host/Xms.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace host {
namespace {

constexpr uint8_t FreshBlockByte = 0xF6;

struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t kib = 0;
  uint64_t size() const { return uint64_t(kib) << 10; }
};

struct Driver {
  uint32_t totalKiB = 0;
  uint32_t usedKiB = 0;
  std::map<uint16_t, Block> blocks;
  uint16_t lastHandle = 0;  // handles are handed out round from here
};

// The driver lives until the process is gone: a table freed by an exit
// procedure still gives its blocks back.
Driver*& driverSlot() {
  static Driver* d = nullptr;
  return d;
}

Driver& driver() {
  Driver*& d = driverSlot();
  if (!d) {
    d = new Driver;
    d->totalKiB = XmsSizeSetting(std::getenv("HOST_XMS")).value_or(DefaultXmsKiB);
  }
  return *d;
}

uint64_t allocations = 0;
uint64_t failingAllocation = 0;  // 0: none

void succeed(Regs& r) { r.ax = 1; }
void fail(Regs& r, uint8_t error) {
  r.ax = 0;
  r.setBl(error);
}

// The next handle not in use after the last one given, never 0 or FFFFh;
// 0 when every handle is taken.
uint16_t freeHandle(Driver& d) {
  // This test is also what lets the loop below end: with fewer than 64 handles in use it finds a
  // free one.
  if (d.blocks.size() >= XmsHandleCount) return 0;
  uint16_t h = d.lastHandle;
  do {
    h = uint16_t(h + 1);
    // After FFFEh the count goes back to 1, which passes over both FFFFh and 0.
    if (h == 0xFFFF) h = 1;
  } while (d.blocks.count(h));
  return h;
}

void allocate(Regs& r) {
  Driver& d = driver();
  uint32_t kib = r.dx;
  // Refused requests count too. The count is at least 1 here, so it does not equal the 0 that
  // means none.
  if (++allocations == failingAllocation) return fail(r, xmserr::OutOfMemory);
  if (kib > d.totalKiB - d.usedKiB) return fail(r, xmserr::OutOfMemory);
  uint16_t handle = freeHandle(d);
  if (!handle) return fail(r, xmserr::OutOfHandles);
  Block block;
  block.kib = kib;
  if (kib) {
    block.bytes.reset(new (std::nothrow) uint8_t[block.size()]);
    if (!block.bytes) return fail(r, xmserr::OutOfMemory);
    std::memset(block.bytes.get(), FreshBlockByte, block.size());
  }
  // The table, usedKiB and lastHandle change only after the last check that can refuse the
  // request, so a refusal leaves the driver as it was.
  d.blocks.emplace(handle, std::move(block));
  d.usedKiB += kib;
  d.lastHandle = handle;
  r.dx = handle;
  succeed(r);
}

void release(Regs& r) {
  Driver& d = driver();
  auto it = d.blocks.find(r.dx);
  if (it == d.blocks.end()) return fail(r, xmserr::InvalidHandle);
  d.usedKiB -= it->second.kib;
  d.blocks.erase(it);
  succeed(r);
}

// One side of a move: where its bytes are and how many there are.
struct Side {
  uint8_t* base = nullptr;
  uint64_t size = 0;
};

// The memory a handle names; false when it names none.
bool side(Driver& d, const Regs& r, uint16_t handle, Side& out) {
  if (handle == 0) {
    if (!r.buffer) return false;
    out = {static_cast<uint8_t*>(r.buffer), r.bufferSize};
    return true;
  }
  auto it = d.blocks.find(handle);
  if (it == d.blocks.end()) return false;
  out = {it->second.bytes.get(), it->second.size()};
  return true;
}

void move(Regs& r) {
  Driver& d = driver();
  const auto* m = static_cast<const XmsMoveStructure*>(r.packet);
  if (!m) return fail(r, xmserr::GeneralFailure);
  Side from, to;
  if (!side(d, r, m->sourceHandle, from)) return fail(r, xmserr::InvalidSourceHandle);
  if (!side(d, r, m->destHandle, to)) return fail(r, xmserr::InvalidDestHandle);
  if (m->length % 2) return fail(r, xmserr::InvalidLength);
  if (m->sourceOffset > from.size) return fail(r, xmserr::InvalidSourceOffset);
  if (m->destOffset > to.size) return fail(r, xmserr::InvalidDestOffset);
  // The offsets were checked first, so neither subtraction can wrap: in a block of 1024 bytes,
  // offset 1000 allows a length of 24 but not 26.
  if (m->length > from.size - m->sourceOffset || m->length > to.size - m->destOffset)
    return fail(r, xmserr::InvalidLength);
  // A block of 0 KiB has a handle but a null base; only a zero length gets this far for it, and
  // that must not reach memmove.
  if (m->length) std::memmove(to.base + m->destOffset, from.base + m->sourceOffset, m->length);
  succeed(r);
}

void entryPoint(Regs& r) {
  if (driver().totalKiB == 0) return fail(r, xmserr::NotImplemented);
  switch (r.ah()) {
    case 0x09: return allocate(r);
    case 0x0A: return release(r);
    case 0x0B: return move(r);
    default: return fail(r, xmserr::NotImplemented);
  }
}

}  // namespace

void Int2F(Regs& r) {
  bool present = driver().totalKiB != 0;
  if (r.ax == 0x4300) {
    if (present) r.setAl(0x80);
  } else if (r.ax == 0x4310) {
    r.entry = present ? entryPoint : nullptr;
  }
}

std::optional<uint32_t> XmsSizeSetting(const char* text) {
  if (!text || *text < '0' || *text > '9') return std::nullopt;
  uint64_t value = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + uint64_t(*p - '0');
    // Tested at each digit, so a long row of digits is refused before it can overflow.
    if (value > MaxXmsKiB) return std::nullopt;
  }
  if (*p == 'K' || *p == 'k') {
    ++p;
  } else if (*p == 'M' || *p == 'm') {
    value <<= 10;
    ++p;
  }
  // The second limit test is for the M suffix: 4096M is exactly 4194304 KiB and passes, 4097M does
  // not. Text after the suffix, as in 64MB, is refused.
  if (*p != 0 || value > MaxXmsKiB) return std::nullopt;
  return uint32_t(value);
}

void SetXmsSize(uint32_t kib) {
  Driver& d = driver();
  // lastHandle is kept, so new blocks do not soon take the handles of those freed here.
  d.blocks.clear();
  d.usedKiB = 0;
  d.totalKiB = kib > MaxXmsKiB ? MaxXmsKiB : kib;
}

uint32_t XmsSizeKiB() { return driver().totalKiB; }
uint32_t XmsFreeKiB() { return driver().totalKiB - driver().usedKiB; }
uint16_t XmsHandlesInUse() { return uint16_t(driver().blocks.size()); }

void FailXmsAllocation(uint64_t n) { failingAllocation = n == 0 ? 0 : allocations + n; }
uint64_t XmsAllocations() { return allocations; }

}  // namespace host
