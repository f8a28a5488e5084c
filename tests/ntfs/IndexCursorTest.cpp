/*
 * Checks folder index walks and searches on mounted images against readings made without the
 * engine, by a Python script and command line tools, and then repeats them on damaged copies and
 * with failing allocations. OpenFolder gives a handle, Enumerate and Search drive an IndexCursor
 * over it, and a cursor that started successfully is closed again before the handle goes. The
 * first walk over a handle leaves attributes loaded in it, so free heap is measured after that
 * walk and must be the same at the end. The last tests run the command line reader on an image and
 * compare its printed output with the same script.
 */
#include "ntfs/IndexCursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/MessageLine.h"
#include "host/Heap.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/NameCollation.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/UpcaseTable.h"
#include "tests/ntfs/MountedVolume.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/support/NtfsKit.h"

namespace {

// Makes one shell word of the text. A quote inside closes the string, adds an escaped quote and
// opens it again, so a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Equality leaves out `lower`, because Enumerate leaves that field blank while IndexOrder fills
// it; lists from the two can still be compared directly.
struct Named {
  int64_t record = -1;
  std::string name;
  std::string lower;  // Python's lower case of the name
  bool operator==(const Named& o) const { return record == o.record && name == o.name; }
};
void PrintTo(const Named& n, std::ostream* os) { *os << n.record << " " << n.name; }

// The folder's entries in index order, read by tests/ntfs/index-tree.py
// without the engine.
std::vector<Named> IndexOrder(const std::string& image, int64_t folder) {
  std::vector<Named> out;
  std::istringstream lines(ntfs_kit::Shell("python3 tests/ntfs/index-tree.py order " + Quote(image) + " " +
                                           std::to_string(folder)));
  std::string line;
  while (std::getline(lines, line)) {
    Named n;
    // The line holds record, name and lower case name, split by tabs. "70<tab>A.txt<tab>a.txt"
    // gives 70, "A.txt" and "a.txt".
    const std::size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
    n.record = std::stoll(line.substr(0, tab));
    n.name = line.substr(tab + 1, tab2 - tab - 1);
    n.lower = line.substr(tab2 + 1);
    out.push_back(n);
  }
  return out;
}

// The names ntfsls lists in a folder: its Win32 and POSIX names, and its DOS
// names (-x), without "." and "..".
std::set<std::string> NtfslsNames(const std::string& image, const std::string& path) {
  std::set<std::string> names;
  // Two runs, the second with -x, are merged in one set, so a name printed by both counts once.
  // The output order is lost, which is why order is checked against the script instead.
  for (const char* dos : {"", "-x "}) {
    std::istringstream lines(ntfs_kit::Shell("PATH=\"$PATH:/sbin:/usr/sbin\" ntfsls -s -a " + std::string(dos) +
                                             "-p " + Quote(path) + " " + Quote(image)));
    std::string line;
    while (std::getline(lines, line))
      if (line != "." && line != "..") names.insert(line);
  }
  return names;
}

// Keeps a folder open for one scope. `file` must stay declared before `result`, since members are
// built in that order and the initializer of `result` opens into `file`. Tests declare it after
// their MountedVolume, so the handle is closed before the volume object is destroyed.
struct OpenFolder {
  NtfsFile file;
  NtfsResult result;
  OpenFolder(NtfsVolume* v, int32_t record) : result(OpenFile(file, v, record)) {}
  ~OpenFolder() { CloseFile(file); }
};

// Collects the real entries of a walk. When the walk breaks off, the entries met so far are
// returned and `error` tells why, so a caller has to look at both.
std::vector<Named> Enumerate(NtfsFile& folder, NtfsResult& error) {
  std::vector<Named> out;
  IndexCursor c;
  // A start that fails is not followed by FindCloseEntry: it has to release what it took by
  // itself, which the memory shortage test checks.
  if (!FindFirstEntry(c, folder, error)) return out;
  // The cursor already stands on an entry after FindFirstEntry, so the body comes before the first
  // step. That entry may be an end entry, which has no name and is passed over.
  do {
    if (c.IsReal)
      out.push_back({IndexEntryRecord(c.Entry()), ntfs_test::Utf8FromUtf16(IndexEntryName(c.Entry())), ""});
  } while (FindNextEntry(c, error));
  FindCloseEntry(c);
  return out;
}

// The record a search finds, -1 when absent, -2 on an error (in `error`).
int64_t Search(NtfsFile& folder, const std::string& name, NtfsResult& error,
               IndexMatch match = IndexMatch::NoCase) {
  const std::vector<std::byte> key = ntfs_test::Utf16FromUtf8(name);
  IndexCursor c;
  bool found = false;
  // Failure and absence stay apart here: a failed search returns -2 without closing the cursor,
  // while a completed one is closed below whether or not it found the name.
  if (!FindEntry(c, folder, key, found, error, match)) return -2;
  const int64_t record = found ? IndexEntryRecord(c.Entry()) : -1;
  if (found) {
    // Holds for Exact searches too, as equal names also compare equal without case. The comparison
    // uses the table the volume has at this moment, which one test sets to null.
    EXPECT_EQ(CompareNamesNoCase(IndexEntryName(c.Entry()), key, folder.Volume->Upcase), 0);
  }
  FindCloseEntry(c);
  return record;
}

// One folder under its two addresses: `path` is given to ntfsls, `record` to the script and the
// engine, so both must mean the same folder. `image` needs a five-character prefix such as
// "ntfs-", which Name cuts off.
struct KitFolder {
  const char* image;
  const char* path;
  int32_t record;
};
void PrintTo(const KitFolder& f, std::ostream* os) { *os << f.image << f.path; }

const KitFolder kFolders[] = {
    {"ntfs-names", "/", 5},           {"ntfs-names", "/Case", 65},          {"ntfs-names", "/Unicode", 66},
    {"ntfs-names", "/Deep", 67},      {"ntfs-names", "/Links", 64},         {"ntfs-c65536", "/", 5},
    {"ntfs-c65536", "/DOCS", 64},     {"ntfs-c65536-index", "/Many", 64},   {"ntfs-c65536-index", "/Few", 65},
};

class KitFolderIndex : public testing::TestWithParam<KitFolder> {};

// Walks the folder twice, compares the order with the script and the set of names with ntfsls,
// then searches for each expected name as stored, in lower case and with ASCII capitals.
TEST_P(KitFolderIndex, EnumeratesInIndexOrderAndFindsEveryNameInExactAndLowerCase) {
  const KitFolder& f = GetParam();
  const std::string image = ntfs_kit::Image(f.image);
  ASSERT_FALSE(image.empty());
  const std::vector<Named> expected = IndexOrder(image, f.record);
  ASSERT_FALSE(expected.empty());
  ntfs_test::MountedVolume m(image);
  ASSERT_TRUE(m.ok());
  // Without this table the comparisons fall back to the built-in ones, and the searches below
  // would no longer test the volume's own order.
  ASSERT_NE(m.volume()->Upcase, nullptr) << "the volume's $UpCase is not loaded";
  OpenFolder folder(m.volume(), f.record);
  ASSERT_EQ(folder.result, NtfsOk);

  NtfsResult error = NtfsOk;
  const std::vector<Named> got = Enumerate(folder.file, error);
  EXPECT_EQ(error, NtfsOk);
  // The walk leaves the index's attributes loaded in the folder's handle,
  // and nothing else.
  const std::size_t heapFree = host::HeapFreeTotal();
  EXPECT_EQ(Enumerate(folder.file, error), got);
  EXPECT_EQ(got, expected);

  // "." is left out because NtfslsNames drops it as well.
  std::set<std::string> names;
  for (const Named& n : got)
    if (n.name != ".") names.insert(n.name);
  EXPECT_EQ(names, NtfslsNames(image, f.path));

  // Names that differ in case alone share one lower case form, so this map keeps several records
  // for a key. In /Case, "case.txt" leads to both 74 and 75.
  std::multimap<std::string, int64_t> byLower;
  std::map<std::string, int64_t> byName;
  for (const Named& n : expected) {
    byLower.emplace(n.lower, n.record);
    byName.emplace(n.name, n.record);
  }
  for (const Named& n : expected) {
    EXPECT_EQ(Search(folder.file, n.name, error), n.record) << n.name;
    EXPECT_EQ(error, NtfsOk);
    EXPECT_EQ(Search(folder.file, n.name, error, IndexMatch::Exact), n.record) << n.name;
    // In lower case: the entry of that exact name when there is one, else
    // one of the names equal to it without regard to case.
    const int64_t lower = Search(folder.file, n.lower, error);
    EXPECT_EQ(error, NtfsOk);
    const auto exact = byName.find(n.lower);
    if (exact != byName.end()) {
      EXPECT_EQ(lower, exact->second) << n.lower;
    } else {
      // No entry has this exact spelling, so whichever case variant the search meets first is
      // right; the test accepts a record of any of them.
      std::set<int64_t> candidates;
      for (auto [it, end] = byLower.equal_range(n.lower); it != end; ++it) candidates.insert(it->second);
      EXPECT_EQ(candidates.count(lower), 1u) << n.lower << " found " << lower;
      // The same spelling that NoCase has just found must be a plain miss for Exact.
      EXPECT_EQ(Search(folder.file, n.lower, error, IndexMatch::Exact), -1) << n.lower;
    }
    // With its ASCII letters in upper case (README.TXT, Case.txt): the
    // walk goes on past such an entry in the index's own order.
    std::string upper = n.name;
    // Bytes of a multi-byte UTF-8 character lie outside a to z and stay as they are, so "Łukasz"
    // becomes "ŁUKASZ" with its first letter intact.
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    const auto upperExact = byName.find(upper);
    const int64_t upperFound = Search(folder.file, upper, error);
    if (upperExact != byName.end()) {
      EXPECT_EQ(upperFound, upperExact->second) << upper;
    } else {
      std::set<int64_t> candidates;
      // Looked up by `n.lower`, since raising ASCII letters does not change the lower case form of
      // the name.
      for (auto [it, end] = byLower.equal_range(n.lower); it != end; ++it) candidates.insert(it->second);
      EXPECT_EQ(candidates.count(upperFound), 1u) << upper << " found " << upperFound;
    }
  }
  // Names that are not there, before, between and after the others.
  for (const char* absent : {"", "!", "0", "zzzzzzzzzz", "\xEF\xBF\xBF", "Case.txt.", "DEEP2"})
    if (!byName.count(absent) && !byLower.count(absent)) {
      // A miss is -1 with NtfsOk, for the empty name as well. The condition above skips a probe
      // that this folder happens to contain.
      EXPECT_EQ(Search(folder.file, absent, error), -1) << absent;
      EXPECT_EQ(error, NtfsOk);
    }
  EXPECT_EQ(host::HeapFreeTotal(), heapFree) << "the cursor left blocks behind";
}

// GoogleTest takes only letters, digits and underscores in these suffixes, and they must differ
// from each other. "ntfs-c65536-index" with "/Many" becomes "c65536_index_Many". The cast keeps
// negative char values out of isalnum.
std::string Name(const testing::TestParamInfo<KitFolder>& p) {
  std::string n = std::string(p.param.image + 5) + p.param.path;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}
INSTANTIATE_TEST_SUITE_P(Kit, KitFolderIndex, testing::ValuesIn(kFolders), Name);

// Walks a folder whose tree has three levels of blocks below the root and checks the cursor's own
// counters, then follows a search for an absent name step by step.
TEST(IndexCursor, WalksEveryLevelAndCountsTheBlocksItLeaves) {
  const std::string image = ntfs_kit::Image("ntfs-names");
  ntfs_test::MountedVolume m(image);
  ASSERT_TRUE(m.ok());
  OpenFolder deep(m.volume(), 67);
  ASSERT_EQ(deep.result, NtfsOk);
  NtfsResult error = NtfsOk;
  IndexCursor c;
  ASSERT_TRUE(FindFirstEntry(c, deep.file, error));
  EXPECT_EQ(c.BlockCount, 103u);
  EXPECT_EQ(c.VcnsPerBlock, 1u);
  EXPECT_EQ(c.Depth, 3);  // the leftmost leaf, below the root and two levels
  EXPECT_TRUE(c.IsReal);
  int ends = 0, real = 0;
  uint16_t deepest = 0;
  std::set<int64_t> positions;
  do {
    deepest = std::max(deepest, c.Depth);
    if (c.IsReal) {
      ++real;
      // insert reports false for a position already in the set, so an entry visited twice fails
      // here even if the totals below still came out right.
      EXPECT_TRUE(positions.insert(c.Position).second) << "position met twice";
    } else {
      ++ends;
    }
  } while (FindNextEntry(c, error));
  EXPECT_EQ(error, NtfsOk);
  EXPECT_EQ(real, 600);
  // The 103 blocks and the root make 104 nodes.
  EXPECT_EQ(ends, 104);  // one a node
  // Equal to BlockCount above: the walk has left as many blocks as the index has.
  EXPECT_EQ(c.BlocksFinished, 103u);
  EXPECT_EQ(deepest, 3);
  // The walk ends in the root, so the cursor has climbed back from the leaves to depth 0.
  EXPECT_EQ(c.Depth, 0);
  FindCloseEntry(c);

  // A search stops at the leaf where the name would go.
  const std::vector<std::byte> after = ntfs_test::Utf16FromUtf8("599 b");
  ASSERT_TRUE(FindFirstEntry(c, deep.file, after, error));
  // State stays 1 while the search has further to go. The loop also ends when a step fails, so the
  // state is checked afterwards.
  while (c.State == 1 && FindNextEntry(c, error)) {
  }
  EXPECT_EQ(c.State, -1);
  // The cursor stops on the end entry of a leaf: the name sorts after the real entries there.
  // Another step from here returns false but is no error.
  EXPECT_FALSE(c.IsReal);
  EXPECT_EQ(c.Depth, 3);
  EXPECT_FALSE(FindNextEntry(c, error));
  EXPECT_EQ(error, NtfsOk);
  FindCloseEntry(c);
}

TEST(IndexCursor, SortsByTheVolumesUpperCaseAndNotTheBuiltInTables) {
  const std::string image = ntfs_kit::Image("ntfs-names");
  ntfs_test::MountedVolume m(image);
  ASSERT_TRUE(m.ok());
  OpenFolder unicode(m.volume(), 66);
  ASSERT_EQ(unicode.result, NtfsOk);
  NtfsResult error = NtfsOk;
  EXPECT_EQ(Search(unicode.file, "\xC5\x81ukasz", error), 78);  // Łukasz
  EXPECT_EQ(Search(unicode.file, "\xC5\x82ukasz", error), 78);  // łukasz
  // The literal is split because a hex escape takes all hex digits that follow, and "A" would be
  // read as part of \xBF.
  EXPECT_EQ(Search(unicode.file, "\xC3\xBF" "A", error), 79);   // ÿA
  // Ł and ÿ upper-case only through the volume's table: with the built-in
  // tables the search stops before them.
  UpcaseTable* own = m.volume()->Upcase;
  // Up to the line that puts the table back, the checks are EXPECT and not ASSERT, so a failed one
  // cannot leave the test with the volume's pointer still null.
  m.volume()->Upcase = nullptr;
  EXPECT_EQ(Search(unicode.file, "\xC5\x81ukasz", error), -1);
  EXPECT_EQ(Search(unicode.file, "\xC3\xBF" "a", error), -1);
  // This name is still found through the built-in tables, which shows that the two misses above
  // come from the missing table and not from a search that fails altogether.
  EXPECT_EQ(Search(unicode.file, "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", error), 81);  // Ёлка
  m.volume()->Upcase = own;
}

TEST(IndexCursor, AMountLoadsTheVolumesUpperCaseTable) {
  const std::string image = ntfs_kit::Image("ntfs-names");
  const std::string bytes = ntfs_kit::Shell("icat " + Quote(image) + " 10");
  ASSERT_EQ(bytes.size(), UpcaseDataSize);
  ntfs_test::MountedVolume m(image);
  ASSERT_TRUE(m.ok());
  const UpcaseTable* t = m.volume()->Upcase;
  ASSERT_NE(t, nullptr);
  // The units are stored low byte first: bytes 41 00 give 0x0041. The casts to uint8_t keep a byte
  // from 0x80 up from being sign-extended into the high half.
  for (uint32_t u = 0; u < UpcaseUnits; ++u)
    ASSERT_EQ(UpcaseUnit(t, uint16_t(u)), uint16_t(uint8_t(bytes[2 * u]) | uint8_t(bytes[2 * u + 1]) << 8)) << u;
}

// A copy of a kit image for one test to damage; removed with the object.
class ImageCopy {
 public:
  // The file name depends on the tag alone, so copies that exist at the same time need different
  // tags. A file left by an interrupted run is overwritten.
  ImageCopy(const std::string& kit, const std::string& tag) {
    const std::string image = ntfs_kit::Image(kit);
    path_ = ntfs_kit::BinaryDir() + "/index-" + tag + ".img";
    std::filesystem::copy_file(image, path_, std::filesystem::copy_options::overwrite_existing);
  }
  // A test declares the copy before the MountedVolume on it, so the volume object is gone by the
  // time the file is removed.
  ~ImageCopy() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }
  // index-tree.py damage on the copy.
  void Damage(int64_t folder, const std::string& how) const {
    // `how` goes into the command unquoted, so that its words arrive as separate arguments. If the
    // script fails, the ASSERT ends this function only, and the calling test carries on.
    int status = 0;
    const std::string out = ntfs_kit::Shell("python3 tests/ntfs/index-tree.py damage " + Quote(path_) + " " +
                                                std::to_string(folder) + " " + how + " 2>&1",
                                            &status);
    ASSERT_EQ(status, 0) << out;
  }

