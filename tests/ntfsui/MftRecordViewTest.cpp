// The MFT record view over kit volumes, checked against independent
// readers: the attribute lines against istat (id, type, residency, size);
// the header's rows against istat and the record bytes; the runs of every
// non-resident attribute against istat -r and ntfsinfo's run list; the
// entries of a folder's $INDEX_ROOT against fls; the entries of an
// attribute list against istat, and a non-resident list's runs. Then, over
// a mounted volume's $MFT: Enter on the header, on a $FILE_NAME's parent
// row and on an attribute line; the hints; details kept from record to
// record.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ntfsui/NtfsStreamContext.h"
#include "shell/Commands.h"
#include "tests/ntfsui/MftRecordRig.h"
#include "viewer/DefaultViewKind.h"

namespace mft_rig {
namespace {

// An attribute line as drawn: id, type, name (from column 12, before the
// type name), and what is shown from column 38.
struct Line {
  uint32_t id = 0;
  uint32_t type = 0;
  std::string summary;
};
bool ParseLine(const std::string& row, Line& line) {
  std::smatch m;
  if (!std::regex_search(row, m, std::regex(R"(^\[ *(\d+)\] 0x([0-9A-Fa-f]+))"))) return false;
  line.id = uint32_t(std::stoul(m[1]));
  line.type = uint32_t(std::stoul(m[2], nullptr, 16));
  line.summary = row.size() > 38 ? row.substr(38) : "";
  return true;
}

std::string Trim(std::string s) {
  s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
// The value of a labelled detail row ("%36S: value").
std::string Value(const std::string& row) { return row.size() > 38 ? Trim(row.substr(38)) : ""; }
std::string Label(const std::string& row) { return Trim(row.substr(0, std::min<size_t>(36, row.size()))); }

struct RunRow {
  int64_t lcn;
  int64_t length;
  bool operator==(const RunRow&) const = default;
};
// The run rows among the detail rows.
std::vector<RunRow> RunRows(const std::vector<std::string>& rows) {
  std::vector<RunRow> runs;
  const std::regex run(R"(^        cluster allocation: +(-?\d+) length: (\d+)$)");
  for (const std::string& r : rows) {
    std::smatch m;
    if (std::regex_match(r, m, run)) runs.push_back({std::stoll(m[1]), std::stoll(m[2])});
  }
  return runs;
}
// ntfsinfo's run list of the attribute (type, name) of a record.
std::vector<RunRow> NtfsinfoRuns(const std::string& image, uint64_t record, uint32_t type, const std::string& name) {
  std::istringstream text(Shell("ntfsinfo -v -i " + std::to_string(record) + " '" + image + "' 2>/dev/null"));
  std::vector<RunRow> runs;
  std::string line, attrName;
  bool inside = false, inList = false;
  char typeHex[16];
  std::snprintf(typeHex, sizeof typeHex, "(0x%x)", type);
  const std::regex named(R"(^\s*Attribute name:\s+'(.*)'\s*$)");
  const std::regex run(R"(^\s+0x[0-9a-f]+\s+(0x[0-9a-f]+|<HOLE>)\s+(0x[0-9a-f]+)\s*$)");
  while (std::getline(text, line)) {
    if (line.rfind("Dumping attribute ", 0) == 0) {
      inside = line.find(typeHex) != std::string::npos;
      inList = false;
      attrName.clear();
      continue;
    }
    std::smatch m;
    if (inside && std::regex_match(line, m, named)) attrName = m[1];
    if (inside && line.find("Runlist:") != std::string::npos) inList = attrName == name;
    if (inList && std::regex_match(line, m, run))
      runs.push_back({m[1] == "<HOLE>" ? -1 : std::stoll(m[1], nullptr, 16), std::stoll(m[2], nullptr, 16)});
  }
  return runs;
}

class MftRecordViewKit : public MftViewTest {
 protected:
  // Record n of the kit volume shown at its sector, as a search shows it.
  void ShowKitRecord(const KitVolume& kit, uint64_t n) {
    ASSERT_EQ(kit.OffsetOf(n) % 512, 0u);
    if (!disk || current != kit.v.Image) {
      disk = OpenImage(kit.v.Image, "ro");
      current = kit.v.Image;
    }
    ASSERT_NE(disk, nullptr);
    ShowSector(int32_t(kit.OffsetOf(n) / 512));
  }
  // The row of the attribute line (type, id); -1 when not shown.
  int32_t RowOfAttr(uint32_t type, uint32_t id) {
    const std::vector<std::string> rows = Rows();
    for (size_t r = 2; r < rows.size(); ++r) {
      Line line;
      if (ParseLine(rows[r], line) && line.type == type && line.id == id) return int32_t(r - 1);
    }
    return -1;
  }
  std::string current;
};

TEST_F(MftRecordViewKit, AttributeLinesShowWhatIstatLists) {
  const KitVolume kit("ntfs-c4096");
  for (uint64_t n : {0, 1, 3, 5, 6, 9, 64, 65, 66, 67, 68, 69, 70, 71}) {
    SCOPED_TRACE("record " + std::to_string(n));
    ShowKitRecord(kit, n);
    const std::vector<IstatAttr> attrs = objects_test::IstatAttrs(kit.v, n);
    ASSERT_FALSE(attrs.empty());
    std::vector<std::string> rows = Rows();
    ASSERT_GE(rows.size(), attrs.size() + 3);
    EXPECT_EQ(rows[1].substr(0, 48), " MFT record: -1          /   2 sectors/ number: ");
    EXPECT_EQ(std::stoul(rows[1].substr(48, 10)), n);
    // One line per attribute, in the record's order, then the end marker.
    for (size_t i = 0; i < attrs.size(); ++i) {
      const IstatAttr& a = attrs[i];
      Line line;
      ASSERT_TRUE(ParseLine(rows[i + 2], line)) << rows[i + 2];
      EXPECT_EQ(line.type, a.Type) << rows[i + 2];
      EXPECT_EQ(line.id, a.Id) << rows[i + 2];
      if (!a.Name.empty()) {
        EXPECT_EQ(rows[i + 2].substr(12, a.Name.size()), a.Name);
      }
      if (!a.Resident) {
        EXPECT_EQ(line.summary.substr(0, line.summary.find(" Alloc:")), "Size:" + std::to_string(a.Size));
      } else if (a.Type == AttrFileName) {
        EXPECT_EQ(line.summary.front(), '"') << rows[i + 2];
      } else if (a.Type == AttrStandardInformation) {
        EXPECT_TRUE(std::regex_match(line.summary, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3})")))
            << line.summary;
      } else {
        EXPECT_EQ(line.summary, "size:" + std::to_string(a.Size));
      }
    }
    EXPECT_EQ(rows[attrs.size() + 2], "    <LAST ATTRIBUTE>");
  }
}

TEST_F(MftRecordViewKit, HeaderRowsShowTheHeaderAsIstatAndTheBytesHaveIt) {
  const KitVolume kit("ntfs-c4096");
  for (uint64_t n : {0, 64}) {
    SCOPED_TRACE("record " + std::to_string(n));
    ShowKitRecord(kit, n);
    Space();
    const std::vector<std::string> rows = Rows();
    ASSERT_GE(rows.size(), 18u);
    const Bytes b = kit.Raw(n);
    const std::string istat = Shell("istat '" + kit.v.Image + "' " + std::to_string(n));
    std::smatch seq, links;
    ASSERT_TRUE(std::regex_search(istat, seq, std::regex(R"(Sequence: (\d+))")));
    ASSERT_TRUE(std::regex_search(istat, links, std::regex(R"(Links: (\d+))")));
    char flags[20], used[12];
    std::snprintf(used, sizeof used, "0x%08X", Long(b, 0x18));
    for (int i = 0; i < 16; ++i) flags[i] = (Word(b, 0x16) >> (15 - i) & 1) ? '1' : '0';
    std::snprintf(flags + 16, 4, "b");
    const std::vector<std::pair<std::string, std::string>> want = {
        {"file ID (\"FILE\")", "FILE"},
        {"fixups offset", "0x0030"},
        {"fixups number", "3"},
        {"$LogFile seq. num", "0x0000000000000000"},
        {"sequence number", seq[1]},
        {"hard links number", links[1]},
        {"attributes offset", "0x0038"},
        {"flags", flags},
        {"used size", used},
        {"record size", "0x00000400"},
        {"base rec, (seq.)", "0 (0)"},
        {"next attr id", std::to_string(Word(b, 0x28))},
        {"0x2A uint16", "0x0000"},
        {"this mft number", std::to_string(n)},
        {"update seq. num", std::to_string(Word(b, 0x30))},
    };
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(Label(rows[i + 2]), want[i].first);
      EXPECT_EQ(Value(rows[i + 2]), want[i].second) << want[i].first;
    }
    // The attribute lines follow the 15 rows.
    Line line;
    EXPECT_TRUE(ParseLine(rows[17], line)) << rows[17];
    EXPECT_EQ(line.type, AttrStandardInformation);
  }
}

TEST_F(MftRecordViewKit, NonResidentDetailsShowTheRunsOfIstatAndNtfsinfo) {
  const struct {
    const char* image;
    uint64_t record;
  } cases[] = {
      {"ntfs-c4096", 0},   // $MFT's $DATA and $BITMAP
      {"ntfs-c4096", 68},  // fragmented.bin: seven one-cluster runs
      {"ntfs-c4096", 71},  // Packed/packed.txt: compressed, with its compressed size row
      {"ntfs-data", 65},   // sparse.bin: holes between the runs
  };
  for (const auto& c : cases) {
    const KitVolume kit(c.image);
    for (const IstatAttr& a : objects_test::IstatAttrs(kit.v, c.record)) {
      if (a.Resident) continue;
      SCOPED_TRACE(std::string(c.image) + " record " + std::to_string(c.record) + " type " + std::to_string(a.Type));
      ShowKitRecord(kit, c.record);
      const int32_t row = RowOfAttr(a.Type, a.Id);
      ASSERT_GT(row, 0);
      To(row);
      Space();
      std::vector<std::string> rows = Rows();
      const size_t first = size_t(row) + 2;
      const std::vector<std::string> details(rows.begin() + first, rows.begin() + first + view->OpenDetailCount);
      EXPECT_EQ(Label(details[0]), "start vcluster number");
      EXPECT_EQ(Label(details[4]), "data size");
      EXPECT_EQ(Value(details[4]), std::to_string(a.Size));
      const bool compressed = rows[size_t(row) + 1].find(" Comp:") != std::string::npos;
      EXPECT_EQ(Label(details[6]) == "compressed size", compressed);
      const std::vector<RunRow> runs = RunRows(details);
      EXPECT_EQ(runs, NtfsinfoRuns(kit.v.Image, c.record, a.Type, a.Name));
      // istat -r stops the last run at the data size.
      ASSERT_EQ(runs.size(), a.Runs.size());
      for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].lcn, a.Runs[i].Lcn) << "run " << i;
        if (i + 1 < runs.size()) {
          EXPECT_EQ(runs[i].length, a.Runs[i].Length) << "run " << i;
        } else {
          EXPECT_GE(runs[i].length, a.Runs[i].Length);
        }
      }
      EXPECT_EQ(details.back(), "        <terminating null>");
      EXPECT_EQ(details.size(), 6u + compressed + runs.size() + 1);
    }
  }
}

