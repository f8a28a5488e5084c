// The independent view of signatures at disk sectors for the search tests:
// sigfind's candidates for a signature, and, for NTFS records, an
// update-sequence check written from the record layout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sector_rig {

// The blocks sigfind reports for `arguments` (a signature, with options
// before it) on the image.
inline std::vector<int32_t> SigfindBlocks(const std::string& arguments, const std::string& image) {
  std::vector<int32_t> blocks;
  FILE* pipe = ::popen(("sigfind " + arguments + " '" + image + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return blocks;
  char line[256];
  while (std::fgets(line, sizeof line, pipe))
    if (std::string(line).rfind("Block: ", 0) == 0) blocks.push_back(int32_t(std::atol(line + 7)));
  ::pclose(pipe);
  return blocks;
}

// Whether the record at `sector` passes its update-sequence check: the
// count at byte 6 declares (count - 1) blocks of 512 bytes (at most 32 KB,
// zeros past the image's end), and the last word of each block equals the
// word at the sequence array's offset (byte 4).
inline bool UpdateSequenceChecks(const std::vector<uint8_t>& image, int64_t sector) {
  auto byteAt = [&](int64_t at) -> uint32_t { return at < int64_t(image.size()) ? image[size_t(at)] : 0; };
  auto word = [&](int64_t at) { return byteAt(at) | byteAt(at + 1) << 8; };
  const int64_t base = sector * 512;
  const uint32_t count = word(base + 6), offset = word(base + 4);
  if (count < 2 || (count - 1) * 512 > 32768 || offset + 2 > (count - 1) * 512) return false;
  for (uint32_t k = 1; k < count; ++k)
    if (word(base + k * 512 - 2) != word(base + offset)) return false;
  return true;
}

// sigfind's candidates for the signature whose update sequence checks;
// `bytes` is the image.
inline std::vector<int32_t> CheckedRecords(const std::string& signature, const std::string& image,
                                           const std::vector<uint8_t>& bytes) {
  std::vector<int32_t> hits;
  for (int32_t s : SigfindBlocks(signature, image))
    if (UpdateSequenceChecks(bytes, s)) hits.push_back(s);
  return hits;
}

}  // namespace sector_rig
