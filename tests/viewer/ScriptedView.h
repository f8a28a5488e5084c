// A test-only object view: records of scripted item counts (a table, else a
// default, or one item per byte for a hex-like view), itemBytes bytes per
// item, a given number of items per row, and counters of what the base
// asked of it. Its rows show "r<record>.<row>" and the hex of the row's
// first shown byte, so a screen dump tells what was drawn where.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>

#include "viewer/ObjectView.h"
#include "viewer/ViewCommands.h"

namespace viewer_rig {

class ScriptedView : public ObjectView {
 public:
  ScriptedView(const Rect& bounds, ObjectDescriptor& d, int16_t perRow, int16_t titleRows = 0,
               const char* header = nullptr)
      : ObjectView(bounds, d, titleRows, header) {
    ItemsPerRow = perRow;
    FirstItemColumn = 7;
    CharsPerItem = 3;
  }

  int32_t OffsetOfItem(int32_t, int32_t item) override { return item * itemBytes; }
  int32_t ItemOfOffset(int32_t, int32_t offset) override { return offset < 0 ? -1 : offset / itemBytes; }
  void Activate(Event&) override { ++activations; }
  void CursorMoved(uint8_t*) override {
    ++cursorMoves;
    UpdateSelection();
  }
  int32_t ItemCount(int32_t record, const uint8_t*, int32_t size) override {
    if (hexLike) return size / itemBytes;
    auto it = items.find(record);
    return it != items.end() ? it->second : defaultItems;
  }
  ObjectStatus ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                          uint16_t& dataEnd) override {
    ++reads;
    return ObjectView::ReadRecord(record, buffer, size, dataStart, dataEnd);
  }
  void GetTitle(char* text, uint16_t maxLen) override { std::snprintf(text, size_t(maxLen) + 1, "%s", title); }
  bool Valid(uint16_t command) override {
    if (command == CmdConfirmLeave && refuseLeave) return false;
    return ObjectView::Valid(command);
  }
  void DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) override {
    ++rowsDrawn;
    lastImage = image;
    if (!image.shown) return;
    const int64_t at = int64_t(row) * PerRow() * itemBytes;
    char text[48];
    int n = std::snprintf(text, sizeof text, "r%d.%d", int(record), int(row));
    if (at < image.size) n += std::snprintf(text + n, sizeof text - size_t(n), " %02X", image.shown[at]);
    if (image.stored && at < image.size && image.shown[at] != image.stored[at])
      n += std::snprintf(text + n, sizeof text - size_t(n), " mod");
    for (int i = 0; i < n && size_t(i) < cells.size(); ++i) cells[size_t(i)] = Cell(attr << 8 | uint8_t(text[i]));
  }

  std::map<int32_t, int32_t> items;
  int32_t defaultItems = 4;
  int32_t itemBytes = 1;
  bool hexLike = false;
  bool refuseLeave = false;
  const char* title = "Scripted view";
  int reads = 0;
  int activations = 0;
  int cursorMoves = 0;
  int rowsDrawn = 0;
  RecordImage lastImage;
};

}  // namespace viewer_rig
