// Hand-made disk images for the partition tests: a few sectors with table
// entries and signatures, everything else zero.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace partition_test {

// Path of a test image under the binary dir (the folder is made).
inline std::string ImagePath(const std::string& name) {
  const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
  const std::string folder = std::string(dir ? dir : BRINDEMAR_BINARY_DIR) + "/images/partitions";
  std::system(("mkdir -p '" + folder + "'").c_str());
  return folder + "/" + name + ".img";
}

struct RawImage {
  std::map<int64_t, std::array<uint8_t, 512>> sectors;

  std::array<uint8_t, 512>& Sector(int64_t lba) {
    auto it = sectors.find(lba);
    if (it == sectors.end()) it = sectors.emplace(lba, std::array<uint8_t, 512>{}).first;
    return it->second;
  }
  static void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
  }
  // Entry `slot` of the table in sector `table`; `chsSector` is the 1-based
  // sector of the starting CHS.
  RawImage& Entry(int64_t table, int slot, uint8_t type, uint32_t start, uint32_t count,
                  uint8_t boot = 0, uint8_t chsSector = 1) {
    uint8_t* e = Sector(table).data() + 446 + 16 * slot;
    e[0] = boot;
    e[2] = chsSector;
    e[4] = type;
    Put32(e + 8, start);
    Put32(e + 12, count);
    return *this;
  }
  RawImage& Sign(int64_t lba) {
    Sector(lba)[510] = 0x55;
    Sector(lba)[511] = 0xAA;
    return *this;
  }
  // Writes the image of `total` sectors under the binary dir; returns its path.
  std::string Write(const std::string& name, int64_t total) const {
    const std::string path = ImagePath(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return path;
    for (const auto& [lba, bytes] : sectors) {
      std::fseek(f, long(lba * 512), SEEK_SET);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
    std::fseek(f, long(total * 512 - 1), SEEK_SET);
    std::fputc(sectors.count(total - 1) ? sectors.at(total - 1)[511] : 0, f);
    std::fclose(f);
    return path;
  }
};

}  // namespace partition_test
