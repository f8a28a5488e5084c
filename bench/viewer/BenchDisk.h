// What the viewer benchmarks share: an image file opened as the emulated
// PC's drive 80h on its extended interface, and a 132 x 60 screen with the
// toolkit for one view over that disk.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

#include "bench/support/ImageDisk.h"
#include "core/Events.h"
#include "core/MemBlock.h"
#include "core/Screen.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "host/Video.h"
#include "ui/ScreenView.h"
#include "viewer/ObjectDescriptor.h"

namespace viewer_bench {

// A 132 x 60 screen over the disk of an image file, for one view of type V
// that the benchmark builds; the view (and its descriptor), the disk, the
// drive and the file go when the screen does.
template <class V>
struct BenchScreen {
  explicit BenchScreen(std::string image) : path(std::move(image)) {
    InstallHeapErrorHandler();
    host::SetVideoMode(132, 60);
    InitVideo();
    InitToolkit();
    disk = bench_support::OpenImageDisk(path);
  }
  ~BenchScreen() {
    if (view) {
      FreeDescriptor(view->Descriptor);
      DestroyView(view);
    }
    if (disk) FreeDisk(disk);
    host::DetachAllDisks();
    if (!path.empty()) ::unlink(path.c_str());
    ResetEventQueues();
  }
  BenchScreen(const BenchScreen&) = delete;
  BenchScreen& operator=(const BenchScreen&) = delete;

  std::string path;
  PhysicalDisk* disk = nullptr;
  V* view = nullptr;
};

}  // namespace viewer_bench
