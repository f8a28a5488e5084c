// The screen after changes to the view tree, against two oracles: a fresh
// redraw of the whole screen, and a painter that looks up the front-most
// exposed view of every cell without any region code.
#include <random>

#include "UiRig.h"
#include "ui/ScreenWriteCount.h"

namespace {

constexpr Cell RootCell = 0x8020;  // blank on dark grey

// What the cell (x, y) of the screen should show.
Cell PaintCell(View& root, int x, int y) {
  View* v = &root;
  Point p{int16_t(x), int16_t(y)};  // in v's coordinates
  bool shadowed = false;
  for (;;) {
    View* hit = nullptr;
    size_t hitIndex = v->Children.size();
    for (size_t i = 0; i < v->Children.size(); ++i) {
      View* c = v->Children[i];
      if (c->IsExposed() && c->Bounds().Contains(p)) {
        hit = c;
        hitIndex = i;
        break;
      }
    }
    // Shadows of the children in front of the hit (or of all of them).
    for (size_t i = 0; i < hitIndex; ++i) {
      View* c = v->Children[i];
      if (!c->IsExposed() || !(c->Decor & DcShadow)) continue;
      Rect sh = c->Bounds();
      sh.Move(2, 1);
      if (sh.Contains(p)) shadowed = true;
    }
    if (!hit) break;
    p = Point{int16_t(p.x - hit->Origin.x), int16_t(p.y - hit->Origin.y)};
    v = hit;
  }
  Cell cell = RootCell;
  if (auto* letter = dynamic_cast<LetterView*>(v)) cell = letter->CellValue();
  if (shadowed) cell = Cell((cell & 0x00FF) | (ShadowAttr << 8));
  return cell;
}

void ExpectScreenMatchesPainter(View& root, const std::string& step) {
  const std::vector<Cell> screen = ScreenCells();
  int bad = 0;
  for (int y = 0; y < ScreenHeight && bad < 5; ++y)
    for (int x = 0; x < ScreenWidth && bad < 5; ++x) {
      const Cell want = PaintCell(root, x, y);
      const Cell got = screen[size_t(y) * ScreenWidth + size_t(x)];
      if (want != got) {
        ++bad;
        ADD_FAILURE() << step << ": cell " << x << "," << y << " is " << std::hex << got << ", painter says "
                      << want << "\n"
                      << RowChars(screen, y);
      }
    }
}

void ExpectScreenMatchesRedraw(View& root, const std::string& step) {
  const std::vector<Cell> before = ScreenCells();
  PoisonScreen();
  root.RedrawAll();
  const std::vector<Cell> fresh = ScreenCells();
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) {
      const size_t i = size_t(y) * ScreenWidth + size_t(x);
      if (before[i] != fresh[i]) {
        ADD_FAILURE() << step << ": cell " << x << "," << y << " is " << std::hex << before[i]
                      << " but a fresh redraw gives " << fresh[i];
        return;
      }
    }
}

class Redraw : public ToolkitTest {
 protected:
  LetterView* Make(const Rect& r, char letter, uint8_t attr, uint16_t decor = 0) {
    auto* v = new LetterView(r, letter, attr);
    v->Decor = decor;
    return Own(v);
  }
};

TEST_F(Redraw, InsertDrawsInFrontWithShadow) {
  LetterView* back = Make(Rect(5, 3, 40, 15), 'A', 0x1F, DcShadow);
  LetterView* front = Make(Rect(20, 8, 60, 20), 'B', 0x2E, DcShadow);
  Root().Insert(back);
  Root().Insert(front);
  ExpectScreenMatchesPainter(Root(), "two windows");
  EXPECT_EQ(VideoCell(21, 9), front->CellValue());
  EXPECT_EQ(VideoCell(6, 4), back->CellValue());
  EXPECT_EQ(VideoCell(41, 4), Cell(0x0820));  // back's shadow on the root
  EXPECT_EQ(VideoCell(61, 12), Cell(0x0820));  // front's shadow
  EXPECT_EQ(VideoCell(21, 20), RootCell);  // the bottom shadow row starts 2 columns in
  EXPECT_EQ(VideoCell(22, 20), Cell(0x0820));
  EXPECT_EQ(VideoCell(20, 19), front->CellValue());
  ExpectScreenMatchesRedraw(Root(), "two windows");
}

TEST_F(Redraw, HalfCoveredWindowRedrawsOnlyItsUncoveredPart) {
  LetterView* back = Make(Rect(0, 0, 30, 10), 'A', 0x1F);
  LetterView* front = Make(Rect(15, 0, 50, 10), 'B', 0x2E);
  Root().Insert(back);
  Root().Insert(front);
  PoisonScreen();
  back->DrawView();
  for (int x = 0; x < 50; ++x) {
    const Cell want = x < 15 ? back->CellValue() : Poison;
    ASSERT_EQ(VideoCell(x, 5), want) << x;
  }
}

