/*
 * Serves a mounted volume to the window by refilling one descriptor slot that the window owns.
 * Most commands empty the slot and let an opener fill it, while Link first traces the place under
 * the cursor to a disk sector, its cluster and the owning file, then back to a position in that
 * file's data. AttachScanInfo fits the volume to the detector's results and builds the fragment
 * order. OpenFilePanel needs that order when the volume has no system files, so the scan info has
 * to be attached first.
 */
#include "ntfsui/NtfsVolumeDoc.h"

#include <algorithm>
#include <cstring>

#include "core/FormatText.h"
#include "core/MemBlock.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsRuns.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfs/ReverseLookups.h"
#include "ntfsui/FilePanel.h"
#include "ntfsui/NtfsDetector.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsStreamContext.h"
#include "shell/Commands.h"
#include "ui/CommandSet.h"
#include "ui/Commands.h"
#include "ui/InputBox.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ObjectDescriptor.h"

uint32_t LastGotoMftRecord = 0;

namespace {

constexpr int32_t RootFolderRecord = 5;

CommandBits LinkCommandSet() {
  CommandBits set;
  for (uint16_t c : {CmdLinkToDir, CmdLinkToMft, CmdLinkToFileData}) set.set(c);
  return set;
}

// Whether the FILE record an open file was read from is in use.
bool BaseRecordInUse(const NtfsFile& file) {
  // A file without a loaded record counts as not in use, which sends Link to the search by
  // cluster.
  if (!file.Record || file.RecordSize == 0) return false;
  const RecordBytes record(std::span<const std::byte>(file.Record, file.RecordSize));
  return (record.Get(FileRecordHeader::Flags) & FileRecordHeader::FlagInUse) != 0;
}

}  // namespace

NtfsVolumeDoc::NtfsVolumeDoc(NtfsVolume* volume, ObjectDescriptor* descriptorSlot)
    : VolumeDocument(descriptorSlot), Volume(volume), Locator(volume) {
  Type = NtfsDocumentType;
  // A disk that was never scanned may have no detector; Fragments then stays nil.
  if (NtfsDetector* detector = NtfsDetectorOf(volume->Disk)) Fragments = detector->Fragments;
  Locator.Publish();
}

// On nil the volume still belongs to the caller, and AttachVolume frees it.
NtfsVolumeDoc* NtfsVolumeDoc::Create(NtfsVolume* volume, ObjectDescriptor* descriptorSlot) {
  if (!volume || !descriptorSlot) return nullptr;
  return new NtfsVolumeDoc(volume, descriptorSlot);
}

NtfsVolumeDoc::~NtfsVolumeDoc() {
  // The panel lists the volume: it goes before the volume does.
  ClosePanel();
  Items.Clear();
  // The locator points into the volume, so it is withdrawn and cleared before FreeVolume.
  Locator.Withdraw();
  Locator.Volume = nullptr;
  FreeVolume(Volume);
  Order.Count = 0;
  DeletedView = 0;
}

void NtfsVolumeDoc::GetVolumeRange(int32_t& first, int32_t& count) {
  first = Volume->StartSector;
  count = Volume->TotalSectors;
}

int32_t NtfsVolumeDoc::LastCluster() {
  const int64_t clusters = ClusterCount(*Volume);
  // Clusters count from 0, so the last one is the count less 1. A count of 0 gives -1, and
  // GotoCluster then refuses every number; a count beyond 32 bits is capped.
  return clusters > int64_t(INT32_MAX) ? INT32_MAX - 1 : int32_t(clusters - 1);
}

int32_t NtfsVolumeDoc::ClusterOfSector(int32_t sector) { return Locator.ClusterOfSector(sector); }

void NtfsVolumeDoc::ShowBootSector() {
  FreeDescriptor(*DescriptorSlot);
  InitDescriptor(*DescriptorSlot, &Locator, Volume->Disk, ObjectKind::SectorRange);
  DescriptorSlot->Range.FirstSector = Volume->StartSector;
  DescriptorSlot->Range.SectorCount = Volume->TotalSectors;
  DescriptorSlot->ViewKind = ViewKind::NtfsBoot;
}

void NtfsVolumeDoc::GotoCluster(int32_t cluster) {
  if (cluster < 0 || cluster > LastCluster()) return;
  // Sets up the whole volume as a sector range, so a record number is a sector counted from the
  // volume's start: cluster 100 at 8 sectors per cluster puts the cursor on record 800. The boot
  // view it chooses is replaced below.
  ShowBootSector();
  // Inside the volume, so the product fits its 32-bit sector count.
  DescriptorSlot->CursorRecord = int32_t(int64_t(cluster) * Volume->SectorsPerCluster);
  DescriptorSlot->ViewKind = DefaultViewKind;
}

