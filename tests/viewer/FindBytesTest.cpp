// The search's matchers against std::search, exactly and with the data
// taken upper-cased as the case-insensitive search does it.
#include "viewer/FindBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "core/TextConversions.h"

namespace {

std::ptrdiff_t Reference(const std::vector<uint8_t>& buffer, const std::vector<uint8_t>& pattern) {
  if (pattern.empty()) return -1;
  auto at = std::search(buffer.begin(), buffer.end(), pattern.begin(), pattern.end());
  return at == buffer.end() ? -1 : at - buffer.begin();
}

TEST(FindBytes, AgreesWithStdSearchOnRandomData) {
  std::mt19937 random(1105);
  // Small alphabets make partial and whole matches frequent, many in one
  // block of the filter; the full byte range makes candidates rare. Texts
  // up to the search's 64 characters, buffers over many of the filter's
  // 64-byte blocks and their tails.
  const std::size_t lengths[] = {1, 2, 3, 5, 8, 15, 16, 17, 31, 64};
  for (int alphabet : {2, 3, 16, 256}) {
    std::uniform_int_distribution<int> byte(0, alphabet - 1);
    for (int round = 0; round < 400; ++round) {
      std::vector<uint8_t> buffer(std::size_t(random() % 600));
      for (uint8_t& b : buffer) b = uint8_t(byte(random));
      std::vector<uint8_t> pattern(lengths[random() % std::size(lengths)]);
      if (!buffer.empty() && round % 3 == 0) {
        // A pattern cut from the buffer, so there is at least one match.
        const std::size_t from = random() % buffer.size();
        const std::size_t n = std::min<std::size_t>(pattern.size(), buffer.size() - from);
        pattern.assign(buffer.begin() + long(from), buffer.begin() + long(from + n));
      } else {
        for (uint8_t& b : pattern) b = uint8_t(byte(random));
      }
      ASSERT_EQ(FindBytes(buffer, pattern), Reference(buffer, pattern))
          << "alphabet " << alphabet << " round " << round;
    }
  }
}

TEST(FindBytes, TheWholeMatchLiesInTheBuffer) {
  const std::vector<uint8_t> buffer = {'x', 'a', 'b', 'c', 'a', 'b'};
  struct Case {
    std::vector<uint8_t> pattern;
    std::ptrdiff_t index;
  } cases[] = {
      {{'a', 'b', 'c'}, 1},
      {{'x'}, 0},
      {{'a', 'b'}, 1},
      {{'c', 'a', 'b'}, 3},        // ends at the last byte
      {{'a', 'b', 'c', 'd'}, -1},  // would run past the end from index 4
      {{'b', 'x'}, -1},
      {{}, -1},                     // nothing to find
      {{'x', 'a', 'b', 'c', 'a', 'b', 'c'}, -1},  // longer than the buffer
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindBytes(buffer, c.pattern), c.index) << std::string(c.pattern.begin(), c.pattern.end());
  EXPECT_EQ(FindBytes({}, buffer), -1);
}

TEST(FindBytes, FoldedItMatchesEitherCase) {
  std::mt19937 random(866);
  // Latin and Cyrillic letters of both cases, the four bytes that fold to
  // capital ie, digits and the no-break blank (which folds to NUL, as a NUL
  // byte does).
  const std::vector<uint8_t> letters = {'a', 'A', 'z', 'Z', '0', 0x80, 0xA0, 0xAF, 0x8F, 0xE0, 0x90, 0xEF,
                                        0x9F, 0xF0, 0xF1, 0x85, 0xA5, 0xFF, 0x00};
  auto same = [](uint8_t a, uint8_t b) { return kUpperCaseTable[a] == kUpperCaseTable[b]; };
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> buffer(std::size_t(random() % 400));
    for (uint8_t& b : buffer) b = letters[random() % letters.size()];
    std::vector<uint8_t> pattern(round % 5 == 0 ? 17 + random() % 48 : 1 + random() % 4);
    for (uint8_t& b : pattern) b = letters[random() % letters.size()];
    if (round % 5 == 0 && buffer.size() > pattern.size()) {
      // A long text cut from the buffer, in letters of either case.
      const std::size_t from = random() % (buffer.size() - pattern.size());
      for (std::size_t i = 0; i < pattern.size(); ++i) {
        const uint8_t b = buffer[from + i];
        pattern[i] = random() % 2 ? b : letters[random() % letters.size()];
        if (!same(pattern[i], b)) pattern[i] = b;
      }
    }
    auto at = std::search(buffer.begin(), buffer.end(), pattern.begin(), pattern.end(), same);
    const std::ptrdiff_t want = at == buffer.end() ? -1 : at - buffer.begin();
    const std::vector<uint8_t> raw = buffer;
    FoldCase(pattern.data(), pattern.size());
    ASSERT_EQ(FindFoldedBytes(buffer, pattern), want) << round;
    EXPECT_EQ(buffer, raw);
    // Folding the data first and matching exactly agrees.
    FoldCase(buffer.data(), buffer.size());
    ASSERT_EQ(FindBytes(buffer, pattern), want) << round;
  }
}

TEST(FindBytes, FoldedEdgeCases) {
  const std::vector<uint8_t> buffer = {'x', 0xF1, 'b', 0xA5, 'B'};
  struct Case {
    std::vector<uint8_t> pattern;
    std::ptrdiff_t index;
  } cases[] = {
      {{0x85, 'B'}, 1},        // small yo folds to capital ie
      {{0x85, 'B', 0x85}, 1},  // small ie too
      {{'B', 0x85, 'B'}, 2},   // ends at the last byte
      {{'B', 0x85, 'B', 'B'}, -1},
      {{'b'}, -1},             // a small letter is no upper case of anything
      {{}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindFoldedBytes(buffer, c.pattern), c.index);
}

}  // namespace