TEST_F(Redraw, ShadowDarkensWhatIsDrawnBehindLater) {
  LetterView* back = Make(Rect(0, 0, 30, 10), 'A', 0x1F);
  LetterView* front = Make(Rect(5, 2, 20, 6), 'B', 0x2E, DcShadow);
  Root().Insert(back);
  Root().Insert(front);
  back->letter = 'C';
  back->DrawView();
  EXPECT_EQ(VideoCell(20, 3), Cell(0x0800 | 'C'));  // under the shadow, darkened again
  EXPECT_EQ(VideoCell(22, 3), Cell(0x1F00 | 'C'));
  ExpectScreenMatchesPainter(Root(), "redraw behind a shadow");
}

TEST_F(Redraw, TransparentChildLetsItsOwnerPaintBeneath) {
  LetterView* window = Make(Rect(0, 0, 30, 10), 'A', 0x1F);
  View* clear = new View(Rect(2, 2, 10, 4));
  clear->Decor = DcTransparent;
  window->Insert(clear);
  Root().Insert(window);
  EXPECT_EQ(VideoCell(3, 3), Cell(0x7020));  // drawn by the child, a default View
  PoisonScreen();
  window->DrawView();
  EXPECT_EQ(VideoCell(3, 3), window->CellValue());  // the owner paints beneath it
  window->Remove(clear);
  DestroyView(clear);
}

TEST_F(Redraw, HidingTheFrontWindowRepaintsWhatWasBeneath) {
  LetterView* back = Make(Rect(0, 0, 30, 10), 'A', 0x1F);
  LetterView* front = Make(Rect(15, 5, 50, 15), 'B', 0x2E, DcShadow);
  Root().Insert(back);
  Root().Insert(front);
  Root().HideChild(front);
  EXPECT_FALSE(front->State & SfVisible);
  EXPECT_EQ(VideoCell(20, 7), back->CellValue());
  EXPECT_EQ(VideoCell(40, 12), RootCell);
  EXPECT_EQ(VideoCell(51, 12), RootCell);  // the shadow went too
  ExpectScreenMatchesPainter(Root(), "hidden");
}

// Random sequences of inserts, removals, hides, moves, resizes and z-order
// changes on windows with children; after every step the screen must equal
// both oracles.
class RandomRedraw : public Redraw, public ::testing::WithParamInterface<unsigned> {};

TEST_P(RandomRedraw, TreeChangesKeepTheScreenExact) {
  std::mt19937 rng(GetParam());
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<LetterView*> windows;
  for (int i = 0; i < 7; ++i) {
    const int x = pick(-5, 70), y = pick(-3, 22);
    LetterView* w = Make(Rect(x, y, x + pick(3, 30), y + pick(2, 12)), char('A' + i), uint8_t(0x10 * (i + 1) + i + 1),
                         pick(0, 1) ? DcShadow : 0);
    w->Options = OfSelectable | (pick(0, 1) ? OfTopSelect : 0);
    for (int k = pick(0, 3); k > 0; --k) {
      const int cx = pick(-2, 20), cy = pick(-1, 8);
      auto* c = new LetterView(Rect(cx, cy, cx + pick(1, 12), cy + pick(1, 5)), char('a' + i * 3 + k),
                               uint8_t(pick(0x01, 0x7F)));
      c->Decor = pick(0, 2) == 0 ? DcShadow : 0;
      w->Insert(c);
    }
    if (i % 3 == 0) {  // docked children: a top strip and a client area
      auto* top = new LetterView(Rect(0, 0, 1, 2), char('p' + i), 0x5F);
      top->Align = AlTop;
      w->Insert(top);
      auto* client = new LetterView(Rect(0, 0, 1, 1), char('q' + i), 0x6E);
      client->Align = AlClient;
      w->InsertAt(client, w->ChildCount());
      w->SetBoundsAndRelayout(w->Bounds());
    }
    windows.push_back(w);
  }
  for (int step = 0; step < 300; ++step) {
    LetterView* w = windows[size_t(pick(0, 6))];
    std::string what;
    if (!w->Owner) {
      what = "insert";
      Root().Insert(w);
    } else if (!(w->State & SfVisible)) {
      what = "remove hidden";
      Root().Remove(w);
    } else {
      switch (pick(0, 8)) {
        case 0:
          what = "remove";
          Root().Remove(w);
          break;
        case 1:
          what = "hide";
          Root().HideChild(w);
          break;
        case 2:
        case 3: {
          what = "move";
          const int d = pick(0, 3);
          const int dx = d == 0 ? pick(-1, 1) : pick(-20, 20), dy = d == 0 ? pick(-1, 1) : pick(-8, 8);
          w->MoveTo(w->Origin.x + dx, w->Origin.y + dy);
          break;
        }
        case 4: {
          what = "resize";
          Rect b = w->Bounds();
          b.b.x = int16_t(b.b.x + pick(-4, 4));
          b.b.y = int16_t(b.b.y + pick(-3, 3));
          b.a.x = int16_t(b.a.x + pick(-2, 2));
          w->Locate(b);
          break;
        }
        case 5:
          what = "to front";
          w->MakeFirst();
          break;
        case 6:
          what = "select";
          w->Select();
          break;
        default: {
          // A change inside the window: one of its children moves or grows.
          if (w->Children.empty()) break;
          View* c = w->Children[size_t(pick(0, w->ChildCount() - 1))];
          Rect b = c->Bounds();
          if (pick(0, 1)) {
            what = "child move";
            c->MoveTo(b.a.x + pick(-3, 3), b.a.y + pick(-2, 2));
          } else {
            what = "child resize";
            b.b.x = int16_t(b.b.x + pick(-2, 2));
            b.b.y = int16_t(b.b.y + pick(-1, 1));
            c->Locate(b);
          }
          break;
        }
      }
    }
    const std::string label = "step " + std::to_string(step) + " " + what + " " + w->letter;
    ExpectScreenMatchesPainter(Root(), label);
    if (HasFailure()) return;
    if (step % 10 == 0) ExpectScreenMatchesRedraw(Root(), label);
    if (HasFailure()) return;
  }
}

