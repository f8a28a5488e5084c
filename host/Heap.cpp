#include "host/Heap.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#ifdef BRINDEMAR_HEAP_POISONED
#include <sanitizer/asan_interface.h>
#endif

namespace host {
namespace {

// Block starts sit 6 bytes past a 16-byte boundary: the 2-byte header of a
// memory block then leaves its data 8-byte aligned.
constexpr std::size_t StartSkew = 6;

// With the address sanitizer (HeapPoisoned), the red zone behind each block
// comes from spreading the blocks out in the storage: a block at arena
// offset o lies at o * Spread bytes into it, so that (Spread - 1) times its
// size (24 bytes at the least) lies between it and the next block. Offsets,
// totals, first fit and physical addresses stay those of the arena.
#ifdef BRINDEMAR_HEAP_POISONED
constexpr std::size_t Spread = 4;
void Poison(const void* p, std::size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void Unpoison(const void* p, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
constexpr std::size_t Spread = 1;
void Poison(const void*, std::size_t) {}
void Unpoison(const void*, std::size_t) {}
#endif

struct Arena {
  std::unique_ptr<std::byte[]> storage;
  std::size_t storageBytes = 0;
  std::byte* start = nullptr;
  uint32_t size = 0;
  std::map<uint32_t, uint32_t> freeList;           // offset -> size, address order
  std::map<uint32_t, uint32_t> freeSizes;          // size -> number of free blocks
  std::unordered_map<uint32_t, uint32_t> blocks;   // live blocks: offset -> size
  std::size_t freeTotal = 0;

  void addFree(uint32_t offset, uint32_t bytes) {
    freeList.emplace(offset, bytes);
    ++freeSizes[bytes];
    freeTotal += bytes;
  }
  void dropSize(uint32_t bytes) {
    auto it = freeSizes.find(bytes);
    if (--it->second == 0) freeSizes.erase(it);
  }
  std::map<uint32_t, uint32_t>::iterator eraseFree(std::map<uint32_t, uint32_t>::iterator it) {
    dropSize(it->second);
    freeTotal -= it->second;
    return freeList.erase(it);
  }
};

Arena& arena();

// The storage goes back to the system addressable, as it came.
void dropStorage(Arena& a) {
  if (a.storage) Unpoison(a.storage.get(), a.storageBytes);
  a.storage.reset();
  a.storageBytes = 0;
}

void reset(Arena& a, std::size_t bytes) {
  if (bytes > MaxHeapSize) bytes = MaxHeapSize;
  bytes -= bytes % HeapGranule;
  a.freeList.clear();
  a.freeSizes.clear();
  a.blocks.clear();
  a.freeTotal = 0;
  dropStorage(a);
  a.storageBytes = bytes * Spread + 16 + StartSkew;
  a.storage.reset(new std::byte[a.storageBytes]);
  Poison(a.storage.get(), a.storageBytes);
  auto raw = reinterpret_cast<uintptr_t>(a.storage.get());
  a.start = a.storage.get() + ((16 - raw % 16) % 16) + StartSkew;
  a.size = uint32_t(bytes);
  if (bytes) a.addFree(0, uint32_t(bytes));
}

// The arena lives until the process is gone: objects in it are still in use
// while the exit chain and static destructors run, and what they hold stays
// reachable for a leak checker that looks at the very end.
Arena& arena() {
  static Arena* a = [] {
    auto* made = new Arena;
    std::size_t asked = HeapSizeSetting(std::getenv("HOST_HEAP"));
    reset(*made, asked ? asked : DefaultHeapSize);
    return made;
  }();
  return *a;
}

std::size_t roundUp(std::size_t bytes) { return (bytes + HeapGranule - 1) & ~(HeapGranule - 1); }

// Arenas replaced by SetHeapSize while blocks of theirs were still live. Their
// blocks stay usable and can still be released (a test's objects may outlive
// its small arena); an arena goes once its last block is back.
std::vector<std::unique_ptr<Arena>>& retired() {
  static auto* arenas = new std::vector<std::unique_ptr<Arena>>;
  return *arenas;
}

// Where the block at arena offset `offset` lies.
std::byte* blockAt(const Arena& a, uint32_t offset) { return a.start + std::size_t(offset) * Spread; }

// Bytes from the arena's first block position to p, or -1 when p lies
// outside the arena.
int64_t storageOffset(const Arena& a, const void* p) {
  auto b = reinterpret_cast<uintptr_t>(p);
  auto s = reinterpret_cast<uintptr_t>(a.start);
  if (b < s || b - s >= uint64_t(a.size) * Spread) return -1;
  return int64_t(b - s);
}

// Arena offset of the block position p, or -1 when p is none.
int64_t offsetOf(const Arena& a, const void* p) {
  int64_t at = storageOffset(a, p);
  if (at < 0 || at % int64_t(Spread) != 0) return -1;
  return at / int64_t(Spread);
}

// The live block holding the byte `at` bytes from the arena's first block
// position, or blocks.end().
std::unordered_map<uint32_t, uint32_t>::const_iterator blockHolding(const Arena& a, uint64_t at) {
  // The nearest block start at or below at / Spread is the only one whose
  // block can hold the byte; free stretches are stepped over whole.
  int64_t o = int64_t(at / Spread) & ~int64_t(HeapGranule - 1);
  while (o >= 0) {
    auto live = a.blocks.find(uint32_t(o));
    if (live != a.blocks.end()) return at - uint64_t(o) * Spread < live->second ? live : a.blocks.end();
    auto next = a.freeList.upper_bound(uint32_t(o));
    if (next != a.freeList.begin() && std::prev(next)->first + std::prev(next)->second > uint32_t(o))
      o = int64_t(std::prev(next)->first);
    o -= int64_t(HeapGranule);
  }
  return a.blocks.end();
}

// Poisons a block that goes back to the free bytes, from the start of the
// granule that holds its first byte: the bytes in front of a block start are
// red zone, never another block's.
void poisonBlock(const Arena& a, uint32_t offset, uint32_t size) {
  if constexpr (Spread == 1) return;
  Poison(blockAt(a, offset) - StartSkew, size + StartSkew);
}

// The retired arena holding p, or nullptr.
Arena* retiredArenaOf(const void* p) {
  for (auto& a : retired())
    if (storageOffset(*a, p) >= 0) return a.get();
  return nullptr;
}

bool releaseRetired(const void* block, std::size_t bytes) {
  Arena* a = retiredArenaOf(block);
  if (!a) return false;
  int64_t at = offsetOf(*a, block);
  auto live = at < 0 ? a->blocks.end() : a->blocks.find(uint32_t(at));
  if (live == a->blocks.end() || live->second != roundUp(bytes)) return false;
  poisonBlock(*a, live->first, live->second);
  a->blocks.erase(live);
  if (a->blocks.empty()) {
    dropStorage(*a);
    auto& all = retired();
    all.erase(std::find_if(all.begin(), all.end(), [a](auto& r) { return r.get() == a; }));
  }
  return true;
}

}  // namespace

std::size_t HeapSizeSetting(const char* text) {
  if (!text || *text < '0' || *text > '9') return 0;
  uint64_t value = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + uint64_t(*p - '0');
    if (value > MaxHeapSize) return 0;
  }
  if (*p == 'K' || *p == 'k') {
    value <<= 10;
    ++p;
  } else if (*p == 'M' || *p == 'm') {
    value <<= 20;
    ++p;
  }
  if (*p != 0 || value < MinHeapSetting || value > MaxHeapSize) return 0;
  return std::size_t(value);
}

void SetHeapSize(std::size_t bytes) {
  if (!arena().blocks.empty()) retired().push_back(std::make_unique<Arena>(std::move(arena())));
  reset(arena(), bytes);
}
std::size_t HeapSize() { return arena().size; }

namespace {
uint64_t allocations = 0;
uint64_t failingAllocation = 0;  // 0: none
}  // namespace

void FailHeapAllocation(uint64_t n) { failingAllocation = n == 0 ? 0 : allocations + n; }
uint64_t HeapAllocations() { return allocations; }

void* HeapAlloc(std::size_t bytes) {
  Arena& a = arena();
  if (++allocations == failingAllocation) return nullptr;
  if (bytes == 0 || bytes > a.size) return nullptr;
  auto need = uint32_t(roundUp(bytes));
  if (a.freeSizes.empty() || a.freeSizes.rbegin()->first < need) return nullptr;
  for (auto it = a.freeList.begin(); it != a.freeList.end(); ++it) {
    if (it->second < need) continue;
    uint32_t offset = it->first, size = it->second;
    a.eraseFree(it);
    if (size > need) a.addFree(offset + need, size - need);
    a.blocks.emplace(offset, need);
    // Only the bytes asked for: the rest of the last granule stays poisoned.
    Unpoison(blockAt(a, offset), bytes);
    return blockAt(a, offset);
  }
  return nullptr;
}

bool HeapRelease(void* block, std::size_t bytes) {
  Arena& a = arena();
  int64_t at = offsetOf(a, block);
  if (bytes == 0) return false;
  if (at < 0) return releaseRetired(block, bytes);
  auto offset = uint32_t(at);
  auto live = a.blocks.find(offset);
  if (live == a.blocks.end() || live->second != roundUp(bytes)) return false;
  uint32_t size = live->second;
  // A live block must not overlap the free list; if it does, the heap is damaged.
  auto next = a.freeList.lower_bound(offset);
  if (next != a.freeList.end() && next->first < offset + size) return false;
  if (next != a.freeList.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second > offset) return false;
  }
  poisonBlock(a, offset, size);
  a.blocks.erase(live);
  if (next != a.freeList.end() && next->first == offset + size) {
    size += next->second;
    next = a.eraseFree(next);
  }
  if (next != a.freeList.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      offset = prev->first;
      size += prev->second;
      a.eraseFree(prev);
    }
  }
  a.addFree(offset, size);
  return true;
}

