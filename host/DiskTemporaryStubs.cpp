// TEMPORARY: weak stand-in for the protected-file registry until host/Dos.cpp
// lands; the real definition overrides this one.
#include <cstdint>

namespace host {
__attribute__((weak)) void ProtectFileIdentity(uint64_t, uint64_t) {}
}  // namespace host