// fls's listing of one folder: record -> name (the long names only).
std::map<uint64_t, std::string> FolderListing(const std::string& image, uint64_t folder) {
  std::map<uint64_t, std::string> out;
  std::istringstream text(Shell("fls '" + image + "' " + std::to_string(folder) + " 2>/dev/null"));
  std::string line;
  const std::regex entry(R"(^\S+ (\d+)-\d+-\d+:\t([^:]+)$)");
  while (std::getline(text, line)) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) out[std::stoull(m[1])] = m[2];
  }
  return out;
}

TEST_F(MftRecordViewKit, ViewAsMftRecordOnAFolderListsItsRootEntriesAsFls) {
  const struct {
    const char* image;
    uint64_t folder;
  } folders[] = {{"ntfs-c4096", 64}, {"ntfs-c4096", 70}, {"ntfs-c65536-index", 0}};
  for (const auto& f : folders) {
    const KitVolume kit(f.image);
    uint64_t folder = f.folder;
    if (folder == 0) {
      // Few, found by its name in the root.
      for (const auto& [record, name] : FolderListing(kit.v.Image, 5))
        if (name == "Few") folder = record;
    }
    SCOPED_TRACE(std::string(f.image) + " folder " + std::to_string(folder));
    // The folder's record as data, then View as MFT record.
    ShowKitRecord(kit, folder);
    ObjectDescriptor copy = view->Descriptor;
    view->Descriptor = ObjectDescriptor{};
    Close();
    copy.ViewKind = ViewKind::MftRecord;
    copy.CursorItem = -1;
    slot = copy;
    Insert(slot.CursorRecord);
    const std::vector<IstatAttr> attrs = objects_test::IstatAttrs(kit.v, folder);
    const int32_t row = RowOfAttr(AttrIndexRoot, objects_test::FindIstat(attrs, AttrIndexRoot, "$I30")->Id);
    ASSERT_GT(row, 0);
    To(row);
    Space();
    const std::vector<std::string> rows = Rows();
    std::map<uint64_t, std::string> shown;
    for (int32_t i = 0; i < view->OpenDetailCount; ++i) {
      const std::string& r = rows[size_t(row + 2 + i)];
      if (r == "        <LAST ENTRY>") continue;
      std::smatch m;
      ASSERT_TRUE(std::regex_match(r, m, std::regex(R"(^ *(\d+) (\S+) +(<FOLDER>|\d+) [.1]{16} \d\d\.\d\d\.\d{4}$)")))
          << r;
      // A file with a DOS name is listed under both; fls names the long one.
      if (m[2].str().find('~') == std::string::npos) shown[std::stoull(m[1])] = m[2];
    }
    EXPECT_EQ(rows[size_t(row + 1 + view->OpenDetailCount)], "        <LAST ENTRY>");
    EXPECT_EQ(shown, FolderListing(kit.v.Image, folder));
  }
}

