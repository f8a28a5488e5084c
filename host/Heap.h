// The program's heap: one fixed arena managed by a first-fit free list kept
// in address order and merged on release. Blocks are handed out in 8-byte
// granules; the running free total and the largest free block are cheap to
// read. Each block also has a "physical address" (its arena offset plus a
// fixed base) so that code with real-mode DMA rules has something to test.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define BRINDEMAR_HEAP_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRINDEMAR_HEAP_POISONED 1
#endif
#endif

namespace host {

// Whether the address sanitizer watches the heap (the sanitizer build): then
// only the bytes asked for of each live block can be touched; free bytes,
// the rest of a block's last 8-byte granule and a red zone behind every
// block are poisoned.
#ifdef BRINDEMAR_HEAP_POISONED
inline constexpr bool HeapPoisoned = true;
#else
inline constexpr bool HeapPoisoned = false;
#endif

constexpr std::size_t DefaultHeapSize = 4u << 20;
constexpr std::size_t MaxHeapSize = 1u << 30;  // free totals stay signed 32-bit
constexpr std::size_t HeapGranule = 8;
// Physical address of the arena's first byte.
constexpr uint32_t HeapPhysicalBase = 0x00020000;

// Replaces the arena by a new, empty one of `bytes` (rounded down to whole
// granules, at most MaxHeapSize). Blocks still live in the old arena stay
// valid and can be released, but no longer count in the totals. Unless this
// came first, the arena is made on first use with the size that the
// environment's HOST_HEAP gives, or DefaultHeapSize.
void SetHeapSize(std::size_t bytes);

// The arena size a HOST_HEAP text asks for: bytes, or a number with a K or M
// suffix (4K to 1024M); 0 for anything else, which leaves the default.
constexpr std::size_t MinHeapSetting = 4096;
std::size_t HeapSizeSetting(const char* text);
std::size_t HeapSize();

// A block of `bytes` (rounded up to granules), or nullptr when no free block
// is large enough or bytes is 0. Block addresses are 6 modulo 8, so that data
// behind a 2-byte header is 8-byte aligned.
void* HeapAlloc(std::size_t bytes);
// Returns a block. `bytes` must be the size it was allocated with (rounded
// the same way). Anything else (an address that is not a block, a wrong size,
// a block already free) reports false and changes nothing.
bool HeapRelease(void* block, std::size_t bytes);
// Bytes allocated at `block` (a multiple of the granule), 0 when it is not
// the start of a live block.
std::size_t HeapBlockSize(const void* block);
// The live block that holds the byte at `p` (its first byte or any later
// one), with its size in `size`; nullptr (size 0) when p lies in none.
void* HeapBlockHolding(const void* p, std::size_t& size);

std::size_t HeapFreeTotal();    // all free bytes
std::size_t HeapLargestFree();  // the largest single free block
std::size_t HeapFreeBlocks();   // number of free-list entries

// True when `p` lies inside the arena.
bool HeapContains(const void* p);
// Arena offset + HeapPhysicalBase; p must lie inside the arena.
uint32_t PhysicalAddress(const void* p);

// Walks the free list and checks it: sorted, merged, inside the arena, and
// consistent with the totals. Tests use it after every step.
bool HeapConsistent();

// For tests of the out-of-memory paths: the n-th allocation from now on
// (1 = the next) fails as if the heap were full; 0 lets every allocation
// through again. HeapAllocations counts the allocations asked for.
void FailHeapAllocation(uint64_t n);
uint64_t HeapAllocations();

}  // namespace host
