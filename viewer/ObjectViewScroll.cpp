// ObjectView scrolling: the row arithmetic over records and their record
// lines, keeping the cursor visible, the navigation keys, the mouse and the
// vertical scroll bar. Walks over records never go beyond three screens, so
// objects of millions of records scroll without being read through.
#include <algorithm>

#include "ui/Commands.h"
#include "viewer/ObjectView.h"

namespace {

// Positions (record, row) in screen order.
bool PositionBefore(int32_t r1, int32_t row1, int32_t r2, int32_t row2) {
  return r1 < r2 || (r1 == r2 && row1 < row2);
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

int32_t ObjectView::FirstDataRow() {
  Rect client;
  GetClientRect(client);
  return client.a.y;
}

int32_t ObjectView::DataRowCount() { return Size.y - FirstDataRow() - 2; }

int32_t ObjectView::PageRows() { return std::max(DataRowCount(), 1); }

int32_t ObjectView::RowDistance(int32_t record, int32_t row) {
  const int64_t limit = 3 * int64_t(DataRowCount());
  int64_t d = int64_t(row) - TopRow;
  if (record > TopRecord) {
    for (int32_t r = record - 1; r >= TopRecord; --r) {
      d += int64_t(RowCountOf(r)) + 1;
      if (d >= limit) return FarBelow;
    }
  } else if (record < TopRecord) {
    for (int32_t r = record; r < TopRecord; ++r) {
      d -= int64_t(RowCountOf(r)) + 1;
      if (d <= -limit) return FarAbove;
    }
  }
  return int32_t(std::clamp<int64_t>(d, FarAbove, FarBelow));
}

void ObjectView::AdvanceRows(int32_t n, int32_t& record, int32_t& row) {
  AdvanceRowsFrom(TopRecord, TopRow, n, record, row);
}

void ObjectView::AdvanceRowsFrom(int32_t fromRecord, int32_t fromRow, int32_t n, int32_t& record, int32_t& row) {
  const int32_t count = RecordCount();
  if (count <= 0) {
    record = 0;
    row = -1;
    return;
  }
  record = std::clamp(fromRecord, 0, count - 1);
  int64_t m = int64_t(n) + fromRow;
  if (m >= -1) {
    for (;;) {
      const int32_t rows = RowCountOf(record);
      if (m < rows) break;
      if (record >= count - 1) {
        record = count - 1;
        row = rows - 1;
        return;
      }
      m -= int64_t(rows) + 1;
      ++record;
    }
  } else {
    while (m < -1) {
      if (record == 0) {
        row = -1;
        return;
      }
      --record;
      m += int64_t(RowCountOf(record)) + 1;
    }
  }
  row = Clamp32(m);
}

int16_t ObjectView::ScreenRowOf(int32_t record, int32_t row) {
  if (PositionBefore(record, row, TopRecord, TopRow)) return -1;
  const int32_t d = RowDistance(record, row);
  if (d == FarBelow) return -1;
  const int64_t y = int64_t(d) + FirstDataRow();
  return y < Size.y ? int16_t(y) : int16_t(-1);
}

void ObjectView::ScrollToCursor() {
  const int32_t cr = Descriptor.CursorRecord, crow = CursorRow;
  const int32_t r = DataRowCount();
  if (!PositionBefore(TopRecord, TopRow, cr, crow)) {
    // At or above the top: keep the line above the cursor (the record line
    // for row 0) in sight.
    if (r >= 1) {
      TopRecord = cr;
      TopRow = crow - 1;
    } else if (PositionBefore(cr, crow, TopRecord, TopRow)) {
      TopRecord = cr;
      TopRow = crow;
    }
    return;
  }
  int32_t d = RowDistance(cr, crow);
  if (d == FarBelow) {
    TopRecord = cr;
    TopRow = crow - 1;
    d = RowDistance(cr, crow);
  }
  if (r >= 1 && d > r)
    AdvanceRows(d - r, TopRecord, TopRow);
  else if (r < 1 && d > r + 1)
    AdvanceRows(d - r - 1, TopRecord, TopRow);
}

bool ObjectView::NavigateKey(KeyCode key, int32_t& record, int32_t& item, int32_t& column) {
  SettleCursorItem();
  const int32_t p = PerRow();
  const int32_t count = RecordCount();
  const bool readOnlyStructure = p <= 1 && !(State & SfEditMode);
  int32_t rec = Descriptor.CursorRecord, it = Descriptor.CursorItem, col = CursorColumn;
  const int32_t page = PageRows();
  switch (KeyCode(key & ~KbShiftBits)) {
    case KbUp:
      if (it >= p) {
        it -= p;
      } else if (!OneRecordMode && rec > 0) {
        --rec;
        it = it % p + p * (RowCountOf(rec) - 1);
      }
      break;
    case KbDown:
      if (int64_t(it) + p < ItemCountOf(rec)) {
        it += p;
      } else if (!OneRecordMode) {
        ++rec;
        it = it % p;
      }
      break;
    case KbPgUp:
    case KbPgDn: {
      const bool down = (key & ~KbShiftBits) == KbPgDn;
      if (OneRecordMode) {
        if (down)
          ++rec;
        else if (rec > 0)
          --rec;
        break;
      }
      // A page from the cursor's own row, also when the screen was moved
      // away from it.
      int32_t r = 0;
      AdvanceRowsFrom(rec, it / p, down ? page : -page, rec, r);
      if (r == -1) {
        if (!down) {
          r = 0;
        } else {
          if (rec > 0) --rec;
          r = RowCountOf(rec) - 1;
        }
      }
      it = r * p + (p != 1 ? it % p : 0);
      break;
    }
    case KbLeft:
      if (readOnlyStructure) return false;
      if (col > 0) {
        --col;
        if (p > 1) --it;
      } else if (it > 0) {
        --it;
        col = p > 1 ? p - 1 : ItemsInRow(rec, it) - 1;
      } else if (!OneRecordMode && rec > 0) {
        --rec;
        it = (RowCountOf(rec) - 1) * p;
        if (p > 1) {
          col = p - 1;
          it += col;
        } else {
          col = ItemsInRow(rec, it) - 1;
        }
      }
      break;
    case KbRight:
      if (readOnlyStructure) return false;
      if (col < ItemsInRow(rec, it / p) - 1) {
        ++col;
        if (p > 1) ++it;
      } else if (it / p < RowCountOf(rec) - 1) {
        it = (it / p + 1) * p;
        col = 0;
      } else if (!OneRecordMode && rec + 1 < count) {
        ++rec;
        it = 0;
        col = 0;
      }
      break;
    case KbHome:
      if (readOnlyStructure) {
        rec = 0;
        it = 0;
      } else if (col > 0) {
        col = 0;
        it = (it / p) * p;
      }
      break;
    case KbEnd:
      if (readOnlyStructure) {
        rec = count - 1;
        it = ItemCountOf(rec) - 1;
      } else {
        col = ItemsInRow(rec, it / p) - 1;
        it = (it / p) * p + (p > 1 ? col : 0);
      }
      break;
    case KbCtrlHome:
      rec = it = col = 0;
      break;
    case KbCtrlEnd:
      it = col = 0;
      if (!OneRecordMode) rec = count - 1;
      it = (RowCountOf(rec) - 1) * p;
      break;
    case KbCtrlPgUp:
      rec = 0;
      break;
    case KbCtrlPgDn:
      rec = count - 1;
      break;
    default:
      return false;
  }

  // Normalisation.
  if (rec < 0) {
    rec = it = col = 0;
  } else if (rec >= count) {
    rec = std::max(count - 1, 0);
    it = (it % p + p) % p + p * (RowCountOf(rec) - 1);
    col = 0;
  } else if (it / p >= RowCountOf(rec)) {
    it = (RowCountOf(rec) - 1) * p;
    col = 0;
  }
  if (it < 0) it = 0;
  // An empty record keeps item 0 (never -1, whose offset lies before it).
  it = std::max(std::min(it, ItemCountOf(rec) - 1), 0);
  if (p > 1) {
    col = it % p;
  } else {
    if (col >= ItemsInRow(rec, it)) col = ItemsInRow(rec, it) - 1;
    col = std::max(col, 0);
  }
  record = rec;
  item = it;
  column = col;
  return true;
}

void ObjectView::HandleMouseDown(Event& event) {
  const int32_t p = PerRow();
  for (;;) {
    Point local;
    MakeLocal(event.where, local);
    int32_t rec = 0, row = 0;
    AdvanceRows(local.y - FirstDataRow(), rec, row);
    const bool onRecordLine = row == -1;
    if (onRecordLine) {
      if (rec > TopRecord) {
        row = 0;
      } else if (rec > 0) {
        --rec;
        row = RowCountOf(rec) - 1;
      } else {
        row = 0;
      }
    }
    const bool isDouble = event.what == EvMouseDown && event.isDouble && !onRecordLine &&
                          rec == Descriptor.CursorRecord && row == CursorRow;
    if (event.what == EvMouseMove) Extending = 1;
    int32_t column = 0;
    if (p > 1 && local.x >= FirstItemColumn && CharsPerItem != 0)
      column = std::min<int32_t>((local.x - FirstItemColumn) / CharsPerItem, p - 1);
    // Leaving a modified record asks first: a refused move, or a question
    // that took the button's release, ends the press here (waiting for a
    // release already gone would drop every key until the next click).
    const uint32_t releases = MouseReleasesTaken();
    SetPosition(rec, std::max(row, 0) * p + column, column, true);
    if (Descriptor.CursorRecord != rec || MouseReleasesTaken() != releases) break;
    if (isDouble && (event.buttons & 1)) {
      Extending = 0;
      Activate(event);
      ClearEvent(event);
      return;
    }
    if (!WaitMouseEvent(event, EvMouseMove | EvMouseAuto)) break;
  }
  Extending = 0;
  ClearEvent(event);
}

void ObjectView::ScrollBarChanged(uint16_t command, ScrollPart part, int32_t value, ScrollBar* bar) {
  if (command != CmdVScrollChanged) return;
  int32_t rec = TopRecord, row = TopRow;
  const int32_t count = RecordCount();
  switch (part) {
    case SpLineBack:
      AdvanceRows(-1, rec, row);
      break;
    case SpLineFwd:
      AdvanceRows(1, rec, row);
      break;
    case SpPageBack:
      if (OneRecordMode) {
        if (rec > 0) --rec;
      } else {
        AdvanceRows(-PageRows(), rec, row);
      }
      break;
    case SpPageFwd:
      // In one-record mode a single step; the page after the last record
      // shows only the end marker.
      if (OneRecordMode) {
        if (rec < count) ++rec;
      } else {
        AdvanceRows(PageRows(), rec, row);
      }
      break;
    case SpThumbSet:
    case SpThumbTrack: {
      const int32_t max = bar ? bar->Max : (VBar ? VBar->Max : 0);
      if (max <= 0) return;
      const int64_t v = std::clamp<int64_t>(value, 0, max);
      // A thumb put back where it shows the top (a plain click on it) keeps
      // the top: with more records than thumb places one place spans
      // several records, and its first record is not always the top.
      if (v == ThumbValueOfTop()) break;
      if (count == 1) {
        rec = 0;
        row = Clamp32(int64_t(RowCountOf(0) - 1) * v / max - 1);
      } else {
        row = -1;
        rec = Clamp32(int64_t(std::max(count - 1, 0)) * v / max);
      }
      break;
    }
    default:
      return;
  }
  // In one-record mode a line move stays within the top record, and a line
  // down stops once the record's last row is on the screen.
  if (OneRecordMode && (part == SpLineBack || part == SpLineFwd)) {
    if (rec != TopRecord) return;
    if (part == SpLineFwd && int64_t(DataRowCount()) + row >= RowCountOf(rec)) return;
  }
  TopRecord = rec;
  TopRow = row;
  SyncScrollBars();
  DrawView();
}

int32_t ObjectView::ThumbValueOfTop() {
  if (!VBar) return 0;
  const int64_t max = VBar->Max;
  const int32_t count = RecordCount();
  int64_t value = 0;
  if (count == 1) {
    const int32_t rows = RowCountOf(0);
    if (rows > 0) value = (int64_t(TopRow) + 1) * max / rows;
  } else if (count > 1) {
    // One formula for every count, rounded up, so that with fewer records
    // than thumb places the thumb shown leads back to the top record.
    value = (int64_t(TopRecord) * max + count - 2) / (count - 1);
  }
  return int32_t(std::clamp<int64_t>(value, 0, max));
}

void ObjectView::SyncScrollBars() {
  if (!VBar) return;
  VBar->SetValue(ThumbValueOfTop());
}
