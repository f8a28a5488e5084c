// Cost of holding PgDn and of a full redraw in an object view at 132 x 60
// over a sector range of 2^31 - 1 sectors (a sparse 1 TiB image): a
// hex-like view (16 bytes a row, 32 rows a sector) and a view of one row a
// record. Each figure comes with the records read per step. No independent
// tool does this work, so there is no reference figure to put beside it:
// the read counts are the figures to watch, the times only say how long.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/Figures.h"
#include "bench/viewer/BenchDisk.h"
#include "viewer/ObjectView.h"

namespace {

constexpr int32_t RangeSectors = 0x7FFFFFFF;

class CountingView : public ObjectView {
 public:
  CountingView(const Rect& bounds, ObjectDescriptor& d, int16_t perRow) : ObjectView(bounds, d, 0, nullptr) {
    ItemsPerRow = perRow;
    FirstItemColumn = 7;
    CharsPerItem = 3;
  }
  int32_t OffsetOfItem(int32_t, int32_t item) override { return item; }
  int32_t ItemOfOffset(int32_t, int32_t offset) override { return offset; }
  void Activate(Event&) override {}
  void CursorMoved(uint8_t*) override { UpdateSelection(); }
  int32_t ItemCount(int32_t, const uint8_t*, int32_t size) override { return ItemsPerRow > 1 ? size : 1; }
  ObjectStatus ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                          uint16_t& dataEnd) override {
    ++reads;
    return ObjectView::ReadRecord(record, buffer, size, dataStart, dataEnd);
  }
  void DrawRow(RecordImage& image, int32_t, int32_t row, uint8_t attr, std::span<Cell> cells) override {
    if (!image.shown) return;
    const int64_t at = int64_t(row) * PerRow();
    static const char digits[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < PerRow() && at + i < image.size; ++i) {
      const size_t x = size_t(FirstItemColumn + i * CharsPerItem);
      if (x + 1 >= cells.size()) break;
      const uint8_t b = image.shown[at + i];
      cells[x] = Cell(attr << 8 | uint8_t(digits[b >> 4]));
      cells[x + 1] = Cell(attr << 8 | uint8_t(digits[b & 15]));
    }
  }
  int64_t reads = 0;
};

std::string SparseImage() {
  // In the scratch folder that tools/bench removes.
  std::string dir = bench_support::ScratchDir();
  if (dir.empty()) return "";
  std::string path = dir + "/bench-viewer-sparse.img";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return "";
  const bool ok = ::ftruncate(fd, off_t(RangeSectors) * 512) == 0;
  ::close(fd);
  return ok ? path : "";
}

struct Screen : viewer_bench::BenchScreen<CountingView> {
  Screen() : BenchScreen(SparseImage()) {}
  // The view over the whole range, in front, cursor at the start.
  CountingView* Open(int16_t perRow) {
    if (!disk || disk->TotalSectors < RangeSectors) return nullptr;
    ObjectDescriptor slot;
    InitDescriptor(slot, nullptr, disk, ObjectKind::SectorRange);
    slot.Range.SectorCount = RangeSectors;
    slot.CursorItem = 0;
    view = new CountingView(Rect(0, 0, 132, 60), slot, perRow);
    if (!view) {
      FreeDescriptor(slot);
      return nullptr;
    }
    TheScreenView->Insert(view);
    view->SetPosition(0, 0, 0, true);
    return view;
  }
};

const char* Label(int16_t perRow) {
  return perRow > 1 ? "hex-like; no reference tool, records read per step"
                    : "one row a record; no reference tool, records read per step";
}

void BM_PgDn(benchmark::State& state) {
  Screen screen;
  CountingView* v = screen.Open(int16_t(state.range(0)));
  if (!v) {
    state.SkipWithError("cannot open the sparse range");
    return;
  }
  Event key;
  v->reads = 0;
  for (auto _ : state) {
    key.what = EvKeyDown;
    key.keyCode = KbPgDn;
    v->HandleEvent(key);
    ResetEventQueues();
  }
  state.counters["reads_per_pgdn"] = double(v->reads) / double(state.iterations());
  state.counters["cursor_record"] = double(v->Descriptor.CursorRecord);
  state.SetLabel(Label(int16_t(state.range(0))));
}
BENCHMARK(BM_PgDn)->Arg(16)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FullRedraw(benchmark::State& state) {
  Screen screen;
  CountingView* v = screen.Open(int16_t(state.range(0)));
  if (!v) {
    state.SkipWithError("cannot open the sparse range");
    return;
  }
  // In the middle of the range, as after a thumb move.
  v->SetPosition(RangeSectors / 2, 0, 0, true);
  v->reads = 0;
  for (auto _ : state) v->DrawView();
  state.counters["reads_per_redraw"] = double(v->reads) / double(state.iterations());
  state.SetLabel(Label(int16_t(state.range(0))));
}
BENCHMARK(BM_FullRedraw)->Arg(16)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
