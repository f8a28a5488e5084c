// The boot record view on the kit's sample disk (mkfs.fat -F 12, 16 and 32
// inside sfdisk partitions, mkntfs): the values shown against minfo, fsstat
// and ntfsinfo, the validity marks against the disk and its partition list,
// F7 through the five layouts, the NTFS serial number edited as two groups,
// and the mount requests.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "core/FormatText.h"
#include "tests/viewer/EditRig.h"
#include "ui/CommandSet.h"
#include "viewer/BootFieldTable.h"
#include "viewer/BootRecordView.h"

namespace viewer_rig {
namespace {

// "key: value" and "key=value" lines (first occurrence of each key from
// the line that holds `from` on), values without quotes or surrounding
// blanks.
std::map<std::string, std::string> KeyValues(const std::string& text, const std::string& from = "") {
  // Splits tool output into a lookup table, which the tests read with operator[]; a key that was
  // not printed then reads as an empty string.
  std::map<std::string, std::string> out;
  // When `from` is not in the text, find returns npos, which the min turns into the text's length.
  // The result is an empty map instead of an exception from substr, and the tests' count() checks
  // then report the tool by name.
  std::istringstream lines(text.substr(std::min(text.find(from), text.size())));
  std::string line;
  auto trim = [](std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '"' || s.back() == '\t')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '"' || s[i] == '\t')) ++i;
    return s.substr(i);
  };
  while (std::getline(lines, line)) {
    // The first separator of either kind splits the line, so later ones stay in the value: "a:
    // b=c" gives key "a" and value "b=c". Lines with neither are skipped.
    const size_t at = line.find_first_of(":=");
    if (at == std::string::npos) continue;
    const std::string key = trim(line.substr(0, at));
    if (!out.count(key)) out[key] = trim(line.substr(at + 1));
  }
  return out;
}
std::string Upper(std::string s) {
  // The cast to uint8_t keeps bytes from 80h up from reaching toupper as negative values, for
  // which its behaviour is undefined.
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}
// "0xf8" -> "F8".
std::string Hex(const std::string& s, int width = 0) {
  // The prefix test knows only a lowercase "0x", so it has to come before the upper-casing. Zeros
  // are then added on the left up to width: "0x1a" with width 4 gives "001A". Longer digits are
  // not cut.
  std::string digits = Upper(s.rfind("0x", 0) == 0 ? s.substr(2) : s);
  while (int(digits.size()) < width) digits = "0" + digits;
  return digits;
}
// The first number of a text ("512 bytes" -> "512").
std::string Number(const std::string& s) {
  // Reading stops at the first character that is not part of the number. Text without a leading
  // number, such as that of an absent key, gives "0".
  std::istringstream in(s);
  unsigned long long n = 0;
  in >> n;
  return std::to_string(n);
}
// The number after the dash of a range ("0 - 65534" -> 65534).
unsigned long long RangeEnd(const std::string& s) {
  // stoull skips the blank after the dash. Without a dash, npos + 1 wraps to 0 and the whole text
  // is parsed; text with no number in it throws.
  return std::stoull(s.substr(s.find('-') + 1));
}

