// A drawing context that knows exactly which screen cells a view may touch:
// the clip rectangle, the rectangles covered by views in front (and areas
// already drawn), the disjoint visible pieces of what is left, and the
// shadows of views in front, darkened again after every write. Every
// primitive writes once per visible rectangle it touches.
//
// One static canvas serves every top-level drawing; a drawing that starts
// while another is in progress gets a canvas of its own from the heap.
// Canvases are handed out through CanvasRef, which gives them back on every
// path out of a scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/MemBlock.h"
#include "core/Rect.h"
#include "core/Screen.h"

struct MenuItem;

// Attribute used for shadows.
constexpr uint8_t ShadowAttr = 0x08;

class Canvas : public HeapObject {
 public:
  // Attr 0x70, HotAttr 0x76, no rectangles, Origin (0, 0), empty Clip.
  void Init();

  // Regions (screen coordinates).
  // Adds rect, limited to Clip, to the covered list; entries from index
  // `from` on that contain it make it redundant, and one that it contains
  // is replaced by it.
  void AddHole(const Rect& rect, size_t from);
  // Splits Clip minus the covered rectangles into disjoint visible
  // rectangles and shrinks Clip to their bounding box.
  void ComputeVisible();
  // Recolours the cells of rect that lie in Clip and in a visible rectangle.
  void PaintShadow(const Rect& rect);
  // Recolours the parts of rect that lie under the shadow rectangles.
  void ShadeShadows(const Rect& rect);

  // Primitives (rectangles in the drawing view's local coordinates).
  void FillRect(const Rect& rect, uint8_t background);
  void WriteText(const Rect& rect, const char* text, uint16_t length);
  // A counted string: a non-empty one is written as text, an empty one
  // blanks every row of rect. At most 255 characters are written.
  void WriteStr(const Rect& rect, std::string_view str);
  void WriteHotText(const Rect& rect, const char* text, uint16_t length);
  void PutCells(int x, int y, int width, int height, const Cell* cells);
  void PutCellRows(int x, int y, int width, int rows, const Cell* cells);
  void WriteWrapped(const Rect& rect, const char* text);
  void DrawBox(const Rect& rect);
  void DrawMenuFrame(const Rect& rect);
  void DrawSeparator(const Rect& rect);
  void DrawButton(const Rect& rect, uint8_t face, const char* caption, uint8_t look);
  void DrawTitleBar(const Rect& rect, const char* title, uint16_t windowFlags, bool active);
  void DrawMenuBarRow(const Rect& rect, const MenuItem* first);

  // Attribute of ordinary output; bit 0x100 keeps the cells' background.
  uint16_t Attr = 0x70;
  uint16_t HotAttr = 0x76;
  std::vector<Rect> Covered;
  std::vector<Rect> Visible;
  std::vector<Rect> Shadows;
  Point Origin;  // screen position of the drawing view's (0, 0)
  Rect Clip;     // screen coordinates

  bool IsStatic = false;
};

// DrawButton look bits.
constexpr uint8_t BtRaised = 0x01;
constexpr uint8_t BtPressed = 0x02;
constexpr uint8_t BtDefault = 0x04;
constexpr uint8_t BtFocused = 0x08;

// The static canvas when no drawing is in progress (the mouse pointer is then
// hidden until the outermost canvas is released), else a heap canvas; nil
// when memory is short.
Canvas* AcquireCanvas();
void ReleaseCanvas(Canvas* canvas);
// Drawings in progress.
int CanvasNesting();
// Sets the static canvas up again and forgets any drawing in progress
// (start-up).
void InitCanvases();

// Owns one acquired canvas and releases it when it goes out of scope.
class CanvasRef {
 public:
  CanvasRef() = default;
  explicit CanvasRef(Canvas* canvas) : canvas_(canvas) {}
  CanvasRef(const CanvasRef&) = delete;
  CanvasRef& operator=(const CanvasRef&) = delete;
  CanvasRef(CanvasRef&& other) noexcept : canvas_(other.canvas_) { other.canvas_ = nullptr; }
  CanvasRef& operator=(CanvasRef&& other) noexcept {
    if (this != &other) {
      Release();
      canvas_ = other.canvas_;
      other.canvas_ = nullptr;
    }
    return *this;
  }
  ~CanvasRef() { Release(); }

  void Release() {
    if (canvas_) ReleaseCanvas(canvas_);
    canvas_ = nullptr;
  }
  Canvas* get() const { return canvas_; }
  Canvas* operator->() const { return canvas_; }
  Canvas& operator*() const { return *canvas_; }
  explicit operator bool() const { return canvas_ != nullptr; }

 private:
  Canvas* canvas_ = nullptr;
};

// The counts, Clip, Origin and attribute pair of a canvas, put back when the
// guard goes out of scope: a drawing step hands the canvas back unchanged.
class CanvasKeep {
 public:
  explicit CanvasKeep(Canvas& canvas)
      : canvas_(canvas),
        covered_(canvas.Covered.size()),
        shadows_(canvas.Shadows.size()),
        clip_(canvas.Clip),
        origin_(canvas.Origin),
        attr_(canvas.Attr),
        hotAttr_(canvas.HotAttr) {}
  CanvasKeep(const CanvasKeep&) = delete;
  CanvasKeep& operator=(const CanvasKeep&) = delete;
  ~CanvasKeep() {
    if (canvas_.Covered.size() > covered_) canvas_.Covered.resize(covered_);
    if (canvas_.Shadows.size() > shadows_) canvas_.Shadows.resize(shadows_);
    canvas_.Clip = clip_;
    canvas_.Origin = origin_;
    canvas_.Attr = attr_;
    canvas_.HotAttr = hotAttr_;
  }
  size_t CoveredCount() const { return covered_; }

 private:
  Canvas& canvas_;
  size_t covered_, shadows_;
  Rect clip_;
  Point origin_;
  uint16_t attr_, hotAttr_;
};
