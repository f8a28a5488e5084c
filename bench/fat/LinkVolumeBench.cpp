// Linking a 64 GiB sparse FAT32 volume (33 million clusters, 61 folders of
// 1,000 files filled in the reverse of their folder order, some files in
// many runs; made by bench/fat/link-volume.bash) whole process against
// whole process: brindemar-fatread link (attaching the image, mounting the
// volume, walking every folder and chain into the cluster link table in
// extended memory, indexing it and counting its clusters) against
// fsck.fat -n of the same image (reading both FATs and walking every
// folder), the two taking turns on one CPU, paired round by round; ours over
// theirs below 1 means ours is faster. The clusters linked must be the used clusters fsck.fat counts,
// or the benchmark fails.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "bench/support/Figures.h"

namespace {

using namespace bench_support;

std::string BuildDir() {
  const char* dir = std::getenv("BRINDEMAR_BINARY_DIR");
  return dir ? dir : "build/bench";
}

std::string LastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

void LinkSparseVolume(benchmark::State& state) {
  std::string image;
  const std::string make = "PATH=\"$PATH:/sbin:/usr/sbin\" bash '" + std::string(BRINDEMAR_BENCH_SOURCE_DIR) +
                           "/bench/fat/link-volume.bash' '" + BuildDir() + "/images'";
  if (RunTool({"bash", "-c", make}, &image) != 0) return state.SkipWithError(("cannot make the volume: " + image).c_str());
  image = LastLine(image);
  std::string fsck;
  if (RunTool({"bash", "-c", "PATH=\"$PATH:/sbin:/usr/sbin\" command -v fsck.fat"}, &fsck) != 0)
    return state.SkipWithError("no fsck.fat");
  fsck = LastLine(fsck);
  std::string linked = "?", used = "!";
  Contestant theirs{"fsck.fat -n", [&] {
    std::string out;
    std::smatch m;
    if (RunTool({fsck, "-n", image}, &out) != 0 || !std::regex_search(out, m, std::regex(R"( files, (\d+)/)")))
      return false;
    used = m[1];
    return true;
  }};
  // fsck.fat's count first, so that every round of ours is held against it.
  if (!theirs.work()) return state.SkipWithError("fsck.fat -n did not check the volume");
  Contestant ours{"brindemar-fatread link", [&] {
    std::string out;
    std::smatch m;
    if (RunTool({FAT_READ_TOOL, image, "0", "link"}, &out) != 0 ||
        !std::regex_search(out, m, std::regex(R"(\nclusters (\d+)\n)")))
      return false;
    linked = m[1];
    return linked == used;
  }};
  // A round of ours fails when it links other clusters than fsck.fat uses.
  if (!ComparePaired(state, "LinkVolume/64GiB", Kind::Process, ours, {theirs}) && linked != used)
    std::fprintf(stderr, "linked %s clusters, fsck.fat counts %s\n", linked.c_str(), used.c_str());
}
BENCHMARK(LinkSparseVolume)->Name("LinkVolume/64GiB")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
