// The NT tools' steps on a private copy of a kit volume, mounted in the
// headless machine of the sector tools (message boxes answered by script
// keys and noted as they show), with the independent readers that check
// what they wrote: sleuthkit's fls and icat, libntfs-3g's lookups, ntfsfix
// and ntfsresize, and ntfs-3g writing to the volume afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/DosFile.h"
#include "core/MessageLine.h"
#include "host/Machine.h"
#include "ntfs/IndexInsertion.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsVolume.h"
#include "ntfsui/NtToolSteps.h"
#include "ntfsui/NtTools.h"
#include "tests/ntfs/NtfsTestVolume.h"
#include "tests/shell/SectorToolsRig.h"
#include "tests/support/NtfsKit.h"

namespace nt_tools_rig {

using namespace sector_rig;

constexpr int32_t Root = 5;
constexpr uint8_t ScanN = 0x31, ScanY = 0x15;

inline std::string Q(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string Out(const std::string& command, int* status = nullptr) {
  return ntfs_kit::Shell(command + " 2>&1", status);
}

// Bytes a file of the tests holds: a pattern that shows a misplaced piece.
inline std::string Pattern(std::size_t n, int seed) {
  std::string b(n, '\0');
  for (std::size_t i = 0; i < n; ++i) b[i] = char('a' + (i * 7 + std::size_t(seed) + i / 1024) % 26);
  return b;
}

class NtToolsTest : public ToolTest {
 protected:
  void TearDown() override {
    host::SetServiceProc(host::ServiceStep::Screen, nullptr);
    FreeToolFolder(NtToolFolder);
    CloseToolSource();
    if (m.volume || m.disk) ntfs_test::Unmount(m);
    ToolTest::TearDown();
  }

  // A private copy of the kit volume `kit` (a bare volume), mounted.
  bool Mount(const std::string& kit) {
    const std::string made = ntfs_kit::Image(kit);
    files = ntfs_kit::Files(made);
    image = Private(made, kit);
    return Remount();
  }
  bool Remount() {
    if (m.volume || m.disk) ntfs_test::Unmount(m);
    const bool ok = ntfs_test::MountImage(image, 0, m);
    EXPECT_TRUE(ok) << m.error;
    return ok;
  }
  NtfsVolume* vol() const { return m.volume; }

  // A host file of the tests.
  std::string Host(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir + "/" + name;
  }

  // The record of a name in a folder, -1 when absent.
  int32_t RecordOf(int32_t folder, const char* name) {
    NtfsFile f;
    int32_t r = -1;
    if (OpenFile(f, vol(), folder) == NtfsOk) {
      NtfsResult e = NtfsOk;
      r = LookupNameInFolder(f, name, e);
    }
    CloseFile(f);
    return r;
  }

  // Hands a creation to the run step as the command and the prepare step
  // leave it, then runs the step: the answers to its questions must be in
  // the script.
  void CreateFile(int32_t folder, const std::string& source, const std::string& name) {
    NtToolFolder = OpenToolFolder(vol(), folder);
    ASSERT_NE(NtToolFolder, nullptr);
    std::strcpy(NtToolSourcePath, source.c_str());
    NtToolSourceHandle = DosOpen(NtToolSourcePath, DosModeRead);
    ASSERT_NE(NtToolSourceHandle, NoHandle) << source;
    NtToolSourceSize = DosFileSize(NtToolSourceHandle);
    std::strcpy(NtToolNewName, name.c_str());
    CreateNtFileStep();
    Run();
    EXPECT_EQ(NtToolFolder, nullptr);
    EXPECT_EQ(NtToolSourceHandle, NoHandle);
  }
  void CreateFolder(int32_t folder, const std::string& name) {
    NtToolFolder = OpenToolFolder(vol(), folder);
    ASSERT_NE(NtToolFolder, nullptr);
    std::strcpy(NtToolNewName, name.c_str());
    CreateNtFolderStep();
    Run();
  }
  void RepairFolder(int32_t folder) {
    NtToolFolder = OpenToolFolder(vol(), folder);
    ASSERT_NE(NtToolFolder, nullptr);
    RepairNtFolderStep();
    Run();
  }

  // The texts the message line shows from now on while the screen is
  // serviced, each change once.
  void NoteMessageLine() {
    lines().clear();
    ShowMessageLine(nullptr);
    host::SetServiceProc(host::ServiceStep::Screen, [] {
      const std::string now = MessageLine.text;
      if (!now.empty() && (lines().empty() || lines().back() != now)) lines().push_back(now);
    });
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> seen;
    return seen;
  }

  // What the independent readers make of the copy.
  std::string Icat(uint64_t record) const { return Out("icat " + Q(image) + " " + std::to_string(record)); }
  std::string IcatPath(const std::string& path) {
    const std::string r = Out("ifind -n " + Q(path) + " " + Q(image));
    return r.empty() ? "" : Out("icat " + Q(image) + " " + r.substr(0, r.find_first_of("\n")));
  }
  // fls -r -p: the allocated names, with "/" after folders' names.
  std::set<std::string> Listed() const {
    std::set<std::string> names;
    std::istringstream in(Out("fls -r -p -u " + Q(image)));
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::string name = line.substr(tab + 1);
      if (name.rfind("$", 0) == 0 || name == "." || name == "..") continue;
      names.insert(line.rfind("d/d", 0) == 0 ? name + "/" : name);
    }
    return names;
  }
  // ntfsfix -n and ntfsresize -i -f find nothing to mend.
  void ExpectClean() const {
    int status = 0;
    const std::string fix = Out("PATH=$PATH:/sbin:/usr/sbin ntfsfix -n " + Q(image), &status);
    EXPECT_EQ(status, 0) << fix;
    EXPECT_NE(fix.find("processed successfully"), std::string::npos) << fix;
    const std::string resize = Out("PATH=$PATH:/sbin:/usr/sbin ntfsresize -i -f -v " + Q(image));
    EXPECT_EQ(resize.find("missing cluster"), std::string::npos) << resize;
    EXPECT_NE(resize.find("You might resize"), std::string::npos) << resize;
  }
  // libntfs-3g finds every path and reads it with its SHA-256.
  void ExpectNtfs3gReads(const std::map<std::string, std::string>& found) const {
    std::string lines;
    for (const auto& [path, sha] : found) lines += path + "\t" + sha + "\n";
    std::ofstream(dir + "/paths") << lines;
    int status = -1;
    const std::string out = Out("python3 " BRINDEMAR_SOURCE_DIR "/tests/ntfs/ntfs3g-check.py " + Q(image) +
                                    " found <" + Q(dir + "/paths"),
                                &status);
    EXPECT_EQ(status, 0) << out;
  }
  // ntfs-3g still writes to the volume: a file made through libntfs-3g,
  // read back by icat, and the volume clean after it.
  void ExpectNtfs3gWrites() const {
    int status = -1;
    const std::string out = Out("cd " BRINDEMAR_SOURCE_DIR "/tools/images && echo 'file after-ntfs3g.bin 70000 random 9' | "
                                "python3 ntfs-tree.py " + Q(image) + " build " + Q(dir + "/made"),
                                &status);
    ASSERT_EQ(status, 0) << out;
    std::ifstream made(dir + "/made");
    uint64_t record = 0, size = 0;
    made >> record >> size;
    EXPECT_EQ(Icat(record).size(), 70000u);
    ExpectClean();
  }
  static std::string Sha(const std::string& bytes) {
    char name[] = "/tmp/brindemar-sha-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return "";
    ::close(fd);
    std::ofstream(name, std::ios::binary) << bytes;
    const std::string sha = Out("sha256sum " + Q(name)).substr(0, 64);
    ::unlink(name);
    return sha;
  }
  // The kit's files (unnamed streams) by path with their SHA-256, less those
  // of `changed` paths.
  std::map<std::string, std::string> KitFiles(const std::set<std::string>& changed = {}) const {
    std::map<std::string, std::string> all;
    for (const ntfs_kit::File& f : files)
      if (f.stream.empty() && !changed.count(f.path)) all[f.path] = f.sha256;
    return all;
  }
  // Whether the copy still holds exactly the bytes of `before`.
  bool Same(const std::string& before) const {
    int status = -1;
    Out("cmp -s " + Q(image) + " " + Q(before), &status);
    return status == 0;
  }
  std::string Snapshot(const std::string& tag) {
    const std::string copy = Private(image, tag);
    return copy;
  }

  ntfs_test::MountedImage m;
  std::string image;
  std::vector<ntfs_kit::File> files;
};

}  // namespace nt_tools_rig