// Seeds 18 and 51 move a child of a window that hangs off the screen.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomRedraw, ::testing::Values(1234u, 18u, 51u));

// Moving a shadowed dialog one column copies its picture and writes only
// the cells whose contents change: the column it leaves and the shadow strips;
// a per-cell write count shows that no cell is written twice.
TEST_F(Redraw, OneColumnMoveWritesOnlyWhatChanges) {
  LetterView* back = Make(Rect(0, 0, 80, 24), 'A', 0x1F);
  LetterView* dialog = Make(Rect(10, 5, 50, 15), 'D', 0x4E, DcShadow);
  auto* inner = new LetterView(Rect(3, 2, 20, 4), 'i', 0x30);
  dialog->Insert(inner);
  Root().Insert(back);
  Root().Insert(dialog);

  PoisonScreen();
  StartCountingScreenWrites();
  dialog->MoveTo(11, 5);
  StopCountingScreenWrites();
  const std::vector<Cell> after = ScreenCells();

  // Allowed writes: the copied body at its new place, the vacated column and
  // the old and new shadow strips.
  const Rect newBody(11, 5, 51, 15), oldColumn(10, 5, 11, 15);
  const Rect oldShadow(12, 6, 52, 16), newShadow(13, 6, 53, 16);
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) {
      const Point p{int16_t(x), int16_t(y)};
      const bool wasWritten = after[size_t(y) * ScreenWidth + size_t(x)] != Poison;
      const bool allowed =
          newBody.Contains(p) || oldColumn.Contains(p) || oldShadow.Contains(p) || newShadow.Contains(p);
      ASSERT_TRUE(!wasWritten || allowed) << "cell " << x << "," << y << " written";
    }
  // Each of those cells is written once: the body by the copy, the vacated
  // column and the uncovered corner of the old shadow by the window behind,
  // the new shadow's own column by recolouring. Cells under both shadows
  // look the same before and after and are not written at all.
  long expectedTotal = 0;
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) {
      const Point p{int16_t(x), int16_t(y)};
      const bool once = newBody.Contains(p) || oldColumn.Contains(p) ||
                        (newShadow.Contains(p) != oldShadow.Contains(p));
      expectedTotal += once;
      ASSERT_EQ(ScreenWritesAt(x, y), once ? 1 : 0) << "cell " << x << "," << y;
    }
  EXPECT_EQ(ScreenWritesTotal(), expectedTotal);
  // The body was copied, not drawn: its cells hold the poison from before.
  EXPECT_EQ(VideoCell(30, 10), Poison);
  EXPECT_EQ(inner->draws, 1);
  EXPECT_EQ(dialog->draws, 1);
  // The vacated column and the shadow strips were drawn.
  EXPECT_EQ(VideoCell(10, 10), back->CellValue());
  EXPECT_EQ(VideoCell(52, 10), Cell(ShadowAttr << 8));  // only recoloured: the character stays
  EXPECT_EQ(VideoCell(12, 15), back->CellValue());

  // Without poison, the same move leaves a screen both oracles agree with.
  dialog->MoveTo(10, 5);
  Root().RedrawAll();
  dialog->MoveTo(11, 5);
  ExpectScreenMatchesPainter(Root(), "one-column move");
  ExpectScreenMatchesRedraw(Root(), "one-column move");
}

