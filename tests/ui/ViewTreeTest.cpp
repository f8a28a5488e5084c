// The view tree: insertion order and selection, docking, size limits,
// state propagation, dialog data, destruction and the interactive drag.
#include <cstring>

#include "UiRig.h"
#include "ui/Commands.h"
#include "host/Heap.h"
#include "ui/Routing.h"

namespace {

// Builds small view trees and checks bounds, child order, state flags and painted cells after each
// operation. Tests about geometry or child order mostly use a free-standing owner, while those
// about the screen, focus, the cursor or event routing insert into the root view. Views passed to
// Own are destroyed at tear-down in the order they were registered. The drag tests fill the script
// first and then call DragView, whose waiting loop draws one event per idle call, so a script has
// to end with the event that finishes the drag or the fixture fails the test and throws.
class Tree : public ToolkitTest {
 protected:
  // Options is assigned, not or-ed, so the view has selectability and no other option.
  static View* Selectable(const Rect& r) {
    auto* v = new View(r);
    v->Options = OfSelectable;
    return v;
  }
};

// Children runs from front to back, so inserting a, b, c gives {c, b, a}, and the newest
// selectable view becomes current. SelectNext(true) walks towards the back, c to b to a, then
// wraps to c; SelectNext(false) from c wraps the other way to a.
TEST_F(Tree, InsertPutsTheNewestInFrontAndSelectNextWraps) {
  View* owner = Own(new View(Rect(0, 0, 40, 10)));
  View* a = owner->Insert(Selectable(Rect(0, 0, 5, 1)));
  View* b = owner->Insert(Selectable(Rect(0, 1, 5, 2)));
  View* c = owner->Insert(Selectable(Rect(0, 2, 5, 3)));
  ASSERT_EQ(owner->Children, (std::vector<View*>{c, b, a}));
  EXPECT_EQ(owner->Current, c);
  EXPECT_TRUE(c->State & SfSelected);
  EXPECT_FALSE(b->State & SfSelected);
  owner->SelectNext(true);
  EXPECT_EQ(owner->Current, b);
  owner->SelectNext(true);
  EXPECT_EQ(owner->Current, a);
  owner->SelectNext(true);
  EXPECT_EQ(owner->Current, c);
  owner->SelectNext(false);
  EXPECT_EQ(owner->Current, a);
  EXPECT_FALSE(c->State & SfSelected);

  // Nonsense requests are ignored.
  View stranger(Rect(0, 0, 1, 1));
  owner->Remove(&stranger);
  owner->MoveToIndex(&stranger, 0);
  EXPECT_FALSE(owner->SetCurrent(&stranger));
  owner->Insert(nullptr);
  EXPECT_EQ(owner->ChildCount(), 3);
  // a is current at this point. Removing it leaves Current null instead of passing the selection
  // to a neighbour.
  owner->Remove(a);
  EXPECT_EQ(owner->Current, nullptr);
  EXPECT_EQ(a->Owner, nullptr);
  // Once removed, a has no owner, so the test has to destroy it itself.
  DestroyView(a);
}

// Each docked child takes its slice from what the earlier ones left. Of rows 0 to 20 the menu bar
// takes row 0, the tops take 1-3 and 3-4, the bottom takes 17-20, and the left one gets 6 columns
// of rows 4-17. Only the thickness of the requested rectangle counts: a top view asked for with
// width 10 ends up 40 wide.
TEST_F(Tree, DockedChildrenTakeSlicesAndKeepThemOnResize) {
  View* w = Own(new View(Rect(0, 0, 40, 20)));
  w->Decor = DcMenuBarRow;
  auto docked = [&](uint8_t align, const Rect& r) {
    auto* v = new View(r);
    v->Align = align;
    return w->Insert(v);
  };
  View* top1 = docked(AlTop, Rect(0, 0, 10, 2));
  View* top2 = docked(AlTop, Rect(0, 0, 10, 1));
  View* bottom = docked(AlBottom, Rect(0, 0, 10, 3));
  View* left = docked(AlLeft, Rect(0, 0, 6, 1));
  View* client = docked(AlClient, Rect(0, 0, 1, 1));
  EXPECT_EQ(top1->Bounds(), Rect(0, 1, 40, 3));  // below the menu-bar row
  EXPECT_EQ(top2->Bounds(), Rect(0, 3, 40, 4));
  EXPECT_EQ(bottom->Bounds(), Rect(0, 17, 40, 20));
  EXPECT_EQ(left->Bounds(), Rect(0, 4, 6, 17));
  EXPECT_EQ(client->Bounds(), Rect(6, 4, 40, 17));
  Rect clientRect;
  w->GetClientRect(clientRect);
  EXPECT_EQ(clientRect, Rect(6, 4, 40, 17));

  // The owner becomes 60 x 30. Child bounds are relative to the owner, so its new origin (5, 5)
  // does not appear in them.
  w->SetBoundsAndRelayout(Rect(5, 5, 65, 35));
  EXPECT_EQ(top1->Bounds(), Rect(0, 1, 60, 3));
  EXPECT_EQ(top2->Bounds(), Rect(0, 3, 60, 4));
  EXPECT_EQ(bottom->Bounds(), Rect(0, 27, 60, 30));
  EXPECT_EQ(left->Bounds(), Rect(0, 4, 6, 27));
  EXPECT_EQ(client->Bounds(), Rect(6, 4, 60, 27));
  Rect area;
  // The docking area of a child is what remains before its own slice is cut: the tops and the
  // bottom are taken off, but the 6 columns of left are still included.
  w->GetDockingArea(w->IndexOf(left), area);
  EXPECT_EQ(area, Rect(0, 4, 60, 27));
}

TEST_F(Tree, ResizingADockedChildRedocksTheOnesInFront) {
  View* w = Own(new View(Rect(0, 0, 40, 20)));
  Root().Insert(w);
  auto* top = new LetterView(Rect(0, 0, 1, 3), 't', 0x1F);
  top->Align = AlTop;
  w->Insert(top);
  auto* client = new LetterView(Rect(0, 0, 1, 1), 'c', 0x2E);
  client->Align = AlClient;
  w->Insert(client);
  // Growing top from 3 rows to 5 pushes the client's upper edge from row 3 to row 5. Row 4
  // therefore changes from client to top, and the two cells checked lie on either side of the new
  // border.
  top->Locate(Rect(0, 0, 40, 5));
  EXPECT_EQ(top->Bounds(), Rect(0, 0, 40, 5));
  EXPECT_EQ(client->Bounds(), Rect(0, 5, 40, 20));
  EXPECT_EQ(VideoCell(3, 4), top->CellValue());
  EXPECT_EQ(VideoCell(3, 5), client->CellValue());
}

// An empty rectangle is widened to 1 x 1 and an oversized one is cut to 132 x 132; the requested
// origin is kept both times.
TEST_F(Tree, LocateKeepsToTheSizeLimits) {
  View* v = Own(new View(Rect(0, 0, 10, 10)));
  v->Locate(Rect(3, 3, 3, 3));
  EXPECT_EQ(v->Bounds(), Rect(3, 3, 4, 4));
  v->Locate(Rect(0, 0, 200, 200));
  EXPECT_EQ(v->Bounds(), Rect(0, 0, 132, 132));
}

// Horizontally 41 - 10 leaves 31 columns, 15 to the left and 16 to the right; vertically 21 - 5
// leaves 16 rows, 8 on each side.
TEST_F(Tree, CentringOnInsert) {
  View* owner = Own(new View(Rect(0, 0, 41, 21)));
  View* v = new View(Rect(0, 0, 10, 5));
  v->Options = OfCenterX | OfCenterY;
  owner->Insert(v);
  EXPECT_EQ(v->Bounds(), Rect(15, 8, 25, 13));  // odd remainders go right and down
}

TEST_F(Tree, TopSelectBringsToTheFrontAndRedraws) {
  auto* a = Own(new LetterView(Rect(0, 0, 20, 10), 'A', 0x1F));
  auto* b = Own(new LetterView(Rect(10, 5, 30, 15), 'B', 0x2E));
  a->Options = b->Options = OfSelectable | OfTopSelect;
  Root().Insert(a);
  Root().Insert(b);
  // Cell (12, 7) lies in the overlap of both views, so it shows whichever is in front.
  EXPECT_EQ(VideoCell(12, 7), b->CellValue());
  a->Select();
  EXPECT_EQ(Root().IndexOf(a), 0);
  EXPECT_EQ(VideoCell(12, 7), a->CellValue());
}

TEST_F(Tree, DeactivatingKeepsChildrenOnTheScreen) {
  auto* w = Own(new LetterView(Rect(0, 0, 20, 10), 'W', 0x1F));
  auto* inner = new LetterView(Rect(1, 1, 5, 3), 'i', 0x2E);
  w->Insert(inner);
  Root().Insert(w);
  w->SetState(SfActive, true);
  EXPECT_TRUE(inner->State & SfActive);
  // Clearing SfActive reaches the children just as setting it does, but must not affect their
  // exposure; otherwise the redraw below would lose inner.
  w->SetState(SfActive, false);
  EXPECT_FALSE(inner->State & SfActive);
  EXPECT_TRUE(inner->IsExposed());
  w->DrawView();
  EXPECT_EQ(VideoCell(2, 2), inner->CellValue());
}

TEST_F(Tree, FocusFollowsSelectionAndStopsAtARefusal) {
  struct Sticky : View {
    using View::View;
    bool refuse = false;
    // Only the request to release focus is refused; other commands remain valid.
    bool Valid(uint16_t command) override { return !(refuse && command == CmdReleaseFocus); }
  };
  View* w = Own(new View(Rect(0, 0, 40, 10)));
  w->Options = OfSelectable;
  auto* first = new Sticky(Rect(0, 0, 5, 1));
  first->Options = OfSelectable;
  View* second = Selectable(Rect(0, 1, 5, 2));
  w->Insert(second);
  // Inserted last, first is in front and current, so it receives the focus when w enters the root.
  w->Insert(first);
  Root().Insert(w);
  EXPECT_TRUE(w->State & SfFocused);
  EXPECT_TRUE(first->State & SfFocused);
  EXPECT_FALSE(second->State & SfFocused);
  first->refuse = true;
  EXPECT_FALSE(w->FocusNext(true));
  EXPECT_EQ(w->Current, first);
  first->refuse = false;
  EXPECT_TRUE(w->FocusNext(true));
  EXPECT_EQ(w->Current, second);
  EXPECT_TRUE(second->State & SfFocused);
  EXPECT_FALSE(first->State & (SfFocused | SfSelected));

  // Help context: the deepest current view that has one.
  w->HelpCtx = 7;
  // second has no context of its own yet, so the value of its owner is used.
  EXPECT_EQ(w->GetHelpCtx(), 7);
  second->HelpCtx = 9;
  EXPECT_EQ(Root().GetHelpCtx(), 9);
}

TEST_F(Tree, CursorOfTheFocusedViewShowsOnlyWhereItIsVisible) {
  View* w = Own(new View(Rect(10, 5, 40, 15)));
  w->Options = OfSelectable;
  Root().Insert(w);
  w->SetCursor(3, 2);
  EXPECT_FALSE(CursorShown);  // no SfCursorVis
  w->SetState(SfCursorVis, true);
  EXPECT_TRUE(CursorShown);
  // The position holds the row in the high byte and the column in the low one: origin (10, 5) plus
  // cursor (3, 2) gives column 13, row 7.
  EXPECT_EQ(CursorPos, (7 << 8) | 13);
  View* cover = Own(new View(Rect(12, 6, 20, 9)));
  Root().InsertAt(cover, 0);
  // The cursor moves to screen cell (14, 7), which is under cover.
  w->SetCursor(4, 2);
  EXPECT_FALSE(CursorShown);
}

TEST_F(Tree, DialogDataFollowsTheOrderOfInsertion) {
  struct Field : View {
    Field(const Rect& r, std::vector<std::byte> v) : View(r), value(std::move(v)) {}
    uint16_t DataSize() override { return uint16_t(value.size()); }
    // Copies as many bytes as the span holds, so a caller must not pass a span longer than value.
    void GetData(std::span<std::byte> data) override { std::memcpy(data.data(), value.data(), data.size()); }
    void SetData(std::span<const std::byte> data) override { value.assign(data.begin(), data.end()); }
    std::vector<std::byte> value;
  };
  View* dialog = Own(new View(Rect(0, 0, 40, 10)));
  auto* two = new Field(Rect(0, 0, 1, 1), {std::byte{1}, std::byte{2}});
  auto* four = new Field(Rect(0, 1, 1, 2), {std::byte{3}, std::byte{4}, std::byte{5}, std::byte{6}});
  // Data runs in insertion order, the reverse of Children: two fills bytes 0-1, the plain view
  // adds nothing, and four fills bytes 2-5.
  dialog->Insert(two);
  dialog->Insert(new View(Rect(0, 2, 1, 3)));  // no data
  dialog->Insert(four);
  ASSERT_EQ(dialog->DataSize(), 6);
  std::vector<std::byte> record(6);
  dialog->GetData(record);
  EXPECT_EQ(record, (std::vector<std::byte>{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4},
                                            std::byte{5}, std::byte{6}}));
  const std::vector<std::byte> in{std::byte{9}, std::byte{8}, std::byte{7}, std::byte{6}, std::byte{5},
                                  std::byte{4}};
  dialog->SetData(in);
  EXPECT_EQ(two->value, (std::vector<std::byte>{std::byte{9}, std::byte{8}}));
  EXPECT_EQ(four->value[0], std::byte{7});
  // A record too short for every control stops before overrunning it.
  std::vector<std::byte> shortRecord(3, std::byte{0});
  // two takes bytes 0-1, leaving one byte for a four-byte control. That control is skipped whole;
  // a partial copy would put 7 in byte 2.
  dialog->GetData(shortRecord);
  EXPECT_EQ(shortRecord[2], std::byte{0});
}

