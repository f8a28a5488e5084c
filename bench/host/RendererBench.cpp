// The terminal renderer: a full 132 x 50 screen change (with and without the
// diff against the last frame), a one-row scroll of a hex view, and an
// unchanged frame, which must write nothing (compared, and with the write
// generation that spares the comparison). Output goes to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "host/Renderer.h"

namespace {

constexpr int Columns = 132, Rows = 50;

struct Screens {
  std::vector<uint16_t> a, b;
  Screens() : a(Columns * Rows), b(Columns * Rows) {
    std::mt19937 rng(1);
    for (size_t i = 0; i < a.size(); ++i) a[i] = uint16_t(rng()), b[i] = uint16_t(a[i] ^ 0x1111);
  }
};

void Emit(const std::string& out) {
  static int devNull = open("/dev/null", O_WRONLY);
  if (!out.empty() && write(devNull, out.data(), out.size()) < 0) std::abort();
}

// Argument 1: 24-bit colours, the longest SGR sequences.
void FullChange(benchmark::State& state) {
  Screens s;
  host::Renderer renderer(state.range(0) != 0);
  host::Frame f{Columns, Rows, s.a.data()};
  std::string out;
  renderer.Render(f, out);
  bool flip = false;
  size_t bytes = 0;
  for (auto _ : state) {
    f.cells = (flip = !flip) ? s.b.data() : s.a.data();
    out.clear();
    renderer.Render(f, out);
    Emit(out);
    bytes += out.size();
  }
  state.counters["bytes/frame"] = double(bytes) / double(state.iterations());
}
BENCHMARK(FullChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Without the diff: every frame is a repaint.
void FullRepaint(benchmark::State& state) {
  Screens s;
  host::Renderer renderer;
  host::Frame f{Columns, Rows, s.a.data()};
  std::string out;
  for (auto _ : state) {
    renderer.Invalidate();
    out.clear();
    renderer.Render(f, out);
    Emit(out);
  }
  state.counters["bytes/frame"] = double(out.size());
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMicrosecond);

// A hex view scrolling by one row: every row's text moves up.
void HexViewScroll(benchmark::State& state) {
  std::vector<uint16_t> cells(Columns * Rows, 0x1720);
  host::Renderer renderer;
  host::Frame f{Columns, Rows, cells.data()};
  std::string out;
  const char hex[] = "0123456789ABCDEF";
  unsigned line = 0;
  for (auto _ : state) {
    ++line;
    for (int y = 1; y < Rows - 1; ++y)
      for (int x = 0; x < 80; ++x)
        cells[size_t(y * Columns + x)] = uint16_t(0x1700 | uint8_t(hex[(line + unsigned(y) + unsigned(x / 3)) & 15]));
    out.clear();
    renderer.Render(f, out);
    Emit(out);
  }
}
BENCHMARK(HexViewScroll)->Unit(benchmark::kMicrosecond);

// Argument 1: the frame carries the cells' write generation, as the
// terminal's frames do, so that an unchanged one is not even compared.
void UnchangedFrame(benchmark::State& state) {
  Screens s;
  host::Renderer renderer;
  host::Frame f{Columns, Rows, s.a.data()};
  f.generation = uint64_t(state.range(0));
  std::string out;
  renderer.Render(f, out);
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    renderer.Render(f, out);
    bytes += out.size();
  }
  if (bytes != 0) state.SkipWithError("an unchanged frame wrote to the terminal");
  state.counters["bytes/frame"] = double(bytes);
}
BENCHMARK(UnchangedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
