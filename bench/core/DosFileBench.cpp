// A file written a sector at a time through the DOS file services, as the
// recovery writes it: 256 MiB in 512-byte writes to a file in the scratch
// folder, against `dd bs=512` writing as much to the same folder.
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "core/DosFile.h"
#include "host/Dos.h"

namespace {

using namespace bench_support;

constexpr int64_t Total = 256 << 20;

void SectorWrites(benchmark::State& state) {
  std::string dir = ScratchDir();
  if (dir.empty()) return state.SkipWithError("run through tools/bench (BRINDEMAR_BINARY_DIR)");
  std::string name = dir + "/sector-writes-" + std::to_string(getpid());
  std::vector<uint8_t> sector(512, 0x5A);
  Contestant ours{"the DOS writes", [&] {
    DosHandle h = DosCreate(name.c_str(), 0, LongNameFlags);
    if (h == NoHandle) return false;
    bool ok = true;
    uint16_t done = 0;
    for (int64_t written = 0; written < Total && ok; written += done)
      ok = DosWrite(h, sector.data(), 512, done) && done == 512;
    ok = DosClose(h) && ok;
    ::unlink(name.c_str());
    return ok;
  }};
  Contestant dd{"dd bs=512", [&] {
    const bool ok = RunTool({"dd", "if=/dev/zero", "of=" + name, "bs=512", "count=" + std::to_string(Total / 512)}) == 0;
    ::unlink(name.c_str());
    return ok;
  }};
  ComparePaired(state, "DosWrites/256MiB-in-sectors", Kind::OursInProcess, ours, {dd});
}
BENCHMARK(SectorWrites)->Name("DosWrites/256MiB-in-sectors")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
