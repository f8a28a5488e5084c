/*
 * Tests the DOS-style file layer against real files in a temporary directory, then the
 * environment, interrupt-vector and path helpers. The file tests drive the Dos calls, provoke
 * failures through host::SetDosFaults, and compare the returned value, the byte count and DosError
 * with what the file system itself shows. Several depend on writes being gathered in memory, so
 * they look at the file both before and after the call that should send the data out. Faults and
 * protected files are state of the host layer shared by the tests, so the fixture resets both
 * around each one.
 */
#include "core/DosFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/FilePath.h"
#include "host/Dos.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own directory, named after the process and the test, so that test processes
// running side by side do not share files.
class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ResetDos();
    host::ClearProtectedFiles();
    dir = fs::temp_directory_path() / ("brindemar-dos-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an aborted run with the same process number would otherwise bring old
    // files into the test.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    host::ResetDos();
    host::ClearProtectedFiles();
    fs::remove_all(dir);
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  std::string make(const char* name, std::size_t bytes) const {
    std::string p = path(name);
    // The stream is a temporary, closed at the end of this statement, so the file has its full
    // length before the path is returned.
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
    return p;
  }
  fs::path dir;
};

TEST_F(DosFileTest, OpenFallsBackToTheExtendedOpenWithoutLongNames) {
  std::string p = make("A long file name.bin", 10);
  // Makes the long-name service fail, so the DosOpen below can succeed only through its second
  // attempt.
  host::SetDosFaults({.noLongNames = true});
  DosHandle h = DosOpen(p.c_str(), DosModeRead);
  ASSERT_NE(h, NoHandle);
  EXPECT_GE(h, 5);
  // The failed first attempt must not leave its error behind once the fallback has worked.
  EXPECT_EQ(DosError, 0);
  EXPECT_TRUE(DosClose(h));
  // Without the retry bit the long-name failure is final.
  EXPECT_EQ(DosOpenEx(p.c_str(), DosModeRead, DosActionOpen, 0, LongNameFirst), NoHandle);
  // 7100h is the DOS answer for a long-name function that is not supported.
  EXPECT_EQ(DosError, 0x7100);
  // The seek still works through the classic service.
  h = DosOpen(p.c_str(), DosModeRead);
  EXPECT_EQ(DosFileSize(h), 10);
  // CX:DX holds 32 bits and this offset needs 33, so the seek must fail rather than wrap to
  // position 0.
  EXPECT_EQ(DosSeek(h, int64_t(1) << 32, 0), -1);  // beyond what CX:DX can carry
  DosClose(h);
}

// Follows one handle through its life; each step starts from the position or size the step before
// it left.
TEST_F(DosFileTest, ReadWriteSeekAndSize) {
  std::string p = path("data");
  DosHandle h = DosCreate(p.c_str(), 0, LongNameFlags);
  ASSERT_NE(h, NoHandle);
  std::vector<uint8_t> block(1000);
  // The factor 7 is odd, so the pattern runs through all 256 byte values before repeating and a
  // read from a slightly wrong offset shows up.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
  uint16_t done = 0;
  ASSERT_TRUE(DosWrite(h, block.data(), 1000, done));
  EXPECT_EQ(done, 1000);
  EXPECT_EQ(DosSeek(h, 10, 0), 10);
  EXPECT_EQ(DosFileSize(h), 1000);
  // A seek of 0 from the current position only reports it: measuring the size must leave the
  // handle at 10.
  EXPECT_EQ(DosSeek(h, 0, 1), 10);  // position kept
  EXPECT_EQ(DosSeek(h, -100, 2), 900);
  uint8_t in[512];
  // Only 100 bytes lie between 900 and the end at 1000. A read that meets the end succeeds and
  // reports the shorter count.
  ASSERT_TRUE(DosRead(h, in, 512, done));
  EXPECT_EQ(done, 100);
  EXPECT_EQ(std::memcmp(in, block.data() + 900, 100), 0);
  // A write of no bytes cuts the file at the position.
  EXPECT_EQ(DosSeek(h, 300, 0), 300);
  ASSERT_TRUE(DosWrite(h, in, 0, done));
  EXPECT_EQ(DosFileSize(h), 300);
  // 64-bit positions: a sparse file past 4 GiB keeps its size exact.
  EXPECT_EQ(DosSeek(h, (int64_t(1) << 32) + 5, 0), (int64_t(1) << 32) + 5);
  ASSERT_TRUE(DosWrite(h, "z", 1, done));
  EXPECT_EQ(DosFileSize(h), (int64_t(1) << 32) + 6);
  EXPECT_TRUE(DosClose(h));
  EXPECT_EQ(fs::file_size(p), (uint64_t(1) << 32) + 6);
  // Creating again truncates.
  h = DosCreate(p.c_str(), 0, LongNameFlags);
  EXPECT_EQ(DosFileSize(h), 0);
  DosClose(h);
}

