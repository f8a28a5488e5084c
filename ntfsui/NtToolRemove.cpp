// "Remove NT file..." (Del): the file or empty folder on the file panel's
// focused line deleted, or, of a file that keeps other names (hard links),
// only the line's name taken away.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/Events.h"
#include "core/FormatArgs.h"
#include "core/MemBlock.h"
#include "ntfs/FileDeletion.h"
#include "ntfs/IndexBlocks.h"
#include "ntfs/IndexCursor.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfsui/NtToolMessages.h"
#include "ntfsui/NtToolSteps.h"
#include "ntfsui/FilePanel.h"
#include "ntfsui/NtTools.h"
#include "ntfsui/NtfsVolumeDoc.h"
#include "ntfsui/PanelItem.h"
#include "ntfsui/PanelItemInfo.h"
#include "shell/Commands.h"
#include "shell/FilePanelBase.h"
#include "shell/VolumeDocument.h"
#include "ui/Commands.h"

namespace {

constexpr uint8_t DosNames = 2;
constexpr std::size_t MaxNameValue = FileNameValue::FixedSize + 2 * 255;

// The line's name among the file's names: found or not, the names the file
// keeps without it (DOS names not counted: they go with their long name),
// and the name itself.
struct LineName {
  bool Found = false;
  uint32_t Others = 0;
  std::byte Name[2 * 255] = {};
  std::size_t Length = 0;  // bytes of Name
  Utf16Bytes Bytes() const { return {Name, Length}; }
};

LineName FindLineName(NtfsFile& file, const NtRemoveTarget& target) {
  LineName line;
  uint32_t longNames = 0;
  std::byte value[MaxNameValue];
  for (int i = 0; i < file.AttrCount; ++i) {
    NtfsAttr& attr = file.Attrs[i];
    if (attr.Type != AttrFileName || attr.Continuation || attr.NameLength != 0 || LoadAttr(file, i) != NtfsOk)
      continue;
    const auto length = uint32_t(std::min<uint64_t>(file.Attrs[i].DataSize, sizeof value));
    if (file.Attrs[i].NonResident || ReadResidentValue(file, file.Attrs[i], 0, length, value) != NtfsOk) continue;
    const RecordBytes in(std::span<const std::byte>(value, length));
    const uint64_t parent = RecordNumberOf(in.Get(FileNameValue::ParentReference));
    const auto space = uint8_t(in.Get(FileNameValue::Namespace));
    const Utf16Bytes name = in.Bytes(FileNameValue::Name.Offset, 2 * in.Get(FileNameValue::NameLength));
    if (in.Fault() || name.empty() || space == DosNames) continue;
    ++longNames;
    const bool here = parent == uint64_t(target.Folder);
    if (!line.Found && here &&
        (target.EntryName.empty() ? true : CompareNamesExact(name, target.EntryName) == 0)) {
      line.Found = true;
      line.Length = name.size();
      std::memcpy(line.Name, name.data(), name.size());
    }
  }
  line.Others = line.Found ? longNames - 1 : 0;
  return line;
}

// The question before anything is removed.
bool RemovalConfirmed(const NtRemoveTarget& target, const LineName& line) {
  if (line.Others == 0)
    return MessageBox("\3Delete \"%.96S\"?\r\3Read the program documentation before!",
                      FormatArgs().PushText(target.FullName), MbOk | MbCancel) == CmdOk;
  return MessageBox("\3Remove the name \"%.80S\"?\r\3The file keeps its other %lu name(s).",
                    FormatArgs().PushText(target.FullName).Push32(line.Others), MbOk | MbCancel) == CmdOk;
}

// A folder must be empty. False when it is not (after saying so), or when
// its index could not be read through and the user does not go on.
bool FolderMayGo(NtfsFile& folder) {
  IndexCursor cursor;
  NtfsResult error = NtfsOk;
  if (FindFirstEntry(cursor, folder, error)) {
    bool empty = true;
    do {
      if (cursor.IsReal) empty = false;
    } while (empty && FindNextEntry(cursor, error));
    FindCloseEntry(cursor);
    if (!empty) {
      NtToolInfo("\3Could not remove.\r\3Folder is not empty.");
      return false;
    }
  }
  return error == NtfsOk ||
         MessageBox("\3Error %04hx. Folder may not be empty.\r\3Continue anywhere?", FormatArgs().Push16(error),
                    MbYes | MbNo) == CmdYes;
}

bool RemoveOpenRecord(NtfsFile& file, const NtRemoveTarget& target) {
  const RecordBytes header(std::span<const std::byte>(file.Record, file.RecordSize));
  const auto flags = uint16_t(header.Get(FileRecordHeader::Flags));
  const bool folder = (flags & FileRecordHeader::FlagFolder) != 0;
  // A folder has one name (and its DOS name): it goes whole.
  LineName line = FindLineName(file, target);
  if (folder) line.Others = 0;
  if (!RemovalConfirmed(target, line)) return false;
  // The record was reused, or freed, since the panel read it.
  const bool expected = (flags & FileRecordHeader::FlagInUse) != 0 &&
                        header.Get(FileRecordHeader::SequenceNumber) == target.Sequence && line.Found;
  if (!expected &&
      !NtToolAsk("\3Warning: unexpected mft data.\r\3Continue anywhere?", OkCancelFocusCancel, CmdOk))
    return false;
  if (folder && !FolderMayGo(file)) return false;
  if (!ConfirmNtToolWrites(file.Volume)) return false;
  // The listing stops before the folder it walks changes.
  if (target.Panel) target.Panel->StopScan();
  const NtfsResult e = line.Others > 0 ? UnlinkNtFile(file, target.Folder, line.Bytes()) : DeleteNtFile(file);
  if (e != NtfsOk) NtToolError("\3There were some problems.\r\3Error %04hx", e);
  return true;
}

}  // namespace

