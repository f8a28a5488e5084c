// The detection as a user meets it, in the real program run headless on a
// script: Open > Detected NTFS disks on the disk whose partition table,
// boot sectors and first $MFT extent were wiped, Start, and the lists after
// the full scan.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/ntfsui/DetectionRig.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/KitImage.h"
#include "tests/support/TmuxSession.h"

namespace {

// The last screen the script dumped.
std::string RunScript(const std::string& image, const std::string& keys, int* status) {
  const std::string base = "/tmp/detect-dialog-" + std::to_string(::getpid());
  std::ofstream(base + ".script") << keys;
  test_support::CommandOutput("HOST_SCRIPT=" + base + ".script HOST_DUMP=" + base + ".dump timeout 300 '" +
                                  tmuxsession::BuiltProgram("brindemar-ntfs") + "' '" + image + ":ro' >/dev/null 2>&1",
                              status);
  std::ifstream in(base + ".dump");
  std::stringstream all;
  all << in.rdbuf();
  std::remove((base + ".script").c_str());
  std::remove((base + ".dump").c_str());
  const std::string text = all.str();
  const auto last = text.rfind("screen 80x25");
  return last == std::string::npos ? text : text.substr(last);
}

TEST(DetectionDialogRun, FullScanListsTheVolumeAndItsStart) {
  const std::string image = test_support::KitImage("lost-ntfs-odd");
  ASSERT_FALSE(image.empty());
  auto facts = detection_rig::ReadFacts(image.substr(0, image.size() - 4) + ".files");
  // The drive dialog, the Partitions dialog shown at once (Esc), the Open
  // menu's Detected NTFS disks, Start, the scan's idle steps, a dump, and
  // Enter on the candidate (which cannot be mounted yet), Esc, quit.
  int status = -1;
  const std::string screen = RunScript(image,
                                       "key Enter\nidle 5\nkey Esc\nidle 5\nkey F10\nidle 2\nkey Enter\nidle 2\n"
                                       "key n\nidle 5\nkey Alt+S\nidle 4000\ndump\nkey Esc\nidle 5\nkey Alt+X\n",
                                       &status);
  EXPECT_EQ(status, 0);
  char line[80];
  std::snprintf(line, sizeof line, "   0: %5s %5s %5s %3d %10s %10s", facts["cluster"].c_str(), facts["record"].c_str(),
                facts["index"].c_str(), std::stoi(facts["start"]) % 8, facts["start"].c_str(), facts["minsize"].c_str());
  EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
  EXPECT_NE(screen.find(facts["start"] + "    (") , std::string::npos) << screen;
  EXPECT_NE(screen.find("Sectors scanned:"), std::string::npos);
  EXPECT_NE(screen.find("(99%)"), std::string::npos) << screen;
}

// Mount volume on the candidate found: the mount form shows its start,
// geometry and size (its smallest size and the backup sector's), and OK
// mounts it there: the root folder's MFT record is shown where the first
// $MFT extent puts it (that extent was wiped, so no folder index is read).
TEST(DetectionDialogRun, TheCandidateFoundIsMountedThroughTheForm) {
  const std::string image = test_support::KitImage("lost-ntfs-odd");
  ASSERT_FALSE(image.empty());
  auto facts = detection_rig::ReadFacts(image.substr(0, image.size() - 4) + ".files");
  int status = -1;
  const std::string keys =
      "key Enter\nidle 5\nkey Esc\nidle 5\nkey F10\nidle 2\nkey Enter\nidle 2\n"
      "key n\nidle 5\nkey Alt+S\nidle 4000\nkey Enter\nidle 20\n";
  const std::string form = RunScript(image, keys + "dump\nkey Esc\nidle 5\nkey Alt+X\n", &status);
  EXPECT_EQ(status, 0);
  auto value = [&](const std::string& screen, const std::string& label) {
    const size_t at = screen.find(label);
    if (at == std::string::npos) return std::string("<none>");
    const size_t from = screen.find_first_not_of(' ', at + label.size());
    return screen.substr(from, screen.find_first_of(" \n", from) - from);
  };
  EXPECT_EQ(value(form, "Start Sector:"), facts["start"]) << form;
  EXPECT_EQ(value(form, "Sectors per Cluster:"), std::to_string(std::stoi(facts["cluster"]) / 512));
  EXPECT_EQ(value(form, "Bytes per MFT Record:"), facts["record"]);
  EXPECT_EQ(value(form, "Bytes per Index Record:"), facts["index"]);
  EXPECT_EQ(value(form, "Total Sectors Number:"), std::to_string(std::stoll(facts["minsize"]) + 1));
  EXPECT_NE(value(form, "MFT Cluster (or 0):"), "0") << "record 0 was found";

  // The file panel opens beside the view: the view's edge is moved left
  // until its status row shows the volume sector.
  std::string widen;
  for (int i = 0; i < 30; ++i) widen += "key Ctrl+Left\n";
  const std::string mounted =
      RunScript(image, keys + "key Enter\nidle 20\n" + widen + "dump\nkey Alt+X\nidle 5\nkey Enter\n", &status);
  EXPECT_EQ(status, 0);
  const int64_t mftCluster = std::stoll(facts["extents"]);
  const int64_t root = mftCluster * (std::stoi(facts["cluster"]) / 512) + 5 * std::stoi(facts["record"]) / 512;
  EXPECT_NE(mounted.find("MFT record: 5 "), std::string::npos) << mounted;
  EXPECT_NE(mounted.find("phys.sec:" + std::to_string(std::stoll(facts["start"]) + root) + " "), std::string::npos)
      << mounted;
  EXPECT_NE(mounted.find("vol.sec:" + std::to_string(root) + " "), std::string::npos) << mounted;
}

}  // namespace
