// The object views as brindemar-fat has them: the shared views with the
// FAT bodies of the operations that reach into the file system.
// - Every object view: edit mode is switched on and off alike for every
//   object (there is no sector mode), and the record line names the place
//   of its sector in the FAT volume: the boot area, a FAT copy, the root
//   region or a cluster.
// - The hex/text view: Enter on a file or folder opened from a folder goes
//   to its entry there; a file offers recovery.
// - The boot record view: Enter on a FAT boot sector, or on the FAT32
//   backup copy, asks the window to mount its volume.
#pragma once

#include <cstdint>
#include <span>

#include "viewer/BootRecordView.h"
#include "viewer/HexTextView.h"
#include "viewer/ObjectViewEdition.h"

struct FatVolume;

class FatObjectViewEdition final : public ObjectViewEdition {
 public:
  void HandleOwnEvent(ObjectView& view, Event& event) override;
  void UpdateCommands(ObjectView& view) override;
  void DrawRecordLine(ObjectView& view, int32_t record, uint8_t attr, std::span<Cell> cells) override;
};

// Installs the edition for the program's run.
void InstallFatViewerEdition();

// The record line's volume part for the absolute sector `sector` of a
// mounted volume, into `text` (NUL-terminated, at most text.size() - 1
// characters): "-sector-" outside the volume; inside it "vol.sec:" with the
// sector in the volume, then its region: "BOOT sec:", "FAT<n> sec:" (the
// copy from 1, the sector in it), "ROOT sec:" (the FAT12/16 root region)
// or "CLUS:<cluster> sec:" (the sector in its cluster); nothing more in
// the volume's tail that makes no whole cluster.
void FatRecordLineVolumePart(const FatVolume& volume, int32_t sector, std::span<char> text);

class FatHexTextView final : public HexTextView {
 public:
  using HexTextView::HexTextView;
  // A file or folder opened from a folder: that folder, the cursor on its
  // entry.
  void Activate(Event& event) override;
  // Files offer recovery; folders and sector ranges do not.
  bool CanRecover() override;
  uint16_t GetHelpCtx() override;
};

class FatBootRecordView final : public BootRecordView {
 public:
  using BootRecordView::BootRecordView;
  // CmdMountFatBoot for a FAT or FAT32 boot sector, CmdMountFatBootCopy for
  // the FAT32 copy, with the record's absolute sector; nothing for NTFS.
  void PostMountCommand() override;
};

// The factory's builders (nil when memory is short; the descriptor stays
// with its owner then).
ObjectView* NewFatHexTextView(const Rect& bounds, ObjectDescriptor& descriptor);
ObjectView* NewFatBootRecordView(const Rect& bounds, ObjectDescriptor& descriptor);