TEST_F(Redraw, MoveUnderAWindowInFrontRedrawsInsteadOfCopying) {
  LetterView* dialog = Make(Rect(10, 5, 30, 12), 'D', 0x4E, DcShadow);
  LetterView* front = Make(Rect(25, 0, 40, 8), 'F', 0x2A, DcShadow);
  Root().Insert(dialog);
  Root().Insert(front);
  dialog->MoveTo(12, 6);
  ExpectScreenMatchesPainter(Root(), "move behind a window");
  // A shadow in front over the moved picture: no copy of darkened cells.
  dialog->MoveTo(22, 10);
  front->MoveTo(5, 2);
  dialog->MoveTo(21, 10);
  ExpectScreenMatchesPainter(Root(), "move under a shadow");
}

TEST_F(Redraw, ResizeRepaintsTheUncoveredPartOfTheOldArea) {
  LetterView* back = Make(Rect(0, 0, 60, 20), 'A', 0x1F);
  LetterView* w = Make(Rect(10, 5, 40, 15), 'W', 0x4E, DcShadow);
  Root().Insert(back);
  Root().Insert(w);
  w->Locate(Rect(10, 5, 30, 10));
  EXPECT_EQ(w->Bounds(), Rect(10, 5, 30, 10));
  ExpectScreenMatchesPainter(Root(), "shrink");
  w->Locate(Rect(5, 3, 50, 18));
  ExpectScreenMatchesPainter(Root(), "grow");
}

TEST_F(Redraw, ScrollContentsCopiesAndDrawsOneRow) {
  struct Lines : LetterView {
    using LetterView::LetterView;
    int top = 0;
    void Draw(Canvas& canvas) override {
      ++draws;
      Rect r;
      GetVisibleRect(&canvas, r);
      for (int y = r.a.y; y < r.b.y; ++y) {
        std::vector<Cell> row(size_t(Size.x), Cell(0x1F00 | ('0' + (top + y) % 10)));
        canvas.PutCells(0, y, Size.x, 1, row.data());
      }
    }
  };
  auto* list = new Lines(Rect(5, 2, 25, 12), 'x', 0x1F);
  owned.push_back(list);
  Root().Insert(list);
  PoisonScreen();
  list->top = 1;
  list->ScrollContents(list->Extent(), Point{0, 1});
  // Rows 0 to 8 were copied (poison moved up with them), row 9 was drawn.
  EXPECT_EQ(VideoCell(5, 2), Poison);
  EXPECT_EQ(VideoCell(5, 11), Cell(0x1F00 | '0'));
  EXPECT_EQ(VideoCell(4, 11), Poison);

  Root().RedrawAll();
  EXPECT_EQ(VideoCell(5, 2), Cell(0x1F00 | '1'));
  // A dialog over part of the list: the whole area is drawn again.
  LetterView* dialog = Make(Rect(20, 5, 40, 8), 'D', 0x4E);
  Root().Insert(dialog);
  PoisonScreen();
  list->top = 2;
  list->ScrollContents(list->Extent(), Point{0, 1});
  EXPECT_EQ(VideoCell(5, 2), Cell(0x1F00 | '2'));
  EXPECT_EQ(VideoCell(21, 6), Poison);  // the dialog is not touched
  // Only a shadow in front reaches the list: still drawn, not copied.
  Root().Remove(dialog);
  dialog->Decor = DcShadow;
  dialog->MoveTo(2, 0);  // not inserted: only its bounds change
  dialog->ChangeBounds(Rect(0, 0, 4, 2));
  Root().Insert(dialog);
  Root().RedrawAll();
  list->top = 3;
  list->ScrollContents(list->Extent(), Point{0, 1});
  ExpectScreenMatchesRedraw(Root(), "scroll under a shadow");
  EXPECT_EQ(VideoCell(5, 2), Cell(0x0800 | '3'));
}

