// Drawing costs of the view tree on a busy 132 x 60 screen: a full redraw of
// overlapping shadowed windows full of controls, the visible-region split
// with many holes, a one-cell move of a shadowed dialog and a one-row scroll.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/Screen.h"
#include "host/Video.h"
#include "ui/ScreenView.h"
#include "ui/ScreenWriteCount.h"
#include "ui/View.h"

namespace {

// A view painted in one cell value, so the benchmarks time the view tree and not the making of
// content. The buffer in Draw holds a single row of Size.x cells, handed over for all Size.y rows.
class Filled : public View {
 public:
  Filled(const Rect& r, Cell value) : View(r), value_(value) {}
  void Draw(Canvas& canvas) override {
    std::vector<Cell> row(size_t(Size.x), value_);
    canvas.PutCellRows(0, 0, Size.x, Size.y, row.data());
  }

 private:
  Cell value_;
};

struct BusyScreen {
  BusyScreen() {
    host::SetVideoMode(132, 60);
    InitVideo();
    InitToolkit();
    // The fixed seed repeats the same layout on every run of a build, so timings and counters stay
    // comparable.
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 12; ++i) {
      // The largest picks end at column 90 + 40 = 130 and row 40 + 18 = 58, inside the 132 x 60
      // screen.
      const int x = pick(0, 90), y = pick(0, 40);
      auto* w = new Filled(Rect(x, y, x + pick(25, 40), y + pick(10, 18)), Cell(0x1F00 | ('A' + i)));
      w->Decor = DcShadow;
      for (int k = 0; k < 20; ++k) {
        // Four controls a row, five rows: the last, k = 19, starts at (19, 9) and ends at (24,
        // 10), which still fits the smallest window, 25 x 10.
        const int cx = 1 + (k % 4) * 6, cy = 1 + (k / 4) * 2;
        w->Insert(new Filled(Rect(cx, cy, cx + 5, cy + 1), Cell(0x3000 | ('a' + k))));
      }
      TheScreenView->Insert(w);
      windows.push_back(w);
    }
  }
  ~BusyScreen() {
    for (View* w : windows) DestroyView(w);
  }
  std::vector<View*> windows;
};

void BM_RedrawAll(benchmark::State& state) {
  BusyScreen screen;
  // Overdraw: cell writes of one redraw per cell of the screen.
  StartCountingScreenWrites();
  // Counted once ahead of the loop, so that counting stays out of the timed redraws.
  TheScreenView->RedrawAll();
  StopCountingScreenWrites();
  state.counters["overdraw"] = double(ScreenWritesTotal()) / (132.0 * 60.0);
  for (auto _ : state) TheScreenView->RedrawAll();
  state.SetItemsProcessed(int64_t(state.iterations()) * 132 * 60);
}
BENCHMARK(BM_RedrawAll);

void BM_ComputeVisibleStaircase(benchmark::State& state) {
  Canvas canvas;
  for (auto _ : state) {
    canvas.Init();
    canvas.Clip = Rect(0, 0, 132, 60);
    // Each hole is 10 x 3 and lies two columns right and one row below the one before, so
    // neighbours overlap; the last, from row 59 to 62, reaches past the clip's bottom at 60.
    for (int i = 0; i < 60; ++i) canvas.AddHole(Rect(i * 2, i, i * 2 + 10, i + 3), 0);
    canvas.ComputeVisible();
    benchmark::DoNotOptimize(canvas.Visible.size());
  }
}
BENCHMARK(BM_ComputeVisibleStaircase);

void BM_OneCellMoveOfAShadowedDialog(benchmark::State& state) {
  BusyScreen screen;
  auto* dialog = new Filled(Rect(30, 15, 90, 35), Cell(0x4E00 | 'D'));
  dialog->Decor = DcShadow;
  TheScreenView->Insert(dialog);
  // Cell writes of one move, the copy of the picture included.
  StartCountingScreenWrites();
  dialog->MoveTo(dialog->Origin.x + 1, dialog->Origin.y);
  StopCountingScreenWrites();
  state.counters["cells_written"] = double(ScreenWritesTotal());
  // The counted move left the dialog at column 31, so the timed ones start leftwards and alternate
  // between 30 and 31 without drifting.
  int dx = -1;
  for (auto _ : state) {
    dialog->MoveTo(dialog->Origin.x + dx, dialog->Origin.y);
    dx = -dx;
  }
  // BusyScreen destroys only the views in its own list, so this one has to go here.
  DestroyView(dialog);
}
BENCHMARK(BM_OneCellMoveOfAShadowedDialog);

void BM_OneRowScroll(benchmark::State& state) {
  BusyScreen screen;
  auto* list = new Filled(Rect(10, 5, 110, 50), Cell(0x1700 | 'L'));
  TheScreenView->Insert(list);
  StartCountingScreenWrites();
  list->ScrollContents(list->Extent(), Point{0, 1});
  StopCountingScreenWrites();
  state.counters["cells_written"] = double(ScreenWritesTotal());
  for (auto _ : state) list->ScrollContents(list->Extent(), Point{0, 1});
  DestroyView(list);
}
BENCHMARK(BM_OneRowScroll);

}  // namespace
