// The parts of the application shell that differ between the two programs:
// the disk window's menu bar, its view factory, its command dispatch, the
// hint texts, the version text, the detection step of the idle work and the
// search for NTFS records at disk sectors.
// The shared bodies (those of brindemar-ntfs) are the defaults, except the
// record search, which only brindemar-ntfs has (ntfsui/NtfsShellEdition.h):
// a program that needs others derives from ShellEdition, overrides what
// differs, calls the base for the rest, and installs its edition once at
// start-up.
#pragma once

#include <cstdint>

#include "core/Events.h"
#include "core/Rect.h"
#include "viewer/ObjectDescriptor.h"

class DiskWindow;
class ObjectView;
struct Menu;
struct PhysicalDisk;

// Builds the view of one ViewKind over a descriptor that it takes over, or
// answers nil. A builder whose `new` gives nil leaves the descriptor with
// its owner (the constructor did not run); one that constructed a view and
// cannot complete it moves the view's descriptor back into the view's
// OwnerSlot before it destroys the view.
using ViewBuilder = ObjectView* (*)(const Rect& bounds, ObjectDescriptor& descriptor);

class ShellEdition {
 public:
  virtual ~ShellEdition() = default;
  // The disk window's menu bar, nil when memory is short.
  virtual Menu* CreateMenu();
  // The builder of a ViewKind; nil for a kind without a view class (or
  // whose class is not in this program yet).
  virtual ViewBuilder BuilderFor(ViewKind kind);
  // The disk window's command dispatch.
  virtual void HandleOwnEvent(DiskWindow& window, Event& event);
  // The hint text of the low 12 bits of a help context, nil for none.
  virtual const char* HintOf(uint16_t context);
  // Written at the right end of the menu-bar row.
  virtual const char* VersionText();
  // One step of an open volume-detection scan.
  virtual void DetectionIdle();
  // The search for a sector that starts an NTFS record of the kind
  // (FileRecordSignature or IndexRecordSignature, shell/SectorSearch.h)
  // behind `from`: the sector found, or -1. The shared body has no such
  // search and answers -1 at once, so that a program without NTFS does not
  // carry it.
  virtual int32_t RecordSignatureSearch(int kind, PhysicalDisk* disk, int32_t from);
};

// The edition in force: the shared one unless another was installed.
ShellEdition& CurrentShellEdition();
// Installs an edition (not owned; it must outlive the windows); nil puts the
// shared one back.
void SetShellEdition(ShellEdition* edition);

// The view factory: the view for the descriptor's ViewKind over bounds; it
// takes the descriptor over. Nil, with the descriptor untouched, when the
// kind has no view class or the view cannot be made.
ObjectView* CreateObjectView(const Rect& bounds, ObjectDescriptor& descriptor);
