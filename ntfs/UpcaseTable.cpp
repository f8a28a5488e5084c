// The paged upper-case table.
#include "ntfs/UpcaseTable.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsTransfer.h"
#include "ntfs/NtfsVolume.h"

namespace {

// Loads a volume's $UpCase into sparse pages, accepting it whole or not at all. ReadUpcaseTable
// reads the data in four chunks and passes each 512-byte slice to SetUpcasePage. UpcaseTableSound
// then tests the result through UpcaseUnit, the same lookup that name comparison uses, and a
// failure at any step frees the table.
constexpr uint32_t ReadChunk = 32768;  // bytes of $UpCase a read takes

}  // namespace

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
    // A unit is its own upper case when it equals its index: in page 4, entry 3 must be 0x0403.
    // One differing unit makes the page worth storing.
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

UpcaseTable* ReadUpcaseTable(NtfsVolume& v) {
  NtfsFile file;
  UpcaseTable* table = nullptr;
  std::byte* buffer = nullptr;
  int index = 0;
  NtfsAttr* data = OpenFile(file, &v, UpcaseRecordNumber) == NtfsOk ? FindAndLoadAttr(file, AttrData, {}, index) : nullptr;
  // The order matters: the size is checked before anything is allocated, and a failure skips the
  // remaining allocations and the read loop.
  bool ok = data && data->DataSize == UpcaseDataSize && (table = NewUpcaseTable()) &&
            (buffer = static_cast<std::byte*>(MemAlloc(ReadChunk)));
  for (uint32_t at = 0; ok && at < UpcaseDataSize; at += ReadChunk) {
    IoRequest request{0, reinterpret_cast<uint8_t*>(buffer), uint16_t(ReadChunk)};
    ok = ReadAttrData(&v, &file, *data, at, request) == NtfsOk && request.Count == ReadChunk;
    for (uint32_t page = 0; ok && page < ReadChunk; page += UpcasePageBytes)
      ok = SetUpcasePage(*table, uint8_t((at + page) / UpcasePageBytes),
                         std::span<const std::byte, UpcasePageBytes>(buffer + page, UpcasePageBytes));
  }
  // The table is dereferenced only if ok still holds, since it may be nil otherwise.
  ok = ok && UpcaseTableSound(*table);
  if (buffer) MemFree(buffer);
  CloseFile(file);
  if (!ok) {
    FreeUpcaseTable(table);
    ShowMessageLine("Error loading UpCase; names are compared through the built-in tables");
  }
  return table;
}
