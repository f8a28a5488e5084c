/*
 * Destroys the document's file panel, on request or with the document.
 */
#include "shell/VolumeDocument.h"

#include "shell/FilePanelBase.h"

VolumeDocument::~VolumeDocument() { ClosePanel(); }

void VolumeDocument::ClosePanel() {
  if (!Panel) return;
  FilePanelBase* panel = Panel;
  // Cleared first, so code run by the destruction finds no panel.
  Panel = nullptr;
  DestroyView(panel);
}