TEST_F(MftRecordViewKit, AttributeListEntriesAreIstatsAndANonResidentListShowsItsRuns) {
  {
    // mftlist: $MFT's record 0 lists its $DATA in two extents.
    const KitVolume kit("mftlist");
    ShowKitRecord(kit, 0);
    const int32_t row = RowOfAttr(AttrAttributeList, 4);
    ASSERT_GT(row, 0);
    To(row);
    Space();
    const std::vector<std::string> rows = Rows();
    const std::string istat = Shell("istat '" + kit.v.Image + "' 0");
    std::vector<std::string> want;
    const std::regex entry(R"(Type: (\d+)-(\d+) \tMFT Entry: (\d+) \tVCN: (\d+))");
    for (auto it = std::sregex_iterator(istat.begin(), istat.end(), entry); it != std::sregex_iterator(); ++it)
      want.push_back((*it)[1].str() + "-" + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str());
    ASSERT_EQ(int32_t(want.size()), view->OpenDetailCount);
    for (size_t i = 0; i < want.size(); ++i) {
      std::smatch m;
      const std::string& r = rows[size_t(row) + 2 + i];
      ASSERT_TRUE(std::regex_match(r, m, std::regex(R"(^\[ *(\d+)\] 0x([0-9A-Fa-f]+) +\$[A-Z_]+: (\d+) \(\d+\) +start vcn: (\d+)$)")))
          << r;
      EXPECT_EQ(std::to_string(std::stoul(m[2], nullptr, 16)) + "-" + m[1].str() + " " + m[3].str() + " " + m[4].str(),
                want[i]);
    }
  }
  {
    // ntfs-data: streams.txt's list is non-resident; Space shows its runs.
    const KitVolume kit("ntfs-data");
    const std::map<uint64_t, std::string> root = FolderListing(kit.v.Image, 5);
    uint64_t record = 0;
    for (const auto& [r, name] : root)
      if (name == "streams.txt") record = r;
    ASSERT_NE(record, 0u);
    ShowKitRecord(kit, record);
    const std::vector<IstatAttr> attrs = objects_test::IstatAttrs(kit.v, record);
    const IstatAttr* list = objects_test::FindIstat(attrs, AttrAttributeList);
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->Resident);
    const int32_t row = RowOfAttr(AttrAttributeList, list->Id);
    To(row);
    Space();
    std::vector<RunRow> want;
    for (const objects_test::Run& r : list->Runs) want.push_back({r.Lcn, r.Length});
    EXPECT_EQ(RunRows(Rows()), want);
  }
}

