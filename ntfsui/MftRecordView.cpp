// MftRecordView: construction, records and their sizes, the row model, the
// cursor's line, the detail rows (Space) and the links (Enter).
#include "ntfsui/MftRecordView.h"

#include <algorithm>
#include <cstring>

#include "core/MemBlock.h"
#include "disk/PhysicalDisk.h"
#include "ntfs/AttrRecord.h"
#include "ntfs/Fixups.h"
#include "ntfs/NtfsFile.h"
#include "ntfs/NtfsLayout.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/RecordBytes.h"
#include "ntfsui/MftDetailLines.h"
#include "ntfsui/MftRecordRows.h"
#include "ntfsui/NtfsObjectOpeners.h"
#include "ntfsui/NtfsStreamContext.h"
#include "ntfsui/NtfsViewFallback.h"
#include "ntfsui/NtfsVolumeLocator.h"
#include "shell/Commands.h"
#include "shell/HintText.h"

namespace {

// The record size of a FILE record without a volume to ask.
constexpr int32_t DefaultRecordSize = 1024;

// Hints 0x151 to 0x156, by the line under the cursor.
enum Hint : uint16_t {
  HintGotoDirEntry = 0x151,
  HintLinkToMft = 0x152,
  HintNoDetails = 0x153,
  HintGotoAttrData = 0x154,
  HintDetailsOnly = 0x155,
  HintGotoFolder = 0x156,
};

// The $FILE_NAME row whose Enter goes to the entry in the parent folder.
constexpr int32_t ParentDetailRow = 1;

// A null buffer or a size of 0 or less becomes an empty span, so callers can pass on what they
// have.
std::span<const std::byte> Bytes(const uint8_t* buffer, int64_t size) {
  if (!buffer || size <= 0) return {};
  return {reinterpret_cast<const std::byte*>(buffer), std::size_t(size)};
}

}  // namespace

MftRecordView::MftRecordView(const Rect& bounds, ObjectDescriptor& descriptor)
    : ObjectView(bounds, descriptor, 0, nullptr) {
  OneRecordMode = 1;
}

ObjectView* NewMftRecordView(const Rect& bounds, ObjectDescriptor& descriptor) {
  return new MftRecordView(bounds, descriptor);
}

// The volume comes from the NTFS stream shown or, for a plain sector range, from its locator. Null
// is a normal result: the record is then shown without links that need a volume.
NtfsVolume* MftRecordView::ObjectNtfsVolume() const {
  if (const NtfsStreamContext* stream = NtfsStreamOf(Descriptor)) return stream->Fields.Volume;
  if (Descriptor.Kind == ObjectKind::SectorRange)
    if (auto* locator = dynamic_cast<NtfsVolumeLocator*>(Descriptor.Range.RangeVolume)) return locator->Volume;
  return nullptr;
}

// True just for the unnamed data of the $MFT itself. Only then is the index of a record in the
// view also its MFT number, which CursorMoved relies on.
bool MftRecordView::ShowsMftData() const {
  const NtfsStreamContext* stream = NtfsStreamOf(Descriptor);
  if (!stream || stream->Fields.RootFirst || stream->Fields.SectorMode) return false;
  const NtfsAttr* attr = stream->Attr();
  return stream->Fields.File.BaseRecord == MftRecordNumber && attr && attr->Type == AttrData &&
         attr->NameLength == 0;
}

// The links fill OwnerSlot with a new object, so each of them first checks that nothing is held
// there.
bool MftRecordView::SlotFree() const {
  return OwnerSlot && OwnerSlot->ViewKind == ViewKind::None && !OwnerSlot->RecordBuffer && !OwnerSlot->Stream;
}

// Records ----------------------------------------------------------------------------

