// Runs a libFuzzer target over the files of its seed corpus, without the
// fuzzer: the test build (gcc, sanitizers) replays every seed this way so a
// regression in a parser shows up in tools/test. Arguments are files or
// folders; an empty input is always tried too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

int RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  LLVMFuzzerTestOneInput(nullptr, 0);
  int failures = 0;
  std::size_t runs = 1;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg = argv[i];
    if (std::filesystem::is_directory(arg)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files) { failures += RunFile(file); ++runs; }
    } else if (std::filesystem::exists(arg)) {
      failures += RunFile(arg);
      ++runs;
    } else {
      std::fprintf(stderr, "no corpus at %s\n", arg.c_str());
      ++failures;
    }
  }
  std::printf("%zu inputs replayed\n", runs);
  return failures == 0 ? 0 : 1;
}