TEST_F(MftRecordViewKit, ARecordOnADiskOfLargerSectorsIsAsLongAsItsUpdateSequenceSays) {
  // Three words of update sequence: 1024 bytes in 512-byte blocks, however
  // large the disk's sectors are (here 1024 bytes: one sector, not two).
  const KitVolume kit("ntfs-c4096");
  const Bytes docs = kit.Raw(64);
  scratch = img::Sparse(16, 1024);
  guard = std::make_unique<img::Scoped>(scratch);
  FILE* f = std::fopen(scratch.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 8 * 1024, SEEK_SET);
  std::fwrite(docs.data(), 1, docs.size(), f);
  std::fclose(f);
  disk = OpenImage(scratch, "ss=1024");
  ASSERT_NE(disk, nullptr);
  ShowSector(8);
  EXPECT_EQ(view->RecordSize(8), 1024);
  EXPECT_EQ(view->Descriptor.ReadStatus, StatusOk);
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows.at(1).substr(0, 48), " MFT record: -1          /   2 sectors/ number: ");
  EXPECT_EQ(rows.at(3), "[    3] 0x30              $FILE_NAME: \"DOCS\"");
}

// Over a mounted volume's $MFT ------------------------------------------------------------

class MftRecordViewMounted : public MftViewTest {
 protected:
  // The record's row of the attribute line (type), -1 when not shown.
  int32_t RowOfType(uint32_t type) {
    const std::vector<std::string> rows = Rows();
    for (size_t r = 2; r < rows.size(); ++r) {
      Line line;
      if (ParseLine(rows[r], line) && line.type == type) return int32_t(r - 1);
    }
    return -1;
  }
  // The text of the slot's object around its cursor: the UTF-16 name of
  // the index entry whose first byte the cursor is on.
  std::string EntryNameAtCursor() {
    std::vector<uint8_t> bytes(size_t(ObjectRecordSize(slot, slot.CursorRecord)));
    uint16_t ds = 0, de = 0;
    ReadObjectRecord(slot, slot.CursorRecord, bytes.data(), uint16_t(bytes.size()), ds, de);
    if (slot.CursorRecord > 0) bytes = FixedUp(bytes);
    const size_t at = size_t(slot.CursorOffset);
    std::string name;
    for (size_t u = 0; u < bytes.at(at + 0x50); ++u) name += char(bytes.at(at + 0x52 + 2 * u));
    return name;
  }
};

