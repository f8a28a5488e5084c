// Files and folders created, deleted, unlinked and folders repaired through
// brindemar-ntfswrite on copies of the kit's ntfs-names volume (made by
// mkntfs and filled by ntfs-3g: a folder of 600 long names four levels deep
// whose index root lies in an extension record, names only the volume's
// $UpCase orders right, a POSIX pair differing in case, a file of 30 hard
// links), each change checked by independent readers: the folder listings
// of sleuthkit's fls, ntfs-3g's ntfsls and a walk of the raw tree
// (index-tree.py, which also checks its order and its bitmap), lookups by
// path through libntfs-3g reading the bytes back, istat for the records,
// ntfsfix -n and ntfsresize -i -f for the volume; and interrupted writes
// (the disk failing after N write calls) leave a volume ntfsfix accepts or
// repairs, whose folder a repair then lists whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ntfs/NtfsWriteCopies.h"
#include "tests/ntfs/Shell.h"
#include "tests/support/NtfsKit.h"

namespace {

using namespace ntfs_write_test;
using ntfs_kit::File;
using ntfs_test::RunShell;
using Names = std::set<std::string>;

constexpr uint64_t Root = 5, Links = 64, CaseFolder = 65, Unicode = 66, Deep = 67, Linked = 68;

// A name of `length` characters that starts with `tag`.
std::string LongName(const std::string& tag, std::size_t length) {
  std::string name = tag;
  while (name.size() < length) name += " long name to split every level";
  return name.substr(0, length - 4) + ".txt";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// What each reader lists in a folder: fls -u (the name after the tab),
// ntfsls (without "." and ".."), and the raw tree's entries in order with
// the faults index-tree.py finds in the tree (its order, its bitmap, its
// nodes).
struct Listing {
  Names fls, ntfsls;
  std::vector<std::string> order, faults;
};

Listing List(const Copy& c, uint64_t folder, const std::string& path) {
  Listing l;
  for (const std::string& line : Lines(RunShell("fls -u " + c.Where() + " " + std::to_string(folder)))) {
    if (line.rfind("V/V", 0) == 0) continue;  // sleuthkit's virtual $OrphanFiles
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) l.fls.insert(line.substr(tab + 1));
  }
  for (const std::string& name : Lines(RunShell("ntfsls -p " + Q("/" + path) + " " + Q(c.image) + " 2>&1")))
    if (name != "." && name != "..") l.ntfsls.insert(name);
  for (const std::string& line : Lines(RunShell("python3 tests/ntfs/index-tree.py audit " + Q(c.image) + " " +
                                                std::to_string(folder) + " 2>&1"))) {
    const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (line[0] == '!' || a == std::string::npos)
      l.faults.push_back(line);
    else
      l.order.push_back(line.substr(a + 1, b - a - 1));
  }
  return l;
}

Names Without(Names names, const Names& gone) {
  for (const std::string& n : gone) names.erase(n);
  return names;
}
Names With(Names names, const Names& added) {
  names.insert(added.begin(), added.end());
  return names;
}

// Each reader lists what it listed before, less `removed`, with `added`;
// the tree holds each name once.
void ExpectListing(const Listing& before, const Listing& now, const Names& added, const Names& removed,
                   const Names& removedDos = {}) {
  EXPECT_EQ(now.fls, With(Without(before.fls, removed), added));
  EXPECT_EQ(now.ntfsls, With(Without(before.ntfsls, removed), added));
  const Names beforeOrder(before.order.begin(), before.order.end());
  EXPECT_EQ(Names(now.order.begin(), now.order.end()),
            With(Without(Without(beforeOrder, removed), removedDos), added));
  EXPECT_EQ(Names(now.order.begin(), now.order.end()).size(), now.order.size()) << "a name twice in the tree";
  EXPECT_EQ(now.faults, std::vector<std::string>{});
}

// The depth of each node of a folder's tree (index-tree.py nodes): the
// number of nodes at each depth.
std::vector<int> NodesPerLevel(const Copy& c, uint64_t folder) {
  std::vector<int> levels;
  for (const std::string& line :
       Lines(RunShell("python3 tests/ntfs/index-tree.py nodes " + Q(c.image) + " " + std::to_string(folder)))) {
    if (line[0] == ' ') continue;
    std::istringstream words(line);
    long vcn = 0;
    std::size_t depth = 0;
    words >> vcn >> depth;
    if (levels.size() <= depth) levels.resize(depth + 1);
    ++levels[depth];
  }
  return levels;
}

// The names of the nodes at one depth.
std::vector<std::string> NamesAtDepth(const Copy& c, uint64_t folder, int wanted) {
  std::vector<std::string> names;
  int depth = -1;
  for (const std::string& line :
       Lines(RunShell("python3 tests/ntfs/index-tree.py nodes " + Q(c.image) + " " + std::to_string(folder)))) {
    if (line[0] != ' ') {
      std::istringstream words(line);
      long vcn = 0;
      words >> vcn >> depth;
    } else if (depth == wanted) {
      names.push_back(line.substr(line.find('\t') + 1));
    }
  }
  return names;
}

// libntfs-3g finds every path and reads it back with its SHA-256 ("-": any
// content); `absent` paths it does not find.
void ExpectNtfs3gFinds(const Copy& c, const std::map<std::string, std::string>& found,
                       const std::vector<std::string>& absent = {}) {
  std::string lines;
  for (const auto& [path, sha] : found) lines += path + "\t" + sha + "\n";
  const std::string feed = c.image + ".paths";
  std::ofstream(feed) << lines;
  int status = -1;
  std::string out = ntfs_kit::Shell("python3 tests/ntfs/ntfs3g-check.py " + Q(c.image) + " found <" + Q(feed) + " 2>&1",
                                    &status);
  EXPECT_EQ(status, 0) << out;
  if (absent.empty()) return;
  lines.clear();
  for (const std::string& path : absent) lines += path + "\n";
  std::ofstream(feed) << lines;
  out = ntfs_kit::Shell("python3 tests/ntfs/ntfs3g-check.py " + Q(c.image) + " absent <" + Q(feed) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
}

// The kit's files by path with their SHA-256, less `gone`.
std::map<std::string, std::string> KitFiles(const Copy& c, const std::set<uint64_t>& goneRecords = {},
                                            const Names& gonePaths = {}) {
  std::map<std::string, std::string> files;
  for (const File& f : c.files)
    if (f.stream.empty() && !goneRecords.count(f.record) && !gonePaths.count(f.path)) files[f.path] = f.sha256;
  return files;
}

std::string Sha(const std::string& bytes, const Scratch& s) {
  const std::string path = s.Put("sha.bin", bytes);
  return RunShell("sha256sum " + Q(path)).substr(0, 64);
}

// The folders of ntfs-names the tests change, by record and path.
struct KitFolder {
  uint64_t record;
  const char* path;
};
const KitFolder kFolders[] = {{Root, ""}, {Links, "Links"}, {CaseFolder, "Case"}, {Unicode, "Unicode"}, {Deep, "Deep"}};

std::map<uint64_t, Listing> ListAll(const Copy& c) {
  std::map<uint64_t, Listing> all;
  for (const KitFolder& f : kFolders) all[f.record] = List(c, f.record, f.path);
  return all;
}

// A copy of the image as it stands, and whether the image still holds the
// same bytes.
std::string Snapshot(const Copy& c) {
  const std::string copy = c.image + ".before";
  RunShell("cp --sparse=always " + Q(c.image) + " " + Q(copy));
  return copy;
}
bool Unchanged(const Copy& c, const std::string& snapshot) {
  bool same = false;
  RunShell("cmp -s " + Q(c.image) + " " + Q(snapshot), &same);
  return same;
}

std::string Istat(const Copy& c, uint64_t record) { return RunShell("istat " + c.Where() + " " + std::to_string(record)); }

TEST(NtfsFolderWrite, CreationsReadBackThroughEveryReader) {
  const Scratch s;
  const Copy c(s, "ntfs-names", 0);
  const std::map<uint64_t, Listing> before = ListAll(c);
  const std::vector<int> deepLevels = NodesPerLevel(c, Deep), caseLevels = NodesPerLevel(c, CaseFolder);
  ASSERT_EQ(caseLevels.size(), 1u) << "Case starts as a small index";

  std::string out;
  ASSERT_EQ(c.Write("mkdir 5 NewFolder", &out), 0) << out;
  const uint64_t newFolder = std::stoull(out);
  const std::string small = Bytes(300, 1), spread = Bytes(20000, 2), inner = Bytes(100, 3);
  const std::string smallFile = s.Put("small.bin", small), spreadFile = s.Put("spread.bin", spread),
                    innerFile = s.Put("inner.bin", inner);
  // One batch: an empty file; a resident and a non-resident one; a folder
  // in the new folder and a file beside it; Cyrillic names and names that
  // sort among the Polish ones; 12 long names in Case (its root no longer
  // fits its record) and 3,000 in Deep (every level splits).
  struct Made {
    uint64_t folder;
    std::string name, sha;
  };
  std::vector<Made> made = {{Root, "empty.txt", "-"},
                            {Links, "resident.bin", Sha(small, s)},
                            {Links, "spread.bin", Sha(spread, s)},
                            {newFolder, "Sub", "-"},
                            {newFolder, "inner.txt", Sha(inner, s)},
                            {Unicode, "Новый файл.txt", "-"},
                            {Unicode, "Lz.txt", "-"},
                            {Unicode, "Ab.txt", "-"},
                            {Unicode, "ЯЮЭ", "-"}};
  const std::map<std::string, std::string> sources = {
      {"resident.bin", smallFile}, {"spread.bin", spreadFile}, {"inner.txt", innerFile}};
  for (int i = 0; i < 12; ++i) made.push_back({CaseFolder, LongName("case " + std::to_string(i), 200), "-"});
  for (int i = 0; i < 3000; ++i)
    made.push_back({Deep, LongName("new " + std::to_string(i * 7919 % 3000), 200), "-"});
  std::string batch;
  for (const Made& m : made) {
    batch += (m.name == "Sub" ? "mkdir\t" : "mkfile\t") + std::to_string(m.folder) + "\t" + m.name;
    if (sources.count(m.name)) batch += "\t" + sources.at(m.name);
    batch += "\n";
  }
  ASSERT_EQ(c.Write("batch", &out, batch), 0) << out.substr(0, 2000);
  const std::vector<std::string> records = Lines(out);
  ASSERT_EQ(records.size(), made.size());
  const uint64_t sub = std::stoull(records[3]), emptyFile = std::stoull(records[0]);
  ASSERT_EQ(c.Write("mkfile " + std::to_string(sub) + " deepest.txt " + innerFile, &out), 0) << out;

  std::map<uint64_t, Names> added;
  std::map<std::string, std::string> paths = KitFiles(c);
  const std::map<uint64_t, std::string> folderPaths = {{Root, ""},           {Links, "Links/"},     {CaseFolder, "Case/"},
                                                       {Unicode, "Unicode/"}, {Deep, "Deep/"},       {newFolder, "NewFolder/"}};
  for (const Made& m : made) {
    added[m.folder].insert(m.name);
    paths[folderPaths.at(m.folder) + m.name] = m.sha;
  }
  added[Root].insert("NewFolder");
  paths["NewFolder"] = "-";
  paths["NewFolder/Sub/deepest.txt"] = Sha(inner, s);
  for (const KitFolder& f : kFolders) {
    SCOPED_TRACE(f.path);
    ExpectListing(before.at(f.record), List(c, f.record, f.path), added[f.record], {});
  }
  const Listing fresh = List(c, newFolder, "NewFolder");
  EXPECT_EQ(fresh.fls, added[newFolder]);
  EXPECT_EQ(fresh.ntfsls, added[newFolder]);
  EXPECT_EQ(fresh.faults, std::vector<std::string>{});
  EXPECT_EQ(List(c, sub, "NewFolder/Sub").fls, Names{"deepest.txt"});
  ExpectNtfs3gFinds(c, paths);

  // Every level of Deep split (the tree grew deeper and each old level
  // holds more nodes); Case's root moved into blocks; Deep's $I30 bitmap
  // grew past its 16 bytes.
  const std::vector<int> deepNow = NodesPerLevel(c, Deep);
  ASSERT_GT(deepNow.size(), deepLevels.size());
  for (std::size_t up = 0; up + 1 < deepLevels.size(); ++up) {
    EXPECT_GT(deepNow[deepNow.size() - 1 - up], deepLevels[deepLevels.size() - 1 - up]) << up << " levels above the leaves";
  }
  EXPECT_GE(NodesPerLevel(c, CaseFolder).size(), 2u);
  std::smatch m;
  const std::string deepStat = Istat(c, Deep);
  ASSERT_TRUE(std::regex_search(deepStat, m, std::regex(R"(\$BITMAP \(176-\d+\)\s+Name: \$I30\s+\S+\s+size: (\d+))")))
      << deepStat;
  EXPECT_GT(std::stoull(m[1]), 16u);

  // The new records as istat reads them.
  const std::string file = Istat(c, emptyFile);
  EXPECT_NE(file.find("Allocated File"), std::string::npos) << file;
  EXPECT_NE(file.find("Links: 1"), std::string::npos) << file;
  EXPECT_NE(file.find("File Modified:\t2006-01-01 00:00:00"), std::string::npos) << file;
  EXPECT_NE(file.find("Accessed:\t2006-01-01 00:00:00"), std::string::npos) << file;
  EXPECT_TRUE(std::regex_search(file, std::regex(R"(\$STANDARD_INFORMATION \(16-\d+\)\s+Name: N/A\s+Resident\s+size: 48)")))
      << file;
  EXPECT_TRUE(std::regex_search(file, std::regex(R"(\$DATA \(128-\d+\)\s+Name: N/A\s+Resident\s+size: 0)"))) << file;
  const std::string folder = Istat(c, newFolder);
  EXPECT_NE(folder.find("Allocated Directory"), std::string::npos) << folder;
  EXPECT_NE(folder.find("$INDEX_ROOT"), std::string::npos) << folder;
  ExpectClean(s, c);
}

// A name the folder holds in any case, and names that are no NTFS names or
// have no code page 866 form, are refused before anything is written.
TEST(NtfsFolderWrite, RefusedNamesChangeNothing) {
  const Scratch s;
  const Copy c(s, "ntfs-names", 0);
  struct Case {
    uint64_t folder;
    std::string name;
    const char* error;
  };
  const Case cases[] = {
      {CaseFolder, "Case.txt", "Error 0x8010"},    {CaseFolder, "CASE.TXT", "Error 0x8010"},
      {CaseFolder, "cASE.txt", "Error 0x8010"},    {Unicode, "ПРИВЕТ.TXT", "Error 0x8010"},
      {Unicode, "ЁЖ", "Error 0x8010"},             {Root, "deep", "Error 0x8010"},
      {Root, "readme.txt", "Error 0x8010"},        {Root, "alongf~1.txt", "Error 0x8010"},
      {Links, "NAME17.TXT", "Error 0x8010"},       {Root, ".", "Error 0x8005"},
      {Root, "..", "Error 0x8005"},                {Root, "a/b", "Error 0x8005"},
      {Root, std::string(256, 'n'), "Error 0x8005"}, {Unicode, "Zażółć", "code page 866"},
  };
  const std::string before = Snapshot(c);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string out;
    EXPECT_NE(c.Write("mkfile " + std::to_string(k.folder) + " " + Q(k.name), &out), 0) << out;
    EXPECT_NE(out.find(k.error), std::string::npos) << out;
    EXPECT_NE(c.Write("mkdir " + std::to_string(k.folder) + " " + Q(k.name), &out), 0) << out;
  }
  EXPECT_TRUE(Unchanged(c, before)) << "the image changed";
  // The longest name there is goes in.
  std::string out;
  EXPECT_EQ(c.Write("mkfile 5 " + std::string(255, 'n'), &out), 0) << out;
  EXPECT_EQ(List(c, Root, "").fls.count(std::string(255, 'n')), 1u);
}

TEST(NtfsFolderWrite, RemovalsReadBackThroughEveryReader) {
  const Scratch s;
  const Copy c(s, "ntfs-names", 0);
  const std::map<uint64_t, Listing> before = ListAll(c);
  // Inner entries of Deep (the root's and one of the next level's) and a
  // leaf's.
  const std::vector<std::string> rootNames = NamesAtDepth(c, Deep, 0), innerNames = NamesAtDepth(c, Deep, 1),
                                 leafNames = NamesAtDepth(c, Deep, 3);
  ASSERT_FALSE(rootNames.empty());
  ASSERT_FALSE(innerNames.empty());
  ASSERT_FALSE(leafNames.empty());
  const Names deepGone = {rootNames[0], innerNames[1], leafNames[2]};
  const std::string longName = "A long file name for testing.txt";
  std::string batch;
  std::set<uint64_t> freed;
  for (const std::string& n : deepGone) {
    freed.insert(c.Record("Deep/" + n));
    batch += "rm\t" + std::to_string(c.Record("Deep/" + n)) + "\n";
  }
  for (const char* path : {"Case/case.txt", "A long file name for testing.txt", "Unicode/Łukasz"}) {
    freed.insert(c.Record(path));
    batch += "rm\t" + std::to_string(c.Record(path)) + "\n";
  }
  // Names of the hard-linked file: one in its base record, one in an
  // extension record, one in another folder.
  batch += "unlink\t68\t64\tname02.txt\nunlink\t68\t64\tname29.txt\nunlink\t68\t5\tlinked.txt\n";
  std::string out;
  ASSERT_EQ(c.Write("batch", &out, batch), 0) << out;

  const std::map<uint64_t, std::pair<Names, Names>> changes = {
      {Root, {{longName, "linked.txt"}, {"ALONGF~1.TXT"}}},
      {Links, {{"name02.txt", "name29.txt"}, {}}},
      {CaseFolder, {{"case.txt"}, {}}},
      {Unicode, {{"Łukasz"}, {}}},
      {Deep, {deepGone, {}}}};
  for (const KitFolder& f : kFolders) {
    SCOPED_TRACE(f.path);
    ExpectListing(before.at(f.record), List(c, f.record, f.path), {}, changes.at(f.record).first,
                  changes.at(f.record).second);
  }
  for (uint64_t r : freed) {
    EXPECT_NE(Istat(c, r).find("Not Allocated File"), std::string::npos) << r;
  }
  const std::string linked = Istat(c, Linked);
  EXPECT_NE(linked.find("Allocated File"), std::string::npos) << linked;
  EXPECT_NE(linked.find("Links: 27"), std::string::npos) << linked;
  const Names unlinked = {"Links/name02.txt", "Links/name29.txt", "linked.txt"};
  std::vector<std::string> absent(unlinked.begin(), unlinked.end());
  for (uint64_t r : freed)
    for (const File& f : c.files)
      if (f.record == r) absent.push_back(f.path);
  ExpectNtfs3gFinds(c, KitFiles(c, freed, unlinked), absent);
  ExpectClean(s, c);

  // Half of what is left of Deep, then the rest, and ntfs-3g removes the
  // emptied folder.
  std::vector<uint64_t> deep;
  for (const File& f : c.files)
    if (f.path.rfind("Deep/", 0) == 0 && !freed.count(f.record)) deep.push_back(f.record);
  std::shuffle(deep.begin(), deep.end(), std::mt19937(42));
  const std::size_t half = deep.size() / 2;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "half of Deep" : "the rest of Deep");
    batch.clear();
    for (std::size_t i = round == 0 ? 0 : half; i < (round == 0 ? half : deep.size()); ++i) {
      batch += "rm\t" + std::to_string(deep[i]) + "\n";
      freed.insert(deep[i]);
    }
    ASSERT_EQ(c.Write("batch", &out, batch), 0) << out;
    Names gone;
    for (const File& f : c.files)
      if (freed.count(f.record) && f.path.rfind("Deep/", 0) == 0) gone.insert(f.path.substr(5));
    ExpectListing(before.at(Deep), List(c, Deep, "Deep"), {}, gone);
    ExpectNtfs3gFinds(c, KitFiles(c, freed, unlinked));
    ExpectClean(s, c);
  }
  EXPECT_TRUE(List(c, Deep, "Deep").order.empty());
  int status = -1;
  out = ntfs_kit::Shell("python3 tools/images/ntfs-tree.py " + Q(c.image) + " rm Deep 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(List(c, Root, "").fls.count("Deep"), 0u);
  ExpectClean(s, c);
}

