// Listing the 9,000-file folder BIG of the image kit's fat-folder9000
// volume, whole process against whole process: brindemar-fatread ls /BIG
// (attaching the image, mounting the volume, walking the folder with the
// long name of every entry) against fls of the same folder, the two taking
// turns on one CPU, paired round by round; ours over theirs below 1 means
// ours is faster. Both must list all 9,000 files, or the benchmark fails.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/support/Figures.h"

namespace {

using namespace bench_support;

constexpr int Files = 9000;

std::string BuildDir() {
  const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
  return dir ? dir : "build/bench";
}

int CountLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

void ListBigFolder(benchmark::State& state) {
  std::string image;
  const std::string make = "PATH=\"$PATH:/sbin:/usr/sbin\" '" + std::string(BRINDEMAR_BENCH_SOURCE_DIR) +
                           "/tools/images/make' fat-folder9000 '" + BuildDir() + "/images'";
  if (RunTool({"bash", "-c", make}, &image) != 0) return state.SkipWithError(("cannot make the volume: " + image).c_str());
  while (!image.empty() && image.back() == '\n') image.pop_back();
  image = image.substr(image.rfind('\n') + 1);
  // The folder's inode as fls numbers it.
  std::string root;
  RunTool({"fls", image}, &root);
  const std::size_t at = root.find(":\tBIG\n");
  const std::size_t space = root.rfind(' ', at);
  if (at == std::string::npos || space == std::string::npos) return state.SkipWithError("fls does not list BIG");
  const std::string inode = root.substr(space + 1, at - space - 1);
  Contestant ours{"brindemar-fatread", [&] {
    std::string out;
    return RunTool({FAT_READ_TOOL, image, "0", "ls", "/BIG"}, &out) == 0 && CountLines(out) == Files;
  }};
  Contestant fls{"fls", [&] {
    std::string out;
    return RunTool({"fls", image, inode}, &out) == 0 && CountLines(out) == Files;
  }};
  ComparePaired(state, "ListFolder/9000", Kind::Process, ours, {fls});
}
BENCHMARK(ListBigFolder)->Name("ListFolder/9000")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
