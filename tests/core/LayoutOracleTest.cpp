// The layout tables against the system's own keyboard descriptions: the xkb
// "us" and "ru" symbols, keysyms through keysymdef.h, key positions mapped
// to set-1 scan codes.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "core/Keyboard.h"
#include "host/CodePage866.h"

namespace {

namespace fs = std::filesystem;
const fs::path kSymbols = "/usr/share/X11/xkb/symbols";
const fs::path kKeysymdef = "/usr/include/X11/keysymdef.h";

// A file that can't be opened reads as an empty text, so the test checks that the files exist
// before it relies on them.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Key position -> (unshifted, shifted) keysym names of one xkb section,
// includes of the same file applied first.
void ReadSection(const std::string& file, const std::string& text, const std::string& name,
                 std::map<std::string, std::pair<std::string, std::string>>& keys) {
  // A section that is not in the text adds nothing to the map.
  size_t start = text.find("xkb_symbols \"" + name + "\"");
  if (start == std::string::npos) return;
  // The section ends at the first closing brace that starts a line. Without one, end is npos and
  // substr stops at the end of the text.
  size_t end = text.find("\n};", start);
  std::string body = text.substr(start, end - start);
  std::smatch m;
  // Only the first include of the same file is followed, and before the section's own keys are
  // read, so that those replace the included ones.
  std::regex include("include \"" + file + "\\((\\w+)\\)\"");
  if (std::regex_search(body, m, include)) ReadSection(file, text, m[1], keys);
  std::regex key(R"(key <(\w+)>\s*\{\s*\[\s*(\w+)\s*,\s*(\w+))");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), key); it != std::sregex_iterator(); ++it)
    keys[(*it)[1]] = {(*it)[2], (*it)[3]};
}

// Set-1 code of a key position, or -1 for one outside the main block. Rows count on from their
// first key: AE01 gives 0x02, AD01 0x10, AC01 0x1E, AB01 0x2C.
int ScanOf(const std::string& pos) {
  if (pos == "TLDE") return 0x29;
  if (pos == "BKSL") return 0x2B;
  // Two digits are made sure of here because stoi throws on a text without a number.
  if (pos.size() != 4 || !std::isdigit(uint8_t(pos[2])) || !std::isdigit(uint8_t(pos[3]))) return -1;
  int n = std::stoi(pos.substr(2));
  if (pos.starts_with("AE")) return 0x01 + n;
  if (pos.starts_with("AD")) return 0x0F + n;
  if (pos.starts_with("AC")) return 0x1D + n;
  if (pos.starts_with("AB")) return 0x2B + n;
  return -1;
}

TEST(LayoutOracle, TablesMatchTheXkbUsAndRussianLayouts) {
  if (!fs::exists(kSymbols / "us") || !fs::exists(kSymbols / "ru") || !fs::exists(kKeysymdef))
    FAIL() << "the oracle is missing: xkb symbols (xkb-data) or keysymdef.h (x11proto-dev); "
              "tools/install-deps installs them";
  std::map<std::string, char32_t> unicode;
  std::string defs = ReadFile(kKeysymdef);
  std::regex def(R"(#define XK_(\w+)\s+0x[0-9a-f]+\s*/\* U\+([0-9A-F]{4,6}))");
  for (auto it = std::sregex_iterator(defs.begin(), defs.end(), def); it != std::sregex_iterator(); ++it)
    unicode[(*it)[1]] = char32_t(std::stoul((*it)[2], nullptr, 16));

  struct Layout {
    const char* file;
    const char* section;
    int table;
  } layouts[] = {{"us", "basic", LayoutLatin}, {"ru", "winkeys", LayoutRussian}};
  for (const Layout& l : layouts) {
    std::map<std::string, std::pair<std::string, std::string>> keys;
    ReadSection(l.file, ReadFile(kSymbols / l.file), l.section, keys);
    // Counts comparisons, so that a pattern that matches nothing can't pass. The 47 keys are 13 in
    // the digit row with TLDE, 12, 11 and 10 in the letter rows, and BKSL.
    int checked = 0;
    for (const auto& [pos, syms] : keys) {
      int scan = ScanOf(pos);
      if (scan < 0) continue;
      const std::string* names[2] = {&syms.first, &syms.second};
      for (int shifted = 0; shifted < 2; ++shifted) {
        const std::string& sym = *names[shifted];
        // A one-character name stands for itself; a longer one needs its code point from
        // keysymdef.h. An unknown name gives 0 and fails the next check.
        char32_t cp = sym.size() == 1 ? char32_t(sym[0]) : unicode.count(sym) ? unicode[sym] : 0;
        ASSERT_NE(cp, 0u) << sym;
        // The shifted table follows the unshifted one, and each starts with scan code 1, hence the
        // index scan - 1.
        EXPECT_EQ(KeyLayoutTable[l.table + shifted][scan - 1], host::UnicodeToCp866(cp))
            << l.file << " " << pos << (shifted ? " shifted" : "");
        ++checked;
      }
    }
    EXPECT_EQ(checked, 2 * 47) << l.file;  // every printing key of the main block
  }
}

}  // namespace
