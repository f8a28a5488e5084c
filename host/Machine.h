// The emulated PC: the machine state that the program's own code sees as
// BIOS, ports, interrupt vectors and the exit chain. This header is portable;
// everything Linux-specific stays in host/*.cpp.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace host {

// Interrupt vectors: handlers take no arguments, as hardware handlers do.
using Vector = void (*)();

struct Regs;
// A driver's far entry point (the XMS driver's): called with the registers,
// the function in AH, as a far call to it is.
using DriverEntry = void (*)(Regs& regs);

// Register record of one software interrupt call. Real-mode segment:offset
// pairs cannot hold a pointer here, so calls that pass memory use the typed
// pointer fields instead; `bufferSize` lets the callee refuse to write past
// the caller's buffer.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool carry = false;           // CF on return: set on failure
  bool zero = false;            // ZF on return (int 16h 01h: set when no key waits)
  void* buffer = nullptr;       // transfer buffer (ES:BX, DS:DX)
  std::size_t bufferSize = 0;   // bytes available at `buffer`
  const char* name = nullptr;   // file name (DS:DX, DS:SI)
  void* packet = nullptr;       // parameter block (DS:SI): disk packets, results
  Vector handler = nullptr;     // interrupt handler (DS:DX in, ES:BX out)
  DriverEntry entry = nullptr;  // driver entry point (ES:BX out of int 2Fh 4310h)

  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t al() const { return uint8_t(ax); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  void setAh(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void setAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void setBh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
  void setBl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void setCh(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
  void setCl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void setDh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
  void setDl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
};

Vector GetVector(uint8_t number);
void SetVector(uint8_t number, Vector handler);

// BIOS data area (segment 0040h), byte-addressed.
namespace bda {
constexpr uint16_t KeyboardFlags = 0x17;
constexpr uint16_t Columns = 0x4A;       // word
constexpr uint16_t CursorPos = 0x50;     // word per page: low column, high row
constexpr uint16_t CursorShape = 0x60;   // word: low end line, high start line
constexpr uint16_t TickCount = 0x6C;     // dword
constexpr uint16_t RowsMinusOne = 0x84;  // byte
}  // namespace bda
uint8_t& BdaByte(uint16_t offset);
uint16_t BdaWord(uint16_t offset);
void SetBdaWord(uint16_t offset, uint16_t value);
uint32_t BdaDword(uint16_t offset);
void SetBdaDword(uint16_t offset, uint32_t value);

// I/O port bus. Devices register their ports; unregistered ports read FFh
// and ignore writes.
using PortIn = uint8_t (*)(uint16_t port);
using PortOut = void (*)(uint16_t port, uint8_t value);
void RegisterPort(uint16_t port, PortIn in, PortOut out);
uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);

// Exit chain. Exit procedures run last-added first on a normal end, on a
// run-time error and on SIGINT/SIGTERM/SIGHUP; after them the terminal is
// restored (see AddTerminalRestore) and the process ends.
using ExitProc = void (*)();
void AddExitProc(ExitProc proc);
void RemoveExitProc(ExitProc proc);
[[noreturn]] void Exit(int status);
[[noreturn]] void RunTimeError(int code);  // exit status = code, "Run-time error N" on stderr
// The terminal's restore step, run after every exit procedure.
void SetTerminalRestore(ExitProc restore);
// Catches SIGINT, SIGTERM and SIGHUP: the next service window (or, failing
// that, the handler itself a second later) runs the exit chain and the
// terminal restore, then the process ends by that signal. The launcher calls
// it at start; AddExitProc and SetTerminalRestore make sure of it too.
void InstallSignalHandlers();
// True once a termination signal has arrived and the program is to end.
bool TerminationPending();

// Service windows: calls the program makes anyway (taking an event, reading
// the tick count, testing Ctrl+Break). Each window runs, in order, the
// registered steps: ticks due, one keyboard step, mouse intake, screen flush.
enum class ServiceStep : uint8_t { Ticks = 0, Keyboard = 1, Mouse = 2, Screen = 3, Count = 4 };
using ServiceProc = void (*)();
void SetServiceProc(ServiceStep step, ServiceProc proc);
void ServiceWindow();
// The steady clock as the steps of a service window see it: read once when
// the window opens and shared by its steps (a loop that opens a window for
// every sector reads the clock once each time); outside a window, now.
std::chrono::steady_clock::time_point ServiceTime();

// Activity counter: disk calls, video writes and queue changes bump it so
// that an idle loop that did nothing can block instead of spinning.
void NoteActivity();
uint64_t ActivityCount();

}  // namespace host
