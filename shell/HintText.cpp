/*
 * Joins up to three parts in a fixed order, cutting at the span's end and keeping one byte for the
 * NUL.
 */
#include "shell/HintText.h"

#include <string_view>

#include "shell/ShellEdition.h"

uint16_t HintText(uint16_t context, std::span<char> text) {
  if (text.empty()) return 0;
  std::size_t n = 0;
  auto append = [&](std::string_view part) {
    for (char c : part)
      if (n + 1 < text.size()) text[n++] = c;
  };
  // Context C123h has both flags set and looks up hint 123h.
  if (context & HintBack) append("<Esc> - back  ");
  if (const char* hint = CurrentShellEdition().HintOf(uint16_t(context & 0x0FFF))) append(hint);
  if (context & HintRecovery) append("<Ctrl+U> - recovery file");
  text[n] = '\0';
  return uint16_t(n);
}
