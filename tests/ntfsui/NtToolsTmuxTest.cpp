// The NT tools tried as a new user would, in the real program under tmux on
// a copy of the sample disk (an MBR, its NTFS partition at 2048) mounted
// from the Partitions dialog with the file panel on the root: Esc at each
// command's last question changes nothing; files made from host files of
// 0, 3,000 and 1 MiB bytes, 3,000 bytes appended to a 5,000-byte file, a
// folder, Del on a file, Del refused on a system file and on a folder that
// holds a file, a source larger than the free space; then sleuthkit lists
// exactly the names expected and reads the bytes written, libntfs-3g reads
// every file, ntfsfix and ntfsresize find nothing to mend and ntfs-3g still
// writes. With the root's INDX block zeroed, Repair NT folder brings every
// name back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "tests/ntfsui/FilePanelScreen.h"
#include "tests/ntfsui/SampleDiskTmux.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KitImage.h"
#include "tests/support/TmuxSession.h"

namespace {

using panel_screen::Panel;
using panel_screen::PanelOf;
using tmuxsession::Tmux;

constexpr int64_t Start = 2048;

std::string Sh(const std::string& command) { return test_support::CommandOutput(command + " 2>&1"); }
std::string Q(const std::string& s) { return "'" + s + "'"; }

class NtToolsTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmuxsession::HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
    ASSERT_TRUE(std::filesystem::exists(tmuxsession::BuiltProgram("brindemar-ntfs")));
    char d[] = "/tmp/nt-tools-tmux-XXXXXX";
    ASSERT_NE(::mkdtemp(d), nullptr);
    dir = d;
    const std::string sample = test_support::KitImage("sample");
    ASSERT_FALSE(sample.empty());
    image = dir + "/disk.img";
    Sh("cp " + Q(sample) + " " + Q(image));
  }
  void TearDown() override { Sh("rm -rf " + Q(dir)); }

  // The program on the copy, its NTFS partition mounted from the
  // Partitions dialog; the panel on the root, focused and widened.
  std::unique_ptr<Tmux> Mounted() {
    auto tmux = std::make_unique<Tmux>(
        "nttools", tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + tmuxsession::BuiltProgram("brindemar-ntfs") +
                                     " " + image),
        132, 50);
    sample_tmux::MountNtfsRow(*tmux);
    for (int i = 0; i < 30; ++i) tmux->Keys("C-Right");
    EXPECT_TRUE(tmux->WaitFor("Mft number")) << tmux->Screen();
    return tmux;
  }
  // The NTTools menu's item n (0 Create NT file, 1 Create NT folder,
  // 2 Remove NT file, 3 Repair NT folder), once `shows` is on the screen.
  static void Tool(const Tmux& tmux, int n, const std::string& shows) {
    tmux.Keys("M-n");
    ASSERT_TRUE(tmux.WaitFor("Repair NT folder...")) << tmux.Screen();
    for (int i = 0; i < n; ++i) tmux.Keys("Down");
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor(shows)) << tmux.Screen();
  }
  // Text typed over the selected value of the focused line.
  static void Type(const Tmux& tmux, const std::string& text) { tmux.Keys("-l " + Q(text)); }
  // Create NT file from `source` under `name`.
  static void CreateFile(const Tmux& tmux, const std::string& source, const std::string& name) {
    Tool(tmux, 0, "Read data from file:");
    Type(tmux, source);
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Enter file name to create in folder")) << tmux.Screen();
    Type(tmux, name);
    tmux.Keys("Enter");
  }
  // The panel listing once it holds (or no longer holds) a line starting
  // with `name`.
  static Panel Listing(const Tmux& tmux, const std::string& name, bool present = true) {
    Panel p;
    tmuxsession::WaitUntil([&] {
      p = PanelOf(tmux.Screen(), false);
      bool found = false;
      for (const std::string& line : p.lines) found = found || line.rfind(name + " ", 0) == 0;
      return p.title == "\\\\" && found == present && tmux.Screen().find(" items") != std::string::npos;
    });
    return p;
  }
  // The focus on the panel's line that starts with `name`.
  static void FocusLine(const Tmux& tmux, const std::string& name) {
    const Panel p = Listing(tmux, name);
    std::string keys = "Home";
    for (std::size_t i = 0; i < p.lines.size(); ++i) {
      if (p.lines[i].rfind(name + " ", 0) == 0) break;
      keys += " Down";
    }
    tmux.Keys(keys);
  }
  // Esc, and the box that showed `shows` gone (before the next key, which
  // a terminal would otherwise send glued to the Esc).
  static void Escape(const Tmux& tmux, const std::string& shows) {
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor(shows, false)) << tmux.Screen();
  }
  static void Quit(const Tmux& tmux) {
    tmux.Keys("M-x");
    EXPECT_TRUE(tmux.WaitFor("EXIT=")) << tmux.Screen();
  }

  // fls -r -p -u of the partition: the allocated names but the system
  // files', folders with a "/" after them.
  std::set<std::string> Listed() const {
    std::set<std::string> names;
    std::istringstream in(Sh("fls -r -p -u -o 2048 " + Q(image)));
    for (std::string line; std::getline(in, line);) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      const std::string name = line.substr(tab + 1);
      if (name[0] == '$') continue;
      names.insert(line.rfind("d/d", 0) == 0 ? name + "/" : name);
    }
    return names;
  }
  // The files (unnamed data of records in use, but the system files'):
  // path -> record.
  std::map<std::string, int64_t> FileRecords() const {
    std::map<std::string, int64_t> files;
    std::istringstream in(Sh("fls -r -p -u -o 2048 " + Q(image)));
    for (std::string line; std::getline(in, line);) {
      const std::size_t tab = line.find('\t');
      if (line.rfind("r/r ", 0) != 0 || tab == std::string::npos) continue;
      const std::string name = line.substr(tab + 1);
      if (name[0] == '$' || name.find(':') != std::string::npos) continue;
      files[name] = std::stoll(line.substr(4));
    }
    return files;
  }
  std::string Icat(int64_t record) const { return Sh("icat -o 2048 " + Q(image) + " " + std::to_string(record)); }
  std::string Sha(const std::string& bytes) const {
    std::ofstream(dir + "/sha.bin", std::ios::binary) << bytes;
    return Sh("sha256sum " + Q(dir + "/sha.bin")).substr(0, 64);
  }
  // The partition alone, for the ntfs-3g tools, which take no offset.
  std::string Bare() const {
    Sh("dd if=" + Q(image) + " of=" + Q(dir + "/volume.img") + " bs=512 skip=2048 count=65536 status=none");
    return dir + "/volume.img";
  }
  void ExpectClean(const std::string& volume) const {
    const std::string fix = Sh("PATH=$PATH:/sbin:/usr/sbin ntfsfix -n " + Q(volume));
    EXPECT_NE(fix.find("processed successfully"), std::string::npos) << fix;
    const std::string resize = Sh("PATH=$PATH:/sbin:/usr/sbin ntfsresize -i -f -v " + Q(volume));
    EXPECT_EQ(resize.find("missing cluster"), std::string::npos) << resize;
    EXPECT_NE(resize.find("You might resize"), std::string::npos) << resize;
  }

  std::string dir, image;
};

