// A list of 10,000 items with Down held: the time of one step, the cells it
// writes to the screen and the bytes the terminal renderer sends for it.
// Once the focus is on the bottom row every step scrolls the list by one row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/Screen.h"
#include "host/Terminal.h"
#include "host/Video.h"
#include "ui/ListView.h"
#include "ui/ScreenView.h"

namespace {

class NumberList : public ListView {
 public:
  using ListView::ListView;
  void GetText(int32_t index, char* text, int16_t, ListColours&) override {
    std::snprintf(text, MaxItemText + 1, "Item %d", index);
  }
};

void Press(KeyCode key) {
  Event e;
  e.what = EvKeyDown;
  e.keyCode = key;
  TheScreenView->HandleEvent(e);
  ResetEventQueues();  // the focus notices are not wanted here
}

void BM_ListDownHeld(benchmark::State& state) {
  host::SetVideoMode(80, 25);
  InitVideo();
  InitToolkit();
  auto* list = new NumberList(Rect(2, 2, 60, 22), 0, SvVBar);
  TheScreenView->Insert(list);
  list->SetRange(10000);
  list->DrawView();
  Press(KbHome);

  auto video = host::VideoMemory(host::TextSegment);
  std::vector<Cell> before(video.begin(), video.end());
  host::Renderer renderer;
  host::Frame frame{80, 25, video.data()};
  std::string out;
  renderer.Render(frame, out);
  constexpr Cell Poison = 0xFF00;
  uint64_t written = 0, bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (list->Focused == list->Range - 1) Press(KbHome);
    std::copy(video.begin(), video.end(), before.begin());
    std::fill(video.begin(), video.end(), Poison);
    state.ResumeTiming();

    Press(KbDown);

    state.PauseTiming();
    for (size_t i = 0; i < video.size(); ++i) {
      if (video[i] == Poison)
        video[i] = before[i];
      else
        ++written;
    }
    out.clear();
    renderer.Render(frame, out);
    bytes += out.size();
    state.ResumeTiming();
  }
  state.counters["cells/step"] = double(written) / double(state.iterations());
  state.counters["bytes/step"] = double(bytes) / double(state.iterations());
  DestroyView(list);
}
BENCHMARK(BM_ListDownHeld);

}  // namespace
