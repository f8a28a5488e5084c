/*
 * Shows directory entries as 32-byte rows, lets their fields be edited, and opens what an entry
 * points to. GetFieldValue decodes a row and notes in lastRow_ whether it is a long-name piece,
 * which decides the row's layout. Cursor moves and edits run UpdateCurrentEntry, which resolves
 * the row to its 8.3 entry; OpenCurrentEntry and CanRecover work from that result. An opened
 * object goes into OwnerSlot, and a posted command carries the slot onward. Code that changes
 * record bytes must reset lastRow_, because the change may switch the row's layout.
 */
#include "fatui/FatDirectoryView.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fat/FatVolume.h"
#include "fatui/FatDirectoryViewLayout.h"
#include "fatui/FatEntryLongName.h"
#include "fatui/FatObjectOpeners.h"
#include "fatui/FatStreamContext.h"
#include "shell/HintText.h"
#include "ui/CommandSet.h"
#include "viewer/ViewCommands.h"

namespace {

using namespace fat_dir_view;
namespace L = FatDirEntryLayout;

constexpr const char* Header = " NAME     EXT       SIZE   CLUSTER  ATTRS MODIFICATION TIME   CREATION TIME";
constexpr int32_t EntryBytes = 32;
constexpr KeyCode KbGrayPlus = 0x4E00;
constexpr KeyCode KbGrayMinus = 0x4A00;
constexpr uint16_t HintGotoFileData = 0x111;
constexpr uint16_t HintEnterDirectory = 0x112;
// A start cluster that no volume has: the top four bits of a FAT32 number
// are not part of it.
constexpr uint32_t FirstImpossibleCluster = 0x1000000;

// OpenCurrentEntry fills a slot only when view kind, buffer and stream are all unset, so an object
// already standing there is not overwritten.
bool SlotIsEmpty(const ObjectDescriptor& slot) {
  return slot.ViewKind == ViewKind::None && slot.RecordBuffer == nullptr && slot.Stream == nullptr;
}

uint32_t Value32(const FieldImage& image, std::size_t at) {
  return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
         uint32_t(image[at + 3]) << 24;
}

// An 8.3 entry's start cluster as the rows show it: the high word's low 12
// bits above the low word.
uint32_t ShownCluster(const FatDirEntry& e) {
  // A high word of F001h above a low word of 0002h gives 00010002h.
  return (uint32_t(e.Field(L::ClusterHigh) & 0x0FFF) << 16) | e.Field(L::ClusterLow);
}

bool IsFolderEntry(const FatDirEntry& e) { return (e.Attributes() & L::AttrFolder) != 0; }

// Free or deleted: the end mark, or the deleted mark (05h is a live name
// that starts with the byte E5h).
bool IsUnused(uint8_t first) { return first == L::EndMark || first == L::DeletedMark; }

// The folder an object is a chain of: its first cluster (0 the root) and
// its parent's (-1 when not known); false for a sector range.
bool StreamFolder(const ObjectDescriptor& d, int32_t& first, int32_t& parent) {
  const FatStreamContext* stream = FatStreamOf(d);
  if (!stream) return false;
  first = stream->Fields.FirstCluster;
  parent = stream->Fields.ParentCluster;
  return true;
}

}  // namespace

FatDirectoryView::FatDirectoryView(const Rect& bounds, ObjectDescriptor& descriptor)
    : ObjectView(bounds, descriptor, 1, Header) {}

ObjectView* NewFatDirectoryView(const Rect& bounds, ObjectDescriptor& descriptor) {
  return new FatDirectoryView(bounds, descriptor);
}

// A negative record size counts as 0, so the result can be 0 and must be tested before dividing by
// it. A partial entry at the end is dropped: 100 bytes make 3 entries.
int32_t FatDirectoryView::EntriesPerRecord() { return std::max(RecordSize(Descriptor.CursorRecord), 0) / EntryBytes; }

int32_t FatDirectoryView::OffsetOfItem(int32_t, int32_t item) { return item * EntryBytes; }

