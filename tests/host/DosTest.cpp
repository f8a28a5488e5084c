#include "host/Dos.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

host::Regs openRegs(const std::string& name, uint16_t mode, uint16_t action) {
  host::Regs r;
  r.ax = 0x716C;
  r.bx = mode;
  r.dx = action;
  r.name = name.c_str();
  return r;
}

TEST(Dos, ExtendedOpenActionsAndTheBufferGuard) {
  host::ResetDos();
  fs::path dir = fs::temp_directory_path() / ("brindemar-int21-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string f = (dir / "file").string();
  struct Step {
    uint16_t mode, action;
    bool carry;
    uint16_t axOrTaken;  // DOS error on failure, the action taken on success
  } steps[] = {
      {0, 0x01, true, 2},     // open: absent
      {2, 0x10, false, 2},    // create new
      {2, 0x10, true, 0x50},  // create new: exists
      {2, 0x11, false, 1},    // open or create: opened
      {2, 0x12, false, 3},    // replace
      {7, 0x01, true, 0x0C},  // bad access code
      {0, 0x00, true, 0x0C},  // no action at all
  };
  for (const Step& s : steps) {
    host::Regs r = openRegs(f, s.mode, s.action);
    r.carry = true;
    host::Int21(r);
    ASSERT_EQ(r.carry, s.carry) << std::hex << s.action;
    if (s.carry) {
      EXPECT_EQ(r.ax, s.axOrTaken) << std::hex << s.action;
      continue;
    }
    EXPECT_EQ(r.cx, s.axOrTaken) << std::hex << s.action;
    uint16_t handle = r.ax;
    char small[4] = {};
    host::Regs rd;
    rd.ax = 0x3F00;
    rd.bx = handle;
    rd.cx = 8;  // more than the buffer holds
    rd.buffer = small;
    rd.bufferSize = sizeof small;
    host::Int21(rd);
    EXPECT_TRUE(rd.carry);
    EXPECT_EQ(rd.ax, 9);
    host::Regs cl;
    cl.ax = 0x3E00;
    cl.bx = handle;
    host::Int21(cl);
    EXPECT_FALSE(cl.carry);
  }
  host::Regs unknown;
  unknown.ax = 0x5700;
  unknown.carry = true;
  host::Int21(unknown);
  EXPECT_TRUE(unknown.carry);
  EXPECT_EQ(unknown.ax, 1);
  fs::remove_all(dir);
}

// Names cross as code page 866 on the program's side and UTF-8 on the
// system's, both ways; what does not convert is refused, never created
// with other bytes.
TEST(Dos, NamesCrossBetweenCodePage866AndUtf8) {
  host::ResetDos();
  fs::path dir = fs::temp_directory_path() / ("brindemar-names-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Папка");
  std::string folder = dir.string() + "/\x8f\xa0\xaf\xaa\xa0";  // "Папка"
  struct Case {
    std::string name;  // code page 866, after the folder
    const char* onDisk;  // UTF-8, nullptr: refused
  } cases[] = {
      {"/\x8f\xe0\xa8.txt", "При.txt"},
      {"/\xf0\xf1 \xfc.bin", "Ёё №.bin"},
      {"/plain.txt", "plain.txt"},
      {"/bell\x07.txt", nullptr},
      {"/del\x7f.txt", nullptr},
  };
  for (const Case& c : cases) {
    std::string name = folder + c.name;
    host::Regs r = openRegs(name, 2, 0x10);
    host::Int21(r);
    if (!c.onDisk) {
      EXPECT_TRUE(r.carry) << c.name;
      EXPECT_EQ(r.ax, host::doserr::PathNotFound) << c.name;
      continue;
    }
    ASSERT_FALSE(r.carry) << c.onDisk;
    host::Regs cl;
    cl.ax = 0x3E00;
    cl.bx = r.ax;
    host::Int21(cl);
    EXPECT_TRUE(fs::exists(dir / "Папка" / c.onDisk)) << c.onDisk;
    host::Regs again = openRegs(name, 0, 0x01);  // and found again by the same name
    host::Int21(again);
    EXPECT_FALSE(again.carry) << c.onDisk;
    host::ResetDos();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Папка"), fs::directory_iterator()), 3);

  // The environment comes the other way, from UTF-8.
  host::SetEnv("TEMP", (dir / "Папка").c_str());
  ASSERT_NE(host::GetEnv("TEMP"), nullptr);
  EXPECT_EQ(std::string(host::GetEnv("TEMP")), folder);
  for (const char* value : {"/tmp/\xff", "/tmp/\xd0", "/tmp/\xe2\x82\xac" /* euro */, "/tmp/\xc0\xaf"}) {
    host::SetEnv("TEMP", value);
    EXPECT_EQ(host::GetEnv("TEMP"), nullptr) << value;
  }
  host::ClearEnvOverrides();
  fs::remove_all(dir);
}

}  // namespace