int32_t MftRecordView::RecordSize(int32_t record) {
  if (const NtfsVolume* volume = ObjectNtfsVolume(); volume && volume->MftRecordSize != 0) return volume->MftRecordSize;
  const int32_t sector = PhysicalSectorOf(record);
  if (sector == -1 || !Descriptor.Disk) return DefaultRecordSize;
  std::byte head[16] = {};
  // A sector that cannot be read counts as zeros.
  if (ReadDiskBytes(Descriptor.Disk, sector, 0, head, sizeof head) != 0) return DefaultRecordSize;
  // The update-sequence count declares the record's size in 512-byte
  // blocks, whatever the disk's sector size.
  const uint32_t size = FixupRecordSize(uint16_t(RecordBytes(head).Get(FileRecordHeader::UsaCount)));
  // A size of 0 or one above the buffer limit is not usable, and the default takes its place.
  return size == 0 || size > uint32_t(MaxBufferedRecord) ? DefaultRecordSize : int32_t(size);
}

// Adds the fixups to the inherited read. If they fail, the status turns to a read error, but the
// bytes and the limits are still delivered for display.
ObjectStatus MftRecordView::ReadRecord(int32_t record, uint8_t* buffer, uint16_t size, uint16_t& dataStart,
                                       uint16_t& dataEnd) {
  ObjectStatus status = ObjectView::ReadRecord(record, buffer, size, dataStart, dataEnd);
  if (!buffer) return status;
  const std::span<std::byte> bytes(reinterpret_cast<std::byte*>(buffer), size);
  if (!ApplyFixups(bytes, FileMagic)) status = StatusReadError;
  const int64_t used = RecordBytes(bytes).GetSigned(FileRecordHeader::BytesInUse);
  // The used length is taken from the record only if it lies within the buffer; otherwise the
  // whole record counts as data.
  dataEnd = used >= 0 && used <= size ? uint16_t(used) : size;
  dataStart = std::min(dataStart, dataEnd);
  return status;
}

int32_t MftRecordView::OffsetOfItem(int32_t, int32_t) { return 0; }

int32_t MftRecordView::ItemOfOffset(int32_t, int32_t) { return 0; }

int32_t MftRecordView::ItemCount(int32_t record, const uint8_t* buffer, int32_t size) {
  if (!buffer) return 1;
  // One row for the header, one for each attribute position, plus the open details, which exist in
  // the cursor's record alone. Five positions with 9 open rows make 15.
  int64_t count = 1 + AttrPositionCount(Bytes(buffer, size));
  if (record == Descriptor.CursorRecord && OpenDetailLine != -1) count += OpenDetailCount;
  return int32_t(std::min<int64_t>(count, INT32_MAX));
}

void MftRecordView::GetTitle(char* text, uint16_t maxLen) {
  if (!text) return;
  const char title[] = " MFT record";
  // The terminator comes after up to maxLen characters, so the buffer must have room for maxLen +
  // 1.
  const std::size_t n = std::min<std::size_t>(std::strlen(title), maxLen);
  std::memcpy(text, title, n);
  text[n] = '\0';
}

RowPlace MftRecordView::PlaceOfRow(int32_t record, int32_t row) const {
  const bool details = record == Descriptor.CursorRecord && OpenDetailLine != -1;
  return MapRecordRow(row, details ? OpenDetailLine : -1, details ? OpenDetailCount : 0);
}

// The cursor ---------------------------------------------------------------------------

void MftRecordView::RecordLoaded(uint8_t* buffer) {
  const auto record = Bytes(buffer, Descriptor.RecordLength);
  if (OpenDetailLine == 0 && buffer) {
    // The header's rows stay open; an older record has fewer.
    OpenDetailCount = HeaderDetailLines(record);
  } else if (OpenDetailLine == 1 && OpenDetailKind == MftDetailKind::StdInfo && buffer) {
    const AttrPosition first = AttrPositionAt(record, 1);
    if (first.Reached && DetailKindOf(first.Record) == MftDetailKind::StdInfo) {
      // The attribute may start elsewhere in this record, so both its offset and its row count are
      // taken afresh.
      OpenAttrOffset = uint16_t(first.Offset);
      OpenDetailCount = StdInfoDetailLines(record, int32_t(first.Offset));
    } else {
      OpenDetailLine = -1;
      OpenDetailKind = MftDetailKind::None;
    }
  } else {
    OpenDetailLine = -1;
    OpenDetailKind = MftDetailKind::None;
  }
  CursorLine = -1;
  AttrValid = 0;
  CursorKind = MftDetailKind::None;
  BaseRecordNumber = -1;
  OwnRecordNumber = -1;
}