TEST_F(MftRecordViewMounted, EnterOnTheHeaderFindsTheFilesEntryInItsFolderOrPostsItsBaseRecord) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  // A base record: its entry in the parent folder, shown as data with the
  // cursor on the entry until the directory view is there.
  ShowMftRecord(67);  // DOCS/notes.txt
  EXPECT_EQ(view->ShownRecordNumber, 67);
  EXPECT_EQ(view->GetHelpCtx(), 0x4151);
  TakePosted();
  Enter();
  std::vector<Event> posted = TakePosted();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().command, CmdShowLinkedObject);
  EXPECT_EQ(slot.ViewKind, DefaultViewKind);
  EXPECT_EQ(EntryNameAtCursor(), "notes.txt");
  FreeDescriptor(slot);
  Close();
  ntfs_test::Unmount(mounted);

  // An extension record: the base record's number to the document.
  ASSERT_TRUE(Mount("mftlist"));
  ShowMftRecord(15);
  EXPECT_EQ(view->BaseRecordNumber, 0);
  TakePosted();
  Enter();
  posted = TakePosted();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().command, CmdOpenMftRecord);
  EXPECT_EQ(posted.back().info, 0);
  EXPECT_EQ(slot.ViewKind, ViewKind::None);
}

TEST_F(MftRecordViewMounted, EnterOnAFileNamesParentRowFindsTheEntryAndOnAnAttributeLineOpensItsData) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  ShowMftRecord(67);
  const int32_t name = RowOfType(AttrFileName);
  ASSERT_GT(name, 0);
  To(name);
  Space();
  To(name + 2);  // "Folder, (seq. num)"
  EXPECT_EQ(Label(Row(name + 2)), "Folder, (seq. num)");
  EXPECT_EQ(Value(Row(name + 2)), "64 (1)");
  EXPECT_EQ(view->GetHelpCtx(), 0x4156);
  TakePosted();
  Enter();
  EXPECT_EQ(TakePosted().back().command, CmdShowLinkedObject);
  EXPECT_EQ(EntryNameAtCursor(), "notes.txt");
  FreeDescriptor(slot);

  // The $DATA line: the attribute of this record, for the dispatch.
  const int32_t data = RowOfType(AttrData);
  To(data);
  EXPECT_EQ(view->GetHelpCtx(), 0x4154);
  TakePosted();
  Enter();
  const std::vector<Event> posted = TakePosted();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().command, CmdOpenAttribute);
  EXPECT_EQ(posted.back().info, reinterpret_cast<intptr_t>(&slot));
  const NtfsStreamContext* stream = NtfsStreamOf(slot);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Attr()->Type, AttrData);
  EXPECT_EQ(stream->Fields.File.BaseRecord, 67);
  EXPECT_EQ(stream->Attr()->DataSize, 5000u);
}

