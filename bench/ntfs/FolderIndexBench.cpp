// Folder indexes through the engine in this process against the
// independent tools, on one volume made for the run (libntfs-3g, as the
// image kit makes its volumes) with a folder of 10,000 and one of 100,000
// files, paired rounds on one CPU:
// - Enumerate/10000, Enumerate/100000: the engine mounts the volume, opens
//   the folder and walks its whole index, turning every name into UTF-8,
//   against `ntfsls -p FOLDER` and `fls IMAGE RECORD` (each a run of the
//   tool, which also mounts);
// - Search1000/one_mount, Search1000/mount_each: 1,000 name searches spread
//   over both folders against as many runs of `ntfsinfo -F PATH`, once with
//   one mount for all the searches (what the engine does when it is
//   mounted), once with a mount and an unmount around each search (what each
//   run of the tool does).
// The volume lives in the scratch folder and is removed at the end. The
// whole-process listing is bench/ntfs/ntfsread-tools.py's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexCursor.h"
#include "ntfs/NtfsFile.h"
#include "tests/ntfs/NtfsTestVolume.h"

namespace {

using namespace bench_support;

struct Folder {
  const char* path;
  int32_t record;
  int32_t files;
};
// mkdir makes them in this order: records 64 and 65.
constexpr Folder Small{"F10K", 64, 10000};
constexpr Folder Large{"F100K", 65, 100000};
constexpr int Searches = 1000;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string FileName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "f%06d.txt", n);
  return name;
}

class Volume {
 public:
  Volume() {
    const std::string scratch = ScratchDir();
    if (scratch.empty()) {
      error_ = "no scratch folder (run through tools/bench)";
      return;
    }
    image_ = scratch + "/folder-index.img";
    const std::string kit = std::string(BRINDEMAR_BENCH_SOURCE_DIR) + "/tools/images";
    const std::string script = ". " + Quote(kit + "/lib.sh") + " && ntfs_volume " + Quote(image_) +
                               " $((200 * 1024 * 1024)) INDEXBENCH && printf 'mkdir " + Small.path + " " +
                               Large.path + "\\nfiles " + std::to_string(Small.files) + " 0 " + Small.path +
                               "\\nfiles " + std::to_string(Large.files) + " 0 " + Large.path +
                               "\\n' | python3 " + Quote(kit + "/ntfs-tree.py") + " " + Quote(image_) +
                               " build " + Quote(image_ + ".files");
    std::string out;
    if (RunTool({"bash", "-c", script}, &out) != 0) error_ = "cannot make the volume: " + out;
  }
  ~Volume() {
    if (image_.empty()) return;
    std::filesystem::remove(image_);
    std::filesystem::remove(image_ + ".files");
  }
  const std::string& image() const { return image_; }
  const std::string& error() const { return error_; }

 private:
  std::string image_, error_;
};

const Volume& TheVolume() {
  static Volume v;
  return v;
}

// Mounts, opens the folder and walks its index; the real entries walked, or
// -1 on a failure.
int64_t EnumerateFolder(const std::string& image, int32_t record) {
  ntfs_test::MountedImage m;
  if (!ntfs_test::MountImage(image, 0, m)) return -1;
  NtfsFile folder;
  int64_t entries = -1;
  if (OpenFile(folder, m.volume, record) == NtfsOk) {
    IndexCursor c;
    NtfsResult error = NtfsOk;
    if (FindFirstEntry(c, folder, error)) {
      std::string names;
      entries = 0;
      do {
        if (!c.IsReal) continue;
        names += ntfs_test::Utf8FromUtf16(IndexEntryName(c.Entry()));
        names += '\n';
        ++entries;
      } while (FindNextEntry(c, error));
      benchmark::DoNotOptimize(names.data());
      FindCloseEntry(c);
      if (error != NtfsOk) entries = -1;
    }
  }
  CloseFile(folder);
  ntfs_test::Unmount(m);
  return entries;
}

int CountLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