 private:
  std::string path_;
};

TEST(IndexCursor, AVolumeWhoseUpperCaseTableIsDamagedFallsBackToTheBuiltInTables) {
  ImageCopy copy("ntfs-names", "upcase-zeroed");
  // Zeros over the clusters of $UpCase's data.
  int status = 0;
  // Takes the cluster numbers istat prints below the $DATA heading, up to the first line that is
  // not digits and spaces, and zeroes 4096 bytes at cluster * 4096. That suits an image with 4 KiB
  // clusters only. The program stands in single quotes for the shell, so it must not contain any
  // itself.
  const std::string out = ntfs_kit::Shell(
      "python3 -c 'import re, subprocess, sys\n"
      "out = subprocess.run([\"istat\", sys.argv[1], \"10\"], capture_output=True, text=True).stdout\n"
      "data = out[out.index(\"$DATA (128-1)\"):]\n"
      "with open(sys.argv[1], \"r+b\") as f:\n"
      "    for line in data.splitlines()[1:]:\n"
      "        if not re.match(r\"^[0-9 ]+$\", line): break\n"
      "        for c in line.split(): f.seek(int(c) * 4096); f.write(bytes(4096))' " +
          Quote(copy.path()) + " 2>&1",
      &status);
  ASSERT_EQ(status, 0) << out;
  ntfs_test::MountedVolume m(copy.path());
  ASSERT_TRUE(m.ok());
  // The mount still succeeds; a null table is what makes later comparisons use the built-in ones.
  EXPECT_EQ(m.volume()->Upcase, nullptr);
  EXPECT_STREQ(MessageLine.text, "Error loading UpCase; names are compared through the built-in tables");
  OpenFolder root(m.volume(), 5);
  ASSERT_EQ(root.result, NtfsOk);
  NtfsResult error = NtfsOk;
  EXPECT_EQ(Search(root.file, "readme.txt", error), 73);
  EXPECT_EQ(Search(root.file, "UNICODE", error), 66);
  // The expected count is read from the damaged copy itself, whose folder index the zeroing did
  // not touch.
  EXPECT_EQ(Enumerate(root.file, error).size(), IndexOrder(copy.path(), 5).size());
  EXPECT_EQ(error, NtfsOk);
}