// Zeroes the INDX blocks of a folder's $INDEX_ALLOCATION where they lie.
void ZeroIndexBlocks(const Copy& c, uint64_t folder) {
  const std::string stat = Istat(c, folder);
  std::istringstream lines(stat);
  std::vector<uint64_t> clusters;
  bool inAllocation = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Type:", 0) == 0) {
      inAllocation = line.find("$INDEX_ALLOCATION") != std::string::npos;
      continue;
    }
    if (!inAllocation || !std::regex_match(line, std::regex(R"([\d ]+)"))) continue;
    std::istringstream words(line);
    for (uint64_t n; words >> n;) clusters.push_back(n);
  }
  ASSERT_FALSE(clusters.empty()) << stat;
  std::string dd;
  for (uint64_t n : clusters)
    dd += "dd if=/dev/zero of=" + Q(c.image) + " bs=4096 seek=" + std::to_string(n) + " count=1 conv=notrunc status=none\n";
  RunShell(dd);
}

TEST(NtfsFolderWrite, RepairListsEveryNameAgain) {
  const Scratch s;
  const Copy c(s, "ntfs-names", 0);
  const std::map<uint64_t, Listing> before = ListAll(c);
  ZeroIndexBlocks(c, Deep);
  ASSERT_NE(RunShell("python3 tests/ntfs/index-tree.py order " + Q(c.image) + " 67 2>&1").find("no index block"),
            std::string::npos);
  // The zeroed folder, the root, the folder of the POSIX pair and the one
  // of 29 names of one file.
  std::string out;
  ASSERT_EQ(c.Write("batch", &out, "repair\t67\nrepair\t5\nrepair\t65\nrepair\t64\n"), 0) << out;
  for (const KitFolder& f : kFolders) {
    SCOPED_TRACE(f.path);
    const Listing now = List(c, f.record, f.path);
    ExpectListing(before.at(f.record), now, {}, {});
  }
  ExpectNtfs3gFinds(c, KitFiles(c));
  ExpectClean(s, c);
}

