// ObjectView drawing: records from the top position, each after its record
// line, the end markers, the cursor row's colour, and the record line.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/FormatArgs.h"
#include "core/FormatText.h"
#include "disk/PhysicalDisk.h"
#include "viewer/ObjectView.h"
#include "viewer/ObjectViewEdition.h"

namespace {

// Size of the row buffer in Draw; the drawn width is cut to it.
constexpr int MaxRowCells = 256;
constexpr int RecordLineWidth = 132;
constexpr int VolumePartColumn = 39;

// A cell holds the attribute in its high byte and the character in its low byte.
void Blank(std::span<Cell> cells, uint8_t attr) {
  std::fill(cells.begin(), cells.end(), Cell(attr << 8 | ' '));
}

// Text past the end of the row is cut off, so callers need not check the view's width.
void Put(std::span<Cell> cells, const char* text, size_t length, uint8_t attr) {
  for (size_t i = 0; i < length && i < cells.size(); ++i) cells[i] = Cell(attr << 8 | uint8_t(text[i]));
}

// Formats into line at column `at`; the NUL becomes a blank again. Returns
// the column after the text.
int FormatAt(char* line, int at, const char* format, ArgView args) {
  // Without this check a column past the line would make the remaining width negative, and the
  // cast to uint16_t would turn it into a huge limit.
  if (at >= RecordLineWidth) return at;
  char* end = FormatText(line + at, format, args, uint16_t(RecordLineWidth - at));
  *end = ' ';
  return int(end - line);
}

}  // namespace

// Walks down from (TopRecord, TopRow), composing each row in one shared buffer and sending it to
// the canvas, until the view is full or an end marker has filled the rest.
void ObjectView::Draw(Canvas& canvas) {
  SettleCursorItem();
  Rect client;
  GetClientRect(client);
  const int x0 = client.a.x;
  const int width = std::min(client.b.x - client.a.x, MaxRowCells);
  if (width <= 0) return;
  const ObjectViewPalette& p = GetPalette();
  const uint8_t lineAttr = PaletteColour(p, PalRecordLine);
  const ObjectDescriptor& d = Descriptor;
  std::array<Cell, MaxRowCells> storage;
  const std::span<Cell> cells(storage.data(), size_t(width));
  const int32_t count = RecordCount();
  const int32_t per = PerRow();
  const bool focused = (State & SfFocused) != 0;
  const bool noSelection = d.BlockBeginRecord == d.BlockEndRecord && d.BlockBeginOffset == d.BlockEndOffset;

  int y = FirstDataRow();
  auto putRow = [&] {
    canvas.PutCells(x0, y, width, 1, storage.data());
    ++y;
  };
  auto endMarker = [&](const char* text) {
    Blank(cells, lineAttr);
    Put(cells, text, std::strlen(text), lineAttr);
    putRow();
    Blank(cells, lineAttr);
    while (y < Size.y) putRow();
  };

  // Rows of the top record to pass over, its record line counted as one. TopRow -1 gives 0 and the
  // record line is drawn; TopRow 3 gives 4, which drops to 3 below, so drawing starts at row 3
  // without the line.
  int32_t skip = TopRow + 1;
  int32_t rec = std::max(TopRecord, 0);
  while (y < Size.y) {
    // In one-record mode the top record is followed by the marker even
    // when it is the last; the page after it shows the end.
    if (OneRecordMode && rec > TopRecord) {
      endMarker(" <PgDn - NEXT RECORD>");
      break;
    }
    if (rec >= count) {
      endMarker(" <END OF RECORDS>");
      break;
    }
    if (skip <= 0) {
      Blank(cells, lineAttr);
      DrawRecordLine(rec, lineAttr, cells);
      putRow();
      // Leaves before a record is read whose rows would have no room.
      if (y >= Size.y) break;
      skip = 0;
    } else {
      --skip;
    }

    RecordImage image;
    uint8_t* temporary = nullptr;
    const bool cursorRecord = rec == d.CursorRecord && d.Loaded && d.RecordBuffer;
    // An unmodified loaded record serves as both shown and stored bytes, which saves a read;
    // DrawFieldRow tests for equal pointers to skip decoding the row twice.
    if (cursorRecord && !d.Modified) {
      image.size = int32_t(d.RecordLength);
      image.shown = image.stored = d.RecordBuffer;
      image.status = d.ReadStatus;
      image.dataStart = d.DataStart;
      image.dataEnd = d.DataEnd;
    } else {
      image.size = RecordSize(rec);
      // A record that is empty, too large or without memory leaves the pointer nil; DrawRow then
      // has to leave its rows blank.
      if (image.size > 0 && image.size <= MaxBufferedRecord) {
        temporary = static_cast<uint8_t*>(MemAlloc(image.size));
        if (temporary)
          image.status = ReadRecord(rec, temporary, uint16_t(image.size), image.dataStart, image.dataEnd);
      }
      image.stored = temporary;
      if (cursorRecord) {
        // The edited copy, shown against what the object holds.
        image.shown = d.RecordBuffer;
        // Limited to the shorter of the record and its loaded copy, so that rows never reach past
        // either buffer.
        image.size = int32_t(std::min<int64_t>(std::max(image.size, 0), d.RecordLength));
      } else {
        image.shown = temporary;
      }
    }

    // Rounded up, so a partly filled last row counts: 10 items at 4 per row give (10 + 3) / 4 = 3
    // rows. The 64-bit sum cannot overflow.
    const int64_t rows = (int64_t(std::max(ItemCount(rec, image.shown, image.size), 0)) + per - 1) / per;
    for (int32_t row = skip; row < rows && y < Size.y; ++row) {
      uint8_t a = PaletteColour(p, image.status != 0 ? PalError : PalDataRow);
      // Only views with one item per row get the whole row coloured here, and only while nothing
      // is selected.
      if (per <= 1 && rec == d.CursorRecord && row == CursorRow && noSelection) {
        const uint8_t cursor = PaletteColour(p, PalCursor);
        // The high four bits are the background. With cursor 0x30 on row colour 0x1F, a focused
        // view gives 0x3F and an unfocused one 0x10.
        a = focused ? uint8_t((cursor & 0xF0) | (a & 0x0F)) : uint8_t((a & 0xF0) | (cursor & 0x0F));
      }
      Blank(cells, a);
      DrawRow(image, rec, row, a, cells);
      putRow();
    }
    // Freed only after the rows are drawn, since image points into it.
    if (temporary) MemFree(temporary);
    ++rec;
    skip = 0;
  }
}

