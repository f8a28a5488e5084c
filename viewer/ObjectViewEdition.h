// The three object-view operations whose bodies differ between the two
// programs: the event handling, the command enabling and the record line.
// The shared bodies are the defaults; a program that needs others installs
// its own edition at start-up, and every ObjectView (and every view derived
// from one) goes through it.
#pragma once

#include <cstdint>
#include <span>

#include "core/CellBuffer.h"
#include "core/Events.h"

class ObjectView;

class ObjectViewEdition {
 public:
  virtual ~ObjectViewEdition() = default;
  virtual void HandleOwnEvent(ObjectView& view, Event& event);
  virtual void UpdateCommands(ObjectView& view);
  // Fills a row of blanks in attr with the record line of `record`.
  virtual void DrawRecordLine(ObjectView& view, int32_t record, uint8_t attr, std::span<Cell> cells);
};

// The edition in force: the shared one unless another was installed.
ObjectViewEdition& CurrentObjectViewEdition();
// Installs an edition (not owned; it must outlive the views); nil puts the
// shared one back.
void SetObjectViewEdition(ObjectViewEdition* edition);