// The number in a line of the tool's "free" output.
uint64_t FreeFigure(const Copy& c, const std::string& label) {
  std::string out;
  EXPECT_EQ(c.Write("free", &out), 0) << out;
  const std::size_t at = out.find(label);
  return at == std::string::npos ? 0 : std::stoull(out.substr(at + label.size()));
}

// MFT records free for new files: clear bits of the $MFT's $BITMAP from
// record 24 to the record count.
uint64_t FreeMftRecords(const Copy& c) {
  const std::string bitmap = RunShell("icat " + c.Where() + " 0-176");
  std::smatch m;
  const std::string fs = RunShell("fsstat " + c.Where());
  EXPECT_TRUE(std::regex_search(fs, m, std::regex(R"(Range: 0 - (\d+))"))) << fs;
  const uint64_t records = std::stoull(m[1]);
  uint64_t free = 0;
  for (uint64_t r = 24; r < records && r / 8 < bitmap.size(); ++r) free += (uint8_t(bitmap[r / 8]) >> (r % 8) & 1) ? 0 : 1;
  return free;
}

// ntfsresize's accounting of a full volume finds nothing wrong.
void ExpectFullButSound(const Copy& c) {
  const std::string fix = RunShell("ntfsfix -n " + Q(c.image) + " 2>&1");
  EXPECT_NE(fix.find("processed successfully"), std::string::npos) << fix;
  const std::string resize = RunShell("ntfsresize -i -f -v " + Q(c.image) + " 2>&1");
  EXPECT_EQ(resize.find("missing cluster"), std::string::npos) << resize;
  EXPECT_EQ(resize.find("accounting failed"), std::string::npos) << resize;
  EXPECT_NE(resize.find("Volume is full"), std::string::npos) << resize;
}

