// Heap blocks that remember their own size, text copies on the heap, and the
// base class that puts program objects on the same heap.
//
// A MemBlock points at its data; a 16-bit size word (the size asked for)
// stands immediately in front of it. Underneath, a block of n bytes takes
// n + 2 rounded up to a multiple of 8. Data is 8-byte aligned.
//
// Until InstallHeapErrorHandler is called, an allocation the heap cannot
// satisfy ends the program (run-time error 203); afterwards it yields nil.
// Releasing something that is not a block of the heap, or with the wrong
// size, ends the program with run-time error 204.
#pragma once

#include <cstddef>
#include <cstdint>

using MemBlock = void*;

constexpr int32_t MaxMemBlock = 65526;   // largest size MemAlloc accepts
constexpr uint32_t MaxFreeBlock = 65528;  // largest size FreeBlock accepts

void InstallHeapErrorHandler();

// nil for size <= 0, size > MaxMemBlock, or when memory is short.
MemBlock MemAlloc(int32_t size);
// Releases a block and sets the reference to nil. The block must not be nil.
void MemFree(MemBlock& block);
// The size asked for when the block was allocated.
uint32_t MemSize(const void* block);
// Replaces the block by a new one of newSize holding min(old, new) bytes of
// the old one. False, with the old block untouched, when the new one cannot
// be had (newSize out of range or memory short). A nil block is allowed.
bool MemRealloc(MemBlock& block, int32_t newSize);
// A new block of the same size and bytes, or nil.
MemBlock MemDup(const void* block);

// Blocks of any size the heap can give, for tables that grow with what a
// disk holds (thousands of attribute descriptors of one file): up to
// MaxMemBlock bytes a MemBlock as MemAlloc gives it, beyond that a large
// block, marked by a size word of 0 with the 32-bit size in the four bytes
// before it. MemFree, MemSize, MemDup and MemRealloc take large blocks as
// they take any block. Nil for size 0 or above MaxLargeBlock, and when
// memory is short.
constexpr uint32_t MaxLargeBlock = 1u << 30;
MemBlock MemAllocLarge(uint32_t size);
// As MemRealloc, the new block from MemAllocLarge.
bool MemReallocLarge(MemBlock& block, uint32_t newSize);

// A block of `size` bytes (1..MaxFreeBlock) with no size word, or nil; it is
// returned with FreeBlock and exactly the same size. Such blocks are aligned
// to 2 bytes only (texts and bytes); records belong in a MemBlock.
void* AllocBlock(uint32_t size);
void FreeBlock(void* address, uint32_t size);

// Heap copy of a NUL-terminated text (length + 1 bytes), nil for a nil or
// empty text and when memory is short. StrFree releases the whole copy even
// when the text was shortened in place.
char* StrDup(const char* text);
void StrFree(char* text);
void StrFree(const char* text);

// All free bytes of the heap, and the largest single free block.
int32_t MemAvail();
int32_t MemMaxAvail();

// Typed references work with the calls above.
template <class T>
void MemFree(T*& block) {
  MemBlock b = block;
  MemFree(b);
  block = nullptr;
}
template <class T>
bool MemRealloc(T*& block, int32_t newSize) {
  MemBlock b = block;
  if (!MemRealloc(b, newSize)) return false;
  block = static_cast<T*>(b);
  return true;
}
template <class T>
bool MemReallocLarge(T*& block, uint32_t newSize) {
  MemBlock b = block;
  if (!MemReallocLarge(b, newSize)) return false;
  block = static_cast<T*>(b);
  return true;
}

// Base of toolkit and program objects: they live on the heap, and a failed
// `new` yields nullptr without running the constructor. Alignment beyond
// 8 bytes is not available.
class HeapObject {
 public:
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;
  // Construction in place stays available.
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}
};
