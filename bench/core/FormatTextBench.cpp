#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/FormatText.h"
#include "core/TextConversions.h"

namespace {

// One row of a hex view: the offset, sixteen bytes in hex, the text column.
void BM_FormatTextHexRow(benchmark::State& state) {
  std::string format = "%08lx: ";
  for (int i = 0; i < 16; ++i) format += i == 8 ? "- %02hx " : "%02hx ";
  format += " %-16c";
  FormatArgs args;
  args.Push32(0x0001F3A0);
  for (int i = 0; i < 16; ++i) args.Push16(uint16_t(i * 17));
  args.PushBytes("0123456789ABCDEF", 16);
  char row[133];
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatText(row, format.c_str(), args, 132));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatTextHexRow);

// A field-list row mixing the conversions of the structure views.
void BM_FormatTextMixed(benchmark::State& state) {
  FormatArgs args;
  args.PushText("Total sectors").Push32(1953525167).Push64(0x1D1C0BEB000ull).Push16(512);
  char row[133];
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatText(row, "%36S: %'lu  0x%Ix  %5hu", args, 132));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_FormatTextMixed);

// Case-insensitive search folds every chunk it reads.
void BM_FoldCase(benchmark::State& state) {
  std::vector<uint8_t> buffer(std::size_t(state.range(0)));
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i * 31);
  for (auto _ : state) {
    FoldCase(buffer.data(), buffer.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FoldCase)->Arg(512)->Arg(1 << 20)->Arg(64 << 20);

}  // namespace
