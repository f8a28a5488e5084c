// The FAT file panel: the pane left of the object view that lists one
// folder of the mounted FAT volume (or, at the top level, the root folder
// and the lost folders the detection saw), with a column header showing
// the current path. Enter walks into folders and back, Ctrl+Enter (Ctrl+J
// where the terminal sends no Ctrl+Enter) shows the structure under a line
// in the object view, and Ctrl+U hands a file to the recovery. The list is
// filled in the background by the scans of FatPanelScan, a bounded batch
// of steps per idle call, so that keys are answered while it fills.
//
// The volume document makes the panel and keeps its items and navigation
// state (FatPanelState), so that a panel made again continues in the same
// folder.
#pragma once

#include <cstdint>

#include "fatui/FatPanelLines.h"
#include "fatui/FatPanelScan.h"
#include "shell/FilePanelBase.h"
#include "ui/ListView.h"

struct FatVolume;
struct ObjectDescriptor;

inline constexpr uint16_t FatFilePanelHelpCtx = 0x190;
inline constexpr int16_t FatFileLineWidth = 78;

class FatFileListView : public ListView {
 public:
  FatFileListView(const Rect& bounds, FatVolume* volume, FatPanelState* state, ObjectDescriptor* slot);
  void HandleOwnEvent(Event& event) override;
  void FocusItem(int32_t index, const Event& event) override;
  void GetText(int32_t index, char* text, int16_t width, ListColours& colours) override;

  // The scans' changes: the range, the focus, and the folders in front
  // (the lines from the old count of them on moved).
  void UpdateListRange(int32_t range, int32_t focusLine, int32_t folders);
  // The line of item `index` of the current folder listing, or nil.
  const FatPanelLine* ItemLine(int32_t index);

  FatVolume* Volume;
  FatPanelState* Doc;      // the document's
  ObjectDescriptor* Slot;  // the disk window's descriptor slot
  uint8_t FileSelected = 0;  // the focused line is a file with data
  int32_t FrontSplit = 0;    // folders in front, as last drawn
  FatPanelLineCache Cache;  // emptied when a sector is written
  FatPanelScanState* Scan = nullptr;  // the owning panel's
};

class FatFilePanel : public FilePanelBase {
 public:
  // The panel, or nil when it cannot be built (no memory).
  static FatFilePanel* Create(const Rect& bounds, FatVolume* volume, FatPanelState* state, ObjectDescriptor* slot,
                              View* progress);
  // Ends the listing and frees the document's items.
  void Done() override;
  ~FatFilePanel() override;

  void Rescan() override;
  void GetTitle(char* dest, uint16_t maxLength) override;
  void HandleOwnEvent(Event& event) override;
  void SetState(uint16_t bits, bool on) override;
  uint16_t GetHelpCtx() override;

  FatPanelScanState Scan;
  FatFileListView* List = nullptr;
  FatVolume* Volume;
  FatPanelState* Doc;
  // Where the lost folders come from; nil: the detection never ran.
  const FatFolderSectors* Sectors = nullptr;

 private:
  class Sink final : public FatPanelListSink {
   public:
    explicit Sink(FatFilePanel& panel) : panel_(panel) {}
    void UpdateListRange(int32_t range, int32_t focusLine, int32_t folders) override;
    void ResetListRange(int32_t range, int32_t focusLine, int32_t folders) override;
    void ShowScanProgress(std::string_view text) override;

   private:
    FatFilePanel& panel_;
  };

  FatFilePanel(const Rect& bounds, FatVolume* volume, FatPanelState* state, View* progress);
  bool ScanRunning() const override;
  void StepScan() override;
  void RaiseScanAbort() override;
  Sink sink_{*this};
};

// What the focused line names: the root folder at the top level's line 0, a
// lost folder on its other lines, an entry of the folder on an item line
// (its slot index, entry and name given when asked for). False on ".." and
// on the deleted-entries line, for an entry that cannot be read, and for a
// start cluster that is 1 or past the volume's highest cluster. A folder
// entry whose start cluster is 0 names the root folder.
bool FatGetPanelSelection(FatFileListView& list, int32_t& cluster, bool& isFolder, int32_t* slotIndex = nullptr,
                          FatDirEntry* entry = nullptr, char (*name)[MaxLongName + 1] = nullptr);

// Enter (ctrl false) and Ctrl+Enter on the focused line: folders are
// entered (Enter) or shown (Ctrl+Enter) in the object view, a file's data
// is shown, an empty file's entry in its folder.
void FatPanelEnter(FatFileListView& list, bool ctrl);
// The object of entry `slotIndex` of the listed folder as Enter in the
// directory view opens it, into the empty `slot`; false (the slot left
// empty) when it cannot be opened.
bool FatOpenPanelEntry(FatFileListView& list, int32_t slotIndex, const FatDirEntry& entry, const char* name,
                       ObjectDescriptor& slot);
