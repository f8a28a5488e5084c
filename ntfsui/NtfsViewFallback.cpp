#include "ntfsui/NtfsViewFallback.h"

#include "core/MemBlock.h"
#include "ntfs/Fixups.h"
#include "ntfs/NtfsLayout.h"
#include "ntfsui/MftDetailLines.h"
#include "ntfsui/NtfsStreamContext.h"
#include "shell/ShellEdition.h"
#include "viewer/DefaultViewKind.h"

namespace {

// The byte offset of entry `ordinal` in node `node` of a folder object, -1
// when it cannot be read. Node 0 of an object whose main attribute is the
// $INDEX_ROOT is the MFT record that holds the root; the others are INDX
// blocks, read here with their fix-ups so that the entry lengths are the
// real ones.
int32_t EntryOffset(const ObjectDescriptor& slot, int32_t node, int32_t ordinal) {
  const NtfsStreamContext* stream = NtfsStreamOf(slot);
  if (!stream || !stream->Attr()) return -1;
  const int32_t size = ObjectRecordSize(slot, node);
  if (size <= 0 || size > MaxBufferedRecord) return -1;
  auto* bytes = static_cast<std::byte*>(MemAlloc(size));
  if (!bytes) return -1;
  uint16_t start = 0, end = 0;
  int32_t offset = -1;
  const std::span<std::byte> record(bytes, std::size_t(size));
  if (ReadObjectRecord(slot, node, reinterpret_cast<uint8_t*>(bytes), uint16_t(size), start, end) == StatusOk) {
    const NtfsAttr& main = *stream->Attr();
    if (node == 0 && !main.NonResident)
      offset = IndexEntryAt(record, main.OffsetInRecord, ordinal);
    else if (ApplyFixups(record, IndxMagic))
      offset = IndexEntryAt(record, WholeRecord, ordinal);
  }
  MemFree(bytes);
  return offset;
}

}  // namespace

void SettleViewKind(ObjectDescriptor& slot) {
  if (slot.ViewKind == ViewKind::None || CurrentShellEdition().BuilderFor(slot.ViewKind)) return;
  // A directory object's cursor item k >= 1 is entry k - 1 of its node.
  if (slot.ViewKind == ViewKind::NtfsDirectory && slot.CursorItem >= 1) {
    const int32_t offset = EntryOffset(slot, slot.CursorRecord, slot.CursorItem - 1);
    if (offset >= 0) {
      slot.CursorOffset = offset;
      slot.CursorItem = -1;
    }
  }
  if (slot.CursorItem > 0) slot.CursorItem = 0;
  slot.ViewKind = DefaultViewKind;
}
