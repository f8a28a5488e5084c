// Reading the file panel off the screen of the real program (a headless
// dump or a tmux capture): its title and lines, the line of an MFT record,
// and the checks of a folder's lines against ntfsls.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/ntfsui/FilePanelRig.h"

namespace panel_screen {

using panel_test::RunShell;

// The rows of a screen: of a headless dump (after its header line) or of
// tmux's capture-pane.
inline std::vector<std::string> Rows(const std::string& screen, bool dump = true) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  std::string row;
  if (dump) std::getline(in, row);
  while (std::getline(in, row)) rows.push_back(row);
  return rows;
}

// The panel's title and its list lines (the first 67 columns after the
// blank each line starts with), up to the first empty one. The screen
// must be one in which the panel was widened.
struct Panel {
  std::string title;
  std::vector<std::string> lines;
};
inline Panel PanelOf(const std::string& screen, bool dump = true) {
  Panel p;
  const auto rows = Rows(screen, dump);
  if (rows.size() < 6) return p;
  p.title = rows[1].substr(1, rows[1].find("   ", 1) - 1);
  for (std::size_t r = 3; r + 3 < rows.size(); ++r) {
    std::string line = rows[r].substr(1, 67);
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) break;
    p.lines.push_back(line);
  }
  return p;
}

// The line of record `record` (its last column), or empty.
inline std::string LineOf(const Panel& p, int64_t record) {
  const std::string tail = " " + std::to_string(record);
  for (const std::string& line : p.lines)
    if (line.size() == 67 && line.compare(56, 11, std::string(11 - tail.size(), ' ') + tail) == 0) return line;
  return "";
}

inline std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// ntfsls -l: record, size and name of each entry of a folder, without "."
// and "..".
struct Entry {
  int64_t record;
  int64_t size;
  std::string name;
};
inline std::vector<Entry> NtfslsLong(const std::string& volume, const std::string& path) {
  std::vector<Entry> out;
  std::istringstream text(RunShell("ntfsls -l -i -a -s -p '" + path + "' '" + volume + "' 2>/dev/null"));
  std::string line;
  while (std::getline(text, line)) {
    std::istringstream words(line);
    Entry e;
    std::string month, day, time, year;
    words >> e.record >> e.size >> month >> day >> time >> year;
    std::getline(words, e.name);
    e.name.erase(0, e.name.find_first_not_of(' '));
    if (e.name != "." && e.name != "..") out.push_back(e);
  }
  return out;
}

// The sample disk's NTFS partition as a bare volume, for ntfsls. Each test
// gets its own copy: tests of one kit image run side by side, and one that
// removes its copy must not pull it from under another.
inline std::string SampleVolume(const std::string& image) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string tag = test ? std::string(test->test_suite_name()) + "." + test->name() : "volume";
  const std::string volume = image.substr(0, image.size() - 4) + "-panel-" + tag + ".img";
  RunShell("dd if='" + image + "' of='" + volume + "' bs=512 skip=2048 count=65536 status=none");
  return volume;
}

inline void ExpectListing(const Panel& p, const std::vector<Entry>& entries, size_t pseudoLines, bool root) {
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(p.lines.size(), pseudoLines + entries.size() + (root ? 1 : 0)) << [&] {
    std::string all;
    for (const auto& l : p.lines) all += l + "\n";
    return all;
  }();
  for (const Entry& e : entries) {
    const std::string line = LineOf(p, e.record);
    ASSERT_FALSE(line.empty()) << e.name;
    const std::string name = Trimmed(line.substr(0, 26));
    if (e.name.size() <= 25) {
      EXPECT_EQ(name, e.name);
    } else {
      EXPECT_EQ(name.substr(0, 19), e.name.substr(0, 19));
    }
    const std::string size = line.substr(26, 10);
    // An index keeps the sizes its entries had when they were written;
    // those of the system files are never brought up to date.
    if (size != "  <FOLDER>" && e.name[0] != '$') {
      EXPECT_EQ(std::stoll(size), e.size) << e.name;
    }
    EXPECT_EQ(line[39], '.');
    EXPECT_EQ(line[50], ':');
  }
}

// The byte offset in the image of MFT record `record` of the volume at
// sector `start`, from the clusters istat lists for $MFT's $DATA; -1 when
// they do not reach it.
inline int64_t RecordOffset(const std::string& image, int64_t start, int64_t record) {
  const std::string where = "-o " + std::to_string(start) + " '" + image + "'";
  const std::string fsstat = RunShell("fsstat " + where);
  auto after = [&](const std::string& label) {
    const size_t at = fsstat.find(label);
    return at == std::string::npos ? int64_t(-1) : std::stoll(fsstat.substr(at + label.size()));
  };
  const int64_t cluster = after("Cluster Size: "), size = after("Size of MFT Entries: ");
  std::istringstream clusters(RunShell("istat " + where + " 0 | sed -n '/^Type: \\$DATA/,/^Type:/p' | sed 1d"));
  std::vector<int64_t> runs;
  for (std::string word; clusters >> word;) {
    if (word == "Type:") break;
    runs.push_back(std::stoll(word));
  }
  const size_t vcn = size_t(record * size / cluster);
  if (cluster <= 0 || vcn >= runs.size()) return -1;
  return start * 512 + runs[vcn] * cluster + record * size % cluster;
}

}  // namespace panel_screen