// The nodes of Deep (record 67) of ntfs-names: VCN -> its children.
std::map<int64_t, std::vector<int64_t>> DeepNodes(const std::string& image) {
  std::map<int64_t, std::vector<int64_t>> nodes;
  std::istringstream lines(ntfs_kit::Shell("python3 tests/ntfs/index-tree.py nodes " + Quote(image) + " 67"));
  std::string line;
  while (std::getline(lines, line)) {
    // Indented lines hold a node's names. The others hold its VCN, depth, entry count and
    // children, with -1 as the VCN of the root. A leaf lists no child and so gets no key in the
    // map.
    if (line.empty() || line[0] == ' ') continue;
    std::istringstream words(line);
    int64_t vcn = 0, depth = 0, count = 0, child = 0;
    words >> vcn >> depth >> count;
    while (words >> child) nodes[vcn].push_back(child);
  }
  return nodes;
}

// The first name below the block `vcn` of Deep in index order.
std::string FirstNameUnder(const std::string& image, int64_t vcn) {
  std::istringstream lines(ntfs_kit::Shell("python3 tests/ntfs/index-tree.py nodes " + Quote(image) + " 67"));
  std::string line;
  bool in = false;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // An unindented line begins a node and decides whether the indented lines after it belong to
    // `vcn`; the first of those gives the name behind its tab. With no match the result is empty,
    // which the caller asserts against.
    if (line[0] != ' ') {
      std::istringstream words(line);
      int64_t v = 0;
      words >> v;
      in = v == vcn;
    } else if (in) {
      return line.substr(line.find('\t') + 1);
    }
  }
  return "";
}