// A full disk is no error here: DosWrite returns true and only the count falls short. With room
// for 700 bytes, the first sector fits, the second gets 700 - 512 = 188 and the third gets 0, so
// callers must compare the count with what they asked for.
TEST_F(DosFileTest, DiskFullIsAShortWrite) {
  DosHandle h = DosCreate(path("full").c_str(), 0, LongNameFlags);
  host::SetDosFaults({.diskFullAfter = 700});
  uint8_t sector[512] = {};
  uint16_t done = 0;
  ASSERT_TRUE(DosWrite(h, sector, 512, done));
  EXPECT_EQ(done, 512);
  ASSERT_TRUE(DosWrite(h, sector, 512, done));
  EXPECT_EQ(done, 188);
  ASSERT_TRUE(DosWrite(h, sector, 512, done));
  EXPECT_EQ(done, 0);
  EXPECT_EQ(DosSeek(h, 0, 2), 700);
  DosClose(h);
  if (access("/dev/full", W_OK) == 0) {  // the kernel's own full device
    host::Regs r;
    // Goes to the extended open (6C00h) directly, with read-write access in BX and the action
    // "open an existing file" in DX. The refusal is error 5, access denied.
    r.ax = 0x6C00;
    r.bx = 2;
    r.dx = 0x01;
    r.name = "/dev/full";
    host::Int21(r);
    EXPECT_TRUE(r.carry) << "a device is not a file to write";
    EXPECT_EQ(r.ax, 5);
  }
}

// Writes are gathered: the file holds them once a read, a seek, a size
// query, a truncation, a close or an open comes, whichever is first, and
// in order with what came after.
TEST_F(DosFileTest, GatheredWritesReachTheFileBeforeAnythingElseTouchesIt) {
  std::vector<uint8_t> data(3 * 512);
  // i * 13 alone repeats every 256 bytes and would make the three sectors equal; adding i / 512
  // tells them apart, so sectors written in the wrong order are noticed.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + i / 512);
  // Each case names one kind of call that must send the gathered bytes out, and the length the
  // file has afterwards.
  struct Case {
    const char* what;
    std::function<void(DosHandle, const std::string&)> touch;
    std::size_t bytes;  // what the file holds afterwards
  } cases[] = {
      {"read", [](DosHandle h, const std::string&) {
         uint8_t b[4];
         // Starts at a value that is not expected, so the 0 below proves that the read set it.
         uint16_t done = 9;
         EXPECT_TRUE(DosRead(h, b, 4, done));
         EXPECT_EQ(done, 0) << "at the end of what was written";
       }, 1536},
      {"seek", [](DosHandle h, const std::string&) { EXPECT_EQ(DosSeek(h, 100, 0), 100); }, 1536},
      {"size", [](DosHandle h, const std::string&) { EXPECT_EQ(DosFileSize(h), 1536); }, 1536},
      {"truncation", [](DosHandle h, const std::string&) {
         // Positions the handle for the cut; the write of no bytes then shortens the file from
         // 1536 to 1000.
         EXPECT_EQ(DosSeek(h, 1000, 0), 1000);
         uint16_t done = 9;
         EXPECT_TRUE(DosWrite(h, nullptr, 0, done));
       }, 1000},
      {"close", [](DosHandle h, const std::string&) { EXPECT_TRUE(DosClose(h)); }, 1536},
      {"an open", [](DosHandle, const std::string& p) {
         // The second handle must see the full size although the first, which holds the writes, is
         // still open.
         DosHandle other = DosOpen(p.c_str(), DosModeRead);
         EXPECT_EQ(DosFileSize(other), 1536);
         DosClose(other);
       }, 1536},
  };
  for (const Case& c : cases) {
    const std::string p = path(c.what);
    DosHandle h = DosCreate(p.c_str(), 0, LongNameFlags);
    ASSERT_NE(h, NoHandle) << c.what;
    for (int i = 0; i < 3; ++i) {
      uint16_t done = 0;
      ASSERT_TRUE(DosWrite(h, data.data() + i * 512, 512, done)) << c.what;
      EXPECT_EQ(done, 512) << c.what;
    }
    // Proves that nothing has reached the file yet, so what is found later got there through the
    // touch.
    EXPECT_EQ(fs::file_size(p), 0u) << c.what << ": the writes are gathered";
    c.touch(h, p);
    // Reads with a plain stream rather than the Dos calls, since those could themselves send
    // gathered data out.
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(held, std::vector<uint8_t>(data.begin(), data.begin() + std::ptrdiff_t(c.bytes))) << c.what;
    // In the "close" case the handle is closed already and this call fails, so its result is not
    // checked.
    DosClose(h);
  }
}