int32_t FatDirectoryView::ItemOfOffset(int32_t, int32_t offset) { return offset / EntryBytes; }

int32_t FatDirectoryView::ItemCount(int32_t, const uint8_t*, int32_t size) { return std::max(size, 0) / EntryBytes; }

FatDirEntry FatDirectoryView::EntryAt(int32_t record, int32_t row) {
  uint8_t bytes[EntryBytes];
  ReadObjectBytes(record, row * EntryBytes, EntryBytes, true, bytes);
  return FatDirEntry::From(bytes);
}

bool FatDirectoryView::RowIsPiece(int32_t record, int32_t row) {
  // The key is the position alone, so changed bytes go unnoticed here. Edits and record loads
  // therefore reset lastRow_ to -1, which matches no real row.
  if (lastRow_.record != record || lastRow_.row != row) {
    lastRow_.record = record;
    lastRow_.row = row;
    lastRow_.piece = IsLongNamePieceRow(EntryAt(record, row).Bytes);
  }
  return lastRow_.piece;
}

int32_t FatDirectoryView::ItemsInRow(int32_t record, int32_t row) {
  return RowIsPiece(record, row) ? int32_t(std::size(LongFields)) : int32_t(std::size(ShortFields));
}

bool FatDirectoryView::GetFieldInfo(int32_t record, int32_t row, int16_t column, FieldInfo& info) {
  const std::span<const FieldInfo> fields =
      RowIsPiece(record, row) ? std::span<const FieldInfo>(LongFields) : std::span<const FieldInfo>(ShortFields);
  // The column is clamped because the cursor can come from a longer row: column 22 of an 8.3 entry
  // becomes 10, the last field, on a piece's row.
  info = fields[std::size_t(std::clamp<int>(column, 0, int(fields.size()) - 1))];
  return true;
}

bool FatDirectoryView::GetFieldValue(const uint8_t* buffer, int32_t record, int32_t row, FieldImage& image,
                                     FieldMarks* marks) {
  if (!buffer) return false;
  const int32_t held = RecordBytesHeld(record, buffer);
  // The whole entry must be held: with 100 bytes, row 2 ends at 96 and passes, while row 3 would
  // need 128 and fails.
  if (row < 0 || int64_t(row + 1) * EntryBytes > held) return false;
  const FatDirEntry e = FatDirEntry::From(std::span(buffer + row * EntryBytes, EntryBytes));
  DecodeFatDirEntry(e.Bytes, image);
  lastRow_ = RowKind{record, row, IsLongNamePieceRow(e.Bytes)};
  if (!marks) return true;
  marks->fill(0);
  auto mark = [&](int field) { (*marks)[std::size_t(field)] = PalInvalid; };
  // A subfolder's first record starts with its "." and ".." entries.
  int32_t first = 0, parent = -1;
  // The root has no dot entries and a plain sector range has no known folder, so both skip this
  // check.
  if (record == 0 && row <= 1 && StreamFolder(Descriptor, first, parent) && first != 0) {
    if (!IsFolderEntry(e)) mark(FieldFolder);
    if (e.Attributes() & L::AttrLabel) mark(FieldLabel);
    if (std::memcmp(e.Bytes.data(), row == 0 ? ".          " : "..         ", 11) != 0) {
      mark(FieldName);
      mark(FieldExtension);
    }
    const uint32_t cluster = ShownCluster(e);
    // The "." entry must hold the folder's own cluster and ".." its parent's, which is 0 below the
    // root. An unknown parent, -1, is not compared.
    if (row == 0 ? cluster != uint32_t(first) : parent != -1 && cluster != uint32_t(parent)) mark(FieldCluster);
  }
  // A piece has no size or times to contradict each other; just its cluster word is checked, which
  // must be 0.
  if (IsLongNamePieceRow(e.Bytes)) {
    if (e.Field(L::ClusterLow) != 0) mark(FieldCluster);
    return true;
  }
  const uint32_t cluster = Value32(image, ValCluster);
  const uint32_t size = e.Size();
  if (cluster >= FirstImpossibleCluster) mark(FieldCluster);
  // A volume label carries a name and nothing else. A folder bit, size or cluster beside it is
  // marked together with the V letter, since either side may be the wrong one.
  if (e.Attributes() & L::AttrLabel) {
    if (IsFolderEntry(e)) {
      mark(FieldFolder);
      mark(FieldLabel);
    }
    if (size != 0) {
      mark(FieldSize);
      mark(FieldLabel);
    }
    if (cluster != 0) {
      mark(FieldCluster);
      mark(FieldLabel);
    }
    return true;
  }
  if (IsUnused(e.FirstByte())) return true;
  if (IsFolderEntry(e)) {
    if (size != 0) {
      mark(FieldSize);
      mark(FieldFolder);
    }
  } else if ((size == 0) != (cluster == 0)) {
    // An empty file has no cluster and a filled one needs one. Size 10 with cluster 0 marks both
    // fields; size 0 with cluster 5 also marks the D letter, because a folder's entry looks like
    // that apart from its attribute.
    mark(FieldSize);
    mark(FieldCluster);
    if (size == 0) mark(FieldFolder);
  }
  return true;
}