TEST_F(Tree, AViewClosingItselfWhileHandlingAnEventIsFreedAfterTheRouting) {
  struct Closer : View {
    using View::View;
    int* handled = nullptr;
    void HandleOwnEvent(Event& event) override {
      // DestroyView only queues the view while an event is being routed, which is why the member
      // access below still works.
      DestroyView(this);
      EXPECT_EQ(PendingFreedViews(), 1);
      ++*handled;  // still usable until the routing has finished
      ClearEvent(event);
    }
  };
  int handled = 0;
  // Not passed to Own, because the view destroys itself and tear-down would destroy it again.
  auto* closer = new Closer(Rect(0, 0, 10, 3));
  closer->EventMask = EvCommand;
  closer->Options = OfSelectable;
  // The counter lives outside the view so that it can be read after the view is freed.
  closer->handled = &handled;
  Root().Insert(closer);
  Event e = CommandEvent(EvCommand, 100);
  Root().HandleEvent(e);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(PendingFreedViews(), 0);
  EXPECT_EQ(Root().ChildCount(), 0);
  EXPECT_EQ(Root().Current, nullptr);
}

TEST_F(Tree, KeyboardDragMovesAtOnceAndResizesAtTheEnd) {
  auto* w = Own(new LetterView(Rect(10, 5, 30, 12), 'W', 0x1F));
  w->DragMode = DmMove | DmGrow;
  Root().Insert(w);
  const Rect limits(0, 0, 80, 25);
  Event start = KeyEvent(0);
  Script() = {KeyEvent(KbRight), KeyEvent(KbRight), KeyEvent(KbDown), KeyEvent(KbEsc)};
  w->DragView(start, DmMove, limits, Point{1, 1}, Point{80, 25});
  EXPECT_EQ(w->Bounds(), Rect(12, 6, 32, 13));  // Esc leaves the move shown
  EXPECT_FALSE(w->State & SfDragging);

  const uint8_t grow = DmGrow | DmFixLeft | DmFixTop;
  Script() = {KeyEvent(KbLeft), KeyEvent(KbLeft), KeyEvent(KbEsc)};
  w->DragView(start, grow, limits, Point{5, 3}, Point{80, 25});
  EXPECT_EQ(w->Bounds(), Rect(12, 6, 32, 13));  // a cancelled resize changes nothing
  Script() = {KeyEvent(KbLeft), KeyEvent(KbLeft), KeyEvent(KbUp), KeyEvent(KbEnter)};
  // Left and top are fixed, so the keys move the lower right corner: 32 to 30 and 13 to 12. Enter
  // commits the size.
  w->DragView(start, grow, limits, Point{5, 3}, Point{80, 25});
  EXPECT_EQ(w->Bounds(), Rect(12, 6, 30, 12));
  Script() = {KeyEvent(KbUp), KeyEvent(KbUp), KeyEvent(KbUp), KeyEvent(KbUp), KeyEvent(KbEnter)};
  // Four steps up would shrink the height from 6 to 2, but the minimum of 3 stops the bottom edge
  // at row 9.
  w->DragView(start, grow, limits, Point{5, 3}, Point{80, 25});
  EXPECT_EQ(w->Bounds(), Rect(12, 6, 30, 9));  // held at the minimum height

  // The default drag mode shares no bit with a move: nothing happens.
  w->DragMode = 0x20;
  // With an empty script a waiting loop would fail the test, so this also proves that DragView
  // returns without waiting.
  Script().clear();
  w->DragView(start, DmMove, limits, Point{1, 1}, Point{80, 25});
  EXPECT_EQ(w->Bounds(), Rect(12, 6, 30, 9));
}

