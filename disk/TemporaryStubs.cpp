// TEMPORARY: weak stand-in for ShowMessageLineF until the formatter lands;
// the real definition overrides this one. It shows the format unformatted.
#include "core/MessageLine.h"

__attribute__((weak)) void ShowMessageLineF(const char* format, std::span<const std::byte>) {
  ShowMessageLine(format);
}
