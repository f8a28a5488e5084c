// The base of each edition's file panel: a view with a two-row column header
// docked on top, the disk of the volume, and a progress row borrowed from
// the disk window (its horizontal splitter) for the background scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/View.h"

struct PhysicalDisk;

// A panel path (at most maxPath characters and a NUL) on entering a
// folder: `name`, cut to the room left and to 254 characters (the count is
// kept in a byte), and a separator appended; where no name fits, only the
// separator, while it fits. Returns what was appended, for the way back.
uint8_t AppendPanelPath(char* path, std::size_t maxPath, const char* name);
// The way back: exactly `appended` characters cut from the path's end.
void CutPanelPath(char* path, std::size_t maxPath, uint8_t appended);

// The panel's title, as GetTitle gives it (at most maxLength characters and
// a NUL): the path in maxLength - 1 of them, its start shown as "..." where
// it does not fit, and an "x" behind it in the deleted view.
void FormatPanelTitle(char* dest, uint16_t maxLength, const char* path, std::size_t maxPath, bool deletedView);

// The panel's header: the panel's title on the upper row (attribute 30h),
// the column titles on the lower row (8Bh).
class ColumnHeaderView : public View {
 public:
  ColumnHeaderView(const Rect& bounds, const char* columnTitles);
  void Draw(Canvas& canvas) override;

  const char* ColumnTitles;  // referenced, not copied
};

class FilePanelBase : public View {
 public:
  // One background step, from the idle procedure through the window: a
  // bounded batch of the scan's steps, at most MaxStepsPerIdle of them and
  // about IdleBudgetMicroseconds long; the loop turns again at once and
  // answers keys between batches.
  virtual void Idle();
  // Ends a running scan: its abort flag raised, one step taken to end it.
  virtual void StopScan();
  virtual void Rescan() = 0;
  // The header's upper row: at most maxLength characters and a NUL.
  virtual void GetTitle(char* dest, uint16_t maxLength) = 0;

  // Writes text (at most 255 characters; an empty one clears the row)
  // straight into the progress view, past its own drawing; the progress
  // view's next redraw paints over it. Nothing without a progress view.
  void ShowProgress(std::string_view text);
  void RedrawHeader();

  PhysicalDisk* Disk;             // not owned
  ColumnHeaderView* Header = nullptr;  // a child of the panel
  View* Progress;                 // not owned; may be nil
  uint8_t Busy = 0;               // a background step runs

 protected:
  // The edition's background scan, for Idle and StopScan: whether it runs,
  // one step of it, and its abort flag raised.
  virtual bool ScanRunning() const { return false; }
  virtual void StepScan() {}
  virtual void RaiseScanAbort() {}

  // Builds the header over the first two rows of the client area. When it
  // cannot be had, Header stays nil: the derived class's factory must then
  // destroy the panel and answer nil (see Built).
  FilePanelBase(const Rect& bounds, PhysicalDisk* disk, View* progress, const char* headerText);
  // For the derived factories: the panel when its header was built, else
  // the panel is destroyed and nil returned.
  template <class Panel>
  static Panel* Built(Panel* panel) {
    if (panel && !panel->Header) {
      DestroyView(panel);
      return nullptr;
    }
    return panel;
  }
};

// The most steps one idle call runs, and how long it may take.
inline constexpr int MaxStepsPerIdle = 4096;
inline constexpr int IdleBudgetMicroseconds = 3000;
