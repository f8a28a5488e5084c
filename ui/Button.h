// Push button with a '&' hot letter and the default-button protocol.
#pragma once

#include <cstdint>

#include "ui/Commands.h"
#include "ui/View.h"

// Button flags.
constexpr uint8_t BfDefault = 0x01;  // built as the dialog's default button
constexpr uint8_t BfMessage = 0x04;  // deliver the command to the owner at once

class Button : public View {
 public:
  Button(const Rect& bounds, const char* Title, uint16_t Command, uint8_t Flags);

  void Draw(Canvas& canvas) override;
  void HandleOwnEvent(Event& event) override;
  void SetState(uint16_t bits, bool on) override;
  virtual void Press();

  void SetDefault(bool on);
  void SetEnabled(bool enable);

  bool IsDefault;
  uint16_t Command;
  uint8_t Flags;
  bool Disabled = false;
  bool Down = false;
  const char* Title;  // referenced, not copied
};
