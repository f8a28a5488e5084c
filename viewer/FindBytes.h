// The matchers of the string search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The first index at which the whole pattern lies in buffer, or -1. An
// empty pattern is never found.
std::ptrdiff_t FindBytes(std::span<const uint8_t> buffer, std::span<const uint8_t> pattern);

// The same with every byte of buffer taken in its upper case (FoldCase);
// pattern is upper-cased already. The buffer is not changed.
std::ptrdiff_t FindFoldedBytes(std::span<const uint8_t> buffer, std::span<const uint8_t> pattern);
