// What sleuthkit's tools say of the sample disk's NTFS volume (at sector
// 2048), for the tests of the mounted volume: a tool's output, a number
// after a label in it, and the clusters of an attribute as istat lists them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CommandOutput.h"

namespace sleuthkit_sample {

// What `command` prints on either stream.
inline std::string Tool(const std::string& command) { return test_support::CommandOutput(command + " 2>&1"); }

// The number after `label` in a tool's output, -1 when absent.
inline int64_t NumberAfter(const std::string& out, const std::string& label) {
  const size_t at = out.find(label);
  return at == std::string::npos ? -1 : std::strtoll(out.c_str() + at + label.size(), nullptr, 10);
}

// The clusters istat lists for an attribute, in VCN order.
inline std::vector<int64_t> IstatClusters(const std::string& image, int64_t record, const std::string& attribute) {
  const std::string out = Tool("istat -o 2048 '" + image + "' " + std::to_string(record));
  std::vector<int64_t> clusters;
  const size_t at = out.find("Type: " + attribute);
  if (at == std::string::npos) return clusters;
  std::istringstream lines(out.substr(out.find('\n', at) + 1));
  std::string line;
  while (std::getline(lines, line) && line.rfind("Type:", 0) != 0) {
    std::istringstream words(line);
    int64_t c;
    while (words >> c) clusters.push_back(c);
  }
  return clusters;
}

}  // namespace sleuthkit_sample