// No free cluster: the creation that needs a new index block fails with
// 0x8007 and gives its record back. No free record and no cluster to grow
// the $MFT: 0x8007 before anything is written.
TEST(NtfsFolderWrite, FullVolumeAndFullMftGiveNoSpaceAndLeakNothing) {
  const Scratch s;
  const Copy c(s, "ntfs-names", 0);
  std::string out;
  // A folder with room in its blocks for what follows: its names go in and
  // out again, which leaves its allocation with free blocks.
  ASSERT_EQ(c.Write("mkdir 5 Spare", &out), 0) << out;
  const uint64_t spare = std::stoull(out);
  std::string batch;
  for (int i = 0; i < 120; ++i) batch += "mkfile\t" + std::to_string(spare) + "\t" + LongName(std::to_string(i), 200) + "\n";
  ASSERT_EQ(c.Write("batch", &out, batch), 0) << out;
  batch.clear();
  for (const std::string& r : Lines(out)) batch += "rm\t" + r + "\n";
  ASSERT_EQ(c.Write("batch", &out, batch), 0) << out;

  // Every cluster taken.
  ASSERT_EQ(c.Write("size 73 " + std::to_string(FreeFigure(c, "free clusters ") * 4096), &out), 0) << out;
  ASSERT_EQ(FreeFigure(c, "free clusters "), 0u);
  const Listing root = List(c, Root, "");
  // Names into the root until its block is full: the first that needs a
  // block fails.
  int made = 0;
  for (; made < 100; ++made) {
    const int status = c.Write("mkfile 5 " + Q(LongName("full " + std::to_string(made), 120)), &out);
    if (status != 0) break;
  }
  ASSERT_LT(made, 100);
  EXPECT_NE(out.find("Error 0x8007"), std::string::npos) << out;
  Names added;
  for (int i = 0; i < made; ++i) added.insert(LongName("full " + std::to_string(i), 120));
  ExpectListing(root, List(c, Root, ""), added, {});
  ExpectFullButSound(c);
  // The failed creation's record is free again, in its header and in the
  // $MFT's bitmap (the next creation takes it).
  ASSERT_EQ(c.Write("mkfile " + std::to_string(spare) + " probe.txt", &out), 0) << out;
  const uint64_t probe = std::stoull(out);
  ASSERT_EQ(c.Write("rm " + std::to_string(probe), &out), 0) << out;

  // Every record taken, in the folder with room: the free ones, then those
  // the $MFT's allocation still holds past its data, until one fails.
  const uint64_t records = FreeMftRecords(c);
  batch.clear();
  for (uint64_t i = 0; i < records; ++i) batch += "mkfile\t" + std::to_string(spare) + "\tr" + std::to_string(i) + "\n";
  ASSERT_EQ(c.Write("batch", &out, batch), 0) << out;
  ASSERT_EQ(FreeMftRecords(c), 0u);
  bool refused = false;
  for (int i = 0; i < 64 && !refused; ++i) {
    const std::string before = Snapshot(c);
    refused = c.Write("mkfile " + std::to_string(spare) + " grown" + std::to_string(i), &out) != 0;
    if (refused) {
      EXPECT_NE(out.find("Error 0x8007"), std::string::npos) << out;
      EXPECT_TRUE(Unchanged(c, before)) << "the image changed";
    }
  }
  EXPECT_TRUE(refused);
  ExpectFullButSound(c);
}

