#include "ui/ScreenView.h"

#include <optional>

#include "ui/CommandSet.h"
#include "ui/Commands.h"
#include "ui/Routing.h"

ScreenView* TheScreenView = nullptr;

namespace {

std::optional<ScreenView> Root;

}  // namespace

ScreenView::ScreenView(const Rect& bounds) : View(bounds), WorkArea(bounds) {}

// The program ends with its window in place: at the process's end the root
// lets go of its children without following the links (the heap they live
// on may already be gone).
ScreenView::~ScreenView() {
  Children.clear();
  Current = nullptr;
}

void ScreenView::Draw(Canvas& canvas) {
  Rect r;
  GetVisibleRect(&canvas, r);
  canvas.FillRect(r, 8);
}

void ScreenView::ChangeBounds(const Rect& bounds) {
  const Point old = Size;
  View::ChangeBounds(bounds);
  WorkArea.b.x = int16_t(WorkArea.b.x + (Size.x - old.x));
  WorkArea.b.y = int16_t(WorkArea.b.y + (Size.y - old.y));
}

void ScreenView::GetClientRect(Rect& rect) {
  View::GetClientRect(rect);
  rect.Intersect(WorkArea);
}

// GCC 12 at -O2 takes the child vector of the optional root for uninitialised
// when the root is reset and emplaced again (a known false alarm).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void InitToolkit() {
  ResetRouting();
  CommandSet.reset();
  InitCanvases();
  if (Root) {
    // Starting over: detach what is still linked to the old root.
    for (View* child : Root->Children) {
      child->SetState(SfExposed, false);
      child->Owner = nullptr;
    }
    Root.reset();
  }
  const Rect screen(0, 0, ScreenWidth, ScreenHeight);
  Root.emplace(screen);
  Root->State = SfVisible | SfSelected | SfFocused | SfExposed;
  Root->WorkArea = screen;
  TheScreenView = &*Root;
  Root->RedrawAll();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

uint16_t ExecView(View* view) {
  ScreenView* s = TheScreenView;
  if (!view || !s) return CmdCancel;

  View* formerCurrent = s->Current != view ? s->Current : nullptr;
  const bool tookModal = formerCurrent && (formerCurrent->State & SfModal);
  if (tookModal) formerCurrent->SetState(SfModal, false);
  view->SetState(SfModal, true);

  View* formerOwner = view->Owner;
  // The owner's current child before the view was taken away: it is current
  // again when the view comes back.
  View* ownerCurrent = formerOwner && formerOwner != s ? formerOwner->Current : nullptr;
  const bool moved = formerOwner != s;
  if (moved) {
    if (formerOwner) formerOwner->Remove(view);
    s->Insert(view);
  } else {
    view->Select();
  }

  const uint16_t result = view->Execute();

  if (moved) s->Remove(view);
  if (formerOwner) {
    formerOwner->Insert(view);
    if (ownerCurrent && ownerCurrent != view && formerOwner->IndexOf(ownerCurrent) >= 0)
      formerOwner->SetCurrent(ownerCurrent);
  }
  view->SetState(SfModal, false);

  // The former current child may have gone during the run.
  if (formerCurrent && s->IndexOf(formerCurrent) >= 0) {
    if (s->Current != formerCurrent) {
      if (s->Current) s->Current->SetState(SfSelected | SfFocused, false);
      s->Current = formerCurrent;
      formerCurrent->SetState(SfSelected | SfFocused, true);
    }
    if (tookModal) formerCurrent->SetState(SfModal, true);
  }
  return result;
}
