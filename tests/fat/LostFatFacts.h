// The facts lines that the lost-fat kit images write beside themselves
// (NAME.files): one a volume, "name key=value ...", with what fsstat, istat
// and fls read of the volume before its damage.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lost_fat {

struct VolumeFacts {
  std::string name;
  std::map<std::string, std::string> values;
  int64_t Number(const std::string& key) const { return std::stoll(values.at(key)); }
  // A comma-separated value as its items.
  std::vector<std::string> List(const std::string& key) const {
    std::vector<std::string> items;
    std::istringstream list(values.at(key));
    for (std::string s; std::getline(list, s, ',');) items.push_back(s);
    return items;
  }
  std::vector<int32_t> Folders() const {
    std::vector<int32_t> sectors;
    for (const std::string& s : List("folders")) sectors.push_back(std::stoi(s));
    return sectors;
  }
};

// The facts of the kit image at `image` (its path ending in ".img").
inline std::vector<VolumeFacts> ReadFacts(const std::string& image) {
  std::vector<VolumeFacts> volumes;
  std::ifstream in(image.substr(0, image.size() - 4) + ".files");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    VolumeFacts v;
    words >> v.name;
    for (std::string w; words >> w;) {
      const auto eq = w.find('=');
      v.values[w.substr(0, eq)] = w.substr(eq + 1);
    }
    volumes.push_back(v);
  }
  return volumes;
}

}  // namespace lost_fat