// Derives all the cursor fields from CursorRow. They are reset first, so that every early return
// leaves a consistent "nothing here" and no values from the previous row. Help, Space and Enter
// all work from these fields.
void MftRecordView::CursorMoved(uint8_t* buffer) {
  UpdateSelection();
  ObjectDescriptor& d = Descriptor;
  OwnRecordNumber = -1;
  d.CursorOffset = 0;
  HasData = 0;
  CursorLine = 0;
  AttrValid = 0;
  CursorKind = MftDetailKind::None;
  CursorAttrId = 0xFFFF;
  ShownRecordNumber = ShowsMftData() ? d.CursorRecord : -1;
  if (!buffer) return;
  const auto record = Bytes(buffer, d.RecordLength);
  const RecordBytes in(record);
  // Only the newer layout stores the record's own number. In the older one the update sequence
  // array starts earlier and occupies those bytes.
  if (in.Get(FileRecordHeader::UsaOffset) >= FileRecordHeader::RecordNumberUsaOffset)
    OwnRecordNumber = int32_t(uint32_t(in.Get(FileRecordHeader::RecordNumber)));
  // A base record (no base reference: the whole reference is 0, as an
  // extension of record 0 has sequence bits) is its own base; a record of
  // the older layout names no number of its own, and then the number it has
  // in $MFT stands for it.
  const uint64_t base = in.Get(FileRecordHeader::BaseRecord);
  BaseRecordNumber = base != 0 ? int32_t(uint32_t(base)) : OwnRecordNumber != -1 ? OwnRecordNumber : ShownRecordNumber;
  if (CursorRow == 0) {
    CursorKind = MftDetailKind::Header;
    return;
  }
  // A detail row yields the line it belongs to, so the fields below describe the same attribute on
  // its line and on its details.
  const RowPlace place = PlaceOfRow(d.CursorRecord, CursorRow);
  CursorLine = int16_t(std::min<int32_t>(place.Line, INT16_MAX));
  if (CursorLine <= 0) return;
  const AttrPosition at = AttrPositionAt(record, CursorLine);
  if (!at.Reached) return;
  // Set before the soundness test: the end marker or a damaged attribute still has an offset,
  // while AttrValid stays 0.
  d.CursorOffset = int32_t(at.Offset);
  if (at.Record.empty()) return;
  const RecordBytes attr(at.Record);
  AttrValid = 1;
  CursorAttrId = uint16_t(attr.Get(AttrHeader::AttrId));
  CursorKind = DetailKindOf(at.Record);
  // The order matters: the value length exists only in a resident attribute, and a non-resident
  // one has other fields in those bytes.
  HasData = attr.Get(AttrHeader::NonResident) != 0 || attr.Get(ResidentAttr::ValueLength) != 0;
}

uint16_t MftRecordView::GetHelpCtx() {
  uint16_t hint;
  const NtfsVolume* volume = ObjectNtfsVolume();
  // The header comes first because HasData is 0 there, and the next test would report no details.
  if (CursorRow == 0)
    hint = volume && ShownRecordNumber != -1 ? HintGotoDirEntry : HintLinkToMft;
  else if (CursorLine == -1 || !Descriptor.Loaded || !HasData)
    hint = HintNoDetails;
  else if (!volume && CursorKind == MftDetailKind::NonResident)
    hint = HintDetailsOnly;
  else if (CursorLine != OpenDetailLine || CursorRow <= CursorLine)
    hint = HintGotoAttrData;
  else
    hint = CursorKind == MftDetailKind::FileName && CursorRow == CursorLine + 1 + ParentDetailRow ? HintGotoFolder
                                                                                                : HintDetailsOnly;
  return uint16_t(hint | HintBack);
}

// Space --------------------------------------------------------------------------------

