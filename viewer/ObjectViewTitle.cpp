/*
 * Paints the title rows, asking the owner for its text at each draw when that owner is an
 * ObjectView, and wrapping the stored header text below.
 */
#include "viewer/ObjectViewTitle.h"

#include <algorithm>
#include <cstring>

#include "viewer/ObjectView.h"

ObjectViewTitle::ObjectViewTitle(const Rect& bounds, const char* header) : View(bounds), Header(header) {
  Align = AlTop;
}

void ObjectViewTitle::Draw(Canvas& canvas) {
  if (Size.x <= 0 || Size.y <= 0) return;
  if (auto* view = dynamic_cast<ObjectView*>(Owner)) {
    // The limit of 131 leaves the last of the 132 bytes for the terminator that strlen needs.
    char text[132] = {};
    view->GetTitle(text, 131);
    text[131] = '\0';
    canvas.Attr = TitleRowAttr;
    const auto length = uint16_t(std::strlen(text));
    if (length == 0)
      canvas.FillRect(Rect(0, 0, Size.x, 1), TitleRowAttr >> 4);
    else
      canvas.WriteText(Rect(0, 0, Size.x, 1), text, length);
  }
  if (Size.y > 1) {
    canvas.Attr = TitleHeaderAttr;
    canvas.FillRect(Rect(0, 1, Size.x, Size.y), TitleHeaderAttr >> 4);
    if (Header) canvas.WriteWrapped(Rect(0, 1, std::min<int>(Size.x, 80), Size.y), Header);
  }
}