TEST_F(MftRecordViewMounted, AParentRowWhoseNameRunsPastTheValueOpensNothing) {
  // notes.txt's $FILE_NAME claims a name of 200 units, past its value and
  // the attribute: the name is not shown, and Enter follows no key.
  const KitVolume kit("ntfs-c4096");
  disk_images::Scoped copy(img::Copy(kit.v.Image, "mft-view-long-name"));
  Bytes b = kit.Record(67);
  const size_t name = AttrOffset(b, AttrFileName);
  b.at(name + Word(b, name + 0x14) + 0x40) = 200;
  b = Protected(b);
  FILE* f = std::fopen(copy.path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, long(kit.OffsetOf(67)), SEEK_SET);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  ASSERT_TRUE(ntfs_test::MountImage(copy.path, 0, mounted)) << mounted.error;
  disk = mounted.disk;
  ShowMftRecord(67);
  const int32_t row = RowOfType(AttrFileName);
  EXPECT_EQ(Row(row), "[    3] 0x30              $FILE_NAME:");
  To(row);
  Space();
  EXPECT_EQ(Label(Row(row + 1)), "FileName");
  EXPECT_EQ(Value(Row(row + 1)), "");
  To(row + 2);
  TakePosted();
  Enter();
  EXPECT_TRUE(TakePosted().empty());
  EXPECT_EQ(slot.ViewKind, ViewKind::None);
}

TEST_F(MftRecordViewMounted, ARecordThatMftsBitmapCallsFreeIsGrey) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  for (const int32_t record : {30, 67}) {
    ShowMftRecord(record);
    const bool free = Shell("istat '" + ntfs_kit::Image("ntfs-c4096") + "' " + std::to_string(record))
                          .find("Not Allocated") != std::string::npos;
    EXPECT_EQ(free, record == 30);
    EXPECT_EQ(RowColour(1), free ? 0x87 : 0x8F) << record << ": " << Row(1);
  }
}

TEST_F(MftRecordViewMounted, HeaderAndStandardInformationDetailsStayOpenFromRecordToRecord) {
  ASSERT_TRUE(Mount("ntfs-c4096"));
  ShowMftRecord(64);
  Space();
  EXPECT_EQ(view->OpenDetailLine, 0);
  Press(KbPgDn);
  EXPECT_EQ(view->Descriptor.CursorRecord, 65);
  EXPECT_EQ(view->OpenDetailLine, 0);
  EXPECT_EQ(Label(Row(14)), "this mft number");
  EXPECT_EQ(Value(Row(14)), "65");
  // $STANDARD_INFORMATION on line 1 stays; $FILE_NAME's rows close.
  To(0);
  Space();
  To(1);
  Space();
  EXPECT_EQ(view->OpenDetailKind, MftDetailKind::StdInfo);
  Press(KbPgDn);
  EXPECT_EQ(view->OpenDetailLine, 1);
  EXPECT_EQ(Label(Row(2)), "File creation time");
  To(view->OpenDetailCount + 2);
  Space();
  EXPECT_EQ(view->OpenDetailKind, MftDetailKind::FileName);
  Press(KbPgDn);
  EXPECT_EQ(view->OpenDetailLine, -1);
}

TEST_F(MftRecordViewKit, HintsFollowTheLineUnderTheCursor) {
  const KitVolume kit("ntfs-c4096");
  ShowKitRecord(kit, 68);  // fragmented.bin, no volume
  const int32_t data = RowOfAttr(AttrData, 2);
  const struct {
    int32_t row;
    bool openDetails;
    uint16_t hint;
  } cases[] = {
      {0, false, 0x4152},     // the header without a volume: link to MFT
      {1, false, 0x4154},     // $STANDARD_INFORMATION
      {data, false, 0x4155},  // non-resident data cannot be followed without a volume
      {data, true, 0x4155},   // nor from its rows
      {data + 1, false, 0x4153},  // the end marker
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    To(c.row);
    if (c.openDetails) {
      Space();
      To(c.row + 2);
    }
    EXPECT_EQ(view->GetHelpCtx(), c.hint);
    if (c.openDetails) {
      To(c.row);
      Space();
    }
  }
}

}  // namespace
}  // namespace mft_rig