// A test calls Open to get the disk, then Show to put one boot sector into a fresh view. From
// there it either reads the drawn screen through Label and Value, or asks the view for its
// validity marks through Marked. The helpers take entry numbers, which are indexes into
// BootFieldTable, and RowOf turns them into rows, because the same entry can stand in different
// rows of different layouts.
class BootRecordViewTest : public ViewerTest {
 protected:
  // The screen mode is set before the toolkit starts. Fifty rows leave room for the longest layout
  // used here, the 29 rows of FAT32, without scrolling. The failed assertion at the end would keep
  // the test body from running without an image.
  void SetUp() override {
    ViewerTest::SetUp();
    host::SetVideoMode(80, 50);
    InitVideo();
    InitToolkit();
    image = sample::Image();
    ASSERT_FALSE(image.empty());
  }
  // The view goes first, while the base fixture that holds its root is still up.
  void TearDown() override {
    Close();
    ViewerTest::TearDown();
  }
  void Open(const std::string& path) { disk = OpenWithPartitions(path); }
  // Replaces the current view by a new one on the given sector. The table tests patch the record
  // buffer in place and count on the next Show to begin again from the bytes on the disk, so the
  // old view has to be closed before the slot is filled anew.
  BootRecordView* Show(int32_t sector, ViewKind kind, int32_t row = 0) {
    Close();
    WholeDisk(slot, disk, sector, kind);
    view = static_cast<BootRecordView*>(NewBootRecordView(Rect(0, 0, 80, 50), slot));  // the factory's builder
    Root().Insert(view);
    view->SetPosition(sector, row, 0, true);
    return view;
  }
  // Clearing the pointer lets Close be called again, as Show, TearDown and some tests do in turn.
  // The first call of a test passes null to DisposeView.
  void Close() {
    DisposeView(view);
    view = nullptr;
  }
  // Screen line of a layout row; the 1 steps over the record line above the fields. This holds
  // while the view is not scrolled. The test with the short view asks ScreenRowOf instead.
  int Y(int32_t row) const { return view->FirstDataRow() + 1 + row; }
  std::string Label(int32_t row) const { return Trim(CellText(1, 24, Y(row))); }
  std::string Value(int32_t row) const { return Trim(CellText(BootFieldColumn, 79, Y(row))); }
  // Only trailing blanks go. Leading ones are kept and compared, as in the title " FAT32 boot
  // record".
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // A value of the ten-column clusters-per-record fields with its meaning
  // beside it.
  static std::string Beside(std::string value, const std::string& meaning) {
    // Ten columns for the value and one blank: "246" is filled up with eight blanks, so that "=
    // 1024 bytes" begins at the twelfth character.
    value.resize(11, ' ');
    return value + meaning;
  }
  // The row of an entry in the view's layout.
  int32_t RowOf(int entry) const {
    // Searches the layout now shown, so the answer changes after F7. A missing entry is reported
    // as a failure without ending the test, and row 0 is returned so that callers still have a
    // valid row.
    for (int32_t r = 0; r < BootRowCount(view->Descriptor.ViewKind); ++r)
      if (view->FieldIndexOfRow(r) == entry) return r;
    ADD_FAILURE() << "entry " << entry << " is not in the layout";
    return 0;
  }
  bool Marked(int entry) {
    // Judges the bytes in the view's record buffer rather than those on the disk, which is why a
    // test can patch the buffer and ask at once, without drawing or writing. The first mark of the
    // field decides.
    FieldImage fields{};
    FieldMarks marks{};
    EXPECT_TRUE(view->GetFieldValue(view->Descriptor.RecordBuffer, view->Descriptor.CursorRecord, RowOf(entry),
                                    fields, &marks));
    return marks[0] == PalInvalid;
  }
  std::vector<int> MarkedEntries() {
    std::vector<int> out;
    for (int32_t r = 0; r < BootRowCount(view->Descriptor.ViewKind); ++r)
      if (Marked(view->FieldIndexOfRow(r))) out.push_back(view->FieldIndexOfRow(r));
    return out;
  }
  // Checks every (entry, text) against the screen.
  void ExpectShown(const std::vector<std::pair<int, std::string>>& want) {
    // Label and Value read screen cells, so the view must be drawn first. Comparing the label as
    // well as the value catches a value shown in the wrong row.
    view->DrawView();
    for (const auto& [entry, text] : want) {
      const int32_t row = RowOf(entry);
      EXPECT_EQ(Label(row), BootFieldTable[size_t(entry)].Label) << "entry " << entry;
      EXPECT_EQ(Value(row), text) << "entry " << entry << " " << BootFieldTable[size_t(entry)].Label;
    }
  }
  std::string Signature(int32_t sector) {
    // Reads the last two bytes of the sector straight from the image, so that the expected value
    // does not come from the view under test. They are stored low byte first: 55 AA on the disk
    // becomes "AA55".
    const std::vector<uint8_t> b = img::ReadFile(image, uint64_t(sector) * 512 + 510, 2);
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X", b.at(1), b.at(0));
    return text;
  }

  std::string image;
  // Set by Open, which a test must call before Show.
  PhysicalDisk* disk = nullptr;
  ObjectDescriptor slot;
  BootRecordView* view = nullptr;
};

TEST_F(BootRecordViewTest, FatFieldsShowWhatMinfoAndFsstatRead) {
  Open(image);
  struct Volume {
    int32_t sector;
    ViewKind kind;
  } volumes[] = {{sample::Fat12, ViewKind::FatBoot},
                 {sample::Fat16, ViewKind::FatBoot},
                 {sample::Fat32, ViewKind::Fat32Boot}};
  for (const Volume& v : volumes) {
    SCOPED_TRACE(testing::Message() << "volume at " << v.sector);
    // minfo takes the volume's place in bytes after "@@", while fsstat's -o takes sectors. The
    // multiplication is done in 64 bits because a byte offset passes the int32_t range from sector
    // 4194304 on.
    const std::string at = "'" + image + "@@" + std::to_string(uint64_t(v.sector) * 512) + "'";
    // Reading starts at the boot sector part of the output. Since the first occurrence of a key
    // wins, a key of the same name printed earlier would otherwise hide the value wanted here.
    auto m = KeyValues(Shell("MTOOLS_SKIP_CHECK=1 minfo -i " + at + " :: 2>&1"), "bootsector information");
    auto f = KeyValues(Shell("fsstat -o " + std::to_string(v.sector) + " '" + image + "' 2>&1"));
    // One known key per tool is checked before the values are used. Without this, a tool that is
    // not installed would show up as a long list of fields compared with empty strings.
    ASSERT_TRUE(m.count("sector size")) << "minfo";
    ASSERT_TRUE(f.count("OEM Name")) << "fsstat";
    const bool fat32 = v.kind == ViewKind::Fat32Boot;
    Show(v.sector, v.kind);
    // Entries 0 to 12 belong to the FAT and FAT32 layouts alike. When minfo prints no "big size",
    // the field is expected to show 0.
    std::vector<std::pair<int, std::string>> want = {
        {0, f["OEM Name"]},
        {1, Number(m["sector size"])},
        {2, Number(m["cluster size"])},
        {3, Number(m["reserved (boot) sectors"])},
        {4, m["fats"]},
        {5, m["max available root directory slots"]},
        {6, Number(m["small size"])},
        {7, Hex(m["media descriptor byte"]) + "h"},
        {8, m["sectors per fat"]},
        {9, m["sectors per track"]},
        {10, m["heads"]},
        // minfo reads the hidden sectors of a small volume as 16 bits.
        {11, f["Sectors before file system"]},
        {12, m.count("big size") ? Number(m["big size"]) : "0"},
    };
    const std::string label = f["Volume Label (Boot Sector)"];
    // Padded to eight digits, because a serial number with leading zeros may be printed shorter:
    // 1a2b3c becomes 001A2B3C.
    const std::string serial = Hex(f["Volume ID"], 8);
    if (!fat32) {
      // The FAT layout goes on with entries 13 to 19, which makes 20 rows with the common 13.
      want.insert(want.end(), {{13, Hex(m["physical drive id"]) + "h"},
                               {14, Hex(m["reserved"]) + "h"},
                               {15, Hex(m["dos4"]) + "h"},
                               {16, serial},
                               {17, label},
                               {18, Trim(f["File System Type Label"])},
                               {19, Signature(v.sector)}});
    } else {
      // The FAT32 layout goes on with entries 20 to 35, which makes 29 rows. The expected texts
      // follow each field's own format: the drive number has an "h" behind it, while the reserved
      // byte and the extended signature are two plain digits.
      want.insert(want.end(), {{20, m["Big fatlen"]},
                               {21, Hex(m["Extended flags"], 4)},
                               {22, Hex(m["FS version"], 4)},
                               {23, m["rootCluster"]},
                               {24, m["infoSector location"]},
                               {25, m["backup boot sector"]},
                               {29, Hex(m["physical drive id"]) + "h"},
                               {30, Hex(m["reserved"], 2)},
                               {31, Hex(m["dos4"], 2)},
                               {32, serial},
                               {33, label},
                               {34, Trim(f["File System Type Label"])},
                               {35, Signature(v.sector)}});
    }
    ExpectShown(want);
    // The layout ends where the table says.
    EXPECT_EQ(Trim(CellText(0, 79, Y(BootRowCount(v.kind)))), " <PgDn - NEXT RECORD>");
  }
}