uint8_t* MftRecordView::CopyCursorRecord(ObjectStatus& status) {
  const uint32_t length = Descriptor.RecordLength;
  if (length == 0 || length > uint32_t(MaxBufferedRecord)) return nullptr;
  auto* copy = static_cast<uint8_t*>(MemAlloc(int32_t(length)));
  if (copy) status = ReadObjectBytes(Descriptor.CursorRecord, 0, uint16_t(length), true, copy);
  return copy;
}

void MftRecordView::ToggleDetails() {
  ObjectDescriptor& d = Descriptor;
  // Space on any row of the open block closes it. The state is cleared before SetPosition, since
  // the row mapping depends on it, and the cursor returns to the attribute's line.
  if (OpenDetailLine != -1 && CursorLine == OpenDetailLine) {
    OpenDetailLine = -1;
    OpenDetailKind = MftDetailKind::None;
    SetPosition(d.CursorRecord, CursorLine, 0, true);
    return;
  }
  ObjectStatus status = StatusOk;
  uint8_t* copy = CopyCursorRecord(status);
  if (!copy) return;
  const auto record = Bytes(copy, d.RecordLength);
  const int32_t attr = d.CursorOffset;
  bool opened = false;
  if (CursorKind == MftDetailKind::Header) {
    OpenDetailLine = 0;
    OpenDetailKind = MftDetailKind::None;
    OpenAttrOffset = uint16_t(attr);
    OpenDetailCount = HeaderDetailLines(record);
    CursorLine = 0;
    opened = true;
  } else if (CursorLine > 0 && HasData) {
    MftDetailKind kind = CursorKind;
    int32_t rows = 0;
    switch (kind) {
      case MftDetailKind::StdInfo: rows = StdInfoDetailLines(record, attr); break;
      case MftDetailKind::AttrList: rows = AttrListEntryCount(record, attr); break;
      case MftDetailKind::FileName: rows = FileNameDetailLines(); break;
      case MftDetailKind::VolumeInfo: rows = VolumeInfoDetailLines(); break;
      case MftDetailKind::IndexRoot: rows = IndexEntryCount(record, attr); break;
      case MftDetailKind::NonResident: rows = NonResidentDetailLines(record, attr); break;
      default:
        // Kinds without a layout of their own are shown as a dump. The changed kind is also what
        // HandleOwnEvent looks for when the encoding changes.
        kind = MftDetailKind::HexDump;
        rows = HexDumpDetailLines(record, attr);
        break;
    }
    // An attribute without rows opens nothing and leaves details open elsewhere as they are.
    if (rows > 0) {
      OpenDetailLine = CursorLine;
      OpenDetailKind = kind;
      OpenAttrOffset = uint16_t(attr);
      OpenDetailCount = rows;
      opened = true;
    }
  }
  MemFree(copy);
  if (opened) SetPosition(d.CursorRecord, CursorLine, 0, true);
}

void MftRecordView::HandleOwnEvent(Event& event) {
  ObjectView::HandleOwnEvent(event);
  if (event.what == EvBroadcast && event.command == CmdEncodingChanged && OpenDetailLine != -1 &&
      OpenDetailKind == MftDetailKind::HexDump) {
    // The dump's text follows the encoding; the broadcast goes on.
    DrawView();
  } else if (event.what == EvKeyDown && event.keyCode == KbSpace) {
    ToggleDetails();
    ClearEvent(event);
  }
}

// Enter --------------------------------------------------------------------------------

void MftRecordView::Activate(Event&) {
  // On detail rows Enter acts only for the parent folder of a file name; elsewhere it ends here
  // and does not open the attribute.
  if (AttrValid && OpenDetailLine != -1 && CursorLine == OpenDetailLine && CursorRow > CursorLine) {
    if (CursorKind == MftDetailKind::FileName && CursorRow == CursorLine + 1 + ParentDetailRow) OpenParentEntry();
    return;
  }
  if (CursorRow == 0) {
    FollowHeader();
    return;
  }
  // The header's detail rows, the end marker and damaged attributes have AttrValid 0, so Enter
  // does nothing on them.
  if (CursorLine != -1 && AttrValid) OpenAttributeData();
}

