// Deferred freeing of views: a view destroyed while an event is being routed
// (a dialog that closes itself from its own handler) stays in memory until
// the outermost routing step has returned, since frames up the stack may
// still use it.
#pragma once

class View;

// Frees the view now, or when the routing in progress has finished.
void FreeView(View* view);

// Marks a routing step; when the outermost one ends, the views destroyed
// meanwhile are freed.
class RoutingScope {
 public:
  RoutingScope();
  ~RoutingScope();
  RoutingScope(const RoutingScope&) = delete;
  RoutingScope& operator=(const RoutingScope&) = delete;
};

// Views waiting to be freed (tests).
int PendingFreedViews();
// Frees every waiting view and forgets the routing depth (start-up).
void ResetRouting();
