// FormDialog: registering input lines and moving their values.
#include "ui/FormDialog.h"

FormDialog::FormDialog(const Rect& bounds, const char* title) : Dialog(bounds, title) {}

// The line enters Lines only once the dialog owns it, so a failed call leaves Count and the layout
// of the data record as they were.
InputLine* FormDialog::AddInputLine(const Rect& bounds, uint8_t dataSize, uint16_t maxLen,
                                    const char* format) {
  if (Count >= MaxFormLines) return nullptr;
  InputLine* line = InputLine::Create(bounds, dataSize, maxLen, format, true);
  if (!line) return nullptr;
  Insert(line);
  if (line->Owner != this) {  // no room in the child array
    DestroyView(line);
    return nullptr;
  }
  Lines[Count++] = line;
  return line;
}

// Create refuses values over 64 bytes, so 31 lines give at most 1984 and the cut to 16 bits loses
// nothing.
uint16_t FormDialog::DataSize() {
  uint32_t total = 0;
  for (int i = 0; i < Count; ++i) total += Lines[i]->DataSize();
  return uint16_t(total);
}

void FormDialog::SetData(std::span<const std::byte> data) {
  size_t offset = 0;
  for (int i = 0; i < Count; ++i) {
    const size_t size = Lines[i]->DataSize();
    if (offset + size > data.size()) break;  // a short record ends the transfer
    Lines[i]->SetData(data.subspan(offset, size));
    offset += size;
  }
}

// Walks the same offsets as SetData: lines of 4 and 2 bytes use offsets 0 and 4. Bytes from the
// first line that does not fit onwards stay untouched.
void FormDialog::GetData(std::span<std::byte> data) {
  size_t offset = 0;
  for (int i = 0; i < Count; ++i) {
    const size_t size = Lines[i]->DataSize();
    if (offset + size > data.size()) break;
    Lines[i]->GetData(data.subspan(offset, size));
    offset += size;
  }
}
