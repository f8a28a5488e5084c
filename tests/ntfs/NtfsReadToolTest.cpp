// brindemar-ntfsread against sleuthkit: its info against fsstat on every
// kit volume, cat against icat, and its errors: one line on standard error,
// status 1, nothing on standard output.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/ntfs/NtfsEngineImages.h"
#include "tests/ntfs/ReadTool.h"

namespace {

using namespace ntfs_test;

// Runs the built tool through the shell and compares its text with what the sleuthkit programs
// print for the same image. Single values are cut out of both texts by regular expressions, with
// "?" for no match. The output is compared as text, and the error cases are run again with the
// streams redirected differently.
std::string Field(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? std::string(m[1]) : "?";
}

TEST(NtfsReadTool, InfoAgreesWithFsstatOnEveryKitVolume) {
  int checked = 0;
  for (const auto& [name, image, start] : NtfsImageVolumes()) {
    SCOPED_TRACE(name);
    bool ok = false;
    const std::string info =
        RunShell("'" + ReadTool() + "' '" + image + "' " + std::to_string(start) + " info 2>&1", &ok);
    // This volume must be refused; the message reaches `info` because standard error is joined to
    // it.
    if (name == "ntfs-s4096") {
      EXPECT_FALSE(ok);
      EXPECT_NE(info.find("4096-byte sectors"), std::string::npos) << info;
      continue;
    }
    ASSERT_TRUE(ok) << info;
    const std::string fs = RunShell("fsstat -o " + std::to_string(start) + " '" + image + "'");
    EXPECT_EQ(Field(info, R"(cluster size (\d+))"), Field(fs, R"(Cluster Size: (\d+))"));
    // fsstat counts the sectors of the boot sector's total; the volume
    // takes the backup boot sector after them too.
    EXPECT_EQ(std::stoull(Field(info, R"(total sectors (\d+))")),
              std::stoull(Field(fs, R"(Total Sector Range: 0 - (\d+))")) + 2);
    EXPECT_EQ(Field(info, R"(\$MFT (\d+))"), Field(fs, R"(First Cluster of MFT: (\d+))"));
    EXPECT_EQ(Field(info, R"(\$MFTMirr (\d+))"), Field(fs, R"(First Cluster of MFT Mirror: (\d+))"));
    ++checked;
  }
  // Fails the test if the list was empty or held only the refused volume.
  EXPECT_GT(checked, 0);
}

TEST(NtfsReadTool, CatAndItsErrors) {
  const std::string image = KitImage("ntfs-data");
  ASSERT_FALSE(image.empty());
  const std::string tool = "'" + ReadTool() + "' '" + image + "' 0 ";
  bool ok = false;
  // One stream addressed in two ways: by name for the tool, by attribute id 45 for icat.
  EXPECT_EQ(RunShell(tool + "cat 70 128 stream40", &ok), RunShell("icat '" + image + "' 70-128-45"));
  EXPECT_TRUE(ok);
  EXPECT_EQ(RunShell(tool + "cat 67", &ok), RunShell("icat '" + image + "' 67"));  // split.bin
  EXPECT_TRUE(ok);
  // The last case is 2^32, one more than the largest type accepted.
  for (const std::string& bad : {std::string("cat 99999999"), std::string("cat 70 128 nosuch"), std::string("cat x"),
                                 std::string("list 5"), std::string("cat 70 4294967296")}) {
    SCOPED_TRACE(bad);
    const std::string out = RunShell(tool + bad + " 2>/dev/null", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "") << "nothing on standard output";
    // The order of the redirections matters: standard error takes over the pipe before standard
    // output is discarded. Swapped, both would be lost.
    const std::string err = RunShell(tool + bad + " 2>&1 >/dev/null");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("brindemar-ntfsread: ", 0), 0u) << err;
  }
  // `ok` tells only success from failure, so the shell prints the exact status.
  const std::string status = RunShell(tool + "cat 99999999 >/dev/null 2>&1; echo $?");
  EXPECT_EQ(status, "1\n");
}

}  // namespace
