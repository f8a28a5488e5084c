/*
 * Draws a fixed text wrapped within the client rectangle, or nothing at all when the text pointer
 * is null.
 */
#include "ui/StaticText.h"

#include "ui/Canvas.h"

StaticText::StaticText(const Rect& bounds, const char* staticText) : View(bounds), Text(staticText) {
  Decor = DcTransparent;
}

void StaticText::Draw(Canvas& canvas) {
  if (Text == nullptr) return;
  Rect client;
  GetClientRect(client);
  canvas.WriteWrapped(client, Text);
}
