#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// The sample disk of the demo: four volumes that independent readers accept.
TEST(ImageKit, SampleDiskHoldsFourVolumes) {
  const char* bin = std::getenv("BRINDEMAR_BINARY_DIR");
  ASSERT_NE(bin, nullptr);
  std::string image = run(std::string("tools/images/make sample ") + bin + "/images");
  ASSERT_FALSE(image.empty());
  image.pop_back();  // newline
  std::string table = run("mmls " + image);
  for (const char* type : {"(0x07)", "(0x0c)", "(0x06)", "(0x05)", "(0x01)"})
    EXPECT_NE(table.find(type), std::string::npos) << type << "\n" << table;
  for (const char* offset : {"67584", "149504", "184320"}) {
    std::string files = run(std::string("fls -r -o ") + offset + " " + image);
    EXPECT_NE(files.find("Fragmented file.bin"), std::string::npos) << files;
    std::size_t at = files.find("Deleted notes.txt");
    ASSERT_NE(at, std::string::npos) << files;
    std::size_t line = files.rfind('\n', at);
    EXPECT_NE(files.substr(line + 1, at - line).find("r/r * "), std::string::npos) << "not deleted";
  }
  EXPECT_NE(run("fls -o 2048 " + image).find("Fragmented file.bin"), std::string::npos);
}

}  // namespace