void Enumerate(benchmark::State& state, const Folder& f, const char* name) {
  const Volume& v = TheVolume();
  if (!v.error().empty()) return state.SkipWithError(v.error().c_str());
  Contestant ours{"the engine", [&] { return EnumerateFolder(v.image(), f.record) == f.files; }};
  // ntfsls adds "." to its list.
  Contestant ntfsls{"ntfsls -p", [&] {
    std::string out;
    return RunTool({"ntfsls", "-p", std::string("/") + f.path, v.image()}, &out) == 0 &&
           CountLines(out) == f.files + 1;
  }};
  Contestant fls{"fls", [&] {
    std::string out;
    return RunTool({"fls", v.image(), std::to_string(f.record)}, &out) == 0 && CountLines(out) == f.files;
  }};
  ComparePaired(state, name, Kind::OursInProcess, ours, {ntfsls, fls});
}
void EnumerateSmall(benchmark::State& state) { Enumerate(state, Small, "Enumerate/10000"); }
void EnumerateLarge(benchmark::State& state) { Enumerate(state, Large, "Enumerate/100000"); }
BENCHMARK(EnumerateSmall)->Name("Enumerate/10000")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EnumerateLarge)->Name("Enumerate/100000")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The searches: every tenth one in the small folder, the others spread over
// the large one.
struct Lookup {
  const Folder* folder;
  std::string name;
};
std::vector<Lookup> Lookups() {
  std::vector<Lookup> all;
  for (int i = 0; i < Searches; ++i) {
    if (i % 10 == 0)
      all.push_back({&Small, FileName(1 + i * 7 % Small.files)});
    else
      all.push_back({&Large, FileName(1 + i * 97 % Large.files)});
  }
  return all;
}

// The searches on a mounted volume; false when one misses.
bool SearchAll(NtfsVolume* volume, const std::vector<Lookup>& lookups) {
  NtfsFile folders[2];
  bool ok = OpenFile(folders[0], volume, Small.record) == NtfsOk && OpenFile(folders[1], volume, Large.record) == NtfsOk;
  for (const Lookup& l : lookups) {
    if (!ok) break;
    const std::vector<std::byte> key = ntfs_test::Utf16FromUtf8(l.name);
    IndexCursor c;
    bool found = false;
    NtfsResult error = NtfsOk;
    ok = FindEntry(c, folders[l.folder == &Small ? 0 : 1], key, found, error) && found;
    if (error == NtfsOk) FindCloseEntry(c);
  }
  CloseFile(folders[0]);
  CloseFile(folders[1]);
  return ok;
}

void Search(benchmark::State& state, bool mountEach) {
  const Volume& v = TheVolume();
  if (!v.error().empty()) return state.SkipWithError(v.error().c_str());
  const std::vector<Lookup> lookups = Lookups();
  Contestant ours{"the engine", [&] {
    if (mountEach) {
      for (const Lookup& l : lookups) {
        ntfs_test::MountedImage m;
        if (!ntfs_test::MountImage(v.image(), 0, m)) return false;
        const bool found = SearchAll(m.volume, {l});
        ntfs_test::Unmount(m);
        if (!found) return false;
      }
      return true;
    }
    ntfs_test::MountedImage m;
    if (!ntfs_test::MountImage(v.image(), 0, m)) return false;
    const bool found = SearchAll(m.volume, lookups);
    ntfs_test::Unmount(m);
    return found;
  }};
  Contestant ntfsinfo{"ntfsinfo -F", [&] {
    for (const Lookup& l : lookups) {
      std::string out;
      if (RunTool({"ntfsinfo", "-F", std::string("/") + l.folder->path + "/" + l.name, v.image()}, &out) != 0 ||
          out.find("Dumping Inode") == std::string::npos)
        return false;
    }
    return true;
  }};
  ComparePaired(state, mountEach ? "Search1000/mount_each" : "Search1000/one_mount", Kind::OursInProcess, ours,
                {ntfsinfo});
}
BENCHMARK_CAPTURE(Search, one_mount, false)->Name("Search1000/one_mount")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, mount_each, true)->Name("Search1000/mount_each")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
