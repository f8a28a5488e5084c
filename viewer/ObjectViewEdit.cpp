// The editing side of ObjectView: the field framework, edit mode, saving,
// discarding and the block commands. Until the editors are in, a view is
// read-only: a field edit never starts, nothing is ever written, and the
// block and edit commands do nothing.
#include "viewer/ObjectView.h"

ObjectStatus ObjectView::SaveRecord(bool) {
  if (FieldEditActive) EndFieldEdit();
  if (!Descriptor.Loaded || !Descriptor.Modified) return StatusOk;
  return StatusReadError;
}

bool ObjectView::GetFieldFormat() { return false; }
bool ObjectView::LoadFieldValue() { return false; }
bool ObjectView::FormatFieldText() { return false; }
bool ObjectView::BeginFieldEdit() { return false; }
bool ObjectView::ParseFieldText() { return false; }
bool ObjectView::StoreFieldValue() { return false; }
void ObjectView::EndFieldEdit() {}

bool ObjectView::AskSaveModified() { return true; }
void ObjectView::EditFieldKey(Event&) {}
void ObjectView::ToggleEditMode() {}
void ObjectView::FillZeroSelection() {}
void ObjectView::CopySelection() {}
void ObjectView::PasteClipboard() {}
void ObjectView::DiscardChanges() {}
void ObjectView::ToggleSectorMode() {}