// A limit seen beforehand (the free space, a file-size limit) ends the
// copy exactly where the disk is full, in the call that meets it. One not
// seen (a quota) is met by the flush: the call that flushed reports it and
// the file holds a correct prefix of what was written.
TEST_F(DosFileTest, AFullDiskIsMetByTheCallThatMeetsIt) {
  // Three MiB plus 100 bytes: the limit falls neither on a MiB nor on a sector boundary, so a
  // partial last sector is tested too.
  constexpr int64_t Room = (int64_t(3) << 20) + 100;
  std::vector<uint8_t> sector(512);
  // Builds sector i from its number alone, which lets prefixHeld rebuild the expected bytes
  // without keeping a copy of the whole file.
  auto fill = [&](int64_t i) {
    for (std::size_t k = 0; k < sector.size(); ++k) sector[k] = uint8_t(i * 31 + int64_t(k));
  };
  // True when the file has exactly this length and each sector matches its pattern; the last
  // comparison covers only the remaining bytes. It overwrites the shared sector buffer, so fill
  // must run again before the next patterned write.
  auto prefixHeld = [&](const std::string& p, int64_t bytes) {
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (int64_t(held.size()) != bytes) return false;
    for (int64_t at = 0; at < bytes; at += 512) {
      fill(at / 512);
      if (std::memcmp(held.data() + at, sector.data(), size_t(std::min<int64_t>(512, bytes - at))) != 0) return false;
    }
    return true;
  };

  // Foreseen: short by the bytes that fit, then nothing.
  std::string p = path("foreseen");
  DosHandle h = DosCreate(p.c_str(), 0, LongNameFlags);
  host::SetDosFaults({.diskFullAfter = Room});
  int64_t written = 0, i = 0;
  uint16_t done = 512;
  // 6144 full sectors fit, and the next write gets the remaining 100 bytes, which ends the loop.
  for (; done == 512; ++i) {
    fill(i);
    ASSERT_TRUE(DosWrite(h, sector.data(), 512, done)) << i;
    written += done;
  }
  EXPECT_EQ(written, Room);
  EXPECT_EQ(done, Room % 512);
  EXPECT_TRUE(DosWrite(h, sector.data(), 512, done));
  EXPECT_EQ(done, 0);
  EXPECT_EQ(DosSeek(h, 0, 2), Room);
  EXPECT_TRUE(DosClose(h));
  EXPECT_TRUE(prefixHeld(p, Room));

  // Unforeseen, met by a write that flushes: that write writes nothing,
  // and the file's size tells what got there.
  p = path("unforeseen");
  h = DosCreate(p.c_str(), 0, LongNameFlags);
  host::SetDosFaults({.diskFullAfter = Room, .fullUnforeseen = true});
  // Writes count as complete while they are only gathered, so the loop runs past the limit until a
  // flush meets it and done becomes 0.
  for (i = 0, done = 512; done == 512; ++i) {
    fill(i);
    ASSERT_TRUE(DosWrite(h, sector.data(), 512, done)) << i;
  }
  EXPECT_EQ(done, 0);
  // i also counts the write that failed, so i * 512 is the number of bytes offered. At most 2 MiB
  // of them may lie beyond the limit.
  EXPECT_LE(i * 512, Room + (int64_t(2) << 20)) << "met within a piece of the limit";
  EXPECT_EQ(DosSeek(h, 0, 2), Room);
  EXPECT_TRUE(DosClose(h));
  EXPECT_TRUE(prefixHeld(p, Room));

  // Unforeseen, met by the close: the close reports it.
  p = path("at-close");
  h = DosCreate(p.c_str(), 0, LongNameFlags);
  // Three sectors are 1536 bytes, more than the 1000 that fit but too few to cause a flush, so all
  // three writes report success.
  host::SetDosFaults({.diskFullAfter = 1000, .fullUnforeseen = true});
  for (i = 0; i < 3; ++i) {
    fill(i);
    ASSERT_TRUE(DosWrite(h, sector.data(), 512, done));
    EXPECT_EQ(done, 512);
  }
  // The close is the last call that can report the loss, so a caller that ignores its result takes
  // a cut file for a whole one.
  EXPECT_FALSE(DosClose(h));
  EXPECT_NE(DosError, 0);
  EXPECT_TRUE(prefixHeld(p, 1000));

  // Unforeseen, met when another file's open sends everything out: the
  // handle's own next call reports it.
  p = path("at-open");
  h = DosCreate(p.c_str(), 0, LongNameFlags);
  host::SetDosFaults({.diskFullAfter = 1000, .fullUnforeseen = true});
  for (i = 0; i < 3; ++i) {
    fill(i);
    ASSERT_TRUE(DosWrite(h, sector.data(), 512, done));
  }
  // This open succeeds although sending out the other handle's data fails; the failure is kept for
  // the handle it belongs to.
  const DosHandle other = DosOpen(path("foreseen").c_str(), DosModeRead);
  EXPECT_NE(other, NoHandle);
  DosClose(other);
  EXPECT_TRUE(DosWrite(h, sector.data(), 512, done));
  EXPECT_EQ(done, 0) << "the disk was full";
  // The write above has already reported the full disk, so the close does not report it again.
  EXPECT_TRUE(DosClose(h));
  EXPECT_TRUE(prefixHeld(p, 1000));
}

