// The detection of a lost volume in the real program under tmux, as a new
// user meets it, on the disk whose partition table, boot sectors and first
// $MFT extent were wiped: Open > Detected NTFS disks, Space on the button
// the dialog opens on (Start/Stop), the candidate and its start after the
// scan, Enter on it, the mount form with the volume mkntfs made, OK, and
// the mounted volume's root folder record where the $MFT puts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/ntfsui/DetectionRig.h"
#include "tests/support/KitImage.h"
#include "tests/support/TmuxSession.h"

namespace {

using tmuxsession::FormValue;
using tmuxsession::Tmux;

TEST(DetectionTmux, AWipedVolumeIsFoundAndMountedFromTheDialog) {
  ASSERT_TRUE(tmuxsession::HaveTmux()) << "tmux is not installed (tools/install-deps installs it)";
  ASSERT_TRUE(std::filesystem::exists(tmuxsession::BuiltProgram("brindemar-ntfs")));
  const std::string image = test_support::KitImage("lost-ntfs");
  ASSERT_FALSE(image.empty());
  auto facts = detection_rig::ReadFacts(image.substr(0, image.size() - 4) + ".files");
  const int64_t start = std::stoll(facts["start"]);
  const int cluster = std::stoi(facts["cluster"]), record = std::stoi(facts["record"]);

  Tmux tmux("detect",
            tmuxsession::Held("env ASAN_OPTIONS=detect_leaks=0 " + tmuxsession::BuiltProgram("brindemar-ntfs") + " " +
                              image + ":ro"),
            132, 25);  // wide enough for the record line beside the file panel
  ASSERT_TRUE(tmux.WaitFor("Select drive")) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("FSystem")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("FSystem", false)) << tmux.Screen();
  tmux.Keys("F10");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Detected NTFS disks")) << tmux.Screen();
  tmux.Keys("n");
  ASSERT_TRUE(tmux.WaitFor("Detect NTFS logical disks")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Sectors scanned: 0 (0%)")) << tmux.Screen();

  // Space on Start/Stop; the scan runs to its end.
  tmux.Keys("Space");
  char line[80];
  std::snprintf(line, sizeof line, "   0: %5s %5s %5s %3d %10s %10s", facts["cluster"].c_str(), facts["record"].c_str(),
                facts["index"].c_str(), int(start % (cluster / 512)), facts["start"].c_str(), facts["minsize"].c_str());
  ASSERT_TRUE(tmux.WaitFor(line, true, 240000)) << line << "\n" << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("(99%)", true, 240000)) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("  " + facts["start"] + "      ("), std::string::npos) << tmux.Screen();

  // Enter on the candidate: the mount form offers what mkntfs was given.
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Mount NTFS disk")) << tmux.Screen();
  const std::string form = tmux.Screen();
  EXPECT_EQ(FormValue(form, "Start Sector:"), facts["start"]) << form;
  EXPECT_EQ(FormValue(form, "Sectors per Cluster:"), std::to_string(cluster / 512));
  EXPECT_EQ(FormValue(form, "Bytes per MFT Record:"), facts["record"]);
  EXPECT_EQ(FormValue(form, "Bytes per Index Record:"), facts["index"]);
  EXPECT_EQ(FormValue(form, "Total Sectors Number:"), std::to_string(std::stoll(facts["minsize"]) + 1));
  EXPECT_NE(FormValue(form, "MFT Cluster (or 0):"), "0") << "record 0 was found in the mirror";

  // OK: the volume is mounted and shows its root folder's record, which
  // lies in the wiped first extent (so no folder index is read from it).
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("MFT record: 5 ")) << tmux.Screen();
  const int64_t firstMftCluster = std::stoll(facts["extents"]);
  const int64_t root = firstMftCluster * (cluster / 512) + 5 * record / 512;
  const std::string mounted = tmux.Screen();
  EXPECT_NE(mounted.find("phys.sec:" + std::to_string(start + root) + " "), std::string::npos) << mounted;
  EXPECT_NE(mounted.find("vol.sec:" + std::to_string(root) + " "), std::string::npos) << mounted;

  tmux.Keys("M-x");
  if (tmux.WaitFor("Continue?", true, 3000)) tmux.Keys("Enter");
  EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
}

}  // namespace
