// Window: a view with an optional one-row title bar and an optional menu-bar
// row that turns into commands, keyboard focus cycling between its children,
// moving by keyboard and mouse, and a close rule. Dialog: the modal window.
#pragma once

#include <cstdint>

#include "ui/Commands.h"
#include "ui/Menu.h"
#include "ui/View.h"

// Window flags.
constexpr uint8_t WfMove = 0x01;
constexpr uint8_t WfGrow = 0x02;
constexpr uint8_t WfClose = 0x04;
constexpr uint8_t WfZoom = 0x08;
constexpr uint8_t WfMinimize = 0x10;

constexpr int16_t TitleBarHeight = 1;
constexpr int16_t MenuBarRowHeight = 1;
constexpr uint16_t MaxTitleLength = 80;

// Frame parts.
enum FramePart : uint8_t { FpNone = 0, FpTitleBar = 1, FpMenuBarRow = 2 };

class Window : public View {
 public:
  Window(const Rect& bounds, const char* Title, uint8_t Flags);
  ~Window() override;

  // Builds the menu bar through CreateMenu. A constructor cannot reach a
  // derived class's CreateMenu, so a window that has a menu calls this at
  // the end of its own constructor.
  void InstallMenu();

  void Draw(Canvas& canvas) override;
  void HandleOwnEvent(Event& event) override;
  void HandleEvent(Event& event) override;
  void SetState(uint16_t bits, bool on) override;
  void SizeLimits(Point& min, Point& max) override;
  bool Valid(uint16_t command) override;

  virtual ::Menu* CreateMenu();
  virtual void Close();
  virtual void Minimize();
  virtual void Maximize();
  virtual void Restore();
  virtual void ToggleZoom();
  // The title cut to at most MaxTitleLength characters; `title` has room for
  // MaxTitleLength + 1 bytes.
  virtual void GetTitle(char* title, uint16_t maxWidth);

  void GetFramePartRect(FramePart part, Rect& rect);
  FramePart HitTestFrame(Point local);
  void RedrawFramePart(FramePart part);
  void DragWithin(Event& event, uint8_t mode);

  uint8_t Flags;
  ::Menu* Menu = nullptr;  // owned
  bool Maximized = false;
  const char* Title;  // referenced, not owned
  Rect SavedBounds;
};
