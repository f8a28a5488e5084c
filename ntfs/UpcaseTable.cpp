// The paged upper-case table.
#include "ntfs/UpcaseTable.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "core/MemBlock.h"

UpcaseTable* NewUpcaseTable() {
  void* block = MemAlloc(int32_t(sizeof(UpcaseTable)));
  return block ? new (block) UpcaseTable : nullptr;
}

void FreeUpcaseTable(UpcaseTable*& table) {
  if (!table) return;
  for (uint16_t*& page : table->Pages)
    if (page) MemFree(page);
  MemFree(table);
}

bool SetUpcasePage(UpcaseTable& table, uint8_t page, std::span<const std::byte, UpcasePageBytes> bytes) {
  uint16_t units[256];
  bool identity = true;
  for (int i = 0; i < 256; ++i) {
    units[i] = uint16_t(uint16_t(bytes[2 * i]) | uint16_t(bytes[2 * i + 1]) << 8);
    identity = identity && units[i] == uint16_t(page << 8 | i);
  }
  uint16_t*& slot = table.Pages[page];
  if (identity) {
    if (slot) MemFree(slot);
    return true;
  }
  if (!slot && !(slot = static_cast<uint16_t*>(MemAlloc(int32_t(sizeof units))))) return false;
  std::copy(std::begin(units), std::end(units), slot);
  return true;
}

bool UpcaseTableSound(const UpcaseTable& table) {
  for (uint16_t c = 0; c < 0x80; ++c) {
    const uint16_t expected = c >= 'a' && c <= 'z' ? uint16_t(c - 0x20) : c;
    if (UpcaseUnit(&table, c) != expected) return false;
  }
  return true;
}
