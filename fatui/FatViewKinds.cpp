#include "fatui/FatViewKinds.h"

#include "shell/ShellEdition.h"
#include "viewer/DefaultViewKind.h"
#include "viewer/ObjectDescriptor.h"

void SettleFatViewKind(ObjectDescriptor& slot) {
  if (slot.ViewKind == ViewKind::None || CurrentShellEdition().BuilderFor(slot.ViewKind)) return;
  // Data items are bytes: the cursor item follows from the byte offset.
  slot.CursorItem = -1;
  slot.ViewKind = DefaultViewKind;
}

bool HaveClustersMapView() { return CurrentShellEdition().BuilderFor(ViewKind::ClustersMap) != nullptr; }