void FatDirectoryView::SetFieldValue(FieldImage& image, uint8_t* buffer) {
  if (!buffer) return;
  const int32_t row = CursorRow;
  if (row < 0 || int64_t(row + 1) * EntryBytes > RecordBytesHeld(Descriptor.CursorRecord, buffer)) return;
  EncodeFatDirEntry(image, std::span<uint8_t, 32>(buffer + row * EntryBytes, EntryBytes));
  lastRow_ = RowKind{};
  Descriptor.Modified = 1;
  UpdateCurrentEntry();
  UpdateCommands();
}

bool FatDirectoryView::BeginFieldEdit() {
  // An attribute letter is toggled by a key, not typed: the cursor stands
  // on it and no text edit starts.
  if (CursorColumn >= FieldFirstAttribute && CursorColumn <= FieldLastAttribute) {
    // Fields 4 to 9 stand in the same screen columns in both layouts, so ShortFields also gives
    // the right place on a piece's row.
    Cursor.x = int16_t(ShortFields[std::size_t(CursorColumn)].Column);
    SetCursor(Cursor.x, ScreenRowOf(Descriptor.CursorRecord, CursorRow));
    return false;
  }
  return ObjectView::BeginFieldEdit();
}

void FatDirectoryView::GetTitle(char* text, uint16_t maxLen) {
  const char* title = " FAT directory";
  const std::size_t n = std::min<std::size_t>(std::strlen(title), maxLen);
  std::memcpy(text, title, n);
  // The terminator comes after up to maxLen characters, so the buffer needs maxLen + 1 bytes.
  text[n] = '\0';
}

void FatDirectoryView::DrawRow(RecordImage& image, int32_t record, int32_t row, uint8_t attr, std::span<Cell> cells) {
  if (!image.shown || int64_t(row + 1) * EntryBytes > image.size) return;
  const FatDirEntry e = FatDirEntry::From(std::span(image.shown + row * EntryBytes, EntryBytes));
  // The background half of the attribute is kept: 1Fh becomes 17h.
  if (IsUnused(e.FirstByte())) attr = uint8_t((attr & 0xF0) | 0x07);
  DrawFieldRow(image, record, row, attr, cells);
  // A folder's entry: an arrow between the extension and the size.
  constexpr std::size_t ArrowColumn = 13;
  if ((e.Attributes() & (L::AttrFolder | L::AttrLabel)) == L::AttrFolder && cells.size() > ArrowColumn)
    cells[ArrowColumn] = Cell(uint16_t(cells[ArrowColumn] & 0xFF00) | 0x10);
}

// The entry under the cursor -----------------------------------------------------

