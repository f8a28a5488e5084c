// 10,000 empty files created in one folder of a fresh volume (mkntfs, the
// folder made by ntfs-3g): brindemar-ntfswrite creating them in one batch
// (mount, create, unmount in one process) against ntfs-3g creating the same
// names in a copy of the same volume (the ntfs-3g driver mounted through
// FUSE, a Python process creating the files, the unmount waited for). Each
// round both start from a new copy, made outside the timing; rounds are
// paired, ours over theirs below 1 when the engine is faster. Both results are checked: ntfsls lists every name and ntfsfix -n
// accepts the volume.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/Figures.h"

namespace {

using namespace bench_support;

constexpr int Files = 10000;
constexpr int32_t FolderRecord = 64;  // the first folder ntfs-3g makes

std::string Quote(const std::string& s) { return "'" + s + "'"; }

int Shell(const std::string& command, std::string* out = nullptr) { return RunTool({"bash", "-c", command}, out); }

class Setup {
 public:
  Setup() {
    dir_ = ScratchDir();
    if (dir_.empty()) {
      error_ = "no scratch folder (run through tools/bench)";
      return;
    }
    image_ = dir_ + "/creation.img";
    names_ = dir_ + "/creation.batch";
    script_ = dir_ + "/creation.py";
    mount_ = dir_ + "/creation.mnt";
    const std::string kit = std::string(BRINDEMAR_BENCH_SOURCE_DIR) + "/tools/images";
    std::string out;
    if (Shell(". " + Quote(kit + "/lib.sh") + " && ntfs_volume " + Quote(image_) +
                  " $((64 * 1024 * 1024)) CREATION && echo 'mkdir F' | python3 " + Quote(kit + "/ntfs-tree.py") +
                  " " + Quote(image_) + " build " + Quote(image_ + ".files"),
              &out) != 0) {
      error_ = "cannot make the volume: " + out;
      return;
    }
    std::ofstream batch(names_), script(script_);
    for (int i = 1; i <= Files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%06d.txt", i);
      batch << "mkfile\t" << FolderRecord << "\t" << name << "\n";
    }
    script << "import os, sys\n"
              "folder = sys.argv[1]\n"
              "for i in range(1, " << Files + 1 << "):\n"
              "    os.close(os.open('%s/f%06d.txt' % (folder, i), os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644))\n";
    ::mkdir(mount_.c_str(), 0755);
    if (::access("/dev/fuse", R_OK | W_OK) != 0) error_ = "no /dev/fuse for the ntfs-3g driver";
  }
  ~Setup() {
    for (const std::string& p : {image_, image_ + ".files", names_, script_, Work()}) std::filesystem::remove(p);
    if (!mount_.empty()) std::filesystem::remove(mount_);
  }
  const std::string& error() const { return error_; }
  std::string Work() const { return image_.empty() ? "" : dir_ + "/creation-work.img"; }
  bool Fresh() const { return Shell("cp --sparse=always " + Quote(image_) + " " + Quote(Work())) == 0; }

  bool Ours() const {
    return Shell(Quote(BRINDEMAR_NTFSWRITE) + " " + Quote(Work()) + " 0 batch <" + Quote(names_) + " >/dev/null") == 0;
  }
  // The driver in the foreground of a background job, so that its end (the
  // volume written out) can be waited for after the unmount.
  bool Theirs() const {
    return Shell("ntfs-3g -o no_detach " + Quote(Work()) + " " + Quote(mount_) + " >/dev/null 2>&1 & driver=$!; "
                 "until mountpoint -q " + Quote(mount_) + "; do kill -0 $driver 2>/dev/null || exit 1; sleep 0.002; done; "
                 "python3 " + Quote(script_) + " " + Quote(mount_ + "/F") + "; made=$?; "
                 "fusermount -u " + Quote(mount_) + " && wait $driver && exit $made") == 0;
  }
  // Every name listed and the volume sound.
  std::string Check(const char* who) const {
    std::string out;
    if (Shell("ntfsls -p /F " + Quote(Work()) + " | grep -c '^f[0-9]*\\.txt$'", &out) != 0 || std::stoi(out) != Files)
      return std::string(who) + " did not make every file (" + out + ")";
    if (Shell("PATH=$PATH:/sbin:/usr/sbin ntfsfix -n " + Quote(Work()), &out) != 0 ||
        out.find("processed successfully") == std::string::npos)
      return std::string(who) + " left a volume ntfsfix refuses: " + out;
    return "";
  }

 private:
  std::string dir_, image_, names_, script_, mount_, error_;
};

void CreateFiles(benchmark::State& state) {
  Setup setup;
  if (!setup.error().empty()) return state.SkipWithError(setup.error().c_str());
  // Each side's result is checked once, before the timed rounds.
  for (const auto& [who, run] : {std::pair{"brindemar-ntfswrite", &Setup::Ours}, std::pair{"ntfs-3g", &Setup::Theirs}}) {
    if (!setup.Fresh()) return state.SkipWithError("cannot copy the volume");
    if (!(setup.*run)()) return state.SkipWithError((std::string(who) + " failed").c_str());
    const std::string wrong = setup.Check(who);
    if (!wrong.empty()) return state.SkipWithError(wrong.c_str());
  }
  auto fresh = [&setup] { return setup.Fresh(); };
  const Contestant ours{"brindemar-ntfswrite", [&setup] { return setup.Ours(); }, fresh};
  const Contestant theirs{"ntfs-3g mount, create, unmount", [&setup] { return setup.Theirs(); }, fresh};
  ComparePaired(state, "CreateEmptyFiles/10000", Kind::Process, ours, {theirs});
}
BENCHMARK(CreateFiles)->Name("CreateEmptyFiles/10000")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
