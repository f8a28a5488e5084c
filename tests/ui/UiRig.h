// A headless screen under the toolkit: the emulated adapter, the root view,
// scripted events fed while a view waits, and test views that paint their
// extent with one letter and attribute or log what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/Screen.h"
#include "host/ScreenDump.h"
#include "host/Video.h"
#include "tests/ui/TestEvents.h"
#include "tests/ui/VideoCells.h"
#include "ui/Canvas.h"
#include "ui/ScreenView.h"
#include "ui/View.h"

// Thrown by the idle procedure when a waiting loop finds the script empty.
struct ScriptRanOut {};

inline std::deque<Event>& Script() {
  static std::deque<Event> script;
  return script;
}

// One scripted event goes into the queue each time a waiting loop is idle.
inline void FeedScript() {
  if (Script().empty()) {
    ADD_FAILURE() << "a waiting loop found the script empty";
    throw ScriptRanOut{};
  }
  QueueEvent(Script().front());
  Script().pop_front();
}

using test_events::CommandEvent;
using test_events::KeyEvent;
using test_events::MouseEvent;

inline std::vector<Cell> ScreenCells() {
  auto mem = host::VideoMemory(host::TextSegment);
  return std::vector<Cell>(mem.begin(), mem.end());
}

// The cells of one row as characters (for messages).
inline std::string RowChars(const std::vector<Cell>& cells, int y) {
  std::string s;
  for (int x = 0; x < ScreenWidth; ++x) {
    const uint8_t ch = uint8_t(cells[size_t(y) * ScreenWidth + size_t(x)]);
    s += ch >= 0x20 && ch < 0x7F ? char(ch) : '.';
  }
  return s;
}

// A view that covers its visible part with one letter in one attribute.
class LetterView : public View {
 public:
  LetterView(const Rect& bounds, char ch, uint8_t colour) : View(bounds), letter(ch), attr(colour) {}
  void Draw(Canvas& canvas) override {
    ++draws;
    std::vector<Cell> row(size_t(Size.x > 0 ? Size.x : 0), Cell(attr << 8 | uint8_t(letter)));
    if (!row.empty()) canvas.PutCellRows(0, 0, Size.x, Size.y, row.data());
  }
  Cell CellValue() const { return Cell(attr << 8 | uint8_t(letter)); }
  char letter;
  uint8_t attr;
  int draws = 0;
};

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(80, 25); }
  void TearDown() override {
    for (View* v : owned) DestroyView(v);
    owned.clear();
    IdleProc = nullptr;
    Script().clear();
  }
  void Start(int columns, int rows) {
    host::SetVideoMode(columns, rows);
    InitVideo();
    ResetEventQueues();
    Script().clear();
    IdleProc = FeedScript;
    InitToolkit();
  }
  ScreenView& Root() { return *TheScreenView; }
  // A view the test made; it is destroyed when the test ends.
  template <class T>
  T* Own(T* v) {
    owned.push_back(v);
    return v;
  }
  std::vector<View*> owned;
};