bool RemoveNtRecord(NtfsVolume* volume, const NtRemoveTarget& target) {
  if (target.Record < FirstRemovableRecord) {
    NtToolInfo("\3Cannot delete system file.");
    return false;
  }
  NtfsFile file;
  if (OpenFile(file, volume, target.Record) != NtfsOk) {
    CloseFile(file);
    NtToolInfo("\3Could not initialize.");
    return false;
  }
  const bool reached = RemoveOpenRecord(file, target);
  CloseFile(file);
  return reached;
}

void RemoveNtFile(VolumeDocument* d) {
  NtfsVolumeDoc* doc = NtfsDocumentOf(d);
  auto* panel = doc ? dynamic_cast<FilePanel*>(doc->Panel) : nullptr;
  if (!panel || (panel->State & SfFocused) == 0 || !panel->List) return;
  if (!ToolDocument(doc) || doc->DeletedView) return;
  if (doc->CurrentFolder == SpecialSystemFolder &&
      !NtToolAsk("\3Are you sure you want to delete from\r\3special system folder?", YesNoFocusNo, CmdYes))
    return;
  FileListView& list = *panel->List;
  bool isFolder = false;
  int32_t sector = -1, record = -1;
  if (!GetPanelSelection(list, isFolder, sector, record) || record == -1) return;
  if (record < FirstRemovableRecord) {
    NtToolInfo("\3Cannot delete system file.");
    return;
  }
  const int32_t pseudo = panel->Scan.PseudoLines;
  if (doc->NavDepth == 0 || list.Focused < pseudo || list.Focused - pseudo >= doc->Items.Count()) return;
  const PanelItem item{doc->Items.At(list.Focused - pseudo)};
  FileLineInfo info;
  char fullName[PathBufferSize] = {};
  if (!GetPanelItemInfo(panel->Scan, doc->CurrentFolder, item, info, fullName)) return;
  // The line's own name, from its index entry: the one a removal of one
  // link takes away.
  LineName entry;
  int32_t number = 0, kind = 0;
  int64_t position = 0;
  UnpackPanelItem(item, number, kind, position);
  if (kind == IndexItemKind) {
    MemBlock buffer = nullptr;
    const Utf16Bytes name = IndexEntryName(ReadIndexEntryAt(panel->Scan, buffer, position));
    entry.Length = std::min(name.size(), sizeof entry.Name);
    if (entry.Length) std::memcpy(entry.Name, name.data(), entry.Length);
    if (buffer) MemFree(buffer);
  }
  NtRemoveTarget target;
  target.Folder = doc->CurrentFolder;
  target.Record = record;
  target.Sequence = info.Sequence;
  target.FullName = fullName;
  target.EntryName = entry.Bytes();
  target.Panel = panel;
  if (!RemoveNtRecord(doc->Volume, target)) return;
  BroadcastToolWrites();
  // The panel closed and opened again: it lists the folder as it is now.
  PostCommand((uint32_t(EvCommand) << 16) | CmdToggleFilesPanel, 0);
  PostCommand((uint32_t(EvCommand) << 16) | CmdToggleFilesPanel, 0);
}
