#include "core/MemBlock.h"

#include <algorithm>
#include <cstring>

#include "host/Heap.h"
#include "host/Machine.h"

namespace {

bool heapErrorHandler = false;

constexpr std::size_t SizeWord = 2;
// A large block's header: 4 spare bytes, the 32-bit size, a size word of 0.
// Ten bytes keep the data 8-byte aligned, as behind a size word alone.
constexpr std::size_t LargeHeader = 10;
constexpr std::size_t LargeSize = 6;  // where the 32-bit size lies before the data

std::size_t blockBytes(std::size_t size) { return (size + SizeWord + 7) & ~std::size_t(7); }

void* take(std::size_t bytes) {
  void* p = host::HeapAlloc(bytes);
  if (!p && !heapErrorHandler) host::RunTimeError(203);
  return p;
}

uint16_t sizeWord(const void* block) {
  uint16_t size;
  std::memcpy(&size, static_cast<const std::byte*>(block) - SizeWord, SizeWord);
  return size;
}

uint32_t largeSize(const void* block) {
  uint32_t size;
  std::memcpy(&size, static_cast<const std::byte*>(block) - LargeSize, sizeof size);
  return size;
}

}  // namespace

void InstallHeapErrorHandler() { heapErrorHandler = true; }

MemBlock MemAlloc(int32_t size) {
  if (size <= 0 || size > MaxMemBlock) return nullptr;
  // The heap takes whole 8-byte granules, blockBytes of them; asked for the
  // bytes in use, it knows where they end.
  auto* p = static_cast<std::byte*>(take(std::size_t(size) + SizeWord));
  if (!p) return nullptr;
  auto word = uint16_t(size);
  std::memcpy(p, &word, SizeWord);
  return p + SizeWord;
}

void MemFree(MemBlock& block) {
  if (!block) host::RunTimeError(204);
  // The header is read only from a live block: a block freed twice, or an
  // address that is none, never has its bytes taken for a size.
  auto* data = static_cast<std::byte*>(block);
  std::size_t held = 0;
  const void* start = host::HeapBlockHolding(data - 1, held);
  if (start == data - SizeWord && sizeWord(block) != 0) {
    FreeBlock(data - SizeWord, uint32_t(blockBytes(sizeWord(block))));
  } else if (start == data - LargeHeader && held > LargeHeader && sizeWord(block) == 0) {
    if (!host::HeapRelease(data - LargeHeader, largeSize(block) + LargeHeader)) host::RunTimeError(204);
  } else {
    host::RunTimeError(204);
  }
  block = nullptr;
}

uint32_t MemSize(const void* block) {
  const uint16_t word = sizeWord(block);
  return word != 0 ? word : largeSize(block);
}

bool MemRealloc(MemBlock& block, int32_t newSize) {
  MemBlock fresh = MemAlloc(newSize);
  if (!fresh) return false;
  if (block) {
    std::memcpy(fresh, block, std::min<std::size_t>(MemSize(block), std::size_t(newSize)));
    MemFree(block);
  }
  block = fresh;
  return true;
}

MemBlock MemDup(const void* block) {
  if (!block) return nullptr;
  uint32_t size = MemSize(block);
  MemBlock copy = MemAllocLarge(size);
  if (copy) std::memcpy(copy, block, size);
  return copy;
}

MemBlock MemAllocLarge(uint32_t size) {
  if (size <= uint32_t(MaxMemBlock)) return MemAlloc(int32_t(size));
  if (size > MaxLargeBlock) return nullptr;
  auto* p = static_cast<std::byte*>(take(std::size_t(size) + LargeHeader));
  if (!p) return nullptr;
  std::byte* data = p + LargeHeader;
  const uint16_t zero = 0;
  std::memcpy(data - LargeSize, &size, sizeof size);
  std::memcpy(data - SizeWord, &zero, SizeWord);
  return data;
}

bool MemReallocLarge(MemBlock& block, uint32_t newSize) {
  MemBlock fresh = MemAllocLarge(newSize);
  if (!fresh) return false;
  if (block) {
    std::memcpy(fresh, block, std::min(MemSize(block), newSize));
    MemFree(block);
  }
  block = fresh;
  return true;
}

void* AllocBlock(uint32_t size) {
  if (size == 0 || size > MaxFreeBlock) return nullptr;
  return take(size);
}

void FreeBlock(void* address, uint32_t size) {
  if (size == 0 || size > MaxFreeBlock || !host::HeapRelease(address, size)) host::RunTimeError(204);
}

char* StrDup(const char* text) {
  if (!text || !*text) return nullptr;
  std::size_t bytes = std::strlen(text) + 1;
  if (bytes > MaxFreeBlock) return nullptr;
  auto* copy = static_cast<char*>(take(bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

void StrFree(char* text) { StrFree(static_cast<const char*>(text)); }
void StrFree(const char* text) {
  if (!text) return;
  // The heap knows the copy's size; a text shortened in place must not leak.
  void* block = const_cast<char*>(text);
  std::size_t bytes = host::HeapBlockSize(block);
  if (bytes == 0 || bytes > MaxFreeBlock) host::RunTimeError(204);
  FreeBlock(block, uint32_t(bytes));
}

int32_t MemAvail() { return int32_t(host::HeapFreeTotal()); }
int32_t MemMaxAvail() { return int32_t(host::HeapLargestFree()); }

void* HeapObject::operator new(std::size_t size) noexcept {
  if (size > std::size_t(MaxMemBlock)) return nullptr;
  return MemAlloc(int32_t(size == 0 ? 1 : size));
}

void HeapObject::operator delete(void* p) noexcept {
  if (p) MemFree(p);
}