TEST_F(BootRecordViewTest, NtfsFieldsShowWhatNtfsinfoAndFsstatRead) {
  Open(image);
  // The process number in the name keeps test runs going on at the same time from writing to one
  // file.
  const std::string volume = img::Dir() + "/boot-ntfs-" + std::to_string(::getpid()) + ".vol";
  img::Scoped cleanup(volume);
  // ntfsinfo wants a volume of its own, so the partition is copied out of the image: 65536
  // sectors, the backup boot sector in the last one included. conv=sparse leaves holes for blocks
  // of zeros, so the 32 MB file takes little space.
  Shell("dd if='" + image + "' of='" + volume + "' bs=512 skip=" + std::to_string(sample::Ntfs) +
        " count=65536 conv=sparse status=none");
  auto n = KeyValues(Shell("ntfsinfo -m '" + volume + "' 2>&1"));
  auto f = KeyValues(Shell("fsstat -o " + std::to_string(sample::Ntfs) + " '" + image + "' 2>&1"));
  ASSERT_TRUE(n.count("Cluster Size")) << "ntfsinfo";
  ASSERT_TRUE(f.count("Volume Serial Number")) << "fsstat";
  const unsigned long long cluster = std::stoull(n["Cluster Size"]), sector = std::stoull(n["Sector Size"]);
  const unsigned long long record = std::stoull(n["MFT Record Size"]), index = std::stoull(n["Index Block Size"]);
  // Clusters per record, or 256 - log2(bytes) for a record smaller than a cluster.
  auto perCluster = [cluster](unsigned long long bytes) {
    // With clusters of 4096 bytes, an index block of 4096 bytes gives 1. A FILE record of 1024
    // bytes is smaller than the cluster, so the loop counts up to 10, as 2^10 is 1024, and the
    // field holds 256 - 10 = 246, or F6h.
    if (bytes >= cluster) return std::to_string(bytes / cluster);
    int log = 0;
    while ((1ull << log) < bytes) ++log;
    return std::to_string(256 - log);
  };
  const std::string serial = f["Volume Serial Number"];
  // The serial number is cut after the eighth digit below, which needs the full sixteen.
  ASSERT_EQ(serial.size(), 16u);
  Show(sample::Ntfs, ViewKind::NtfsBoot);
  // The range printed by fsstat starts at 0, so its end plus one is the count stored in entry 37:
  // "0 - 65534" gives 65535. The serial number's halves change places: 0123456789ABCDEF is shown
  // as 89ABCDEF-01234567.
  ExpectShown({
      {0, Trim(f["OEM Name"])},
      {1, std::to_string(sector)},
      {2, std::to_string(cluster / sector)},
      {37, std::to_string(RangeEnd(f["Total Sector Range"]) + 1)},
      {38, n["LCN of Data Attribute for FILE_MFT"]},
      {39, n["LCN of Data Attribute for File_MFTMirr"]},
      // The record sizes as ntfsinfo gives them, beside the raw values.
      {40, Beside(perCluster(record), "= " + std::to_string(record) + " bytes")},
      {41, Beside(perCluster(index), "= " + std::to_string(index) + " bytes")},
      // The group of the lower four bytes first.
      {42, serial.substr(8) + "-" + serial.substr(0, 8)},
      {44, Signature(sample::Ntfs)},
  });
  // Goes through each row of the layout, so fields that were not compared above must be unmarked
  // too on a volume as mkntfs made it.
  EXPECT_TRUE(MarkedEntries().empty());
}

