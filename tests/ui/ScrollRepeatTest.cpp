// Auto-repeat of a scroll bar under the emulated mouse driver and the
// virtual clock: holding the button on an arrow scrolls at the repeat rate,
// moving off the arrow pauses, moving back resumes.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/ui/ScriptedUi.h"
#include "ui/ListView.h"

namespace {

class NumberList : public ListView {
 public:
  using ListView::ListView;
  void GetText(int32_t index, char* text, int16_t, ListColours&) override {
    std::snprintf(text, MaxItemText + 1, "%d", index);
  }
};

class ScrollRepeat : public scripted::UiTest {};

TEST_F(ScrollRepeat, HoldingAnArrowRepeatsOnTicksAndPausesOffIt) {
  auto* list = new NumberList(Rect(0, 0, 20, 10), 0, SvVBar);
  TheScreenView->Insert(list);
  list->SetRange(1000);
  list->DrawView();
  std::vector<int32_t> seen;
  auto look = [&] { Then([&] { seen.push_back(list->Delta.y); }); };

  Mouse(19, 9, 0);  // to the down arrow
  Mouse(19, 9, 1);  // press
  look();
  for (int i = 0; i < 7; ++i) Ticks(1);  // still within the repeat delay
  look();
  for (int i = 0; i < 5; ++i) Ticks(1);  // then one step per tick
  look();
  Mouse(19, 5, 1);  // off the arrow, still held
  for (int i = 0; i < 6; ++i) Ticks(1);
  look();
  Mouse(19, 9, 1);  // back on it
  for (int i = 0; i < 3; ++i) Ticks(1);
  look();
  Mouse(19, 9, 0);  // release
  for (int i = 0; i < 3; ++i) Ticks(1);
  look();
  Run();

  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0], 1) << "the press itself scrolls one line";
  EXPECT_EQ(seen[1], 1) << "nothing during the repeat delay";
  EXPECT_EQ(seen[2], seen[1] + 5) << "one line per tick afterwards";
  EXPECT_EQ(seen[3], seen[2]) << "paused off the arrow";
  EXPECT_EQ(seen[4], seen[3] + 3) << "resumed on it";
  EXPECT_EQ(seen[5], seen[4]) << "released";
  EXPECT_EQ(list->VBar->Value, list->Delta.y);
  DestroyView(list);
}

}  // namespace
