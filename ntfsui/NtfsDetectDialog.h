// The detection dialog: the candidate volumes, the MFT fragments with their
// include marks, the voted start sectors and the scan's progress; its
// buttons start and stop the scan, change its range, take a volume's
// geometry by hand and mount the selected candidate. One dialog is built
// per detector and lives as long as it; the scan advances one step per
// idle call while the dialog is open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ntfsui/NtfsDetector.h"
#include "ui/Dialog.h"
#include "ui/InputLine.h"
#include "ui/ListView.h"

// The dialog's own commands.
inline constexpr uint16_t CmdStartStopScan = 0x5000;
inline constexpr uint16_t CmdManualParams = 0x5003;
inline constexpr uint16_t CmdMountVolume = 0x5004;
inline constexpr uint16_t CmdFragmentsChanged = 0x5005;
inline constexpr uint16_t CmdScanRange = 0x5006;

// The hint context of the dialog.
inline constexpr uint16_t DetectDialogHelpCtx = 0x181;

// Line i: the fragment whose number is byte i of the table's order.
class MftFragmentListView : public ListView {
 public:
  MftFragmentListView(const Rect& bounds, NtfsDetector* detector);
  void HandleOwnEvent(Event& event) override;
  void GetText(int32_t index, char* text, int16_t width, ListColours& colours) override;

  uint16_t BytesPerSector = 512;
  MftFragmentTable* Table = nullptr;  // not owned
  NtfsDetector* Detector = nullptr;   // not owned
};

class FoundVolumeListView : public ListView {
 public:
  FoundVolumeListView(const Rect& bounds, NtfsDetector* detector, uint16_t bytesPerSector);
  void HandleOwnEvent(Event& event) override;
  void FocusItem(int32_t index, const Event& event) override;
  void GetText(int32_t index, char* text, int16_t width, ListColours& colours) override;

  uint16_t BytesPerSector = 512;
  NtfsDetector* Detector = nullptr;  // its VolumeCount and Volumes; not owned
};

class StartSectorListView : public ListView {
 public:
  StartSectorListView(const Rect& bounds, StartSectorVotes* votes);
  void GetText(int32_t index, char* text, int16_t width, ListColours& colours) override;

  StartSectorVotes* Votes = nullptr;  // not owned
};

class NtfsDetectDialog : public Dialog {
 public:
  // Nil when any part cannot be built.
  static NtfsDetectDialog* Create(NtfsDetector* detector);

  void Done() override;
  void HandleOwnEvent(Event& event) override;
  uint16_t GetHelpCtx() override;

  // Their values; each redraws its line.
  void SetLocationLine(const char* location, const char* size);
  void SetScanRangeLine(int32_t first, int32_t last, int32_t count, const char* size);
  void SetRecordsLine(int32_t covered, int32_t highestEnd);
  void SetSearchLine(int32_t pairs, int32_t directories);
  void SetProgressLine(int32_t sectors, int32_t percent);

  NtfsDetector* Detector = nullptr;  // not owned (the detector owns the dialog)
  int32_t StepCounter = 0;           // scan steps since the last periodic refresh
  std::byte* ScanBuffer = nullptr;   // ScanBufferBytes, owned while scanning
  bool Scanning = false;
  FoundVolumeListView* CandidateList = nullptr;
  MftFragmentListView* FragmentList = nullptr;
  StartSectorListView* StartList = nullptr;
  InputLine* LocationLine = nullptr;
  InputLine* ScanRangeLine = nullptr;
  InputLine* RecordsLine = nullptr;
  InputLine* SearchLine = nullptr;
  InputLine* ProgressLine = nullptr;
  char LocationText[64] = {};
  char SizeText[64] = {};
  char RangeSizeText[64] = {};

 private:
  explicit NtfsDetectDialog(NtfsDetector* detector);
  bool Build();
  void SelectFoundVolume(const Event& event);
  void ManualVolumeParams();
  bool CheckMountSelection();
  void FragmentsChanged();
};

// Creates the disk's detector and its dialog when needed, sets the scan
// range and starts the scan. row: a PartitionList row, or -1; first and
// last: an explicit range (first -1 when none). With first not -1 a
// candidate at that start is added. Without memory nothing happens; the
// caller then finds no dialog.
void OpenNtfsDetection(PhysicalDisk* disk, int16_t row, int32_t first, int32_t last);

// Refreshes the progress lines (nothing without a dialog); forced: the
// candidates are regrouped and the selected one's lines shown too.
void RefreshDetectionDialog(NtfsDetector& detector, int32_t position, bool forced);
// The records line and the location line of the selected candidate.
void FormatVolumeLocation(NtfsDetector& detector);
// The sector count the progress line shows for a scan at `position`: each
// position counts half a chunk, so that the end of the last sweep comes
// close to the range's size.
int64_t ScannedSectorsShown(const NtfsDetector& detector, int32_t position);
