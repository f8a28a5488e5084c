// A headless machine for the viewer tests: an 80 x 25 text screen with the
// toolkit's root view, images attached as BIOS drives and opened as
// physical disks (with their partition lists when asked), the toolkit
// tests' script of steps taken whenever a view waits for input, and a
// squeeze of the heap that leaves only a given number of bytes.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Events.h"
#include "core/Keyboard.h"
#include "core/MemBlock.h"
#include "core/MessageLine.h"
#include "core/Screen.h"
#include "disk/DriveTable.h"
#include "disk/Partition.h"
#include "disk/PhysicalDisk.h"
#include "host/Disk.h"
#include "host/Heap.h"
#include "host/ScreenDump.h"
#include "host/Video.h"
#include "tests/host/DiskImages.h"
#include "tests/support/AttachedDrive.h"
#include "tests/ui/ListsRig.h"
#include "ui/CommandSet.h"
#include "ui/ScreenView.h"
#include "viewer/ObjectDescriptor.h"
#include "viewer/ObjectView.h"

namespace viewer_rig {

namespace img = disk_images;

// The script of steps and the events are the toolkit tests' ones.
using lists::CommandEvent;
using lists::Idle;
using lists::KeyEvent;
using lists::MouseEvent;
using lists::ScreenRows;
using lists::Send;
using lists::Steps;

inline Cell CellAt(int x, int y) { return host::VideoMemory(host::TextSegment)[size_t(y) * ScreenWidth + size_t(x)]; }
inline uint8_t AttrAt(int x, int y) { return uint8_t(CellAt(x, y) >> 8); }
// The characters of cells [x0, x1) of row y, as they are (code page 866).
inline std::string CellText(int x0, int x1, int y) {
  std::string s;
  for (int x = x0; x < x1; ++x) s += char(uint8_t(CellAt(x, y)));
  return s;
}

// Takes heap blocks until at most about `left` free bytes remain; gives
// them back when it goes.
class HeapSqueeze {
 public:
  explicit HeapSqueeze(int32_t left) {
    for (int32_t size = MaxMemBlock; size >= 8; size /= 2) {
      while (MemAvail() >= left + size + 16) {
        void* p = MemAlloc(size);
        if (!p) break;
        blocks_.push_back(p);
      }
    }
  }
  ~HeapSqueeze() {
    for (void*& p : blocks_) MemFree(p);
  }
  HeapSqueeze(const HeapSqueeze&) = delete;
  HeapSqueeze& operator=(const HeapSqueeze&) = delete;

 private:
  std::vector<void*> blocks_;
};

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHeapErrorHandler();
    host::SetHeapSize(host::DefaultHeapSize);
    host::SetVideoMode(80, 25);
    InitVideo();
    ShowMessageLine(nullptr);
    ResetEventQueues();
    ShiftState = 0;
    Steps().clear();
    IdleProc = Idle;
    InitToolkit();
    CommandSet.reset();
    host::ClearDiskCallLog();
  }
  void TearDown() override {
    EXPECT_TRUE(Steps().empty()) << "steps left in the script";
    for (PhysicalDisk* d : disks_) {
      FreePartitionList(d);  // a disk with a list is not freed
      FreeDisk(d);
    }
    disks_.clear();
    host::DetachAllDisks();
    IdleProc = nullptr;
    Steps().clear();
    ResetEventQueues();
  }

  // Attaches the image as drive 80h and opens it with its own geometry.
  PhysicalDisk* OpenImage(const std::string& path, const char* options = "") {
    const std::optional<DriveInfo> info = drive_rig::AttachImageDrive(0x80, path, options);
    if (!info) return nullptr;
    PhysicalDisk* d = CreateDisk(*info);
    if (d) disks_.push_back(d);
    return d;
  }
  // An image opened as OpenImage opens it, with its partition list built;
  // nil, with a test failure, when either cannot be done.
  PhysicalDisk* OpenWithPartitions(const std::string& path) {
    PhysicalDisk* d = OpenImage(path);
    EXPECT_NE(d, nullptr);
    if (!d) return nullptr;
    EnsurePartitionList(d);
    EXPECT_NE(d->DiskPartitions, nullptr);
    return d;
  }
  // A stamped image of `sectors` 512-byte sectors, opened.
  PhysicalDisk* OpenStamped(uint32_t sectors) {
    const std::string path = img::Stamped(sectors);
    EXPECT_FALSE(path.empty()) << "stamped image";
    return OpenImage(path);
  }

  ScreenView& Root() { return *TheScreenView; }

 private:
  std::vector<PhysicalDisk*> disks_;
};

// Gives back an object view a test made as the disk window does: the
// view's descriptor freed, then the view destroyed. Nil does nothing.
inline void DisposeView(ObjectView* v) {
  if (!v) return;
  FreeDescriptor(v->Descriptor);
  DestroyView(v);
}

// A viewer test that keeps the object views (of type V) it makes in
// `views` and disposes of them when it ends.
template <class V>
class ViewsTest : public ViewerTest {
 protected:
  void TearDown() override {
    for (V* v : views) DisposeView(v);
    views.clear();
    ViewerTest::TearDown();
  }

  std::vector<V*> views;
};

}  // namespace viewer_rig
