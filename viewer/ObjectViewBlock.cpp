// The block commands of ObjectView: fill the selection with zeros, copy it
// to the program's clipboard, paste the clipboard at the cursor.
#include <algorithm>
#include <cstring>

#include "core/MemBlock.h"
#include "viewer/Clipboard.h"
#include "viewer/ObjectView.h"

namespace {

bool Before(int32_t r1, int32_t o1, int32_t r2, int32_t o2) { return r1 < r2 || (r1 == r2 && o1 < o2); }

// The largest selection that is copied.
constexpr int64_t MaxClipboard = 0xFFFF;

}  // namespace

void ObjectView::FillZeroSelection() {
  ObjectDescriptor& d = Descriptor;
  if (!(State & SfEditMode) || !d.Loaded || !d.RecordBuffer) return;
  if (d.BlockBeginRecord != d.CursorRecord || d.BlockEndRecord != d.CursorRecord) return;
  if (d.BlockBeginOffset < 0 || d.BlockBeginOffset >= d.BlockEndOffset || uint32_t(d.BlockEndOffset) > d.RecordLength)
    return;
  std::memset(d.RecordBuffer + d.BlockBeginOffset, 0, size_t(d.BlockEndOffset - d.BlockBeginOffset));
  d.Modified = 1;
  if (FieldEditActive) FieldEditActive = BeginFieldEdit();
  UpdateCommands();
  DrawView();
}

void ObjectView::CopySelection() {
  const ObjectDescriptor& d = Descriptor;
  if (!Before(d.BlockBeginRecord, d.BlockBeginOffset, d.BlockEndRecord, d.BlockEndOffset)) return;
  const bool oneRecord = d.BlockEndRecord == d.BlockBeginRecord;
  if (!oneRecord && int64_t(d.BlockEndRecord) != int64_t(d.BlockBeginRecord) + 1) return;
  if (d.BlockBeginOffset < 0 || d.BlockEndOffset < 0) return;
  // The bytes taken from the begin record, then from the head of the next.
  const int64_t head = oneRecord ? int64_t(d.BlockEndOffset) - d.BlockBeginOffset
                                 : int64_t(RecordSize(d.BlockBeginRecord)) - d.BlockBeginOffset;
  const int64_t count = oneRecord ? head : head + d.BlockEndOffset;
  if (head < 0 || count <= 0 || count > MaxClipboard) return;
  ClearClipboard();
  auto* data = static_cast<uint8_t*>(MemAlloc(int32_t(count)));
  if (data) {
    ReadObjectBytes(d.BlockBeginRecord, d.BlockBeginOffset, uint16_t(head), true, data);
    if (count > head) ReadObjectBytes(d.BlockEndRecord, 0, uint16_t(count - head), true, data + head);
    Clipboard.Data = data;
    Clipboard.Size = uint16_t(count);
  }
  UpdateCommands();
}

void ObjectView::PasteClipboard() {
  ObjectDescriptor& d = Descriptor;
  if (!(State & SfEditMode) || !Clipboard.Data || !CursorInLoadedRecord()) return;
  // What does not fit before the end of the record is left out.
  const size_t n = std::min<size_t>(Clipboard.Size, d.RecordLength - uint32_t(d.CursorOffset));
  std::memcpy(d.RecordBuffer + d.CursorOffset, Clipboard.Data, n);
  d.Modified = 1;
  if (FieldEditActive) FieldEditActive = BeginFieldEdit();
  UpdateCommands();
  DrawView();
}
