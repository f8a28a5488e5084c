// brindemar-fatread against the independent readers on every FAT volume of
// the image kit: info against fsstat; ls of every folder against fls
// (deleted entries too), the live names against mdir -b (fls cuts long
// names after 247 characters), sizes and start clusters against istat; cat
// of every file against icat and, for live files, mtype. Then the looping
// chains, with fsck.fat -n as witness, and the tool's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/fat/FatKit.h"

namespace {

using namespace fat_test;

// One line of our ls.
struct Listed {
  bool folder = false;
  bool deleted = false;
  int64_t cluster = 0;
  uint64_t size = 0;
  std::string name;
};

// The tool's standard error is folded into the output, so an error text turns up as a line that
// does not match the row pattern and fails the test with its wording. `ok` receives Shell's
// verdict and is left for the caller to judge.
std::vector<Listed> OurListing(const KitVolume& v, const std::string& folder, bool* ok) {
  std::vector<Listed> lines;
  std::istringstream out(Shell(Tool() + " " + v.ToolArgs() + " ls " + Quote("/" + folder) + " 2>&1", ok));
  std::string line;
  // Tabs separate kind, deleted mark, cluster, size and name. The name comes last and takes the
  // rest of the line, so blanks or tabs within it do no harm.
  const std::regex row(R"(^([df])\t([-*])\t(\d+)\t(\d+)\t(.*)$)");
  while (std::getline(out, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) {
      ADD_FAILURE() << "ls /" << folder << ": " << line;
      // A line that does not parse is left out of the result, so the callers' comparison of counts
      // with fls fails as well.
      continue;
    }
    lines.push_back({m[1] == "d", m[2] == "*", std::stoll(m[3]), std::stoull(m[4]), m[5]});
  }
  return lines;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is C3 A9: C3 counts and
// A9 does not, which gives 1.
std::size_t Characters(const std::string& utf8) {
  return std::size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// fls's name for ours: the same, or its first 247 characters.
bool SameAsFls(const std::string& ours, const std::string& fls) {
  // The prefix is accepted only at exactly 247 characters; without that condition any name of ours
  // that merely begins with fls's would pass.
  return ours == fls || (Characters(fls) == 247 && ours.rfind(fls, 0) == 0);
}

// The folders of a volume as fls finds them, the root first; `deleted`
// for one that is deleted or lies in a deleted one.
struct Folder {
  std::string path;
  bool deleted = false;
};
// Needs each folder's entry to come before those inside it: the deleted state is looked up among
// the folders gathered so far, and a parent that is not there yet counts as live.
std::vector<Folder> Folders(const std::vector<FlsEntry>& entries) {
  std::vector<Folder> folders = {{"", false}};
  for (const FlsEntry& e : entries) {
    if (!e.folder) continue;
    bool inDeleted = false;
    // The search does not stop at a match, so where two folders share a path the later one
    // decides.
    for (const Folder& f : folders)
      if (f.path == e.parent) inDeleted = f.deleted;
    // Being deleted is handed down: with A deleted and B inside it, A/B is marked deleted even if
    // its own entry is not, and folders below A/B inherit it in turn.
    folders.push_back({e.parent.empty() ? e.name : e.parent + "/" + e.name, e.deleted || inDeleted});
  }
  return folders;
}

// Keeps the order of `entries`, because the tests pair these with the lines of our ls by index.
std::vector<FlsEntry> InFolder(const std::vector<FlsEntry>& entries, const std::string& folder) {
  std::vector<FlsEntry> in;
  for (const FlsEntry& e : entries)
    if (e.parent == folder) in.push_back(e);
  return in;
}

// Paths carry no leading slash and the root is the empty string, so README.TXT in the root stays
// README.TXT; callers put "/" or "::/" in front.
std::string Child(const std::string& folder, const std::string& name) { return folder.empty() ? name : folder + "/" + name; }

// The files whose chains fat-loop damaged on purpose.
bool Circular(const KitVolume& v, const std::string& path) {
  // These files cannot be read to their full size, so the whole-file comparison passes over them;
  // a test of their own checks the bytes before the loop.
  return v.name == "fat-loop" && (path == "LOOP.BIN" || path == "SELF.BIN" || path == "SPLIT.BIN");
}

// The parameter is the name of a kit image. Each test walks the volumes of that image itself, with
// the volume's name in the trace.
class FatReadToolOnKit : public ::testing::TestWithParam<std::string> {};

TEST(FatReadTool, KitListCoversEveryFatImage) {
  std::istringstream list(Shell("tools/images/make --list"));
  std::string line;
  while (std::getline(list, line)) {
    const std::string name = line.substr(0, line.find(':'));
    if (name.rfind("fat", 0) != 0) continue;
    // The iterators come from separate calls, so FatKitImages() has to hand out one and the same
    // container each time.
    EXPECT_NE(std::find(FatKitImages().begin(), FatKitImages().end(), name), FatKitImages().end()) << name;
  }
}

TEST_P(FatReadToolOnKit, InfoEqualsFsstat) {
  for (const KitVolume& v : VolumesOf(GetParam())) {
    SCOPED_TRACE(v.name);
    bool ok = false;
    const std::string info = Shell(Tool() + " " + v.ToolArgs() + " info 2>&1", &ok);
    // Stops here on failure, since the code below turns fields of this text into numbers and
    // std::stoull throws when there are no digits.
    ASSERT_TRUE(ok) << info;
    const std::string fs = Shell("fsstat " + v.Sleuth());
    // The same field is picked from both texts, but fsstat may put asterisks and a blank before
    // the label, which its pattern allows for.
    for (const char* field : {"File System Type", "Sector Size", "Cluster Size", "Cluster Area", "Total Cluster Range"})
      EXPECT_EQ(Field(info, std::string("\n?") + field + ": ([^\n]*)"), Field(fs, std::string("\\** ?") + field + ": ([^\n]*)"))
          << field;
    std::istringstream fats(fs);
    std::string line, ours;
    // Here `ours` gathers fsstat's FAT lines, without their leading "* ", and `theirs` gathers the
    // tool's. Joined in order, they also show a table that is missing or extra.
    while (std::getline(fats, line))
      if (std::regex_match(line, std::regex(R"(\* FAT \d+: .*)"))) ours += line.substr(2) + "\n";
    std::string theirs;
    std::istringstream infoLines(info);
    while (std::getline(infoLines, line))
      if (line.rfind("FAT ", 0) == 0) theirs += line + "\n";
    EXPECT_EQ(theirs, ours);
    const std::string root = Field(fs, R"(\*\* Root Directory: ([^\n]*))");
    if (Field(info, R"(File System Type: (\S+))") == "FAT32") {
      // fsstat gives the root cluster's sectors.
      const uint64_t area = std::stoull(Field(fs, R"(Cluster Area: (\d+))"));
      const uint64_t perCluster = std::stoull(Field(fs, R"(Cluster Size: (\d+))")) / v.sectorSize;
      const uint64_t cluster = std::stoull(Field(info, R"(Root Cluster: (\d+))"));
      // Data clusters are numbered from 2, so the area's first sector belongs to cluster 2. With
      // the area at 100 and 4 sectors per cluster, root cluster 5 starts at 100 + 3 * 4 = 112.
      EXPECT_EQ(std::stoull(Field(fs, R"(\*\*\* Root Directory: (\d+))")), area + (cluster - 2) * perCluster);
    } else {
      EXPECT_EQ(Field(info, R"(Root Directory: ([^\n]*))"), root);
    }
  }
}

TEST_P(FatReadToolOnKit, EveryFolderListsAsFlsWithTheClustersAndSizesOfIstat) {
  for (const KitVolume& v : VolumesOf(GetParam())) {
    SCOPED_TRACE(v.name);
    const std::string fs = Shell("fsstat " + v.Sleuth());
    const int64_t area = std::stoll(Field(fs, R"(Cluster Area: (\d+))"));
    const int64_t perCluster = std::stoll(Field(fs, R"(Cluster Size: (\d+))")) / v.sectorSize;
    const std::vector<FlsEntry> entries = FlsEntries(v);
    // istat for every entry, or an even sample of a large volume's.
    const std::size_t step = entries.size() / 40 + 1;
    // Counts on across the folders, so that the sample is spread over the volume instead of
    // starting afresh in each folder.
    std::size_t seen = 0;
    for (const auto& [folder, deletedFolder] : Folders(entries)) {
      SCOPED_TRACE("/" + folder);
      bool ok = false;
      const std::vector<Listed> ours = OurListing(v, folder, &ok);
      EXPECT_TRUE(ok);
      const std::vector<FlsEntry> theirs = InFolder(entries, folder);
      ASSERT_EQ(ours.size(), theirs.size());
      std::vector<std::string> live;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(theirs[i].name);
        EXPECT_EQ(ours[i].folder, theirs[i].folder);
        EXPECT_EQ(ours[i].deleted, theirs[i].deleted);
        EXPECT_TRUE(SameAsFls(ours[i].name, theirs[i].name)) << ours[i].name;
        // Must stay ahead of the sampling below: its `continue` would otherwise keep unsampled
        // names out of the comparison with mdir.
        if (!ours[i].deleted) live.push_back(ours[i].name);
        if (seen++ % step != 0) continue;
        const IstatFacts facts = Istat(v, theirs[i].inode);
        EXPECT_EQ(ours[i].size, facts.size);
        if (facts.firstSector >= 0) {
          // The way back from sector to cluster: with the area at 100 and 4 sectors per cluster,
          // sector 112 gives 12 / 4 + 2 = 5. Where istat yields no first sector, the cluster is
          // not compared.
          EXPECT_EQ(ours[i].cluster, (facts.firstSector - area) / perCluster + 2);
        }
      }
      // A deleted folder is no folder to mtools.
      if (deletedFolder) continue;
      std::vector<std::string> mdir;
      std::istringstream names(Shell("mdir -b " + v.Mtools() + " " + Quote("::/" + folder) + " 2>/dev/null"));
      std::string line;
      const std::string prefix = "::/" + (folder.empty() ? "" : folder + "/");
      while (std::getline(names, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        line.erase(0, prefix.size());
        // mdir -b ends a folder's name with a slash, which our names do not have.
        if (!line.empty() && line.back() == '/') line.pop_back();
        mdir.push_back(line);
      }
      // Compares the order as well as the names, both being taken as the listings give them.
      EXPECT_EQ(live, mdir);
    }
  }
}

TEST_P(FatReadToolOnKit, EveryFileReadsAsIcatAndMtype) {
  for (const KitVolume& v : VolumesOf(GetParam())) {
    SCOPED_TRACE(v.name);
    const std::vector<FlsEntry> entries = FlsEntries(v);
    for (const auto& [folder, deletedFolder] : Folders(entries)) {
      bool ok = false;
      const std::vector<Listed> ours = OurListing(v, folder, &ok);
      const std::vector<FlsEntry> theirs = InFolder(entries, folder);
      ASSERT_EQ(ours.size(), theirs.size()) << "/" << folder;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        const std::string path = Child(folder, ours[i].name);
        if (ours[i].folder || ours[i].size == 0 || Circular(v, path)) continue;
        SCOPED_TRACE(path);
        // Standard error is not merged in here, as a message among the bytes would spoil the
        // comparison.
        const std::string data = Shell(Tool() + " " + v.ToolArgs() + " cat " + Quote("/" + path), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(data.size(), ours[i].size);
        // icat gives of a deleted file the clusters up to the first that is
        // in use again; only one it recovers whole is read alike.
        const std::string icat = Shell("icat " + v.Sleuth() + " " + std::to_string(theirs[i].inode));
        if (!ours[i].deleted || icat.size() == ours[i].size) {
          // Comparing inside EXPECT_TRUE keeps the contents of both files out of the failure
          // message, where EXPECT_EQ would print them.
          EXPECT_TRUE(data == icat) << "icat";
        }
        if (!ours[i].deleted) {
          EXPECT_TRUE(data == Shell("mtype " + v.Mtools() + " " + Quote("::/" + path))) << "mtype";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kit, FatReadToolOnKit, ::testing::ValuesIn(FatKitImages()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           // GoogleTest takes only letters, digits and underscores in these names:
                           // fat12-names becomes fat12_names. Two images that differ only in "-"
                           // and "_" would clash.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(FatReadTool, LoopingChainsGiveTheirBytesUpToTheLoopAndStatus1) {
  const KitVolume v = VolumesOf("fat-loop").at(0);
  const std::string fsck = Shell("fsck.fat -n " + Quote(v.image) + " 2>&1");
  struct Case {
    const char* path;
    uint64_t bytes;  // what the chain holds before it goes back
  };
  for (const Case& c : {Case{"LOOP.BIN", 3 * 2048}, Case{"SELF.BIN", 2048}, Case{"SPLIT.BIN", 14000}}) {
    SCOPED_TRACE(c.path);
    EXPECT_NE(fsck.find(std::string("/") + c.path + "\n  Circular cluster chain"), std::string::npos) << fsck;
    // Starts as the opposite of what is expected, so the check below cannot pass on an untouched
    // flag.
    bool ok = true;
    const std::string data = Shell(Tool() + " " + v.ToolArgs() + " cat /" + c.path + " 2>/dev/null", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(data.size(), c.bytes);
    // mtype follows the chain round the loop: its first bytes are the chain's.
    EXPECT_TRUE(data == Shell("mtype " + v.Mtools() + " ::/" + c.path).substr(0, c.bytes));
    // The order of the redirections matters: standard error first goes to the pipe, then standard
    // output is thrown away. The other way round, both would be lost.
    const std::string error = Shell(Tool() + " " + v.ToolArgs() + " cat /" + c.path + " 2>&1 >/dev/null");
    EXPECT_EQ(error, "brindemar-fatread: FAT error after " + std::to_string(c.bytes) + " bytes\n");
  }
}

TEST(FatReadTool, ErrorsAreOneLineOnStandardErrorAndStatus1) {
  const KitVolume v = VolumesOf("fat12-names").at(0);
  const std::string tool = Tool() + " " + v.ToolArgs() + " ";
  // A missing file, a folder given to cat, a file given to ls, a path without its leading slash,
  // an unknown command, and cat with numbers it must refuse.
  for (const std::string& bad : {std::string("cat /NOSUCH.TXT"), std::string("cat /DOCS"), std::string("ls /README.TXT"),
                                 std::string("ls DOCS"), std::string("cat 1 100"), std::string("cat 5"),
                                 std::string("list /"), std::string("cat 99999 10")}) {
    SCOPED_TRACE(bad);
    bool ok = true;
    // Each command runs twice, once for each stream, so that output on the wrong one is noticed.
    EXPECT_EQ(Shell(tool + bad + " 2>/dev/null", &ok), "") << "nothing on standard output";
    EXPECT_FALSE(ok);
    const std::string err = Shell(tool + bad + " 2>&1 >/dev/null");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("brindemar-fatread: ", 0), 0u) << err;
  }
  // `ok` only tells success from failure; the shell's $? shows that the status is exactly 1.
  EXPECT_EQ(Shell(tool + "cat /NOSUCH.TXT >/dev/null 2>&1; echo $?"), "1\n");
  bool ok = true;
  Shell(Tool() + " " + Quote(v.image) + ":ss=2048 0 info 2>/dev/null", &ok);
  EXPECT_FALSE(ok) << "a volume read with the wrong sector size";
}

}  // namespace