// The same changes on volumes of other geometries: 64 KiB clusters (index
// blocks smaller than a cluster, their VCNs in sectors), 512-byte clusters,
// 2048-byte sectors, and a volume at sector 63 of a partitioned disk.
struct Geometry {
  const char* kit;
  uint64_t start;
};
void PrintTo(const Geometry& g, std::ostream* os) { *os << g.kit; }
class NtfsFolderWriteGeometry : public testing::TestWithParam<Geometry> {};

TEST_P(NtfsFolderWriteGeometry, CreatesRemovesAndRepairs) {
  const Scratch s;
  const Copy c(s, GetParam().kit, GetParam().start);
  const uint64_t docs = 64;  // DOCS, the kit's one folder
  const auto listing = [&] {
    Copy bare = c;
    bare.image = c.Bare(s);
    bare.start = 0;
    return List(bare, docs, "DOCS");
  };
  const Listing before = listing();
  std::string batch, out;
  Names added;
  for (int i = 0; i < 150; ++i) {
    added.insert(LongName(std::to_string(1000 + i), 180));
    batch += "mkfile\t64\t" + LongName(std::to_string(1000 + i), 180) + "\n";
  }
  ASSERT_EQ(c.Write("batch", &out, batch), 0) << out;
  ExpectListing(before, listing(), added, {});
  const std::vector<std::string> records = Lines(out);
  batch.clear();
  Names removed;
  for (std::size_t i = 0; i < records.size(); i += 2) {
    batch += "rm\t" + records[i] + "\n";
    removed.insert(LongName(std::to_string(1000 + i), 180));
  }
  ASSERT_EQ(c.Write("batch", &out, batch), 0) << out;
  const Names kept = Without(added, removed);
  ExpectListing(before, listing(), kept, {});
  ExpectClean(s, c);
  ASSERT_EQ(c.Write("repair 64", &out), 0) << out;
  ExpectListing(before, listing(), kept, {});
  ExpectClean(s, c);
}

