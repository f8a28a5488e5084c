// FormDialog: a dialog whose data record is the values of its input lines,
// one after the other in the order they were added.
#pragma once

#include <cstdint>

#include "ui/Dialog.h"
#include "ui/InputLine.h"

constexpr int MaxFormLines = 31;

class FormDialog : public Dialog {
 public:
  FormDialog(const Rect& bounds, const char* title);

  void GetData(std::span<std::byte> data) override;
  void SetData(std::span<const std::byte> data) override;
  uint16_t DataSize() override;

  // An editable line, inserted and registered; nil when MaxFormLines are
  // registered already or the line cannot be built.
  InputLine* AddInputLine(const Rect& bounds, uint8_t dataSize, uint16_t maxLen,
                          const char* format);

  uint16_t Count = 0;
  InputLine* Lines[MaxFormLines + 1] = {};
};
