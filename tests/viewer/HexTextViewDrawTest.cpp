// The hex/text view's layout at every width, its hex rows against xxd of the
// same sector, its text rows in each encoding against Python's codecs, and
// the colours of bytes outside the data, selected, modified and under the
// cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "tests/viewer/FakeStream.h"
#include "tests/viewer/HexViewRig.h"
#include "viewer/ObjectViewTitle.h"

namespace viewer_rig {
namespace {

struct LayoutCase {
  int width;
  ViewKind kind;
  int16_t perRow, gap, firstColumn;
};

class HexTextViewDrawTest : public HexViewTest {
 protected:
  // The first text column of a view.
  static int TextColumn(const HexTextView* v) {
    return v->Descriptor.ViewKind == ViewKind::Hex ? v->FirstItemColumn + v->ItemsPerRow * v->CharsPerItem + v->Gap - 1
                                                   : v->FirstItemColumn;
  }
};

TEST_F(HexTextViewDrawTest, LayoutAtTheTabledWidths) {
  const LayoutCase cases[] = {
      {40, ViewKind::Hex, 8, 1, 6},    {72, ViewKind::Hex, 16, 1, 6},  {79, ViewKind::Hex, 16, 3, 7},
      {80, ViewKind::Hex, 16, 3, 7},   {132, ViewKind::Hex, 16, 3, 7}, {40, ViewKind::Text, 32, 3, 6},
      {72, ViewKind::Text, 64, 3, 6},  {79, ViewKind::Text, 64, 3, 7}, {80, ViewKind::Text, 64, 3, 7},
      {132, ViewKind::Text, 64, 3, 7},
  };
  for (const LayoutCase& c : cases) {
    HexTextView* v = Make(c.width, c.kind);
    ASSERT_NE(v, nullptr);
    SCOPED_TRACE(testing::Message() << c.width << (c.kind == ViewKind::Hex ? " hex" : " text"));
    EXPECT_EQ(v->ItemsPerRow, c.perRow);
    EXPECT_EQ(v->FirstItemColumn, c.firstColumn);
    EXPECT_EQ(v->CharsPerItem, c.kind == ViewKind::Hex ? 3 : 1);
    if (c.kind == ViewKind::Hex) {
      EXPECT_EQ(v->Gap, c.gap);
    }
  }
}

// At every width the parts follow each other without overlap and the text
// ends before the scroll bar's column.
TEST_F(HexTextViewDrawTest, EveryWidthFrom40To132FitsBesideTheBar) {
  for (ViewKind kind : {ViewKind::Hex, ViewKind::Text}) {
    for (int width = 40; width <= 132; ++width) {
      HexTextView* v = Make(width, kind);
      ASSERT_NE(v, nullptr);
      SCOPED_TRACE(testing::Message() << width << (kind == ViewKind::Hex ? " hex" : " text"));
      EXPECT_GE(v->FirstItemColumn, 6);
      const int text = TextColumn(v);
      if (kind == ViewKind::Hex) {
        EXPECT_GE(v->Gap, 1);
        EXPECT_LE(v->Gap, 3);
        EXPECT_GT(text, v->FirstItemColumn + 3 * (v->ItemsPerRow - 1) + 1) << "text after the last hex cell";
      }
      EXPECT_LE(text + v->ItemsPerRow, width - 1);
      // The last text character is on the screen.
      v->DrawView();
      EXPECT_NE(CellText(text + v->ItemsPerRow - 1, text + v->ItemsPerRow, 2), " ");
      DisposeView(v);
      views.pop_back();
    }
  }
}

// Rows of `bytes` per line of xxd's dump of one sector of the image:
// (offset from the sector, hex bytes, text column).
struct XxdLine {
  uint32_t offset;
  std::vector<std::string> hex;
  std::string text;
};
std::vector<XxdLine> Xxd(const std::string& path, int64_t at, int bytes) {
  const std::string out = RunCommand("xxd -g 1 -u -c " + std::to_string(bytes) + " -s " + std::to_string(at) +
                                     " -l 512 '" + path + "'");
  std::vector<XxdLine> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    XxdLine l;
    l.offset = uint32_t(std::stoul(line.substr(0, 8), nullptr, 16) - uint64_t(at));
    std::istringstream hex(line.substr(10, size_t(3 * bytes)));
    std::string h;
    while (hex >> h) l.hex.push_back(h);
    l.text = line.substr(size_t(10 + 3 * bytes + 1));
    lines.push_back(l);
  }
  return lines;
}

TEST_F(HexTextViewDrawTest, HexRowsEqualXxdOfTheSameSector) {
  std::vector<uint8_t> sector(512);
  for (int i = 0; i < 256; ++i) sector[size_t(i)] = uint8_t(i);
  const std::string words = "The quick brown fox jumps over the lazy dog. 0123456789 ";
  for (int i = 256; i < 512; ++i) sector[size_t(i)] = uint8_t(words[size_t(i) % words.size()]);
  Plant(2, 0, sector);
  for (int width : {40, 72, 80, 132}) {
    HexTextView* v = Make(width, ViewKind::Hex, 2);
    ASSERT_NE(v, nullptr);
    v->TopRecord = 2;
    v->TopRow = -1;
    v->DrawView();
    const int perRow = v->ItemsPerRow;
    const std::vector<XxdLine> lines = Xxd(image->path, (First + 2) * 512, perRow);
    ASSERT_EQ(lines.size(), size_t(512 / perRow)) << "xxd is needed";
    const int text = TextColumn(v);
    int compared = 0;
    for (size_t k = 0; k < lines.size() && 2 + int(k) < 60; ++k, ++compared) {
      const int y = 2 + int(k);
      SCOPED_TRACE(testing::Message() << "width " << width << " row " << k);
      char offset[8];
      std::snprintf(offset, sizeof offset, "%04X:", lines[k].offset & 0xFFFF);
      EXPECT_EQ(CellText(1, 6, y), offset);
      for (int i = 0; i < perRow; ++i) {
        const int c = v->FirstItemColumn + 3 * i;
        EXPECT_EQ(CellText(c, c + 2, y), lines[k].hex[size_t(i)]) << "byte " << i;
        // xxd shows printable ASCII as it is and everything else as ".";
        // the view shows code page 866 characters, and "." for 0.
        const std::string shown = CellText(text + i, text + i + 1, y);
        const uint8_t b = sector[lines[k].offset + size_t(i)];
        if (lines[k].text[size_t(i)] != '.' || b == 0) EXPECT_EQ(shown[0], lines[k].text[size_t(i)]) << "text " << i;
        else EXPECT_EQ(uint8_t(shown[0]), b) << "text " << i;
      }
    }
    EXPECT_GE(compared, 32);
  }
}

// Python's cp866, cp1251 and UTF-16 codecs encode one text; in each
// encoding the view shows the text's code page 866 characters, in Text and
// in the text column of Hex.
TEST_F(HexTextViewDrawTest, EachEncodingShowsTheTextAsTheCodecsMapIt) {
  const std::string out = RunCommand(R"(python3 -c "
s = 'Привет, мир! Ёё Диск №0 Съешь же ещё этих мягких французских булок'
for cp in ('cp866', 'cp1251', 'utf-16-le'):
    print(s.encode(cp).hex())
")");
  std::istringstream in(out);
  std::string hex[3];
  ASSERT_TRUE(in >> hex[0] >> hex[1] >> hex[2]) << "python3 and its codecs are needed";
  auto bytes = [](const std::string& h) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
  };
  const std::vector<uint8_t> oem = bytes(hex[0]);
  const TextEncoding* encodings[3] = {nullptr, &Cp1251Encoding, &UnicodeEncoding};
  for (int e = 0; e < 3; ++e) Plant(10 + e, 0, bytes(hex[e]));
  for (int e = 0; e < 3; ++e) {
    SetCurrentEncoding(encodings[e]);
    SCOPED_TRACE(testing::Message() << "encoding " << e);
    HexTextView* text = Make(132, ViewKind::Text, 10 + e, 0);
    ASSERT_NE(text, nullptr);
    text->TopRecord = 10 + e;
    text->TopRow = -1;
    text->DrawView();
    const size_t perRow = size_t(text->ItemsPerRow);
    ASSERT_LE(perRow, oem.size());
    EXPECT_EQ(CellText(7, 7 + int(perRow), 2), std::string(oem.begin(), oem.begin() + ptrdiff_t(perRow)));
    // Text rows hold ItemsPerRow characters: twice the bytes when wide.
    EXPECT_EQ(CellText(1, 6, 3), e == 2 ? "0080:" : "0040:");
    DisposeView(text);
    views.pop_back();

    HexTextView* hexView = Make(80, ViewKind::Hex, 10 + e, 0);
    ASSERT_NE(hexView, nullptr);
    hexView->TopRecord = 10 + e;
    hexView->TopRow = -1;
    hexView->DrawView();
    const int t = TextColumn(hexView);
    const size_t chars = e == 2 ? 8 : 16;
    EXPECT_EQ(CellText(t, t + int(chars), 2), std::string(oem.begin(), oem.begin() + ptrdiff_t(chars)));
    EXPECT_EQ(CellText(t + int(chars), t + 16, 2), std::string(16 - chars, ' '));
    const std::vector<uint8_t> raw = bytes(hex[e]);
    char first[3];
    std::snprintf(first, sizeof first, "%02X", raw[1]);
    EXPECT_EQ(CellText(10, 12, 2), first) << "the hex cells show the bytes themselves";
    DisposeView(hexView);
    views.pop_back();
  }
}

