// Cost of drawing the hex/text view at 132 x 60: one row alone (DrawRow on
// a sector held in memory) and a full redraw of the view over a disk image,
// per row drawn, in Hex and in Text and under each encoding. No independent
// tool draws these rows, so there is no reference figure beside them: the
// times only say how long a row takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/viewer/BenchDisk.h"
#include "viewer/HexTextView.h"
#include "viewer/TextEncoding.h"

namespace {

constexpr int32_t ImageSectors = 4096;

// An image of varied bytes (every value, text and binary alike).
std::string DataImage() {
  const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/bench-hexview-" + std::to_string(::getpid()) + ".img";
  std::vector<uint8_t> bytes(size_t(ImageSectors) * 512);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return "";
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  ::close(fd);
  return ok ? path : "";
}

struct Screen : viewer_bench::BenchScreen<HexTextView> {
  Screen() : BenchScreen(DataImage()) {}
  ~Screen() { SetCurrentEncoding(nullptr); }
  HexTextView* Open(ViewKind kind, const TextEncoding* encoding) {
    if (!disk) return nullptr;
    SetCurrentEncoding(encoding);
    ObjectDescriptor slot;
    InitDescriptor(slot, nullptr, disk, ObjectKind::SectorRange);
    slot.Range.SectorCount = ImageSectors;
    slot.ViewKind = kind;
    view = new HexTextView(Rect(0, 0, 132, 60), slot);
    if (!view) {
      FreeDescriptor(slot);
      return nullptr;
    }
    TheScreenView->Insert(view);
    view->Select();
    view->SetPosition(ImageSectors / 2, 100, 0, true);
    return view;
  }
};

struct Variant {
  ViewKind kind;
  const TextEncoding* encoding;
  const char* label;
};
const Variant Variants[] = {
    {ViewKind::Hex, nullptr, "hex, DOS; no reference tool"},
    {ViewKind::Hex, &Cp1251Encoding, "hex, 1251; no reference tool"},
    {ViewKind::Text, nullptr, "text, DOS; no reference tool"},
    {ViewKind::Text, &UnicodeEncoding, "text, UTF-16; no reference tool"},
};

void BM_DrawRow(benchmark::State& state) {
  const Variant& v = Variants[state.range(0)];
  Screen screen;
  HexTextView* view = screen.Open(v.kind, v.encoding);
  if (!view) {
    state.SkipWithError("cannot open the image");
    return;
  }
  std::vector<uint8_t> sector(512);
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = uint8_t(i * 7 + 3);
  RecordImage image;
  image.size = 512;
  image.shown = image.stored = sector.data();
  image.dataEnd = 512;
  const int32_t rows = view->RowCountOf(0);
  std::array<Cell, 131> cells;
  int32_t row = 0;
  for (auto _ : state) {
    cells.fill(Cell(0x8F20));
    view->DrawRow(image, 0, row, 0x8F, cells);
    benchmark::DoNotOptimize(cells.data());
    row = row + 1 < rows ? row + 1 : 0;
  }
  state.counters["rows_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(v.label);
}
BENCHMARK(BM_DrawRow)->DenseRange(0, 3)->Unit(benchmark::kNanosecond);

void BM_FullRedrawPerRow(benchmark::State& state) {
  const Variant& v = Variants[state.range(0)];
  Screen screen;
  HexTextView* view = screen.Open(v.kind, v.encoding);
  if (!view) {
    state.SkipWithError("cannot open the image");
    return;
  }
  // Every row below the title, record lines among them.
  const int64_t rows = view->Size.y - view->FirstDataRow();
  for (auto _ : state) view->DrawView();
  state.counters["s_per_screen_row"] = benchmark::Counter(
      double(state.iterations()) * double(rows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(v.label);
}
BENCHMARK(BM_FullRedrawPerRow)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