TEST_F(NtToolsTmux, FilesFoldersAndRemovalsAsANewUserMakesThemReadBackThroughEveryReader) {
  const std::set<std::string> before = Listed();
  const std::map<std::string, int64_t> records = FileRecords();
  ASSERT_TRUE(records.count("tiny.txt"));
  std::map<std::string, std::string> shas;
  for (const auto& [path, record] : records) shas[path] = Sha(Icat(record));
  const std::string pristine = dir + "/pristine.img";
  Sh("cp " + Q(image) + " " + Q(pristine));
  const std::map<std::string, std::string> sources = {
      {"zero.bin", ""}, {"three.bin", std::string(3000, 't')}, {"five.bin", std::string(5000, 'f')}};
  for (const auto& [name, bytes] : sources) std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  std::string mib(1 << 20, '\0');
  for (std::size_t i = 0; i < mib.size(); ++i) mib[i] = char('a' + (i * 7 + i / 4096) % 26);
  std::ofstream(dir + "/mib.bin", std::ios::binary) << mib;
  Sh("truncate -s 200M " + Q(dir + "/huge.bin"));

  auto tmux = Mounted();
  // Esc at each command's last question.
  Tool(*tmux, 0, "Read data from file:");
  Type(*tmux, dir + "/three.bin");
  tmux->Keys("Enter");
  ASSERT_TRUE(tmux->WaitFor("Enter file name to create in folder")) << tmux->Screen();
  Escape(*tmux, "Enter file name to create in folder");
  Tool(*tmux, 1, "Enter directory name to create in folder");
  Escape(*tmux, "Enter directory name to create in folder");
  Tool(*tmux, 3, "Repair folder");
  Escape(*tmux, "Repair folder");
  FocusLine(*tmux, "tiny.txt");
  tmux->Keys("DC");
  ASSERT_TRUE(tmux->WaitFor("Delete \"tiny.txt\"?")) << tmux->Screen();
  Escape(*tmux, "Delete \"tiny.txt\"?");
  EXPECT_EQ(Sh("cmp " + Q(pristine) + " " + Q(image) + " && echo same"), "same\n");

  // The files, then 3,000 bytes behind the 5,000 of five.bin.
  for (const char* name : {"zero.bin", "three.bin", "five.bin", "mib.bin"}) {
    SCOPED_TRACE(name);
    CreateFile(*tmux, dir + "/" + name, name);
    Listing(*tmux, name);
  }
  CreateFile(*tmux, dir + "/three.bin", "five.bin");
  ASSERT_TRUE(tmux->WaitFor("File exists already.")) << tmux->Screen();
  tmux->Keys("M-n");
  ASSERT_TRUE(tmux->WaitFor("Append new data to file?")) << tmux->Screen();
  tmux->Keys("Enter");
  EXPECT_TRUE(tmux->WaitFor(" 100%")) << tmux->Screen();
  EXPECT_TRUE(tmuxsession::WaitUntil([&] {
    for (const std::string& line : PanelOf(tmux->Screen(), false).lines)
      if (line.rfind("five.bin ", 0) == 0 && line.size() > 36 && line.substr(26, 10) == "      8000") return true;
    return false;
  })) << tmux->Screen();

  // A folder; Del on a file; Del refused on $Extend and on DOCS.
  Tool(*tmux, 1, "Enter directory name to create in folder");
  Type(*tmux, "New folder");
  tmux->Keys("Enter");
  Listing(*tmux, "New folder");
  FocusLine(*tmux, "tiny.txt");
  tmux->Keys("DC");
  ASSERT_TRUE(tmux->WaitFor("Delete \"tiny.txt\"?")) << tmux->Screen();
  tmux->Keys("Enter");
  Listing(*tmux, "tiny.txt", false);
  FocusLine(*tmux, "$Extend");
  tmux->Keys("DC");
  EXPECT_TRUE(tmux->WaitFor("Cannot delete system file.")) << tmux->Screen();
  tmux->Keys("Enter");
  FocusLine(*tmux, "DOCS");
  tmux->Keys("DC");
  ASSERT_TRUE(tmux->WaitFor("Delete \"DOCS\"?")) << tmux->Screen();
  tmux->Keys("Enter");
  EXPECT_TRUE(tmux->WaitFor("Folder is not empty.")) << tmux->Screen();
  EXPECT_TRUE(tmux->WaitFor("Could not remove.")) << tmux->Screen();
  tmux->Keys("Enter");
  // 200 MiB into a volume of 32 MiB.
  CreateFile(*tmux, dir + "/huge.bin", "huge.bin");
  EXPECT_TRUE(tmux->WaitFor("Could not resize file.")) << tmux->Screen();
  EXPECT_TRUE(tmux->WaitFor("Error 0x8007.")) << tmux->Screen();
  tmux->Keys("Enter");
  Listing(*tmux, "huge.bin");
  Quit(*tmux);

  // The names: those of before, the new ones (huge.bin made, empty, before
  // its size was refused), tiny.txt gone.
  std::set<std::string> expected = before;
  expected.erase("tiny.txt");
  for (const char* made : {"zero.bin", "three.bin", "five.bin", "mib.bin", "huge.bin", "New folder/"})
    expected.insert(made);
  EXPECT_EQ(Listed(), expected);
  const std::map<std::string, int64_t> now = FileRecords();
  const std::map<std::string, std::string> written = {{"zero.bin", ""},
                                                      {"three.bin", sources.at("three.bin")},
                                                      {"five.bin", sources.at("five.bin") + sources.at("three.bin")},
                                                      {"mib.bin", mib},
                                                      {"huge.bin", ""}};
  std::string lines;
  for (const auto& [path, bytes] : written) {
    ASSERT_TRUE(now.count(path)) << path;
    EXPECT_EQ(Icat(now.at(path)), bytes) << path;
    lines += path + "\t" + Sha(bytes) + "\n";
  }
  for (const auto& [path, sha] : shas) {
    if (path == "tiny.txt") continue;
    ASSERT_TRUE(now.count(path)) << path;
    EXPECT_EQ(Sha(Icat(now.at(path))), sha) << path;
    lines += path + "\t" + sha + "\n";
  }
  const std::string volume = Bare();
  std::ofstream(dir + "/paths") << lines;
  const std::string found = Sh("python3 " BRINDEMAR_SOURCE_DIR "/tests/ntfs/ntfs3g-check.py " + Q(volume) +
                               " found <" + Q(dir + "/paths") + " && echo found");
  EXPECT_NE(found.find("found\n"), std::string::npos) << found;
  ExpectClean(volume);
  const std::string made = Sh("cd " BRINDEMAR_SOURCE_DIR "/tools/images && echo 'file after.bin 70000 random 9' | "
                              "python3 ntfs-tree.py " + Q(volume) + " build " + Q(dir + "/made") + " && echo made");
  EXPECT_NE(made.find("made\n"), std::string::npos) << made;
  EXPECT_EQ(Sh("icat " + Q(volume) + " $(cut -d' ' -f1 " + Q(dir + "/made") + ") | wc -c"), "70000\n");
  ExpectClean(volume);
}

TEST_F(NtToolsTmux, RepairNtFolderListsEveryNameOfARootWhoseBlockWasZeroed) {
  const std::set<std::string> all = Listed();
  const std::string istat = Sh("istat -o 2048 " + Q(image) + " 5");
  const std::size_t at = istat.find("$INDEX_ALLOCATION");
  ASSERT_NE(at, std::string::npos) << istat;
  const int64_t cluster = std::stoll(istat.substr(istat.find('\n', at) + 1));
  Sh("dd if=/dev/zero of=" + Q(image) + " bs=4096 count=1 seek=$((" + std::to_string(Start) + " / 8 + " +
     std::to_string(cluster) + ")) conv=notrunc status=none");
  ASSERT_NE(Listed(), all);
  auto tmux = Mounted();
  Tool(*tmux, 3, "Repair folder");
  tmux->Keys("Enter");
  Listing(*tmux, "tiny.txt");
  Quit(*tmux);
  EXPECT_EQ(Listed(), all);
  ExpectClean(Bare());
}

}  // namespace