// Writes of 127 sectors, as the sector copy makes them, gather too: the
// file gets whole pieces that end on a multiple of 1 MiB, the write that
// crosses one completing the piece. A disk that fills up unforeseen in that
// piece makes the crossing write short by what did not get there.
TEST_F(DosFileTest, LargeWritesReachTheFileInAlignedPieces) {
  // A run of 127 sectors is 65024 bytes, which still fits the 16-bit count; 128 sectors would not.
  // Sixteen runs make 1040384 bytes, just under 1 MiB, and the seventeenth crosses it.
  constexpr std::size_t Run = 127 * 512, Runs = 17, Piece = std::size_t(1) << 20;
  std::vector<uint8_t> data(Run * Runs);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 251);
  auto held = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::string p = path("aligned");
  DosHandle h = DosCreate(p.c_str(), 0, LongNameFlags);
  uint16_t done = 0;
  for (std::size_t i = 0; i < Runs; ++i) {
    // Checked before each write, the seventeenth included: sixteen runs do not complete a piece.
    EXPECT_EQ(fs::file_size(p), 0u) << i;
    ASSERT_TRUE(DosWrite(h, data.data() + i * Run, uint16_t(Run), done)) << i;
    EXPECT_EQ(done, Run) << i;
  }
  // Of the 1105408 bytes written, exactly 1 MiB is in the file; the other 56832 stay gathered
  // until the close.
  EXPECT_EQ(fs::file_size(p), Piece);
  EXPECT_TRUE(DosClose(h));
  EXPECT_EQ(held(p), data);

  // The limit lies 1000 bytes before the end of the piece and inside the seventeenth run, so the
  // earlier sixteen report full success truthfully.
  constexpr int64_t Room = int64_t(Piece) - 1000;
  p = path("full-in-piece");
  h = DosCreate(p.c_str(), 0, LongNameFlags);
  host::SetDosFaults({.diskFullAfter = Room, .fullUnforeseen = true});
  for (std::size_t i = 0; i + 1 < Runs; ++i) {
    ASSERT_TRUE(DosWrite(h, data.data() + i * Run, uint16_t(Run), done));
    EXPECT_EQ(done, Run);
  }
  ASSERT_TRUE(DosWrite(h, data.data() + (Runs - 1) * Run, uint16_t(Run), done));
  // 1047576 - 1040384 = 7192 bytes of the crossing run reached the file.
  EXPECT_EQ(done, Room - int64_t((Runs - 1) * Run)) << "the bytes of its own that got there";
  EXPECT_EQ(DosSeek(h, 0, 2), Room);
  EXPECT_TRUE(DosClose(h));
  EXPECT_EQ(held(p), std::vector<uint8_t>(data.begin(), data.begin() + Room));
}

