// A volume's upper-case table ($UpCase, record 10): the upper case of every
// one of the 65536 UTF-16 units, as the volume's own indexes were sorted
// with it. Kept as 256 pages of 256 units, a page only where it maps some
// unit to another, so a table costs a few KiB of heap instead of 128 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ntfs/NameCollation.h"

struct NtfsVolume;

inline constexpr uint32_t UpcaseUnits = 65536;
inline constexpr uint32_t UpcaseDataSize = 2 * UpcaseUnits;  // bytes of $UpCase's data
inline constexpr uint32_t UpcasePageBytes = 512;

struct UpcaseTable {
  // MemBlocks of 256 units; nil where every unit of the page is its own
  // upper case.
  uint16_t* Pages[256] = {};
};

// A table that maps every unit to itself; nil when memory is short.
UpcaseTable* NewUpcaseTable();
void FreeUpcaseTable(UpcaseTable*& table);

// Sets page `page` (units page x 256 ...) from its 512 bytes as they lie in
// $UpCase (UTF-16LE). False when memory is short (the page is then left as
// it was).
bool SetUpcasePage(UpcaseTable& table, uint8_t page, std::span<const std::byte, UpcasePageBytes> bytes);

// Whether the table maps the ASCII range as every NTFS upper-case table
// does: a-z to A-Z and every other unit below 80h to itself. A table that
// does not is damaged, and sorting by it would find names where they are
// not.
bool UpcaseTableSound(const UpcaseTable& table);

// Reads the volume's $UpCase (record 10) at mount time. Nil, with a message
// on the message line, when it cannot be read whole or is not sound: the
// volume's names are then compared through the built-in tables.
UpcaseTable* ReadUpcaseTable(NtfsVolume& volume);

// The upper case of a unit: through the table, or the built-in tables when
// the table is nil.
inline uint16_t UpcaseUnit(const UpcaseTable* table, uint16_t unit) {
  if (!table) return UpcaseUtf16(unit);
  const uint16_t* page = table->Pages[unit >> 8];
  return page ? page[unit & 0xFF] : unit;
}
