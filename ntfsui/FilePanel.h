// The NTFS file panel: the pane left of the object view that lists one
// folder of the mounted volume (or, at the top level, the root folder and
// the lost folders), with a column header showing the current path. Enter
// walks into folders and back, Ctrl+Enter (Ctrl+J where the terminal sends
// no Ctrl+Enter) shows the structure under a line in the object view, and
// Ctrl+U hands a file to the recovery. The list is filled in the background
// by the scans of FilePanelScan, a bounded batch of steps per idle call.
//
// The NtfsVolumeDoc makes the panel (NtfsVolumeDoc::OpenFilePanel) and
// keeps its navigation state and its items, so that a panel made again
// continues in the same folder.
#pragma once

#include <cstdint>

#include "ntfsui/FilePanelScan.h"
#include "ntfsui/PanelItemInfo.h"
#include "shell/FilePanelBase.h"
#include "ui/ListView.h"

class NtfsVolumeDoc;
struct NtfsVolume;
struct ObjectDescriptor;
struct PhysicalDisk;

inline constexpr uint16_t FilePanelHelpCtx = 0x190;
inline constexpr int16_t FileLineWidth = 78;

class FileListView : public ListView {
 public:
  FileListView(const Rect& bounds, NtfsVolumeDoc* document, ObjectDescriptor* slot);
  void HandleOwnEvent(Event& event) override;
  void FocusItem(int32_t index, const Event& event) override;
  void GetText(int32_t index, char* text, int16_t width, ListColours& colours) override;

  // The scans' changes: the range, the focus and the front split (items
  // from there on moved).
  void UpdateListRange(int32_t range, int32_t focusLine, int32_t frontSplit);

  PhysicalDisk* Disk;
  NtfsVolume* Volume;
  NtfsVolumeDoc* Document;
  ObjectDescriptor* Slot;  // the disk window's descriptor slot
  int32_t FrontSplit = 0;
  uint8_t FileSelected = 0;  // the focused line is a file
  FileLineCache Cache;
  PanelScanState* Scan = nullptr;  // the owning panel's
};

class FilePanel : public FilePanelBase {
 public:
  // The panel, or nil when it cannot be built (no partition list on the
  // disk, no memory).
  static FilePanel* Create(const Rect& bounds, NtfsVolumeDoc* document, ObjectDescriptor* slot, View* progress);
  ~FilePanel() override;

  void Done() override;
  void Rescan() override;
  void GetTitle(char* dest, uint16_t maxLength) override;
  void HandleOwnEvent(Event& event) override;
  void SetState(uint16_t bits, bool on) override;
  uint16_t GetHelpCtx() override;

  PanelScanState Scan;
  FileListView* List = nullptr;
  NtfsVolumeDoc* Document;

 private:
  // What the scans tell the list, through the panel.
  class Sink final : public PanelListSink {
   public:
    explicit Sink(FilePanel& panel) : panel_(panel) {}
    void UpdateListRange(int32_t range, int32_t focusLine, int32_t frontSplit) override;
    void ResetListRange(int32_t range, int32_t focusLine, int32_t frontSplit) override;
    void ShowScanProgress(std::string_view text) override;

   private:
    FilePanel& panel_;
  };

  FilePanel(const Rect& bounds, NtfsVolumeDoc* document, View* progress);
  bool ScanRunning() const override;
  void StepScan() override;
  void RaiseScanAbort() override;
  // Stops the scan and frees what it holds; the document is not touched
  // again (nil once released).
  void Release();
  Sink sink_{*this};
};

// What the focused line names: false at the top level, on ".." and on the
// deleted-files line, and when its entry or record cannot be read; sector
// -1 unless the line is a record of an MFT fragment.
bool GetPanelSelection(FileListView& list, bool& isFolder, int32_t& sector, int32_t& recordNumber);

// Enter (ctrl false) and Ctrl+Enter on the focused line, and the steps of
// the navigation.
void PanelEnter(FileListView& list, bool ctrl);
void EnterRootFolder(FileListView& list, bool ctrl);
void EnterLostFolder(FileListView& list, int32_t n);
void LeaveToTopLevel(FileListView& list);
void PopFolder(FileListView& list);
void PushFolder(FileListView& list, int32_t itemIndex);
void RestartScan(FileListView& list);