// The program's end sends what is gathered to the file.
TEST_F(DosFileTest, TheProgramsEndFlushesWhatIsGathered) {
  const std::string p = path("at-exit");
  // The end of a program can only be observed from outside, so a child process writes and exits
  // while the test waits for it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DosHandle h = DosCreate(p.c_str(), 0, LongNameFlags);
    uint16_t done = 0;
    DosWrite(h, "gathered", 8, done);
    // The size is taken before the exit begins. Status 0 therefore means the file was still empty
    // then, and the text found by the parent was written during the exit.
    host::Exit(fs::file_size(p) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "not written before the end";
  std::ifstream in(p);
  std::string held;
  std::getline(in, held);
  EXPECT_EQ(held, "gathered");
}

TEST_F(DosFileTest, ErrorsOnClosedHandlesAndMissingFiles) {
  DosHandle h = DosCreate(path("x").c_str(), 0, LongNameFlags);
  ASSERT_TRUE(DosClose(h));
  uint8_t b[4];
  uint16_t done = 77;
  // The calls run in order while the array is being filled, so DosError below belongs to the last
  // one, the close of handle 99, which was never opened. Error 6 is an invalid handle.
  struct {
    const char* what;
    bool ok;
  } calls[] = {
      {"seek", DosSeek(h, 0, 0) != -1},   {"size", DosFileSize(h) != -1},
      {"read", DosRead(h, b, 4, done)},   {"write", DosWrite(h, b, 4, done)},
      {"close", DosClose(h)},             {"unknown", DosClose(99)},
  };
  for (auto c : calls) EXPECT_FALSE(c.ok) << c.what;
  EXPECT_EQ(DosError, 6);
  EXPECT_EQ(done, 77);  // untouched on failure

  EXPECT_EQ(DosOpen(path("absent").c_str(), DosModeRead), NoHandle);
  EXPECT_EQ(DosError, 2);
  EXPECT_EQ(DosOpen(path("absent/deeper").c_str(), DosModeRead), NoHandle);
  // A missing folder on the way gives the same error 2 as a missing file; only a plain file used
  // as a folder, below, gives 3.
  EXPECT_EQ(DosError, 2);
  std::string f = make("plain", 1);
  EXPECT_EQ(DosOpen((f + "/below").c_str(), DosModeRead), NoHandle);
  EXPECT_EQ(DosError, 3);
  EXPECT_EQ(DosOpen(dir.c_str(), DosModeRead), NoHandle);
  // Opening a folder is refused with 5, access denied, even for reading.
  EXPECT_EQ(DosError, 5);
  // A read-only handle refuses writes.
  h = DosOpen(f.c_str(), DosModeRead);
  EXPECT_FALSE(DosWrite(h, b, 1, done));
  EXPECT_EQ(DosError, 5);
  DosClose(h);
}

TEST_F(DosFileTest, RefusesToCreateOverAnAttachedDriveOrANonRegularFile) {
  std::string image = make("disk.img", 4096);
  struct stat st {};
  ASSERT_EQ(stat(image.c_str(), &st), 0);
  // Protection goes by device and inode, not by name, which is why the symbolic link made next
  // must be refused as well.
  host::ProtectFileIdentity(st.st_dev, st.st_ino);
  fs::create_symlink(image, path("alias"));
  for (const std::string& name : {image, path("alias")}) {
    EXPECT_EQ(DosCreate(name.c_str(), 0, LongNameFlags), NoHandle) << name;
    EXPECT_EQ(DosError, DosErrInAttachedData) << "told apart from a missing permission";
    EXPECT_EQ(DosOpen(name.c_str(), DosModeReadWrite), NoHandle);
  }
  EXPECT_FALSE(DosDelete(image.c_str()));
  EXPECT_EQ(DosError, DosErrInAttachedData);
  // The refusal has to come before any truncation, or the attached data would be lost although the
  // call failed.
  EXPECT_EQ(fs::file_size(image), 4096u);  // not truncated
  DosHandle h = DosOpen(image.c_str(), DosModeRead);  // reading the source is fine
  EXPECT_NE(h, NoHandle);
  DosClose(h);

  // Opening a pipe for writing normally waits for a reader, so the create has to refuse it instead
  // of hanging.
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(DosCreate(path("pipe").c_str(), 0, LongNameFlags), NoHandle);
  EXPECT_EQ(DosError, 5);
  EXPECT_EQ(DosCreate(dir.c_str(), 0, LongNameFlags), NoHandle);
  EXPECT_EQ(DosError, 5);
}

// What an open did, deleting files (through either service), and a target
// with no room for another file.
TEST_F(DosFileTest, OpensSayWhatTheyDidAndOnlyOrdinaryFilesAreDeleted) {
  const std::string name = path("new.bin");
  // Both services must report the same actions and errors. Each pass ends by deleting the file, so
  // the next one starts with a real creation.
  for (bool noLongNames : {false, true}) {
    SCOPED_TRACE(noLongNames ? "without long names" : "with long names");
    host::SetDosFaults({.noLongNames = noLongNames});
    DosHandle h = DosCreate(name.c_str(), 0, LongNameFlags);
    ASSERT_NE(h, NoHandle);
    EXPECT_EQ(DosOpenAction, 2) << "created";
    DosClose(h);
    h = DosCreate(name.c_str(), 0, LongNameFlags);
    EXPECT_EQ(DosOpenAction, 3) << "replaced";
    DosClose(h);
    // Create-new must fail on an existing file, where DosCreate above replaced it.
    EXPECT_EQ(DosOpenEx(name.c_str(), DosModeReadWrite, DosActionCreateNew, 0, LongNameFlags), NoHandle);
    EXPECT_EQ(DosError, DosErrFileExists);
    h = DosOpen(name.c_str(), DosModeRead);
    EXPECT_EQ(DosOpenAction, 1) << "opened";
    DosClose(h);
    EXPECT_TRUE(DosDelete(name.c_str()));
    EXPECT_FALSE(fs::exists(name));
    EXPECT_FALSE(DosDelete(name.c_str()));
    EXPECT_EQ(DosError, 2);
  }
  EXPECT_FALSE(DosDelete(dir.c_str())) << "a folder";
  EXPECT_EQ(DosError, 5);
  EXPECT_TRUE(fs::exists(dir));

  host::SetDosFaults({.noRoomForFiles = true});
  EXPECT_EQ(DosCreate(name.c_str(), 0, LongNameFlags), NoHandle);
  EXPECT_EQ(DosError, DosErrDiskFull);
  // The failed create must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(name));
}

TEST_F(DosFileTest, HandlesRunFromFiveToTwenty) {
  std::string f = make("f", 1);
  std::vector<DosHandle> open;
  // Opens the same file until the handles run out; error 4 is DOS's "too many open files". Handles
  // 5 to 20 make 16.
  for (DosHandle h; (h = DosOpen(f.c_str(), DosModeRead)) != NoHandle;) open.push_back(h);
  EXPECT_EQ(DosError, 4);
  ASSERT_EQ(open.size(), 16u);
  EXPECT_EQ(open.front(), 5);
  EXPECT_EQ(open.back(), 20);
  // Frees one in the middle, so the next open shows that the gap is reused while the handles
  // around it stay taken.
  DosClose(open[3]);
  EXPECT_EQ(DosOpen(f.c_str(), DosModeRead), open[3]);  // the lowest free handle again
}

TEST_F(DosFileTest, ReadErrorIsReported) {
  std::string f = make("bad", 2048);
  // The first read covers bytes 0 to 1023 and passes; the second covers 1024 to 2047, meets the
  // bad byte at 1500 and fails with 1Fh, general failure.
  host::SetDosFaults({.readErrorAt = 1500});
  DosHandle h = DosOpen(f.c_str(), DosModeRead);
  uint8_t b[1024];
  uint16_t done = 0;
  EXPECT_TRUE(DosRead(h, b, 1024, done));
  EXPECT_FALSE(DosRead(h, b, 1024, done));
  EXPECT_EQ(DosError, 0x1F);
  DosClose(h);
}

TEST(DosEnvironment, ValuesComeFromTheProcessEnvironmentWithOverrides) {
  // An override of nullptr hides the variable, and DosGetEnv answers an empty string for it, not a
  // null pointer.
  host::SetEnv("TEMP", nullptr);
  EXPECT_STREQ(DosGetEnv("TEMP"), "");
  host::SetEnv("TEMP", "/var/tmp");
  EXPECT_STREQ(DosGetEnv("TEMP"), "/var/tmp");
  host::ClearEnvOverrides();
  EXPECT_STREQ(DosGetEnv("PATH"), getenv("PATH") ? getenv("PATH") : "");
}

TEST(DosVectors, SetAndGet) {
  host::Vector old = GetIntVec(0x1C);
  // The plus sign turns the lambda into a plain function pointer, which can be stored as a vector
  // and compared later.
  auto mine = +[] {};
  EXPECT_TRUE(SetIntVec(0x1C, mine));
  host::Vector saved = nullptr;
  GetIntVecInto(0x1C, saved);
  EXPECT_EQ(saved, mine);
  // Puts the earlier handler back, so the change does not outlast the test.
  SetIntVecOnly(0x1C, old);
  EXPECT_EQ(GetIntVec(0x1C), old);
}

TEST(FilePath, NamesExtensionsAndSeparators) {
  struct {
    const char* path;
    const char* name;
    const char* extension;
  } cases[] = {
      {"/mnt/disk/recovered.bin", "recovered.bin", "bin"},
      {"recovered.bin", "recovered.bin", "bin"},
      {"/tmp/dir.d/noext", "noext", ""},
      {"/tmp/dir/", "", ""},
      {"archive.tar.gz", "archive.tar.gz", "gz"},
      {"C:\\DOS\\NAME.TXT", "C:\\DOS\\NAME.TXT", "TXT"},  // "\" is a plain character here
  };
  for (auto c : cases) {
    EXPECT_STREQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_STREQ(ExtractExtension(c.path), c.extension) << c.path;
  }
  const char* p = "/a/b.c";
  // The result points into the string passed in, so it is valid only as long as that string.
  EXPECT_EQ(ExtractFileName(p), p + 3);

  char buf[PathBufferSize] = "/tmp/dir";
  EXPECT_TRUE(AddBackslash(buf));
  EXPECT_STREQ(buf, "/tmp/dir/");
  // A path that already ends in a separator is left as it is, so repeated calls do no harm.
  EXPECT_TRUE(AddBackslash(buf));
  EXPECT_STREQ(buf, "/tmp/dir/");
  buf[0] = 0;
  // An empty path stays empty and counts as success; adding a separator would turn it into the
  // root folder.
  EXPECT_TRUE(AddBackslash(buf));
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(AddBackslash(nullptr));
  std::memset(buf, 'a', 259);
  buf[259] = 0;
  // 259 characters are the longest path allowed, so there is no room for a separator and the text
  // must stay unchanged. With 258 it just fits.
  EXPECT_FALSE(AddBackslash(buf));
  EXPECT_EQ(std::strlen(buf), 259u);
  buf[258] = 0;
  EXPECT_TRUE(AddBackslash(buf));
  EXPECT_EQ(std::strlen(buf), 259u);
}

}  // namespace