TEST(IndexCursor, DamagedBlocksEndTheWalkWithBadRecord) {
  const std::string kit = ntfs_kit::Image("ntfs-names");
  const std::map<int64_t, std::vector<int64_t>> nodes = DeepNodes(kit);
  // The second child gives a subtree apart from the damaged path, so names there must remain
  // reachable.
  ASSERT_EQ(nodes.at(-1).size(), 2u);
  // Root -> top -> middle -> leaf, down the leftmost path.
  const int64_t top = nodes.at(-1)[0], middle = nodes.at(top)[0], leaf = nodes.at(middle)[0];
  const int64_t sibling = nodes.at(middle)[1];
  const std::string inLeaf = FirstNameUnder(kit, leaf);
  const std::string elsewhere = FirstNameUnder(kit, nodes.at(-1)[1]);
  ASSERT_FALSE(inLeaf.empty());
  ASSERT_FALSE(elsewhere.empty());
  struct Case {
    const char* what;
    std::string damage;
    std::string fails;  // a name whose search meets the damage
    bool enumerationFails = true;
  };
  // A damage string names the block to change, then the kind and its arguments. "child A B" turns
  // the pointer to A into one to B. With the loop, a search would go from top to middle and back
  // to top for ever if the cursor did not notice. With the shared child, a walk enters the leaf
  // twice and must fail, whereas a search goes down one path.
  const Case cases[] = {
      {"torn", std::to_string(leaf) + " torn", inLeaf},
      {"own-vcn", std::to_string(leaf) + " ownvcn " + std::to_string(leaf + 1), inLeaf},
      {"name-length", std::to_string(leaf) + " namelen", inLeaf},
      // A child that points back at an ancestor.
      {"loop", std::to_string(middle) + " child " + std::to_string(leaf) + " " + std::to_string(top), inLeaf},
      // Two entries that point at one child: a search still works.
      {"shared-child",
       std::to_string(middle) + " child " + std::to_string(sibling) + " " + std::to_string(leaf), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageCopy copy("ntfs-names", std::string("damaged-") + c.what);
    copy.Damage(67, c.damage);
    ntfs_test::MountedVolume m(copy.path());
    ASSERT_TRUE(m.ok());
    OpenFolder deep(m.volume(), 67);
    ASSERT_EQ(deep.result, NtfsOk);
    NtfsResult error = NtfsOk;
    Enumerate(deep.file, error);
    EXPECT_EQ(error, c.enumerationFails ? ErrBadRecord : NtfsOk);
    // Measured after one failed walk, which has loaded the folder's attributes; the failing walk
    // and searches that follow must give back what they allocate.
    const std::size_t heapFree = host::HeapFreeTotal();
    Enumerate(deep.file, error);
    if (!c.fails.empty()) {
      EXPECT_EQ(Search(deep.file, c.fails, error), -2);
      EXPECT_EQ(error, ErrBadRecord);
    }
    // The rest of the index is still found.
    EXPECT_GE(Search(deep.file, elsewhere, error), 85);
    // `error` still held ErrBadRecord from the steps before, so a successful search has to reset
    // it.
    EXPECT_EQ(error, NtfsOk);
    EXPECT_EQ(host::HeapFreeTotal(), heapFree);
  }
}

TEST(IndexCursor, ReportsAFolderWithoutIndexAndMemoryShortage) {
  const std::string image = ntfs_kit::Image("ntfs-names");
  ntfs_test::MountedVolume m(image);
  ASSERT_TRUE(m.ok());
  OpenFolder file(m.volume(), 73);  // README.TXT
  ASSERT_EQ(file.result, NtfsOk);
  NtfsResult error = NtfsOk;
  IndexCursor c;
  EXPECT_FALSE(FindFirstEntry(c, file.file, error));
  EXPECT_EQ(error, ErrInvalid);

  OpenFolder deep(m.volume(), 67);
  ASSERT_EQ(deep.result, NtfsOk);
  // Gives the list to compare with and also loads the attributes, so that the heap figure taken
  // next is a steady one.
  const std::vector<Named> whole = Enumerate(deep.file, error);
  ASSERT_EQ(error, NtfsOk);
  const std::size_t heapFree = host::HeapFreeTotal();
  int failures = 0;
  // Fails the first allocation of a walk, then the second, and so on, until a walk finishes with
  // fewer than k allocations.
  for (uint64_t k = 1; k < 64; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    host::FailHeapAllocation(k);
    const uint64_t before = host::HeapAllocations();
    const std::vector<Named> got = Enumerate(deep.file, error);
    const bool hit = host::HeapAllocations() - before >= k;
    host::FailHeapAllocation(0);
    // Success is accepted even when an allocation failed, but then the list must be whole: a
    // shortened list with NtfsOk would hide the loss.
    if (error == NtfsOk) {
      EXPECT_EQ(got, whole);
    } else {
      EXPECT_EQ(error, ErrNoMemory);
      ++failures;
    }
    EXPECT_EQ(host::HeapFreeTotal(), heapFree) << "a leak";
    if (!hit) break;
  }
  // Guards the test itself: if hardly any walk failed, the injected failures never reached the
  // cursor's allocations.
  EXPECT_GT(failures, 2);
}

}  // namespace

