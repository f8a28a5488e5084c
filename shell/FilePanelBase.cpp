/*
 * Draws a file panel's two-row header, runs the panel's background scan in short batches, and
 * edits the panel's path and title text. The header keeps no title of its own: each draw asks the
 * owning panel for it through GetTitle, so RedrawHeader is enough after a path change. Idle and
 * StopScan drive the scan only through ScanRunning, StepScan and RaiseScanAbort, which derived
 * panels override, with Busy marking a batch under way.
 */
#include "shell/FilePanelBase.h"

#include <algorithm>
#include <cstring>

#include <algorithm>
#include <chrono>

#include "host/Machine.h"
#include "ui/Canvas.h"

namespace {

constexpr uint8_t TitleAttr = 0x30;    // black on cyan
constexpr uint8_t ColumnsAttr = 0x8B;  // light cyan on dark grey
constexpr int HeaderRows = 2;
constexpr int MaxTitleText = 255;

}  // namespace

ColumnHeaderView::ColumnHeaderView(const Rect& bounds, const char* columnTitles)
    : View(bounds), ColumnTitles(columnTitles) {}

void ColumnHeaderView::Draw(Canvas& canvas) {
  Rect client;
  GetClientRect(client);
  if (client.Empty()) return;
  Rect upper = client;
  upper.b.y = int16_t(client.b.y - 1);
  // A client area one row high has no upper row, so only the column titles are drawn.
  if (!upper.Empty()) {
    char title[MaxTitleText + 2] = " ";
    // One column goes to the leading blank: a width of 40 leaves 39 characters, with the
    // terminator at index 40.
    const int room = std::min<int>(Size.x - 1, MaxTitleText);
    auto* panel = dynamic_cast<FilePanelBase*>(Owner);
    if (panel && room > 0) panel->GetTitle(title + 1, uint16_t(room));
    title[room > 0 ? room + 1 : 1] = '\0';
    canvas.Attr = TitleAttr;
    canvas.FillRect(upper, TitleAttr >> 4);
    canvas.WriteText(upper, title, 0);
  }
  Rect lower = client;
  lower.a.y = int16_t(client.b.y - 1);
  canvas.Attr = ColumnsAttr;
  canvas.FillRect(lower, ColumnsAttr >> 4);
  canvas.WriteText(lower, ColumnTitles ? ColumnTitles : "", 0);
}

FilePanelBase::FilePanelBase(const Rect& bounds, PhysicalDisk* disk, View* progress,
                             const char* headerText)
    : View(bounds), Disk(disk), Progress(progress) {
  Rect client;
  GetClientRect(client);
  // A panel lower than two rows gets a header cut to its own height.
  client.b.y = int16_t(std::min<int>(client.b.y, client.a.y + HeaderRows));
  Header = new ColumnHeaderView(client, headerText);
  if (!Header) return;
  Header->Align = AlTop;  // stays two rows high above what the panel docks below
  Insert(Header);
}

void FilePanelBase::ShowProgress(std::string_view text) {
  if (!Progress) return;
  Rect client;
  Progress->GetClientRect(client);
  CanvasRef canvas = Progress->BeginDraw(client);
  if (!canvas) return;
  canvas->Attr = TitleAttr;
  canvas->WriteStr(client, text.substr(0, 255));
  Progress->EndDraw(canvas);
}

void FilePanelBase::RedrawHeader() {
  if (Header) Header->DrawView();
}

void FilePanelBase::Idle() {
  // Busy keeps a nested call from starting a second batch inside a running step.
  if (Busy || !ScanRunning()) return;
  Busy = 1;
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < MaxStepsPerIdle && ScanRunning(); ++n) {
    StepScan();
    // The clock is read after every sixteenth step only, so a batch can overrun its budget by the
    // steps between two readings.
    if ((n & 15) == 15 &&
        std::chrono::steady_clock::now() - start > std::chrono::microseconds(IdleBudgetMicroseconds))
      break;
  }
  host::NoteActivity();
  Busy = 0;
}

void FilePanelBase::StopScan() {
  if (!ScanRunning()) return;
  RaiseScanAbort();
  // The aborted step ends the pass and starts no other. The folder stays
  // open: its entries are still read back for the lines and for entering a
  // folder.
  const uint8_t busy = Busy;
  // Busy is lowered for this one step and then put back, so a stop requested from within Idle
  // leaves Idle's guard standing.
  Busy = 0;
  StepScan();
  Busy = busy;
}

uint8_t AppendPanelPath(char* path, std::size_t maxPath, const char* name) {
  constexpr std::size_t MaxComponent = 254;
  const std::size_t length = strnlen(path, maxPath);
  if (length + 2 > maxPath) {
    if (length >= maxPath) return 0;
    path[length] = '\\';
    path[length + 1] = 0;
    return 1;
  }
  // With maxPath 10 and a path of 3 characters, 6 remain for the name: a 9-letter name is cut to
  // 6, the separator fills the tenth place and 7 is returned. The buffer needs maxPath + 1 bytes.
  const std::size_t n = std::min({std::strlen(name), maxPath - length - 1, MaxComponent});
  std::memcpy(path + length, name, n);
  path[length + n] = '\\';
  path[length + n + 1] = 0;
  return uint8_t(n + 1);
}

void CutPanelPath(char* path, std::size_t maxPath, uint8_t appended) {
  const std::size_t length = strnlen(path, maxPath);
  // The cut is limited to the path's length, so the index cannot fall below 0.
  path[length - std::min<std::size_t>(appended, length)] = 0;
}

void FormatPanelTitle(char* dest, uint16_t maxLength, const char* path, std::size_t maxPath, bool deletedView) {
  if (maxLength == 0) return;
  dest[0] = 0;
  const std::size_t room = maxLength - 1u;
  const std::size_t length = strnlen(path, maxPath);
  if (length <= room) {
    std::memcpy(dest, path, length);
    dest[length] = 0;
  } else {
    // For maxLength 8 and the 9 characters C:\ABCDEF, the last 7 are kept and their first three
    // overwritten, giving ...CDEF. The eighth place stays free for the deleted view's mark.
    std::memcpy(dest, path + (length - room), room);
    dest[room] = 0;
    std::memcpy(dest, "...", std::min<std::size_t>(3, room));
  }
  if (deletedView) std::strcat(dest, "x");
}