// Clusters per FILE record and per index block: counts and exponents in
// bytes, with the bytes per sector and sectors per cluster of the record.
TEST(BootFieldRecordBytes, CountsAndExponents) {
  // F6h stands for 2^(256 - 246) = 1024 bytes, whatever the cluster size; a count of 1 with 8
  // sectors per cluster is 1 * 8 * 512 = 4096. Sectors per cluster may be an exponent as well: F4h
  // is 2^12 sectors, or 2097152 bytes. The answer is 0 for a value that is neither a usable count
  // nor an exponent, for an entry other than the two sizes, and for 64 clusters of 2^16 sectors,
  // which would come to 2^31 bytes.
  struct Case {
    int entry;
    uint32_t value;
    uint8_t perCluster;
    uint32_t bytes;
  } cases[] = {
      {40, 0xF6, 8, 1024},    {41, 0xF0, 8, 65536},   {40, 0xF7, 1, 512},      {41, 1, 8, 4096},
      {40, 2, 1, 1024},       {40, 1, 0xF4, 2097152}, {40, 0, 8, 0},           {40, 200, 8, 0},
      {41, 0x100, 8, 0},      {40, 0xFFFFFFF6, 8, 0}, {39, 0xF6, 8, 0},        {40, 64, 0xF0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.entry << " value " << std::hex << c.value);
    std::vector<uint8_t> sector(512, 0);
    sector[0x0B] = 0x00;
    sector[0x0C] = 0x02;  // 512 bytes per sector
    sector[0x0D] = c.perCluster;
    const uint16_t at = c.entry == 39 ? 0x38 : BootFieldTable[size_t(c.entry)].Offset;
    // All four bytes are stored, low byte first. FFFFFFF6h therefore has F6h in its lowest byte,
    // and the expected 0 shows that the upper three bytes are looked at too.
    for (int i = 0; i < 4; ++i) sector[at + i] = uint8_t(c.value >> (8 * i));
    EXPECT_EQ(BootFieldRecordBytes(c.entry, sector), c.bytes);
  }
  // The field takes bytes 40h to 43h, and a buffer of 42h bytes ends in the middle of it.
  EXPECT_EQ(BootFieldRecordBytes(40, std::vector<uint8_t>(0x42, 0)), 0u) << "a field outside the bytes";
}

TEST_F(BootRecordViewTest, Fat32RowsAndTitles) {
  Open(image);
  Show(sample::Fat32, ViewKind::Fat32Boot);
  view->DrawView();
  EXPECT_EQ(Trim(CellText(0, 80, 0)), " FAT32 boot record");
  EXPECT_EQ(Label(13), "Big Sectors per FAT");
  EXPECT_EQ(Label(28), "Boot Signature(0xAA55)");
  // Rows count from 0, so row 29 is the first one past the layout's 29 items and has no entry.
  EXPECT_EQ(view->FieldIndexOfRow(29), -1);
  EXPECT_EQ(view->ItemCountOf(sample::Fat32), 29);
  EXPECT_EQ(AttrAt(0, Y(13)), 0x8B) << "labels in the record line's colour";
  EXPECT_EQ(AttrAt(24, Y(13)), AttrAt(25, Y(13))) << "cell 24 keeps the row's colour";
  EXPECT_EQ(view->GetHelpCtx(), 0x132);
}

TEST_F(BootRecordViewTest, FiveTimesF7ComesBackToTheSameField) {
  Open(image);
  struct Step {
    const char* title;
    uint16_t help;
  } const steps[] = {{" FAT32 boot record", 0x132},      {" FAT32 boot record(Copy)", 0x134},
                     {" NTFS boot record", 0x133},       {" NTFS boot record(Copy)", 0x135},
                     {" FAT boot record", 0x131}};
  // F7 looks for the field that covers the cursor's byte offset in the new layout, and takes row 0
  // if there is none. The offset itself is kept as it was, not moved to the start of the field
  // found. From row 16 at 27h the cursor goes to the FAT32 field at 24h, yet the fifth press
  // returns to row 16 and not to row 13, because 27h was remembered.
  struct Start {
    int32_t row;
    int32_t afterOne;  // the row after the first F7 (FAT32)
  } const starts[] = {
      {13, 13},  // Drive Number at 024h -> Big Sectors per FAT
      {16, 13},  // Serial Number at 027h, inside Big Sectors per FAT
      {18, 19},  // File System Type at 036h, inside Reserved (hex) at 034h
      {19, 28},  // the signature
      {0, 0},
  };
  for (const Start& s : starts) {
    Show(sample::Fat16, ViewKind::FatBoot, s.row);
    const int32_t offset = view->Descriptor.CursorOffset;
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(Deliver(view, Command(CmdViewBootRecord)));
      EXPECT_EQ(Trim(CellText(0, 80, 0)), steps[i].title) << "row " << s.row << " press " << i + 1;
      EXPECT_EQ(view->GetHelpCtx(), steps[i].help);
      EXPECT_EQ(view->Descriptor.CursorOffset, offset) << "the byte offset stays";
      // The view and its descriptor each hold the cursor's row, and the two must agree after every
      // change of layout.
      EXPECT_EQ(view->CursorRow, view->Descriptor.CursorItem);
      if (i == 0) {
        EXPECT_EQ(view->CursorRow, s.afterOne) << "row " << s.row;
      }
    }
    EXPECT_EQ(view->Descriptor.ViewKind, ViewKind::FatBoot);
    EXPECT_EQ(view->Descriptor.CursorItem, s.row);
    EXPECT_EQ(view->CursorRow, s.row);
    // Other events may be posted along with it, so one match anywhere among them is enough.
    bool updates = false;
    for (const Event& e : TakePosted()) updates |= e.command == CmdUpdateCommands;
    EXPECT_TRUE(updates) << "the window is told to update its commands";
  }

  // A field that one layout lacks: the cursor waits on row 0 and comes back.
  Show(sample::Fat32, ViewKind::Fat32Boot, 27);  // File System Type at 052h
  // Offset 52h lies inside the NTFS checksum that starts at 50h, hence row 20 twice. The FAT
  // layout has nothing there, and the last press finds row 27 again from the kept offset.
  std::vector<int32_t> rows;
  for (int i = 0; i < 5; ++i) {
    Deliver(view, Command(CmdViewBootRecord));
    rows.push_back(view->CursorRow);
  }
  EXPECT_EQ(rows, (std::vector<int32_t>{27, 20, 20, 0, 27})) << "the copy, NTFS checksum twice, FAT row 0, FAT32";
}

