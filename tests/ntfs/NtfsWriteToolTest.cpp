// The write engine through brindemar-ntfswrite on copies of kit volumes made
// by mkntfs and filled by ntfs-3g, checked by independent readers and
// checkers: icat and istat (sleuthkit), ntfscat (ntfs-3g) read the bytes and
// sizes expected, ntfsfix -n and ntfsresize -i -f find nothing wrong, and
// what was not written is as it was. Interrupted writes (the disk failing
// after N write calls) leave a volume ntfsfix accepts or repairs, no mapped
// cluster free, and the file as it was before or after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <regex>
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

// The $DATA lines of istat for a record: name ("" unnamed) to its line.
std::map<std::string, std::string> DataLines(const Copy& c, uint64_t record) {
  std::map<std::string, std::string> lines;
  std::istringstream stat(RunShell("istat " + c.Where() + " " + std::to_string(record)));
  std::string line;
  static const std::regex data(R"(^Type: \$DATA \(128-\d+\)\s+Name: (\S+)\s+(.*)$)");
  std::smatch m;
  while (std::getline(stat, line))
    if (std::regex_match(line, m, data)) lines[m[1] == "N/A" ? "" : std::string(m[1])] = m[2];
  return lines;
}

// The attribute id of a named $DATA, for icat.
std::string StreamAddress(const Copy& c, uint64_t record, const std::string& name) {
  std::istringstream stat(RunShell("istat " + c.Where() + " " + std::to_string(record)));
  std::string line;
  const std::regex data(R"(^Type: \$DATA \((128-\d+)\)\s+Name: )" + name + R"(\s.*$)");
  std::smatch m;
  while (std::getline(stat, line))
    if (std::regex_match(line, m, data)) return std::to_string(record) + "-" + std::string(m[1]);
  return std::to_string(record) + "-128-?";
}

struct VolumeCase {
  const char* kit;
  uint64_t start;
};
void PrintTo(const VolumeCase& v, std::ostream* os) { *os << v.kit; }

const VolumeCase kVolumes[] = {
    {"ntfs-c4096", 0}, {"ntfs-c65536", 0}, {"ntfs-s2048", 0}, {"ntfs-at-63", 63}};

class NtfsWriteVolume : public testing::TestWithParam<VolumeCase> {};

