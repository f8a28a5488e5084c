// Event routing through the view tree, messages between views and modal
// execution.
#include <vector>

#include "ui/Commands.h"
#include "ui/Routing.h"
#include "ui/View.h"

namespace {

// Number of RoutingScope objects alive. Above zero, some HandleEvent up the stack may still be
// using a view, so FreeView parks views in Freed instead of deleting them.
int RoutingDepth = 0;
std::vector<View*> Freed;

void FreeWaiting() {
  // Deleting a view runs no code that could add to the list, but take the
  // list first all the same.
  std::vector<View*> views;
  views.swap(Freed);
  for (View* v : views) delete v;
}

}  // namespace

void FreeView(View* view) {
  if (!view) return;
  if (RoutingDepth > 0)
    Freed.push_back(view);
  else
    delete view;
}

RoutingScope::RoutingScope() { ++RoutingDepth; }

RoutingScope::~RoutingScope() {
  // Scopes nest with the recursive HandleEvent calls. Routing through a window, a child and a
  // grandchild takes the count to 3, and only the step from 1 to 0 deletes the waiting views.
  if (--RoutingDepth == 0) FreeWaiting();
}

int PendingFreedViews() { return int(Freed.size()); }

void ResetRouting() {
  // Call this only with no RoutingScope left on the stack: its destructor would take the count to
  // -1, and the views it protects could be deleted here.
  RoutingDepth = 0;
  FreeWaiting();
}

// Messages ----------------------------------------------------------------------

View* Message(View* receiver, uint16_t what, uint16_t command, intptr_t info, View* sender) {
  if (!receiver) return nullptr;
  Event event;
  event.what = what;
  event.view = sender;
  event.command = command;
  event.info = info;
  receiver->HandleEvent(event);
  // ClearEvent leaves the clearing view in event.view, so the caller learns who answered. Null
  // means that nobody took the message.
  return event.what == EvNothing ? event.view : nullptr;
}

View* View::MessageToOwner(uint16_t what, uint16_t command, intptr_t info) {
  if (!Owner) return nullptr;
  return Message(Owner, what, command, info, this);
}

void View::PostEvent(uint16_t what, uint16_t command, intptr_t info) {
  Event event;
  event.what = what;
  event.view = this;
  event.command = command;
  event.info = info;
  PutEvent(event);
}

void View::ClearEvent(Event& event) {
  event = Event{};
  event.view = this;
}

void View::PutEvent(const Event& event) {
  if (Owner)
    Owner->PutEvent(event);
  else
    QueueEvent(event);
}

void View::GetEvent(Event& event) {
  if (Owner) {
    Owner->GetEvent(event);
    return;
  }
  if (!WaitEvent(event, EvAll, false)) event = Event{};
}

void View::WaitForEvent(Event& event) { WaitEvent(event, EvAll, true); }

bool View::WaitMouseEvent(Event& event, uint16_t mask) {
  // The button release is added to the mask so that a tracking loop ends: waiting for EvMouseMove
  // alone returns false on release.
  WaitEvent(event, uint16_t(mask | EvMouseUp), true);
  return (event.what & mask) != 0;
}

// Routing ------------------------------------------------------------------------

void View::HandleOwnEvent(Event&) {}

void View::PreviewEvent(Event&) {}

void View::HandleEvent(Event& event) {
  RoutingScope scope;
  if (event.what & PositionalEvents) {
    // Children run from front to back, so the frontmost one hit gets the event. It is cleared
    // afterwards even if the child ignored it, which keeps it from the views behind and from this
    // one. The index is checked against the size at each step because handlers may change
    // Children.
    for (size_t i = 0; i < Children.size(); ++i) {
      View* child = Children[i];
      if (child->IsExposed() && child->MouseInView(event.where)) {
        child->HandleEvent(event);
        ClearEvent(event);
        return;
      }
    }
    if (event.what == EvMouseDown) Focus();
    if (event.what & EventMask) HandleOwnEvent(event);
  } else if (event.what & FocusedEvents) {
    if (event.what == EvKeyDown) {
      // Offered as a hot key first; the event itself is not changed by this.
      Event hot = event;
      hot.what = EvHotKey;
      for (size_t i = 0; i < Children.size(); ++i) {
        View* child = Children[i];
        if (!(child->EventMask & EvHotKey)) continue;
        child->HandleOwnEvent(hot);
        // Taking the hot key only stops the offer to the remaining children; the key itself still
        // goes to Current below.
        if (hot.what == EvNothing) break;
      }
    }
    if (Current) Current->HandleEvent(event);
    if (event.what & EventMask) HandleOwnEvent(event);
  } else if (event.what & BroadcastEvents) {
    for (size_t i = 0; i < Children.size() && event.what != EvNothing; ++i) {
      View* child = Children[i];
      if (child->IsExposed()) child->HandleEvent(event);
    }
    if (event.what & EventMask) HandleOwnEvent(event);
  }
}

// Modal execution -------------------------------------------------------------

uint16_t View::Execute() {
  for (;;) {
    Event event;
    WaitForEvent(event);
    PreviewEvent(event);
    // The view is compared so that the end of another modal view does not stop this loop.
    if (event.what == EvEndModal && event.view == this) return event.command;
    HandleEvent(event);
  }
}

void View::EndModal(uint16_t command) {
  // If this view or a view below it refuses the command, nothing is queued and Execute keeps
  // running.
  if (!Valid(command)) return;
  Event event;
  event.what = EvEndModal;
  event.view = this;
  event.command = command;
  PutEvent(event);
}

bool View::Valid(uint16_t command) {
  if ((State & SfModal) && command == CmdReleaseFocus) return false;
  for (size_t i = 0; i < Children.size(); ++i)
    if (!Children[i]->Valid(command)) return false;
  return true;
}