// Which reading a boot sector opens in follows where the sector lies: the
// NTFS backup in the volume's last sector, the FAT32 one six sectors on, as
// the main one names it; a main boot sector is never named a copy.
TEST_F(BootRecordViewTest, ABackupBootSectorOpensAsTheCopyAndAMainOneNever) {
  Open(image);
  // The NTFS partition has 65536 sectors, so its last one is 65535 after the first.
  const int32_t ntfsBackup = sample::Ntfs + 65535;
  const struct {
    int32_t sector;
    ViewKind asked, shown;
  } cases[] = {
      {sample::Ntfs, ViewKind::NtfsBoot, ViewKind::NtfsBoot},
      {ntfsBackup, ViewKind::NtfsBoot, ViewKind::NtfsBootCopy},
      {sample::Fat32, ViewKind::Fat32Boot, ViewKind::Fat32Boot},
      {sample::Fat32 + 6, ViewKind::Fat32Boot, ViewKind::Fat32BootCopy},
      {sample::Fat16, ViewKind::FatBoot, ViewKind::FatBoot},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sector);
    // The question is put with the main kind each time, so a copy in the answer can come only from
    // the sector's place on the disk.
    EXPECT_EQ(BootCopyKind(disk, c.sector, c.asked), c.shown);
  }
}

TEST_F(BootRecordViewTest, F7DuringAnEditCommitsItAndEditsTheNewLayoutsField) {
  Open(image);
  // Row 13 is the drive number, one byte at 24h. In the FAT32 layout the same offset starts a
  // field of four bytes, which makes the order matter: the edit has to be stored with the old
  // field's size before the layout changes.
  Show(sample::Fat16, ViewKind::FatBoot, 13);
  Deliver(view, Command(CmdEditMode));
  ASSERT_TRUE(view->FieldEditActive);
  ASSERT_EQ(view->FieldEdit.Size, 1);
  Deliver(view, Key(KbDel));
  Deliver(view, Key(KbDel));
  Type(view, "81");
  Deliver(view, Command(CmdViewBootRecord));
  EXPECT_EQ(view->Descriptor.RecordBuffer[0x24], 0x81) << "the drive number was stored";
  // Storing with the new size of four bytes would have reached this byte and the two after it.
  EXPECT_EQ(view->Descriptor.RecordBuffer[0x25], 0x00) << "nothing of the old field spilled over";
  ASSERT_TRUE(view->FieldEditActive);
  EXPECT_EQ(view->FieldEdit.Size, 4) << "now Big Sectors per FAT";
  // This test works on the sample image itself and not on a copy, so the change mark is taken off
  // before the view is closed.
  view->Descriptor.Modified = 0;
}

// In a view too short for the FAT32 layout, the label at 047h is scrolled
// into sight; F7 to the FAT layout, which has no field there, puts the
// cursor on row 0. It must be shown, and the edit with it, or typing would
// change a field the user cannot see.
TEST_F(BootRecordViewTest, F7ScrollsTheNewCursorFieldIntoSight) {
  Open(image);
  Close();
  // Does the work of Show by hand, because Show builds a view of 50 rows, in which nothing would
  // have to scroll.
  WholeDisk(slot, disk, sample::Fat32, ViewKind::Fat32Boot);
  view = static_cast<BootRecordView*>(NewBootRecordView(Rect(0, 0, 80, 16), slot));
  Root().Insert(view);
  view->SetPosition(sample::Fat32, 26, 0, true);
  Deliver(view, Command(CmdEditMode));
  ASSERT_TRUE(view->FieldEditActive);
  // Makes sure that the view really is scrolled before F7; otherwise row 0 would be in sight
  // anyway and the checks below would prove nothing.
  ASSERT_GT(view->TopRow, 0) << "the label's row is below the first screen";
  // Four presses lead through the FAT32 copy, NTFS and the NTFS copy to the FAT layout.
  for (int i = 0; i < 4; ++i) Deliver(view, Command(CmdViewBootRecord));
  ASSERT_EQ(view->Descriptor.ViewKind, ViewKind::FatBoot);
  ASSERT_EQ(view->CursorRow, 0);
  // Y does not take scrolling into account, so the view is asked where the row stands. A negative
  // answer fails the test before it is used as a screen line.
  const int16_t y = view->ScreenRowOf(sample::Fat32, 0);
  ASSERT_GE(y, 0) << "the cursor row is on the screen";
  view->DrawView();
  EXPECT_EQ(Trim(CellText(1, 24, y)), "OEM identifier");
  EXPECT_EQ(view->Cursor.y, y) << "the hardware cursor stands on the field being edited";
  EXPECT_EQ(view->Cursor.x, BootFieldColumn);
}