// Resizes and writes of every kind in one batch, then every file read back
// by sleuthkit and ntfs-3g.
TEST_P(NtfsWriteVolume, ResizesAndWritesReadBackThroughIndependentReaders) {
  const Scratch s;
  const Copy c(s, GetParam().kit, GetParam().start);
  const uint64_t resident = c.Record("resident.txt"), empty = c.Record("empty.txt"),
                 notes = c.Record("DOCS/notes.txt"), fragmented = c.Record("fragmented.bin"),
                 large = c.Record("large.bin");
  std::map<uint64_t, std::string> before;
  for (const File& f : c.files) before[f.record] = Icat(c, std::to_string(f.record));
  const std::string ten = s.Put("ten.bin", Bytes(10, 1)), twenty = s.Put("twenty.bin", Bytes(20, 2)),
                    stream = s.Put("stream.bin", Bytes(5000, 3));
  // One line per case: resident growth in place; a stream added before
  // another and written until it moves out; 10 bytes far past the end of an
  // empty file; a shrink, then a write past the new end (the old bytes
  // between must read as zeros); size 0; growth in place.
  const std::string batch = "size\t" + std::to_string(resident) + "\t400\n" +  //
                            "addstream\t" + std::to_string(resident) + "\tzzz\n" +
                            "addstream\t" + std::to_string(resident) + "\taaa\n" +
                            "write\t" + std::to_string(resident) + "\t0\t" + stream + "\t128\taaa\n" +
                            "write\t" + std::to_string(empty) + "\t10000\t" + ten + "\n" +
                            "size\t" + std::to_string(notes) + "\t3000\n" +
                            "write\t" + std::to_string(notes) + "\t8000\t" + twenty + "\n" +
                            "size\t" + std::to_string(fragmented) + "\t0\n" +
                            "size\t" + std::to_string(large) + "\t" + std::to_string(2097152 + 100000) + "\n";
  std::string out;
  ASSERT_EQ(c.Write("batch", &out, batch), 0) << out;

  const std::map<uint64_t, std::string> expected = {
      {resident, before[resident] + Zeros(200)},
      {empty, Zeros(10000) + Bytes(10, 1)},
      {notes, before[notes].substr(0, 3000) + Zeros(5000) + Bytes(20, 2)},
      {fragmented, ""},
      {large, before[large] + Zeros(100000)},
  };
  const std::string bare = c.Bare(s);
  for (const auto& [record, bytes] : expected) {
    SCOPED_TRACE(record);
    EXPECT_EQ(Icat(c, std::to_string(record)), bytes);
    EXPECT_EQ(RunShell("ntfscat -i " + std::to_string(record) + " " + Q(bare) + " 2>/dev/null"), bytes);
  }
  const std::string aaa = StreamAddress(c, resident, "aaa");
  EXPECT_EQ(Icat(c, aaa), Bytes(5000, 3));
  EXPECT_EQ(RunShell("ntfscat -i " + std::to_string(resident) + " -a 128 -n aaa " + Q(bare) + " 2>/dev/null"),
            Bytes(5000, 3));
  EXPECT_EQ(Icat(c, StreamAddress(c, resident, "zzz")), "");

  // The sizes as istat shows them.
  auto data = DataLines(c, resident);
  EXPECT_EQ(data[""], "Resident   size: 400");
  EXPECT_EQ(data["aaa"], "Non-Resident   size: 5000  init_size: 5000");
  EXPECT_EQ(data["zzz"], "Resident   size: 0");
  EXPECT_EQ(DataLines(c, empty)[""], "Non-Resident   size: 10010  init_size: 10010");
  EXPECT_EQ(DataLines(c, notes)[""], "Non-Resident   size: 8020  init_size: 8020");
  EXPECT_EQ(DataLines(c, fragmented)[""], "Resident   size: 0");
  EXPECT_EQ(DataLines(c, large)[""], "Non-Resident   size: 2197152  init_size: 2097152");
  // The stream added last lies before the other in the record, as NTFS
  // orders attributes.
  const std::string stat = RunShell("istat " + c.Where() + " " + std::to_string(resident));
  EXPECT_LT(stat.find("Name: aaa"), stat.find("Name: zzz")) << stat;

  ExpectClean(s, c);
  // Everything else reads as before.
  for (const File& f : c.files) {
    if (expected.count(f.record)) continue;
    EXPECT_EQ(Icat(c, std::to_string(f.record)), before[f.record]) << f.path;
  }
}

// Records added past the $MFT's allocation: fsstat sees them, ntfsfix takes
// the mirror, and ntfs-3g then creates files in them.
TEST_P(NtfsWriteVolume, GrownMftIsUsedByNtfs3g) {
  const Scratch s;
  const Copy c(s, GetParam().kit, GetParam().start);
  static const std::regex range(R"(Range: 0 - (\d+))");
  std::smatch m;
  const std::string fs = RunShell("fsstat " + c.Where());
  ASSERT_TRUE(std::regex_search(fs, m, range)) << fs;
  const uint64_t records = std::stoull(m[1]);
  std::string out;
  ASSERT_EQ(c.Write("growmft 40", &out), 0) << out;
  const std::string grown = RunShell("fsstat " + c.Where());
  ASSERT_TRUE(std::regex_search(grown, m, range)) << grown;
  EXPECT_EQ(std::stoull(m[1]), records + 40);
  ExpectClean(s, c);

  // ntfs-3g fills the new records.
  const std::string bare = c.Bare(s);
  std::string commands;
  for (int i = 0; i < 50; ++i) commands += "file new" + std::to_string(i) + ".txt 300 text new" + std::to_string(i) + "\n";
  int status = -1;
  const std::string made = ntfs_kit::Shell("printf %s " + Q(commands) + " | python3 tools/images/ntfs-tree.py " +
                                               Q(bare) + " build " + Q(s.dir + "/new.files") + " 2>&1",
                                           &status);
  ASSERT_EQ(status, 0) << made;
  const std::vector<File> files = ntfs_kit::Files(s.dir + "/new.img");
  ASSERT_EQ(files.size(), 50u);
  uint64_t highest = 0;
  for (const File& f : files) highest = std::max(highest, f.record);
  EXPECT_GE(highest, records) << "no file in a new record";
  const std::string fix = RunShell("ntfsfix -n " + Q(bare) + " 2>&1");
  EXPECT_NE(fix.find("processed successfully"), std::string::npos) << fix;
  EXPECT_EQ(RunShell("ntfscat " + Q(bare) + " new49.txt | sha256sum").substr(0, 64), files.back().sha256);
}

