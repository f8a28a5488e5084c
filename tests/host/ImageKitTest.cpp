#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (pclose(p) != 0) out += "\n(command failed)";
  }
  return out;
}

// Whether the clusters (or sectors) istat lists for a file form more than
// one run.
bool Fragmented(const std::string& istat) {
  std::size_t at = istat.find("$DATA");  // NTFS: the clusters follow the $DATA line
  if (at == std::string::npos) at = istat.find("Sectors:");
  if (at == std::string::npos) return false;
  std::istringstream list(istat.substr(istat.find('\n', at)));
  long n = 0, previous = -1;
  int runs = 0;
  while (list >> n) {
    if (n == 0) continue;  // the unused tail of the last line
    if (n != previous + 1) ++runs;
    previous = n;
  }
  return runs > 1;
}

// The sample disk of the demo: four volumes with folders, long names, a
// fragmented file and deleted files, which independent readers and checkers
// accept.
TEST(ImageKit, SampleDiskHoldsFourVolumes) {
  const char* bin = std::getenv("BRINDEMAR_BINARY_DIR");
  ASSERT_NE(bin, nullptr);
  std::string image = run(std::string("tools/images/make sample ") + bin + "/images");
  ASSERT_FALSE(image.empty());
  image.pop_back();  // newline
  std::string table = run("mmls " + image);
  for (const char* type : {"(0x07)", "(0x0c)", "(0x06)", "(0x05)", "(0x01)"})
    EXPECT_NE(table.find(type), std::string::npos) << type << "\n" << table;
  const struct {
    const char* start;
    const char* sectors;
    const char* check;
  } volumes[] = {
      {"2048", "65536", "ntfsfix -n"},
      {"67584", "81920", "fsck.fat -n"},
      {"149504", "32768", "fsck.fat -n"},
      {"184320", "8192", "fsck.fat -n"},
  };
  const std::string volume =
      std::string(bin) + "/images/sample-check-" + std::to_string(getpid()) + ".vol";
  for (const auto& v : volumes) {
    SCOPED_TRACE(v.start);
    run("dd if=" + image + " of=" + volume + " bs=512 skip=" + v.start + " count=" + v.sectors +
        " status=none");
    EXPECT_EQ(run(std::string(v.check) + " " + volume + " >/dev/null 2>&1 || echo failed"), "");
    std::string files = run(std::string("fls -r -p -o ") + v.start + " " + image);
    for (const char* name : {"DOCS/Reports/Q1.DOC", "Photos 2024/Holiday at the lake.jpg",
                             "A long file name for testing.txt", "Fragmented file.bin"})
      EXPECT_NE(files.find(std::string(":\t") + name + "\n"), std::string::npos) << name << "\n" << files;
    // A deleted short name has lost its first letter on FAT: GONE.TXT reads _ONE.TXT.
    for (const char* name : {"DOCS/Deleted notes.txt", "ONE.TXT"}) {
      std::size_t at = files.find(name);
      ASSERT_NE(at, std::string::npos) << name << "\n" << files;
      std::size_t line = files.rfind('\n', at);
      EXPECT_NE(files.substr(line + 1, at - line).find(" * "), std::string::npos) << name << " is not deleted";
    }
    std::size_t at = files.find("Fragmented file.bin");
    std::size_t line = files.rfind('\n', at) + 1;
    std::string entry = files.substr(line, at - line);
    std::string number = entry.substr(entry.find_first_of("0123456789"));
    number = number.substr(0, number.find_first_not_of("0123456789"));
    EXPECT_TRUE(Fragmented(run(std::string("istat -o ") + v.start + " " + image + " " + number)))
        << "Fragmented file.bin is in one piece";
  }
  std::remove(volume.c_str());
}

// Every image the kit lists builds with `make NAME DIR` alone, and making
// leaves no lock file beside the images.
TEST(ImageKit, EveryListedImageBuildsWithNoLockLeft) {
  const char* bin = std::getenv("BRINDEMAR_BINARY_DIR");
  ASSERT_NE(bin, nullptr);
  std::string dir = std::string(bin) + "/images";
  std::istringstream list(run("tools/images/make --list"));
  std::string line;
  int names = 0;
  while (std::getline(list, line)) {
    std::string name = line.substr(0, line.find(':'));
    ++names;
    std::remove((dir + "/" + name + ".lock").c_str());  // an older kit's
    std::string made = run("tools/images/make " + name + " " + dir + " 2>&1");
    EXPECT_EQ(made, dir + "/" + name + ".img\n") << name;
    EXPECT_NE(access((dir + "/" + name + ".img").c_str(), R_OK), -1) << name;
    EXPECT_EQ(access((dir + "/" + name + ".lock").c_str(), F_OK), -1) << name << ": lock file left";
  }
  EXPECT_GT(names, 0);
}

// A script that fails leaves neither an image nor a lock nor its work folder.
TEST(ImageKit, AFailedBuildLeavesNothingBehind) {
  std::string kit = "/tmp/brindemar-kit-" + std::to_string(getpid());
  std::string out = kit + "/out";
  ASSERT_EQ(run("mkdir -p " + out + " && cp tools/images/make tools/images/lib.sh tools/images/*.py " + kit +
                " && printf '#!/usr/bin/env bash\n# broken: fails\nexit 1\n' >" + kit + "/broken.sh && echo ok"),
            "ok\n");
  std::string result = run(kit + "/make broken " + out + " 2>&1");
  EXPECT_NE(result.find("making broken failed"), std::string::npos) << result;
  EXPECT_NE(result.find("(command failed)"), std::string::npos) << result;
  EXPECT_EQ(run("ls -A " + out), "");
  run("rm -rf " + kit);
}

}  // namespace
