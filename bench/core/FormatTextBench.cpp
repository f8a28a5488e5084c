// The formatter and the case table beside the C library doing the same
// work in this process, a million times a round:
//  - FormatText/hex-row: one row of a hex view (the offset, sixteen bytes in
//    hex, the text column) against snprintf of the same row;
//  - FormatText/field-row: a field-list row mixing the conversions of the
//    structure views against snprintf;
//  - FoldCase/1MiB: a mebibyte upper-cased through the code page's table
//    against toupper byte by byte (a hundred times a round).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "core/FormatText.h"
#include "core/TextConversions.h"

namespace {

using namespace bench_support;

constexpr int Times = 1000000;

void HexRow(benchmark::State& state) {
  std::string format = "%08lx: ";
  for (int i = 0; i < 16; ++i) format += i == 8 ? "- %02hx " : "%02hx ";
  format += " %-16c";
  FormatArgs args;
  args.Push32(0x0001F3A0);
  for (int i = 0; i < 16; ++i) args.Push16(uint16_t(i * 17));
  args.PushBytes("0123456789ABCDEF", 16);
  char row[133], reference[133];
  Contestant ours{"FormatText", [&] {
    for (int i = 0; i < Times; ++i) {
      FormatText(row, format.c_str(), args, 132);
      benchmark::DoNotOptimize(row);
    }
    return true;
  }};
  Contestant snprintf{"snprintf", [&] {
    for (int i = 0; i < Times; ++i) {
      std::snprintf(reference, sizeof reference,
                    "%08lx: %02hx %02hx %02hx %02hx %02hx %02hx %02hx %02hx - %02hx %02hx %02hx %02hx %02hx %02hx "
                    "%02hx %02hx  %-16.16s",
                    0x0001F3A0ul, 0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255,
                    "0123456789ABCDEF");
      benchmark::DoNotOptimize(reference);
    }
    return true;
  }};
  FormatText(row, format.c_str(), args, 132);
  std::snprintf(reference, sizeof reference, "%s", row);
  ComparePaired(state, "FormatText/hex-row", Kind::InProcess, ours, {snprintf});
}
BENCHMARK(HexRow)->Name("FormatText/hex-row")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void FieldRow(benchmark::State& state) {
  FormatArgs args;
  args.PushText("Total sectors").Push32(1953525167).Push64(0x1D1C0BEB000ull).Push16(512);
  char row[133], reference[133];
  Contestant ours{"FormatText", [&] {
    for (int i = 0; i < Times; ++i) {
      FormatText(row, "%36S: %'lu  0x%Ix  %5hu", args, 132);
      benchmark::DoNotOptimize(row);
    }
    return true;
  }};
  Contestant snprintf{"snprintf", [&] {
    for (int i = 0; i < Times; ++i) {
      std::snprintf(reference, sizeof reference, "%36s: %'u  0x%llx  %5hu", "Total sectors", 1953525167u,
                    0x1D1C0BEB000ull, uint16_t(512));
      benchmark::DoNotOptimize(reference);
    }
    return true;
  }};
  ComparePaired(state, "FormatText/field-row", Kind::InProcess, ours, {snprintf});
}
BENCHMARK(FieldRow)->Name("FormatText/field-row")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void FoldCaseMiB(benchmark::State& state) {
  std::vector<uint8_t> buffer(1 << 20), copy(buffer.size());
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i * 31);
  Contestant ours{"FoldCase", [&] {
    for (int i = 0; i < 100; ++i) {
      std::memcpy(copy.data(), buffer.data(), buffer.size());
      FoldCase(copy.data(), copy.size());
      benchmark::DoNotOptimize(copy.data());
    }
    return true;
  }};
  Contestant toupper{"toupper", [&] {
    for (int i = 0; i < 100; ++i) {
      std::memcpy(copy.data(), buffer.data(), buffer.size());
      for (uint8_t& b : copy) b = uint8_t(std::toupper(b));
      benchmark::DoNotOptimize(copy.data());
    }
    return true;
  }};
  ComparePaired(state, "FoldCase/1MiB", Kind::InProcess, ours, {toupper});
}
BENCHMARK(FoldCaseMiB)->Name("FoldCase/1MiB")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
