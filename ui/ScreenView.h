// The root of the view tree: one instance covering the screen, exposed and
// focused from the start, with the work area that docked windows share.
#pragma once

#include <cstdint>

#include "ui/View.h"

class ScreenView : public View {
 public:
  explicit ScreenView(const Rect& bounds);
  // Lets go of the children that are still inserted; they are not destroyed.
  ~ScreenView() override;

  // Fills its visible part with background colour 8.
  void Draw(Canvas& canvas) override;
  // ChangeBounds moves the work area's right and bottom edges with the size.
  void ChangeBounds(const Rect& bounds) override;
  // The client rectangle limited to the work area.
  void GetClientRect(Rect& rect) override;

  Rect WorkArea;
};

// The root view, set by InitToolkit; it lives for the whole run.
extern ScreenView* TheScreenView;

// Empties the CommandSet, sets the static canvas up, builds the root view
// over the whole screen and draws it. Calling it again (tests) starts over:
// views still inserted in the old root are detached, not destroyed.
void InitToolkit();

// Runs view modally in the root view and returns the command that ended it;
// a view that belonged to another owner is given back to it afterwards.
// Nil gives CmdCancel.
uint16_t ExecView(View* view);