// A stream whose records have their meaningful bytes at [4, 20).
class BoundedStream : public FakeStream<BoundedStream, 2> {
 public:
  ObjectStatus ReadRecord(int32_t, uint8_t* b, uint16_t size, uint16_t& start, uint16_t& end) override {
    for (uint16_t i = 0; i < size; ++i) b[i] = uint8_t('A' + i % 26);
    start = 4;
    end = 20;
    return StatusOk;
  }
};

TEST_F(HexTextViewDrawTest, OutsideSelectedModifiedAndCursorColours) {
  ObjectDescriptor slot;
  InitDescriptor(slot, nullptr, Disk(), ObjectKind::Stream);
  slot.Stream = new BoundedStream;
  slot.ViewKind = ViewKind::Hex;
  auto* v = new HexTextView(Rect(0, 0, 80, 30), slot);
  ASSERT_NE(v, nullptr);
  views.push_back(v);
  Root().Insert(v);
  v->Select();
  v->SetPosition(0, 18, 0, true);  // row 1, column 2
  ObjectDescriptor& d = v->Descriptor;
  d.BlockBeginRecord = d.BlockEndRecord = 0;
  d.BlockBeginOffset = 5;
  d.BlockEndOffset = 9;
  d.RecordBuffer[6] ^= 0x20;
  d.RecordBuffer[12] ^= 0x20;
  d.Modified = 1;
  v->DrawView();
  const int t = TextColumn(v);  // 57
  auto hexAttr = [&](int i, int y) { return AttrAt(7 + 3 * i, y); };
  // Row 0: bytes 0-3 outside the data, 5-8 selected, 6 and 12 modified.
  EXPECT_EQ(hexAttr(0, 2), 0x8A);
  EXPECT_EQ(AttrAt(t + 3, 2), 0x8A);
  EXPECT_EQ(hexAttr(4, 2), 0x8F);
  EXPECT_EQ(hexAttr(5, 2), 0x70);
  EXPECT_EQ(AttrAt(7 + 3 * 5 - 1, 2), 0x70) << "the blank before a selected byte";
  EXPECT_EQ(AttrAt(7 + 3 * 4 - 1, 2), 0x8F);
  EXPECT_EQ(hexAttr(6, 2), 0x7E);
  EXPECT_EQ(AttrAt(t + 6, 2), 0x7E);
  EXPECT_EQ(hexAttr(9, 2), 0x8F);
  EXPECT_EQ(hexAttr(12, 2), 0x8E);
  EXPECT_EQ(AttrAt(t + 12, 2), 0x8E);
  EXPECT_EQ(CellText(t, t + 4, 2), "ABCD");
  // Row 1: bytes from 20 on outside the data; the cursor on byte 18, in the
  // hex cells and the text cell, focused: the background of entry 10.
  EXPECT_EQ(hexAttr(2, 3), 0x0F);
  EXPECT_EQ(AttrAt(7 + 3 * 2 + 1, 3), 0x0F);
  EXPECT_EQ(AttrAt(t + 2, 3), 0x0F);
  EXPECT_EQ(hexAttr(4, 3), 0x8A);
  EXPECT_EQ(hexAttr(3, 3), 0x8F);
  // Not focused: the foreground of entry 10.
  v->SetState(SfFocused, false);
  v->DrawView();
  EXPECT_EQ(hexAttr(2, 3), 0x83);
  EXPECT_EQ(AttrAt(t + 2, 3), 0x83);
  // A row that holds part of the block shows no cursor.
  d.BlockEndOffset = 17;
  v->DrawView();
  EXPECT_EQ(hexAttr(2, 3), 0x8F);
}