void FatDirectoryView::UpdateCurrentEntry() {
  // Cleared first, so that each early return below leaves the entry invalid even though Entry
  // already holds the row's bytes.
  EntryValid = false;
  LongName[0] = 0;
  const int32_t record = Descriptor.CursorRecord;
  const int32_t row = Descriptor.CursorItem;
  Entry = EntryAt(record, row);
  EntryRecord = record;
  EntryOffset = row * EntryBytes;
  if (!FatVolumeOf(Descriptor) || Entry.FirstByte() == L::EndMark) return;
  if (IsLongNamePieceRow(Entry.Bytes)) {
    // The pieces stand in front of their entry. A live piece names how
    // many slots on it lies; a deleted one lost its number, and its entry
    // is the first slot after the pieces of its checksum.
    const bool deleted = Entry.FirstByte() == L::DeletedMark;
    const uint8_t checksum = Entry.Bytes[LongNamePiece::Checksum.Offset];
    const int32_t perRecord = EntriesPerRecord();
    const int32_t records = RecordCount();
    if (perRecord <= 0) return;
    int32_t ahead = deleted ? 1 : Entry.FirstByte() & LongNamePiece::NumberMask;
    if (ahead < 1 || ahead > int32_t(LongNamePiece::MostPieces)) return;
    for (;;) {
      // Pieces and their entry may lie in different records. With 16 entries a record, row 15 and
      // 3 slots ahead give slot 18, which is row 2 of the next record.
      const int64_t slot = int64_t(row) + ahead;
      const int64_t at = int64_t(record) + slot / perRecord;
      if (at >= records) return;
      const FatDirEntry next = EntryAt(int32_t(at), int32_t(slot % perRecord));
      // A deleted piece steps over neighbours with its own checksum, up to the most pieces a name
      // can have. A piece with another checksum, or one found where a live piece expects its
      // entry, ends the search without a result.
      if (deleted && IsLongNamePieceRow(next.Bytes) && next.Bytes[LongNamePiece::Checksum.Offset] == checksum) {
        if (++ahead > int32_t(LongNamePiece::MostPieces)) return;
        continue;
      }
      if (IsLongNamePieceRow(next.Bytes)) return;
      Entry = next;
      EntryRecord = int32_t(at);
      EntryOffset = int32_t(slot % perRecord) * EntryBytes;
      break;
    }
    if (Entry.FirstByte() == L::EndMark) return;
  }
  // The name is looked up from the 8.3 entry's position, not from the cursor's, which may be on a
  // piece.
  GetEntryLongName(Descriptor, ObjectPosition{EntryRecord, EntryOffset}, LongName);
  EntryValid = true;
}

bool FatDirectoryView::OpenCurrentEntry() {
  UpdateCurrentEntry();
  FatVolume* volume = FatVolumeOf(Descriptor);
  if (!EntryValid || !volume || !OwnerSlot || !SlotIsEmpty(*OwnerSlot)) return false;
  const int32_t perRecord = EntriesPerRecord();
  // The entry's number within the whole object: record 2 with 16 entries a record and offset 96
  // gives 35.
  const int64_t ordinal = int64_t(EntryRecord) * perRecord + EntryOffset / EntryBytes;
  int32_t folder = -1, parent = -1;
  int64_t slot = ordinal;
  if (StreamFolder(Descriptor, folder, parent)) {
    // The folder's own chain.
  } else if (Descriptor.Range.FirstSector == volume->RootSector && volume->Type != Fat32) {
    folder = 0;
  } else {
    // Sectors of the volume: the folder whose cluster holds the entry, or
    // the root region.
    const int32_t sector = PhysicalSectorOf(EntryRecord);
    const int64_t perSector = volume->BytesPerSector / EntryBytes;
    const int32_t cluster = sector == -1 ? -1 : FatSectorToCluster(*volume, sector);
    if (cluster != -1) {
      folder = cluster;
      // The slot is counted from the start of the cluster: two sectors into it, with 16 entries a
      // sector and offset 64, it is 34.
      slot = (int64_t(sector) - FatClusterToSector(*volume, cluster)) * perSector + EntryOffset / EntryBytes;
    } else if (sector != -1 && volume->Type != Fat32 && sector >= volume->RootSector &&
               sector < volume->FirstDataSector) {
      folder = 0;
      slot = (int64_t(sector) - volume->RootSector) * perSector + EntryOffset / EntryBytes;
    } else {
      // Neither a cluster nor the root region holds the entry, so the folder stays -1 and the slot
      // is just its place in the record.
      slot = EntryOffset / EntryBytes;
    }
  }
  if (slot > INT32_MAX) return false;
  if (!OpenDirEntry(*volume, folder, int32_t(slot), Entry, LongName, *OwnerSlot)) return false;
  // A folder opens on its ".." entry, the way back up.
  if (OwnerSlot->ViewKind == ViewKind::FatDirectory && OwnerSlot->CursorItem == -1) {
    OwnerSlot->CursorRecord = 0;
    OwnerSlot->CursorOffset = EntryBytes;
    OwnerSlot->CursorItem = 1;
  }
  return true;
}

