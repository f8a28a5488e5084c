/*
 * Maps the character after a label's first single '&' to a scan code, stepping over "&&" pairs.
 */
#include "ui/HotLetter.h"

#include "core/Events.h"

uint8_t HotLetterScanCode(const char* label) {
  if (label == nullptr) return 0;
  for (const char* p = label; *p != 0; ++p) {
    if (*p != '&') continue;
    if (p[1] == '&') {
      ++p;
      continue;
    }
    return p[1] == 0 ? 0 : CharToScanCode(uint8_t(p[1]));
  }
  return 0;
}