namespace {

// `args` is passed unquoted, so callers quote the names in it. Error output is dropped, and the
// exit status is what tells a failure.
std::string NtfsRead(const std::string& image, const std::string& args, int& status) {
  return ntfs_kit::Shell(ntfs_kit::BinaryDir() + "/tests/ntfs/brindemar-ntfsread " + Quote(image) + " 0 " + args +
                             " 2>/dev/null",
                         &status);
}

TEST(NtfsReadTool, ListsAFolderInIndexOrderAndFindsNamesAsTheVolumeCollates) {
  const std::string image = ntfs_kit::Image("ntfs-names");
  ASSERT_FALSE(image.empty());
  int status = 0;
  for (int64_t folder : {5, 66, 67}) {
    std::string expected;
    for (const Named& n : IndexOrder(image, folder)) expected += std::to_string(n.record) + "\t" + n.name + "\n";
    EXPECT_EQ(NtfsRead(image, "ls " + std::to_string(folder), status), expected) << folder;
    EXPECT_EQ(status, 0);
  }
  struct Case {
    int64_t folder;
    const char* name;
    const char* out;  // "" when not there
  };
  // An exact spelling wins over a case variant: "case.txt" gives 75 although "Case.txt" (74)
  // equals it without case. "CASE.TXT" matches neither exactly and gives 74.
  const Case cases[] = {
      {65, "Case.txt", "74\n"},      {65, "case.txt", "75\n"},     {65, "CASE.TXT", "74\n"},
      {66, "\xC5\x82ukasz", "78\n"}, {5, "readme.txt", "73\n"},    {5, "alongf~1.txt", "72\n"},
      {5, ".", "5\n"},               {5, "$mft", "0\n"},           {65, "cases.txt", ""},
      {67, "600", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NtfsRead(image, "find " + std::to_string(c.folder) + " " + Quote(c.name), status), c.out) << c.name;
    // The tool must report success exactly when a record is expected, so a miss shows in the
    // status as well as in the empty output.
    EXPECT_EQ(status == 0, *c.out != 0) << c.name;
  }
  NtfsRead(image, "ls 73", status);  // a file, no folder
  EXPECT_NE(status, 0);
}

}  // namespace
