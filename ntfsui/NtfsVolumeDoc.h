// The mounted NTFS volume as the disk window sees it: the volume itself,
// the detection results that belong to it (the disk's MFT fragment table
// and the order of this volume's fragments), the state the file panel
// lists and navigates by, and the volume commands of the menus: the boot
// sector, the root folder, the MFT and its mirror, an MFT record, a
// cluster, what a record number names, and the links from the place under
// the cursor to the owning file's record, folder entry or data.
//
// While it exists the document publishes a locator of its volume, so that
// sector ranges over the volume show their volume sector and cluster.
#pragma once

#include <cstdint>

#include "ntfsui/FragmentOrder.h"
#include "ntfsui/NtfsVolumeLocator.h"
#include "ntfsui/PanelItemArray.h"
#include "shell/VolumeDocument.h"

struct NtfsVolume;
struct MftFragmentTable;

// One level of the file panel's folder path.
struct NavEntry {
  int32_t Folder = 0;      // MFT record number of the folder
  uint8_t NameLength = 0;  // characters that entering it appended to the path
  uint8_t Deleted = 0;     // the deleted view was on at this level
};

inline constexpr int MaxNavDepth = 130;
inline constexpr int PanelPathBytes = 260;

// The MFT record number last typed into the goto box; shared by every
// volume for the program's run.
extern uint32_t LastGotoMftRecord;

class NtfsVolumeDoc final : public VolumeDocument {
 public:
  // The document over a mounted volume (taken over), or nil when memory is
  // short (the caller keeps the volume then).
  static NtfsVolumeDoc* Create(NtfsVolume* volume, ObjectDescriptor* descriptorSlot);
  // Frees the panel's items, closes and frees the volume.
  ~NtfsVolumeDoc() override;

  void GetVolumeRange(int32_t& first, int32_t& count) override;
  // (total sectors - 1) / sectors per cluster - 1: the last whole cluster.
  int32_t LastCluster() override;
  int32_t ClusterOfSector(int32_t sector) override;
  void ShowBootSector() override;
  void GotoCluster(int32_t cluster) override;
  // The volume commands; for the links `info` is the current view's
  // descriptor, for CmdOpenMftRecord and CmdOpenRecordContent a record number.
  void HandleCommand(uint16_t command, intptr_t info) override;
  // Nil while the volume offers nothing to list (no system files and no
  // scanned fragments), or when the panel cannot be built.
  FilePanelBase* OpenFilePanel(const Rect& bounds, View* progress) override;
  void EnableLinkCommands(bool on) override;

  NtfsVolume* Volume;                          // owned
  MftFragmentTable* Fragments = nullptr;       // the disk's detector's; not owned
  FragmentOrder Order;                         // Count 0: no scanned fragment belongs here
  NtfsVolumeLocator Locator;                   // published while the document lives

  // The file panel's state (the panel changes it; the window sets the
  // start position after a mount).
  PanelItemArray Items;  // the listing's items (PanelItems, or folder numbers at the top level)
  int32_t CurrentFolder = 0;
  uint8_t DeletedView = 0;
  NavEntry NavStack[MaxNavDepth] = {};
  int16_t NavDepth = 0;
  char Path[PanelPathBytes] = {};

 private:
  NtfsVolumeDoc(NtfsVolume* volume, ObjectDescriptor* descriptorSlot);
  void GotoMftRecordDialog();
  void Link(uint16_t command, const ObjectDescriptor& current);
};

// Links the document to the disk's detection results. fromBootSector false:
// the detection dialog marked the chosen volume's fragments, which are put
// in order. True: the detector's candidate that matches the mounted volume
// (an exact start first, then one whose start was not found) is replaced by
// the volume's geometry and selected (none matching: no selection), and
// the fragments that fit it are marked and put in order.
void AttachScanInfo(NtfsVolumeDoc& document, NtfsVolume* volume, bool fromBootSector);