TEST_F(BootRecordViewTest, ValidityMarks) {
  Open(image);
  const int32_t ntfsCopy = sample::Ntfs + 65535;  // the backup, at the partition's last sector
  // The low n bytes of v, lowest first, as boot sectors store numbers: le(1024, 2) gives 00 04.
  auto le = [](uint64_t v, int n) {
    std::vector<uint8_t> b;
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
  };
  struct Case {
    const char* name;
    int32_t sector;
    ViewKind kind;
    uint16_t offset;  // where the value goes (none when the bytes are empty)
    std::vector<uint8_t> bytes;
    int entry;
    bool invalid;
    // Lets a boot sector be judged at a place where the disk has none. Zero means that the
    // sector's own bytes stay.
    int32_t source = 0;  // a sector whose bytes are put there first
  };
  // Many cases come in pairs on both sides of a limit, such as 256 and 257 reserved sectors. A
  // FAT32 backup is taken to lie six sectors after its volume's start: at sector 6 the volume
  // starts at 0 and its total can be judged, at sector 3 it would start at -3 and the total is
  // left unmarked. An NTFS backup is placed by its total instead, and a total of ntfsCopy + 1 puts
  // the start at -1, which is marked. For record sizes, F8h means 256 bytes, less than a sector.
  const std::vector<Case> cases = {
      {"the FAT16 record as made", sample::Fat16, ViewKind::FatBoot, 0, {}, 1, false},
      {"bytes per sector unlike the disk's", sample::Fat16, ViewKind::FatBoot, 0x0B, le(1024, 2), 1, true},
      {"3 sectors per cluster", sample::Fat16, ViewKind::FatBoot, 0x0D, {3}, 2, true},
      {"128 sectors per cluster", sample::Fat16, ViewKind::FatBoot, 0x0D, {128}, 2, false},
      {"257 reserved sectors", sample::Fat16, ViewKind::FatBoot, 0x0E, le(257, 2), 3, true},
      {"256 reserved sectors", sample::Fat16, ViewKind::FatBoot, 0x0E, le(256, 2), 3, false},
      {"3 FATs", sample::Fat16, ViewKind::FatBoot, 0x10, {3}, 4, true},
      {"1 FAT", sample::Fat16, ViewKind::FatBoot, 0x10, {1}, 4, false},
      {"hidden sectors past the record", sample::Fat16, ViewKind::FatBoot, 0x1C, le(sample::Fat16 + 1, 4), 11, true},
      {"hidden sectors not reaching the table", sample::Fat16, ViewKind::FatBoot, 0x1C, le(sample::Fat16 - 1, 4),
       11, true},
      {"no total at all", sample::Fat16, ViewKind::FatBoot, 0x13, le(0, 2), 12, true},
      {"a 32-bit total unlike the partition's size", sample::Fat16, ViewKind::FatBoot, 0x20, le(32760, 4), 12, true},
      {"FAT reserved byte", sample::Fat16, ViewKind::FatBoot, 0x25, {1}, 14, true},
      {"extended signature 28h", sample::Fat16, ViewKind::FatBoot, 0x26, {0x28}, 15, true},
      {"boot signature", sample::Fat16, ViewKind::FatBoot, 0x1FE, le(0xAB55, 2), 19, true},
      {"FAT32 root entries", sample::Fat32, ViewKind::Fat32Boot, 0x11, le(512, 2), 5, true},
      {"FAT32 16-bit sectors per FAT", sample::Fat32, ViewKind::Fat32Boot, 0x16, le(1, 2), 8, true},
      {"FAT32 total short of its partition", sample::Fat32, ViewKind::Fat32Boot, 0, {}, 12, true},
      {"FAT32 total of its partition", sample::Fat32, ViewKind::Fat32Boot, 0x20, le(81920, 4), 12, false},
      {"FAT32 total past the disk's end", sample::Fat32, ViewKind::Fat32Boot, 0x20, le(0xFFFFFFFF, 4), 12, true},
      {"FAT32 backup at S-6, total of the partition", sample::Fat32 + 6, ViewKind::Fat32BootCopy, 0x20, le(81920, 4),
       12, false},
      {"FAT32 backup at S-6, another total", sample::Fat32 + 6, ViewKind::Fat32BootCopy, 0x20, le(81919, 4), 12,
       true},
      {"FAT32 backup below sector 6 is not placed", 3, ViewKind::Fat32BootCopy, 0x20, le(0xFFFFFFFF, 4), 12, false,
       sample::Fat32},
      {"FAT32 backup at sector 6 is placed", 6, ViewKind::Fat32BootCopy, 0x20, le(0xFFFFFFFF, 4), 12, true,
       sample::Fat32},
      {"no big sectors per FAT", sample::Fat32, ViewKind::Fat32Boot, 0x24, le(0, 4), 20, true},
      {"root cluster 1", sample::Fat32, ViewKind::Fat32Boot, 0x2C, le(1, 4), 23, true},
      {"backup boot sector 7", sample::Fat32, ViewKind::Fat32Boot, 0x32, le(7, 2), 25, true},
      {"FAT32 extended signature", sample::Fat32, ViewKind::Fat32Boot, 0x42, {0}, 31, true},
      {"the NTFS record as made", sample::Ntfs, ViewKind::NtfsBoot, 0, {}, 37, false},
      {"NTFS reserved sectors", sample::Ntfs, ViewKind::NtfsBoot, 0x0E, le(1, 2), 3, true},
      {"NTFS FATs", sample::Ntfs, ViewKind::NtfsBoot, 0x10, {2}, 4, true},
      {"NTFS 32-bit total", sample::Ntfs, ViewKind::NtfsBoot, 0x20, le(1, 4), 12, true},
      {"NotUsed", sample::Ntfs, ViewKind::NtfsBoot, 0x24, le(0x00800081, 4), 36, true},
      // The partition has 65536 sectors: a volume of n + 1.
      {"NTFS total one short of the partition", sample::Ntfs, ViewKind::NtfsBoot, 0x28, le(65534, 8), 37, true},
      {"NTFS total past the disk's end", sample::Ntfs, ViewKind::NtfsBoot, 0x28, le(0xFFFFFFFF, 8), 37, true},
      // n + 1 is 2^32: counted in 32 bits it would wrap to 0 and pass.
      {"NTFS total of 2^32 - 1 where no partition starts", 100, ViewKind::NtfsBoot, 0x28, le(0xFFFFFFFF, 8), 37, true,
       sample::Ntfs},
      {"NTFS total with high bits", sample::Ntfs, ViewKind::NtfsBoot, 0x28, le(0x100000000ull | 65535, 8), 37, true},
      {"NTFS backup resolves to the partition", ntfsCopy, ViewKind::NtfsBootCopy, 0, {}, 37, false},
      {"NTFS backup of a volume before sector 0", ntfsCopy, ViewKind::NtfsBootCopy, 0x28, le(ntfsCopy + 1, 8), 37,
       true},
      {"MFT at cluster 0", sample::Ntfs, ViewKind::NtfsBoot, 0x30, le(0, 8), 38, true},
      {"MFT mirror beyond 32 bits", sample::Ntfs, ViewKind::NtfsBoot, 0x38, le(0x100000004ull, 8), 39, true},
      {"clusters per FILE F6h", sample::Ntfs, ViewKind::NtfsBoot, 0x40, le(0xF6, 4), 40, false},
      {"clusters per FILE 3", sample::Ntfs, ViewKind::NtfsBoot, 0x40, le(3, 4), 40, true},
      {"clusters per FILE 256", sample::Ntfs, ViewKind::NtfsBoot, 0x40, le(256, 4), 40, true},
      {"clusters per FILE F0h", sample::Ntfs, ViewKind::NtfsBoot, 0x40, le(0xF0, 4), 40, false},
      {"clusters per FILE F8h", sample::Ntfs, ViewKind::NtfsBoot, 0x40, le(0xF8, 4), 40, true},
      {"clusters per INDX 128", sample::Ntfs, ViewKind::NtfsBoot, 0x44, le(128, 4), 41, false},
      {"NTFS boot signature", sample::Ntfs, ViewKind::NtfsBoot, 0x1FE, le(0, 2), 44, true},
  };
  for (const Case& c : cases) {
    Show(c.sector, c.kind);
    uint8_t* bytes = view->Descriptor.RecordBuffer;
    // The borrowed boot sector must go in before the case's own bytes, which it would otherwise
    // overwrite.
    if (c.source) {
      const std::vector<uint8_t> boot = img::ReadFile(image, uint64_t(c.source) * 512, 512);
      std::copy(boot.begin(), boot.end(), bytes);
    }
    // With no bytes given, nothing is copied and the record is judged as it stands.
    std::copy(c.bytes.begin(), c.bytes.end(), bytes + c.offset);
    EXPECT_EQ(Marked(c.entry), c.invalid) << c.name;
  }
}

