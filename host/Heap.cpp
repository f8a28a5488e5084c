#include "host/Heap.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace host {
namespace {

// Block starts sit 6 bytes past a 16-byte boundary: the 2-byte header of a
// memory block then leaves its data 8-byte aligned.
constexpr std::size_t StartSkew = 6;

struct Arena {
  std::unique_ptr<std::byte[]> storage;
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

void reset(Arena& a, std::size_t bytes) {
  if (bytes > MaxHeapSize) bytes = MaxHeapSize;
  bytes -= bytes % HeapGranule;
  a.freeList.clear();
  a.freeSizes.clear();
  a.blocks.clear();
  a.freeTotal = 0;
  a.storage.reset(new std::byte[bytes + 16 + StartSkew]);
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

// Offset of p inside the arena, or -1.
int64_t offsetOf(const Arena& a, const void* p) {
  auto b = reinterpret_cast<uintptr_t>(p);
  auto s = reinterpret_cast<uintptr_t>(a.start);
  if (b < s || b - s >= a.size) return -1;
  return int64_t(b - s);
}

// The retired arena holding p, or nullptr.
Arena* retiredArenaOf(const void* p) {
  for (auto& a : retired())
    if (offsetOf(*a, p) >= 0) return a.get();
  return nullptr;
}

bool releaseRetired(const void* block, std::size_t bytes) {
  Arena* a = retiredArenaOf(block);
  if (!a) return false;
  auto live = a->blocks.find(uint32_t(offsetOf(*a, block)));
  if (live == a->blocks.end() || live->second != roundUp(bytes)) return false;
  a->blocks.erase(live);
  if (a->blocks.empty()) {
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
    return a.start + offset;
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
    if (!old) return 0;
    auto live = old->blocks.find(uint32_t(offsetOf(*old, block)));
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

bool HeapContains(const void* p) { return offsetOf(arena(), p) >= 0; }
uint32_t PhysicalAddress(const void* p) {
  int64_t at = offsetOf(arena(), p);
  return at < 0 ? 0 : HeapPhysicalBase + uint32_t(at);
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