void ObjectView::DrawRecordLine(int32_t record, uint8_t attr, std::span<Cell> cells) {
  CurrentObjectViewEdition().DrawRecordLine(*this, record, attr, cells);
}

void ObjectViewEdition::DrawRecordLine(ObjectView& v, int32_t record, uint8_t attr, std::span<Cell> cells) {
  const int32_t sector = v.PhysicalSectorOf(record);
  char line[RecordLineWidth + 2];
  std::memset(line, ' ', sizeof line);
  line[RecordLineWidth + 1] = '\0';
  if (sector == -1) {
    FormatAt(line, 0, " phys.sec: -  record: %lu", FormatArgs().Push32(uint32_t(record)));
  } else {
    uint32_t cylinder = 0;
    uint8_t head = 0, chsSector = 0;
    if (v.Descriptor.Disk) LbaToChs(v.Descriptor.Disk, sector, cylinder, head, chsSector);
    const int at = FormatAt(line, 0, " phys.sec:%-10lu", FormatArgs().Push32(uint32_t(sector)));
    FormatAt(line, at, "[CHS:%lu:%lu:%lu]", FormatArgs().Push32(cylinder).Push32(head).Push32(chsSector));
  }
  // Without a volume the line ends here, at the fixed column where the volume part would start.
  int length = VolumePartColumn;
  VolumeLocator* volume = sector == -1 ? nullptr : ObjectVolume(v.Descriptor);
  if (volume) {
    int32_t first = 0, total = 0;
    volume->GetVolumeRange(first, total);
    // A sector outside the volume shows its absolute number between dashes. The sum is 64-bit
    // because first + total may exceed int32_t.
    if (sector < first || int64_t(sector) >= int64_t(first) + total) {
      length = FormatAt(line, VolumePartColumn, "-%lu-", FormatArgs().Push32(uint32_t(sector)));
    } else {
      const int32_t relative = sector - first;
      length = FormatAt(line, VolumePartColumn, "vol.sec:%-10lu ", FormatArgs().Push32(uint32_t(relative)));
      const int32_t cluster = volume->ClusterOfSector(sector);
      const int32_t perCluster = volume->SectorsPerCluster();
      // The size check also keeps the remainder below from dividing by zero.
      if (cluster != -1 && perCluster > 0)
        length = FormatAt(line, length, "CLUS:%ld sec:%lu",
                          FormatArgs().Push32(uint32_t(cluster)).Push32(uint32_t(relative % perCluster)));
    }
  }
  Put(cells, line, size_t(length), attr);
}
