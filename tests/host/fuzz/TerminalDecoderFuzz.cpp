// libFuzzer target: the terminal decoder over any bytes. Beyond not
// crashing, the bytes fed in one read and in splits derived from the input
// (byte by byte and random cuts) must give the same actions.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "host/TerminalInput.h"

namespace {

std::vector<host::InputAction> Decode(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  host::TerminalDecoder decoder;
  std::vector<host::InputAction> out;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    decoder.Feed(bytes.substr(at, cut - at), out);
    at = cut;
  }
  decoder.Feed(bytes.substr(at), out);
  decoder.Timeout(out);
  if (decoder.Pending()) {
    std::fprintf(stderr, "the decoder still waits after the timeout\n");
    std::abort();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<host::InputAction> whole = Decode(bytes, {});
  // The cuts come from the input itself, so a finding replays exactly.
  uint64_t seed = 1469598103934665603u;
  for (unsigned char c : bytes) seed = (seed ^ c) * 1099511628211u;
  std::mt19937_64 rng(seed);
  for (int round = 0; round < 4; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < size; ++i)
      if (round == 0 || rng() % std::size_t(round + 1) == 0) cuts.push_back(i);
    if (Decode(bytes, cuts) != whole) {
      std::fprintf(stderr, "split %d of %zu bytes decodes differently from one read\n", round, size);
      std::abort();
    }
  }
  return 0;
}