// A partition whose entry runs past the disk's end is cut there in the list;
// the boot sector's total is held against the size the entry states.
TEST_F(BootRecordViewTest, TotalsOfAPartitionCutAtTheDisksEndCountItsStatedSize) {
  Open(image);
  PartitionList& list = *disk->DiskPartitions;
  // -1 stands for a row that was not found, and the assertions below stop the test before it could
  // be used as an index.
  int fat32 = -1, ntfs = -1;
  for (int r = 0; r < list.RowCount; ++r) {
    // The partitions are found by their first sector, so the test does not depend on the order of
    // the list.
    if (list.Rows[size_t(r)].FirstSector == sample::Fat32) fat32 = r;
    if (list.Rows[size_t(r)].FirstSector == sample::Ntfs) ntfs = r;
  }
  ASSERT_GE(fat32, 0);
  ASSERT_GE(ntfs, 0);
  // As the list holds such rows: the stated count kept, the count cut.
  for (int r : {fat32, ntfs}) {
    // A reference, so the change is made in the list that belongs to the open disk and that the
    // marks are checked against.
    PartitionEntry& e = list.Rows[size_t(r)];
    // The full count has to be saved before the next line cuts it: for FAT32, 81920 is kept as the
    // stated size and 81820 remains.
    e.StatedCount = uint32_t(e.SectorCount);
    e.SectorCount -= 100;
    e.EndCapped = 1;
  }
  auto le = [](uint64_t v, int n) {
    std::vector<uint8_t> b;
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
  };
  // An NTFS total is one less than its partition's sectors, so 65535 matches the stated 65536, and
  // 65435 would match the cut 65436.
  const struct {
    const char* name;
    int32_t sector;
    ViewKind kind;
    uint16_t offset;
    std::vector<uint8_t> bytes;
    int entry;
    bool invalid;
  } cases[] = {
      {"FAT32 total of the stated size", sample::Fat32, ViewKind::Fat32Boot, 0x20, le(81920, 4), 12, false},
      {"FAT32 total of the cut size", sample::Fat32, ViewKind::Fat32Boot, 0x20, le(81820, 4), 12, true},
      {"NTFS total of the stated size", sample::Ntfs, ViewKind::NtfsBoot, 0x28, le(65535, 8), 37, false},
      {"NTFS total of the cut size", sample::Ntfs, ViewKind::NtfsBoot, 0x28, le(65435, 8), 37, true},
  };
  for (const auto& c : cases) {
    Show(c.sector, c.kind);
    std::copy(c.bytes.begin(), c.bytes.end(), view->Descriptor.RecordBuffer + c.offset);
    EXPECT_EQ(Marked(c.entry), c.invalid) << c.name;
  }
}