void NtfsVolumeDoc::HandleCommand(uint16_t command, intptr_t info) {
  ObjectDescriptor& slot = *DescriptorSlot;
  NtfsVolume* v = Volume;
  // The openers fill an empty slot.
  auto empty = [&] { FreeDescriptor(slot); };
  switch (command) {
    // No empty() here, since ShowBootSector frees the slot itself.
    case CmdGotoBootSector: ShowBootSector(); break;
    case CmdGotoRootFolder:
      empty();
      OpenFolderObject(v, v->Disk, RootFolderRecord, -1, slot);
      break;
    case CmdGotoMft:
      empty();
      OpenMftRecordObject(v, v->Disk, MftRecordNumber, -1, slot);
      break;
    case CmdGotoMftMirror:
      // The mirror's data holds MFT records: shown as such.
      empty();
      if (OpenDataObject(v, MftMirrRecordNumber, slot)) slot.ViewKind = ViewKind::MftRecord;
      break;
    case CmdGotoMftRecord: GotoMftRecordDialog(); break;
    case CmdOpenRecordContent: {
      const auto record = int32_t(info);
      empty();
      // The first opener to succeed decides what is shown: the folder's entries, else the file's
      // data, else the bare MFT record.
      if (!OpenDirectoryObject(v, record, slot) && !OpenDataObject(v, record, slot))
        OpenMftRecordObject(v, v->Disk, record, -1, slot);
      break;
    }
    case CmdOpenMftRecord:
      empty();
      OpenMftRecordObject(v, v->Disk, int32_t(info), -1, slot);
      break;
    case CmdLinkToDir:
    case CmdLinkToMft:
    case CmdLinkToFileData:
      if (info) Link(command, *reinterpret_cast<const ObjectDescriptor*>(info));
      break;
    default: break;
  }
}

void NtfsVolumeDoc::GotoMftRecordDialog() {
  if (Volume->MftRecordCount <= 0) return;
  char label[80];
  FormatText(label, "MFT record [0..%lu]: ", FormatArgs().Push32(uint32_t(Volume->MftRecordCount - 1)), 79);
  // The box edits LastGotoMftRecord in place, so a number refused afterwards is still the one
  // offered next time.
  if (InputBox("\3Goto to MFT record", label, "%lu", 10, LastGotoMftRecord) != CmdOk) return;
  // The opener judges the number; one no signed record number can hold is
  // beyond every MFT.
  if (LastGotoMftRecord > uint32_t(INT32_MAX)) return;
  FreeDescriptor(*DescriptorSlot);
  OpenMftRecordObject(Volume, Volume->Disk, int32_t(LastGotoMftRecord), -1, *DescriptorSlot);
}

void NtfsVolumeDoc::Link(uint16_t command, const ObjectDescriptor& d) {
  ObjectDescriptor& slot = *DescriptorSlot;
  NtfsVolume* v = Volume;
  // A file's own stream: its record and its folder entry.
  if (d.Kind == ObjectKind::Stream) {
    const NtfsStreamContext* stream = NtfsStreamOf(d);
    // A stream with no base record, or one whose record is no longer in use, falls through to the
    // search by cluster.
    if (stream && stream->Fields.File.BaseRecord != -1 && BaseRecordInUse(stream->Fields.File)) {
      const int32_t base = stream->Fields.File.BaseRecord;
      // The file's data is already on show, and a stream of $MFT itself is not linked anywhere by
      // this path.
      if (command == CmdLinkToFileData || base == MftRecordNumber) return;
      FreeDescriptor(slot);
      if (command == CmdLinkToMft)
        OpenMftRecordObject(v, v->Disk, base, -1, slot);
      else
        OpenEntryInParentObject(v, base, slot);
      return;
    }
  }
  // Anything else: the cluster under the cursor and the file that owns it.
  const ObjectPosition place = RecordToPhysicalSector(d, d.CursorRecord, d.CursorOffset);
  if (place.Sector == -1) return;
  const int64_t cluster = NtfsSectorToCluster(*v, place.Sector);
  if (cluster < 0) return;
  // Counted from the volume's start, whereas place.Sector is counted from the start of the disk.
  const int64_t inVolume = int64_t(place.Sector) - v->StartSector;
  int32_t holding = -1;
  uint16_t attributeId = 0;
  const int32_t base = FindClusterOwner(v, cluster, inVolume, holding, attributeId, true);
  if (base == -1) return;
  FreeDescriptor(slot);
  switch (command) {
    case CmdLinkToMft: OpenMftRecordObject(v, v->Disk, holding, -1, slot); return;
    // For a cluster of $MFT the entry wanted is that of the record found in holding, not that of
    // $MFT.
    case CmdLinkToDir: OpenEntryInParentObject(v, base == MftRecordNumber ? holding : base, slot); return;
    default: break;
  }
  NtfsFile file;
  if (OpenFile(file, v, base) != NtfsOk) return;
  if (!OpenAttributeByIdObject(v, d.Disk, file, holding, attributeId, slot, false)) {
    // The file is still ours when the open fails. After a success it is not closed here, because
    // the stream has taken its fields over.
    CloseFile(file);
    return;
  }
  slot.ViewKind = DefaultViewKind;
  const NtfsStreamContext* stream = NtfsStreamOf(slot);
  const int64_t vcn = stream ? LcnToVcn(stream->Attr(), cluster) : -1;
  // The object stays open with the cursor where the opener put it.
  if (vcn < 0 || v->SectorsPerCluster == 0) return;
  // The same byte in the stream: its object sector, then the record that
  // holds it by the stream's own record size.
  const int64_t sector = vcn * v->SectorsPerCluster + inVolume % v->SectorsPerCluster;
  if (sector > INT32_MAX) return;
  int32_t record = 0, offset = 0;
  ObjectSectorToRecord(slot, ObjectPosition{int32_t(sector), place.Offset}, record, offset);
  slot.CursorRecord = record;
  slot.CursorOffset = offset;
  slot.CursorItem = -1;
}