std::size_t HeapBlockSize(const void* block) {
  Arena& a = arena();
  int64_t at = offsetOf(a, block);
  if (at < 0) {
    Arena* old = retiredArenaOf(block);
    int64_t oldAt = old ? offsetOf(*old, block) : -1;
    if (oldAt < 0) return 0;
    auto live = old->blocks.find(uint32_t(oldAt));
    return live == old->blocks.end() ? 0 : live->second;
  }
  auto live = a.blocks.find(uint32_t(at));
  return live == a.blocks.end() ? 0 : live->second;
}

std::size_t HeapFreeTotal() { return arena().freeTotal; }
std::size_t HeapLargestFree() {
  Arena& a = arena();
  return a.freeSizes.empty() ? 0 : a.freeSizes.rbegin()->first;
}
std::size_t HeapFreeBlocks() { return arena().freeList.size(); }

void* HeapBlockHolding(const void* p, std::size_t& size) {
  size = 0;
  Arena* a = &arena();
  int64_t at = storageOffset(*a, p);
  if (at < 0 && (a = retiredArenaOf(p))) at = storageOffset(*a, p);
  if (at < 0) return nullptr;
  auto live = blockHolding(*a, uint64_t(at));
  if (live == a->blocks.end()) return nullptr;
  size = live->second;
  return blockAt(*a, live->first);
}