TEST_F(HexTextViewDrawTest, ARowWithoutShownBytesStaysBlank) {
  HexTextView* v = Make(80, ViewKind::Hex);
  ASSERT_NE(v, nullptr);
  std::array<Cell, 79> cells;
  cells.fill(Cell(0x8F20));
  RecordImage none;
  none.size = 512;
  v->DrawRow(none, 0, 0, 0x8F, cells);
  for (Cell c : cells) ASSERT_EQ(c, Cell(0x8F20));
  // A row past the record's end too.
  std::vector<uint8_t> bytes(512, 0x41);
  none.shown = none.stored = bytes.data();
  v->DrawRow(none, 0, 32, 0x8F, cells);
  for (Cell c : cells) ASSERT_EQ(c, Cell(0x8F20));
}

// The disk window's whole-disk view: one row, its title taken away, built
// through the factory's builder and moved by its partner.
TEST_F(HexTextViewDrawTest, TheOneRowBottomViewShowsTheCursorRow) {
  ObjectDescriptor slot;
  InitDescriptor(slot, nullptr, Disk(), ObjectKind::SectorRange);
  slot.Range.SectorCount = Disk()->TotalSectors;
  slot.ViewKind = ViewKind::Hex;
  ObjectView* bottom = NewHexTextView(Rect(0, 59, 132, 60), slot);
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(slot.ViewKind, ViewKind::None);
  DestroyView(bottom->Title);
  bottom->Title = nullptr;
  bottom->SetBoundsAndRelayout(bottom->Bounds());
  Root().Insert(bottom);
  bottom->SetPosition(150, 40, 0, true);
  EXPECT_EQ(bottom->ItemsPerRow, 16);
  std::string expected = " 0020:";
  for (int i = 32; i < 48; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, " %02X", uint8_t(150 + i));
    expected += b;
  }
  EXPECT_EQ(CellText(0, 6 + 48, 59), expected);
  DisposeView(bottom);
}

}  // namespace
}  // namespace viewer_rig