// A panel that already exists is returned as it is, and bounds and progress are then ignored.
FilePanelBase* NtfsVolumeDoc::OpenFilePanel(const Rect& bounds, View* progress) {
  // A volume can be listed from its system files or from the fragments the
  // detection found.
  if (!Panel && (Order.Count > 0 || Volume->SystemFiles)) Panel = FilePanel::Create(bounds, this, DescriptorSlot, progress);
  return Panel;
}

void NtfsVolumeDoc::EnableLinkCommands(bool on) {
  if (on)
    EnableCommands(LinkCommandSet());
  else
    DisableCommands(LinkCommandSet());
}

void AttachScanInfo(NtfsVolumeDoc& doc, NtfsVolume* volume, bool fromBootSector) {
  NtfsDetector* detector = NtfsDetectorOf(volume->Disk);
  if (!fromBootSector) {
    doc.Order.Count = 0;
    BuildFragmentOrder(doc.Order, doc.Fragments);
    return;
  }
  const uint32_t bps = volume->BytesPerSector;
  const uint16_t spc = volume->SectorsPerCluster;
  FoundNtfsVolume key;
  // Sizes are turned from bytes into sectors, so 1024-byte records on 512-byte sectors give 2; a
  // zero sector size gives 0 instead of a division by zero.
  key.SectorsPerRecord = uint16_t(bps ? volume->MftRecordSize / bps : 0);
  key.SectorsPerCluster = spc;
  key.SectorsPerIndexRecord = uint16_t(bps ? volume->IndexRecordSize / bps : 0);
  // How far the volume's start lies past a multiple of the cluster size: sector 63 with 8 sectors
  // per cluster gives 7.
  key.Offset = int16_t(spc ? volume->StartSector % spc : 0);
  key.StartSector = volume->StartSector;
  key.SizeInSectors = volume->TotalSectors - 1;
  key.MftRecord0Fragment = -1;
  if (!detector) return;
  // A candidate with this very start first; else one whose start the scan
  // did not find.
  auto fits = [&](const FoundNtfsVolume& row, bool exactStart) {
    if (row.SectorsPerRecord != key.SectorsPerRecord) return false;
    if (row.SectorsPerCluster != 0 && row.SectorsPerCluster != key.SectorsPerCluster) return false;
    return exactStart ? row.StartSector == key.StartSector : row.StartSector == -1;
  };
  int16_t match = -1;
  const int16_t count = std::min<int16_t>(detector->VolumeCount, int16_t(MaxFoundVolumes));
  // Two full passes, so an exact start in row 3 wins over an unknown start in row 0; within a pass
  // the first fitting row is taken.
  for (bool exact : {true, false}) {
    for (int16_t i = 0; i < count && match == -1; ++i)
      if (fits(detector->Volumes[size_t(i)], exact)) match = i;
    if (match != -1) break;
  }
  if (match != -1) detector->Volumes[size_t(match)] = key;
  detector->SelectedVolume = match;
  MftFragmentTable* table = detector->Fragments;
  if (!table) return;
  const int16_t fragments = std::min<int16_t>(table->Count, int16_t(MaxMftFragments));
  // Marks left from an earlier choice are reset: each fragment with a known first record starts as
  // included, and FilterFragments then judges them against the key before the order is built.
  for (int16_t i = 0; i < fragments; ++i) {
    MftFragment& f = table->Fragments[size_t(i)];
    f.Included = f.FirstRecord != -1 ? 1 : 0;
  }
  FilterFragments(key, *table);
  doc.Order.Count = 0;
  BuildFragmentOrder(doc.Order, table);
}