bool HeapContains(const void* p) { return storageOffset(arena(), p) >= 0; }
uint32_t PhysicalAddress(const void* p) {
  Arena& a = arena();
  int64_t at = storageOffset(a, p);
  if (at < 0) return 0;
  if constexpr (Spread == 1) return HeapPhysicalBase + uint32_t(at);
  // Inside a block, the block's offset plus the byte's place in it.
  auto live = blockHolding(a, uint64_t(at));
  uint64_t offset = live == a.blocks.end() ? uint64_t(at) / Spread
                                           : live->first + (uint64_t(at) - uint64_t(live->first) * Spread);
  return HeapPhysicalBase + uint32_t(offset);
}

bool HeapConsistent() {
  Arena& a = arena();
  std::size_t total = 0, largest = 0, used = 0;
  uint64_t end = 0;
  bool first = true;
  for (auto [offset, size] : a.freeList) {
    if (size == 0 || size % HeapGranule || offset % HeapGranule) return false;
    if (!first && offset <= end) return false;  // overlapping or not merged
    end = uint64_t(offset) + size;
    if (end > a.size) return false;
    total += size;
    if (size > largest) largest = size;
    first = false;
  }
  for (auto [offset, size] : a.blocks) used += size;
  return total == a.freeTotal && largest == HeapLargestFree() && total + used == a.size;
}

}  // namespace host
