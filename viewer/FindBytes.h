// The matcher of the string search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The first index at which the whole pattern lies in buffer, or -1. An
// empty pattern is never found.
std::ptrdiff_t FindBytes(std::span<const uint8_t> buffer, std::span<const uint8_t> pattern);