void MftRecordView::OpenParentEntry() {
  NtfsVolume* volume = ObjectNtfsVolume();
  if (!volume || !SlotFree()) return;
  ObjectStatus status = StatusOk;
  uint8_t* copy = CopyCursorRecord(status);
  if (!copy) return;
  if (status == StatusOk) {
    // The parent and the name, both held against the value as the record
    // holds it.
    const auto record = Bytes(copy, Descriptor.RecordLength);
    const RecordSpan value = ResidentValueOf(record, OpenAttrOffset);
    const RecordBytes in(value);
    const Utf16Bytes name = FileNameOfValue(value);
    const uint64_t parent = in.Get(FileNameValue::ParentReference);
    // Fault() is asked after the parent has been read, so it covers that read too. The record
    // number is taken from the low 32 bits of the reference.
    if (!in.Fault() && !name.empty() && OpenFolderEntryObject(volume, int32_t(uint32_t(parent)), name, *OwnerSlot)) {
      SettleViewKind(*OwnerSlot);
      // The slot must be filled and its view kind settled before this, because the command carries
      // just a pointer to it.
      PostEvent(EvCommand, CmdShowLinkedObject, reinterpret_cast<intptr_t>(OwnerSlot));
    }
  }
  MemFree(copy);
}

void MftRecordView::FollowHeader() {
  NtfsVolume* volume = ObjectNtfsVolume();
  if (!volume || !SlotFree()) return;
  // A record that is its own base leads to its entry in the parent folder. Otherwise Enter goes to
  // the base record: from extension record 60 of file 45 it opens record 45.
  if (ShownRecordNumber != -1 && BaseRecordNumber == ShownRecordNumber) {
    if (OpenEntryInParentObject(volume, ShownRecordNumber, *OwnerSlot)) {
      SettleViewKind(*OwnerSlot);
      PostEvent(EvCommand, CmdShowLinkedObject, reinterpret_cast<intptr_t>(OwnerSlot));
    }
  } else if (volume->SystemFiles && Descriptor.Loaded && BaseRecordNumber >= 0) {
    PostEvent(EvCommand, CmdOpenMftRecord, BaseRecordNumber);
  }
}

// Gets a file in one of two ways, then opens the attribute by its id. In the $MFT's data the
// volume opens the file by number; elsewhere it is built from the record on screen, which also
// works without a volume.
void MftRecordView::OpenAttributeData() {
  NtfsVolume* volume = ObjectNtfsVolume();
  if (!SlotFree()) return;
  NtfsFile file;
  if (ShowsMftData() && volume) {
    if (OpenFile(file, volume, ShownRecordNumber) != NtfsOk) {
      CloseFile(file);
      return;
    }
  } else {
    if (!Descriptor.Loaded) return;
    const int32_t sector = PhysicalSectorOf(Descriptor.CursorRecord);
    const uint32_t length = Descriptor.RecordLength;
    if (length == 0 || length > uint32_t(MaxBufferedRecord)) return;
    auto* block = static_cast<uint8_t*>(MemAlloc(int32_t(length)));
    if (!block) return;
    uint16_t start = 0, end = 0;
    // Read through ReadRecord so that the fixups are applied; unlike the display, this accepts no
    // faulty record. Until InitFile is called the block has to be freed here.
    if (ReadRecord(Descriptor.CursorRecord, block, uint16_t(length), start, end) != StatusOk) {
      MemFree(block);
      return;
    }
    // The file takes the block over, also when it fails.
    if (InitFile(file, volume, -1, sector, reinterpret_cast<std::byte*>(block), uint16_t(length), true) != NtfsOk)
      return;
  }
  // On success the file stays open for the new object in the slot; on failure it is closed here.
  // Activate calls this only with AttrValid set, so CursorAttrId is a real id.
  if (OpenAttributeByIdObject(volume, Descriptor.Disk, file, file.BaseRecord, CursorAttrId, *OwnerSlot, true))
    PostEvent(EvCommand, CmdOpenAttribute, reinterpret_cast<intptr_t>(OwnerSlot));
  else
    CloseFile(file);
}