TEST_F(BootRecordViewTest, TheNtfsSerialNumberIsEditedAsTwoGroupsAndLandsAt48h) {
  // The edit is written to the disk, so it is made on a copy and the sample image stays as it was
  // for other tests.
  img::Scoped copy(img::Copy(image, "boot-serial"));
  Open(copy.path);
  // The NTFS layout goes from entry 12 straight to entry 36, so from there on an entry's row is
  // its number less 23. The serial number, entry 42, is in row 19.
  Show(sample::Ntfs, ViewKind::NtfsBoot, 42 - 23);
  Deliver(view, Command(CmdEditMode));
  ASSERT_TRUE(view->FieldEditActive);
  EXPECT_STREQ(view->FieldEdit.ScanFormat, "%08lx-%08lx") << "both groups are scanned";
  EXPECT_EQ(view->FieldEdit.TextLength, 17);
  // Two groups of eight digits and the dash make 17 characters, and each Del takes one away.
  for (int i = 0; i < 17; ++i) Deliver(view, Key(KbDel));
  Type(view, "89abcdef-01234567");
  // The Enter that confirms the write is lined up before the command is delivered, because the
  // write is expected to be finished when Deliver returns.
  Steps().push_back([] { QueueEvent(Key(KbEnter, 0x0D)); });
  Deliver(view, Command(CmdWriteChanges));
  EXPECT_FALSE(view->Descriptor.Modified);
  // The group typed first goes to the lower four bytes. Each group is stored low byte first, so
  // 89abcdef becomes EF CD AB 89, and the eight bytes read as one number are 0123456789ABCDEF,
  // which fsstat confirms below.
  EXPECT_EQ(img::ReadFile(copy.path, uint64_t(sample::Ntfs) * 512 + 0x48, 8),
            (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
  auto f = KeyValues(Shell("fsstat -o " + std::to_string(sample::Ntfs) + " '" + copy.path + "' 2>&1"));
  EXPECT_EQ(f["Volume Serial Number"], "0123456789ABCDEF");
  Pump();
}

TEST_F(BootRecordViewTest, EnterAsksTheWindowToMountAnNtfsVolume) {
  Open(image);
  struct Case {
    int32_t sector;
    ViewKind kind;
    uint16_t command;  // 0: nothing posted
  } cases[] = {
      {sample::Ntfs, ViewKind::NtfsBoot, CmdMountNtfsBoot},
      {sample::Ntfs + 65535, ViewKind::NtfsBootCopy, CmdMountNtfsBootCopy},
      {sample::Fat16, ViewKind::FatBoot, 0},
      {sample::Fat32, ViewKind::Fat32Boot, 0},
  };
  for (const Case& c : cases) {
    // The Enter key and the menu command must lead to the same request, so each volume is tried
    // with both.
    for (const Event& how : {Key(KbEnter, 0x0D), Command(CmdMountFromBoot)}) {
      Show(c.sector, c.kind);
      // Throws away what building and placing the view has posted, so that the events taken below
      // come from the delivery alone.
      TakePosted();
      // The event counts as handled for FAT volumes too, although no mount request follows from
      // it.
      EXPECT_TRUE(Deliver(view, how));
      std::vector<Event> mounts;
      for (const Event& e : TakePosted())
        if (e.what == EvCommand && e.command != CmdUpdateCommands) mounts.push_back(e);
      if (c.command == 0) {
        EXPECT_TRUE(mounts.empty()) << c.sector;
        continue;
      }
      // Exactly one request may be posted; the assertion also protects the indexing below from an
      // empty list.
      ASSERT_EQ(mounts.size(), 1u) << c.sector;
      EXPECT_EQ(mounts[0].command, c.command);
      // The request carries the sector of the record shown, so for the backup it is the backup's
      // own sector and not the start of the volume.
      EXPECT_EQ(mounts[0].info, c.sector);
    }
  }
}

}  // namespace
}  // namespace viewer_rig
