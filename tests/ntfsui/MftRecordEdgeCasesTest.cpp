// The edge cases of the MFT record view and its detail rows as one table of
// headless screen dumps: each case takes a record of a kit volume, changes
// what the case is about (the update sequence is put back afterwards, so
// that only a torn record fails its fix-ups), plants it at a sector of a
// scratch disk, shows it as the record search does, works the keys, and
// compares the rows from the header line on with the expected ones ("*"
// stands for any text, "?" for any one character). A few cases draw the directory view's and the
// attribute-list view's lines straight from their drawers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ntfsui/MftDetailLines.h"
#include "viewer/TextEncoding.h"
#include "viewer/ViewCommands.h"
#include "tests/ntfsui/MftRecordRig.h"

namespace mft_rig {
namespace {

// Matches the whole row, not a part of it. Each "*" first takes nothing; on a mismatch the latest
// one takes one more character and matching resumes right after it. Earlier stars need no second
// try. With "*size:8" and "a size:80" the pattern is used up while "0" is left, the star is
// widened until the text runs out, and the answer is false.
bool Glob(const std::string& want, const std::string& text) {
  size_t w = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (w < want.size() && want[w] == '*') {
      star = w++;
      mark = t;
    } else if (w < want.size() && (want[w] == text[t] || want[w] == '?')) {
      ++w;
      ++t;
    } else if (star != std::string::npos) {
      w = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (w < want.size() && want[w] == '*') ++w;
  return w == want.size();
}

// The mapping pairs of the non-resident attribute at `at` cut after `runs`
// runs, the last VCN set to match.
void CutRuns(Bytes& b, size_t at, int runs) {
  // The word at +0x20 is the offset of the mapping pairs from the attribute's start. The attribute
  // must hold at least `runs` runs, as the walk does not look for the terminating zero.
  size_t p = at + Word(b, at + 0x20);
  uint64_t vcns = 0;
  for (int i = 0; i < runs; ++i) {
    const uint8_t header = b.at(p);
    uint64_t length = 0;
    // The low half of a run's header byte counts its length bytes, the high half its cluster
    // bytes. A header 0x21 has one length byte and two cluster bytes, so the next run starts 4
    // bytes on.
    for (int k = 0; k < (header & 0x0F); ++k) length |= uint64_t(b.at(p + 1 + k)) << (8 * k);
    vcns += length;
    p += 1 + (header & 0x0F) + (header >> 4);
  }
  // The zero goes where the next run's header would be and ends the list; the bytes behind it
  // stay. Two runs of length 1 give 2 clusters and a last VCN of 1. The allocated, data and
  // initialized sizes are left alone, so they still describe the uncut attribute.
  b.at(p) = 0;
  SetLong(b, at + 0x18, uint32_t(vcns - 1));
}

// Row numbers here count from the header line as row 0, the numbering To() uses too. Open detail
// rows count as well, so a line's row moves down when details above it are shown.
class EdgeCases : public MftViewTest {
 protected:
  // The view over `record` planted at sector 8.
  void ShowPlanted(const Bytes& record, bool protect = true) {
    // A fresh disk (and sector cache) for every case.
    Close();
    // A record that is already protected must come with protect = false. Protecting it again would
    // save the damaged word in the array and put the right sequence number in its place, and the
    // record would no longer be torn.
    ASSERT_NE(Plant({{8, protect ? Protected(record) : record}}), nullptr);
    ShowSector(8);
  }
  // Rows [from, to) of the dump (to -1: to the end).
  std::vector<std::string> Slice(size_t from, long to) {
    const std::vector<std::string> rows = Dump();
    const size_t end = to < 0 ? rows.size() : std::min(rows.size(), size_t(to));
    // A range past the end gives fewer rows or none, so a dump that is too short shows up as a
    // wrong row count in the loop at the end of the test.
    return from < end ? std::vector<std::string>(rows.begin() + long(from), rows.begin() + long(end))
                      : std::vector<std::string>{};
  }
  // The row of the first line that holds `text`, -1 for none.
  int32_t RowWith(const std::string& text) {
    const std::vector<std::string> rows = Dump();
    for (size_t r = 0; r < rows.size(); ++r)
      if (rows[r].find(text) != std::string::npos) return int32_t(r);
    return -1;
  }
  // The rows from the header line on.
  std::vector<std::string> Dump() {
    std::vector<std::string> rows = Rows();
    // Rows() starts with the line above the header; dropping it makes an index in the dump equal
    // to the row number the view uses.
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
  }
};

// A drawer's rows for rows 0 .. count - 1, at 80 columns.
template <class Draw>
std::vector<std::string> Drawn(int32_t count, Draw draw) {
  std::vector<std::string> rows;
  for (int32_t i = 0; i < count; ++i) {
    std::vector<Cell> cells(80);
    draw(i, std::span<Cell>(cells));
    std::string row;
    for (Cell c : cells) row += char(uint8_t(c));
    // For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // row is erased and comes out empty.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

// The records are read and fixed up once, and a case that changes one works on its own copy. The
// lambdas hold the locals by reference and run in the loop below, while those are still alive.
TEST_F(EdgeCases, TableOfScreenDumps) {
  const KitVolume c4096("ntfs-c4096"), mftlist("mftlist"), data("ntfs-data");
  const Bytes docs = c4096.Record(64), root = c4096.Record(5), empty = c4096.Record(66),
              fragmented = c4096.Record(68), packed = c4096.Record(71), list = mftlist.Record(0),
              sparse = data.Record(65);
  // These offsets come from the unchanged record and stay right after a case overwrites an
  // attribute's type. A search by type in the changed copy would no longer find it.
  const size_t docsName = AttrOffset(docs, AttrFileName), docsRoot = AttrOffset(docs, AttrIndexRoot),
               docsSecurity = AttrOffset(docs, AttrSecurityDescriptor);
  // The number in brackets is the attribute's id, not its position. Rows follow the order in the
  // record, which is why id 3 comes before ids 1 and 2.
  const std::string si = "[    0] 0x10   $STANDARD_INFORMATION: *", docsLine = "[    3] 0x30              $FILE_NAME: \"DOCS\"",
                    sd = "[    1] 0x50    $SECURITY_DESCRIPTOR: size:80",
                    ir = "[    2] 0x90$I30         $INDEX_ROOT: size:152";

  struct Case {
    const char* name;
    std::function<std::vector<std::string>()> dump;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"a first-attribute offset at the record's end leaves only the header line",
       [&] {
         Bytes b = docs;
         // In a record of 0x400 bytes this leaves 4, too few for the type and length that begin an
         // attribute. Not even the end marker's line is drawn.
         SetWord(b, 0x14, 0x3FC);
         ShowPlanted(b);
         return Dump();
       },
       {" MFT record: -1          /   2 sectors/ number: 64         sequence no: 1"}},
      {"two attributes and the end marker: four rows",
       [&] {
         Bytes b = docs;
         // The end marker replaces the type of the third attribute. The $INDEX_ROOT behind it is
         // still in the record, but the walk stops before it.
         SetLong(b, docsSecurity, AttrEnd);
         ShowPlanted(b);
         return Dump();
       },
       {" MFT record: *", si, docsLine, "    <LAST ATTRIBUTE>"}},
      {"Space on the end marker opens nothing",
       [&] {
         ShowPlanted(docs);
         To(5);
         Space();
         EXPECT_EQ(view->GetHelpCtx(), 0x4153);
         return Dump();
       },
       {" MFT record: *", si, docsLine, sd, ir, "    <LAST ATTRIBUTE>"}},
      {"Space on an invalid record (its name outside it) opens nothing",
       [&] {
         Bytes b = docs;
         // Byte 9 is the name's length in 16-bit units. 64 units are 128 bytes, more than the 104
         // of this attribute (a 24-byte header and an 80-byte value). Its length field is
         // untouched, so the walk still finds the $INDEX_ROOT behind it.
         b.at(docsSecurity + 9) = 0x40;  // a name of 64 units
         ShowPlanted(b);
         To(3);
         Space();
         EXPECT_EQ(view->GetHelpCtx(), 0x4153);
         return Dump();
       },
       {" MFT record: *", si, docsLine, "    <INVALID/UNSUPPORTED ATTRIBUTE>", ir, "    <LAST ATTRIBUTE>"}},
      {"Space on a resident attribute with an empty value opens nothing",
       [&] {
         ShowPlanted(empty);
         To(4);
         Space();
         EXPECT_EQ(view->GetHelpCtx(), 0x4153);
         return Dump();
       },
       {" MFT record: *", si, "*$FILE_NAME: \"empty.txt\"", "*$SECURITY_DESCRIPTOR: size:80",
        "[    2] 0x80                   $DATA: size:0", "    <LAST ATTRIBUTE>"}},
      {"Space on the header opens 15 rows and the attributes move down",
       [&] {
         ShowPlanted(docs);
         Space();
         return Dump();
       },
       {" MFT record: *", "                    file ID (\"FILE\"): FILE", "                       fixups offset: 0x0030",
        "*fixups number: 3", "*$LogFile seq. num: 0x*", "*sequence number: 1", "*hard links number: 1",
        "*attributes offset: 0x0038", "*flags: 0000000000000011b", "*used size: 0x00000210",
        "*record size: 0x00000400", "*base rec, (seq.): 0 (0)", "*next attr id: 4", "*0x2A uint16: 0x0000",
        "*this mft number: 64", "*update seq. num: *", si, docsLine, sd, ir, "    <LAST ATTRIBUTE>"}},
      {"an older record (update sequence at 0x2A): 13 rows, the last the update sequence number",
       [&] {
         Bytes b = docs;
         // The array now takes three words from 0x2A to 0x2F, so the saved words cover 0x2C, where
         // the record number is kept otherwise; the header line then shows number -1. The sequence
         // number has to be set before ShowPlanted, which copies it to the end of both blocks.
         SetWord(b, 0x04, 0x2A);
         SetWord(b, 0x2A, 1234);
         ShowPlanted(b);
         Space();
         return Dump();
       },
       {" MFT record: -1          /   2 sectors/ number: -1         sequence no: 1", "*file ID (\"FILE\"): FILE",
        "*fixups offset: 0x002A", "*fixups number: 3", "*$LogFile seq. num: *", "*sequence number: 1",
        "*hard links number: 1", "*attributes offset: 0x0038", "*flags: *", "*used size: *", "*record size: *",
        "*base rec, (seq.): 0 (0)", "*next attr id: 4", "                         0x2A uint16: 1234", si, docsLine, sd,
        ir, "    <LAST ATTRIBUTE>"}},
      {"Space on the line after a block of details closes it and opens that line's",
       [&] {
         ShowPlanted(docs);
         To(2);
         Space();
         EXPECT_EQ(view->OpenDetailCount, 11);
         // With 11 detail rows open below row 2, the third attribute's line is at row 14. Opening
         // its own details closes the 11 above it, and the cursor goes back to row 3 with its
         // line.
         To(2 + 11 + 1);
         EXPECT_EQ(view->CursorLine, 3);
         Space();
         EXPECT_EQ(view->OpenDetailLine, 3);
         EXPECT_EQ(view->CursorRow, 3);
         return Dump();
       },
       {" MFT record: *", si, docsLine, sd, "    0100: 01 00 04 80 14 00 00 00 24 00 00 00 00 00 00 00   *",
        "    0110: *", "    0120: *", "    0130: *", "    0140: *", ir, "    <LAST ATTRIBUTE>"}},
      {"a named attribute shows its name from column 12; a type without a name shows none",
       [&] {
         Bytes b = root;
         // Only the type code changes. The name $I30 and the 8-byte value stay, so the row has an
         // attribute name but a blank where the type's name would be.
         SetLong(b, AttrOffset(b, AttrBitmap), 0x100);
         ShowPlanted(b);
         return Dump();
       },
       {" MFT record: *", si, "*$FILE_NAME: \".\"", "*$SECURITY_DESCRIPTOR: Size:4140 Alloc:8192",
        "[    3] 0x90$I30         $INDEX_ROOT: size:56", "[    5] 0xA0$I30   $INDEX_ALLOCATION: Size:4096 Alloc:4096",
        "[    4] 0x100$I30                     size:8", "    <LAST ATTRIBUTE>"}},
      {"a resident $ATTRIBUTE_LIST without a whole entry: one blank row",
       [&] {
         Bytes b = list;
         SetLong(b, AttrOffset(b, AttrAttributeList) + 0x10, 20);
         ShowPlanted(b);
         To(2);
         Space();
         EXPECT_EQ(view->OpenDetailCount, 1);
         return Slice(2, 5);
       },
       {"[    4] 0x20         $ATTRIBUTE_LIST: size:20", "", "[    2] 0x30              $FILE_NAME: \"$MFT\""}},
      {"an $ATTRIBUTE_LIST record shorter than 32 bytes opens nothing",
       [&] {
         Bytes b = list;
         const size_t at = AttrOffset(b, AttrAttributeList);
         // Length and value size are changed together: a 24-byte header and 4 bytes of value make
         // 28, so the value still fits its attribute. The next attribute would now be looked for
         // inside the old value, so only this one row is compared.
         SetLong(b, at + 4, 28);
         SetLong(b, at + 0x10, 4);
         ShowPlanted(b);
         To(2);
         Space();
         EXPECT_EQ(view->OpenDetailLine, -1);
         return Slice(2, 3);
       },
       {"[    4] 0x20         $ATTRIBUTE_LIST: size:4"}},
      {"the $INDEX_ROOT of an empty folder: one row, its last entry",
       [&] {
         Bytes b = docs;
         // The value starts with a 16-byte index root header, and the node header follows it. The
         // node's first field is the offset of its first entry, counted from the node itself.
         const size_t node = docsRoot + Word(b, docsRoot + 0x14) + 0x10;
         const uint32_t first = Long(b, node);
         // The word at +8 of an entry is its length. Adding it to the first-entry offset skips
         // notes.txt without moving a byte, and leaves the last entry as the first.
         SetLong(b, node, first + Word(b, node + first + 8));  // past notes.txt's entry
         ShowPlanted(b);
         To(4);
         Space();
         return Slice(4, -1);
       },
       {ir, "        <LAST ENTRY>", "    <LAST ATTRIBUTE>"}},
      {"a large folder's root: the last entry with its child VCN at column 66",
       [&] {
         ShowPlanted(root);
         To(4);
         Space();
         return Slice(4, 6);
       },
       {"[    3] 0x90$I30         $INDEX_ROOT: size:56", "        <LAST ENTRY>                                              /sub: 0"}},
      {"an entry that claims to run past its node: no child VCN, nothing read beyond",
       [&] {
         Bytes b = root;
         const size_t at = AttrOffset(b, AttrIndexRoot);
         const size_t node = at + Word(b, at + 0x14) + 0x10;
         // An entry keeps its child VCN in its last 8 bytes, so the place to read it follows from
         // the length. With 0x7FF0 that place is far outside the 1024-byte record.
         SetWord(b, node + Long(b, node) + 8, 0x7FF0);
         ShowPlanted(b);
         To(4);
         Space();
         return Slice(5, 6);
       },
       {"        <LAST ENTRY>"}},
      {"an $INDEX_ROOT value shorter than its node header opens nothing",
       [&] {
         Bytes b = docs;
         // The index root header and the node header take 16 bytes each, 32 in all, so a value of
         // 20 bytes ends inside the node header.
         SetLong(b, docsRoot + 0x10, 20);
         ShowPlanted(b);
         To(4);
         Space();
         EXPECT_EQ(view->OpenDetailLine, -1);
         return Slice(4, -1);
       },
       {"[    2] 0x90$I30         $INDEX_ROOT: size:20", "    <LAST ATTRIBUTE>"}},
      {"a folder entry shows <FOLDER> and its attribute bits as dots and ones",
       [&] {
         Bytes b = docs;
         const size_t node = docsRoot + Word(b, docsRoot + 0x14) + 0x10;
         const size_t entry = node + Long(b, node);
         // The file name value starts 0x10 into the entry and its attribute bits are 0x38 into
         // that, which gives 0x48. Of the sixteen bits drawn, 0x20 is bit 5, the eleventh from the
         // left; the folder bit shows as the word alone.
         SetLong(b, entry + 0x48, FileNameValue::FileAttrFolder | 0x20);
         ShowPlanted(b);
         To(4);
         Space();
         return Slice(5, 6);
       },
       {"     67 notes.txt             <FOLDER> ..........1..... *"}},
      {"a 20-byte value at record offset 0x98: two rows along the record's lines",
       [&] {
         Bytes b = docs;
         SetLong(b, docsName, AttrObjectId);
         // The value runs from 0x98 to 0xAB. Rows end at multiples of 16 in the record, so the
         // first holds 8 bytes and the second 12.
         SetLong(b, docsName + 0x10, 20);
         ShowPlanted(b);
         To(2);
         Space();
         return Slice(2, 5);
       },
       {"[    3] 0x40              $OBJECT_ID: size:20",
        "    0098:                         05 00 00 00 00 00 05 00           ........",
        // The text of the record's time stamp: its last byte may be a blank,
        // which the row does not keep.
        "    00A0: ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??               ???????????*"}},
      {"the dump's text in a wide encoding: one character per two bytes, redrawn on the change",
       [&] {
         Bytes b = docs;
         SetLong(b, docsName, AttrObjectId);
         ShowPlanted(b);
         To(2);
         Space();
         SetCurrentEncoding(&UnicodeEncoding);
         Event e = CommandEvent(EvBroadcast, CmdEncodingChanged);
         view->HandleEvent(e);
         EXPECT_EQ(e.what, EvBroadcast) << "the broadcast goes on to the other views";
         const std::vector<std::string> rows = Slice(7, 9);
         // The encoding is global to the program. It is put back before the rows are returned, or
         // the cases that follow would be drawn with it.
         SetCurrentEncoding(nullptr);
         return rows;
       },
       {"    00D0: 20 00 00 10 00 00 00 00 04 00 44 00 4F 00 43 00    ....DOC",
        "    00E0: 53 00                                             S"}},
      {"two runs and the terminating zero: nine rows",
       [&] {
         Bytes b = fragmented;
         // Six fixed rows, two runs and the terminator make nine. The tenth row compared is the
         // end marker's.
         CutRuns(b, AttrOffset(b, AttrData), 2);
         ShowPlanted(b);
         To(4);
         Space();
         return Slice(5, 15);
       },
       {"               start vcluster number: 0", "                 end vcluster number: 1", "*cengine: 0",
        "*allocated: 28672", "*data size: 24676", "*initialized: 24676",
        "        cluster allocation:        369 length: 1", "        cluster allocation:        368 length: 1",
        "        <terminating null>", "    <LAST ATTRIBUTE>"}},
      {"compressed, two runs: ten rows, the compressed size as row 6",
       [&] {
         Bytes b = packed;
         // The two runs cover one compression unit: 7 clusters stored and 9 without a place on the
         // disk, 16 in all, which is 2 to the power 4 as the engine row says.
         CutRuns(b, AttrOffset(b, AttrData), 2);
         ShowPlanted(b);
         To(4);
         Space();
         return Slice(4, 16);
       },
       {"*$DATA: Size:197608 Alloc:* Comp:*", "*start vcluster number: 0", "*end vcluster number: 15",
        "*cengine: 4", "*allocated: *", "*data size: 197608", "*initialized: 197608", "*compressed size: *",
        "        cluster allocation:       1536 length: 7", "        cluster allocation:         -1 length: 9",
        "        <terminating null>", "    <LAST ATTRIBUTE>"}},
      {"a sparse run shows cluster allocation -1",
       [&] {
         ShowPlanted(sparse);
         To(RowWith("$DATA"));
         Space();
         // The cursor stays on the $DATA line and six fixed rows follow it, so the first run is 7
         // rows below.
         return Slice(size_t(view->CursorRow) + 7, long(view->CursorRow) + 9);
       },
       {"        cluster allocation:       2585 length: 2", "        cluster allocation:         -1 length: 71"}},
      {"a torn record is drawn in the error colour and its lines still show",
       [&] {
         Bytes b = Protected(docs);
         // Offset 510 is in the last word of the first 512-byte block, which must equal the update
         // sequence number. The flip comes after Protected, which would otherwise save the changed
         // word as ordinary data.
         b.at(510) ^= 0xFF;
         ShowPlanted(b, false);
         EXPECT_EQ(view->Descriptor.ReadStatus, StatusReadError);
         EXPECT_EQ(RowColour(1) & 0x0F, 0x0A);
         return Dump();
       },
       {" MFT record: *", si, docsLine, sd, ir, "    <LAST ATTRIBUTE>"}},
      {"an attribute whose length passes the record's end: an invalid line, and the walk ends there",
       [&] {
         Bytes b = docs;
         // 0x1000 is more than the whole record, so there is no next attribute to step to: neither
         // the $INDEX_ROOT nor the end marker gets a line.
         SetLong(b, docsSecurity + 4, 0x1000);
         ShowPlanted(b);
         To(3);
         Space();
         return Dump();
       },
       {" MFT record: *", si, docsLine, "    <INVALID/UNSUPPORTED ATTRIBUTE>"}},
      {"the directory view's lines: an INDX block's entries, folders among them",
       [&] {
         // The root folder's first INDX block, fixed up.
         const std::vector<IstatAttr> attrs = objects_test::IstatAttrs(c4096.v, 5);
         const IstatAttr* alloc = objects_test::FindIstat(attrs, AttrIndexAllocation, "$I30");
         // The run gives a cluster number, and clusters of this volume are 4096 bytes. An INDX
         // block has its update sequence fields at the same offsets as a FILE record, so FixedUp
         // serves for both.
         Bytes block = FixedUp(img::ReadFile(c4096.v.Image, uint64_t(alloc->Runs.at(0).Lcn) * 4096, 4096));
         const RecordSpan bytes = std::as_bytes(std::span(block));
         std::vector<std::string> rows = Drawn(IndexEntryCount(bytes, WholeRecord), [&](int32_t i, std::span<Cell> c) {
           DrawIndexEntry(bytes, WholeRecord, i, 0x0F, c);
         });
         std::vector<std::string> folders;
         for (const std::string& r : rows)
           if (r.find("<FOLDER>") != std::string::npos || r.find("<LAST") != std::string::npos) folders.push_back(r);
         return folders;
       },
       {"     11 $Extend *<FOLDER> * *", "      5 . *<FOLDER> * *", "     64 DOCS *<FOLDER> * *",
        "     70 Packed *<FOLDER> * *", "        <LAST ENTRY>"}},
      {"the attribute-list view's lines: a bare list, and a value offset past its attribute",
       [&] {
         const size_t at = AttrOffset(list, AttrAttributeList);
         // The bare value is cut out by the offset at +0x14 and the size at +0x10. WholeRecord
         // tells the drawers that the bytes are the value itself; the damaged record below is
         // passed whole, with the attribute's offset instead.
         const Bytes value(list.begin() + long(at + Word(list, at + 0x14)), list.begin() + long(at + Word(list, at + 0x14) + Long(list, at + 0x10)));
         const RecordSpan bytes = std::as_bytes(std::span(value));
         std::vector<std::string> rows = Drawn(AttrListEntryCount(bytes, WholeRecord), [&](int32_t i, std::span<Cell> c) {
           DrawAttrListEntry(bytes, WholeRecord, i, 0x0F, c);
         });
         Bytes damaged = list;
         SetWord(damaged, at + 0x14, 0x300);
         const RecordSpan d = std::as_bytes(std::span(damaged));
         EXPECT_EQ(AttrListEntryCount(d, int32_t(at)), 0);
         EXPECT_EQ(HexDumpDetailLines(d, int32_t(at)), 0);
         // The first three entries are left out. The rest show $DATA split over two records, its
         // second part in record 15 starting at VCN 8.
         return std::vector<std::string>(rows.begin() + 3, rows.end());
       },
       {"[    1] 0x80                   $DATA: 0 (1)           start vcn: 0",
        "[    0] 0x80                   $DATA: 15 (15)         start vcn: 8",
        "[    3] 0xB0                 $BITMAP: 0 (1)           start vcn: 0"}},
  };
  for (const Case& c : cases) {
    // Set before the dump runs, so that a failed check inside a case's lambda is reported with the
    // case's name too.
    SCOPED_TRACE(c.name);
    const std::vector<std::string> got = c.dump();
    std::string shown;
    for (const std::string& r : got) shown += r + "\n";
    // A wrong number of rows ends the whole test here, with the later cases not run, and keeps the
    // loop below within both lists. A row that does not match is only reported, and the loop goes
    // on.
    ASSERT_EQ(got.size(), c.want.size()) << shown;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Glob(c.want[i], got[i])) << "row " << i << "\n" << shown;
  }
}

}  // namespace
}  // namespace mft_rig
