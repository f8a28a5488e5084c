// Test program: shows pseudo-random screens through the real terminal
// renderer and holds them, for the end-to-end test that reads the terminal
// back with tmux. Usage: ScreenHold DIR. Keys: "n" next screen (a partial
// change of the last), "c" cursor on or off, "r" the same screen again,
// "q" quit, "e" run-time error 7, "a" abort. After every screen DIR/screen-N
// holds its cells as hex words, one row a line; DIR/pid the process id.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "host/Machine.h"
#include "host/Terminal.h"
#include "host/Video.h"

namespace {

std::string dir;
int screenNumber = 0;
std::mt19937 rng(866);

void Fill(bool whole) {
  auto cells = host::VideoMemory(host::TextSegment);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!whole && rng() % 4 != 0) continue;
    cells[i] = uint16_t(rng());
  }
  // Every character at least once on the first screen.
  if (whole)
    for (size_t i = 0; i < 256 && i < cells.size(); ++i) cells[i] = uint16_t((cells[i] & 0xFF00) | i);
}

void Save() {
  host::FlushScreen(true);
  int columns = host::VideoColumns(), rows = host::VideoRows();
  auto cells = host::VideoMemory(host::TextSegment);
  std::string path = dir + "/screen-" + std::to_string(screenNumber);
  std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) host::Exit(3);
  uint16_t pos = host::VideoCursorPos();
  std::fprintf(f, "%d %d %d %d %d\n", columns, rows, host::VideoCursorVisible() ? 1 : 0, pos & 0xFF,
               pos >> 8);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) std::fprintf(f, "%04X ", cells[size_t(y * columns + x)]);
    std::fputc('\n', f);
  }
  std::fclose(f);
  std::rename(temp.c_str(), path.c_str());
  ++screenNumber;
}

void SetCursor(bool on) {
  host::Regs r;
  r.ax = 0x0200;
  r.dx = on ? uint16_t(3 << 8 | 10) : uint16_t(host::VideoRows() << 8);
  host::Int10(r);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dir = argv[1];
  if (!host::StartTerminal()) host::Exit(1);
  host::Regs r;
  r.ax = 0x1003;
  host::Int10(r);
  bool cursor = true;
  SetCursor(cursor);
  Fill(true);
  Save();
  if (FILE* f = std::fopen((dir + "/pid").c_str(), "w")) std::fprintf(f, "%d\n", int(getpid())), std::fclose(f);
  for (;;) {
    pollfd p{host::TerminalInputFd(), POLLIN, 0};
    int ready = poll(&p, 1, 50);
    if (ready <= 0) {
      host::ServiceWindow();  // a resize repaints here; a signal ends the program
      host::FlushScreen(true);
      continue;
    }
    char key = 0;
    if (read(p.fd, &key, 1) != 1) continue;
    if (key == 'q') host::Exit(0);
    if (key == 'e') host::RunTimeError(7);
    if (key == 'a') std::abort();
    if (key == 'n') Fill(false), Save();
    if (key == 'c') cursor = !cursor, SetCursor(cursor), Save();
    if (key == 'r') Save();
  }
}
