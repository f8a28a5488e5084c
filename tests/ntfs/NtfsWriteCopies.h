// Copies of kit volumes written by brindemar-ntfswrite in the write tests,
// and the checks that independent tools make of them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/ntfs/Shell.h"
#include "tests/support/NtfsKit.h"

namespace ntfs_write_test {

using ntfs_kit::File;
using ntfs_test::RunShell;

inline std::string Q(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string Tool() { return ntfs_kit::BinaryDir() + "/tests/ntfs/brindemar-ntfswrite"; }

// A folder of this test's own under the build folder, removed afterwards.
struct Scratch {
  std::string dir;
  Scratch() {
    static std::atomic<int> n{0};
    dir = ntfs_kit::BinaryDir() + "/images/write-" + std::to_string(getpid()) + "-" + std::to_string(n++);
    RunShell("rm -rf " + Q(dir) + " && mkdir -p " + Q(dir));
  }
  ~Scratch() { RunShell("rm -rf " + Q(dir)); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir + "/" + name;
  }
};

// A copy of a kit volume: the image (the whole disk) and the volume's first
// sector in it.
struct Copy {
  std::string image;
  uint64_t start = 0;
  std::vector<File> files;

  Copy(const Scratch& s, const std::string& kit, uint64_t first, const std::string& as = "volume.img") {
    const std::string made = ntfs_kit::Image(kit);
    files = ntfs_kit::Files(made);
    image = s.dir + "/" + as;
    start = first;
    RunShell("cp --sparse=always " + Q(made) + " " + Q(image));
  }
  std::string Where() const { return "-o " + std::to_string(start) + " " + Q(image); }
  // The volume alone, for ntfs-3g's tools, which take no offset: the image
  // itself, or its partition copied out.
  std::string Bare(const Scratch& s) const {
    if (start == 0) return image;
    const std::string bare = s.dir + "/bare.img";
    RunShell("dd if=" + Q(image) + " of=" + Q(bare) + " bs=512 skip=" + std::to_string(start) +
             " count=16384 conv=sparse status=none");
    return bare;
  }
  uint64_t Record(const std::string& path) const {
    const File* f = ntfs_kit::Find(files, path);
    EXPECT_NE(f, nullptr) << path;
    return f ? f->record : 0;
  }
  // Runs the tool, `input` on its standard input; its status (0 success)
  // and what it printed on either stream.
  int Write(const std::string& verbs, std::string* out = nullptr, const std::string& input = "") const {
    int status = -1;
    const std::string feed = image + ".input";
    if (!input.empty()) std::ofstream(feed, std::ios::binary) << input;
    const std::string text = ntfs_kit::Shell(
        Q(Tool()) + " " + Args(verbs) + (input.empty() ? "" : " <" + Q(feed)) + " 2>&1", &status);
    if (out) *out = text;
    return status;
  }
  std::string Args(const std::string& verbs) const {
    // "--fail-writes-after N" goes before the image.
    if (verbs.rfind("--fail-writes-after ", 0) == 0) {
      const std::size_t end = verbs.find(' ', 20);
      return verbs.substr(0, end) + " " + Q(image) + " " + std::to_string(start) + verbs.substr(end);
    }
    return Q(image) + " " + std::to_string(start) + " " + verbs;
  }
};

inline std::string Icat(const Copy& c, const std::string& address) {
  return RunShell("icat " + c.Where() + " " + address + " 2>/dev/null");
}

// ntfsfix -n and ntfsresize -i -f accept the volume; `leaks` allows clusters
// marked used that nothing maps (an interrupted write may leave them), never
// clusters mapped but free.
inline void ExpectClean(const Scratch& s, const Copy& c, bool leaks = false) {
  const std::string bare = c.Bare(s);
  int status = 0;
  const std::string fix = ntfs_kit::Shell(ntfs_test::Tools() + "ntfsfix -n " + Q(bare) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << fix;
  EXPECT_NE(fix.find("processed successfully"), std::string::npos) << fix;
  const std::string resize = RunShell("ntfsresize -i -f -v " + Q(bare) + " 2>&1");
  EXPECT_EQ(resize.find("missing cluster"), std::string::npos) << resize;
  // With leaks ntfsresize stops after its accounting; without, it goes on
  // to say how far the volume could shrink.
  EXPECT_NE(resize.find(leaks ? "Accounting clusters" : "You might resize"), std::string::npos) << resize;
  if (!leaks) {
    EXPECT_EQ(resize.find("accounting failed"), std::string::npos) << resize;
  }
}

// After an interrupted write: ntfsfix -n accepts the image, or ntfsfix
// repairs it to one that ntfsfix -n accepts. `out`, what the write printed,
// goes with a failure.
inline void ExpectAcceptedOrRepaired(const Copy& c, const std::string& out) {
  int fixStatus = -1;
  ntfs_kit::Shell(ntfs_test::Tools() + "ntfsfix -n " + Q(c.image) + " >/dev/null 2>&1", &fixStatus);
  if (fixStatus != 0) {
    const std::string repair = RunShell("ntfsfix " + Q(c.image) + " 2>&1");
    ntfs_kit::Shell(ntfs_test::Tools() + "ntfsfix -n " + Q(c.image) + " >/dev/null 2>&1", &fixStatus);
    EXPECT_EQ(fixStatus, 0) << out << repair;
  }
}

inline std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

inline std::string Bytes(std::size_t n, int seed) {
  std::string b;
  for (std::size_t i = 0; i < n; ++i) b += char('A' + (i * 7 + std::size_t(seed)) % 26);
  return b;
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ntfs_write_test
