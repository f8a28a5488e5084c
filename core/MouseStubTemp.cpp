// Temporary: the pointer hide counter until the mouse layer lands.
#include <cstdint>

namespace {
int32_t hideCount = 0;
}
void HideMouseCounted() { ++hideCount; }
void ShowMouseCounted() {
  if (hideCount > 0) --hideCount;
}