INSTANTIATE_TEST_SUITE_P(Kit, NtfsWriteVolume, testing::ValuesIn(kVolumes),
                         [](const testing::TestParamInfo<VolumeCase>& i) {
                           std::string n = i.param.kit;
                           for (char& ch : n) ch = isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

TEST(NtfsWrite, GrowthBeyondTheFreeSpaceChangesNoByte) {
  const Scratch s;
  const Copy c(s, "ntfs-c4096", 0);
  const std::string before = FileBytes(c.image);
  std::string out;
  EXPECT_NE(c.Write("size " + std::to_string(c.Record("large.bin")) + " 100000000", &out), 0) << out;
  EXPECT_NE(out.find("Error 0x8007"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_TRUE(FileBytes(c.image) == before) << "the image changed";
}

TEST(NtfsWrite, GrowthLongerThanAnyFreeRunTakesSeveralRuns) {
  const Scratch s;
  const Copy c(s, "ntfs-c4096", 0);
  // The free space filled with 64 KiB files (leaving room for their
  // records), then every other one removed.
  std::string out;
  ASSERT_EQ(c.Write("free", &out), 0) << out;
  const uint64_t free = std::stoull(out.substr(out.find("free clusters ") + 14));
  std::string fill, remove;
  const uint64_t pieces = free / 16 - 3;
  for (uint64_t i = 0; i < pieces; ++i) {
    fill += "file hole" + std::to_string(i) + ".bin 65536 zeros x\n";
    if (i % 2 == 0) remove += " hole" + std::to_string(i) + ".bin";
  }
  int status = -1;
  out = ntfs_kit::Shell("printf %s " + Q(fill + "rm" + remove + "\n") + " | python3 tools/images/ntfs-tree.py " +
                            Q(c.image) + " build " + Q(s.dir + "/holes.files") + " 2>&1",
                        &status);
  ASSERT_EQ(status, 0) << out;
  ASSERT_EQ(c.Write("free", &out), 0) << out;
  const uint64_t longest = std::stoull(out.substr(out.find("longest free run ") + 17));
  const uint64_t left = std::stoull(out.substr(out.find("free clusters ") + 14));
  ASSERT_GT(left, longest + 64) << out;
  const uint64_t notes = c.Record("DOCS/notes.txt");
  const uint64_t grown = (longest + 64) * 4096;
  const std::string ten = s.Put("ten.bin", Bytes(10, 5));
  ASSERT_EQ(c.Write("size " + std::to_string(notes) + " " + std::to_string(grown), &out), 0) << out;
  ASSERT_EQ(c.Write("write " + std::to_string(notes) + " " + std::to_string(grown - 10) + " " + ten, &out), 0) << out;
  EXPECT_EQ(DataLines(c, notes)[""],
            "Non-Resident   size: " + std::to_string(grown) + "  init_size: " + std::to_string(grown));
  const std::string data = Icat(c, std::to_string(notes));
  ASSERT_EQ(data.size(), grown);
  EXPECT_EQ(data.substr(grown - 10), Bytes(10, 5));
  EXPECT_EQ(data.substr(5000, grown - 5010), Zeros(grown - 5010));
  ExpectClean(s, c);
}

// A volume that Windows left marked for a check, or whose $LogFile still
// holds changes to replay, is not written.
TEST(NtfsWrite, UncleanVolumesAreRefused) {
  for (const char* state : {"dirty", "unreplayed-log"}) {
    SCOPED_TRACE(state);
    const Scratch s;
    const Copy c(s, "ntfs-c4096", 0);
    int status = -1;
    const std::string set =
        ntfs_kit::Shell("python3 tests/ntfs/volume-state.py " + Q(c.image) + " " + state + " 2>&1", &status);
    ASSERT_EQ(status, 0) << set;
    const std::string before = FileBytes(c.image);
    std::string out;
    EXPECT_NE(c.Write("size " + std::to_string(c.Record("large.bin")) + " 5000", &out), 0) << out;
    EXPECT_NE(out.find(std::string(state) == "dirty" ? "marked dirty" : "$LogFile"), std::string::npos) << out;
    EXPECT_TRUE(FileBytes(c.image) == before) << "the image changed";
  }
}

// The operations under a disk that stops taking writes after N calls, for
// every N of a dense start and then a widening sample up to the N at which
// the operation completes.
struct CrashCase {
  const char* name;
  const char* path;        // the file the operation changes
  std::string (*verbs)(const Copy&, const Scratch&);
  std::string (*after)(const std::string& before);
};
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

const CrashCase kCrashCases[] = {
    {"Shrink", "large.bin",
     [](const Copy& c, const Scratch&) { return "size " + std::to_string(c.Record("large.bin")) + " 5000"; },
     [](const std::string& b) { return b.substr(0, 5000); }},
    {"MoveOut", "resident.txt",
     [](const Copy& c, const Scratch&) { return "size " + std::to_string(c.Record("resident.txt")) + " 9000"; },
     [](const std::string& b) { return b + Zeros(9000 - b.size()); }},
    {"WritePastTheEnd", "DOCS/notes.txt",
     [](const Copy& c, const Scratch& s) {
       return "write " + std::to_string(c.Record("DOCS/notes.txt")) + " 20000 " + s.Put("piece.bin", Bytes(3000, 4));
     },
     [](const std::string& b) { return b + Zeros(20000 - b.size()) + Bytes(3000, 4); }},
    {"GrowMft", "large.bin", [](const Copy&, const Scratch&) { return std::string("growmft 12"); },
     [](const std::string& b) { return b; }},
};

class NtfsWriteInterrupted : public testing::TestWithParam<CrashCase> {};

TEST_P(NtfsWriteInterrupted, LeavesAVolumeNtfsfixAcceptsAndTheFileBeforeOrAfter) {
  const CrashCase& k = GetParam();
  const Scratch s;
  const Copy original(s, "ntfs-c4096", 0, "original.img");
  const std::string before = Icat(original, std::to_string(original.Record(k.path)));
  const std::string after = k.after(before);
  bool completed = false;
  for (uint64_t n = 0; !completed; n = n < 24 ? n + 1 : n + n / 4) {
    SCOPED_TRACE("writes allowed: " + std::to_string(n));
    ASSERT_LT(n, 100000u);
    Copy c(s, "ntfs-c4096", 0);
    std::string out;
    const int status = c.Write("--fail-writes-after " + std::to_string(n) + " " + k.verbs(c, s), &out);
    completed = status == 0;
    ExpectAcceptedOrRepaired(c, out);
    ExpectClean(s, c, true);
    const std::string now = Icat(c, std::to_string(c.Record(k.path)));
    EXPECT_TRUE(now == before || now == after) << out << "\nthe file is neither as before nor as after";
    if (completed) {
      EXPECT_TRUE(now == after);
    }
    for (const File& f : c.files) {
      if (f.path == k.path) continue;
      EXPECT_EQ(Icat(c, std::to_string(f.record)).size(), f.size) << f.path;
    }
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Kit, NtfsWriteInterrupted, testing::ValuesIn(kCrashCases),
                         [](const testing::TestParamInfo<CrashCase>& i) { return std::string(i.param.name); });

}  // namespace
