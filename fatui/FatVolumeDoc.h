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

#include "fatui/FatPanelState.h"
#include "fatui/FatVolumeLocator.h"
#include "shell/VolumeDocument.h"

class DiskWindow;
struct FatVolume;
class FatFolderSectors;  // the lost folders the detection saw (fatui/FatPanelScan.h)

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
  // The file panel, made when there is none (nil when memory is short).
  FilePanelBase* OpenFilePanel(const Rect& bounds, View* progress) override;
  bool IsLinked() override;
  void LinkVolume() override;
  void EnableLinkCommands(bool on) override;

  FatVolume* Volume;        // owned
  FatVolumeLocator Locator;  // published while the document lives

  // The file panel's items and navigation (the panel changes them; the
  // window sets the start position after a mount).
  FatPanelState PanelState;
  // The lost folders the panel's top level lists; nil while the detection
  // has not run. Not owned: the detection's, which outlives the document.
  const FatFolderSectors* LostFolders = nullptr;
  // Hands the detection's list to the document and to the panel when it
  // is open; a panel at its top level lists them again.
  void SetLostFolders(const FatFolderSectors* sectors);

 private:
  FatVolumeDoc(FatVolume* volume, ObjectDescriptor* descriptorSlot);
  void Link(uint16_t command, const ObjectDescriptor& current);
  // The slot emptied for an opener.
  ObjectDescriptor& EmptySlot();
};

// The window's document when it is a FAT one, else nil.
FatVolumeDoc* FatDocumentOf(const DiskWindow& window);
