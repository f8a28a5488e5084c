// Helpers of the editing tests: the kit's sample disk (and private copies
// of it to write to), views of one sector over the whole disk, keys and
// commands handed to a view, the posted events delivered, and a structure
// view of scripted fields for the field framework.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "disk/Partition.h"
#include "tests/support/NtfsKit.h"
#include "tests/viewer/ViewerRig.h"
#include "viewer/ObjectView.h"
#include "viewer/ViewCommands.h"

namespace viewer_rig {

// The sample disk of the image kit: NTFS, FAT32, FAT16 and a logical FAT12.
namespace sample {
constexpr int32_t Ntfs = 2048;
constexpr int32_t Fat32 = 67584;
constexpr int32_t Fat16 = 149504;
constexpr int32_t Fat12 = 184320;
inline std::string Image() { return ntfs_kit::Image("sample"); }
}  // namespace sample

inline Event Key(KeyCode code, uint8_t ch = 0) { return KeyEvent(code, ch); }
inline Event Char(char c) { return KeyEvent(KeyCode(0x1E00), uint8_t(c)); }
inline Event Command(uint16_t command) { return CommandEvent(EvCommand, command); }

// Hands an event to the view as the window would route it to its focused
// child; true when the view took it.
inline bool Deliver(View* v, Event e) {
  v->HandleEvent(e);
  return e.what == EvNothing;
}
inline void Type(View* v, const std::string& text) {
  for (char c : text) Deliver(v, Char(c));
}

// Delivers the posted commands and broadcasts to the root view; returns
// them in order.
inline std::vector<Event> Pump() {
  std::vector<Event> seen;
  Event e;
  while (PollEvent(e, EvCommand | EvBroadcast)) {
    seen.push_back(e);
    TheScreenView->HandleEvent(e);
  }
  return seen;
}
using test_events::TakePosted;

// A whole-disk range with the cursor on `sector`, shown as `kind`.
inline void WholeDisk(ObjectDescriptor& slot, PhysicalDisk* disk, int32_t sector, ViewKind kind) {
  InitDescriptor(slot, nullptr, disk, ObjectKind::SectorRange);
  slot.Range.FirstSector = 0;
  slot.Range.SectorCount = disk->TotalSectors;
  slot.CursorRecord = sector;
  slot.CursorOffset = 0;
  slot.CursorItem = 0;
  slot.ViewKind = kind;
}

inline std::string Shell(const std::string& command) { return ntfs_kit::Shell(command); }

// The bytes that differ between two files, as `cmp -l` lists them: (offset
// from 0, old byte, new byte).
struct Difference {
  uint64_t offset;
  int before;
  int after;
  bool operator==(const Difference&) const = default;
};
inline std::vector<Difference> CmpList(const std::string& a, const std::string& b) {
  std::vector<Difference> out;
  const std::string text = Shell("cmp -l '" + a + "' '" + b + "' 2>&1");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned long long at = 0;
    int x = 0, y = 0;
    if (std::sscanf(line.c_str(), "%llu %o %o", &at, &x, &y) == 3) out.push_back({at - 1, x, y});
  }
  return out;
}

// A structure view of one-sector records with scripted fields: row r holds
// fields[r] (several per row when given so), at record offsets; the row's
// image is the record's first 1024 bytes.
class FieldRigView : public ObjectView {
 public:
  FieldRigView(const Rect& bounds, ObjectDescriptor& d, std::vector<std::vector<FieldInfo>> rowFields)
      : ObjectView(bounds, d, 0, nullptr), rows(std::move(rowFields)) {
    OneRecordMode = 1;
  }
  int32_t OffsetOfItem(int32_t, int32_t item) override {
    if (item < 0 || item >= int32_t(rows.size()) || rows[size_t(item)].empty()) return 0;
    return rows[size_t(item)][0].Offset;
  }
  int32_t ItemOfOffset(int32_t, int32_t offset) override {
    for (size_t r = 0; r < rows.size(); ++r)
      for (const FieldInfo& f : rows[r])
        if (f.Offset <= offset && offset < f.Offset + std::max<int>(f.Size, 1)) return int32_t(r);
    return 0;
  }
  void Activate(Event&) override {}
  void CursorMoved(uint8_t*) override { UpdateSelection(); }
  int32_t ItemCount(int32_t, const uint8_t*, int32_t) override { return int32_t(rows.size()); }
  int32_t ItemsInRow(int32_t, int32_t row) override {
    return row >= 0 && row < int32_t(rows.size()) ? int32_t(rows[size_t(row)].size()) : 0;
  }
  bool GetFieldInfo(int32_t, int32_t row, int16_t column, FieldInfo& info) override {
    if (row < 0 || row >= int32_t(rows.size()) || column < 0 || column >= int16_t(rows[size_t(row)].size()))
      return false;
    info = rows[size_t(row)][size_t(column)];
    return true;
  }
  bool GetFieldValue(const uint8_t* buffer, int32_t record, int32_t, FieldImage& image, FieldMarks* out) override {
    if (!buffer) return false;
    const size_t n = std::min<size_t>(image.size(), size_t(std::max(RecordSize(record), 0)));
    std::memcpy(image.data(), buffer, n);
    if (out) *out = marks;
    return true;
  }
  void SetFieldValue(FieldImage& image, uint8_t* buffer) override {
    std::memcpy(buffer, image.data(), std::min<size_t>(image.size(), Descriptor.RecordLength));
    Descriptor.Modified = 1;
    UpdateCommands();
  }
  void DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) override {
    DrawFieldRow(image, record, row, attr, cells);
  }

  std::vector<std::vector<FieldInfo>> rows;
  FieldMarks marks{};
};

}  // namespace viewer_rig
