// TEMPORARY: stands in for the event queue's PostCommand until it lands.
#include <cstdint>

__attribute__((weak)) void PostCommand(uint32_t, intptr_t) {}
