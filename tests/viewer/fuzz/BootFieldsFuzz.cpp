// libFuzzer target: the boot record fields over any bytes. The first bytes
// give the layout and the disk's place (kind, sector, disk size, sector
// size), the rest is the record. Every field of every layout is judged by
// the validity rules, given the record size it means, and formatted as the
// view shows it; a number's edit text must scan back to the same bytes, and
// never to a value wider than its field.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/FormatText.h"
#include "core/ScanText.h"
#include "viewer/BootFieldTable.h"
#include "viewer/ScanFormat.h"

namespace {

constexpr size_t Header = 10;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Fail(const char* what, int entry) {
  std::fprintf(stderr, "%s (entry %d)\n", what, entry);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < Header) return 0;
  BootCheckContext context;
  context.Kind = ViewKind(8 + data[0] % 6);  // 8..12 and one kind beyond
  context.Sector = int32_t(Le32(data + 1));
  context.TotalSectors = int32_t(Le32(data + 5));
  context.SectorSize = uint16_t(128u << (data[9] & 7));
  context.IsHardDisk = (data[9] & 8) != 0;
  const std::span<const uint8_t> record(data + Header, size - Header);

  for (int32_t row = -1; row <= BootRowCount(context.Kind); ++row) {
    const int entry = BootFieldOfRow(context.Kind, row);
    if (entry < -1 || entry >= BootFieldCount) Fail("row outside the table", entry);
    if (entry < 0) continue;
    (void)BootFieldInvalid(entry, record, context);
    const BootField& f = BootFieldTable[size_t(entry)];
    const uint32_t recordBytes = BootFieldRecordBytes(entry, record);
    if (size_t(f.Offset) + f.Size > record.size()) {
      if (recordBytes != 0) Fail("a record size from outside the bytes", entry);
      continue;
    }
    // A record size is a power of two for an exponent; only the record-size
    // fields have one.
    const bool sizeField = entry == 40 || entry == 41;
    if (!sizeField && recordBytes != 0) Fail("a record size of another field", entry);
    const uint32_t raw = sizeField ? Le32(record.data() + f.Offset) : 0;
    if (sizeField && raw >= 240 && raw <= 255 && (recordBytes == 0 || (recordBytes & (recordBytes - 1)) != 0))
      Fail("an exponent that is no power of two", entry);

    uint8_t value[32] = {};
    std::memcpy(value, record.data() + f.Offset, f.Size);
    const ArgView args = std::as_bytes(std::span(value));
    char shown[133];
    FormatText(shown, f.Format, args, 132);

    char scan[32];
    if (!ReduceScanFormat(f.Format, scan)) Fail("a table format does not reduce", entry);
    const char* scanned = entry == NtfsSerialEntry ? f.Format : scan;
    const size_t length = std::strlen(scanned);
    const char letter = scanned[length - 1];
    if (letter != 'u' && letter != 'x') continue;
    // The scanner takes no decimal digit once the value has reached
    // 0CCCCCCC00000000h: eight-byte values from about 9.2 x 10^18 cannot be
    // typed back (they are refused, never cut).
    uint64_t wide = 0;
    std::memcpy(&wide, value, 8);
    if (letter == 'u' && f.Size == 8 && wide >= 9000000000000000000ull) continue;
    char text[64];
    FormatText(text, scanned, args, 63);
    uint8_t back[32] = {};
    if (ScanText(text, scanned, std::as_writable_bytes(std::span(back))) != 0) Fail("an edit text does not scan", entry);
    if (std::memcmp(back, value, sizeof back) != 0) Fail("an edit text scans to other bytes", entry);
  }
  return 0;
}
