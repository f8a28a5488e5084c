// The mounted volume as the disk window sees it. Each edition derives its
// document (NTFS 3, FAT 1 in Type) and answers the window's questions about
// the volume's range, clusters, boot sector and commands; objects to show go
// into the window's descriptor slot. The document owns the file panel.
#pragma once

#include <cstdint>

#include "core/MemBlock.h"
#include "core/Rect.h"

struct ObjectDescriptor;  // viewer/ObjectDescriptor.h
class FilePanelBase;
class View;

constexpr uint16_t FatDocumentType = 1;
constexpr uint16_t NtfsDocumentType = 3;

class VolumeDocument : public HeapObject {
 public:
  VolumeDocument(const VolumeDocument&) = delete;
  VolumeDocument& operator=(const VolumeDocument&) = delete;

  // The virtual operations, in this order. The destructor closes the panel
  // after the edition's own destructor has released its data.
  virtual ~VolumeDocument();
  // The volume's first absolute sector and its sector count.
  virtual void GetVolumeRange(int32_t& first, int32_t& count) = 0;
  // The highest valid cluster number.
  virtual int32_t LastCluster() = 0;
  // The cluster holding an absolute sector, -1 outside the volume's clusters.
  virtual int32_t ClusterOfSector(int32_t sector) = 0;
  // Fills the slot with the volume's whole range, the cursor on its first
  // sector, the view kind of its boot sector.
  virtual void ShowBootSector() = 0;
  // Fills the slot at that cluster; leaves it empty out of range.
  virtual void GotoCluster(int32_t cluster) = 0;
  // The volume's own commands; fills the slot when there is something to show.
  virtual void HandleCommand(uint16_t command, intptr_t info) = 0;
  // The panel (made, stored in Panel, when the volume can be listed; the
  // existing one when there is one), or nil. `progress` is where the panel
  // writes its progress texts; it may be nil.
  virtual FilePanelBase* OpenFilePanel(const Rect& bounds, View* progress) = 0;
  // The cluster link table of the FAT edition: whether the volume has one,
  // and building it. The NTFS document keeps these: never linked, nothing
  // to build.
  virtual bool IsLinked() { return false; }
  virtual void LinkVolume() {}
  // Enables or disables the link commands of the document's file system.
  virtual void EnableLinkCommands(bool on) = 0;

  // Destroys the panel, when there is one, and sets Panel to nil.
  void ClosePanel();

  uint16_t Type = 0;
  // The disk window's slot for the next object to show; not owned. A filled
  // slot always has a non-zero view kind.
  ObjectDescriptor* DescriptorSlot;
  FilePanelBase* Panel = nullptr;  // owned

 protected:
  explicit VolumeDocument(ObjectDescriptor* descriptorSlot) : DescriptorSlot(descriptorSlot) {}
};
