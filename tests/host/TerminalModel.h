// A small terminal for tests: interprets the subset of escape sequences that
// the renderer emits (and that tmux emits from capture-pane -e) into cells of
// Unicode characters and PC attributes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testterm {

struct Cell {
  char32_t ch = ' ';
  int fg = 7, bg = 0;  // PC colours 0-15
  bool operator==(const Cell&) const = default;
};

// ANSI numbers its colours with red in bit 0 and blue in bit 2, the PC the other way round, so the
// table swaps those two bits: ANSI 1 (red) gives 4, ANSI 3 gives 6. Masking with 7 keeps the index
// in range.
inline int PcOfAnsi(int ansi) {
  static const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return pc[ansi & 7];
}

class Terminal {
 public:
  Terminal(int columns, int rows) : columns_(columns), rows_(rows), cells_(size_t(columns * rows)) {}

  // Position, colours and a pending wrap carry over between calls, but a sequence or character cut
  // off at the end of `bytes` is not resumed, so each must arrive whole in one call.
  void Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        i = Escape(bytes, i);
      } else if (c == '\r') {
        x_ = 0, wrap_ = false, ++i;
      } else if (c == '\n') {
        if (y_ + 1 < rows_) ++y_;
        wrap_ = false, ++i;
      } else if (c < 0x20) {
        ++controls, ++i;
      } else {
        // The lead byte gives the length and the top bits, each further byte six more: E2 94 80
        // goes 2h, 94h, 2500h.
        char32_t u = c;
        int n = 1;
        if (c >= 0xE0) u = c & 0x0F, n = 3;
        else if (c >= 0xC0) u = c & 0x1F, n = 2;
        for (int k = 1; k < n && i + size_t(k) < bytes.size(); ++k)
          u = (u << 6) | (static_cast<unsigned char>(bytes[i + size_t(k)]) & 0x3F);
        i += size_t(n);
        Put(u);
      }
    }
  }

  const Cell& At(int x, int y) const { return cells_[size_t(y * columns_ + x)]; }
  bool cursorVisible = true;
  int cursorStyle = 0;
  int controls = 0;  // control bytes other than CR, LF and ESC
  int X() const { return x_; }
  int Y() const { return y_; }
  // For capture-pane output: rows end with newlines; colours persist.
  void NewRow() { x_ = 0, wrap_ = false, ++y_; }

 private:
  // Filling the last column leaves the cursor there and just sets `wrap_`; the next character then
  // moves to the row below before it is stored. A row filled exactly to its end thus causes no
  // early line change. On the last row the wrap returns to column 0 of that same row.
  void Put(char32_t u) {
    if (wrap_) {
      x_ = 0, wrap_ = false;
      if (y_ + 1 < rows_) ++y_;
    }
    // NewRow and CSI H do not clamp the position, so a character that falls outside the grid is
    // dropped here.
    if (y_ < rows_ && x_ < columns_) cells_[size_t(y_ * columns_ + x_)] = {u, fg_, bg_};
    if (x_ + 1 < columns_) ++x_;
    else wrap_ = true;
  }

  size_t Escape(std::string_view b, size_t i) {
    if (i + 1 >= b.size() || b[i + 1] != '[') return i + 2;  // only CSI is used
    size_t j = i + 2;
    std::string params;
    while (j < b.size() && (b[j] < 0x40 || b[j] > 0x7E)) params += b[j++];
    char final = j < b.size() ? b[j] : 0;
    std::vector<int> p;
    bool priv = !params.empty() && params[0] == '?';
    // -1 marks a parameter without digits, which is stored as 0. The list gets at least one entry,
    // so `p[0]` below is valid even for a sequence without parameters.
    int value = -1;
    for (char ch : std::string_view(params).substr(priv ? 1 : 0)) {
      if (ch >= '0' && ch <= '9') value = (value < 0 ? 0 : value * 10) + (ch - '0');
      else if (ch == ';') p.push_back(value < 0 ? 0 : value), value = -1;
    }
    p.push_back(value < 0 ? 0 : value);
    // A missing or zero parameter takes the default: `3;5H` gives row 2, column 4 counted from 0,
    // and a bare `H` the top left corner.
    auto arg = [&](size_t k, int dflt) { return k < p.size() && p[k] > 0 ? p[k] : dflt; };
    switch (final) {
      case 'H':
        y_ = arg(0, 1) - 1, x_ = arg(1, 1) - 1, wrap_ = false;
        break;
      case 'C':
        x_ = std::min(columns_ - 1, x_ + arg(0, 1)), wrap_ = false;
        break;
      case 'J':
        for (Cell& c : cells_) c = {' ', fg_, bg_};
        break;
      case 'K':  // erase to the end of the row, in the current colours
        for (int x = x_; x < columns_ && y_ < rows_; ++x) cells_[size_t(y_ * columns_ + x)] = {' ', fg_, bg_};
        wrap_ = false;
        break;
      case 'X':  // erase characters from the cursor on; the cursor stays
        for (int x = x_; x < std::min(columns_, x_ + arg(0, 1)) && y_ < rows_; ++x)
          cells_[size_t(y_ * columns_ + x)] = {' ', fg_, bg_};
        wrap_ = false;
        break;
      case 'm':
        Sgr(p);
        break;
      case 'h':
      case 'l':
        if (priv && p[0] == 25) cursorVisible = final == 'h';
        break;
      case 'q':
        cursorStyle = p[0];
        break;
      default:
        break;
    }
    return j + 1;
  }

  void Sgr(const std::vector<int>& p) {
    for (size_t k = 0; k < p.size(); ++k) {
      int v = p[k];
      if (v == 0) fg_ = 7, bg_ = 0;
      else if (v >= 30 && v <= 37) fg_ = PcOfAnsi(v - 30);
      else if (v >= 90 && v <= 97) fg_ = 8 + PcOfAnsi(v - 90);
      else if (v >= 40 && v <= 47) bg_ = PcOfAnsi(v - 40);
      else if (v >= 100 && v <= 107) bg_ = 8 + PcOfAnsi(v - 100);
      else if (v == 39) fg_ = 7;
      else if (v == 49) bg_ = 0;
      else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        // 24-bit colour: back to the PC colour of that VGA palette entry.
        static const uint32_t vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
        // 170;85;0 packs to AA5500h, which is entry 6. A colour that is not in the table leaves
        // the current one unchanged.
        uint32_t rgb = uint32_t(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
        for (int pc = 0; pc < 16; ++pc)
          if (vga[pc] == rgb) (v == 38 ? fg_ : bg_) = pc;
        // Steps over the operands, which would otherwise be read as codes of their own: a 0 among
        // them would reset both colours.
        k += 4;
      } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        int n = p[k + 2];
        // 9 gives 8 + PcOfAnsi(1) = 12; from 16 up the current colour stays.
        int pc = n < 8 ? PcOfAnsi(n) : n < 16 ? 8 + PcOfAnsi(n - 8) : -1;
        if (pc >= 0) (v == 38 ? fg_ : bg_) = pc;
        k += 2;
      }
    }
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  int x_ = 0, y_ = 0;
  bool wrap_ = false;
  int fg_ = 7, bg_ = 0;
};

}  // namespace testterm