// Scrolling a picture by random amounts under random windows in front
// leaves what a fresh redraw shows.
TEST_F(Redraw, RandomScrollsMatchAFreshRedraw) {
  struct Sheet : LetterView {
    using LetterView::LetterView;
    int left = 0, top = 0;
    void Draw(Canvas& canvas) override {
      Rect r;
      GetVisibleRect(&canvas, r);
      for (int y = r.a.y; y < r.b.y; ++y) {
        std::vector<Cell> row;
        for (int x = 0; x < Size.x; ++x) {
          const int u = x + left, v = y + top;
          row.push_back(Cell(((u * 7 + v * 3) & 0x7F) << 8 | ('a' + ((u + 5 * v) % 26 + 26) % 26)));
        }
        canvas.PutCells(0, y, Size.x, 1, row.data());
      }
    }
  };
  std::mt19937 rng(77);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto* holder = Make(Rect(2, 1, 70, 22), 'H', 0x1F);
  auto* sheet = new Sheet(Rect(3, 2, 60, 18), 's', 0);
  holder->Insert(sheet);
  Root().Insert(holder);
  LetterView* front = Make(Rect(0, 0, 10, 4), 'F', 0x2E, DcShadow);
  for (int step = 0; step < 150; ++step) {
    if (step % 5 == 0) {
      if (front->Owner) Root().Remove(front);
      if (pick(0, 2)) {
        const int x = pick(0, 70), y = pick(0, 22);
        front->ChangeBounds(Rect(x, y, x + pick(1, 12), y + pick(1, 5)));
        front->Decor = pick(0, 1) ? DcShadow : 0;
        Root().Insert(front);
      }
    }
    const int dx = pick(0, 3) == 0 ? pick(-3, 3) : 0, dy = pick(-3, 3);
    sheet->left += dx;
    sheet->top += dy;
    sheet->ScrollContents(sheet->Extent(), Point{int16_t(dx), int16_t(dy)});
    ExpectScreenMatchesRedraw(Root(), "scroll step " + std::to_string(step));
    if (HasFailure()) return;
  }
}

TEST_F(Redraw, DrawingInsideADrawingGetsACanvasOfItsOwn) {
  struct Nesting : LetterView {
    using LetterView::LetterView;
    View* other = nullptr;
    Canvas* seen = nullptr;
    void Draw(Canvas& canvas) override {
      LetterView::Draw(canvas);
      seen = &canvas;
      if (other) other->DrawView();
    }
  };
  auto* a = new Nesting(Rect(0, 0, 10, 5), 'A', 0x1F);
  LetterView* b = Make(Rect(20, 0, 30, 5), 'B', 0x2E);
  owned.push_back(a);
  Root().Insert(b);
  Root().Insert(a);
  a->other = b;
  b->letter = 'C';
  a->DrawView();
  EXPECT_EQ(VideoCell(21, 1), Cell(0x2E00 | 'C'));
  EXPECT_TRUE(a->seen->IsStatic);
  EXPECT_EQ(CanvasNesting(), 0);
}

TEST_F(Redraw, UnchangedPictureAfterInsertRemoveRoundTrip) {
  LetterView* back = Make(Rect(0, 0, 80, 24), 'A', 0x1F);
  Root().Insert(back);
  const std::vector<Cell> before = ScreenCells();
  LetterView* d = Make(Rect(10, 5, 50, 15), 'D', 0x4E, DcShadow);
  Root().Insert(d);
  Root().Remove(d);
  EXPECT_EQ(ScreenCells(), before);
  EXPECT_TRUE(d->State & SfVisible);  // removal keeps it visible for a later insert
}

// The whole headless screen as text: a framed, shadowed box over the root.
TEST(ScreenDump, FramedBoxWithShadow) {
  struct Framed : View {
    using View::View;
    void Draw(Canvas& canvas) override {
      canvas.Attr = 0x70;
      canvas.FillRect(Extent(), 7);
      canvas.DrawBox(Extent());
      canvas.WriteText(Rect(0, 1, Size.x, 2), "\3Hello", 0);
    }
  };
  host::SetVideoMode(30, 7);
  InitVideo();
  InitToolkit();
  auto* box = new Framed(Rect(3, 1, 17, 5));
  box->Decor = DcShadow;
  TheScreenView->Insert(box);
  EXPECT_EQ(host::DumpScreen(host::DumpAttributes),
            "\n"
            "@ 80*30\n"
            "    ╔══════════╗\n"
            "@ 80*3 70*14 80*13\n"
            "    ║  Hello   ║\n"
            "@ 80*3 70*14 08*2 80*11\n"
            "    ║          ║\n"
            "@ 80*3 70*14 08*2 80*11\n"
            "    ╚══════════╝\n"
            "@ 80*3 70*14 08*2 80*11\n"
            "\n"
            "@ 80*5 08*14 80*11\n"
            "\n"
            "@ 80*30\n");
  DestroyView(box);
}

}  // namespace
