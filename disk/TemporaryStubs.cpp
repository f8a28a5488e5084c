// TEMPORARY: weak stand-in for ShowMessageLineF until the message line's
// own lands; the real definition overrides this one.
#include "core/FormatText.h"
#include "core/MessageLine.h"

__attribute__((weak)) void ShowMessageLineF(const char* format, std::span<const std::byte> args) {
  char text[MessageLineMax + 1];
  FormatText(text, format, args, MessageLineMax);
  ShowMessageLine(text);
}