INSTANTIATE_TEST_SUITE_P(Kit, NtfsFolderWriteGeometry,
                         testing::Values(Geometry{"ntfs-c65536", 0}, Geometry{"ntfs-c512", 0},
                                         Geometry{"ntfs-s2048", 0}, Geometry{"ntfs-at-63", 63}),
                         [](const testing::TestParamInfo<Geometry>& i) {
                           std::string n = i.param.kit;
                           for (char& ch : n) ch = isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// A create, a delete and a repair under a disk that stops taking writes
// after N calls, for every N of a dense start (from `first`) and then a
// widening sample up to the N at which the operation completes: ntfsfix
// accepts the volume or repairs it, no cluster in use is marked free, every
// other file reads as before, and a repair of the folders then lists every
// name they listed before: with the new file's once its record holds it,
// without the deleted file's once its record is free.
struct CrashCase {
  const char* name;
  uint64_t first;
  std::vector<KitFolder> folders;
  std::string (*verbs)(const Copy&, const Scratch&);
  const char* deleted;  // a path of the file the operation deletes, if any
  bool creates = false;
};
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

const CrashCase kCrashCases[] = {
    // A file with data into Deep, where the entry splits a full leaf.
    {"Create", 0, {{Deep, "Deep"}},
     [](const Copy&, const Scratch& s) {
       return "mkfile 67 " + Q(LongName("050 crash", 200)) + " " + s.Put("crash.bin", Bytes(9000, 7));
     },
     nullptr, true},
    // The file of 30 names in two folders, with extension records.
    {"Delete", 0, {{Links, "Links"}, {Root, ""}}, [](const Copy&, const Scratch&) { return std::string("rm 68"); },
     "linked.txt"},
    // Its first writes empty one block after another, all alike.
    {"Repair", 24, {{Deep, "Deep"}}, [](const Copy&, const Scratch&) { return std::string("repair 67"); }, nullptr},
};

class NtfsFolderWriteInterrupted : public testing::TestWithParam<CrashCase> {};

TEST_P(NtfsFolderWriteInterrupted, LeavesAVolumeNtfsfixAcceptsAndARepairListsEveryName) {
  const CrashCase& k = GetParam();
  const Scratch s;
  const Copy original(s, "ntfs-names", 0, "original.img");
  std::map<uint64_t, Listing> before;
  for (const KitFolder& f : k.folders) before[f.record] = List(original, f.record, f.path);
  const uint64_t target = k.deleted ? original.Record(k.deleted) : 0;
  // The deleted file's names, folder by folder.
  std::map<uint64_t, Names> names;
  for (const File& f : original.files) {
    if (f.record != target || !k.deleted) continue;
    const std::size_t slash = f.path.rfind('/');
    names[slash == std::string::npos ? Root : Links].insert(slash == std::string::npos ? f.path : f.path.substr(slash + 1));
  }
  bool completed = false;
  for (uint64_t n = k.first; !completed; n = n < 24 ? n + 1 : n + n / 4) {
    SCOPED_TRACE("writes allowed: " + std::to_string(n));
    ASSERT_LT(n, 100000u);
    Copy c(s, "ntfs-names", 0);
    std::string out;
    completed = c.Write("--fail-writes-after " + std::to_string(n) + " " + k.verbs(c, s), &out) == 0;
    ExpectAcceptedOrRepaired(c, out);
    ExpectClean(s, c, true);
    const bool freed = k.deleted && Istat(c, target).find("Not Allocated File") != std::string::npos;
    if (completed && k.deleted) {
      EXPECT_TRUE(freed);
    }
    for (const KitFolder& f : k.folders) {
      SCOPED_TRACE(f.path);
      ASSERT_EQ(c.Write("repair " + std::to_string(f.record), &out), 0) << out;
      const Listing now = List(c, f.record, f.path);
      Names added;
      if (k.creates)
        for (const std::string& name : now.fls)
          if (!before[f.record].fls.count(name)) added.insert(name);
      EXPECT_LE(added.size(), 1u);
      if (completed && k.creates) {
        EXPECT_EQ(added.size(), 1u);
      }
      ExpectListing(before[f.record], now, added, freed ? names[f.record] : Names{});
    }
    ExpectNtfs3gFinds(c, KitFiles(c, freed ? std::set<uint64_t>{target} : std::set<uint64_t>{}));
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Kit, NtfsFolderWriteInterrupted, testing::ValuesIn(kCrashCases),
                         [](const testing::TestParamInfo<CrashCase>& i) { return std::string(i.param.name); });

}  // namespace
