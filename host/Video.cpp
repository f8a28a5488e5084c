/*
 * Holds the adapter state in one object and mirrors the text mode into the BIOS data area.
 * SetVideoMode sizes the cells and fills both; until it has run, the cell spans are empty and the
 * cursor counts as hidden. Cursor position and shape live in the BIOS data area, where Int10's
 * writes and the renderer's queries meet, while blinking and the write generation stay in the
 * adapter object.
 */
#include "host/Video.h"

#include <algorithm>
#include <array>
#include <vector>

namespace host {
namespace {

constexpr uint16_t GraphicsIndexPort = 0x3CE, GraphicsDataPort = 0x3CF;
constexpr uint8_t MiscRegister = 6;
constexpr uint8_t MiscTextAtB800 = 0x0E;  // memory map 3: B800h, 32 KB; chain odd/even
constexpr uint16_t BlankCell = 0x0720;

struct Adapter {
  bool ready = false;
  int columns = 0, rows = 0;
  bool blink = true;
  std::vector<uint16_t> cells;
  uint64_t generation = 1;
  uint8_t graphicsIndex = 0;
  std::array<uint8_t, 9> graphicsRegs{};
};
Adapter video;

uint8_t GraphicsIn(uint16_t port) {
  if (port == GraphicsIndexPort) return video.graphicsIndex;
  return video.graphicsIndex < video.graphicsRegs.size() ? video.graphicsRegs[video.graphicsIndex]
                                                         : 0xFF;
}

void GraphicsOut(uint16_t port, uint8_t value) {
  if (port == GraphicsIndexPort) {
    // Four index bits give 0 to 15, but only 0 to 8 have a register: for 9 to 15 the data port
    // reads FFh and drops writes.
    video.graphicsIndex = value & 0x0F;
    return;
  }
  // The memory map stays fixed: the text buffer lives at B800h only.
  if (video.graphicsIndex < video.graphicsRegs.size() && video.graphicsIndex != MiscRegister)
    video.graphicsRegs[video.graphicsIndex] = value;
}

// The mask keeps the access inside the eight cursor words: page 9 uses the word of page 1.
uint16_t CursorPosWord(int page) { return BdaWord(uint16_t(bda::CursorPos + 2 * (page & 7))); }

}  // namespace

void SetVideoMode(int columns, int rows) {
  columns = std::clamp(columns, 1, MaxColumns);
  rows = std::clamp(rows, 1, 255);
  video.ready = true;
  video.columns = columns;
  video.rows = rows;
  video.blink = true;
  video.cells.assign(size_t(columns) * size_t(rows), BlankCell);
  // Counted on rather than reset, so a reader holding the old value sees the change even when the
  // size stays the same.
  ++video.generation;
  video.graphicsIndex = 0;
  video.graphicsRegs.fill(0);
  video.graphicsRegs[MiscRegister] = MiscTextAtB800;
  RegisterPort(GraphicsIndexPort, GraphicsIn, GraphicsOut);
  RegisterPort(GraphicsDataPort, GraphicsIn, GraphicsOut);

  BdaByte(0x49) = 0x03;  // video mode
  SetBdaWord(bda::Columns, uint16_t(columns));
  // 80 x 25 gives 4000 bytes; 132 x 255 would give 67320, which the word cannot hold, so it stops
  // at FFFFh.
  SetBdaWord(0x4C, uint16_t(std::min<size_t>(video.cells.size() * 2, 0xFFFF)));  // page size
  SetBdaWord(0x4E, 0);                                                             // page offset
  for (int page = 0; page < 8; ++page) SetBdaWord(uint16_t(bda::CursorPos + 2 * page), 0);
  SetBdaWord(bda::CursorShape, StartCursorShape);
  BdaByte(0x62) = 0;  // active page
  BdaByte(bda::RowsMinusOne) = uint8_t(rows - 1);
}

bool VideoReady() { return video.ready; }
int VideoColumns() { return video.columns; }
int VideoRows() { return video.rows; }

// The count moves when the span is handed out, not when a cell is written, so a writer asks again
// for each batch of changes. A mode set may reallocate the cells and leave older spans dangling.
std::span<uint16_t> VideoMemory(uint16_t segment) {
  if (segment != TextSegment || !video.ready) return {};
  ++video.generation;
  return video.cells;
}

std::span<const uint16_t> VideoCells() {
  if (!video.ready) return {};
  return video.cells;
}

uint64_t VideoGeneration() { return video.generation; }

void Int10(Regs& regs) {
  switch (regs.ah()) {
    case 0x01:  // set cursor shape
      SetBdaWord(bda::CursorShape, regs.cx);
      break;
    case 0x02:  // set cursor position; any value is kept, off-screen ones hide it
      SetBdaWord(uint16_t(bda::CursorPos + 2 * (regs.bh() & 7)), regs.dx);
      break;
    case 0x03:  // read cursor shape and position
      regs.cx = BdaWord(bda::CursorShape);
      regs.dx = CursorPosWord(regs.bh());
      break;
    case 0x0F:  // current mode
      regs.setAl(BdaByte(0x49));
      regs.setAh(uint8_t(BdaWord(bda::Columns)));
      regs.setBh(BdaByte(0x62));
      break;
    case 0x10:
      if (regs.al() == 0x03) video.blink = regs.bl() != 0;
      break;
    default:
      break;
  }
}

bool BlinkEnabled() { return video.blink; }
uint16_t VideoCursorShape() { return BdaWord(bda::CursorShape); }
uint16_t VideoCursorPos() { return CursorPosWord(0); }

bool VideoCursorVisible() {
  uint16_t pos = VideoCursorPos();
  int row = pos >> 8, column = pos & 0xFF;
  // Position 1900h is row 25, one below a 25-row screen, so it hides the cursor.
  if (row >= video.rows || column >= video.columns) return false;
  return (VideoCursorShape() & 0x2000) == 0;
}

}  // namespace host
