// The mounted FAT volume as the disk window sees it: the volume itself
// (with its cluster link table once linked), the state the file panel
// lists and navigates by, and the volume commands of the menus: the boot
// sector, a cluster, the root folder, the two FAT copies, and the links
// from the place under the cursor to the entry of the file that owns it,
// to that file's data, or to the cluster's entry in the first FAT.
//
// While it exists the document publishes a locator of its volume, so that
// sector ranges over the volume show their volume sector, region and
// cluster.
#pragma once

#include <cstdint>

#include "fatui/FatVolumeLocator.h"
#include "shell/VolumeDocument.h"

class DiskWindow;
struct FatVolume;
struct FatPanelItem;  // one line of the file panel's listing (the panel's own)

// One level of the file panel's folder path.
struct FatNavEntry {
  int32_t Folder = 0;      // start cluster of the folder (0: the root)
  uint8_t NameLength = 0;  // characters that entering it appended to the path
  uint8_t Deleted = 0;     // the deleted view was on at this level
};

inline constexpr int FatMaxNavDepth = 130;
inline constexpr int FatPanelPathBytes = 260;

class FatVolumeDoc final : public VolumeDocument {
 public:
  // The document over a mounted volume (taken over), or nil when memory is
  // short (the caller keeps the volume then).
  static FatVolumeDoc* Create(FatVolume* volume, ObjectDescriptor* descriptorSlot);
  // Closes the file panel (which lists the volume) and frees its items,
  // then frees the volume with its link table.
  ~FatVolumeDoc() override;

  void GetVolumeRange(int32_t& first, int32_t& count) override;
  // The highest cluster number.
  int32_t LastCluster() override;
  int32_t ClusterOfSector(int32_t sector) override;
  void ShowBootSector() override;
  // The whole volume at the cluster's first sector (clusters 0 and 1: the
  // root folder); the slot stays empty outside the volume's clusters.
  void GotoCluster(int32_t cluster) override;
  // The root folder, the FAT copies and the three links; for the links
  // `info` is the current view's descriptor.
  void HandleCommand(uint16_t command, intptr_t info) override;
  // The existing panel, or nil while the FAT file panel is not in the
  // program (its piece builds it here).
  FilePanelBase* OpenFilePanel(const Rect& bounds, View* progress) override;
  bool IsLinked() override;
  void LinkVolume() override;
  void EnableLinkCommands(bool on) override;

  FatVolume* Volume;        // owned
  FatVolumeLocator Locator;  // published while the document lives

  // The file panel's state (the panel changes it; the window sets the
  // start position after a mount).
  FatPanelItem* Items = nullptr;  // MemBlock, owned
  int32_t ItemCapacity = 0;
  int32_t ItemCount = 0;
  int32_t FocusedLine = -1;
  int32_t CurrentFolder = 0;  // start cluster; -1 at the top level, 0 the root
  uint8_t DeletedView = 0;
  FatNavEntry NavStack[FatMaxNavDepth] = {};
  int16_t NavDepth = 0;
  char Path[FatPanelPathBytes] = {};

 private:
  FatVolumeDoc(FatVolume* volume, ObjectDescriptor* descriptorSlot);
  void Link(uint16_t command, const ObjectDescriptor& current);
  // The slot emptied for an opener.
  ObjectDescriptor& EmptySlot();
};

// The window's document when it is a FAT one, else nil.
FatVolumeDoc* FatDocumentOf(const DiskWindow& window);