bool FatDirectoryView::CanRecover() {
  // The first byte is not tested, so a deleted file's entry qualifies as long as it still stores a
  // start cluster.
  return EntryValid && FatVolumeOf(Descriptor) && Entry.StoredStartCluster() != 0 && !IsFolderEntry(Entry);
}

uint16_t FatDirectoryView::GetHelpCtx() {
  if (!EntryValid || !FatVolumeOf(Descriptor)) return HintBack;
  if (IsFolderEntry(Entry)) return HintBack | HintEnterDirectory;
  if (CanRecover()) return HintBack | HintRecovery | HintGotoFileData;
  return HintBack;
}

void FatDirectoryView::RecordLoaded(uint8_t*) { lastRow_ = RowKind{}; }

void FatDirectoryView::CursorMoved(uint8_t*) {
  UpdateSelection();
  UpdateCurrentEntry();
}

void FatDirectoryView::Activate(Event&) {
  // The command carries the slot's address and is posted only after the slot was filled.
  if (OpenCurrentEntry()) PostEvent(EvCommand, CmdShowLinkedObject, reinterpret_cast<intptr_t>(OwnerSlot));
}

void FatDirectoryView::ToggleAttribute() {
  ObjectDescriptor& d = Descriptor;
  if (!(State & SfEditMode) || CursorColumn < FieldFirstAttribute || CursorColumn > FieldLastAttribute) return;
  if (!EntryValid || !d.Loaded || !d.RecordBuffer) return;
  const int64_t at = int64_t(CursorRow) * EntryBytes + L::Attributes.Offset;
  if (at >= int64_t(d.RecordLength)) return;
  // The letters follow the bit order from R at bit 0, so column 8, the D letter, flips bit 4,
  // which is 10h.
  d.RecordBuffer[at] ^= uint8_t(1u << (CursorColumn - FieldFirstAttribute));
  // Setting the last missing bit of 0Fh can turn an 8.3 row into a piece's row with other fields,
  // so the remembered kind is dropped before redrawing.
  lastRow_ = RowKind{};
  d.Modified = 1;
  UpdateCurrentEntry();
  UpdateCommands();
  DrawView();
}

void FatDirectoryView::HandleOwnEvent(Event& event) {
  ObjectView::HandleOwnEvent(event);
  if (event.what == EvKeyDown) {
    // Shift states are masked out, so the four toggle keys work with or without them.
    const KeyCode key = KeyCode(event.keyCode & ~KbShiftBits);
    if (key == KbSpace || key == KbIns || key == KbGrayPlus || key == KbGrayMinus) {
      ToggleAttribute();
      ClearEvent(event);
    }
    return;
  }
  if (event.what == EvCommand && event.command == CmdRecoveryFile) {
    UpdateCurrentEntry();
    // CanRecover is asked first, so the slot is not filled for an entry that cannot be recovered.
    // The command is consumed either way.
    if (CanRecover() && OpenCurrentEntry())
      PostEvent(EvCommand, CmdRecoverObject, reinterpret_cast<intptr_t>(OwnerSlot));
    ClearEvent(event);
  }
}
