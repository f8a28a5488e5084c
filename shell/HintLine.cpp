/*
 * Settles whether the bottom row shows the status text or a key hint, and paints it. Update stores
 * the choice in Context and Draw goes by that alone, so a root view reporting context 0 also
 * brings up the message line's text.
 */
#include "shell/HintLine.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/MessageLine.h"
#include "shell/HintText.h"
#include "ui/ScreenView.h"

HintLine::HintLine(const Rect& bounds) : View(bounds) {}

void HintLine::Update() {
  uint16_t context = 0;
  if (!(MessageShown && MessageLine.text[0] != '\0')) {
    // An emptied message loses its pin here, and the help context takes over within the same call.
    MessageShown = false;
    context = TheScreenView ? TheScreenView->GetHelpCtx() : 0;
  }
  if (context == Context) return;
  Context = context;
  DrawView();
}

void HintLine::Draw(Canvas& canvas) {
  std::array<char, 1 + std::max<std::size_t>(HintTextRoom, MessageLineMax + 1)> text{};
  text[0] = ' ';
  std::size_t length = 1;
  if (Context == 0) {
    const std::size_t n = strnlen(MessageLine.text, MessageLineMax);
    std::memcpy(text.data() + 1, MessageLine.text, n);
    length += n;
  } else {
    // The hint replaces the status text for good.
    MessageLine.text[0] = '\0';
    length += HintText(Context, std::span<char>(text).subspan(1));
  }
  Rect client;
  GetClientRect(client);
  canvas.Attr = 0x30;
  canvas.WriteText(client, text.data(), uint16_t(length));
}
