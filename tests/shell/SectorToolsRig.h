// A headless machine for the sector tools, the searches and the recovery:
// the scripted toolkit session of the ui tests (keys typed into the forms
// and message boxes as the program waits), images attached as BIOS drives
// and opened as physical disks, the emulated DOS reset around each test, a
// private folder for the files the tools write, and the message boxes the
// program showed, in order.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/DosFile.h"
#include "core/Events.h"
#include "core/MessageLine.h"
#include "disk/DriveTable.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "host/Dos.h"
#include "host/Idle.h"
#include "host/Machine.h"
#include "host/ScreenDump.h"
#include "tests/host/DiskImages.h"
#include "tests/support/AttachedDrive.h"
#include "tests/support/KitImage.h"
#include "tests/ui/ScriptedUi.h"

namespace sector_rig {

namespace img = disk_images;

constexpr uint8_t Tab = 0x0F, Enter = 0x1C, Esc = 0x01, End = 0x4F, Back = 0x0E, Del = 0x53;

// Runs a shell command; its exit status.
inline int Sh(const std::string& command) { return std::system(command.c_str()); }

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return img::ReadFile(path, 0, size_t(st.st_size));
}

inline bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The lines `cmp -l a b` prints: one per differing byte ("offset a b", the
// offset counted from 1, the bytes in octal).
inline std::vector<std::string> CmpLines(const std::string& a, const std::string& b) {
  std::vector<std::string> lines;
  FILE* pipe = ::popen(("cmp -l '" + a + "' '" + b + "' 2>&1").c_str(), "r");
  if (!pipe) return lines;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) lines.emplace_back(line);
  ::pclose(pipe);
  return lines;
}

// The sectors (of `sectorSize` bytes) in which two files differ, by cmp -l.
inline std::vector<int64_t> DifferingSectors(const std::string& a, const std::string& b, uint32_t sectorSize = 512) {
  std::vector<int64_t> sectors;
  for (const std::string& line : CmpLines(a, b)) {
    const int64_t offset = std::strtoll(line.c_str(), nullptr, 10) - 1;
    if (offset < 0) continue;
    const int64_t s = offset / sectorSize;
    if (sectors.empty() || sectors.back() != s) sectors.push_back(s);
  }
  return sectors;
}

using test_support::KitImage;

class ToolTest : public scripted::UiTest {
 protected:
  void SetUp() override {
    scripted::UiTest::SetUp();
    host::SetIdleWait(nullptr);  // a headless session of an earlier test may have left its script
    host::ResetDos();
    host::ClearEnvOverrides();
    host::ClearDiskCallLog();
    ShowMessageLine(nullptr);
    char pattern[] = "/tmp/brindemar-tools-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    EXPECT_TRUE(scripted::Steps().empty()) << "steps left in the script";
    for (PhysicalDisk* d : disks_) FreeDisk(d);
    disks_.clear();
    host::DetachAllDisks();
    StopPollCount();
    host::ResetDos();
    host::ClearEnvOverrides();
    for (const std::string& p : private_) ::unlink(p.c_str());
    Sh("rm -rf '" + dir + "'");
    scripted::UiTest::TearDown();
  }

  // Attaches the image as drive 80h and opens it with its own geometry.
  PhysicalDisk* OpenImage(const std::string& path, const char* options = "") {
    const std::optional<DriveInfo> info = drive_rig::AttachImageDrive(0x80, path, options);
    if (!info) return nullptr;
    PhysicalDisk* d = CreateDisk(*info);
    if (d) disks_.push_back(d);
    return d;
  }
  // A private copy of a stamped image of `sectors` sectors, for tests that
  // write; removed when the test ends.
  std::string PrivateStamped(uint32_t sectors, const std::string& tag, uint32_t sectorSize = 512) {
    const std::string path = img::Copy(img::Stamped(sectors, sectorSize), tag);
    EXPECT_FALSE(path.empty());
    private_.push_back(path);
    return path;
  }
  std::string Private(const std::string& image, const std::string& tag) {
    const std::string path = img::Copy(image, tag);
    EXPECT_FALSE(path.empty());
    private_.push_back(path);
    return path;
  }
  // Writes `bytes` into the image file at byte `offset`.
  static void Plant(const std::string& image, int64_t offset, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(image.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(offset)), ssize_t(bytes.size()));
    ::close(fd);
  }

  // Script steps. Text goes in through the keyboard layout.
  static void Type(const std::string& text) {
    for (char ch : text) Char(uint8_t(ch));
  }
  // Empties the focused input line.
  static void ClearLine() {
    Key(End, 0, true);
    for (int i = 0; i < 12; ++i) Key(Back);
  }
  // Fills the sector form: the count line has the focus, Tab goes to the
  // first sector.
  static void EnterRange(int64_t first, int64_t count) {
    ClearLine();
    Type(std::to_string(count));
    Key(Tab);
    ClearLine();
    Type(std::to_string(first));
    Key(Enter);
  }
  // Replaces the text of the focused name line.
  static void EnterName(const std::string& name) {
    Key(End, 0, true);
    for (int i = 0; i < 300; ++i) Key(Back);
    Type(name);
    Key(Enter);
  }
  // Notes the message box on the screen (its three text rows) as the next
  // step, then answers it with the key.
  void Answer(uint8_t key = Enter) {
    Then([this] { boxes.push_back(BoxText()); });
    Key(key);
  }
  // The text rows of the message box in the middle of the screen, trimmed
  // and joined by "|".
  static std::string BoxText() {
    std::string text;
    for (int y = 10; y < 13; ++y) {
      std::string row = host::DumpRow(y);
      const size_t a = row.find_first_not_of(' ');
      if (a == std::string::npos) continue;
      row = row.substr(a, row.find_last_not_of(' ') - a + 1);
      if (!text.empty()) text += "|";
      text += row;
    }
    return text;
  }
  // The user presses Esc while a loop runs: at its `polls`-th poll of the
  // event queues (polls counted once the loop's progress text is on the
  // message line), so that the loop sees it at its next poll.
  static void EscAfterPolls(int polls) {
    pollsLeft() = polls;
    ShowMessageLine(nullptr);
    host::SetServiceProc(host::ServiceStep::Screen, [] {
      const std::string line = MessageLine.text;
      const bool progress = line.find("Press <Esc> to cancel") != std::string::npos;
      if (progress && pollsLeft() > 0 && --pollsLeft() == 0) host::PressKey(Esc, false);
    });
  }
  static void StopPollCount() { host::SetServiceProc(host::ServiceStep::Screen, nullptr); }
  static int& pollsLeft() {
    static int left = 0;
    return left;
  }

  // True when a DOS handle can still be had with only one allowed: no
  // handle was left open.
  static bool NoHandleLeftOpen() {
    host::DosFaults f;
    f.handleLimit = host::FirstDosHandle;
    host::SetDosFaults(f);
    const DosHandle h = DosOpen("/dev/null", DosModeRead);
    const bool free = h != NoHandle;
    if (free) DosClose(h);
    host::SetDosFaults(host::DosFaults{});
    return free;
  }

  static bool DriveWritable() {
    for (const host::AttachedDrive& d : host::AttachedDrives())
      if (d.drive == 0x80) return d.writable;
    return false;
  }

  std::string dir;                 // the private folder, without a final "/"
  std::vector<std::string> boxes;  // message boxes noted by Answer

 private:
  std::vector<PhysicalDisk*> disks_;
  std::vector<std::string> private_;
};

}  // namespace sector_rig