TEST_F(Tree, MouseDragFollowsThePointerWithinTheLimits) {
  auto* w = Own(new LetterView(Rect(10, 5, 30, 12), 'W', 0x1F));
  w->DragMode = DmMove;
  Root().Insert(w);
  Event down = MouseEvent(EvMouseDown, 15, 5);
  Script() = {MouseEvent(EvMouseMove, 20, 8), KeyEvent(KbRight), MouseEvent(EvMouseMove, 200, 8),
              MouseEvent(EvMouseUp, 200, 8, 0)};
  w->DragView(down, DmMove, Rect(0, 0, 70, 25), Point{1, 1}, Point{80, 25});
  // The press was 5 columns right of the view's left edge, and that offset is kept. Column 200
  // counts as 69, the last one inside the limits, so the left edge lands on 64 while the right
  // edge may pass the limit. The key press in between has no effect.
  EXPECT_EQ(w->Bounds(), Rect(69 - 5, 8, 69 - 5 + 20, 15));
  EXPECT_EQ(VideoCell(65, 9), w->CellValue());
}

// With no memory for a nested canvas a move or resize still takes place; the
// picture is put right by the next redraw.
TEST_F(Tree, MoveAndResizeWithoutMemoryForACanvasStillTakePlace) {
  struct Mover : LetterView {
    using LetterView::LetterView;
    // Stays null until the heap is full, so drawing caused by the insertions moves nothing.
    View* target = nullptr;
    bool grow = false;
    void Draw(Canvas& canvas) override {
      LetterView::Draw(canvas);
      if (target && grow) target->Locate(Rect(25, 5, 40, 12));
      if (target && !grow) target->MoveTo(target->Origin.x + 5, target->Origin.y);
    }
  };
  auto* mover = Own(new Mover(Rect(0, 0, 10, 5), 'M', 0x1F));
  auto* target = Own(new LetterView(Rect(20, 5, 30, 10), 'T', 0x2E));
  Root().Insert(target);
  Root().Insert(mover);
  InstallHeapErrorHandler();
  host::SetHeapSize(64 << 10);
  std::vector<void*> blocks;
  // Large blocks go first and smaller ones then fill the gaps, until not even 8 bytes can be had.
  // The loop relies on MemAlloc returning null at that point.
  for (int32_t size : {4096, 256, 8})
    while (void* b = MemAlloc(size)) blocks.push_back(b);
  mover->target = target;
  mover->DrawView();  // the static canvas is taken: the move needs a heap canvas
  EXPECT_EQ(target->Bounds(), Rect(25, 5, 35, 10));
  EXPECT_EQ(CanvasNesting(), 0);
  mover->grow = true;  // and a resize
  mover->DrawView();
  // Keeps any later drawing of mover from resizing target again.
  mover->target = nullptr;
  EXPECT_EQ(target->Bounds(), Rect(25, 5, 40, 12));
  EXPECT_EQ(CanvasNesting(), 0);
  for (void* b : blocks) MemFree(b);
  host::SetHeapSize(host::DefaultHeapSize);
}

}  // namespace
